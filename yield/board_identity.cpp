#include "yield/board_identity.h"

#include "base/shown_text.h"

namespace qv20::yield {
namespace {

// The parts of a key, each ended by a NUL: no text of a line holds one (JSON text may, as
// \u0000, but then it only makes that board's key unequal to others).
std::string key_of(char kind, std::initializer_list<const std::string*> parts) {
    std::string key(1, kind);
    for (const std::string* part : parts) {
        key += *part;
        key += '\0';
    }
    return key;
}

}  // namespace

BoardIdentity identity_of(const ReportRun& run, bool by_port) {
    if (by_port) {
        return {TellApart::PORT, key_of('P', {&run.board}), shown_text(run.board)};
    }
    if (!run.serial.empty()) {
        return {TellApart::SERIAL, key_of('S', {&run.serial}), shown_text(run.serial)};
    }
    if (!run.label.empty()) {
        return {TellApart::LABEL_AND_PORT, key_of('L', {&run.label, &run.host, &run.board}),
                shown_text(run.label) + " " + shown_text(run.board)};
    }
    if (!run.session.empty()) {
        return {TellApart::PORT_IN_SESSION, key_of('J', {&run.session, &run.host, &run.board}),
                shown_text(run.board)};
    }
    return {TellApart::PORT, key_of('P', {&run.board}), shown_text(run.board)};
}

const char* tell_apart_text(TellApart by) {
    switch (by) {
        case TellApart::SERIAL:
            return "by serial number";
        case TellApart::LABEL_AND_PORT:
            return "by label and port";
        case TellApart::PORT_IN_SESSION:
            return "by port within a session";
        default:
            return "by port";
    }
}

}  // namespace qv20::yield
