/*
 * Describes the pixel formats and converts pixels between them. Each format with codecs has a row
 * of eight routines, which decode to or encode from four exchange forms: linear bytes, sRGB bytes,
 * premultiplied 16-bit and float. The selectors pick a routine from that row, or a stand-by
 * routine that yields zeros or writes nothing. Bitmap::copy moves rows as they are when the
 * formats match, and otherwise joins a decoder and an encoder through the form that suits the
 * destination. The lookup tables for sRGB and half floats are built once and only read afterwards.
 */
#include "engine/Bitmap/kvimage.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "host/logrecord.h"

namespace Kv {

namespace {

using D3DFormat::D3DFMT_A16B16G16R16;
using D3DFormat::D3DFMT_A16B16G16R16F;
using D3DFormat::D3DFMT_A1R5G5B5;
using D3DFormat::D3DFMT_A32B32G32R32F;
using D3DFormat::D3DFMT_A8;
using D3DFormat::D3DFMT_A8B8G8R8;
using D3DFormat::D3DFMT_A8R8G8B8;
using D3DFormat::D3DFMT_G16R16F;
using D3DFormat::D3DFMT_G32R32F;
using D3DFormat::D3DFMT_R16F;
using D3DFormat::D3DFMT_R32F;
using D3DFormat::D3DFMT_UNKNOWN;
using D3DFormat::D3DFMT_X8R8G8B8;

// A row's position must equal its value, because GetPixelFormatInfo indexes by it. The fourth
// column is bytes per pixel and is 1 even for NONE, so the Bitmap constructor can divide by it.
// Order matters as well: PixelFormatFromD3D takes the first match, so linear formats stand before
// their sRGB twins.
constexpr std::array<PixelFormatInfo, PixelFormatCount> kTable{{
    {0, "NONE", D3DFMT_UNKNOWN, 1, 0, 0, 0},
    {1, "R8", D3DFMT_A8, 1, 0, 0, 0},
    {2, "BGR5A1", D3DFMT_A1R5G5B5, 2, 1, 0, 0},
    {3, "BGRA8", D3DFMT_A8R8G8B8, 4, 1, 0, 0},
    {4, "BGRA8_SRGB", D3DFMT_A8R8G8B8, 4, 1, 0, 1},
    {5, "BGRX8", D3DFMT_X8R8G8B8, 4, 0, 0, 0},
    {6, "BGRX8_SRGB", D3DFMT_X8R8G8B8, 4, 0, 0, 1},
    {7, "RGBA8", D3DFMT_A8B8G8R8, 4, 1, 0, 0},
    {8, "RGBA8_SRGB", D3DFMT_A8B8G8R8, 4, 1, 0, 1},
    {9, "RGB8", D3DFMT_UNKNOWN, 3, 0, 0, 0},
    {10, "RGB8_SRGB", D3DFMT_UNKNOWN, 3, 0, 0, 1},
    {11, "RGBA16_PREM", D3DFMT_A16B16G16R16, 8, 1, 0, 0},
    {12, "R16F", D3DFMT_R16F, 2, 0, 1, 0},
    {13, "RG16F", D3DFMT_G16R16F, 4, 0, 1, 0},
    {14, "RGBA16F", D3DFMT_A16B16G16R16F, 8, 1, 1, 0},
    {15, "R32F", D3DFMT_R32F, 4, 0, 1, 0},
    {16, "RG32F", D3DFMT_G32R32F, 8, 0, 1, 0},
    {17, "RGBA32F", D3DFMT_A32B32G32R32F, 16, 1, 1, 0},
}};

// Registered on the first call; later calls hand out the same pointer.
const std::int32_t* BitmapLogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.bitmap");
    return level;
}

// True for values 3 to 17. NONE, R8 and BGR5A1 lie below, and values outside the table fail too,
// which keeps the index into kCodecs in range.
bool HasCodecs(PixelFormat format) {
    const auto value = static_cast<std::int32_t>(format);
    return value >= static_cast<std::int32_t>(PixelFormat::BGRA8) &&
           value <= static_cast<std::int32_t>(PixelFormat::RGBA32F);
}

// ---- half floats -----------------------------------------------------------

struct HalfTables {
    // A half is split into its top 6 bits, sign and exponent, and its low 10. The top bits choose
    // an exponent entry and an offset; offset plus low bits choose a mantissa entry. The sum of
    // the two entries is the bit pattern of the float.
    std::array<std::uint32_t, 2048> mantissa{};
    std::array<std::uint32_t, 64> exponent{};
    std::array<std::uint16_t, 64> offset{};

