// What the terminal shows, as far as a renderer knows it: the last frame it
// was handed and, per cell, whether the terminal really shows that cell. A
// resize, a scroll that uncovers rows, a suspension or a redraw make cells
// unknown; painting them makes them known again. Each renderer keeps one.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "kit/terminal.h"

namespace kit {

// What rows a scroll uncovered show on the terminal: blanks in some pen,
// known to show so or not.
struct UncoveredRows {
  Cell fill;
  bool known = false;
};

// A run of cells first..last of a row that the terminal does not show as the
// frame wants; first is the row's width when there is none.
struct WrongCells {
  int first = 0;
  int last = 0;
};

struct ScreenRecord {
  int rows = 0;       // the kit's rows, fixed at open()
  int term_rows = 0;  // the terminal's size now (changes on resize)
  int term_columns = 0;
  std::vector<Cell> shown;          // rows x kColumns, row major
  std::vector<std::uint8_t> known;  // per cell: the terminal shows it
  // Room for the copy a redraw paints from (it rewrites shown as it goes),
  // taken at reset() so that a resize asks for no memory.
  std::vector<Cell> redraw_copy;
  // The cell the last frame drew the pointer in; -1: none.
  int pointer_row = -1;
  int pointer_column = -1;

  // The start-up screen (blanks in light grey on black), nothing known.
  void reset(int kit_rows, int terminal_rows, int terminal_columns);
  Cell* row(int r) { return shown.data() + std::size_t(r) * kColumns; }
  std::uint8_t* known_row(int r) { return known.data() + std::size_t(r) * kColumns; }
  int visible_rows() const { return rows < term_rows ? rows : term_rows; }
  int visible_columns() const { return kColumns < term_columns ? kColumns : term_columns; }
  // Where a cursor that cannot be hidden waits after a frame, so that it
  // hides no text: on the pointer's own cell while the pointer is drawn
  // within the rows and columns given, else the top left cell, a corner of
  // the window's frame and the cheapest cell to address ("\e[H").
  void find_parking_cell(int within_rows, int within_columns, int& row, int& column) const {
    const bool on_pointer = pointer_row >= 0 && pointer_row < within_rows && pointer_column >= 0 &&
                            pointer_column < within_columns;
    row = on_pointer ? pointer_row : 0;
    column = on_pointer ? pointer_column : 0;
  }

  // The terminal's size as its caller found it; true when it changed.
  bool set_terminal_size(int terminal_rows, int terminal_columns);

  // A frame kept while the terminal is not ours to draw on (suspended):
  // every cell unknown, to be drawn when it is ours again.
  void keep(const Cell* cells);
  void forget_all();
  // Cells the terminal cannot show now (past its height or width): kept for
  // the redraw once it is large again, known to show nothing now.
  void keep_unseen(int r, const Cell* cells, int from_column);
  // The copy a redraw paints from: what the record holds now.
  const Cell* copy_for_redraw();

  // Whether the terminal shows the first cols cells of row r exactly as next
  // has them (the same cells, all known).
  bool shows_row(int r, const Cell* next, int cols);
  // The next run of cells from column `from` on that the terminal does not
  // show as row wants: same(shown, wanted) says a known cell is right. Cells
  // it passes that are right take the frame's own cell, so that the next
  // frame's rows compare equal in one go.
  template <typename Same>
  WrongCells find_wrong_cells(int r, const Cell* row, int from, int cols, Same same);
  // Cells first..last of row r sent as next has them.
  void mark_shown(int r, const Cell* next, int first, int last);

  // Whether a scroll of op can go out as the terminal's own: rows to move,
  // a count short of the region's height, and all of the region on the
  // terminal. Sets the region's first and last row.
  bool can_scroll(const ScrollOp& op, int* top, int* bottom) const;
  // Whether the cells outside op's columns come out as next wants them when
  // whole rows top..bottom move: same(shown, wanted) says a cell is right.
  template <typename Same>
  bool keeps_outside_columns(const ScrollOp& op, int top, int bottom, const Cell* next,
                             Same same) const;
  // The record after the terminal moved rows top..bottom up by count (down
  // when negative) and uncovered rows that show `uncovered`.
  void shift(int top, int bottom, int count, UncoveredRows uncovered);
};

template <typename Same>
WrongCells ScreenRecord::find_wrong_cells(int r, const Cell* next, int from, int cols, Same same) {
  Cell* cells = row(r);
  const std::uint8_t* known_cells = known_row(r);
  const auto right = [&](int c) { return known_cells[c] && same(cells[c], next[c]); };
  int first = from;
  for (; first < cols && right(first); ++first) cells[first] = next[first];
  int last = first;
  while (last + 1 < cols && !right(last + 1)) ++last;
  return WrongCells{first, last};
}

template <typename Same>
bool ScreenRecord::keeps_outside_columns(const ScrollOp& op, int top, int bottom, const Cell* next,
                                         Same same) const {
  for (int r = top; r <= bottom; ++r) {
    const int from = r + op.count;
    if (from < top || from > bottom) continue;
    for (int c = 0; c < kColumns; ++c) {
      if (c >= op.left && c <= op.right) continue;  // the op's own columns
      if (!same(shown[std::size_t(from) * kColumns + c], next[std::size_t(r) * kColumns + c])) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace kit
