#pragma once

#include <cstdint>
#include <vector>

namespace qv20sim {

inline constexpr uint16_t BOARD_VENDOR_ID = 0x0416;
inline constexpr uint16_t BOARD_PRODUCT_ID = 0x5963;

// The sysfs "descriptors" attribute of a board: the device descriptor followed by its one
// configuration (one interface, bulk OUT 0x01 and bulk IN 0x81, 512-byte packets).
std::vector<uint8_t> board_descriptors();
// A plain USB 2.0 hub's: hub class, one configuration with its status change endpoint.
std::vector<uint8_t> hub_descriptors();

}  // namespace qv20sim
