#include "engine/board_run.h"

namespace qv20 {
namespace {

thread_local BoardScope* board = nullptr;

}  // namespace

BoardScope::BoardScope(BoardResult& r, unsigned timeout,
                       std::chrono::steady_clock::time_point started)
    : result(r), timeout_s(timeout) {
    if (timeout_s > 0) {
        deadline = started + std::chrono::seconds(timeout_s);
    }
    board = this;
}

BoardScope::~BoardScope() {
    board = nullptr;
}

void tell_progress(unsigned percent) {
    if (board != nullptr && board->station != nullptr) {
        board->station->board_progress(board->result.board, percent);
    }
}

void keep_failure(std::string text, Failure failure) {
    if (board != nullptr) {
        board->result.message = std::move(text);
        board->result.failure = failure;
    }
}

void keep_map(const Bytes& map) {
    if (board != nullptr) {
        board->result.map = map;
    }
}

void keep_flash(const DeviceInfo& info) {
    if (board != nullptr) {
        board->result.flash = info;
    }
}

void keep_verdict() {
    if (board != nullptr) {
        board->result.verdict = true;
    }
}

void keep_setting(const std::string& name, uint64_t value) {
    if (board != nullptr) {
        board->result.settings.emplace_back(name, value);
    }
}

void keep_option_value(const std::string& name, uint64_t value) {
    if (board != nullptr) {
        board->result.option_values.emplace_back(name, value);
    }
}

void check_board_deadline() {
    if (board != nullptr && board->deadline &&
        std::chrono::steady_clock::now() >= *board->deadline) {
        throw BoardTimeout("no verdict within " + std::to_string(board->timeout_s) + " s");
    }
}

}  // namespace qv20
