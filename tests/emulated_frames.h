// The direct renderer held against an emulator: random terminal entries
// (with and without rep, bce, ech, a scrolling region, a clear, a return,
// the line-drawing set in its kinds, UTF-8 or not, 0, 8 or 16 of 256
// colours), random frames and scroll hints presented one after the other,
// the bytes fed to libvterm, and after each frame the emulator's cells held
// against the frame: glyphs, attributes and colours as the frame's looks
// say they show, and where the cursor cannot be hidden, its cell. The unit
// suite runs it on fixed seeds, the fuzz target on libFuzzer's bytes.
//
// libvterm wraps as xterm does (the newline glitch): only such entries are
// made, as the renderer drives no other kind. It erases with the pen's
// background, as bce has it; for entries without bce an erased cell is
// taken to show the default colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace emulated {

// The source of every choice: a fixed seed's pseudo-random numbers, or a
// fuzzer's bytes (0 once they run out).
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : state_(seed * 2 + 1) {}
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // A number from 0 to n-1.
  int below(int n);
  bool one_in(int n) { return below(n) == 0; }
  // The fuzzer's bytes are all used: what follows is all zeros.
  bool ran_out() const { return data_ != nullptr && used_ >= size_; }

 private:
  std::uint32_t next();
  std::uint64_t state_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

// One session: an entry and a terminal size chosen, then up to `frames`
// frames, each checked against the emulator. "" when every frame came out
// right; else the entry, the frame's number, both screens and the first
// wrong cell.
std::string run_session(Choices& choices, int frames);

}  // namespace emulated
