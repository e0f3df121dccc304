/*
 * Builds test text from the line number alone, as separate lines, and joins such lines into file
 * content.
 */
#include "numbered_lines.h"

#include <cstdio>

namespace testfiles {

std::vector<std::string> make_numbered_lines(int count, int digits) {
  static const char* const kWords[] = {"alpha", "bravo",   "charlie", "delta",
                                       "echo",  "foxtrot", "golf"};
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    char head[24];
    // Holds 23 characters, so a number padded beyond 18 digits is cut short.
    std::snprintf(head, sizeof head, "Line %0*d", digits, i);
    std::string line = head;
    for (int w = 0; w < i % 7 + 1; ++w) {
      line += ' ';
      line += kWords[(i + w) % 7];
    }
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace testfiles
