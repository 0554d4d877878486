#pragma once

// What the windows remember between starts (the work folder, the last fields), in the user's
// settings file of the application ("Tessaly/qv20-calibration-tool.ini" in the user's
// configuration folder).

#include <QSettings>
#include <QString>
#include <memory>

namespace qv20gui {

// The application's names, under which its settings are kept.
inline const char* const SETTINGS_ORGANIZATION = "Tessaly";
inline const char* const SETTINGS_APPLICATION = "qv20-calibration-tool";

// Names the running application so that its windows remember; set by the program's start.
void name_application();

// The settings of the application; null in a process that has not named itself the
// application (a window made by another program remembers nothing and reads nothing).
std::unique_ptr<QSettings> remembered_settings();

}  // namespace qv20gui
