#pragma once

#include <QLineEdit>

namespace qv20gui {

// Asks for a file to open; a picked file's full name replaces the field's text, a cancelled
// dialog leaves the field as it was.
void browse_into(QLineEdit* field, const char* filter);

}  // namespace qv20gui
