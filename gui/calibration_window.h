#pragma once

// What both calibration windows share: the console bridge into their output pane, the output
// filter with its progress watermark, and the pool that runs their jobs.

#include <QMainWindow>
#include <QThreadPool>
#include <memory>
#include <string>

#include "gui/emitting_stream.h"
#include "gui/window_operations.h"
#include "gui/worker.h"

class QTextBrowser;

namespace qv20gui {

class CalibrationWindow : public QMainWindow {
    Q_OBJECT
  public:
    ~CalibrationWindow() override;

    int watermark() const { return bar_num; }
    // Waits until every job pressed so far has ended; false when `msecs` ran out first.
    bool waitForJobs(int msecs = -1) { return threadpool.waitForDone(msecs); }

  public slots:
    // The output filter: one call per piece, on the GUI thread, in the order written. The
    // kept text joins the pane when the pieces queued with it have been filtered too.
    void normalOutputWritten(const QString& text);
    // Puts every filtered piece into the pane now.
    void flushPane();

  protected:
    explicit CalibrationWindow(WindowOperations ops, QWidget* parent = nullptr);

    // Called by the window right after its widgets exist: from then on all engine text,
    // from any thread, lands in `pane`.
    void replaceStreams(QTextBrowser* pane);
    // A window's own check message, printed like engine text; in the pane before this returns.
    void printCheck(const char* message);
    // Clears the pane, then queues the job behind any earlier job of this window.
    template <class Operation, class... Args>
    void startJob(const Operation& operation, Args... args) {
        clearPane();
        threadpool.start(new Worker(operation, args...));
    }

    int bar_num = 0;
    EmittingStream outputStream;
    QThreadPool threadpool;
    WindowOperations ops;

  private:
    void clearPane();

    QTextBrowser* pane_ = nullptr;
    // Filtered text not yet in the pane, its line breaks already made plain.
    QString pending_;
    bool flushQueued_ = false;
    std::unique_ptr<StreamReplacement> replacement_;
};

}  // namespace qv20gui
