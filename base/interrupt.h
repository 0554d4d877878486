#pragma once

namespace qv20 {

// wendrel: Ctrl+C (SIGINT; on Windows Ctrl+C and Ctrl+Break), SIGTERM and SIGHUP ask the
// running operation to stop at its next transfer, piece of a file or step of a conversion; it
// then unwinds, releasing every claimed interface, and ends with "Interrupted". A second signal
// ends the process at once with 128 + its number, its temporary files removed; every line
// written so far is whole, as each is one write. Closing the console window removes the
// temporary files too.
void install_interrupt_handler();

// While a station serves (--watch, --wait), SIGHUP is no stop but a request to reopen the results
// log and the trace (a rotated log's new file).
void hangup_reopens(bool on);
// Whether a reopen was asked for since the last call; answers each request once.
bool take_reopen_request();

// The status of a stopped run: 128 + the number of the signal that stopped it (130 for
// Ctrl+C, 143 for SIGTERM, 129 for SIGHUP), 130 when no signal did (a stop from elsewhere).
int interrupted_status();

// wendrel-pack and wendrel-yield, which hold no board: Ctrl+C, SIGTERM or SIGHUP (also
// Ctrl+Break and closing the console window on Windows) removes the temporary files, prints
// "Interrupted" on standard error and ends the process at once with 128 + the signal's number.
// The old files stay whole.
void install_ending_interrupt();

}  // namespace qv20
