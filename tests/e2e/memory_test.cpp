// The lookat binary under an address-space limit (ulimit -v) around the
// least it needs to start: whatever runs out, it ends by a status of its own
// (0, 1 after an error box, 254 for lack of memory), never by a signal, and
// the terminal is the shell's again.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- running under a limit -------------------------------------------------

enum class Action { kEsc, kPaste, kResize };

const char* name_of(Action a) {
  switch (a) {
    case Action::kEsc:
      return "start and Esc";
    case Action::kPaste:
      return "a 4000-byte paste";
    case Action::kResize:
      return "a resize";
  }
  return "?";
}

struct Outcome {
  bool ended = false;
  int status = -1;  // -1: a signal ended it
  int signo = 0;
};

std::vector<std::string> make_limited_args(long limit_kb) {
  return {"/bin/sh", "-c", "ulimit -v " + std::to_string(limit_kb) + "; exec \"$@\"",
          "sh", find_lookat_binary(), "notes.txt"};
}

// The program under the limit on a fresh terminal; with check, everything
// about its end is held to what it must be.
Outcome run_limited(const TempDir& dir, const std::string& term, long limit_kb,
                    Action action, bool check) {
  SpawnOptions opt = make_options(25, 80, dir);
  opt.term = term;
  PtySession s(make_limited_args(limit_kb), opt);
  // Taken over (first screen drawn) or already gone.
  s.wait_until([&] { return s.exited() || s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; },
               5000);
  s.settle(100, 3000);
  if (action == Action::kPaste) {
    s.send(std::string(4000, 'x'));
    s.settle(100, 3000);
  } else if (action == Action::kResize) {
    s.resize(30, 100);
    s.settle(100, 3000);
  }
  s.send("\x1b");
  Outcome out;
  out.ended = s.wait_exit(10000);
  out.status = s.exit_status();
  out.signo = s.term_signal();
  if (!check) return out;

  EXPECT_TRUE(out.ended) << "still running";
  EXPECT_EQ(out.signo, 0) << "ended by a signal; " << s.stderr_text();
  EXPECT_TRUE(out.status == 0 || out.status == 1 || out.status == 254)
      << "status " << out.status << "; " << s.stderr_text();
  if (out.status == 1) {
    EXPECT_NE(s.output().find("Press any key"), std::string::npos)
        << "status 1 without an error box";
  }
  if (out.status == 254) {
    EXPECT_NE(s.stderr_text().find("Insufficient memory for program -- exiting!"),
              std::string::npos)
        << s.stderr_text();
  }
  // The shell's terminal again, whether it was taken or never touched.
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  EXPECT_FALSE(s.alt_screen()) << "left on the alternate screen";
  EXPECT_TRUE(s.cursor_visible()) << "cursor left hidden";
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "mouse reports left on";
  const bool resized = action == Action::kResize;
  if (term == "xterm-256color") {
    if (s.output().find("\x1b[?1006h") != std::string::npos) {
      expect_given_back(s, resized ? 25 : -1, resized ? 80 : -1);
    } else {
      expect_screen(s, draw_shell_screen(s.rows(), s.cols()));
    }
  }
  return out;
}

// The least limit under which start and Esc end with status 0, to the KB:
// it depends on the machine (libraries, kernel), so it is measured here.
long find_start_up_minimum(const TempDir& dir, const std::string& term) {
  long works = 1L << 20;  // 1 GiB
  long fails = 512;
  if (run_limited(dir, term, works, Action::kEsc, false).status != 0) return -1;
  while (works - fails > 4) {
    const long mid = (works + fails) / 2;
    if (run_limited(dir, term, mid, Action::kEsc, false).status == 0) {
      works = mid;
    } else {
      fails = mid;
    }
  }
  return works;
}

class Memory : public ::testing::TestWithParam<const char*> {};

// Limits at the start-up minimum and a little below and above it, crossed
// with what then asks for memory. The xterm-256color row drives the
// terminal itself; "ansi" (automatic margins without the newline glitch)
// is drawn by ncurses.
TEST_P(Memory, EveryLimitEndsByItsOwnStatus) {
#ifdef LOOKAT_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no "
                  "build with them starts under ulimit -v";
#endif
  const std::string term = GetParam();
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(60)));
  const long minimum = find_start_up_minimum(dir, term);
  ASSERT_GT(minimum, 0) << "does not start even under 1 GiB";
  std::cout << "[ measured ] start-up minimum for " << term << ": " << minimum
            << " KB\n";
  for (const long limit : {minimum - 64, minimum - 8, minimum - 4, minimum,
                           minimum + 4, minimum + 8, minimum + 64}) {
    for (const Action action : {Action::kEsc, Action::kPaste, Action::kResize}) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ", " + name_of(action));
      run_limited(dir, term, limit, action, true);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Memory,
                         ::testing::Values("xterm-256color", "ansi"),
                         [](const auto& tp) {
                           return std::string(tp.param) == "ansi" ? std::string("Ansi")
                                                                  : std::string("Xterm");
                         });

}  // namespace
}  // namespace e2e
