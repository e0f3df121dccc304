// The real terminal's input: the raw bytes of fd 0 (the kit decodes key and
// mouse sequences itself), waited for beside the signal pipe, so that a
// signal ends any wait. Nothing here talks to the terminal library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kit {

// Up to cap bytes of fd 0; waits at most timeout_ms for the first (0: only
// what is already there; negative: no timeout, and a signal ends the wait
// too). Signal numbers found meanwhile on signal_pipe (its read end; -1:
// none) go to on_signal, a burst of resizes as one, a continue after the
// others; fd 0 gone goes to it as SIGHUP.
std::size_t read_terminal_input(int signal_pipe, std::uint8_t* buf, std::size_t cap, int timeout_ms,
                                const std::function<void(int)>& on_signal);

}  // namespace kit
