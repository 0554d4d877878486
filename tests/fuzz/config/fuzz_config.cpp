// Fuzzes the flash alignment store over arbitrary .config content. get_align and set_align may
// only end by ExitRequest or std::runtime_error. After set_align returns, the file is either
// as it was or in the written form; either way get_align then reads back what set_align was
// given (0 for a key the untouched file lacks). A refused file is left as it was, and no
// temporary file stays behind.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/exit_request.h"
#include "base/output.h"
#include "tests/fuzz/common/fuzz_support.h"
#include "tests/fuzz/common/scratch_dir.h"
#include "usblink/xusbcom.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CONFIG_NAME = ".config";

void write_config(const std::string& text) {
    std::ofstream f(CONFIG_NAME, std::ios::binary);
    f << text;
    qv20fuzz::require(f.good());
}

std::string read_config() {
    std::ifstream f(CONFIG_NAME, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool only_config_left() {
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(".")) {
        qv20fuzz::require(e.path().filename() == CONFIG_NAME);
        ++count;
    }
    return count == 1;
}

std::string written_form(uint64_t nand, uint64_t spinand) {
    return "{\"nand_align\": " + std::to_string(nand) +
           ", \"spinand_align\": " + std::to_string(spinand) + "}";
}

void read_store() {
    try {
        (void)qv20::XUsbCom::get_align();
    } catch (const qv20::ExitRequest& request) {
        qv20fuzz::require(request.has_message());
    } catch (const std::runtime_error&) {
    }
}

void check_store(const std::string& text, uint64_t nand, uint64_t spinand) {
    write_config(text);
    try {
        qv20::XUsbCom::set_align(nand, spinand);
    } catch (const std::runtime_error&) {
        qv20fuzz::require(read_config() == text);
        qv20fuzz::require(only_config_left());
        return;
    }
    const std::string now = read_config();
    qv20fuzz::require(only_config_left());
    qv20fuzz::require(now == text || now == written_form(nand, spinand));
    const auto [got_nand, got_spinand] = qv20::XUsbCom::get_align();
    const bool rewritten = now != text;
    qv20fuzz::require(got_nand == static_cast<int64_t>(nand) || (!rewritten && got_nand == 0));
    qv20fuzz::require(got_spinand == static_cast<int64_t>(spinand) ||
                      (!rewritten && got_spinand == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const qv20fuzz::InScratchDir scratch("config");
    const std::string text(reinterpret_cast<const char*>(data), size);
    write_config(text);
    read_store();
    static constexpr std::pair<uint64_t, uint64_t> STORED[] = {
        {0, 0}, {131072, 262144}, {1, INT64_MAX}};
    for (const auto& [nand, spinand] : STORED) {
        check_store(text, nand, spinand);
    }
    return 0;
}
