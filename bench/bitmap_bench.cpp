// Pixel conversion between the common texture formats on a 1024 x 1024 image, against a
// plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_blitdata.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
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

// The ARGB source every conversion starts from (or that makes the 565 source).
struct ArgbSource {
    ArgbSource() : info(SquareInfo(kvPixelFormat_ARGB32)), buffer(info) {
        if (buffer.bits) FillArgb(buffer.bits);
    }
    kvBitmap_Info info;
    Buffer buffer;
};

void RunConversion(benchmark::State& state, kvPixelFormat from, kvPixelFormat to) {
    ArgbSource argb;
    kvBitmap_Info srcInfo = SquareInfo(from);
    Buffer src(srcInfo);
    kvBitmap_Info dstInfo = SquareInfo(to);
    Buffer dst(dstInfo);
    if (!argb.buffer.bits || !src.bits || !dst.bits) {
        state.SkipWithError("out of memory");
        return;
    }
    if (from != kvPixelFormat_ARGB32 &&
        !kvBitmap_BlitData(&argb.info, argb.buffer.bits, nullptr, &srcInfo, src.bits, nullptr, kSide, kSide)) {
        state.SkipWithError("making the source failed");
        return;
    }
    const std::uint8_t* source = from == kvPixelFormat_ARGB32 ? argb.buffer.bits : src.bits;
    for (auto _ : state) {
        if (!kvBitmap_BlitData(&srcInfo, source, nullptr, &dstInfo, dst.bits, nullptr, kSide, kSide)) {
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

}  // namespace
