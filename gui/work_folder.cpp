#include "gui/work_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/exit_request.h"
#include "base/output.h"
#include "engine/operations.h"
#include "gui/elided_label.h"
#include "gui/settings.h"

namespace qv20gui {
namespace {

const QString FOLDER_KEY = QStringLiteral("work/folder");

QString firmware_folder() {
    return QDir::cleanPath(QString::fromStdString(qv20::init_blob_folder()));
}

bool same_folder(const QString& a, const QString& b) {
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

// Where the init blob `name` comes from, when that needs saying: the firmware folder, or a
// folder that is not the work folder (whose firmware is still the work folder's).
QString init_blob_note(const QString& name) {
    const QFileInfo given(name);
    if (!given.exists()) {
        if (given.isRelative() && QFileInfo(firmware_folder() + QLatin1Char('/') + name).exists()) {
            return QStringLiteral("%1 is taken from the firmware folder %2")
                .arg(name, QDir::toNativeSeparators(firmware_folder()));
        }
        return {};
    }
    if (same_folder(given.absolutePath(), work_folder())) {
        return {};
    }
    const QString firmware = QString::fromStdString(qv20::attach_firmware_file(name.toStdString()));
    return QStringLiteral(
               "note: %1 is not in the work folder; its calibration firmware %2 is "
               "taken from the work folder %3, not from beside it")
        .arg(QDir::toNativeSeparators(given.absoluteFilePath()), firmware,
             QDir::toNativeSeparators(work_folder()));
}

void say(const QString& line) {
    qv20::out::print(line.toStdString());
}

}  // namespace

QString work_folder() {
    return QDir::currentPath();
}

QString name_in_work_folder(const QString& path) {
    const QFileInfo picked(path);
    return same_folder(picked.absolutePath(), work_folder()) ? picked.fileName() : path;
}

WorkFolderRow::WorkFolderRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("workFolder"));
    auto* label = new QLabel(QStringLiteral("Work folder:"), this);
    path_ = new ElidedLabel(this);
    path_->setObjectName(QStringLiteral("label_work_folder"));
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Enough of the path to tell it at a glance in the narrowest window; all of it as tooltip.
    path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 12);
    change_ = new QPushButton(QStringLiteral("Chan&ge..."), this);
    change_->setObjectName(QStringLiteral("pushButton_work_folder"));
    change_->setToolTip(QStringLiteral(
        "The folder that holds the calibration firmware (mirlo_ddr.bin, mirlo.bin), where "
        "ddr.bin is written and where file dialogs start"));
    connect(change_, &QPushButton::clicked, this, &WorkFolderRow::askForFolder);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(path_, 1);
    row->addWidget(change_);
    // Started in the home folder, as from the menu, the program has been told no folder.
    auto settings = remembered_settings();
    if (settings != nullptr && same_folder(work_folder(), QDir::homePath())) {
        const QString remembered = settings->value(FOLDER_KEY).toString();
        if (!remembered.isEmpty()) {
            QDir::setCurrent(remembered);
        }
    }
    showFolder(work_folder());
}

bool WorkFolderRow::choose(const QString& folder) {
    if (folder.isEmpty() || !QDir::setCurrent(folder)) {
        return false;
    }
    if (auto settings = remembered_settings()) {
        settings->setValue(FOLDER_KEY, work_folder());
    }
    showFolder(work_folder());
    emit chosen(work_folder());
    return true;
}

QString WorkFolderRow::shown() const {
    return path_->fullText();
}

void WorkFolderRow::askForFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        window(), QStringLiteral("Choose the work folder"), work_folder());
    if (!folder.isEmpty()) {
        choose(folder);
    }
}

void WorkFolderRow::showFolder(const QString& folder) {
    path_->setFullText(QDir::toNativeSeparators(folder));
    setToolTip(
        QStringLiteral("%1\nCalibration firmware and ddr.bin: here; init blobs: here, then in %2")
            .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(firmware_folder())));
}

WindowOperations::Attach attach_in_work_folder(WindowOperations::Attach attach) {
    return [attach](const std::string& name, int option, const qv20::Station& station) {
        const QString note = init_blob_note(QString::fromStdString(name));
        if (!note.isEmpty()) {
            say(note);
        }
        try {
            attach(name, option, station);
        } catch (const qv20::ExitRequest& e) {
            if (e.status() == qv20::STATUS_NO_FILE) {
                say(QStringLiteral("The calibration firmware is looked for in the work folder "
                                   "%1, an init blob given by name there and then in the "
                                   "firmware folder %2")
                        .arg(QDir::toNativeSeparators(work_folder()),
                             QDir::toNativeSeparators(firmware_folder())));
            }
            throw;
        }
    };
}

WindowOperations::Convert convert_in_work_folder(WindowOperations::Convert convert) {
    return [convert](const std::string& cfg, int option, const qv20::Station& station) {
        convert(cfg, option, station);
        say(QStringLiteral("ddr.bin written to %1")
                .arg(QDir::toNativeSeparators(
                    QDir(work_folder()).absoluteFilePath(QStringLiteral("ddr.bin")))));
    };
}

}  // namespace qv20gui
