// Text the suites build and show: a piece repeated, a code point as UTF-8,
// and bytes written as
// text that a failure message, or a recording kept in the source tree, can
// show. One form for all, so a recording and a failure read alike.
#pragma once

#include <cstdio>
#include <string>

namespace byte_text {

inline std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A code point as UTF-8, appended.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// How escaped bytes are laid out: on one line, or with a line break before
// every ESC and at the end, so that each sequence stands on a line of its
// own and a diff shows sequences.
enum class Layout { kOneLine, kLinePerSequence };

// Printable ASCII as it is, ESC as \e, the backslash doubled, every other
// byte as \xNN.
inline std::string escape_bytes(const std::string& bytes, Layout layout = Layout::kOneLine) {
  const bool break_lines = layout == Layout::kLinePerSequence;
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0x1b) {
      if (break_lines && !out.empty() && out.back() != '\n') out += '\n';
      out += "\\e";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7f) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  if (break_lines && !out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace byte_text
