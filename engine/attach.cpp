// Attach: the init blob and the calibration firmware through the boot loader.

#include "engine/attach.h"

#include <chrono>

#include "base/cancel.h"
#include "base/le_bytes.h"
#include "engine/board_run.h"
#include "engine/board_select.h"
#include "engine/chunks.h"
#include "engine/error_text.h"
#include "engine/files.h"
#include "engine/firmware_name.h"
#include "engine/locate.h"
#include "engine/operations.h"
#include "engine/wire.h"

namespace qv20 {

namespace {

// Loads each board in two stages over USB: an init blob, whose length the board must echo and then
// acknowledge, and a firmware picked by the blob's name. do_attach reads both payloads before it
// looks for boards, so a missing file ends the operation with no board opened. It then runs
// attach_device once per board with the same bytes. The name as given, not the located path,
// drives both choose_firmware and folder_note.
struct FirmwareRow {
    const char* init_blob;
    FirmwareChoice choice;
};

constexpr FirmwareRow FIRMWARE_TABLE[] = {
    {"enc_qv20_mirlo_init.bin", {"mirlo_ddr.bin", "load mirlo_ddr", 1}},
    {"enc_qv20_wendrel.bin", {"wendrel.bin", "load wendrel", 1}},
};
// Fallback for a name that matches no row. Its in_sram of 0 makes attach_device load at
// DDR_LOAD_ADDRESS, where both table rows, with 1, load at SRAM_LOAD_ADDRESS.
constexpr FirmwareChoice ANY_OTHER = {"mirlo.bin", "load mirlo", 0};

}  // namespace

FirmwareChoice choose_firmware(const std::string& ini_file_name) {
    for (const auto& row : FIRMWARE_TABLE) {
        if (is_table_name(ini_file_name, row.init_blob)) {
            return row.choice;
        }
    }
    return ANY_OTHER;
}

std::string attach_firmware_file(const std::string& ini_file_name) {
    return choose_firmware(ini_file_name).file;
}

std::string folder_note(const std::string& ini_file_name) {
    for (const auto& row : FIRMWARE_TABLE) {
        // For example, a folder followed by enc_qv20_wendrel.bin loads mirlo.bin, while the bare
        // name loads wendrel.bin.
        if (is_table_name_in_folder(ini_file_name, row.init_blob)) {
            return std::string("note: the init blob was given with a folder (") + ini_file_name +
                   "), so it loads " + ANY_OTHER.file + ", the firmware of any other name; only " +
                   row.init_blob + " given alone loads " + row.choice.file + "\n";
        }
    }
    return "";
}

Bytes boot_load_header(uint32_t length, uint32_t address) {
    Bytes header;
    put_le(header, length, 4);
    put_le(header, address, 4);
    return header;
}

int attach_device(XUsbCom& dev, BoardContext& board, const Bytes& ini_data, const Bytes& xusb_data,
                  int in_sram) {
    const auto ini_length = static_cast<uint32_t>(ini_data.size());
    dev.write(boot_load_header(ini_length, INIT_LOAD_ADDRESS));
    dev.write(ini_data);
    // The replies come in a fixed order, first the length, then the ack. A wrong one returns
    // before any firmware is sent.
    if (word_value(dev.read(WORD_SIZE)) != ini_length) {
        // A loaded firmware takes the boot loader's header for a command of its own.
        board.print_failure(Failure::bad_length, "Length error");
        return -1;
    }
    const uint32_t ack = word_value(dev.read(WORD_SIZE));
    if (ack != ACK) {
        board.print_failure(Failure::bad_answer, "Ack error", ack);
        return -1;
    }

    const std::size_t length = xusb_data.size();
    dev.write(boot_load_header(static_cast<uint32_t>(length),
                               in_sram == 1 ? SRAM_LOAD_ADDRESS : DDR_LOAD_ADDRESS));
    // The boot loader answers every chunk with its size, except the one that ends the firmware.
    const bool sent = send_chunks(dev, xusb_data, [&](std::size_t size, bool last) {
        // A read here would wait for a reply that does not come.
        if (last) {
            return true;
        }
        // The reply is compared with this chunk's size alone, not with the total sent so far.
        const uint32_t answer = word_value(dev.read(WORD_SIZE));
        if (answer != size) {
            board.print_failure(Failure::bad_answer, "Ack size error", answer, size);
            return false;
        }
        return true;
    });
    return sent ? 0 : -1;
}

void do_attach(const std::string& ini_file_name, int /*option*/, const Station& station) {
    out::LinePrinter& lines = station.printer();
    const std::string ini_path = locate_file(ini_file_name, "ddrimg");
    // locate_file reports a miss through this text, not through an empty path. The steps below
    // rely on end_after_line not returning.
    if (ini_path == "not found") {
        end_after_line("Cannot find " + ini_file_name, STATUS_NO_FILE, lines);
    }
    const Bytes ini_data = read_payload(
        ini_path, ini_file_name, "Open " + ini_file_name + " failed", MAX_INIT_BLOB_SIZE, lines);

    const FirmwareChoice firmware = choose_firmware(ini_file_name);
    const std::string note = folder_note(ini_file_name);
    if (!note.empty()) {
        out::write_err(note);
    }
    // The firmware is looked up by its bare name, without the locate_file search that the init
    // blob gets.
    if (!entry_exists(firmware.file)) {
        end_after_line("Cannot find firmware", STATUS_NO_FILE, lines);
    }
    lines.print(firmware.line);
    const Bytes xusb_data = read_payload(firmware.file, firmware.file, "Open firmware failed",
                                         MAX_FIRMWARE_SIZE, lines);

    auto devices = find_devices(station);
    // The job captures both payloads by reference and only reads them, so boards served at the
    // same time can share them.
    const RunCounts counts = run_on_devices(
        *devices,
        [&](XUsbCom& dev, BoardContext& board) {
            return attach_device(dev, board, ini_data, xusb_data, firmware.in_sram);
        },
        station, "attach");
    // Printed before the wait and the final check, so the counts are shown even when a failed
    // board or a stop ends the operation.
    print_summary(counts, "Successfully attached", "Failed to attach", lines);
    // The firmware needs a moment to start before it takes a command; a stop during that
    // moment ends the operation like a stop during a transfer.
    if (counts.success > 0 && !wait_unless_cancelled(std::chrono::seconds(1))) {
        throw_if_cancelled();
    }
    // A board that was not attached runs no firmware: nothing may follow on it.
    require_all_passed(counts);
}

}  // namespace qv20
