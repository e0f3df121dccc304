// The key commands on small files whose pages are easy to predict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filewin/filewin.h"
#include "viewer_harness.h"

namespace {

using Started = StartedViewer;

std::string numbered(int n, const std::string& end = "\n") { return numbered_lines(n, end); }

// The page a 25-row screen shows from line `top` of a numbered file of n lines.
std::vector<std::string> page_from(int top, int n, int page_lines = 23) {
  std::vector<std::string> rows;
  for (int i = top; i < top + page_lines; ++i)
    rows.push_back(shown_form(i < n ? "line " + std::to_string(i) : ""));
  return rows;
}

// ---- keys that do nothing ------------------------------------------------------

TEST(Keys, UnboundKeysChangeNothing) {
  Started s(numbered(100));
  s.v.type(keys::PGDN);
  const std::string before = s.v.screen();
  const int state = view.view_state;
  for (const std::string& key : {std::string("a"), std::string("5"), std::string("\x1bOP"),
                                 std::string("\x1b[D"), std::string("\r"), std::string(" ")}) {
    s.v.type(key);
    EXPECT_EQ(s.v.screen(), before) << testing::PrintToString(key);
    EXPECT_EQ(view.view_state, state);
  }
}

TEST(Keys, MovesThatCannotMoveDoNotRepaint) {
  struct Case {
    const char* what;
    int lines;
    std::vector<std::string> setup, keys;
  } cases[] = {
      {"Page up and Home on the first page", 100, {}, {keys::PGUP, keys::HOME, keys::UP}},
      {"everything on a one-page file",
       10,
       {},
       {keys::PGDN, keys::END, keys::DOWN, keys::UP, keys::HOME, keys::PGUP}},
      {"Page down, End, Down on the last page",
       100,
       {keys::END},
       {keys::PGDN, keys::END, keys::DOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Started s(numbered(c.lines));
    for (const std::string& k : c.setup) s.v.type(k);
    const std::size_t frames = s.v.term.frames().size();
    const std::string before = s.v.screen();
    for (const std::string& k : c.keys) s.v.type(k);
    EXPECT_EQ(s.v.term.frames().size(), frames);
    EXPECT_EQ(s.v.screen(), before);
  }
}

// ---- paging ----------------------------------------------------------------------

TEST(Keys, PagesFollowWithoutOverlapUntilTheLastPage) {
  Started s(numbered(60));
  s.v.type(keys::PGDN);
  EXPECT_EQ(s.v.page(), page_from(23, 60));
  EXPECT_EQ(view.view_state, PAGE_BOTTOM);
  s.v.type(keys::PGDN);  // the next page would start past the last page's top
  EXPECT_EQ(s.v.page(), page_from(37, 60));
  EXPECT_EQ(view.view_state, FILE_END);
  s.v.type(keys::PGUP);  // the 23 lines above the last page
  EXPECT_EQ(s.v.page(), page_from(14, 60));
  EXPECT_EQ(view.view_state, PAGE_BOTTOM);
  s.v.type(keys::PGUP);  // fewer than a page above: the first page
  EXPECT_EQ(s.v.page(), page_from(0, 60));
  EXPECT_EQ(view.view_state, FILE_START);
}

TEST(Keys, PageUpFromTheSecondPageIsFirstPage) {
  Started s(numbered(100));
  const std::string first = s.v.screen();
  s.v.type(keys::PGDN + keys::PGUP);
  EXPECT_EQ(s.v.screen(), first);
  EXPECT_EQ(view.view_state, FILE_START);
  s.v.type(keys::DOWN);  // FILE_START put the cursor just past the first line
  EXPECT_EQ(s.v.page(), page_from(1, 100));
}

TEST(Keys, HomeAndEndJumpFromAnywhere) {
  Started s(numbered(1000, "\r\n"));
  s.v.type(keys::END);
  EXPECT_EQ(s.v.page(), page_from(977, 1000));
  s.v.type(keys::UP);
  EXPECT_EQ(s.v.page(), page_from(976, 1000));
  s.v.type(keys::HOME);
  EXPECT_EQ(s.v.page(), page_from(0, 1000));
  s.v.type(keys::PGDN + keys::PGDN + keys::DOWN);
  EXPECT_EQ(s.v.page(), page_from(47, 1000));
}

// The application keypad's 7 8 9 1 2 3 act as Home, Up, PgUp, End, Down, PgDn.
TEST(Keys, KeypadDigitsActAsTheCursorBlock) {
  const std::pair<std::string, std::string> pairs[] = {
      {keys::HOME, "\x1bOw"}, {keys::UP, "\x1bOx"},   {keys::PGUP, "\x1bOy"},
      {keys::END, "\x1bOq"},  {keys::DOWN, "\x1bOr"}, {keys::PGDN, "\x1bOs"},
  };
  const std::string text = numbered(300);
  auto screen_after = [&](const std::string& key) {
    Started s(text);
    s.v.type(keys::PGDN + keys::PGDN + keys::DOWN);
    const std::vector<std::string> before = s.v.page();
    s.v.type(key);
    EXPECT_NE(s.v.page(), before) << testing::PrintToString(key);
    return s.v.page();
  };
  for (const auto& [plain, keypad] : pairs) {
    EXPECT_EQ(screen_after(keypad), screen_after(plain)) << testing::PrintToString(keypad);
  }
}

// ---- pages larger than the window ------------------------------------------

// 23 lines of 445 bytes make a first page of 10235 bytes; with the lines
// below it the file is larger than the window.
std::string lines_of(int count, int length, char fill) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i) + " ";
    line.resize(static_cast<std::size_t>(length) - 1, fill);
    s += line + "\n";
  }
  return s;
}

