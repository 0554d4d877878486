#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/qv20-sim/event_log.h"
#include "tools/qv20-sim/protocol.h"
#include "tools/qv20-sim/script.h"

namespace qv20sim {

enum class Result { ok, timeout, stall, nodev, short_transfer };
enum class Kind { control, bulk_out, bulk_in };

// How a transfer ended; `data` is what an IN transfer hands to the host.
struct Completion {
    uint64_t seq = 0;
    Result result = Result::ok;
    std::vector<uint8_t> data;
    std::size_t actual = 0;
};

// What a submitted transfer did at once. Without `done` it waits: an IN for its reply,
// a silenced transfer until the host discards it.
struct Submitted {
    uint64_t seq = 0;
    std::optional<Completion> done;
};

enum class Departure { none, reenumerate, gone };

// One virtual board at the transfer level: numbers the host's transfers, applies the scripted
// faults, times the replies and writes the log. Time is passed in as milliseconds.
class Board {
  public:
    Board(int index, std::string port, BoardScript script, EventLog& log);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    Submitted control(const Setup& setup, uint64_t now_ms);
    Submitted bulk_out(uint8_t endpoint, const std::vector<uint8_t>& data, uint64_t now_ms);
    Submitted bulk_in(uint8_t endpoint, std::size_t length, uint64_t now_ms);
    // A request on a handle of a device that has left the bus.
    void reject_gone(Kind kind, uint8_t endpoint, std::size_t length);

    // Pending INs whose reply is ready by now.
    std::vector<Completion> poll(uint64_t now_ms);
    // When the next queued reply becomes ready, if an IN waits for it.
    std::optional<uint64_t> next_ready_at() const;
    // The host gave up on a waiting transfer (its time-out): true if it was waiting.
    bool discard(uint64_t seq);

    // Set once the board must leave the bus; the transfer layer then calls leave().
    Departure departure() const { return departure_; }
    // Completes every waiting transfer with nodev.
    std::vector<Completion> leave();
    void arrive();
    // The script's plug events: off the bus until plugged in; pulled out (it leaves for good,
    // as a disconnect); plugged in again as a fresh board in the script's mode.
    void start_unplugged();
    void pull_out();
    // `now_ms`: the plug-in's time; the board's first transfer after it logs the event
    // first_transfer with the milliseconds between the two.
    void plug_in_again(uint64_t now_ms);
    bool present() const { return present_; }
    int generation() const { return generation_; }

    void event(nlohmann::ordered_json record);
    void violation(const std::string& text);
    // Called at the end: scripted faults and overrides that were never reached.
    void report_unreached();

    int index() const { return index_; }
    const std::string& port() const { return port_; }
    uint64_t transfers() const { return seq_; }
    const BoardScript& script() const { return script_; }

  private:
    struct Queued {
        std::vector<uint8_t> bytes;
        uint64_t ready_at = 0;
        bool leave_after = false;
    };
    struct Waiting {
        uint64_t seq = 0;
        Kind kind = Kind::bulk_in;
        uint8_t endpoint = 0;
        std::size_t length = 0;
        bool silenced = false;
        bool cut_short = false;
        nlohmann::ordered_json record;
    };

    std::optional<FaultKind> fault_at(uint64_t seq);
    uint64_t next_seq(uint64_t now_ms);
    nlohmann::ordered_json transfer_record(uint64_t seq, Kind kind);
    void finish(nlohmann::ordered_json record, Result result);
    Submitted faulted(uint64_t seq, FaultKind kind, nlohmann::ordered_json record);
    void apply(const Outcome& outcome, uint64_t now_ms);
    Completion deliver(Waiting& in, Queued reply);
    bool waiting_for_reply() const;

    int index_;
    std::string port_;
    BoardScript script_;
    EventLog& log_;
    Protocol protocol_;
    uint64_t seq_ = 0;
    std::vector<bool> fault_used_;
    bool faulted_ = false;
    // After a short OUT the board waits for the rest of that transfer, which never comes: it
    // takes what the host sends without acting on it and answers nothing more.
    bool deaf_ = false;
    std::deque<Queued> replies_;
    std::deque<Waiting> waiting_;
    Departure departure_ = Departure::none;
    bool present_ = true;
    int generation_ = 0;
    std::optional<uint64_t> plugged_at_ms_;
};

const char* result_name(Result result);

}  // namespace qv20sim
