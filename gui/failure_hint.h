#pragma once

// What a person can do about a board's failure, chosen by the failure's kind (base/failure.h),
// never by its text: shown after the failure in the status line and in the board's tile.

#include <QString>

#include "engine/station.h"

namespace qv20gui {

// The hint for `failure`; empty where the failure's own text says enough.
QString failure_hint(qv20::Failure failure);

}  // namespace qv20gui
