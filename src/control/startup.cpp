// Start-up, the command line and the main loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "control/control.h"
#include "display/display.h"
#include "filewin/filewin.h"
#include "kit/kit.h"
#include "kit/for_tests.h"

std::uint16_t frame_colour = DEFAULT_FRAME_COLOUR;
std::uint16_t title_colour = DEFAULT_TITLE_COLOUR;
void* (*allocate_window)(std::size_t size) = std::malloc;

namespace {

// ---- failing ---------------------------------------------------------------

// A title or footer between the right and left tees, which join it to the
// frame line on either side.
std::string frame_with_tees(const std::string& text) {
  return static_cast<char>(kit::kBoxRightTee) + text + static_cast<char>(kit::kBoxLeftTee);
}

// Every failure at start-up: its box, then whatever start-up had acquired
// released (the stream and the block, when they are there), status 1.
[[noreturn]] void fail(const std::string& first, const std::string& second,
                       const std::string& title = "  ERROR  ",
                       const std::string& footer = " Press any key to Return ") {
  show_error_box(first, second, frame_with_tees(title), frame_with_tees(footer));
  release_file_window();
  kit::end_program(1);
}

// Only regular files are viewed. Opening a device can act on it (a tape
// rewinds, a modem line is raised, the multiplexer makes a pseudo-terminal)
// and opening a FIFO lets its writer go on, so a name that is not a regular
// file is never opened for reading. The name is looked up once, into a
// descriptor that only points at the object (O_PATH: nothing is opened, no
// driver is called); its type is read from that descriptor, and the file
// read is that same object, reopened through the process's own link to it.
// A name swapped meanwhile for a FIFO or a device changes nothing: it is
// not looked up again. O_NONBLOCK and O_NOCTTY as a last guard: the
// reopened object is a regular file, on which neither does anything.
std::FILE* open_regular_file(const char* name) {
  const int path_fd = open(name, O_PATH | O_CLOEXEC);
  if (path_fd < 0) return nullptr;
  struct stat checked;
  if (fstat(path_fd, &checked) != 0 || !S_ISREG(checked.st_mode)) {
    close(path_fd);
    return nullptr;
  }
  constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", path_fd);
  int fd = open(link, kReadFlags);
  if (fd < 0 && errno == ENOENT) {
    // No /proc mounted: nothing else reopens a descriptor, so the name is
    // opened once more. A swap in between can then reach the open, but not
    // the viewing: what was opened must be the object checked.
    fd = open(name, kReadFlags);
  }
  close(path_fd);
  if (fd < 0) return nullptr;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

void open_main_window(const char* name) {
  kit::open_window(0, 0, view.rows - 1, kit::kColumns - 1, kit::kSingleLineFrame,
                   attr_of(frame_colour), attr_of(text_colour));
  kit::set_title(frame_with_tees(" " + std::string(name) + " "), kit::kTitleCentred,
                 attr_of(title_colour));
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

// ---- --help and --version -------------------------------------------------

namespace {

const char kUsage[] =
    "Usage: lookat FILE [TEXT FRAME TITLE]\n"
    "       lookat --help | --version\n"
    "View a text file full-screen, read only.\n"
    "\n"
    "Keys:\n"
    "  PgDn, PgUp   next, previous page\n"
    "  Home, End    first, last page\n"
    "  Down, Up     one line down, up\n"
    "  Esc          leave; the terminal is put back as it was (on one with no\n"
    "               alternate screen, such as TERM=linux, the screen is cleared)\n"
    "  The keypad's 3 9 7 1 2 8 work the same with Num Lock off; with it on\n"
    "  they are digits, which do nothing, like every other key.\n"
    "\n"
    "Mouse:\n"
    "  left click on a text row      one line up in the upper half of the\n"
    "                                screen, down in the lower half\n"
    "  left click on the top border  previous page; on the bottom border, next\n"
    "  left button held              under a third of a second it acts once,\n"
    "                                as a click; held longer it repeats, about\n"
    "                                18 lines or 6 pages a second, and keys\n"
    "                                still work meanwhile\n"
    "  wheel                         three lines a step\n"
    "  right button                  leave\n"
    "\n"
    "Text: a file with more than five bytes of 127-168 or 224-254 in its first\n"
    "10240 bytes (most UTF-8 prose) is not readable text and is refused; bytes\n"
    "above 127 show as the PC's code page 437 glyphs, in the text and the name.\n"
    "\n"
    "Colours: TEXT, FRAME and TITLE are PC text attributes, foreground (0-15)\n"
    "plus 16 times background (0-7); defaults 15 4 10 (white, red and bright\n"
    "green on black). They count only when all three are given.\n"
    "\n"
    "Exit status:\n"
    "  0    left with Esc or the right button\n"
    "  1    an error box was shown: no file name, a file that cannot be opened\n"
    "       or is not a regular file, no memory, a file that is not text\n"
    "  254  memory ran out: at start-up with the terminal untouched, later\n"
    "       with the terminal given back first; a line on standard error\n"
    "  255  the terminal cannot be used: not a terminal, or fewer than 80\n"
    "       columns or 8 rows; a line on standard error, the terminal untouched\n";

// What the exception in flight takes, with room to spare for standard
// output's buffer (stdio writes unbuffered where it cannot have one).
constexpr std::size_t kAnswerHeadroom = 16 * 1024;

// The two questions every Unix tool answers are taken only as the lone
// argument, and answered before the terminal is touched, so they work piped
// and never take the screen. Any other command line is the viewer's: a file
// named --help is still viewed as ./--help, or with colours after it.
void answer_help_or_version(int argc, char** argv) {
  if (argc != 2) return;
  const bool help = std::strcmp(argv[1], "--help") == 0;
  if (!help && std::strcmp(argv[1], "--version") != 0) return;
  // The answer's stream buffer and the exception that ends the program are
  // asked of the allocator; where they cannot be had, the lack of memory is
  // the answer, instead of an abort on the way out.
  kit::end_unless_memory_for(kAnswerHeadroom);
  std::fputs(help ? kUsage : "lookat " LOOKAT_VERSION "\n", stdout);
  // An answer that could not be written (a full disk, a closed pipe) is no
  // answer: the status says so.
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  kit::end_program(written ? 0 : 1);
}

}  // namespace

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
  answer_help_or_version(argc, argv);
  view.view_state = PAGE_TOP;
  view.first_page_end = 0;
  kit::set_pointer_masks(POINTER_SCREEN_MASK, kit::kPlainCursorMask);
  kit::start();
  // A scan over a line of gigabytes, or the measuring of a pseudo-file,
  // takes seconds or minutes; Ctrl-C or a kill then ends it at the next
  // slide or read instead of after it, and Ctrl-Z stops it there.
  on_slide = kit::end_if_signalled;
  view.rows = kit::screen_rows();
  kit::hide_text_cursor();
  kit::place_pointer(view.rows / 2 + 1, 40);

  if (argc < 2) {
    fail("Missing File Name.", "Format: LOOKAT <filename>", "  Missing Parameter  ",
         " Press any key to Return to DOS ");
  }
  if (argc == 5) {
    text_colour = parse_colour(argv[2]);
    frame_colour = parse_colour(argv[3]);
    title_colour = parse_colour(argv[4]);
  }
  const char* name = argv[1];
  view.file = open_regular_file(name);
  if (view.file == nullptr) fail("Unable to Open the file", "'" + std::string(name) + "'");
  view.buffer = static_cast<std::uint8_t*>(allocate_window(WINDOW_SIZE));
  if (view.buffer == nullptr) fail("Not enough Memory", "To View the File.");

  measure_file();
  find_last_page();
  detect_line_ends();  // from the tail block, which the window still holds
  load_head_block();
  if (!is_readable_text()) fail("Cannot View this file.", "It is Not a readable ASCII file.");
  kit::set_mouse_mode(kit::kPointerShownMode);
  open_main_window(name);
  paint_first_page();
  main_loop();
}

// ---- the main loop ---------------------------------------------------------

void run_main_loop_pass() {
  poll_mouse();
  if (kit::wait_for_typed_key() || kit::queued_key_count() > 0) dispatch_key(kit::read_key());
}

void main_loop() {
  for (;;) run_main_loop_pass();
}

// ---- tests -----------------------------------------------------------------

// Each part of the viewer puts back its own globals; control its colours
// and the allocator.
void reset_viewer_for_tests() {
  reset_file_window_for_tests();
  reset_display_for_tests();
  reset_commands_for_tests();
  frame_colour = DEFAULT_FRAME_COLOUR;
  title_colour = DEFAULT_TITLE_COLOUR;
  allocate_window = std::malloc;
  kit::reset_for_tests();
}
