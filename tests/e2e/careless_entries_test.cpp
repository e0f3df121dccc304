// The real binary on terminal types whose entries ask for what no terminal
// should (careless.ti): numbers formatted as strings, long mandatory padding.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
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
    expect_screen(
        s, clip_screen(draw_main_screen(rows, 80, "notes.txt", take_page(lines, first, rows)),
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
        StringFormatCase{"SetafWithFlagAndWidth", own_type("xterm-setaf-width-s", false), 25},
        StringFormatCase{"SetafTakingALength", own_type("xterm-setaf-l", false), 25},
        StringFormatCase{"Csr", own_type("xterm-csr-s", false), 25},
        StringFormatCase{"CsrWhereNcursesDraws", own_type("xterm-setf-csr-s", true), 25},
        // Taller than the viewer's 255 rows: the whole terminal is made the
        // scrolling region again before it is given back.
        StringFormatCase{"CsrWhereNcursesDrawsOnATallTerminal", own_type("xterm-setf-csr-s", true),
                         300},
        StringFormatCase{"SetafWhereNcursesDraws", own_type("xterm-setf-setaf-s", true), 25}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Cursor addressing that formats a string is no cursor addressing: the
// terminal is refused as any terminal without it is, untouched.
TEST(NumberFormattedAsString, InCursorAddressingRefusesTheTerminal) {
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(10)));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, own_type("xterm-cup-s", false)));
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_EQ(s.stderr_text(), "\nUnsupported terminal -- exiting!\a\n");
  EXPECT_EQ(s.output(), "") << "the terminal was touched";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
}

// ---- mandatory padding
// ------------------------------------------------------------

// Where ncurses draws and the entry asks for two seconds of mandatory
// padding after each cursor move with no pad character, nothing sleeps: the
// first page shows at once and pages follow keys. Then an ending signal,
// sent as soon as the terminal is taken over, ends the viewer by that signal
// with the terminal given back, as everywhere else.
const TerminalType kPadded = own_type("xterm-setf-padded", true);

TEST(MandatoryPadding, IsNotWaitedFor) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, kPadded));
  settle_first_screen(s);
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25)));
  EXPECT_TRUE(is_painted_by_ncurses(s.pid()));
  s.press(VTERM_KEY_PAGEDOWN);
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, 23, 25)));
  s.press(VTERM_KEY_END);
  expect_screen(s, draw_main_screen(25, 80, "notes.txt", take_page(lines, 77, 25)));
  quit(s);
}

// Whether pid is asleep in a timed sleep (the system call it waits in, as
// /proc has it): where a terminal library pads by sleeping.
bool is_in_timed_sleep(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
  if (f == nullptr) return false;
  long nr = -1;
  const bool read = std::fscanf(f, "%ld", &nr) == 1;
  std::fclose(f);
#ifdef SYS_nanosleep
  if (read && nr == SYS_nanosleep) return true;
#endif
  return read && nr == SYS_clock_nanosleep;
}

class PaddingAndSignals : public ::testing::TestWithParam<SignalCase> {};

// The signal comes once the first page shows, or once the viewer is found
// asleep in padding on its way there, whichever comes first.
TEST_P(PaddingAndSignals, AnEndingSignalEndsTheViewerAtOnce) {
  const SignalCase& sc = GetParam();
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(100);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(25, 80, dir, kPadded));
  const std::string first_page =
      draw_main_screen(25, 80, "notes.txt", take_page(lines, 0, 25)).text();
  ASSERT_TRUE(s.wait_until([&] {
    return s.screen_text() == first_page || is_in_timed_sleep(s.pid());
  })) << s.screen_text();
  send_signal(s, sc);
  ASSERT_TRUE(s.wait_exit()) << "still running after the signal:\n" << s.screen_text();
  EXPECT_EQ(s.term_signal(), sc.signo);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Ending, PaddingAndSignals,
                         ::testing::Values(SignalCase{"Term", SIGTERM, nullptr},
                                           SignalCase{"Int", SIGINT, nullptr},
                                           SignalCase{"Hup", SIGHUP, nullptr}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace e2e