    HalfTables() {
        for (std::uint32_t i = 1; i < 1024; ++i) {
            // Subnormal halves become normal floats: shift the mantissa up to its leading one.
            std::uint32_t m = i << 13;
            // Counts down in exponent steps and wraps below zero; adding 0x38800000 afterwards
            // brings it back. For i = 1, ten shifts leave an exponent field of 103, which is
            // 2^-24, the smallest half.
            std::uint32_t e = 0;
            while (!(m & 0x00800000u)) {
                e -= 0x00800000u;
                m <<= 1;
            }
            m &= ~0x00800000u;
            e += 0x38800000u;
            mantissa[i] = m | e;
        }
        // Normal halves: 0x38000000 is 112 in the exponent field, the difference between the
        // biases 127 and 15. The exponent table adds the half's own exponent to it.
        for (std::uint32_t i = 1024; i < 2048; ++i) mantissa[i] = 0x38000000u + ((i - 1024) << 13);
        for (std::uint32_t i = 1; i < 31; ++i) exponent[i] = i << 23;
        // Added to 0x38000000 this gives 0x7F800000, so infinities and NaNs keep an exponent of
        // all ones. Entry 63 does the same for negative values.
        exponent[31] = 0x47800000u;
        exponent[32] = 0x80000000u;
        for (std::uint32_t i = 33; i < 63; ++i) exponent[i] = 0x80000000u + ((i - 32) << 23);
        exponent[63] = 0xC7800000u;
        // Top bits 0 and 32 are the two signs with a zero exponent, so they read the subnormal
        // half of the mantissa table; the others read the normal half.
        for (std::uint32_t i = 0; i < 64; ++i) offset[i] = (i == 0 || i == 32) ? 0 : 1024;
    }
};

// A function-local static, so the tables exist by the first use even when that comes from another
// file's start-up code.
const HalfTables& Halves() {
    static const HalfTables tables;
    return tables;
}

// ---- sRGB ------------------------------------------------------------------

float SrgbDecode(float x) { return x < 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
// The inverse of SrgbDecode for values in 0..1: a straight piece near black, a power curve above
// it.
float SrgbEncode(float x) { return x < 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f; }

struct SrgbTables {
    std::array<std::uint8_t, 256> toLinear8{};
    std::array<float, 256> toLinearF{};
    std::array<std::uint16_t, 256> toLinear16Prem{};
    std::array<std::uint8_t, 256> fromLinear8{};
    std::array<std::uint8_t, 65536> fromLinear16{};

    SrgbTables() {
        for (int i = 0; i < 256; ++i) {
            const float x = static_cast<float>(i) / 255.0f;
            const float linear = SrgbDecode(x);
            // Eight bits are coarse near black: sRGB bytes 0 to 6 all become 0 and 7 becomes 1.
            toLinear8[i] = static_cast<std::uint8_t>(linear * 255.0f + 0.5f);
            toLinearF[i] = linear;
            // Scaled so that multiplying by an 8-bit alpha and shifting right by 7 ends at 65535:
            // 32896 is 65535 * 128 / 255. The result still fits 16 bits.
            toLinear16Prem[i] = static_cast<std::uint16_t>(linear * 32896.0f + 0.5f);
            fromLinear8[i] = static_cast<std::uint8_t>(SrgbEncode(x) * 255.0f + 0.5f);
        }
        for (int i = 0; i < 65536; ++i) {
            // Indexed by a 16-bit linear value, which keeps the dark steps apart that fromLinear8
            // merges.
            fromLinear16[i] = static_cast<std::uint8_t>(SrgbEncode(static_cast<float>(i) / 65535.0f) * 255.0f + 0.5f);
        }
    }
};

const SrgbTables& Srgb() {
    static const SrgbTables tables;
    return tables;
}

// Built at start-up so that no codec pays for the first use.
[[maybe_unused]] const bool g_tablesReady = (Srgb(), Halves(), true);

// ---- channel helpers ---------------------------------------------------------

struct Rgba8 {
    std::uint32_t r, g, b, a;
};
// The same idea with channels in 0..65535; the helpers that make one treat the colours as
// premultiplied.
struct Rgba16 {
    std::uint32_t r, g, b, a;
};

Pixel8 Pack8(const Rgba8& c) { return MakePixel8(c.r, c.g, c.b, c.a); }
// Red is in the lowest byte and alpha in the highest, whatever the byte order of the format the
// pixel came from.
Rgba8 Unpack8(Pixel8 p) { return {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24}; }
Pixel16 Pack16(const Rgba16& c) { return MakePixel16(c.r, c.g, c.b, c.a); }
Rgba16 Unpack16(Pixel16 p) {
    return {static_cast<std::uint32_t>(p & 0xFFFF), static_cast<std::uint32_t>((p >> 16) & 0xFFFF),
            static_cast<std::uint32_t>((p >> 32) & 0xFFFF), static_cast<std::uint32_t>(p >> 48)};
}

// trunc(x) saturated to 0..top; NaN and negatives give 0.
std::uint32_t Saturate(float x, std::uint32_t top) {
    // Written as a negated test so that NaN fails it as well. Both limits are tested before the
    // cast, because converting a float outside the integer's range is undefined.
    if (!(x > 0.0f)) return 0;
    if (x >= static_cast<float>(top)) return top;
    return static_cast<std::uint32_t>(x);
}

// Straight 8-bit to premultiplied 16-bit, rounded.
Rgba16 Premultiply(const Rgba8& c) {
    auto colour = [&](std::uint32_t v) {
        // 65025 is 255 * 255 and 32512 half of it, for rounding. Colour 255 with alpha 128 gives
        // 32896, the same as alpha itself, so full colour equals alpha.
        return static_cast<std::uint32_t>((std::uint64_t{v} * c.a * 65535 + 32512) / 65025);
    };
    return {colour(c.r), colour(c.g), colour(c.b), (c.a * 65535 + 127) / 255};
}

// Premultiplied 16-bit to straight 8-bit, rounded; no alpha means transparent black.
Rgba8 Unpremultiply8(const Rgba16& c) {
    // The colour is divided by alpha below, so zero alpha must leave first.
    if (c.a == 0) return {0, 0, 0, 0};
    auto colour = [&](std::uint32_t v) {
        const std::uint64_t out = (std::uint64_t{v} * 255 + c.a / 2) / c.a;
        // Stored data may hold a colour larger than its alpha, which would give more than 255 and
        // spill into the next channel when packed.
        return static_cast<std::uint32_t>(out > 255 ? 255 : out);
    };
    return {colour(c.r), colour(c.g), colour(c.b), (c.a * 255 + 32767) / 65535};
}

// Premultiplied 16-bit to sRGB bytes: un-premultiply at 16 bits, then encode.
Rgba8 Pixel16ToSrgb(const Rgba16& c) {
    if (c.a == 0) return {0, 0, 0, 0};
    const auto& table = Srgb().fromLinear16;
    auto colour = [&](std::uint32_t v) {
        std::uint64_t out = (std::uint64_t{v} * 65535 + c.a / 2) / c.a;
        // Keeps the table index inside its 65536 entries when the colour exceeds alpha.
        if (out > 65535) out = 65535;
        return std::uint32_t{table[out]};
    };
    return {colour(c.r), colour(c.g), colour(c.b), (c.a * 255 + 32767) / 65535};
}

// sRGB bytes with straight alpha to premultiplied linear 16-bit.
Rgba16 SrgbToPixel16(const Rgba8& c) {
    const auto& table = Srgb().toLinear16Prem;
    // The table already carries the factor 128, so the shift by 7 finishes the scaling: 32896 *
    // 255 + 64, shifted, is 65535. The 64 rounds to nearest.
    auto colour = [&](std::uint32_t v) { return (std::uint32_t{table[v]} * c.a + 64) >> 7; };
    return {colour(c.r), colour(c.g), colour(c.b), (c.a * 65535 + 127) / 255};
}

// Float to 8-bit, alpha included: rounded and saturated, NaN gives 0.
Rgba8 FloatTo8(const PixelF& f) {
    auto channel = [](float x) { return Saturate(x * 255.0f + 0.5f, 255); };
    return {channel(f.r), channel(f.g), channel(f.b), channel(f.a)};
}

// Straight float to premultiplied 16-bit, rounded and saturated.
Rgba16 FloatTo16(const PixelF& f) {
    // The colour is multiplied before it is limited, so a value above 1 survives if alpha brings
    // it down: 2.0 at alpha 0.25 stores 32768.
    auto colour = [&](float x) { return Saturate(x * f.a * 65535.0f + 0.5f, 65535); };
    return {colour(f.r), colour(f.g), colour(f.b), Saturate(f.a * 65535.0f + 0.5f, 65535)};
}

// Premultiplied 16-bit to straight float.
PixelF Pixel16ToFloat(const Rgba16& c) {
    // Avoids dividing by zero; the colour under zero alpha is lost.
    if (c.a == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float a = static_cast<float>(c.a);
    // Both values share the 65535 scale, so their quotient is the straight colour; it may exceed 1
    // when the stored colour exceeds alpha.
    return {static_cast<float>(c.r) / a, static_cast<float>(c.g) / a, static_cast<float>(c.b) / a, a / 65535.0f};
}

// Linear float to sRGB bytes through the 16-bit table; alpha as for 8-bit.
Rgba8 FloatToSrgb(const PixelF& f) {
    const auto& table = Srgb().fromLinear16;
    // Saturating first keeps the index within the table, NaN and infinity included.
    auto colour = [&](float x) { return std::uint32_t{table[Saturate(x * 65535.0f + 0.5f, 65535)]}; };
    return {colour(f.r), colour(f.g), colour(f.b), Saturate(f.a * 255.0f + 0.5f, 255)};
}

PixelF Rgba8ToFloat(const Rgba8& c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f};
}

// Alpha is not sRGB-encoded, so it is scaled and not looked up; the same holds for the other sRGB
// conversions.
PixelF SrgbToFloat(const Rgba8& c) {
    const auto& table = Srgb().toLinearF;
    return {table[c.r], table[c.g], table[c.b], static_cast<float>(c.a) / 255.0f};
}

Rgba8 LinearToSrgbBytes(const Rgba8& c) {
    // Linear byte 1 becomes sRGB 13, so the low output values between are not produced. The 16-bit
    // and float routes use the finer table.
    const auto& table = Srgb().fromLinear8;
    return {table[c.r], table[c.g], table[c.b], c.a};
}

Rgba8 SrgbToLinearBytes(const Rgba8& c) {
    const auto& table = Srgb().toLinear8;
    return {table[c.r], table[c.g], table[c.b], c.a};
}

// ---- little-endian storage -------------------------------------------------

std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Built byte by byte, so the source needs no alignment and the host's byte order does not matter.
// The bytes are widened first, so the shift by 24 does not reach a sign bit.
float LoadF32(const std::uint8_t* p) {
    const std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                               std::uint32_t{p[3]} << 24;
    return std::bit_cast<float>(bits);
}
void StoreF32(std::uint8_t* p, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// ---- 8-bit layouts -----------------------------------------------------------

template <int R, int G, int B, int A, bool Alpha>
struct Layout8 {
    // R, G, B and A are byte positions within the pixel. Without alpha the value is 255 and p[A]
    // is not read, which matters for the 3-byte RGB layout, where that byte belongs to the next
    // pixel.
    static Rgba8 Read(const std::uint8_t* p) { return {p[R], p[G], p[B], Alpha ? std::uint32_t{p[A]} : 255u}; }
    // Formats without alpha drop it; the unused byte of X formats stays as it was.
    static void Write(std::uint8_t* p, const Rgba8& c) {
        p[R] = static_cast<std::uint8_t>(c.r);
        p[G] = static_cast<std::uint8_t>(c.g);
        p[B] = static_cast<std::uint8_t>(c.b);
        if constexpr (Alpha) p[A] = static_cast<std::uint8_t>(c.a);
    }
};
using LayoutBGRA = Layout8<2, 1, 0, 3, true>;
using LayoutBGRX = Layout8<2, 1, 0, 3, false>;
using LayoutRGBA = Layout8<0, 1, 2, 3, true>;
using LayoutRGB = Layout8<0, 1, 2, 3, false>;

// Linear 8-bit formats.
template <class L>
struct Linear8Codecs {
    // The letters of the routine names give the direction and the form: D reads the stored pixel
    // and E writes it; 8 is linear bytes, S sRGB bytes, 16 premultiplied linear, F straight float.
    // The other codec families follow the same names, as Row() needs.
    static Pixel8 D8(const std::uint8_t* p) { return Pack8(L::Read(p)); }
    static PixelS DS(const std::uint8_t* p) { return Pack8(LinearToSrgbBytes(L::Read(p))); }
    // Only the 16-bit form is premultiplied, so colour under zero alpha survives the other three
    // routes but not this one.
    static Pixel16 D16(const std::uint8_t* p) { return Pack16(Premultiply(L::Read(p))); }
    static PixelF* DF(PixelF* out, const std::uint8_t* p) {
        *out = Rgba8ToFloat(L::Read(p));
        return out;
    }
    static void E8(Pixel8 v, std::uint8_t* p) { L::Write(p, Unpack8(v)); }
    static void ES(PixelS v, std::uint8_t* p) { L::Write(p, SrgbToLinearBytes(Unpack8(v))); }
    static void E16(Pixel16 v, std::uint8_t* p) { L::Write(p, Unpremultiply8(Unpack16(v))); }
    static void EF(const PixelF* v, std::uint8_t* p) { L::Write(p, FloatTo8(*v)); }
};

// sRGB-encoded 8-bit formats.
template <class L>
struct Srgb8Codecs {
    // The mirror of the linear codecs: here the S routines pass the bytes through and the 8
    // routines go through the tables.
    static Pixel8 D8(const std::uint8_t* p) { return Pack8(SrgbToLinearBytes(L::Read(p))); }
    static PixelS DS(const std::uint8_t* p) { return Pack8(L::Read(p)); }
    static Pixel16 D16(const std::uint8_t* p) { return Pack16(SrgbToPixel16(L::Read(p))); }
    static PixelF* DF(PixelF* out, const std::uint8_t* p) {
        *out = SrgbToFloat(L::Read(p));
        return out;
    }
    static void E8(Pixel8 v, std::uint8_t* p) { L::Write(p, LinearToSrgbBytes(Unpack8(v))); }
    static void ES(PixelS v, std::uint8_t* p) { L::Write(p, Unpack8(v)); }
    static void E16(Pixel16 v, std::uint8_t* p) { L::Write(p, Pixel16ToSrgb(Unpack16(v))); }
    static void EF(const PixelF* v, std::uint8_t* p) { L::Write(p, FloatToSrgb(*v)); }
};

// "RGBA16_PREM": Pixel16 as stored, four little-endian uint16.
struct Prem16Codecs {
    static Rgba16 Read(const std::uint8_t* p) { return {Load16(p), Load16(p + 2), Load16(p + 4), Load16(p + 6)}; }
    static void Write(std::uint8_t* p, const Rgba16& c) {
        // The narrowing loses nothing, as the conversions that feed it end at 65535 at most.
        Store16(p, static_cast<std::uint16_t>(c.r));
        Store16(p + 2, static_cast<std::uint16_t>(c.g));
        Store16(p + 4, static_cast<std::uint16_t>(c.b));
        Store16(p + 6, static_cast<std::uint16_t>(c.a));
    }
    // Storage and exchange form agree for 16 bits, so D16 and E16 are exact; the other routines
    // divide alpha out or multiply it in.
    static Pixel8 D8(const std::uint8_t* p) { return Pack8(Unpremultiply8(Read(p))); }
    static PixelS DS(const std::uint8_t* p) { return Pack8(Pixel16ToSrgb(Read(p))); }
    static Pixel16 D16(const std::uint8_t* p) { return Pack16(Read(p)); }
    static PixelF* DF(PixelF* out, const std::uint8_t* p) {
        *out = Pixel16ToFloat(Read(p));
        return out;
    }
    static void E8(Pixel8 v, std::uint8_t* p) { Write(p, Premultiply(Unpack8(v))); }
    static void ES(PixelS v, std::uint8_t* p) { Write(p, SrgbToPixel16(Unpack8(v))); }
    static void E16(Pixel16 v, std::uint8_t* p) { Write(p, Unpack16(v)); }
    static void EF(const PixelF* v, std::uint8_t* p) { Write(p, FloatTo16(*v)); }
};

// Float formats with Channels of R, G, B, A; missing ones read as G = B = 0, A = 1.
template <int Channels, bool Half>
struct FloatCodecs {
    static constexpr int kSize = Half ? 2 : 4;
    static PixelF Read(const std::uint8_t* p) {
        // The defaults stand for channels the format lacks, so a red-only pixel decodes as opaque
        // red.
        float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < Channels; ++i) c[i] = Half ? HalfToFloat(Load16(p + i * kSize)) : LoadF32(p + i * kSize);
        return {c[0], c[1], c[2], c[3]};
    }
    static void Write(std::uint8_t* p, const PixelF& f) {
        const float c[4] = {f.r, f.g, f.b, f.a};
        // Channels the format lacks are dropped. Colours are not multiplied by alpha first, so a
        // format without alpha keeps the straight colour.
        for (int i = 0; i < Channels; ++i) {
            if constexpr (Half) {
                Store16(p + i * kSize, FloatToHalf(c[i]));
            } else {
                StoreF32(p + i * kSize, c[i]);
            }
        }
    }
    // Stored floats may lie outside 0..1; the integer forms saturate them, while DF and EF pass
    // them on unchanged.
    static Pixel8 D8(const std::uint8_t* p) { return Pack8(FloatTo8(Read(p))); }
    static PixelS DS(const std::uint8_t* p) { return Pack8(FloatToSrgb(Read(p))); }
    static Pixel16 D16(const std::uint8_t* p) { return Pack16(FloatTo16(Read(p))); }
    static PixelF* DF(PixelF* out, const std::uint8_t* p) {
        *out = Read(p);
        return out;
    }
    static void E8(Pixel8 v, std::uint8_t* p) { Write(p, Rgba8ToFloat(Unpack8(v))); }
    static void ES(PixelS v, std::uint8_t* p) { Write(p, SrgbToFloat(Unpack8(v))); }
    static void E16(Pixel16 v, std::uint8_t* p) { Write(p, Pixel16ToFloat(Unpack16(v))); }
    static void EF(const PixelF* v, std::uint8_t* p) { Write(p, *v); }
};

// ---- stand-by routines and selector tables ---------------------------------

Pixel8 Zero8(const std::uint8_t*) { return 0; }
Pixel16 Zero16(const std::uint8_t*) { return 0; }
PixelF* ZeroF(PixelF* out, const std::uint8_t*) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    return out;
}
void Skip8(Pixel8, std::uint8_t*) {}
void Skip16(Pixel16, std::uint8_t*) {}
void SkipF(const PixelF*, std::uint8_t*) {}

// One routine per form and direction. The selectors name a member of this row, so the order here
// must match Row() and kStandBy.
struct CodecRow {
    Pixel8Decoder d8;
    PixelSDecoder dS;
    Pixel16Decoder d16;
    PixelFDecoder dF;
    Pixel8Encoder e8;
    PixelSEncoder eS;
    Pixel16Encoder e16;
    PixelFEncoder eF;
};

// Takes the addresses of the eight static routines of a codec family, so a family lacking one does
// not compile.
template <class C>
constexpr CodecRow Row() {
    return {&C::D8, &C::DS, &C::D16, &C::DF, &C::E8, &C::ES, &C::E16, &C::EF};
}

// Zero8 and Skip8 appear twice because Pixel8 and PixelS routines share a signature.
constexpr CodecRow kStandBy{&Zero8, &Zero8, &Zero16, &ZeroF, &Skip8, &Skip8, &Skip16, &SkipF};

// Indexed by format value; rows 0-2 are the stand-by routines.
constexpr std::array<CodecRow, PixelFormatCount> kCodecs{{
    kStandBy,
    kStandBy,
    kStandBy,
    Row<Linear8Codecs<LayoutBGRA>>(),
    Row<Srgb8Codecs<LayoutBGRA>>(),
    Row<Linear8Codecs<LayoutBGRX>>(),
    Row<Srgb8Codecs<LayoutBGRX>>(),
    Row<Linear8Codecs<LayoutRGBA>>(),
    Row<Srgb8Codecs<LayoutRGBA>>(),
    Row<Linear8Codecs<LayoutRGB>>(),
    Row<Srgb8Codecs<LayoutRGB>>(),
    Row<Prem16Codecs>(),
    Row<FloatCodecs<1, true>>(),
    Row<FloatCodecs<2, true>>(),
    Row<FloatCodecs<4, true>>(),
    Row<FloatCodecs<1, false>>(),
    Row<FloatCodecs<2, false>>(),
    Row<FloatCodecs<4, false>>(),
}};

// Picks one column of the format's row through a member pointer. The result is not null, so
// callers use it without a test; a format without codecs gets the stand-by routine and a log
// record on each selection.
template <class Routine>
Routine Select(PixelFormat format, Routine CodecRow::*member, const char* text) {
    if (HasCodecs(format)) return kCodecs[static_cast<std::size_t>(format)].*member;
    LogRecord(3, BitmapLogLevel()) << text << PixelFormatName(format);
    return kStandBy.*member;
}

}  // namespace

