/*
 * Fills a table of callables through which the engine's operations are started. Each entry passes
 * its arguments on to one engine function and adds nothing, so an exception from the engine goes
 * straight through to the caller. The lambdas capture nothing, so the table depends on no object
 * and can be copied freely.
 */
#include "engine/operations.h"
#include "gui/window_operations.h"

namespace qv20gui {

WindowOperations engine_operations() {
    WindowOperations ops;
    ops.attach = [](const std::string& name, int option, const qv20::Station& station) {
        qv20::do_attach(name, option, station);
    };
    // The conversion takes no station; the unnamed parameter is there only to fit the signature of
    // the table's entry.
    ops.txt_convert = [](const std::string& cfg, int option, const qv20::Station&) {
        qv20::do_txt_convert(cfg, option);
    };
    // The windows' station serves the first board, as the engine does by default.
    ops.ddr_test = [](int media, uint64_t start, const std::string& image,
                      const std::string& length, int option, const qv20::Station& station) {
        qv20::do_ddr_test(media, start, image, length, option, station);
    };
    ops.sdh_test = [](int media, const std::string& speed, const std::string& dsl,
                      const std::string& dsh, int option, const qv20::Station& station) {
        qv20::do_sdh_test(media, speed, dsl, dsh, option, station);
    };
    ops.spi_test = [](int media, const std::string& speed, int option,
                      const qv20::Station& station) {
        qv20::do_spi_test(media, speed, option, station);
    };
    ops.boards = [] { return qv20::board_paths(); };
    return ops;
}

}  // namespace qv20gui
