// The monotonic clock.
#include "kit/backend/monotonic_clock.h"

#include <cerrno>
#include <ctime>

namespace kit {

std::int64_t read_monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void sleep_monotonic_us(std::int64_t us) {
  if (us <= 0) return;
  const std::int64_t until = read_monotonic_us() + us;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(until / 1000000);
  // An end at 2500000 us becomes 2 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>((until % 1000000) * 1000);
  // The end is absolute, so a wait interrupted by a signal resumes towards the same moment instead
  // of starting the interval again.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace kit
