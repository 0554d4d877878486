// What the runner tells a test station about each board, and the "[PATH] " lines of boards
// served at once, with links that no job touches.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/board_run.h"
#include "engine/collect.h"

namespace {

using namespace qv20;

// Takes the board paths as given, since these tests tell boards apart by path rather than by id.
// It owns the links and must outlive the run that uses the raw pointers.
struct Links {
    explicit Links(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            owned.push_back(std::make_unique<XUsbCom>(nullptr, path));
            links.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<XUsbCom>> owned;
    std::vector<XUsbCom*> links;
};

// Every piece written to standard output, in order.
struct Pieces {
    Pieces() {
        // Keeps the piece boundaries, which a joined string would lose; the lock is there because
        // boards served at once print from different threads.
        out::set_stdout_sink([this](std::string_view piece) {
            std::lock_guard<std::mutex> guard(lock);
            pieces.emplace_back(piece);
        });
    }
    ~Pieces() { out::set_stdout_sink({}); }
    std::mutex lock;
    std::vector<std::string> pieces;
};

// Keeps every result the station is told.
struct Recording : Station {
    // Results go into the caller's vector, which must outlive the station. Writing through the
    // reference is also what lets the const callback below add to it.
    explicit Recording(std::vector<BoardResult>& into) : told(into) {}
    void board_ended(const BoardResult& result) const override { told.push_back(result); }
    std::vector<BoardResult>& told;
};

int job_of(XUsbCom& dev, BoardContext& board) {
    const std::string& path = dev.name();
    if (path == "1-1") {
        out::print("Test Pass");
        return 0;
    }
    if (path == "1-2") {
        board.print_failure(Failure::bad_answer, "Ack error", 7u);
        return -1;
    }
    if (path == "1-3") {
        board.keep_map({1, 0, 1});
        board.print_failure(Failure::test_failed, "Test Fail");
        return 1;
    }
    if (path == "1-4") {
        throw ExitRequest("bulk read on endpoint 0x81 of board " + path + " failed",
                          Failure::left_bus);
    }
    throw ExitRequest("bulk read on endpoint 0x81 of board " + path + " failed");
}

TEST(StationRunner, TellsEachBoardsResultInListOrderBeforeRaisingAHeldError) {
    Links boards({"1-1", "1-2", "1-3", "1-1.4", "1-4"});
    std::vector<BoardResult> told;
    Recording station(told);
    Pieces printed;
    EXPECT_THROW(run_on_devices(boards.links, job_of, station), ExitRequest);

    ASSERT_EQ(told.size(), 5u);
    const struct {
        const char* board;
        BoardOutcome outcome;
        const char* message;
        Failure failure;
    } expected[] = {{"1-1", BoardOutcome::pass, "", Failure::none},
                    {"1-2", BoardOutcome::fail, "Ack error 7", Failure::bad_answer},
                    {"1-3", BoardOutcome::fail, "Test Fail", Failure::test_failed},
                    {"1-1.4", BoardOutcome::error,
                     "bulk read on endpoint 0x81 of board 1-1.4 failed", Failure::other},
                    {"1-4", BoardOutcome::error, "bulk read on endpoint 0x81 of board 1-4 failed",
                     Failure::left_bus}};
    for (std::size_t i = 0; i < told.size(); ++i) {
        SCOPED_TRACE(expected[i].board);
        EXPECT_EQ(told[i].board, expected[i].board);
        EXPECT_EQ(told[i].outcome, expected[i].outcome);
        EXPECT_EQ(told[i].message, expected[i].message);
        EXPECT_EQ(told[i].failure, expected[i].failure);
    }
    EXPECT_EQ(told[2].map, (Bytes{1, 0, 1}));
    EXPECT_TRUE(told[0].map.empty());
}

TEST(StationRunner, AStopReadsAsStoppedAndInterrupted) {
    Links boards({"1-1"});
    std::vector<BoardResult> told;
    Recording station(told);
    try {
        run_on_devices(
            boards.links,
            [](XUsbCom&, BoardContext&) -> int { throw ExitRequest(STATUS_INTERRUPTED); }, station);
        FAIL() << "the stop was not raised";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status(), STATUS_INTERRUPTED);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, BoardOutcome::stopped);
    EXPECT_EQ(told[0].message, "Interrupted");
    EXPECT_EQ(told[0].failure, Failure::interrupted);
}

TEST(StationRunner, LabelsEveryLineOfABoardAndWritesItWhole) {
    Links boards({"1-2", "1-1.3"});
    Station station;
    station.label_lines = true;
    Pieces printed;
    const RunCounts counts = run_on_devices(
        boards.links,
        [](XUsbCom&, BoardContext& board) {
            board.lines().print("CLK", 0);
            // A block of lines in one piece, as the flash information is written.
            board.lines().write("\n==== NAND ====\nPage size: 2048\n");
            board.lines().write("  o");  // a line the job leaves open
            return 0;
        },
        station);
    EXPECT_EQ(counts.success, 2);
    std::vector<std::string> of_first;
    for (const auto& piece : printed.pieces) {
        ASSERT_FALSE(piece.empty());
        EXPECT_EQ(piece.back(), '\n') << "a piece is a whole line: " << piece;
        EXPECT_EQ(piece.find('\n'), piece.size() - 1) << "one line per piece: " << piece;
        ASSERT_EQ(piece[0], '[') << piece;
        if (piece.rfind("[1-2] ", 0) == 0) {
            of_first.push_back(piece);
        } else {
            EXPECT_EQ(piece.rfind("[1-1.3] ", 0), 0u) << piece;
        }
    }
    EXPECT_EQ(of_first,
              (std::vector<std::string>{"[1-2] CLK 0\n", "[1-2] \n", "[1-2] ==== NAND ====\n",
                                        "[1-2] Page size: 2048\n", "[1-2]   o\n"}));
    EXPECT_EQ(printed.pieces.size(), 10u);
}

TEST(StationRunner, LinesOutsideABoardsJobKeepTheirPieces) {
    Links boards({"1-2"});
    Station station;
    station.label_lines = true;
    run_on_devices(
        boards.links, [](XUsbCom&, BoardContext&) { return 0; }, station);
    Pieces printed;
    out::print("Successfully programmed", 1);
    EXPECT_EQ(printed.pieces,
              (std::vector<std::string>{"Successfully programmed", " ", "1", "\n"}));
}

TEST(StationRunner, ABoardOutOfTimeFailsWithItsLineAndTheOthersGoOn) {
    Links boards({"1-1", "1-2"});
    std::vector<BoardResult> told;
    Recording station(told);
    station.timeout_s = 1;
    station.label_lines = true;
    Pieces printed;
    const RunCounts counts = run_on_devices(
        boards.links,
        [](XUsbCom& dev, BoardContext& board) {
            // The first board keeps answering progress and never gives a verdict.
            while (dev.name() == "1-1") {
                board.check_deadline();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return 0;
        },
        station);
    EXPECT_EQ(counts.success, 1);
    EXPECT_EQ(counts.failed, 1);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].outcome, BoardOutcome::fail);
    EXPECT_EQ(told[0].message, "no verdict within 1 s");
    EXPECT_EQ(printed.pieces, (std::vector<std::string>{"[1-1] no verdict within 1 s\n"}));
}

