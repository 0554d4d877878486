#include <QtGlobal>

#include "gui/app_start.h"

// Q_INIT_RESOURCE declares a function at global scope, so it may not be called in a namespace.
static void init_tessaly_rc() {
    Q_INIT_RESOURCE(tessaly_rc);
}

namespace qv20gui {

// The collection lives in a static library, where nothing registers it by itself.
void register_resources() {
    static const bool registered = (init_tessaly_rc(), true);
    (void)registered;
}

}  // namespace qv20gui
