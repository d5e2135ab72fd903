// The D3DX image calls: a DDS reader of our own (compressed levels stay compressed),
// stb_image for the other image files, per-texel format conversion for surface
// loads and stb_image_write for saving. Every byte handed in is outside input:
// sizes are checked before anything is read, copied or allocated.
#include "platform/d3dx9/d3dx9.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Formats

enum class Layout {
    // Names list channels from the high bits down, while texels are stored low byte first:
    // Argb8888 lies in memory as B, G, R, A and Rgb888 as B, G, R. DecodeTexel and EncodeTexel
    // both follow this, so a new layout needs a matching case in each.
    Argb8888,
    Xrgb8888,
    Abgr8888,
    Xbgr8888,
    Rgb888,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    X4R4G4B4,
    L8,
    A8,
    A8L8,
    Dxt1,
    Dxt3,  // also DXT2: same block layout
    Dxt5,  // also DXT4
    Opaque,  // known size, no conversion: copied only into the same format
};

// Several formats may share one layout: DXT2 and DXT3 decode alike but remain different formats,
// so the raw copy in D3DXLoadSurfaceFromMemory compares format, not layout.
struct FormatInfo {
    D3DFORMAT format;
    Layout layout;
    std::uint32_t bytes;  // per texel, or per 4x4 block when compressed
};

// Every size and bounds check in this file derives from the bytes column, so a wrong number here
// becomes a wrong copy length. A format without a row is refused by the calls below. Pointers to
// rows stay valid for the whole run, which lets DdsImage keep one.
constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, Layout::Argb8888, 4},
    {D3DFMT_X8R8G8B8, Layout::Xrgb8888, 4},
    {D3DFMT_A8B8G8R8, Layout::Abgr8888, 4},
    {D3DFMT_X8B8G8R8, Layout::Xbgr8888, 4},
    {D3DFMT_R8G8B8, Layout::Rgb888, 3},
    {D3DFMT_R5G6B5, Layout::R5G6B5, 2},
    {D3DFMT_X1R5G5B5, Layout::X1R5G5B5, 2},
    {D3DFMT_A1R5G5B5, Layout::A1R5G5B5, 2},
    {D3DFMT_A4R4G4B4, Layout::A4R4G4B4, 2},
    {D3DFMT_X4R4G4B4, Layout::X4R4G4B4, 2},
    {D3DFMT_L8, Layout::L8, 1},
    {D3DFMT_A8, Layout::A8, 1},
    {D3DFMT_A8L8, Layout::A8L8, 2},
    {D3DFMT_DXT1, Layout::Dxt1, 8},
    {D3DFMT_DXT2, Layout::Dxt3, 16},
    {D3DFMT_DXT3, Layout::Dxt3, 16},
    {D3DFMT_DXT4, Layout::Dxt5, 16},
    {D3DFMT_DXT5, Layout::Dxt5, 16},
    {D3DFMT_A2R10G10B10, Layout::Opaque, 4},
    {D3DFMT_A2B10G10R10, Layout::Opaque, 4},
    {D3DFMT_G16R16, Layout::Opaque, 4},
    {D3DFMT_A16B16G16R16, Layout::Opaque, 8},
    {D3DFMT_R16F, Layout::Opaque, 2},
    {D3DFMT_G16R16F, Layout::Opaque, 4},
    {D3DFMT_A16B16G16R16F, Layout::Opaque, 8},
    {D3DFMT_R32F, Layout::Opaque, 4},
    {D3DFMT_G32R32F, Layout::Opaque, 8},
    {D3DFMT_A32B32G32R32F, Layout::Opaque, 16},
};

// Null means the format is not handled; callers must test for it before using the result.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

bool IsCompressed(const FormatInfo& f) {
    return f.layout == Layout::Dxt1 || f.layout == Layout::Dxt3 || f.layout == Layout::Dxt5;
}

bool IsConvertible(const FormatInfo& f) { return f.layout != Layout::Opaque; }

// Decides whether a saved PNG gets a fourth channel. Dxt1 counts because its three-colour mode has
// a transparent index; the X layouts and L8 decode with alpha fixed at 255.
bool HasAlpha(const FormatInfo& f) {
    switch (f.layout) {
        case Layout::Argb8888:
        case Layout::Abgr8888:
        case Layout::A1R5G5B5:
        case Layout::A4R4G4B4:
        case Layout::A8:
        case Layout::A8L8:
        case Layout::Dxt1:
        case Layout::Dxt3:
        case Layout::Dxt5:
            return true;
        default:
            return false;
    }
}

// Bytes of one row of texels (or of 4x4 blocks) of the given width.
std::uint64_t RowBytes(const FormatInfo& f, std::uint64_t width) {
    // Partial blocks are stored whole, hence the rounding up: a DXT1 row 5 texels wide takes (5 +
    // 3) / 4 = 2 blocks, 16 bytes, and a 1-texel row still takes 8.
    return IsCompressed(f) ? ((width + 3) / 4) * f.bytes : width * f.bytes;
}

// Rows of texels (or of blocks) of the given height.
std::uint64_t RowCount(const FormatInfo& f, std::uint64_t height) {
    return IsCompressed(f) ? (height + 3) / 4 : height;
}