// ---- table -------------------------------------------------------------------

std::span<const PixelFormatInfo, PixelFormatCount> PixelFormatTable() { return kTable; }

const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format) {
    // As unsigned, a negative value becomes a large one, so a single comparison refuses both ends.
    const auto value = static_cast<std::uint32_t>(format);
    return value < kTable.size() ? &kTable[value] : nullptr;
}

const char* PixelFormatName(PixelFormat format) {
    const PixelFormatInfo* info = GetPixelFormatInfo(format);
    return info ? info->name : "UNKNOWN";
}

// Several rows share a D3D format and the first one wins: A8R8G8B8 answers BGRA8, not its sRGB
// twin. D3DFMT_UNKNOWN, which RGB8 also carries, answers NONE.
PixelFormat PixelFormatFromD3D(std::uint32_t d3dFormat) {
    for (const PixelFormatInfo& row : kTable) {
        if (row.d3dFormat == d3dFormat) return static_cast<PixelFormat>(row.value);
    }
    return PixelFormat::NONE;
}

// ---- selectors ---------------------------------------------------------------

Pixel8Decoder GetPixel8Decoder(PixelFormat format) {
    return Select(format, &CodecRow::d8, "there is no Pixel8 decoder for ");
}
PixelSDecoder GetPixelSDecoder(PixelFormat format) {
    return Select(format, &CodecRow::dS, "there is no PixelS decoder for ");
}
Pixel16Decoder GetPixel16Decoder(PixelFormat format) {
    return Select(format, &CodecRow::d16, "there is no Pixel16 decoder for ");
}
PixelFDecoder GetPixelFDecoder(PixelFormat format) {
    return Select(format, &CodecRow::dF, "there is no PixelF decoder for ");
}
Pixel8Encoder GetPixel8Encoder(PixelFormat format) {
    return Select(format, &CodecRow::e8, "there is no Pixel8 encoder for ");
}
PixelSEncoder GetPixelSEncoder(PixelFormat format) {
    return Select(format, &CodecRow::eS, "there is no PixelS encoder for ");
}
Pixel16Encoder GetPixel16Encoder(PixelFormat format) {
    return Select(format, &CodecRow::e16, "there is no Pixel16 encoder for ");
}
PixelFEncoder GetPixelFEncoder(PixelFormat format) {
    return Select(format, &CodecRow::eF, "there is no PixelF encoder for ");
}

