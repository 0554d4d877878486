#pragma once

// The engine operations a calibration window starts. The windows take them as a table so that
// a test can see which operation a press starts, with which arguments, without a board.

#include <cstdint>
#include <functional>
#include <string>

namespace qv20gui {

struct WindowOperations {
    std::function<void(const std::string& ini_file_name, int option)> attach;
    std::function<void(const std::string& cfg_file, int option)> txt_convert;
    std::function<void(int media, uint64_t start, const std::string& image_file_name,
                       const std::string& test_length, int option)>
        ddr_test;
    std::function<void(int media, const std::string& speed, const std::string& gpio_set1,
                       const std::string& gpio_set2, int option)>
        sdh_test;
    std::function<void(int media, const std::string& speed, int option)> spi_test;
};

// The real engine operations.
WindowOperations engine_operations();

}  // namespace qv20gui
