// A copy of the door with no console and no caller's line: real files in one folder and a
// clock that stays where it is set. Several processes can each hold one on a shared folder.
#pragma once

#include <memory>
#include <string>

#include "support/fake_platform.h"
#include "support/quiet_platform.h"

namespace craps::testing {

class FolderPlatform final : public QuietPlatform {
 public:
  FolderPlatform(const std::string& folder, LocalTime today)
      : QuietPlatform(today), files_(folder) {}
  Files& files() override { return files_; }
  const FaultyFiles& counted_files() const { return files_; }

 private:
  FaultyFiles files_;
};

}  // namespace craps::testing
