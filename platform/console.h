// The sysop's local screen as the door sees it: an 80-column PC text screen with the 16
// PC colours, a scrolling text area and a cursor, written as ECMA-48 to the platform's
// console. It keeps its own model of the cursor, because the status bar and the carrier
// message place text by column. Every byte of text is shown as its CP437 glyph: nothing
// written through it can act as a control on the sysop's terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace craps {

inline constexpr int kScreenColumns = 80;

class Console {
 public:
  explicit Console(Platform& platform);

  int rows() const { return rows_; }
  // A caller at this console whose screen is shorter: the layout keeps to `rows` (at
  // least 24), from the next drawing on.
  void fit_rows(int rows);
  int row() const { return row_; }
  int column() const { return column_; }
  int foreground() const { return foreground_; }

  // Where the cursor stands, past column 80 included, to come back to after a detour.
  struct Cursor {
    int row, column;
    bool wrap_pending;
  };
  Cursor cursor() const { return {row_, column_, wrap_pending_}; }
  void restore(const Cursor& cursor);

  void set_colour(int foreground, int background);
  void move_to(int row, int column);
  void show_cursor(bool visible);
  // Limits scrolling to rows top..bottom and puts the cursor at the area's top left.
  void set_text_area(int top, int bottom);
  // Clears the text area in the current background; cursor to its top left.
  void clear_text_area();
  // Clears every row; cursor to row 1, column 1.
  void clear_all();
  void write(std::string_view cp437);
  void new_line();      // column 1 of the next row, scrolling at the area's bottom
  void cursor_left();   // the erase sequence's character 29
  void down_one_row();  // a line feed alone, as the PC's console takes it: same column
  void bell();
  // BASIC's TAB: to the column, or to it on the next row when the cursor is past it.
  void advance_to(int column);

 private:
  void emit(std::string_view bytes);
  void emit_position();
  void line_feed();

  Platform& platform_;
  int rows_;
  bool utf8_;
  int row_ = 1, column_ = 1;
  bool wrap_pending_ = false;  // the cursor stands past column 80 until the next glyph
  int top_ = 1, bottom_;
  int foreground_ = 7, background_ = 0;
  std::string out_;
};

// PC colours list blue before red, ANSI colours red before blue; swapping the two (and
// cyan with yellow) turns either order into the other, for the eight base colours.
constexpr int swap_pc_and_ansi_order(int colour) {
  constexpr int kOther[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOther[colour & 7];
}

// The SGR sequence for a PC colour pair (bright colours as their bright forms).
std::string sgr_for(int foreground, int background);

}  // namespace craps
