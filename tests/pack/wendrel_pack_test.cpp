// wendrel-pack run as a process: its exit status tells whether the file is sound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pack/pack_builder.h"
#include "tests/support/process.h"

namespace qv20 {
namespace {

using test::Bytes;
using test::PackBuilder;
using test::pattern;

using Outcome = qv20test::ProcessResult;

class WendrelPackTest : public ::testing::Test {
  protected:
    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {WENDREL_PACK_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return qv20test::run_process(argv, dir_.path().string());
    }
    std::string write(const Bytes& bytes) {
        auto path = dir_ / "in.pak";
        test::write_file(path, bytes);
        return path.string();
    }

    test::TempDir dir_;
};

Bytes two_images() {
    return PackBuilder(2)
        .image(0x10, 0x20, pattern(5, 0xA0))
        .image(1, 2, pattern(33, 7))
        .crc_fixed();
}

TEST_F(WendrelPackTest, SoundFileIsListed) {
    Outcome r = run({write(two_images())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Waiting for unpack Images ...\n"
              "check pack file crc32 ...\n"
              "images: 2\n"
              "image 0: size 5, attr_a 0x0000000000000010, attr_b 0x00000020\n"
              "image 1: size 33, attr_a 0x0000000000000001, attr_b 0x00000002\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(WendrelPackTest, UnsoundFilesEndWithStatusOne) {
    Bytes bad_crc = two_images();
    bad_crc[5] ^= 0xFF;
    std::string name = write(bad_crc);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out_ends_with;
    } cases[] = {
        {{name}, 1, name + " CRC check failed\n"},
        {{name, "--nocrc"}, 0, "image 1: size 33, attr_a 0x0000000000000001, attr_b 0x00000002\n"},
        {{(dir_ / "none.pak").string()}, 1, "Open " + (dir_ / "none.pak").string() + " failed\n"},
        {{dir_.path().string()}, 1, "Open " + dir_.path().string() + " failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        ASSERT_GE(r.out.size(), c.out_ends_with.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_ends_with.size()), c.out_ends_with);
    }
    Outcome missing = run({(dir_ / "none.pak").string()});
    EXPECT_EQ(missing.err, "No such file or directory\n");
}

TEST_F(WendrelPackTest, BadMarkerPrintsOnlyTheMarkerLine) {
    std::string name = write({'P', 'K', 0x03, 0x04, 0, 0, 0, 0});
    Outcome r = run({name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, name + " marker check failed\n");
}

TEST_F(WendrelPackTest, UsageErrorsEndWithStatusTwo) {
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({write(two_images()), "--bogus"}).status, 2);
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--extract"), std::string::npos);
}

// Count and sizes the file cannot hold are reported as unsound, in one line for the images past
// the end however many the header claims.
TEST_F(WendrelPackTest, ImagesTheFileDoesNotHoldAreUnsound) {
    Bytes bytes = PackBuilder(UINT32_MAX).entry(1000, 3, 4, pattern(10, 0)).crc_fixed();
    Outcome r = run({write(bytes)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("images: 4294967295\n"
                         "image 0: size 1000, attr_a 0x0000000000000003, attr_b 0x00000004 (runs "
                         "past the end of the file)\n"
                         "images 1 to 4294967294: past the end of the file\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("4294967295 image(s) not held whole"), std::string::npos) << r.err;
}

TEST_F(WendrelPackTest, ExtractWritesEachImageToItsOwnFile) {
    auto out_dir = dir_ / "new" / "images";
    Outcome r = run({write(two_images()), "--extract", out_dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(out_dir / "image-000.bin"), pattern(5, 0xA0));
    EXPECT_EQ(test::read_file(out_dir / "image-001.bin"), pattern(33, 7));
    EXPECT_NE(r.out.find("wrote " + (out_dir / "image-001.bin").string()), std::string::npos);
}

TEST_F(WendrelPackTest, ExtractRefusesWhatItCannotWriteSafely) {
    std::string pack = write(two_images());
    auto out_dir = dir_ / "out";
    std::filesystem::create_directories(out_dir / "image-000.bin");
    Outcome blocked = run({pack, "--extract", out_dir.string()});
    EXPECT_NE(blocked.status, 0);
    EXPECT_EQ(blocked.err,
              "Write " + (out_dir / "image-000.bin").string() + " failed: not a regular file\n");

    std::filesystem::remove(out_dir / "image-000.bin");
#ifndef _WIN32
    // A link planted in the directory must not lead a write out of it.
    auto outside = dir_ / "outside.txt";
    test::write_file(outside, {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink(outside, out_dir / "image-000.bin");
    Outcome linked = run({pack, "--extract", out_dir.string()});
    EXPECT_NE(linked.status, 0);
    EXPECT_EQ(test::read_file(outside), (Bytes{'k', 'e', 'e', 'p'}));
#endif

    auto file_in_the_way = dir_ / "plain";
    test::write_file(file_in_the_way, {});
    Outcome not_dir = run({pack, "--extract", file_in_the_way.string()});
    EXPECT_NE(not_dir.status, 0);
    EXPECT_NE(not_dir.err.find(file_in_the_way.string()), std::string::npos) << not_dir.err;
}

}  // namespace
}  // namespace qv20
