#include "tools/qv20-sim/descriptors.h"

#include <string>

namespace qv20sim {

std::vector<uint8_t> board_descriptors(bool serial) {
    const uint8_t lo_vid = BOARD_VENDOR_ID & 0xFF, hi_vid = BOARD_VENDOR_ID >> 8;
    const uint8_t lo_pid = BOARD_PRODUCT_ID & 0xFF, hi_pid = BOARD_PRODUCT_ID >> 8;
    const uint8_t serial_index = serial ? 1 : 0;
    return {// device: USB 2.0, vendor class, 64-byte EP0, strings only for a serial number, one
            // configuration
            18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64, lo_vid, hi_vid, lo_pid, hi_pid, 0x00, 0x01,
            0, 0, serial_index, 1,
            // configuration 1: total 32 bytes, one interface, bus powered 100 mA
            9, 0x02, 32, 0, 1, 1, 0, 0x80, 50,
            // interface 0: two endpoints, vendor specific
            9, 0x04, 0, 0, 2, 0xFF, 0, 0, 0,
            // bulk OUT 0x01 and bulk IN 0x81, 512 bytes
            7, 0x05, 0x01, 0x02, 0x00, 0x02, 0, 7, 0x05, 0x81, 0x02, 0x00, 0x02, 0};
}

std::vector<uint8_t> string_descriptor(uint8_t index, const std::string& serial) {
    if (index == 0) {
        return {4, 0x03, 0x09, 0x04};
    }
    if (index != 1) {
        return {};
    }
    std::vector<uint8_t> text{static_cast<uint8_t>(2 + 2 * serial.size()), 0x03};
    for (const char c : serial) {
        text.push_back(static_cast<uint8_t>(c));
        text.push_back(0);
    }
    return text;
}

std::vector<uint8_t> hub_descriptors() {
    return {
        // device: USB 2.0, hub class with one transaction translator, vendor 05e3:0608
        18, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 64, 0xe3, 0x05, 0x08, 0x06, 0x00, 0x01, 0, 0, 0, 1,
        // configuration 1: total 25 bytes, one interface, self powered
        9, 0x02, 25, 0, 1, 1, 0, 0xE0, 50,
        // interface 0: hub class, one endpoint
        9, 0x04, 0, 0, 1, 0x09, 0, 0, 0,
        // interrupt IN 0x81, 1 byte, every 12 frames
        7, 0x05, 0x81, 0x03, 0x01, 0x00, 12};
}

}  // namespace qv20sim
