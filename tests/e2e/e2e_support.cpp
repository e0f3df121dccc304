// Temporary files and hand-drawn expected screens for the end-to-end tests.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

// ---- files -----------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr ? base : "/tmp") + "/lookat-e2e-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name,
                           const std::string& content) {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full;
}

// ---- expected screens ------------------------------------------------------

Grid draw_main_screen_fg(const Grid& screen, const std::string& name,
                         char frame, char title, char text) {
  Grid g(screen.rows(), screen.cols(), ".");
  const int rows = std::min(screen.rows(), kMostRows);
  const int title_left = find_title_column(name);
  const int title_right = title_left + static_cast<int>(name.size()) + 3;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == 0 || r == rows - 1 || c == 0 || c == 79;
      char digit = text;
      if (border) digit = frame;
      if (r == 0 && c >= title_left && c <= title_right) digit = title;
      g.put(r, c, std::string(1, digit));
    }
  }
  return g;
}

Grid draw_error_box_fg(const Grid& screen, const ErrorBoxTexts& texts) {
  const int top = find_box_top(screen.rows());
  Grid fg(screen.rows(), screen.cols(), ".");
  for (int r = top; r <= top + 5; ++r) {
    for (int c = 20; c <= 60; ++c) {
      if (screen.at(r, c) == " ") continue;
      const bool border = r == top || r == top + 5 || c == 20 || c == 60;
      fg.put(r, c, border ? "1" : "f");
    }
  }
  for (int r : {top, top + 5}) {
    const std::string& text = r == top ? texts.title : texts.footer;
    const int left = find_centred_column(text);
    for (int c = left; c < left + static_cast<int>(split_glyphs(text).size());
         ++c) {
      if (screen.at(r, c) != " ") fg.put(r, c, "a");
    }
  }
  return fg;
}

std::vector<std::string> make_numbered_lines(int count) {
  // A few words, so that lines differ in length and content.
  static const char* const kWords[] = {"alpha", "bravo",   "charlie", "delta",
                                       "echo",  "foxtrot", "golf"};
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "Line %03d", i);
    std::string line = head;
    for (int w = 0; w < i % 7 + 1; ++w) {
      line += ' ';
      line += kWords[(i + w) % 7];
    }
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::vector<std::string> take_page(const std::vector<std::string>& lines,
                                   int first, int rows) {
  rows = std::min(rows, kMostRows);
  std::vector<std::string> page;
  for (int i = first;
       i < first + rows - 2 && i < static_cast<int>(lines.size()); ++i) {
    page.push_back(lines[i]);
  }
  return page;
}

std::string find_lookat_binary() { return LOOKAT_BINARY; }
std::string find_probe_binary() { return PROBE_BINARY; }

// ---- the viewer on a terminal ----------------------------------------------

const char kShellPrompt[] = "user@host:~$ lookat notes.txt";

SpawnOptions make_options(int rows, int cols, const TempDir& dir) {
  SpawnOptions opt;
  opt.rows = rows;
  opt.cols = cols;
  opt.cwd = dir.path();
  opt.prefill = std::string(kShellPrompt) + "\r\n";
  return opt;
}

Grid draw_shell_screen(int rows, int cols) {
  Grid g(rows, cols);
  g.put(0, 0, kShellPrompt);
  return g;
}

std::vector<std::string> make_args(std::vector<std::string> rest) {
  rest.insert(rest.begin(), find_lookat_binary());
  return rest;
}

Grid clip_screen(const Grid& full, int rows, int cols) {
  Grid g(rows, cols);
  for (int r = 0; r < rows && r < full.rows(); ++r) {
    for (int c = 0; c < cols && c < full.cols(); ++c) g.put(r, c, full.at(r, c));
  }
  return g;
}

void expect_screen(PtySession& s, const Grid& expected) {
  s.wait_until([&] { return s.screen_text() == expected.text(); }, 10000);
  EXPECT_EQ(s.screen_text(), expected.text());
}

void settle_first_screen(PtySession& s) {
  ASSERT_TRUE(s.wait_until([&] {
    return s.alt_screen() && s.mouse_mode() == VTERM_PROP_MOUSE_MOVE;
  })) << "never took the terminal over";
  ASSERT_TRUE(s.settle()) << "the first screen never came to rest";
}

namespace {

// The DEC private modes a program may change and a user would notice: as a
// fresh terminal (and so the shell) has them, and as the viewer wants them.
struct DecMode {
  int number;
  const char* name;
  bool shell;   // set in the shell's terminal
  bool viewer;  // set while the viewer runs
};

const DecMode kDecModes[] = {
    {1, "application-cursor-keys", false, true},
    {5, "reverse-video", false, false},
    {6, "origin", false, false},
    {7, "autowrap", true, true},
    {25, "cursor-shown", true, false},
    {69, "left-right-margins", false, false},
    {1000, "mouse-clicks", false, false},  // 1003 stands for all three
    {1002, "mouse-drags", false, false},
    {1003, "mouse-motion", false, true},
    {1004, "focus-reports", false, false},
    {1005, "utf8-mouse", false, false},
    {1006, "sgr-mouse", false, true},
    {1015, "urxvt-mouse", false, false},
    {1047, "alternate-screen", false, true},
    {2004, "bracketed-paste", false, false},
};

std::string format_mode(const char* name, bool set) {
  return std::string(name) + (set ? "=set\n" : "=reset\n");
}

// DECRQSS: the emulator's setting for the control named by request ("m"
// the pen, "r" the scrolling region, " q" the cursor shape), as it would
// be sent to set it again.
std::string ask_setting(PtySession& s, const std::string& request) {
  const std::string reply = s.ask("\x1bP$q" + request + "\x1b\\");
  const std::string head = "\x1bP1$r";
  const std::string tail = "\x1b\\";
  if (reply.rfind(head, 0) != 0 || reply.size() < head.size() + tail.size()) {
    return "(no answer)";
  }
  return reply.substr(head.size(), reply.size() - head.size() - tail.size());
}

}  // namespace

