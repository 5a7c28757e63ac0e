// The door's one random generator: uniform reals in [0, 1), seeded once at start-up.
#pragma once

#include <random>

namespace craps {

class Random {
 public:
  virtual ~Random() = default;
  virtual void seed(double seconds_since_midnight) = 0;
  virtual double uniform() = 0;  // 0 <= r < 1
};

class SeededRandom final : public Random {
 public:
  void seed(double seconds_since_midnight) override;
  double uniform() override;

 private:
  std::mt19937_64 engine_{0};
};

// floor(count * r) + 1: a die for 6, a message number for 5.
int pick(Random& random, int count);

}  // namespace craps
