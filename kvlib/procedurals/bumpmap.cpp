// "BumpMap": the starting image becomes a map of surface-normal indices once; each frame
// only the palette is rewritten for a light circling above the surface.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/vecmath.h"
#include "procedurals/proceng.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kHalfPi = kPi / 2.0;

// Unit direction of each normal index: high nibble elevation, low nibble azimuth.
struct DirectionTables {
    float X[256], Y[256], Z[256];
};

const DirectionTables& Directions() {
    static const DirectionTables tables = [] {
        DirectionTables t{};
        for (int i = 0; i < 256; ++i) {
            const double e = ((i >> 4) + 0.5) * kHalfPi / 16.0;
            const double z = ((i & 15) + 0.5) * kTwoPi / 16.0;
            t.X[i] = static_cast<float>(std::cos(z) * std::sin(e));
            t.Y[i] = static_cast<float>(std::sin(z) * std::sin(e));
            t.Z[i] = static_cast<float>(std::cos(e));
        }
        return t;
    }();
    return tables;
}

// Holds no reference on its bitmap: the engine keeps one on every procedural's bitmap,
// and the bitmap must outlive the instance.
struct BumpMapInstance {
    kvBitmap* Bitmap = nullptr;
    std::int32_t Frame = 0;
};

// The normal index of one spot from its two height slopes.
std::uint8_t NormalIndex(std::int32_t e, std::int32_t f) {
    if (e == 0 && f == 0) return 0;  // flat: the azimuth would be 0 / 0
    // The normal is (e, f, 1) scaled to unit length: n is its upright part, l and m its sideways
    // parts, theta its tilt. Slopes -2 and 1 give theta 1.15 and phi 2.68, so elevation 11,
    // azimuth 6 and index 0xB6.
    const double n = std::sqrt(1.0 / (double(e) * e + double(f) * f + 1.0));
    const double theta = std::acos(n);
    const double s = std::sin(theta);
    const double l = e * n, m = f * n;
    double phi;
    if (std::fabs(l) > std::fabs(m)) {
        const double c = l / s;
        // Rounding can push c just past 1 or -1, where acos gives NaN, hence the clamps. acos
        // covers only half a turn, so a negative m mirrors the angle into the other half.
        phi = c > 1.0 ? 0.0 : c < -1.0 ? kPi : std::acos(c);
        if (m < 0) phi = kTwoPi - phi;
    } else {
        const double c = m / s;
        // asin covers only -90 to 90 degrees: a negative l mirrors the angle to the far side, and
        // a result still below zero gains a full turn so that the azimuth cannot be negative.
        phi = c > 1.0 ? kHalfPi : c < -1.0 ? -kHalfPi : std::asin(c);
        if (l < 0) phi = kPi - phi;
        if (phi < 0) phi += kTwoPi;
    }
    // Slopes taken from byte heights stay within 255 either way, which keeps theta below 90
    // degrees and the elevation at 15 or less, inside its nibble.
    const std::int32_t elevation = static_cast<std::int32_t>(theta * 16.0 / kHalfPi);
    const std::int32_t azimuth = static_cast<std::int32_t>(phi * 16.0 / kTwoPi);
    return static_cast<std::uint8_t>(((elevation << 4) | azimuth) & 0xFF);
}

// Turns the bitmap itself from a picture into normal indices. The heights go to a gray copy first,
// because the conversion replaces the pixels they come from. After a failure the remaining steps
// are skipped and the cleanup still runs, but the bitmap is not restored.
bool BuildNormalMap(kvBitmap* bitmap) {
    const std::int32_t W = kvBitmap_Width(bitmap), H = kvBitmap_Height(bitmap);
    kvBitmap* gray = kvBitmap_Create(W, H, 1, kvPixelFormat_Gray8);
    if (!gray) return false;
    bool ok = kvBitmap_BlitBitmap(bitmap, gray) && kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 1, 255, nullptr);

    kvBitmap* heightLock = nullptr;
    kvBitmap* outLock = nullptr;
    if (ok) ok = kvBitmap_LockForRead(gray, &heightLock, 0, 0, kvPixelFormat_Gray8, 0, 0);
    if (ok) {
        kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
        ok = palette && kvBitmap_SetPalette(bitmap, palette);
        if (palette) kvBitmap_Palette_Destroy(&palette);  // the bitmap holds its own reference
    }
    if (ok) ok = kvBitmap_LockForWriteFormat(bitmap, &outLock, 0, 0, kvPixelFormat_Pal8);
    if (ok) {
        const auto* h = static_cast<const std::uint8_t*>(kvBitmap_GetBits(heightLock));
        auto* out = static_cast<std::uint8_t*>(kvBitmap_GetBits(outLock));
        const std::int32_t hs = heightLock->Info.Stride, os = outLock->Info.Stride;
        ok = h && out && heightLock->Info.Width >= W && heightLock->Info.Height >= H && outLock->Info.Width >= W &&
             outLock->Info.Height >= H;
        for (std::int32_t y = 0; ok && y < H; ++y) {
            std::uint8_t* row = out + static_cast<std::size_t>(y) * os;
            if (y == H - 1) {
                // The last row has no row below: it repeats the one above.
                for (std::int32_t x = 0; x < W; ++x) row[x] = y > 0 ? (row - os)[x] : 0;
                break;
            }
            const std::uint8_t* a = h + static_cast<std::size_t>(y) * hs;  // this row
            const std::uint8_t* b = a + hs;                                 // the row below
            for (std::int32_t x = 0; x < W - 1; ++x) {
                // Each slope averages two neighbouring height differences. With 10 in both left
                // pixels and 20 in both right ones, e is (20 - 40 + 1) >> 1 = -10. Equal heights
                // give 1 >> 1 = 0, which NormalIndex takes as flat.
                const std::int32_t e = (b[x] + a[x] - b[x + 1] - a[x + 1] + 1) >> 1;
                const std::int32_t f = (a[x] + a[x + 1] - b[x + 1] - b[x] + 1) >> 1;
                row[x] = NormalIndex(e, f);
            }
            // The last column has no right neighbour and repeats the one before it; a bitmap one
            // pixel wide gets the flat index.
            row[W - 1] = W > 1 ? row[W - 2] : 0;
        }
    }
    if (outLock && !kvBitmap_UnLock(outLock)) ok = false;
    if (heightLock) kvBitmap_UnLockArray(&heightLock, 1);
    if (ok) {
        Directions();
        kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_Pal8);
    }
    kvBitmap_Destroy(&gray);
    return ok;
}

