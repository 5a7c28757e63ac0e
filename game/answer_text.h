// Answers are compared after turning the letters a to z into upper case; no other byte
// changes, so bytes from 128 up never match a choice by accident.
#pragma once

#include <string>

namespace craps {

inline std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace craps
