// The door's speed goals: each benchmark notes what it measured beside the limit it must
// stay within, and the bench prints them all together at the end of the run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace craps::bench {

struct Figure {
  std::string name;
  double measured;
  double limit;  // the goal is measured <= limit; 0 for a figure shown for its context
  const char* format;
};

inline std::vector<Figure>& figures() {
  static std::vector<Figure> noted;
  return noted;
}

// A benchmark run again (to settle its iteration count) notes its figures again: the
// last run's stand.
inline void note(Figure figure) {
  for (Figure& noted : figures()) {
    if (noted.name == figure.name) {
      noted = std::move(figure);
      return;
    }
  }
  figures().push_back(std::move(figure));
}

// A figure with its goal, measured <= limit.
inline void goal(std::string name, double measured, double limit, const char* format = "%.2f") {
  note({std::move(name), measured, limit, format});
}

// A figure with no goal of its own, shown for what a goal is measured against.
inline void context(std::string name, double measured, const char* format = "%.1f") {
  note({std::move(name), measured, 0, format});
}

// Prints every figure beside its limit; gives the number of goals missed.
inline int print_figures() {
  int missed = 0;
  std::printf("\n%-66s %10s %8s\n", "The door on this machine", "measured", "limit");
  for (const Figure& figure : figures()) {
    char measured[32], limit[32] = "";
    std::snprintf(measured, sizeof measured, figure.format, figure.measured);
    const bool has_goal = figure.limit > 0;
    if (has_goal) std::snprintf(limit, sizeof limit, figure.format, figure.limit);
    const bool met = !has_goal || figure.measured <= figure.limit;
    missed += met ? 0 : 1;
    std::printf("  %-64s %10s %8s %s\n", figure.name.c_str(), measured, limit,
                has_goal ? (met ? "met" : "MISSED") : "");
  }
  return missed;
}

}  // namespace craps::bench
