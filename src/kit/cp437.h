// Code page 437: the byte-to-glyph table of a PC text screen.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The Unicode glyph shown for a cell byte (never a control character).
char32_t glyph_of(std::uint8_t byte);

// Append the UTF-8 form of that glyph.
void append_utf8(std::string& out, std::uint8_t byte);

}  // namespace kit
