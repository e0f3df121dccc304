// The tty below the terminal library: the ioctl, the locale, termios, the
// clock.
#include "kit/backend/tty.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <cstdlib>
#include <cstring>

namespace kit {

bool query_size(int* rows, int* cols) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

void select_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

std::string unpad(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

struct termios make_direct_modes(const struct termios& shell) {
  struct termios own = shell;
  own.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  own.c_lflag |= ISIG;
  own.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  own.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  own.c_cc[VMIN] = 1;
  own.c_cc[VTIME] = 0;
  return own;
}

// ---- the monotonic clock -----------------------------------------------------------------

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
  ts.tv_nsec = static_cast<long>((until % 1000000) * 1000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) ==
         EINTR) {
  }
}

}  // namespace kit
