// "ElectricFx": lightning bolts, sparks and spinning energy arms drawn into an 8-bit
// palettized bitmap. The bolts get fresh random kinks every frame; the image itself is
// never cleared, so old bolts fade through the smoothing and lowering of the drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "platform/crt/crt.h"
#include "procedurals/keypalette.h"
#include "procedurals/proceng.h"

namespace {

constexpr const char* kSource = "kvlib/procedurals/ElectricFx";
// Used when the parameters hold no words: a palette name, then one effect with its point, close to
// the middle of a bitmap with the default side.
constexpr const char* kDefaultParams = "Fx_PalSlime, Fx_EnergySpin, 63, 63";
constexpr int kMaxEffects = 128;
constexpr std::int32_t kDefaultSide = 128;
constexpr float kTwoPi = 6.28318f;

enum FxTypeId { Fx_Line = 0, Fx_LineSpin = 1, Fx_Spark = 2, Fx_EnergySpin = 3 };

// PointCount is the number of x, y pairs that must follow the name in the parameters. It may not
// exceed the size of FxEffect::Points.
struct FxType {
    FxTypeId Id;
    const char* Name;
    int PointCount;
};

constexpr FxType kFxTypes[] = {
    {Fx_Line, "Fx_Line", 2},
    {Fx_LineSpin, "Fx_LineSpin", 1},
    {Fx_Spark, "Fx_Spark", 1},
    {Fx_EnergySpin, "Fx_EnergySpin", 1},
};

// The names of the shared key palettes, by number.
constexpr const char* kPaletteNames[ProcKeyPalette_Count] = {"Fx_PalSlime", "Fx_PalFire", "Fx_PalOrange",
                                                             "Fx_PalBlue"};

struct FxPoint {
    std::int32_t X, Y;
};

// Type points into kFxTypes. SpinPhase is an angle in radians that Update carries from frame to
// frame.
struct FxEffect {
    const FxType* Type;
    FxPoint Points[2];
    float SpinPhase;
};

struct FreeDeleter {
    void operator()(std::uint8_t* block) const { std::free(block); }
};

// Width, Height and PixelCount are set once at creation, and Intensity is sized by them; Draw
// refuses a lock of any other size. Only the first EffectCount entries of Effects have a Type. The
// struct has no destructor of its own for the bitmap reference, so an instance that holds one must
// end in DestroyFx.
struct ElectricFx {
    kvBitmap* Bitmap = nullptr;  // one reference
    kvBitmap_Info Info{};
    std::int32_t Width = 0, Height = 0;
    std::int32_t PixelCount = 0;
    std::unique_ptr<std::uint8_t, FreeDeleter> Intensity;  // one byte per pixel
    std::int32_t PaletteNumber = 0;
    std::int32_t EffectCount = 0;
    FxEffect Effects[kMaxEffects]{};
};

void Record(int line, const char* message, const char* context) {
    kvErrorLog_Record(-1, kSource, "RELEASE", line, message, context);
}

// Spaces and commas both separate, and a run of them counts as one, so no empty words come out.
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ',') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

const FxType* FindType(std::string_view name) {
    for (const FxType& type : kFxTypes)
        if (EqualsIgnoreCase(name, type.Name)) return &type;
    return nullptr;
}

// An unknown name is no error and selects palette 0.
std::int32_t FindPalette(std::string_view name) {
    for (std::int32_t i = 0; i < ProcKeyPalette_Count; ++i)
        if (EqualsIgnoreCase(name, kPaletteNames[i])) return i;
    return 0;
}

