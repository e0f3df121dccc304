// Pseudo-files under /proc and /sys state a size (0, 4096) that reading them
// does not give. Paged through the real binary, every screen must show the
// text the file reads as, never a blank or invented row inside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// ---- the file's text as the viewer shows it ---------------------------------

constexpr int kTabStop = 4;
constexpr int kLineWidth = 78;

// Tabs stop every 4 columns (a tab gives at least one blank); a line is cut
// at 78 columns.
std::string show_line(const std::string& line) {
  std::string shown;
  for (char c : line) {
    if (shown.size() >= kLineWidth) break;
    if (c == '\t') {
      do shown += ' ';
      while (shown.size() % kTabStop != 0);
    } else {
      shown += c;
    }
  }
  return shown.substr(0, kLineWidth);
}

// The lines of a file (none after its last LF), or none when it cannot be
// read here.
std::vector<std::string> read_shown_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(all.str());
  while (std::getline(text, line)) lines.push_back(show_line(line));
  return lines;
}

// Counters and clock rates move between two reads of the same file: every
// run of digits reads as one '#', and every run of blanks as one blank (a
// number one digit longer takes one blank of padding).
std::string mask_counters(const std::string& screen) {
  std::string masked;
  for (char c : screen) {
    const bool digit = c >= '0' && c <= '9';
    const char put = digit ? '#' : c;
    if ((put == '#' || put == ' ') && !masked.empty() && masked.back() == put) continue;
    masked += put;
  }
  return masked;
}

// ---- the table ----------------------------------------------------------------

struct PseudoFile {
  const char* name;
  const char* path;
};
void PrintTo(const PseudoFile& c, std::ostream* out) { *out << c.name; }

class PseudoFiles : public ::testing::TestWithParam<PseudoFile> {};

// At 80x25 a page is 23 lines. From the first page: PgDn, End, Up (the blank
// row above the last page's top once came here), Down and Up again (each once
// added another), Home, PgDn from the first page again.
TEST_P(PseudoFiles, EveryPageShowsTheTextTheFileReadsAs) {
  const PseudoFile& pf = GetParam();
  const std::vector<std::string> lines = read_shown_lines(pf.path);
  if (lines.empty()) GTEST_SKIP() << pf.path << " cannot be read here";
  constexpr int kRows = 25;
  constexpr int kPage = kRows - 2;
  const int count = static_cast<int>(lines.size());
  const int last = std::max(0, count - kPage);

  struct Step {
    const char* what;
    VTermKey key;  // VTERM_KEY_NONE: the first screen
    int first_line;
  };
  const Step steps[] = {
      {"first page", VTERM_KEY_NONE, 0},
      {"PgDn", VTERM_KEY_PAGEDOWN, std::min(kPage, last)},
      {"End", VTERM_KEY_END, last},
      {"Up after End", VTERM_KEY_UP, std::max(0, last - 1)},
      {"Down", VTERM_KEY_DOWN, last},
      {"Up again", VTERM_KEY_UP, std::max(0, last - 1)},
      {"Home", VTERM_KEY_HOME, 0},
      {"PgDn from Home", VTERM_KEY_PAGEDOWN, std::min(kPage, last)},
  };

  TempDir dir;
  PtySession s(make_args({pf.path}), make_options(kRows, 80, dir));
  settle_first_screen(s);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.key != VTERM_KEY_NONE) s.press(step.key);
    const std::string expected = mask_counters(
        draw_main_screen(kRows, 80, pf.path, take_page(lines, step.first_line, kRows)).text());
    s.wait_until([&] { return mask_counters(s.screen_text()) == expected; }, 5000);
    EXPECT_EQ(mask_counters(s.screen_text()), expected);
  }
  quit(s);
}

// Files whose text keeps its length from one read to the next, line for line
// (meminfo pads its counters to a fixed width): /proc/zoneinfo and the
// node's vmstat are left out, as their unpadded counters change the length
// of their text between two reads, so offsets measured in one read land
// inside lines of the next (a file changing under the view, not a lying
// size: the jump to the end once showed a blank row that way).
INSTANTIATE_TEST_SUITE_P(ProcAndSys, PseudoFiles,
                         ::testing::Values(PseudoFile{"Cpuinfo", "/proc/cpuinfo"},
                                           PseudoFile{"Filesystems", "/proc/filesystems"},
                                           PseudoFile{"NodeMeminfo",
                                                      "/sys/devices/system/node/node0/meminfo"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- ending while a pseudo-file is measured -----------------------------------

// /proc/self/pagemap states size 0 and reads as 8 bytes for every page of
// the address space, hundreds of gigabytes: start-up's measuring of it goes
// on for many seconds with nothing on the screen. An ending signal a second
// into it ends the program at once, by that signal, the terminal given back.
TEST(MeasuringAPseudoFile, EndsAtOnceOnAnEndingSignal) {
  const char* const path = "/proc/self/pagemap";
  {
    // Read in whole entries only: any other count is refused.
    const int fd = open(path, O_RDONLY);
    char entry[8];
    const bool readable = fd >= 0 && read(fd, entry, sizeof entry) == sizeof entry;
    if (fd >= 0) close(fd);
    if (!readable) GTEST_SKIP() << path << " cannot be read here";
  }
  struct Ending {
    const char* name;
    int signo;
    const char* typed;  // sent as keys instead of kill() when not null
  };
  for (const Ending& e : {Ending{"Term", SIGTERM, nullptr}, Ending{"Hup", SIGHUP, nullptr},
                          Ending{"CtrlC", SIGINT, "\x03"}}) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    PtySession s(make_args({path}), make_options(25, 80, dir));
    s.wait_until([] { return false; }, 1000);
    ASSERT_FALSE(s.exited()) << "the measuring ended within a second";
    ASSERT_TRUE(s.alt_screen());
    const std::int64_t sent_us = PtySession::now_us();
    if (e.typed != nullptr) {
      s.send(e.typed);
    } else {
      s.kill_child(e.signo);
    }
    ASSERT_TRUE(s.wait_exit(10000));
    EXPECT_LT(PtySession::now_us() - sent_us, 1000000) << "ended late";
    EXPECT_EQ(s.term_signal(), e.signo);
    expect_given_back(s);
  }
}

}  // namespace
}  // namespace e2e
