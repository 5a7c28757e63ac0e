// The sysop's terminal as a real terminal emulator (libvterm) sees the door's output:
// a grid of cells with their characters and PC colours.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace craps::testing {

struct Cell {
  std::string text;  // UTF-8 of the cell's character, " " when blank
  int foreground;    // PC colour number 0-15, or -1 for the terminal's default
  int background;
};

class Screen {
 public:
  explicit Screen(int rows = 25, int columns = 80);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void feed(std::string_view bytes);
  // Row 1 is the top; trailing blanks are removed.
  std::string row(int row) const;
  Cell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  std::string dump() const;  // every row, for failure messages
  // What the terminal sent back so far (its answer to ESC [ 6 n, say), taken once.
  std::string take_answers();

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace craps::testing
