#pragma once

// What both calibration windows share: the console bridge into their output pane, the output
// filter with its progress watermark, the pool that runs their jobs, one job at a time with a
// Stop, and the status line that says what runs, how far it got and how it ended.

#include <QList>
#include <QMainWindow>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "gui/emitting_stream.h"
#include "gui/job_report.h"
#include "gui/output_filter.h"
#include "gui/status_line.h"
#include "gui/window_operations.h"
#include "gui/worker.h"

class QAction;
class QMenu;
class QPushButton;
class QTextBrowser;

namespace qv20gui {

class StationRelay;

// What a job is called in the status line ("SPI calibration") and in the question asked when
// the window is closed during it ("A calibration"), and its verdict when it ended without a
// failure and without a board's test verdict ("%1" the boards that passed).
struct JobName {
    QString what;
    QString noun;
    QString passed;
};

class CalibrationWindow : public QMainWindow {
    Q_OBJECT
  public:
    ~CalibrationWindow() override;

    int watermark() const { return bar_num; }
    bool busy() const { return busy_; }
    const StatusLine& statusLine() const { return *status_; }
    QAction* saveLogAction() const { return saveLog_; }
    // Waits until the running job has ended; false when `msecs` ran out first.
    bool waitForJobs(int msecs = -1) { return threadpool.waitForDone(msecs); }
    // Writes the pane's text to `path`; false with `error` set when it could not.
    bool saveLogTo(const QString& path, QString& error) const;

  public slots:
    // The output filter: one call per piece, on the GUI thread, in the order written. The
    // kept text joins the pane when the pieces queued with it have been filtered too.
    void normalOutputWritten(const QString& text);
    // Puts every filtered piece into the pane now.
    void flushPane();
    // Asks the running job to stop at its next transfer.
    void stopJob();
    void saveLog();

  protected:
    explicit CalibrationWindow(WindowOperations operations, QWidget* parent = nullptr);

    // Called by the window right after its widgets exist: from then on all engine text,
    // from any thread, lands in `pane`.
    void replaceStreams(QTextBrowser* pane);
    // The buttons that start a job: disabled while one runs.
    void setStartButtons(const QList<QPushButton*>& buttons) { startButtons_ = buttons; }
    // The window's File menu, made on first use.
    QMenu* fileMenu();
    // The station that every job hands to the engine; its signals come on the GUI thread.
    StationRelay* station() const { return relay_; }
    // A window's own check message, printed like engine text; in the pane before this returns.
    void printCheck(const char* message);
    // Starts the job unless one is running: clears the pane and the watermark, and keeps the
    // window busy until the job has ended. The operation gets the window's station after
    // `args`.
    template <class Operation, class... Args>
    void startJob(const JobName& name, const Operation& operation, Args... args) {
        if (busy_) {
            return;
        }
        auto* worker = new Worker(operation, args..., std::cref(relayedStation()));
        worker->onEnd([this](const JobEnd& end) {
            QMetaObject::invokeMethod(
                this, [this, end] { jobEnded(end); }, Qt::QueuedConnection);
        });
        jobStarting(name);
        threadpool.start(worker);
    }
    // Called when a job starts, after the pane was cleared.
    virtual void onJobStart() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    int bar_num = 0;
    EmittingStream outputStream;
    QThreadPool threadpool;
    WindowOperations ops;

  private:
    const qv20::Station& relayedStation() const;
    void clearPane();
    void jobStarting(const JobName& name);
    void jobEnded(const JobEnd& end);
    void setBusy(bool busy);
    bool paneAtEnd() const;

    QTextBrowser* pane_ = nullptr;
    // Filtered text not yet in the pane, its line breaks already made plain.
    QString pending_;
    bool flushQueued_ = false;
    std::unique_ptr<StreamReplacement> replacement_;
    MeterLineEnd meterLine_;
    JobReport report_;
    std::unique_ptr<StatusLine> status_;
    StationRelay* relay_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* saveLog_ = nullptr;
    QList<QPushButton*> startButtons_;
    JobName running_;
    bool busy_ = false;
    bool closeWhenDone_ = false;
};

}  // namespace qv20gui