// ---- half floats -------------------------------------------------------------

float HalfToFloat(std::uint16_t half) {
    const HalfTables& t = Halves();
    const std::uint32_t top = half >> 10;
    // For 1.0, 0x3C00, the top bits are 15 and the low bits 0: 0x38000000 + 0x07800000 =
    // 0x3F800000.
    return std::bit_cast<float>(t.mantissa[t.offset[top] + (half & 0x3FFu)] + t.exponent[top]);
}

std::uint16_t FloatToHalf(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    // With the sign set aside, the float's bits order like its magnitude, so plain integer
    // comparisons sort out the ranges below.
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;

    if (magnitude > 0x7F800000u) {  // NaN: quiet, top 9 payload bits kept
        return static_cast<std::uint16_t>(sign | 0x7E00u | ((magnitude >> 13) & 0x1FFu));
    }
    if (magnitude >= 0x47800000u) return static_cast<std::uint16_t>(sign | 0x7C00u);  // 65536 and up, inf
    if (magnitude >= 0x38800000u) {
        // Normal half: rebias the exponent and round the 13 dropped bits to nearest even;
        // a carry out of the mantissa moves to the next exponent (65520 becomes inf).
        const std::uint32_t rebiased = magnitude - 0x38000000u;
        // Adds just under half a unit, and one more when the kept part is odd, so a tie goes up
        // only from an odd value. 1.0 rebases to 0x07800000 and gives 0x3C00.
        return static_cast<std::uint16_t>(sign | ((rebiased + 0x0FFFu + ((rebiased >> 13) & 1u)) >> 13));
    }
    // The smallest step is 2^-24, so less than half of it rounds to a zero that keeps its sign.
    if (magnitude < 0x33000000u) return sign;  // below 2^-25
    // Subnormal half in units of 2^-24.
    const std::uint32_t exponent = magnitude >> 23;
    // Puts back the leading one that a normal float does not store, as it must become a real bit
    // in the shifted result.
    const std::uint32_t mantissa = (magnitude & 0x007FFFFFu) | 0x00800000u;
    // For 2^-24 the exponent field is 103, so the shift is 23 and 0x800000 becomes 1.
    const std::uint32_t shift = 126 - exponent;  // 14..24
    std::uint32_t result = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    // Ties go to even: exactly 2^-25 is halfway between 0 and 1 and stays 0. Rounding 1023 up
    // gives 0x400, which is already the smallest normal half.
    if (rest > halfway || (rest == halfway && (result & 1u))) ++result;
    return static_cast<std::uint16_t>(sign | result);
}

