// The real binary under a file-size limit (ulimit -f): it writes no file, so
// no limit may stop it, whichever renderer draws. ncurses' output is caught
// on its way to the terminal, which must not count as writing a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

struct LimitCase {
  const char* name;
  int blocks;  // ulimit -f: 512-byte blocks
  int rows;    // the terminal's size
  int cols;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<std::tuple<LimitCase, TerminalType>> {};

// The first page, a page and a line down, a resize that draws everything
// again, and Esc with the terminal given back: as without a limit.
TEST_P(FileSizeLimit, DrawsEveryScreenAndEndsWithStatusZero) {
  const LimitCase& lc = std::get<0>(GetParam());
  const TerminalType& type = std::get<1>(GetParam());
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(1000);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args_under_ulimit("-f", lc.blocks, "notes.txt"),
               make_options(lc.rows, lc.cols, dir, type));
  settle_first_screen(s);
  int first = 0;
  const auto expect_page = [&] {
    const Grid page = draw_main_screen(lc.rows, 80, "notes.txt", take_page(lines, first, lc.rows));
    expect_screen(s, clip_screen(page, s.rows(), s.cols()));
  };
  expect_page();
  s.press(VTERM_KEY_PAGEDOWN);
  first += lc.rows - 2;
  expect_page();
  s.press(VTERM_KEY_DOWN);
  ++first;
  expect_page();
  s.resize(lc.rows - 5, 120);
  expect_page();
  s.resize(lc.rows, lc.cols);
  expect_page();
  quit(s, lc.rows - 5, std::min(lc.cols, 120));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Combine(::testing::Values(LimitCase{"NoFileAtAll", 0, 25, 80},
                                                              LimitCase{"OneBlock", 1, 25, 80},
                                                              // A frame of some 30 KB at once.
                                                              LimitCase{"NoFileAtAllAt255x400", 0,
                                                                        255, 400}),
                                            ::testing::ValuesIn(list_terminal_types())),
                         name_case_on_type<LimitCase>);

// Where ncurses draws, its output is caught in a pipe under the limit; a
// terminal that stops reading still lets an ending signal end the viewer
// within a second, by that signal, the terminal's modes given back.
TEST(FileSizeLimitWhereNcursesDraws, AnEndingSignalEndsItWhileTheTerminalDoesNotRead) {
  TempDir dir;
  make_long_file(dir);
  SpawnOptions opt = make_options(60, 120, dir);
  opt.term = "ansi";
  PtySession s(make_args_under_ulimit("-f", 0, "long.txt"), opt);
  block_then_signal(s, SignalCase{"Term", SIGTERM, nullptr});
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE);
}

}  // namespace
}  // namespace e2e
