// Expected screens drawn independently of the program: a grid of glyphs that
// tests fill by hand and compare with the fake terminal's screen as text.
#pragma once

#include <string>
#include <vector>

class ExpectedScreen {
 public:
  explicit ExpectedScreen(int rows, int columns = 80);
  // Write UTF-8 text from (row, col) on, one glyph per cell, clipped.
  void put(int row, int col, const std::string& utf8);
  // A single-line frame over rows top..bottom and columns left..right.
  void frame(int top, int left, int bottom, int right);
  // Rows joined by '\n', in the fake terminal's screen_text() form.
  std::string text() const;

 private:
  int rows_;
  int columns_;
  std::vector<std::vector<std::string>> cells_;
};

// The main window over a whole screen: the frame, the title centred on the
// top border and the given lines from row 1, column 1.
ExpectedScreen main_window(int rows, const std::string& name,
                           const std::vector<std::string>& lines);
