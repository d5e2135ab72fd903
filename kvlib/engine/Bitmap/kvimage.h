// The newer image layer: one table row per pixel format, per-format codecs to and
// from four working channel kinds, and Kv::Bitmap, a view of rows of pixels that
// converts on copy and writes itself as JPEG or PNG.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Kv {

class VFile;

// Direct3D format codes the table names (their usual numeric values).
namespace D3DFormat {
constexpr std::uint32_t D3DFMT_UNKNOWN = 0;
constexpr std::uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr std::uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr std::uint32_t D3DFMT_R5G6B5 = 23;
constexpr std::uint32_t D3DFMT_A1R5G5B5 = 25;
constexpr std::uint32_t D3DFMT_A8 = 28;
constexpr std::uint32_t D3DFMT_A8B8G8R8 = 32;
constexpr std::uint32_t D3DFMT_A16B16G16R16 = 36;
constexpr std::uint32_t D3DFMT_R16F = 111;
constexpr std::uint32_t D3DFMT_G16R16F = 112;
constexpr std::uint32_t D3DFMT_A16B16G16R16F = 113;
constexpr std::uint32_t D3DFMT_R32F = 114;
constexpr std::uint32_t D3DFMT_G32R32F = 115;
constexpr std::uint32_t D3DFMT_A32B32G32R32F = 116;
}  // namespace D3DFormat

enum class PixelFormat : std::int32_t {
    NONE = 0,
    R8 = 1,
    BGR5A1 = 2,
    BGRA8 = 3,
    BGRA8_SRGB = 4,
    BGRX8 = 5,
    BGRX8_SRGB = 6,
    RGBA8 = 7,
    RGBA8_SRGB = 8,
    RGB8 = 9,
    RGB8_SRGB = 10,
    RGBA16_PREM = 11,
    R16F = 12,
    RG16F = 13,
    RGBA16F = 14,
    R32F = 15,
    RG32F = 16,
    RGBA32F = 17,
};
constexpr int PixelFormatCount = 18;

struct PixelFormatInfo {
    std::uint32_t value;
    const char* name;
    std::uint32_t d3dFormat;
    std::uint8_t bytesPerPixel;
    std::uint8_t hasAlpha;
    std::uint8_t isFloat;
    std::uint8_t isSrgb;
};

// All rows, in value order.
std::span<const PixelFormatInfo, PixelFormatCount> PixelFormatTable();
// Null for a value outside the table.
const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format);
// The row's name, or "UNKNOWN" for a value outside the table.
const char* PixelFormatName(PixelFormat format);
// First row with that Direct3D format, scanning from 0; NONE when none has it.
PixelFormat PixelFormatFromD3D(std::uint32_t d3dFormat);

// Working channel kinds; channels R, G, B, A.
using Pixel8 = std::uint32_t;   // linear, straight alpha; R in the lowest byte
using PixelS = std::uint32_t;   // R, G, B sRGB-encoded, linear alpha, straight; packed like Pixel8
using Pixel16 = std::uint64_t;  // linear, premultiplied; R in the lowest 16 bits
struct PixelF {                 // linear, straight, nominal 0..1
    float r, g, b, a;
};

constexpr Pixel8 MakePixel8(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}
constexpr Pixel16 MakePixel16(std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t a) {
    return (r & 0xFFFF) | (g & 0xFFFF) << 16 | (b & 0xFFFF) << 32 | (a & 0xFFFF) << 48;
}

// A decoder reads the one pixel at its address; an encoder writes one pixel there.
// Both touch exactly the format's bytes per pixel.
using Pixel8Decoder = Pixel8 (*)(const std::uint8_t* pixel);
using PixelSDecoder = PixelS (*)(const std::uint8_t* pixel);
using Pixel16Decoder = Pixel16 (*)(const std::uint8_t* pixel);
using PixelFDecoder = PixelF* (*)(PixelF* out, const std::uint8_t* pixel);  // returns out
using Pixel8Encoder = void (*)(Pixel8 value, std::uint8_t* pixel);
using PixelSEncoder = void (*)(PixelS value, std::uint8_t* pixel);
using Pixel16Encoder = void (*)(Pixel16 value, std::uint8_t* pixel);
using PixelFEncoder = void (*)(const PixelF* value, std::uint8_t* pixel);