// 64-bit arithmetic holds the largest case ParseDds lets through: 16384 cubed at 16 bytes a texel
// is 2^46, far beyond 32 bits.
std::uint64_t LevelBytes(const FormatInfo& f, std::uint64_t width, std::uint64_t height, std::uint64_t depth) {
    return RowBytes(f, width) * RowCount(f, height) * depth;
}

// ---------------------------------------------------------------------------
// Texel codecs: everything converts through 0xAARRGGBB.

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Assembled byte by byte, so the pointer needs no alignment and the result is little-endian on any
// host.
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Bits of v above the low 16 are dropped, so callers must have packed the channels within them.
void Write16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Write32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// n-bit channel value to 8 bits by bit replication, so full scale stays full scale.
std::uint32_t Expand(std::uint32_t v, int bits) {
    // The top bits are copied into the gap left at the bottom: 5-bit 16 becomes 128 | 4 = 132, and
    // 31 becomes 248 | 7 = 255. The value must already be masked to its width.
    switch (bits) {
        case 1: return v ? 255u : 0u;
        case 4: return (v << 4) | v;
        case 5: return (v << 3) | (v >> 2);
        case 6: return (v << 2) | (v >> 4);
        default: return v;
    }
}

// 8-bit channel value to n bits, rounded to nearest.
std::uint32_t Reduce(std::uint32_t v, int bits) {
    // Undoes Expand: 5-bit 16 expands to 132, and (132 * 31 + 127) / 255 gives 16 again. Plain
    // truncation by shifting would darken values that came from other formats.
    const std::uint32_t max = (1u << bits) - 1;
    return (v * max + 127) / 255;
}

std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint32_t Rgb565ToArgb(std::uint16_t c) {
    return Argb(255, Expand((c >> 11) & 31, 5), Expand((c >> 5) & 63, 6), Expand(c & 31, 5));
}

// One texel of a DXT colour block; dxt1 selects the three-colour mode when c0 <= c1.
std::uint32_t DxtColour(const std::uint8_t* block, int x, int y, bool dxt1) {
    // A colour block is two 5-6-5 end colours, then one byte per row holding four 2-bit indices
    // with the leftmost texel in the lowest bits. DXT3 and DXT5 callers must pass the block's
    // second half, since their alpha comes first.
    const std::uint16_t c0 = Read16(block);
    const std::uint16_t c1 = Read16(block + 2);
    const std::uint32_t index = (block[4 + y] >> (2 * x)) & 3;
    const std::uint32_t p0 = Rgb565ToArgb(c0);
    const std::uint32_t p1 = Rgb565ToArgb(c1);
    // Blends each channel separately with rounding, alpha fixed at 255. Red 255 against 0 with
    // weights 2 and 1 gives (510 + 0 + 1) / 3 = 170.
    auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t wb) {
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t ca = (a >> shift) & 0xFF;
            const std::uint32_t cb = (b >> shift) & 0xFF;
            out |= (((ca * wa + cb * wb) + (wa + wb) / 2) / (wa + wb)) << shift;
        }
        return out;
    };
    // The order of the two stored end colours is itself the mode switch: in DXT1, c0 <= c1 makes
    // index 2 an even mix and index 3 transparent black. The comparison uses the raw 16-bit
    // values, not the expanded colours. DXT3 and DXT5 pass false and keep four colours whatever
    // the order.
    switch (index) {
        case 0: return p0;
        case 1: return p1;
        case 2: return (dxt1 && c0 <= c1) ? mix(p0, p1, 1, 1) : mix(p0, p1, 2, 1);
        default: return (dxt1 && c0 <= c1) ? 0u : mix(p0, p1, 1, 2);
    }
}

std::uint32_t Dxt5Alpha(const std::uint8_t* block, int x, int y) {
    const std::uint32_t a0 = block[0];
    const std::uint32_t a1 = block[1];
    // The sixteen 3-bit indices are gathered into one 48-bit number because some straddle bytes:
    // the third texel of the first row uses bits 6 to 8. Texel (3, 3) starts at bit 3 * 15 = 45.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    const std::uint32_t index = static_cast<std::uint32_t>(bits >> (3 * (4 * y + x))) & 7;
    if (index == 0) return a0;
    if (index == 1) return a1;
    // With a0 > a1 the six other indices blend in sevenths: a0 = 255, a1 = 0, index 2 gives (6 *
    // 255 + 0 + 3) / 7 = 219. Otherwise indices 2 to 5 blend in fifths, and 6 and 7 mean exactly 0
    // and 255.
    if (a0 > a1) return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index == 6) return 0;
    if (index == 7) return 255;
    return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

