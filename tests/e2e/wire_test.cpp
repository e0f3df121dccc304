// What goes out on the wire: one fixed session (start-up, every bound key,
// scrolls and pages each way, the mouse, a resize, the exit) under several
// terminal types, its bytes held against a recording kept in the source
// tree. A change that means to keep the program's behaviour must keep these
// bytes; one that changes them on purpose records them again with
//     LOOKAT_RECORD_WIRE=1 build/tests/e2e/lookat_e2e --gtest_filter='*Wire.*'
// and the diff of tests/e2e/wire/ shows what changed, step by step. The
// terminal types are the project's own compiled entries (wire/entries.ti),
// so only the viewer can change these bytes; `ctest -L wire` runs them alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "byte_text.h"
#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

using byte_text::escape_bytes;
using byte_text::Layout;

// ---- the session ------------------------------------------------------------

// One step: the bytes typed (keys and mouse reports as a terminal sends them,
// written at once so that they always arrive together), or a resize.
struct WireStep {
  const char* name;
  std::string typed;
  int rows = 0;  // > 0: resize to rows x cols instead of typing
  int cols = 0;
};

// SGR mouse reports at a 0-based cell: a motion with no button held, a left
// press and its release, a wheel step.
std::string report_motion(int row, int col) {
  return "\x1b[<35;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
}
std::string report_click(int row, int col) {
  const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}
std::string report_wheel(int row, int col, bool down) {
  return std::string(down ? "\x1b[<65;" : "\x1b[<64;") + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + "M";
}

// Keys in their application-mode forms, as the viewer asks the terminal to
// send them.
const std::vector<WireStep>& wire_steps() {
  static const std::vector<WireStep> steps = {
      {"down", "\x1bOB"},
      {"down again", "\x1bOB"},
      {"up", "\x1bOA"},
      {"page down", "\x1b[6~"},
      {"page down again", "\x1b[6~"},
      {"page up", "\x1b[5~"},
      {"end", "\x1bOF"},
      {"up after the end", "\x1bOA"},
      {"page up from the end", "\x1b[5~"},
      {"home", "\x1bOH"},
      {"keypad 3 (page down)", "\x1bOs"},
      {"keypad 7 (home)", "\x1bOw"},
      {"pointer into the lower half", report_motion(20, 60)},
      {"pointer into the upper half", report_motion(5, 30)},
      {"click in the lower half", report_click(20, 60)},
      {"click in the upper half", report_click(5, 30)},
      {"click on the bottom border", report_click(24, 10)},
      {"click on the top border", report_click(0, 10)},
      {"wheel down", report_wheel(10, 40, true)},
      {"wheel up", report_wheel(10, 40, false)},
      {"resize to 30x100", "", 30, 100},
      {"down at 30x100", "\x1bOB"},
      {"resize to 25x80", "", 25, 80},
      {"esc", "\x1b"},
  };
  return steps;
}

// ---- the recording ----------------------------------------------------------

std::string record_session(const std::string& term) {
  TempDir dir;
  std::vector<std::string> lines = make_numbered_lines(150);
  lines[3] = "\ttab\tstops\tevery four";
  lines[7] = std::string(100, '-') + " a line cut at 78";
  lines[9] = "box drawing \xc4\xc4\xb3\xda\xbf and \xb0\xb1\xb2 shades";
  dir.write("wire.txt", join_lines(lines));
  SpawnOptions options = make_options(25, 80, dir);
  options.term = term;
  // The entry from the recordings' own compiled set, never the system's.
  options.extra_env = {"LC_ALL=C.UTF-8", std::string("TERMINFO=") + LOOKAT_WIRE_TERMINFO_DIR};
  PtySession s(make_args({"wire.txt"}), options);
  std::string recording = "## start-up\n";
  // Not every terminal type has an alternate screen (linux has none): the
  // first screen is there once the output has begun and gone quiet.
  EXPECT_TRUE(s.settle(200, 10000, true)) << "the first screen never came";
  std::size_t mark = 0;
  const auto take_step = [&](const char* name) {
    recording += escape_bytes(s.output().substr(mark), Layout::kLinePerSequence);
    mark = s.output().size();
    recording += std::string("## ") + name + "\n";
  };
  for (const WireStep& step : wire_steps()) {
    take_step(step.name);
    if (step.rows > 0) {
      s.resize(step.rows, step.cols);
    } else {
      s.send(step.typed);
    }
    if (std::string(step.name) == "esc") break;
    EXPECT_TRUE(s.settle(200, 10000, true)) << step.name << ": nothing was written";
  }
  EXPECT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_status(), 0);
  recording += escape_bytes(s.output().substr(mark), Layout::kLinePerSequence);
  return recording;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first step whose bytes differ, with both versions, so that a failure
// says where the wire changed rather than dumping the whole session.
std::string describe_first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want);
  std::istringstream b(got);
  std::string step = "(before the first step)";
  std::string line_a;
  std::string line_b;
  int line = 0;
  for (;;) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    ++line;
    if (!more_a && !more_b) return "no difference";
    if (!more_a || !more_b || line_a != line_b) {
      return "at line " + std::to_string(line) + ", in step \"" + step +
             "\":\n  recorded: " + (more_a ? line_a : "(end)") +
             "\n  now:      " + (more_b ? line_b : "(end)");
    }
    if (line_a.rfind("## ", 0) == 0) step = line_a.substr(3);
  }
}

// The bytes alone, without the step names and line breaks of the text form:
// should a machine under load let a step's last bytes come after the test
// moved on, they count against the next step, in the same order.
std::string strip_layout(const std::string& recording) {
  std::istringstream in(recording);
  std::string bytes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) != 0) bytes += line;
  }
  return bytes;
}

// ---- the test ---------------------------------------------------------------

class Wire : public ::testing::TestWithParam<const char*> {};

TEST_P(Wire, SessionBytesAreTheRecordedOnes) {
  const std::string term = GetParam();
  const std::string path = std::string(LOOKAT_WIRE_DIR) + "/" + term + ".txt";
  const std::string entry = std::string(LOOKAT_WIRE_TERMINFO_DIR) + "/" + term[0] + "/" + term;
  ASSERT_TRUE(std::ifstream(entry).good()) << "the recordings' entry is not compiled: " << entry;
  const std::string got = record_session(term);
  if (std::getenv("LOOKAT_RECORD_WIRE") != nullptr) {
    std::ofstream(path, std::ios::binary) << got;
    GTEST_SKIP() << "recorded " << path;
  }
  const std::string want = read_file(path);
  ASSERT_FALSE(want.empty()) << "no recording at " << path;
  EXPECT_TRUE(strip_layout(want) == strip_layout(got)) << describe_first_difference(want, got);
}

// The colour terminals the direct renderer drives, one without colours, and
// one without the newline glitch, which the terminal library paints.
INSTANTIATE_TEST_SUITE_P(Terminals, Wire,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color",
                                           "linux", "vt220", "ansi"),
                         [](const auto& tp) {
                           std::string name;
                           for (const char* p = tp.param; *p != '\0'; ++p) {
                             if (*p != '-') name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace e2e
