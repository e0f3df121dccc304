// Windows over the screen model: framed boxes that save what they cover,
// their titles and shadows, printing and scrolling of a window's text area.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "kit/internal.h"

namespace kit {

namespace {

using detail::model_cell;
using detail::state;
using detail::Window;

// ---- frame drawing -----------------------------------------------------------

// The blank that clears; the frame's pieces are the box glyphs of kit.h.
constexpr std::uint8_t kBlank = 0x20;

void put(int row, int column, std::uint8_t ch, Attr attr) {
  model_cell(row, column) = Cell{ch, attr};
}

void draw_top_border(const Window& w) {
  put(w.top, w.left, kBoxTopLeft, w.frame_attr);
  for (int c = w.left + 1; c < w.right; ++c) put(w.top, c, kBoxHorizontal, w.frame_attr);
  put(w.top, w.right, kBoxTopRight, w.frame_attr);
}

void draw_window(const Window& w) {
  draw_top_border(w);
  for (int r = w.top + 1; r < w.bottom; ++r) {
    put(r, w.left, kBoxVertical, w.frame_attr);
    for (int c = w.left + 1; c < w.right; ++c) put(r, c, kBlank, w.interior_attr);
    put(r, w.right, kBoxVertical, w.frame_attr);
  }
  put(w.bottom, w.left, kBoxBottomLeft, w.frame_attr);
  for (int c = w.left + 1; c < w.right; ++c) put(w.bottom, c, kBoxHorizontal, w.frame_attr);
  put(w.bottom, w.right, kBoxBottomRight, w.frame_attr);
}

Window* active_window() {
  auto& windows = state().windows;
  return windows.empty() ? nullptr : &windows.back();
}

// ---- shadows -----------------------------------------------------------------

void remove_shadow(Window& w) {
  if (!w.shadow_on) return;
  auto& cells = state().cells;
  for (std::size_t i = 0; i < w.shadow_cells.size(); ++i) {
    cells[std::size_t(w.shadow_cells[i])] = w.shadow_saved[i];
  }
  w.shadow_cells.clear();
  w.shadow_saved.clear();
  w.shadow_on = false;
}

// The two columns right of the window from the row below its top, and the
// row below it from two columns in: the cells a light from the top left
// would darken. Those off the screen are left out.
std::vector<int> find_shadow_cells(const Window& w) {
  const int rows = state().rows;
  std::vector<int> cells;
  auto add = [&](int row, int column) {
    if (row >= 0 && row < rows && column >= 0 && column < kColumns) {
      cells.push_back(row * kColumns + column);
    }
  };
  for (int r = w.top + 1; r <= w.bottom; ++r) {
    add(r, w.right + 1);
    add(r, w.right + 2);
  }
  for (int c = w.left + 2; c <= w.right + 2; ++c) add(w.bottom + 1, c);
  return cells;
}

}  // namespace

// ---- windows -----------------------------------------------------------------

bool open_window(int top, int left, int bottom, int right, int frame_style, Attr frame_attr,
                 Attr interior_attr) {
  detail::State& s = state();
  if (!s.started || frame_style != kSingleLineFrame) return false;
  if (top < 0 || left < 0 || bottom >= s.rows || right >= kColumns) return false;
  if (bottom <= top || right <= left) return false;  // no room for a frame
  Window w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.frame_attr = frame_attr;
  w.interior_attr = interior_attr;
  try {
    w.saved.reserve(std::size_t(bottom - top + 1) * std::size_t(right - left + 1));
    s.windows.reserve(s.windows.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) w.saved.push_back(model_cell(r, c));
  }
  draw_window(w);
  s.windows.push_back(std::move(w));
  detail::mark_changed();
  return true;
}

void close_window() {
  Window* w = active_window();
  if (w == nullptr) return;
  remove_shadow(*w);
  std::size_t i = 0;
  for (int r = w->top; r <= w->bottom; ++r) {
    for (int c = w->left; c <= w->right; ++c) model_cell(r, c) = w->saved[i++];
  }
  state().windows.pop_back();
  detail::mark_changed();
}

void set_title(std::string_view text, int position, Attr attr) {
  Window* w = active_window();
  if (w == nullptr || position != kTitleCentred) return;
  draw_top_border(*w);
  const int inner = w->right - w->left - 1;
  const std::size_t n = text.size();
  int start = w->left + 1;
  int shown = static_cast<int>(std::min<std::size_t>(n, std::size_t(inner)));
  if (inner >= 2 && n <= std::size_t(inner - 2)) {
    start = (w->left + w->right + 1) / 2 - static_cast<int>(n / 2);
    shown = static_cast<int>(n);
  }
  for (int i = 0; i < shown; ++i) {
    put(w->top, start + i, static_cast<std::uint8_t>(text[std::size_t(i)]), attr);
  }
  detail::mark_changed();
}

void set_shadow(bool on, Attr attr) {
  Window* w = active_window();
  if (w == nullptr) return;
  remove_shadow(*w);
  if (on) {
    auto& cells = state().cells;
    w->shadow_cells = find_shadow_cells(*w);
    for (const int index : w->shadow_cells) {
      Cell& cell = cells[std::size_t(index)];
      w->shadow_saved.push_back(cell);
      cell.attr = attr;
    }
    w->shadow_on = true;
  }
  detail::mark_changed();
}

// ---- text --------------------------------------------------------------------

namespace {

// Set by a test that checks every row the program prints as it prints it
// (the fuzzer); a plain pointer, so that the kit's state can be reset under
// it.
PrintWatcher print_watcher = nullptr;

}  // namespace

void watch_prints(PrintWatcher watcher) { print_watcher = watcher; }

void print_at(int row, int col, Attr attr, std::string_view text) {
  if (print_watcher != nullptr) print_watcher(row, col, text.size());
  detail::State& s = state();
  if (!s.started || row < 0 || row >= s.rows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long column = long(col) + long(i);
    if (column >= kColumns) break;
    if (column < 0) continue;
    put(row, int(column), static_cast<std::uint8_t>(text[i]), attr);
  }
  detail::mark_changed();
}

namespace {

// The model's part of a scroll: the area's rows moved, the rows it leaves
// blanked in blank_attr. Rows are moved in the order that never reads a row
// already overwritten, each as one run of cells: a held button scrolls this
// many times a second.
void move_rows(const ScrollOp& op, Attr blank_attr) {
  const bool up = op.count > 0;
  const int n = std::abs(op.count);
  const int height = op.bottom - op.top + 1;
  const int width = op.right - op.left + 1;
  for (int i = 0; i < height - n; ++i) {
    const int to = up ? op.top + i : op.bottom - i;
    const int from = up ? to + n : to - n;
    std::copy_n(&model_cell(from, op.left), width, &model_cell(to, op.left));
  }
  for (int i = 0; i < n; ++i) {
    const int r = up ? op.bottom - i : op.top + i;
    std::fill_n(&model_cell(r, op.left), width, Cell{kBlank, blank_attr});
  }
}

// The terminal's part: the scroll noted for the next present. A scroll that
// moves nothing is a clear; the terminal learns of it as changed cells. So
// do scrolls past what a present should carry. Scrolls of the same area one
// way between two presents are one scroll: keys typed ahead of the screen
// then cost one region scroll, not many.
void record_scroll(const ScrollOp& op) {
  detail::State& s = state();
  const int height = op.bottom - op.top + 1;
  if (std::abs(op.count) >= height || s.scrolls_dropped) return;
  ScrollOp* last = s.scrolls.empty() ? nullptr : &s.scrolls.back();
  if (last != nullptr && last->top == op.top && last->bottom == op.bottom &&
      last->left == op.left && last->right == op.right && (last->count > 0) == (op.count > 0)) {
    last->count += op.count;
    if (std::abs(last->count) >= height) {
      s.scrolls.clear();
      s.scrolls_dropped = true;
    }
  } else if (s.scrolls.size() < detail::State::kMostScrolls) {
    s.scrolls.push_back(op);
  } else {
    s.scrolls.clear();
    s.scrolls_dropped = true;
  }
}

}  // namespace

void scroll_text_area(int count, int direction) {
  Window* w = active_window();
  if (w == nullptr || count <= 0 || (direction != kScrollDown && direction != kScrollUp)) return;
  const int top = w->top + 1;
  const int bottom = w->bottom - 1;
  const int left = w->left + 1;
  const int right = w->right - 1;
  if (top > bottom || left > right) return;
  const int n = std::min(count, bottom - top + 1);
  const ScrollOp op{top, bottom, left, right, direction == kScrollUp ? n : -n};
  move_rows(op, w->interior_attr);
  record_scroll(op);
  detail::mark_changed();
}

}  // namespace kit
