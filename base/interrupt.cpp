#include "base/interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>

#include "base/cancel.h"
#include "base/exit_request.h"
#include "base/file_io.h"

namespace qv20 {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

constexpr char INTERRUPTED_LINE[] = "Interrupted\n";

// Only what a signal handler may do: remove the temporary files by their names, write one
// line, end the process.
[[noreturn]] void end_now(bool say) {
    remove_temporary_files();
#ifdef _WIN32
    if (say) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), INTERRUPTED_LINE, sizeof INTERRUPTED_LINE - 1,
                  &written, nullptr);
    }
    ExitProcess(STATUS_INTERRUPTED);
#else
    if (say) {
        static_cast<void>(::write(2, INTERRUPTED_LINE, sizeof INTERRUPTED_LINE - 1));
    }
    ::_exit(STATUS_INTERRUPTED);
#endif
}

// The first asks for a stop, the second ends the process.
void on_interrupt() {
    if (interrupted.exchange(true)) {
        end_now(false);
    }
    request_cancel();
}

#ifdef _WIN32
// Windows calls these on a thread of its own, and ends the process when they answer FALSE
// (closing the console window ends it however they answer).
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        on_interrupt();
        return TRUE;
    }
    remove_temporary_files();
    return FALSE;
}

BOOL WINAPI on_console_event_ending(DWORD event) {
    end_now(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT);
}
#else
void on_signal(int) {
    on_interrupt();
}

void on_signal_ending(int) {
    end_now(true);
}

// Without SA_RESTART: an open or a read that waits (a FIFO) returns EINTR, so that the stop is
// seen at once.
void handle_sigint(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}
#endif

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    handle_sigint(on_signal);
#endif
}

void install_ending_interrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event_ending, TRUE);
#else
    handle_sigint(on_signal_ending);
#endif
}

}  // namespace qv20
