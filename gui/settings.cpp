/*
 * Ties the stored settings to the names the process has given itself, so those must be set before
 * remembered_settings returns anything but null.
 */
#include "gui/settings.h"

#include <QCoreApplication>

namespace qv20gui {

void name_application() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
    QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
}

std::unique_ptr<QSettings> remembered_settings() {
    if (QCoreApplication::organizationName() != QLatin1String(SETTINGS_ORGANIZATION) ||
        QCoreApplication::applicationName() != QLatin1String(SETTINGS_APPLICATION)) {
        return nullptr;
    }
    // The format is spelled out because the native one would be the registry on Windows.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromLatin1(SETTINGS_ORGANIZATION),
                                       QString::fromLatin1(SETTINGS_APPLICATION));
}

}  // namespace qv20gui
