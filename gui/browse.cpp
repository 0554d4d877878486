/*
 * Fills a line edit from an open-file dialog; the name written back decides where the field's next
 * dialog starts.
 */
#include "gui/browse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "gui/work_folder.h"

namespace qv20gui {

QString start_folder(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) {
        return QDir::currentPath();
    }
    // A relative name resolves against the working directory, so "a.bin" gives that directory; the
    // file need not exist.
    return QFileInfo(text).absolutePath();
}

void browse_into(QLineEdit* field, const QString& caption, const char* filter) {
    const QString name = QFileDialog::getOpenFileName(field->window(), caption, start_folder(field),
                                                      QString::fromLatin1(filter));
    if (!name.isEmpty()) {
        field->setText(name_in_work_folder(name));
    }
}

}  // namespace qv20gui
