// The board link through the real libusb against virtual boards.

#include <gtest/gtest.h>

#include "tests/support/sim_run.h"

namespace {

using qv20test::run_under_sim;
using qv20test::SimResult;
using qv20test::SimRun;

// Each test here runs the link probe as a child of the virtual board host and judges it from
// outside: by exit status, by printed text, and by the transfers and events that the host
// recorded. A JSON script describes the boards and their faults, and a list of probe words says
// what to do with them. probe() joins the two. The words of one call run in order in one process,
// so a list made by "open" serves the words after it until it is dropped. Status and transfer
// counts are asserted before single transfers are indexed.
constexpr const char* BOOT_BOARD = R"({"boards":[{"mode":"boot"}]})";
constexpr const char* FIRMWARE_BOARD = R"({"boards":[{"mode":"firmware"}]})";
// "at" counts a board's transfers from 1, control and bulk alike, so this board already fails to
// answer the first one.
constexpr const char* SILENT_BOARD =
    R"({"boards":[{"mode":"boot","faults":[{"at":1,"kind":"silence"}]}]})";

// The ops become the probe's own arguments, after its path, while sim_args go to the host. Mixing
// them up would hand the probe words it does not know, which it ends with status 2.
SimResult probe(const std::string& script, std::vector<std::string> ops,
                std::vector<std::string> sim_args = {}) {
    SimRun run;
    run.script = script;
    run.command = {LINK_PROBE};
    run.command.insert(run.command.end(), ops.begin(), ops.end());
    run.extra_sim_args = std::move(sim_args);
    return run_under_sim(run);
}

// `boards` goes to the host, `all` chooses between "open-all" and "open", and `expected` is the
// probe's whole standard output, so an extra line fails the case too.
struct EnumCase {
    int boards;
    bool all;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows its text for the parameter; without
// it the struct would appear as raw bytes.
void PrintTo(const EnumCase& c, std::ostream* os) {
    *os << "boards " << c.boards << (c.all ? " all" : "");
}

class Enumeration : public testing::TestWithParam<EnumCase> {};

// libusb lists boards in the reverse of udev's order of sysfs paths, so with several boards the
// first one served is the one on the highest port.
INSTANTIATE_TEST_SUITE_P(
    Boards, Enumeration,
    testing::Values(EnumCase{0, false, "links 0\n"}, EnumCase{0, true, "links 0\n"},
                    EnumCase{1, false, "links 1\nlink 0 1-1\n"},
                    EnumCase{2, false, "links 1\nlink 0 1-2\n"},
                    EnumCase{2, true, "links 2\nlink 0 1-2\nlink 1 1-1\n"},
                    EnumCase{3, true, "links 3\nlink 0 1-3\nlink 1 1-2\nlink 2 1-1\n"}));

TEST_P(Enumeration, TakesTheBoardsInLibusbOrder) {
    // GTEST_SKIP returns from the test body, so this has to stand before the probe is started.
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const EnumCase& c = GetParam();
    // The script lists no boards, and the number comes from --boards instead. With 2 boards,
    // "open" must print only link 0 on 1-2, while "open-all" adds link 1 on 1-1.
    SimResult r = probe(R"({"boards":[]})", {c.all ? "open-all" : "open"},
                        {"--boards", std::to_string(c.boards)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
}

// Each write makes two transfers, a control request and a bulk one, and each read makes one: 2 + 2
// + 1 + 1 gives the six below. The empty write is no exception and still sends a bulk transfer of
// length 0.
TEST(LinkWrite, AnnouncesTheLengthThenSendsOneBulkTransfer) {
    // An 8-byte boot-load header, then an empty init blob: the boot loader answers 0 and ACK.
    SimResult r =
        probe(BOOT_BOARD, {"open", "write:0000000000000328", "write:", "read:4", "read:4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "links 1\nlink 0 1-1\nread 00000000\nread aa55aa55\n");
    auto t = r.transfers();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0]["kind"], "control");
    EXPECT_EQ(t[0]["request_type"], 0x40);
    EXPECT_EQ(t[0]["request"], 0xA0);
    EXPECT_EQ(t[0]["value"], 0x12);
    // The announced length travels in the request's index field: 16 hex digits are 8 bytes here,
    // and the empty write announces 0 in t[2].
    EXPECT_EQ(t[0]["index"], 8);
    EXPECT_EQ(t[0]["length"], 0);
    EXPECT_EQ(t[1]["kind"], "bulk_out");
    EXPECT_EQ(t[1]["endpoint"], 0x01);
    EXPECT_EQ(t[1]["data"], "0000000000000328");
    EXPECT_EQ(t[2]["index"], 0);
    EXPECT_EQ(t[3]["kind"], "bulk_out");
    EXPECT_EQ(t[3]["length"], 0);
    // Same endpoint number as the writes' 0x01; the top bit marks the direction from board to
    // host.
    EXPECT_EQ(t[4]["endpoint"], 0x81);
    EXPECT_EQ(t[4]["length"], 4);
}

// Opening adds nothing to the transfer list, so the media request is t[0]. It carries the media
// number in its value field and has no bulk transfer after it.
TEST(LinkMedia, SelectsTheMediaWithRequestB0) {
    SimResult r = probe(FIRMWARE_BOARD, {"open", "media:2"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto t = r.transfers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]["request"], 0xB0);
    EXPECT_EQ(t[0]["value"], 2);
    EXPECT_EQ(t[0]["index"], 0);
}

// The two writes are transfers 1 to 4, so the fault at 5 hits the read. A count that stays at 5
// shows that the missing two bytes were not asked for again.
TEST(LinkRead, ReturnsTheBytesThatCameWithoutReadingAgain) {
    // The length word of a 4-byte blob, cut to two bytes by the board.
    SimResult r = probe(R"({"boards":[{"mode":"boot","faults":[{"at":5,"kind":"short"}]}]})",
                        {"open", "write:0400000000000328", "write:01020304", "read:4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "links 1\nlink 0 1-1\nread 0400\n");
    EXPECT_EQ(r.transfers().size(), 5u);
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. `error` is the text after "ExitRequest: ", without the line end.
struct FaultCase {
    const char* name;
    std::string script;
    std::vector<std::string> ops;
    std::string error;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkFault : public testing::TestWithParam<FaultCase> {};

// The fault's number picks the transfer that fails: 2 is the bulk half of the first write, and 4
// that of the second. Words after the failing one are not reached. The last case needs no fault,
// since the first list is still alive when the second "open" runs.
INSTANTIATE_TEST_SUITE_P(
    Errors, LinkFault,
    testing::Values(
        FaultCase{"silent_board",
                  SILENT_BOARD,
                  {"open", "read:4"},
                  "bulk read on endpoint 0x81 of board 1-1 failed: LIBUSB_ERROR_TIMEOUT (no "
                  "answer within 1000 ms)"},
        FaultCase{"stall",
                  R"({"boards":[{"mode":"boot","faults":[{"at":4,"kind":"stall"}]}]})",
                  {"open", "write:0000000000000328", "write:", "read:4"},
                  "bulk write on endpoint 0x01 of board 1-1 failed: LIBUSB_ERROR_PIPE (the board "
                  "stalled the endpoint)"},
        FaultCase{"disconnect_in_the_middle",
                  R"({"boards":[{"mode":"boot","faults":[{"at":2,"kind":"disconnect"}]}]})",
                  {"open", "write:0400000000000328", "write:01020304"},
                  "bulk write on endpoint 0x01 of board 1-1 failed: LIBUSB_ERROR_NO_DEVICE (the "
                  "board has left the bus)"},
        // The board takes half and waits for the rest: the write must not pass for whole.
        FaultCase{"short_write",
                  R"({"boards":[{"mode":"boot","faults":[{"at":2,"kind":"short"}]}]})",
                  {"open", "write:0400000000000328"},
                  "bulk write on endpoint 0x01 of board 1-1 failed: the board took 4 of 8 bytes"},
        FaultCase{"second_list_while_the_first_holds_the_claim",
                  BOOT_BOARD,
                  {"open", "write:0000000000000328", "open"},
                  "selecting configuration 1 of board 1-1 failed: LIBUSB_ERROR_BUSY (the board is "
                  "in use by another program)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output also holds the "links" lines and the failure kind, hence the search. The closing
// line end in the pattern makes sure that the error text stops where the case says.
TEST_P(LinkFault, EndsTheCallWithTheErrorText) {
    const FaultCase& c = GetParam();
    SimResult r = probe(c.script, c.ops);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("ExitRequest: " + c.error + "\n"), std::string::npos) << r.out;
}

TEST(LinkTimeout, ASilentBoardEndsTheReadAfterAboutASecond) {
    SimResult r = probe(SILENT_BOARD, {"open", "read:4"});
    EXPECT_EQ(r.status, 1);
    // The read gives up after 1000 ms. The lower bound leaves a little for clock differences, the
    // upper one plenty for starting the processes on a busy machine.
    EXPECT_GE(r.seconds, 0.95);
    EXPECT_LT(r.seconds, 5.0);
    auto t = r.transfers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]["result"], "timeout");
}

// The 4000 ms delay is longer than the 1000 ms an ordinary read waits, so the exchange succeeds
// only if its last read has a longer limit. The five transfers are the media request, the
// announced length, 80 bytes out, 80 bytes back and the 4-byte closing word.
TEST(LinkInfo, WaitsUpToFiveSecondsForTheClosingWord) {
    SimResult r =
        probe(R"({"boards":[{"mode":"firmware","info_close_delay_ms":4000}]})", {"open", "info"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Without this check a missing label would go unnoticed: npos + 5 wraps round to 4, and substr
    // would cut from there.
    ASSERT_NE(r.out.find("info "), std::string::npos);
    const std::string reply = r.out.substr(r.out.find("info ") + 5);
    EXPECT_EQ(reply.size(), 161u);  // 80 bytes in hex and the line end
    auto t = r.transfers();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0]["request"], 0xB0);
    EXPECT_EQ(t[0]["value"], 5);
    EXPECT_EQ(t[1]["request"], 0xA0);
    EXPECT_EQ(t[1]["index"], 80);
    EXPECT_EQ(t[2]["length"], 80);
    EXPECT_EQ(t[3]["length"], 80);
    EXPECT_EQ(t[4]["length"], 4);
    EXPECT_EQ(t[4]["result"], "ok");
    EXPECT_GE(r.seconds, 4.0);
}

// The second "open" can succeed only if "drop" gave up the claim; with the first list alive it
// ends in LIBUSB_ERROR_BUSY. The second "release" comes from the end of the probe's main, which
// destroys the remaining list.
TEST(LinkRelease, DestroyingTheListReleasesTheClaimAndClosesTheBoard) {
    SimResult r =
        probe(BOOT_BOARD, {"open", "write:0000000000000328", "drop", "open", "write:", "read:4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The host notices a closed file only by polling, so "close" is left out of the order.
    std::vector<std::string> events;
    int closes = 0;
    for (const auto& e : r.of_kind("event", 0)) {
        const std::string name = e["event"];
        if (name == "close") {
            ++closes;
        } else if (name != "load_init") {
            events.push_back(name);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"open", "set_configuration", "claim", "release",
                                                "open", "set_configuration", "claim", "release"}));
    EXPECT_EQ(closes, 2);
}

}  // namespace
