// The text-window kit: everything the viewer does to the screen, the keyboard,
// the mouse, the speaker and the clock goes through these procedures. The kit
// knows nothing of the viewer. It keeps the screen as PC text-mode cells
// (character byte, attribute byte) and hands that model to a Terminal backend
// (terminal.h) to present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

using Attr = std::uint8_t;      // PC text attribute: fg bits 0-3, bg 4-6, blink 7
using KeyWord = std::uint16_t;  // scan code in the high byte, character in the low

constexpr int kColumns = 80;  // the kit's screen is always 80 columns wide
constexpr int kKeyQueueSize = 129;

// ---- the numbers the kit's calls take, named once for both sides ----------
// Light grey on black: the start-up screen and every cell nothing has drawn.
constexpr Attr kPlainAttr = 7;
// open_window()'s frame style: a single line, the only one drawn here.
constexpr int kSingleLineFrame = 0;
// set_title()'s position: centred on the top border, the only one here.
constexpr int kTitleCentred = 2;
// scroll_text_area()'s direction: the contents move down (a line comes in at
// the top) or up (at the bottom).
constexpr int kScrollDown = 0;
constexpr int kScrollUp = 1;
// set_mouse_mode()'s mode that shows the pointer; other modes of a PC kit
// have no meaning on a terminal.
constexpr int kPointerShownMode = 3;
// define_text_pointer()'s kind: the software text pointer, the only kind a
// terminal can show.
constexpr int kSoftwarePointer = 0;

// ---- box glyphs (code page 437) ---------------------------------------------
// The single-line frame open_window() draws, and the tees a title puts at
// its ends to join it to the frame's line on either side.
constexpr std::uint8_t kBoxTopLeft = 0xDA;      // ┌
constexpr std::uint8_t kBoxHorizontal = 0xC4;   // ─
constexpr std::uint8_t kBoxTopRight = 0xBF;     // ┐
constexpr std::uint8_t kBoxVertical = 0xB3;     // │
constexpr std::uint8_t kBoxBottomLeft = 0xC0;   // └
constexpr std::uint8_t kBoxBottomRight = 0xD9;  // ┘
constexpr std::uint8_t kBoxRightTee = 0xB4;     // ┤, the line going on at its left
constexpr std::uint8_t kBoxLeftTee = 0xC3;      // ├, the line going on at its right

// The plain software pointer's masks: the cell under it keeps its character
// and has its colour bits inverted. start() defines it unless told otherwise.
constexpr std::uint16_t kPlainScreenMask = 0xFFFF;
constexpr std::uint16_t kPlainCursorMask = 0x7700;

// ---- start-up and ending ---------------------------------------------------

// Screen and cursor masks of the software mouse pointer that start() defines.
// Must be set before start(); defaults kPlainScreenMask / kPlainCursorMask.
void set_pointer_masks(std::uint16_t screen_mask, std::uint16_t cursor_mask);

// Kit start-up. Opens the terminal backend installed with use_terminal() (the
// set-up is refused as an unsupported terminal when none was installed) and
// builds the screen model: every cell a blank in kPlainAttr. When the set-up is refused it writes
// "\n", the message, "\a\n" to standard error and ends the program (status 255 or 254) through
// end_program() without touching the terminal.
void start();

// The screen's row count, known once start() has run (at most 255).
int screen_rows();

// ---- the ways the program ends ----------------------------------------------
// Every one of them but a crash leaves the terminal as the program found it:
// - end_program(status), the usual way (Esc, the right button, the key that
//   closes an error box, a refusal at start(), the answer to --help or
//   --version): the terminal given back whole, then ProgramExit thrown for
//   main() to return its status.
// - end_unless_memory_for(), too short of memory for that throw, before the
//   terminal is taken: the refusal on standard error and std::exit(254).
// - std::bad_alloc reaching main(): end_for_lack_of_memory() gives the
//   terminal back and main() returns 254.
// - an ending signal (SIGTERM, SIGINT, SIGHUP...) while the terminal is
//   open, found where the program waits for input or for the terminal to
//   take output, or at end_if_signalled(): the terminal given back without
//   waiting for it (the tty modes first, what it does not take dropped),
//   then the signal's default action raised, _exit(128 + signal) should it
//   not end the process, so that the parent sees the signal. Before start()
//   and once the terminal is given back, the default actions are untouched.
// - a crash (SIGSEGV, SIGABRT...): only what a signal handler may do, the
//   shell's tty modes and one write of the sequences that leave the screen,
//   both prepared when the terminal was taken; then the default action.
// - exit() from anywhere else while the terminal is open: the real
//   terminal's atexit handler gives it back first.

// Thrown by end_program() once the terminal has been given back. main()
// catches it and returns the status; tests catch it to read the status.
struct ProgramExit {
  int status;
};

// End the program: give the terminal back exactly as it was (leave the
// alternate screen, show the cursor, stop mouse reports, restore modes), then
// throw ProgramExit{status}.
[[noreturn]] void end_program(int status);

// When a signal that ends the program (SIGTERM, Ctrl-C, a hang-up...) has
// arrived: give the terminal back and end by that signal now. After a
// Ctrl-Z: suspend now, as the input loop would, and return once continued.
// Nothing otherwise. For long work that reads no input, at each of its steps.
void end_if_signalled();

// For work before start() that ends through end_program(): unless bytes of
// memory can be had now, the kit's refusal for lack of memory on standard
// error and the program ends here (status 254), the terminal untouched. So
// short of memory, the C++ runtime may have none for the exception that
// end_program() throws, and the throw would end the process with an abort.
void end_unless_memory_for(std::size_t bytes);

