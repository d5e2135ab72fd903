// "Smoke": a cloud of particles drawn through a depth buffer into an 8-bit palettized
// bitmap. The image is never cleared; old smoke fades by smoothing and by the darkening
// that nearer particles cast on the pixels to their right.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "platform/crt/crt.h"
#include "procedurals/keypalette.h"
#include "procedurals/proceng.h"

namespace {

constexpr int MaxParticles = 1024;
constexpr int DefaultSize = 128;

struct SmokeParticle {
    std::int32_t Vx, Vy, Vz;  // 16.16 per step
    std::int32_t X, Y, Z;     // 16.16
};

// The names of the shared key palettes, by number.
constexpr const char* SmokePaletteNames[ProcKeyPalette_Count] = {"Smoke_PalSlime", "Smoke_PalFire", "Smoke_PalOrange",
                                                                 "Smoke_PalBlue"};

struct Smoke {
    kvBitmap* Bitmap = nullptr;  // one reference
    kvBitmap_Info Info{};
    std::int32_t PixelCount = 0;
    SmokeParticle Particles[MaxParticles]{};
    std::unique_ptr<std::int32_t[]> Depth;  // 0 where no particle landed this step
    std::unique_ptr<float[]> Brightness;    // read only where Depth is not 0
    // The pixels whose Depth is not 0, each once: a step clears and lights only these.
    std::int32_t Landed[MaxParticles]{};
    std::int32_t LandedCount = 0;
    std::int32_t ParticleCount = 128;
    float EmitterX = 6.0f, EmitterY = 64.0f;
    float StartDepth = 25.0f, StartSpeed = 4.0f;
    float VerticalSpread = 5.0f, DepthSpread = 1.0f;
    std::int32_t PaletteNumber = 0;
};

// Wrapping 32-bit arithmetic: positions are allowed to run off and get respawned.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Truncation that saturates: parameters are free text and may hold any size.
std::int32_t Trunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// A random magnitude whose sign comes from a second draw (odd: negative).
std::int32_t SignedAfter(std::int32_t magnitude) {
    return (crt::rand() & 1) ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude)) : magnitude;
}

void Respawn(Smoke& smoke, SmokeParticle& p) {
    const int first = crt::rand();
    const float s = (first & 1) ? static_cast<float>(crt::rand()) : -static_cast<float>(crt::rand());
    p.X = Trunc(smoke.EmitterX * 65536.0f + s * smoke.EmitterX);
    const std::int32_t m = 8 * crt::rand();
    p.Y = Add(Trunc(smoke.EmitterY * 65536.0f), SignedAfter(m));
    const std::int32_t dz = 2 * crt::rand();
    p.Z = Add(Trunc(smoke.StartDepth * 65536.0f), SignedAfter(dz));
    const std::int32_t dvx = 2 * crt::rand();
    p.Vx = Add(Trunc(smoke.StartSpeed * 65536.0f), SignedAfter(dvx));
    const std::int32_t vy = Trunc(static_cast<float>(crt::rand()) * smoke.VerticalSpread);
    p.Vy = SignedAfter(vy);
    const std::int32_t vz = Trunc(2.0f * static_cast<float>(crt::rand()) * smoke.DepthSpread);
    p.Vz = SignedAfter(vz);
}

bool Inside(const Smoke& smoke, const SmokeParticle& p) {
    const std::int32_t px = p.X >> 16, py = p.Y >> 16;
    return px >= 0 && px < smoke.Info.Width && py >= 0 && py < smoke.Info.Height;
}

bool Step(Smoke& smoke) {
    const std::int32_t w = smoke.Info.Width;
    const std::int32_t count = smoke.PixelCount;
    // Depth back to all 0; Brightness is written wherever Depth becomes non-zero.
    for (std::int32_t n = 0; n < smoke.LandedCount; ++n) smoke.Depth[smoke.Landed[n]] = 0;
    smoke.LandedCount = 0;

    for (std::int32_t n = 0; n < smoke.ParticleCount; ++n) {
        SmokeParticle& p = smoke.Particles[n];
        if (p.Vx < 4096) {
            Respawn(smoke, p);
            continue;
        }
        p.X = Add(p.X, p.Vx);
        p.Z = Add(p.Z, p.Vz);
        p.Y = Add(p.Y, p.Vy);
        p.Vx -= p.Vx >> 5;
        p.Vy = Add(p.Vy, -2048);
        p.Vz -= p.Vz >> 5;
        if (!Inside(smoke, p)) Respawn(smoke, p);
        // A respawn near an edge of the bitmap can land outside it: such a particle shows next step.
        if (!Inside(smoke, p)) continue;
        const std::int32_t at = (p.Y >> 16) * w + (p.X >> 16);
        if (p.Z > smoke.Depth[at]) {
            if (smoke.Depth[at] == 0) smoke.Landed[smoke.LandedCount++] = at;
            smoke.Depth[at] = p.Z;
            smoke.Brightness[at] = static_cast<float>(p.Vx) * 1.2715657e-5f;
        }
    }

    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(smoke.Bitmap, &lock, 0, 0, kvPixelFormat_Pal8)) return false;
    auto* pixels = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    kvBitmap_Info info{};
    if (!pixels || !kvBitmap_GetInfo(lock, &info, nullptr)) {
        kvBitmap_UnLock(lock);
        return false;
    }
    static constexpr int Lowering[5] = {3, 7, 10, 15, 7};
    // Lit in increasing order, as a walk over all pixels would: each one lowers the
    // pixels to its right that a later one may light again.
    std::sort(smoke.Landed, smoke.Landed + smoke.LandedCount);
    for (std::int32_t n = 0; n < smoke.LandedCount; ++n) {
        const std::int32_t i = smoke.Landed[n];
        if (i > count - 6) break;
        const std::int32_t d = smoke.Depth[i];
        const std::int64_t left = i > 0 ? smoke.Depth[i - 1] : 0;
        std::int64_t s = ((static_cast<std::int64_t>(d) - left) >> 16) + 128;
        if (s < 0) s = 0;
        if (s > 255) s = 255;
        const std::int64_t lit = pixels[i] + static_cast<std::int64_t>(smoke.Brightness[i]) * s;
        pixels[i] = static_cast<std::uint8_t>(lit > 255 ? 255 : (lit < 0 ? 0 : lit));
        for (int k = 1; k <= 5; ++k) {
            if (smoke.Depth[i + k] >= d) continue;
            const int lowered = pixels[i + k] - Lowering[k - 1];
            pixels[i + k] = static_cast<std::uint8_t>(lowered < 0 ? 0 : lowered);
        }
    }
    const bool smoothed = kvBitmapUtil_SmoothBits(&info, pixels, pixels, 1, false) &&
                          kvBitmapUtil_SmoothBits(&info, pixels, pixels, 1, false);
    kvBitmap_UnLock(lock);
    return smoothed;
}

