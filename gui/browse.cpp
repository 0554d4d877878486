/*
 * Fills a line edit from an open-file dialog that starts beside the file the field already names.
 */
#include "gui/browse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace qv20gui {

QString start_folder(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        return QDir::currentPath();
    }
    // A relative name counts from the working directory: "maps/a.bin" gives its "maps" folder.
    return QFileInfo(text).absolutePath();
}

void browse_into(QLineEdit* field, const char* filter) {
    const QString name = QFileDialog::getOpenFileName(
        field->window(), QString(), start_folder(field), QString::fromLatin1(filter));
    if (!name.isEmpty()) {
        field->setText(name);
    }
}

}  // namespace qv20gui
