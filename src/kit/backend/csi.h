// The one form of the ANSI control sequences the direct renderer formats
// itself: ESC [, one or two decimal parameters, the final byte. (Where a
// terminal's strings are not these forms, terminfo formats them.)
#pragma once

#include <charconv>
#include <string>

namespace kit {

inline void append_number(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// ESC [ a final
inline void append_csi(std::string& out, int a, char final_byte) {
  out += "\x1b[";
  append_number(out, a);
  out += final_byte;
}

// ESC [ a ; b final
inline void append_csi(std::string& out, int a, int b, char final_byte) {
  out += "\x1b[";
  append_number(out, a);
  out += ';';
  append_number(out, b);
  out += final_byte;
}

// The digits of n, one of the kit's rows or columns (1 to 255).
inline int count_digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// How many bytes ESC [ n final takes.
inline int csi_length(int n) { return 3 + count_digits(n); }

}  // namespace kit
