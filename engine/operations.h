#pragma once

// The engine operations that the front ends call. Each runs to its end on the calling thread,
// reports by text through the output layer, and ends early only by raising ExitRequest or
// another error (ConversionError, std::system_error, std::runtime_error).

#include <cstdint>
#include <string>

#include "engine/constants.h"

namespace qv20 {

// Loads the init blob and the calibration firmware chosen by its name into every board.
void do_attach(const std::string& ini_file_name, int option = OPT_NONE);
// Converts a DDR parameter text into ddr.bin in the working directory.
void do_txt_convert(const std::string& cfg_file, int option = OPT_NONE);
// DDR calibration with an image file; `test_length` is hexadecimal text.
void do_ddr_test(int media, uint64_t start, const std::string& image_file_name,
                 const std::string& test_length, int option = OPT_NONE);
// SDH calibration; `speed` is decimal text, the PJ settings hexadecimal text.
void do_sdh_test(int media, const std::string& speed, const std::string& gpio_set1,
                 const std::string& gpio_set2, int option = OPT_NONE);
// SPI calibration; `speed` is decimal text.
void do_spi_test(int media, const std::string& speed, int option = OPT_NONE);
// Writer load, then the flash information of every board.
void do_wendrel(int media, uint64_t start, const std::string& image_file_name,
                int option = OPT_NONE);

}  // namespace qv20
