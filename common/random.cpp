#include "common/random.h"

#include <cstring>

namespace craps {

void SeededRandom::seed(double seconds_since_midnight) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &seconds_since_midnight, sizeof bits);
  engine_.seed(bits);
}

double SeededRandom::uniform() {
  return std::generate_canonical<double, 53>(engine_);
}

int pick(Random& random, int count) {
  double r = random.uniform();
  if (!(r >= 0) || r >= 1) r = 0;  // a generator out of range must not give a seventh face
  return static_cast<int>(count * r) + 1;
}

}  // namespace craps
