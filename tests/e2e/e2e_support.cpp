// Temporary files and hand-drawn expected screens for the end-to-end tests.
#include "e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

// ---- files -----------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr ? base : "/tmp") + "/lookat-e2e-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name,
                           const std::string& content) {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full;
}

// ---- expected screens ------------------------------------------------------

std::vector<std::string> split_glyphs(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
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
    ++col;
  }
}

void Grid::fill(int top, int left, int bottom, int right,
                const std::string& glyph) {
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

int find_title_column(const std::string& name) {
  // The tees count one cell each, like every byte of the name.
  const int n = static_cast<int>(name.size()) + 4;
  return 40 - n / 2;
}

}  // namespace

Grid draw_main_screen(int rows, int cols, const std::string& name,
                      const std::vector<std::string>& lines) {
  Grid g(rows, cols);
  rows = std::min(rows, kMostRows);
  g.frame(0, 0, rows - 1, 79);
  g.put(0, find_title_column(name), format_title(name));
  for (int i = 0; i < static_cast<int>(lines.size()) && i < rows - 2; ++i) {
    const std::vector<std::string> glyphs = split_glyphs(lines[i]);
    for (int c = 0; c < static_cast<int>(glyphs.size()) && c < 78; ++c) {
      g.put(1 + i, 1 + c, glyphs[c]);
    }
  }
  return g;
}

Grid draw_main_screen_fg(const Grid& screen, const std::string& name,
                         char frame, char title, char text) {
  Grid g(screen.rows(), screen.cols(), ".");
  const int rows = std::min(screen.rows(), kMostRows);
  const int title_left = find_title_column(name);
  const int title_right = title_left + static_cast<int>(name.size()) + 3;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == 0 || r == rows - 1 || c == 0 || c == 79;
      char digit = text;
      if (border) digit = frame;
      if (r == 0 && c >= title_left && c <= title_right) digit = title;
      g.put(r, c, std::string(1, digit));
    }
  }
  return g;
}

std::vector<std::string> make_numbered_lines(int count) {
  // A few words, so that lines differ in length and content.
  static const char* const kWords[] = {"alpha", "bravo",   "charlie", "delta",
                                       "echo",  "foxtrot", "golf"};
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "Line %03d", i);
    std::string line = head;
    for (int w = 0; w < i % 7 + 1; ++w) {
      line += ' ';
      line += kWords[(i + w) % 7];
    }
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::vector<std::string> take_page(const std::vector<std::string>& lines,
                                   int first, int rows) {
  rows = std::min(rows, kMostRows);
  std::vector<std::string> page;
  for (int i = first;
       i < first + rows - 2 && i < static_cast<int>(lines.size()); ++i) {
    page.push_back(lines[i]);
  }
  return page;
}

std::string find_lookat_binary() { return LOOKAT_BINARY; }
std::string find_probe_binary() { return PROBE_BINARY; }

}  // namespace e2e
