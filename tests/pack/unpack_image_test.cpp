/*
 * Tests the pack reader UnpackImage on bytes that PackBuilder lays out by hand. A test builds the
 * bytes, fills in the CRC last, writes them through the fixture and opens a reader on the file;
 * one test reads from memory instead. The tests check two channels apart: the lines the reader
 * prints, and the ExitRequest it throws when it refuses a file. A bad index or range in an open
 * pack prints a line and gives an empty result instead. Printed text piles up until printed()
 * takes it, so several tests discard the opening lines first.
 */
#include "pack/unpack_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "base/exit_request.h"
#include "tests/pack/pack_builder.h"
#include "tests/support/captured_output.h"

namespace qv20 {
namespace {

using test::Bytes;
using test::PackBuilder;
using test::pattern;

// Collects every message the reader prints.
class PackReaderTest : public ::testing::Test {
  protected:
    std::string write(const Bytes& bytes, const std::string& name = "test.pak") {
        auto path = dir_ / name;
        test::write_file(path, bytes);
        return path.string();
    }
    UnpackImage open(const Bytes& bytes, int nocrc = 0) { return UnpackImage(write(bytes), nocrc); }
    // What the last steps printed; cleared for the next ones.
    std::string printed() { return std::exchange(output_.out, ""); }

