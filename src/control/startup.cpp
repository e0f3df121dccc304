// Start-up, the command line and the main loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "commands/commands.h"
#include "control/control.h"
#include "display/display.h"
#include "filewin/filewin.h"
#include "kit/kit.h"
#include "kit/terminal.h"

std::uint16_t frame_colour = 4;
std::uint16_t title_colour = 10;
void* (*allocate_window)(std::size_t size) = std::malloc;

namespace {

constexpr std::uint16_t DEFAULT_TEXT = 15;
constexpr std::uint16_t DEFAULT_FRAME = 4;
constexpr std::uint16_t DEFAULT_TITLE = 10;
constexpr int SHOW_POINTER = 3;

// Right and left tees of code page 437, which join a title to the frame line.
const std::string RIGHT_TEE = "\xB4";
const std::string LEFT_TEE = "\xC3";

[[noreturn]] void fail(const std::string& first, const std::string& second,
                       const std::string& title, const std::string& footer) {
  show_error_box(first, second, title, footer);
  kit::end_program(1);
}

void show_error(const std::string& first, const std::string& second) {
  show_error_box(first, second, RIGHT_TEE + "  ERROR  " + LEFT_TEE,
                 RIGHT_TEE + " Press any key to Return " + LEFT_TEE);
}

[[noreturn]] void fail_with_error(const std::string& first, const std::string& second) {
  show_error(first, second);
  kit::end_program(1);
}

// Only regular files are viewed; opening with O_NONBLOCK means a FIFO without
// a writer or a device can never hang start-up.
std::FILE* open_regular_file(const char* name) {
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

// Works out once where the last page begins: from the end of the tail block,
// which for this one scan counts as the file's start so it never slides.
void find_last_page() {
  load_tail_block();
  detect_line_ends();
  view.cursor = view.buffer_fill;
  view.buffer_end_offset = view.buffer_fill;
  scan_back_lines(view.rows - 3);
  view.last_page_offset = view.file_size - (view.buffer_fill - view.cursor);
}

void open_main_window(const char* name) {
  kit::open_window(0, 0, view.rows - 1, kit::kColumns - 1, 0,
                   static_cast<kit::Attr>(frame_colour & 0xFF),
                   static_cast<kit::Attr>(text_colour & 0xFF));
  kit::set_title(RIGHT_TEE + " " + name + " " + LEFT_TEE, 2,
                 static_cast<kit::Attr>(title_colour & 0xFF));
}

}  // namespace

// ---- the command line ------------------------------------------------------

std::uint16_t parse_colour(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Unsigned arithmetic wraps instead of overflowing; the low seven bits of
  // the wrapped value are those of the number as typed.
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value & 0x7F);
}

// ---- the readable-text test ------------------------------------------------

// Bytes 127-168 and 224-254 are rare in text; six of them in the first
// window mean the file is something else.
int is_readable_text() {
  int suspects = 0;
  for (int i = 0; i < view.buffer_fill; ++i) {
    const std::uint8_t b = view.buffer[i];
    if ((b >= 127 && b <= 168) || (b >= 224 && b <= 254)) {
      if (++suspects == 6) return 0;
    }
  }
  return 1;
}

// ---- start-up --------------------------------------------------------------

void lookat_main(int argc, char** argv) {
  view.view_state = PAGE_TOP;
  view.first_page_end = 0;
  kit::set_pointer_masks(POINTER_SCREEN_MASK, PLAIN_POINTER);
  kit::start();
  // A scan over a line of gigabytes takes seconds or minutes; Ctrl-C or a
  // kill then ends it at the next slide instead of after it.
  on_slide = kit::end_if_signalled;
  view.rows = kit::screen_rows();
  kit::hide_text_cursor();
  kit::place_pointer(view.rows / 2 + 1, 40);

  if (argc < 2) {
    fail("Missing File Name.", "Format: LOOKAT <filename>",
         RIGHT_TEE + "  Missing Parameter  " + LEFT_TEE,
         RIGHT_TEE + " Press any key to Return to DOS " + LEFT_TEE);
  }
  if (argc == 5) {
    text_colour = parse_colour(argv[2]);
    frame_colour = parse_colour(argv[3]);
    title_colour = parse_colour(argv[4]);
  }
  const char* name = argv[1];
  view.file = open_regular_file(name);
  if (view.file == nullptr) fail_with_error("Unable to Open the file", "'" + std::string(name) + "'");
  view.buffer = static_cast<std::uint8_t*>(allocate_window(WINDOW_SIZE));
  if (view.buffer == nullptr) fail_with_error("Not enough Memory", "To View the File.");

  fseeko(view.file, 0, SEEK_END);
  view.file_size = ftello(view.file);
  if (view.file_size < 0) view.file_size = 0;
  find_last_page();
  load_head_block();
  if (!is_readable_text()) {
    show_error("Cannot View this file.", "It is Not a readable ASCII file.");
    std::free(view.buffer);
    view.buffer = nullptr;
    std::fclose(view.file);
    view.file = nullptr;
    kit::end_program(1);
  }
  view.cursor = 0;
  kit::set_mouse_mode(SHOW_POINTER);
  open_main_window(name);
  paint_page();
  view.view_state = FILE_START;
  record_first_page_end();
  settle_on_first_line();
  main_loop();
}

// ---- the main loop ---------------------------------------------------------

void run_main_loop_pass() {
  poll_mouse();
  if (kit::key_waiting() || kit::queued_key_count() > 0) dispatch_key(kit::read_key());
}

void main_loop() {
  for (;;) run_main_loop_pass();
}

// ---- tests -----------------------------------------------------------------

void reset_viewer_for_tests() {
  if (view.file != nullptr) std::fclose(view.file);
  std::free(view.buffer);
  view = ViewState{};
  text_colour = DEFAULT_TEXT;
  frame_colour = DEFAULT_FRAME;
  title_colour = DEFAULT_TITLE;
  allocate_window = std::malloc;
  on_slide = nullptr;
  last_mouse_row = 0;
  kit::reset_for_tests();
}
