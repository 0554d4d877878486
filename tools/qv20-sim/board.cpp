/*
 * Plays one scripted board at the level of single USB transfers. Each submitted transfer takes the
 * next sequence number and may meet a scripted fault; otherwise control and bulk OUT data go to
 * protocol_, whose answers queue in replies_. Bulk INs queue in waiting_, and poll() pairs the two
 * queues front to front once an answer is due. Time is whatever now_ms the caller passes in.
 * Faults, answers and pull_out() only mark a departure; leave() carries it out, and arrive() or
 * plug_in_again() brings the board back.
 */
#include "tools/qv20-sim/board.h"

#include <algorithm>

#include "tools/qv20-sim/descriptors.h"
#include "tools/qv20-sim/wire.h"

namespace qv20sim {

namespace {

constexpr uint8_t BULK_OUT_ENDPOINT = 0x01;
constexpr uint8_t BULK_IN_ENDPOINT = 0x81;

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::control:
            return "control";
        case Kind::bulk_out:
            return "bulk_out";
        case Kind::bulk_in:
            return "bulk_in";
    }
    // The switch has no default, so a compiler with switch warnings on can point out a kind added
    // later; this covers values outside the enum.
    return "?";
}

const char* fault_name(FaultKind kind) {
    switch (kind) {
        case FaultKind::silence:
            return "silence";
        case FaultKind::stall:
            return "stall";
        case FaultKind::disconnect:
            return "disconnect";
        case FaultKind::short_transfer:
            return "short";
    }
    return "?";
}

}  // namespace

const char* result_name(Result result) {
    switch (result) {
        case Result::ok:
            return "ok";
        case Result::timeout:
            return "timeout";
        case Result::stall:
            return "stall";
        case Result::nodev:
            return "nodev";
        case Result::short_transfer:
            return "short";
    }
    return "?";
}

// The script parameter is moved from, so protocol_ and fault_used_ are built from script_. Members
// initialise in declaration order, so script_ must stay declared ahead of both.
Board::Board(int index, std::string port, BoardScript script, EventLog& log)
    : index_(index),
      port_(std::move(port)),
      script_(std::move(script)),
      log_(log),
      protocol_(script_),
      fault_used_(script_.faults.size(), false) {}

