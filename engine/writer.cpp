// Writer load and flash information.

#include "engine/writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "base/cancel.h"

#include "engine/board_link.h"
#include "engine/board_run.h"
#include "engine/calibration.h"
#include "engine/files.h"
#include "engine/info_record.h"
#include "engine/locate.h"
#include "engine/operations.h"
#include "engine/protocol.h"
#include "engine/wire.h"

namespace qv20 {
namespace {

constexpr auto WRITER_START = std::chrono::seconds(1);
constexpr auto WRITER_RETURN_LIMIT = std::chrono::seconds(10);
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(100);

// A board that took the writer leaves the bus and comes back as a new device once the writer
// runs, which takes a second or more; a board whose load stopped stays where it was. Waits a
// second, then looks again until `returning` boards are there, for up to ten seconds more.
// A stop during the waits ends the operation as a stop during a transfer does.
std::unique_ptr<XUsbComList> find_writer_boards(const BoardChoice& choice, std::size_t returning) {
    if (!wait_unless_cancelled(WRITER_START)) {
        throw_if_cancelled();
    }
    const auto deadline = std::chrono::steady_clock::now() + WRITER_RETURN_LIMIT;
    for (;;) {
        auto list = std::make_unique<XUsbComList>(board_wire(), choice);
        if (list->get_dev().size() >= returning || std::chrono::steady_clock::now() >= deadline) {
            return list;
        }
        list.reset();
        if (!wait_unless_cancelled(LOOK_INTERVAL)) {
            throw_if_cancelled();
        }
    }
}

}  // namespace

int wendrel_device(XUsbCom& dev, int media, uint64_t start, const Bytes& image, const Bytes& trovik,
                   int option) {
    const Bytes first = make_command_block(start, image.size(), 0, ddr_speed_code(option));
    if (!send_command(dev, media, first) || !send_payload(dev, image)) {
        return -1;
    }
    const Bytes second = make_command_block(WRITER_FIRMWARE_ADDRESS, trovik.size(), 0, 0);
    if (!send_command(dev, media, second) || !send_payload(dev, trovik)) {
        return -1;
    }
    return 0;
}

int get_info_device(XUsbCom& dev, const Bytes& request) {
    const Bytes reply = dev.get_info(request);
    if (reply.size() != INFO_RECORD_SIZE) {
        throw std::runtime_error("flash information of board " + dev.name() + " is " +
                                 std::to_string(reply.size()) + " bytes long, expected " +
                                 std::to_string(INFO_RECORD_SIZE));
    }
    const DeviceInfo info = decode_info(reply);
    keep_flash(info);
    out::write_out(format_info(info));
    XUsbCom::set_align(nand_align(info), spinand_align(info));
    return 0;
}

namespace {

// A board whose writer load failed has not got its writer, whatever it answers afterwards:
// its station result is that of the load.
void keep_load_failures(std::vector<BoardRun>& infos, const std::vector<BoardRun>& loads) {
    for (BoardRun& info : infos) {
        for (const BoardRun& load : loads) {
            if (load.result.board == info.result.board &&
                load.result.outcome != BoardOutcome::pass &&
                info.result.outcome == BoardOutcome::pass) {
                info.result.outcome = load.result.outcome;
                info.result.message = load.result.message;
            }
        }
    }
}

}  // namespace

void do_wendrel(int media, uint64_t start, const std::string& image_file_name, int option,
                const Station& station) {
    auto first_list = find_devices(station);
    const Bytes image = read_input(image_file_name, "Open " + image_file_name + " failed");
    const std::string trovik_path = locate_file("trovik.bin", "");
    if (trovik_path == "not found") {
        out::print("Cannot find trovik.bin");
        throw ExitRequest(STATUS_NO_FILE);
    }
    const Bytes trovik = read_input(trovik_path, "Open trovik.bin failed");

    // A board whose writer load stopped still gets its information asked, as the others do;
    // its failure ends the operation afterwards.
    const std::vector<BoardRun> loads = serve_boards(
        first_list->get_dev(),
        [&](XUsbCom& dev) { return wendrel_device(dev, media, start, image, trovik, option); },
        station);
    const RunCounts loaded = report_errors(loads);
    // A board that did not leave the bus is still claimed by the first list, and the kernel
    // would refuse the second list's configuration and claim of it.
    first_list->release();

    Bytes request = default_info_request();
    if (option == OPT_SETINFO) {
        apply_info_json(request, "info.json");
    }
    const BoardChoice choice = chosen_boards(station);
    const std::size_t loaded_boards = static_cast<std::size_t>(loaded.success);
    const auto second_list = find_writer_boards(
        choice, choice.kind == BoardChoice::Kind::all ? loaded_boards
                                                      : std::min<std::size_t>(loaded_boards, 1));
    require_chosen(*second_list, choice);
    std::vector<BoardRun> infos = serve_boards(
        second_list->get_dev(), [&](XUsbCom& dev) { return get_info_device(dev, request); },
        station);
    keep_load_failures(infos, loads);
    const RunCounts counts = collect(infos, station);
    out::print("Successfully get info from " + std::to_string(counts.success) + " device(s)");
    require_all_passed(loaded);
}

}  // namespace qv20