// Rewrites the palette and leaves the pixels alone. The light circles at radius 100 and height
// 100, so it stands 45 degrees high, and at 0.05 radians a frame it needs about 126 frames for one
// turn.
bool Relight(kvBitmap* bitmap, std::int32_t frame) {
    const DirectionTables& t = Directions();
    kvVector3 light, xAxis, yAxis, origin, d, normal;
    kvVector3_Set(&light, static_cast<float>(std::cos(0.05 * frame) * 100.0),
                  static_cast<float>(std::sin(0.05 * frame) * 100.0), 100.0f);
    kvVector3_Set(&xAxis, 1.0f, 0.0f, 0.0f);
    kvVector3_Set(&yAxis, 0.0f, 1.0f, 0.0f);
    kvVector3_Clear(&origin);
    kvBitmap_SetGammaCorrection(bitmap, 1.0f, true);
    kvVector3_Subtract(&light, &origin, &d);
    kvVector3_Normalize(&d);
    kvVector3_CrossProduct(&xAxis, &yAxis, &normal);
    kvVector3_Normalize(&normal);
    const float a = kvVector3_DotProduct(&d, &xAxis);
    const float b = kvVector3_DotProduct(&d, &yAxis);
    const float c = kvVector3_DotProduct(&d, &normal);

    kvBitmap_Palette* palette = kvBitmap_GetPalette(bitmap);
    // The loop below writes 256 entries, so a shorter palette is refused.
    if (!palette || palette->EntryCount < 256) return false;
    std::uint8_t* bits = nullptr;
    kvPixelFormat format = 0;
    std::int32_t count = 0;
    if (!kvBitmap_Palette_Lock(palette, &bits, &format, &count) || !bits) return false;
    std::uint8_t* cursor = bits;
    for (int i = 0; i < 256; ++i) {
        // Brightness is 250 times the cosine between light and normal, so it needs no upper clamp;
        // normals facing away go negative and become black. In frame 0, a and c are 0.707 and b is
        // 0, which gives index 0 a gray of 185.
        std::int32_t g = static_cast<std::int32_t>(b * 250.0f * t.Y[i] + a * 250.0f * t.X[i] + c * 250.0f * t.Z[i]);
        if (g < 0) g = 0;
        kvPixelFormat_PutColor(format, cursor, g, g, g, 255);
    }
    kvBitmap_Palette_UnLock(palette);
    // Setting it again refreshes the driver's copy of the palette.
    return kvBitmap_SetPalette(bitmap, palette);
}

// Needs an existing bitmap and fails without one.
void* BumpMapCreate(kvBitmap** Bitmap, const char*) {
    if (!Bitmap || !*Bitmap) return nullptr;
    kvBitmap* bitmap = *Bitmap;
    if (!kvBitmap_ClearMips(bitmap) || !kvBitmap_SetColorKey(bitmap, 0, 0, 0)) return nullptr;
    if (!BuildNormalMap(bitmap)) return nullptr;
    auto* instance = new BumpMapInstance;
    instance->Bitmap = bitmap;
    return instance;
}

void BumpMapDestroy(void* Instance) { delete static_cast<BumpMapInstance*>(Instance); }

// The elapsed time is ignored: the light moves one step per call, even when relighting failed, so
// its speed follows the call rate.
std::int32_t BumpMapAnimate(void* Instance, float) {
    auto* instance = static_cast<BumpMapInstance*>(Instance);
    if (!instance || !instance->Bitmap) return 0;
    const bool ok = Relight(instance->Bitmap, instance->Frame);
    ++instance->Frame;
    return ok ? 1 : 0;
}

}  // namespace

const ProcKindTable* BumpMap_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "BumpMap", BumpMapCreate, BumpMapDestroy, BumpMapAnimate};
    return &table;
}
