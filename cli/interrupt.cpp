#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "base/cancel.h"
#include "base/exit_request.h"

namespace qv20 {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// Only async-signal-safe calls: a lock-free store and _exit.
void on_interrupt(int) {
    if (interrupted.exchange(true)) {
        ::_exit(STATUS_INTERRUPTED);
    }
    request_cancel();
}

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace qv20
