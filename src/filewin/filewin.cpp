// The file window: loads, slides and line scans over ViewState.
#include "filewin/filewin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

ViewState view;
void (*on_slide)() = nullptr;

namespace {

constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CR = 13;

// Bytes outside buffer[0 .. buffer_fill - 1] are not data and hold no LF, so
// no test ever reads past what a load actually delivered.
bool is_lf_at(int index) {
  return index >= 0 && index < view.buffer_fill && view.buffer[index] == LF;
}

std::int64_t window_start() { return view.buffer_end_offset - view.buffer_fill; }

// No load reads past file_size: a file that grew since it was measured, or
// a pseudo-file whose text came out longer this time, shows as measured.
int read_into(int index, std::int64_t offset, int count) {
  if (offset >= view.file_size) return 0;
  if (count > view.file_size - offset) count = static_cast<int>(view.file_size - offset);
  if (fseeko(view.file, offset, SEEK_SET) != 0) return 0;
  return static_cast<int>(std::fread(view.buffer + index, 1, count, view.file));
}

}  // namespace

// ---- the stream and the block ----------------------------------------------

void release_file_window() {
  if (view.file != nullptr) std::fclose(view.file);
  view.file = nullptr;
  std::free(view.buffer);
  view.buffer = nullptr;
}

void reset_file_window_for_tests() {
  release_file_window();
  view = ViewState{};
  on_slide = nullptr;
}

// ---- loads -----------------------------------------------------------------

void load_head_block() {
  view.buffer_fill = read_into(0, 0, WINDOW_SIZE);
  view.buffer_end_offset = view.buffer_fill;
}

void load_tail_block() {
  if (view.file_size > WINDOW_SIZE) {
    view.buffer_fill = read_into(0, view.file_size - WINDOW_SIZE, WINDOW_SIZE);
  } else {
    view.buffer_fill = read_into(0, 0, static_cast<int>(view.file_size));
  }
}

// The tail block starts WINDOW_SIZE bytes before the end of the file as it
// was measured at start-up; a file that shrank since gives fewer bytes, and
// the window then ends short of file_size.
std::int64_t tail_block_end() {
  const std::int64_t start = view.file_size > WINDOW_SIZE ? view.file_size - WINDOW_SIZE : 0;
  return start + view.buffer_fill;
}

void load_tail_block_in_place() {
  load_tail_block();
  view.buffer_end_offset = tail_block_end();
}

// ---- measuring what the stated size gets wrong ------------------------------

// Files under /proc state size 0 and those under /sys 4096, whatever reading
// them gives: for these the reads are the truth. Only regular files are
// opened, whose reads never wait; reading stops at the end of the file or on
// an error.
std::int64_t measure_by_reading() {
  std::int64_t total = 0;
  if (fseeko(view.file, 0, SEEK_SET) == 0) {
    std::size_t n;
    for (;;) {
      // A pseudo-file may read as hundreds of gigabytes: an ending signal
      // ends the program here as in any long scan.
      if (on_slide != nullptr) on_slide();
      if ((n = std::fread(view.buffer, 1, WINDOW_SIZE, view.file)) == 0) break;
      total += static_cast<std::int64_t>(n);
    }
  }
  // A stopped read leaves the stream's end or error mark: later loads start
  // afresh.
  std::clearerr(view.file);
  view.buffer_fill = 0;
  return total;
}

void fit_size_to_tail_block() {
  if (tail_block_end() >= view.file_size) return;
  const bool from_the_start = view.file_size <= WINDOW_SIZE;
  if (view.buffer_fill == 0 && !from_the_start) {
    // The data ends before the tail block began: only reading from the
    // start tells where.
    view.file_size = measure_by_reading();
  } else {
    view.file_size = tail_block_end();
  }
  // A block that began short of the old size is no tail block of the new
  // one: the last page needs the bytes before it too.
  if (!from_the_start) load_tail_block();
  view.file_size = std::min(view.file_size, tail_block_end());
}

// ---- the file's size and its last page --------------------------------------

