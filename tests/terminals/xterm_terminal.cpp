// xterm: started with a bitmap font and no scroll bar; its screen read back
// through its own print action, which a key bound for the purpose sends to
// the suite's printer script.
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "session.h"

namespace terminals {
namespace {

class Xterm : public Terminal {
 public:
  std::string own_term() const override { return "xterm-256color"; }

  std::string find_missing() const override { return find_missing_program("xterm"); }

  void start(TerminalSession& s, const std::vector<std::string>& argv,
             std::vector<std::string> env) override {
    const std::string geometry = std::to_string(s.cols()) + "x" + std::to_string(s.rows()) + "+0+0";
    std::vector<std::string> args = {
        "xterm", "-geometry", geometry,
        // A bitmap font: the same cell size wherever the fonts are installed.
        "-fn", "9x15", s.utf8() ? "-u8" : "+u8", "-b", "0", "+sb", "-T", TerminalSession::kTitle,
        "-n", TerminalSession::kTitle, "-xrm",
        "XTerm*printerCommand: /bin/sh " + scripts_dir() + "/print_screen.sh " + s.control(),
        // Colours too, and the whole screen, not just the scrolling region.
        "-xrm", "XTerm*printAttributes: 2", "-xrm", "XTerm*printerExtent: true", "-xrm",
        "XTerm*VT100.translations: #override <Key>F12: print()", "-e"};
    args.insert(args.end(), argv.begin(), argv.end());
    s.spawn_here(args, env);
  }

  TextArea find_text_area(TerminalSession& s) override {
    // The text area is the xterm's one child window; with no internal
    // border its size is the cells' size exactly.
    const std::string tree = s.run_here({"xwininfo", "-children", "-id", s.window()});
    const std::size_t at = tree.find("child:");
    if (at == std::string::npos) throw std::runtime_error("no text window");
    std::istringstream rest(tree.substr(at + 6));
    std::string child;
    rest >> child;
    return measure_cell_window(s, child);
  }

  CellRows read_screen(TerminalSession& s) override {
    const std::string file = s.control() + "/print";
    std::string bytes;
    // A print asked for while the xterm is busy comes when it is done; ask
    // again only if none came at all.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::remove(file.c_str());
      s.key("F12");
      if (poll_until([&] { return read_file(file, &bytes); }, 5000)) {
        return parse_sgr_screen(bytes, s.rows(), s.cols(), true);
      }
    }
    throw std::runtime_error("the xterm printed nothing");
  }
};

}  // namespace

std::unique_ptr<Terminal> make_xterm() { return std::make_unique<Xterm>(); }

}  // namespace terminals
