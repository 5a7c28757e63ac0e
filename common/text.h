// Small text helpers shared by the readers of answers, keywords, drop files and the
// command line.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace craps {

// ESC, which begins every terminal control sequence.
inline constexpr char kEscape = 27;

// A control sequence: ESC, then the rest as given ("[1;31m").
inline std::string esc(std::string_view rest) {
  return std::string(1, kEscape) + std::string(rest);
}

// Answers and keywords are compared after turning the letters a to z into upper case; no
// other byte changes, so bytes from 128 up never match a choice by accident.
inline std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

inline std::string_view without_leading_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

inline std::string_view without_blanks(std::string_view text) {
  text = without_leading_blanks(text);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits only, and few enough for an int; nullopt for anything else.
inline std::optional<int> small_whole_number(std::string_view text) {
  if (!all_digits(text) || text.size() > 9) return std::nullopt;
  return std::stoi(std::string(text));
}

// A name or amount from the player file reaches other callers through the BBS and the
// sysop's terminal: a control byte in it (an escape sequence in a caller's name, a CR)
// must not act on their screens or break a line, so it is shown as a blank.
inline std::string controls_as_blanks(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return text;
}

}  // namespace craps
