// Frames per second of each procedural kind on a 256 x 256 bitmap (Plasma: 128 x 128,
// the only size it takes), driven through its kind table as the engine drives it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"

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
                 const char* params) {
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
        if (!table->Animate(instance, 1.0f / 60.0f)) {
            state.SkipWithError("Animate failed");
            break;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    table->Destroy(instance);
    if (bitmap) kvBitmap_Destroy(&bitmap);
}

BENCHMARK_CAPTURE(AnimateKind, Smoke_256, Smoke_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, Fire_256, Fire_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, Fire2_256, Fire2_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, Plasma_128, Plasma_GetProcKindTable, 128, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, BumpMap_256, BumpMap_GetProcKindTable, 256, Start::Gray8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, Particles_256, Particles_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, Water_256, Water_GetProcKindTable, 256, Start::Rgb565, "");
BENCHMARK_CAPTURE(AnimateKind, Water2_256, Water2_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, WaterFall_256, WaterFall_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, ElectricFx_256, ElectricFx_GetProcKindTable, 256, Start::Pal8Pattern, "");
BENCHMARK_CAPTURE(AnimateKind, SetFormat_256, SetFormat_GetProcKindTable, 256, Start::Pal8Pattern, "7");

}  // namespace
