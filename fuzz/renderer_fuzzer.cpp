// libFuzzer target: the direct renderer against libvterm, as the unit suite
// runs it on fixed seeds (tests/emulated_frames.h), with every choice of
// entry, size, frame and scroll hint taken from the fuzzer's bytes. A frame
// the emulator does not show as wanted ends the run with both screens and
// the frame's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emulated_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The line-drawing set as the entries ask, whatever the environment says.
  static const bool kSetAsAsked = unsetenv("NCURSES_NO_UTF8_ACS") == 0;
  (void)kSetAsAsked;
  constexpr int kMostFrames = 64;
  emulated::Choices choices(data, size);
  const std::string wrong = emulated::run_session(choices, kMostFrames);
  if (!wrong.empty()) {
    std::fprintf(stderr, "renderer_fuzzer: %s\n", wrong.c_str());
    std::abort();
  }
  return 0;
}
