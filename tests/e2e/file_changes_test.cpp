// The real binary on a file that changes while it is viewed: a log that
// grows, a file cut short. The keys that stop at the end of the file stop
// at its end as it is now, and every row shown is a whole line of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

constexpr int kRows = 24;
constexpr int kPage = kRows - 2;

// ---- the file --------------------------------------------------------------

void append_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << join_lines(lines);
}

std::vector<std::string> take_lines(const std::vector<std::string>& lines, int first, int count) {
  return std::vector<std::string>(lines.begin() + first, lines.begin() + first + count);
}

// The file's lines as they stand now, a last line without its LF among them.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> lines;
  std::istringstream text(all.str());
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// The screen with the page that begins at line first (0-based).
void expect_page_from(PtySession& s, const std::vector<std::string>& lines, int first) {
  SCOPED_TRACE("page from line " + std::to_string(first + 1));
  expect_screen(s, draw_main_screen(kRows, 80, "log.txt", take_page(lines, first, kRows)));
}

// ---- a file that grows -------------------------------------------------------

struct Growth {
  const char* name;
  int lines_before;            // all of them shown before the growth
  bool from_the_end;           // End before the growth, else the first page
  std::vector<VTermKey> keys;  // after 200 lines were appended
  int first_line;              // where the page then begins; -1: the new last page
};
void PrintTo(const Growth& c, std::ostream* out) { *out << c.name; }

class GrowingFile : public ::testing::TestWithParam<Growth> {};

// The tail of what `tail -n 22` shows is the new last page; from the old
// last page, Down and PgDn go on into the appended lines.
TEST_P(GrowingFile, KeysReachTheLinesAppended) {
  const Growth& g = GetParam();
  const std::vector<std::string> lines = make_numbered_lines(g.lines_before + 200);
  const std::vector<std::string> before = take_lines(lines, 0, g.lines_before);
  TempDir dir;
  const std::string path = dir.write("log.txt", join_lines(before));
  PtySession s(make_args({"log.txt"}), make_options(kRows, 80, dir));
  settle_first_screen(s);
  if (g.from_the_end) {
    s.press(VTERM_KEY_END);
    expect_page_from(s, before, std::max(0, g.lines_before - kPage));
  }
  append_lines(path, take_lines(lines, g.lines_before, 200));
  for (VTermKey key : g.keys) s.press(key);
  const int total = static_cast<int>(lines.size());
  expect_page_from(s, lines, g.first_line < 0 ? total - kPage : g.first_line);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Append200, GrowingFile,
    ::testing::Values(
        // A file within one window, and one of many windows.
        Growth{"EndInAWindow", 300, true, {VTERM_KEY_END}, -1},
        Growth{"EndInManyWindows", 3000, true, {VTERM_KEY_END}, -1},
        Growth{"EndFromTheFirstPage", 3000, false, {VTERM_KEY_END}, -1},
        Growth{"DownFromTheOldEnd", 300, true, {VTERM_KEY_DOWN}, 300 - kPage + 1},
        Growth{"ThreeDownsFromTheOldEnd",
               3000,
               true,
               {VTERM_KEY_DOWN, VTERM_KEY_DOWN, VTERM_KEY_DOWN},
               3000 - kPage + 3},
        Growth{"PgDnFromTheOldEnd", 300, true, {VTERM_KEY_PAGEDOWN}, 300},
        Growth{"TwoPgDnsFromTheOldEnd",
               3000,
               true,
               {VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEDOWN},
               3000 + kPage},
        Growth{"PgDnsToTheNewEnd", 3000, true, std::vector<VTermKey>(12, VTERM_KEY_PAGEDOWN), -1},
        // The first page held all of it, blank rows below: those rows fill.
        Growth{"DownOnAOnePageFile", 10, false, {VTERM_KEY_DOWN}, 1},
        Growth{"PgDnOnAOnePageFile", 10, false, {VTERM_KEY_PAGEDOWN}, kPage},
        Growth{"EndOnAOnePageFile", 10, false, {VTERM_KEY_END}, -1}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- a file cut short ----------------------------------------------------------

struct Cut {
  const char* name;
  std::vector<VTermKey> keys_before;  // where the view stands when it is cut
};
void PrintTo(const Cut& c, std::ostream* out) { *out << c.name; }

class FileCutShort : public ::testing::TestWithParam<Cut> {};

// About 110 KB cut to 5000 bytes, inside a line: End shows the last page of
// what is left (the cut line its last line), and Up, Down, PgUp and Home
// from there show only lines of it.
TEST_P(FileCutShort, EndShowsTheNewLastPageAndMovesShowOnlyItsLines) {
  const Cut& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("log.txt", join_lines(make_numbered_lines(3300)));
  PtySession s(make_args({"log.txt"}), make_options(kRows, 80, dir));
  settle_first_screen(s);
  for (VTermKey key : c.keys_before) s.press(key);
  // The keys are carried out before the cut.
  ASSERT_TRUE(s.settle());
  ASSERT_EQ(truncate(path.c_str(), 5000), 0);
  const std::vector<std::string> lines = read_lines(path);
  const int last = static_cast<int>(lines.size()) - kPage;
  ASSERT_GT(last, 2 * kPage);

  struct Step {
    VTermKey key;
    int first_line;
  };
  const Step steps[] = {
      {VTERM_KEY_END, last},
      {VTERM_KEY_UP, last - 1},
      {VTERM_KEY_DOWN, last},
      {VTERM_KEY_DOWN, last},  // at the end: stays
      {VTERM_KEY_PAGEUP, last - kPage},
      {VTERM_KEY_PAGEDOWN, last},
      {VTERM_KEY_HOME, 0},
      {VTERM_KEY_END, last},
  };
  for (const Step& step : steps) {
    s.press(step.key);
    expect_page_from(s, lines, step.first_line);
  }
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(To5000Bytes, FileCutShort,
                         ::testing::Values(Cut{"OnTheFirstPage", {}},
                                           Cut{"InTheMiddle",
                                               std::vector<VTermKey>(60, VTERM_KEY_PAGEDOWN)},
                                           Cut{"OnTheLastPage", {VTERM_KEY_END}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// PgDn and Down are keys that stop at the end too: on a page whose lines
// are gone, either shows the last page of what is left.
TEST(FileCutShort, PgDnOrDownBeyondTheNewEndShowsItsLastPage) {
  for (VTermKey key : {VTERM_KEY_PAGEDOWN, VTERM_KEY_DOWN}) {
    SCOPED_TRACE(key == VTERM_KEY_DOWN ? "Down" : "PgDn");
    TempDir dir;
    const std::string path = dir.write("log.txt", join_lines(make_numbered_lines(3300)));
    PtySession s(make_args({"log.txt"}), make_options(kRows, 80, dir));
    settle_first_screen(s);
    for (int i = 0; i < 60; ++i) s.press(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(s.settle());
    ASSERT_EQ(truncate(path.c_str(), 5000), 0);
    const std::vector<std::string> lines = read_lines(path);
    s.press(key);
    expect_page_from(s, lines, static_cast<int>(lines.size()) - kPage);
    quit(s);
  }
}

}  // namespace
}  // namespace e2e
