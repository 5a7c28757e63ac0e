/*
 * Checks that numbers become plain text with a blank or a minus sign in front and no exponent, and
 * that parsing reads a leading number and ignores what follows.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

namespace craps {
namespace {

TEST(NumberText, FormatsWhatParseReadsBack) {
  struct Case {
    float value;
    std::string_view text;
  };
  // Negative zero is written " 0"; the parsed value still matches because 0 equals -0.0f.
  for (auto [value, text] :
       {Case{250, " 250"}, Case{0, " 0"}, Case{-3, "-3"}, Case{25000, " 25000"},
        Case{250.5f, " 250.5"}, Case{0.5f, " 0.5"}, Case{-0.25f, "-0.25"},
        Case{9999999, " 9999999"}, Case{19375000, " 19375000"}, Case{16777215, " 16777215"},
        Case{-0.0f, " 0"}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_number(value), text);
    EXPECT_EQ(parse_number(text), value);
  }
}

TEST(NumberText, ParsesOnlyANumberAtTheStart) {
  struct Case {
    std::string_view text;
    float value;
  };
  // Leading blanks are skipped but a control character is not, an exponent ends the number, and a
  // value too large becomes the largest float.
  for (auto [text, value] :
       {Case{"   42abc", 42}, Case{"$50", 0}, Case{"ABC", 0}, Case{"", 0}, Case{"-", 0},
        Case{".5", 0.5f}, Case{"+7", 7}, Case{"-12.5x", -12.5f}, Case{"2E4", 2}, Case{"1e3", 1},
        Case{"\x01"
             "5",
             0},
        Case{" 250           ", 250},
        Case{std::string_view("99999999999999999999999999999999999999999"), 3.40282347e+38f}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_number(text), value);
  }
}

TEST(NumberText, EveryRenderingFitsTheMoneyFieldAndReadsBackToItself) {
  for (float value :
       {3.4e38f, -3.4e38f, 1e14f, 1.17e-38f, -123456.7f, 0.1f, 1234.5678f, 0.000123f}) {
    const std::string text = format_number(value);
    SCOPED_TRACE(text);
    EXPECT_LE(text.size(), 15u);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    // Fifteen characters without an exponent can't hold 3.4e38, so the text, not the value, must
    // survive the round trip.
    EXPECT_EQ(format_number(parse_number(text)), text);
  }
}

}  // namespace
}  // namespace craps
