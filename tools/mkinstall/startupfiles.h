// Binary files the client opens at start-up that are made rather than shipped:
// the shader noise volume and empty containers (the terrain marker archive and
// the model cache, which lets the first start skip the model pre-cache).
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

namespace startupfiles {

class MakeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

inline void Put32(std::string& out, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A fixed sequence, so the same sources give the same file.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed ? seed : 1) {}
    std::uint8_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

inline float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace detail

// A DDS volume texture, edge³ texels of A8R8G8B8, one level: four channels of
// smooth value noise over a lattice of period cells, wrapping at every side so
// the water's scrolling noise shows no seam. edge must be a multiple of period.
inline std::string EncodeNoiseVolume(std::uint32_t edge, std::uint32_t period, std::uint32_t seed) {
    if (edge == 0 || period == 0 || edge % period != 0 || edge > 256)
        throw std::invalid_argument("noise volume: edge must be a multiple of the period, at most 256");

    constexpr std::size_t kHeader = 4 + 124;
    const std::size_t texels = static_cast<std::size_t>(edge) * edge * edge;
    std::string out(kHeader + texels * 4, '\0');
    out.replace(0, 4, "DDS ");
    detail::Put32(out, 4, 124);
    detail::Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x800000);  // caps, size, pitch, format, depth
    detail::Put32(out, 12, edge);                                       // height
    detail::Put32(out, 16, edge);                                       // width
    detail::Put32(out, 20, edge * 4);                                   // row pitch
    detail::Put32(out, 24, edge);                                       // depth
    detail::Put32(out, 28, 1);                                          // levels
    detail::Put32(out, 76, 32);                                         // pixel format record
    detail::Put32(out, 80, 0x40 | 0x1);                                 // RGB with alpha
    detail::Put32(out, 88, 32);
    detail::Put32(out, 92, 0x00FF0000);
    detail::Put32(out, 96, 0x0000FF00);
    detail::Put32(out, 100, 0x000000FF);
    detail::Put32(out, 104, 0xFF000000);
    detail::Put32(out, 108, 0x8 | 0x1000);  // complex texture
    detail::Put32(out, 112, 0x200000);      // volume

    const std::size_t cells = static_cast<std::size_t>(period) * period * period;
    std::vector<std::uint8_t> lattice(cells * 4);
    detail::Sequence sequence(seed);
    for (std::uint8_t& value : lattice) value = sequence.Next();
    const auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z, int channel) {
        const std::size_t cell = ((z % period) * period + (y % period)) * period + (x % period);
        return static_cast<float>(lattice[cell * 4 + channel]);
    };

    const float step = static_cast<float>(period) / static_cast<float>(edge);
    std::size_t offset = kHeader;
    for (std::uint32_t z = 0; z < edge; ++z) {
        for (std::uint32_t y = 0; y < edge; ++y) {
            for (std::uint32_t x = 0; x < edge; ++x) {
                const float fx = x * step, fy = y * step, fz = z * step;
                const auto cx = static_cast<std::uint32_t>(fx), cy = static_cast<std::uint32_t>(fy),
                           cz = static_cast<std::uint32_t>(fz);
                const float tx = detail::Smooth(fx - cx), ty = detail::Smooth(fy - cy), tz = detail::Smooth(fz - cz);
                // Stored blue, green, red, alpha: the byte order of A8R8G8B8.
                for (int channel = 0; channel < 4; ++channel) {
                    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
                    const float near = lerp(lerp(at(cx, cy, cz, channel), at(cx + 1, cy, cz, channel), tx),
                                            lerp(at(cx, cy + 1, cz, channel), at(cx + 1, cy + 1, cz, channel), tx), ty);
                    const float far =
                        lerp(lerp(at(cx, cy, cz + 1, channel), at(cx + 1, cy, cz + 1, channel), tx),
                             lerp(at(cx, cy + 1, cz + 1, channel), at(cx + 1, cy + 1, cz + 1, channel), tx), ty);
                    const float value = std::clamp(lerp(near, far, tz) + 0.5f, 0.0f, 255.0f);
                    out[offset++] = static_cast<char>(static_cast<std::uint8_t>(value));
                }
            }
        }
    }
    return out;
}

// Writes a container with an empty tree through the client's own container
// code, so the client opens exactly what it would have written itself.
inline void WriteEmptyContainer(const std::filesystem::path& target, const std::string& clientName) {
    {
        std::unique_ptr<Kv::VFile> file = OpenDiskFileAt(clientName, VFileAccess::Write, target);
        if (!file) throw MakeError("cannot create '" + target.string() + "'");
        std::unique_ptr<VDirectoryVfs> root = OpenVfsSystem(std::move(file), VFileAccess::Write);
        if (!root) throw MakeError("cannot start a container in '" + target.string() + "'");
    }  // the header and the tree are written as the root goes
    std::unique_ptr<Kv::VFile> check = OpenDiskFileAt(clientName, VFileAccess::Read, target);
    if (!check || !OpenVfsSystem(std::move(check), VFileAccess::Read))
        throw MakeError("container '" + target.string() + "' does not read back");
}

}  // namespace startupfiles
