#include "engine/operations.h"
#include "gui/window_operations.h"

namespace qv20gui {

WindowOperations engine_operations() {
    WindowOperations ops;
    ops.attach = [](const std::string& name, int option) { qv20::do_attach(name, option); };
    ops.txt_convert = [](const std::string& cfg, int option) { qv20::do_txt_convert(cfg, option); };
    ops.ddr_test = qv20::do_ddr_test;
    ops.sdh_test = qv20::do_sdh_test;
    ops.spi_test = qv20::do_spi_test;
    return ops;
}

}  // namespace qv20gui
