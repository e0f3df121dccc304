// The test files: made once from a fixed seed of words so every run, here or
// elsewhere, reads the same lines, and their first and last lines read back
// to check that a viewer's Home and End really got there.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench.h"

namespace bench {
namespace {

// Lines of 1 to 12 random words from a fixed seed, so every file of the same
// line ending starts with the same lines and a run is the same everywhere.
class WordStream {
 public:
  void next_line(std::string& line, const char* ending) {
    // Words of the trade, 1 to 8 letters: lines of everyday lengths. Static:
    // one table for every stream.
    static const char* const kWords[] = {
        "the",    "of",       "and",    "viewer", "window", "line",   "page", "file",
        "screen", "terminal", "byte",   "scroll", "a",      "to",     "in",   "is",
        "offset", "buffer",   "cursor", "frame",  "title",  "colour", "key",  "mouse",
        "end",    "start",    "slide",  "half",   "block",  "tail",   "head", "readable"};
    line.clear();
    const int words = 1 + static_cast<int>(next() % 12);
    for (int w = 0; w < words; ++w) {
      if (w > 0) line += ' ';
      line += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    }
    line += ending;
  }

 private:
  std::uint64_t next() {  // xorshift64*: fast and the same everywhere
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

std::string strip_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

}  // namespace

// Make the file unless one of that size is already there; written under a
// temporary name first so an interrupted run leaves no short file behind.
// The last line is cut to fit and still ends in the file's line end.
bool make_file(const std::string& path, std::int64_t size, bool crlf) {
  struct stat st = {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return true;
  std::fprintf(stderr, "making %s (%lld bytes)...\n", path.c_str(), static_cast<long long>(size));
  const std::string temp = path + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  const char* ending = crlf ? "\r\n" : "\n";
  const std::size_t ending_size = crlf ? 2 : 1;
  WordStream words;
  std::string buffer;
  std::string line;
  std::int64_t written = 0;
  while (written < size) {
    words.next_line(line, ending);
    const std::int64_t left = size - written;
    if (static_cast<std::int64_t>(line.size()) > left) {
      line.resize(static_cast<std::size_t>(left));
      if (line.size() >= ending_size) {
        line.replace(line.size() - ending_size, ending_size, ending);
      } else {
        line.back() = '\n';
      }
    }
    buffer += line;
    written += static_cast<std::int64_t>(line.size());
    if (buffer.size() >= (std::size_t{4} << 20) || written == size) {
      if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
        std::fclose(out);
        return false;
      }
      buffer.clear();
    }
  }
  if (std::fclose(out) != 0) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The first and last lines, to check that Home and End really got there.
void read_end_lines(const std::string& path, TestFile& f) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  f.first_line = strip_line_end(first);
  const std::int64_t tail = std::min<std::int64_t>(f.size, 4096);
  in.clear();
  in.seekg(f.size - tail);
  std::string block(static_cast<std::size_t>(tail), '\0');
  in.read(block.data(), tail);
  block = strip_line_end(block);
  const std::size_t cut = block.rfind('\n');
  f.last_line = cut == std::string::npos ? block : block.substr(cut + 1);
  f.last_line = strip_line_end(f.last_line);
}

}  // namespace bench