// The first word is always consumed as the palette name, even if it names an effect: "Fx_Spark,
// 10, 20" takes palette 0 and then fails on "10" as an effect type.
bool ParseParams(ElectricFx& fx, const char* params) {
    std::vector<std::string> words = SplitWords(params ? params : "");
    if (words.empty()) words = SplitWords(kDefaultParams);

    fx.PaletteNumber = FindPalette(words[0]);
    std::size_t next = 1;
    // Words after the 128th effect are ignored without an error.
    while (next < words.size() && fx.EffectCount < kMaxEffects) {
        const FxType* type = FindType(words[next]);
        if (!type) {
            Record(__LINE__, "ElectricFx_Create:  Invalid FxType:", words[next].c_str());
            return false;
        }
        ++next;
        // Checked before an effect is added, so the reads below stay inside the list. next is at
        // most words.size() here, so the unsigned subtraction cannot wrap.
        if (words.size() - next < static_cast<std::size_t>(type->PointCount) * 2) {
            Record(__LINE__, "ElectricFx_Create:  ElectricFx_FxParseData failed.", nullptr);
            return false;
        }
        FxEffect& effect = fx.Effects[fx.EffectCount++];
        effect.Type = type;
        effect.SpinPhase = 0.0f;
        for (int p = 0; p < type->PointCount; ++p) {
            // Text that is not a number becomes 0. Points may lie outside the bitmap, since
            // DrawLine wraps them.
            effect.Points[p].X = std::atoi(words[next++].c_str());
            effect.Points[p].Y = std::atoi(words[next++].c_str());
        }
    }
    return true;
}

// Lines wrap around the bitmap; taken modulo so that sides which are not powers of two
// wrap the same way as the others.
std::int32_t Wrap(std::int32_t v, std::int32_t side) {
    // The remainder keeps the sign of v, so negative results are moved up by one side: with side
    // 128, -1 becomes 127.
    const std::int32_t m = v % side;
    return m < 0 ? m + side : m;
}

// Steps along the longer axis and moves on the shorter one whenever the error reaches steps. From
// (0,0) to (4,2) it sets (0,0), (1,1), (2,1) and (3,2). The end point is left out, so a line of
// zero length draws nothing. Pixels are overwritten, not added up, so a later bolt wins where two
// cross.
void DrawLine(ElectricFx& fx, FxPoint from, FxPoint to, std::uint8_t intensity) {
    const std::int32_t dx = to.X - from.X;
    const std::int32_t dy = to.Y - from.Y;
    const std::int32_t adx = std::abs(dx), ady = std::abs(dy);
    const std::int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const std::int32_t steps = xMajor ? adx : ady;
    const std::int32_t minor = xMajor ? ady : adx;
    std::int32_t error = steps / 2;
    std::int32_t x = from.X, y = from.Y;
    std::uint8_t* buffer = fx.Intensity.get();
    for (std::int32_t s = 0; s < steps; ++s) {
        buffer[Wrap(y, fx.Height) * fx.Width + Wrap(x, fx.Width)] = intensity;
        if (xMajor) x += sx; else y += sy;
        error += minor;
        if (error >= steps) {
            error -= steps;
            if (xMajor) y += sy; else x += sx;
        }
    }
}

// Splits the bolt at a displaced midpoint, recurses into the first half and loops on with the
// second at the same halved depth. Each halving doubles the segments: depth 4 gives 8, depth 8
// gives 16 and depth 16 gives 32.
void DrawBolt(ElectricFx& fx, FxPoint start, FxPoint end, std::uint8_t intensity, std::int32_t depth) {
    while (depth > 0) {
        FxPoint mid;
        // The kink is -7 to 8 pixels on each axis whatever the distance between the ends, so short
        // bolts look rougher than long ones.
        mid.X = ((start.X + end.X) >> 1) - (crt::rand() & 15) + 8;
        mid.Y = ((start.Y + end.Y) >> 1) - (crt::rand() & 15) + 8;
        depth /= 2;
        DrawBolt(fx, start, mid, intensity, depth);
        start = mid;
    }
    DrawLine(fx, start, end, intensity);
}

// The double negation cancels out: the result is the origin plus length in the direction of angle,
// with the offset cut toward zero.
FxPoint ArmEnd(FxPoint origin, float angle, float length) {
    return {origin.X - static_cast<std::int32_t>(std::cos(angle) * -length),
            origin.Y - static_cast<std::int32_t>(std::sin(angle) * -length)};
}

