// How the viewer leaves a real terminal and what it leaves behind: the right
// button and Esc give the shell's screen back and stop the mouse reports,
// Esc beside a mouse move still ends it, a resize redraws, Ctrl-Z and fg in
// a shell, and a name full of escape sequences changes nothing of the
// terminal's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace terminals {
namespace {

constexpr int kLines = 100;

// With the viewer gone, moving and clicking the mouse sends the shell
// nothing: the key typed after them is the first byte it gets. The title is
// still the terminal's own.
void expect_mouse_reports_stopped(TerminalSession& s) {
  s.move_to(10, 10);
  s.move_to(20, 70);
  s.click(5, 5, 1, 0);
  s.key("x");
  ASSERT_TRUE(s.wait_after([](const std::string& b) { return b.find('x') != std::string::npos; }));
  EXPECT_EQ(s.read_after(), "x") << "the terminal still reports the mouse";
  EXPECT_EQ(s.window_title(), TerminalSession::kTitle);
}

// The shell's screen is back, and the mouse reports have stopped.
void expect_shell_given_back(TerminalSession& s) {
  EXPECT_TRUE(expect_screen(s, draw_shell_screen(s.rows(), s.cols())));
  expect_mouse_reports_stopped(s);
}

// ---- ending ----------------------------------------------------------------------

struct EndingCase {
  const char* name;
  std::vector<std::string> xdotool;  // one run, with the pointer at (10, 30)
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, GiveTheShellItsScreenBackWithStatusZero) {
  SKIP_WITHOUT_X_TOOLS();
  Viewing v(kLines);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  s.move_to(10, 30);
  ASSERT_TRUE(v.wait_page(0, 10, 30));
  s.run_xdotool(GetParam().xdotool);
  ASSERT_EQ(s.wait_status(), 0);
  expect_shell_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Endings,
    ::testing::Values(EndingCase{"RightButton", {"click", "3"}},
                      EndingCase{"Escape", {"key", "Escape"}},
                      // A hand on the mouse: its report follows the Esc at once.
                      EndingCase{"EscapeThenMouseMove",
                                 {"key", "Escape", "mousemove_relative", "--", "9", "15"}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- resizing ----------------------------------------------------------------------

// The shell's screen once the viewer has gone from a terminal shrunk below
// the shell's 25 rows while it ran. The terminals differ here, each keeping
// its own rows of its main screen: xterm keeps the bottom ones (the shell's
// one line has gone up into the saved lines); VTE and kitty keep the top
// ones, those from the cursor's row up.
Grid draw_shell_after_shrink(int rows, int cols) {
  if (std::string(terminal_under_test()) == "xterm") return Grid(rows, cols);
  return draw_shell_screen(rows, cols);
}

// Grown to 100x30 the viewer keeps its 25 rows and 80 columns, the rest
// blank; shrunk to 80x20 it shows what fits; a key then moves the view.
TEST(Resize, GrowsAndShrinksTheTerminalAndTheViewerRedraws) {
  SKIP_WITHOUT_X_TOOLS();
  Viewing v(kLines);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  s.resize(30, 100);
  ASSERT_TRUE(v.wait_page(0));
  s.key("Down");
  ASSERT_TRUE(v.wait_page(1));
  s.resize(20, 80);
  ASSERT_TRUE(v.wait_page(1));
  s.key("Down");
  ASSERT_TRUE(v.wait_page(2));
  s.key("Escape");
  ASSERT_EQ(s.wait_status(), 0);
  EXPECT_TRUE(expect_screen(s, draw_shell_after_shrink(20, 80)));
  expect_mouse_reports_stopped(s);
}

// ---- job control -----------------------------------------------------------------

// Ctrl-Z gives the shell the main screen and its prompt; fg brings the view
// back as it was, and it goes on as before.
TEST(JobControl, CtrlZThenFgInAShell) {
  SKIP_WITHOUT_X_TOOLS();
  TerminalOptions options;
  options.in_shell = true;
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(kLines)));
  TerminalSession s({LOOKAT_BINARY, "notes.txt"}, dir.path(), options);
  ASSERT_TRUE(s.wait_until([](const std::string& t) { return t.rfind("$ ", 0) == 0; }));
  s.run_command();
  const std::string first_row = "\n│Line 0001 ";
  const std::string second_row = "\n│Line 0002 ";
  ASSERT_TRUE(s.wait_until([&](const std::string& t) {
    return t.find(first_row) != std::string::npos;
  })) << s.last_text();
  s.key("Down");
  ASSERT_TRUE(s.wait_until([&](const std::string& t) {
    return t.find(second_row) != std::string::npos;
  })) << s.last_text();
  s.key("ctrl+z");
  ASSERT_TRUE(s.wait_until([](const std::string& t) {
    // The shell's prompt after the job's line: it reads what is typed.
    const std::size_t stopped = t.find("Stopped");
    return stopped != std::string::npos && t.find("\n$ ", stopped) != std::string::npos &&
           t.find("│Line") == std::string::npos;
  })) << s.last_text();
  s.type("fg");
  s.key("Return");
  ASSERT_TRUE(s.wait_until([&](const std::string& t) {
    return t.rfind("┌", 0) == 0 && t.find(second_row) != std::string::npos;
  })) << s.last_text();
  s.key("Down");
  ASSERT_TRUE(s.wait_until([&](const std::string& t) {
    return t.find("\n│Line 0003 ") != std::string::npos;
  })) << s.last_text();
  s.key("Escape");
  // The prompt after the job: the status it leaves is the viewer's. The
  // prompt is shown only once the shell has written that status (a
  // terminal read back quickly shows the job's end before).
  ASSERT_TRUE(s.wait_until([](const std::string& t) {
    const std::size_t fg = t.find("$ fg");
    return fg != std::string::npos && t.find("\n$ ", fg) != std::string::npos &&
           t.find("│Line") == std::string::npos;
  })) << s.last_text();
  EXPECT_EQ(s.wait_status(), 0);
}

// ---- names that hold escape sequences --------------------------------------------

// The name's bytes show as the PC's glyphs in the title; none reaches the
// terminal as a control: its title stays, and the mouse reports the name would
// switch off still come.
TEST(HostileName, LeavesTheTitleAndModesAlone) {
  SKIP_WITHOUT_X_TOOLS();
  const std::string name = "\x1b]2;pwned\x07\x1b[?1003l\x1b[?1006l";
  const std::string shown = "←]2;pwned•←[?1003l←[?1006l";
  Viewing v(kLines, TerminalOptions{}, name);
  TerminalSession& s = v.session();
  Grid screen = v.page(0);
  for (int c = 1; c < 79; ++c) screen.put(0, c, "─");
  screen.put(0, find_title_column(name), "┤ " + shown + " ├");
  ASSERT_TRUE(expect_screen(s, screen));
  EXPECT_EQ(s.window_title(), TerminalSession::kTitle);
  s.click(20, 60, 1, 0);
  screen = v.page(1, 20, 60);
  for (int c = 1; c < 79; ++c) screen.put(0, c, "─");
  screen.put(0, find_title_column(name), "┤ " + shown + " ├");
  ASSERT_TRUE(expect_screen(s, screen)) << "the click did not reach the viewer";
  s.key("Escape");
  EXPECT_EQ(s.wait_status(), 0);
  expect_shell_given_back(s);
}

}  // namespace
}  // namespace terminals
