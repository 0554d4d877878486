// Writer load and flash information.

#include "engine/writer.h"

#include <chrono>
#include <stdexcept>

#include "base/cancel.h"
#include "engine/calibration.h"
#include "engine/files.h"
#include "engine/info_record.h"
#include "engine/locate.h"
#include "engine/operations.h"
#include "engine/protocol.h"

namespace qv20 {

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
    out::write_out(format_info(info));
    XUsbCom::set_align(nand_align(info), spinand_align(info));
    return 0;
}

void do_wendrel(int media, uint64_t start, const std::string& image_file_name, int option) {
    auto first_list = find_devices();
    const Bytes image = read_input(image_file_name, "Open " + image_file_name + " failed");
    const std::string trovik_path = locate_file("trovik.bin", "");
    if (trovik_path == "not found") {
        out::print("Cannot find trovik.bin");
        throw ExitRequest(STATUS_NO_FILE);
    }
    const Bytes trovik = read_input(trovik_path, "Open trovik.bin failed");

    // A board whose writer load stopped still gets its information asked, as the others do;
    // its failure ends the operation afterwards.
    const RunCounts loaded = run_reporting_errors(first_list->get_dev(), [&](XUsbCom& dev) {
        return wendrel_device(dev, media, start, image, trovik, option);
    });
    // A board that did not leave the bus is still claimed by the first list, and the kernel
    // would refuse the second list's configuration and claim of it.
    first_list->release();

    // After trovik.bin the board leaves the bus and comes back running the writer within
    // about a second; enumerating earlier finds it gone or still the old device.
    if (!wait_unless_cancelled(std::chrono::seconds(1))) {
        throw_if_cancelled();
    }
    XUsbComList second_list(mp_mode);
    Bytes request = default_info_request();
    if (option == OPT_SETINFO) {
        apply_info_json(request, "info.json");
    }
    require_devices(second_list);
    const RunCounts counts = run_on_devices(
        second_list.get_dev(), [&](XUsbCom& dev) { return get_info_device(dev, request); });
    out::print("Successfully get info from " + std::to_string(counts.success) + " device(s)");
    require_all_passed(loaded);
}

}  // namespace qv20
