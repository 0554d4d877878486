#include "pack/pack_extract.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/file_name.h"
#include "base/output.h"

namespace qv20::pack {
namespace fs = std::filesystem;
namespace {

// Images are copied out piece by piece so that a large one is never held twice in memory.
constexpr uint64_t PIECE = uint64_t{1} << 20;

[[noreturn]] void write_failed(const fs::path& path, const std::string& reason) {
    throw ExitRequest("Write " + utf8_of(path) + " failed: " + reason);
}

// Only a regular file of that name is replaced; a link could lead out of the folder.
void require_regular_or_none(const fs::path& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        write_failed(path, "not a regular file");
    }
}

// Written to a new file beside the image's name and renamed into place: another name of the
// old file (a hard link) keeps the old bytes, a failed write keeps the old file whole, and a
// link put in the name's place after the check above is replaced, never written through.
void write_image(const UnpackImage& pack, uint32_t index, const fs::path& path) {
    require_regular_or_none(path);
    try {
        FileReplacement file(utf8_of(path), LinkUse::REPLACE_NAME);
        uint64_t size = pack.img_attr(index).img_size;
        for (uint64_t offset = 0; offset < size;) {
            uint64_t want = std::min(PIECE, size - offset);
            auto piece = pack.img_content(index, offset, want);
            file.write(piece.data(), piece.size());
            if (piece.size() < want) {
                break;  // the file ends inside this image
            }
            offset += piece.size();
        }
        file.commit();
    } catch (const FileError& error) {
        write_failed(path, error.reason());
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
