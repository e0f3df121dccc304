// The direct renderer against an emulator on random entries and frames
// (emulated_frames.h): every frame must show on libvterm as the frame wants
// it, glyphs and colours. Fixed seeds, so that a failure comes again; it
// names the seed and the frame, and shows both screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "emulated_frames.h"

namespace {

TEST(RendererInEmulator, RandomFramesShowAsWanted) {
  unsetenv("NCURSES_NO_UTF8_ACS");  // the line-drawing set as entries ask
  constexpr int kSessions = 400;
  constexpr int kFramesEach = 25;
  for (int seed = 1; seed <= kSessions; ++seed) {
    emulated::Choices choices(static_cast<std::uint64_t>(seed));
    const std::string wrong = emulated::run_session(choices, kFramesEach);
    ASSERT_TRUE(wrong.empty()) << "seed " << seed << ": " << wrong;
  }
}

}  // namespace
