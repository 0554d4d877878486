#pragma once

// The engine operations that the front ends call. Each runs to its end on the calling thread,
// reports by text through the output layer (messages on standard output, meter redraws on
// standard error), and ends early only by raising ExitRequest or another error
// (ConversionError, std::system_error, std::runtime_error). An ExitRequest that carries a text
// stands for STATUS_FAILED. Every operation that talks to boards raises
// ExitRequest(STATUS_INTERRUPTED) when a stop is asked for, at its next transfer or during a
// fixed wait.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/station.h"

namespace qv20 {

// Each operation that talks to boards serves the boards of `station` (by default the first
// board, or every board with mp_mode) and tells it each board's start and result. A bare
// status raised after a printed line ("Device not found", "Cannot find ...") carries that line
// as ExitRequest::said(). With the station's errors_per_board, a USB error of one board (at its
// opening too, when every board is served) is that board's result and counts it as failed in the
// summary, and the errors are printed on standard error after it, before ExitRequest(
// STATUS_FAILED). Where "Device not
// found" is printed below, a station that names a path prints "No board at PATH" instead.

// Loads the init blob and the calibration firmware chosen by its name into every board. A name
// with a folder before one of the firmware table's names gets a note on standard error first
// (folder_note, engine/attach.h). Prints the firmware line ("load mirlo", ...), then "Successfully
// attached N device(s)" and, when some failed, "Failed to attach N device(s)"; after a success it
// waits a second for the firmware to start. When any board failed it then raises
// ExitRequest(STATUS_FAILED), so that nothing runs on a board that holds no firmware. Raises
// ExitRequest(STATUS_NO_FILE) after "Cannot find {name}" or "Cannot find firmware", and after
// "{file} is empty" or "{file} is too long:
// ..." for an init blob or firmware that cannot be sent; ExitRequest(STATUS_NO_BOARD) after
// "Device not found", and ExitRequest(text) after "Open {name} failed" or "Open firmware failed"
// and for a USB error on any board.
void do_attach(const std::string& ini_file_name, int option = OPT_NONE,
               const Station& station = {});
// The calibration firmware that an attach with `ini_file_name` loads after the init blob
// ("mirlo_ddr.bin"), looked for in the working directory only.
std::string attach_firmware_file(const std::string& ini_file_name);
// Where an init blob given by name is looked for when the working directory has none: the
// "ddrimg" folder of the platform's install directory ("/usr/share/wendrel/ddrimg").
std::string init_blob_folder();

// Converts a DDR parameter text into ddr.bin in the working directory.
// Prints "Generate output image(s) in directory complete". Raises ExitRequest(text) after
// "Open {cfg_file} failed" or "Create convert ddr file failed", and ConversionError naming the
// line for a line that is not a 32-bit hexadecimal number; ddr.bin is then left as it was.
void do_txt_convert(const std::string& cfg_file, int option = OPT_NONE);

// The DDR, SDH and SPI calibration runs. Each prints, per board, the meter on standard error,
// the result map of a passed SDH or SPI run, "Test Pass" or "Test Fail" (or "Receive ACK
// error" and its hint line / "Ack size error"), then "Successfully programmed N device(s)" and,
// when some failed, "Failed to program N device(s)" and ExitRequest(STATUS_FAILED). Each raises
// ExitRequest(STATUS_NO_BOARD) after "Device not found", ExitRequest(text) for a USB error,
// ConversionError for a bad number text (before any request reaches a board) and std::runtime_error
// for a short result map of a passed run.

// DDR calibration with an image file; `test_length` is hexadecimal text. Also raises
// ExitRequest(text) after "Open {image} failed".
void do_ddr_test(int media, uint64_t start, const std::string& image_file_name,
                 const std::string& test_length, int option = OPT_NONE,
                 const Station& station = {});
// SDH calibration; `speed` is decimal text, the PJ settings hexadecimal text.
void do_sdh_test(int media, const std::string& speed, const std::string& gpio_set1,
                 const std::string& gpio_set2, int option = OPT_NONE, const Station& station = {});
// SPI calibration; `speed` is decimal text.
void do_spi_test(int media, const std::string& speed, int option = OPT_NONE,
                 const Station& station = {});

// Writer load, then the flash information of every board that came back as the writer: a
// board that left the bus and returned at its port under a new device number. A board whose
// load failed is asked for nothing and adds nothing to .config.
// Prints the writer load's own protocol messages ("Receive ACK error", "Ack size error") and the
// text of a USB error that stopped a board's writer load, each board's information block, then
// "Successfully get info from N device(s)" and, when some failed, "Failed to get info from N
// device(s)"; when any board failed it then raises ExitRequest(STATUS_FAILED). Raises
// ExitRequest(STATUS_NO_BOARD) after "Device not found" (at the first enumeration, or when no
// board is back within ten seconds of the writer's one-second start),
// ExitRequest(STATUS_NO_FILE) after "Cannot find trovik.bin", and ExitRequest(text) after
// "Open {image} failed", "Open trovik.bin failed", "Open info.json failed", "info.json parsing
// error", for a USB error of the information phase and when .config cannot be written; a bad
// info.json value or a reply of the wrong length raise other errors.
void do_wendrel(int media, uint64_t start, const std::string& image_file_name,
                int option = OPT_NONE, const Station& station = {});
// Prints one line per board on the bus, in the USB library's order: its path, bus and device
// numbers and speed ("1-1.2  bus 1 device 4  480 Mbit/s"). Opens no board. Raises
// ExitRequest(STATUS_NO_BOARD) after "Device not found".
void do_list();
// When no board is on the bus (or none at `port`, when it names one), says on standard error
// what it waits for ("waiting for a board at 1-2 (Ctrl+C to stop)") and looks at the bus a few
// times a second until one is there, or for at most `seconds` when it is not 0. Returns true
// once there is one, false when the time ran out. Raises ExitRequest(STATUS_INTERRUPTED) on a
// stop.
bool do_wait(const std::string& port, unsigned seconds);
// The boards on the bus now, in the USB library's order, as data; each call is a fresh look
// that sees the boards plugged in since the last one. Opens no board.
std::vector<BoardListing> boards_on_bus();
// After a wait: waits until the bus has been quiet (no board came or left) for `seconds`, so
// that an --all run starts with every board of a hub that is being filled. One line on
// standard error says so ("waiting until no board comes for 5 s (Ctrl+C to stop)") and one
// how many came. Raises ExitRequest(STATUS_INTERRUPTED) at a stop.
void do_settle(unsigned seconds);

// The paths of the boards on the bus ("1-1.2"), in the USB library's order; opens no board.
// Raises ExitRequest when the USB library cannot start.
std::vector<std::string> board_paths();

// The line after "Receive ACK error": a board that still runs a stopped calibration takes no
// command until it is powered up and attached again.
inline constexpr const char* ACK_HINT =
    "the board may still be busy with an earlier run that was stopped: power it up and attach "
    "it again";

// Called with the board's path and one transfer's line (no line end); the same type as the
// link's own observer (usblink/transfer_trace.h), named here so that a front end needs no
// header of the link.
using TransferObserver = std::function<void(const std::string& board, const std::string& line)>;

// Tells `observer` every USB transfer of every board as it ends, on the thread of that board's
// link: "+12.345 ms 1-2 OUT control request 0xB0 value 0x0002 index 0x0000 length 0: ok" (a
// media selection, which has no data stage). An empty function stops the tracing.
void trace_transfers(TransferObserver observer);

}  // namespace qv20
