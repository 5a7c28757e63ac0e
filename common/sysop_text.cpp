#include "common/sysop_text.h"

#include "common/cp437.h"
#include "common/text.h"

namespace craps {

std::string shown_to_sysop(std::string_view text, OutsideBytes bytes) {
  // Blanked first: a control byte's PC glyph (a smiley for 1) is not what the sysop is
  // to read either.
  std::string blanked = controls_as_blanks(std::string(text));
  if (bytes == OutsideBytes::kAsTheyAre) return blanked;
  std::string out;
  for (const char c : blanked) out += cp437::glyph_utf8(static_cast<unsigned char>(c));
  return out;
}

std::string quote_for_sysop(std::string_view text, OutsideBytes bytes) {
  return "'" + shown_to_sysop(text, bytes) + "'";
}

}  // namespace craps
