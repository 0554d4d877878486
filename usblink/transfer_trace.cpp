/*
 * Turns each reported transfer into one line of text and hands it to the installed observer. A
 * link asks tracing() first and calls trace_transfer only when it is true, so an untraced transfer
 * costs one atomic read. All links share a single Tracer: one mutex guards the observer and its
 * start time, the other keeps the lines in order.
 */
#include "usblink/transfer_trace.h"

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "usblink/transfer_report.h"

namespace qv20 {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes of a bulk transfer that its line shows.
constexpr int SHOWN_BYTES = 32;

struct Tracer {
    std::mutex lock;
    // Held from a line's time until its observer returns, so that lines come in time order.
    std::mutex order;
    std::shared_ptr<const TransferObserver> observer;
    Clock::time_point start;
    // Read before every transfer: no lock while nobody traces.
    std::atomic<bool> on{false};
};

Tracer& tracer() {
    static Tracer t;
    return t;
}

std::string hex(unsigned value, int digits) {
    // Room for "0x", the 8 digits of a 32-bit value and the null. hex(0x81, 4) gives "0x0081".
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string data_of(const unsigned char* data, int count) {
    if (data == nullptr || count <= 0) {
        return {};
    }
    std::string text = ":";
    char byte[4];
    for (int i = 0; i < count && i < SHOWN_BYTES; ++i) {
        std::snprintf(byte, sizeof byte, " %02x", data[i]);
        text += byte;
    }
    // The mark depends on the full count: 32 bytes are shown without it, while 40 show the first
    // 32 and then "...".
    return count > SHOWN_BYTES ? text + " ..." : text;
}

std::string line_of(const TransferReport& r, double ms) {
    char time[32];
    std::snprintf(time, sizeof time, "+%.3f ms ", ms);
    std::string line = time + r.board + (r.in ? " IN " : " OUT ");
    if (r.control) {
        line += "control request " + hex(r.request, 2) + " value " + hex(r.value, 4) + " index " +
                hex(r.index, 4);
    } else {
        line += "bulk endpoint " + hex(r.endpoint, 2);
    }
    line += " length " + std::to_string(r.length) + ": ";
    // An OUT shows what it sent, also when the board did not take it.
    const std::string sent = r.control || r.in ? std::string() : data_of(r.data, r.length);
    // A failed bulk IN shows no data, even if some bytes had arrived.
    if (r.code < 0) {
        return line + libusb_error_name(r.code) + sent;
    }
    line += "ok";
    if (!r.control) {
        line += ", " + std::to_string(r.actual) + " bytes";
        line += r.in ? data_of(r.data, r.actual) : sent;
    }
    return line;
}

}  // namespace

void set_transfer_observer(TransferObserver observer) {
    Tracer& t = tracer();
    auto next = observer ? std::make_shared<const TransferObserver>(std::move(observer)) : nullptr;
    std::lock_guard<std::mutex> guard(t.lock);
    // Has to come before the move below, which leaves next null.
    t.on = next != nullptr;
    t.observer = std::move(next);
    t.start = Clock::now();
}

bool tracing() noexcept {
    return tracer().on.load(std::memory_order_relaxed);
}

void trace_transfer(const TransferReport& report) {
    Tracer& t = tracer();
    std::shared_ptr<const TransferObserver> observer;
    Clock::time_point start;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        // The copy keeps the observer alive if another thread replaces it during the call, and
        // start is taken with it so that the time fits the observer. An observer being replaced
        // may therefore still get a line.
        observer = t.observer;
        start = t.start;
    }
    if (observer) {
        // Held while the observer runs, so an observer must not make a traced transfer itself: it
        // would wait for its own lock.
        std::lock_guard<std::mutex> in_order(t.order);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        (*observer)(report.board, line_of(report, ms));
    }
}

}  // namespace qv20
