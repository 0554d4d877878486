#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv20sim {

// A writer that leaves the bus is back within about one second: inside the fixed second a
// host waits after the writer load before it lists the boards again.
constexpr uint32_t DEFAULT_REENUMERATE_DELAY_MS = 700;

// A script that cannot be followed is refused before the product starts, so a typo never
// lets a test pass against a board that behaves by default.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Mode { boot, firmware, writer };

enum class FaultKind { silence, stall, disconnect, short_transfer };

struct Fault {
    uint64_t at = 0;  // the board's transfer number, as counted in the log
    FaultKind kind = FaultKind::silence;
};

// The names of the overrides that a board's conversations reached.
using Reached = std::set<std::string>;

// A scripted answer in place of the board's own. Only BoardScript::script() sets one, and it
// names it among the overrides the run must reach; the board reads it only through take(),
// which records that it was reached. A scripted override never taken makes the run exit 125.
template <class T>
class Override {
  public:
    // The scripted value, recorded in `reached`; `fallback` when none is scripted.
    T take(T fallback, Reached& reached) const {
        if (!value_) {
            return fallback;
        }
        reached.insert(name_);
        return *value_;
    }

  private:
    friend struct BoardScript;
    std::optional<T> value_;
    std::string name_;
};

// Overrides by index: of a chunk, of a command.
template <class T>
using OverrideTable = std::map<uint32_t, Override<T>>;

// The override at `index`, taken; `fallback` when the table has none there.
template <class T>
T take_at(const OverrideTable<T>& table, uint32_t index, T fallback, Reached& reached) {
    const auto it = table.find(index);
    return it == table.end() ? fallback : it->second.take(std::move(fallback), reached);
}

// The board plugged in (out false) or pulled out at `at_ms` after the host's start.
struct PlugEvent {
    uint32_t at_ms = 0;
    bool out = false;
};

struct MapScript {
    uint8_t fill = 1;
    std::map<std::size_t, uint8_t> cells;
    std::optional<std::size_t> length;  // shorter than the run's map: a short map is sent
};

struct BoardScript {
    Mode mode = Mode::boot;
    // The board's place on the bus in the kernel's form ("1-3", "1-1.2" behind a hub at 1-1);
    // absent: 1-(k+1) for board k.
    std::optional<std::string> port;
    uint32_t reply_delay_ms = 0;
    Override<uint32_t> init_length_word;
    Override<uint32_t> init_ack_word;
    OverrideTable<uint32_t> chunk_words;
    OverrideTable<uint32_t> command_ack_words;
    Override<uint32_t> status_word;
    Override<std::vector<uint32_t>> progress;
    uint32_t progress_interval_ms = 5;
    Override<MapScript> map;
    Override<std::vector<uint8_t>> info_reply;
    Override<uint32_t> info_close_word;
    uint32_t info_close_delay_ms = 0;
    // Absent: the writer comes back after 700 ms, well inside the one second a host waits
    // after the writer load before it lists the boards again; null: it never comes back.
    std::optional<uint32_t> reenumerate_delay_ms = DEFAULT_REENUMERATE_DELAY_MS;
    std::vector<Fault> faults;
    // The serial number string of the device descriptor; absent: the board has no strings.
    std::optional<std::string> serial;
    // Another program holds the board's interface: selecting a configuration and claiming the
    // interface get EBUSY.
    bool busy = false;
    // When the board is plugged in and pulled out, in time order, each the other's turn; a
    // first plug-in keeps it off the bus until then. Empty: on the bus from the start.
    std::vector<PlugEvent> plug;

    // Every scripted override's name ("status_word", "chunk_words.3"), in the script's order.
    std::vector<std::string> overrides;

    // Scripts `slot` with `value` under `name` and counts it among `overrides`.
    template <class T>
    void script(Override<T>& slot, T value, const std::string& name) {
        slot.value_ = std::move(value);
        slot.name_ = name;
        if (std::find(overrides.begin(), overrides.end(), name) == overrides.end()) {
            overrides.push_back(name);
        }
    }
};

struct Script {
    std::vector<BoardScript> boards;
};

// Throws ScriptError naming the offending key or value.
Script parse_script(const std::string& json_text);
// The ports of every board, scripted or by default, in board order. Two boards at one port, or
// a board where another one's hub sits, raise ScriptError.
std::vector<std::string> board_ports(const Script& script, int board_count);
// The hubs that the boards' ports pass through ("1-1" for "1-1.2"), parents before children.
std::vector<std::string> hub_ports(const std::vector<std::string>& ports);
Script load_script(const std::string& path);

}  // namespace qv20sim
