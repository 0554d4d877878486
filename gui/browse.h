#pragma once

#include <QLineEdit>

namespace qv20gui {

// The folder a file dialog for `field` starts in: that of the field's current file, or the
// work folder (the working directory) while the field is empty.
QString start_folder(const QLineEdit* field);

// Asks for a file to open, in a dialog titled `caption` over the field's window; a picked
// file's name replaces the field's text (its name alone in the work folder, else its full
// name), a cancelled dialog leaves the field as it was.
void browse_into(QLineEdit* field, const QString& caption, const char* filter);

}  // namespace qv20gui
