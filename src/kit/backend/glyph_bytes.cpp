// The bytes each cell goes out as, decided once when the terminal opens.
#include "kit/backend/glyph_bytes.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "kit/cp437.h"

namespace kit {

bool adopt_environment_locale() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// An entry that says its terminal draws lines only as UTF-8 while it decodes
// UTF-8 (U8#1: the Linux console, which decodes UTF-8 unless told otherwise,
// whatever the locale, and then ignores the shift into the set) gets the
// ASCII lines: under a locale that is not UTF-8 nothing tells whether the
// terminal decodes UTF-8, and where it does the set's letters would show as
// letters.
GlyphBytes::GlyphBytes(bool utf8, const LineDrawing& set) : utf8_(utf8), set_(set) {
  const bool set_usable = !set_.utf8_lines;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (utf8_) {
      append_utf8(bytes_[b], byte);
      continue;
    }
    const std::uint8_t single = find_single_line(byte);
    const char32_t glyph = single != 0 ? glyph_of(single) : U'\0';
    const char drawn = single != 0 && set_usable ? set_.find_byte(glyph) : '\0';
    if (drawn == '\0') {
      bytes_[b] = std::string(1, find_ascii_stand_in(byte));
      continue;
    }
    bytes_[b] = std::string(1, drawn);
    for (const LineGlyph& line : kLineGlyphs) {
      if (line.glyph == glyph) letters_[b] = line.letter;
    }
    uses_line_set_ = true;
  }
}

}  // namespace kit
