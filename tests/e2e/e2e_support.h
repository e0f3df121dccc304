// What the end-to-end tests share besides the pty session: files to view and
// expected screens drawn by hand.
#pragma once

#include <string>
#include <vector>

#include "pty_harness.h"

namespace e2e {

// A fresh directory for the files one test views; removed with everything in
// it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Write a file and answer its full path.
  std::string write(const std::string& name, const std::string& content);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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

// The colours the main screen should show, as PtySession::fg_map() writes
// them: blank cells '.', the frame, the title and the text in their digits.
Grid draw_main_screen_fg(const Grid& screen, const std::string& name,
                         char frame, char title, char text);

// Lines "Line 001 ...", numbered from 1, the same every run.
std::vector<std::string> make_numbered_lines(int count);
std::string join_lines(const std::vector<std::string>& lines);  // LF after each

// The lines shown from first (0-based) on, a page of rows - 2 of them (rows
// at most kMostRows).
std::vector<std::string> take_page(const std::vector<std::string>& lines,
                                   int first, int rows);

std::string find_lookat_binary();
std::string find_probe_binary();

}  // namespace e2e
