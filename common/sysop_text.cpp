#include "common/sysop_text.h"

#include "common/cp437.h"
#include "common/text.h"

namespace craps {

std::string shown_to_sysop(std::string_view text, OutsideBytes bytes) {
  // Blanked first: a control byte's PC glyph (a smiley for 1) is not what the sysop is
  // to read either.
  std::string blanked = controls_as_blanks(std::string(text));
  return bytes == OutsideBytes::kAsTheyAre ? blanked : cp437::to_utf8(blanked);
}

std::string quote_for_sysop(std::string_view text, OutsideBytes bytes) {
  return "'" + shown_to_sysop(text, bytes) + "'";
}

}  // namespace craps
