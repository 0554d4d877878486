#include "gui/calibration_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextCursor>

#include "base/output.h"
#include "gui/save_file.h"
#include "gui/station_relay.h"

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

}  // namespace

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
        if (busy_) {
            status_->boardKnown(board);
        }
    });
    connect(relay_, &StationRelay::boardEnded, this, [this](const BoardEnd& end) {
        if (busy_) {
            report_.add(end);
        }
    });
    status_ = std::make_unique<StatusLine>(statusBar());
    connect(status_->stopButton(), &QPushButton::clicked, this, &CalibrationWindow::stopJob);
    saveLog_ =
        fileMenu()->addAction(QStringLiteral("Save log..."), this, &CalibrationWindow::saveLog);
    saveLog_->setObjectName(QStringLiteral("action_save_log"));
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

// Text filtered before the clearing belongs to the earlier task and goes with the pane.
const qv20::Station& CalibrationWindow::relayedStation() const {
    return relay_->station();
}

void CalibrationWindow::clearPane() {
    pending_.clear();
    meterLine_ = MeterLineEnd();
    pane_->clear();
}

void CalibrationWindow::jobStarting(const JobName& name) {
    qv20::clear_cancel();
    bar_num = 0;
    clearPane();
    report_.clear();
    running_ = name;
    status_->jobStarted(name.what);
    setBusy(true);
    onJobStart();
}

void CalibrationWindow::jobEnded(const JobEnd& end) {
    flushPane();
    status_->jobEnded(report_.verdict(end, running_.passed));
    setBusy(false);
    if (closeWhenDone_) {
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
    if (closeWhenDone_) {
        return;
    }
    const QString question =
        status_->board().isEmpty()
            ? QStringLiteral("%1 is running. Stop it and close?").arg(running_.noun)
            : QStringLiteral("%1 is running on %2. Stop it and close?")
                  .arg(running_.noun, status_->board());
    const auto answer = QMessageBox::question(this, windowTitle(), question,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes && busy_) {
        closeWhenDone_ = true;
        stopJob();
    } else if (answer == QMessageBox::Yes) {
        // The job ended while the question was open.
        close();
    }
}

// The layout's height leaves little room for the menu and the status line beside a central
// widget of at least 800 pixels; once shown, the window grows to what it needs, so the status
// line never covers the pane.
void CalibrationWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    const int needed = minimumSizeHint().height();
    if (height() < needed) {
        resize(width(), needed);
    }
}

bool CalibrationWindow::saveLogTo(const QString& path, QString& error) const {
    const QByteArray text = pane_->toPlainText().toUtf8();
    return save_file(
        path, [&text](QIODevice& file) { return file.write(text) == text.size(); }, error);
}

void CalibrationWindow::saveLog() {
    const QString path =
        ask_save_name(this, QStringLiteral("Save log"), QStringLiteral("calibration-log.txt"),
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
    const int percent = shown.indexOf(QLatin1Char('%'));
    if (percent >= 0 && status_ != nullptr) {
        status_->progress(leading_percentage(shown.left(percent)));
    }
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
    end.insertText(pending_);
    pending_.clear();
    if (follow) {
        pane_->setTextCursor(end);
    }
}

}  // namespace qv20gui
