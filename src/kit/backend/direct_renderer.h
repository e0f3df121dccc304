// The direct renderer: from a record of what the terminal shows, where its
// cursor is, its pen, its scrolling region and whether it draws from its
// line-drawing set, the bytes that turn the terminal's screen into the next
// frame, sent in one go to the sink it is handed. It knows the terminal only
// as the plain strings and flags terminfo.h hands it; the sequences it sends
// are listed in modes.h.
#pragma once

#include <termios.h>

#include <string>

#include "kit/backend/glyph_bytes.h"
#include "kit/backend/looks.h"
#include "kit/backend/output.h"
#include "kit/backend/renderer.h"
#include "kit/backend/terminfo.h"

namespace kit {

class DirectRenderer : public Renderer {
 public:
  // The strings and palette of the terminal, what each cell goes out as
  // (with the terminal's line-drawing set), the tty modes the shell had,
  // where the bytes go (kept, not owned).
  DirectRenderer(const TerminalStrings& strings, int palette, const GlyphBytes& glyphs,
                 const struct termios& shell_modes, ByteSink& sink);
  // Whether a renderer made with these glyphs may draw lines from the
  // terminal's line-drawing set: what a crash's give-back must leave.
  static bool may_use_line_set(const GlyphBytes& glyphs);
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
  void paint_rows(const Cell* cells, int rows, int cols) override;
  void end_frame() override;
  void park_cursor();
  bool clear_when_blank(const Cell* cells, int rows, int cols);
  // ---- the side columns after the rows ----
  struct EdgePlan {
    Cell edge;
    bool in_set = false;  // the edge pass draws from the line-drawing set
    int rows = 0;         // how many rows have their edges left to the pass
  };
  EdgePlan plan_edges(const Cell* cells, int rows, int cols, std::uint8_t* deferred);
  bool has_edges_to_defer(int r, const Cell* row, int cols, Cell edge);
  int cost_of_pen(int from, int to) const;
  int cost_of_move(int from_row, int from_col, int row, int col);
  // ---- a run of cells ----
  void write_through_gap(int r, int col, const Cell* row);
  int erase_run(int r, int col, const Cell* row, int cols);
  void write_cell(int r, int col, const Cell* row, int cols);
  int repeat_cell(int r, int col, const Cell* row, int cols);
  // ---- the line-drawing set ----
  bool draws_in_set(int r, const Cell* row, int col, int cols);
  int gain_of_set(int r, const Cell* row, int col, int cols);
  int cost_of_switches() const;
  void enter_line_set();
  void leave_line_set();
  bool is_blank(Cell cell) const {
    return blank_[cell.ch] && looks_.of(cell.attr).shows_blank_as_background();
  }
  bool pen_shows_blank(Cell blank) const;
  // Erased and scrolled-in cells show the pen's background (with no other
  // attribute of it): where the entry has bce, and on a terminal without
  // colours, whose one background is the default that every erase gives.
  bool erases_take_pen() const { return strings_.bce || looks_.palette() == 0; }
  bool shows_right(int row, int col, Cell want);
  // ---- the cursor and the pen ----
  void move_cursor(int row, int col);
  bool move_to_next_row(int row, int col);
  int cost_of_address(int row, int col) const;
  int cost_along_row(int col) const;
  void set_pen(int attr);
  void forget_state();
  // ---- the strings ----
  void append_cup(int row, int col);
  void append_csr(int top, int bottom);
  void append_ech(int count);
  void append_glyph(std::uint8_t ch) { out_.append(glyph_[ch].bytes, glyph_[ch].length); }
  void flush_output();

  Looks looks_;
  TerminalStrings strings_;
  ByteSink& sink_;
  struct termios shell_modes_;  // the modes to give back
  struct termios own_modes_;    // the modes the kit reads keys in
  // The CP437 glyphs as the bytes sent outside the line-drawing set (UTF-8,
  // or under another character set the one ASCII byte that stands in), and
  // which of them are a blank. (Held in place, at most three bytes each: 256
  // strings would take 8 KB.)
  struct GlyphOut {
    char bytes[3] = {};
    std::uint8_t length = 0;
    std::size_t size() const { return length; }
  };
  GlyphOut glyph_[256];
  bool blank_[256] = {};
  // Each CP437 byte's byte in the terminal's line-drawing set; 0 where it has
  // none or the set is not to be used (no acsc, no switches, UTF-8 lines).
  char in_set_[256] = {};
  // Under a character set other than UTF-8 a line glyph the set draws always
  // goes through it: the ASCII that stands in for it elsewhere is another
  // glyph, not a dearer form of the same one.
  bool set_forced_ = false;
  std::string smacs_, rmacs_, enacs_;
  bool sgr0_leaves_set_ = false;  // sgr0 holds rmacs
  bool in_line_set_ = false;      // the terminal draws from the set now
  bool set_enabled_ = false;      // the set entered (enacs sent) since the screen was taken
  // Whether the terminal is in the set is not known: a frame was dropped,
  // maybe inside it, or (where the set is forced) the shell may have left
  // it switched on.
  bool set_unsure_ = false;
  bool edges_in_set_ = false;  // the edge pass's choice, while it runs
  std::string out_;            // what one present sends, written in one go
  int pen_ = -1;               // attribute the terminal's pen shows; -1 unknown
  int cursor_row_ = -1;        // -1: unknown
  int cursor_col_ = -1;        // -1: unknown (also past the last column)
  int region_top_ = -1;        // scrolling region set by us; -1: the whole screen
  int region_bottom_ = -1;
};

}  // namespace kit
