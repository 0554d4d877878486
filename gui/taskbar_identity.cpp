#include "gui/app_start.h"

#ifdef _WIN32
#include <shobjidl.h>
#endif

namespace qv20gui {

#ifdef _WIN32
// Groups the windows under the tool's own taskbar button instead of the generic Qt host. The
// shell's own call (shell32), made before the application object exists.
void set_taskbar_identity() {
    SetCurrentProcessExplicitAppUserModelID(L"Tessaly.QV20.CalibrationTool.1");
}
#else
void set_taskbar_identity() {}
#endif

}  // namespace qv20gui
