#pragma once

namespace qv20 {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP: the first asks the running operation to stop at its next
// transfer; it then unwinds, releasing every claimed interface. A second signal ends the process
// at once with 128 + its number; every line written so far is whole, as each is one write.
void install_interrupt_handler();

// While a station serves (--watch, --wait), SIGHUP is no stop but a request to reopen the results
// log and the trace (a rotated log's new file).
void hangup_reopens(bool on);
// Whether a reopen was asked for since the last call; answers each request once.
bool take_reopen_request();

// The status of a stopped run: 128 + the number of the signal that stopped it (130 for
// Ctrl+C, 143 for SIGTERM, 129 for SIGHUP), 130 when no signal did (a stop from elsewhere).
int interrupted_status();

}  // namespace qv20
