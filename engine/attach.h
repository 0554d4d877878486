#pragma once

#include <string>

#include "engine/collect.h"

namespace qv20 {

// The calibration firmware that goes with an init blob name as received (on Windows matched as
// Windows matches file names, engine/firmware_name.h).
struct FirmwareChoice {
    const char* file;
    const char* line;
    int in_sram;
};
FirmwareChoice choose_firmware(const std::string& ini_file_name);
// When the init blob's name is a folder and then one of the table's names, the note that says
// it selects the firmware of any other name, and why (a line); otherwise "".
std::string folder_note(const std::string& ini_file_name);

// The 8-byte boot-load header: payload length and load address.
Bytes boot_load_header(uint32_t length, uint32_t address);

// Loads the init blob, then the firmware in acknowledged chunks, into one board.
// Prints "Length error", "Ack error {val}" or "Ack size error {ack} {size}" and returns -1 on a
// wrong reply; 0 when loaded. USB errors raise ExitRequest.
int attach_device(XUsbCom& dev, BoardContext& board, const Bytes& ini_data, const Bytes& xusb_data,
                  int in_sram);

}  // namespace qv20
