// The real binary in a real terminal: an X server of the test's own (Xvfb),
// a terminal program on it (xterm, VTE or kitty), keys and mouse events sent
// through the X server as a person's devices send them (xdotool), and the
// screen read back from the terminal, text and colours of every cell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expected_screen.h"

namespace terminals {

using screens::Grid;

// One cell as the terminal reports it. Colours are palette indexes, -1 for
// the terminal's default colour.
struct PrintedCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

using CellRows = std::vector<std::vector<PrintedCell>>;

// How a screen's looks are written: SGR parameters and glyphs, one line per
// row, trailing blanks left out. pen_per_cell: the looks are written before
// every cell that has any and nothing before one that has none (xterm's
// print); else they hold until the next SGR (kitty's and the VTE host's).
CellRows parse_sgr_screen(const std::string& bytes, int rows, int cols, bool pen_per_cell);

struct TerminalOptions {
  int rows = 25;
  int cols = 80;
  // The viewer's TERM; "" for the one the terminal sets itself.
  std::string term;
  // The command runs as a job of an interactive shell (the test types it,
  // through run_command()), not under the wrapper as the terminal's
  // program; wait_status() then gives the status of the last command the
  // shell ran.
  bool in_shell = false;
  // The terminal decodes UTF-8 and everything runs under LANG=C.UTF-8;
  // false: a terminal of 8-bit characters (xterm's +u8), which takes bytes
  // 0x80-0x9F for C1 controls, under LANG=C.
  bool utf8 = true;
};

class TerminalSession;

// What makes one terminal program part of the suite: how it starts, where
// its cells are, how its screen is read back. A fourth terminal is one more
// of these, named in make_terminal() (chosen_terminal.cpp) and in the
// suite's CMakeLists.txt.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // The TERM it sets for its programs.
  virtual std::string own_term() const = 0;
  // Why it cannot run here ("" when it can).
  virtual std::string find_missing() const = 0;
  // Starts it on the session's display at the session's size, through
  // spawn_here, running argv in the session's directory with env. The
  // program it runs writes the terminal's X window id (WINDOWID) to the
  // session's control file "window".
  virtual void start(TerminalSession& s, const std::vector<std::string>& argv,
                     std::vector<std::string> env) = 0;
  // The text area's top left in root coordinates and the cell size, once
  // the window is known.
  struct TextArea {
    int x = 0;
    int y = 0;
    int cell_w = 0;
    int cell_h = 0;
  };
  virtual TextArea find_text_area(TerminalSession& s) = 0;
  // The screen now, at the session's size.
  virtual CellRows read_screen(TerminalSession& s) = 0;
};

// The terminal this test binary runs its cases in ("xterm", "vte",
// "kitty"), fixed when the binary is built.
const char* terminal_under_test();
std::unique_ptr<Terminal> make_terminal(const std::string& name);

// Why the cases cannot run here in the terminal under test ("" when they
// can): they skip then.
std::string find_missing_tools();

