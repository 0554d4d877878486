#pragma once

// Brings the engine's run events (which board a job serves, a passed run's result map) from
// the device threads to a window on the GUI thread, as queued signals.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace qv20gui {

class RunEventRelay : public QObject {
    Q_OBJECT
  public:
    // Listens to the engine from now on, in place of any earlier listener.
    explicit RunEventRelay(QObject* parent = nullptr);
    // Events still arriving from a running operation are dropped from then on.
    ~RunEventRelay() override;

  signals:
    void boardStarted(const QString& board);
    void mapPassed(const QString& board, int media, const QByteArray& map);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace qv20gui
