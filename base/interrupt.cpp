#include "base/interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>

#include "base/cancel.h"
#include "base/file_io.h"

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

constexpr char INTERRUPTED_LINE[] = "Interrupted\n";

// Only what a signal handler may do: remove the temporary files by their names, write one
// line, end the process.
[[noreturn]] void end_now(int number, bool say) {
    remove_temporary_files();
#ifdef _WIN32
    if (say) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), INTERRUPTED_LINE, sizeof INTERRUPTED_LINE - 1,
                  &written, nullptr);
    }
    ExitProcess(static_cast<UINT>(SIGNAL_STATUS_BASE + number));
#else
    if (say) {
        static_cast<void>(::write(2, INTERRUPTED_LINE, sizeof INTERRUPTED_LINE - 1));
    }
    ::_exit(SIGNAL_STATUS_BASE + number);
#endif
}

// The first asks for a stop, the second ends the process.
void on_stop(int number) {
    int none = 0;
    if (!stopped_by.compare_exchange_strong(none, number)) {
        end_now(number, false);
    }
    request_cancel();
}

#ifdef _WIN32
// Windows calls these on a thread of its own, and ends the process when they answer FALSE
// (closing the console window ends it however they answer).
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        on_stop(CTRL_C);
        return TRUE;
    }
    remove_temporary_files();
    return FALSE;
}

BOOL WINAPI on_console_event_ending(DWORD event) {
    end_now(CTRL_C, event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT);
}
#else
void on_signal(int number) {
    if (number == SIGHUP && hangup_is_reopen.load()) {
        reopen_asked.store(true);
        return;
    }
    on_stop(number);
}

void on_signal_ending(int number) {
    end_now(number, true);
}

// Without SA_RESTART: an open or a read that waits (a FIFO) returns EINTR, so that the stop is
// seen at once.
void handle_stop_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(number, &action, nullptr);
    }
}
#endif

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    handle_stop_signals(on_signal);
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

void install_ending_interrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event_ending, TRUE);
#else
    handle_stop_signals(on_signal_ending);
#endif
}

}  // namespace qv20
