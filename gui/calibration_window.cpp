#include "gui/calibration_window.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <algorithm>

#include "base/output.h"
#include "engine/constants.h"
#include "engine/report_line.h"
#include "gui/app_menus.h"
#include "gui/board_chooser.h"
#include "gui/pane_fold.h"
#include "gui/save_file.h"
#include "gui/station_relay.h"
#include "gui/station_view.h"
#include "gui/work_folder.h"

namespace qv20gui {
namespace {

// The meter's bars and the map's columns line up only when every character has one advance.
// The platform's fixed font serves where the font database says it is fixed pitch. Some
// platforms (offscreen, a bare X server) answer with a proportional default, and fontconfig may
// answer "monospace" with a family it does not mark as one (Noto Sans Mono): then a family the
// database does report as fixed pitch, a well-known one first. With none installed, the
// platform's own choice stays.
QString fixed_pitch_family() {
    const QFontDatabase fonts;
    const QStringList families = fonts.families();
    static const char* const known[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono",
                                        "Consolas", "Courier New"};
    for (const char* family : known) {
        if (families.contains(family) && fonts.isFixedPitch(family)) {
            return family;
        }
    }
    for (const QString& family : families) {
        if (fonts.isFixedPitch(family) && fonts.isSmoothlyScalable(family)) {
            return family;
        }
    }
    return {};
}

QFont fixed_pitch_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch()) {
        return font;
    }
    const QString family = fixed_pitch_family();
    if (!family.isEmpty()) {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// The box layout somewhere under `layout` that holds `widget`, inside the widgets it lays out
// too (a group box's own layout).
QBoxLayout* layout_holding(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            return qobject_cast<QBoxLayout*>(layout);
        }
        if (QBoxLayout* found = layout_holding(item->layout(), widget)) {
            return found;
        }
        if (item->widget() != nullptr) {
            if (QBoxLayout* found = layout_holding(item->widget()->layout(), widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The pane's least height: a few lines; the rest of the window is what its controls need.
constexpr int PANE_MIN_LINES = 4;

}  // namespace

QSize fitted_size(QSize wanted, QSize needed, QSize room) {
    const QSize bounded = wanted.boundedTo(room);
    return bounded.expandedTo(needed);
}

CalibrationWindow::CalibrationWindow(WindowOperations operations, QWidget* parent)
    : QMainWindow(parent), ops(std::move(operations)) {
    // One job at a time: two would talk to the same board at once.
    threadpool.setMaxThreadCount(1);
}

// A running job is asked to stop and waited for, since it still writes through this window's
// stream; it ends at its next transfer, within the link's time-outs.
CalibrationWindow::~CalibrationWindow() {
    if (busy_) {
        qv20::request_cancel();
    }
    threadpool.clear();
    threadpool.waitForDone();
    delete relay_;
    replacement_.reset();
}

void CalibrationWindow::replaceStreams(QTextBrowser* pane) {
    pane_ = pane;
    pane_->setFont(fixed_pitch_font());
    connect(&outputStream, &EmittingStream::textWritten, this,
            &CalibrationWindow::normalOutputWritten);
    replacement_ = std::make_unique<StreamReplacement>(outputStream);
    relay_ = new StationRelay;
    connect(relay_, &StationRelay::boardStarted, this, [this](const QString& board) {
        if (!busy_) {
            return;
        }
        status_->boardKnown(board);
        if (stationRun_) {
            stationView_->boardStarted(board);
        }
    });
    connect(relay_, &StationRelay::boardProgress, this, [this](const QString& board, int percent) {
        if (!busy_) {
            return;
        }
        if (stationRun_) {
            stationView_->boardProgress(board, percent);
            showStationProgress();
            return;
        }
        boardPercent_[board] = percent;
        status_->progress(*std::min_element(boardPercent_.cbegin(), boardPercent_.cend()));
    });
    connect(relay_, &StationRelay::boardEnded, this, &CalibrationWindow::boardEnded);
    status_ = std::make_unique<StatusLine>(statusBar());
    connect(status_->stopButton(), &QPushButton::clicked, this, &CalibrationWindow::stopJob);
    status_->stopButton()->setText(QStringLiteral("&Stop"));
    status_->stopButton()->setToolTip(
        QStringLiteral("Stop the run at its next transfer (Escape asks first)"));
    saveLog_ =
        fileMenu()->addAction(QStringLiteral("Save &log..."), this, &CalibrationWindow::saveLog);
    saveLog_->setObjectName(QStringLiteral("action_save_log"));
    exportResults_ = fileMenu()->addAction(QStringLiteral("&Export results..."), this,
                                           &CalibrationWindow::exportResults);
    exportResults_->setObjectName(QStringLiteral("action_export_results"));
    exportResults_->setEnabled(false);
    resultsLog_ = fileMenu()->addAction(QStringLiteral("Results lo&g..."), this,
                                        &CalibrationWindow::chooseResultsLog);
    resultsLog_->setObjectName(QStringLiteral("action_results_log"));
    status_->setResultsLog(keeper_.logPath());
    pane_->setMinimumHeight(pane_->fontMetrics().lineSpacing() * PANE_MIN_LINES +
                            2 * pane_->frameWidth());
    buildBoardRow();
}

// The station view goes between the sections and the pane.
void CalibrationWindow::buildBoardRow() {
    stationView_ = new StationView(centralWidget());
    connect(stationView_, &StationView::mapClicked, this,
            [this](const BoardEnd& end) { onTileMap(end); });
    stationView_->hide();
    if (QBoxLayout* holder = layout_holding(centralWidget()->layout(), pane_)) {
        holder->insertWidget(holder->indexOf(pane_), stationView_);
    }
    // The work folder and the board in the menu bar's corner, where they take no height from
    // the pane.
    auto* corner = new QWidget;
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 4, 0);
    workFolder_ = new WorkFolderRow(corner);
    row->addWidget(workFolder_, 1);
    menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
    if (!ops.boards) {
        return;
    }
    chooser_ = new BoardChooser(ops.boards);
    chooser_->setToolTip(
        QStringLiteral("The board the next run serves; All boards serves every "
                       "board on the bus at once"));
    auto* label = new QLabel(QStringLiteral("&Board:"), corner);
    label->setBuddy(chooser_);
    row->addSpacing(label->fontMetrics().averageCharWidth() * 2);
    row->addWidget(label);
    row->addWidget(chooser_);
}

QMenu* CalibrationWindow::fileMenu() {
    if (fileMenu_ == nullptr) {
        fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
        fileMenu_->setObjectName(QStringLiteral("menu_file"));
    }
    return fileMenu_;
}

// Printed on the GUI thread, the message has been filtered before print returns; the flush
// puts it into the pane before the slot that printed it returns.
void CalibrationWindow::printCheck(const char* message) {
    qv20::out::print(message);
    flushPane();
}

const qv20::Station& CalibrationWindow::relayedStation() const {
    return relay_->station();
}

// Text filtered before the clearing belongs to the earlier task and goes with the pane.
void CalibrationWindow::clearPane() {
    pending_.clear();
    meterLine_ = MeterLineEnd();
    pane_->clear();
}

// Which boards the job serves, told to the station; false when the window has to ask.
bool CalibrationWindow::chooseBoards() {
    stationRun_ = false;
    if (chooser_ == nullptr) {
        relay_->serve(qv20::BoardChoice::first_board(), false);
        return true;
    }
    chooser_->refresh();
    const BoardChooser::Choice choice = chooser_->choice();
    switch (choice.kind) {
        case BoardChooser::Kind::None:
            printCheck(QStringLiteral("%1 boards are on the bus: choose one, or All boards, in "
                                      "Board")
                           .arg(chooser_->boards().size())
                           .toUtf8()
                           .constData());
            chooser_->setFocus();
            return false;
        case BoardChooser::Kind::Gone:
            printCheck(QStringLiteral("Board %1 is not on the bus: plug it in again, or choose "
                                      "another in Board")
                           .arg(choice.path)
                           .toUtf8()
                           .constData());
            chooser_->setFocus();
            return false;
        case BoardChooser::Kind::Path:
            relay_->serve(qv20::BoardChoice::at(choice.path.toStdString()), false);
            return true;
        case BoardChooser::Kind::All:
            relay_->serve(qv20::BoardChoice::every_board(), true);
            stationRun_ = true;
            return true;
        case BoardChooser::Kind::First:
            break;
    }
    relay_->serve(qv20::BoardChoice::first_board(), false);
    return true;
}

void CalibrationWindow::jobStarting(const JobName& name, const JobWords& words) {
    qv20::clear_cancel();
    bar_num = 0;
    clearPane();
    report_.clear();
    told_.clear();
    boardPercent_.clear();
    words_ = words;
    session_ = qv20::new_session_id();
    started_ = QString::fromStdString(qv20::utc_now_iso8601());
    detail_.clear();
    running_ = name;
    status_->jobStarted(name.what);
    if (stationRun_) {
        status_->boardKnown(QStringLiteral("all boards"));
        stationView_->start(name.maps);
    }
    stationView_->setVisible(stationRun_);
    setBusy(true);
    onJobStart();
}

void CalibrationWindow::setJobDetail(const QString& detail) {
    detail_ = detail;
    status_->setDetail(detail);
}

QString CalibrationWindow::jobTitle() const {
    QString title = running_.what;
    if (title.isEmpty()) {
        return {};
    }
    const QStringList words = words_.arguments + words_.options;
    if (!words.isEmpty()) {
        title += QLatin1Char(' ') + words.join(QLatin1Char(' '));
    }
    if (!detail_.isEmpty()) {
        title += QStringLiteral(", ") + detail_;
    }
    return title;
}

void CalibrationWindow::jobEnded(const JobEnd& end) {
    flushPane();
    Verdict verdict = report_.verdict(end, running_.passed);
    // The firmware is not told of a stop: the board is busy until it is attached again.
    if (end.kind == JobEnd::Kind::Stopped && running_.boards) {
        printCheck(
            (QStringLiteral("Stopped: ") + QString::fromLatin1(STOPPED_HINT)).toUtf8().constData());
        verdict.text += QStringLiteral(": ") + QString::fromLatin1(STOPPED_HINT);
    }
    status_->jobEnded(verdict);
    exportResults_->setEnabled(!keeper_.lines().isEmpty());
    setBusy(false);
    // A question asked during the run stays until it is answered, so that no answer meant for
    // it reaches the window; it now says that there is nothing left to stop.
    if (question_ != nullptr && !closeWhenDone_) {
        question_->setIcon(QMessageBox::Information);
        question_->setText(QStringLiteral("The run has ended."));
        question_->setStandardButtons(QMessageBox::Ok);
        question_->setDefaultButton(QMessageBox::Ok);
    }
    if (closeWhenDone_) {
        closeWhenDone_ = false;
        close();
    }
}

void CalibrationWindow::setBusy(bool busy) {
    busy_ = busy;
    for (QPushButton* button : startButtons_) {
        button->setEnabled(!busy);
    }
}

void CalibrationWindow::stopJob() {
    if (busy_) {
        qv20::request_cancel();
        status_->stopButton()->setEnabled(false);
    }
}

void CalibrationWindow::closeEvent(QCloseEvent* event) {
    if (!busy_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!closeWhenDone_) {
        askToStop(true);
    }
}

// The question does not hold up the window: the run goes on meanwhile. Yes stops it (and
// closes the window once it has ended, at once when it already has); a run that ends first
// turns it into a note with OK.
void CalibrationWindow::askToStop(bool closing) {
    if (question_ != nullptr) {
        question_->raise();
        return;
    }
    const QString running =
        status_->board().isEmpty()
            ? QStringLiteral("%1 is running.").arg(running_.noun)
            : QStringLiteral("%1 is running on %2.").arg(running_.noun, status_->board());
    const QString ask =
        closing ? QStringLiteral(" Stop it and close?") : QStringLiteral(" Stop it?");
    question_ = new QMessageBox(QMessageBox::Question, windowTitle(), running + ask,
                                QMessageBox::Yes | QMessageBox::No, this);
    question_->setDefaultButton(QMessageBox::No);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    connect(question_, &QMessageBox::finished, this, [this, closing](int answer) {
        question_ = nullptr;
        if (answer != QMessageBox::Yes) {
            return;
        }
        if (busy_) {
            closeWhenDone_ = closing;
            stopJob();
        } else if (closing) {
            close();
        }
    });
    question_->open();
}

// Escape asks before it stops a run; Enter on a focused button or radio button presses it.
void CalibrationWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && busy_) {
        askToStop(false);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool CalibrationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The layout asks for more height than a laptop's screen has; the window takes the size it
// was laid out at where the screen has room for it, and otherwise what the screen leaves,
// down to what its controls need, so that the status line stays on the screen. The least
// width is the controls' (the map dock takes its width from the screen's room); the least
// height is left to the layout, which raises it as the tiles come.
void CalibrationWindow::fitToScreen() {
    centralWidget()->setMinimumSize(0, 0);
    setMinimumSize(0, 0);
    const QSize needed = minimumSizeHint();
    setMinimumWidth(needed.width());
    const QRect room = screen()->availableGeometry();
    // The frame is not known before the window manager has framed the window.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.height() <= 0) {
        frame = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    }
    const QSize size = fitted_size(size_, needed, room.size() - frame);
    resize(size);
    const QRect frameRect(pos(), size + frame);
    if (!room.contains(frameRect)) {
        move(std::max(room.left(), std::min(pos().x(), room.right() - frameRect.width())),
             std::max(room.top(), std::min(pos().y(), room.bottom() - frameRect.height())));
    }
}

void CalibrationWindow::showEvent(QShowEvent* event) {
    if (!fitted_) {
        fitted_ = true;
        size_ = size();
        for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
            button->installEventFilter(this);
        }
        // After the window's own menus.
        add_quit_and_help(*this, *fileMenu());
        fitToScreen();
    }
    QMainWindow::showEvent(event);
}

bool CalibrationWindow::saveLogTo(const QString& path, QString& error) const {
    QString header =
        QStringLiteral("QV20 Calibration Tool %1\n").arg(QString::fromLatin1(qv20::VERSION));
    if (!running_.what.isEmpty()) {
        header += QStringLiteral("Run: %1\n").arg(jobTitle());
        if (running_.boards) {
            header +=
                QStringLiteral("Board: %1\n")
                    .arg(status_->board().isEmpty() ? QStringLiteral("none") : status_->board());
        }
        header += QStringLiteral("Started: %1\n").arg(started_);
    }
    header += QStringLiteral("Saved: %1\n\n").arg(QString::fromStdString(qv20::utc_now_iso8601()));
    const QByteArray text = (header + pane_->toPlainText()).toUtf8();
    return save_file(
        path, [&text](QIODevice& file) { return file.write(text) == text.size(); }, error);
}

// The words of the running job, as the command line's results log line gives them.
qv20::ReportRun CalibrationWindow::reportRun() const {
    qv20::ReportRun run;
    for (const QString& word : words_.arguments) {
        run.arguments.push_back(word.toStdString());
    }
    for (const QString& word : words_.options) {
        run.option_words.push_back(word.toStdString());
    }
    run.session = session_;
    run.host = qv20::host_name();
    return run;
}

// The first of the engine's two tellings of a board's end counts: as the board ends, so that
// its line is in the results log at once.
void CalibrationWindow::boardEnded(const BoardEnd& end) {
    if (!busy_ || told_.contains(end.board)) {
        return;
    }
    told_.insert(end.board);
    report_.add(end);
    const QString error = keeper_.add(reportRun(), end);
    if (!error.isEmpty()) {
        printCheck(error.toUtf8().constData());
    }
    if (stationRun_) {
        stationView_->boardEnded(end);
        showStationProgress();
    }
}

void CalibrationWindow::showStationProgress() {
    const int percent = stationView_->progress();
    if (percent >= 0) {
        status_->progress(percent);
    }
}

bool CalibrationWindow::exportResultsTo(const QString& path, QString& error) const {
    return keeper_.exportTo(path, error);
}

void CalibrationWindow::setResultsLog(const QString& path) {
    keeper_.setLogPath(path);
    status_->setResultsLog(path);
}

// The log is appended to: choosing a file that exists replaces nothing.
void CalibrationWindow::chooseResultsLog() {
    const QString start = keeper_.logPath().isEmpty()
                              ? QDir::current().filePath(QStringLiteral("station.jsonl"))
                              : keeper_.logPath();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Results log: each board's line is added as it ends"), start,
        QStringLiteral("results log (*.jsonl)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) {
        setResultsLog(path);
    }
}

void CalibrationWindow::exportResults() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export results"),
        QDir::current().filePath(QStringLiteral("results.jsonl")),
        QStringLiteral("results log (*.jsonl)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        return;
    }
    // Only a regular file's lines are counted and asked about; anything else is refused by its
    // kind when the export opens it (a FIFO's open for reading would wait for a writer).
    if (QFileInfo(path).isFile()) {
        const int lines = lines_in_file(path);
        const QString ask = QStringLiteral(
                                "%1 exists. Replacing it with this session's %2 results loses its "
                                "%3 lines. Replace it?")
                                .arg(QFileInfo(path).fileName())
                                .arg(keeper_.lines().size())
                                .arg(lines);
        if (QMessageBox::question(this, windowTitle(), ask, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
    }
    QString error;
    if (!exportResultsTo(path, error)) {
        QMessageBox::warning(this, windowTitle(), error);
    }
}

void CalibrationWindow::saveLog() {
    const QString path = ask_save_name(
        this, QStringLiteral("Save log"),
        dated_name(running_.what.isEmpty() ? QStringLiteral("calibration log") : running_.what,
                   started_, QStringLiteral(".txt")),
        QStringLiteral("txt(*.txt)"));
    QString error;
    if (!path.isEmpty() && !saveLogTo(path, error)) {
        QMessageBox::warning(this, windowTitle(), error);
    }
}

// Laying the pane out again costs far more than filtering, and a calibration writes its map
// cell by cell; the pieces of one burst therefore reach the pane together, after the last of
// them, in a single insertion.
void CalibrationWindow::normalOutputWritten(const QString& text) {
    const QString shown = meterLine_.next(plain_line_breaks(filter_piece(text, bar_num)));
    pending_ += shown;
    if (!flushQueued_ && !pending_.isEmpty()) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(this, &CalibrationWindow::flushPane, Qt::QueuedConnection);
    }
}

// Keeping the cursor in view leaves the view a few pixels short of the very end; within a
// line of it counts as at the end.
bool CalibrationWindow::paneAtEnd() const {
    const QScrollBar* bar = pane_->verticalScrollBar();
    return bar->value() >= bar->maximum() - pane_->fontMetrics().height();
}

// The pane follows new text only while the user is at its end, so that a map scrolled back to
// stays in view during a run.
void CalibrationWindow::flushPane() {
    flushQueued_ = false;
    if (pending_.isEmpty()) {
        return;
    }
    const bool follow = paneAtEnd();
    QTextCursor end(pane_->document());
    end.movePosition(QTextCursor::End);
    if (fold_pane_text(end.block().text(), pending_)) {
        end.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    }
    end.insertText(pending_);
    pending_.clear();
    if (follow) {
        pane_->setTextCursor(end);
    }
}

}  // namespace qv20gui
