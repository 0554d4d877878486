// The virtual board as a state machine, without umockdev: what it answers in each conversation,
// what it refuses as a host fault, and how scripted faults and delays change a conversation.
#include <gtest/gtest.h>

#include "tests/sim/conversation.h"
#include "tests/support/case_name.h"
#include "tools/qv20-sim/board.h"
#include "tools/qv20-sim/descriptors.h"
#include "tools/qv20-sim/event_log.h"
#include "tools/qv20-sim/script.h"

namespace qv20sim::testing {
namespace {

// Words travel low byte first, so this one reads aa55aa55 in a conversation, and a read cut to
// half of it shows aa55.
constexpr uint32_t ACK = 0x55AA55AA;

// Builds the 24-byte block sent after a media selection. Each 64-bit value is split low half first
// because words() takes 32-bit values: a = 0x2803C000 becomes 00c0032800000000 and b = 4097
// becomes 0110000000000000.
std::string block(uint64_t a, uint64_t b, uint32_t c = 0, uint32_t d = 0) {
    return words({static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32),
                  static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), c, d});
}

// With mode firmware the board takes a media selection at once. With the plain script {} it starts
// in the boot loader, where the same selection is a host fault.
const std::string FIRMWARE = R"({"boards":[{"mode":"firmware"}]})";

// One row of the conversation table. In the first row 10000 bytes of firmware go out as chunks of
// 4096, 4096 and 1808 bytes. The first two are answered with their length, 00100000, and the last
// gets no answer, so the step after it is a command and not a read.
struct Case {
    const char* name;
    // Faults name a transfer by its number, counted from 1, and a "w" step makes two transfers.
    // After "c", "w", "i" the read is therefore transfer 4, and the bulk OUT of one more "w" is
    // transfer 6.
    std::string script;
    std::vector<std::string> steps;
    // A read that waits gives two lines: pending when it is submitted, and its answer once the
    // clock gets there. In the DDR row the steps "t 4" and "t 1" together reach the 5 ms at which
    // the first progress word arrives.
    std::vector<std::string> seen;
};

class Conversations : public ::testing::TestWithParam<Case> {};

