// Keys as the bytes terminals really send: every form of every bound key
// moves the view as that key does, and every other key leaves the screen
// and the terminal alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_harness.h"

namespace e2e {
namespace {

// A 100-line file at 80x25: 23 lines a page, the last page starts at line
// index 77.
constexpr int kLines = 100;
constexpr int kLastPage = 77;

class Viewing {
 public:
  explicit Viewing(const TerminalType& type)
      : lines_(make_numbered_lines(kLines)),
        written_(dir_.write("notes.txt", join_lines(lines_))),
        session_(make_args({"notes.txt"}), make_options(25, 80, dir_, type)) {}

  PtySession& session() { return session_; }
  Grid page(int first) const {
    return draw_main_screen(25, 80, "notes.txt", take_page(lines_, first, 25));
  }
  // Wait for the page from line first on; false (and a failure) if it
  // never comes.
  bool wait_page(int first) {
    const std::string want = page(first).text();
    if (session_.wait_until([&] { return session_.screen_text() == want; })) {
      return true;
    }
    EXPECT_EQ(session_.screen_text(), want);
    return false;
  }

 private:
  TempDir dir_;
  std::vector<std::string> lines_;
  std::string written_;
  PtySession session_;
};

// ---- bound keys in every form
// --------------------------------------------------------

struct KeyForms {
  const char* name;
  VTermKey setup;  // a plain key first, so that the move shows
  int setup_line;  // the line on row 1 after it
  std::vector<std::string> forms;
  int first_line;  // the line on row 1 after any of the forms
};
void PrintTo(const KeyForms& c, std::ostream* out) { *out << c.name; }

class KeyForm : public ::testing::TestWithParam<std::tuple<KeyForms, TerminalType>> {};

// The normal and application cursor forms (CSI and SS3), the VT220 and
// rxvt editing-key forms and the application keypad: each, sent as raw
// bytes after the plain set-up key, gives the same page.
TEST_P(KeyForm, EveryFormMovesTheViewLikeTheKey) {
  const KeyForms& kf = std::get<0>(GetParam());
  Viewing v(std::get<1>(GetParam()));
  PtySession& s = v.session();
  settle_first_screen(s);
  ASSERT_NE(v.page(kf.setup_line).text(), v.page(kf.first_line).text());
  for (const std::string& form : kf.forms) {
    SCOPED_TRACE(::testing::PrintToString(form));
    s.press(kf.setup);
    ASSERT_TRUE(v.wait_page(kf.setup_line)) << "the set-up key did not move";
    s.send(form);
    ASSERT_TRUE(v.wait_page(kf.first_line));
  }
  EXPECT_EQ(s.bells(), 0);
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyForm,
    ::testing::Combine(
        ::testing::Values(
            KeyForms{"Home",
                     VTERM_KEY_END,
                     kLastPage,
                     {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1bOw"},
                     0},
            KeyForms{"End",
                     VTERM_KEY_HOME,
                     0,
                     {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1bOq"},
                     kLastPage},
            KeyForms{"Up", VTERM_KEY_END, kLastPage, {"\x1b[A", "\x1bOA", "\x1bOx"}, kLastPage - 1},
            KeyForms{"Down", VTERM_KEY_HOME, 0, {"\x1b[B", "\x1bOB", "\x1bOr"}, 1},
            KeyForms{"PageUp", VTERM_KEY_END, kLastPage, {"\x1b[5~", "\x1bOy"}, kLastPage - 23},
            KeyForms{"PageDown", VTERM_KEY_HOME, 0, {"\x1b[6~", "\x1bOs"}, 23}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<KeyForms>);

// ---- unbound keys
// --------------------------------------------------------------------

struct UnboundGroup {
  const char* name;
  std::vector<std::string> keys;
};
void PrintTo(const UnboundGroup& c, std::ostream* out) { *out << c.name; }

class Unbound : public ::testing::TestWithParam<std::tuple<UnboundGroup, TerminalType>> {};

// From line 23, each key followed by a Down must give line 24's page, so
// a key that moved the view either way, quit or repainted shows. Down from
// 23 after an Up back to 23 always writes the same bytes; with an unbound
// key before it the terminal gets no more than a few bytes besides.
TEST_P(Unbound, KeysChangeNothingAndWriteNothing) {
  const UnboundGroup& ug = std::get<0>(GetParam());
  Viewing v(std::get<1>(GetParam()));
  PtySession& s = v.session();
  settle_first_screen(s);
  s.press(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(v.wait_page(23));
  // Once down and up, so that every measured Down starts from the same
  // terminal state.
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(v.wait_page(24));
  s.press(VTERM_KEY_UP);
  ASSERT_TRUE(v.wait_page(23));
  std::size_t mark = s.bytes_received();
  s.press(VTERM_KEY_DOWN);
  ASSERT_TRUE(v.wait_page(24));
  const std::size_t down_bytes = s.bytes_received() - mark;
  s.press(VTERM_KEY_UP);
  ASSERT_TRUE(v.wait_page(23));

  constexpr std::size_t kSlack = 8;  // far below one row of cells
  for (const std::string& key : ug.keys) {
    SCOPED_TRACE(::testing::PrintToString(key));
    mark = s.bytes_received();
    s.send(key);
    s.press(VTERM_KEY_DOWN);
    ASSERT_TRUE(v.wait_page(24)) << "the key moved the view";
    EXPECT_LE(s.bytes_received() - mark, down_bytes + kSlack) << "the key wrote to the terminal";
    s.press(VTERM_KEY_UP);
    ASSERT_TRUE(v.wait_page(23));
  }
  // A key that moved the view can pass for the Down after it while that is
  // on its way; the view is off for good then, and shows here at the latest.
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(s.screen_text(), v.page(23).text());
  EXPECT_EQ(s.bells(), 0);
  expect_taken_over(s);
  quit(s);
}

std::vector<std::string> make_control_keys() {
  // Ctrl-@ to Ctrl-_, less Ctrl-C, Ctrl-Z and Ctrl-\ (they signal) and
  // Ctrl-[ (Esc itself). Ctrl-S and Ctrl-Q are keys: flow control is off.
  std::vector<std::string> keys;
  for (int c = 0; c < 32; ++c) {
    if (c == 0x03 || c == 0x1a || c == 0x1c || c == 0x1b) continue;
    keys.push_back(std::string(1, static_cast<char>(c)));
  }
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Unbound,
    ::testing::Combine(
        ::testing::Values(
            UnboundGroup{
                "Letters",
                {"a", "j", "k", "q", "x", "G", "Q", "Z", " ", "/", "?", "<", ">", "-", "+", "~"}},
            // Main-row digits, and the keypad's where it sends plain digits.
            UnboundGroup{"Digits", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."}},
            UnboundGroup{
                "FunctionKeys",
                {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1bOQ", "\x1b[12~", "\x1b[21~", "\x1b[24~"}},
            UnboundGroup{"LeftRight", {"\x1b[D", "\x1bOD", "\x1b[C", "\x1bOC"}},
            // Insert, Delete, the rest of the application keypad (0 4 5 6 . and
            // its Enter), Enter, Tab, Backspace in both forms, Shift-Tab.
            UnboundGroup{"EditingKeys",
                         {"\x1b[2~", "\x1b[3~", "\x1bOp", "\x1bOt", "\x1bOu", "\x1bOv", "\x1bOn",
                          "\x1bOM", "\r", "\t", "\x7f", "\x08", "\x1b[Z"}},
            UnboundGroup{"ControlKeys", make_control_keys()},
            UnboundGroup{"AltKeys",
                         {"\x1bx",
                          "\x1b"
                          "a",
                          "\x1bj",
                          "\x1b"
                          "1"}},
            // Modified cursor keys and sequences no key sends.
            UnboundGroup{
                "UnknownSequences",
                {"\x1b[1;5A", "\x1b[1;2B", "\x1b[5;5~", "\x1b[99~", "\x1b[200~", "\x1bO5P"}}),
        ::testing::ValuesIn(list_terminal_types())),
    name_case_on_type<UnboundGroup>);

}  // namespace
}  // namespace e2e
