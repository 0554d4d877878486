#include "gui/station_relay.h"

#include <mutex>

namespace qv20gui {

// The engine may tell the station from a device thread while the relay is being destroyed;
// the pointer is cut off under the lock, so no emission is half-way into a dead object.
class StationRelay::Relayed : public qv20::Station {
  public:
    explicit Relayed(StationRelay* relay) : relay_(relay) {}

    void cut_off() {
        std::lock_guard<std::mutex> guard(lock_);
        relay_ = nullptr;
    }

    void board_started(const std::string& board) const override {
        std::lock_guard<std::mutex> guard(lock_);
        if (relay_ != nullptr) {
            emit relay_->boardStarted(QString::fromStdString(board));
        }
    }

    void board_progress(const std::string& board, unsigned percent) const override {
        std::lock_guard<std::mutex> guard(lock_);
        if (relay_ != nullptr) {
            emit relay_->boardProgress(QString::fromStdString(board), static_cast<int>(percent));
        }
    }

    // As each board ends; told again, with every result, once all have ended.
    void board_finished(const qv20::BoardResult& result) const override { board_ended(result); }

    void board_ended(const qv20::BoardResult& result) const override {
        const BoardEnd end = board_end_of(result);
        std::lock_guard<std::mutex> guard(lock_);
        if (relay_ != nullptr) {
            emit relay_->boardEnded(end);
        }
    }

  private:
    mutable std::mutex lock_;
    StationRelay* relay_;
};

StationRelay::StationRelay(QObject* parent)
    : QObject(parent), station_(std::make_unique<Relayed>(this)) {
    qRegisterMetaType<qv20gui::BoardEnd>();
}

const qv20::Station& StationRelay::station() const {
    return *station_;
}

void StationRelay::serve(const qv20::BoardChoice& boards, bool every) {
    station_->boards = boards;
    station_->label_lines = every;
    station_->errors_per_board = every;
}

StationRelay::~StationRelay() {
    station_->cut_off();
}

}  // namespace qv20gui
