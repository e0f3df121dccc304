// The PC's clock tick on the backend's monotonic clock, tick waits and the
// beep.
#include "kit/internal.h"

namespace kit {

namespace detail {

// ---- ticks -------------------------------------------------------------------

namespace {

// 18.2065 ticks a second: ticks = us * kTicksPer / kMicrosPer, in integers
// (split so that the products never overflow).
constexpr std::int64_t kTicksPer = 182065;
constexpr std::int64_t kMicrosPer = 10000000000;

}  // namespace

std::int64_t start_of_tick(std::int64_t tick) {
  const std::int64_t q = tick / kTicksPer;
  const std::int64_t r = tick % kTicksPer;
  return q * kMicrosPer + (r * kMicrosPer + kTicksPer - 1) / kTicksPer;
}

std::int64_t tick_of(std::int64_t us) {
  const std::int64_t q = us / kMicrosPer;
  const std::int64_t r = us % kMicrosPer;
  return q * kTicksPer + r * kTicksPer / kMicrosPer;
}

std::int64_t current_tick() { return tick_of(terminal().now_us()); }

void sleep_until_tick(std::int64_t target) {
  Terminal& t = terminal();
  for (;;) {
    const std::int64_t now = t.now_us();
    if (tick_of(now) >= target) return;
    t.sleep_us(start_of_tick(target) - now);
  }
}

}  // namespace detail

// ---- waits and sound -----------------------------------------------------------

// A wait paces what the program does of its own accord (a held button's
// pages); it does not hold back input already taken in. Clicks that came
// in together would each add their wait, and a key behind a burst of them
// would wait seconds for its turn.
void wait_ticks(int n) {
  if (!detail::state().started) return;
  detail::present_if_changed();
  if (n <= 0 || detail::holds_input()) return;
  detail::sleep_until_tick(detail::current_tick() + n);
}

// The divisor sets a PC speaker's pitch; a terminal bell has one sound.
void beep(int /*divisor*/, int ticks) {
  if (!detail::state().started) return;
  detail::present_if_changed();
  detail::terminal().ring_bell();
  if (ticks > 0) detail::sleep_until_tick(detail::current_tick() + ticks);
}

}  // namespace kit
