// The kit's backend for a real Unix terminal: ncursesw for set-up and output,
// raw reads from standard input for keys and mouse reports (the kit decodes
// them itself), a self-pipe for signals.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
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
  void take_over();
  void give_back();
  void install_signal_handlers();
  void restore_signal_handlers();

  // ---- drawing ----
  void set_up_colours();
  void scroll_rows(const ScrollOp& op, const Cell* next, int next_rows);
  void copy_cells(const Cell* cells, int rows);
  void redraw_everything();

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
                            // of this header the curses macros

  // What stdscr holds: the last presented frame (rows_ x 80) and, per cell,
  // whether stdscr really shows it (false after a resize or a scroll that
  // uncovered the cell).
  std::vector<Cell> shown_;
  std::vector<std::uint8_t> valid_;

  // How PC attributes become curses attributes, computed once at open().
  int palette_ = 0;  // colours usable as foreground: 16, 8, or 0 (none)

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
