/*
 * Moves the requests and data of one board over an already opened libusb handle. write(),
 * set_media() and get_info() are built from control(), which sends a vendor request without data,
 * and bulk(), which read() uses alone. Both look at the stop request and the transfer check before
 * touching the bus, report the result when tracing is on, and then turn a failure into
 * ExitRequest. The first bulk transfer claims the interface if claim() has not run yet.
 */
#include "usblink/xusbcom.h"

#include <libusb.h>

#include <cstdio>

#include "base/cancel.h"
#include "usblink/transfer_report.h"
#include "usblink/usb_error.h"

namespace qv20 {
namespace {

std::string hex8(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// The interface whose alternate setting carries both bulk endpoints of the protocol.
int find_bulk_interface(libusb_device* device, uint8_t out_ep, uint8_t in_ep) {
    libusb_config_descriptor* config = nullptr;
    // A device without a readable active configuration also gives -1, so claim() reports it as
    // lacking the endpoints.
    if (libusb_get_active_config_descriptor(device, &config) != 0) {
        return -1;
    }
    int found = -1;
    for (int i = 0; i < config->bNumInterfaces && found < 0; ++i) {
        const libusb_interface& intf = config->interface[i];
        for (int a = 0; a < intf.num_altsetting && found < 0; ++a) {
            const libusb_interface_descriptor& alt = intf.altsetting[a];
            // Reset for each alternate setting: an OUT endpoint in one setting and an IN endpoint
            // in another do not make a match.
            bool has_out = false;
            bool has_in = false;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                has_out |= alt.endpoint[e].bEndpointAddress == out_ep;
                has_in |= alt.endpoint[e].bEndpointAddress == in_ep;
            }
            if (has_out && has_in) {
                // The descriptor's own number, not the index i, is what libusb_claim_interface()
                // expects; the two can differ.
                found = alt.bInterfaceNumber;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

}  // namespace

XUsbCom::XUsbCom(libusb_device_handle* handle, std::string name, libusb_context* context,
                 const LinkWire& wire)
    : handle_(handle), context_(context), wire_(wire), name_(std::move(name)) {}

XUsbCom::~XUsbCom() {
    release();
}

// The order matters: the interface goes back while the handle is open, and the handle is closed
// before its context is freed. Clearing each member makes a second call, such as the destructor's,
// do nothing.
void XUsbCom::release() noexcept {
    if (handle_ == nullptr) {
        return;
    }
    if (interface_ >= 0) {
        // A board that already left the bus refuses; the handle is closed all the same.
        libusb_release_interface(handle_, interface_);
        interface_ = -1;
    }
    libusb_close(handle_);
    handle_ = nullptr;
    if (context_ != nullptr) {
        libusb_exit(context_);
        context_ = nullptr;
    }
}

int XUsbCom::device_number() const {
    return handle_ == nullptr ? 0 : libusb_get_device_address(libusb_get_device(handle_));
}

void XUsbCom::claim() {
    if (interface_ >= 0) {
        return;
    }
    if (handle_ == nullptr) {
        throw ExitRequest("board " + name_ + " was already released");
    }
    int number =
        find_bulk_interface(libusb_get_device(handle_), wire_.out_endpoint, wire_.in_endpoint);
    if (number < 0) {
        throw ExitRequest("board " + name_ + " has no interface with bulk endpoints " +
                          hex8(wire_.out_endpoint) + " and " + hex8(wire_.in_endpoint));
    }
    int rc = libusb_claim_interface(handle_, number);
    if (rc != 0) {
        throw usb_error("claim of interface " + std::to_string(number) + " of board " + name_, rc);
    }
    // Set only after the claim succeeded, so a failed claim is tried again on the next call and
    // release() gives back nothing it does not hold.
    interface_ = number;
}

void XUsbCom::control(uint8_t request, uint16_t value, uint16_t index, const char* step) {
    throw_if_cancelled();
    if (transfer_check_) {
        transfer_check_();
    }
    if (handle_ == nullptr) {
        throw ExitRequest("board " + name_ + " was already released");
    }
    int rc = libusb_control_transfer(handle_, /* bmRequestType */ wire_.request_type,
                                     /* bRequest */ request, /* wValue */ value,
                                     /* wIndex */ index, /* data */ nullptr, /* wLength */ 0,
                                     wire_.control_timeout_ms);
    // Traced before the result is checked, so that failed transfers reach the observer as well.
    if (tracing()) {
        trace_transfer({name_, /* in */ false, /* control */ true, request, value, index,
                        /* endpoint */ 0, /* length */ 0, rc, 0, /* data */ nullptr});
    }
    // A control transfer returns a byte count or a negative code; with no data stage, success is
    // 0.
    if (rc < 0) {
        throw usb_error(
            std::string("request ") + hex8(request) + " (" + step + ") to board " + name_, rc,
            wire_.control_timeout_ms);
    }
}

int XUsbCom::bulk(unsigned char endpoint, unsigned char* data, int length, unsigned timeout_ms,
                  const char* step) {
    throw_if_cancelled();
    if (transfer_check_) {
        transfer_check_();
    }
    // Also stops a transfer on a released link: release() sets interface_ to -1, so claim() goes
    // on to its null handle check and raises.
    claim();
    int transferred = 0;
    int rc = libusb_bulk_transfer(handle_, endpoint, data, length, &transferred, timeout_ms);
    if (tracing()) {
        trace_transfer({name_, (endpoint & LIBUSB_ENDPOINT_IN) != 0, /* control */ false, 0, 0, 0,
                        endpoint, length, rc, transferred, data});
    }
    // Bytes that moved before a time-out are not returned to the caller; only the trace gets the
    // count.
    if (rc != 0) {
        throw usb_error(std::string(step) + " on endpoint " + hex8(endpoint) + " of board " + name_,
                        rc, timeout_ms);
    }
    return transferred;
}

// A board that took only part of a payload waits for the rest, which never comes: whatever the
// host sent next would be read as that rest.
void XUsbCom::bulk_out(const Bytes& data, const char* step) {
    // libusb takes a non-const pointer for both directions, but an OUT transfer only reads from
    // it.
    const int sent = bulk(wire_.out_endpoint, const_cast<unsigned char*>(data.data()),
                          static_cast<int>(data.size()), wire_.bulk_timeout_ms, step);
    if (static_cast<std::size_t>(sent) != data.size()) {
        throw ExitRequest(std::string(step) + " on endpoint " + hex8(wire_.out_endpoint) +
                          " of board " + name_ + " failed: the board took " + std::to_string(sent) +
                          " of " + std::to_string(data.size()) + " bytes");
    }
}

// The announcement goes first, and if it raises, no data is sent. A payload of 70000 bytes is
// announced as 4464 (70000 - 65536), while the bulk transfer still carries all 70000.
void XUsbCom::write(const Bytes& data) {
    // wIndex is 16 bits wide: only the init blob can be longer, and the boot loader takes its
    // real length from the boot-load header.
    control(wire_.length_request, wire_.length_value, static_cast<uint16_t>(data.size()),
            "length announcement");
    bulk_out(data, "bulk write");
}

Bytes XUsbCom::read(std::size_t size) {
    Bytes buffer(size);
    int got = bulk(wire_.in_endpoint, buffer.data(), static_cast<int>(size), wire_.bulk_timeout_ms,
                   "bulk read");
    // Cut to what came: a read of 512 bytes that gets 4 returns 4, not 508 trailing zeros.
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
}

void XUsbCom::set_media(int media) {
    control(wire_.media_request, static_cast<uint16_t>(media), 0, "media selection");
}

// The steps depend on their order: start, length, record out, reply in, closing word in. The
// announced length is info_length rather than data.size(), so the caller's record must have that
// size.
Bytes XUsbCom::get_info(const Bytes& data) {
    control(wire_.media_request, wire_.info_media, 0, "info exchange start");
    control(wire_.length_request, wire_.length_value, wire_.info_length, "length announcement");
    bulk_out(data, "bulk write of the info request");
    Bytes reply(wire_.info_length);
    int got = bulk(wire_.in_endpoint, reply.data(), wire_.info_length, wire_.bulk_timeout_ms,
                   "bulk read of the info reply");
    reply.resize(static_cast<std::size_t>(got));
    // The closing word carries nothing the host uses, but it must arrive.
    Bytes closing(wire_.closing_length);
    // The byte count is ignored, but a time-out here raises and the reply already read is lost.
    bulk(wire_.in_endpoint, closing.data(), static_cast<int>(closing.size()),
         wire_.closing_timeout_ms, "bulk read of the info closing word");
    return reply;
}

}  // namespace qv20
