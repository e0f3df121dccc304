// Drives the real terminal (with whichever renderer its entry chooses) on its
// own, without the kit or the viewer, so the end-to-end tests can see what it
// does with cells the viewer never shows: every attribute byte, every glyph.
// Presents one frame, then waits for 'q'.
//
//   lookat_terminal_probe attributes   attribute a at row a / 16, columns
//                                      (a % 16) * 5 .. + 3, as "Ab#~"
//   lookat_terminal_probe glyphs       byte b at row b / 32, column b % 32,
//                                      in light grey on black
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/backend/real_terminal.h"

int main(int argc, char** argv) {
  if (argc != 2 ||
      (std::strcmp(argv[1], "attributes") != 0 && std::strcmp(argv[1], "glyphs") != 0)) {
    std::fprintf(stderr, "usage: %s attributes|glyphs\n", argv[0]);
    return 2;
  }
  const bool attributes = std::strcmp(argv[1], "attributes") == 0;

  kit::RealTerminal terminal;
  const kit::Refusal refusal = terminal.open();
  if (refusal.status != 0) {
    std::fprintf(stderr, "%s\n", refusal.message);
    return refusal.status;
  }
  const int rows = terminal.rows();
  std::vector<kit::Cell> cells(static_cast<std::size_t>(rows) * 80);
  for (int i = 0; i < 256; ++i) {
    const int row = attributes ? i / 16 : i / 32;
    if (row >= rows) break;
    if (attributes) {
      const char text[] = "Ab#~";
      for (int k = 0; k < 4; ++k) {
        kit::Cell& c = cells[row * 80 + (i % 16) * 5 + k];
        c.ch = static_cast<std::uint8_t>(text[k]);
        c.attr = static_cast<std::uint8_t>(i);
      }
    } else {
      cells[row * 80 + i % 32].ch = static_cast<std::uint8_t>(i);
    }
  }
  kit::Frame frame;
  frame.rows = rows;
  frame.cells = cells.data();
  terminal.present(frame);

  for (;;) {
    std::uint8_t input[64];
    const std::size_t n = terminal.read_input(input, sizeof input, 1000);
    if (std::memchr(input, 'q', n) != nullptr) break;
  }
  terminal.close();
  return 0;
}