// Compressed and Opaque layouts end in the default and yield 0. ReadTexel sends compressed ones to
// DecodeBlockTexel, and the public calls refuse to convert Opaque ones before they get here.
std::uint32_t DecodeTexel(Layout layout, const std::uint8_t* p) {
    switch (layout) {
        case Layout::Argb8888: return Read32(p);
        case Layout::Xrgb8888: return Read32(p) | 0xFF000000u;
        case Layout::Abgr8888: return Argb(p[3], p[0], p[1], p[2]);
        case Layout::Xbgr8888: return Argb(255, p[0], p[1], p[2]);
        case Layout::Rgb888: return Argb(255, p[2], p[1], p[0]);
        case Layout::R5G6B5: return Rgb565ToArgb(Read16(p));
        case Layout::X1R5G5B5:
        case Layout::A1R5G5B5: {
            const std::uint32_t c = Read16(p);
            const std::uint32_t a = layout == Layout::A1R5G5B5 ? Expand(c >> 15, 1) : 255u;
            return Argb(a, Expand((c >> 10) & 31, 5), Expand((c >> 5) & 31, 5), Expand(c & 31, 5));
        }
        case Layout::A4R4G4B4:
        case Layout::X4R4G4B4: {
            const std::uint32_t c = Read16(p);
            const std::uint32_t a = layout == Layout::A4R4G4B4 ? Expand(c >> 12, 4) : 255u;
            return Argb(a, Expand((c >> 8) & 15, 4), Expand((c >> 4) & 15, 4), Expand(c & 15, 4));
        }
        case Layout::L8: return Argb(255, p[0], p[0], p[0]);
        // With no colour stored, the texel reads as black, so converting A8 to a format without
        // alpha gives plain black.
        case Layout::A8: return Argb(p[0], 0, 0, 0);
        case Layout::A8L8: return Argb(p[1], p[0], p[0], p[0]);
        default: return 0;
    }
}

// Texel (x, y) inside a 4x4 block.
std::uint32_t DecodeBlockTexel(Layout layout, const std::uint8_t* block, int x, int y) {
    switch (layout) {
        case Layout::Dxt1: return DxtColour(block, x, y, true);
        case Layout::Dxt3: {
            // DXT3 alpha is one 16-bit word per row, four bits per texel, leftmost lowest. A
            // stored 10 expands to 0xAA. The 255 alpha that DxtColour supplies must be masked off
            // before this one is merged in.
            const std::uint32_t a = Expand((Read16(block + 2 * y) >> (4 * x)) & 15, 4);
            return (DxtColour(block + 8, x, y, false) & 0x00FFFFFFu) | (a << 24);
        }
        case Layout::Dxt5:
            return (DxtColour(block + 8, x, y, false) & 0x00FFFFFFu) | (Dxt5Alpha(block, x, y) << 24);
        default: return 0;
    }
}

// The inverse of DecodeTexel for uncompressed layouts. Compressed and Opaque layouts write nothing
// at all, so callers have to rule them out first or the destination keeps its old bytes.
void EncodeTexel(Layout layout, std::uint32_t c, std::uint8_t* p) {
    const std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (layout) {
        case Layout::Argb8888: Write32(p, c); break;
        case Layout::Xrgb8888: Write32(p, c | 0xFF000000u); break;
        case Layout::Abgr8888: p[0] = r, p[1] = g, p[2] = b, p[3] = a; break;
        case Layout::Xbgr8888: p[0] = r, p[1] = g, p[2] = b, p[3] = 255; break;
        case Layout::Rgb888: p[0] = b, p[1] = g, p[2] = r; break;
        case Layout::R5G6B5: Write16(p, (Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5)); break;
        case Layout::X1R5G5B5:
        case Layout::A1R5G5B5: {
            // One-bit alpha is a threshold at half: 127 becomes 0 and 128 becomes 1. The X variant
            // fills its unused bit with 1, as the other X layouts do.
            const std::uint32_t alpha = layout == Layout::A1R5G5B5 ? (a >= 128 ? 1u : 0u) : 1u;
            Write16(p, (alpha << 15) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5));
            break;
        }
        case Layout::A4R4G4B4:
        case Layout::X4R4G4B4: {
            const std::uint32_t alpha = layout == Layout::A4R4G4B4 ? Reduce(a, 4) : 15u;
            Write16(p, (alpha << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4));
            break;
        }
        // Grey survives a round trip: 200 in all three channels gives (200 * 256 + 128) >> 8 =
        // 200, so L8 to L8 through ARGB changes nothing.
        case Layout::L8:
        case Layout::A8L8: {
            // Rec. 709 luma weights in 1/256ths (they add up to 256).
            p[0] = static_cast<std::uint8_t>((r * 54 + g * 183 + b * 19 + 128) >> 8);
            if (layout == Layout::A8L8) p[1] = static_cast<std::uint8_t>(a);
            break;
        }
        case Layout::A8: p[0] = static_cast<std::uint8_t>(a); break;
        default: break;
    }
}

// A texel of an image in memory, compressed or not; the caller has checked the bounds.
std::uint32_t ReadTexel(const FormatInfo& f, const std::uint8_t* base, std::size_t pitch, std::uint32_t x,
                        std::uint32_t y) {
    // For compressed images pitch is the distance between rows of blocks, not of texels. Texel (5,
    // 6) lies in block column 1, block row 1, at (1, 2) inside that block.
    if (IsCompressed(f)) {
        const std::uint8_t* block = base + (y / 4) * pitch + (x / 4) * f.bytes;
        return DecodeBlockTexel(f.layout, block, static_cast<int>(x % 4), static_cast<int>(y % 4));
    }
    return DecodeTexel(f.layout, base + y * pitch + static_cast<std::size_t>(x) * f.bytes);
}

// ---------------------------------------------------------------------------
// DDS files

constexpr std::uint32_t kDdsMagic = MAKEFOURCC('D', 'D', 'S', ' ');
// Counts the header without the 4-byte magic in front of it, and is also the value the header must
// carry in its own size field.
constexpr std::uint32_t kDdsHeaderSize = 124;
constexpr std::uint32_t kDdsDataOffset = 4 + kDdsHeaderSize;

