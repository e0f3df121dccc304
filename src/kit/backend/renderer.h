// What turns the kit's frames into a real terminal's output (the viewer's
// page painter draws into the kit's model; this sends the model on). The
// terminal (RealTerminal) chooses one renderer when it opens, from what
// terminfo says the terminal can do (terminfo.h), and keeps it until it
// closes:
//   DirectRenderer   sends terminfo's strings itself, from its record of
//                    what the terminal shows: any terminal that is safe to
//                    drive so
//   NcursesRenderer  leaves set-up, drawing and giving back to ncursesw:
//                    every other terminal
// Either keeps the tty modes of its way of drawing; the terminal keeps the
// input modes (keypad, mouse), the signals and the shell's modes for an
// ending that cannot wait.
//
// The frame loop and the question of which cells are wrong are this class's
// alone (present()); a renderer only says how it moves rows and how it sends
// a run of cells.
#pragma once

#include "kit/terminal.h"
#include "kit/backend/screen_record.h"

namespace kit {

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Set up and take the screen: the tty modes keys are read in, the
  // alternate screen, the hidden cursor. False when the terminal library
  // could not set the terminal up (nothing taken).
  virtual bool start() = 0;
  // The screen taken again after a suspension.
  virtual void take_screen_again() = 0;
  // Give it back as endwin() leaves it: the whole screen scrolling, the pen
  // plain, the cursor shown, the shell's screen and tty modes back; at_once
  // (after an ending signal) without waiting for anything.
  virtual void give_screen_back(bool at_once) = 0;
  // The tty modes keys are read in, again: whoever stopped and continued the
  // program may have put the shell's back.
  virtual void restore_modes() = 0;

  // Show a frame (the kit's rows, as the record has them), writing only what
  // the terminal does not show already: the scrolls first, then each row the
  // terminal shows, then the rows and columns it cannot show, kept for later.
  void present(const Frame& frame);
  // Everything again from the record, at the terminal's size now: after a
  // resize or a return from the shell nothing it shows is trusted.
  virtual void redraw() = 0;
  virtual void ring_bell() = 0;
  // Drawing not yet sent is dropped: an ending signal came.
  virtual void drop_pending() {}

  ScreenRecord& record() { return record_; }

 protected:
  // ---- what each renderer does its own way ----
  // Whether the terminal can move rows at all.
  virtual bool can_move_rows() const = 0;
  // Whether the terminal shows `shown` exactly as `wanted` would look.
  virtual bool shows_same(Cell shown, Cell wanted) const = 0;
  // Move rows top..bottom up by count (down when negative) on the terminal;
  // answers what the rows it uncovered show.
  virtual UncoveredRows move_rows(int top, int bottom, int count) = 0;
  // Send cells first..last of row r as `row` has them (cols: the columns the
  // terminal shows); the renderer may send more of the row when that is
  // cheaper. Answers the last column sent, at least last.
  virtual int send_cells(int r, const Cell* row, int cols, int first, int last) = 0;
  // Everything put together for the frame goes out.
  virtual void end_frame() = 0;

  // The terminal's size asked of the system again; true when it changed.
  bool take_terminal_size();

  // The rows 0..rows-1 the terminal shows (cols columns of each) painted:
  // row by row, unless a renderer finds another order cheaper.
  virtual void paint_rows(const Cell* cells, int rows, int cols);
  void paint_row(int r, const Cell* row, int cols);
  // Only columns from..to-1 of row r: what the terminal does not show right
  // of them is sent, nothing past them.
  void paint_span(int r, const Cell* row, int from, int to);

  ScreenRecord record_;

 private:
  void scroll(const ScrollOp& op, const Cell* next);
};

}  // namespace kit
