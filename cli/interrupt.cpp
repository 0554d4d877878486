#include "cli/interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>

#include "base/cancel.h"
#include "base/exit_request.h"

namespace qv20 {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// Only a lock-free store, or the end of the process.
void on_interrupt() {
    if (interrupted.exchange(true)) {
#ifdef _WIN32
        ExitProcess(STATUS_INTERRUPTED);
#else
        ::_exit(STATUS_INTERRUPTED);
#endif
    }
    request_cancel();
}

#ifdef _WIN32
// Windows calls this on a thread of its own, and ends the process when it answers FALSE.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    on_interrupt();
    return TRUE;
}
#else
void on_signal(int) {
    on_interrupt();
}
#endif

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

}  // namespace qv20