constexpr std::uint32_t kDdsdPixelFormat = 0x1000;
// The level count and the depth are optional header fields: ParseDds reads each only when its flag
// here is set.
constexpr std::uint32_t kDdsdMipMapCount = 0x20000;
constexpr std::uint32_t kDdsdDepth = 0x800000;
// These five are tested against the flags word of the pixel-format block, not the header's own
// flags.
constexpr std::uint32_t kDdpfAlphaPixels = 0x1;
constexpr std::uint32_t kDdpfAlpha = 0x2;
constexpr std::uint32_t kDdpfFourCC = 0x4;
constexpr std::uint32_t kDdpfRgb = 0x40;
constexpr std::uint32_t kDdpfLuminance = 0x20000;
// These two are tested against the header's second capabilities word.
constexpr std::uint32_t kDdsCaps2Cube = 0x200;
constexpr std::uint32_t kDdsCaps2Volume = 0x200000;

// Larger than any texture a Direct3D 9 device takes; keeps size sums far from overflow.
constexpr std::uint32_t kMaxDimension = 16384;

// Borrows the caller's file bytes through data, so it must not outlive that buffer. ParseDds fills
// it on success; after a failure it still holds its defaults, with format and data null.
struct DdsImage {
    D3DXIMAGE_INFO info{};
    const FormatInfo* format = nullptr;
    std::uint32_t faces = 1;
    const std::uint8_t* data = nullptr;  // first level's bytes
};

struct MaskFormat {
    std::uint32_t bits, r, g, b, a;
    D3DFORMAT format;
};

// Rows must match exactly in bit count and all four masks. The alpha mask is what separates the A
// and X twins, which is why DdsPixelFormat sets it to 0 when the file declares no alpha.
constexpr MaskFormat kRgbMasks[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, D3DFMT_A8R8G8B8},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, D3DFMT_X8R8G8B8},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, D3DFMT_A8B8G8R8},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, D3DFMT_X8B8G8R8},
    {24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, D3DFMT_R8G8B8},
    {16, 0xF800, 0x07E0, 0x001F, 0, D3DFMT_R5G6B5},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},
    {16, 0x7C00, 0x03E0, 0x001F, 0, D3DFMT_X1R5G5B5},
    {16, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},
    {16, 0x0F00, 0x00F0, 0x000F, 0, D3DFMT_X4R4G4B4},
};

D3DFORMAT DdsPixelFormat(const std::uint8_t* pf) {
    // pf points at the pixel-format block, whose first word is its size; ParseDds checks that size
    // and that the whole header is present before calling.
    const std::uint32_t flags = Read32(pf + 4);
    const std::uint32_t fourCC = Read32(pf + 8);
    const std::uint32_t bits = Read32(pf + 12);
    const std::uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24);
    const std::uint32_t a = (flags & (kDdpfAlphaPixels | kDdpfAlpha)) ? Read32(pf + 28) : 0;
    // The FourCC flag wins over the mask flags, so masks in such a file are ignored.
    if (flags & kDdpfFourCC) {
        // Compressed kinds, or a Direct3D format number stored in the FourCC field.
        const FormatInfo* f = FindFormat(static_cast<D3DFORMAT>(fourCC));
        // A number without a table row turns into D3DFMT_UNKNOWN, which has no row either; the
        // second lookup in ParseDds then rejects the file.
        return f ? f->format : D3DFMT_UNKNOWN;
    }
    if (flags & kDdpfRgb) {
        for (const MaskFormat& m : kRgbMasks) {
            if (m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == a) return m.format;
        }
        return D3DFMT_UNKNOWN;
    }
    if (flags & kDdpfLuminance) {
        if (bits == 8 && r == 0xFF && a == 0) return D3DFMT_L8;
        if (bits == 16 && r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
        return D3DFMT_UNKNOWN;
    }
    if ((flags & kDdpfAlpha) && bits == 8 && a == 0xFF) return D3DFMT_A8;
    return D3DFMT_UNKNOWN;
}

