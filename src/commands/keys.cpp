// The key table and the commands it binds.
#include <cstdlib>

#include "commands/commands.h"
#include "display/display.h"
#include "filewin/filewin.h"
#include "kit/key_words.h"
#include "kit/kit.h"

namespace {

// ---- a file that changed ---------------------------------------------------

// As start-up shows it, from a head block read from the file as it is now.
void show_first_page_afresh() {
  load_head_block();
  paint_first_page();
}

// Last page's own work, once it knows data follows the cursor: the tail
// block, the cursor on the last page's first line, the page painted.
void show_last_page() {
  load_tail_block_in_place();
  view.cursor = view.buffer_fill - static_cast<int>(view.buffer_end_offset - view.last_page_offset);
  paint_page();
  view.view_state = FILE_END;
}

// The last page of the file as it is now, for a key whose page is gone;
// a file that fits on one page ends on its first.
void show_end_afresh() {
  if (view.last_page_offset == 0) {
    show_first_page_afresh();
  } else {
    show_last_page();
  }
}

// Every key that stops at the end of the file asks first whether the file
// changed size. 1: the key has been carried out by showing the file's end.
// Finding out is the file window's (follow_file_size in filewin.cpp, which
// leaves the window ready for each answer); this end only shows it.
int follow_changed_file() {
  switch (follow_file_size()) {
    case FIRST_PAGE_STALE:
      show_first_page_afresh();
      return 0;
    case PAGE_GONE:
      show_end_afresh();
      return 1;
    default:
      return 0;
  }
}

void line_up_command(std::uint16_t) { line_up(); }
void line_down_command(std::uint16_t) {
  if (follow_changed_file()) return;
  view.view_state = line_down();
}

struct Binding {
  std::uint16_t code;
  void (*command)(std::uint16_t code);
};

// Cursor block and keypad deliver the same scan codes; with NumLock on the
// keypad adds its digit as the character. An enhanced keyboard reports the
// separate block's End with a character of its own.
constexpr Binding kBindings[] = {
    {MOUSE_PAGE_UP, page_up},
    {MOUSE_PAGE_DOWN, page_down},
    {kit::key::kEsc, quit},
    {kit::key::kHome, first_page},
    {kit::key::kKeypad7, first_page},
    {kit::key::kUp, line_up_command},
    {kit::key::kKeypad8, line_up_command},
    {kit::key::kPgUp, page_up},
    {kit::key::kKeypad9, page_up},
    {kit::key::kEnd, last_page},
    {kit::key::kKeypad1, last_page},
    {kit::key::kEndEnhanced, last_page},
    {kit::key::kDown, line_down_command},
    {kit::key::kKeypad2, line_down_command},
    {kit::key::kPgDn, page_down},
    {kit::key::kKeypad3, page_down},
};

// Only pages that the mouse asked for are followed by a pause, so that a held
// button pages at a readable pace.
void wait_after_mouse_page(std::uint16_t code, std::uint16_t mouse_code) {
  if (code == mouse_code) kit::wait_ticks(MOUSE_WAIT_TICKS);
}

}  // namespace

// ---- dispatch --------------------------------------------------------------

void dispatch_key(std::uint16_t code) {
  for (const Binding& b : kBindings) {
    if (b.code == code) {
      b.command(code);
      return;
    }
  }
}

// ---- paging ----------------------------------------------------------------

void page_up(std::uint16_t code) {
  if (view.view_state == FILE_START) return;
  if (scan_back_lines(page_lines()) == FILE_START) {
    first_page(code);
    return;
  }
  paint_page();
  wait_after_mouse_page(code, MOUSE_PAGE_UP);
}

void page_down(std::uint16_t code) {
  if (follow_changed_file()) return;
  if (data_exhausted()) return;
  if (view.view_state != PAGE_BOTTOM) skip_lines(lines_below_top_line());
  const std::int64_t offset = view.buffer_end_offset - view.buffer_fill + view.cursor;
  if (offset >= view.last_page_offset) {
    if (!data_exhausted()) show_last_page();
    return;
  }
  paint_page();
  wait_after_mouse_page(code, MOUSE_PAGE_DOWN);
}

// The first page of a view that has moved: whether it takes in all of the
// file was settled when the file was first shown, so it is not asked again.
void first_page(std::uint16_t) {
  if (view.view_state == FILE_START) return;
  load_head_block();
  view.cursor = 0;
  paint_page();
  view.view_state = FILE_START;
  settle_on_first_line();
}

void last_page(std::uint16_t) {
  if (follow_changed_file()) return;
  if (data_exhausted()) return;
  show_last_page();
}

// ---- leaving ---------------------------------------------------------------

// Releases in the fixed order: pointer back to its plain form, stream, window
// block, pointer hidden, frame window closed (which puts the screen back).
void quit(std::uint16_t) {
  kit::define_text_pointer(kit::kSoftwarePointer, kit::kPlainScreenMask, kit::kPlainCursorMask);
  release_file_window();
  kit::hide_pointer();
  kit::close_window();
  kit::end_program(0);
}
