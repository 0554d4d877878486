/*
 * Collects what one board's job learns, writing it straight into the caller's BoardResult so that
 * it remains after the context is gone. The result and the station are held by reference and
 * pointer, so both must outlive the context. The deadline is fixed at construction and takes
 * effect only when check_deadline is called, which serve_one arranges for every transfer.
 */
#include "engine/board_run.h"

#include <utility>

#include "base/board_line.h"

namespace qv20 {

BoardContext::BoardContext(BoardResult& result, const Station& station,
                           std::chrono::steady_clock::time_point started)
    : result_(result),
      station_(&station),
      timeout_s_(station.timeout_s),
      lines_(station.label_lines ? board_label(result.board) : std::string()),
      meter_lines_(station.progress_lines) {
    // A bound of 0 leaves the deadline unset. With 30 s and a start 10 s ago, 20 s remain.
    if (timeout_s_ > 0) {
        deadline_ = started + std::chrono::seconds(timeout_s_);
    }
}

void BoardContext::tell_progress(unsigned percent) const {
    if (station_ != nullptr) {
        station_->board_progress(result_.board, percent);
    }
}

// A later failure replaces an earlier one.
void BoardContext::keep_failure(std::string text, Failure failure) {
    result_.message = std::move(text);
    result_.failure = failure;
}

void BoardContext::keep_map(const Bytes& map) {
    result_.map = map;
}

void BoardContext::keep_flash(const DeviceInfo& info) {
    result_.flash = info;
}

void BoardContext::keep_verdict() {
    result_.verdict = true;
}

void BoardContext::keep_setting(const std::string& name, uint64_t value) {
    result_.settings.emplace_back(name, value);
}

void BoardContext::keep_option_value(const std::string& name, uint64_t value) {
    result_.option_values.emplace_back(name, value);
}

void BoardContext::check_deadline() const {
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
        throw BoardTimeout("no verdict within " + std::to_string(timeout_s_) + " s");
    }
}

}  // namespace qv20
