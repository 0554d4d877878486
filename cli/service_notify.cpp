#include "cli/service_notify.h"

#ifndef _WIN32
#include <systemd/sd-daemon.h>
#endif

#include <chrono>
#include <cstdint>
#include <mutex>

namespace qv20 {
namespace {

#ifndef _WIN32
void notify(const std::string& text) {
    // An answer < 0 (a socket that went away) leaves nothing to do: the station goes on.
    static_cast<void>(sd_notify(0, text.c_str()));
}

// One status line, without the line ends that would start another field.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}
#endif

}  // namespace

void notify_ready(const std::string& status) {
#ifndef _WIN32
    notify("READY=1\nSTATUS=" + one_line(status));
#else
    static_cast<void>(status);
#endif
}

void notify_status(const std::string& status) {
#ifndef _WIN32
    notify("STATUS=" + one_line(status));
#else
    static_cast<void>(status);
#endif
}

void notify_alive() {
#ifndef _WIN32
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static bool asked_once = false;
    static uint64_t interval_us = 0;
    static Clock::time_point last{};
    const std::lock_guard<std::mutex> guard(lock);
    if (!asked_once) {
        asked_once = true;
        if (sd_watchdog_enabled(0, &interval_us) <= 0) {
            interval_us = 0;
        }
    }
    if (interval_us == 0) {
        return;
    }
    const auto now = Clock::now();
    if (last == Clock::time_point{} || now - last >= std::chrono::microseconds(interval_us / 4)) {
        last = now;
        notify("WATCHDOG=1");
    }
#endif
}

void notify_stopping() {
#ifndef _WIN32
    notify("STOPPING=1");
#endif
}

}  // namespace qv20
