// The flash alignment store: .config in the working directory.

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/digits.h"
#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/json_brief.h"
#include "base/json_read.h"
#include "base/output.h"
#include "usblink/xusbcom.h"

namespace qv20 {

namespace {

constexpr const char* CONFIG_NAME = ".config";

// Device threads of several boards call the store at once; one at a time reads and rewrites.
std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

// A stored value: sign and size kept apart so that both a u64 written by set_align and a
// negative number typed by hand compare and convert without overflow. A value of 2^64 or more
// is only marked `beyond`: no alignment set_align is given can equal it.
struct StoredInt {
    bool negative = false;
    uint64_t magnitude = 0;
    bool beyond = false;
};

// How a user gets out of a .config the store cannot use.
constexpr const char* RECOVERY = "; remove .config or correct it";

[[noreturn]] void unconvertible(const std::string& key, const nlohmann::json& value) {
    throw std::runtime_error(".config value of \"" + key +
                             "\" is not an integer: " + json_brief(value) + RECOVERY);
}

StoredInt from_double(const nlohmann::json& value) {
    const double cut = std::trunc(value.get<double>());
    if (!(std::fabs(cut) < 18446744073709551616.0)) {
        return {cut < 0, 0, true};
    }
    return {cut < 0, static_cast<uint64_t>(std::fabs(cut)), false};
}

// A decimal integer, optionally signed, with white space around it.
StoredInt from_string(const std::string& key, const nlohmann::json& value) {
    const auto& text = value.get_ref<const std::string&>();
    const char* const SPACE = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(SPACE);
    const auto last = text.find_last_not_of(SPACE);
    if (first == std::string::npos) {
        unconvertible(key, value);
    }
    StoredInt result;
    std::size_t i = first;
    if (text[i] == '+' || text[i] == '-') {
        result.negative = text[i] == '-';
        ++i;
    }
    if (i > last) {
        unconvertible(key, value);
    }
    const DigitFault fault = read_digits(std::string_view(text).substr(i, last + 1 - i), 10,
                                         UINT64_MAX, result.magnitude);
    if (fault == DigitFault::TOO_WIDE) {
        result.beyond = true;
    } else if (fault != DigitFault::NONE) {
        unconvertible(key, value);
    }
    return result;
}

StoredInt to_stored_int(const std::string& key, const nlohmann::json& value) {
    StoredInt result;
    if (value.is_number_unsigned()) {
        result.magnitude = value.get<uint64_t>();
    } else if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        result = {v < 0, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v)};
    } else if (value.is_number_float()) {
        result = from_double(value);
    } else if (value.is_boolean()) {
        result.magnitude = value.get<bool>() ? 1 : 0;
    } else if (value.is_string()) {
        result = from_string(key, value);
    } else {
        unconvertible(key, value);
    }
    if (result.magnitude == 0 && !result.beyond) {
        result.negative = false;
    }
    return result;
}

int64_t to_int64(const std::string& key, const nlohmann::json& value) {
    const StoredInt v = to_stored_int(key, value);
    if (v.beyond || (v.negative ? v.magnitude > uint64_t{1} << 63 : v.magnitude > INT64_MAX)) {
        throw std::runtime_error(".config value of \"" + key + "\" does not fit in 64 bits" +
                                 RECOVERY);
    }
    return v.negative ? static_cast<int64_t>(0 - v.magnitude) : static_cast<int64_t>(v.magnitude);
}

const nlohmann::json& top_object(const nlohmann::json& doc) {
    if (!doc.is_object()) {
        throw std::runtime_error(std::string(".config does not hold a JSON object") + RECOVERY);
    }
    return doc;
}

// Whether .config must be written to hold `nand` and `spinand`: it is not readable JSON, lacks
// a value, or holds another one. Raises for a value that cannot be converted, leaving the file
// as it is.
bool needs_rewrite(uint64_t nand, uint64_t spinand) {
    nlohmann::json doc;
    try {
        doc = read_json(read_text_file(CONFIG_NAME, input::CONFIG));
    } catch (const std::system_error&) {
        return true;
    } catch (const JsonError&) {
        // Not JSON, or nested too deep to be a store: written anew.
        return true;
    }
    bool overwrite = false;
    bool has_nand = false;
    bool has_spinand = false;
    for (const auto& [key, value] : top_object(doc).items()) {
        const uint64_t* wanted = key == "nand_align"      ? &nand
                                 : key == "spinand_align" ? &spinand
                                                          : nullptr;
        if (wanted != nullptr) {
            (wanted == &nand ? has_nand : has_spinand) = true;
            const StoredInt v = to_stored_int(key, value);
            overwrite = overwrite || v.beyond || v.negative || v.magnitude != *wanted;
        }
    }
    // A store without one of its values has not kept the board's alignment.
    return overwrite || !has_nand || !has_spinand;
}

// Written beside .config and renamed over it, so a failed write leaves the old file whole.
void write_config(uint64_t nand, uint64_t spinand) {
    const std::string text = "{\"nand_align\": " + std::to_string(nand) +
                             ", \"spinand_align\": " + std::to_string(spinand) + "}";
    replace_file(CONFIG_NAME, text.data(), text.size());
}

}  // namespace

void XUsbCom::set_align(uint64_t nand, uint64_t spinand, out::LinePrinter& lines) {
    std::lock_guard<std::mutex> lock(store_mutex());
    if (!needs_rewrite(nand, spinand)) {
        return;
    }
    try {
        write_config(nand, spinand);
    } catch (const std::exception& e) {
        lines.print("Write .config failed. Please re-attach");
        throw ExitRequest(std::string(e.what()));
    }
}

std::pair<int64_t, int64_t> XUsbCom::get_align() {
    std::lock_guard<std::mutex> lock(store_mutex());
    nlohmann::json doc;
    try {
        doc = read_json(read_text_file(CONFIG_NAME, input::CONFIG));
    } catch (const std::exception& e) {
        out::print(
            "Open/parsing .config failed. Please re-attach, or remove .config or correct it");
        throw ExitRequest(std::string(e.what()));
    }
    std::pair<int64_t, int64_t> align{0, 0};
    for (const auto& [key, value] : top_object(doc).items()) {
        if (key == "nand_align") {
            align.first = to_int64(key, value);
        } else if (key == "spinand_align") {
            align.second = to_int64(key, value);
        }
    }
    return align;
}

}  // namespace qv20
