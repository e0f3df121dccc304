// --help and --version: answered on standard output before the terminal is
// touched, piped or in a terminal; a file named --help is still viewed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- the answers ----------------------------------------------------------------

struct Question {
  const char* name;
  const char* argument;
};
void PrintTo(const Question& c, std::ostream* out) { *out << c.name; }

class Questions : public ::testing::TestWithParam<std::tuple<Question, bool>> {};

// What a question prints, read through a pipe: the reference for the pty run.
std::string ask_piped(const char* argument) {
  TempDir dir;
  SpawnOptions opt = make_options(25, 80, dir);
  opt.stdout_pipe = true;
  PtySession s(make_args({argument}), opt);
  EXPECT_TRUE(s.wait_exit());
  return s.stdout_text();
}

// Piped or on the terminal: status 0, the text and nothing else on standard
// output, nothing on standard error, no terminal mode or screen taken.
TEST_P(Questions, AnswerOnStandardOutputAndLeaveTheTerminalAlone) {
  const Question& q = std::get<0>(GetParam());
  const bool piped = std::get<1>(GetParam());
  TempDir dir;
  SpawnOptions opt = make_options(25, 80, dir);
  opt.stdout_pipe = piped;
  PtySession s(make_args({q.argument}), opt);
  ASSERT_TRUE(s.wait_exit());

  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.stderr_text(), "");
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  std::string text = piped ? s.stdout_text() : s.output();
  if (!piped) {
    // The terminal turns each line break into CR LF; nothing else may come.
    EXPECT_EQ(s.stdout_text(), "");
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    EXPECT_EQ(text, ask_piped(q.argument));
    // Shown as plain lines below the shell's, on the screen the shell uses.
    const std::size_t cut = text.rfind('\n', text.size() - 2);
    const std::string last_line = text.substr(cut + 1, text.size() - cut - 2);
    EXPECT_NE(s.screen_text().find(last_line), std::string::npos) << s.screen_text();
  }
  if (std::string(q.argument) == "--version") {
    EXPECT_EQ(text, "lookat " LOOKAT_VERSION "\n");
    EXPECT_TRUE(std::regex_match(text, std::regex("lookat [0-9]+\\.[0-9]+\n"))) << text;
    return;
  }
  EXPECT_EQ(text.rfind("Usage: lookat FILE [TEXT FRAME TITLE]\n", 0), 0u) << text;
  // The keys, the mouse, the colours and every exit status are named.
  for (const char* fact :
       {"PgDn", "PgUp", "Home", "End", "Down", "Up", "Esc", "wheel", "right button", "top border",
        "15 4 10", "all three", "\n  0 ", "\n  1 ", "\n  254 ", "\n  255 "}) {
    EXPECT_NE(text.find(fact), std::string::npos) << "no \"" << fact << "\" in\n" << text;
  }
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << "line too wide: " << text.substr(at, end - at);
  }
}

INSTANTIATE_TEST_SUITE_P(HelpAndVersion, Questions,
                         ::testing::Combine(::testing::Values(Question{"Help", "--help"},
                                                              Question{"Version", "--version"}),
                                            ::testing::Bool()),
                         [](const auto& tp) {
                           return std::string(std::get<0>(tp.param).name) +
                                  (std::get<1>(tp.param) ? "Piped" : "OnTheTerminal");
                         });

// An answer that cannot be written is not reported as success: standard
// output on a full device gives status 1, and still no terminal is taken.
TEST(Questions, UnwritableAnswerEndsWithStatusOne) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    TempDir dir;
    std::vector<std::string> argv = make_args({argument});
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"});
    PtySession s(argv, make_options(25, 80, dir));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), 1);
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.modes_now(), s.modes_at_start());
  }
}

// ---- files with those names ---------------------------------------------------------

struct NamedFileCase {
  const char* name;
  std::vector<std::string> args;
  const char* title;  // the name as typed
  char text_fg;       // the text's colour as fg_map() writes it
};
void PrintTo(const NamedFileCase& c, std::ostream* out) { *out << c.name; }

class FilesNamedLikeQuestions : public ::testing::TestWithParam<NamedFileCase> {};

// Only the lone argument is a question; otherwise the command line is the
// viewer's: file name, then three colours.
TEST_P(FilesNamedLikeQuestions, AreViewed) {
  const NamedFileCase& nc = GetParam();
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(30);
  dir.write("--help", join_lines(lines));
  dir.write("--version", join_lines(lines));
  PtySession s(make_args(nc.args), make_options(25, 80, dir));
  settle_first_screen(s);
  const Grid screen = draw_main_screen(25, 80, nc.title, take_page(lines, 0, 25));
  expect_screen(s, screen);
  EXPECT_EQ(s.fg_map(), draw_main_screen_fg(screen, nc.title, '1', 'a', nc.text_fg).text());
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, FilesNamedLikeQuestions,
    ::testing::Values(NamedFileCase{"DotSlashHelp", {"./--help"}, "./--help", 'f'},
                      NamedFileCase{"HelpWithColours", {"--help", "14", "4", "10"}, "--help", 'b'},
                      NamedFileCase{"VersionWithOneColour", {"--version", "14"}, "--version", 'f'}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace e2e
