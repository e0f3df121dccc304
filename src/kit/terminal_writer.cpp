// The direct output path's painter: only the cells that changed, the shortest
// cursor moves, pen changes from the pen the terminal has, scrolls as the
// terminal's own region scrolls. All of it goes into one buffer that is
// written to fd 1 at the end of each present.
#include "kit/terminal_writer.h"


#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "kit/cp437.h"
#include "kit/terminal_input.h"

namespace kit {

namespace {

// ---- small helpers ---------------------------------------------------------

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4); the
// brightness bit stays where it is.
int map_pc_colour_to_ansi(int pc) {
  return (((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)) + (pc & 8);
}

void append_number(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

// ---- set-up ----------------------------------------------------------------

TerminalWriter::TerminalWriter(std::vector<Cell>& shown,
                               std::vector<std::uint8_t>& valid)
    : shown_(shown), valid_(valid) {
  for (int b = 0; b < 256; ++b) {
    append_utf8(utf8_[b], static_cast<std::uint8_t>(b));
    blank_[b] = glyph_of(static_cast<std::uint8_t>(b)) == U' ';
  }
}

void TerminalWriter::set_up_looks(int palette) {
  palette_ = palette;
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = map_pc_colour_to_ansi(attr & 0x0F);
    const int bg = map_pc_colour_to_ansi((attr >> 4) & 0x07);
    Look& look = looks_[attr];
    look = Look{};
    look.blink = (attr & 0x80) != 0;
    if (palette_ != 0) {
      const int shown_fg = palette_ == 16 ? fg : fg & 7;
      if (palette_ == 8 && (fg & 8)) look.bold = true;
      const int key = bg * palette_ + shown_fg;  // light grey on black: 7
      look.pair = static_cast<short>(key ^ 7);
      look.fg = static_cast<short>(shown_fg);
      look.bg = static_cast<short>(bg);
    } else {
      // No colours: brightness as bold, any background as reverse, so that
      // boxes and the pointer still stand out.
      if (fg & 8) look.bold = true;
      if (bg != 0) look.reverse = true;
    }
  }
}

void TerminalWriter::use_strings(const TerminalStrings& strings) {
  strings_ = strings;
  out_.clear();
  forget_state();
  region_top_ = region_bottom_ = -1;
}

void TerminalWriter::set_size(int rows, int columns) {
  term_rows_ = rows;
  term_columns_ = columns;
}

void TerminalWriter::forget_state() {
  pen_ = -1;
  cursor_row_ = cursor_col_ = -1;
}

// ---- the terminal taken and given back -------------------------------------

void TerminalWriter::enter() {
  out_ += strings_.smcup;
  out_ += strings_.civis;
  flush_output();
  forget_state();
  region_top_ = region_bottom_ = -1;
}

void TerminalWriter::leave() {
  if (region_top_ >= 0 && strings_.csr != nullptr) {
    append_csr(0, term_rows_ - 1);
  }
  region_top_ = region_bottom_ = -1;
  out_ += strings_.sgr0;
  out_ += strings_.op;
  append_cup(term_rows_ - 1, 0);
  out_ += strings_.cnorm;
  out_ += strings_.rmcup;
  flush_output();
  forget_state();
}

// ---- drawing ---------------------------------------------------------------

// The same on the screen: the same cell, or two blanks that show only the
// same background (a blank's foreground cannot be seen).
bool TerminalWriter::shows_same(Cell shown, Cell next) const {
  if (shown == next) return true;
  return blank_[shown.ch] && blank_[next.ch] && is_plain(shown.attr) &&
         is_plain(next.attr) && looks_[shown.attr].bg == looks_[next.attr].bg;
}

void TerminalWriter::present(const Frame& frame, int rows) {
  for (const ScrollOp& op : frame.scrolls) scroll(op, frame.cells, rows);
  const int visible_rows = std::min(rows, term_rows_);
  const int visible_cols = std::min(80, term_columns_);
  for (int r = 0; r < rows; ++r) {
    const Cell* row = frame.cells + r * 80;
    if (r >= visible_rows) {
      std::copy(row, row + 80, shown_.begin() + r * 80);
      std::fill(valid_.begin() + r * 80, valid_.begin() + (r + 1) * 80, 0);
      continue;
    }
    paint_row(r, row, visible_cols);
    // Cells the terminal is too narrow for: kept for the redraw once it is
    // wide again, and known to show nothing now.
    std::copy(row + visible_cols, row + 80, shown_.begin() + r * 80 + visible_cols);
    std::fill(valid_.begin() + r * 80 + visible_cols, valid_.begin() + (r + 1) * 80, 0);
  }
  flush_output();
}

// A scroll as the terminal's own: the region set (and left set for the next
// one), the cursor on its edge, index or reverse index. Only when the cells
// outside the op's columns come out right; false leaves it to a repaint.
bool TerminalWriter::scroll(const ScrollOp& op, const Cell* next,
                                    int rows) {
  if (strings_.csr == nullptr || strings_.ind.empty() || strings_.ri.empty()) {
    return false;
  }
  const int top = std::max(op.top, 0);
  const int bottom = std::min(op.bottom, rows - 1);
  const int height = bottom - top + 1;
  const int n = op.count;
  if (n == 0 || height <= 1 || std::abs(n) >= height) return false;
  if (bottom >= term_rows_) return false;
  for (int r = top; r <= bottom; ++r) {
    const int from = r + n;
    if (from < top || from > bottom) continue;
    for (int c = 0; c < 80; ++c) {
      if (c == op.left && op.right >= c) c = op.right + 1;  // the op's own
      if (c >= 80) break;
      if (!shows_same(shown_[from * 80 + c], next[r * 80 + c])) return false;
    }
  }

  if (region_top_ != top || region_bottom_ != bottom) {
    append_csr(top, bottom);
    region_top_ = top;
    region_bottom_ = bottom;
    cursor_row_ = cursor_col_ = -1;  // where csr leaves it is the terminal's
  }
  // Rows come in blank in the pen's background where erases take it.
  const bool filled = strings_.bce && pen_ >= 0 && is_plain(pen_);
  const Cell fill{' ', static_cast<std::uint8_t>(pen_ >= 0 ? pen_ : 0)};
  if (n > 0) {
    move_cursor(bottom, 0);
    for (int i = 0; i < n; ++i) out_ += strings_.ind;
  } else {
    move_cursor(top, 0);
    for (int i = 0; i < -n; ++i) out_ += strings_.ri;
  }

  auto row_at = [](auto& v, int r) { return v.begin() + r * 80; };
  int first_new = 0;
  int end_new = 0;
  if (n > 0) {
    std::copy(row_at(shown_, top + n), row_at(shown_, bottom + 1), row_at(shown_, top));
    std::copy(row_at(valid_, top + n), row_at(valid_, bottom + 1), row_at(valid_, top));
    first_new = bottom + 1 - n;
    end_new = bottom + 1;
  } else {
    std::copy_backward(row_at(shown_, top), row_at(shown_, bottom + 1 + n),
                       row_at(shown_, bottom + 1));
    std::copy_backward(row_at(valid_, top), row_at(valid_, bottom + 1 + n),
                       row_at(valid_, bottom + 1));
    first_new = top;
    end_new = top - n;
  }
  std::fill(row_at(shown_, first_new), row_at(shown_, end_new), fill);
  std::fill(row_at(valid_, first_new), row_at(valid_, end_new), filled ? 1 : 0);
  return true;
}

// One row: every cell that does not already show right, left to right. A run
// of blanks goes out as one erase when that is shorter; a blank keeps the pen
// when the pen shows the same; a gap of a few right cells in the pen is
// written over rather than jumped.
void TerminalWriter::paint_row(int r, const Cell* row, int cols) {
  constexpr int kShortestErase = 6;  // "\e[nX" and a move after it
  constexpr int kLongestGap = 4;  // a column move takes 4 bytes or more
  Cell* shown = shown_.data() + r * 80;
  std::uint8_t* valid = valid_.data() + r * 80;
  // Most rows of most frames are as they were: one comparison of the row.
  if (std::memcmp(shown, row, sizeof(Cell) * static_cast<std::size_t>(cols)) == 0 &&
      std::memchr(valid, 0, static_cast<std::size_t>(cols)) == nullptr) {
    return;
  }
  auto is_right = [&](int c) { return valid[c] && shows_same(shown[c], row[c]); };
  // The record keeps the frame's own cell wherever the terminal shows the
  // same, so that the next frame's rows compare equal in one go.
  for (int c = 0; c < cols; ++c) {
    if (is_right(c)) {
      shown[c] = row[c];
      continue;
    }
    const Cell want = row[c];
    const bool blank = blank_[want.ch] && is_plain(want.attr);
    // The pen that shows this blank already, when there is one.
    const bool pen_shows_blank = blank && pen_ >= 0 && is_plain(pen_) &&
                                 looks_[pen_].bg == looks_[want.attr].bg;
    // A short gap of right cells in the pen: written again, cheaper than a
    // move.
    if (cursor_row_ == r && cursor_col_ >= 0 && cursor_col_ < c &&
        c - cursor_col_ <= kLongestGap) {
      bool cheap = pen_ >= 0;
      for (int g = cursor_col_; g < c && cheap; ++g) {
        const Cell in_pen{shown[g].ch, static_cast<std::uint8_t>(pen_)};
        cheap = shows_same(shown[g], in_pen) && utf8_[shown[g].ch].size() == 1;
      }
      if (cheap) {
        for (int g = cursor_col_; g < c; ++g) out_ += utf8_[shown[g].ch];
        cursor_col_ = c;
      }
    }
    if (blank && strings_.ech != nullptr && strings_.bce) {
      int last = c;
      for (int e = c + 1; e < cols; ++e) {
        const Cell w = row[e];
        if (!blank_[w.ch] || !is_plain(w.attr) ||
            looks_[w.attr].bg != looks_[want.attr].bg) {
          break;
        }
        if (!is_right(e)) last = e;
      }
      const int count = last - c + 1;
      if (count >= kShortestErase) {
        move_cursor(r, c);
        if (!pen_shows_blank) set_pen(want.attr);
        append_ech(count);
        std::copy(row + c, row + c + count, shown + c);
        std::fill(valid + c, valid + c + count, 1);
        c = last;
        continue;
      }
    }
    move_cursor(r, c);
    if (!pen_shows_blank) set_pen(want.attr);
    out_ += utf8_[want.ch];
    shown[c] = want;
    valid[c] = 1;
    // Past the last column the cursor waits at the margin: not a place to
    // count from.
    cursor_col_ = c + 1 < term_columns_ ? c + 1 : -1;
    c = repeat_cell(r, c, row, cols);
  }
}

// Right after the cell at col was written: the same cell again as far as the
// row wants it, as one repeat when that is shorter than the glyphs. Only for
// one-byte glyphs: rep names its character as one byte, and terminals that
// have it (tmux among them) repeat nothing after a UTF-8 character. Returns
// the last column it wrote.
int TerminalWriter::repeat_cell(int r, int col, const Cell* row, int cols) {
  if (!strings_.ansi_rep) return col;
  const Cell cell = row[col];
  if (utf8_[cell.ch].size() != 1) return col;
  int end = col + 1;
  while (end < cols && row[end] == cell) ++end;
  const int count = end - col - 1;
  const int repeat_bytes = count >= 10 ? 5 : 4;  // \e[nb, n < 80
  if (count <= repeat_bytes) return col;
  out_ += "\033[";
  append_number(out_, count);
  out_ += 'b';
  Cell* shown = shown_.data() + r * 80;
  std::fill(shown + col + 1, shown + end, cell);
  std::fill(valid_.begin() + r * 80 + col + 1, valid_.begin() + r * 80 + end, 1);
  // Terminals differ on where a repeat leaves the cursor next to the last
  // column (libvterm has the next character wrap): the next cell is
  // addressed.
  cursor_col_ = -1;
  return end - 1;
}

void TerminalWriter::append_cup(int row, int col) {
  if (!strings_.ansi_cup) {
    out_ += strings_.format2(strings_.cup, row, col);
    return;
  }
  // Column 1 is the default and goes unsaid.
  out_ += "\033[";
  append_number(out_, row + 1);
  if (col > 0) {
    out_ += ';';
    append_number(out_, col + 1);
  }
  out_ += 'H';
}

void TerminalWriter::append_csr(int top, int bottom) {
  if (!strings_.ansi_csr) {
    out_ += strings_.format2(strings_.csr, top, bottom);
    return;
  }
  out_ += "\033[";
  append_number(out_, top + 1);
  out_ += ';';
  append_number(out_, bottom + 1);
  out_ += 'r';
}

void TerminalWriter::append_ech(int count) {
  if (!strings_.ansi_ech) {
    out_ += strings_.format1(strings_.ech, count);
    return;
  }
  out_ += "\033[";
  append_number(out_, count);
  out_ += 'X';
}

void TerminalWriter::move_cursor(int row, int col) {
  if (cursor_row_ == row && cursor_col_ == col) return;
  // To the next row, off any margin where a line down would scroll: down one
  // (after a return for column 0), then along the row when that is shorter
  // than addressing the cell.
  const bool on_margin = cursor_row_ == region_bottom_ || cursor_row_ >= term_rows_ - 1;
  if (cursor_row_ >= 0 && row == cursor_row_ + 1 && !on_margin &&
      !strings_.down.empty() && strings_.ansi_cup && strings_.ansi_hpa) {
    const auto digits = [](int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; };
    const int address = col == 0 ? 3 + digits(row + 1)            // \e[rH
                                 : 4 + digits(row + 1) + digits(col + 1);  // \e[r;cH
    const int along = col == cursor_col_ ? 0
                      : col == 0         ? static_cast<int>(strings_.cr.size())
                                         : 3 + digits(col + 1);  // \e[cG
    if (static_cast<int>(strings_.down.size()) + along < address &&
        (col != 0 || !strings_.cr.empty() || col == cursor_col_)) {
      if (col == 0 && col != cursor_col_) out_ += strings_.cr;
      out_ += strings_.down;
      cursor_row_ = row;
      if (col != 0 && col != cursor_col_) {
        out_ += "\033[";
        append_number(out_, col + 1);
        out_ += 'G';
      }
      cursor_col_ = col;
      return;
    }
  }
  if (cursor_row_ == row && col == 0 && !strings_.cr.empty()) {
    out_ += strings_.cr;
  } else if (cursor_row_ == row && strings_.ansi_hpa) {
    out_ += "\033[";
    append_number(out_, col + 1);
    out_ += 'G';
  } else if (strings_.ansi_cup) {
    append_cup(row, col);
  } else {
    std::string address = strings_.format2(strings_.cup, row, col);
    if (cursor_row_ == row && strings_.hpa != nullptr) {
      std::string column = strings_.format1(strings_.hpa, col);
      if (column.size() < address.size()) address.swap(column);
    }
    out_ += address;
  }
  cursor_row_ = row;
  cursor_col_ = col;
}

// From a pen with the same attributes only the colours that differ change;
// otherwise the pen is reset and built up again.
void TerminalWriter::set_pen(int attr) {
  if (pen_ == attr) return;
  const Look& to = looks_[attr];
  if (pen_ >= 0 && looks_[pen_].has_same_attributes(to)) {
    const Look& from = looks_[pen_];
    if (palette_ != 0) {
      if (from.fg != to.fg) out_ += strings_.setaf[to.fg];
      if (from.bg != to.bg) out_ += strings_.setab[to.bg];
    }
    pen_ = attr;
    return;
  }
  out_ += strings_.sgr0;
  if (to.bold) out_ += strings_.bold;
  if (to.blink) out_ += strings_.blink;
  if (to.reverse) out_ += strings_.reverse;
  if (palette_ != 0) {
    out_ += strings_.setaf[to.fg];
    out_ += strings_.setab[to.bg];
  }
  pen_ = attr;
}

// Everything again from the record: the scrolling region and pen put back,
// the screen cleared in light grey on black, every cell drawn.
void TerminalWriter::redraw(int rows) {
  const std::vector<Cell> frame = shown_;
  if (strings_.csr != nullptr) append_csr(0, term_rows_ - 1);
  region_top_ = region_bottom_ = -1;
  pen_ = -1;
  set_pen(7);
  const std::string& wipe = strings_.clear;
  out_ += wipe;
  cursor_row_ = cursor_col_ = wipe.empty() ? -1 : 0;
  // Cleared cells show the pen's background where erases take it; else
  // (or without a clear) every cell is drawn.
  const bool cleared = !wipe.empty() && strings_.bce;
  std::fill(shown_.begin(), shown_.end(), Cell{' ', 7});
  std::fill(valid_.begin(), valid_.end(), cleared ? 1 : 0);
  Frame whole;
  whole.rows = rows;
  whole.cells = frame.data();
  present(whole, rows);
}

// Through the output that an ending signal can cut short (terminal_input.h).
void TerminalWriter::flush_output() {
  write_to_terminal(out_.data(), out_.size());
  out_.clear();
}

void TerminalWriter::ring_bell() {
  out_ += strings_.alert;
  flush_output();
}

}  // namespace kit
