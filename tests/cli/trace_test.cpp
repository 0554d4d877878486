// The transfer trace: into its own file with --trace=FILE, each bulk transfer's data beside its
// numbers as the board saw them, the lines of boards served at once in the order of their times.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"

namespace {

using qv20test::lines_of;
using qv20test::SimResult;

// The number after the leading '+' is read by strtod, which stops at the first character that
// cannot belong to it, so what follows the time need not be cut off. A missing '+' is recorded as
// a failure without ending the test.
double time_of(const std::string& line) {
    EXPECT_EQ(line.rfind('+', 0), 0u) << line;
    return std::strtod(line.c_str() + 1, nullptr);
}

// The hexadecimal digits after "bytes: ", without blanks and without a closing "...".
std::string data_of(const std::string& line) {
    // The marker is 8 characters long with its two blanks, hence the + 8. From "ok, 4 bytes: 0a 0b
    // 0c 0d" the result is "0a0b0c0d"; a line without the marker gives no digits.
    const auto bytes = line.find(" bytes: ");
    const std::string data = bytes != std::string::npos ? line.substr(bytes + 8) : "";
    std::string digits;
    for (char c : data) {
        // std::isxdigit is undefined for a negative char, so the cast has to stay.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    return digits;
}

class Trace : public qv20test::StationFixture {};

TEST_F(Trace, IntoItsFileWithTheDataOfEveryBulkTransfer) {
    put("img.bin", 5000);
    const SimResult r = run(R"({"boards":[{"mode":"firmware","progress":[0,50,100]}]})",
                            {"--trace=usb.log", "-w", "DDR", "img.bin", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(" ms "), std::string::npos) << "no trace on standard error: " << r.err;
    const auto trace = lines_of(qv20test::read_file(path("usb.log")));
    const auto wire = r.transfers(0);
    // The loop reads both lists with one index, so a difference in length must end the test here.
    ASSERT_EQ(trace.size(), wire.size());
    bool long_out = false;
    double last = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(trace[i]);
        const double at = time_of(trace[i]);
        EXPECT_GE(at, last);
        last = at;
        const std::string kind = wire[i]["kind"];
        if (kind == "control") {
            EXPECT_NE(trace[i].find(" OUT control request "), std::string::npos);
            // A control line carries no data, so its outcome is the last thing on it.
            EXPECT_EQ(trace[i].substr(trace[i].size() - 4), ": ok");
            continue;
        }
        const std::string hex = wire[i]["data"];
        EXPECT_NE(trace[i].find(kind == "bulk_in" ? " IN bulk " : " OUT bulk "), std::string::npos);
        // The first 32 bytes, and "..." when there were more.
        EXPECT_EQ(data_of(trace[i]), hex.substr(0, 64));
        // Two digits stand for one byte, so 64 digits are 32 bytes: a transfer of exactly 32 must
        // end without the dots.
        const bool more = hex.size() > 64;
        EXPECT_EQ(trace[i].substr(trace[i].size() - 4) == " ...", more);
        long_out = long_out || (more && kind == "bulk_out");
        // Eight digits are one 4-byte word. Comparing the line's whole tail also proves that
        // nothing follows the data.
        if (kind == "bulk_in" && hex.size() == 8) {
            const std::string whole = ": ok, 4 bytes: " + hex.substr(0, 2) + " " +
                                      hex.substr(2, 2) + " " + hex.substr(4, 2) + " " +
                                      hex.substr(6, 2);
            EXPECT_EQ(trace[i].substr(trace[i].size() - whole.size()), whole)
                << "a 4-byte answer whole";
        }
    }
    // Without a long OUT transfer in the run, the check of the shortened lines would have passed
    // without testing that direction.
    EXPECT_TRUE(long_out) << "the image's chunks are longer than 32 bytes";

    // Appended to, as the report is.
    const SimResult again =
        run(R"({"boards":[{"mode":"firmware"}]})", {"--trace=usb.log", "-w", "SPI", "100"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The second run adds one line for each of its own transfers and leaves the first run's lines
    // in place.
    EXPECT_EQ(lines_of(qv20test::read_file(path("usb.log"))).size(),
              trace.size() + again.transfers(0).size());
}

TEST_F(Trace, BoardsServedAtOnceGiveWholeLinesInTheOrderOfTheirTimes) {
    const SimResult r = run(
        R"({"boards":[{"mode":"firmware"},{"mode":"firmware"},{"mode":"firmware"},{"mode":"firmware"}]})",
        {"--all", "--trace", "-w", "SPI", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    double last = 0;
    std::size_t traced = 0;
    for (const auto& line : lines_of(r.err)) {
        // Standard error also carries other output; " ms " picks out the trace lines.
        if (line.find(" ms ") == std::string::npos) {
            continue;
        }
        ++traced;
        const double at = time_of(line);
        // Equal times are allowed, a step back is not, whichever boards the two lines belong to.
        EXPECT_GE(at, last) << line;
        last = at;
    }
    std::size_t transfers = 0;
    for (int board = 0; board < 4; ++board) {
        transfers += r.transfers(board).size();
    }
    // A line lost, doubled or merged with another would upset this count.
    EXPECT_EQ(traced, transfers);
}

TEST_F(Trace, AFileThatCannotBeOpenedStopsTheRunBeforeAnyBoard) {
    // A directory with the trace's name makes opening it as a file fail.
    std::filesystem::create_directory(path("logs"));
    const SimResult r =
        run(R"({"boards":[{"mode":"firmware"}]})", {"--trace=logs", "-w", "SPI", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open the trace 'logs'"), std::string::npos) << r.err;
    EXPECT_TRUE(r.transfers(0).empty());
}

}  // namespace
