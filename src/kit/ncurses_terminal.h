// The kit's backend for a real Unix terminal: ncursesw for set-up and output,
// raw reads from standard input for keys and mouse reports (the kit decodes
// them itself), a self-pipe for signals.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal.h"

namespace kit {

class NcursesTerminal : public Terminal {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  Refusal open() override;
  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  void present(const Frame& frame) override;
  std::size_t read_input(std::uint8_t* buf, std::size_t cap,
                         int timeout_ms) override;
  void ring_bell() override;
  std::int64_t now_us() override;
  void sleep_us(std::int64_t us) override;
  void close() override;

 private:
  // ---- taking the terminal and giving it back ----
  bool start_ncurses();
  // Without an ncurses screen: terminfo for the strings, termios for the
  // modes. False (nothing sent) when the terminal needs ncurses' care.
  bool start_bare();
  void enter_bare_modes();
  void leave_bare_modes();
  void take_over();
  void give_back();
  void install_signal_handlers();
  void restore_signal_handlers();

  // ---- drawing ----
  void set_up_colours(bool with_ncurses);
  void scroll_rows(const ScrollOp& op, const Cell* next, int next_rows);
  void copy_cells(const Cell* cells, int rows);
  void redraw_everything();

  // ---- drawing straight to the terminal ----
  // On a terminal it can drive safely the kit needs no ncurses screen: every
  // present goes out from here, from a record of what the terminal shows,
  // where its cursor is, its pen and its scrolling region. Any other
  // terminal is left to ncurses throughout.
  void look_up_direct_output();
  void present_direct(const Frame& frame, int rows);
  bool scroll_direct(const ScrollOp& op, const Cell* next, int rows);
  void paint_row_direct(int row, const Cell* next, int cols);
  void move_cursor(int row, int col);
  void set_pen(int attr);
  bool shows_same(Cell shown, Cell next) const;
  void redraw_bare();
  void flush_output();

  // ---- signals and the end of the terminal ----
  void handle_signal(int signo);
  [[noreturn]] void die_of(int signo);

  bool open_ = false;        // between a successful open() and close()
  bool taken_over_ = false;  // the terminal is in our modes (not suspended)
  int rows_ = 0;             // the kit's rows, fixed at open()
  int columns_ = 0;          // the terminal's width at open()
  int term_rows_ = 0;        // the terminal's size now (changes on resize)
  int term_columns_ = 0;
  void* screen_ = nullptr;  // ncurses SCREEN*, kept opaque to spare users
                            // of this header the curses macros; null when
                            // the terminal is driven bare
  bool bare_ = false;       // no ncurses screen: terminfo and termios only
  struct termios shell_modes_ {};  // bare: the modes to give back
  struct termios own_modes_ {};    // bare: the modes the kit reads keys in

  // What stdscr holds: the last presented frame (rows_ x 80) and, per cell,
  // whether stdscr really shows it (false after a resize or a scroll that
  // uncovered the cell).
  std::vector<Cell> shown_;
  std::vector<std::uint8_t> valid_;

  // How PC attributes become curses attributes, computed once at open().
  int palette_ = 0;  // colours usable as foreground: 16, 8, or 0 (none)

  // The direct output path: whether it is used, the terminal strings it
  // sends (empty when the terminal lacks them), and its record.
  bool direct_ = false;
  struct Strings {
    const char* cup = nullptr;  // parameterized: cursor, region, erase, column
    const char* csr = nullptr;
    const char* ech = nullptr;
    const char* hpa = nullptr;
    std::string ind, ri, cr, down, sgr0, bold, blink, reverse;
    std::string setaf[16];
    std::string setab[8];
    bool bce = false;  // erased and scrolled-in cells take the pen's background
    // The parameterized strings are exactly the ANSI forms (most terminals):
    // then they are formatted here, not by tparm.
    bool ansi_cup = false, ansi_hpa = false, ansi_ech = false, ansi_csr = false;
  } strings_;
  void append_cup(int row, int col);
  void append_csr(int top, int bottom);
  void append_ech(int count);
  std::string out_;       // what one present sends, written in one go
  int pen_ = -1;          // attribute the terminal's pen shows; -1 unknown
  int cursor_row_ = -1;   // -1: unknown
  int cursor_col_ = -1;   // -1: unknown (also past the last column)
  int region_top_ = -1;   // scrolling region set by us; -1: the whole screen
  int region_bottom_ = -1;

  int pipe_read_ = -1;  // self-pipe the signal handlers write to
  int pipe_write_ = -1;

  struct SavedAction {
    int signo;
    struct sigaction action;
    bool installed;
  };
  std::vector<SavedAction> saved_actions_;
};

}  // namespace kit
