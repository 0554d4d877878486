#include "engine/run_events.h"

#include <memory>
#include <mutex>

namespace qv20::events {
namespace {

std::mutex lock;
std::shared_ptr<const Listener> current = std::make_shared<Listener>();

// A copy taken under the lock, so a listener replaced meanwhile is not destroyed mid-call.
std::shared_ptr<const Listener> listener() {
    std::lock_guard<std::mutex> guard(lock);
    return current;
}

}  // namespace

void set_listener(Listener replacement) {
    auto fresh = std::make_shared<const Listener>(std::move(replacement));
    std::lock_guard<std::mutex> guard(lock);
    current = std::move(fresh);
}

void note_board_started(const std::string& board) {
    const auto l = listener();
    if (l->board_started) {
        l->board_started(board);
    }
}

void note_map_passed(const std::string& board, int media, const Bytes& map) {
    const auto l = listener();
    if (l->map_passed) {
        l->map_passed(board, media, map);
    }
}

}  // namespace qv20::events