// A fault fires once. Of two faults scripted for the same number only the first fires, and
// report_unreached() names the other. faulted_ stays set afterwards, which control() relies on.
std::optional<FaultKind> Board::fault_at(uint64_t seq) {
    for (std::size_t i = 0; i < script_.faults.size(); ++i) {
        if (!fault_used_[i] && script_.faults[i].at == seq) {
            fault_used_[i] = true;
            faulted_ = true;
            return script_.faults[i].kind;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json Board::transfer_record(uint64_t seq, Kind kind) {
    return {{"board", index_}, {"port", port_}, {"seq", seq}, {"kind", kind_name(kind)}};
}

// Records are written when a transfer ends, so the log follows the order of endings: a bulk IN
// numbered 5 that waits is logged after a control request numbered 6 that ends at once.
void Board::finish(nlohmann::ordered_json record, Result result) {
    record["result"] = result_name(result);
    log_.write(record);
}

void Board::event(nlohmann::ordered_json record) {
    nlohmann::ordered_json line = {{"board", index_}, {"port", port_}, {"kind", "event"}};
    for (auto& [key, value] : record.items()) {
        line[key] = value;
    }
    log_.write(line);
}

void Board::violation(const std::string& text) {
    log_.violation(index_, port_, text);
}

// Callers handle short_transfer before they get here, as anything but silence and stall ends as
// nodev.
Submitted Board::faulted(uint64_t seq, FaultKind kind, nlohmann::ordered_json record) {
    if (kind == FaultKind::silence) {
        // The silenced flag keeps poll() from ever completing this entry, so only discard() or
        // leave() ends it. The kind given here is a placeholder for bulk OUT too; the record holds
        // the real one.
        waiting_.push_back({seq, Kind::control, 0, 0, true, false, std::move(record)});
        return {seq, std::nullopt};
    }
    const Result result = kind == FaultKind::stall ? Result::stall : Result::nodev;
    if (kind == FaultKind::disconnect) {
        departure_ = Departure::gone;
    }
    finish(std::move(record), result);
    return {seq, Completion{seq, result, {}, 0}};
}

void Board::apply(const Outcome& outcome, uint64_t now_ms) {
    for (const auto& e : outcome.events) {
        event(e);
    }
    if (!outcome.violation.empty()) {
        violation(outcome.violation);
    }
    for (const auto& reply : outcome.replies) {
        // Delays add up along the queue. With an empty queue at 100 ms, answers with delays of 5
        // and 3 are due at 105 and 108; one added at 200 counts from 200.
        const uint64_t base =
            replies_.empty() ? now_ms : std::max(now_ms, replies_.back().ready_at);
        replies_.push_back({reply.bytes, base + reply.delay_ms, reply.leave_after});
    }
}

uint64_t Board::next_seq(uint64_t now_ms) {
    // The first transfer after plug_in_again() logs how long the host took, ahead of the
    // transfer's own record.
    if (plugged_at_ms_) {
        event({{"event", "first_transfer"}, {"after_ms", now_ms - *plugged_at_ms_}});
        plugged_at_ms_.reset();
    }
    return ++seq_;
}

Submitted Board::control(const Setup& setup, uint64_t now_ms) {
    const uint64_t seq = next_seq(now_ms);
    auto record = transfer_record(seq, Kind::control);
    record["request_type"] = setup.request_type;
    record["request"] = setup.request;
    record["value"] = setup.value;
    record["index"] = setup.index;
    record["length"] = setup.length;
    // A faulted request returns before protocol_ sees it. Control requests have no short form, so
    // a scripted short transfer becomes a stall.
    if (const auto fault = fault_at(seq)) {
        return faulted(seq, *fault == FaultKind::short_transfer ? FaultKind::stall : *fault,
                       record);
    }
    // A deaf board accepts whatever is sent but passes nothing to protocol_, so no answer is ever
    // queued.
    if (deaf_) {
        finish(record, Result::ok);
        return {seq, Completion{seq, Result::ok, {}, 0}};
    }
    // The standard GET_DESCRIPTOR of a string, as libusb asks for the serial number.
    if (setup.request_type == 0x80 && setup.request == 0x06 && setup.value >> 8 == 0x03 &&
        script_.serial) {
        std::vector<uint8_t> text =
            string_descriptor(static_cast<uint8_t>(setup.value & 0xFF), *script_.serial);
        // The host gets no more than it asked for: a 16-byte descriptor read with length 4 returns
        // 4 bytes.
        text.resize(std::min<std::size_t>(text.size(), setup.length));
        finish(record, text.empty() ? Result::stall : Result::ok);
        // Braced initialisers run left to right, so the size has to be saved before text is moved
        // into the completion.
        const std::size_t actual = text.size();
        return {seq, Completion{seq, text.empty() ? Result::stall : Result::ok, std::move(text),
                                actual}};
    }
    // After a scripted fault the host may start a new command with the old one half done.
    if (faulted_ && setup.request == REQUEST_MEDIA) {
        // Dropping the old answers first keeps the unread-answers check below from reporting them.
        replies_.clear();
        protocol_.restart_command_exchange();
    }
    // A violation is only logged. The request still goes through, and its answers queue behind the
    // unread ones.
    if (!replies_.empty()) {
        violation("control request while " + std::to_string(replies_.size()) +
                  " answer(s) are still unread");
    }
    apply(protocol_.control(setup), now_ms);
    finish(record, Result::ok);
    return {seq, Completion{seq, Result::ok, {}, 0}};
}

Submitted Board::bulk_out(uint8_t endpoint, const std::vector<uint8_t>& data, uint64_t now_ms) {
    const uint64_t seq = next_seq(now_ms);
    auto record = transfer_record(seq, Kind::bulk_out);
    record["endpoint"] = endpoint;
    record["length"] = data.size();
    record["data"] = to_hex(data.data(), data.size());
    const auto fault = fault_at(seq);
    if (fault && *fault != FaultKind::short_transfer) {
        return faulted(seq, *fault, record);
    }
    if (deaf_) {
        finish(record, Result::ok);
        return {seq, Completion{seq, Result::ok, {}, data.size()}};
    }
    if (endpoint != BULK_OUT_ENDPOINT) {
        violation("bulk OUT on endpoint " + std::to_string(endpoint));
    }
    if (!replies_.empty()) {
        violation("bulk OUT while " + std::to_string(replies_.size()) +
                  " answer(s) are still unread");
    }
    // Only a short transfer can still be pending at this point.
    const bool cut = fault.has_value();
    std::vector<uint8_t> arrived = data;
    if (cut) {
        // Half arrives, rounded down: 5 bytes become 2. The board then stays deaf until
        // plug_in_again().
        arrived.resize(data.size() / 2);
        record["actual"] = arrived.size();
        deaf_ = true;
        replies_.clear();
    } else {
        apply(protocol_.bulk_out(arrived, cut), now_ms);
    }
    const Result result = cut ? Result::short_transfer : Result::ok;
    finish(record, result);
    return {seq, Completion{seq, result, {}, arrived.size()}};
}

Submitted Board::bulk_in(uint8_t endpoint, std::size_t length, uint64_t now_ms) {
    const uint64_t seq = next_seq(now_ms);
    auto record = transfer_record(seq, Kind::bulk_in);
    record["endpoint"] = endpoint;
    record["length"] = length;
    const auto fault = fault_at(seq);
    // Silence is not passed to faulted(), so the endpoint check below still runs and the entry
    // keeps its real endpoint and length.
    if (fault && *fault != FaultKind::short_transfer && *fault != FaultKind::silence) {
        return faulted(seq, *fault, record);
    }
    const bool silenced = fault == FaultKind::silence || deaf_;
    if (endpoint != BULK_IN_ENDPOINT) {
        violation("bulk IN on endpoint " + std::to_string(endpoint));
    }
    // An answer that is queued but not yet due is enough; the transfer then simply waits for it.
    if (!silenced && replies_.empty()) {
        violation("bulk IN of " + std::to_string(length) +
                  " bytes while the board has nothing to send");
    }
    waiting_.push_back(
        {seq, Kind::bulk_in, endpoint, length, silenced, fault.has_value() && !silenced, record});
    auto ready = poll(now_ms);
    if (!ready.empty() && ready.back().seq == seq) {
        return {seq, ready.back()};
    }
    return {seq, std::nullopt};
}

// Takes a number without consulting the faults, so a fault scripted for that number is passed
// over.
void Board::reject_gone(Kind kind, uint8_t endpoint, std::size_t length) {
    auto record = transfer_record(++seq_, kind);
    record["endpoint"] = endpoint;
    record["length"] = length;
    finish(record, Result::nodev);
}

// Only the front entry counts: a silenced transfer there holds back those behind it until it is
// discarded.
bool Board::waiting_for_reply() const {
    return !waiting_.empty() && !waiting_.front().silenced && !replies_.empty();
}

std::vector<Completion> Board::poll(uint64_t now_ms) {
    std::vector<Completion> done;
    while (waiting_for_reply() && replies_.front().ready_at <= now_ms) {
        Waiting in = std::move(waiting_.front());
        waiting_.pop_front();
        Queued reply = std::move(replies_.front());
        replies_.pop_front();
        done.push_back(deliver(in, std::move(reply)));
    }
    return done;
}

Completion Board::deliver(Waiting& in, Queued reply) {
    std::vector<uint8_t> data = std::move(reply.bytes);
    // One bulk IN uses up one whole answer; excess bytes are lost, not kept for the next read.
    if (data.size() > in.length) {
        violation("answer of " + std::to_string(data.size()) + " bytes to a bulk IN of " +
                  std::to_string(in.length));
        data.resize(in.length);
    }
    Result result = Result::ok;
    // Halving follows the clipping: a 512-byte answer to a cut read of 100 gives 50 bytes.
    if (in.cut_short) {
        data.resize(data.size() / 2);
        result = Result::short_transfer;
    }
    in.record["actual"] = data.size();
    in.record["data"] = to_hex(data.data(), data.size());
    finish(in.record, result);
    if (reply.leave_after) {
        departure_ = script_.reenumerate_delay_ms ? Departure::reenumerate : Departure::gone;
    }
    return {in.seq, result, data, data.size()};
}

std::optional<uint64_t> Board::next_ready_at() const {
    if (!waiting_for_reply()) {
        return std::nullopt;
    }
    return replies_.front().ready_at;
}

// Returns false when the transfer has already ended. Queued answers stay, so a later bulk IN can
// still take them.
bool Board::discard(uint64_t seq) {
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [seq](const Waiting& w) { return w.seq == seq; });
    if (it == waiting_.end()) {
        return false;
    }
    finish(it->record, Result::timeout);
    waiting_.erase(it);
    return true;
}

std::vector<Completion> Board::leave() {
    std::vector<Completion> done;
    for (auto& w : waiting_) {
        finish(w.record, Result::nodev);
        done.push_back({w.seq, Result::nodev, {}, 0});
    }
    waiting_.clear();
    replies_.clear();
    // Must read departure_ before it is reset below.
    event({{"event", "leave"}, {"returns", departure_ == Departure::reenumerate}});
    departure_ = Departure::none;
    present_ = false;
    ++generation_;
    return done;
}

void Board::arrive() {
    present_ = true;
    protocol_.arrive_as_writer();
}

void Board::start_unplugged() {
    present_ = false;
}

// Transfers still waiting end only when leave() runs.
void Board::pull_out() {
    departure_ = Departure::gone;
    event({{"event", "pull_out"}});
}

// Sequence numbers and used faults carry on across a replug, so scripted positions count over the
// whole run.
void Board::plug_in_again(uint64_t now_ms) {
    present_ = true;
    plugged_at_ms_ = now_ms;
    deaf_ = false;
    protocol_.plug_in_again();
}

// Meant for the end of a run, since a fault whose number is still to come would be reported too.
void Board::report_unreached() {
    for (std::size_t i = 0; i < script_.faults.size(); ++i) {
        if (!fault_used_[i]) {
            violation(std::string("scripted ") + fault_name(script_.faults[i].kind) +
                      " fault at transfer " + std::to_string(script_.faults[i].at) +
                      " never reached (the board saw " + std::to_string(seq_) + " transfers)");
        }
    }
    for (const auto& name : protocol_.unused_overrides()) {
        violation("scripted " + name + " never reached");
    }
}

}  // namespace qv20sim
