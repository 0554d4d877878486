#include "engine/info_record.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/json_brief.h"
#include "base/json_read.h"
#include "base/le_bytes.h"
#include "base/output.h"
#include "engine/numtext.h"

namespace qv20 {

namespace {

// Pointer to a DeviceInfo member of type T, so a table row can name a field without holding a
// value.
template <class T>
using Member = T DeviceInfo::*;

// One field of the record: its section's header on a section's first field ("NAND"), its
// printed label (none for the LED fields), the info.json section and key that set it, and the
// member that holds it, whose type is the field's width. A field with a section but no key is
// the section's flag, set to 1 when info.json gives the section.
struct InfoField {
    const char* header;
    const char* label;
    const char* json_section;
    const char* json_key;
    // The alternatives limit a field to 1, 2 or 4 bytes; apply_value's choice of a maximum relies
    // on these three widths.
    std::variant<Member<uint8_t>, Member<uint16_t>, Member<uint32_t>> member;
};

// Every field once, in record order. Encoding, decoding, the printout and info.json all walk
// this one table, so they cannot disagree about the layout.
const InfoField FIELDS[] = {
    {"NAND", "Page per block", "nand", "pageperblk", &DeviceInfo::page_per_blk},
    {nullptr, "Page size", nullptr, nullptr, &DeviceInfo::page_size},
    {nullptr, "Block per flash", "nand", "blkcnt", &DeviceInfo::blk_cnt},
    {nullptr, "Bad block count", nullptr, nullptr, &DeviceInfo::bad_clk_cnt},
    {nullptr, "Spare size", nullptr, nullptr, &DeviceInfo::oob_size},
    {nullptr, "Is uer config", "nand", nullptr, &DeviceInfo::usr_cfg0},
    {"SPI NOR", "ID", nullptr, nullptr, &DeviceInfo::spi_id},
    {nullptr, "Is uer config", "spinor", nullptr, &DeviceInfo::usr_cfg1},
    {nullptr, "Quad read cmd", "spinor", "quadread", &DeviceInfo::quad_cmd},
    {nullptr, "Read sts cmd", "spinor", "readsts", &DeviceInfo::read_sts_cmd},
    {nullptr, "Write sts cmd", "spinor", "writests", &DeviceInfo::write_sts_cmd},
    {nullptr, "Sts value", "spinor", "stsvalue", &DeviceInfo::sts_val},
    {nullptr, "Dummy byte", "spinor", "dummy", &DeviceInfo::dummy_byte},
    {"eMMC", "Block", nullptr, nullptr, &DeviceInfo::blk},
    {nullptr, "Reserved", nullptr, nullptr, &DeviceInfo::rsv},
    {"SPI NAND", "Is uer config", "spinand", nullptr, &DeviceInfo::use_cfg2},
    {nullptr, "ID", nullptr, nullptr, &DeviceInfo::snand_id},
    {nullptr, "Page size", "spinand", "pagesize", &DeviceInfo::snand_page_size},
    {nullptr, "Spare size", "spinand", "sparearea", &DeviceInfo::snand_oob},
    {nullptr, "Quad read cmd", "spinand", "quadread", &DeviceInfo::snand_quad_cmd},
    {nullptr, "Read sts cmd", "spinand", "readsts", &DeviceInfo::snand_read_sts_cmd},
    {nullptr, "Write sts cmd", "spinand", "writests", &DeviceInfo::snand_write_sts_cmd},
    {nullptr, "Sts value", "spinand", "stsvalue", &DeviceInfo::snand_sts_val},
    {nullptr, "Dummy byte", "spinand", "dummy", &DeviceInfo::snand_dummy_byte},
    {nullptr, "Block per flash", "spinand", "blkcnt", &DeviceInfo::snand_blk_cnt},
    {nullptr, "Page per block", "spinand", "pageperblk", &DeviceInfo::snand_page_per_blk},
    {nullptr, nullptr, "led", "port", &DeviceInfo::led_port},
    {nullptr, nullptr, "led", "bit", &DeviceInfo::led_pin},
    {nullptr, nullptr, "led", "on", &DeviceInfo::led_on},
    {nullptr, nullptr, "led", "off", &DeviceInfo::led_off},
};

// sizeof does not evaluate its operand, so no DeviceInfo is built here; only the member's type
// counts.
std::size_t width_of(const InfoField& field) {
    return std::visit([](auto member) { return sizeof(DeviceInfo{}.*member); }, field.member);
}

uint64_t value_of(const DeviceInfo& info, const InfoField& field) {
    return std::visit([&](auto member) { return uint64_t{info.*member}; }, field.member);
}

// Calls `visit(field, offset)` for every field in record order.
template <class Visit>
void for_each_field(Visit&& visit) {
    // Fields are packed with no padding, whatever the layout of DeviceInfo in memory: a 2-byte
    // field at offset 6 puts the next one at 8. Moving a row in FIELDS therefore moves bytes in
    // the record.
    std::size_t offset = 0;
    for (const InfoField& field : FIELDS) {
        visit(field, offset);
        offset += width_of(field);
    }
}

// A null `a` matches nothing, which keeps rows that lack a section or a key from matching one in
// info.json.
bool same(const char* a, const std::string& b) {
    return a != nullptr && b == a;
}

// Needs both a section and a key, since a null pointer cannot be joined to a string; apply_section
// gets here only with a row whose two names matched.
std::string key_text(const InfoField& field) {
    return std::string("info.json key \"") + field.json_section + "\" / \"" + field.json_key + "\"";
}

void apply_value(std::vector<uint8_t>& record, const InfoField& field, std::size_t offset,
                 const nlohmann::json& value) {
    if (!value.is_string()) {
        throw std::runtime_error(key_text(field) + " must be a string holding a number, not " +
                                 json_brief(value));
    }
    const std::size_t width = width_of(field);
    // The limit follows the width, so a 2-byte field refuses 65536 instead of storing its low
    // bytes as 0.
    const uint64_t max = width == 4 ? MAX_U32 : width == 2 ? MAX_U16 : MAX_U8;
    const auto& text = value.get_ref<const std::string&>();
    put_le_at(record, offset, parse_prefixed(text, max, "for " + key_text(field)), width);
}

void apply_section(std::vector<uint8_t>& record, const std::string& name,
                   const nlohmann::json& body) {
    if (!body.is_object()) {
        throw std::runtime_error("info.json section \"" + name + "\" must be an object, not " +
                                 json_brief(body));
    }
    // The flag is set by the section's presence alone: an empty "nand" object still puts 1 in its
    // keyless row. "led" has no such row, so this pass sets nothing for it.
    for_each_field([&](const InfoField& field, std::size_t offset) {
        if (same(field.json_section, name) && field.json_key == nullptr) {
            put_le_at(record, offset, 1, width_of(field));
        }
    });
    for (const auto& item : body.items()) {
        for_each_field([&](const InfoField& field, std::size_t offset) {
            // Both names must match because sections share keys: "blkcnt" is in "nand" and in
            // "spinand". A key that no row has is passed over.
            if (same(field.json_section, name) && same(field.json_key, item.key())) {
                apply_value(record, field, offset, item.value());
            }
        });
    }
}

bool is_section(const std::string& name) {
    for (const InfoField& field : FIELDS) {
        if (same(field.json_section, name)) {
            return true;
        }
    }
    return false;
}

nlohmann::json load_info_json(const std::string& path, out::LinePrinter& lines) {
    std::string text;
    try {
        text = read_text_file(path, input::INFO_JSON);
    } catch (const std::system_error& e) {
        lines.print("Open info.json failed");
        throw ExitRequest(std::string(e.what()));
    }
    try {
        return read_json(text);
    } catch (const JsonError& e) {
        // Not JSON, or nested deeper than any info.json needs.
        lines.print("info.json parsing error");
        throw ExitRequest(std::string(e.what()));
    }
}

}  // namespace

std::vector<uint8_t> encode_info(const DeviceInfo& info) {
    // Starts as zeros. INFO_RECORD_SIZE must cover the summed widths of FIELDS, so a new row needs
    // the size checked with it.
    std::vector<uint8_t> record(INFO_RECORD_SIZE);
    for_each_field([&](const InfoField& field, std::size_t offset) {
        put_le_at(record, offset, value_of(info, field), width_of(field));
    });
    return record;
}

DeviceInfo decode_info(const std::vector<uint8_t>& record) {
    // The exact size is required first, because the reads below take pointers at offsets that come
    // from the table, not from the reply's length.
    if (record.size() != INFO_RECORD_SIZE) {
        throw std::runtime_error("device info reply has " + std::to_string(record.size()) +
                                 " bytes, expected " + std::to_string(INFO_RECORD_SIZE));
    }
    DeviceInfo info;
    for_each_field([&](const InfoField& field, std::size_t offset) {
        // The lambda is compiled once per member type, so Field is the field's own type and the
        // cast back to it matches the number of bytes read.
        std::visit(
            [&](auto member) {
                using Field = std::remove_reference_t<decltype(info.*member)>;
                info.*member = static_cast<Field>(
                    get_le(record.data() + offset, sizeof(Field), sizeof(Field)));
            },
            field.member);
    });
    return info;
}

std::vector<uint8_t> default_info_request() {
    return encode_info(DeviceInfo{});
}

void apply_info_json(std::vector<uint8_t>& record, const std::string& path,
                     out::LinePrinter& lines) {
    if (record.size() != INFO_RECORD_SIZE) {
        throw std::invalid_argument("device info request must have " +
                                    std::to_string(INFO_RECORD_SIZE) + " bytes");
    }
    const auto doc = load_info_json(path, lines);
    if (!doc.is_object()) {
        throw std::runtime_error("info.json must hold a JSON object, not " + json_brief(doc));
    }
    for (const auto& [key, body] : doc.items()) {
        if (is_section(key)) {
            apply_section(record, key, body);
        }
    }
}

void for_each_info_line(
    const DeviceInfo& info,
    const std::function<void(const std::string& section, const std::string& label, uint64_t value)>&
        visit) {
    // Carried from row to row, since only a section's first field has a header. The visitor needs
    // it because labels such as "Page size" appear in more than one section.
    std::string section;
    for (const InfoField& field : FIELDS) {
        if (field.header != nullptr) {
            section = field.header;
        }
        if (field.label != nullptr) {
            visit(section, field.label, value_of(info, field));
        }
    }
}

std::string format_info(const DeviceInfo& info) {
    std::string text = "\n";
    for (const InfoField& field : FIELDS) {
        if (field.header != nullptr) {
            text += std::string("==== ") + field.header + " ====\n";
        }
        // The LED fields have no label and so stay out of the text, though they are part of the
        // record.
        if (field.label != nullptr) {
            text += std::string(field.label) + ": " + std::to_string(value_of(info, field)) + "\n";
        }
    }
    text += "\n";
    return text;
}

}  // namespace qv20
