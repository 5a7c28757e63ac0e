// The door's entry: the words after the program name, joined by blanks, are the command
// tail a BBS hands a door.
#include <string>

#include "common/random.h"
#include "door/start.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  auto platform = craps::make_posix_platform();
  craps::SeededRandom random;
  return craps::run_door(*platform, random, tail);
}
