// What only tests ask of the kit, apart from the interface a program uses
// (kit.h) and the one a backend implements (terminal.h): a caller that
// resets the kit needs neither of them for it.
#pragma once

namespace kit {

// Forget all kit state (model, windows, queue, mouse) so that a test can run
// start() again. Does not touch the backend.
void reset_for_tests();

}  // namespace kit
