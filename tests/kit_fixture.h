// What the kit's tests share: a kit started on a fresh fake terminal, and
// ways to write expected screens as text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_text.h"
#include "kit/fake/fake_terminal.h"
#include "kit/for_tests.h"
#include "kit/kit.h"

namespace kit_test {

// ---- the started kit -------------------------------------------------------------

class KitFixture : public ::testing::Test {
 protected:
  explicit KitFixture(int rows = 8) : term(rows, 80) {}

  void SetUp() override {
    kit::reset_for_tests();
    kit::use_terminal(&term);
    kit::start();
  }
  void TearDown() override {
    kit::reset_for_tests();
    kit::use_terminal(nullptr);
  }

  // Present what the kit holds, so the fake terminal shows it.
  static void show() { kit::wait_ticks(0); }

  kit::FakeTerminal term;
};

// ---- expected screens -----------------------------------------------------------

// ESC followed by the rest of a sequence (a literal "\x1b" would swallow a
// following hex digit).
inline std::string esc(const std::string& rest) { return "\x1b" + rest; }

using byte_text::repeat;

// Glyphs in a UTF-8 text.
inline int glyph_count(const std::string& utf8) {
  int n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A row of the screen: the text, blank up to 80 glyphs.
inline std::string row(const std::string& utf8) {
  return utf8 + std::string(std::size_t(std::max(0, 80 - glyph_count(utf8))), ' ');
}

// Whole rows joined the way FakeTerminal::screen_text() joins them.
inline std::string screen_of(const std::vector<std::string>& rows) {
  std::string s;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) s += '\n';
    s += row(rows[i]);
  }
  return s;
}

// The attributes of the shown screen, two hex digits a cell, a line a row.
inline std::string attr_text(const kit::FakeTerminal& term) {
  std::string s;
  const std::vector<kit::Cell>& cells = term.screen();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0 && i % 80 == 0) s += '\n';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", cells[i].attr);
    s += hex;
  }
  return s;
}

// The clock tick of a virtual time, by the PC's 18.2065 ticks a second.
inline std::int64_t tick_at(std::int64_t us) {
  return static_cast<std::int64_t>(std::floor(double(us) * 18.2065 / 1e6));
}

}  // namespace kit_test
