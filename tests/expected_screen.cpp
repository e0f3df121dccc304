#include "expected_screen.h"

ExpectedScreen::ExpectedScreen(int rows, int columns)
    : rows_(rows), columns_(columns),
      cells_(rows, std::vector<std::string>(columns, " ")) {}

void ExpectedScreen::put(int row, int col, const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = 1;
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    if (row >= 0 && row < rows_ && col >= 0 && col < columns_) {
      cells_[row][col] = utf8.substr(i, len);
    }
    ++col;
    i += len;
  }
}

void ExpectedScreen::frame(int top, int left, int bottom, int right) {
  for (int c = left + 1; c < right; ++c) {
    put(top, c, "─");
    put(bottom, c, "─");
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, "│");
    put(r, right, "│");
  }
  put(top, left, "┌");
  put(top, right, "┐");
  put(bottom, left, "└");
  put(bottom, right, "┘");
}

std::string ExpectedScreen::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0) out += '\n';
    for (const std::string& cell : cells_[r]) out += cell;
  }
  return out;
}

ExpectedScreen main_window(int rows, const std::string& name,
                           const std::vector<std::string>& lines) {
  ExpectedScreen screen(rows);
  screen.frame(0, 0, rows - 1, 79);
  const std::string title = "┤ " + name + " ├";
  const int n = static_cast<int>(name.size()) + 4;  // the tees are one cell each
  screen.put(0, 40 - n / 2, title);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows - 2; ++i) {
    screen.put(static_cast<int>(i) + 1, 1, lines[i]);
  }
  return screen;
}
