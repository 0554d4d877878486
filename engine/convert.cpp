#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/le_bytes.h"
#include "base/output.h"
#include "base/text_encoding.h"
#include "engine/numtext.h"
#include "engine/operations.h"

namespace qv20 {

namespace {

constexpr const char* OUTPUT_NAME = "ddr.bin";

// Calls `line(text, number)` for every line, each a view into `text`; LF, CR LF and CR each
// end a line, and a line break at the very end does not open another line.
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
    std::size_t number = 1;
    const char* start = text.data();
    const char* const end = text.data() + text.size();
    while (start < end) {
        const char* stop = start;
        while (stop < end && *stop != '\n' && *stop != '\r') {
            ++stop;
        }
        line(std::string_view(start, static_cast<std::size_t>(stop - start)), number++);
        if (stop + 1 < end && stop[0] == '\r' && stop[1] == '\n') {
            ++stop;
        }
        start = stop + 1;
    }
}

// At least the lines of `text`: every line but the last ends with a line break, and CR LF
// counts twice here. Counted a byte at a time without a branch, so that the words' buffer is
// sized once without walking the lines twice.
std::size_t most_lines(std::string_view text) {
    std::size_t breaks = 0;
    for (const char c : text) {
        breaks += static_cast<std::size_t>(c == '\n') + static_cast<std::size_t>(c == '\r');
    }
    return breaks + 1;
}

std::vector<uint8_t> convert_lines(std::string_view text) {
    std::vector<uint8_t> words(text.empty() ? 0 : most_lines(text) * 4);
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
    words.resize(static_cast<std::size_t>(out - words.data()));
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
