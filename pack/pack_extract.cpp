#include "pack/pack_extract.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/file_name.h"
#include "base/output.h"
#include "base/shown_text.h"

namespace qv20::pack {
namespace {

// Images are copied out piece by piece so that a large one is never held twice in memory.
constexpr uint64_t PIECE = uint64_t{1} << 20;

[[noreturn]] void write_failed(const std::string& path, const std::string& reason) {
    throw ExitRequest("Write " + shown_text(path) + " failed: " + reason);
}

// Written to a new file beside the image's name under the open folder and renamed into place:
// another name of the old file (a hard link) keeps the old bytes, a failed write keeps the old
// file whole, and an entry of that name that is not a regular file (a link could lead
// out of the folder) is refused.
void write_image(const UnpackImage& pack, uint32_t index, const OutputFolder& folder,
                 const std::string& name) {
    try {
        FileReplacement file(folder, name);
        uint64_t size = pack.img_attr(index).img_size;
        for (uint64_t offset = 0; offset < size;) {
            throw_if_cancelled();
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
        write_failed(utf8_of(path_from_utf8(folder.path()) / name),
                     error.is_sentence() ? error.what() : error.reason());
    }
}

}  // namespace

std::string image_file_name(uint32_t index) {
    std::ostringstream name;
    name << "image-" << std::setw(3) << std::setfill('0') << index << ".bin";
    return name.str();
}

void extract_images(const UnpackImage& pack, const std::string& dir) {
    std::optional<OutputFolder> folder;
    try {
        folder.emplace(dir);
    } catch (const FileError& error) {
        throw ExitRequest("Create directory " + shown_text(dir) +
                          " failed: " + (error.is_sentence() ? error.what() : error.reason()));
    }
    for (uint32_t i = 0; i < pack.img_in_file_count(); ++i) {
        const std::string name = image_file_name(i);
        write_image(pack, i, *folder, name);
        out::print("wrote " + utf8_of(path_from_utf8(dir) / name));
    }
}

}  // namespace qv20::pack
