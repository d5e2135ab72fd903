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
