// wendrel-pack run as a process: its exit status tells whether the file is sound.

#include <gtest/gtest.h>

#include <filesystem>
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
    // For cases that need a shell: limits, signal settings and redirections. Callers put paths in
    // single quotes, so a path must not contain one.
    Outcome run_shell(const std::string& command) {
        return qv20test::run_process({"/bin/sh", "-c", command}, dir_.path().string());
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
    // Offset 5 is in the stored CRC, so the images are intact: the file fails the check, yet lists
    // in full with --nocrc and status 0.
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
        // Ends the test when the output is too short; otherwise the unsigned subtraction below
        // would wrap and substr would throw.
        ASSERT_GE(r.out.size(), c.out_ends_with.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_ends_with.size()), c.out_ends_with);
    }
    Outcome missing = run({(dir_ / "none.pak").string()});
    EXPECT_EQ(missing.err, "No such file or directory\n");
}

// The reader tests expect an ExitRequest with status 0 for a bad marker, but the process has to
// end with 1. The waiting line is absent because the marker is checked before it is printed.
TEST_F(WendrelPackTest, BadMarkerPrintsOnlyTheMarkerLine) {
    std::string name = write({'P', 'K', 0x03, 0x04, 0, 0, 0, 0});
    Outcome r = run({name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, name + " marker check failed\n");
}

// Status 2 sets a wrong command line apart from status 1, which stands for a file that is unsound
// or cannot be read.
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
    // The CRC is correct, so the status comes from the count and sizes. Image 0 claims 1000 bytes
    // in a file of 64; together with the absent images 1 to 4294967294 that makes 4294967295 not
    // held whole.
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
    // Neither folder exists yet, so the tool has to create both levels.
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

#ifdef _WIN32
// A junction or a symbolic link among the folders of --extract is never followed, whoever made
// it: nothing is written where it leads.
TEST_F(WendrelPackTest, ExtractFollowsNoReparsePoint) {
    std::filesystem::create_directories(dir_ / "real");
    std::error_code made;
    std::filesystem::create_directory_symlink(dir_ / "real", dir_ / "linked", made);
    if (made) {
        GTEST_SKIP() << "no folder links here: " << made.message();
    }
    Outcome r = run({write(two_images()), "--extract", (dir_ / "linked" / "x").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("linked is a junction or a link; not followed"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "real" / "x"));
}
#endif

#ifndef _WIN32
// Each image goes to a new file renamed into place: another name of the old file keeps the old
// bytes, and a write that fails (a full disk; here a file size limit) leaves the old image
// whole and nothing beside it.
TEST_F(WendrelPackTest, ExtractReplacesEachImageWhole) {
    const Bytes large = pattern(300000, 3);
    const std::string pack =
        write(PackBuilder(2).image(0x10, 0x20, pattern(5, 0xA0)).image(1, 2, large).crc_fixed());
    auto out_dir = dir_ / "out";
    std::filesystem::create_directories(out_dir);
    const Bytes old_bytes = {'o', 'l', 'd'};
    test::write_file(out_dir / "image-000.bin", old_bytes);
    test::write_file(out_dir / "image-001.bin", old_bytes);
    std::filesystem::create_hard_link(out_dir / "image-000.bin", dir_ / "elsewhere.bin");

    const std::string extract = "'" + std::string(WENDREL_PACK_PATH) + "' '" + pack +
                                "' --extract '" + out_dir.string() + "'";
    Outcome cut = run_shell("trap '' XFSZ; ulimit -f 100; exec " + extract);
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_EQ(cut.err,
              "Write " + (out_dir / "image-001.bin").string() + " failed: File too large\n");
    EXPECT_EQ(test::read_file(out_dir / "image-001.bin"), old_bytes);
    EXPECT_EQ(test::read_file(dir_ / "elsewhere.bin"), old_bytes) << "the hard link is untouched";
    EXPECT_EQ(test::read_file(out_dir / "image-000.bin"), pattern(5, 0xA0));
    std::size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out_dir)) {
        static_cast<void>(entry);
        ++names;
    }
    EXPECT_EQ(names, 2u) << "no temporary file left";

    Outcome whole = run_shell("exec " + extract);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(test::read_file(out_dir / "image-001.bin"), large);
}

// The printed listing is the result: when it cannot be written the status says so.
TEST_F(WendrelPackTest, AListingThatCannotBeWrittenEndsWithStatusOne) {
    const std::string pack = write(two_images());
    const std::string program = "'" + std::string(WENDREL_PACK_PATH) + "' '" + pack + "'";
    // /dev/full fails each write with the error for a full disk, while >&- below starts the tool
    // with standard output closed.
    Outcome full = run_shell(program + " > /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "cannot write standard output: No space left on device\n");
    Outcome closed = run_shell(program + " >&-");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "cannot write standard output: Bad file descriptor\n");
    // Help ends with 0 when its text can be written, as tested above, but not when it is lost.
    Outcome help = run_shell("'" + std::string(WENDREL_PACK_PATH) + "' --help > /dev/full");
    EXPECT_EQ(help.status, 1);
}
#endif

TEST_F(WendrelPackTest, AnEmptyExtractFolderIsAUsageError) {
    // The empty string is passed as an argument of its own, so this differs from leaving the
    // folder out.
    Outcome r = run({write(two_images()), "--extract", ""});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--extract"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qv20
