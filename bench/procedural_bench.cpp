// Milliseconds per frame of each procedural kind on a 256 x 256 bitmap (Plasma: 128 x 128,
// the only size it takes), driven through its kind table as the engine drives it: one
// iteration is one frame, so the Time column (in ms) is the time per frame. The budget
// is 0.25 ms a frame. Water2 and WaterFall step every 0.06 s: at 60 frames a second most
// frames only count time, so each also runs once with a step in every frame.
//
// The smoothing that most kinds spend their frame in is timed against its per-pixel
// form (the reference the tests compare it with) on the same bitmap, in the callers'
// own calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/procedurals/smoothreference.h"

namespace {

enum class Start { Pal8Pattern, Gray8Pattern, Rgb565 };

// A bitmap the kinds that need a given picture can work on: a diagonal pattern.
kvBitmap* MakeBitmap(std::int32_t side, Start start) {
    const kvPixelFormat format = start == Start::Rgb565 ? kvPixelFormat_RGB565
                                 : start == Start::Gray8Pattern ? kvPixelFormat_Gray8
                                                                : kvPixelFormat_Pal8;
    kvBitmap* bitmap = kvBitmap_Create(side, side, 1, format);
    if (!bitmap) return nullptr;
    if (start != Start::Rgb565 && !ProcEng_CreatePalette(bitmap, nullptr) && format == kvPixelFormat_Pal8) {
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    kvBitmap* lock = nullptr;
    if (kvBitmap_LockForWrite(bitmap, &lock, 0, 0) && lock) {
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
        for (std::int32_t y = 0; y < lock->Info.Height; ++y)
            for (std::int32_t x = 0; x < lock->Info.Width * bpp; ++x)
                bits[(y * lock->Info.Stride) * bpp + x] = static_cast<std::uint8_t>((x + y) * 5);
        kvBitmap_UnLock(lock);
    }
    return bitmap;
}

void AnimateKind(benchmark::State& state, ProcKindTable_Getter getter, std::int32_t side, Start start,
                 const char* params, float seconds) {
    Procedural_SetRandomState(41641);
    crt::srand(1);
    const ProcKindTable* table = getter();
    kvBitmap* bitmap = MakeBitmap(side, start);
    if (!table || !bitmap) {
        state.SkipWithError("no bitmap or kind table");
        if (bitmap) kvBitmap_Destroy(&bitmap);
        return;
    }
    void* instance = table->Create(&bitmap, params);
    if (!instance) {
        state.SkipWithError("the kind's Create returned null");
        if (bitmap) kvBitmap_Destroy(&bitmap);
        return;
    }
    for (auto _ : state) {
        if (!table->Animate(instance, seconds)) {
            state.SkipWithError("Animate failed");
            break;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    table->Destroy(instance);
    if (bitmap) kvBitmap_Destroy(&bitmap);
}

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStepEveryFrame = 0.07f;  // longer than the stepped kinds' 0.06 s

#define KIND(name, getter, side, start, params, seconds) \
    BENCHMARK_CAPTURE(AnimateKind, name, getter, side, start, params, seconds)->Unit(benchmark::kMillisecond)

KIND(Smoke_256, Smoke_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(Fire_256, Fire_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(Fire2_256, Fire2_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(Plasma_128, Plasma_GetProcKindTable, 128, Start::Pal8Pattern, "", kFrame);
KIND(BumpMap_256, BumpMap_GetProcKindTable, 256, Start::Gray8Pattern, "", kFrame);
KIND(Particles_256, Particles_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(Water_256, Water_GetProcKindTable, 256, Start::Rgb565, "", kFrame);
KIND(Water2_256, Water2_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(Water2_256_StepEveryFrame, Water2_GetProcKindTable, 256, Start::Pal8Pattern, "", kStepEveryFrame);
KIND(WaterFall_256, WaterFall_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(WaterFall_256_StepEveryFrame, WaterFall_GetProcKindTable, 256, Start::Pal8Pattern, "", kStepEveryFrame);
KIND(ElectricFx_256, ElectricFx_GetProcKindTable, 256, Start::Pal8Pattern, "", kFrame);
KIND(SetFormat_256, SetFormat_GetProcKindTable, 256, Start::Pal8Pattern, "7", kFrame);

// ---- the smoothing against its per-pixel form -----------------------------------------

using SmoothFn = bool (*)(const kvBitmap_Info*, const std::uint8_t*, std::uint8_t*, std::int32_t, bool);

// One call as a kind makes it on a 256 x 256 image: in place, or (the fire's rise) from
// the rows below into the rows one up. The image is smoothed over and over; a fresh
// pattern every 64 calls keeps it from settling into a flat one.
void Smooth(benchmark::State& state, SmoothFn smooth, std::int32_t radius, bool wrap, bool rise) {
    constexpr std::int32_t kSide = 256;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kSide) * kSide);
    auto refill = [&image] {
        std::uint32_t v = 1;
        for (std::uint8_t& b : image) b = static_cast<std::uint8_t>((v = v * 1664525u + 1013904223u) >> 24);
    };
    refill();
    kvBitmap_Info info{};
    info.Width = kSide;
    info.Height = rise ? kSide - 1 : kSide;
    info.Stride = kSide;
    info.Format = kvPixelFormat_Pal8;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const std::uint8_t* src = rise ? image.data() + kSide : image.data();
        if (!smooth(&info, src, image.data(), radius, wrap)) {
            state.SkipWithError("the smoothing refused the image");
            break;
        }
        benchmark::DoNotOptimize(image.data());
        if (++calls % 64 == 0) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * info.Height);
}

#define SMOOTH(name, radius, wrap, rise)                                                                   \
    BENCHMARK_CAPTURE(Smooth, name##_PerPixel, smoothreference::PerPixelSmooth, radius, wrap, rise)      \
        ->Unit(benchmark::kMicrosecond);                                                                   \
    BENCHMARK_CAPTURE(Smooth, name, kvBitmapUtil_SmoothBits, radius, wrap, rise)->Unit(benchmark::kMicrosecond)

SMOOTH(InPlace_Radius1, 1, false, false);       // smoke, particles
SMOOTH(InPlace_Radius1_Wrap, 1, true, false);   // water2, electricfx
SMOOTH(Rise_Radius2, 2, false, true);           // fire
SMOOTH(InPlace_Radius2_Wrap, 2, true, false);   // particles with other parameters

}  // namespace
