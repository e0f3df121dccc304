// The display: lines of the file window turned into rows of the screen, whole
// pages and one-line scrolls that paint only the row that comes into view.
#pragma once

#include <cstdint>

#include "kit/kit.h"

constexpr int LINE_WIDTH = 78;  // text columns 1 to 78 of the frame window
constexpr int LINE_AREA = 100;  // room in raw_line and shown_line

// The line being shown: its first 78 bytes as read, and as shown with its
// tabs expanded; both blank-padded to 78 and zero-terminated at 78. Global,
// beside the view record, as the display's two line areas: fetch_line
// answers shown_line itself, valid until its next call, and the copies of
// line_copy.h and expand_tabs fill both in place, so that a row needs no
// buffer of its own and no page is kept anywhere.
extern char raw_line[LINE_AREA];
extern char shown_line[LINE_AREA];

// The attribute every text row is painted in; start-up sets it from the
// command line. The painter owns it so that it needs nothing from start-up.
constexpr std::uint16_t DEFAULT_TEXT_COLOUR = 15;  // bright white on black
extern std::uint16_t text_colour;

// The colours are words; the kit is handed their low byte, the PC attribute.
inline kit::Attr attr_of(std::uint16_t colour) { return static_cast<kit::Attr>(colour & 0xFF); }

// The display's globals as the program starts, for tests.
void reset_display_for_tests();

const char* fetch_line();
void expand_tabs();
void paint_page();
// paint_page even where no data follows the cursor: rows that showed bytes
// of a file since cut short are blanked.
void repaint_page();
// The first page, from the head block the window holds: painted from the
// file's start (every row, so none keeps bytes of a file since cut short),
// then where it ended and whether it took in all of the file settled, and
// the cursor put just past the file's first line. Start-up shows the file
// with it, and so does a key that finds the file changed under its page.
void paint_first_page();
void line_up();
int line_down();
