#pragma once

// What a per-device routine keeps about its own board while it runs on a device thread: its
// failure line, its result map or flash information, its progress, the end of its time, and
// where its lines go (labelled with the board when it is served beside others).
// The runner makes one BoardContext per board and hands it to the board's job, which passes it
// on to every routine that keeps or tells something of the board.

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

// One board's run, made by the runner around its job on its device thread.
class BoardContext {
  public:
    // The board of `result` served as `station` asks: its time bound (timeout_s) runs from
    // `started` (an operation of two phases keeps its first start); with label_lines every line
    // the board's job prints and its meter's lines start with its label "[1-2] "; with
    // progress_lines its meter draws whole lines.
    BoardContext(BoardResult& result, const Station& station,
                 std::chrono::steady_clock::time_point started);

    // Keeps `text` as the board's failure text and `failure` as why.
    void keep_failure(std::string text, Failure failure);
    void keep_map(const Bytes& map);
    void keep_flash(const DeviceInfo& info);
    // The board ran its test to the end and gave its verdict.
    void keep_verdict();
    // Keeps a value sent to the board, and a value that the option code set.
    void keep_setting(const std::string& name, uint64_t value);
    void keep_option_value(const std::string& name, uint64_t value);
    // Tells the board's station of its progress word.
    void tell_progress(unsigned percent) const;
    // Raises BoardTimeout "no verdict within N s" once the board's time is up.
    void check_deadline() const;

    // Prints a failure line as out::print does, and keeps its text as the board's failure
    // text with `failure` as why.
    template <class First, class... Rest>
    void print_failure(Failure failure, const First& first, const Rest&... rest) {
        lines_.print(first, rest...);
        std::string text = detail::text_of(first);
        ((text += " " + detail::text_of(rest)), ...);
        keep_failure(std::move(text), failure);
    }

    // Where the board's job prints its lines.
    out::LinePrinter& lines() { return lines_; }

    const std::string& meter_label() const { return lines_.label(); }
    bool meter_lines() const { return meter_lines_; }

  private:
    BoardResult& result_;
    const Station* station_;
    unsigned timeout_s_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    out::LinePrinter lines_;
    bool meter_lines_;
};

}  // namespace qv20
