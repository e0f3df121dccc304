// Hand-drawn expected screens: the grid and the viewer's two screens.
#include "expected_screen.h"

#include <algorithm>

namespace screens {

// Builds expected screens as grids of cells, each cell holding one glyph as a UTF-8 string, and
// flattens them to text for comparison. The drawing functions size a Grid, draw the frame first
// and then put titles over its border, since a later write replaces an earlier one. Text put on a
// grid is split into glyphs first, so columns count glyphs, not bytes, each taken as one cell
// wide. Writes outside the grid are dropped.
std::vector<std::string> split_glyphs(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length, so the input must be valid UTF-8: "┤" starts with 0xE2
    // and takes 3 bytes.
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, len));
    i += len;
  }
  return out;
}

Grid::Grid(int rows, int cols, const std::string& fill)
    : rows_(rows),
      cols_(cols),
      cells_(static_cast<std::size_t>(rows),
             std::vector<std::string>(static_cast<std::size_t>(cols), fill)) {}

void Grid::put(int row, int col, const std::string& utf8) {
  if (row < 0 || row >= rows_) return;
  for (const std::string& g : split_glyphs(utf8)) {
    if (col >= 0 && col < cols_) cells_[row][col] = g;
    // Advances past clipped glyphs too, so text starting left of column 0 still shows its tail in
    // the right place.
    ++col;
  }
}

// Both corners are inclusive.
void Grid::fill(int top, int left, int bottom, int right, const std::string& glyph) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (r >= 0 && r < rows_ && c >= 0 && c < cols_) cells_[r][c] = glyph;
    }
  }
}

void Grid::frame(int top, int left, int bottom, int right) {
  fill(top, left + 1, top, right - 1, "─");
  fill(bottom, left + 1, bottom, right - 1, "─");
  fill(top + 1, left, bottom - 1, left, "│");
  fill(top + 1, right, bottom - 1, right, "│");
  put(top, left, "┌");
  put(top, right, "┐");
  put(bottom, left, "└");
  put(bottom, right, "┘");
}

std::string Grid::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) out += '\n';
    for (const std::string& g : cells_[r]) out += g;
  }
  return out;
}

namespace {

std::string format_title(const std::string& name) { return "┤ " + name + " ├"; }

}  // namespace

int find_title_column(const std::string& name) {
  // The tees count one cell each, like every byte of the name.
  const int n = static_cast<int>(name.size()) + 4;
  // "notes.txt" gives n = 13, so its title starts at column 34 and ends at 46.
  return 40 - n / 2;
}

Grid draw_main_screen(int rows, int cols, const std::string& name,
                      const std::vector<std::string>& lines) {
  Grid g(rows, cols);
  // Capped only after the grid is sized, so rows below the frame keep the grid's default fill.
  rows = std::min(rows, kMostRows);
  g.frame(0, 0, rows - 1, 79);
  g.put(0, find_title_column(name), format_title(name));
  for (int i = 0; i < static_cast<int>(lines.size()) && i < rows - 2; ++i) {
    const std::vector<std::string> glyphs = split_glyphs(lines[i]);
    // Cuts at 78 glyphs, which leaves the right border in column 79 intact.
    for (int c = 0; c < static_cast<int>(glyphs.size()) && c < 78; ++c) {
      g.put(1 + i, 1 + c, glyphs[c]);
    }
  }
  return g;
}

int find_centred_column(const std::string& utf8) {
  return 40 - static_cast<int>(split_glyphs(utf8).size()) / 2;
}

// The box is 6 rows tall: 25 rows put it on rows 9 to 14.
int find_box_top(int rows) { return (rows - 6) / 2; }

Grid draw_error_box(int rows, int cols, const ErrorBoxTexts& texts) {
  const int top = find_box_top(rows);
  Grid screen(rows, cols);
  screen.frame(top, 20, top + 5, 60);
  screen.put(top, find_centred_column(texts.title), texts.title);
  screen.put(top + 2, find_centred_column(texts.first), texts.first);
  screen.put(top + 3, find_centred_column(texts.second), texts.second);
  screen.put(top + 5, find_centred_column(texts.footer), texts.footer);
  return screen;
}

}  // namespace screens
