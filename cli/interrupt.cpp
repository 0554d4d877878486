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

// The signal that asked for the stop, 0 before one did.
std::atomic<int> stopped_by{0};
std::atomic<bool> hangup_is_reopen{false};
std::atomic<bool> reopen_asked{false};
static_assert(std::atomic<int>::is_always_lock_free, "the number is set from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the flags are set from a signal handler");

constexpr int SIGNAL_STATUS_BASE = 128;
constexpr int CTRL_C = 2;  // SIGINT's number, also on Windows

// Only lock-free stores, or the end of the process.
void on_stop(int number) {
    int none = 0;
    if (!stopped_by.compare_exchange_strong(none, number)) {
#ifdef _WIN32
        ExitProcess(SIGNAL_STATUS_BASE + number);
#else
        ::_exit(SIGNAL_STATUS_BASE + number);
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
    on_stop(CTRL_C);
    return TRUE;
}
#else
void on_signal(int number) {
    if (number == SIGHUP && hangup_is_reopen.load()) {
        reopen_asked.store(true);
        return;
    }
    on_stop(number);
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
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
#endif
}

void hangup_reopens(bool on) {
    hangup_is_reopen.store(on);
}

bool take_reopen_request() {
    return reopen_asked.exchange(false);
}

int interrupted_status() {
    const int number = stopped_by.load();
    return SIGNAL_STATUS_BASE + (number != 0 ? number : CTRL_C);
}

}  // namespace qv20
