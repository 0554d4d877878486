// The DDR, SDH and SPI calibration runs.

#include "engine/calibration.h"

#include <stdexcept>

#include "base/map_shape.h"
#include "engine/board_run.h"
#include "engine/board_select.h"
#include "engine/files.h"
#include "engine/numtext.h"
#include "engine/operations.h"
#include "engine/protocol.h"
#include "engine/wire.h"

namespace qv20 {
namespace {

// Reports a result map that ended before its `full_size` bytes.
[[noreturn]] void short_map(const Bytes& map, const XUsbCom& dev, std::size_t full_size) {
    throw std::runtime_error("result map of board " + dev.name() +
                             " is short: " + std::to_string(map.size()) + " of " +
                             std::to_string(full_size) + " bytes");
}

// Prints `rows` rows of cells from byte `first` on. The device sends one byte per cell,
// MAP_CELL_PASS for a pass; a map cut short is printed up to its first missing byte, then
// reported.
void print_rows(out::LinePrinter& lines, const Bytes& map, std::size_t first, int rows,
                const XUsbCom& dev, std::size_t full_size) {
    for (int row = 0; row < rows; ++row) {
        for (int cell = 0; cell < MAP_COLUMNS; ++cell) {
            const std::size_t index = first + static_cast<std::size_t>(row * MAP_COLUMNS + cell);
            if (index >= map.size()) {
                short_map(map, dev, full_size);
            }
            lines.write(map[index] == MAP_CELL_PASS ? "  o" : "  x");
            lines.write(" ");
        }
        lines.write("\n");
    }
}

int verdict_result(BoardContext& board, uint32_t verdict) {
    board.keep_verdict();
    if (verdict == VERDICT_PASS) {
        board.lines().print("Test Pass");
        return 0;
    }
    board.print_failure(Failure::test_failed, "Test Fail");
    return 1;
}

uint64_t read_speed(const std::string& speed) {
    return parse_dec(speed, SPEED_MAX, "for the speed");
}

// A board that failed its run ends the operation with status 1 after the summary.
void summarise(const RunCounts& counts, const Station& station) {
    print_summary(counts, "Successfully programmed", "Failed to program", station.printer());
    require_all_passed(counts);
}

void run_and_summarise(const DeviceJob& job, const Station& station, const char* operation) {
    auto devices = find_devices(station);
    summarise(run_on_devices(*devices, job, station, operation), station);
}

}  // namespace

// Must pair each option with the same speed as ddr_speed_mbits: this code goes to the board, the
// other value is kept in its result.
uint32_t ddr_speed_code(int option) {
    if (option == OPT_DDR_800) {
        return DDR_SPEED_800;
    }
    if (option == OPT_DDR_667) {
        return DDR_SPEED_667;
    }
    return DDR_SPEED_1066;
}

unsigned ddr_speed_mbits(int option) {
    switch (option) {
        case OPT_DDR_800:
            return 800;
        case OPT_DDR_667:
            return 667;
        default:
            return 1066;
    }
}

int ddr_test_device(XUsbCom& dev, BoardContext& board, int media, uint64_t start,
                    const Bytes& img_data, const std::string& test_length, int option) {
    const uint64_t length = parse_hex(test_length, TEST_LENGTH_MAX, "for the test length");
    const Bytes block = make_command_block(start, img_data.size(), length, ddr_speed_code(option));
    board.keep_setting("length", length);
    board.keep_option_value("ddr_speed", ddr_speed_mbits(option));
    if (!send_command(dev, board, media, block) || !send_payload(dev, board, img_data)) {
        return -1;
    }
    return verdict_result(board, poll_progress(dev, board));
}

int sdh_test_device(XUsbCom& dev, BoardContext& board, int media, const std::string& speed,
                    const std::string& gpio_set1, const std::string& gpio_set2, int option) {
    const uint64_t pj_dsl = parse_hex(gpio_set1, SDH_SETTING_MAX, "for the PJ_DSL setting");
    const uint64_t pj_dsh = parse_hex(gpio_set2, SDH_SETTING_MAX, "for the PJ_DSH setting");
    const uint64_t clock = read_speed(speed);
    const bool wide = option == OPT_SDH_8BIT;
    const Bytes block =
        make_command_block(pj_dsl, pj_dsh, clock, wide ? SDH_BUS_8BIT : SDH_BUS_4BIT);
    board.keep_setting("speed", clock);
    board.keep_setting("pj_dsl", pj_dsl);
    board.keep_setting("pj_dsh", pj_dsh);
    board.keep_option_value("bus_width", wide ? 8 : 4);
    if (!send_command(dev, board, media, block)) {
        return -1;
    }
    const uint32_t verdict = poll_progress(dev, board);
    const Bytes map = dev.read(SDH_MAP_SIZE);
    board.keep_map(map);
    board.lines().print();
    if (verdict == VERDICT_PASS) {
        for (int clock = 0; clock < SDH_MAP_CLOCKS; ++clock) {
            const std::size_t first = static_cast<std::size_t>(clock) * SDH_MAP_ROWS * MAP_COLUMNS;
            if (first >= map.size()) {
                short_map(map, dev, SDH_MAP_SIZE);
            }
            board.lines().print(clock_heading(clock));
            print_rows(board.lines(), map, first, SDH_MAP_ROWS, dev, SDH_MAP_SIZE);
        }
        board.lines().print();
    }
    return verdict_result(board, verdict);
}

int spi_test_device(XUsbCom& dev, BoardContext& board, int media, const std::string& speed,
                    int /*option*/) {
    const uint64_t clock = read_speed(speed);
    const Bytes block = make_command_block(0, 0, clock, 0);
    board.keep_setting("speed", clock);
    if (!send_command(dev, board, media, block)) {
        return -1;
    }
    const uint32_t verdict = poll_progress(dev, board);
    const Bytes map = dev.read(SPI_MAP_SIZE);
    board.keep_map(map);
    if (verdict == VERDICT_PASS) {
        print_rows(board.lines(), map, 0, SPI_MAP_ROWS, dev, SPI_MAP_SIZE);
        board.lines().print();
    }
    return verdict_result(board, verdict);
}

void do_ddr_test(int media, uint64_t start, const std::string& image_file_name,
                 const std::string& test_length, int option, const Station& station) {
    // Boards first: with none connected, a missing image reads as "Device not found".
    auto devices = find_devices(station);
    const Bytes img_data =
        read_input(image_file_name, "Open " + image_file_name + " failed", station.printer());
    summarise(run_on_devices(
                  *devices,
                  [&](XUsbCom& dev, BoardContext& board) {
                      return ddr_test_device(dev, board, media, start, img_data, test_length,
                                             option);
                  },
                  station, "DDR"),
              station);
}

void do_sdh_test(int media, const std::string& speed, const std::string& gpio_set1,
                 const std::string& gpio_set2, int option, const Station& station) {
    run_and_summarise(
        [&](XUsbCom& dev, BoardContext& board) {
            return sdh_test_device(dev, board, media, speed, gpio_set1, gpio_set2, option);
        },
        station, "SDH");
}

void do_spi_test(int media, const std::string& speed, int option, const Station& station) {
    run_and_summarise(
        [&](XUsbCom& dev, BoardContext& board) {
            return spi_test_device(dev, board, media, speed, option);
        },
        station, "SPI");
}

}  // namespace qv20
