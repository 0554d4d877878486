#pragma once

// The exchange with a loaded firmware: media selection, a 24-byte command block answered with
// ACK, a payload in chunks each answered with its size and closed by a status word, and for a
// calibration the progress words up to the verdict.

#include <cstdint>

#include "engine/board_run.h"
#include "engine/collect.h"
#include "engine/operations.h"
#include "engine/wire.h"

namespace qv20 {

// param_a and param_b as 8 bytes each, param_c and param_d as 4; a value too wide for its field
// raises ConversionError.
Bytes make_command_block(uint64_t param_a, uint64_t param_b, uint64_t param_c, uint64_t param_d);

// Selects the media, sends the block and expects ACK; prints "Receive ACK error" and the hint
// otherwise, the failure kept in `board`.
bool send_command(XUsbCom& dev, BoardContext& board, int media, const Bytes& block);
// Streams `data` in chunks of TRANSFER_SIZE, each answered with its size ("Ack size error"
// otherwise, kept in `board`, and nothing more is sent), then reads the status word.
bool send_payload(XUsbCom& dev, BoardContext& board, const Bytes& data);
// Reads progress words into the board's meter, telling `board`'s station of each, until
// VERDICT_PASS or VERDICT_FAIL (or the board's time is up) and answers that word.
uint32_t poll_progress(XUsbCom& dev, const BoardContext& board);

}  // namespace qv20
