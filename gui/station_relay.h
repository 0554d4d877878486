#pragma once

// The windows' station: brings what the engine tells of each board (which board a job serves,
// each board's result) from the device and job threads to a window on the GUI thread, as
// queued signals.

#include <QObject>
#include <QString>
#include <memory>

#include "engine/station.h"
#include "gui/job_report.h"

namespace qv20gui {

class StationRelay : public QObject {
    Q_OBJECT
  public:
    explicit StationRelay(QObject* parent = nullptr);
    // Anything still told by a running operation is dropped from then on.
    ~StationRelay() override;

    // The station to hand to the engine's operations: the first board, everything it is told
    // relayed. The relay outlives every operation it was handed to.
    const qv20::Station& station() const;
    // The boards the next operation serves; with `every`, each board's lines carry its path
    // and one board's error ends only that board. Only while no operation runs.
    void serve(const qv20::BoardChoice& boards, bool every);

  signals:
    void boardStarted(const QString& board);
    void boardProgress(const QString& board, int percent);
    // As the board ends, and once more when every board has ended: the first tells it.
    void boardEnded(const qv20gui::BoardEnd& end);

  private:
    class Relayed;
    std::unique_ptr<Relayed> station_;
};

}  // namespace qv20gui
