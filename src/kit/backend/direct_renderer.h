// The direct renderer: from a record of what the terminal shows, where its
// cursor is, its pen and its scrolling region, the bytes that turn the
// terminal's screen into the next frame, sent in one go. It knows the
// terminal only as the plain strings and flags terminfo.h hands it; the
// sequences it sends are listed in modes.h.
#pragma once

#include <termios.h>

#include <string>

#include "kit/backend/glyph_bytes.h"
#include "kit/backend/looks.h"
#include "kit/backend/renderer.h"
#include "kit/backend/terminfo.h"

namespace kit {

class DirectRenderer : public Renderer {
 public:
  // The strings and palette of the terminal, what each cell goes out as,
  // the tty modes the shell had.
  DirectRenderer(const TerminalStrings& strings, int palette, const GlyphBytes& glyphs,
                 const struct termios& shell_modes);
  DirectRenderer(const DirectRenderer&) = delete;
  DirectRenderer& operator=(const DirectRenderer&) = delete;

  bool start() override;
  void take_screen_again() override;
  void give_screen_back(bool at_once) override;
  void restore_modes() override;
  void redraw() override;
  void ring_bell() override;
  void drop_pending() override;

 private:
  // ---- what the frame loop asks of this renderer ----
  bool can_move_rows() const override;
  bool shows_same(Cell shown, Cell next) const override;
  UncoveredRows move_rows(int top, int bottom, int count) override;
  int send_cells(int r, const Cell* row, int cols, int first, int last) override;
  void end_frame() override;
  // ---- a run of cells ----
  void write_through_gap(int row, int col);
  int erase_run(int row, int col, const Cell* next, int cols);
  void write_cell(int row, int col, Cell want);
  int repeat_cell(int col, const Cell* next, int cols);
  bool is_blank(Cell cell) const { return blank_[cell.ch] && looks_.of(cell.attr).is_plain(); }
  bool pen_shows_blank(Cell blank) const;
  bool shows_right(int row, int col, Cell want);
  // ---- the cursor and the pen ----
  void move_cursor(int row, int col);
  bool move_to_next_row(int row, int col);
  int cost_of_address(int row, int col) const;
  int cost_along_row(int col) const;
  void set_pen(int attr);
  void switch_line_set(bool on);
  bool writes_as_is(std::uint8_t ch) const;
  void forget_state();
  // ---- the strings ----
  void append_cup(int row, int col);
  void append_csr(int top, int bottom);
  void append_ech(int count);
  void flush_output();

  Looks looks_;
  TerminalStrings strings_;
  struct termios shell_modes_;  // the modes to give back
  struct termios own_modes_;    // the modes the kit reads keys in
  GlyphBytes glyphs_;
  bool blank_[256] = {};  // which CP437 glyphs are a blank
  std::string out_;       // what one present sends, written in one go
  int pen_ = -1;          // attribute the terminal's pen shows; -1 unknown
  int cursor_row_ = -1;   // -1: unknown
  int cursor_col_ = -1;   // -1: unknown (also past the last column)
  int region_top_ = -1;   // scrolling region set by us; -1: the whole screen
  int region_bottom_ = -1;
  // Whether the terminal is in its line-drawing set: after a pen reset
  // that may have left it, or before the first line, not known.
  enum class LineSet { kOff, kOn, kUnknown };
  LineSet line_set_ = LineSet::kOff;
  bool reset_leaves_line_set_ = false;  // sgr0 holds rmacs
};

}  // namespace kit
