// A generator that gives the dice and message picks a test asks for, in order.
#pragma once

#include <deque>
#include <initializer_list>

#include "common/random.h"

namespace craps::testing {

class ScriptedRandom final : public Random {
 public:
  void seed(double seconds) override { seeds_.push_back(seconds); }
  double uniform() override {
    if (values_.empty()) return 0.5;  // a 4 on a die, message 3
    const double r = values_.front();
    values_.pop_front();
    return r;
  }
  // The r that gives face k of n choices: floor(n * r) + 1 == k.
  void then(int k, int of) { values_.push_back((k - 0.5) / of); }
  void dice(std::initializer_list<int> faces) {
    for (int face : faces) then(face, 6);
  }
  void message(int k) { then(k, 5); }
  const std::deque<double>& seeds() const { return seeds_; }
  bool used_up() const { return values_.empty(); }

 private:
  std::deque<double> values_;
  std::deque<double> seeds_;
};

}  // namespace craps::testing
