// The tty below the terminal library: the ioctl, the locale, write(2),
// termios.
#include "kit/tty.h"

#include "kit/terminal_input.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kit {

bool query_size(int* rows, int* cols) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  // A tty whose size was never set can answer the ioctl with zeros, so that counts as unknown too;
  // on every false return rows and cols are left untouched.
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

void select_utf8_locale() {
  // If the environment names a locale that is not installed, this call changes nothing, and the
  // codeset check below then judges the locale still in force.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

bool has_headroom(std::size_t bytes) {
  // The volatile pointer has to be stored and read back, which keeps the malloc and free pair from
  // being optimised away.
  void* volatile block = std::malloc(bytes);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

void send(const char* sequence) {
  if (sequence == nullptr) return;
  write_to_terminal(sequence, std::strlen(sequence));
}

std::string unpad(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        // The loop's ++p then steps past the '>', so "a$<5>b" gives "ab"; a "$<" with no '>' after
        // it is copied as text.
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

struct termios make_bare_modes(const struct termios& shell) {
  struct termios own = shell;
  own.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  own.c_lflag |= ISIG;
  own.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  own.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  // With ICANON off, read() blocks until one byte is there and no timer runs.
  own.c_cc[VMIN] = 1;
  own.c_cc[VTIME] = 0;
  return own;
}

}  // namespace kit
