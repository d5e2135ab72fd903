// A small picture file in the bytes a paint program would save, for tests that load
// pictures by name.
#pragma once

#include <cstdint>
#include <string>

namespace testfiles {

namespace bmpdetail {
inline void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
}  // namespace bmpdetail

// A bottom-up 24-bit BMP whose pixel (x, y), y counted from the top, is colour(x, y)
// as 0xRRGGBB.
template <class Colour>
inline std::string ColourBmp(int w, int h, Colour colour) {
    using bmpdetail::Put16;
    using bmpdetail::Put32;
    const std::uint32_t rowBytes = (3u * static_cast<std::uint32_t>(w) + 3) & ~3u;
    const std::uint32_t offset = 14 + 40;
    std::string out = "BM";
    Put32(out, offset + rowBytes * static_cast<std::uint32_t>(h));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(w));
    Put32(out, static_cast<std::uint32_t>(h));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, rowBytes * static_cast<std::uint32_t>(h));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colour(x, y);
            row[static_cast<std::size_t>(3 * x)] = static_cast<char>(c & 0xFF);
            row[static_cast<std::size_t>(3 * x + 1)] = static_cast<char>((c >> 8) & 0xFF);
            row[static_cast<std::size_t>(3 * x + 2)] = static_cast<char>((c >> 16) & 0xFF);
        }
        out += row;
    }
    return out;
}

// A bottom-up 24-bit BMP of one grey level.
inline std::string GreyBmp(int w, int h, std::uint8_t level) {
    using bmpdetail::Put16;
    using bmpdetail::Put32;
    const std::uint32_t rowBytes = (3u * static_cast<std::uint32_t>(w) + 3) & ~3u;
    const std::uint32_t offset = 14 + 40;
    std::string out = "BM";
    Put32(out, offset + rowBytes * static_cast<std::uint32_t>(h));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(w));
    Put32(out, static_cast<std::uint32_t>(h));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, rowBytes * static_cast<std::uint32_t>(h));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = 0; y < h; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < 3 * w; ++x) row[static_cast<std::size_t>(x)] = static_cast<char>(level);
        out += row;
    }
    return out;
}

}  // namespace testfiles
