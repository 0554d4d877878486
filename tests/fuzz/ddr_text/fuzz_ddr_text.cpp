// Fuzzes the DDR parameter conversion over arbitrary file text. The words written to ddr.bin
// are checked against a plain reading of the lines, and a refused text must leave neither
// ddr.bin nor a temporary file behind.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/constants.h"
#include "engine/operations.h"
#include "tests/fuzz/common/fuzz_support.h"
#include "tests/fuzz/common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* INPUT_NAME = "params.txt";
constexpr const char* OUTPUT_NAME = "ddr.bin";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One line as the file format allows it: blanks, an optional 0x, hex digits, blanks.
std::optional<uint32_t> line_value(std::string_view line) {
    while (!line.empty() && is_blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && is_blank(line.back())) {
        line.remove_suffix(1);
    }
    if (line.size() >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
        line.remove_prefix(2);
    }
    if (line.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : line) {
        const int d = hex_digit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

// The expected ddr.bin, or nothing when some line must be refused. LF, CR LF and CR end a
// line; a break at the very end opens no further line.
std::optional<std::string> expected_output(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const auto value = line_value(text.substr(0, end));
        if (!value) {
            return std::nullopt;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(*value >> shift);
        }
        if (end == std::string_view::npos) {
            break;
        }
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return bytes;
}

std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

std::string read_output() {
    std::ifstream f(OUTPUT_NAME, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const qv20fuzz::InScratchDir scratch("ddr");
    std::error_code ignored;
    fs::remove(OUTPUT_NAME, ignored);
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream f(INPUT_NAME, std::ios::binary);
        f << text;
        qv20fuzz::require(f.good());
    }
    bool converted = false;
    try {
        qv20::do_txt_convert(INPUT_NAME, qv20::OPT_NONE);
        converted = true;
    } catch (const qv20::ConversionError&) {
    } catch (const qv20::ExitRequest&) {
    }
    const auto expected = expected_output(text);
    qv20fuzz::require(converted == expected.has_value());
    if (converted) {
        qv20fuzz::require(read_output() == *expected);
        qv20fuzz::require(entries().size() == 2);
    } else {
        qv20fuzz::require(entries() == std::vector<std::string>{INPUT_NAME});
    }
    return 0;
}
