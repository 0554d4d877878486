// The few fields of a PE file that the loader's messages need: the COFF header's machine, the
// section table (to turn addresses into file offsets) and the import directory's names.

#include "usblink/dll_image.h"

#include <cstddef>

namespace qv20 {
namespace {

constexpr std::size_t COFF_SIZE = 20;
constexpr std::size_t SECTION_SIZE = 40;
constexpr std::size_t IMPORT_SIZE = 20;
constexpr uint16_t PE32 = 0x10B;
constexpr uint16_t PE32_PLUS = 0x20B;

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool has(std::size_t at, std::size_t size) const {
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    uint32_t u16(std::size_t at) const {
        return has(at, 2) ? static_cast<uint32_t>(bytes_[at] | bytes_[at + 1] << 8) : 0;
    }
    uint32_t u32(std::size_t at) const { return has(at, 4) ? u16(at) | u16(at + 2) << 16 : 0; }
    std::string text(std::size_t at) const {
        std::string s;
        while (at < bytes_.size() && bytes_[at] != 0 && s.size() < 260) {
            s += static_cast<char>(bytes_[at++]);
        }
        return s;
    }

  private:
    const std::vector<uint8_t>& bytes_;
};

struct Sections {
    std::size_t table = 0;
    std::size_t count = 0;
};

// The file offset of a relative virtual address, or 0 when no section holds it.
std::size_t file_offset(const Reader& r, const Sections& s, uint32_t rva) {
    for (std::size_t i = 0; i < s.count; ++i) {
        const std::size_t at = s.table + i * SECTION_SIZE;
        const uint32_t size = r.u32(at + 8);
        const uint32_t address = r.u32(at + 12);
        const uint32_t raw = r.u32(at + 20);
        if (rva >= address && rva - address < size) {
            return raw + (rva - address);
        }
    }
    return 0;
}

std::vector<std::string> imports_of(const Reader& r, const Sections& s, uint32_t directory) {
    std::vector<std::string> names;
    std::size_t at = directory == 0 ? 0 : file_offset(r, s, directory);
    for (; at != 0 && r.has(at, IMPORT_SIZE) && names.size() < 256; at += IMPORT_SIZE) {
        const uint32_t name = r.u32(at + 12);
        if (name == 0) {
            break;
        }
        const std::size_t name_at = file_offset(r, s, name);
        if (name_at != 0) {
            names.push_back(r.text(name_at));
        }
    }
    return names;
}

}  // namespace

std::optional<DllImage> read_dll_image(const std::vector<uint8_t>& bytes) {
    const Reader r(bytes);
    if (!r.has(0, 0x40) || bytes[0] != 'M' || bytes[1] != 'Z') {
        return std::nullopt;
    }
    const std::size_t pe = r.u32(0x3C);
    if (!r.has(pe, 4 + COFF_SIZE) || r.u32(pe) != 0x00004550) {
        return std::nullopt;
    }
    const std::size_t coff = pe + 4;
    DllImage image;
    image.machine = static_cast<uint16_t>(r.u16(coff));
    const std::size_t optional = coff + COFF_SIZE;
    const uint32_t optional_size = r.u16(coff + 16);
    const Sections sections{optional + optional_size, r.u16(coff + 2)};
    // The import directory is the second entry of the data directories, which start at 96 in
    // a PE32 optional header and at 112 in a PE32+ one.
    const uint32_t magic = r.u16(optional);
    const std::size_t directories = magic == PE32_PLUS ? 112 : magic == PE32 ? 96 : 0;
    if (directories != 0 && directories + 16 <= optional_size) {
        image.imports = imports_of(r, sections, r.u32(optional + directories + 8));
    }
    return image;
}

}  // namespace qv20
