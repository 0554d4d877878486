#include "base/failure.h"

namespace qv20 {

const char* failure_name(Failure failure) {
    switch (failure) {
        case Failure::none:
            return "none";
        case Failure::test_failed:
            return "test_failed";
        case Failure::refused_ack:
            return "refused_ack";
        case Failure::bad_answer:
            return "bad_answer";
        case Failure::no_answer:
            return "no_answer";
        case Failure::no_firmware:
            return "no_firmware";
        case Failure::bad_length:
            return "bad_length";
        case Failure::out_of_time:
            return "out_of_time";
        case Failure::left_bus:
            return "left_bus";
        case Failure::busy:
            return "busy";
        case Failure::no_access:
            return "no_access";
        case Failure::stalled:
            return "stalled";
        case Failure::interrupted:
            return "interrupted";
        case Failure::not_started:
            return "not_started";
        case Failure::other:
            break;
    }
    return "other";
}

}  // namespace qv20
