// Files, pages and waits for the real-terminal suites.
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace terminals {

// ---- files -----------------------------------------------------------------

std::vector<std::string> make_numbered_lines(int count) {
  return testfiles::make_numbered_lines(count, 4);
}

// ---- the viewer in a terminal -----------------------------------------------

Viewing::Viewing(int line_count, const TerminalOptions& options, const std::string& name)
    : name_(name), lines_(make_numbered_lines(line_count)) {
  // The file has to exist before the session starts, because its constructor launches the viewer
  // on name inside this directory. session_ is declared after dir_, so it is destroyed first,
  // while dir_ still exists.
  dir_.write(name, join_lines(lines_));
  session_ = std::make_unique<TerminalSession>(std::vector<std::string>{LOOKAT_BINARY, name},
                                               dir_.path(), options);
}

Grid Viewing::page(int first, int pointer_row, int pointer_col) const {
  std::vector<std::string> shown;
  for (int i = first; i < first + 23 && i < static_cast<int>(lines_.size()); ++i) {
    shown.push_back(lines_[i]);
  }
  // The page is drawn at a fixed 25x80 and then copied into a grid of the session's size: a 20-row
  // terminal keeps its top 20 rows, and a larger one gets nothing copied beyond row 24 or column
  // 79.
  const Grid full = draw_main_screen(25, 80, name_, shown);
  Grid g(session_->rows(), session_->cols());
  for (int r = 0; r < g.rows() && r < 25; ++r) {
    for (int c = 0; c < g.cols() && c < 80; ++c) g.put(r, c, full.at(r, c));
  }
  if (pointer_row >= 0) {
    // Row 12 still gives the up arrow; row 13 is the first to give the down arrow.
    g.put(pointer_row, pointer_col, pointer_row > 12 ? "▼" : "▲");
  }
  return g;
}

bool Viewing::wait_page(int first, int pointer_row, int pointer_col) {
  return expect_screen(*session_, page(first, pointer_row, pointer_col));
}

int Viewing::find_first_line() {
  const std::string text = session_->screen_text();
  const std::size_t at = text.find("\n│Line ");
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + std::string("\n│Line ").size()) - 1;
}

bool expect_screen(TerminalSession& s, const Grid& want) {
  if (s.wait_text(want.text())) return true;
  // wait_text() has failed, so this reports its last screen against the wanted one; the test
  // itself goes on, and the caller sees false.
  EXPECT_EQ(s.last_text(), want.text());
  return false;
}

Grid draw_shell_screen(int rows, int cols) {
  Grid g(rows, cols);
  g.put(0, 0, "$ lookat");
  return g;
}

}  // namespace terminals
