#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qv20-sim/script.h"

namespace qv20sim {

// The setup packet of a control transfer, as the host sent it.
struct Setup {
    uint8_t request_type = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

// One answer of the board, handed to the host's next bulk IN once it is ready.
struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t delay_ms = 0;     // after the previous answer became ready (or after the request)
    bool leave_after = false;  // the writer leaves the bus once the host has read this
};

// What one request made the board do.
struct Outcome {
    std::vector<Reply> replies;
    std::string violation;  // empty when the board could expect the request
    std::vector<nlohmann::ordered_json> events;
};

// The board's firmware side: the boot loader, the command exchange of a loaded firmware and
// the info exchange. Pure request-in, replies-out; the transfer layer adds timing and faults.
class Protocol {
  public:
    explicit Protocol(const BoardScript& script);

    Outcome control(const Setup& setup);
    // `cut_short` marks data that a scripted fault shortened: its length is no host fault.
    Outcome bulk_out(const std::vector<uint8_t>& data, bool cut_short);

    // A scripted fault may have left the exchange half done; the host then starts afresh.
    void restart_command_exchange();
    bool at_command_start() const { return state_ == State::fw_idle; }
    // The writer firmware that comes back after re-enumeration.
    void arrive_as_writer();
    // Plugged in again: the board starts afresh in the script's mode.
    void plug_in_again();

    Mode mode() const { return mode_; }
    // Scripted overrides that no conversation reached.
    std::vector<std::string> unused_overrides() const;

  private:
    enum class State {
        boot_header,
        boot_blob,
        boot_fw_header,
        boot_fw_data,
        fw_idle,
        fw_block,
        fw_payload,
        info_announced,
        info_record,
    };

    Outcome announce(const Setup& setup);
    Outcome select(const Setup& setup);
    bool take_announcement(std::size_t size, bool cut_short, bool sixteen_bits, Outcome& out);
    void boot_header(const std::vector<uint8_t>& data, Outcome& out);
    void boot_blob(const std::vector<uint8_t>& data, Outcome& out);
    void boot_fw_header(const std::vector<uint8_t>& data, Outcome& out);
    void boot_fw_chunk(const std::vector<uint8_t>& data, Outcome& out);
    void command_block(const std::vector<uint8_t>& data, Outcome& out);
    void payload_chunk(const std::vector<uint8_t>& data, Outcome& out);
    void payload_done(Outcome& out);
    void run_after_payload(Outcome& out);
    void info_record(const std::vector<uint8_t>& data, Outcome& out);
    void start_firmware(Outcome& out);

    Reply word_reply(uint32_t word, uint32_t delay_ms) const;
    uint32_t chunk_word(uint32_t size);
    void push_progress(Outcome& out);
    void push_map(std::size_t full_size, Outcome& out);
    std::vector<uint8_t> info_reply(const std::vector<uint8_t>& request);

    const BoardScript& script_;
    Mode mode_;
    State state_;
    std::optional<uint16_t> announced_;
    uint32_t expected_length_ = 0;  // of the init blob, or what is left of a payload
    uint32_t load_address_ = 0;
    uint32_t chunk_index_ = 0;
    uint32_t command_index_ = 0;
    int media_ = 0;
    uint64_t param_a_ = 0;
    Reached reached_;
};

}  // namespace qv20sim
