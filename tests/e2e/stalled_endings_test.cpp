// The real binary ended or stopped while it cannot look at its input: its
// output waits for a terminal that has no name there, or a scan over
// gigabytes holds it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- a terminal without a name ------------------------------------------------

// What is mounted over the system's own in a mount namespace of the test's:
// a fresh /dev/pts, where the terminal's name leads nowhere; with /proc gone
// too, nothing leads to the terminal but fd 1 itself.
struct HiddenMounts {
  const char* name;
  const char* mounts;  // shell commands
  // The terminal can still be opened once more (through /proc), for output
  // that never blocks.
  bool opened_again;
};
void PrintTo(const HiddenMounts& c, std::ostream* out) { *out << c.name; }

constexpr HiddenMounts kPtsHidden{"PtsHidden", "mount -t tmpfs none /dev/pts", true};
constexpr HiddenMounts kPtsAndProcHidden{
    "PtsAndProcHidden", "mount -t tmpfs none /dev/pts && mount -t tmpfs none /proc", false};

constexpr char kUnshare[] = "/usr/bin/unshare";

// The status that says the terminal still had a name in the namespace.
constexpr int kStillNamed = 99;

// Whether this machine lets the tests make a mount namespace and mount in it.
bool can_hide_mounts(const HiddenMounts& hidden) {
  if (access(kUnshare, X_OK) != 0) return false;
  const std::string command =
      std::string(kUnshare) + " -m /bin/sh -c '" + hidden.mounts + "' </dev/null >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the program holds, beside fds 0 to 2, a description of its own of
// the terminal on its fd 1, opened so that it never blocks.
bool holds_nonblocking_terminal(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  struct stat terminal = {};
  if (stat((fds + "/1").c_str(), &terminal) != 0) return false;
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    struct stat st = {};
    if (fd <= 2 || stat((fds + "/" + entry->d_name).c_str(), &st) != 0) continue;
    if (!S_ISCHR(st.st_mode) || st.st_rdev != terminal.st_rdev) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
    std::string key;
    std::string flags;
    while (info >> key >> flags) {
      if (key == "flags:" && (std::stol(flags, nullptr, 8) & O_NONBLOCK) != 0) found = true;
    }
  }
  closedir(dir);
  return found;
}

class SignalsWhereTheTerminalHasNoName
    : public ::testing::TestWithParam<std::tuple<HiddenMounts, SignalCase>> {};

// The terminal stops reading while the viewer, started where its terminal
// cannot be opened by name, has screens to draw: each ending signal still
// ends it within a second, by that signal, and once the terminal reads again
// it has the shell's screen and modes.
TEST_P(SignalsWhereTheTerminalHasNoName, EndTheProgramAtOnce) {
  const HiddenMounts& hidden = std::get<0>(GetParam());
  if (!can_hide_mounts(hidden)) GTEST_SKIP() << "no mount namespace to be had here";
  TempDir dir;
  make_long_file(dir);
  const std::vector<std::string> argv = {
      kUnshare,
      "-m",
      "/bin/sh",
      "-c",
      std::string(hidden.mounts) + " && { tty >/dev/null && exit " + std::to_string(kStillNamed) +
          "; exec \"$0\" \"$@\"; }",
      find_lookat_binary(),
      "long.txt"};
  PtySession s(argv, make_options(60, 120, dir));
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  EXPECT_EQ(holds_nonblocking_terminal(s.pid()), hidden.opened_again);
  block_then_signal(s, std::get<1>(GetParam()));
  ASSERT_NE(s.exit_status(), kStillNamed) << "the terminal kept its name";
  expect_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Ending, SignalsWhereTheTerminalHasNoName,
                         ::testing::Combine(::testing::Values(kPtsHidden, kPtsAndProcHidden),
                                            ::testing::ValuesIn(list_signals_while_blocked())),
                         [](const auto& tp) {
                           return std::string(std::get<0>(tp.param).name) +
                                  std::get<1>(tp.param).name;
                         });

// ---- Ctrl-Z in a long scan ---------------------------------------------------

// A 20 GiB sparse file is one line of NUL bytes: the first page shows only
// after tens of seconds of scanning. Ctrl-Z a second into it, under a
// job-control shell, stops the viewer at once with the shell's terminal
// back; `fg` takes the terminal over again, draws what was there, and the
// scan goes on to the first page, where Esc ends with 0.
TEST(SuspendInAScan, CtrlZStopsAtOnceAndFgGoesOn) {
  TempDir dir;
  const std::string path = dir.write("hole.bin", "");
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{20} << 30), 0);
  // The shell stops at `read` once the job is stopped; a line from us runs
  // `fg`, which resumes it in the foreground.
  const std::vector<std::string> argv = {"/bin/bash",
                                         "--norc",
                                         "--noprofile",
                                         "-m",
                                         "-c",
                                         "\"$0\" hole.bin; echo stopped; read line; fg",
                                         find_lookat_binary()};
  SpawnOptions opt = make_options(25, 80, dir);
  opt.prefill.clear();
  opt.stderr_on_terminal = true;
  PtySession s(argv, opt);
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  s.wait_until([] { return false; }, 1000);
  ASSERT_TRUE(s.alt_screen());
  ASSERT_EQ(s.screen_text().find("hole.bin"), std::string::npos) << "the scan was over";
  const std::string screen = s.screen_text();
  const std::string colours = s.bg_map();

  const std::int64_t sent_us = PtySession::now_us();
  s.send("\x1a");
  ASSERT_TRUE(
      s.wait_until([&] { return s.screen_text().find("stopped") != std::string::npos; }, 10000))
      << s.screen_text();
  EXPECT_LT(PtySession::now_us() - sent_us, 1000000) << "stopped late";
  ASSERT_TRUE(s.settle());
  expect_terminal_restored(s);

  s.send("\r");
  ASSERT_TRUE(s.wait_until([&] { return s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }));
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(s.screen_text(), screen);
  EXPECT_EQ(s.bg_map(), colours);
  expect_taken_over(s);

  ASSERT_TRUE(
      s.wait_until([&] { return s.screen_text().find("hole.bin") != std::string::npos; }, 240000))
      << "the scan never ended";
  ASSERT_TRUE(s.settle());
  expect_screen(s, draw_main_screen(25, 80, "hole.bin", {}));
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_terminal_restored(s);
}

}  // namespace
}  // namespace e2e
