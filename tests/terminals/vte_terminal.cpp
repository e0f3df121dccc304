// VTE, the terminal widget of GNOME's terminal and its relatives: a small
// PyGObject host program holds it in a window and answers the suite's
// requests for the screen on a unix socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "session.h"

namespace terminals {
namespace {

// Debian's own Python, which has the GObject bindings; a python3 first on
// PATH (a pyenv one) may not.
constexpr const char* kPython = "/usr/bin/python3";

class Vte : public Terminal {
 public:
  std::string own_term() const override { return "xterm-256color"; }

  std::string find_missing() const override {
    // Asked once a run: the answer does not change while the suite runs,
    // and Python takes a moment to start.
    static const std::string missing = [] {
      if (access(kPython, X_OK) != 0) return std::string(kPython) + " is missing";
      const std::string check = std::string(kPython) +
                                " -c \"import gi; gi.require_version('Gtk', '3.0');"
                                " gi.require_version('Vte', '2.91');"
                                " from gi.repository import Gtk, Vte\" 2>/dev/null";
      if (std::system(check.c_str()) != 0) {
        return std::string(
            "VTE's GObject bindings are missing (gir1.2-vte-2.91, "
            "gir1.2-gtk-3.0, python3-gi: scripts/install-deps.sh "
            "installs them)");
      }
      return std::string();
    }();
    return missing;
  }

  void start(TerminalSession& s, const std::vector<std::string>& argv,
             std::vector<std::string> env) override {
    std::vector<std::string> args = {kPython,
                                     scripts_dir() + "/vte_host.py",
                                     s.control(),
                                     std::to_string(s.rows()),
                                     std::to_string(s.cols()),
                                     TerminalSession::kTitle};
    args.insert(args.end(), argv.begin(), argv.end());
    // No accessibility bus or settings daemon to look for under Xvfb.
    env.push_back("NO_AT_BRIDGE=1");
    env.push_back("GSETTINGS_BACKEND=memory");
    s.spawn_here(args, env);
  }

  TextArea find_text_area(TerminalSession& s) override {
    std::string text;
    if (!poll_until([&] { return read_file(s.control() + "/area", &text); }, 10000)) {
      throw std::runtime_error("the VTE host gave no area");
    }
    std::istringstream in(text);
    TextArea area;
    in >> area.x >> area.y >> area.cell_w >> area.cell_h;
    return area;
  }

  CellRows read_screen(TerminalSession& s) override {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = s.control() + "/vte.sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    std::string bytes;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        write(fd, "screen\n", 7) == 7) {
      char buf[65536];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return parse_sgr_screen(bytes, s.rows(), s.cols(), false);
  }
};

}  // namespace

std::unique_ptr<Terminal> make_vte() { return std::make_unique<Vte>(); }

}  // namespace terminals
