#include "gui/app_start.h"

#ifdef _WIN32
#include <QtWin>
#endif

namespace qv20gui {

#ifdef _WIN32
// Groups the windows under the tool's own taskbar button instead of the generic Qt host.
void set_taskbar_identity() {
    QtWin::setCurrentProcessExplicitAppUserModelID(
        QStringLiteral("Tessaly.QV20.CalibrationTool.1"));
}
#else
void set_taskbar_identity() {}
#endif

}  // namespace qv20gui
