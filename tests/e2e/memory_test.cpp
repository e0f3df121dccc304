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

enum class Action { kEsc, kPaste, kResize, kLargeResize };

const char* name_of(Action a) {
  switch (a) {
    case Action::kEsc:
      return "start and Esc";
    case Action::kPaste:
      return "a 4000-byte paste";
    case Action::kResize:
      return "a resize";
    case Action::kLargeResize:
      return "a resize to 400x255";
  }
  return "?";
}

struct Outcome {
  bool ended = false;
  int status = -1;  // -1: a signal ended it
  int signo = 0;
};

std::vector<std::string> make_limited_args(long limit_kb,
                                           const std::string& argument = "notes.txt") {
  return make_args_under_ulimit("-v", limit_kb, argument);
}

// The terminals whose screen is held to the shell's once the program ends:
// those with an alternate screen.
bool gives_shell_screen_back(const std::string& term) {
  return term == kXterm.term || term == kXtermSetf.term;
}

// The program under the limit on a fresh terminal; with check, everything
// about its end is held to what it must be.
Outcome run_limited(const TempDir& dir, const std::string& term, long limit_kb, Action action,
                    bool check) {
  SpawnOptions opt = make_options(25, 80, dir);
  if (term == kXtermSetf.term) {
    use_terminal_type(opt, kXtermSetf);
  } else {
    opt.term = term;
  }
  PtySession s(make_limited_args(limit_kb), opt);
  // Taken over (first screen drawn) or already gone.
  s.wait_until([&] { return s.exited() || s.mouse_mode() == VTERM_PROP_MOUSE_MOVE; }, 5000);
  s.settle(100, 3000);
  if (action == Action::kPaste) {
    s.send(std::string(4000, 'x'));
    s.settle(100, 3000);
  } else if (action == Action::kResize) {
    s.resize(30, 100);
    s.settle(100, 3000);
  } else if (action == Action::kLargeResize) {
    s.resize(255, 400);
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
  const bool resized = action == Action::kResize || action == Action::kLargeResize;
  if (gives_shell_screen_back(term)) {
    if (s.output().find("\x1b[?1006h") != std::string::npos) {
      expect_given_back(s, resized ? 25 : -1, resized ? 80 : -1);
    } else {
      expect_screen(s, draw_shell_screen(s.rows(), s.cols()));
    }
  }
  return out;
}

// The least limit from fails up under which works(limit) holds, to 4 KB;
// -1 when it does not hold even under 1 GiB.
template <typename Works>
long find_least_limit(long fails, Works works) {
  long enough = 1L << 20;  // 1 GiB
  if (!works(enough)) return -1;
  while (enough - fails > 4) {
    const long mid = (enough + fails) / 2;
    if (works(mid)) {
      enough = mid;
    } else {
      fails = mid;
    }
  }
  return enough;
}

// The least limit under which the action and Esc end with status 0, to the
// KB: it depends on the machine (libraries, kernel), so it is measured here.
long find_minimum(const TempDir& dir, const std::string& term, Action action, long fails = 512) {
  return find_least_limit(
      fails, [&](long limit) { return run_limited(dir, term, limit, action, false).status == 0; });
}

long find_start_up_minimum(const TempDir& dir, const std::string& term) {
  return find_minimum(dir, term, Action::kEsc);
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
  std::cout << "[ measured ] start-up minimum for " << term << ": " << minimum << " KB\n";
  for (const long limit :
       {minimum - 64, minimum - 8, minimum - 4, minimum, minimum + 4, minimum + 8, minimum + 64}) {
    for (const Action action : {Action::kEsc, Action::kPaste, Action::kResize}) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ", " + name_of(action));
      run_limited(dir, term, limit, action, true);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Memory, ::testing::Values("xterm-256color", "ansi"),
                         [](const auto& tp) {
                           return std::string(tp.param) == "ansi" ? std::string("Ansi")
                                                                  : std::string("Xterm");
                         });

class ResizeMemory : public ::testing::TestWithParam<const char*> {};

// A resize to 400x255 needs memory of its own where ncurses draws (its
// screens grow with the terminal): limits from the start-up minimum to what
// the resize needs, and a little below and above that. Whatever runs short,
// the program ends by a status of its own and the terminal is the shell's.
TEST_P(ResizeMemory, EveryLimitEndsByItsOwnStatus) {
#ifdef LOOKAT_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no "
                  "build with them starts under ulimit -v";
#endif
  const std::string term = GetParam();
  TempDir dir;
  dir.write("notes.txt", join_lines(make_numbered_lines(600)));
  const long start_up = find_start_up_minimum(dir, term);
  ASSERT_GT(start_up, 0) << "does not start even under 1 GiB";
  const long need = find_minimum(dir, term, Action::kLargeResize, start_up - 4);
  ASSERT_GT(need, 0) << "does not resize even under 1 GiB";
  std::cout << "[ measured ] " << term << ": start-up minimum " << start_up
            << " KB, with a resize to 400x255 " << need << " KB\n";
  std::vector<long> limits;
  for (int eighth = 0; eighth < 8; ++eighth) {
    limits.push_back(start_up + (need - start_up) * eighth / 8);
  }
  for (const long near : {-64, -8, -4, 0, 4, 8, 64}) limits.push_back(need + near);
  for (const long limit : limits) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    run_limited(dir, term, limit, Action::kLargeResize, true);
  }
}