// Draws this frame's bolts into the intensity buffer only. That buffer starts empty each time;
// what remains of older frames lives in the bitmap, which Draw changes.
void Update(ElectricFx& fx, float seconds) {
    std::fill_n(fx.Intensity.get(), fx.PixelCount, std::uint8_t{0});
    for (std::int32_t e = 0; e < fx.EffectCount; ++e) {
        FxEffect& effect = fx.Effects[e];
        switch (effect.Type->Id) {
            case Fx_Line:
                DrawBolt(fx, effect.Points[0], effect.Points[1], 54, 16);
                break;
            case Fx_LineSpin:
                break;
            case Fx_Spark:
                for (int j = 0; j < 3; ++j) {
                    // The three sparks start 60 degrees apart, and each is turned by its own
                    // random amount, up to 2 radians either way for rand values from 0 to 32767.
                    const float angle = 2.0f - static_cast<float>(crt::rand()) / 32767.0f * 4.0f +
                                        static_cast<float>(j) / 6.0f * kTwoPi;
                    DrawBolt(fx, effect.Points[0], ArmEnd(effect.Points[0], angle, 60.0f), 64, 4);
                }
                break;
            case Fx_EnergySpin:
                for (int p = 0; p < effect.Type->PointCount; ++p)
                    for (int k = 0; k < 3; ++k) {
                        // Three arms, 120 degrees apart, all turned by the same phase.
                        const float angle = static_cast<float>(k) / 3.0f * kTwoPi + effect.SpinPhase;
                        DrawBolt(fx, effect.Points[p], ArmEnd(effect.Points[p], angle, 63.0f), 74, 8);
                    }
                // Two radians a second make a full turn in about 3.14 seconds. The phase advances
                // after drawing, so the first frame uses 0.
                effect.SpinPhase += 2.0f * seconds;
                if (effect.SpinPhase > kTwoPi) effect.SpinPhase -= kTwoPi;
                break;
        }
    }
}

// Adds the intensity buffer to the bitmap, lowers pixels to the right of the bolts, then smooths
// the result. The size and format checks matter because the loop computes bitmap offsets from
// fx.Width and writes one byte per pixel.
bool Draw(ElectricFx& fx) {
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(fx.Bitmap, &lock, 0, 0, kvPixelFormat_Pal8)) return false;
    std::uint8_t* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    if (!bits || lock->Info.Format != kvPixelFormat_Pal8 || lock->Info.Width != fx.Width ||
        lock->Info.Height != fx.Height) {
        kvBitmap_UnLock(lock);
        return false;
    }
    const std::int32_t stride = lock->Info.Stride;
    const std::int32_t width = fx.Width;

    static constexpr std::uint8_t kLower[5] = {3, 7, 10, 15, 7};
    const std::uint8_t* intensity = fx.Intensity.get();
    // The loop looks five pixels ahead, so it stops at the last i for which i + 5 is still inside
    // the buffer. Under six pixels it does not run at all.
    const std::int32_t last = fx.PixelCount - 6;
    for (std::int32_t i = 0; i <= last; ++i) {
        // The bolts cover few pixels: runs of eight empty ones are passed over at once.
        if (i + 8 <= last + 1) {
            std::uint64_t eight;
            std::memcpy(&eight, intensity + i, sizeof eight);
            if (eight == 0) {
                // Together with the loop's own increment this moves on by eight.
                i += 7;
                continue;
            }
        }
        const std::uint8_t v = intensity[i];
        if (v == 0) continue;
        // Pixel i of the intensity buffer is (i % width, i / width) in the bitmap; the
        // five to its right may run on into the next rows.
        const std::int32_t y = i / width;
        const std::int32_t x = i - y * width;
        std::uint8_t& p = bits[y * stride + x];
        // Added as int and capped at 255, since a byte would wrap a bright pixel round to a dark
        // one.
        p = static_cast<std::uint8_t>(std::min(255, p + v));
        for (int k = 1; k <= 5; ++k) {
            // Only neighbours with a weaker intensity are lowered, so a bolt does not darken its
            // own equally bright pixels. For a pixel of 54 with nothing two places to its right, a
            // bitmap value of 20 there drops to 13.
            if (intensity[i + k] >= v) continue;
            std::int32_t qx = x + k, qy = y;
            // With width 128, x 126 and k 5, qx goes from 131 to 3 on the next row. The loop also
            // covers bitmaps so narrow that five pixels span several rows.
            while (qx >= width) {
                qx -= width;
                ++qy;
            }
            std::uint8_t& q = bits[qy * stride + qx];
            q = static_cast<std::uint8_t>(std::max(0, q - kLower[k - 1]));
        }
    }
    // Two passes in place, after all pixels are written. A failed pass still goes on to the
    // unlock.
    bool ok = kvBitmapUtil_SmoothBits(&lock->Info, bits, bits, 1, true) &&
              kvBitmapUtil_SmoothBits(&lock->Info, bits, bits, 1, true);
    if (!kvBitmap_UnLock(lock)) ok = false;
    return ok;
}

