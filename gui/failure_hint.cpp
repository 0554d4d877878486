/*
 * Maps the few failure kinds a person can act on to a fixed hint; other kinds reach the default
 * and give an empty string, which JobReport::verdict takes as nothing to add.
 */
#include "gui/failure_hint.h"

#include "engine/operations.h"

namespace qv20gui {

QString failure_hint(qv20::Failure failure) {
    switch (failure) {
        case qv20::Failure::refused_ack:
            return QString::fromLatin1(qv20::ACK_HINT);
        case qv20::Failure::no_firmware:
            return QStringLiteral("attach it first");
        case qv20::Failure::bad_length:
            return QStringLiteral(
                "this board is already attached: power it up again to attach "
                "anew");
        default:
            break;
    }
    return {};
}

}  // namespace qv20gui
