// The monotonic clock the real terminal keeps its time by: the kit's ticks,
// the waits for the rest of a key sequence, the held button's pace. Nothing
// here talks to the terminal library.
#pragma once

#include <cstdint>

namespace kit {

std::int64_t read_monotonic_us();
// Returns after us microseconds of the monotonic clock, whatever signals
// arrive meanwhile.
void sleep_monotonic_us(std::int64_t us);

}  // namespace kit