// Memory ran out (std::bad_alloc reached main): the terminal given back,
// the kit's refusal for lack of memory written to standard error; answers
// its exit status, 254.
int end_for_lack_of_memory();

// Text-cursor visibility. The terminal cursor is hidden while the kit runs in
// any case, so this does nothing; it stays because start-up hides the text
// cursor as one of its steps, and says so with this call.
void hide_text_cursor();

// ---- windows ---------------------------------------------------------------

// Open a framed window (absolute, inclusive screen coordinates). Frame style
// kSingleLineFrame is a single line. Saves the cells it covers, draws the frame in frame_attr,
// clears the interior to blanks in interior_attr, and makes it the active
// window. Returns false when it cannot be opened (nothing drawn).
bool open_window(int top, int left, int bottom, int right, int frame_style, Attr frame_attr,
                 Attr interior_attr);

// Write a title (CP437 bytes) on the active window's top border. Position
// kTitleCentred centres it: a title of n bytes starts at column (left + right + 1) / 2 - n / 2
// when n <= inner width - 2, else at left + 1 cut to the inner width. The rest
// of the top border is redrawn as plain frame.
void set_title(std::string_view text, int position, Attr attr);

// Shadow of the active window: when on, the two columns right of the window
// (rows top + 1 .. bottom + 1) and the row below it (columns left + 2 ..
// right + 2) keep their characters and take attr; closing puts their former
// attributes back. Cells off the screen are ignored.
void set_shadow(bool on, Attr attr);

// Close the active window: every cell it or its shadow covered shows again
// what it showed before it was opened. The previous window becomes active.
void close_window();

// Print bytes (CP437; no control character is interpreted, 0x00 is a blank)
// into consecutive cells from (row, col), absolute screen coordinates, in
// attr. Clipped to the screen, not to any window.
void print_at(int row, int col, Attr attr, std::string_view text);

// Scroll the active window's text area (the interior) by count rows;
// direction kScrollDown moves the contents down, kScrollUp up. Vacated rows
// become blanks in the window's interior attribute. The frame and the title
// are untouched.
void scroll_text_area(int count, int direction);

// ---- keyboard --------------------------------------------------------------
// The two wait_for_ polls first present the model if it changed. When
// nothing waits (no typed key, no queued key) and nothing is due, they sleep
// until input (a key, a mouse report) or a signal arrives, with no timeout,
// so a loop that polls with them never wakes up while idle. Due is only what
// has a time of its own: the rest of a begun key sequence (25 ms for a lone
// Esc, 1 s for the rest of a sequence), and, for a program that reads the
// mouse (read_mouse() called since the previous poll), a held button's next
// reading or wheel steps; then they wait only until that is due. Either way
// they answer whether a key waits now, so they are called in a loop.

// Whether a typed key waits, after the wait above; the key is not removed.
// For a program that reads the mouse, a key typed after a press or a wheel
// step waits until read_mouse() has given that.
bool wait_for_typed_key();

// Keys pushed with push_key() and not yet read: only looks, never waits.
int queued_key_count();

// The next key: pushed keys before typed keys. Called only when a key waits.
KeyWord read_key();

// Push a key into the key queue; false (key dropped) when the queue is full.
bool push_key(KeyWord key);

// Whether a typed key or a queued key waits, after the wait above; mouse
// reports do not count.
bool wait_for_input();

// Read and drop every waiting key, and empty the key queue (presses and
// wheel steps not yet read too).
void discard_input();

// ---- mouse -----------------------------------------------------------------
// The terminal counts as having a mouse from its first mouse report on; until
// then read_mouse() gives row 0, column 0, no buttons, and the pointer
// procedures do nothing and draw nothing.

struct MouseState {
  std::uint8_t row = 0;      // text row under the pointer
  std::uint8_t column = 0;   // text column under the pointer
  std::uint8_t buttons = 0;  // kLeftButton | kRightButton | kMiddleButton
};

// MouseState's button bits, as a PC mouse driver numbers them.
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kRightButton = 2;
constexpr std::uint8_t kMiddleButton = 4;

// Read the mouse: the pointer's cell and the buttons held now. Each press is
// one reading of its own, at its cell, with the buttons then down, even when
// its release has already arrived or more presses came with it; presses,
// wheel steps and typed keys that came together are given in their order.
// While a button is held, at most one reading per clock tick is new. Wheel
// steps are pushed into the key queue here, three Up or Down keys a step, in
// order: a program that never reads the mouse never gets them. The mouse
// lives on the kit's screen (rows 0 to rows - 1, columns 0 to 79): a report
// outside it leaves the pointer where it was and presses nothing, though a
// release there still releases.
MouseState read_mouse();

// Move the pointer to a cell (it stays invisible until kPointerShownMode).
void place_pointer(int row, int column);

// Mouse mode kPointerShownMode shows the pointer; the pointer then stays
// visible across all of the kit's drawing. Other modes have no use here.
void set_mouse_mode(int mode);

// Define the software text pointer: the cell under it is shown as
// (cell AND screen_mask) XOR cursor_mask, character in the low byte, attribute
// in the high byte. Kind kSoftwarePointer is the software pointer. Shows a
// hidden pointer.
void define_text_pointer(int kind, std::uint16_t screen_mask, std::uint16_t cursor_mask);

// Hide the pointer; it no longer shows on the screen.
void hide_pointer();

// ---- sound and clock -------------------------------------------------------

// Sound a tone (the terminal bell), then wait `ticks` clock ticks before
// anything else is drawn. The divisor only matters to a PC speaker.
void beep(int divisor, int ticks);

// Present the model, then return after the tick count (18.2065 a second,
// monotonic) has changed n times; at once where keys, presses, wheel steps
// or the start of a key sequence taken in wait to be read.
void wait_ticks(int n);

}  // namespace kit