// Reads and checks a DDS header; the data of every level (and face) must be there.
HRESULT ParseDds(const std::uint8_t* bytes, std::size_t size, DdsImage& out) {
    // The size test must come first: it covers all fixed-offset reads below and keeps the later
    // subtraction size - kDdsDataOffset from wrapping.
    if (size < kDdsDataOffset || Read32(bytes) != kDdsMagic) return D3DXERR_INVALIDDATA;
    const std::uint8_t* h = bytes + 4;
    if (Read32(h) != kDdsHeaderSize || Read32(h + 72) != 32) return D3DXERR_INVALIDDATA;
    const std::uint32_t flags = Read32(h + 4);
    const std::uint32_t height = Read32(h + 8);
    const std::uint32_t width = Read32(h + 12);
    const std::uint32_t caps2 = Read32(h + 108);
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return D3DXERR_INVALIDDATA;

    const D3DFORMAT format = DdsPixelFormat(h + 72);
    const FormatInfo* info = FindFormat(format);
    if (!info) return D3DXERR_INVALIDDATA;

    std::uint32_t depth = 1;
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    std::uint32_t faces = 1;
    // Depth is taken when both the volume bit and the depth flag are present. This is tested
    // before the cube bit, so a file with both is treated as a volume.
    if ((caps2 & kDdsCaps2Volume) && (flags & kDdsdDepth)) {
        depth = Read32(h + 20);
        if (depth == 0 || depth > kMaxDimension) return D3DXERR_INVALIDDATA;
        type = D3DRTYPE_VOLUMETEXTURE;
    } else if (caps2 & kDdsCaps2Cube) {
        // Only complete cubes: a partial one cannot become a cube texture.
        if ((caps2 & 0xFC00) != 0xFC00 || width != height) return D3DXERR_INVALIDDATA;
        type = D3DRTYPE_CUBETEXTURE;
        faces = 6;
    }

    // A full chain ends at 1x1x1; a larger count in the file is cut to that.
    std::uint32_t chain = 1;
    // Counts halvings of the largest side: 256x64 gives 9 levels, 256 down to 1.
    for (std::uint32_t m = std::max({width, height, depth}); m > 1; m >>= 1) ++chain;
    std::uint32_t levels = 1;
    // A stored count of 0 becomes 1. The upper limit also bounds the shifts below: 16384 allows 15
    // levels, so no shift exceeds 14.
    if (flags & kDdsdMipMapCount) levels = std::clamp<std::uint32_t>(Read32(h + 24), 1, chain);

    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // A side stops at 1 while the others still shrink: level 7 of 256x64 is 2x1, as 64 >> 7
        // would otherwise be 0 and add no bytes.
        total += LevelBytes(*info, std::max(1u, width >> i), std::max(1u, height >> i), std::max(1u, depth >> i));
    }
    total *= faces;
    // Later copying relies on this test and does not check the file's length again. Extra bytes
    // after the last level are allowed.
    if (total > size - kDdsDataOffset) return D3DXERR_INVALIDDATA;

    out.info = D3DXIMAGE_INFO{width, height, depth, levels, format, type, D3DXIFF_DDS};
    out.format = info;
    out.faces = faces;
    out.data = bytes + kDdsDataOffset;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Other image files (read by stb_image)

bool StartsWith(const std::uint8_t* bytes, std::size_t size, const char* magic, std::size_t length) {
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// TGA has no magic: the header's colour-map and image-type fields must make sense.
bool LooksLikeTga(const std::uint8_t* bytes, std::size_t size) {
    if (size < 18) return false;
    const std::uint8_t mapType = bytes[1];
    const std::uint8_t imageType = bytes[2];
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                           imageType == 10 || imageType == 11;
    return mapType <= 1 && knownType;
}

HRESULT StbImageInfo(const std::uint8_t* bytes, std::size_t size, D3DXIMAGE_INFO& out) {
    D3DXIMAGE_FILEFORMAT kind;
    // The order matters: real signatures go first and the TGA guess last, because two plausible
    // header bytes are weak evidence and could claim other files. File kinds outside these four
    // are refused even if stb_image could read them.
    if (StartsWith(bytes, size, "BM", 2)) {
        kind = D3DXIFF_BMP;
    } else if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) {
        kind = D3DXIFF_PNG;
    } else if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) {
        kind = D3DXIFF_JPG;
    } else if (LooksLikeTga(bytes, size)) {
        kind = D3DXIFF_TGA;
    } else {
        return D3DXERR_INVALIDDATA;
    }
    // stb_image takes the length as an int; a larger size would turn negative in the cast.
    if (size > static_cast<std::size_t>(INT_MAX)) return D3DXERR_INVALIDDATA;
    int width = 0, height = 0, channels = 0;
    // Reads the dimensions and channel count without decoding the pixels, so success here does not
    // prove the rest of the image is intact.
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) || width <= 0 ||
        height <= 0) {
        return D3DXERR_INVALIDDATA;
    }
    D3DFORMAT format = D3DFMT_X8R8G8B8;
    switch (channels) {
        case 1: format = D3DFMT_L8; break;
        case 2: format = D3DFMT_A8L8; break;
        case 3: format = D3DFMT_R8G8B8; break;
        default: format = D3DFMT_A8R8G8B8; break;
    }
    out = D3DXIMAGE_INFO{static_cast<UINT>(width), static_cast<UINT>(height), 1, 1, format, D3DRTYPE_TEXTURE, kind};
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Rectangles

struct Area {
    // Right and bottom are exclusive. The subtractions are unsigned, so width() and height() need
    // ordered edges; ToArea refuses others, and the save call tests its clamped area before using
    // them.
    std::uint32_t left, top, right, bottom;
    std::uint32_t width() const { return right - left; }
    std::uint32_t height() const { return bottom - top; }
};

std::optional<Area> ToArea(const RECT& r) {
    // Tested while still signed: after the casts a negative edge would look like a huge positive
    // one. Empty and inverted rectangles are refused too.
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    return Area{static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
                static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)};
}

RECT ToRect(const Area& a) {
    return RECT{static_cast<LONG>(a.left), static_cast<LONG>(a.top), static_cast<LONG>(a.right),
                static_cast<LONG>(a.bottom)};
}

// Compressed surfaces are addressed in whole blocks; a rectangle may stop short of a
// block only at the surface's edge.
bool BlockAligned(const Area& a, std::uint32_t width, std::uint32_t height) {
    // On a surface 10 texels wide, right may be 4, 8 or 10 but not 9, because 9 would cut through
    // a block that has more texels in use.
    return a.left % 4 == 0 && a.top % 4 == 0 && (a.right % 4 == 0 || a.right == width) &&
           (a.bottom % 4 == 0 || a.bottom == height);
}

