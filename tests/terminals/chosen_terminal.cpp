// Which terminal this test binary plays the cases in: the same cases are
// linked into one binary a terminal, so that each has its own label.
#include <stdexcept>

#include "session.h"

namespace terminals {

std::unique_ptr<Terminal> make_xterm();
std::unique_ptr<Terminal> make_vte();
std::unique_ptr<Terminal> make_kitty();

const char* terminal_under_test() { return LOOKAT_TERMINAL; }

std::unique_ptr<Terminal> make_terminal(const std::string& name) {
  if (name == "xterm") return make_xterm();
  if (name == "vte") return make_vte();
  if (name == "kitty") return make_kitty();
  throw std::invalid_argument("no such terminal: " + name);
}

}  // namespace terminals
