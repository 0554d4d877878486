/*
 * Finds out whether the standard streams show on a terminal and how wide it is, switches on cursor
 * sequences, and on Windows writes UTF-8 text as UTF-16. There each piece is joined to the bytes
 * held back from the same stream's last piece, and a character still cut at the end waits for the
 * next call. The POSIX half asks the terminal driver for the width and leaves all writing to the
 * caller.
 */
#include "base/console.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/file_name.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qv20 {

std::size_t whole_utf8_prefix(std::string_view text) {
    // A lead byte among the last three, with fewer continuation bytes after it than it needs.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        // For 'a' E2 82 the loop skips 82 and finds E2 at back 2; it needs 3 bytes, so the answer
        // is 3 - 2 = 1 and only 'a' is written. A byte from 0xF8 up starts no character and counts
        // as complete, so it is never held back.
        const std::size_t needs = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? text.size() - back : text.size();
    }
    return text.size();
}

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// Filled by enable_console_sequences() before the exit handler that reads it is registered.
DWORD old_mode = 0;

void restore_console_mode() {
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), old_mode);
}

// The piece of a character that a write left open, per stream.
struct Pending {
    std::mutex lock;
    std::string bytes;
};

Pending& pending_of(std::FILE* stream) {
    static Pending out;
    static Pending err;
    return stream == stdout ? out : err;
}

void write_wide(HANDLE console, const std::wstring& text) {
    // Old consoles take at most some tens of kilobytes in one call.
    constexpr std::size_t CHUNK = 8192;
    for (std::size_t at = 0; at < text.size(); at += CHUNK) {
        const auto size = static_cast<DWORD>(std::min(CHUNK, text.size() - at));
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + at, size, &written, nullptr)) {
            return;
        }
    }
}

}  // namespace

int stderr_console_width() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return 0;
    }
    // Both edges belong to the window, hence the 1: columns 0 to 119 are 120 wide.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool stdout_is_console() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool enable_console_sequences() {
    // The static initializer runs once, even with several threads, so old_mode keeps the mode
    // found at the start and the handler is registered a single time.
    static const bool moves = [] {
        const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
        if (!GetConsoleMode(console, &old_mode)) {
            return true;  // a file or a pipe: the pieces go there as they are
        }
        if (old_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
            return true;
        }
        if (!SetConsoleMode(console, old_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            return false;
        }
        std::atexit(restore_console_mode);
        return true;
    }();
    return moves;
}

bool write_to_console(std::FILE* stream, std::string_view piece) {
    const HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is the test here; the mode itself is not
    // used.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    Pending& pending = pending_of(stream);
    // Held until the text is written, so that pieces from two threads neither mix nor swap their
    // held-back bytes.
    std::lock_guard<std::mutex> guard(pending.lock);
    std::string text = pending.bytes + std::string(piece);
    const std::size_t whole = whole_utf8_prefix(text);
    pending.bytes = text.substr(whole);
    text.resize(whole);
    write_wide(handle, wide_from_utf8(text));
    return true;
}

#else

int stderr_console_width() {
    struct winsize size {};
    if (::isatty(STDERR_FILENO) && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
    return 0;
}

bool stdout_is_console() {
    return ::isatty(STDOUT_FILENO) != 0;
}

bool enable_console_sequences() {
    return true;
}

bool write_to_console(std::FILE*, std::string_view) {
    return false;
}

#endif

}  // namespace qv20
