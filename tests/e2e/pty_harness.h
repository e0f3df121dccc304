// Runs a program under a pseudo-terminal and reads its screen back through
// libvterm: the program sees a real terminal of the chosen size, the test sees
// the cells an xterm would show (glyph, colours), the terminal modes it left
// behind, and the bytes it wrote.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "relay.h"

namespace e2e {

struct SpawnOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";  // empty: TERM unset
  bool stdout_pipe = false;             // standard output a pipe, not the terminal
  bool stdin_null = false;              // standard input /dev/null, not the terminal
  // Standard input the terminal, but open for writing only (0>/dev/tty).
  bool stdin_write_only = false;
  // The size the terminal reports to the program when it is not the
  // emulator's (0: the emulator's); see report_size().
  int reported_rows = 0;
  int reported_cols = 0;
  // Standard error on the terminal too (a job-control shell needs it there);
  // stderr_text() then stays empty.
  bool stderr_on_terminal = false;
  // What the emulator shows before the program starts: the user's shell
  // screen, which must be there again once the program has ended.
  std::string prefill;
  // LC_ALL for the program, whatever locale the tests run in; empty: no
  // locale variable at all (LANG, LC_ALL and LC_* all unset).
  std::string locale = "C.UTF-8";
  std::vector<std::string> extra_env;  // "NAME=value"
  std::string cwd;                     // where the program starts; empty: here
  // A link between the emulator and the program (relay.h); off by default.
  LinkOptions link;
  // Whose answers must not reach the shell through the link: the binary
  // the session runs, perhaps under a shell (empty: the program started).
  std::string asker;
  // The emulator answers the status request (CSI 5 n) as a terminal does;
  // false: as a terminal that never answers it.
  bool answers_status = true;
};

// One cell as the emulator holds it. Colours are palette indexes, -1 for the
// terminal's default colour, 0x1000000 | rgb for a direct colour.
struct ScreenCell {
  std::string glyph;  // UTF-8, " " for an empty cell
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const SpawnOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // ---- talking to the program ----
  void send(const std::string& bytes);
  // A key as the emulator encodes it in its current modes (application
  // cursor keys, application keypad), sent to the program.
  void press(VTermKey key);
  // What the emulator would send for the key now, without sending it.
  std::string encode(VTermKey key);
  // Pointer moves and buttons (1 left, 2 middle, 3 right, 4/5 wheel up and
  // down), reported to the program as the mouse modes it set ask for;
  // nothing is sent while it has asked for none.
  void mouse_move(int row, int col);
  void mouse_button(int button, bool pressed);
  // Resize the terminal; the kernel signals the program (SIGWINCH).
  void resize(int rows, int cols);
  // Only the size the terminal reports changes (and the program is
  // signalled): a terminal that claims sizes no emulator here could hold.
  void report_size(int rows, int cols);
  // Feed bytes to the emulator as if the program had written them.
  void inject(const std::string& bytes);
  // Feed the emulator a request (a mode or status query) and answer its
  // reply, which the program never sees.
  std::string ask(const std::string& request);
  void kill_child(int signo);
  // Close our side of the terminal: the program's terminal hangs up.
  void hang_up();

  // ---- waiting (every wait has an overall timeout) ----
  // Take in output until none has come for quiet_ms. With expect_output, the
  // quiet period starts only after some new output. False on timeout.
  bool settle(int quiet_ms = 100, int timeout_ms = 10000, bool expect_output = false);
  // Take in output until pred() holds. False on timeout.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 10000);
  // Take in output until the program has ended and its terminal is closed.
  bool wait_exit(int timeout_ms = 10000);
  // As a terminal that has stopped reading: wait for the program to end
  // without taking in any of its output. False on timeout.
  bool wait_exit_unread(int timeout_ms);
  // Output the program wrote that has not been taken in yet (the terminal's
  // buffer holds some 4 KB of it).
  std::size_t unread_output() const;

  // ---- the screen ----
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  ScreenCell cell(int row, int col) const;
  std::string row_text(int row) const;
  std::string screen_text() const;  // rows joined by '\n'
  // Colours of every cell as one hex digit per cell (palette 0-15; 'd' the
  // default colour, '?' anything else), rows joined by '\n'. The foreground
  // of a blank cell cannot be seen and shows as '.'.
  std::string fg_map() const;
  std::string bg_map() const;
  std::string bold_map() const;     // 'B' bold, '.' not
  std::string blink_map() const;    // 'K' blinking, '.' not
  std::string reverse_map() const;  // 'R' in reverse video, '.' not

