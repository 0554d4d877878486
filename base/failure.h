#pragma once

// Why a board did not pass, as data beside the failure's text: a front end chooses its hint,
// its colour or its count by this, never by reading the text.

namespace qv20 {

enum class Failure {
    none,         // the board passed
    test_failed,  // the board ran its test and said "Test Fail"
    refused_ack,  // the firmware did not take the command block ("Receive ACK error")
    bad_answer,   // another answer than the protocol's ("Ack error 5", "Ack size error")
    no_answer,    // a transfer got no answer in its time
    no_firmware,  // no answer to a command block: no firmware runs (a board in boot mode)
    bad_length,   // the init blob's length not echoed: a board whose firmware already runs
    out_of_time,  // the board's run went past the time bound (--timeout)
    left_bus,     // the board left the bus, or a writer did not come back
    busy,         // another program holds the board
    no_access,    // the user may not open the board
    stalled,      // the board stalled an endpoint
    interrupted,  // a stop came (Ctrl+C, Stop) during the board's run
    not_started,  // a stop came before the board's turn
    other         // any other error: a file, a number, the USB library
};

// The kind's name as written above ("refused_ack"), for traces and tests.
const char* failure_name(Failure failure);

}  // namespace qv20