// Progress words reach the station with their board, on that board's thread.
struct ProgressRecording : Station {
    // Called on the threads of several boards at once, so the map is changed under the lock. Both
    // members are mutable because the callback is const.
    void board_progress(const std::string& board, unsigned percent) const override {
        std::lock_guard<std::mutex> guard(lock);
        told[board].push_back(percent);
    }
    mutable std::mutex lock;
    mutable std::map<std::string, std::vector<unsigned>> told;
};

TEST(StationRunner, TellsEachBoardsProgressWithItsPath) {
    Links boards({"1-1", "1-2", "1-3"});
    ProgressRecording station;
    Pieces printed;
    run_on_devices(
        boards.links,
        [](XUsbCom& dev, BoardContext& board) {
            const unsigned last = dev.name() == "1-2" ? 30 : 100;
            for (unsigned percent = 0; percent <= last; percent += 10) {
                board.tell_progress(percent);
            }
            return 0;
        },
        station);
    const std::vector<unsigned> full = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const std::vector<unsigned> cut = {0, 10, 20, 30};
    EXPECT_EQ(station.told.size(), 3u);
    EXPECT_EQ(station.told["1-1"], full);
    EXPECT_EQ(station.told["1-2"], cut);
    EXPECT_EQ(station.told["1-3"], full);
}

}  // namespace
