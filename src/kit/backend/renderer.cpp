// The frame loop both renderers share, and the one diff of a frame against
// what the terminal shows.
#include "kit/backend/renderer.h"

#include "kit/backend/tty.h"

namespace kit {

// ---- the frame loop -----------------------------------------------------------

void Renderer::present(const Frame& frame) {
  record_.pointer_row = frame.pointer_row;
  record_.pointer_column = frame.pointer_column;
  for (const ScrollOp& op : frame.scrolls) scroll(op, frame.cells);
  const int visible_rows = record_.visible_rows();
  const int visible_cols = record_.visible_columns();
  paint_rows(frame.cells, visible_rows, visible_cols);
  for (int r = 0; r < record_.rows; ++r) {
    record_.keep_unseen(r, frame.cells + r * kColumns, r < visible_rows ? visible_cols : 0);
  }
  end_frame();
}

void Renderer::paint_rows(const Cell* cells, int rows, int cols) {
  for (int r = 0; r < rows; ++r) paint_row(r, cells + r * kColumns, cols);
}

// A scroll as the terminal's own, when the cells outside the op's columns
// come out right; otherwise the rows are painted as any other change.
void Renderer::scroll(const ScrollOp& op, const Cell* next) {
  if (!can_move_rows()) return;
  int top = 0;
  int bottom = 0;
  if (!record_.can_scroll(op, &top, &bottom)) return;
  const auto same = [this](Cell shown, Cell wanted) { return shows_same(shown, wanted); };
  if (!record_.keeps_outside_columns(op, top, bottom, next, same)) return;
  record_.shift(top, bottom, op.count, move_rows(top, bottom, op.count));
}

// Each run of cells the terminal does not show right goes to the renderer;
// what it sent is known from then on.
void Renderer::paint_row(int r, const Cell* row, int cols) {
  // Most rows of most frames are as they were: one comparison of the row.
  if (record_.shows_row(r, row, cols)) return;
  paint_span(r, row, 0, cols);
}

void Renderer::paint_span(int r, const Cell* row, int from, int to) {
  const auto same = [this](Cell shown, Cell wanted) { return shows_same(shown, wanted); };
  for (int c = from; c < to;) {
    const WrongCells run = record_.find_wrong_cells(r, row, c, to, same);
    if (run.first >= to) return;
    const int sent = send_cells(r, row, to, run.first, run.last);
    record_.mark_shown(r, row, run.first, sent);
    c = sent + 1;
  }
}

bool Renderer::take_terminal_size() {
  int rows = 0;
  int columns = 0;
  return query_size(&rows, &columns) && record_.set_terminal_size(rows, columns);
}

}  // namespace kit
