#pragma once

// What a per-device routine keeps about its own board while it runs on a device thread: its
// failure line, its result map or flash information, and the end of its time.

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/output.h"
#include "engine/station.h"
#include "usblink/xusbcom.h"

namespace qv20 {

// A board's run that went past its time: the board counts as failed with this text.
class BoardTimeout : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Set up by the runner around one board's job on its device thread.
class BoardScope {
  public:
    // The board's time runs from `started`: an operation of two phases keeps its first start.
    BoardScope(BoardResult& result, unsigned timeout_s,
               std::chrono::steady_clock::time_point started);
    ~BoardScope();
    BoardScope(const BoardScope&) = delete;
    BoardScope& operator=(const BoardScope&) = delete;

    BoardResult& result;
    unsigned timeout_s;
    // Told of the board's progress; none when null.
    const Station* station = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Keeps `text` as the board's failure text and `failure` as why (when the thread serves a
// board).
void keep_failure(std::string text, Failure failure);
void keep_map(const Bytes& map);
void keep_flash(const DeviceInfo& info);
// The board ran its test to the end and gave its verdict.
void keep_verdict();
// Keeps a value sent to the board, and a value that the option code set.
void keep_setting(const std::string& name, uint64_t value);
void keep_option_value(const std::string& name, uint64_t value);
// Tells the board's station of its progress word.
void tell_progress(unsigned percent);
// Raises BoardTimeout "no verdict within N s" once the board's time is up.
void check_board_deadline();

namespace detail {
template <class T>
std::string text_of(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        std::ostringstream s;
        s << +value;
        return s.str();
    }
}
}  // namespace detail

// Prints a failure line as out::print does, and keeps its text as the board's failure text
// with `failure` as why.
template <class First, class... Rest>
void print_failure(Failure failure, const First& first, const Rest&... rest) {
    out::print(first, rest...);
    std::string text = detail::text_of(first);
    ((text += " " + detail::text_of(rest)), ...);
    keep_failure(std::move(text), failure);
}

}  // namespace qv20
