// Output to a real terminal that an ending signal can always cut short.
// Nothing here talks to the terminal library.
#pragma once

#include <cstddef>

namespace kit {

// Everything the kit sends the terminal goes out through write_to_terminal(),
// on a description of the terminal of its own that never blocks (the shell's
// stays as it is), so that a terminal that stops reading (a stalled link,
// Ctrl-S in the emulator) never holds the program: while it waits for room,
// it waits for an ending signal too. Where no such description can be had
// (no /proc, and the terminal's name leads nowhere), fd 1 itself, which
// blocks: an ending signal interrupts its write, as no ending signal
// restarts one (signals.h).
//
// Who may end the program from inside output: only whoever opened it, the
// real terminal, which is told of an ending signal that arrives while the
// output waits. Its ending gives the terminal back without waiting
// (give_up_waiting() first) and does not return. Nothing else reaches the
// terminal from here.
struct OutputEnding {
  void (*end)(void* terminal, int signo) = nullptr;
  void* terminal = nullptr;
  // Readable once an ending signal has come (SignalPipe::ending_end()), -1
  // for none: a wait for room waits on it too, so that a signal that came
  // just before the wait began ends it at once.
  int wake_fd = -1;
  // The ending signal that came, 0 while none has (pending_ending_signal()).
  int (*pending)() = nullptr;
};

// The output to one terminal: where its bytes go, whom an ending signal is
// handed to, whether it is being given up. The kit has one (the calls
// below); a test may make its own on any descriptor, a full pipe for a
// terminal that does not read.
class TerminalOutput {
 public:
  TerminalOutput() = default;
  ~TerminalOutput() { close(); }
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // From now on bytes go to fd, which is this output's to close unless it
  // is fd 1. A description without O_NONBLOCK is waited on by its writes.
  void open(int fd, OutputEnding ending);
  void close();
  int fd() const { return fd_; }
  // All of bytes, waiting for the terminal as long as it takes; an ending
  // signal ends the wait through the ending. After give_up_waiting(): only
  // what the terminal takes at once, the rest dropped.
  void write(const char* bytes, std::size_t count);
  // From now on nothing waits for the terminal: for giving it back after an
  // ending signal. What it has not read yet is dropped when the rest would
  // not fit.
  void give_up_waiting() { giving_up_ = true; }

 private:
  bool is_ending_now() const;
  bool write_what_fits(const char*& bytes, std::size_t& count);
  void write_without_waiting(const char* bytes, std::size_t count);
  void wait_for_room() const;
  bool has_room() const;
  void drop_unread_output() const;

  int fd_ = 1;
  bool blocks_ = true;  // fd_'s writes wait for room themselves
  OutputEnding ending_;
  bool giving_up_ = false;
};

bool open_terminal_output(OutputEnding ending);
void close_terminal_output();
// Where the output goes: the description of its own, or fd 1.
int terminal_output_fd();
// The kit's output's write() and give_up_waiting().
void write_to_terminal(const char* bytes, std::size_t count);
void give_up_waiting();

// A sequence written now, whole, through the same output (nothing for
// nullptr).
void send(const char* sequence);

// ---- where a renderer's bytes go ---------------------------------------------

// The bytes of a frame go to a sink: the real terminal's output below, or a
// string in the tests, which hold a renderer's choices against the bytes
// they expect without a terminal.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* bytes, std::size_t count) = 0;
};

// The terminal's output (write_to_terminal()).
class TerminalSink final : public ByteSink {
 public:
  void write(const char* bytes, std::size_t count) override { write_to_terminal(bytes, count); }
};

}  // namespace kit