class TerminalSession {
 public:
  // Starts Xvfb and the terminal under test, which runs command (the
  // viewer's command line) in dir under the suite's wrapper; returns once
  // the terminal's window is known and the pointer is over it.
  TerminalSession(const std::vector<std::string>& command, const std::string& dir,
                  const TerminalOptions& options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // ---- devices -------------------------------------------------------------
  // xdotool with these arguments, on this session's display.
  void run_xdotool(const std::vector<std::string>& args);
  void key(const std::string& keysym);  // press and release one X keysym
  void type(const std::string& text);   // as typed, one key per character
  // The pointer to the centre of cell (row, col).
  void move_to(int row, int col);
  // Press at (row, col), release held_ms later, as one run of xdotool so
  // that the times between are the real ones.
  void click(int row, int col, int button, int held_ms);
  void wheel(int row, int col, int button);  // 4 up, 5 down: one step
  // The terminal's window resized to rows x cols cells.
  void resize(int rows, int cols);
  // The shell in_shell gave: type the command line and Return.
  void run_command();

  // ---- the screen ------------------------------------------------------------
  // The screen now (rows x cols as the terminal is).
  CellRows print_screen();
  std::string screen_text();  // rows joined by '\n'
  // Read until the text is want or cap_ms pass; true if it came. The last
  // screen read is kept for last_text().
  bool wait_text(const std::string& want, int cap_ms = 10000);
  // Read until pred holds on the screen's text or cap_ms pass.
  bool wait_until(const std::function<bool(const std::string&)>& pred, int cap_ms = 10000);
  const std::string& last_text() const { return last_text_; }
  const CellRows& last_cells() const { return last_cells_; }
  // The window's title as a window manager would show it.
  std::string window_title();

  // ---- the program ---------------------------------------------------------
  // Wait for the wrapped command to end (cap_ms); its exit status, -1 if it
  // has not ended.
  int wait_status(int cap_ms = 10000);
  // Every byte the terminal sent after the command ended, up to now.
  std::string read_after();
  // Wait until what the terminal sent after the end holds pred (cap_ms).
  bool wait_after(const std::function<bool(const std::string&)>& pred, int cap_ms = 5000);

  // ---- for the terminals -----------------------------------------------------
  // Starts args[0] (looked up in PATH) in the session's directory; its pid,
  // which the session ends with the terminal's.
  pid_t spawn_here(const std::vector<std::string>& args, const std::vector<std::string>& env);
  // Runs args to the end on the session's display; its standard output.
  std::string run_here(const std::vector<std::string>& args);
  // The environment every program of the session gets.
  std::vector<std::string> make_env() const;
  const std::string& control() const { return control_; }
  const std::string& window() const { return window_; }

  bool utf8() const { return lang_ != "C"; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cell_width() const { return area_.cell_w; }
  int cell_height() const { return area_.cell_h; }

  // The title the terminal starts with, which nothing the viewer shows may
  // change.
  static constexpr const char* kTitle = "lookat-under-test";

 private:
  void start_server();
  void find_window();
  // The root coordinates of the centre of cell (row, col).
  std::vector<std::string> cell_centre(int row, int col) const;

  std::unique_ptr<Terminal> terminal_;
  std::string dir_;      // the viewer's files, the wrapper's and the terminal's
  std::string control_;  // the wrapper's and the terminal's files
  std::string lang_;     // LANG of the server, the terminal and the viewer
  std::string display_;  // ":N"
  pid_t server_ = -1;
  std::vector<pid_t> started_;  // the terminal and its helpers, to end
  std::string window_;          // the terminal's top-level window id
  int rows_ = 0;
  int cols_ = 0;
  Terminal::TextArea area_;
  int frame_w_ = 0;  // the window's pixels beyond its cells
  int frame_h_ = 0;
  std::string last_text_;
  CellRows last_cells_;
};

// Maps of a screen read back, one character a cell, for whole-screen
// comparisons of looks: the foreground (hex digit, '.' a blank cell, '*' the
// default colour), the background (hex digit, '*' default) and the
// attributes ('b' bold, 'r' reverse, 'B' both, '.' none; blanks '.').
Grid map_fg(const CellRows& cells);
Grid map_bg(const CellRows& cells);
Grid map_attrs(const CellRows& cells);
std::string join_rows(const CellRows& cells);

// ---- shared by the terminals -------------------------------------------------

using Clock = std::chrono::steady_clock;
bool poll_until(const std::function<bool()>& pred, int cap_ms);
bool read_file(const std::string& path, std::string* out);
bool has_program(const char* name);
// Why a program the suite needs cannot run: "" when it is in PATH, else that
// it is missing and what installs it.
std::string find_missing_program(const char* name);
// The number after "label" in xwininfo's output; -1 when absent.
int find_number(const std::string& text, const std::string& label);
// The text area of an X window that holds the session's cells and nothing
// else, from xwininfo: where it is, and its size over the cells.
Terminal::TextArea measure_cell_window(TerminalSession& s, const std::string& window);
// The directory of the suite's scripts.
std::string scripts_dir();

}  // namespace terminals
