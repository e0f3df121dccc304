// The lines of the numbered test file most tests view: "Line 001 ..." with a
// few words after, so that lines differ in length and content. Shared by the
// suites that run the real binary.
#pragma once

#include <string>
#include <vector>

namespace testfiles {

// Lines numbered from 1 in at least `digits` digits, the same every run.
std::vector<std::string> make_numbered_lines(int count, int digits = 3);
std::string join_lines(const std::vector<std::string>& lines);  // LF after each

}  // namespace testfiles
