#pragma once

// The device info record of INFO_RECORD_SIZE bytes: the request the host sends with get_info
// and the board's reply, in one layout. All fields are unsigned little-endian, packed in this
// order; info_record.cpp gives each its printed label and its info.json key in one table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/output.h"
#include "engine/wire.h"

namespace qv20 {

struct DeviceInfo {
    // NAND
    uint32_t page_per_blk = 0;
    uint32_t page_size = 0;
    uint32_t blk_cnt = 0;
    uint32_t bad_clk_cnt = 0;
    uint32_t oob_size = 0;
    uint32_t usr_cfg0 = 0;
    // SPI NOR
    uint32_t spi_id = 0;
    uint32_t usr_cfg1 = 0;
    uint8_t quad_cmd = 0;
    uint8_t read_sts_cmd = 0;
    uint8_t write_sts_cmd = 0;
    uint8_t sts_val = 0;
    uint32_t dummy_byte = 0;
    // eMMC
    uint32_t blk = 0;
    uint32_t rsv = 0;
    // SPI NAND
    uint32_t use_cfg2 = 0;
    uint32_t snand_id = 0;
    uint16_t snand_page_size = 0;
    uint16_t snand_oob = 0;
    uint8_t snand_quad_cmd = 0;
    uint8_t snand_read_sts_cmd = 0;
    uint8_t snand_write_sts_cmd = 0;
    uint8_t snand_sts_val = 0;
    uint32_t snand_dummy_byte = 0;
    uint32_t snand_blk_cnt = 0;
    uint32_t snand_page_per_blk = 0;
    // Status LED of the writer firmware; never printed.
    uint8_t led_port = INFO_LED_PORT;
    uint8_t led_pin = INFO_LED_PIN;
    uint8_t led_on = INFO_LED_ON;
    uint8_t led_off = INFO_LED_OFF;
};

std::vector<uint8_t> encode_info(const DeviceInfo& info);
// Raises std::runtime_error when `record` is not exactly INFO_RECORD_SIZE bytes.
DeviceInfo decode_info(const std::vector<uint8_t>& record);

// The request sent without info.json: a DeviceInfo as constructed, all zero but the LED
// defaults.
std::vector<uint8_t> default_info_request();

// Fills `record` (INFO_RECORD_SIZE bytes) from the info.json at `path`. A file that cannot be
// read prints "Open info.json failed", one that is not JSON "info.json parsing error"; both
// raise ExitRequest with the error's text. A bad section or value raises ConversionError or
// std::runtime_error naming the key. The record keeps its size. The lines go to `lines`.
void apply_info_json(std::vector<uint8_t>& record, const std::string& path,
                     out::LinePrinter& lines = out::unlabelled());

// The information block of one board: an empty line, the four sections with a line per field
// (label and decimal value), an empty line. Every line ends in "\n"; write it as one piece.
std::string format_info(const DeviceInfo& info);

// Every printed field in the block's order: its section as the header names it ("NAND",
// "SPI NOR", "eMMC", "SPI NAND"), its label without the colon ("Page per block") and its value.
void for_each_info_line(const DeviceInfo& info,
                        const std::function<void(const std::string& section,
                                                 const std::string& label, uint64_t value)>& visit);

// Block sizes in bytes for the alignment store, without narrowing.
inline uint64_t nand_align(const DeviceInfo& info) {
    return uint64_t{info.page_size} * info.page_per_blk;
}
inline uint64_t spinand_align(const DeviceInfo& info) {
    return uint64_t{info.snand_page_size} * info.snand_page_per_blk;
}

}  // namespace qv20