TEST_P(Conversations, AnswersAsTheBoardDoes) {
    const Case& c = GetParam();
    Conversation talk(c.script);
    EXPECT_EQ(talk.run(c.steps), c.seen);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(talk.violations().empty()) << talk.violations().front();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Board, Conversations, ::testing::Values(
    Case{"BootLoaderAnswersEveryChunkButTheLast", "{}",
         {"w " + words({4, 0x28030000}), "w 11223344", "i 4", "i 4",
          "w " + words({10000, 0x28000000}), "w " + filled(4096, 1), "i 4",
          "w " + filled(4096, 2), "i 4", "w " + filled(1808, 3),
          "c B0 2 0"},  // the firmware runs: a media selection is now expected
         {"in 04000000", "in " + words({ACK}), "in 00100000", "in 00100000"}},
    Case{"EmptyFirmwareStartsAtOnce", "{}",
         {"w " + words({1, 0x28030000}), "w 00", "i 4", "i 4", "w " + words({0, 0x87000000}),
          "c B0 1 0"},
         {"in 01000000", "in " + words({ACK})}},
    Case{"ScriptedInitWordsAndChunkWord",
         R"({"boards":[{"init_length_word":7,"init_ack_word":0,"chunk_words":{"0":0}}]})",
         {"w " + words({1, 0x28030000}), "w 00", "i 4", "i 4",
          "w " + words({8192, 0x28000000}), "w " + filled(4096, 1), "i 4"},
         {"in 07000000", "in 00000000", "in 00000000"}},
    Case{"DdrRunAnswersEveryChunkThenStatusAndProgress", FIRMWARE,
         {"c B0 0 0", "w " + block(0x2803C000, 4097, 0x100, 2), "i 4",
          "w " + filled(4096, 9), "i 4", "w 09", "i 4", "i 4",
          "i 4", "t 4", "t 1", "i 4", "t 5", "i 4", "t 5"},
         {"in " + words({ACK}), "in 00100000", "in 01000000", "in 00000000",
          "pending", "in 00000000", "pending", "in 32000000", "pending", "in 64000000"}},
    Case{"EmptyDdrImageStillGetsItsStatusWord",
         R"({"boards":[{"mode":"firmware","status_word":9,"progress":[255],"progress_interval_ms":0}]})",
         {"c B0 0 0", "w " + block(0x2803C000, 0), "i 4", "i 4", "i 4"},
         {"in " + words({ACK}), "in 09000000", "in ff000000"}},
    Case{"SdhRunSendsItsMapAfterProgress",
         R"({"boards":[{"mode":"firmware","progress":[100],"progress_interval_ms":0,
                        "map":{"fill":1,"cells":{"1":2}}}]})",
         {"c B0 2 0", "w " + block(0, 0, 200, 1), "i 4", "i 4", "i 512"},
         {"in " + words({ACK}), "in 64000000", "in 01" + std::string("02") + filled(510, 1)}},
    Case{"SpiRunSendsAShortMapWhenScripted",
         R"({"boards":[{"mode":"firmware","progress":[255],"progress_interval_ms":0,
                        "map":{"fill":0,"length":3}}]})",
         {"c B0 1 0", "w " + block(0, 0, 100), "i 4", "i 4", "i 96"},
         {"in " + words({ACK}), "in ff000000", "in 000000"}},
    Case{"RefusedCommandEndsTheExchange",
         R"({"boards":[{"mode":"firmware","command_ack_words":{"0":1}}]})",
         {"c B0 3 0", "w " + block(0x2803C000, 4), "i 4", "c B0 5 0"},
         {"in 01000000"}},
    Case{"InfoExchangeEchoesTheLedSettings", FIRMWARE,
         {"c B0 5 0", "w " + filled(76, 0) + "090f0001", "i 80", "i 4"},
         {"in " + words({64, 2048, 1024, 0, 64, 0, 0xEF4018, 0, 0x0231356B, 8, 0, 0, 0,
                         0xEFAA21, 0x00400800, 0x001F0F6B, 8, 1024, 64}) + "090f0001",
          "in 00000000"}},
    Case{"StalledReadKeepsTheAnswerForTheNext",
         R"({"boards":[{"mode":"firmware","faults":[{"at":4,"kind":"stall"}]}]})",
         {"c B0 0 0", "w " + block(0, 4), "i 4", "i 4"},
         {"stall", "in " + words({ACK})}},
    Case{"ShortReadHandsOverHalf",
         R"({"boards":[{"mode":"firmware","faults":[{"at":4,"kind":"short"}]}]})",
         {"c B0 0 0", "w " + block(0, 0), "i 4"},
         {"short aa55"}},
    // The board waits for the rest of a chunk that never comes: the host's next read times out.
    Case{"ShortWriteLeavesTheBoardWaitingForTheRest",
         R"({"boards":[{"mode":"firmware","faults":[{"at":6,"kind":"short"}]}]})",
         {"c B0 0 0", "w " + block(0, 4096), "i 4", "w " + filled(4096, 0), "i 4"},
         {"in " + words({ACK}), "short ", "pending"}},
    Case{"SilentReadWaitsUntilTheHostGivesUp",
         R"({"boards":[{"mode":"firmware","faults":[{"at":4,"kind":"silence"}]}]})",
         {"c B0 0 0", "w " + block(0, 0), "i 4", "t 5000", "x 4"},
         {"pending", "timeout"}},
    Case{"DisconnectLeavesForGood",
         R"({"boards":[{"mode":"firmware","faults":[{"at":2,"kind":"disconnect"}]}]})",
         {"c B0 0 0", "a 24"},
         {"nodev"}},
    Case{"ReplyDelayHoldsTheAnswer",
         R"({"boards":[{"mode":"firmware","reply_delay_ms":20}]})",
         {"c B0 0 0", "w " + block(0, 0), "i 4", "t 19", "t 1"},
         {"pending", "in " + words({ACK})}}), qv20test::CaseName());
// clang-format on

struct Fault {
    const char* name;
    std::string script;
    // A "w" step announces the length of its own data, so the rows about a missing or wrong
    // announcement use "o" alone or "a" and "o" apart.
    std::vector<std::string> steps;
    std::string violation;
};

class HostFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(HostFaults, AreReportedAsViolations) {
    Conversation talk(GetParam().script);
    talk.run(GetParam().steps);
    // Exactly one: the steps that lead up to the fault must be accepted, and one mistake must not
    // be reported twice. ASSERT ends the test here, which keeps front() off an empty list.
    ASSERT_EQ(talk.violations().size(), 1u);
    EXPECT_EQ(talk.violations().front(), GetParam().violation);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Board, HostFaults, ::testing::Values(
    Fault{"UnannouncedOut", "{}", {"o " + words({1, 0x28030000})},
          "bulk OUT of 8 bytes without a length announcement"},
    Fault{"WrongLength", "{}", {"a 9", "o " + words({1, 0x28030000})},
          "bulk OUT of 8 bytes announced as 9"},
    Fault{"MediaToBootLoader", "{}", {"c B0 0 0"}, "media selection 0 sent to the boot loader"},
    Fault{"UnknownRequest", FIRMWARE, {"c C0 0 0"}, "unknown request 0xc0"},
    Fault{"ReadAfterLastFirmwareChunk", "{}",
          {"w " + words({1, 0x28030000}), "w 00", "i 4", "i 4", "w " + words({4, 0x28000000}),
           "w 00000000", "i 4"},
          "bulk IN of 4 bytes while the board has nothing to send"},
    Fault{"MapIntoAWordRead", R"({"boards":[{"mode":"firmware","progress":[100]}]})",
          {"c B0 2 0", "w " + block(0, 0), "i 4", "t 10", "i 4", "i 4"},
          "answer of 512 bytes to a bulk IN of 4"},
    Fault{"WriteWhileAnswersUnread", FIRMWARE, {"c B0 0 0", "w " + block(0, 4), "a 4"},
          "control request while 1 answer(s) are still unread"},
    Fault{"BlobLongerThanItsHeader", "{}", {"w " + words({2, 0x28030000}), "w 000000"},
          "init blob of 3 bytes, its header says 2"}), qv20test::CaseName());
// clang-format on

TEST(Board, LongInitBlobIsMatchedOnTheLow16BitsOfItsAnnouncement) {
    Conversation talk("{}");
    // The announcement has only 16 bits for the length, so 70000 bytes are announced as 70000 -
    // 65536 = 4464. The header before it holds the full 32-bit length, and that is the one the
    // board sends back.
    const auto seen =
        talk.run({"w " + words({70000, 0x28030000}), "a " + std::to_string(70000 - 65536),
                  "o " + filled(70000, 7), "i 4", "i 4"});
    EXPECT_EQ(seen, (std::vector<std::string>{"in " + words({70000}), "in " + words({ACK})}));
    EXPECT_TRUE(talk.violations().empty());
}

TEST(Board, WriterLeavesAfterTheSecondStatusWordOnlyWhenAcknowledged) {
    Conversation talk(FIRMWARE);
    // One byte of data needs three reads: the acknowledgement, the word for its only chunk and the
    // status word. Ending this exchange must not make the board leave.
    talk.run({"c B0 3 0", "w " + block(0x2803C000, 1), "i 4", "w 00", "i 4", "i 4"});
    EXPECT_EQ(talk.board().departure(), Departure::none);
    // This exchange has no data, so only the acknowledgement and the status word are read.
    // Afterwards departure() states that the board is due to leave, and the test carries that out
    // with leave() and then arrive().
    talk.run({"c B0 3 0", "w " + block(0x87000000, 0), "i 4", "i 4"});
    EXPECT_EQ(talk.board().departure(), Departure::reenumerate);
    talk.board().leave();
    talk.board().arrive();
    EXPECT_EQ(talk.board().generation(), 1);
    // An info exchange without violations shows that the board takes commands again after its
    // return and holds no unread answer from before.
    talk.run({"c B0 5 0", "w " + filled(80, 0), "i 80", "i 4"});
    EXPECT_TRUE(talk.violations().empty());
}

TEST(Board, UnreachedScriptLinesFailTheRun) {
    Conversation talk(R"({"boards":[{"mode":"firmware","status_word":3,
                          "faults":[{"at":9,"kind":"stall"}]}]})");
    // One command is one transfer, so the fault at transfer 9 stays out of reach, and the exchange
    // stops before a status word is due.
    talk.run({"c B0 1 0"});
    talk.board().report_unreached();
    EXPECT_EQ(talk.violations(),
              (std::vector<std::string>{
                  "scripted stall fault at transfer 9 never reached (the board saw 1 transfers)",
                  "scripted status_word never reached"}));
}

