// The bytes each cell goes out as, decided once when the terminal opens.
#include "kit/backend/glyph_bytes.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/cp437.h"

namespace kit {

// ---- the locale --------------------------------------------------------------

namespace {

// The name the character classes are taken from, as the C library takes it:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty; null
// when none is.
const char* find_ctype_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// The name says UTF-8: "UTF-8" or "utf8" anywhere in it, in any case, as
// terminal multiplexers read it ("en_US.UTF-8", "de_DE.utf8").
bool says_utf8(const char* name) {
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c) {
    lower += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool has_utf8_codeset() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace

// An installed locale goes by its own code set. One named but not installed
// (ssh passes the client's LANG on to a server that lacks it) leaves the C
// locale, whose ASCII would show a terminal that decodes UTF-8 perfectly
// well a screen of '?'; there the name decides, as terminal multiplexers
// decide it. The character classes are then C.UTF-8's: ncurses writes wide
// characters through the C library, which must make UTF-8 of them too, and
// without it the screen stays ASCII as under C.
bool adopt_environment_locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return has_utf8_codeset();
  const char* name = find_ctype_name();
  if (name == nullptr || !says_utf8(name)) return false;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && has_utf8_codeset();
}

// ---- the bytes of each glyph ---------------------------------------------------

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