// ---- sRGB tables -------------------------------------------------------------

const std::array<std::uint8_t, 256>& SrgbToLinear8() { return Srgb().toLinear8; }
const std::array<float, 256>& SrgbToLinearF() { return Srgb().toLinearF; }
const std::array<std::uint16_t, 256>& SrgbToLinear16Prem() { return Srgb().toLinear16Prem; }
const std::array<std::uint8_t, 256>& LinearToSrgb8() { return Srgb().fromLinear8; }
const std::array<std::uint8_t, 65536>& LinearToSrgb16() { return Srgb().fromLinear16; }

// ---- Kv::Bitmap --------------------------------------------------------------

Image::~Image() = default;

// The width is the number of whole pixels in the pitch, so padding that could hold a pixel counts:
// 12 bytes of RGB8 are 4 pixels. An unknown format leaves it 0. A null deleter is replaced, so the
// destructor can call it without a test.
Bitmap::Bitmap(std::uint8_t* pixels, std::int32_t pitch, std::int32_t height, PixelFormat format, Deleter deleter)
    : format(format), width(0), pitch(pitch), height(height), pixels(pixels), deleter(deleter ? deleter : &KeepPixels) {
    if (const PixelFormatInfo* info = GetPixelFormatInfo(format)) {
        width = static_cast<std::int32_t>(static_cast<std::uint32_t>(pitch) / info->bytesPerPixel);
    }
}

