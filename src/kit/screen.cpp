// The screen model and its presentation: the kit keeps PC text-mode cells and
// hands them, with the mouse pointer drawn in, to the terminal only when what
// the terminal would show has changed.
#include <algorithm>

#include "kit/internal.h"

namespace kit::detail {

// ---- the model ---------------------------------------------------------------

Cell& model_cell(int row, int column) {
  return state().cells[std::size_t(row) * kColumns + std::size_t(column)];
}

void mark_changed() { state().changed = true; }

// ---- presenting ----------------------------------------------------------------

namespace {

// The cell under the pointer shows (cell AND screen mask) XOR cursor mask,
// attribute in the high byte and character in the low byte. The frame is
// told which cell that is.
void draw_pointer(State& s, Frame* frame) {
  const Pointer& p = s.pointer;
  if (!s.mouse.present || s.mouse.outside || !p.visible || s.rows == 0) return;
  const int row = std::clamp(p.row, 0, s.rows - 1);
  const int column = std::clamp(p.column, 0, kColumns - 1);
  frame->pointer_row = row;
  frame->pointer_column = column;
  Cell& cell = s.frame[std::size_t(row) * kColumns + std::size_t(column)];
  const auto word =
      static_cast<std::uint16_t>(((cell.attr << 8 | cell.ch) & p.screen_mask) ^ p.cursor_mask);
  cell.ch = static_cast<std::uint8_t>(word & 0xFF);
  cell.attr = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

void present_if_changed() {
  State& s = state();
  if (!s.started || !s.changed) return;
  s.changed = false;
  s.frame = s.cells;
  Frame frame;
  draw_pointer(s, &frame);
  if (s.frame == s.presented) {
    // Nothing shows differently: the scrolls since the last present cancelled
    // out or were overwritten, so the terminal needs neither.
    s.scrolls.clear();
    s.scrolls_dropped = false;
    return;
  }
  frame.rows = s.rows;
  frame.cells = s.frame.data();
  frame.scrolls.swap(s.scrolls);
  s.scrolls_dropped = false;
  terminal().present(frame);
  // The room taken at start-up goes back for the next scrolls: drawing
  // asks for no memory.
  frame.scrolls.clear();
  s.scrolls.swap(frame.scrolls);
  s.presented.swap(s.frame);
}

}  // namespace kit::detail
