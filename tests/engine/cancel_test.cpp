// The stop request as the engine's fixed waits see it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/cancel.h"
#include "base/exit_request.h"

namespace {

using namespace std::chrono_literals;

TEST(WaitUnlessCancelled, RunsToItsEndWithoutAStop) {
    qv20::clear_cancel();
    EXPECT_TRUE(qv20::wait_unless_cancelled(30ms));
    EXPECT_TRUE(qv20::wait_unless_cancelled(0ms));
}

// A stop asked for from another thread during a long wait ends it; were it not seen, the wait
// would last ten minutes and the test run's time-out would end it instead.
TEST(WaitUnlessCancelled, EndsEarlyWhenAStopIsAskedFor) {
    qv20::clear_cancel();
    std::thread stopper([] {
        std::this_thread::sleep_for(50ms);
        qv20::request_cancel();
    });
    EXPECT_FALSE(qv20::wait_unless_cancelled(std::chrono::minutes(10)));
    stopper.join();
    EXPECT_FALSE(qv20::wait_unless_cancelled(std::chrono::minutes(10)));
    try {
        qv20::throw_if_cancelled();
        ADD_FAILURE() << "no ExitRequest after a stop";
    } catch (const qv20::ExitRequest& e) {
        EXPECT_EQ(e.status(), qv20::STATUS_INTERRUPTED);
    }
    qv20::clear_cancel();
    EXPECT_TRUE(qv20::wait_unless_cancelled(1ms));
}

}  // namespace