// Up to eight words, each optional from the end.
void ReadParams(Smoke& smoke, const char* params) {
    char text[ProcEng_MaxParams + 1];
    std::strncpy(text, params ? params : "", ProcEng_MaxParams);
    text[ProcEng_MaxParams] = '\0';
    const char* words[8] = {};
    int wordCount = 0;
    for (char* word = std::strtok(text, " \t,+\n\r"); word && wordCount < 8; word = std::strtok(nullptr, " \t,+\n\r"))
        words[wordCount++] = word;

    if (wordCount > 0) {
        smoke.PaletteNumber = 0;
        for (int i = 0; i < ProcKeyPalette_Count; ++i)
            if (EqualsIgnoreCase(words[0], SmokePaletteNames[i])) smoke.PaletteNumber = i;
    }
    if (wordCount > 1) {
        const long count = std::strtol(words[1], nullptr, 10);
        smoke.ParticleCount = count > MaxParticles ? MaxParticles : (count < 0 ? 0 : static_cast<std::int32_t>(count));
    }
    float* numbers[6] = {&smoke.EmitterX,   &smoke.EmitterY,       &smoke.StartDepth,
                         &smoke.StartSpeed, &smoke.VerticalSpread, &smoke.DepthSpread};
    for (int i = 0; i < 6 && i + 2 < wordCount; ++i) *numbers[i] = std::strtof(words[i + 2], nullptr);
}

void* SmokeCreate(kvBitmap** Bitmap, const char* Params) {
    std::unique_ptr<Smoke> smoke(new (std::nothrow) Smoke);
    if (!smoke || !Bitmap) return nullptr;
    ReadParams(*smoke, Params);

    kvBitmap* bitmap = *Bitmap;
    if (bitmap) {
        kvBitmap_CreateRef(bitmap);
        kvBitmap_SetColorKey(bitmap, 0, 0, 0);
    } else {
        bitmap = kvBitmap_Create(DefaultSize, DefaultSize, 1, kvPixelFormat_Pal8);
        if (!bitmap) return nullptr;
    }
    smoke->Bitmap = bitmap;
    auto fail = [&]() -> void* {
        kvBitmap_Destroy(&smoke->Bitmap);
        return nullptr;
    };
    if (!kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 0, 0, nullptr) || !kvBitmap_ClearMips(bitmap) ||
        !kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_ARGB4444) || !kvBitmapUtil_FillSolid(bitmap, 0, 0, 0, 0) ||
        !kvBitmap_GetInfo(bitmap, &smoke->Info, nullptr))
        return fail();
    if (smoke->Info.Width <= 0 || smoke->Info.Height <= 0) return fail();
    smoke->PixelCount = smoke->Info.Width * smoke->Info.Height;
    smoke->Depth.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(smoke->PixelCount)]());
    smoke->Brightness.reset(new (std::nothrow) float[static_cast<std::size_t>(smoke->PixelCount)]());
    if (!smoke->Depth || !smoke->Brightness) return fail();
    if (!ProcKeyPalette_Set(bitmap, smoke->PaletteNumber)) return fail();

    const float maxX = static_cast<float>(smoke->Info.Width - 1);
    const float maxY = static_cast<float>(smoke->Info.Height - 1);
    smoke->EmitterX = smoke->EmitterX < 0.0f ? 0.0f : (smoke->EmitterX > maxX ? maxX : smoke->EmitterX);
    smoke->EmitterY = smoke->EmitterY < 0.0f ? 0.0f : (smoke->EmitterY > maxY ? maxY : smoke->EmitterY);
    if (!Step(*smoke)) return fail();

    *Bitmap = bitmap;
    return smoke.release();
}

void SmokeDestroy(void* Instance) {
    auto* smoke = static_cast<Smoke*>(Instance);
    if (!smoke) return;
    kvBitmap_Destroy(&smoke->Bitmap);
    delete smoke;
}

std::int32_t SmokeAnimate(void* Instance, float) {
    auto* smoke = static_cast<Smoke*>(Instance);
    if (!smoke) return 0;
    return Step(*smoke) ? 1 : 0;
}

}  // namespace

const ProcKindTable* Smoke_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Smoke", SmokeCreate, SmokeDestroy, SmokeAnimate};
    return &table;
}
