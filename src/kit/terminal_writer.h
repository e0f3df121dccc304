// The painter of the direct output path: from a record of what the terminal
// shows, where its cursor is, its pen and its scrolling region, the bytes
// that turn the terminal's screen into the next frame, written to fd 1 in one
// go. It knows the terminal only as the plain strings and flags the backend
// (ncurses_terminal.cpp, the one file that reads terminfo) hands it; the list
// of every sequence the kit sends is at the top of that file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal.h"

namespace kit {

// How one PC attribute byte shows on the terminal: its attributes, and the
// colour pair with the colours that pair shows (all 0 without colours).
struct Look {
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  short pair = 0;
  short fg = 0;
  short bg = 0;
  // No attribute but its colours: a blank in it shows nothing but its
  // background, and erasing or scrolling in with it as the pen gives the
  // same cell on a terminal whose erases take the pen's background.
  bool is_plain() const { return !bold && !blink && !reverse; }
  bool has_same_attributes(const Look& o) const {
    return bold == o.bold && blink == o.blink && reverse == o.reverse;
  }
};

// The terminal's strings as the backend looked them up: empty (or null)
// where the terminal lacks them, padding already taken out.
struct TerminalStrings {
  const char* cup = nullptr;  // parameterized: cursor, region, erase, column
  const char* csr = nullptr;
  const char* ech = nullptr;
  const char* hpa = nullptr;
  // Formats a parameterized string above for one or two values (the
  // terminal library's work, done by the backend), without padding.
  std::string (*format1)(const char* capability, int a) = nullptr;
  std::string (*format2)(const char* capability, int a, int b) = nullptr;
  std::string ind, ri, cr, down, sgr0, bold, blink, reverse;
  std::string setaf[16];
  std::string setab[8];
  std::string smcup, rmcup, civis, cnorm, op, clear;
  std::string alert;  // the bell, or a flash on a terminal without one
  bool bce = false;  // erased and scrolled-in cells take the pen's background
  // The terminal repeats the character just written (rep, in its ANSI form
  // "\e[nb"): a run of one one-byte cell goes out as the cell and a count.
  bool ansi_rep = false;
  // The parameterized strings are exactly the ANSI forms (most terminals):
  // then they are formatted here, not by the backend.
  bool ansi_cup = false, ansi_hpa = false, ansi_ech = false, ansi_csr = false;
};

class TerminalWriter {
 public:
  // The record is the backend's (it keeps it for its ncurses path too):
  // rows x 80 cells and, per cell, whether the terminal really shows it.
  TerminalWriter(std::vector<Cell>& shown, std::vector<std::uint8_t>& valid);
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // ---- set-up ----
  // The looks of all 256 attribute bytes for 16, 8 or 0 usable foreground
  // colours. Terminals with 16 colours or more get the bright foregrounds as
  // colours 8-15; with 8 they become bold. Light grey on black is pair 0, the
  // other pairs are numbered around it (key ^ 7), so a 64-pair terminal has
  // room for all 8 x 8.
  void set_up_looks(int palette);
  const Look& look(int attr) const { return looks_[attr]; }
  // New strings; what the terminal shows, its pen and cursor are unknown.
  void use_strings(const TerminalStrings& strings);
  void set_size(int rows, int columns);

  // ---- the terminal taken and given back ----
  // The alternate screen and the hidden cursor.
  void enter();
  // As endwin() leaves it: the whole screen scrolling, the pen plain, the
  // cursor on the last row, shown, the shell's screen back.
  void leave();

  // ---- drawing ----
  void present(const Frame& frame, int rows);
  // Everything again from the record (the kit's rows).
  void redraw(int rows);
  void ring_bell();
  // What was put together and not sent yet is forgotten (an ending signal
  // cut its writing short).
  void drop_pending() { out_.clear(); }

 private:
  bool scroll(const ScrollOp& op, const Cell* next, int rows);
  void paint_row(int row, const Cell* next, int cols);
  void move_cursor(int row, int col);
  void set_pen(int attr);
  bool shows_same(Cell shown, Cell next) const;
  bool is_plain(int attr) const { return looks_[attr].is_plain(); }
  void append_cup(int row, int col);
  void append_csr(int top, int bottom);
  void append_ech(int count);
  int repeat_cell(int row, int col, const Cell* next, int cols);
  void forget_state();
  void flush_output();

  std::vector<Cell>& shown_;
  std::vector<std::uint8_t>& valid_;
  Look looks_[256];
  int palette_ = 0;  // colours usable as foreground: 16, 8, or 0 (none)
  // The CP437 glyphs as the UTF-8 bytes sent, and which of them are a blank.
  std::string utf8_[256];
  bool blank_[256] = {};
  TerminalStrings strings_;
  int term_rows_ = 0;     // the terminal's size now
  int term_columns_ = 0;
  std::string out_;       // what one present sends, written in one go
  int pen_ = -1;          // attribute the terminal's pen shows; -1 unknown
  int cursor_row_ = -1;   // -1: unknown
  int cursor_col_ = -1;   // -1: unknown (also past the last column)
  int region_top_ = -1;   // scrolling region set by us; -1: the whole screen
  int region_bottom_ = -1;
};

}  // namespace kit
