/*
 * Turns the JSON text of a script into checked BoardScript values and works out where the boards
 * sit on the bus. load_script hands the file's text to parse_script, and from there for_each_key
 * sends the value under each key to a reader that writes into the object being built. Each reader
 * also gets the value's place, such as "script.boards[0].map", which grows on the way down and
 * names the spot in an error. A refused value throws ScriptError, so the half-built script is
 * dropped. Checking ports is a separate step after parsing, because board_ports also needs the
 * number of boards in the run.
 */
#include "tools/qv20-sim/script.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json_read.h"

namespace qv20sim {

namespace {

using nlohmann::json;

// Being noreturn lets a value-returning reader such as mode_of end with a call to this and no
// return after it.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ScriptError(where + ": " + what);
}

// The limit `max` is inclusive. Callers pass one that fits their target type, which is what keeps
// their narrowing casts from dropping bits.
uint64_t unsigned_value(const json& v, const std::string& where, uint64_t max) {
    // The type test comes first, so a string, a fraction or a negative number gets this
    // ScriptError and not the JSON library's own exception from get().
    if (!v.is_number_unsigned() || v.get<uint64_t>() > max) {
        fail(where, "expected an unsigned integer up to " + std::to_string(max));
    }
    return v.get<uint64_t>();
}

uint32_t word(const json& v, const std::string& where) {
    return static_cast<uint32_t>(unsigned_value(v, where, 0xFFFFFFFFu));
}

uint64_t index_key(const std::string& key, const std::string& where) {
    // Nine digits give at most 999999999, so stoull cannot overflow and the index also fits the
    // uint32_t that word_table_into casts it to. Leading zeros pass: "03" and "3" both mean index
    // 3.
    if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos || key.size() > 9) {
        fail(where, "key \"" + key + "\" is not a decimal index");
    }
    return std::stoull(key);
}

using Reader = std::function<void(const json&, const std::string&)>;

// The place of `key` inside the object at `where`: "script.boards[0].map".
std::string place_of(const std::string& where, const std::string& key) {
    // Called with "script.boards[0]" and "map" this gives "script.boards[0].map". key_of undoes
    // the last step, so the two must agree on the dot as separator.
    std::string place = where;
    place += '.';
    place += key;
    return place;
}

// The key a reader reads: the last step of its place in the script.
std::string key_of(const std::string& where) {
    // For "script.boards[0].status_word" this is "status_word", the name under which the override
    // is later reported as reached or not.
    return where.substr(where.rfind('.') + 1);
}

// Reads an override of `b` with `read`, named by its key.
template <class T, class Read>
Reader override_into(BoardScript& b, Override<T>& slot, Read read) {
    // The reader keeps references to the board and its slot, so it must run while that board is
    // alive; board_of builds and uses its readers within one call. `read` must return exactly the
    // slot's type T, since script() deduces T from both the slot and the value.
    return [&b, &slot, read](const json& x, const std::string& w) {
        b.script(slot, read(x, w), key_of(w));
    };
}

// Reads `{"index": word}` into overrides of `b` named "KEY.INDEX".
Reader word_table_into(BoardScript& b, OverrideTable<uint32_t>& table) {
    return [&b, &table](const json& v, const std::string& where) {
        if (!v.is_object()) {
            fail(where, "expected an object of index -> word");
        }
        for (const auto& [key, value] : v.items()) {
            const auto index = static_cast<uint32_t>(index_key(key, where));
            // Indexing the table creates the slot on first use. The name is built from the number
            // and not from the key's text, so "03" under chunk_words is also recorded as
            // "chunk_words.3".
            b.script(table[index], word(value, place_of(where, key)),
                     key_of(where) + "." + std::to_string(index));
        }
    };
}

std::vector<uint32_t> word_list(const json& v, const std::string& where) {
    if (!v.is_array() || v.empty()) {
        fail(where, "expected a non-empty array of words");
    }
    std::vector<uint32_t> words;
    for (const auto& item : v) {
        words.push_back(word(item, where));
    }
    return words;
}

