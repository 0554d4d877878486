#pragma once

// Streaming a payload to a board in chunks of TRANSFER_SIZE, the last one possibly shorter.

#include <cstddef>

#include "engine/wire.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// Writes `data` chunk by chunk. After each chunk `answered(size, last)` reads and checks the
// board's answer to it; when that returns false the stream stops and so does this, with false.
template <class Answered>
bool send_chunks(XUsbCom& dev, const Bytes& data, Answered answered) {
    for (std::size_t offset = 0; offset < data.size(); offset += TRANSFER_SIZE) {
        const std::size_t size =
            offset + TRANSFER_SIZE < data.size() ? TRANSFER_SIZE : data.size() - offset;
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(offset);
        dev.write(Bytes(first, first + static_cast<std::ptrdiff_t>(size)));
        if (!answered(size, offset + size == data.size())) {
            return false;
        }
    }
    return true;
}

}  // namespace qv20
