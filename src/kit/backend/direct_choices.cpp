// The direct renderer's choices over a whole frame and over runs of line
// glyphs: a frame left blank as one clear, a frame's sides after its rows in
// their own pen, line glyphs from the terminal's line-drawing set, each
// where it costs fewer bytes than the cell-by-cell way (direct_renderer.cpp).
#include "kit/backend/direct_renderer.h"

#include <algorithm>
#include <cstdint>

#include "kit/backend/csi.h"

namespace kit {

// ---- the side columns after the rows -----------------------------------------

// Rows whose first and last cells are one cell (a frame's sides) in another
// pen than the cells between them would change the pen twice each, row by
// row. Where that costs more than the moves of a second pass, the rows go
// first without their edges and the edges after, in their one pen, down the
// screen.
void DirectRenderer::paint_rows(const Cell* cells, int rows, int cols) {
  if (clear_when_blank(cells, rows, cols)) return;
  std::uint8_t deferred[kMaxRows] = {};
  const EdgePlan plan = plan_edges(cells, rows, cols, deferred);
  if (plan.rows == 0) {
    Renderer::paint_rows(cells, rows, cols);
    return;
  }
  for (int r = 0; r < rows; ++r) {
    const Cell* row = cells + r * kColumns;
    if (deferred[r] != 0) {
      paint_span(r, row, 1, cols - 1);
    } else {
      paint_row(r, row, cols);
    }
  }
  edges_in_set_ = plan.in_set;
  for (int r = 0; r < rows; ++r) {
    if (deferred[r] == 0) continue;
    const Cell* row = cells + r * kColumns;
    paint_span(r, row, 0, 1);
    paint_span(r, row, cols - 1, cols);
  }
  edges_in_set_ = false;
}

// A frame that is blank all over in one background (the screen left as
// the kit found it, on a terminal without an alternate screen) as one clear
// of the screen in that pen, where erases take the pen's background: a
// row's erase and a line down each would cost more from two rows on.
bool DirectRenderer::clear_when_blank(const Cell* cells, int rows, int cols) {
  if (strings_.clear.empty() || !erases_take_pen() || rows < 2) return false;
  const Cell blank = cells[0];
  if (!is_blank(blank)) return false;
  int wrong_rows = 0;
  for (int r = 0; r < rows; ++r) {
    const Cell* row = cells + r * kColumns;
    bool wrong = false;
    for (int c = 0; c < cols; ++c) {
      if (!is_blank(row[c]) || looks_.of(row[c].attr).bg != looks_.of(blank.attr).bg) return false;
      wrong = wrong || !shows_right(r, c, row[c]);
    }
    if (wrong) ++wrong_rows;
  }
  if (wrong_rows < 2) return false;
  if (!pen_shows_blank(blank)) set_pen(blank.attr);
  leave_line_set();
  out_ += strings_.clear;
  cursor_row_ = cursor_col_ = 0;
  for (int r = 0; r < rows; ++r) record_.mark_shown(r, cells + r * kColumns, 0, cols - 1);
  return true;
}

// Which rows leave their edges to the second pass (deferred[r] set), and
// whether that pass is worth it: by what the pen changes it spares cost,
// against the moves it adds. Row by row, the cursor comes to the next row's
// first cell as the edge pass brings it there too, and reaches the right
// edge by a move only when the cells before it are not written; the two
// passes move to the cell inside the left edge, and always to the right
// edge.
DirectRenderer::EdgePlan DirectRenderer::plan_edges(const Cell* cells, int rows, int cols,
                                                    std::uint8_t* deferred) {
  EdgePlan plan;
  if (cols < 3 || rows < 2 || strings_.down.empty() || strings_.cr.empty()) return plan;
  int first = 0;
  for (; first < rows; ++first) {
    const Cell* row = cells + first * kColumns;
    if (has_edges_to_defer(first, row, cols, row[0])) break;
  }
  if (first >= rows) return plan;
  plan.edge = cells[first * kColumns];
  int gain = -cost_of_move(-1, -1, first, 0) - 2 * cost_of_pen(kPlainAttr, plan.edge.attr);
  int glyphs = 0;
  for (int r = first; r < rows; ++r) {
    const Cell* row = cells + r * kColumns;
    if (!has_edges_to_defer(r, row, cols, plan.edge)) continue;
    const int inner = row[1].attr;
    const int last = cols - 1;
    const bool written_up_to_edge =
        !shows_right(r, last - 1, row[last - 1]) &&
        (!is_blank(row[last - 1]) || strings_.ech.empty() || !erases_take_pen());
    const int added = cost_of_move(r - 1, -1, r, 1) + cost_of_move(r, 1, r, last) -
                      (written_up_to_edge ? 0 : cost_of_move(r, 1, r, last));
    gain += cost_of_pen(plan.edge.attr, inner) + cost_of_pen(inner, plan.edge.attr) - added;
    deferred[r] = 1;
    ++plan.rows;
    glyphs += 2;
  }
  if (in_set_[plan.edge.ch] != '\0' && set_forced_) {
    // In the set either way: row by row each edge takes its own switches.
    plan.in_set = true;
    gain += glyphs * static_cast<int>(smacs_.size() + rmacs_.size()) - cost_of_switches();
  } else if (in_set_[plan.edge.ch] != '\0') {
    const int set_gain =
        glyphs * (static_cast<int>(glyph_[plan.edge.ch].size()) - 1) - cost_of_switches();
    plan.in_set = set_gain > 0;
    if (plan.in_set) gain += set_gain;
  }
  // Two bytes a row of slack: the moves are reckoned, not sent, and where the
  // passes barely gain, row by row is never worse.
  if (plan.rows < 2 || gain <= 2 * plan.rows) {
    plan.rows = 0;
    std::fill(deferred, deferred + rows, std::uint8_t{0});
  }
  return plan;
}

// Both edges of the row are `edge` and wrong on the terminal, and the cells
// beside them are in another pen.
bool DirectRenderer::has_edges_to_defer(int r, const Cell* row, int cols, Cell edge) {
  const int last = cols - 1;
  return row[0] == edge && row[last] == edge && row[1].attr != edge.attr &&
         row[last - 1].attr != edge.attr && !shows_right(r, 0, edge) && !shows_right(r, last, edge);
}

// What move_cursor() sends to go from one cell to the other (from_col -1:
// past the last column): the move itself, written after what the frame has
// put together so far and taken back, so that the count is always that of
// the bytes the move sends.
int DirectRenderer::cost_of_move(int from_row, int from_col, int row, int col) {
  const std::size_t mark = out_.size();
  const int cursor_row = cursor_row_;
  const int cursor_col = cursor_col_;
  cursor_row_ = from_row;
  cursor_col_ = from_col;
  move_cursor(row, col);
  const int cost = static_cast<int>(out_.size() - mark);
  out_.resize(mark);
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  return cost;
}

// What set_pen() sends to go from one pen to the other.
int DirectRenderer::cost_of_pen(int from, int to) const {
  if (from == to) return 0;
  const Look& a = looks_.of(from);
  const Look& b = looks_.of(to);
  const bool colours = looks_.palette() != 0;
  if (a.has_same_attributes(b)) {
    if (!colours) return 0;
    return static_cast<int>((a.fg != b.fg ? strings_.setaf[b.fg].size() : 0) +
                            (a.bg != b.bg ? strings_.setab[b.bg].size() : 0));
  }
  std::size_t cost = strings_.sgr0.size() + (b.bold ? strings_.bold.size() : 0) +
                     (b.blink ? strings_.blink.size() : 0) +
                     (b.reverse ? strings_.reverse.size() : 0);
  if (colours) cost += strings_.setaf[b.fg].size() + strings_.setab[b.bg].size();
  return static_cast<int>(cost);
}

// ---- the line-drawing set ----------------------------------------------------

// A line glyph goes out as its byte in the set when the terminal draws from
// the set already (one byte against the glyph's three), in the edge pass as
// it chose, or when the run of line glyphs from col on costs less in the set,
// switches in and out included, than as UTF-8: a lone glyph stays UTF-8.
// Where the set is forced, always.
bool DirectRenderer::draws_in_set(int r, const Cell* row, int col, int cols) {
  if (in_set_[row[col].ch] == '\0') return false;
  if (set_forced_ || in_line_set_ || edges_in_set_) return true;
  return gain_of_set(r, row, col, cols) > 0;
}

// What the run of wrong line glyphs from col on (in one set of attributes,
// which the pen's colours do not leave) saves in the set, repeats counted
// where the terminal has them.
int DirectRenderer::gain_of_set(int r, const Cell* row, int col, int cols) {
  const Look& look = looks_.of(row[col].attr);
  const auto takes_part = [&](int c) {
    return in_set_[row[c].ch] != '\0' && looks_.of(row[c].attr).has_same_attributes(look) &&
           (c == col || !shows_right(r, c, row[c]));
  };
  int as_utf8 = 0;
  int in_set = cost_of_switches();
  for (int c = col; c < cols;) {
    if (!takes_part(c)) break;
    int end = c + 1;
    while (end < cols && row[end] == row[c] && takes_part(end)) ++end;
    const int count = end - c;
    as_utf8 += count * static_cast<int>(glyph_[row[c].ch].size());
    const int more = count - 1;
    in_set += 1 + (strings_.ansi_rep && more > csi_length(more) ? csi_length(more) : more);
    c = end;
  }
  return as_utf8 - in_set;
}

int DirectRenderer::cost_of_switches() const {
  const int enable = set_enabled_ ? 0 : static_cast<int>(enacs_.size());
  return enable + static_cast<int>(smacs_.size() + rmacs_.size());
}

// Where the terminal's state is not known, the switch is sent whichever way.
void DirectRenderer::enter_line_set() {
  if (in_line_set_ && !set_unsure_) return;
  if (!set_enabled_) out_ += enacs_;
  set_enabled_ = true;
  out_ += smacs_;
  in_line_set_ = true;
  set_unsure_ = false;
}

void DirectRenderer::leave_line_set() {
  if (!in_line_set_ && !set_unsure_) return;
  out_ += rmacs_;
  in_line_set_ = false;
  set_unsure_ = false;
}

}  // namespace kit
