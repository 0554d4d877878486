#pragma once

namespace qv20 {

// wendrel: Ctrl+C (SIGINT; on Windows Ctrl+C and Ctrl+Break) asks the running operation to stop
// at its next transfer, piece of a file or step of a conversion; it then unwinds, releasing
// every claimed interface, and ends with "Interrupted" and 130. The second ends the process at
// once with 130, its temporary files removed. Closing the console window removes them too.
void install_interrupt_handler();

// wendrel-pack and wendrel-yield, which hold no board: Ctrl+C (also Ctrl+Break and closing the
// console window on Windows) removes the temporary files, prints "Interrupted" on standard
// error and ends the process at once with 130. The old files stay whole.
void install_ending_interrupt();

}  // namespace qv20
