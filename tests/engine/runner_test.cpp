// The device job runner, with links that no job touches.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/output.h"
#include "engine/board_run.h"
#include "engine/board_select.h"
#include "engine/collect.h"

namespace {

using namespace qv20;

// Builds links with ids from 0 and paths from "1-1", so id 1 is board "1-2". The unique pointers
// own the links and the raw pointers are what the runner takes, so this object must outlive the
// run.
struct Links {
    explicit Links(int count) {
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<XUsbCom>(nullptr, "1-" + std::to_string(i + 1)));
            owned.back()->set_id(i);
            links.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<XUsbCom>> owned;
    std::vector<XUsbCom*> links;
};

struct Captured {
    Captured() {
        // Jobs run on several threads and may print at the same time, so the sink appends under a
        // lock.
        out::set_stdout_sink([this](std::string_view piece) {
            std::lock_guard<std::mutex> guard(lock);
            text += piece;
        });
    }
    // The sink holds a pointer to this object and must be gone before the object is.
    ~Captured() { out::set_stdout_sink({}); }
    std::mutex lock;
    std::string text;
};

TEST(Runner, NeverRunsMoreThanEightJobsAtOnceAndCountsThemAll) {
    Links ten(10);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::mutex lock;
    std::set<int> seen;
    RunCounts counts = run_on_devices(ten.links, [&](XUsbCom& dev, BoardContext&) {
        int now = ++running;
        for (int m = most; m < now && !most.compare_exchange_weak(m, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --running;
        std::lock_guard<std::mutex> guard(lock);
        seen.insert(dev.get_id());
        return dev.get_id() % 3 == 0 ? 1 : 0;  // ids 0, 3, 6, 9 fail
    });
    EXPECT_EQ(counts.success, 6);
    EXPECT_EQ(counts.failed, 4);
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_LE(most.load(), 8);
    EXPECT_GT(most.load(), 1);
}

TEST(Runner, CountsZeroAsSuccessAndAnyOtherResultAsFailure) {
    for (int result : {0, -1, 1}) {
        Links one(1);
        RunCounts counts =
            run_on_devices(one.links, [&](XUsbCom&, BoardContext&) { return result; });
        EXPECT_EQ(counts.success, result == 0 ? 1 : 0);
        EXPECT_EQ(counts.failed, result == 0 ? 0 : 1);
    }
}

TEST(Runner, RaisesAJobsErrorOnlyAfterEveryOtherJobHasEnded) {
    Links two(2);
    std::atomic<bool> slow_job_finished{false};
    auto job = [&](XUsbCom& dev, BoardContext&) -> int {
        if (dev.get_id() == 0) {
            throw ExitRequest("bulk read failed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slow_job_finished = true;
        return 0;
    };
    try {
        run_on_devices(two.links, job);
        FAIL() << "the job's error was not raised";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.text(), "bulk read failed");
        EXPECT_TRUE(slow_job_finished);
    }
}

TEST(Runner, ErrorsPerBoardCountTheirBoardsAsFailedAndKeepTheirLines) {
    Links three(3);
    Captured captured;
    std::atomic<int> ran{0};
    Station station;
    station.errors_per_board = true;
    RunCounts counts;
    EXPECT_NO_THROW(counts = run_on_devices(
                        three.links,
                        [&](XUsbCom& dev, BoardContext&) -> int {
                            ++ran;
                            if (dev.get_id() == 1) {
                                throw ExitRequest("bulk write of board 1-2 failed");
                            }
                            return dev.get_id() == 2 ? -1 : 0;
                        },
                        station));
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(counts.success, 1);
    EXPECT_EQ(counts.failed, 2);
    EXPECT_EQ(counts.errors, (std::vector<std::string>{"bulk write of board 1-2 failed"}));
    EXPECT_EQ(captured.text, "");
}

TEST(Runner, AStopEndsTheOperationAlsoWithErrorsPerBoard) {
    Links two(2);
    Station station;
    station.errors_per_board = true;
    try {
        run_on_devices(
            two.links,
            [](XUsbCom& dev, BoardContext&) -> int {
                if (dev.get_id() == 0) {
                    request_cancel();
                    throw_if_cancelled();
                }
                return 0;
            },
            station);
        ADD_FAILURE() << "the stop was taken for a failed board";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status(), STATUS_INTERRUPTED);
    }
    clear_cancel();
}

TEST(Runner, RequireAllPassedEndsWithStatusOneOnAnyFailure) {
    EXPECT_NO_THROW(require_all_passed({3, 0, {}}));
    // No boards at all is no failure: only the failed count decides.
    EXPECT_NO_THROW(require_all_passed({0, 0, {}}));
    for (const RunCounts& counts : {RunCounts{0, 1, {}}, RunCounts{2, 1, {}}}) {
        try {
            require_all_passed(counts);
            ADD_FAILURE() << counts.success << " passed, " << counts.failed << " failed";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.status(), STATUS_FAILED);
            // The exception carries a status but no text, so a caller that prints messages has
            // nothing to add to the boards' own lines.
            EXPECT_FALSE(e.has_message());
        }
    }
}

TEST(Runner, RequireAllPassedPrintsEachBoardsErrorOnStandardErrorFirst) {
    std::string err;
    out::set_stderr_sink([&](std::string_view piece) { err += piece; });
    EXPECT_THROW(require_all_passed({1, 2, {"error of 1-2", "error of 1-3"}}), ExitRequest);
    // The sink refers to a local string, so it is taken away before the test ends.
    out::set_stderr_sink({});
    EXPECT_EQ(err, "error of 1-2\nerror of 1-3\n");
}

TEST(Summary, PrintsTheFailureLineOnlyWhenABoardFailed) {
    {
        Captured c;
        print_summary({1, 0, {}}, "Successfully programmed", "Failed to program",
                      out::unlabelled());
        EXPECT_EQ(c.text, "Successfully programmed 1 device(s)\n");
    }
    {
        Captured c;
        print_summary({0, 2, {}}, "Successfully attached", "Failed to attach", out::unlabelled());
        EXPECT_EQ(c.text, "Successfully attached 0 device(s)\nFailed to attach 2 device(s)\n");
    }
}

// The argument does not set the mode: passing true twice turns it on and then off again. The
// second call also leaves the shared flag as the test found it.
TEST(MpMode, SwitchingTwiceLeavesItOff) {
    EXPECT_FALSE(mp_mode);
    switch_mp_mode(true);
    EXPECT_TRUE(mp_mode);
    switch_mp_mode(true);
    EXPECT_FALSE(mp_mode);
}

// Values are joined by a single space and ended by a line feed, each passed to the sink
// separately. Code that filters the output must therefore not expect a whole line in one piece.
TEST(Output, PrintWritesEachValueSeparatorAndLineEndAsItsOwnPiece) {
    std::vector<std::string> pieces;
    out::set_stdout_sink([&](std::string_view p) { pieces.emplace_back(p); });
    out::print("CLK", 3);
    out::print("Ack size error", 0u, std::size_t{4096});
    out::set_stdout_sink({});
    EXPECT_EQ(pieces, (std::vector<std::string>{"CLK", " ", "3", "\n", "Ack size error", " ", "0",
                                                " ", "4096", "\n"}));
}

}  // namespace
