// The bytes each cell goes out as, decided once when the terminal opens.
#include "kit/backend/glyph_bytes.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "kit/cp437.h"

namespace kit {

bool take_locale_charset() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

GlyphBytes::GlyphBytes(bool utf8, const LineDrawing& set) : utf8_(utf8), set_(set) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (utf8_) {
      append_utf8(bytes_[b], byte);
      continue;
    }
    const std::uint8_t single = find_single_line(byte);
    const char32_t glyph = single != 0 ? glyph_of(single) : U'\0';
    const char drawn = single != 0 ? set_.find_byte(glyph) : '\0';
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
