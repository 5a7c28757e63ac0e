/*
 * Feeds the door's bytes to a libvterm terminal and reads cells, text rows, the cursor and the
 * terminal's answers back out. Callers count rows and columns from 1 and libvterm from 0, so the
 * shift is made where a cell or the cursor is read. Every read shows the state after all bytes fed
 * so far; rows are built from cells, and the dump from rows.
 */
#include "support/screen.h"

#include <vterm.h>

#include "platform/console.h"

#include "common/cp437.h"

namespace craps::testing {

namespace {

// Gives -1 for the terminal's default and -2 for a colour without a PC number: RGB, or an index of
// 16 and up. Otherwise the brightness bit stays and the rest is reordered, so ANSI blue, 4,
// becomes PC 1.
int pc_colour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  const int index = colour.indexed.idx;
  if (index >= 16) return -2;
  return (index & 8) | swap_pc_and_ansi_order(index);
}

}  // namespace

Screen::Screen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
  // Frees the screen layer too, so screen_ needs no call of its own.
  vterm_free(vt_);
}

void Screen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

Cell Screen::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  Cell out;
  if (cell.chars[0] == 0) {
    out.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
      cp437::append_utf8(out.text, static_cast<char32_t>(cell.chars[i]));
    }
  }
  out.foreground = pc_colour(cell.fg, true);
  out.background = pc_colour(cell.bg, false);
  return out;
}

std::string Screen::row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += cell(row, column).text;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
}

int Screen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Screen::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += std::to_string(r) + "|" + row(r) + "\n";
  return out;
}

std::string Screen::take_answers() {
  std::string answers;
  char chunk[256];
  // Reading empties libvterm's buffer: the loop ends at 0 bytes, and a later call gives only newer
  // answers.
  while (const std::size_t got = vterm_output_read(vt_, chunk, sizeof chunk)) {
    answers.append(chunk, got);
  }
  return answers;
}

}  // namespace craps::testing
