// Fuzzes the info.json reader and the 80-byte info record. The input is written as info.json
// and applied to the default request: only the documented errors may escape and the record
// keeps its size. The input's first 80 bytes, padded with zeros, are also taken as a board's
// reply: decoding and encoding give the same bytes, and the printout has its fixed shape.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/info_record.h"
#include "tests/fuzz/common/fuzz_support.h"
#include "tests/fuzz/common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* JSON_NAME = "info.json";

void apply_as_file(const uint8_t* data, std::size_t size) {
    {
        std::ofstream f(JSON_NAME, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        qv20fuzz::require(f.good());
    }
    std::vector<uint8_t> record = qv20::default_info_request();
    try {
        qv20::apply_info_json(record, JSON_NAME);
        // A record that was filled must read back as the same bytes.
        qv20fuzz::require(qv20::encode_info(qv20::decode_info(record)) == record);
    } catch (const qv20::ExitRequest& request) {
        qv20fuzz::require(request.has_message());
    } catch (const std::runtime_error&) {
        // ConversionError is one of these.
    }
    qv20fuzz::require(record.size() == qv20::INFO_RECORD_SIZE);
}

std::size_t lines_of(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void decode_reply(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> reply(data, data + std::min(size, qv20::INFO_RECORD_SIZE));
    reply.resize(qv20::INFO_RECORD_SIZE);
    const qv20::DeviceInfo info = qv20::decode_info(reply);
    qv20fuzz::require(qv20::encode_info(info) == reply);
    static const std::string blank = qv20::format_info(qv20::DeviceInfo{});
    const std::string text = qv20::format_info(info);
    qv20fuzz::require(lines_of(text) == lines_of(blank));
    qv20fuzz::require(text.front() == '\n' && text.size() >= 2 &&
                      text.substr(text.size() - 2) == "\n\n");
    // No value is wider than 10 digits.
    qv20fuzz::require(text.size() <= blank.size() + 26 * 9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const qv20fuzz::InScratchDir scratch("info");
    apply_as_file(data, size);
    decode_reply(data, size);
    return 0;
}
