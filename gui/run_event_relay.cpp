#include "gui/run_event_relay.h"

#include <mutex>

#include "engine/run_events.h"

namespace qv20gui {

// The engine may call the listener from a device thread while the relay is being destroyed;
// the pointer is cut off under the lock, so no emission is half-way into a dead object.
struct RunEventRelay::Shared {
    std::mutex lock;
    RunEventRelay* relay = nullptr;
};

RunEventRelay::RunEventRelay(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->relay = this;
    auto shared = shared_;
    qv20::events::Listener listener;
    listener.board_started = [shared](const std::string& board) {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->relay != nullptr) {
            emit shared->relay->boardStarted(QString::fromStdString(board));
        }
    };
    listener.map_passed = [shared](const std::string& board, int media, const qv20::Bytes& map) {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->relay != nullptr) {
            emit shared->relay->mapPassed(QString::fromStdString(board), media,
                                          QByteArray(reinterpret_cast<const char*>(map.data()),
                                                     static_cast<int>(map.size())));
        }
    };
    qv20::events::set_listener(std::move(listener));
}

RunEventRelay::~RunEventRelay() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->relay = nullptr;
}

}  // namespace qv20gui
