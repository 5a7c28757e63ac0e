/*
 * Makes a symbolic link to the pty's slave, throwing if the name is taken.
 */
#include "support/pty_caller.h"

#include <filesystem>

namespace craps::testing {

void PtyCaller::link_as(const std::string& folder, std::string_view name) const {
  std::filesystem::create_symlink(slave_path(), std::filesystem::path(folder) / name);
}

}  // namespace craps::testing
