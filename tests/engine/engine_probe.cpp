// Runs one engine operation from its words, as a front end would, for tests that run it as the
// child of the virtual board host:
//   engine_probe [--mp] attach INIT
//   engine_probe [--mp] ddr IMAGE LENGTH [OPTION]
//   engine_probe [--mp] sdh SPEED DSL DSH [OPTION]
//   engine_probe [--mp] spi SPEED [OPTION]
//   engine_probe [--mp] wendrel IMAGE [OPTION]
// An ExitRequest prints "ExitRequest: TEXT" on standard error and ends with its status; any
// other error prints "error: TEXT" and ends with status 1.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "engine/board_select.h"
#include "engine/operations.h"

namespace {

int option_at(const std::vector<std::string>& words, std::size_t index) {
    return words.size() > index ? std::stoi(words[index]) : qv20::OPT_NONE;
}

void run(const std::vector<std::string>& w) {
    using namespace qv20;
    const std::string& op = w.at(0);
    if (op == "attach") {
        do_attach(w.at(1));
    } else if (op == "ddr") {
        do_ddr_test(DEV_DDR, DDR_START_ADDRESS, w.at(1), w.at(2), option_at(w, 3));
    } else if (op == "sdh") {
        do_sdh_test(DEV_SDH, w.at(1), w.at(2), w.at(3), option_at(w, 4));
    } else if (op == "spi") {
        do_spi_test(DEV_SPI, w.at(1), option_at(w, 2));
    } else if (op == "wendrel") {
        do_wendrel(DEV_USBD, DDR_START_ADDRESS, w.at(1), option_at(w, 2));
    } else {
        throw std::invalid_argument("unknown operation " + op);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "--mp") {
        qv20::switch_mp_mode(true);
        words.erase(words.begin());
    }
    try {
        run(words);
    } catch (const qv20::ExitRequest& e) {
        std::fprintf(stderr, "ExitRequest: %s\n", e.text().c_str());
        return e.status();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
