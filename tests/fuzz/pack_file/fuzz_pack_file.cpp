// Fuzzes wendrel-pack's work on a real file: the input is written as a pack file, read back by
// the file reader (with and without the CRC check), listed and extracted into a folder. Every
// image that begins inside the file must then be a file of its own holding exactly the image's
// bytes that the file holds, and nothing else may be in the folder (no temporary file).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/exit_request.h"
#include "pack/pack_extract.h"
#include "pack/pack_listing.h"
#include "pack/unpack_image.h"
#include "tests/fuzz/common/fuzz_support.h"
#include "tests/fuzz/common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void check_extracted(const qv20::UnpackImage& pack) {
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator("out")) {
        static_cast<void>(entry);
        ++files;
    }
    qv20fuzz::require(files == pack.img_in_file_count());
    for (uint32_t i = 0; i < pack.img_in_file_count(); ++i) {
        const auto attr = pack.img_attr(i);
        const auto piece = pack.img_content(i, 0, attr.img_size);
        const std::vector<uint8_t> expected(piece.begin(), piece.end());
        qv20fuzz::require(file_bytes(fs::path("out") / qv20::pack::image_file_name(i)) == expected);
    }
}

void inspect(int nocrc) {
    std::error_code ignored;
    fs::remove_all("out", ignored);
    try {
        const qv20::UnpackImage pack("in.pak", nocrc);
        qv20::pack::print_listing(pack);
        qv20::pack::extract_images(pack, "out");
        check_extracted(pack);
    } catch (const qv20::ExitRequest& request) {
        // A bad marker or CRC is an orderly stop; nothing else may end the reading.
        qv20fuzz::require(request.status() == 0 && !request.has_message());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const qv20fuzz::InScratchDir scratch("pack_file");
    {
        std::ofstream f("in.pak", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        qv20fuzz::require(f.good());
    }
    for (int nocrc : {1, 0}) {
        inspect(nocrc);
    }
    return 0;
}