void DestroyFx(void* instance) {
    auto* fx = static_cast<ElectricFx*>(instance);
    if (!fx) return;
    if (fx->Bitmap) kvBitmap_Destroy(&fx->Bitmap);
    delete fx;
}

// Parses first, while there is no bitmap reference to give back. A given bitmap is converted to 8
// bits and blanked, so its picture is lost; without one a 128 by 128 bitmap is made.
void* CreateFx(kvBitmap** bitmapRef, const char* params) {
    if (!bitmapRef) return nullptr;
    std::unique_ptr<ElectricFx> fx(new (std::nothrow) ElectricFx);
    if (!fx) return nullptr;
    if (!ParseParams(*fx, params)) return nullptr;

    const bool given = *bitmapRef != nullptr;
    if (given) {
        fx->Bitmap = *bitmapRef;
        // DestroyFx drops one reference in either case, so a given bitmap needs one of its own
        // here.
        kvBitmap_CreateRef(fx->Bitmap);
    } else {
        fx->Bitmap = kvBitmap_Create(kDefaultSide, kDefaultSide, 1, kvPixelFormat_Pal8);
        if (!fx->Bitmap) return nullptr;
    }
    // Once the bitmap is held, failures must leave through here: letting the unique_ptr delete the
    // instance would leave the reference behind.
    auto fail = [&]() -> void* {
        DestroyFx(fx.release());
        return nullptr;
    };

    kvBitmap* bitmap = fx->Bitmap;
    if (!kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 1, 255, nullptr) || !kvBitmap_ClearMips(bitmap) ||
        !kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_ARGB4444) || !kvBitmapUtil_FillSolid(bitmap, 0, 0, 0, 0) ||
        !kvBitmap_GetInfo(bitmap, &fx->Info, nullptr))
        return fail();
    fx->Width = fx->Info.Width;
    fx->Height = fx->Info.Height;
    if (fx->Width <= 0 || fx->Height <= 0) return fail();
    fx->PixelCount = fx->Width * fx->Height;

    if (!ProcKeyPalette_Set(bitmap, fx->PaletteNumber)) return fail();
    fx->Intensity.reset(static_cast<std::uint8_t*>(Ram_AllocClear(static_cast<std::uint32_t>(fx->PixelCount))));
    if (!fx->Intensity) return fail();

    // Draws a first frame, so the bitmap already shows the effect when creation returns.
    Update(*fx, 0.1f);
    if (!Draw(*fx)) return fail();

    // The caller's pointer is set only on success, and no extra reference is taken for it here.
    if (!given) *bitmapRef = bitmap;
    return fx.release();
}

// Update runs before the drawing can fail, so spinning arms keep turning through a frame that
// returns 0.
std::int32_t AnimateFx(void* instance, float seconds) {
    auto* fx = static_cast<ElectricFx*>(instance);
    if (!fx) return 0;
    Update(*fx, seconds);
    return Draw(*fx) ? 1 : 0;
}

}  // namespace

const ProcKindTable* ElectricFx_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "ElectricFx", CreateFx, DestroyFx, AnimateFx};
    return &table;
}