// Codecs exist for BGRA8..RGBA32F. Any other format logs one record and gets a
// stand-by routine: decoders give transparent black, encoders write nothing.
Pixel8Decoder GetPixel8Decoder(PixelFormat format);
PixelSDecoder GetPixelSDecoder(PixelFormat format);
Pixel16Decoder GetPixel16Decoder(PixelFormat format);
PixelFDecoder GetPixelFDecoder(PixelFormat format);
Pixel8Encoder GetPixel8Encoder(PixelFormat format);
PixelSEncoder GetPixelSEncoder(PixelFormat format);
Pixel16Encoder GetPixel16Encoder(PixelFormat format);
PixelFEncoder GetPixelFEncoder(PixelFormat format);

// IEEE binary16 <-> binary32; to half rounds to nearest even.
std::uint16_t FloatToHalf(float value);
float HalfToFloat(std::uint16_t half);

// sRGB transfer tables, built once before the first codec runs.
const std::array<std::uint8_t, 256>& SrgbToLinear8();
const std::array<float, 256>& SrgbToLinearF();
const std::array<std::uint16_t, 256>& SrgbToLinear16Prem();  // scaled by 65535 * 128 / 255
const std::array<std::uint8_t, 256>& LinearToSrgb8();
const std::array<std::uint8_t, 65536>& LinearToSrgb16();

class Image {
public:
    virtual ~Image();
    virtual std::int32_t GetWidth() const = 0;
    virtual std::int32_t GetHeight() const = 0;
    virtual std::int32_t Query() const = 0;  // no caller asks
    virtual Pixel8 ReadPixel8(std::int32_t x, std::int32_t y) const = 0;
    virtual PixelS ReadPixelS(std::int32_t x, std::int32_t y) const = 0;
    virtual Pixel16 ReadPixel16(std::int32_t x, std::int32_t y) const = 0;
    virtual PixelF ReadPixelF(std::int32_t x, std::int32_t y) const = 0;
    virtual void WriteJpeg(VFile& file) const = 0;
    virtual void WritePng(VFile& file) const = 0;
};

// Rows of pixels in one format, borrowed (the default deleter does nothing) or
// owned through a deleter that receives pixels on destruction.
class Bitmap : public Image {
public:
    using Deleter = void (*)(std::uint8_t* pixels);
    static void KeepPixels(std::uint8_t*) {}

    // width = pitch / bytes per pixel (unsigned division).
    Bitmap(std::uint8_t* pixels, std::int32_t pitch, std::int32_t height, PixelFormat format,
           Deleter deleter = &KeepPixels);
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    std::int32_t GetWidth() const override { return width; }
    std::int32_t GetHeight() const override { return height; }
    std::int32_t Query() const override { return 0; }
    // A pixel outside the bitmap reads as transparent black.
    Pixel8 ReadPixel8(std::int32_t x, std::int32_t y) const override;
    PixelS ReadPixelS(std::int32_t x, std::int32_t y) const override;
    Pixel16 ReadPixel16(std::int32_t x, std::int32_t y) const override;
    PixelF ReadPixelF(std::int32_t x, std::int32_t y) const override;
    // JPEG quality 80 / PNG, appended to the file's stream; a failure is logged.
    void WriteJpeg(VFile& file) const override;
    void WritePng(VFile& file) const override;

    // Copies a width x height rectangle of src at (srcX, srcY) here at (dstX, dstY),
    // converting formats. False when this format has no encoders or the
    // rectangle does not lie inside both bitmaps.
    bool copy(std::int32_t dstX, std::int32_t dstY, const Bitmap& src, std::int32_t srcX, std::int32_t srcY,
              std::int32_t copyWidth, std::int32_t copyHeight);

    // Pixels, rows and pitch are consistent with the format's bytes per pixel.
    bool IsUsable() const;

    PixelFormat format;
    std::int32_t width;
    std::int32_t pitch;
    std::int32_t height;
    std::uint8_t* pixels;
    Deleter deleter;

private:
    const std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const;
};

}  // namespace Kv
