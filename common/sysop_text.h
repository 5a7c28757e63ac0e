// Text from outside the door (a name, a path, a word typed on the command line) as the
// sysop's terminal may show it. Such text can hold anything: an escape sequence in a
// caller's name or a typed word must not act on the sysop's screen, so every control byte
// is shown as a blank.
#pragma once

#include <string>
#include <string_view>

namespace craps {

// What the text's bytes are: as they are (a path, a word typed), or code page 437 (a
// name from a drop file or the player file), shown as the UTF-8 of each byte's PC glyph.
enum class OutsideBytes { kAsTheyAre, kCp437 };

// The text with its control bytes as blanks.
std::string shown_to_sysop(std::string_view text, OutsideBytes bytes = OutsideBytes::kAsTheyAre);

// The same between single quotes, as a message names a path, a name or a word.
std::string quote_for_sysop(std::string_view text, OutsideBytes bytes = OutsideBytes::kAsTheyAre);

}  // namespace craps
