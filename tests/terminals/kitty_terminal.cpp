// kitty: OpenGL drawing, which Mesa's software renderer gives it under
// Xvfb; its screen read back through its remote control, asked directly on
// its unix socket (the command-line client takes a large part of a second
// a call, the socket well under a millisecond).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "byte_text.h"
#include "session.h"

namespace terminals {
namespace {

// ---- the remote control's answer -----------------------------------------------

// The JSON string that follows "key": in text, decoded.
std::string find_json_string(const std::string& text, const std::string& key) {
  std::size_t i = text.find("\"" + key + "\"");
  if (i == std::string::npos) throw std::runtime_error("kitty's answer has no " + key);
  i = text.find('"', text.find(':', i) + 1) + 1;
  std::string out;
  unsigned high = 0;  // the first half of a surrogate pair
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        unsigned code = std::stoul(text.substr(i, 4), nullptr, 16);
        i += 4;
        if (code >= 0xD800 && code < 0xDC00) {
          high = code;
          continue;
        }
        if (code >= 0xDC00 && code < 0xE000) {
          code = 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00);
        }
        byte_text::append_utf8(out, code);
        break;
      }
      default:
        out += e;
        break;  // \" \\ \/
    }
  }
  return out;
}

// One remote-control command on kitty's socket; the whole answer.
std::string ask_kitty(const std::string& socket_path, const std::string& command) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "";
  }
  const std::string request = "\x1bP@kitty-cmd" + command + "\x1b\\";
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = write(fd, request.data() + sent, request.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buf[65536];
  while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\x1b\\") != 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

// ---- the terminal ----------------------------------------------------------------

class Kitty : public Terminal {
 public:
  std::string own_term() const override { return "xterm-kitty"; }

  std::string find_missing() const override { return find_missing_program("kitty"); }

  void start(TerminalSession& s, const std::vector<std::string>& argv,
             std::vector<std::string> env) override {
    socket_ = s.control() + "/kitty.sock";
    // llvmpipe's OpenGL 3.3 where there is no GPU, as under Xvfb.
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("KITTY_CONFIG_DIRECTORY=" + s.control());
    std::vector<std::string> args = {
        "kitty", "--config", "NONE", "--class", TerminalSession::kTitle, "--listen-on",
        "unix:" + socket_, "-o", "allow_remote_control=yes", "-o",
        "initial_window_width=" + std::to_string(s.cols()) + "c", "-o",
        "initial_window_height=" + std::to_string(s.rows()) + "c", "-o", "remember_window_size=no",
        // The cells from the window's top left, the spare pixels right and
        // below.
        "-o", "window_padding_width=0", "-o", "placement_strategy=top-left",
        // Nothing that redraws by itself or asks before closing.
        "-o", "cursor_blink_interval=0", "-o", "enable_audio_bell=no", "-o",
        "confirm_os_window_close=0", "-o", "shell_integration=disabled"};
    args.insert(args.end(), argv.begin(), argv.end());
    s.spawn_here(args, env);
  }

  TextArea find_text_area(TerminalSession& s) override {
    return measure_cell_window(s, s.window());
  }

  CellRows read_screen(TerminalSession& s) override {
    const std::string answer = ask_kitty(socket_, R"({"cmd":"get-text","version":[0,26,5],)"
                                                  R"("payload":{"extent":"screen","ansi":true}})");
    if (answer.find("\"ok\": true") == std::string::npos &&
        answer.find("\"ok\":true") == std::string::npos) {
      throw std::runtime_error("kitty did not give its screen: " + answer);
    }
    return parse_sgr_screen(find_json_string(answer, "data"), s.rows(), s.cols(), false);
  }

 private:
  std::string socket_;
};

}  // namespace

std::unique_ptr<Terminal> make_kitty() { return std::make_unique<Kitty>(); }

}  // namespace terminals
