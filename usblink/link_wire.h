#pragma once

// What the link needs to know of the board protocol, handed in by its caller: which devices are
// boards, their bulk endpoints, the two vendor requests and the info exchange. The link keeps no
// protocol number of its own; a LinkWire left as constructed names no board at all.

#include <cstddef>
#include <cstdint>

namespace qv20 {

struct LinkWire {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    uint8_t out_endpoint = 0;
    uint8_t in_endpoint = 0;
    // bmRequestType of the vendor requests.
    uint8_t request_type = 0;
    // The length announcement before each bulk OUT transfer: bRequest and wValue; wIndex holds
    // the length.
    uint8_t length_request = 0;
    uint16_t length_value = 0;
    // The media selection: bRequest; wValue holds the media code.
    uint8_t media_request = 0;
    // The media selection's wValue that starts a device info exchange, and the bytes of the
    // record each way.
    uint16_t info_media = 0;
    uint16_t info_length = 0;
    // Bytes of the word that closes an info exchange.
    std::size_t closing_length = 0;
    unsigned bulk_timeout_ms = 0;
    unsigned control_timeout_ms = 0;
    unsigned closing_timeout_ms = 0;
};

}  // namespace qv20
