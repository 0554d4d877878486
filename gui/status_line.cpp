#include "gui/status_line.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "base/shown_text.h"

namespace qv20gui {
namespace {

// The line holds names and messages from outside (a board's path, a file's name, an error's
// text): shown escaped, as the command line shows them (base/shown_text.h).
QString shown(const QString& text) {
    return QString::fromStdString(qv20::shown_text(text.toStdString()));
}

QString tone_style(Verdict::Tone tone) {
    switch (tone) {
        case Verdict::Tone::Good:
            return QStringLiteral("QLabel { color: #1a7f37; font-weight: bold; }");
        case Verdict::Tone::Bad:
            return QStringLiteral("QLabel { color: #cf222e; font-weight: bold; }");
        case Verdict::Tone::Neutral:
            break;
    }
    return QStringLiteral("QLabel { font-weight: bold; }");
}

}  // namespace

StatusLine::StatusLine(QStatusBar* bar)
    : job_(new ElidedLabel(bar)),
      progress_(new QProgressBar(bar)),
      verdict_(new ElidedLabel(bar)),
      stop_(new QPushButton(QStringLiteral("Stop"), bar)),
      log_(new ElidedLabel(bar)) {
    job_->setObjectName(QStringLiteral("label_job"));
    progress_->setObjectName(QStringLiteral("progressBar_job"));
    verdict_->setObjectName(QStringLiteral("label_verdict"));
    stop_->setObjectName(QStringLiteral("pushButton_stop"));
    log_->setObjectName(QStringLiteral("label_results_log"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setMaximumWidth(160);
    stop_->setEnabled(false);
    progress_->hide();
    // Both texts give way, so that the bar and Stop keep their place.
    bar->addWidget(job_, 1);
    bar->addWidget(verdict_);
    bar->addPermanentWidget(log_);
    bar->addPermanentWidget(progress_);
    bar->addPermanentWidget(stop_);
}

QString StatusLine::running() const {
    // A detail without a board still reads well: "SDH calibration, 8-bit bus".
    QString text = board_.isEmpty() ? what_ : what_ + QStringLiteral(" on ") + board_;
    if (!detail_.isEmpty()) {
        text += QStringLiteral(", ") + detail_;
    }
    return text;
}

void StatusLine::setDetail(const QString& detail) {
    detail_ = detail;
    job_->setFullText(shown(running()));
}

void StatusLine::jobStarted(const QString& what) {
    what_ = what;
    board_.clear();
    detail_.clear();
    job_->setFullText(shown(running()));
    progress_->setValue(0);
    progress_->hide();
    verdict_->setFullText(QString());
    stop_->setEnabled(true);
}

void StatusLine::boardKnown(const QString& board) {
    // With several boards the first one named stands for the run.
    if (board_.isEmpty()) {
        board_ = board;
        job_->setFullText(shown(running()));
    }
}

// The bar comes with the job's first meter line: a conversion or an attach has none.
void StatusLine::progress(int percent) {
    progress_->show();
    // QProgressBar ignores a value outside its range, so without the clamp 104 would leave the bar
    // where it was.
    progress_->setValue(qBound(0, percent, 100));
}

// The file's name in the line, its whole path in the tooltip.
void StatusLine::setResultsLog(const QString& path) {
    log_->setFullText(path.isEmpty()
                          ? QStringLiteral("No results log")
                          : QStringLiteral("Results log: ") + shown(QFileInfo(path).fileName()));
    log_->setFixedToolTip(shown(path));
}

void StatusLine::jobEnded(const Verdict& verdict) {
    stop_->setEnabled(false);
    verdict_->setStyleSheet(tone_style(verdict.tone));
    verdict_->setFullText(shown(verdict.text));
}

}  // namespace qv20gui
