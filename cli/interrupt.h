#pragma once

namespace qv20 {

// Ctrl+C (SIGINT): the first asks the running operation to stop at its next transfer; it then
// unwinds, releasing every claimed interface. The second ends the process at once with 130.
void install_interrupt_handler();

}  // namespace qv20