// "ansi" and the tests' xterm-setf are drawn by ncurses, xterm-256color by
// the viewer itself.
INSTANTIATE_TEST_SUITE_P(Terminals, ResizeMemory,
                         ::testing::Values("ansi", "xterm-setf", "xterm-256color"),
                         [](const auto& tp) {
                           return format_type_name(TerminalType{tp.param, false, false});
                         });

// ---- the questions under a limit ------------------------------------------------

// --help and --version from the least limit under which the program is
// loaded at all (below it the dynamic loader gives up, status 127, before
// any of it runs) up to well past what the answer needs: each limit gives
// the answer with status 0, or status 254 and the memory message, never an
// abort.
TEST(MemoryQuestions, AnswerOrLackOfMemoryAtEveryLimit) {
#ifdef LOOKAT_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no "
                  "build with them starts under ulimit -v";
#endif
  TempDir dir;
  SpawnOptions opt = make_options(25, 80, dir);
  opt.stdout_pipe = true;
  struct Answer {
    int status;
    int signo;
    std::string out;
    std::string err;
  };
  const auto ask = [&](long limit, const char* question) {
    PtySession s(make_limited_args(limit, question), opt);
    EXPECT_TRUE(s.wait_exit()) << "still running";
    return Answer{s.exit_status(), s.term_signal(), s.stdout_text(), s.stderr_text()};
  };
  // The loader's own failures (a library it cannot map, no room for the
  // thread's storage) all end with 127, a status the program never gives.
  const auto loaded = [&](long limit) { return ask(limit, "--version").status != 127; };
  const long least = find_least_limit(512, loaded);
  ASSERT_GT(least, 0) << "not loaded even under 1 GiB";
  std::cout << "[ measured ] least limit the program is loaded under: " << least << " KB\n";
  for (const char* question : {"--help", "--version"}) {
    const std::string answer = ask(1L << 20, question).out;
    ASSERT_FALSE(answer.empty()) << question << " gives no answer even under 1 GiB";
    int runs = 0;
    for (long limit = least; limit <= least + 256; limit += 8) {
      SCOPED_TRACE(std::string(question) + " under ulimit -v " + std::to_string(limit));
      const Answer a = ask(limit, question);
      if (a.status == 127) continue;  // not loaded after all: none of it ran
      ++runs;
      EXPECT_EQ(a.signo, 0) << "ended by a signal; " << a.err;
      if (a.status == 0) {
        EXPECT_EQ(a.out, answer);
        EXPECT_EQ(a.err, "");
      } else {
        EXPECT_EQ(a.status, 254) << a.err;
        EXPECT_EQ(a.err, "\nInsufficient memory for program -- exiting!\a\n");
        EXPECT_EQ(a.out, "");
      }
    }
    EXPECT_GE(runs, 24) << "the loader gave up under most of the limits";
  }
}

}  // namespace
}  // namespace e2e
