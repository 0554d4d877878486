#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/le_bytes.h"
#include "base/output.h"
#include "engine/numtext.h"
#include "engine/operations.h"
#include "engine/text_encoding.h"

namespace qv20 {

namespace {

constexpr const char* OUTPUT_NAME = "ddr.bin";

// Calls `line(text, number)` for every line; LF, CR LF and CR each end a line, and a line
// break at the very end does not open another line.
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
    std::size_t number = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        line(text.substr(start, end - start), number++);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
}

std::vector<uint8_t> convert_lines(std::string_view text) {
    std::size_t lines = 0;
    for_each_line(text, [&](std::string_view, std::size_t) { ++lines; });
    std::vector<uint8_t> words(lines * 4);
    uint8_t* out = words.data();
    for_each_line(text, [&](std::string_view line, std::size_t number) {
        // A long text takes a while: Ctrl+C is looked at every few thousand lines.
        if (number % 4096 == 0) {
            throw_if_cancelled();
        }
        auto value = try_parse_hex(line, MAX_U32);
        if (!value) {
            // Raises with the reason; only the failing line pays for the text.
            parse_hex(line, MAX_U32, "on line " + std::to_string(number));
        }
        store_le(out, *value, 4);
        out += 4;
    });
    return words;
}

// A text in another encoding would fail on its first line with bytes that tell the user
// nothing; the refusal names the encoding and what to do instead.
void refuse_encoding(const std::string& cfg_file, std::string_view text) {
    const std::string encoding = unreadable_encoding(text);
    if (encoding.empty()) {
        return;
    }
    const bool marked_utf8 = encoding.rfind("UTF-8", 0) == 0;
    throw ConversionError(cfg_file + " is " + encoding + "; save it as ASCII or UTF-8" +
                          (marked_utf8 ? " without one" : ""));
}

}  // namespace

void do_txt_convert(const std::string& cfg_file, int /*option*/) {
    std::string text;
    try {
        text = read_text_file(cfg_file, input::DDR_TEXT);
    } catch (const std::system_error& e) {
        out::print("Open " + cfg_file + " failed");
        throw ExitRequest(std::string(e.what()));
    }
    refuse_encoding(cfg_file, text);
    const std::vector<uint8_t> words = convert_lines(text);
    // A stop asked for meanwhile keeps the old ddr.bin.
    throw_if_cancelled();
    try {
        replace_file(OUTPUT_NAME, words.data(), words.size());
    } catch (const std::exception& e) {
        out::print("Create convert ddr file failed");
        throw ExitRequest(std::string(e.what()));
    }
    out::print("Generate output image(s) in directory complete");
}

}  // namespace qv20