std::vector<uint8_t> hex_bytes(const json& v, const std::string& where) {
    if (!v.is_string()) {
        fail(where, "expected a hex string");
    }
    const std::string text = v.get<std::string>();
    // Checking the digits first matters because stoul would otherwise skip blanks and accept a
    // sign. "0aFF" becomes the two bytes 0x0A and 0xFF; an empty string passes and gives no bytes.
    if (text.size() % 2 != 0 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        fail(where, "expected an even number of hex digits");
    }
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A script can start a board in two of the three modes: Mode::writer has no name here and is
// refused like an unknown word. A value that is not a string ends in the same error.
Mode mode_of(const json& v, const std::string& where) {
    const std::string name = v.is_string() ? v.get<std::string>() : "";
    if (name == "boot") {
        return Mode::boot;
    }
    if (name == "firmware") {
        return Mode::firmware;
    }
    fail(where, "expected \"boot\" or \"firmware\"");
}

// Bus 1, then one to seven port numbers from 1 to 127: "1-3", "1-1.2".
std::string port_of(const json& v, const std::string& where) {
    static const std::regex form(R"(1-[1-9][0-9]{0,2}(\.[1-9][0-9]{0,2}){0,6})");
    std::string text = v.is_string() ? v.get<std::string>() : "";
    // The pattern fixes the shape but lets through up to three digits, so "1-200" matches it; the
    // loop below then refuses 200 as above 127.
    bool fits = std::regex_match(text, form);
    // Dropping the leading "1-" leaves the port numbers split by dots: "1-1.2" is read as 1, then
    // 2. Text that failed the pattern does not reach stoul, which could throw on it.
    std::istringstream numbers(fits ? text.substr(2) : "");
    for (std::string number; fits && std::getline(numbers, number, '.');) {
        fits = std::stoul(number) <= 127;
    }
    if (!fits) {
        fail(where, "expected a port on bus 1 such as \"1-3\" or \"1-1.2\" (ports 1 to 127)");
    }
    return text;
}

FaultKind fault_kind_of(const json& v, const std::string& where) {
    static const std::map<std::string, FaultKind> kinds = {{"silence", FaultKind::silence},
                                                           {"stall", FaultKind::stall},
                                                           {"disconnect", FaultKind::disconnect},
                                                           {"short", FaultKind::short_transfer}};
    // A value that is not a string takes the same path as an unknown name, without calling get()
    // on it.
    const auto it = v.is_string() ? kinds.find(v.get<std::string>()) : kinds.end();
    if (it == kinds.end()) {
        fail(where, "expected \"silence\", \"stall\", \"disconnect\" or \"short\"");
    }
    return it->second;
}

// Every object of the script is read through this, so that an unknown key is an error.
void for_each_key(const json& object, const std::string& where,
                  const std::map<std::string, Reader>& readers) {
    // Readers run in the order in which the object yields its keys, not in the order of the table,
    // so no reader may depend on another having run. A key that is absent is no error here and
    // leaves its default; callers that require a key check for it afterwards.
    if (!object.is_object()) {
        fail(where, "expected an object");
    }
    for (const auto& [key, value] : object.items()) {
        const auto it = readers.find(key);
        if (it == readers.end()) {
            fail(where, "unknown key \"" + key + "\"");
        }
        it->second(value, place_of(where, key));
    }
}

MapScript map_of(const json& v, const std::string& where) {
    MapScript map;
    for_each_key(v, where,
                 {{"fill",
                   [&](const json& x, const std::string& w) {
                       map.fill = static_cast<uint8_t>(unsigned_value(x, w, 255));
                   }},
                  {"cells",
                   [&](const json& x, const std::string& w) {
                       if (!x.is_object()) {
                           fail(w, "expected an object of cell index -> byte");
                       }
                       for (const auto& [key, value] : x.items()) {
                           map.cells[index_key(key, w)] =
                               static_cast<uint8_t>(unsigned_value(value, place_of(w, key), 255));
                       }
                   }},
                  {"length", [&](const json& x, const std::string& w) {
                       // The length is stored apart from the cells and stays unset when the key is
                       // absent, so a scripted 0 can be told from no length at all.
                       map.length = unsigned_value(x, w, 512);
                   }}});
    return map;
}

std::vector<Fault> faults_of(const json& v, const std::string& where) {
    if (!v.is_array()) {
        fail(where, "expected an array");
    }
    std::vector<Fault> faults;
    for (std::size_t i = 0; i < v.size(); ++i) {
        Fault fault;
        // The flags are needed because a Fault starts out with usable defaults: without them, a
        // forgotten "kind" would quietly become silence.
        bool has_at = false;
        bool has_kind = false;
        const std::string w = where + "[" + std::to_string(i) + "]";
        for_each_key(v[i], w,
                     {{"at",
                       [&](const json& x, const std::string& ww) {
                           fault.at = unsigned_value(x, ww, UINT32_MAX);
                           // Transfers count from 1, so an "at" of 0 is treated as missing and
                           // ends in the error below.
                           has_at = fault.at > 0;
                       }},
                      {"kind", [&](const json& x, const std::string& ww) {
                           fault.kind = fault_kind_of(x, ww);
                           has_kind = true;
                       }}});
        if (!has_at || !has_kind) {
            fail(w, "a fault needs \"at\" (from 1) and \"kind\"");
        }
        faults.push_back(fault);
    }
    return faults;
}

// In time order, and the board's state changes at each: plugged in, pulled out, in again.
std::vector<PlugEvent> plug_of(const json& v, const std::string& where) {
    // An empty array is refused; a board that is on the bus from the start is written by leaving
    // the key out.
    if (!v.is_array() || v.empty()) {
        fail(where, "expected an array of {\"at_ms\": N} and {\"at_ms\": N, \"out\": true}");
    }
    std::vector<PlugEvent> events;
    for (std::size_t i = 0; i < v.size(); ++i) {
        PlugEvent event;
        bool has_at = false;
        const std::string w = where + "[" + std::to_string(i) + "]";
        for_each_key(v[i], w,
                     {{"at_ms",
                       [&](const json& x, const std::string& ww) {
                           event.at_ms = static_cast<uint32_t>(unsigned_value(x, ww, 3600000));
                           has_at = true;
                       }},
                      {"out", [&](const json& x, const std::string& ww) {
                           if (!x.is_boolean()) {
                               fail(ww, "expected true or false");
                           }
                           event.out = x.get<bool>();
                       }}});
        if (!has_at) {
            fail(w, "a plug event needs \"at_ms\"");
        }
        // Equal times pass, so a board may be pulled out and plugged in at the same millisecond,
        // in the order written.
        if (!events.empty() && event.at_ms < events.back().at_ms) {
            fail(w, "earlier than the event before it");
        }
        // The first event may go either way; from then on the directions must alternate. In at 0,
        // out at 500, in at 1500 passes, while in at 0, in at 500 fails as plugged in twice.
        if (!events.empty() && event.out == events.back().out) {
            fail(w, event.out ? "pulled out twice" : "plugged in twice");
        }
        events.push_back(event);
    }
    return events;
}

// Printable ASCII, as a string descriptor of at most 126 UTF-16 characters carries it.
std::string serial_of(const json& v, const std::string& where) {
    std::string text = v.is_string() ? v.get<std::string>() : std::string();
    // Bytes of 0x80 and above fail the range test whether char is signed or not. With ASCII alone
    // left, the byte count equals the count of UTF-16 characters, which makes 126 the right limit
    // for size().
    if (text.empty() || text.size() > 126 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        fail(where, "expected 1 to 126 printable ASCII characters");
    }
    return text;
}

BoardScript board_of(const json& v, const std::string& where) {
    BoardScript b;
    auto word_into = [&b](Override<uint32_t>& slot) { return override_into(b, slot, word); };
    // Delays are plain settings and not overrides: they are not entered in b.overrides, so a run
    // need not reach them. The inner lambda refers to the board's field itself, which outlives the
    // call to ms_into.
    auto ms_into = [](uint32_t& slot) {
        return [&slot](const json& x, const std::string& w) {
            slot = static_cast<uint32_t>(unsigned_value(x, w, 600000));
        };
    };
    for_each_key(
        v, where,
        {{"mode", [&](const json& x, const std::string& w) { b.mode = mode_of(x, w); }},
         {"port", [&](const json& x, const std::string& w) { b.port = port_of(x, w); }},
         {"reply_delay_ms", ms_into(b.reply_delay_ms)},
         {"init_length_word", word_into(b.init_length_word)},
         {"init_ack_word", word_into(b.init_ack_word)},
         {"chunk_words", word_table_into(b, b.chunk_words)},
         {"command_ack_words", word_table_into(b, b.command_ack_words)},
         {"status_word", word_into(b.status_word)},
         {"progress", override_into(b, b.progress, word_list)},
         {"progress_interval_ms", ms_into(b.progress_interval_ms)},
         {"map", override_into(b, b.map, map_of)},
         {"info_reply", override_into(b, b.info_reply, hex_bytes)},
         {"info_close_word", word_into(b.info_close_word)},
         {"info_close_delay_ms", ms_into(b.info_close_delay_ms)},
         {"reenumerate_delay_ms",
          [&](const json& x, const std::string& w) {
              // Null has to empty the optional explicitly, because it already holds the default
              // delay, which an absent key leaves in place.
              if (x.is_null()) {
                  b.reenumerate_delay_ms.reset();
              } else {
                  b.reenumerate_delay_ms = static_cast<uint32_t>(unsigned_value(x, w, 600000));
              }
          }},
         {"faults", [&](const json& x, const std::string& w) { b.faults = faults_of(x, w); }},
         {"serial", [&](const json& x, const std::string& w) { b.serial = serial_of(x, w); }},
         {"plug", [&](const json& x, const std::string& w) { b.plug = plug_of(x, w); }},
         {"busy", [&](const json& x, const std::string& w) {
              if (!x.is_boolean()) {
                  fail(w, "expected true or false");
              }
              b.busy = x.get<bool>();
          }}});
    return b;
}

}  // namespace