TEST(Keys, FirstPageEndingAtTheWindowsEndCanBePagedOn) {
  // 22 lines of 445 bytes and one of 450: the first page is exactly 10240.
  std::string text = lines_of(22, 445, 'a');
  text += std::string(449, 'b') + "\n";
  ASSERT_EQ(text.size(), 10240u);
  text += numbered(40);
  Started s(text);
  s.v.type(keys::PGDN);
  EXPECT_EQ(s.v.page(), page_from(0, 40));
  s.v.type(keys::HOME + keys::DOWN);
  EXPECT_EQ(s.v.page()[0], shown_form(std::to_string(1) + " " + std::string(443, 'a')));
  EXPECT_EQ(s.v.page()[22], shown_form("line 0"));
}

TEST(Keys, FirstPageLongerThanTheWindowStillStartsAtTheFirstLine) {
  const std::string text = lines_of(60, 600, 'x');  // 23 lines: 13800 bytes
  auto row = [](int i) { return shown_form(std::to_string(i) + " " + std::string(600, 'x')); };
  Started s(text);
  EXPECT_EQ(view.view_state, FILE_START);
  EXPECT_EQ(s.v.page()[0], row(0));
  s.v.type(keys::DOWN);
  EXPECT_EQ(s.v.page()[0], row(1));
  EXPECT_EQ(s.v.page()[22], row(23));
  s.v.type(keys::UP);
  EXPECT_EQ(s.v.page()[0], row(0));
  s.v.type(keys::PGDN + keys::HOME + keys::DOWN + keys::DOWN);
  EXPECT_EQ(s.v.page()[0], row(2));
}

TEST(Keys, FewLinesLargerThanTheWindowNeverMove) {
  const std::string text = lines_of(5, 4000, 'y');  // 5 lines, 20000 bytes
  Started s(text);
  const std::string first = s.v.screen();
  EXPECT_EQ(s.v.page()[4], shown_form("4 " + std::string(3998, 'y')));
  EXPECT_EQ(s.v.page()[5], shown_form(""));
  for (const std::string& k :
       {keys::PGDN, keys::DOWN, keys::UP, keys::END, keys::UP, keys::PGUP, keys::HOME}) {
    s.v.type(k);
    EXPECT_EQ(s.v.screen(), first) << testing::PrintToString(k);
  }
}

}  // namespace
