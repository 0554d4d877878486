// --wait: a board plugged in after the program started is waited for, looked for on the bus a
// few times a second, and served as if it had been there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/station_fixture.h"
#include "tests/support/sim_run.h"

namespace {

using qv20test::SimResult;

// Adds nothing to the station fixture but a suite name of its own. The tests drive the wait
// through the script's plug times and check it by the elapsed seconds and the notice on standard
// error.
class Wait : public qv20test::StationFixture {};

// The host's events of a board, by kind.
std::size_t count_of(const SimResult& r, int board, const std::string& name) {
    const auto names = qv20test::events(r, board);
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// In the second case a board is there from the start, but at 1-1; the program must go on waiting
// for 1-2 and not take it.
TEST_F(Wait, ABoardPluggedInAfterASecondIsServed) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> args;
        std::string line;
        int board;  // the one served
    } cases[] = {
        {"any board",
         R"({"boards":[{"mode":"firmware","plug":[{"at_ms":1000}]}]})",
         {"--wait", "-w", "SPI", "100"},
         "waiting for a board (Ctrl+C to stop)\n",
         0},
        {"the board at --port, another already there",
         R"({"boards":[{"mode":"firmware"},{"mode":"firmware","plug":[{"at_ms":1000}]}]})",
         {"--wait", "30", "-p", "1-2", "-w", "SPI", "100"},
         "waiting up to 30 s for a board at 1-2 (Ctrl+C to stop)\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SimResult r = run(c.script, c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Just the beginning is compared, because a run that finds its board may write more to
        // standard error after the notice.
        EXPECT_EQ(r.err.substr(0, c.line.size()), c.line) << r.err;
        const std::string end = "\nTest Pass\nSuccessfully programmed 1 device(s)\n";
        ASSERT_GE(r.out.size(), end.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
        // The board arrives at 1000 ms, so a shorter run could not have served it.
        EXPECT_GE(r.seconds, 1.0);
        EXPECT_EQ(count_of(r, c.board, "claim"), 1u);
        // Turns index 0 into 1 and back. The first case has no board 1, so there the count is zero
        // in any event.
        EXPECT_EQ(count_of(r, 1 - c.board, "claim"), 0u) << "the other board is not touched";
    }
}

// A board found at the first look means no wait, so no notice.
TEST_F(Wait, ABoardThatIsThereIsServedWithoutAWord) {
    const SimResult r = run(R"({"boards":[{"mode":"firmware"}]})", {"--wait", "-w", "SPI", "100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
}

TEST_F(Wait, TheTimeRunsOutAndTheRunFindsNoBoardAsWithoutWait) {
    const SimResult r =
        run(R"({"boards":[]})", {"--wait=1", "-w", "SPI", "100"}, {"--boards", "0"});
    EXPECT_EQ(r.status, 2) << r.err;
    // Compared whole: after the notice, running out of time adds nothing here, and "Device not
    // found" goes to standard output.
    EXPECT_EQ(r.err, "waiting up to 1 s for a board (Ctrl+C to stop)\n");
    EXPECT_EQ(r.out, "SPI\nDevice not found\n");
    EXPECT_GE(r.seconds, 1.0);
}

TEST_F(Wait, CtrlCEndsTheWait) {
    // The -s keeps grep quiet while err.txt does not exist yet, as the loop may start before the
    // background program's redirection has made it.
    const SimResult r = shell(R"({"boards":[]})",
                              "\"$W\" --wait -w SPI 100 2>err.txt & pid=$!\n"
                              "until grep -qs waiting err.txt; do sleep 0.01; done\n"
                              "kill -INT $pid; wait $pid; status=$?\n"
                              "cat err.txt >&2; exit $status\n",
                              {"--boards", "0"});
    EXPECT_EQ(r.status, 130) << r.err;
    // No empty line comes before "Interrupted", as there is no unfinished meter line to end.
    EXPECT_EQ(r.err, "waiting for a board (Ctrl+C to stop)\nInterrupted\n");
}

}  // namespace
