// The lookat executable: the viewer on the real terminal.
#include <new>

#include "control/control.h"
#include "kit/kit.h"
#include "kit/backend/real_terminal.h"
#include "kit/terminal.h"

int main(int argc, char** argv) {
  kit::RealTerminal terminal;
  kit::use_terminal(&terminal);
  try {
    lookat_main(argc, argv);
  } catch (const kit::ProgramExit& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return kit::end_for_lack_of_memory();
  }
  return 0;  // lookat_main never returns; the program ends through end_program
}
