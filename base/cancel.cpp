/*
 * Keeps one process-wide flag that asks the running work to stop. Work either polls it through a
 * check that throws or waits in short slices that look at it. The flag stays set until it is
 * cleared, so a later wait also ends at once.
 */
#include "base/cancel.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/exit_request.h"

namespace qv20 {
namespace {

std::atomic<bool> cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
// Short enough that a stop feels immediate, long enough that a wait costs no CPU to speak of.
constexpr std::chrono::milliseconds WAIT_SLICE{20};

}  // namespace

void request_cancel() noexcept {
    cancelled.store(true);
}

void clear_cancel() noexcept {
    cancelled.store(false);
}

bool cancel_requested() noexcept {
    return cancelled.load();
}

void throw_if_cancelled() {
    if (cancel_requested()) {
        throw ExitRequest(STATUS_INTERRUPTED);
    }
}

bool wait_unless_cancelled(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (cancel_requested()) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        // The last slice is cut to the time left: 50 ms is slept as about 20, 20 and 10.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(WAIT_SLICE, end - now));
    }
}

}  // namespace qv20
