#include "engine/info_record.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/json_brief.h"
#include "base/json_read.h"
#include "base/le_bytes.h"
#include "base/output.h"
#include "engine/numtext.h"

namespace qv20 {

namespace {

// Every field once, in record order, with its section header (on a section's first field) and
// its printed label (none for the LED fields). Encoding, decoding and the printout all walk
// this one list, so the three cannot disagree about the layout.
template <class Info, class Visit>
void for_each_field(Info& i, Visit&& f) {
    f("==== NAND ====", "Page per block: ", i.page_per_blk);
    f(nullptr, "Page size: ", i.page_size);
    f(nullptr, "Block per flash: ", i.blk_cnt);
    f(nullptr, "Bad block count: ", i.bad_clk_cnt);
    f(nullptr, "Spare size: ", i.oob_size);
    f(nullptr, "Is uer config: ", i.usr_cfg0);
    f("==== SPI NOR ====", "ID: ", i.spi_id);
    f(nullptr, "Is uer config: ", i.usr_cfg1);
    f(nullptr, "Quad read cmd: ", i.quad_cmd);
    f(nullptr, "Read sts cmd: ", i.read_sts_cmd);
    f(nullptr, "Write sts cmd: ", i.write_sts_cmd);
    f(nullptr, "Sts value: ", i.sts_val);
    f(nullptr, "Dummy byte: ", i.dummy_byte);
    f("==== eMMC ====", "Block: ", i.blk);
    f(nullptr, "Reserved: ", i.rsv);
    f("==== SPI NAND ====", "Is uer config: ", i.use_cfg2);
    f(nullptr, "ID: ", i.snand_id);
    f(nullptr, "Page size: ", i.snand_page_size);
    f(nullptr, "Spare size: ", i.snand_oob);
    f(nullptr, "Quad read cmd: ", i.snand_quad_cmd);
    f(nullptr, "Read sts cmd: ", i.snand_read_sts_cmd);
    f(nullptr, "Write sts cmd: ", i.snand_write_sts_cmd);
    f(nullptr, "Sts value: ", i.snand_sts_val);
    f(nullptr, "Dummy byte: ", i.snand_dummy_byte);
    f(nullptr, "Block per flash: ", i.snand_blk_cnt);
    f(nullptr, "Page per block: ", i.snand_page_per_blk);
    f(nullptr, nullptr, i.led_port);
    f(nullptr, nullptr, i.led_pin);
    f(nullptr, nullptr, i.led_on);
    f(nullptr, nullptr, i.led_off);
}

// One key of info.json and the bytes it fills.
struct JsonField {
    const char* key;
    std::size_t offset;
    std::size_t width;
};

struct JsonSection {
    const char* name;
    long flag_offset;  // u32 set to 1 when the section is present; -1 for none
    std::vector<JsonField> fields;
};

const std::vector<JsonSection>& json_sections() {
    static const std::vector<JsonSection> sections = {
        {"led", -1, {{"port", 76, 1}, {"bit", 77, 1}, {"on", 78, 1}, {"off", 79, 1}}},
        {"spinand",
         48,
         {{"pagesize", 56, 2},
          {"sparearea", 58, 2},
          {"quadread", 60, 1},
          {"readsts", 61, 1},
          {"writests", 62, 1},
          {"stsvalue", 63, 1},
          {"dummy", 64, 4},
          {"blkcnt", 68, 4},
          {"pageperblk", 72, 4}}},
        {"spinor",
         28,
         {{"quadread", 32, 1},
          {"readsts", 33, 1},
          {"writests", 34, 1},
          {"stsvalue", 35, 1},
          {"dummy", 36, 4}}},
        {"nand", 20, {{"blkcnt", 8, 4}, {"pageperblk", 0, 4}}},
    };
    return sections;
}

std::string key_text(const JsonSection& section, const JsonField& field) {
    return std::string("info.json key \"") + section.name + "\" / \"" + field.key + "\"";
}

void apply_value(std::vector<uint8_t>& record, const JsonSection& section, const JsonField& field,
                 const nlohmann::json& value) {
    if (!value.is_string()) {
        throw std::runtime_error(key_text(section, field) +
                                 " must be a string holding a number, not " + json_brief(value));
    }
    const uint64_t max = field.width == 4 ? MAX_U32 : field.width == 2 ? MAX_U16 : MAX_U8;
    const auto& text = value.get_ref<const std::string&>();
    put_le_at(record, field.offset, parse_prefixed(text, max, "for " + key_text(section, field)),
              field.width);
}

void apply_section(std::vector<uint8_t>& record, const JsonSection& section,
                   const nlohmann::json& body) {
    if (!body.is_object()) {
        throw std::runtime_error(std::string("info.json section \"") + section.name +
                                 "\" must be an object, not " + json_brief(body));
    }
    if (section.flag_offset >= 0) {
        put_le_at(record, static_cast<std::size_t>(section.flag_offset), 1, 4);
    }
    for (const auto& [key, value] : body.items()) {
        for (const auto& field : section.fields) {
            if (key == field.key) {
                apply_value(record, section, field, value);
            }
        }
    }
}

nlohmann::json load_info_json(const std::string& path) {
    std::string text;
    try {
        text = read_text_file(path, input::INFO_JSON);
    } catch (const std::system_error& e) {
        out::print("Open info.json failed");
        throw ExitRequest(std::string(e.what()));
    }
    try {
        return read_json(text);
    } catch (const JsonError& e) {
        // Not JSON, or nested deeper than any info.json needs.
        out::print("info.json parsing error");
        throw ExitRequest(std::string(e.what()));
    }
}

}  // namespace

std::vector<uint8_t> encode_info(const DeviceInfo& info) {
    std::vector<uint8_t> record(INFO_RECORD_SIZE);
    std::size_t offset = 0;
    for_each_field(info, [&](const char*, const char*, const auto& value) {
        put_le_at(record, offset, value, sizeof value);
        offset += sizeof value;
    });
    return record;
}

DeviceInfo decode_info(const std::vector<uint8_t>& record) {
    if (record.size() != INFO_RECORD_SIZE) {
        throw std::runtime_error("device info reply has " + std::to_string(record.size()) +
                                 " bytes, expected " + std::to_string(INFO_RECORD_SIZE));
    }
    DeviceInfo info;
    std::size_t offset = 0;
    for_each_field(info, [&](const char*, const char*, auto& value) {
        const uint64_t v = get_le(record.data() + offset, sizeof value, sizeof value);
        value = static_cast<std::remove_reference_t<decltype(value)>>(v);
        offset += sizeof value;
    });
    return info;
}

std::vector<uint8_t> default_info_request() {
    std::vector<uint8_t> record(INFO_RECORD_SIZE, 0);
    put_le_at(record, 76, 9, 1);
    put_le_at(record, 77, 15, 1);
    put_le_at(record, 78, 0, 1);
    put_le_at(record, 79, 1, 1);
    return record;
}

void apply_info_json(std::vector<uint8_t>& record, const std::string& path) {
    if (record.size() != INFO_RECORD_SIZE) {
        throw std::invalid_argument("device info request must have 80 bytes");
    }
    const auto doc = load_info_json(path);
    if (!doc.is_object()) {
        throw std::runtime_error("info.json must hold a JSON object, not " + json_brief(doc));
    }
    for (const auto& [key, body] : doc.items()) {
        for (const auto& section : json_sections()) {
            if (key == section.name) {
                apply_section(record, section, body);
            }
        }
    }
}

void for_each_info_line(
    const DeviceInfo& info,
    const std::function<void(const std::string& section, const std::string& label, uint64_t value)>&
        visit) {
    std::string section;
    for_each_field(info, [&](const char* header, const char* label, const auto& value) {
        if (header != nullptr) {
            // "==== SPI NOR ====" names the section "SPI NOR".
            const std::string text = header;
            section = text.substr(5, text.size() - 10);
        }
        if (label != nullptr) {
            const std::string text = label;
            visit(section, text.substr(0, text.size() - 2), uint64_t{value});
        }
    });
}

std::string format_info(const DeviceInfo& info) {
    std::string text = "\n";
    for_each_field(info, [&](const char* header, const char* label, const auto& value) {
        if (header != nullptr) {
            text += header;
            text += "\n";
        }
        if (label != nullptr) {
            text += label;
            text += std::to_string(uint64_t{value});
            text += "\n";
        }
    });
    text += "\n";
    return text;
}

}  // namespace qv20
