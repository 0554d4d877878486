#pragma once

#include <string>

#include "base/run_bounds.h"
#include "engine/collect.h"
#include "engine/numtext.h"

namespace qv20 {

// The widest values the command block carries (SPEED_MAX, TEST_LENGTH_MAX, SDH_SETTING_MAX)
// are in base/run_bounds.h; engine/arguments.h checks a front end's fields with them, and the
// yield map reads a results log's settings with them, so none of these can disagree.

// DDR speed code carried in param_d: DDR_SPEED_800 or DDR_SPEED_667 for those options, else
// DDR_SPEED_1066.
uint32_t ddr_speed_code(int option);
// The DDR speed that code stands for, in Mbit/s: 800, 667 or the default 1066.
unsigned ddr_speed_mbits(int option);

// Per-board runs: 0 passed, 1 failed, -1 protocol error. Number texts are read before the first
// request, so a bad one raises ConversionError with the board untouched.
// What each keeps of its board (settings, map, verdict, failure) goes into `board`.
int ddr_test_device(XUsbCom& dev, BoardContext& board, int media, uint64_t start,
                    const Bytes& img_data, const std::string& test_length, int option);
int sdh_test_device(XUsbCom& dev, BoardContext& board, int media, const std::string& speed,
                    const std::string& gpio_set1, const std::string& gpio_set2, int option);
int spi_test_device(XUsbCom& dev, BoardContext& board, int media, const std::string& speed,
                    int option);

}  // namespace qv20
