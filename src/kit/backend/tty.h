// The tty below the terminal library: its size. Nothing here talks to the
// terminal library.
#pragma once

namespace kit {

// The terminal's size now; false when the system does not know it.
bool query_size(int* rows, int* cols);

}  // namespace kit