Bitmap::~Bitmap() { deleter(pixels); }

// The gate for PixelAt and copy: known format, pixels present, no negative sizes, and rows that
// fit the pitch. An empty bitmap can pass; PixelAt then finds no pixel in it.
bool Bitmap::IsUsable() const {
    const PixelFormatInfo* info = GetPixelFormatInfo(format);
    if (!info || !pixels || width < 0 || height < 0 || pitch < 0) return false;
    return std::int64_t{width} * info->bytesPerPixel <= pitch;
}

const std::uint8_t* Bitmap::PixelAt(std::int32_t x, std::int32_t y) const {
    // Null for a position outside or an unusable bitmap, which the ReadPixel functions turn into
    // zeros.
    if (!IsUsable() || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    // Computed in 64 bits, since row times pitch can pass the 32-bit range.
    const std::int64_t offset = std::int64_t{y} * pitch + std::int64_t{x} * GetPixelFormatInfo(format)->bytesPerPixel;
    return pixels + offset;
}

Pixel8 Bitmap::ReadPixel8(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = PixelAt(x, y);
    // The decoder is selected anew for each pixel; for whole areas copy selects it once.
    return p ? GetPixel8Decoder(format)(p) : 0;
}

PixelS Bitmap::ReadPixelS(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = PixelAt(x, y);
    return p ? GetPixelSDecoder(format)(p) : 0;
}

Pixel16 Bitmap::ReadPixel16(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = PixelAt(x, y);
    return p ? GetPixel16Decoder(format)(p) : 0;
}

PixelF Bitmap::ReadPixelF(std::int32_t x, std::int32_t y) const {
    PixelF out{0.0f, 0.0f, 0.0f, 0.0f};
    if (const std::uint8_t* p = PixelAt(x, y)) GetPixelFDecoder(format)(&out, p);
    return out;
}

namespace {

bool RectInside(const Bitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    // Added in 64 bits so that a large position plus size cannot wrap and appear to fit. The sizes
    // must not be negative, which copy tests before it calls this.
    return x >= 0 && y >= 0 && std::int64_t{x} + w <= bitmap.width && std::int64_t{y} + h <= bitmap.height;
}

enum class Kind { Eight, Srgb, Sixteen, Float };

// The destination decides the exchange form, so its encoder has the least to convert: sRGB bytes
// reach another sRGB format without passing through the coarse linear bytes.
Kind KindFor(PixelFormat destination) {
    switch (destination) {
        case PixelFormat::BGRA8_SRGB:
        case PixelFormat::BGRX8_SRGB:
        case PixelFormat::RGBA8_SRGB:
        case PixelFormat::RGB8_SRGB:
            return Kind::Srgb;
        case PixelFormat::RGBA16_PREM:
            return Kind::Sixteen;
        case PixelFormat::BGRA8:
        case PixelFormat::BGRX8:
        case PixelFormat::RGBA8:
        case PixelFormat::RGB8:
            return Kind::Eight;
        default:
            // The float formats end here. The formats without codecs would too, but copy turns
            // them away first.
            return Kind::Float;
    }
}

// One pass over the rectangle with one decoder and one encoder.
template <class Decode, class Encode>
void Transcode(Bitmap& dst, std::int32_t dstX, std::int32_t dstY, const Bitmap& src, std::int32_t srcX,
               std::int32_t srcY, std::int32_t w, std::int32_t h, Decode decode, Encode encode) {
    // Both formats must be in the table and both rectangles inside their bitmaps; copy has checked
    // this, and nothing is tested again here.
    const std::int64_t srcBytes = GetPixelFormatInfo(src.format)->bytesPerPixel;
    const std::int64_t dstBytes = GetPixelFormatInfo(dst.format)->bytesPerPixel;
    for (std::int32_t row = 0; row < h; ++row) {
        const std::uint8_t* in = src.pixels + (std::int64_t{srcY} + row) * src.pitch + srcX * srcBytes;
        std::uint8_t* out = dst.pixels + (std::int64_t{dstY} + row) * dst.pitch + dstX * dstBytes;
        for (std::int32_t column = 0; column < w; ++column, in += srcBytes, out += dstBytes) encode(decode(in), out);
    }
}

}  // namespace

bool Bitmap::copy(std::int32_t dstX, std::int32_t dstY, const Bitmap& src, std::int32_t srcX, std::int32_t srcY,
                  std::int32_t copyWidth, std::int32_t copyHeight) {
    // A destination without codecs takes only pixels of its own format. The source is not tested
    // here: one without codecs is read as zeros, and its selector logs it.
    if (format != src.format && !HasCodecs(format)) {
        LogRecord(3, BitmapLogLevel()) << "Bitmap::copy no transcoding for " << PixelFormatName(format);
        return false;
    }
    if (!IsUsable() || !src.IsUsable() || copyWidth < 0 || copyHeight < 0 ||
        !RectInside(*this, dstX, dstY, copyWidth, copyHeight) || !RectInside(src, srcX, srcY, copyWidth, copyHeight)) {
        LogRecord(2, BitmapLogLevel()) << "Bitmap::copy rectangle " << copyWidth << "x" << copyHeight
                                       << " does not fit a " << src.width << "x" << src.height << " "
                                       << PixelFormatName(src.format) << " source at " << srcX << "," << srcY
                                       << " or a " << width << "x" << height << " " << PixelFormatName(format)
                                       << " destination at " << dstX << "," << dstY;
        return false;
    }

    // Equal formats need no codec, so R8 and BGR5A1 can be copied too, and the bytes arrive
    // without rounding.
    if (format == src.format) {
        const std::int64_t bytes = GetPixelFormatInfo(format)->bytesPerPixel;
        const auto rowBytes = static_cast<std::size_t>(copyWidth * bytes);
        for (std::int32_t row = 0; row < copyHeight; ++row) {
            // memmove: a bitmap may copy within itself.
            std::memmove(pixels + (std::int64_t{dstY} + row) * pitch + dstX * bytes,
                         src.pixels + (std::int64_t{srcY} + row) * src.pitch + srcX * bytes, rowBytes);
        }
        return true;
    }

    switch (KindFor(format)) {
        case Kind::Eight:
            Transcode(*this, dstX, dstY, src, srcX, srcY, copyWidth, copyHeight, GetPixel8Decoder(src.format),
                      GetPixel8Encoder(format));
            break;
        case Kind::Srgb:
            Transcode(*this, dstX, dstY, src, srcX, srcY, copyWidth, copyHeight, GetPixelSDecoder(src.format),
                      GetPixelSEncoder(format));
            break;
        case Kind::Sixteen:
            Transcode(*this, dstX, dstY, src, srcX, srcY, copyWidth, copyHeight, GetPixel16Decoder(src.format),
                      GetPixel16Encoder(format));
            break;
        case Kind::Float: {
            const PixelFDecoder decode = GetPixelFDecoder(src.format);
            const PixelFEncoder encode = GetPixelFEncoder(format);
            // One float pixel shared by both lambdas: the decoder fills it and returns its
            // address, and the encoder reads it before the next pixel is decoded.
            PixelF value{};
            Transcode(
                *this, dstX, dstY, src, srcX, srcY, copyWidth, copyHeight,
                [&](const std::uint8_t* in) { return decode(&value, in); },
                [&](const PixelF* v, std::uint8_t* out) { encode(v, out); });
            break;
        }
    }
    // Also reached for a rectangle of zero width or height, which writes nothing and counts as
    // success.
    return true;
}

}  // namespace Kv
