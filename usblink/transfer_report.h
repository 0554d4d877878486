#pragma once

// What the link tells the observer; only the link includes this.

#include <cstdint>
#include <string>

namespace qv20 {

struct TransferReport {
    const std::string& board;
    bool in;
    // Control: request, value and index; bulk: endpoint.
    bool control;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint8_t endpoint;
    int length;
    // libusb's code, and for a bulk transfer that went through the bytes it moved.
    int code;
    int actual;
    // A bulk transfer's bytes: what was sent (`length` of them), or what came (`actual`).
    const unsigned char* data;
};

bool tracing() noexcept;
void trace_transfer(const TransferReport& report);

}  // namespace qv20