  // ---- terminal state and counters ----
  // The terminal type the program was given (TERM; empty: unset).
  const std::string& term() const { return term_; }
  // The terminal's tty modes now and as they were before the program ran,
  // as the names of the flags that matter to a shell ("icanon echo ...").
  std::string modes_now() const;
  std::string modes_at_start() const { return describe(initial_modes_); }
  static std::string describe(const struct termios& modes);
  bool alt_screen() const { return alt_screen_; }
  bool cursor_visible() const { return cursor_visible_; }
  int mouse_mode() const { return mouse_mode_; }  // VTERM_PROP_MOUSE_*
  // Window title and icon name as last set, and how often either was set.
  const std::string& title() const { return title_; }
  const std::string& icon_name() const { return icon_name_; }
  int title_changes() const { return title_changes_; }
  std::size_t bytes_received() const { return output_.size(); }
  const std::string& output() const { return output_; }
  int bells() const { return static_cast<int>(bell_screens_.size()); }
  // The screen as it stood when each bell came.
  const std::vector<std::string>& bell_screens() const { return bell_screens_; }
  int scrolls() const { return scrolls_; }  // region scrolls the emulator did
  std::int64_t last_output_us() const { return last_output_us_; }
  static std::int64_t now_us();
  // Through a link: what the program asked for that reached the shell, or
  // would (relay.h); empty when nothing did, or without a link.
  std::string answers_for_the_shell() const;
  // Told, when a session through a link ends, what answers_for_the_shell()
  // holds then (if anything): the tests fail the case there.
  static void set_shell_leak_report(void (*report)(const std::string& leaks));

  // ---- the program's end ----
  pid_t pid() const { return pid_; }
  bool exited() const { return reaped_; }
  // Exit status, or -1 when a signal ended the program.
  int exit_status() const;
  int term_signal() const;  // 0 unless a signal ended it
  long max_rss_kb() const { return max_rss_kb_; }
  const std::string& stderr_text() const { return stderr_; }
  const std::string& stdout_text() const { return stdout_; }

 private:
  // The constructor's parts: the emulator, then the program, then the link
  // between them where there is one.
  void start_emulator(const SpawnOptions& options);
  void spawn(const std::vector<std::string>& argv, std::vector<std::string> env,
             const SpawnOptions& options);
  void start_link(const SpawnOptions& options);
  // What the session holds, given back: the program killed and reaped, the
  // descriptors closed, the emulator freed.
  void release();
  void pump(int timeout_ms);
  void take_output(const char* bytes, std::size_t n);
  void feed_emulator(const char* bytes, std::size_t n);
  static bool could_be_rewritten(const std::string& tail);
  void feed_repeats(const std::string& in);
  // answer: the replies are the emulator's answers to the program's output,
  // not keys or mouse reports.
  void flush_replies(bool answer = false);
  void reap(bool wait);

  static int on_settermprop(VTermProp prop, VTermValue* val, void* user);
  static int on_bell(void* user);
  static int on_moverect(VTermRect dest, VTermRect src, void* user);
  static void on_output(const char* s, std::size_t len, void* user);

  int rows_;
  int cols_;
  std::string term_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pid_t pid_ = -1;
  int master_ = -1;    // where the program's output is read and input written
  int tty_ = -1;       // the pty's master side: the same fd without a link
  int link_end_ = -1;  // the relay's side of its connection to master_
  std::unique_ptr<Relay> relay_;
  bool answers_status_ = true;
  struct termios initial_modes_ = {};
  int stderr_fd_ = -1;
  int stdout_fd_ = -1;
  bool master_eof_ = false;
  bool reaped_ = false;
  int status_ = 0;
  long max_rss_kb_ = 0;

  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  int mouse_mode_ = 0;
  std::string title_;
  std::string icon_name_;
  int title_changes_ = 0;
  int scrolls_ = 0;
  std::string output_;
  std::string held_;  // the start of a sequence feed_emulator() rewrites
  std::string stderr_;
  std::string stdout_;
  std::string replies_;  // what the emulator wants to send to the program
  std::vector<std::string> bell_screens_;
  std::int64_t last_output_us_ = 0;
};

}  // namespace e2e
