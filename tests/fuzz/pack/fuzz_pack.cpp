// Fuzzes the pack reader over arbitrary file bytes: opening, the entry walk and every lookup.
// Beyond the sanitizers' checks it aborts when an answer breaks what the reader promises.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/exit_request.h"
#include "base/output.h"
#include "pack/unpack_image.h"
#include "tests/fuzz/common/fuzz_support.h"

namespace {

void probe_image(const qv20::UnpackImage& pack, uint32_t index, std::size_t file_size) {
    qv20::ImageAttr attr = pack.img_attr(index);
    if (index >= pack.img_in_file_count()) {
        qv20fuzz::require(attr == qv20::ImageAttr{});
    }
    auto whole = pack.img_content(index, 0, attr.img_size);
    qv20fuzz::require(whole.size() <= attr.img_size && whole.size() <= file_size);
    qv20fuzz::require(!pack.img_whole(index) || whole.size() == attr.img_size);
    uint64_t half = attr.img_size / 2;
    auto tail = pack.img_content(index, half, attr.img_size - half);
    qv20fuzz::require(tail.size() <= attr.img_size - half);
    qv20fuzz::require(pack.img_content(index, attr.img_size, 0).empty());
    if (attr.img_size < UINT64_MAX) {
        qv20fuzz::require(pack.img_content(index, 0, attr.img_size + 1).empty());
    }
    qv20fuzz::require(pack.img_content(index, 1, UINT64_MAX).empty());
}

void probe(const qv20::UnpackImage& pack, std::size_t file_size) {
    uint32_t count = pack.img_count();
    uint32_t in_file = pack.img_in_file_count();
    // Every stored entry begins inside the file, 32 bytes or more after the one before.
    qv20fuzz::require(in_file <= count && in_file <= file_size / 32 + 1);
    for (uint32_t i = 0; i < in_file && i < 64; ++i) {
        probe_image(pack, i, file_size);
    }
    // The first entry past the end of the file, the last counted one and one beyond the count.
    for (uint32_t i : {in_file, count - 1, count}) {
        probe_image(pack, i, file_size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool silenced = (qv20::out::set_stdout_sink([](std::string_view) {}), true);
    (void)silenced;
    for (int nocrc : {1, 0}) {
        try {
            auto pack = qv20::UnpackImage::from_bytes("fuzz.pak", data, size, nocrc);
            probe(pack, size);
        } catch (const qv20::ExitRequest& request) {
            qv20fuzz::require(request.status() == 0 && !request.has_message());
        }
    }
    return 0;
}
