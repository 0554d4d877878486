#include "gui/browse.h"

#include <QFileDialog>

namespace qv20gui {

void browse_into(QLineEdit* field, const char* filter) {
    const QString name =
        QFileDialog::getOpenFileName(nullptr, QString(), QString(), QString::fromLatin1(filter));
    if (!name.isEmpty()) {
        field->setText(name);
    }
}

}  // namespace qv20gui
