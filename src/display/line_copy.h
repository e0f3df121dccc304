// Copying a line's bytes into raw_line and shown_line a word or a vector at
// a time, with the tab test riding along: the painter's inner loop, kept
// apart so that the painter's own procedures read on their own. Inline, as
// fetch_line calls these for every line it reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "display/display.h"

namespace line_copy {

constexpr char TAB = 9;

// Nonzero when a byte of the word is a tab: a byte of w ^ 0x09..09 is zero
// exactly where a tab is, and (v - 0x01..01) & ~v & 0x80..80 is nonzero
// exactly when some byte of v is zero.
template <typename Word>
inline Word find_tab_bits(Word w) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
  constexpr Word kHighs = static_cast<Word>(0x8080808080808080ULL);
  const Word v = w ^ static_cast<Word>(kOnes * TAB);
  return (v - kOnes) & ~v & kHighs;
}

// Copy one word of text to both lines; nonzero when it held a tab.
template <typename Word>
inline Word copy_word(int at, const std::uint8_t* from) {
  Word w;
  std::memcpy(&w, from, sizeof w);
  std::memcpy(raw_line + at, &w, sizeof w);
  std::memcpy(shown_line + at, &w, sizeof w);
  return find_tab_bits(w);
}

// Copy n bytes of text into raw_line and shown_line from column at: whole
// 8-byte words, the rest as one word that overlaps the last, never reading a
// byte past from + n. Answers whether a tab was among them. Lines are short:
// words in registers beat a string instruction's start-up cost, and the tab
// test rides along instead of reading the line again.
inline bool copy_text(int at, const std::uint8_t* from, int n) {
  std::uint64_t tabs = 0;
  if (n >= 8) {
    int i = 0;
    for (; i + 8 <= n; i += 8) tabs |= copy_word<std::uint64_t>(at + i, from + i);
    if (i < n) tabs |= copy_word<std::uint64_t>(at + n - 8, from + n - 8);
  } else if (n >= 4) {
    tabs |= copy_word<std::uint32_t>(at, from);
    tabs |= copy_word<std::uint32_t>(at + n - 4, from + n - 4);
  } else {
    for (int i = 0; i < n; ++i) {
      raw_line[at + i] = shown_line[at + i] = static_cast<char>(from[i]);
      tabs |= from[i] == TAB;
    }
  }
  return tabs != 0;
}

// Sixteen bytes as the compiler's vector type (GCC and Clang): one
// instruction each for the loads, compares, blends and stores below.
typedef std::uint8_t Block __attribute__((vector_size(16)));
constexpr int kHeadBytes = 80;  // five blocks cover the 78 columns

// The common case of a line's first piece, read from where kHeadBytes bytes
// lie inside the window: its first n bytes (n <= LINE_WIDTH) into both lines
// from column 0 and blanks after them, in five fixed steps with no branch on
// n. Bytes past n are read but never used. Answers whether a tab was among
// the n.
inline bool copy_head(const std::uint8_t* from, int n) {
  const Block lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Block blanks = Block{} + static_cast<std::uint8_t>(' ');
  const Block tab_bytes = Block{} + static_cast<std::uint8_t>(TAB);
  const Block limit = Block{} + static_cast<std::uint8_t>(n);
  Block found = {};
  for (int k = 0; k < kHeadBytes; k += 16) {
    Block v;
    std::memcpy(&v, from + k, sizeof v);
    const Block keep = reinterpret_cast<Block>(lanes + static_cast<std::uint8_t>(k) < limit);
    v = (v & keep) | (blanks & ~keep);
    found |= reinterpret_cast<Block>(v == tab_bytes);
    std::memcpy(raw_line + k, &v, sizeof v);
    std::memcpy(shown_line + k, &v, sizeof v);
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

inline void blank_lines() {
  std::memset(raw_line, ' ', LINE_WIDTH);
  std::memset(shown_line, ' ', LINE_WIDTH);
}

// A line's first n bytes from `from` into both lines from column 0, the rest
// of them blank; room is how many bytes may be read from `from` on (the rest
// of the window's data). Answers whether a tab was among the n.
inline bool copy_first_piece(const std::uint8_t* from, int room, int n) {
  if (room >= kHeadBytes) return copy_head(from, n);
  blank_lines();
  return copy_text(0, from, n);
}

}  // namespace line_copy
