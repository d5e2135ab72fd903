// Pixel conversion between the common texture formats on a 1024 x 1024 image, against a
// plain memcpy of the same bytes and against SDL's own conversion of the same pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_blitdata.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/ram.h"

namespace {

constexpr std::int32_t kSide = 1024;
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kSide) * kSide;

kvBitmap_Info SquareInfo(kvPixelFormat format) {
    kvBitmap_Info info{};
    info.Width = info.Height = info.Stride = kSide;
    info.Format = format;
    return info;
}

// A pixel buffer for an info, freed with the buffer.
struct Buffer {
    explicit Buffer(const kvBitmap_Info& info) {
        if (kvBitmap_MipBytes(info, 0, bytes)) bits = static_cast<std::uint8_t*>(Ram_Alloc(bytes));
    }
    ~Buffer() { std::free(bits); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::uint32_t bytes = 0;
    std::uint8_t* bits = nullptr;
};

// Smooth gradients with some texture, so the quantiser sees a realistic spread of colours.
void FillArgb(std::uint8_t* bits) {
    for (std::int32_t y = 0; y < kSide; ++y)
        for (std::int32_t x = 0; x < kSide; ++x) {
            std::uint8_t* p = bits + (static_cast<std::size_t>(y) * kSide + x) * 4;
            p[0] = static_cast<std::uint8_t>((x ^ y) >> 2);  // blue
            p[1] = static_cast<std::uint8_t>(y >> 2);        // green
            p[2] = static_cast<std::uint8_t>(x >> 2);        // red
            p[3] = 0xFF;
        }
}

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["MPix"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPixels) / 1e6, benchmark::Counter::kIsRate);
}

// The ARGB source every conversion starts from (or that makes the 16-bit sources).
struct ArgbSource {
    ArgbSource() : info(SquareInfo(kvPixelFormat_ARGB32)), buffer(info) {
        if (buffer.bits) FillArgb(buffer.bits);
    }
    kvBitmap_Info info;
    Buffer buffer;
};

// The palette of the palettized source: a ramp through the colours with an alpha ramp, as
// the procedural textures' palettes are.
std::uint32_t PaletteEntry(std::int32_t i) {
    const auto u = static_cast<std::uint32_t>(i);
    return u << 24 | u << 16 | ((u * u) >> 8) << 8 | (255 - u);
}

