// Answers and keywords are compared after turning the letters a to z into upper case; no
// other byte changes, so bytes from 128 up never match a choice by accident.
#pragma once

#include <string>
#include <string_view>

namespace craps {

inline std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace craps
