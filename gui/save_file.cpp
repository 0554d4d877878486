#include "gui/save_file.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

namespace qv20gui {

bool save_file(const QString& path, const std::function<bool(QIODevice&)>& write, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!write(file)) {
        file.cancelWriting();
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString ask_save_name(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, QDir::current().filePath(suggested),
                                        filter);
}

}  // namespace qv20gui
