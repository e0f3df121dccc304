// Terminals that report sizes far beyond any screen: whichever renderer
// draws, the viewer starts, draws its rows, follows each resize and ends
// with Esc, in memory bounded whatever the size.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// The most the emulator holds of such a terminal: the kit's rows, and more
// columns than the ncurses renderer hands ncurses, so that what ncurses
// believes the terminal to be fits the emulator.
constexpr int kEmulatorRows = 255;
constexpr int kEmulatorCols = 1024;

// Far less than a screen of the reported size would take (10000 x 10000
// cells of ncurses' three screens: some 8 GB), far more than the viewer's
// few megabytes.
constexpr long kMostResidentKb = 100 * 1024;

// The process's peak resident memory (VmHWM), in KB; -1 when unknown.
long read_peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct SizeCase {
  const char* name;
  const char* term;
  bool own_entry;   // found through the tests' TERMINFO
  bool alt_screen;  // the shell's screen comes back cell for cell
};

void PrintTo(const SizeCase& sc, std::ostream* out) { *out << sc.term; }

class HugeSizes : public ::testing::TestWithParam<SizeCase> {};

// Started at 10000 x 10000, resized to 65535 x 65535, then to 25 x 80:
// after each the page is drawn, and a line down scrolls it; Esc ends with
// status 0 and the terminal given back.
TEST_P(HugeSizes, DrawFollowAndEndInBoundedMemory) {
  const SizeCase& sc = GetParam();
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(600);
  dir.write("notes.txt", join_lines(lines));
  SpawnOptions opt = sc.own_entry ? make_options(kEmulatorRows, kEmulatorCols, dir, kXtermSetf)
                                  : make_options(kEmulatorRows, kEmulatorCols, dir);
  opt.term = sc.term;
  opt.reported_rows = 10000;
  opt.reported_cols = 10000;
  PtySession s(make_args({"notes.txt"}), opt);

  int first = 0;
  const auto expect_page = [&](int rows, int cols) {
    expect_screen(s, clip_screen(draw_main_screen(kEmulatorRows, 80, "notes.txt",
                                                  take_page(lines, first, kEmulatorRows)),
                                 rows, cols));
  };
  const auto line_down = [&](int rows, int cols) {
    s.press(VTERM_KEY_DOWN);
    ++first;
    expect_page(rows, cols);
  };
  {
    SCOPED_TRACE("started at 10000x10000");
    expect_page(kEmulatorRows, kEmulatorCols);
    line_down(kEmulatorRows, kEmulatorCols);
  }
  {
    SCOPED_TRACE("resized to 65535x65535");
    s.report_size(65535, 65535);
    s.settle(100, 5000, true);
    expect_page(kEmulatorRows, kEmulatorCols);
    line_down(kEmulatorRows, kEmulatorCols);
  }
  {
    SCOPED_TRACE("resized to 25x80");
    s.resize(25, 80);
    s.settle(100, 5000, true);
    expect_page(25, 80);
    line_down(25, 80);
  }
  const long peak_kb = read_peak_resident_kb(s.pid());
  std::cout << "[ measured ] peak resident memory under " << sc.term << ": " << peak_kb << " KB\n";
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, kMostResidentKb);

  if (sc.alt_screen) {
    quit(s, 25, 80);
    return;
  }
  // Without an alternate screen the viewer's last screen stays; the rest of
  // the terminal is the shell's again.
  s.send("\x1b");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  EXPECT_TRUE(s.cursor_visible()) << "cursor left hidden";
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "mouse reports left on";
}

// "ansi" and the tests' xterm-setf are drawn by ncurses, xterm-256color by
// the viewer itself.
INSTANTIATE_TEST_SUITE_P(Renderers, HugeSizes,
                         ::testing::Values(SizeCase{"Ansi", "ansi", false, false},
                                           SizeCase{"XtermSetf", "xterm-setf", true, true},
                                           SizeCase{"Xterm256color", "xterm-256color", false,
                                                    true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace e2e