// Locks a rectangle of a surface and unlocks it when it goes.
class SurfaceLock {
public:
    // Keeps the surface pointer without adding a reference, so the surface must outlive the lock.
    // Callers must check result() before using bits() or pitch().
    SurfaceLock(IDirect3DSurface9* surface, const RECT* rect, DWORD flags) : surface_(surface) {
        result_ = surface_->LockRect(&locked_, rect, flags);
        // A lock that succeeds without giving memory is undone at once and recorded as a failure,
        // which also keeps the destructor from unlocking a second time.
        if (SUCCEEDED(result_) && !locked_.pBits) {
            surface_->UnlockRect();
            result_ = D3DERR_INVALIDCALL;
        }
    }
    ~SurfaceLock() {
        if (SUCCEEDED(result_)) surface_->UnlockRect();
    }
    // A copy would unlock the same surface twice.
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    HRESULT result() const { return result_; }
    std::uint8_t* bits() const { return static_cast<std::uint8_t*>(locked_.pBits); }
    INT pitch() const { return locked_.Pitch; }

private:
    IDirect3DSurface9* surface_;
    D3DLOCKED_RECT locked_{};
    HRESULT result_;
};

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID srcData, UINT srcDataSize, D3DXIMAGE_INFO* srcInfo) {
    if (!srcData || srcDataSize == 0) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const std::uint8_t*>(srcData);
    D3DXIMAGE_INFO info{};
    HRESULT hr;
    // The magic alone picks the reader: a damaged DDS file fails here and is not offered to
    // stb_image.
    if (StartsWith(bytes, srcDataSize, "DDS ", 4)) {
        DdsImage dds;
        hr = ParseDds(bytes, srcDataSize, dds);
        info = dds.info;
    } else {
        hr = StbImageInfo(bytes, srcDataSize, info);
    }
    // srcInfo may be null when the caller just wants to know whether the file is readable, and it
    // is left untouched on failure.
    if (SUCCEEDED(hr) && srcInfo) *srcInfo = info;
    return hr;
}

HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE9 destSurface, const PALETTEENTRY* /*destPalette*/,
                                  const RECT* destRect, LPCVOID srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* /*srcPalette*/, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey) {
    // Palettes only matter for palette formats, which this layer does not offer.
    if (!destSurface || !srcMemory) return D3DERR_INVALIDCALL;
    // Only the low byte names the filter kind; higher bits are ignored. The value is validated but
    // does not change the sampling below.
    const DWORD filterKind = filter & 0xFF;
    if (filter != D3DX_DEFAULT && (filterKind < D3DX_FILTER_NONE || filterKind > D3DX_FILTER_BOX)) {
        return D3DERR_INVALIDCALL;
    }

    D3DSURFACE_DESC desc{};
    HRESULT hr = destSurface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const FormatInfo* dst = FindFormat(desc.Format);
    const FormatInfo* src = FindFormat(srcFormat);
    if (!dst || !src || desc.Width == 0 || desc.Height == 0) return D3DERR_INVALIDCALL;

    // A null rectangle selects the whole surface. A rectangle reaching past the surface is
    // refused, not clipped.
    std::optional<Area> dArea = destRect ? ToArea(*destRect) : Area{0, 0, desc.Width, desc.Height};
    if (!dArea || dArea->right > desc.Width || dArea->bottom > desc.Height) return D3DERR_INVALIDCALL;
    if (IsCompressed(*dst) && !BlockAligned(*dArea, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;

    // The source's size is not passed: without a rectangle it is taken to be the
    // destination rectangle's size.
    std::optional<Area> sArea = srcRect ? ToArea(*srcRect) : Area{0, 0, dArea->width(), dArea->height()};
    // srcMemory comes without a length, so the caller must provide every row down to the
    // rectangle's bottom at srcPitch; this bound limits just the coordinates.
    if (!sArea || sArea->right > kMaxDimension || sArea->bottom > kMaxDimension) return D3DERR_INVALIDCALL;

    // Rows past the first must not overlap: the pitch covers the rectangle's right edge.
    // A single row (the smallest DXT levels, whose pitch the driver halves to 0) needs none.
    if (RowCount(*src, sArea->bottom) > 1 && srcPitch < RowBytes(*src, sArea->right)) return D3DERR_INVALIDCALL;

    const bool sameSize = sArea->width() == dArea->width() && sArea->height() == dArea->height();
    // A colour key forces the texel path, since raw bytes are not compared. Opaque formats cannot
    // be decoded, so for them the key is ignored and the copy stays raw.
    const bool rawCopy = src->format == dst->format && sameSize && (colorKey == 0 || !IsConvertible(*src));
    // Whole blocks are copied, so the source must start on a block corner; a start inside a block
    // has no byte address.
    if (rawCopy && IsCompressed(*src) && (sArea->left % 4 || sArea->top % 4)) return D3DERR_INVALIDCALL;
    if (!rawCopy) {
        // Texel conversion writes only into uncompressed formats; DXT to another DXT,
        // or anything into DXT, is not offered.
        if (!IsConvertible(*src) || !IsConvertible(*dst) || IsCompressed(*dst)) return E_NOTIMPL;
    }

    // Because just this rectangle is locked, lock.bits() already points at its first texel and the
    // loops below count from 0 on the destination side.
    const RECT lockRect = ToRect(*dArea);
    SurfaceLock lock(destSurface, &lockRect, 0);
    if (FAILED(lock.result())) return lock.result();
    const std::uint64_t dstRowBytes = RowBytes(*dst, dArea->width());
    const std::uint64_t dstRows = RowCount(*dst, dArea->height());
    // As with the source, a pitch shorter than the row matters only when there is a second row to
    // reach.
    if (lock.pitch() <= 0 || (dstRows > 1 && static_cast<std::uint64_t>(lock.pitch()) < dstRowBytes)) {
        return D3DERR_INVALIDCALL;
    }
    const std::size_t dstPitch = static_cast<std::size_t>(lock.pitch());
    const auto* srcBase = static_cast<const std::uint8_t*>(srcMemory);

    if (rawCopy) {
        // Offsets are in blocks for compressed data: a DXT1 source rectangle at left 8, top 4
        // starts one srcPitch down and 2 * 8 = 16 bytes in.
        const std::uint64_t firstRow = IsCompressed(*src) ? sArea->top / 4 : sArea->top;
        const std::uint64_t firstCol = IsCompressed(*src) ? sArea->left / 4 : sArea->left;
        for (std::uint64_t row = 0; row < dstRows; ++row) {
            const std::uint8_t* from = srcBase + (firstRow + row) * srcPitch + firstCol * src->bytes;
            // Copies the row's own bytes and leaves the padding up to the pitch alone on both
            // sides.
            std::memcpy(lock.bits() + row * dstPitch, from, static_cast<std::size_t>(dstRowBytes));
        }
        return D3D_OK;
    }

    // Per texel through 0xAARRGGBB; a size change samples the nearest source texel.
    const std::uint32_t dw = dArea->width(), dh = dArea->height();
    const std::uint32_t sw = sArea->width(), sh = sArea->height();
    for (std::uint32_t y = 0; y < dh; ++y) {
        // The 64-bit product cannot overflow, and since y < dh the result stays below sh.
        // Enlarging 4 rows to 8, y = 5 picks source row 5 * 4 / 8 = 2.
        const std::uint32_t sy = sArea->top + static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * sh / dh);
        std::uint8_t* out = lock.bits() + y * dstPitch;
        for (std::uint32_t x = 0; x < dw; ++x) {
            const std::uint32_t sx =
                sArea->left + static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * sw / dw);
            std::uint32_t colour = ReadTexel(*src, srcBase, srcPitch, sx, sy);
            // The key is compared with the decoded colour including alpha, so for a source without
            // alpha it must have 0xFF on top: 0xFF000000 matches black in R5G6B5. A key of 0 turns
            // the test off.
            if (colorKey != 0 && colour == colorKey) colour = 0;
            EncodeTexel(dst->layout, colour, out + static_cast<std::size_t>(x) * dst->bytes);
        }
    }
    return D3D_OK;
}