// A source in any of the benchmarked formats: the ARGB gradient converted, or for the
// palettized format scattered indices into PaletteEntry's palette.
struct Source {
    explicit Source(kvPixelFormat format) : info(SquareInfo(format)), buffer(info) {
        if (!buffer.bits || !argb.buffer.bits) return;
        if (format == kvPixelFormat_ARGB32) {
            std::memcpy(buffer.bits, argb.buffer.bits, buffer.bytes);
            ok = true;
        } else if (format == kvPixelFormat_Pal8) {
            info.Palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
            if (!info.Palette) return;
            for (std::int32_t i = 0; i < 256; ++i) kvBitmap_Palette_SetEntry(info.Palette, i, PaletteEntry(i));
            std::uint32_t seed = 1;
            for (std::uint32_t i = 0; i < buffer.bytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                buffer.bits[i] = static_cast<std::uint8_t>(seed >> 16);
            }
            ok = true;
        } else {
            ok = kvBitmap_BlitData(&argb.info, argb.buffer.bits, nullptr, &info, buffer.bits, nullptr, kSide, kSide);
        }
    }
    ~Source() {
        if (info.Palette) kvBitmap_Palette_Destroy(&info.Palette);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    ArgbSource argb;
    kvBitmap_Info info;
    Buffer buffer;
    bool ok = false;
};

void RunConversion(benchmark::State& state, kvPixelFormat from, kvPixelFormat to) {
    Source src(from);
    kvBitmap_Info dstInfo = SquareInfo(to);
    Buffer dst(dstInfo);
    if (!src.buffer.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    if (!src.ok) {
        state.SkipWithError("making the source failed");
        return;
    }
    for (auto _ : state) {
        if (!kvBitmap_BlitData(&src.info, src.buffer.bits, nullptr, &dstInfo, dst.bits, nullptr, kSide, kSide)) {
            state.SkipWithError("kvBitmap_BlitData failed");
            break;
        }
        benchmark::DoNotOptimize(dst.bits);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_Blit_ARGB32_To_565(benchmark::State& state) { RunConversion(state, kvPixelFormat_ARGB32, kvPixelFormat_RGB565); }
BENCHMARK(BM_Blit_ARGB32_To_565)->Unit(benchmark::kMillisecond);

void BM_Blit_565_To_ARGB32(benchmark::State& state) { RunConversion(state, kvPixelFormat_RGB565, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Blit_565_To_ARGB32)->Unit(benchmark::kMillisecond);

void BM_Blit_ARGB32_Copy(benchmark::State& state) { RunConversion(state, kvPixelFormat_ARGB32, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Blit_ARGB32_Copy)->Unit(benchmark::kMillisecond);

void BM_Blit_555_To_ARGB32(benchmark::State& state) { RunConversion(state, kvPixelFormat_RGB555, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Blit_555_To_ARGB32)->Unit(benchmark::kMillisecond);

void BM_Blit_4444_To_ARGB32(benchmark::State& state) {
    RunConversion(state, kvPixelFormat_ARGB4444, kvPixelFormat_ARGB32);
}
BENCHMARK(BM_Blit_4444_To_ARGB32)->Unit(benchmark::kMillisecond);

// The source palette is an ARGB one, as the procedural textures keep theirs.
void BM_Blit_Pal8_To_ARGB32(benchmark::State& state) { RunConversion(state, kvPixelFormat_Pal8, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Blit_Pal8_To_ARGB32)->Unit(benchmark::kMillisecond);

// Palettizing: with ReadyPalette the palette is built once before timing and reused;
// otherwise every conversion builds its own from the pixels, as a fresh destination would.
void BM_Blit_ARGB32_To_Pal8(benchmark::State& state) {
    const bool readyPalette = state.range(0) != 0;
    ArgbSource argb;
    kvBitmap_Info dstInfo = SquareInfo(kvPixelFormat_Pal8);
    Buffer dst(dstInfo);
    if (!argb.buffer.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    if (readyPalette &&
        !kvBitmap_BlitData(&argb.info, argb.buffer.bits, nullptr, &dstInfo, dst.bits, nullptr, kSide, kSide)) {
        state.SkipWithError("building the palette failed");
        if (dstInfo.Palette) kvBitmap_Palette_Destroy(&dstInfo.Palette);
        return;
    }
    for (auto _ : state) {
        if (!readyPalette && dstInfo.Palette) kvBitmap_Palette_Destroy(&dstInfo.Palette);
        if (!kvBitmap_BlitData(&argb.info, argb.buffer.bits, nullptr, &dstInfo, dst.bits, nullptr, kSide, kSide)) {
            state.SkipWithError("kvBitmap_BlitData failed");
            break;
        }
        benchmark::DoNotOptimize(dst.bits);
        benchmark::ClobberMemory();
    }
    if (dstInfo.Palette) kvBitmap_Palette_Destroy(&dstInfo.Palette);
    Report(state);
}
BENCHMARK(BM_Blit_ARGB32_To_Pal8)->ArgName("ReadyPalette")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor for any conversion: moving the same 32-bit pixels without looking at them.
void BM_Memcpy_ARGB32(benchmark::State& state) {
    ArgbSource argb;
    kvBitmap_Info dstInfo = SquareInfo(kvPixelFormat_ARGB32);
    Buffer dst(dstInfo);
    if (!argb.buffer.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        std::memcpy(dst.bits, argb.buffer.bits, dst.bytes);
        benchmark::DoNotOptimize(dst.bits);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_Memcpy_ARGB32)->Unit(benchmark::kMillisecond);

// ---- SDL's conversions of the same pixels ---------------------------------------------------
// Before timing, each reference converts the source once with SDL and once with
// kvBitmap_BlitData and counts the pixels where they differ, and by how much at most in
// any 8-bit channel (both decomposed by the engine's format routines). 565 and 555 differ
// by up to 1: the engine widens a channel by repeating its top bits, SDL takes v * 255 / 31
// rounded down for 5 bits and its own table for 6.

SDL_PixelFormatEnum SdlFormat(kvPixelFormat format) {
    switch (format) {
        case kvPixelFormat_RGB565: return SDL_PIXELFORMAT_RGB565;
        case kvPixelFormat_RGB555: return SDL_PIXELFORMAT_RGB555;
        case kvPixelFormat_ARGB4444: return SDL_PIXELFORMAT_ARGB4444;
        case kvPixelFormat_ARGB32: return SDL_PIXELFORMAT_ARGB8888;
        case kvPixelFormat_Pal8: return SDL_PIXELFORMAT_INDEX8;
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

int Pitch(const kvBitmap_Info& info) { return info.Stride * kvPixelFormat_BytesPerPixel(info.Format); }

// Converts with the engine into a buffer of its own and sets the difference counters.
bool CompareWithEngine(benchmark::State& state, const Source& src, const kvBitmap_Info& sdlInfo,
                       const std::uint8_t* sdlBits) {
    kvBitmap_Info engineInfo = sdlInfo;
    Buffer engine(engineInfo);
    if (!engine.bits ||
        !kvBitmap_BlitData(&src.info, src.buffer.bits, nullptr, &engineInfo, engine.bits, nullptr, kSide, kSide))
        return false;
    std::int64_t differing = 0;
    std::int32_t worst = 0;
    std::uint8_t* a = engine.bits;
    std::uint8_t* b = const_cast<std::uint8_t*>(sdlBits);
    for (std::int64_t i = 0; i < kPixels; ++i) {
        const std::uint32_t pa = kvPixelFormat_GetPixel(sdlInfo.Format, a);
        const std::uint32_t pb = kvPixelFormat_GetPixel(sdlInfo.Format, b);
        if (pa == pb) continue;
        ++differing;
        std::int32_t ca[4], cb[4];
        kvPixelFormat_DecomposePixel(sdlInfo.Format, pa, ca[0], ca[1], ca[2], ca[3]);
        kvPixelFormat_DecomposePixel(sdlInfo.Format, pb, cb[0], cb[1], cb[2], cb[3]);
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(ca[k] - cb[k]));
    }
    state.counters["SdlDiffers"] = static_cast<double>(differing);
    state.counters["SdlMaxDiff"] = worst;
    return true;
}

// SDL_ConvertPixels between two raw formats.
void RunSdlConversion(benchmark::State& state, kvPixelFormat from, kvPixelFormat to) {
    Source src(from);
    kvBitmap_Info dstInfo = SquareInfo(to);
    Buffer dst(dstInfo);
    if (!src.buffer.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    if (!src.ok) {
        state.SkipWithError("making the source failed");
        return;
    }
    auto convert = [&] {
        return SDL_ConvertPixels(kSide, kSide, SdlFormat(from), src.buffer.bits, Pitch(src.info), SdlFormat(to),
                                 dst.bits, Pitch(dstInfo)) == 0;
    };
    if (!convert() || !CompareWithEngine(state, src, dstInfo, dst.bits)) {
        state.SkipWithError("the first conversion failed");
        return;
    }
    for (auto _ : state) {
        if (!convert()) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::DoNotOptimize(dst.bits);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_Sdl_ARGB32_To_565(benchmark::State& state) { RunSdlConversion(state, kvPixelFormat_ARGB32, kvPixelFormat_RGB565); }
BENCHMARK(BM_Sdl_ARGB32_To_565)->Unit(benchmark::kMillisecond);

void BM_Sdl_565_To_ARGB32(benchmark::State& state) { RunSdlConversion(state, kvPixelFormat_RGB565, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Sdl_565_To_ARGB32)->Unit(benchmark::kMillisecond);

void BM_Sdl_555_To_ARGB32(benchmark::State& state) { RunSdlConversion(state, kvPixelFormat_RGB555, kvPixelFormat_ARGB32); }
BENCHMARK(BM_Sdl_555_To_ARGB32)->Unit(benchmark::kMillisecond);

void BM_Sdl_4444_To_ARGB32(benchmark::State& state) {
    RunSdlConversion(state, kvPixelFormat_ARGB4444, kvPixelFormat_ARGB32);
}
BENCHMARK(BM_Sdl_4444_To_ARGB32)->Unit(benchmark::kMillisecond);

// SDL_ConvertPixels takes no palette: an 8-bit surface with the same palette is blitted
// into a destination surface made once over the destination buffer. SDL keeps its
// palette-to-destination table between blits to the same surface, which makes this its
// fastest way (SDL_ConvertSurface makes and fills a new surface each time, measured slower).
void BM_Sdl_Pal8_To_ARGB32(benchmark::State& state) {
    Source src(kvPixelFormat_Pal8);
    kvBitmap_Info dstInfo = SquareInfo(kvPixelFormat_ARGB32);
    Buffer dst(dstInfo);
    if (!src.buffer.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    if (!src.ok) {
        state.SkipWithError("making the source failed");
        return;
    }
    SDL_Surface* in = SDL_CreateRGBSurfaceWithFormatFrom(src.buffer.bits, kSide, kSide, 8, Pitch(src.info),
                                                         SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormatFrom(dst.bits, kSide, kSide, 32, Pitch(dstInfo),
                                                          SDL_PIXELFORMAT_ARGB8888);
    bool ready = in && out && in->format->palette;
    if (ready) {
        SDL_Color colours[256];
        for (std::int32_t i = 0; i < 256; ++i) {
            const std::uint32_t e = PaletteEntry(i);
            colours[i] = SDL_Color{static_cast<Uint8>(e >> 16), static_cast<Uint8>(e >> 8), static_cast<Uint8>(e),
                                   static_cast<Uint8>(e >> 24)};
        }
        ready = SDL_SetPaletteColors(in->format->palette, colours, 0, 256) == 0 &&
                SDL_SetSurfaceBlendMode(in, SDL_BLENDMODE_NONE) == 0 && SDL_BlitSurface(in, nullptr, out, nullptr) == 0 &&
                CompareWithEngine(state, src, dstInfo, dst.bits);
    }
    if (!ready) {
        state.SkipWithError("the first conversion failed");
    } else {
        for (auto _ : state) {
            if (SDL_BlitSurface(in, nullptr, out, nullptr) != 0) {
                state.SkipWithError(SDL_GetError());
                break;
            }
            benchmark::DoNotOptimize(dst.bits);
            benchmark::ClobberMemory();
        }
        Report(state);
    }
    SDL_FreeSurface(out);
    SDL_FreeSurface(in);
}
BENCHMARK(BM_Sdl_Pal8_To_ARGB32)->Unit(benchmark::kMillisecond);


}  // namespace
