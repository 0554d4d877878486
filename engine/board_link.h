#pragma once

// The link's part of the board protocol, filled from engine/wire.h: every enumeration and
// every listing of the boards is given this.

#include "engine/wire.h"
#include "usblink/link_wire.h"

namespace qv20 {

inline constexpr LinkWire board_wire() {
    LinkWire wire;
    wire.vendor_id = QV20_VENDOR_ID;
    wire.product_id = QV20_PRODUCT_ID;
    wire.out_endpoint = BULK_OUT_ENDPOINT;
    wire.in_endpoint = BULK_IN_ENDPOINT;
    wire.request_type = VENDOR_OUT;
    wire.length_request = REQUEST_LENGTH;
    wire.length_value = XFER_LEN_CMD;
    wire.media_request = REQUEST_MEDIA;
    wire.info_media = GET_INFO_CMD;
    wire.info_length = INFO_RECORD_SIZE;
    wire.closing_length = WORD_SIZE;
    wire.bulk_timeout_ms = BULK_TIMEOUT_MS;
    wire.control_timeout_ms = CONTROL_TIMEOUT_MS;
    wire.closing_timeout_ms = INFO_CLOSE_TIMEOUT_MS;
    return wire;
}

}  // namespace qv20
