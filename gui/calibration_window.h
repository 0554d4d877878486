#pragma once

// What both calibration windows share: the console bridge into their output pane, the output
// filter with its progress watermark, the pool that runs their jobs, one job at a time with a
// Stop, and the status line that says what runs, how far it got and how it ended.

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "gui/emitting_stream.h"
#include "gui/job_report.h"
#include "gui/output_filter.h"
#include "gui/results_keeper.h"
#include "gui/status_line.h"
#include "gui/window_operations.h"
#include "gui/worker.h"

class QAction;
class QMenu;
class QMessageBox;
class QPushButton;
class QTextBrowser;

namespace qv20gui {

class BoardChooser;
class StationRelay;
class StationView;
class WorkFolderRow;

// What a job is called in the status line ("SPI calibration") and in the question asked when
// the window is closed during it ("A calibration"), and its verdict when it ended without a
// failure and without a board's test verdict ("%1" the boards that passed).
struct JobName {
    QString what;
    QString noun;
    QString passed;
    // The job serves boards: it takes the chooser's boards.
    bool boards = true;
    // A passed board has a result map: its station tile keeps the room for a small one.
    bool maps = false;
};

// The words the command line would take for a job: its arguments after the media word
// ("200", "0x1", "0x2") and its -o words ("8BIT"), for the results log.
struct JobWords {
    QStringList arguments;
    QStringList options;
};

// The window's size once shown: the size it would open at (`wanted`), no smaller than what its
// controls need (`needed`) and no larger than the room the screen leaves (`room`), where the
// controls allow.
QSize fitted_size(QSize wanted, QSize needed, QSize room);

// Said in the pane and the status line after a Stop.
inline const char* const STOPPED_HINT =
    "the board goes on with its run until it is powered up and attached again";

class CalibrationWindow : public QMainWindow {
    Q_OBJECT
  public:
    ~CalibrationWindow() override;

    int watermark() const { return bar_num; }
    bool busy() const { return busy_; }
    const StatusLine& statusLine() const { return *status_; }
    QAction* saveLogAction() const { return saveLog_; }
    QAction* exportResultsAction() const { return exportResults_; }
    QAction* resultsLogAction() const { return resultsLog_; }
    const ResultsKeeper& results() const { return keeper_; }
    // Null when the window was given no way to list the bus.
    BoardChooser* boardChooser() const { return chooser_; }
    StationView* stationView() const { return stationView_; }
    WorkFolderRow* workFolder() const { return workFolder_; }
    // The running or last job was on all boards.
    bool servesAllBoards() const { return stationRun_; }
    // The question asked by a close or an Escape during a run, while it is open.
    QMessageBox* question() const { return question_; }
    // Waits until the running job has ended; false when `msecs` ran out first.
    bool waitForJobs(int msecs = -1) { return threadpool.waitForDone(msecs); }
    // Writes the pane's text to `path` after a header (the job with its settings, its board,
    // when it started, the tool's version); false with `error` set when it could not.
    bool saveLogTo(const QString& path, QString& error) const;
    // Writes the session's board results as the command line's --report lines, replacing
    // `path`.
    bool exportResultsTo(const QString& path, QString& error) const;
    // The results log each board's line is appended to as it ends, from now on and in later
    // sessions; shown in the status line.
    void setResultsLog(const QString& path);

  public slots:
    // The output filter: one call per piece, on the GUI thread, in the order written. The
    // kept text joins the pane when the pieces queued with it have been filtered too.
    void normalOutputWritten(const QString& text);
    // Puts every filtered piece into the pane now.
    void flushPane();
    // Asks the running job to stop at its next transfer.
    void stopJob();
    void saveLog();
    // Asks for a file and exports the session's results there; asks first before it replaces
    // a file, saying how many lines it would lose.
    void exportResults();
    // Asks for the results log.
    void chooseResultsLog();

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
    // False when nothing started.
    template <class Operation, class... Args>
    bool startJob(const JobName& name, const JobWords& words, const Operation& operation,
                  Args... args) {
        if (busy_ || (name.boards && !chooseBoards())) {
            return false;
        }
        auto* worker = new Worker(operation, args..., std::cref(relayedStation()));
        worker->onEnd([this](const JobEnd& end) {
            QMetaObject::invokeMethod(
                this, [this, end] { jobEnded(end); }, Qt::QueuedConnection);
        });
        jobStarting(name, words);
        threadpool.start(worker);
        return true;
    }
    // Said after the job and its board in the status line ("8-bit bus").
    void setJobDetail(const QString& detail);
    // The running or last job's words.
    const JobWords& jobWords() const { return words_; }
    // "SDH calibration 200 0x1 0x2, 8-bit bus": the last job with its words and detail.
    QString jobTitle() const;
    // Called when a job starts, after the pane was cleared.
    virtual void onJobStart() {}
    // A station tile's map was clicked.
    virtual void onTileMap(const BoardEnd& /*end*/) {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    int bar_num = 0;
    EmittingStream outputStream;
    QThreadPool threadpool;
    WindowOperations ops;

  private:
    const qv20::Station& relayedStation() const;
    void clearPane();
    bool chooseBoards();
    void jobStarting(const JobName& name, const JobWords& words);
    void jobEnded(const JobEnd& end);
    // Asks whether to stop the running job, and to close the window too with `closing`.
    void askToStop(bool closing);
    void fitToScreen();
    void buildBoardRow();
    void setBusy(bool busy);
    bool paneAtEnd() const;
    void boardEnded(const BoardEnd& end);
    qv20::ReportRun reportRun() const;
    void showStationProgress();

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
    QAction* exportResults_ = nullptr;
    QAction* resultsLog_ = nullptr;
    BoardChooser* chooser_ = nullptr;
    StationView* stationView_ = nullptr;
    WorkFolderRow* workFolder_ = nullptr;
    QMessageBox* question_ = nullptr;
    bool stationRun_ = false;
    bool fitted_ = false;
    JobWords words_;
    std::string session_;
    QString started_;
    QString detail_;
    // The size the window was laid out at.
    QSize size_;
    ResultsKeeper keeper_;
    // The boards whose end the running job told: the engine tells each end twice.
    QSet<QString> told_;
    // Each board's last progress word in the running job; the status line shows the least.
    QMap<QString, int> boardPercent_;
    QList<QPushButton*> startButtons_;
    JobName running_;
    bool busy_ = false;
    bool closeWhenDone_ = false;
};

}  // namespace qv20gui
