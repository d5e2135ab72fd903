// Reading and making engine bitmaps in tests: mip 0 as colours or as bytes, a bitmap of
// one colour, and a checksum of pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"

namespace testsupport {

struct Rgb {
    std::int32_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "{" << c.r << "," << c.g << "," << c.b << "}";
}

// A bitmap of one colour (alpha 255) in a format with real channels.
inline kvBitmap* Filled(std::int32_t w, std::int32_t h, Rgb colour, kvPixelFormat format = kvPixelFormat_XRGB32) {
    kvBitmap* bitmap = kvBitmap_Create(w, h, 1, format);
    kvBitmap* lock = nullptr;
    if (!bitmap || !kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) return bitmap;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* cursor = bits + static_cast<std::size_t>(y) * lock->Info.Stride * bpp;
        for (std::int32_t x = 0; x < w; ++x)
            kvPixelFormat_PutColor(lock->Info.Format, cursor, colour.r, colour.g, colour.b, 255);
    }
    kvBitmap_UnLock(lock);
    return bitmap;
}

// Mip 0 as colours, row after row; empty when it cannot be locked.
inline std::vector<Rgb> RgbPixels(kvBitmap* bitmap) {
    std::vector<Rgb> out;
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return out;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const kvPixelFormat format = lock->Info.Format;
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(format);
    for (std::int32_t y = 0; y < lock->Info.Height; ++y) {
        std::uint8_t* cursor = bits + static_cast<std::size_t>(y) * lock->Info.Stride * bpp;
        for (std::int32_t x = 0; x < lock->Info.Width; ++x) {
            std::int32_t r, g, b, a;
            kvPixelFormat_DecomposePixel(format, kvPixelFormat_GetPixel(format, cursor), r, g, b, a);
            out.push_back({r, g, b});
        }
    }
    kvBitmap_UnLock(lock);
    return out;
}

// Mip 0 of a one-byte-per-pixel bitmap, row after row without the stride's padding;
// empty when it cannot be locked.
inline std::vector<std::uint8_t> Pixels8(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint8_t> out;
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return out;
    const kvBitmap_Info& info = lock->Info;
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    for (std::int32_t y = 0; y < info.Height; ++y)
        out.insert(out.end(), bits + y * info.Stride, bits + y * info.Stride + info.Width);
    kvBitmap_UnLock(lock);
    return out;
}

// 32-bit FNV-1a, continuing from Hash.
inline std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes, std::uint32_t hash = 2166136261u) {
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

}  // namespace testsupport
