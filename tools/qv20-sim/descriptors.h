#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv20sim {

inline constexpr uint16_t BOARD_VENDOR_ID = 0x0416;
inline constexpr uint16_t BOARD_PRODUCT_ID = 0x5963;

// The sysfs "descriptors" attribute of a board: the device descriptor followed by its one
// configuration (one interface, bulk OUT 0x01 and bulk IN 0x81, 512-byte packets).
// With `serial`, the device descriptor names string 1 as its serial number.
std::vector<uint8_t> board_descriptors(bool serial = false);
// String descriptor `index` of a board with `serial`: 0 the language list (US English), 1 the
// serial number in UTF-16LE; empty for any other.
std::vector<uint8_t> string_descriptor(uint8_t index, const std::string& serial);
// A plain USB 2.0 hub's: hub class, one configuration with its status change endpoint.
std::vector<uint8_t> hub_descriptors();

}  // namespace qv20sim
