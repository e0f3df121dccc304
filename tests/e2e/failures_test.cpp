// The ways start-up fails on the real binary: the error boxes, and the
// terminals the kit refuses before it touches them.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- error boxes
// -------------------------------------------------------------

struct BoxCase {
  const char* name;
  std::vector<std::string> args;
  const char* first;
  const char* second;
  const char* title;
  const char* footer;
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class ErrorBox : public ::testing::TestWithParam<std::tuple<BoxCase, int, TerminalType>> {};

// A bell first, over the still blank screen; then the box with its texts;
// any key ends the program with status 1 and the terminal given back.
TEST_P(ErrorBox, BellThenBoxThenStatusOne) {
  const BoxCase& bc = std::get<0>(GetParam());
  const int rows = std::get<1>(GetParam());
  TempDir dir;
  dir.write("binary.dat", std::string(6, '\x80') + "text\n");
  mkdir((dir.path() + "/adir").c_str(), 0755);
  PtySession s(make_args(bc.args), make_options(rows, 80, dir, std::get<2>(GetParam())));
  // The box comes a tone's length after the bell: wait for the bell, then
  // for what follows it.
  settle_box_after_bell(s);
  if (HasFatalFailure()) return;

  const ErrorBoxTexts texts{bc.title, bc.first, bc.second, bc.footer};
  const Grid screen = draw_error_box(rows, 80, texts);
  expect_screen(s, screen);
  expect_looks(s, draw_error_box_fg(screen, texts), Grid(rows, 80, "0"));

  ASSERT_EQ(s.bells(), 1);
  EXPECT_EQ(s.bell_screens()[0], Grid(rows, 80).text())
      << "the bell came after something was drawn";
  EXPECT_EQ(s.alt_screen(), look_up_offers(s.term()).has("smcup"));

  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorBox,
    ::testing::Combine(::testing::Values(BoxCase{"MissingFile",
                                                 {"missing.txt"},
                                                 "Unable to Open the file",
                                                 "'missing.txt'",
                                                 "┤  ERROR  ├",
                                                 "┤ Press any key to Return ├"},
                                         BoxCase{"Directory",
                                                 {"adir"},
                                                 "Unable to Open the file",
                                                 "'adir'",
                                                 "┤  ERROR  ├",
                                                 "┤ Press any key to Return ├"},
                                         BoxCase{"NotText",
                                                 {"binary.dat"},
                                                 "Cannot View this file.",
                                                 "It is Not a readable ASCII file.",
                                                 "┤  ERROR  ├",
                                                 "┤ Press any key to Return ├"},
                                         BoxCase{"NoName",
                                                 {},
                                                 "Missing File Name.",
                                                 "Format: LOOKAT <filename>",
                                                 "┤  Missing Parameter  ├",
                                                 "┤ Press any key to Return to DOS ├"}),
                       ::testing::Values(25, 50), ::testing::ValuesIn(list_terminal_types())),
    [](const auto& tp) {
      return std::string(std::get<0>(tp.param).name) + "At" +
             std::to_string(std::get<1>(tp.param)) + "On" + format_type_name(std::get<2>(tp.param));
    });

// ---- names that are not opened
// -----------------------------------------------------

// A writer blocked in its open() of a FIFO, as a child process; whether it
// is still blocked, that is, whether anybody has opened the FIFO for reading.
class BlockedWriter {
 public:
  explicit BlockedWriter(const std::string& fifo) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = child_process::start([&] {
      close(ready[0]);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      const int fd = open(fifo.c_str(), O_WRONLY);  // blocks until a reader
      _exit(fd >= 0 ? 0 : 1);
    });
    close(ready[1]);
    char byte = 0;
    if (pid_ > 0 && read(ready[0], &byte, 1) == 1) {
      // After the byte the child only opens: once it sleeps, it sleeps there.
      for (int i = 0; i < 5000 && !is_blocked(); ++i) usleep(1000);
    }
    close(ready[0]);
  }
  ~BlockedWriter() { child_process::end(pid_); }
  BlockedWriter(const BlockedWriter&) = delete;
  BlockedWriter& operator=(const BlockedWriter&) = delete;

  // Alive and asleep (state S in /proc): still inside its open().
  bool is_blocked() const {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) return false;
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    char line[512] = {};
    const bool read_line = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after_name = std::strrchr(line, ')');
    return read_line && after_name != nullptr && after_name[1] == ' ' && after_name[2] == 'S';
  }

 private:
  pid_t pid_ = -1;
};

