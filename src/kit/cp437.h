// Code page 437: the byte-to-glyph table of a PC text screen.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The Unicode glyph shown for a cell byte (never a control character).
char32_t glyph_of(std::uint8_t byte);

// Append the UTF-8 form of that glyph.
void append_utf8(std::string& out, std::uint8_t byte);

// For a line glyph (single, double or mixed lines, 0xB3-0xDA), the byte of
// the single-line glyph of the same shape (0xCD, a double horizontal line,
// gives 0xC4, the single one); 0 for any other byte.
std::uint8_t find_single_line(std::uint8_t byte);

// The byte's stand-in where only printable ASCII may be sent: printable
// ASCII as it is, blanks as blanks, line glyphs as '-', '|' or '+' by their
// shape, every other glyph as '?'.
char find_ascii_stand_in(std::uint8_t byte);

}  // namespace kit
