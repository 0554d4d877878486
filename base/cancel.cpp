#include "base/cancel.h"

#include <atomic>

#include "base/exit_request.h"

namespace qv20 {
namespace {

std::atomic<bool> cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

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

}  // namespace qv20
