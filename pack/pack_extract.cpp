#include "pack/pack_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <system_error>

#include "base/exit_request.h"
#include "base/file_name.h"
#include "base/output.h"

namespace qv20::pack {
namespace fs = std::filesystem;
namespace {

// Images are copied out piece by piece so that a large one is never held twice in memory.
constexpr uint64_t PIECE = uint64_t{1} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void write_failed(const fs::path& path, const std::string& reason) {
    throw ExitRequest("Write " + utf8_of(path) + " failed: " + reason);
}

std::string errno_text() {
    return std::generic_category().message(errno ? errno : EIO);
}

File open_for_writing(const fs::path& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        write_failed(path, "not a regular file");
    }
    errno = 0;
    File file(open_file(utf8_of(path), "wb"));
    if (!file) {
        write_failed(path, errno_text());
    }
    return file;
}

void write_image(const UnpackImage& pack, uint32_t index, const fs::path& path) {
    File file = open_for_writing(path);
    uint64_t size = pack.img_attr(index).img_size;
    for (uint64_t offset = 0; offset < size;) {
        uint64_t want = std::min(PIECE, size - offset);
        auto piece = pack.img_content(index, offset, want);
        errno = 0;
        if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
            write_failed(path, errno_text());
        }
        if (piece.size() < want) {
            break;  // the file ends inside this image
        }
        offset += piece.size();
    }
    errno = 0;
    if (std::fclose(file.release()) != 0) {
        write_failed(path, errno_text());
    }
}

}  // namespace

std::string image_file_name(uint32_t index) {
    std::ostringstream name;
    name << "image-" << std::setw(3) << std::setfill('0') << index << ".bin";
    return name.str();
}

void extract_images(const UnpackImage& pack, const std::string& dir) {
    std::error_code error;
    fs::create_directories(path_from_utf8(dir), error);
    if (error) {
        throw ExitRequest("Create directory " + dir + " failed: " + error.message());
    }
    for (uint32_t i = 0; i < pack.img_in_file_count(); ++i) {
        fs::path path = path_from_utf8(dir) / image_file_name(i);
        write_image(pack, i, path);
        out::print("wrote " + utf8_of(path));
    }
}

}  // namespace qv20::pack