Script parse_script(const std::string& json_text) {
    json doc;
    try {
        doc = qv20::read_json(json_text, qv20::BeyondDouble::refused);
    } catch (const qv20::JsonError& e) {
        // Rethrown as ScriptError so that run_session needs one handler for broken JSON and for
        // refused values alike.
        throw ScriptError(std::string("not valid JSON: ") + e.what());
    }
    Script script;
    for_each_key(doc, "script", {{"boards", [&](const json& x, const std::string& w) {
                                      if (!x.is_array()) {
                                          fail(w, "expected an array of board objects");
                                      }
                                      for (std::size_t i = 0; i < x.size(); ++i) {
                                          // The index becomes part of the place, so errors inside
                                          // the second board start with "script.boards[1]". An
                                          // empty object is a valid entry and gives a board with
                                          // the defaults.
                                          script.boards.push_back(
                                              board_of(x[i], w + "[" + std::to_string(i) + "]"));
                                      }
                                  }}});
    return script;
}

std::vector<std::string> board_ports(const Script& script, int board_count) {
    // The larger number wins: boards beyond the script get default ports, and scripted boards
    // beyond board_count still count.
    const std::size_t count =
        std::max<std::size_t>(static_cast<std::size_t>(board_count), script.boards.size());
    std::vector<std::string> ports;
    for (std::size_t k = 0; k < count; ++k) {
        // A scripted port does not shift the defaults of other boards. With three boards and "1-2"
        // scripted for the first, the list is "1-2", "1-2", "1-3", and the second board is refused
        // below as a duplicate.
        const bool scripted = k < script.boards.size() && script.boards[k].port;
        ports.push_back(scripted ? *script.boards[k].port : "1-" + std::to_string(k + 1));
    }
    // Hubs are collected from the complete list before any board is checked, so a clash is found
    // whichever board comes first. "1-1.2" needs a hub at "1-1", so another board at "1-1" is
    // refused.
    const std::vector<std::string> hubs = hub_ports(ports);
    std::set<std::string> taken;
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const std::string where = "script.boards[" + std::to_string(k) + "].port";
        if (!taken.insert(ports[k]).second) {
            fail(where, "two boards at " + ports[k]);
        }
        if (std::find(hubs.begin(), hubs.end(), ports[k]) != hubs.end()) {
            fail(where, "a hub of another board sits at " + ports[k]);
        }
    }
    return ports;
}

std::vector<std::string> hub_ports(const std::vector<std::string>& ports) {
    std::set<std::string> hubs;
    for (const auto& port : ports) {
        // Each dot ends the port of one hub on the way: "1-1.2.3" adds "1-1" and then "1-1.2", but
        // not itself. A port without a dot adds nothing, and the set merges hubs that several
        // boards share.
        for (auto dot = port.find('.'); dot != std::string::npos; dot = port.find('.', dot + 1)) {
            hubs.insert(port.substr(0, dot));
        }
    }
    // A parent's port is a prefix of its children's, so it sorts before them.
    return {hubs.begin(), hubs.end()};
}

Script load_script(const std::string& path) {
    // Opened in binary so that the parser sees the file's bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScriptError("cannot read script " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_script(text.str());
}

}  // namespace qv20sim