// On success the caller owns the texture's reference. Once the arguments pass, the output is
// cleared first, so a later failure leaves null there.
HRESULT D3DXCreateVolumeTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                LPDIRECT3DVOLUMETEXTURE9* volumeTexture) {
    if (!device || !srcData || srcDataSize == 0 || !volumeTexture) return D3DERR_INVALIDCALL;
    *volumeTexture = nullptr;
    DdsImage dds;
    HRESULT hr = ParseDds(static_cast<const std::uint8_t*>(srcData), srcDataSize, dds);
    if (FAILED(hr)) return hr;
    // An ordinary 2D DDS is accepted and becomes a volume of depth 1; six cube faces have no place
    // in one.
    if (dds.info.ResourceType == D3DRTYPE_CUBETEXTURE) return D3DXERR_INVALIDDATA;

    const D3DXIMAGE_INFO& info = dds.info;
    IDirect3DVolumeTexture9* texture = nullptr;
    hr = device->CreateVolumeTexture(info.Width, info.Height, info.Depth, info.MipLevels, 0, info.Format,
                                     D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) return hr;
    if (!texture) return D3DERR_INVALIDCALL;

    // The device may make fewer levels than the file has; the rest of the file is unused.
    const std::uint32_t levels = std::min<std::uint32_t>(info.MipLevels, texture->GetLevelCount());
    const FormatInfo& f = *dds.format;
    // Walks straight through the file, where rows, slices and levels are packed without padding.
    // It must advance by rowBytes, not by the texture's pitch, and each level must be consumed in
    // full for the next to start in the right place.
    const std::uint8_t* from = dds.data;
    for (std::uint32_t level = 0; level < levels && SUCCEEDED(hr); ++level) {
        const std::uint32_t w = std::max(1u, info.Width >> level);
        const std::uint32_t h = std::max(1u, info.Height >> level);
        const std::uint32_t d = std::max(1u, info.Depth >> level);
        const std::uint64_t rowBytes = RowBytes(f, w);
        const std::uint64_t rows = RowCount(f, h);

        D3DLOCKED_BOX box{};
        hr = texture->LockBox(level, &box, nullptr, 0);
        if (FAILED(hr)) break;
        // The last row of a slice needs only its own bytes: 4 rows of 48 bytes at pitch 64 need a
        // slice pitch of at least 3 * 64 + 48 = 240.
        const bool fits = box.pBits && box.RowPitch > 0 && box.SlicePitch > 0 &&
                          static_cast<std::uint64_t>(box.RowPitch) >= rowBytes &&
                          static_cast<std::uint64_t>(box.SlicePitch) >= (rows - 1) * box.RowPitch + rowBytes;
        if (fits) {
            auto* to = static_cast<std::uint8_t*>(box.pBits);
            for (std::uint32_t z = 0; z < d; ++z) {
                for (std::uint64_t row = 0; row < rows; ++row) {
                    std::memcpy(to + z * static_cast<std::size_t>(box.SlicePitch) + row * box.RowPitch, from,
                                static_cast<std::size_t>(rowBytes));
                    from += rowBytes;
                }
            }
        } else {
            // Recorded instead of returned, so that the box is still unlocked below; the loop
            // condition then ends the loop.
            hr = D3DERR_INVALIDCALL;
        }
        texture->UnlockBox(level);
    }
    // Drops the partly filled texture so that neither it nor its memory is left behind.
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *volumeTexture = texture;
    return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT destFormat, LPDIRECT3DSURFACE9 srcSurface,
                               const PALETTEENTRY* /*srcPalette*/, const RECT* srcRect) {
    if (!destFile || !*destFile || !srcSurface) return D3DERR_INVALIDCALL;
    if (destFormat != D3DXIFF_JPG && destFormat != D3DXIFF_PNG && destFormat != D3DXIFF_BMP) {
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc{};
    HRESULT hr = srcSurface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    const FormatInfo* f = FindFormat(desc.Format);
    // Opaque formats are refused because they have no decoder. Compressed surfaces are fine, as
    // ReadTexel unpacks them.
    if (!f || !IsConvertible(*f) || desc.Width == 0 || desc.Height == 0 || desc.Width > kMaxDimension ||
        desc.Height > kMaxDimension) {
        return D3DERR_INVALIDCALL;
    }

    // The driver passes the window's screen rectangle: keep the part on the surface.
    Area area{0, 0, desc.Width, desc.Height};
    if (srcRect) {
        // Widened to 64 bits so that a negative LONG and an unsigned limit compare correctly:
        // edges -20 and 300 on a 256-wide surface become 0 and 256.
        const auto clampTo = [](LONG v, std::uint32_t max) {
            return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, max));
        };
        area = Area{clampTo(srcRect->left, desc.Width), clampTo(srcRect->top, desc.Height),
                    clampTo(srcRect->right, desc.Width), clampTo(srcRect->bottom, desc.Height)};
        // A rectangle wholly off the surface collapses to nothing when clamped and is refused
        // here.
        if (area.right <= area.left || area.bottom <= area.top) return D3DERR_INVALIDCALL;
    }

    // JPG and BMP are written with three channels, dropping any alpha the surface has.
    const bool alpha = destFormat == D3DXIFF_PNG && HasAlpha(*f);
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels;
    {
        // The whole surface is locked, not the area, because ReadTexel takes surface coordinates
        // and needs whole blocks for DXT. The enclosing scope releases the lock before the slower
        // file writing starts.
        SurfaceLock lock(srcSurface, nullptr, D3DLOCK_READONLY);
        if (FAILED(lock.result())) return lock.result();
        if (lock.pitch() <= 0 || static_cast<std::uint64_t>(lock.pitch()) < RowBytes(*f, desc.Width)) {
            return D3DERR_INVALIDCALL;
        }
        pixels.resize(static_cast<std::size_t>(area.width()) * area.height() * channels);
        std::uint8_t* out = pixels.data();
        // Fills the buffer as tightly packed R, G, B and optional A bytes, the order
        // stb_image_write expects, top row first.
        for (std::uint32_t y = area.top; y < area.bottom; ++y) {
            for (std::uint32_t x = area.left; x < area.right; ++x) {
                const std::uint32_t c = ReadTexel(*f, lock.bits(), static_cast<std::size_t>(lock.pitch()), x, y);
                *out++ = static_cast<std::uint8_t>(c >> 16);
                *out++ = static_cast<std::uint8_t>(c >> 8);
                *out++ = static_cast<std::uint8_t>(c);
                if (alpha) *out++ = static_cast<std::uint8_t>(c >> 24);
            }
        }
    }

    // The name is written as given, only with the client's backslashes turned into
    // slashes; resolving it against the installation is the caller's business.
    std::string path(destFile);
    std::replace(path.begin(), path.end(), '\\', '/');
    const int w = static_cast<int>(area.width()), h = static_cast<int>(area.height());
    int written = 0;
    // The 90 is the JPEG quality. PNG also takes a row stride, which is w * channels because the
    // rows have no padding.
    switch (destFormat) {
        case D3DXIFF_JPG: written = stbi_write_jpg(path.c_str(), w, h, channels, pixels.data(), 90); break;
        case D3DXIFF_PNG: written = stbi_write_png(path.c_str(), w, h, channels, pixels.data(), w * channels); break;
        default: written = stbi_write_bmp(path.c_str(), w, h, channels, pixels.data()); break;
    }
    // The stb writers return 0 on failure, for instance when the file cannot be opened.
    return written ? D3D_OK : E_FAIL;
}
