#include "platform/console.h"

#include <algorithm>

#include "common/cp437.h"

namespace craps {

// Bit 3 picks the bright range and the low three bits the hue: foreground 9 on background 1 gives
// 94 and 44.
std::string sgr_for(int foreground, int background) {
  const int fg = (foreground & 8 ? 90 : 30) + swap_pc_and_ansi_order(foreground);
  const int bg = (background & 8 ? 100 : 40) + swap_pc_and_ansi_order(background);
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

Console::Console(Platform& platform)
    : platform_(platform),
      rows_(std::clamp(platform.console_rows(), 24, 200)),
      utf8_(platform.console_utf8()),
      bottom_(rows_) {}

void Console::fit_rows(int rows) {
  rows_ = std::clamp(std::min(rows_, rows), 24, 200);
  bottom_ = std::min(bottom_, rows_);
  top_ = std::min(top_, bottom_);
  row_ = std::min(row_, rows_);
}

// Without a console the bytes are dropped, but callers still update the model.
void Console::emit(std::string_view bytes) {
  if (platform_.has_console()) platform_.write_console(bytes);
}

void Console::emit_position() {
  emit("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H");
}

void Console::set_colour(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 15;
  emit(sgr_for(foreground_, background_));
}

void Console::move_to(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, kScreenColumns);
  wrap_pending_ = false;
  emit_position();
}

void Console::restore(const Cursor& cursor) {
  move_to(cursor.row, cursor.column);
  // The terminal itself stands on column 80 now; the next glyph or line end wraps
  // explicitly, as after any write to column 80.
  wrap_pending_ = cursor.wrap_pending && column_ == kScreenColumns;
}

void Console::show_cursor(bool visible) {
  emit(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void Console::set_text_area(int top, int bottom) {
  top_ = std::clamp(top, 1, rows_);
  // Clamped against the new top_, so the area has at least one row.
  bottom_ = std::clamp(bottom, top_, rows_);
  emit("\x1b[" + std::to_string(top_) + ";" + std::to_string(bottom_) + "r");
  // Setting the scrolling area also homes the terminal's cursor, so the position is sent
  // afterwards.
  move_to(top_, 1);
}

void Console::clear_text_area() {
  std::string bytes;
  for (int row = top_; row <= bottom_; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  emit(bytes);
  move_to(top_, 1);
}

void Console::clear_all() {
  emit("\x1b[2J");
  move_to(1, 1);
}

// Only the model moves here. Below the area the row advances without scrolling and stops at the
// last row.
void Console::line_feed() {
  if (row_ == bottom_) return;  // the terminal scrolls the area itself
  if (row_ < rows_) ++row_;
}

void Console::write(std::string_view cp437) {
  out_.clear();
  while (!cp437.empty()) {
    if (wrap_pending_) {
      out_ += "\r\n";
      line_feed();
      column_ = 1;
      wrap_pending_ = false;
    }
    // What fits on the row; the glyph written in column 80 leaves the cursor there.
    const std::string_view run = cp437.substr(0, kScreenColumns - column_ + 1);
    cp437.remove_prefix(run.size());
    if (utf8_) {
      cp437::to_utf8(run, out_);
    } else {
      for (const char c : run) out_ += cp437::glyph_ascii(static_cast<unsigned char>(c));
    }
    column_ += static_cast<int>(run.size());
    if (column_ > kScreenColumns) {
      column_ = kScreenColumns;
      wrap_pending_ = true;
    }
  }
  emit(out_);
}

void Console::new_line() {
  emit("\r\n");
  line_feed();
  column_ = 1;
  wrap_pending_ = false;
}

void Console::down_one_row() {
  emit("\033D");  // ESC D, index: down a row, scrolling the area at its bottom
  line_feed();
  emit_position();
}

void Console::bell() {
  emit("\a");
}

void Console::cursor_left() {
  if (wrap_pending_) {
    wrap_pending_ = false;  // back onto the glyph in column 80
  } else if (column_ > 1) {
    --column_;
  } else if (row_ > top_) {
    --row_;  // an echo that wrapped is erased back across the row end
    column_ = kScreenColumns;
  }
  emit_position();
}

void Console::advance_to(int column) {
  column = std::clamp(column, 1, kScreenColumns);
  // From column 30, a move to 14 starts a new row, while one to 30 stays. A pending wrap counts as
  // past column 80, so even 80 goes to the next row.
  if (wrap_pending_ || column < column_) {
    new_line();
  }
  column_ = column;
  emit_position();
}

}  // namespace craps
