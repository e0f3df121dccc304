// Expected screens drawn by hand, independently of the program: a grid of
// glyphs compared with the screen under test as text. Shared by the tests
// that drive the viewer in process and those that run the real binary.
#pragma once

#include <string>
#include <vector>

namespace screens {

// A screen's worth of cells, each holding one UTF-8 glyph (or one map
// character), compared with the emulator's screen as text.
class Grid {
 public:
  Grid(int rows, int cols, const std::string& fill = " ");
  // Write glyphs from (row, col) on, clipped at the right edge.
  void put(int row, int col, const std::string& utf8);
  void fill(int top, int left, int bottom, int right, const std::string& glyph);
  // A single-line box: ┌ ─ ┐ │ └ ┘.
  void frame(int top, int left, int bottom, int right);
  const std::string& at(int row, int col) const { return cells_[row][col]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::string text() const;  // rows joined by '\n'

 private:
  int rows_;
  int cols_;
  std::vector<std::vector<std::string>> cells_;
};

// The glyphs of a UTF-8 text, one string each.
std::vector<std::string> split_glyphs(const std::string& utf8);

// The viewer uses at most this many rows of a taller terminal.
constexpr int kMostRows = 255;

// The viewer's main screen: the frame over columns 0-79 and every row (up to
// kMostRows), the title "┤ name ├" centred on the top border, the lines from
// row 1, column 1.
Grid draw_main_screen(int rows, int cols, const std::string& name,
                      const std::vector<std::string>& lines);

// An error box: the single frame over rows top..top+5 (top = (rows - 6) / 2)
// and columns 20-60, the title on its top border, two lines on rows top+2
// and top+3, the footer on the bottom border, each centred on column 40.
struct ErrorBoxTexts {
  std::string title;
  std::string first;
  std::string second;
  std::string footer;
};
Grid draw_error_box(int rows, int cols, const ErrorBoxTexts& texts);

// Where the title of a main screen showing name starts, where a text is
// centred on column 40, and the error box's top row.
int find_title_column(const std::string& name);
int find_centred_column(const std::string& utf8);
int find_box_top(int rows);

}  // namespace screens