std::int64_t read_stated_size() {
  struct stat st;
  if (fstat(fileno(view.file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Only a file that states no size is read through: pseudo-files do, and an
// empty file costs one read that gives nothing. A pseudo-file's stated size
// never changes, so it is measured once, whatever its text does later.
void measure_file() {
  const std::int64_t stated = read_stated_size();
  view.stated_size = stated;
  view.file_size = stated > 0 ? stated : measure_by_reading();
}

void find_last_page() {
  load_tail_block();
  fit_size_to_tail_block();
  view.cursor = view.buffer_fill;
  view.buffer_end_offset = view.buffer_fill;
  const int state = view.view_state;
  view.view_state = PAGE_TOP;  // the scan counts a page of lines from the end
  scan_back_lines(lines_below_top_line());
  view.view_state = state;
  view.last_page_offset = view.file_size - (view.buffer_fill - view.cursor);
}

namespace {

// A window freshly read from the file as it is now, holding offset (which
// lies in the file), the cursor on it. Full wherever the file allows, so
// that it slides either way.
void reload_window_at(std::int64_t offset) {
  std::int64_t start = 0;
  if (view.file_size > WINDOW_SIZE) {
    start = std::clamp<std::int64_t>(offset - HALF_SIZE, 0, view.file_size - WINDOW_SIZE);
  }
  view.buffer_fill = read_into(0, start, WINDOW_SIZE);
  view.buffer_end_offset = start + view.buffer_fill;
  view.cursor = static_cast<int>(offset - start);
}

}  // namespace

int follow_file_size() {
  const std::int64_t stated = read_stated_size();
  if (stated < 0 || stated == view.stated_size) return SIZE_UNCHANGED;
  const std::int64_t old_end = view.file_size;
  const std::int64_t offset = window_start() + view.cursor;
  const bool held_all = first_page_took_all() != 0;
  measure_file();
  find_last_page();
  // Settled again whenever a first page is painted from the new file.
  view.whole_file_on_first_page = 0;
  // The whole file is one page now: its end is on the first page.
  if (view.last_page_offset == 0) return PAGE_GONE;
  if (held_all) return FIRST_PAGE_STALE;
  std::int64_t page_end = offset;
  if (view.view_state == FILE_END) {
    // The last page reached the old end on a line end: only then does the
    // next line begin there. Otherwise its last row was a piece of a line,
    // or it had blank rows below the data.
    if (offset != old_end) return PAGE_GONE;
  } else if (view.view_state != PAGE_BOTTOM) {
    // Just past the page's top line: the rest of the page lies below it.
    if (offset >= view.file_size) return PAGE_GONE;
    reload_window_at(offset);
    skip_lines(lines_below_top_line());
    page_end = window_start() + view.cursor;
  }
  // Bytes of the page shown may be gone: what is left of its lines might
  // end inside them.
  if (page_end >= view.file_size) return PAGE_GONE;
  reload_window_at(page_end);
  view.view_state = PAGE_BOTTOM;
  return VIEW_GOES_ON;
}

// ---- slides ----------------------------------------------------------------

void copy_half(int which) {
  if (which == FIRST_ONTO_SECOND) {
    std::memcpy(view.buffer + HALF_SIZE, view.buffer, HALF_SIZE);
  } else {
    std::memcpy(view.buffer, view.buffer + HALF_SIZE, HALF_SIZE);
  }
}

// Slides by one half; the cursor goes on pointing at the same file byte.
void slide_window(int direction) {
  if (on_slide != nullptr) on_slide();
  const std::int64_t old_start = window_start();
  if (direction == SLIDE_BACK) {
    std::int64_t start = view.buffer_end_offset - BACK_SLIDE_REACH;
    if (start < 0) start = 0;
    copy_half(FIRST_ONTO_SECOND);
    // A file that shrank below the half to read leaves no bytes to put
    // before the window: it becomes the head block, whose bytes the reads
    // did deliver, instead of keeping a stale first half.
    if (start > 0 && read_into(0, start, HALF_SIZE) == HALF_SIZE) {
      view.buffer_end_offset -= HALF_SIZE;
    } else {
      load_head_block();
    }
    view.cursor += static_cast<int>(old_start - window_start());
  } else {
    copy_half(SECOND_ONTO_FIRST);
    const int n = read_into(HALF_SIZE, view.buffer_end_offset, HALF_SIZE);
    if (n == HALF_SIZE) {
      view.buffer_end_offset += HALF_SIZE;
    } else {
      load_tail_block_in_place();
    }
    view.cursor += static_cast<int>(old_start - window_start());
    // The tail block of a file that shrank may begin past the old window's
    // end, or end before it: what followed it is gone, so no data follows
    // the cursor.
    if (view.cursor < 0 || view.cursor > view.buffer_fill) view.cursor = view.buffer_fill;
  }
}

// ---- line ends -------------------------------------------------------------

// The mode comes from the first LF at index 1 or later; with none, LF mode.
void detect_line_ends() {
  view.crlf = 0;
  for (int i = 1; i < view.buffer_fill; ++i) {
    if (view.buffer[i] == LF) {
      view.crlf = view.buffer[i - 1] == CR ? 1 : 0;
      return;
    }
  }
}

int at_line_end() {
  if (!view.crlf) return is_lf_at(view.cursor) ? 1 : 0;
  // A CR LF pair split by the window's end: look at the next file byte.
  if (view.cursor == view.buffer_fill - 1 && view.buffer_end_offset < view.file_size) {
    slide_window(SLIDE_FORWARD);
  }
  return is_lf_at(view.cursor + 1) ? 1 : 0;
}

void record_first_page_end() {
  view.first_page_end = view.cursor;
  view.whole_file_on_first_page =
      view.buffer_fill <= view.first_page_end && view.buffer_end_offset >= view.file_size ? 1 : 0;
}

int first_page_took_all() { return view.whole_file_on_first_page; }

int data_exhausted() {
  if (first_page_took_all()) return 1;
  if (view.cursor < view.buffer_fill) return 0;
  if (view.buffer_end_offset >= view.file_size) return 1;
  slide_window(SLIDE_FORWARD);
  // A file that shrank since start-up may deliver nothing more.
  return view.cursor < view.buffer_fill ? 0 : 1;
}

// ---- line scans ------------------------------------------------------------

int find_next_line_end(int from) {
  const std::uint8_t* base = view.buffer;
  const int fill = view.buffer_fill;
  if (!view.crlf) {
    const int start = from + 1;
    if (start >= fill) return fill;
    const void* hit = std::memchr(base + start, LF, static_cast<std::size_t>(fill - start));
    return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - base) : fill;
  }
  // In CR LF mode the cursor stands at a line end on the byte before an LF;
  // the window's last byte is left to at_line_end, which looks past the end.
  const int start = from + 2;
  if (start < fill) {
    const void* hit = std::memchr(base + start, LF, static_cast<std::size_t>(fill - start));
    if (hit) return static_cast<int>(static_cast<const std::uint8_t*>(hit) - base) - 1;
  }
  return std::max(from + 1, fill - 1);
}

// Only a cursor past the window's data asks data_exhausted, which may slide
// the window on; inside the data the line end is looked for at once.
int find_line_run_end() {
  if (view.cursor >= view.buffer_fill && data_exhausted()) return DATA_ENDED;
  if (at_line_end()) return LINE_ENDED;
  return find_next_line_end(view.cursor);
}

void skip_lines(int count) {
  for (int line = 0; line < count; ++line) {
    int stop;
    while ((stop = find_line_run_end()) >= 0) view.cursor = stop;
    if (stop == DATA_ENDED) return;
    ++view.cursor;  // past the LF, or onto it in CR LF mode
  }
  if (view.crlf) ++view.cursor;
}

int scan_back_lines(int count) {
  if (view.view_state == FILE_START) return FILE_START;
  int wanted = view.view_state == PAGE_TOP ? count + 1 : count + page_lines();
  // The byte at cursor - 1 ends the line just before the cursor: not counted.
  int p = view.cursor - 2;
  for (;;) {
    if (p < 0) {
      if (view.buffer_fill == view.buffer_end_offset) {
        view.cursor = 0;
        return FILE_START;
      }
      // The slide moves old index 0 to the new cursor; p keeps its file byte.
      view.cursor = 0;
      slide_window(SLIDE_BACK);
      p += view.cursor;
      continue;
    }
    // Positions at or past buffer_fill hold no LF; the rest are searched in
    // bulk for the next LF below p.
    const int top = std::min(p, view.buffer_fill - 1);
    const void* hit =
        top >= 0 ? memrchr(view.buffer, LF, static_cast<std::size_t>(top) + 1) : nullptr;
    if (hit == nullptr) {
      p = -1;
      continue;
    }
    const int q = static_cast<int>(static_cast<const std::uint8_t*>(hit) - view.buffer);
    if (--wanted == 0) {
      view.cursor = q + 1;
      return PAGE_TOP;
    }
    p = q - 1;
  }
}

void settle_on_first_line() {
  // A first page that took in all of a file larger than the window keeps its
  // window: the view never moves from it.
  if (view.buffer_end_offset != view.buffer_fill && !first_page_took_all()) load_head_block();
  view.cursor = 0;
  skip_lines(1);
}
