#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "exit_request.h"
#include "numtext.h"
#include "operations.h"
#include "output.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qv20 {

namespace {

constexpr const char* OUTPUT_NAME = "ddr.bin";

[[noreturn]] void raise_errno(int error, const std::string& name) {
    throw std::system_error(error, std::generic_category(), name);
}

// One read of the whole file into one buffer; the size is only a hint, so a file that grows
// while it is read is still read to its end.
std::string read_whole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        raise_errno(errno, path);
    }
    std::error_code ec;
    const auto hint = std::filesystem::file_size(path, ec);
    std::string text(ec ? 0 : static_cast<std::size_t>(hint), '\0');
    std::size_t got = std::fread(text.data(), 1, text.size(), f);
    if (got == text.size()) {
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            text.append(chunk, n);
        }
        got = text.size();
    }
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error != 0) {
        raise_errno(error, path);
    }
    text.resize(got);
    return text;
}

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
        auto value = try_parse_hex(line, MAX_U32);
        if (!value) {
            // Raises with the reason; only the failing line pays for the text.
            parse_hex(line, MAX_U32, "on line " + std::to_string(number));
        }
        const auto v = static_cast<uint32_t>(*value);
        *out++ = static_cast<uint8_t>(v);
        *out++ = static_cast<uint8_t>(v >> 8);
        *out++ = static_cast<uint8_t>(v >> 16);
        *out++ = static_cast<uint8_t>(v >> 24);
    });
    return words;
}

// Opens a new file beside `name` that no other writer can have opened.
std::FILE* create_temp(const std::string& name, std::string& temp_name) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_name = name + ".tmp" + std::to_string(seed());
        if (std::FILE* f = std::fopen(temp_name.c_str(), "wbx")) {
            return f;
        }
        if (errno != EEXIST) {
            raise_errno(errno, temp_name);
        }
    }
    raise_errno(EEXIST, temp_name);
}

void write_and_close(std::FILE* f, const std::vector<uint8_t>& bytes, const std::string& name) {
    int error = 0;
    // An empty input gives an empty ddr.bin; an empty vector may have no storage to pass.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!written || std::fflush(f) != 0) {
        error = errno;
    }
#ifndef _WIN32
    // A full disk may only show at the flush to the device.
    if (error == 0 && fsync(fileno(f)) != 0) {
        error = errno;
    }
#endif
    if (std::fclose(f) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        raise_errno(error, name);
    }
}

// The old file stays whole until the new one is complete: a reader sees one or the other.
void replace_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string temp_name;
    std::FILE* f = create_temp(name, temp_name);
    try {
        write_and_close(f, bytes, temp_name);
        std::filesystem::rename(temp_name, name);
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove(temp_name, ignored);
        throw;
    }
}

}  // namespace

void do_txt_convert(const std::string& cfg_file, int /*option*/) {
    std::string text;
    try {
        text = read_whole(cfg_file);
    } catch (const std::system_error& e) {
        out::print("Open " + cfg_file + " failed");
        throw ExitRequest(std::string(e.what()));
    }
    const std::vector<uint8_t> words = convert_lines(text);
    try {
        replace_file(OUTPUT_NAME, words);
    } catch (const std::exception& e) {
        out::print("Create convert ddr file failed");
        throw ExitRequest(std::string(e.what()));
    }
    out::print("Generate output image(s) in directory complete");
}

}  // namespace qv20
