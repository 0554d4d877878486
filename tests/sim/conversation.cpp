/*
 * Turns each text step into calls on the Board and each outcome into a line of text, so that a
 * test can compare a whole conversation as a list of strings. Results reach note() in two ways: at
 * once from the call that step() makes, or later from the poll that run() makes after every step.
 * Both add to one list, and the clock moves only on "t" steps. Host faults are not among these
 * lines; they are read back from the log.
 */
#include "tests/sim/conversation.h"

#include <sstream>

#include "tools/qv20-sim/wire.h"

namespace qv20sim::testing {

namespace {

// Takes two digits per byte. An odd last digit is dropped, and an empty text gives no bytes.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

std::string words(std::initializer_list<uint32_t> values) {
    std::string text;
    for (uint32_t v : values) {
        const auto bytes = le_word(v);
        text += to_hex(bytes.data(), bytes.size());
    }
    return text;
}

std::string filled(std::size_t count, uint8_t byte) {
    const std::vector<uint8_t> bytes(count, byte);
    return to_hex(bytes.data(), bytes.size());
}

Conversation::Conversation(const std::string& script_json) {
    const Script script = parse_script(script_json);
    script_ = script.boards.empty() ? BoardScript{} : script.boards.front();
    board_ = std::make_unique<Board>(0, "1-1", script_, log_);
}

// The list grows over the life of the object, so a second run() returns the lines of the first one
// again, followed by its own.
std::vector<std::string> Conversation::run(const std::vector<std::string>& steps) {
    for (const auto& line : steps) {
        step(line);
        for (const auto& done : board_->poll(now_)) {
            note(done);
        }
    }
    return seen_;
}

void Conversation::note(const Completion& done) {
    switch (done.result) {
        case Result::ok:
            // A successful command or OUT brings no data and leaves no line.
            if (!done.data.empty()) {
                seen_.push_back("in " + to_hex(done.data.data(), done.data.size()));
            }
            break;
        case Result::short_transfer:
            seen_.push_back("short " + to_hex(done.data.data(), done.data.size()));
            break;
        case Result::stall:
            seen_.push_back("stall");
            break;
        case Result::nodev:
            seen_.push_back("nodev");
            break;
        case Result::timeout:
            seen_.push_back("timeout");
            break;
    }
}

void Conversation::step(const std::string& line) {
    std::istringstream in(line);
    char kind = 0;
    in >> kind;
    std::string arg;
    in >> arg;
    std::optional<Completion> done;
    if (kind == 'a' || kind == 'w') {
        // The cast keeps the low 16 bits, so 70000 bytes are announced as 4464.
        const uint16_t length = kind == 'a' ? static_cast<uint16_t>(std::stoul(arg))
                                            : static_cast<uint16_t>(arg.size() / 2);
        done = board_->control({0x40, 0xA0, 0x12, length, 0}, now_).done;
        // A failed announcement ends a "w" step here, before its data is sent.
        if (done && done->result != Result::ok) {
            note(*done);
            return;
        }
    }
    if (kind == 'o' || kind == 'w') {
        done = board_->bulk_out(0x01, unhex(arg), now_).done;
    } else if (kind == 'c') {
        unsigned value = 0, index = 0;
        in >> value >> index;
        done = board_
                   ->control({0x40, static_cast<uint8_t>(std::stoul(arg, nullptr, 16)),
                              static_cast<uint16_t>(value), static_cast<uint16_t>(index), 0},
                             now_)
                   .done;
    } else if (kind == 'i') {
        done = board_->bulk_in(0x81, std::stoul(arg), now_).done;
        // The read stays open; a later poll adds its answer.
        if (!done) {
            seen_.push_back("pending");
        }
    } else if (kind == 't') {
        now_ += std::stoul(arg);
    } else if (kind == 'x') {
        if (board_->discard(std::stoull(arg))) {
            seen_.push_back("timeout");
        }
    }
    if (done) {
        note(*done);
    }
}

std::vector<std::string> Conversation::violations() const {
    std::vector<std::string> texts;
    for (const auto& r : log_.records()) {
        if (r.value("kind", "") == "violation") {
            texts.push_back(r.value("text", ""));
        }
    }
    return texts;
}

}  // namespace qv20sim::testing
