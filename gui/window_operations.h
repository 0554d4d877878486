#pragma once

// The engine operations a calibration window starts. The windows take them as a table so that
// a test can see which operation a press starts, with which arguments, without a board. Each
// takes the window's station last, which hears of every board the operation serves.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/station.h"

namespace qv20gui {

struct WindowOperations {
    using Attach = std::function<void(const std::string& ini_file_name, int option,
                                      const qv20::Station& station)>;
    using Convert =
        std::function<void(const std::string& cfg_file, int option, const qv20::Station& station)>;
    Attach attach;
    Convert txt_convert;
    std::function<void(int media, uint64_t start, const std::string& image_file_name,
                       const std::string& test_length, int option, const qv20::Station& station)>
        ddr_test;
    std::function<void(int media, const std::string& speed, const std::string& gpio_set1,
                       const std::string& gpio_set2, int option, const qv20::Station& station)>
        sdh_test;
    std::function<void(int media, const std::string& speed, int option,
                       const qv20::Station& station)>
        spi_test;
    // The paths of the boards on the bus; empty for a window without a board chooser.
    std::function<std::vector<std::string>()> boards;
};

// The real engine operations.
WindowOperations engine_operations();

}  // namespace qv20gui
