// The page painter and the one-line scrolls.
#include "display/display.h"

#include <string_view>

#include "filewin/filewin.h"
#include "kit/kit.h"

char raw_line[LINE_AREA];
char shown_line[LINE_AREA];
std::uint16_t text_colour = 15;

namespace {

constexpr char TAB = 9;
constexpr int TAB_STOP = 4;

kit::Attr text_attr() { return static_cast<kit::Attr>(text_colour & 0xFF); }

void print_line(int row, const char* line) {
  kit::print_at(row, 1, text_attr(), std::string_view(line, LINE_WIDTH));
}

}  // namespace

// ---- lines -----------------------------------------------------------------

// Takes the line at the cursor and leaves the cursor at the next line's start;
// bytes past the 78th are passed over and never shown.
const char* fetch_line() {
  int count = 0;
  while (!at_line_end()) {
    if (data_exhausted()) break;
    if (at_line_end()) break;  // the window may just have slid
    const int stop = find_next_line_end(view.cursor);
    for (; view.cursor < stop && count < LINE_WIDTH; ++view.cursor) {
      raw_line[count++] = static_cast<char>(view.buffer[view.cursor]);
    }
    view.cursor = stop;
  }
  for (; count < LINE_WIDTH; ++count) raw_line[count] = ' ';
  raw_line[LINE_WIDTH] = 0;
  expand_tabs();
  shown_line[LINE_WIDTH] = 0;
  // Over the line end, also when the data ran out: a short page leaves the
  // cursor past buffer_fill.
  view.cursor += view.crlf ? 2 : 1;
  return shown_line;
}

// A tab always gives at least one blank and runs to the next multiple of 4.
void expand_tabs() {
  int in = 0;
  int out = 0;
  while (out < LINE_WIDTH) {
    const char c = raw_line[in++];
    if (c == TAB) {
      shown_line[out++] = ' ';
      while (out % TAB_STOP != 0 && out < LINE_WIDTH) shown_line[out++] = ' ';
    } else {
      shown_line[out++] = c;
    }
  }
}

// ---- pages -----------------------------------------------------------------

void paint_page() {
  if (view.cursor == view.buffer_fill && view.buffer_end_offset == view.file_size) return;
  for (int row = 1; row <= view.rows - 2; ++row) print_line(row, fetch_line());
  view.view_state = PAGE_BOTTOM;
}

// ---- one-line scrolls --------------------------------------------------------

void line_up() {
  if (view.view_state == FILE_START) return;
  view.view_state = scan_back_lines(1);
  kit::scroll_text_area(1, 0);
  print_line(1, fetch_line());
}

int line_down() {
  if (first_page_took_all()) return FILE_START;
  if (view.view_state == FILE_END) return FILE_END;
  if (view.view_state != PAGE_BOTTOM) skip_lines(view.rows - 3);
  if (data_exhausted()) return FILE_END;
  kit::scroll_text_area(1, 1);
  print_line(view.rows - 2, fetch_line());
  return PAGE_BOTTOM;
}
