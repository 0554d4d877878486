/*
 * Builds one report record as a single line of JSON from the data of a run and, when there is one,
 * a board's result. The ordered JSON type keeps the keys in the order report_line adds them.
 * Missing data becomes null, an empty object or no key at all, depending on the key. The other
 * public functions supply a session id, the host name and the UTC time.
 */
#include "engine/report_line.h"

#ifdef _WIN32
#include <windows.h>

#include "base/file_name.h"
#else
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <random>

namespace qv20 {
namespace {

using Json = nlohmann::ordered_json;

Json named_values(const NamedValues& values) {
    Json object = Json::object();
    for (const auto& [name, value] : values) {
        object[name] = value;
    }
    return object;
}

// Indexing by section creates its object at the first field, so sections and labels keep the order
// of the visit.
Json flash_object(const DeviceInfo& info) {
    Json flash = Json::object();
    for_each_info_line(info, [&](const std::string& section, const std::string& label,
                                 uint64_t value) { flash[section][label] = value; });
    return flash;
}

#ifdef _WIN32

std::tm utc_parts(std::time_t now) {
    std::tm parts{};
    gmtime_s(&parts, &now);
    return parts;
}

// The DNS host name, as gethostname gives elsewhere; the NetBIOS name is cut to 15 letters
// and upper case.
std::string machine_name() {
    DWORD size = 0;
    // The first call only fetches the size, which counts the closing null. The second sets size to
    // the length without it, and the resize then cuts the null off.
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
        return std::string();
    }
    name.resize(size);
    return utf8_from_wide(name);
}

#else

std::tm utc_parts(std::time_t now) {
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    return parts;
}

std::string machine_name() {
    char name[256] = {};
    // The last byte of the zeroed array is held back, so the name is always terminated.
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

#endif

}  // namespace

std::string report_line(const ReportRun& run, const BoardResult* result, BoardOutcome outcome,
                        const std::string& message, const std::vector<std::string>* trace) {
    Json line;
    line["time"] = run.time.empty() ? utc_now_iso8601() : run.time;
    line["board"] = result != nullptr ? Json(result->board) : nullptr;
    line["operation"] = run.operation;
    line["arguments"] = run.arguments;
    line["result"] = result_word(outcome);
    if (!message.empty()) {
        line["message"] = message;
    }
    if (result != nullptr && (run.operation == "SDH" || run.operation == "SPI")) {
        line["map"] = result->map;
    }
    if (result != nullptr && result->flash) {
        line["flash"] = flash_object(*result->flash);
    }
    if (trace != nullptr) {
        line["trace"] = *trace;
    }
    // The doubled braces make an object, not an array, because the one inner pair begins with a
    // string.
    Json options = {{"words", run.option_words}};
    if (result != nullptr) {
        options.update(named_values(result->option_values));
    }
    line["options"] = options;
    line["settings"] = result != nullptr ? named_values(result->settings) : Json::object();
    line["session"] = run.session;
    line["host"] = run.host;
    line["serial"] = result != nullptr && result->serial ? Json(*result->serial) : Json(nullptr);
    line["label"] = run.label.empty() ? Json(nullptr) : Json(run.label);
    // A plug of 0 leaves the key out, whereas a missing serial or label is written as null.
    if (run.plug > 0) {
        line["plug"] = run.plug;
    }
    // An indent of -1 puts no line breaks between keys, and those inside strings are escaped.
    // Bytes that are not valid UTF-8 are replaced instead of raising an error.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string new_session_id() {
    std::random_device source;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        // Leading zeros keep each part at eight digits, so the id always has 32.
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        id += part;
    }
    return id;
}

std::string host_name() {
    return machine_name();
}

std::string utc_now_iso8601() {
    const std::tm parts = utc_parts(std::time(nullptr));
    char text[32];
    // The literal Z is true only because utc_parts breaks the time down in UTC.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace qv20
