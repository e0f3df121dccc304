// The viewer's screen and keys in a real terminal: the first screen's text
// and colours under each terminal type, and every key of the key table as X
// sends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace terminals {
namespace {

// A 100-line file at 80x25: 23 lines a page, the last page from line index 77.
constexpr int kLines = 100;
constexpr int kLastPage = 77;

// The terminal types the viewer is played under: xterm's three (256
// colours, 8 colours, none) in every terminal, and kitty's own type there.
std::vector<std::string> list_terms() {
  std::vector<std::string> terms = {"xterm-256color", "xterm", "xterm-mono"};
  if (std::string(terminal_under_test()) == "kitty") terms.push_back("xterm-kitty");
  return terms;
}

std::string name_term(const std::string& term) {
  std::string n;
  for (const char c : term) {
    if (c != '-') n += c;
  }
  return n;
}

// ---- the first screen --------------------------------------------------------

// How a terminal type shows the main screen's three colours (red frame,
// bright green title, bright white text, all on black), as map_fg, map_bg
// and map_attrs write them.
struct LooksCase {
  const char* term;
  char frame_fg;
  char title_fg;
  char text_fg;
  char bg;
  char bright;  // the attribute of the title and the text
};

void PrintTo(const LooksCase& c, std::ostream* os) { *os << c.term; }

class FirstScreen : public ::testing::TestWithParam<LooksCase> {};

Grid draw_looks(const Grid& screen, const std::string& name, char frame, char title, char text) {
  Grid g(screen.rows(), screen.cols(), ".");
  const int left = find_title_column(name);
  const int right = left + static_cast<int>(name.size()) + 3;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == 0 || r == 24 || c == 0 || c == 79;
      char digit = border ? frame : text;
      if (r == 0 && c >= left && c <= right) digit = title;
      g.put(r, c, std::string(1, digit));
    }
  }
  return g;
}

TEST_P(FirstScreen, ShowsTheTitledPageInItsColours) {
  SKIP_WITHOUT_X_TOOLS();
  const LooksCase& lc = GetParam();
  TerminalOptions options;
  options.term = lc.term;
  Viewing v(kLines, options);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  const Grid screen = v.page(0);
  EXPECT_EQ(map_fg(s.last_cells()).text(),
            draw_looks(screen, v.name(), lc.frame_fg, lc.title_fg, lc.text_fg).text());
  EXPECT_EQ(map_bg(s.last_cells()).text(), Grid(25, 80, std::string(1, lc.bg)).text());
  EXPECT_EQ(map_attrs(s.last_cells()).text(),
            draw_looks(screen, v.name(), '.', lc.bright, lc.bright).text());
  EXPECT_EQ(s.window_title(), TerminalSession::kTitle);
}

std::vector<LooksCase> list_looks() {
  const LooksCase all[] = {LooksCase{"xterm-256color", '1', 'a', 'f', '0', '.'},
                           // 8 colours: the bright ones as bold dark ones.
                           LooksCase{"xterm", '1', '2', '7', '0', 'b'},
                           // No colours: brightness as bold.
                           LooksCase{"xterm-mono", '*', '*', '*', '*', 'b'},
                           LooksCase{"xterm-kitty", '1', 'a', 'f', '0', '.'}};
  std::vector<LooksCase> looks;
  for (const std::string& term : list_terms()) {
    for (const LooksCase& lc : all) {
      if (lc.term == term) looks.push_back(lc);
    }
  }
  return looks;
}

INSTANTIATE_TEST_SUITE_P(Terminals, FirstScreen, ::testing::ValuesIn(list_looks()),
                         [](const auto& tp) { return name_term(tp.param.term); });

// ---- keys ----------------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<std::string> keysyms;  // X keysyms, pressed in turn
  int first_line;                    // the line on row 1 after them
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public ::testing::TestWithParam<std::tuple<KeyCase, std::string>> {};

// Each key as the X server sends it through the terminal, from the first page;
// a key that moves nothing is followed by one that does, so that a wrong
// move shows.
TEST_P(Keys, MoveTheViewAsTheKeyTableSays) {
  SKIP_WITHOUT_X_TOOLS();
  const KeyCase& kc = std::get<0>(GetParam());
  TerminalOptions options;
  options.term = std::get<1>(GetParam());
  Viewing v(kLines, options);
  TerminalSession& s = v.session();
  ASSERT_TRUE(v.wait_page(0));
  for (const std::string& k : kc.keysyms) s.key(k);
  ASSERT_TRUE(v.wait_page(kc.first_line));
  s.key("Escape");
  EXPECT_EQ(s.wait_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    KeyTable, Keys,
    ::testing::Combine(
        ::testing::Values(
            KeyCase{"Next", {"Next"}, 23}, KeyCase{"Prior", {"Next", "Next", "Prior"}, 23},
            KeyCase{"End", {"End"}, kLastPage}, KeyCase{"Home", {"End", "Home"}, 0},
            KeyCase{"Down", {"Down", "Down"}, 2}, KeyCase{"Up", {"End", "Up"}, kLastPage - 1},
            // The keypad with Num Lock off: the cursor and editing keys.
            KeyCase{"KpNext", {"KP_Next"}, 23},
            KeyCase{"KpPrior", {"KP_Next", "KP_Next", "KP_Prior"}, 23},
            KeyCase{"KpEnd", {"KP_End"}, kLastPage}, KeyCase{"KpHome", {"KP_End", "KP_Home"}, 0},
            KeyCase{"KpDown", {"KP_Down", "KP_Down"}, 2},
            KeyCase{"KpUp", {"KP_End", "KP_Up"}, kLastPage - 1},
            // With Num Lock on the terminal sends the keypad's digits,
            // which are no keys of the viewer's; the Down after them shows
            // that none moved the view.
            KeyCase{"KpWithNumLock",
                    {"Num_Lock", "KP_Next", "KP_End", "KP_Down", "KP_Up", "KP_Prior", "KP_Home",
                     "Down"},
                    1},
            // Shift with PgDn is no key of the viewer's in any of them, for
            // two reasons: xterm and VTE keep it for their own scrollback
            // and send nothing; kitty sends it on, as ESC [ 6 ; 2 ~, a
            // modified form, which the viewer takes for no key.
            KeyCase{"ShiftNext", {"shift+Next", "Down"}, 1}),
        ::testing::ValuesIn(list_terms())),
    [](const auto& tp) {
      return std::string(std::get<0>(tp.param).name) + "On" + name_term(std::get<1>(tp.param));
    });

}  // namespace
}  // namespace terminals
