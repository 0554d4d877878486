#pragma once

// The fields a window remembers between starts: line edits by their text, radio buttons and
// check boxes by whether they are checked, each under the window's group and its object name.

#include <QList>
#include <QString>

class QWidget;

namespace qv20gui {

// Gives each field its remembered value, then remembers each change. Fields with no
// remembered value keep the one they have.
void remember_fields(const QString& group, const QList<QWidget*>& fields);

}  // namespace qv20gui
