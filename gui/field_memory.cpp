/*
 * Puts remembered values back into widgets, then connects each widget's change signal to a lambda
 * that writes the new value under its group and object name. Each write asks for the settings
 * anew, so the object used for restoring may go when the call returns.
 */
#include "gui/field_memory.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "gui/settings.h"

namespace qv20gui {
namespace {

// Fields of one group need distinct object names, or they would share one key.
QString key_of(const QString& group, const QWidget* field) {
    return group + QLatin1Char('/') + field->objectName();
}

void store(const QString& key, const QVariant& value) {
    if (auto settings = remembered_settings()) {
        settings->setValue(key, value);
    }
}

void restore(const QSettings& settings, const QString& key, QWidget* field) {
    if (!settings.contains(key)) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setText(settings.value(key).toString());
    } else if (auto* button = qobject_cast<QAbstractButton*>(field)) {
        // An exclusive group's other buttons follow the one that was checked.
        if (settings.value(key).toBool()) {
            button->setChecked(true);
        }
    }
}

}  // namespace

void remember_fields(const QString& group, const QList<QWidget*>& fields) {
    auto settings = remembered_settings();
    if (settings == nullptr) {
        return;
    }
    for (QWidget* field : fields) {
        const QString key = key_of(group, field);
        // Restored before the field is connected, so its own restore does not write the value
        // straight back.
        restore(*settings, key, field);
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            // The field is also the context object, so the connection ends with it.
            QObject::connect(line, &QLineEdit::textChanged, line,
                             [key](const QString& text) { store(key, text); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(field)) {
            QObject::connect(button, &QAbstractButton::toggled, button,
                             [key](bool checked) { store(key, checked); });
        }
    }
}

}  // namespace qv20gui
