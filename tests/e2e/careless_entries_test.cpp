// The real binary on terminal types whose entries ask for what no terminal
// should (careless.ti): numbers formatted as strings, long mandatory padding.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// One of careless.ti's entries, found through the tests' TERMINFO.
TerminalType own_type(const char* term, bool ncurses_paints) {
  return TerminalType{term, ncurses_paints, true};
}

// ---- numbers formatted as strings
// -------------------------------------------------

struct StringFormatCase {
  const char* name;
  TerminalType type;
  int term_rows;  // the terminal's height
};

void PrintTo(const StringFormatCase& sc, std::ostream* out) { *out << sc.type.term; }

class NumberFormattedAsString : public ::testing::TestWithParam<StringFormatCase> {};

// A capability that formats its number with %s is taken as missing: the
// viewer shows the file, scrolls, pages and redraws after a resize as it
// does without that capability, and ends with the terminal given back. The
// capability must never be formatted: that reads the number as a pointer.
// Where ncurses draws, its own formatting refuses such a string too, but it
// still counts on the scrolling region it meant to set: a one-line scroll
// there is ncurses' own, and only pages are held to the screen.
TEST_P(NumberFormattedAsString, IsTakenAsMissing) {
  const StringFormatCase& sc = GetParam();
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(600);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(sc.term_rows, 80, dir, sc.type));
  settle_first_screen(s);
  const int rows = std::min(sc.term_rows, 255);
  const auto expect_page = [&](int first) {
    expect_screen(s, clip_screen(draw_main_screen(rows, 80, "notes.txt",
                                                  take_page(lines, first, rows)),
                                 s.rows(), s.cols()));
  };
  expect_page(0);
  EXPECT_EQ(is_painted_by_ncurses(s.pid()), sc.type.ncurses_paints);
  const bool scrolls = !sc.type.ncurses_paints;
  int first = 0;
  if (scrolls) {
    s.press(VTERM_KEY_DOWN);  // a scroll of the text area
    expect_page(++first);
  }
  s.press(VTERM_KEY_PAGEDOWN);
  first += rows - 2;
  expect_page(first);
  if (sc.term_rows == 25) {
    s.resize(30, 100);  // everything drawn again
    expect_page(first);
    s.resize(25, 80);
    expect_page(first);
  }
  if (scrolls) {
    s.press(VTERM_KEY_UP);
    expect_page(--first);
  }
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NumberFormattedAsString,
    ::testing::Values(
        StringFormatCase{"Setaf", own_type("xterm-setaf-s", false), 25},
        StringFormatCase{"Csr", own_type("xterm-csr-s", false), 25},
        StringFormatCase{"CsrWhereNcursesDraws", own_type("xterm-setf-csr-s", true), 25},
        // Taller than the viewer's 255 rows: the whole terminal is made the
        // scrolling region again before it is given back.
        StringFormatCase{"CsrWhereNcursesDrawsOnATallTerminal",
                         own_type("xterm-setf-csr-s", true), 300},
        StringFormatCase{"SetafWhereNcursesDraws", own_type("xterm-setf-setaf-s", true), 25}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Cursor addressing that formats a string is no cursor addressing: the
// terminal is refused as any terminal without it is, untouched.
TEST(NumberFormattedAsString, InCursorAddressingRefusesTheTerminal) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(10)));
  PtySession s(make_args({"notes.txt"}),
               make_options(25, 80, dir, own_type("xterm-cup-s", false)));
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_EQ(s.stderr_text(), "\nUnsupported terminal -- exiting!\a\n");
  EXPECT_EQ(s.output(), "") << "the terminal was touched";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
}

}  // namespace
}  // namespace e2e
