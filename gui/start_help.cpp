/*
 * Builds the texts that the windowed application prints in a terminal for its help and version
 * options. Both functions only join constants into a new string, so they need no window and no
 * order of calls.
 */
#include "gui/start_help.h"

#include "engine/constants.h"
#include "gui/start_options.h"

namespace qv20gui {

std::string start_help() {
    // START_USAGE already ends in a newline, so the one added here leaves a blank line under it.
    // The options are listed by hand: one added to parse_start_options() needs a line here and a
    // place in START_USAGE.
    return std::string(START_USAGE) + "\n" +
           "Calibrates the DDR memory controller, the SD host controller (SDH) and the SPI\n"
           "flash interface of a board with a QV20-series processor, connected over USB.\n"
           "\n"
           "Without a start option the launcher opens. \"Load DDR Firmware\" opens the DDR\n"
           "calibration window, \"Load SDH/SPI Firmware\" the SDH/SPI calibration window;\n"
           "the launcher then closes, and closing that window ends the program.\n"
           "\n"
           "The DDR window converts a DDR parameter text into ddr.bin, attaches the board\n"
           "(the init blob enc_qv20_mirlo_init.bin, then the firmware mirlo_ddr.bin) and runs\n"
           "a DDR calibration with an image file, a test length and a speed. The SDH/SPI\n"
           "window attaches the board with an init blob that you pick and runs an SDH or an\n"
           "SPI calibration. Each window shows the output of its runs in its pane.\n"
           "\n"
           "Start options (at most one):\n"
           "  --ddr                      open the DDR calibration window alone\n"
           "  --sd                       open the SDH/SPI calibration window alone\n"
           "  --preview ddr|sd|launcher  show one window's bare layout, without behaviour\n"
           "  --help                     print this help and exit\n"
           "  --version                  print the version and exit\n"
           "\n"
           "Qt's own options, such as -platform offscreen, are passed on to Qt.\n";
}

std::string start_version() {
    // The text ends in its own newline, as the help does, so it can be printed unchanged.
    return std::string("QV20 Calibration Tool ") + qv20::VERSION + "\n" + qv20::OWNERSHIP + "\n";
}

}  // namespace qv20gui
