// The bit layouts behind the format table, shared with the blit's per-pair row loops so
// that both build and split pixels by the same rules. Only the bitmap module includes it.
#pragma once

#include <cstdint>

namespace kvPixelLayout {

using u32 = std::uint32_t;
using i32 = std::int32_t;

// Widening a channel of n bits back to 8 replicates its top bits into the low ones.
constexpr i32 Expand(u32 v, int bits) {
    switch (bits) {
        case 1: return v ? 255 : 0;
        case 4: return static_cast<i32>(v * 17);
        case 5: return static_cast<i32>((v << 3) | (v >> 2));
        case 6: return static_cast<i32>((v << 2) | (v >> 4));
        default: return static_cast<i32>(v);
    }
}

// A channel at bit position pos, bits wide; bits 0 means absent.
template <int Pos, int Bits>
constexpr u32 Pack(i32 c) {
    if constexpr (Bits == 0) {
        return 0;
    } else if constexpr (Bits == 1) {
        return (static_cast<u32>(c) >> 7 & 1u) << Pos;  // the alpha bit is bit 7 of A
    } else {
        return (static_cast<u32>(c) & 0xFFu) >> (8 - Bits) << Pos;
    }
}

template <int Pos, int Bits>
constexpr i32 Unpack(u32 p) {
    if constexpr (Bits == 0) {
        return 255;
    } else {
        return Expand(p >> Pos & ((1u << Bits) - 1), Bits);
    }
}

template <int RP, int RB, int GP, int GB, int BP, int BB, int AP, int AB>
struct Layout {
    static constexpr int kRPos = RP, kRBits = RB, kGPos = GP, kGBits = GB;
    static constexpr int kBPos = BP, kBBits = BB, kAPos = AP, kABits = AB;
    static constexpr bool kHasAlpha = AB != 0;
    static constexpr u32 Compose(i32 r, i32 g, i32 b, i32 a) {
        return Pack<RP, RB>(r) | Pack<GP, GB>(g) | Pack<BP, BB>(b) | Pack<AP, AB>(a);
    }
    static constexpr void Decompose(u32 p, i32& r, i32& g, i32& b, i32& a) {
        r = Unpack<RP, RB>(p);
        g = Unpack<GP, GB>(p);
        b = Unpack<BP, BB>(p);
        a = Unpack<AP, AB>(p);
    }
};

using L555RGB = Layout<10, 5, 5, 5, 0, 5, 0, 0>;
using L555BGR = Layout<0, 5, 5, 5, 10, 5, 0, 0>;
using L565RGB = Layout<11, 5, 5, 6, 0, 5, 0, 0>;
using L565BGR = Layout<0, 5, 5, 6, 11, 5, 0, 0>;
using L4444 = Layout<8, 4, 4, 4, 0, 4, 12, 4>;
using L1555 = Layout<10, 5, 5, 5, 0, 5, 15, 1>;
using LRGB = Layout<16, 8, 8, 8, 0, 8, 0, 0>;  // also 24bit YUV and 32 bit XRGB
using LBGR = Layout<0, 8, 8, 8, 16, 8, 0, 0>;  // also 32 bit XBGR
using LRGBX = Layout<24, 8, 16, 8, 8, 8, 0, 0>;
using LBGRX = Layout<8, 8, 16, 8, 24, 8, 0, 0>;
using LRGBA = Layout<24, 8, 16, 8, 8, 8, 0, 8>;
using LARGB = Layout<16, 8, 8, 8, 0, 8, 24, 8>;
using LBGRA = Layout<8, 8, 16, 8, 24, 8, 0, 8>;
using LABGR = Layout<0, 8, 8, 8, 16, 8, 24, 8>;

}  // namespace kvPixelLayout
