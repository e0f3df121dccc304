// The renderers' record of what the terminal shows.
#include "kit/backend/screen_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kit {

// ---- filling and forgetting ------------------------------------------------

void ScreenRecord::reset(int kit_rows, int terminal_rows, int terminal_columns) {
  rows = kit_rows;
  term_rows = terminal_rows;
  term_columns = terminal_columns;
  // Sized by the kit's rows and kColumns, not by the terminal, so cells the terminal is too small
  // to show have a place too.
  const std::size_t cells = std::size_t(rows) * kColumns;
  shown.assign(cells, Cell{});
  // Nothing counts as known yet, so shows_row() fails for each row until mark_shown() has covered
  // it.
  known.assign(cells, 0);
  redraw_copy.assign(cells, Cell{});
}

bool ScreenRecord::set_terminal_size(int terminal_rows, int terminal_columns) {
  if (terminal_rows == term_rows && terminal_columns == term_columns) return false;
  term_rows = terminal_rows;
  term_columns = terminal_columns;
  return true;
}

void ScreenRecord::keep(const Cell* cells) {
  // Reads shown.size() cells, so the caller must pass a whole frame of the kit's rows.
  std::copy(cells, cells + shown.size(), shown.begin());
  forget_all();
}

void ScreenRecord::forget_all() { std::fill(known.begin(), known.end(), 0); }

// With from_column 0 the whole row is kept; with kColumns both ranges are empty and nothing
// changes.
void ScreenRecord::keep_unseen(int r, const Cell* cells, int from_column) {
  std::copy(cells + from_column, cells + kColumns, row(r) + from_column);
  std::fill(known_row(r) + from_column, known_row(r) + kColumns, 0);
}

// A buffer apart from shown, so mark_shown() can write the record while the copy is being painted
// from. The next call overwrites it.
const Cell* ScreenRecord::copy_for_redraw() {
  std::copy(shown.begin(), shown.end(), redraw_copy.begin());
  return redraw_copy.data();
}

// ---- rows against a frame ---------------------------------------------------

bool ScreenRecord::shows_row(int r, const Cell* next, int cols) {
  // A comparison of bytes, and one unknown cell is enough to fail it; the caller then looks cell
  // by cell.
  return std::memcmp(row(r), next, sizeof(Cell) * static_cast<std::size_t>(cols)) == 0 &&
         std::memchr(known_row(r), 0, static_cast<std::size_t>(cols)) == nullptr;
}

void ScreenRecord::mark_shown(int r, const Cell* next, int first, int last) {
  std::copy(next + first, next + last + 1, row(r) + first);
  std::fill(known_row(r) + first, known_row(r) + last + 1, 1);
}

// ---- scrolls ---------------------------------------------------------------

bool ScreenRecord::can_scroll(const ScrollOp& op, int* top, int* bottom) const {
  *top = std::max(op.top, 0);
  *bottom = std::min(op.bottom, rows - 1);
  const int height = *bottom - *top + 1;
  // A shift by the full height would keep no row: for rows 2..5, a count of 3 passes and 4 does
  // not.
  if (op.count == 0 || height <= 1 || std::abs(op.count) >= height) return false;
  return *bottom < term_rows;  // the terminal still shows all of the region
}

void ScreenRecord::shift(int top, int bottom, int count, UncoveredRows uncovered) {
  const auto cell_at = [](auto& v, int r) { return v.begin() + std::ptrdiff_t(r) * kColumns; };
  int first_new = 0;
  int end_new = 0;
  if (count > 0) {
    // Up by 2 in rows 3..10: rows 5..10 land on 3..8, and 9..10 are uncovered.
    std::copy(cell_at(shown, top + count), cell_at(shown, bottom + 1), cell_at(shown, top));
    std::copy(cell_at(known, top + count), cell_at(known, bottom + 1), cell_at(known, top));
    first_new = bottom + 1 - count;
    end_new = bottom + 1;
  } else {
    // Down by 2 (count -2) in rows 3..10: rows 3..8 land on 5..10, and 3..4 are uncovered. Copied
    // from the end, as the target overlaps the rows still to be read.
    std::copy_backward(cell_at(shown, top), cell_at(shown, bottom + 1 + count),
                       cell_at(shown, bottom + 1));
    std::copy_backward(cell_at(known, top), cell_at(known, bottom + 1 + count),
                       cell_at(known, bottom + 1));
    first_new = top;
    end_new = top - count;
  }
  std::fill(cell_at(shown, first_new), cell_at(shown, end_new), uncovered.fill);
  // Uncovered rows not marked known are sent again by the painting that follows.
  std::fill(cell_at(known, first_new), cell_at(known, end_new), uncovered.known ? 1 : 0);
}

}  // namespace kit
