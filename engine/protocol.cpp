#include "engine/protocol.h"

#include "base/exit_request.h"
#include "base/le_bytes.h"
#include "engine/board_run.h"
#include "engine/chunks.h"
#include "engine/files.h"
#include "engine/meter.h"
#include "engine/wire.h"

namespace qv20 {

Bytes make_command_block(uint64_t param_a, uint64_t param_b, uint64_t param_c, uint64_t param_d) {
    if (param_c > UINT32_MAX || param_d > UINT32_MAX) {
        throw ConversionError("command block value " +
                              std::to_string(param_c > UINT32_MAX ? param_c : param_d) +
                              " does not fit in 32 bits");
    }
    Bytes block;
    block.reserve(COMMAND_BLOCK_SIZE);
    put_le(block, param_a, 8);
    put_le(block, param_b, 8);
    put_le(block, param_c, 4);
    put_le(block, param_d, 4);
    return block;
}

namespace {

// The command block's answer. A board whose boot loader still waits for its header (a board in
// boot mode, not attached) takes the block and answers nothing.
uint32_t command_answer(XUsbCom& dev) {
    try {
        return word_value(dev.read(WORD_SIZE));
    } catch (const ExitRequest& e) {
        if (e.failure() != Failure::no_answer) {
            throw;
        }
        throw ExitRequest(e.text(), Failure::no_firmware);
    }
}

}  // namespace

bool send_command(XUsbCom& dev, BoardContext& board, int media, const Bytes& block) {
    dev.set_media(media);
    dev.write(block);
    if (command_answer(dev) != ACK) {
        board.print_failure(Failure::refused_ack, "Receive ACK error");
        // A firmware that answers with another word is mostly one still running a run that
        // the host stopped (Ctrl+C, a time bound, Stop): nothing on the wire can end it.
        board.lines().print(ACK_HINT);
        return false;
    }
    return true;
}

bool send_payload(XUsbCom& dev, BoardContext& board, const Bytes& data) {
    // Unlike the boot loader, a loaded firmware answers every chunk, the last one included.
    const bool sent = send_chunks(dev, data, [&](std::size_t size, bool) {
        if (word_value(dev.read(WORD_SIZE)) != size) {
            board.print_failure(Failure::bad_answer, "Ack size error");
            return false;
        }
        return true;
    });
    if (!sent) {
        return false;
    }
    dev.read(WORD_SIZE);  // the status word carries nothing the host uses
    return true;
}

uint32_t poll_progress(XUsbCom& dev, const BoardContext& board) {
    ProgressMeter meter(dev.get_id(), board.meter_label(), board.meter_lines());
    uint32_t value = 0;
    for (;;) {
        board.check_deadline();
        value = word_value(dev.read(WORD_SIZE));
        if (value <= VERDICT_PASS) {
            meter.show(value);
            board.tell_progress(value);
        }
        if (value == VERDICT_PASS || value == VERDICT_FAIL) {
            break;
        }
    }
    meter.close();
    return value;
}

}  // namespace qv20
