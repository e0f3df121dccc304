// What each cell byte goes out as, by the locale's character set: under
// UTF-8 its code page 437 glyph in UTF-8; under any other set one byte of
// printable ASCII, or a line of the terminal's own line-drawing set. A
// terminal that does not decode UTF-8 may take a byte from 0x80 to 0x9F for
// a C1 control (0x9B is CSI, the last byte of U+255B in UTF-8), and the
// file's own bytes after it would make a sequence of it: under a locale that
// is not UTF-8 no byte above 0x7E of a cell is ever sent.
#pragma once

#include <cstdint>
#include <string>

#include "kit/backend/terminfo.h"

namespace kit {

// The process's character classes set from the environment (LC_ALL,
// LC_CTYPE, LANG), as terminal programs take them; true when its character
// set is UTF-8, or, where the locale named is not installed, when its name
// says UTF-8.
bool adopt_environment_locale();

class GlyphBytes {
 public:
  // Under UTF-8 every glyph as it is; otherwise the line glyphs through the
  // set where it has them and may be used (double and mixed lines as single
  // ones of the same shape), else as '-', '|' and '+', every other glyph
  // outside printable ASCII as '?'.
  GlyphBytes(bool utf8, const LineDrawing& set);

  bool is_utf8() const { return utf8_; }
  // The bytes a cell's character goes out as.
  const std::string& of(std::uint8_t ch) const { return bytes_[ch]; }
  // It goes out in the line-drawing set, between smacs and rmacs.
  bool in_line_set(std::uint8_t ch) const { return letters_[ch] != '\0'; }
  // Its letter in acsc (the terminal library's name for it), '\0' where it
  // goes out as plain ASCII or UTF-8.
  char find_letter(std::uint8_t ch) const { return letters_[ch]; }
  // Some cell goes out in the set: the switches are used.
  bool uses_line_set() const { return uses_line_set_; }
  const LineDrawing& line_drawing() const { return set_; }

 private:
  bool utf8_;
  bool uses_line_set_ = false;
  LineDrawing set_;
  std::string bytes_[256];
  char letters_[256] = {};
};

}  // namespace kit
