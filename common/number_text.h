// Number text: the one text form of numbers on the screens and in the player file.
#pragma once

#include <string>
#include <string_view>

namespace craps {

// A blank or a minus sign, then the value's digits: whole numbers in full, with no decimal
// point (250 gives " 250", -3 gives "-3"), fractions to seven significant digits; never an
// exponent, and never more than the 15 characters the player record holds.
std::string format_number(float value);

// Skips leading blanks, then reads an optional sign, digits and a decimal part at the
// start of the text; a text that does not begin with a number gives 0.
float parse_number(std::string_view text);
// Whether parse_number finds a number at the text's start (rather than giving 0 for none).
bool begins_with_number(std::string_view text);

}  // namespace craps