    // GoogleTest makes a new fixture for each test, so neither files nor captured text carry over
    // from one test to the next.
    test::TempDir dir_;
    qv20test::CapturedOutput output_;
};

struct OpenCase {
    const char* label;
    Bytes bytes;
    // Zero has the CRC checked. Other values, negative ones included, skip that check but not the
    // marker check.
    int nocrc;
    // Either the opened file's image count or, when the reader refuses the file, nothing.
    std::optional<uint32_t> count;
    std::string printed;  // {f} stands for the file's name
};

// Fills in the path once it is known. The search restarts from the front after each replacement,
// so name must not contain {f} itself or the loop would not end.
std::string with_name(std::string text, const std::string& name) {
    for (auto at = text.find("{f}"); at != std::string::npos; at = text.find("{f}")) {
        text.replace(at, 3, name);
    }
    return text;
}

// A sound one-image file with one bit flipped at pos.
Bytes flipped_at(std::size_t pos) {
    // The flip comes after crc_fixed(), so the stored CRC no longer fits. The file has 48 bytes:
    // marker at 0, CRC at 4, count at 8, entry at 16, image at 40. pos must stay below 48, as
    // operator[] does not check it.
    Bytes bytes = PackBuilder(1).image(1, 2, pattern(5, 0)).crc_fixed();
    bytes[pos] ^= 0x01;
    return bytes;
}

// The expected text pins the order of the steps: a bad marker ends the reading before the waiting
// line, and the CRC line appears only when nocrc is 0.
TEST_F(PackReaderTest, ChecksMarkerAndCrcInOrder) {
    const std::string waiting = "Waiting for unpack Images ...\n";
    const std::string crc_line = "check pack file crc32 ...\n";
    // Four marker bytes alone are accepted with a count of 0, although the CRC and count fields
    // are absent. A flip at 4 damages just the stored CRC, so the same file is refused with nocrc
    // 0 and opens with one image otherwise.
    const OpenCase cases[] = {
        {"empty file", {}, 0, std::nullopt, "{f} marker check failed\n"},
        {"shorter than the marker", {' ', 'Q', 'Z'}, 0, std::nullopt, "{f} marker check failed\n"},
        {"marker shifted",
         {'Q', 'Z', 'R', ' ', 0, 0, 0, 0},
         1,
         std::nullopt,
         "{f} marker check failed\n"},
        {"lower-case marker", {' ', 'q', 'z', 'r'}, 0, std::nullopt, "{f} marker check failed\n"},
        {"exactly the marker", {' ', 'Q', 'Z', 'R'}, 0, 0u, waiting + crc_line},
        {"sound file", PackBuilder(1).image(1, 2, pattern(5, 0)).crc_fixed(), 0, 1u,
         waiting + crc_line},
        {"damaged CRC", flipped_at(4), 0, std::nullopt,
         waiting + crc_line + "{f} CRC check failed\n"},
        {"damaged CRC, not checked", flipped_at(4), 1, 1u, waiting},
        {"damaged CRC, any non-zero nocrc", flipped_at(4), -7, 1u, waiting},
        {"damaged image byte", flipped_at(40), 0, std::nullopt,
         waiting + crc_line + "{f} CRC check failed\n"},
        {"damaged count", flipped_at(8), 0, std::nullopt,
         waiting + crc_line + "{f} CRC check failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = write(c.bytes);
        if (c.count) {
            UnpackImage pack(name, c.nocrc);
            EXPECT_EQ(pack.img_count(), *c.count);
        } else {
            try {
                UnpackImage pack(name, c.nocrc);
                ADD_FAILURE() << "file accepted";
            } catch (const ExitRequest& request) {
                EXPECT_EQ(request.status(), 0);
                EXPECT_FALSE(request.has_message());
            }
        }
        EXPECT_EQ(printed(), with_name(c.printed, name));
    }
}

TEST_F(PackReaderTest, UnreadableFileNamesItAndCarriesTheSystemsReason) {
    struct Case {
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {(dir_ / "missing.pak").string(), "No such file or directory"},
        {dir_.path().string(), "Is a directory"},
#ifndef _WIN32
        // Opens, but reading its first page fails.
        {"/proc/self/mem", "Input/output error"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            UnpackImage pack(c.name, 0);
            ADD_FAILURE() << "file accepted";
        } catch (const ExitRequest& request) {
            // A system error gives status 1 and puts its reason in the request. A failed marker or
            // CRC check, by contrast, gives status 0 and no message, its line having been printed
            // already.
            EXPECT_TRUE(request.has_message());
            EXPECT_EQ(request.status(), 1);
            EXPECT_EQ(request.text(), c.reason);
        }
        EXPECT_EQ(printed(), "Open " + c.name + " failed\n");
    }
}

// The entry after an image begins on the next multiple of 16 at or after its last byte.
TEST_F(PackReaderTest, NextEntryFollowsOnTheNextMultipleOf16) {
    // The first entry starts at 16 and its header takes 24 bytes, so its image starts at 40. Size
    // 8 ends at 48, already a multiple of 16, and the next entry begins there; size 9 ends at 49
    // and moves it to 64, which is 16 + 48.
    const struct {
        std::size_t first_size;
        std::size_t next_entry;
    } cases[] = {{0, 16 + 32}, {8, 16 + 32}, {9, 16 + 48}, {24, 16 + 48}, {25, 16 + 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_size);
        Bytes bytes = PackBuilder(2)
                          .image(0x1111, 0x22, pattern(c.first_size, 0x40))
                          .image(0x0102030405060708, 0xA1B2C3D4, pattern(7, 0x90))
                          .crc_fixed();
        // Confirms that the second entry, of size 7, really is at the offset in the table before
        // the reader is judged by it.
        ASSERT_EQ(test::read_le_at(bytes, c.next_entry), 7u);
        UnpackImage pack = open(bytes);
        EXPECT_EQ(pack.img_attr(0), (ImageAttr{c.first_size, 0x1111, 0x22}));
        EXPECT_EQ(pack.img_attr(1), (ImageAttr{7, 0x0102030405060708, 0xA1B2C3D4}));
        EXPECT_EQ(pack.img_content(0, 0, c.first_size), pattern(c.first_size, 0x40));
        EXPECT_EQ(pack.img_content(1, 0, 7), pattern(7, 0x90));
        EXPECT_TRUE(pack.img_whole(0) && pack.img_whole(1));
    }
}

TEST_F(PackReaderTest, ContentRangesAtTheEdgesOfAnImage) {
    const uint64_t n = 20;
    UnpackImage pack = open(
        PackBuilder(2).image(1, 1, pattern(n, 0x10)).image(2, 2, pattern(3, 0x70)).crc_fixed());
    printed();
    // An empty range may start at 20, the end of image 0, but not at 21. The wrapping rows would
    // slip past a plain comparison of offset + size: 4 + (2^64 - 3) and (2^64 - 1) + 2 both come
    // to 1 in 64 bits, which is below 20.
    const struct {
        uint32_t index;
        uint64_t offset, size;
        Bytes expected;
        const char* message;
    } cases[] = {
        {0, 0, n, pattern(n, 0x10), ""},
        {0, n, 0, {}, ""},
        {0, 0, 0, {}, ""},
        {0, 5, 3, pattern(3, 0x15), ""},
        {0, n - 1, 1, pattern(1, 0x10 + n - 1), ""},
        {0, 0, n + 1, {}, "Invalid offset\n"},
        {0, n, 1, {}, "Invalid offset\n"},
        {0, n + 1, 0, {}, "Invalid offset\n"},
        // offset + size wraps around to a small number
        {0, 4, UINT64_MAX - 2, {}, "Invalid offset\n"},
        {0, UINT64_MAX, 2, {}, "Invalid offset\n"},
        {1, 0, 3, pattern(3, 0x70), ""},
        {2, 0, 0, {}, "Invalid image index\n"},
        {UINT32_MAX, 0, 0, {}, "Invalid image index\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " " << c.offset << " " << c.size);
        EXPECT_EQ(pack.img_content(c.index, c.offset, c.size), c.expected);
        EXPECT_EQ(printed(), c.message);
    }
}

TEST_F(PackReaderTest, IndexAtTheCountIsRefused) {
    UnpackImage pack = open(PackBuilder(1).image(5, 6, pattern(4, 0)).crc_fixed());
    printed();
    EXPECT_EQ(pack.img_attr(0), (ImageAttr{4, 5, 6}));
    EXPECT_EQ(printed(), "");
    // A refused index gives the same empty attributes as an entry past the end of the file; the
    // printed line tells the two apart.
    EXPECT_EQ(pack.img_attr(1), ImageAttr{});
    EXPECT_EQ(printed(), "Invalid image index\n");
}

// A header that claims 2^32 - 1 images over a file that holds one: the rest read as empty and
// are answered without a list of them.
TEST_F(PackReaderTest, HugeCountOpensWithoutStoringThePhantomEntries) {
    UnpackImage pack = open(PackBuilder(UINT32_MAX).image(9, 8, pattern(30, 0x33)).crc_fixed());
    printed();
    EXPECT_EQ(pack.img_count(), UINT32_MAX);
    EXPECT_EQ(pack.img_in_file_count(), 1u);
    EXPECT_EQ(pack.img_content(0, 0, 30), pattern(30, 0x33));
    // The count covers these indexes but the file does not hold them. They act as images of size
    // 0: an empty range passes silently, one byte is out of range. They are still not whole,
    // unlike an empty image whose header is in the file.
    for (uint32_t index : {1u, 2u, 1000000u, UINT32_MAX - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pack.img_attr(index), ImageAttr{});
        EXPECT_EQ(pack.img_content(index, 0, 0), Bytes{});
        EXPECT_EQ(printed(), "");
        EXPECT_EQ(pack.img_content(index, 0, 1), Bytes{});
        EXPECT_EQ(printed(), "Invalid offset\n");
        EXPECT_FALSE(pack.img_whole(index));
    }
    EXPECT_EQ(pack.img_attr(UINT32_MAX), ImageAttr{});
    EXPECT_EQ(printed(), "Invalid image index\n");
}

// Sizes the file cannot hold: the entry keeps its claimed size, its content stops at the end of
// the file, and the walk never wraps around to re-read an earlier entry.
TEST_F(PackReaderTest, SizesNearTheTopOfTheRangeNeverWrap) {
    // The image starts at 40, so adding UINT64_MAX - 23 gives 16 in 64 bits, the offset of entry 0
    // itself. UINT64_MAX - 24 gives 15, which rounds up to 16 too, and UINT64_MAX - 39 gives 0.
    // Size 1000 passes the end without wrapping.
    const uint64_t sizes[] = {UINT64_MAX, UINT64_MAX - 24, UINT64_MAX - 39, UINT64_MAX - 23, 1000};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        Bytes image = pattern(40, 0x01);
        UnpackImage pack = open(PackBuilder(3).entry(size, 7, 7, image).crc_fixed());
        printed();
        EXPECT_EQ(pack.img_in_file_count(), 1u);
        EXPECT_EQ(pack.img_attr(0), (ImageAttr{size, 7, 7}));
        EXPECT_FALSE(pack.img_whole(0));
        // Ranges are judged by the claimed size, then cut to the 40 bytes present. Offset 38 with
        // size 100 fits even the smallest claim, 1000, and yields bytes 38 and 39; offset 40
        // yields nothing, without a message.
        EXPECT_EQ(pack.img_content(0, 0, size), image);
        EXPECT_EQ(pack.img_content(0, 38, 100), pattern(2, 0x01 + 38));
        EXPECT_EQ(pack.img_content(0, 40, 5), Bytes{});
        EXPECT_EQ(pack.img_content(0, size, 0), Bytes{});
        EXPECT_EQ(printed(), "");
        EXPECT_EQ(pack.img_attr(1), ImageAttr{});
        EXPECT_EQ(pack.img_attr(2), ImageAttr{});
    }
}

// The file ends inside the second entry's header: the bytes present still count.
TEST_F(PackReaderTest, EntryHeaderCutByTheEndOfTheFile) {
    // The second header starts at 48, after 16 + 24 + 8 bytes. Fields are little-endian and absent
    // bytes read as 0, so the three bytes 40 10 20 give the size 0x201040. With 24 bytes the
    // header is complete but no image byte follows.
    const struct {
        std::size_t keep;  // bytes of the second entry that the file holds
        ImageAttr attr;
    } cases[] = {
        {1, {0x40, 0, 0}},
        {3, {0x201040, 0, 0}},
        {12, {0x0807060530201040, 0x44332211, 0}},
        {18, {0x0807060530201040, 0x1010101044332211, 0x5151}},
        {24, {0x0807060530201040, 0x1010101044332211, 0x71615151}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        Bytes bytes =
            PackBuilder(3)
                .image(1, 2, pattern(8, 0))
                .raw({0x40, 0x10, 0x20, 0x30, 0x05, 0x06, 0x07, 0x08, 0x11, 0x22, 0x33, 0x44,
                      0x10, 0x10, 0x10, 0x10, 0x51, 0x51, 0x61, 0x71, 0,    0,    0,    0})
                .cut_to(48 + c.keep)
                .crc_fixed();
        UnpackImage pack = open(bytes);
        printed();
        EXPECT_EQ(pack.img_in_file_count(), 2u);
        EXPECT_EQ(pack.img_attr(1), c.attr);
        EXPECT_FALSE(pack.img_whole(1));
        EXPECT_EQ(pack.img_content(1, 0, std::min<uint64_t>(c.attr.img_size, 16)), Bytes{});
        EXPECT_EQ(printed(), "");
        EXPECT_EQ(pack.img_attr(2), ImageAttr{});
    }
}

// Large files are read and checksummed in parts side by side; the parts must join up into the
// file's bytes and its one CRC, and damage in any part must still be found.
TEST_F(PackReaderTest, LargeFileIsReadAndCheckedAcrossItsParts) {
    const std::size_t image_size = (std::size_t{50} << 20) + 5;
    Bytes bytes =
        PackBuilder(2).image(1, 2, pattern(image_size, 0x5A)).image(3, 4, {7}).crc_fixed();
    std::string name = write(bytes);
    {
        UnpackImage pack(name, 0);
        auto content = pack.img_content(0, 0, image_size);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), bytes.begin() + 40,
                               bytes.begin() + 40 + image_size));
        EXPECT_EQ(pack.img_content(1, 0, 1), Bytes{7});
    }
    // Offset 9 is in the count, the next is inside the large image, and the last byte is padding
    // after the one-byte image. The CRC runs from offset 8 to the end, padding included, so each
    // flip must be found.
    for (std::size_t at : {std::size_t{9}, bytes.size() / 2 + 3, bytes.size() - 1}) {
        SCOPED_TRACE(at);
        std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file.put(static_cast<char>(bytes[at] ^ 0x10));
        file.close();
        EXPECT_THROW(UnpackImage(name, 0), ExitRequest);
        EXPECT_NE(printed().find("CRC check failed"), std::string::npos);
        // Restores the file, so that the next pass tests one damaged byte and not two.
        test::write_file(name, bytes);
    }
}

TEST_F(PackReaderTest, BytesInMemoryReadLikeTheFile) {
    Bytes bytes = PackBuilder(2).image(3, 4, pattern(17, 0x20)).image(5, 6, {}).crc_fixed();
    UnpackImage pack = UnpackImage::from_bytes("memory", bytes.data(), bytes.size(), 0);
    EXPECT_EQ(pack.img_count(), 2u);
    EXPECT_EQ(pack.img_attr(1), (ImageAttr{0, 5, 6}));
    EXPECT_EQ(pack.img_content(0, 0, 17), pattern(17, 0x20));
    // The CRC covers the bytes from offset 8 on and still fits after this change. The marker check
    // alone refuses the data, and a non-zero nocrc does not turn it off.
    bytes[0] = 'X';
    EXPECT_THROW(UnpackImage::from_bytes("memory", bytes.data(), bytes.size(), 1), ExitRequest);
    EXPECT_EQ(printed(),
              "Waiting for unpack Images ...\ncheck pack file crc32 ...\nmemory marker check "
              "failed\n");
}

}  // namespace
}  // namespace qv20
