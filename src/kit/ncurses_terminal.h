// The kit's backend for a real Unix terminal: ncursesw for set-up and output
// (or, where the terminal allows it, terminfo strings sent by TerminalWriter),
// raw reads from standard input for keys and mouse reports (the kit decodes
// them itself), a self-pipe for signals (SignalPipe).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/terminal.h"
#include "kit/terminal_input.h"
#include "kit/terminal_writer.h"

namespace kit {

class NcursesTerminal : public Terminal {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  Refusal open() override;
  int rows() const override { return rows_; }
  void present(const Frame& frame) override;
  std::size_t read_input(std::uint8_t* buf, std::size_t cap,
                         int timeout_ms) override;
  void ring_bell() override;
  void end_if_signalled() override;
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

  // ---- drawing ----
  void set_up_colours(bool with_ncurses);
  void scroll_rows(const ScrollOp& op, const Cell* next, int next_rows);
  void copy_cells(const Cell* cells, int rows);
  void redraw_everything();

  // ---- drawing straight to the terminal ----
  // On a terminal it can drive safely the kit needs no ncurses screen: every
  // present goes out through writer_, from a record of what the terminal
  // shows, where its cursor is, its pen and its scrolling region. Any other
  // terminal is left to ncurses throughout.
  void look_up_direct_output();

  // ---- ncurses' output, caught and sent on ----
  void start_capture();
  void stop_capture();
  void capture_begin();
  void capture_end();

  // ---- signals and the end of the terminal ----
  void handle_signal(int signo);
  [[noreturn]] void die_of(int signo);

  bool open_ = false;        // between a successful open() and close()
  bool taken_over_ = false;  // the terminal is in our modes (not suspended)
  int rows_ = 0;             // the kit's rows, fixed at open()
  int term_rows_ = 0;        // the terminal's size now (changes on resize)
  int term_columns_ = 0;
  void* screen_ = nullptr;  // ncurses SCREEN*, kept opaque to spare users
                            // of this header the curses macros; null when
                            // the terminal is driven bare
  bool bare_ = false;       // no ncurses screen: terminfo and termios only
  struct termios shell_modes_ {};  // the modes to give back
  struct termios own_modes_ {};    // bare: the modes the kit reads keys in

  // What stdscr (bare: the terminal) holds: the last presented frame
  // (rows_ x 80) and, per cell,
  // whether stdscr really shows it (false after a resize or a scroll that
  // uncovered the cell).
  std::vector<Cell> shown_;
  std::vector<std::uint8_t> valid_;
  // ncurses path: the record copied for a redraw, which rewrites the record
  // from it; taken at open() so that a resize asks for no memory.
  std::vector<Cell> redrawn_;

  // How PC attributes become curses attributes, computed once at open().
  int palette_ = 0;  // colours usable as foreground: 16, 8, or 0 (none)

  // The direct output path: whether it is used, and its painter, which
  // keeps its record in shown_ and valid_.
  bool direct_ = false;
  TerminalWriter writer_{shown_, valid_};

  SignalPipe signals_;  // the self-pipe the signal handlers write to

  // ncurses path: the memory file its output goes to while it draws, and
  // fd 1 itself, put back after each capture; -1 when not capturing.
  int capture_fd_ = -1;
  int saved_stdout_ = -1;
};

}  // namespace kit
