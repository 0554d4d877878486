#pragma once

#include "engine/collect.h"

namespace qv20 {

// Loads the writer image, then trovik.bin, into one board over the command exchange.
// 0 when both went through; -1 after "Receive ACK error" or "Ack size error".
int wendrel_device(XUsbCom& dev, BoardContext& board, int media, uint64_t start, const Bytes& image,
                   const Bytes& trovik, int option);
// Asks one board for its flash information, prints it and keeps the block sizes in .config.
// Always 0: every failure raises.
int get_info_device(XUsbCom& dev, BoardContext& board, const Bytes& request);

}  // namespace qv20