std::string ask_modes(PtySession& s) {
  std::string out;
  for (const DecMode& m : kDecModes) {
    const std::string n = std::to_string(m.number);
    const std::string reply = s.ask("\x1b[?" + n + "$p");
    if (reply == "\x1b[?" + n + ";1$y") {
      out += format_mode(m.name, true);
    } else if (reply == "\x1b[?" + n + ";2$y") {
      out += format_mode(m.name, false);
    } else {
      out += std::string(m.name) + "=(no answer)\n";
    }
  }
  return out;
}

void expect_taken_over(PtySession& s) {
  EXPECT_TRUE(s.alt_screen());
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  EXPECT_NE(s.output().find("\x1b[?1006h"), std::string::npos);
  EXPECT_EQ(s.encode(VTERM_KEY_UP), "\x1bOA");
  EXPECT_EQ(s.encode(VTERM_KEY_KP_2), "\x1bOr");
  std::string viewer_modes;
  for (const DecMode& m : kDecModes) {
    viewer_modes += format_mode(m.name, m.viewer);
  }
  EXPECT_EQ(ask_modes(s), viewer_modes);
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\", icon \""
                                  << s.icon_name() << "\"";
  const std::string modes = s.modes_now();
  for (const char* flag : {"-icanon", "-echo", " isig", "-icrnl", "-ixon"}) {
    EXPECT_NE(modes.find(flag), std::string::npos) << flag << " in " << modes;
  }
}

void expect_terminal_restored(PtySession& s, int kept_rows, int kept_cols) {
  EXPECT_FALSE(s.alt_screen()) << "still on the alternate screen";
  EXPECT_TRUE(s.cursor_visible()) << "cursor left hidden";
  EXPECT_EQ(s.mouse_mode(), VTERM_PROP_MOUSE_NONE) << "mouse reports left on";
  const std::string& out = s.output();
  EXPECT_LT(out.rfind("\x1b[?1006h"), out.rfind("\x1b[?1006l"))
      << "SGR mouse reports left on";
  EXPECT_EQ(s.encode(VTERM_KEY_UP), "\x1b[A")
      << "application cursor keys left on";
  EXPECT_EQ(s.encode(VTERM_KEY_KP_2), "2") << "application keypad left on";
  std::string shell_modes;
  for (const DecMode& m : kDecModes) shell_modes += format_mode(m.name, m.shell);
  EXPECT_EQ(ask_modes(s), shell_modes);
  EXPECT_EQ(ask_setting(s, "m"), "m") << "pen left coloured";
  EXPECT_EQ(ask_setting(s, "r"), "1;" + std::to_string(s.rows()) + "r")
      << "scrolling region left narrowed";
  EXPECT_EQ(s.title_changes(), 0) << "title \"" << s.title() << "\", icon \""
                                  << s.icon_name() << "\"";
  EXPECT_EQ(s.modes_now(), s.modes_at_start());
  // Every cell the shell's screen kept in the terminal's own colours: text
  // in the default foreground, nothing on a coloured background.
  const std::string bg = s.bg_map();
  const std::string fg = s.fg_map();
  std::string bg_expected;
  std::string fg_expected;
  int row = 0;
  int col = 0;
  std::size_t at = 0;
  for (const std::string& g : split_glyphs(s.screen_text())) {
    if (g == "\n") {
      bg_expected += '\n';
      fg_expected += '\n';
      ++row;
      col = 0;
    } else {
      const bool kept = (kept_rows < 0 || row < kept_rows) &&
                        (kept_cols < 0 || col < kept_cols);
      bg_expected += kept ? 'd' : bg[at];
      fg_expected += !kept ? fg[at] : g == " " ? '.' : 'd';
      ++col;
    }
    ++at;
  }
  EXPECT_EQ(bg, bg_expected) << "cells left with a coloured background";
  EXPECT_EQ(fg, fg_expected) << "text left in a colour";
}

void expect_given_back(PtySession& s, int kept_rows, int kept_cols) {
  expect_terminal_restored(s, kept_rows, kept_cols);
  expect_screen(s, draw_shell_screen(s.rows(), s.cols()));
}

void quit(PtySession& s, int kept_rows, int kept_cols) {
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.wait_exit()) << s.screen_text();
  EXPECT_EQ(s.exit_status(), 0);
  expect_given_back(s, kept_rows, kept_cols);
}

}  // namespace e2e
