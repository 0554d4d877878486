// Writer load and flash information.

#include "engine/writer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/board_line.h"
#include "base/cancel.h"

#include "engine/board_link.h"
#include "engine/board_run.h"
#include "engine/board_select.h"
#include "engine/calibration.h"
#include "engine/error_text.h"
#include "engine/files.h"
#include "engine/info_record.h"
#include "engine/locate.h"
#include "engine/operations.h"
#include "engine/protocol.h"
#include "engine/wire.h"

namespace qv20 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto WRITER_START = std::chrono::seconds(1);
constexpr auto WRITER_RETURN_LIMIT = std::chrono::seconds(10);
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(100);

// The device number of each board on the bus, by path.
std::map<std::string, int> device_numbers() {
    std::map<std::string, int> numbers;
    for (const BoardListing& board : list_boards(board_wire())) {
        numbers[board.path] = board.device;
    }
    return numbers;
}

// The paths whose board is there under another device number than `before` names: a board
// that took the writer leaves the bus and comes back as a new device once the writer runs; a
// board whose load failed stays what it was and is never taken for the writer.
std::vector<std::string> returned(const std::vector<std::string>& loaded,
                                  const std::map<std::string, int>& before) {
    const std::map<std::string, int> now = device_numbers();
    std::vector<std::string> back;
    for (const std::string& path : loaded) {
        const auto was = before.find(path);
        const auto is = now.find(path);
        if (is != now.end() && (was == before.end() || was->second != is->second)) {
            back.push_back(path);
        }
    }
    return back;
}

// Waits a second, then looks again until every loaded board is back, for up to ten seconds
// more and never past `until`. A stop during the waits ends the operation as a stop during a
// transfer does.
std::vector<std::string> wait_for_writers(const std::vector<std::string>& loaded,
                                          const std::map<std::string, int>& before,
                                          Clock::time_point until) {
    if (!wait_unless_cancelled(WRITER_START)) {
        throw_if_cancelled();
    }
    const auto deadline = std::min(Clock::now() + WRITER_RETURN_LIMIT, until);
    for (;;) {
        std::vector<std::string> back = returned(loaded, before);
        if (back.size() == loaded.size() || Clock::now() >= deadline) {
            return back;
        }
        if (!wait_unless_cancelled(LOOK_INTERVAL)) {
            throw_if_cancelled();
        }
    }
}

}  // namespace

int wendrel_device(XUsbCom& dev, BoardContext& board, int media, uint64_t start, const Bytes& image,
                   const Bytes& trovik, int option) {
    board.keep_option_value("ddr_speed", ddr_speed_mbits(option));
    const Bytes first = make_command_block(start, image.size(), 0, ddr_speed_code(option));
    if (!send_command(dev, board, media, first) || !send_payload(dev, board, image)) {
        return -1;
    }
    const Bytes second = make_command_block(WRITER_FIRMWARE_ADDRESS, trovik.size(), 0, 0);
    if (!send_command(dev, board, media, second) || !send_payload(dev, board, trovik)) {
        return -1;
    }
    return 0;
}

int get_info_device(XUsbCom& dev, BoardContext& board, const Bytes& request) {
    const Bytes reply = dev.get_info(request);
    if (reply.size() != INFO_RECORD_SIZE) {
        throw std::runtime_error("flash information of board " + dev.name() + " is " +
                                 std::to_string(reply.size()) + " bytes long, expected " +
                                 std::to_string(INFO_RECORD_SIZE));
    }
    const DeviceInfo info = decode_info(reply);
    board.keep_flash(info);
    board.lines().write(format_info(info));
    XUsbCom::set_align(nand_align(info), spinand_align(info), board.lines());
    return 0;
}

