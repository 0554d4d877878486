// ico_to_png: turns the application icon (a Windows icon with one 8-bit palette picture, as
// gui/resources/make_images.py writes it) into the PNG that Linux desktops look up by name, at
// its own size or enlarged by a whole factor (each pixel a square of SCALE x SCALE), since
// software centres want at least 64x64 pixels. Usage: ico_to_png ICON.ico OUT.png [SCALE]

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le(const Bytes& b, size_t at, int width) {
    if (at + width > b.size()) {
        throw std::runtime_error("icon ends inside its header");
    }
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | b[at + i];
    }
    return v;
}

void put_be32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgba;  // top row first
};

// The icon's picture is a bottom-up bitmap of twice its height: the colour rows, then a 1-bit
// mask whose set bits are the transparent pixels. Rows of both are padded to 4 bytes.
Picture decode_icon(const Bytes& ico) {
    if (le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1 || le(ico, 4, 2) < 1) {
        throw std::runtime_error("not a Windows icon");
    }
    const size_t bmp = le(ico, 6 + 12, 4);
    Picture pic;
    pic.width = le(ico, bmp + 4, 4);
    pic.height = le(ico, bmp + 8, 4) / 2;
    const uint32_t bits = le(ico, bmp + 14, 2);
    const uint32_t compression = le(ico, bmp + 16, 4);
    uint32_t colours = le(ico, bmp + 32, 4);
    if (bits != 8 || compression != 0 || pic.width == 0 || pic.width > 256 || pic.height == 0 ||
        pic.height > 256) {
        throw std::runtime_error("only uncompressed 8-bit icons up to 256x256 are handled");
    }
    colours = colours == 0 ? 256 : colours;
    const size_t palette = bmp + le(ico, bmp, 4);
    const size_t pixels = palette + 4 * colours;
    const size_t row = (pic.width + 3) / 4 * 4;
    const size_t mask_row = (pic.width + 31) / 32 * 4;
    const size_t mask = pixels + row * pic.height;
    if (mask + mask_row * pic.height > ico.size()) {
        throw std::runtime_error("icon ends inside its picture");
    }
    for (uint32_t y = 0; y < pic.height; ++y) {
        const uint32_t src_y = pic.height - 1 - y;
        for (uint32_t x = 0; x < pic.width; ++x) {
            const uint32_t index = ico[pixels + src_y * row + x];
            if (index >= colours) {
                throw std::runtime_error("pixel outside the palette");
            }
            const size_t entry = palette + 4 * index;  // blue, green, red, unused
            const bool clear = (ico[mask + src_y * mask_row + x / 8] >> (7 - x % 8)) & 1;
            pic.rgba.insert(pic.rgba.end(), {ico[entry + 2], ico[entry + 1], ico[entry],
                                             static_cast<uint8_t>(clear ? 0 : 255)});
        }
    }
    return pic;
}

void put_chunk(Bytes& out, const char* kind, const Bytes& body) {
    put_be32(out, static_cast<uint32_t>(body.size()));
    Bytes typed(kind, kind + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Each pixel becomes a square of `factor` pixels a side, so the drawing keeps its crisp edges.
Picture enlarge(const Picture& pic, uint32_t factor) {
    Picture big;
    big.width = pic.width * factor;
    big.height = pic.height * factor;
    big.rgba.reserve(size_t{4} * big.width * big.height);
    for (uint32_t y = 0; y < big.height; ++y) {
        const size_t row = size_t{y / factor} * pic.width;
        for (uint32_t x = 0; x < big.width; ++x) {
            const auto pixel =
                pic.rgba.begin() + static_cast<std::ptrdiff_t>(4 * (row + x / factor));
            big.rgba.insert(big.rgba.end(), pixel, pixel + 4);
        }
    }
    return big;
}

Bytes encode_png(const Picture& pic) {
    Bytes raw;
    const size_t stride = 4 * pic.width;
    for (uint32_t y = 0; y < pic.height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pic.rgba.begin() + y * stride, pic.rgba.begin() + (y + 1) * stride);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    packed.resize(packed_size);
    Bytes header;
    put_be32(header, pic.width);
    put_be32(header, pic.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scale = argc == 4 ? argv[3] : "1";
    if ((argc != 3 && argc != 4) || scale.empty() || scale.size() > 1 || scale[0] < '1' ||
        scale[0] > '8') {
        std::fprintf(stderr, "usage: ico_to_png ICON.ico OUT.png [SCALE from 1 to 8]\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const Bytes ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Bytes png =
            encode_png(enlarge(decode_icon(ico), static_cast<uint32_t>(scale[0] - '0')));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ico_to_png: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
