// The tty below the terminal library: its size, the locale the glyphs go out
// in, bytes sent straight to it, the modes the kit reads keys in when it
// drives the terminal bare, and whether memory is left. Nothing here talks to
// the terminal library.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

namespace kit {

// The terminal's size now; false when the system does not know it.
bool query_size(int* rows, int* cols);

// ncursesw shows the CP437 glyphs only under a UTF-8 locale. The user's own
// locale comes first; when it is not UTF-8, C.UTF-8 (always there on glibc).
void select_utf8_locale();

// Whether bytes more of memory can be had now: they are asked of the
// allocator and given back at once (a real request, which no compiler
// drops; the heap it grew for them stays for what follows). Asked before
// work that cannot fail cleanly when memory runs out.
bool has_headroom(std::size_t bytes);

// A sequence written to fd 1 now, whole (nothing for nullptr).
void send(const char* sequence);

// A terminal string without its padding ("$<5>", "$<2*/>"): delays that
// tputs() would turn into pauses or pad bytes, which no terminal of today
// needs and which must never reach it as text. "" for nullptr.
std::string unpad(const char* s);

// The shell's modes as cbreak(), noecho() and nonl() leave them, plus no
// flow control: keys one by one, not echoed, CR as CR, Ctrl-S and Ctrl-Q as
// keys, signals still raised by Ctrl-C and Ctrl-Z.
struct termios make_bare_modes(const struct termios& shell);

}  // namespace kit
