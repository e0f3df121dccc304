// The ncurses renderer: for a terminal the direct renderer cannot drive safely,
// ncursesw sets it up, draws every frame and gives it back. ncurses' output
// goes to a memory file (a drained pipe under a file-size limit) while it
// draws and from there through the kit's output (output.h), which an ending
// signal can cut short: ncurses' own write loop would retry for as long as
// the terminal does not read.
#pragma once

#include <termios.h>

#include <string>

#include "kit/backend/drained_pipe.h"
#include "kit/backend/glyph_bytes.h"
#include "kit/backend/looks.h"
#include "kit/backend/renderer.h"

namespace kit {

class NcursesRenderer : public Renderer {
 public:
  // What each cell goes out as, the tty modes the shell had.
  NcursesRenderer(const GlyphBytes& glyphs, const struct termios& shell_modes)
      : glyphs_(glyphs), shell_modes_(shell_modes) {}
  ~NcursesRenderer() override;
  NcursesRenderer(const NcursesRenderer&) = delete;
  NcursesRenderer& operator=(const NcursesRenderer&) = delete;

  bool start() override;
  void take_screen_again() override;
  void give_screen_back(bool at_once) override;
  void restore_modes() override;
  void redraw() override;
  void ring_bell() override;

 private:
  // ---- what the frame loop asks of this renderer ----
  bool can_move_rows() const override { return true; }
  bool shows_same(Cell shown, Cell wanted) const override { return shown == wanted; }
  UncoveredRows move_rows(int top, int bottom, int count) override;
  int send_cells(int r, const Cell* row, int cols, int first, int last) override;
  void end_frame() override;

  void set_up_colours();
  void update();
  void park_cursor();
  void follow_terminal_height();
  void resize_screens();
  // ---- ncurses' output, caught and sent on ----
  void start_capture();
  void stop_capture();
  void capture_begin();
  void capture_end();
  bool is_capturing() const;

  GlyphBytes glyphs_;
  struct termios shell_modes_;  // the modes to give back
  // What leaves ncurses' screen by hand when endwin() must not be waited
  // for (after an ending signal): the line-drawing set left where lines
  // use it, the pen and colours plain, the cursor shown, the alternate
  // screen left. Put together at start(), so that giving up asks for no
  // memory.
  std::string leave_by_hand_;
  // The whole terminal as the scrolling region, sent before it is given
  // back, while it is taller than ncurses is told ("" otherwise). Kept
  // ready at each resize for the same reason.
  std::string whole_region_;
  Looks looks_;
  bool cursor_hidden_ = true;  // curs_set(0) could hide the cursor
  void* screen_ = nullptr;     // ncurses SCREEN*, kept opaque to spare users of
                               // this header the curses macros
  // The memory file ncurses' output goes to while it draws, and fd 1 itself,
  // put back after each capture; -1 when not capturing.
  int capture_fd_ = -1;
  int saved_stdout_ = -1;
  // Under a file-size limit: a drained pipe instead of the memory file, one
  // thread for all captures, and what came through it, kept for the next
  // capture's use.
  bool through_pipe_ = false;
  DrainedPipe pipe_;
  std::string piped_;
};

}  // namespace kit