// Every kind of override counts under the name its key gives it; those that the conversation
// took are not reported.
TEST(Board, EveryScriptedOverrideNotTakenIsReported) {
    // The conversation takes only the progress and map entries. A command_ack_words key is the
    // number of the command, counted from 0, and not its media value: this first command selects 1
    // and still gets the usual ACK, so the entry for 1 is left over.
    Conversation talk(R"({"boards":[{"mode":"firmware","progress":[100],"progress_interval_ms":0,
                          "map":{"fill":0},"init_length_word":1,"init_ack_word":2,
                          "chunk_words":{"3":0},"command_ack_words":{"1":5},"status_word":3,
                          "info_reply":"00","info_close_word":4}]})");
    EXPECT_EQ(
        talk.run({"c B0 1 0", "w " + block(0, 0, 100), "i 4", "i 4", "i 96"}),
        (std::vector<std::string>{"in " + words({ACK}), "in 64000000", "in " + filled(96, 0)}));
    // Marks the end of the conversation: the entries still unused are now written to the log,
    // where violations() finds them.
    talk.board().report_unreached();
    EXPECT_EQ(talk.violations(), (std::vector<std::string>{
                                     "scripted chunk_words.3 never reached",
                                     "scripted command_ack_words.1 never reached",
                                     "scripted info_close_word never reached",
                                     "scripted info_reply never reached",
                                     "scripted init_ack_word never reached",
                                     "scripted init_length_word never reached",
                                     "scripted status_word never reached",
                                 }));
}

TEST(Board, LogNamesEveryTransferWithItsSeqAndData) {
    Conversation talk(FIRMWARE);
    talk.run({"c B0 2 0", "w " + block(0, 0), "i 4"});
    std::vector<std::string> lines;
    for (const auto& r : talk.log().records()) {
        if (r.contains("seq")) {
            lines.push_back(r.dump());
        }
    }
    // Three steps give four transfers, since "w" is an announcement plus a bulk OUT. The
    // announcement carries the size of the block, 24, in index, while its own length is 0. Dumped
    // text is compared, so the order of the keys counts too.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"({"board":0,"port":"1-1","seq":1,"kind":"control","request_type":64,)"
                         R"("request":176,"value":2,"index":0,"length":0,"result":"ok"})",
                         R"({"board":0,"port":"1-1","seq":2,"kind":"control","request_type":64,)"
                         R"("request":160,"value":18,"index":24,"length":0,"result":"ok"})",
                         R"({"board":0,"port":"1-1","seq":3,"kind":"bulk_out","endpoint":1,)"
                         R"("length":24,"data":")" +
                             block(0, 0) + R"(","result":"ok"})",
                         R"({"board":0,"port":"1-1","seq":4,"kind":"bulk_in","endpoint":129,)"
                         R"("length":4,"actual":4,"data":"aa55aa55","result":"ok"})"}));
}

TEST(Script, UnknownKeysAndBadValuesAreRefused) {
    // Each text holds one mistake, such as an unknown key, a fault number below 1, hex with half a
    // byte, or a number where a flag belongs. The \t stays as written in the raw string; the JSON
    // parser turns it into the tab that the serial may not have.
    for (const char* text :
         {R"({"board":[]})", R"({"boards":[{"mdoe":"boot"}]})",
          R"({"boards":[{"faults":[{"at":0,"kind":"stall"}]}]})",
          R"({"boards":[{"faults":[{"at":1,"kind":"fire"}]}]})",
          R"({"boards":[{"map":{"fill":1,"color":2}}]})", R"({"boards":[{"info_reply":"abc"}]})",
          R"({"boards":[{"status_word":-1}]})", R"({"boards":[{"serial":""}]})",
          R"({"boards":[{"serial":7}]})", R"({"boards":[{"serial":"tab\there"}]})",
          R"({"boards":[{"busy":1}]})", "not json"}) {
        EXPECT_THROW(parse_script(text), ScriptError) << text;
    }
    // A missing delay and a null one differ: the first takes the default of 700 ms, the second
    // leaves the value unset.
    const Script ok = parse_script(R"({"boards":[{},{"reenumerate_delay_ms":null}]})");
    ASSERT_EQ(ok.boards.size(), 2u);
    EXPECT_EQ(ok.boards[0].reenumerate_delay_ms, 700u);
    EXPECT_FALSE(ok.boards[1].reenumerate_delay_ms.has_value());
    EXPECT_FALSE(ok.boards[0].serial.has_value());
    EXPECT_FALSE(ok.boards[0].busy);
    const Script named = parse_script(R"({"boards":[{"serial":"QV20-0042","busy":true}]})");
    EXPECT_EQ(named.boards[0].serial, "QV20-0042");
    EXPECT_TRUE(named.boards[0].busy);
}