// A FIFO is refused with the box for a name that cannot be opened, and it is
// never opened: the writer waiting for a reader is still waiting once the
// program has gone.
TEST(NotOpened, FifoIsRefusedAndItsWriterStillWaits) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  BlockedWriter writer(fifo);
  ASSERT_TRUE(writer.is_blocked()) << "the writer never blocked in its open";

  PtySession s(make_args({"pipe"}), make_options(25, 80, dir));
  ASSERT_TRUE(s.wait_until([&] { return s.bells() > 0; })) << "no bell";
  ASSERT_TRUE(s.settle(100, 10000, true)) << "no box after the bell";
  const ErrorBoxTexts texts{"┤  ERROR  ├", "Unable to Open the file", "'pipe'",
                            "┤ Press any key to Return ├"};
  expect_screen(s, draw_error_box(25, 80, texts));
  s.send("x");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 1);
  expect_given_back(s);
  EXPECT_TRUE(writer.is_blocked()) << "the FIFO was opened for reading";
}

// A name checked as a regular file and swapped for a FIFO at once, before
// the program does anything more: the program views the file it checked, and
// the FIFO is never opened (its writer still waits). The swap is made by a
// tracer the moment the program's first look at the name returns, every run.
TEST(NotOpened, ANameSwappedForAFifoAfterItsCheckIsNeverOpened) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(40);
  dir.write("notes.txt", join_lines(lines));
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("notes.txt", (dir.path() + "/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("pipe", (dir.path() + "/swap.lnk").c_str()), 0);
  BlockedWriter writer(fifo);
  ASSERT_TRUE(writer.is_blocked()) << "the writer never blocked in its open";

  std::vector<std::string> argv = make_args({"link.txt"});
  argv.insert(argv.begin(), {SWAP_TRACER_BINARY, "link.txt", "swap.lnk"});
  PtySession s(argv, make_options(25, 80, dir));
  settle_first_screen(s);
  expect_screen(s, draw_main_screen(25, 80, "link.txt", take_page(lines, 0, 25)));
  quit(s);
  EXPECT_EQ(s.stderr_text(), "swapped\n") << "the name was not swapped after its check";
  EXPECT_TRUE(writer.is_blocked()) << "the FIFO swapped in was opened for reading";
}

// ---- refusals
// ----------------------------------------------------------------

struct RefusalCase {
  const char* name;
  int rows;
  int cols;
  bool stdout_pipe;
  bool stdin_null;
  const char* term;
  const char* message;
  bool stdin_write_only = false;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The message alone on standard error, between a line break and a bell and a
// line break; nothing written to the terminal or to standard output.
TEST_P(Refusals, WriteOnlyTheMessageAndExit255) {
  const RefusalCase& rc = GetParam();
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(10)));
  SpawnOptions opt = make_options(rc.rows, rc.cols, dir);
  opt.stdout_pipe = rc.stdout_pipe;
  opt.stdin_null = rc.stdin_null;
  opt.stdin_write_only = rc.stdin_write_only;
  opt.term = rc.term;
  PtySession s(make_args({"notes.txt"}), opt);
  ASSERT_TRUE(s.wait_exit());

  EXPECT_EQ(s.exit_status(), 255);
  EXPECT_EQ(s.stderr_text(), std::string("\n") + rc.message + "\a\n");
  EXPECT_EQ(s.stdout_text(), "");
  EXPECT_EQ(s.output(), "") << "the terminal was touched";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  expect_screen(s, draw_shell_screen(rc.rows, rc.cols));
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, Refusals,
    ::testing::Values(RefusalCase{"StdoutPipe", 25, 80, true, false, "xterm-256color",
                                  "Unsupported terminal -- exiting!"},
                      RefusalCase{"StdinNotTty", 25, 80, false, true, "xterm-256color",
                                  "Unsupported terminal -- exiting!"},
                      RefusalCase{"StdinWriteOnly", 25, 80, false, false, "xterm-256color",
                                  "Unsupported terminal -- exiting!", true},
                      RefusalCase{"UnknownTerm", 25, 80, false, false, "no-such-terminal",
                                  "Unsupported terminal -- exiting!"},
                      RefusalCase{"NoTerm", 25, 80, false, false, "",
                                  "Unsupported terminal -- exiting!"},
                      RefusalCase{"FortyColumns", 25, 40, false, false, "xterm-256color",
                                  "Unsupported 40-column video mode -- exiting!"},
                      RefusalCase{"SeventyNineColumns", 25, 79, false, false, "xterm-256color",
                                  "Unsupported 40-column video mode -- exiting!"},
                      RefusalCase{"SevenRows", 7, 80, false, false, "xterm-256color",
                                  "Unsupported screen size -- exiting!"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Eight rows is the least a terminal may have: the frame and six text rows.
TEST(Refusals, EightRowsAreEnough) {
  TempDir dir;
  const std::vector<std::string> lines = make_numbered_lines(10);
  dir.write("notes.txt", join_lines(lines));
  PtySession s(make_args({"notes.txt"}), make_options(8, 80, dir));
  settle_first_screen(s);
  expect_screen(s, draw_main_screen(8, 80, "notes.txt", take_page(lines, 0, 8)));
  quit(s);
}

}  // namespace
}  // namespace e2e
