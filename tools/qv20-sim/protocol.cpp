/*
 * Plays the board's side of the USB exchange as a state machine: it checks a request against the
 * state left by earlier ones and returns an Outcome with replies, a violation text and log events.
 * control() stores a length announcement or a media selection; bulk_out() uses up the announcement
 * and passes the data to the handler for the current state. Boot mode runs through header, blob,
 * firmware header and chunks, after which start_firmware() enters the idle state where command and
 * info exchanges begin and end. Replies only carry delays; nothing here waits. reached_ gathers
 * the names of the script overrides that came into play.
 */
#include "tools/qv20-sim/protocol.h"

#include "tools/qv20-sim/wire.h"

namespace qv20sim {

namespace {

// Takes up to 64 bits despite its name and does not pad: 64 gives "0x40".
std::string hex32(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// A plausible flash set: 2 KiB-page NAND and SPI NAND, a 16 MiB SPI NOR.
std::vector<uint8_t> default_info(const std::vector<uint8_t>& request) {
    // The arguments of put_le are offset, width and value, so 2048 at offset 4 is stored as 00 08
    // 00 00. The first geometry makes 64 * 2048 * 1024 bytes, which is 128 MiB.
    std::vector<uint8_t> r(INFO_RECORD_SIZE, 0);
    put_le(r, 0, 4, 64);         // page_per_blk
    put_le(r, 4, 4, 2048);       // page_size
    put_le(r, 8, 4, 1024);       // blk_cnt
    put_le(r, 16, 4, 64);        // oob_size
    put_le(r, 24, 4, 0xEF4018);  // spi_id
    r[32] = 0x6B;
    r[33] = 0x35;
    r[34] = 0x31;
    r[35] = 0x02;
    put_le(r, 36, 4, 8);         // dummy_byte
    put_le(r, 52, 4, 0xEFAA21);  // snand_id
    put_le(r, 56, 2, 2048);      // snand_page_size
    put_le(r, 58, 2, 64);        // snand_oob
    r[60] = 0x6B;
    r[61] = 0x0F;
    r[62] = 0x1F;
    put_le(r, 64, 4, 8);     // snand_dummy_byte
    put_le(r, 68, 4, 1024);  // snand_blk_cnt
    put_le(r, 72, 4, 64);    // snand_page_per_blk
    for (std::size_t i = 76; i < INFO_RECORD_SIZE && i < request.size(); ++i) {
        r[i] = request[i];  // the LED settings are the host's
    }
    return r;
}

}  // namespace

Protocol::Protocol(const BoardScript& script)
    : script_(script),
      mode_(script.mode),
      state_(script.mode == Mode::boot ? State::boot_header : State::fw_idle) {}

Outcome Protocol::control(const Setup& setup) {
    // Both known requests are vendor OUT without a data stage; what they have to say travels in
    // wValue and wIndex.
    if (setup.request_type != VENDOR_OUT || setup.length != 0) {
        return {{},
                "unknown request: type " + hex32(setup.request_type) + " request " +
                    hex32(setup.request) + " length " + std::to_string(setup.length),
                {}};
    }
    if (setup.request == REQUEST_LENGTH) {
        return announce(setup);
    }
    if (setup.request == REQUEST_MEDIA) {
        return select(setup);
    }
    return {{}, "unknown request " + hex32(setup.request), {}};
}

Outcome Protocol::announce(const Setup& setup) {
    if (setup.value != LENGTH_VALUE) {
        return {{}, "length announcement with wValue " + hex32(setup.value) + " (not 0x12)", {}};
    }
    // Only one announcement can be open. The second is refused and the first stays in force until
    // a bulk OUT uses it up.
    if (announced_) {
        return {{},
                "second length announcement (" + std::to_string(setup.index) +
                    ") before the bulk OUT of the first (" + std::to_string(*announced_) + ")",
                {}};
    }
    if (state_ == State::fw_idle) {
        return {{}, "length announcement before any media selection", {}};
    }
    // In an info exchange the announcement itself moves the state on. A wrong length leaves the
    // state at info_announced, so the host can still announce the right one.
    if (state_ == State::info_announced) {
        if (setup.index != INFO_RECORD_SIZE) {
            return {{},
                    "info exchange announces " + std::to_string(setup.index) + " bytes, not 80",
                    {}};
        }
        state_ = State::info_record;
    }
    announced_ = setup.index;
    return {};
}

Outcome Protocol::select(const Setup& setup) {
    if (mode_ == Mode::boot) {
        return {
            {}, "media selection " + std::to_string(setup.value) + " sent to the boot loader", {}};
    }
    if (state_ != State::fw_idle) {
        return {{},
                "media selection " + std::to_string(setup.value) + " in the middle of an exchange",
                {}};
    }
    // The info exchange is picked out before the range check below, since its value selects no
    // medium and must not end up in media_.
    if (setup.value == INFO_VALUE) {
        state_ = State::info_announced;
        return {};
    }
    if (setup.value > MEDIA_USBD) {
        return {{}, "unknown media " + std::to_string(setup.value), {}};
    }
    media_ = setup.value;
    state_ = State::fw_block;
    return {};
}

// Returns false with out.violation set if the transfer may not be interpreted. The announcement is
// used up even when the sizes differ, so a repeated OUT needs a new one. With sixteen_bits only
// the low 16 bits are compared: a blob of 70000 bytes matches an announcement of 4464. A transfer
// that was cut short skips the comparison but still needs an announcement.
bool Protocol::take_announcement(std::size_t size, bool cut_short, bool sixteen_bits,
                                 Outcome& out) {
    if (!announced_) {
        out.violation =
            "bulk OUT of " + std::to_string(size) + " bytes without a length announcement";
        return false;
    }
    const std::size_t seen = sixteen_bits ? (size & 0xFFFF) : size;
    const uint16_t announced = *announced_;
    announced_.reset();
    if (!cut_short && seen != announced) {
        out.violation = "bulk OUT of " + std::to_string(size) + " bytes announced as " +
                        std::to_string(announced);
        return false;
    }
    return true;
}

Outcome Protocol::bulk_out(const std::vector<uint8_t>& data, bool cut_short) {
    Outcome out;
    // The init blob may exceed the 16-bit announcement; it is checked against its header.
    if (!take_announcement(data.size(), cut_short, state_ == State::boot_blob, out)) {
        return out;
    }
    switch (state_) {
        case State::boot_header:
            boot_header(data, out);
            break;
        case State::boot_blob:
            boot_blob(data, out);
            break;
        case State::boot_fw_header:
            boot_fw_header(data, out);
            break;
        case State::boot_fw_data:
            boot_fw_chunk(data, out);
            break;
        case State::fw_block:
            command_block(data, out);
            break;
        case State::fw_payload:
            payload_chunk(data, out);
            break;
        case State::info_record:
            info_record(data, out);
            break;
        case State::fw_idle:
        case State::info_announced:
            out.violation = "bulk OUT of " + std::to_string(data.size()) +
                            " bytes that the firmware does not expect now";
            break;
    }
    return out;
}

void Protocol::boot_header(const std::vector<uint8_t>& data, Outcome& out) {
    // Two little-endian words, length and then address: 00 10 00 00 00 00 03 28 announces 4096
    // bytes for 0x28030000. The size test comes first so that get_le reads only a complete header.
    if (data.size() != 8 || get_le(data, 4, 4) != INIT_LOAD_ADDRESS) {
        out.violation = "boot loader expects the 8-byte init blob header (address 0x28030000)";
        return;
    }
    expected_length_ = static_cast<uint32_t>(get_le(data, 0, 4));
    out.events.push_back(
        {{"event", "load_init"}, {"address", INIT_LOAD_ADDRESS}, {"length", expected_length_}});
    state_ = State::boot_blob;
}

void Protocol::boot_blob(const std::vector<uint8_t>& data, Outcome& out) {
    // A wrong size is reported but does not stop the exchange: the board still answers with the
    // number of bytes that arrived, then the ack, and goes on to the firmware header.
    if (data.size() != expected_length_) {
        out.violation = "init blob of " + std::to_string(data.size()) + " bytes, its header says " +
                        std::to_string(expected_length_);
    }
    const auto size = static_cast<uint32_t>(data.size());
    out.replies.push_back(
        word_reply(script_.init_length_word.take(size, reached_), script_.reply_delay_ms));
    out.replies.push_back(word_reply(script_.init_ack_word.take(BOARD_ACK, reached_), 0));
    state_ = State::boot_fw_header;
}

void Protocol::boot_fw_header(const std::vector<uint8_t>& data, Outcome& out) {
    // Address 0 stands for a header of the wrong size; it equals neither load address, so one test
    // refuses both cases.
    const uint32_t address = data.size() == 8 ? static_cast<uint32_t>(get_le(data, 4, 4)) : 0;
    if (address != SRAM_LOAD_ADDRESS && address != DDR_LOAD_ADDRESS) {
        out.violation =
            "boot loader expects the 8-byte firmware header (address 0x28000000 or "
            "0x87000000)";
        return;
    }
    load_address_ = address;
    expected_length_ = static_cast<uint32_t>(get_le(data, 0, 4));
    chunk_index_ = 0;
    out.events.push_back(
        {{"event", "load_firmware"}, {"address", address}, {"length", expected_length_}});
    state_ = State::boot_fw_data;
    // No chunk will follow an empty image, so it has to start here or the state would never leave
    // boot_fw_data.
    if (expected_length_ == 0) {
        start_firmware(out);
    }
}

// expected_length_ counts down the bytes still to come. An image of 300 bytes sent as 200 and 100
// gets one word, 200, after the first chunk and none after the second. Unlike in payload_chunk(),
// a scripted word that differs from the size does not end the load.
void Protocol::boot_fw_chunk(const std::vector<uint8_t>& data, Outcome& out) {
    if (data.size() > CHUNK_LIMIT || data.size() > expected_length_ || data.empty()) {
        out.violation = "firmware chunk of " + std::to_string(data.size()) + " bytes with " +
                        std::to_string(expected_length_) + " left";
        return;
    }
    expected_length_ -= static_cast<uint32_t>(data.size());
    const auto size = static_cast<uint32_t>(data.size());
    if (expected_length_ == 0) {
        ++chunk_index_;
        start_firmware(out);  // the boot loader says nothing after the last chunk
        return;
    }
    const uint32_t word = chunk_word(size);
    out.replies.push_back(word_reply(word, script_.reply_delay_ms));
}

void Protocol::start_firmware(Outcome& out) {
    out.events.push_back({{"event", "run"}, {"address", load_address_}});
    mode_ = Mode::firmware;
    state_ = State::fw_idle;
}

// The block holds two 64-bit and two 32-bit little-endian values. The ack is queued first, ahead
// of progress, map or status words. command_index_ is not reset when the board comes back or is
// plugged in again, so positions in command_ack_words count over the whole run.
void Protocol::command_block(const std::vector<uint8_t>& data, Outcome& out) {
    if (data.size() != 24) {
        out.violation = "command block of " + std::to_string(data.size()) + " bytes (not 24)";
        return;
    }
    param_a_ = get_le(data, 0, 8);
    const uint64_t param_b = get_le(data, 8, 8);
    out.events.push_back({{"event", "command"},
                          {"index", command_index_},
                          {"media", media_},
                          {"param_a", param_a_},
                          {"param_b", param_b},
                          {"param_c", get_le(data, 16, 4)},
                          {"param_d", get_le(data, 20, 4)}});
    const uint32_t ack = take_at(script_.command_ack_words, command_index_, BOARD_ACK, reached_);
    ++command_index_;
    out.replies.push_back(word_reply(ack, script_.reply_delay_ms));
    state_ = State::fw_idle;
    if (ack != BOARD_ACK) {
        return;  // the host gives up on this command
    }
    // These two media take no payload: progress and map follow the ack directly, and the state is
    // already back at fw_idle.
    if (media_ == MEDIA_SDH || media_ == MEDIA_SPI) {
        push_progress(out);
        push_map(media_ == MEDIA_SDH ? 512 : 96, out);
        return;
    }
    // Cutting the length to 32 bits would turn 0x100000000 into 0, an empty payload. The ack is
    // already among the replies at this point.
    if (param_b > UINT32_MAX) {
        out.violation = "payload length " + std::to_string(param_b) + " beyond 32 bits";
        return;
    }
    expected_length_ = static_cast<uint32_t>(param_b);
    chunk_index_ = 0;
    state_ = State::fw_payload;
    if (expected_length_ == 0) {
        payload_done(out);
    }
}

void Protocol::payload_chunk(const std::vector<uint8_t>& data, Outcome& out) {
    if (data.size() > CHUNK_LIMIT || data.size() > expected_length_ || data.empty()) {
        out.violation = "payload chunk of " + std::to_string(data.size()) + " bytes with " +
                        std::to_string(expected_length_) + " left";
        return;
    }
    const auto size = static_cast<uint32_t>(data.size());
    expected_length_ -= size;
    const uint32_t word = chunk_word(size);
    out.replies.push_back(word_reply(word, script_.reply_delay_ms));
    // A scripted word that differs from the chunk's size ends the command early, without a status
    // word; the next thing accepted is a new media selection.
    if (word != size) {
        state_ = State::fw_idle;  // the host stops the payload here
        return;
    }
    if (expected_length_ == 0) {
        payload_done(out);
    }
}

// Follows the last chunk's own word, so a final chunk of 100 bytes yields 100 and then the status.
// An empty payload gets here straight from command_block().
void Protocol::payload_done(Outcome& out) {
    out.replies.push_back(
        word_reply(script_.status_word.take(0, reached_), script_.reply_delay_ms));
    state_ = State::fw_idle;
    run_after_payload(out);
}

void Protocol::run_after_payload(Outcome& out) {
    if (media_ == MEDIA_DDR) {
        push_progress(out);
    } else if (media_ == MEDIA_USBD && param_a_ == DDR_LOAD_ADDRESS) {
        // The last reply is the status word payload_done() has just queued; the flag ties the
        // departure to that reply, so this must run before anything else is queued.
        out.replies.back().leave_after = true;
        out.events.push_back({{"event", "writer_loaded"}});
    }
}

void Protocol::info_record(const std::vector<uint8_t>& data, Outcome& out) {
    if (data.size() != INFO_RECORD_SIZE) {
        out.violation = "info record of " + std::to_string(data.size()) + " bytes (not 80)";
        return;
    }
    out.replies.push_back({info_reply(data), script_.reply_delay_ms, false});
    // The closing word has a delay setting of its own, separate from that of the record before it.
    out.replies.push_back(
        word_reply(script_.info_close_word.take(0, reached_), script_.info_close_delay_ms));
    state_ = State::fw_idle;
}

std::vector<uint8_t> Protocol::info_reply(const std::vector<uint8_t>& request) {
    return script_.info_reply.take(default_info(request), reached_);
}

void Protocol::push_progress(Outcome& out) {
    for (uint32_t w : script_.progress.take({0, 50, 100}, reached_)) {
        out.replies.push_back(word_reply(w, script_.progress_interval_ms));
    }
}

void Protocol::push_map(std::size_t full_size, Outcome& out) {
    const MapScript map = script_.map.take(MapScript{}, reached_);
    // The script may make the map shorter or longer than full_size. With length 10 the cells 0 to
    // 9 exist, and an entry for cell 12 is dropped by the bounds test below.
    std::vector<uint8_t> bytes(map.length.value_or(full_size), map.fill);
    for (const auto& [cell, value] : map.cells) {
        if (cell < bytes.size()) {
            bytes[cell] = value;
        }
    }
    out.replies.push_back({bytes, script_.reply_delay_ms, false});
}

Reply Protocol::word_reply(uint32_t word, uint32_t delay_ms) const {
    return {le_word(word), delay_ms, false};
}

// The normal answer is the chunk's own size. chunk_index_ starts at 0 with each firmware header
// and each accepted command, so positions in chunk_words count within one load.
uint32_t Protocol::chunk_word(uint32_t size) {
    const uint32_t word = take_at(script_.chunk_words, chunk_index_, size, reached_);
    ++chunk_index_;
    return word;
}

// Drops a half-finished exchange and its open announcement. A board in boot mode keeps its place,
// and expected_length_ may stay stale because the next command block sets it anew.
void Protocol::restart_command_exchange() {
    if (mode_ != Mode::boot) {
        state_ = State::fw_idle;
        announced_.reset();
    }
}

// The writer takes commands just as the firmware does, since mode_ is only ever compared with
// Mode::boot here.
void Protocol::arrive_as_writer() {
    mode_ = Mode::writer;
    state_ = State::fw_idle;
    announced_.reset();
}

// Starts over in the script's mode, even if the board had moved on to firmware or writer.
// command_index_ and reached_ are kept, so scripted acks go on where they were and used overrides
// stay used.
void Protocol::plug_in_again() {
    mode_ = script_.mode;
    state_ = script_.mode == Mode::boot ? State::boot_header : State::fw_idle;
    announced_.reset();
    expected_length_ = 0;
    chunk_index_ = 0;
}

// Keeps the order of the script's override list. The result is final only once the run is over, as
// later requests can still add to reached_.
std::vector<std::string> Protocol::unused_overrides() const {
    std::vector<std::string> names;
    for (const auto& name : script_.overrides) {
        if (reached_.count(name) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace qv20sim