// The serial number as libusb asks for it: the language list, then string 1 in UTF-16LE.
TEST(Board, AnswersTheSerialNumberStringOnlyWhenScripted) {
    // The high byte of value, 3, asks for a string descriptor and the low byte gives its index.
    // Byte 0 of the answer is the descriptor's full length, 2 + 2 * 2 = 6 for "AB", and it stays 6
    // when the host asks for only 2 bytes. Index 2 does not exist and stalls.
    const struct {
        const char* script;
        uint16_t value;
        uint16_t length;
        Result result;
        std::vector<uint8_t> data;
    } cases[] = {
        {R"({"mode":"firmware","serial":"AB"})", 0x0300, 255, Result::ok, {4, 3, 0x09, 0x04}},
        {R"({"mode":"firmware","serial":"AB"})", 0x0301, 255, Result::ok, {6, 3, 'A', 0, 'B', 0}},
        {R"({"mode":"firmware","serial":"AB"})", 0x0301, 2, Result::ok, {6, 3}},
        {R"({"mode":"firmware","serial":"AB"})", 0x0302, 255, Result::stall, {}},
    };
    for (const auto& c : cases) {
        EventLog log;
        // The board is driven directly because the "c" step of a Conversation sends only
        // host-to-device requests of length 0.
        Board board(0, "1-1",
                    parse_script(std::string(R"({"boards":[)") + c.script + "]}").boards[0], log);
        const Submitted sent = board.control({0x80, 0x06, c.value, 0x0409, c.length}, 0);
        ASSERT_TRUE(sent.done.has_value());
        EXPECT_EQ(sent.done->result, c.result) << c.value;
        EXPECT_EQ(sent.done->data, c.data) << c.value;
    }
    // iSerialNumber, byte 16 of the device descriptor, names string 1 only with a serial.
    EXPECT_EQ(board_descriptors(true)[16], 1);
    EXPECT_EQ(board_descriptors()[16], 0);
}

TEST(Script, PortsOnTheBusAndBehindHubs) {
    // Refused are a bus other than 1, port numbers outside 1 to 127, a path ending in a dot, a
    // path of eight numbers and a port that is not a string.
    for (const char* text :
         {R"({"boards":[{"port":"2-1"}]})", R"({"boards":[{"port":"1-0"}]})",
          R"({"boards":[{"port":"1-128"}]})", R"({"boards":[{"port":"1-1."}]})",
          R"({"boards":[{"port":"1-1.2.3.4.5.6.7.8"}]})", R"({"boards":[{"port":1}]})"}) {
        EXPECT_THROW(parse_script(text), ScriptError) << text;
    }
    const Script hubbed =
        parse_script(R"({"boards":[{"port":"1-4.2"},{},{"port":"1-4.3.1"},{"port":"1-127"}]})");
    // Asking for five boards adds one to the four scripted. A board without a port gets its index
    // plus one, so board 1 sits at 1-2 and the added board 4 at 1-5.
    EXPECT_EQ(board_ports(hubbed, 5),
              (std::vector<std::string>{"1-4.2", "1-2", "1-4.3.1", "1-127", "1-5"}));
    // Each shorter path above a board is a hub: 1-4.3.1 needs 1-4.3 and 1-4. The latter also
    // carries 1-4.2 and is listed once.
    EXPECT_EQ(hub_ports(board_ports(hubbed, 0)), (std::vector<std::string>{"1-4", "1-4.3"}));
    // Board 1 sits at 1-2 by default, board 0 at 1-1.
    for (const char* text :
         {R"({"boards":[{},{"port":"1-1"}]})", R"({"boards":[{"port":"1-1.3"}, {"port":"1-1"}]})",
          R"({"boards":[{"port":"1-3.1"},{},{}]})"}) {
        // Two boards cannot share a port, nor can a board sit where a hub has to be: 1-1 is the
        // hub of 1-1.3, and the default 1-3 of board 2 is the hub of 1-3.1.
        EXPECT_THROW(board_ports(parse_script(text), 0), ScriptError) << text;
    }
}

}  // namespace
}  // namespace qv20sim::testing
