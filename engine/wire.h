#pragma once

// The board protocol: every number that goes to a board or is checked against what comes
// back, each once. The link (usblink/) holds none of them: the engine hands it those it needs
// (engine/board_link.h). Words and fields are unsigned little-endian.

#include <cstddef>
#include <cstdint>

#include "base/map_shape.h"

namespace qv20 {

// ---- The board on the bus

// USB vendor id of a board, in boot mode and running a firmware alike.
inline constexpr uint16_t QV20_VENDOR_ID = 0x0416;
// USB product id of a board.
inline constexpr uint16_t QV20_PRODUCT_ID = 0x5963;
// Bulk OUT endpoint: every payload, header and command block the host sends.
inline constexpr uint8_t BULK_OUT_ENDPOINT = 0x01;
// Bulk IN endpoint: every word, map and record the board answers.
inline constexpr uint8_t BULK_IN_ENDPOINT = 0x81;

// ---- Vendor requests, none with a data stage

// bmRequestType of both requests: vendor type, recipient device, host to device.
inline constexpr uint8_t VENDOR_OUT = 0x40;
// bRequest announcing the next bulk OUT transfer, its length in wIndex.
inline constexpr uint8_t REQUEST_LENGTH = 0xA0;
// wValue of the length announcement.
inline constexpr uint16_t XFER_LEN_CMD = 0x12;
// bRequest selecting the media of the next command, the media code in wValue.
inline constexpr uint8_t REQUEST_MEDIA = 0xB0;
// wValue of the media selection that starts a device info exchange.
inline constexpr uint16_t GET_INFO_CMD = 5;

// ---- Media codes: the wValue of the media selection

// DDR memory controller.
inline constexpr int DEV_DDR = 0;
// SPI flash interface.
inline constexpr int DEV_SPI = 1;
// SD host controller.
inline constexpr int DEV_SDH = 2;
// Writer load over USB.
inline constexpr int DEV_USBD = 3;

// ---- How long the host waits for the board

// Every bulk transfer but the closing word of an info exchange.
inline constexpr unsigned BULK_TIMEOUT_MS = 1000;
// A vendor request: the board answers at once, one that does not counts as silent.
inline constexpr unsigned CONTROL_TIMEOUT_MS = 1000;
// The closing word of an info exchange.
inline constexpr unsigned INFO_CLOSE_TIMEOUT_MS = 5000;

// ---- Words the board answers

// Bytes of every answer: length, acknowledge, size, status, progress and closing words.
inline constexpr std::size_t WORD_SIZE = 4;
// Acknowledge word; on the wire AA 55 AA 55.
inline constexpr uint32_t ACK = 0x55AA55AA;
// Progress word of a passed run's end; the words before it are percentages from 0 up to it.
inline constexpr uint32_t VERDICT_PASS = 100;
// Progress word of a failed run's end.
inline constexpr uint32_t VERDICT_FAIL = 255;

// ---- The boot loader: an 8-byte header (payload length, load address), then the payload

// Load address of the init blob.
inline constexpr uint32_t INIT_LOAD_ADDRESS = 0x28030000;
// Load address of a calibration firmware that runs in SRAM.
inline constexpr uint32_t SRAM_LOAD_ADDRESS = 0x28000000;
// Load address of a firmware that runs in DDR: a calibration firmware, and trovik.bin.
inline constexpr uint32_t DDR_LOAD_ADDRESS = 0x87000000;
// Longest init blob: it goes in one bulk transfer, whose length libusb takes as an int.
inline constexpr uint64_t MAX_INIT_BLOB_SIZE = 0x7FFFFFFF;
// Longest firmware: its length fills the header's 32-bit length field.
inline constexpr uint64_t MAX_FIRMWARE_SIZE = 0xFFFFFFFF;
// One chunk of a streamed payload, to the boot loader or a firmware; the last may be shorter.
inline constexpr std::size_t TRANSFER_SIZE = 4096;

// ---- The command block to a loaded firmware: param_a, param_b (8 bytes each), param_c,
// param_d (4 bytes each)

// Bytes of the command block.
inline constexpr std::size_t COMMAND_BLOCK_SIZE = 24;
// param_a of a DDR run and of the writer load: where the image goes.
inline constexpr uint64_t DDR_START_ADDRESS = 0x2803C000;
// param_a of the writer load's second payload, trovik.bin.
inline constexpr uint64_t WRITER_FIRMWARE_ADDRESS = DDR_LOAD_ADDRESS;
// param_d of a DDR run (and of the writer load) at 1066 Mbps.
inline constexpr uint32_t DDR_SPEED_1066 = 0;
// param_d of a DDR run at 800 Mbps.
inline constexpr uint32_t DDR_SPEED_800 = 2;
// param_d of a DDR run at 667 Mbps.
inline constexpr uint32_t DDR_SPEED_667 = 3;
// param_d of an SDH run on a 4-bit bus.
inline constexpr uint32_t SDH_BUS_4BIT = 0;
// param_d of an SDH run on an 8-bit bus.
inline constexpr uint32_t SDH_BUS_8BIT = 1;

// ---- Result maps, read after an SDH or SPI verdict: a byte per cell, in rows of cells, of the
// shapes in base/map_shape.h (MAP_CELL_PASS, MAP_COLUMNS, SDH_MAP_CLOCKS, SDH_MAP_ROWS,
// SPI_MAP_ROWS), which the yield map reads the results logs with too

// Bytes of the SDH map (512).
inline constexpr std::size_t SDH_MAP_SIZE = SDH_MAP.cells();
// Bytes of the SPI map (96).
inline constexpr std::size_t SPI_MAP_SIZE = SPI_MAP.cells();

// ---- The info exchange with the writer: one record each way (layout in engine/info_record.h)

// Bytes of the info request and of the board's reply.
inline constexpr std::size_t INFO_RECORD_SIZE = 80;
// The writer's status LED as the request names it without info.json: its port,
inline constexpr uint8_t INFO_LED_PORT = 9;
// its pin,
inline constexpr uint8_t INFO_LED_PIN = 15;
// the level that lights it,
inline constexpr uint8_t INFO_LED_ON = 0;
// and the level that puts it out.
inline constexpr uint8_t INFO_LED_OFF = 1;

}  // namespace qv20
