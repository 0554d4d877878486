/*
 * Turns a libusb result code into an ExitRequest that carries both a readable sentence and a
 * Failure kind. usb_error() joins the step, libusb's error name and the text from explain(), and
 * takes the kind from usb_failure().
 */
#include "usblink/usb_error.h"

#include <libusb.h>

namespace qv20 {
namespace {

// timeout_ms appears only in the LIBUSB_ERROR_TIMEOUT text, so a step without a time limit can
// leave it at 0.
std::string explain(int code, unsigned timeout_ms) {
    switch (code) {
        case LIBUSB_ERROR_TIMEOUT:
            return "no answer within " + std::to_string(timeout_ms) + " ms";
        case LIBUSB_ERROR_PIPE:
            return "the board stalled the endpoint";
        case LIBUSB_ERROR_NO_DEVICE:
            return "the board has left the bus";
        case LIBUSB_ERROR_ACCESS:
            return "no permission to use the board";
        case LIBUSB_ERROR_BUSY:
            return "the board is in use by another program";
        case LIBUSB_ERROR_OVERFLOW:
            return "the board sent more than was asked for";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "not supported on this platform";
        default:
            return libusb_strerror(static_cast<libusb_error>(code));
    }
}

}  // namespace

Failure usb_failure(int code) {
    switch (code) {
        case LIBUSB_ERROR_TIMEOUT:
            return Failure::no_answer;
        case LIBUSB_ERROR_PIPE:
            return Failure::stalled;
        case LIBUSB_ERROR_NO_DEVICE:
            return Failure::left_bus;
        case LIBUSB_ERROR_ACCESS:
            return Failure::no_access;
        case LIBUSB_ERROR_BUSY:
            return Failure::busy;
        // Overflow and unsupported codes end here too: explain() has a sentence for them, but they
        // have no kind of their own.
        default:
            return Failure::other;
    }
}

ExitRequest usb_error(const std::string& step, int code, unsigned timeout_ms) {
    return ExitRequest(
        step + " failed: " + libusb_error_name(code) + " (" + explain(code, timeout_ms) + ")",
        usb_failure(code));
}

}  // namespace qv20
