// The tty below the terminal library: its size, the locale the glyphs go out
// in, the modes the kit reads keys in when it drives the terminal itself,
// and the monotonic clock. Nothing here talks to
// the terminal library.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

// The terminal's size now; false when the system does not know it.
bool query_size(int* rows, int* cols);

// ncursesw shows the CP437 glyphs only under a UTF-8 locale. The user's own
// locale comes first; when it is not UTF-8, C.UTF-8 (always there on glibc).
void select_utf8_locale();

// A terminal string without its padding ("$<5>", "$<2*/>"): delays that
// tputs() would turn into pauses or pad bytes, which no terminal of today
// needs and which must never reach it as text. "" for nullptr.
std::string unpad(const char* s);

// The shell's modes as cbreak(), noecho() and nonl() leave them, plus no
// flow control: keys one by one, not echoed, CR as CR, Ctrl-S and Ctrl-Q as
// keys, signals still raised by Ctrl-C and Ctrl-Z.
struct termios make_direct_modes(const struct termios& shell);

// ---- the monotonic clock ----
std::int64_t read_monotonic_us();
void sleep_monotonic_us(std::int64_t us);

}  // namespace kit