namespace {

std::vector<std::string> loaded_paths(const std::vector<BoardRun>& loads) {
    std::vector<std::string> paths;
    for (const BoardRun& load : loads) {
        if (load.result.outcome == BoardOutcome::pass) {
            paths.push_back(load.result.board);
        }
    }
    return paths;
}

// Without errors_per_board a board whose load raised does not end the operation: its error
// is printed now (a USB error names its board) and the board counts as failed.
void print_load_errors(std::vector<BoardRun>& loads, const Station& station) {
    throw_if_cancelled();
    if (station.errors_per_board) {
        return;
    }
    for (BoardRun& load : loads) {
        if (load.error && load.result.outcome == BoardOutcome::error) {
            station.printer().print(load.result.message);
            load.error = nullptr;
            load.value = -1;
        }
    }
}

// Each board's end in the order of the first listing: the load's when it failed, else the
// information's, else (the writer was not back in time) a failure with `missing`, or with
// "the writer did not come back at PATH" when that is empty, printed as its failure line.
std::vector<BoardRun> board_ends(const std::vector<BoardRun>& loads,
                                 const std::vector<BoardRun>& infos, const std::string& missing,
                                 const Station& station) {
    std::vector<BoardRun> ends;
    for (const BoardRun& load : loads) {
        if (load.result.outcome != BoardOutcome::pass || load.value != 0) {
            ends.push_back(load);
            continue;
        }
        const auto info = std::find_if(infos.begin(), infos.end(), [&](const BoardRun& run) {
            return run.result.board == load.result.board;
        });
        if (info != infos.end()) {
            ends.push_back(*info);
            ends.back().result.option_values = load.result.option_values;
            continue;
        }
        BoardRun late = load;
        late.value = 1;
        late.result.outcome = BoardOutcome::fail;
        // The board's failure line, through its context as on its device thread: printed with
        // its label beside other boards, and kept as its message and failure kind.
        BoardContext board(late.result, station, late.started);
        if (missing.empty()) {
            board.print_failure(Failure::left_bus,
                                "the writer did not come back at " + load.result.board);
        } else {
            board.print_failure(Failure::out_of_time, missing);
        }
        ends.push_back(late);
    }
    return ends;
}

Clock::time_point time_bound(const Station& station) {
    return station.timeout_s > 0 ? Clock::now() + std::chrono::seconds(station.timeout_s)
                                 : Clock::time_point::max();
}

}  // namespace

void do_wendrel(int media, uint64_t start, const std::string& image_file_name, int option,
                const Station& station) {
    auto first_list = find_devices(station);
    out::LinePrinter& lines = station.printer();
    const Bytes image = read_input(image_file_name, "Open " + image_file_name + " failed", lines);
    const std::string trovik_path = locate_file("trovik.bin", "");
    if (trovik_path == "not found") {
        end_after_line("Cannot find trovik.bin", STATUS_NO_FILE, lines);
    }
    const Bytes trovik = read_input(trovik_path, "Open trovik.bin failed", lines);

    // Taken before any board can leave: a writer is known by the new number it comes back with.
    const std::map<std::string, int> before = device_numbers();
    const auto until = time_bound(station);
    std::vector<BoardRun> loads =
        with_refused(serve_boards(
                         first_list->get_dev(),
                         [&](XUsbCom& dev, BoardContext& board) {
                             return wendrel_device(dev, board, media, start, image, trovik, option);
                         },
                         station, "USBD", {}, /* tell_each */ false),
                     *first_list, "USBD");
    print_load_errors(loads, station);
    // A board that did not leave the bus is still claimed by the first list, and the kernel
    // would refuse another list's configuration and claim of it.
    first_list->release();

    Bytes request = default_info_request();
    if (option == OPT_SETINFO) {
        apply_info_json(request, "info.json", lines);
    }
    const std::vector<std::string> loaded = loaded_paths(loads);
    std::vector<BoardRun> infos;
    std::string missing;
    if (!loaded.empty()) {
        const std::vector<std::string> back = wait_for_writers(loaded, before, until);
        // A wait cut short by the time bound is the boards' time running out.
        if (back.size() < loaded.size() && Clock::now() >= until) {
            missing = "no verdict within " + std::to_string(station.timeout_s) + " s";
        }
        if (back.empty() && missing.empty() && loaded.size() == loads.size() &&
            !station.errors_per_board) {
            end_after_line("Device not found", STATUS_NO_BOARD, lines);
        }
        const XUsbComList second_list(board_wire(), BoardChoice::among(back),
                                      station.errors_per_board);
        infos = with_refused(serve_boards(
                                 second_list.get_dev(),
                                 [&](XUsbCom& dev, BoardContext& board) {
                                     return get_info_device(dev, board, request);
                                 },
                                 station, "USBD", loads, /* tell_each */ false),
                             second_list, "USBD");
    }
    const RunCounts counts = collect(board_ends(loads, infos, missing, station), station);
    print_summary(counts, "Successfully get info from", "Failed to get info from", lines);
    require_all_passed(counts);
}

}  // namespace qv20
