// Why a sysop's command could not do its work: the one failure every command throws,
// told on standard error by the command table, which gives the exit status from it.
#pragma once

#include <string>

namespace craps {

struct CommandFailed {
  enum class Kind {
    kNotDone,     // a file could not be read or written, or the player is not there: 1
    kWrongSetUp,  // the command's own settings file is wrong; nothing was written: 2
  };
  std::string reason;
  Kind kind = Kind::kNotDone;
  std::string report = {};  // what the command did before it failed, told first
};

}  // namespace craps
