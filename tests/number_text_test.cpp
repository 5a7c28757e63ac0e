#include "common/number_text.h"

#include <gtest/gtest.h>

namespace craps {
namespace {

TEST(NumberText, FormatsWhatParseReadsBack) {
  struct Case {
    float value;
    std::string_view text;
  };
  for (auto [value, text] :
       {Case{250, " 250"}, Case{0, " 0"}, Case{-3, "-3"}, Case{25000, " 25000"},
        Case{250.5f, " 250.5"}, Case{9999999, " 9999999"}, Case{19375000, " 1.9375E+07"},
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
  for (auto [text, value] :
       {Case{"   42abc", 42}, Case{"$50", 0}, Case{"ABC", 0}, Case{"", 0}, Case{"-", 0},
        Case{".5", 0.5f}, Case{"+7", 7}, Case{"1e3", 1000}, Case{"12e", 12},
        Case{"\x01"
             "5",
             0},
        Case{"1e99", 3.40282347e+38f}, Case{" 250           ", 250}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_number(text), value);
  }
}

TEST(NumberText, EveryRenderingFitsTheMoneyField) {
  for (float value : {3.4e38f, -3.4e38f, 1.17e-38f, -123456.7f, 0.1f}) {
    const std::string text = format_number(value);
    EXPECT_LE(text.size(), 15u) << text;
    EXPECT_FLOAT_EQ(parse_number(text), value) << text;
  }
}

}  // namespace
}  // namespace craps
