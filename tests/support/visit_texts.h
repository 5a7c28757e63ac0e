// What tests of whole visits wait for and count: the prompts a visit stops at, today's
// date as the door writes it, and how often a text occurs in what a side received.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace craps::testing {

inline constexpr std::string_view kGraphicsQuestion = "Do you wish to use ANSI graphics? (Y/N): ";
inline constexpr std::string_view kPressEnter = "to continue <--";
inline constexpr std::string_view kMenuPrompt = "Enter Choice: ";
inline constexpr std::string_view kReturning = "Now Returning to BBS";

// The local date now, mm-dd-yyyy.
inline std::string today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// How often a text occurs in bytes.
inline int occurrences(std::string_view bytes, std::string_view text) {
  int count = 0;
  for (std::size_t at = bytes.find(text); at != std::string_view::npos;
       at = bytes.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

}  // namespace craps::testing
