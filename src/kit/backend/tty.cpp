// The tty's size, from the ioctl.
#include "kit/backend/tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kit {

bool query_size(int* rows, int* cols) {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *cols = ws.ws_col;
  return true;
}

}  // namespace kit
