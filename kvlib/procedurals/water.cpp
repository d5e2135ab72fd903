// The water procedurals: "Water" (a wave simulation that refracts and shades the texture
// it was given), "Water2" (interference patterns in an 8-bit palettized image) and
// "WaterFall" (drops running down in columns).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/crt/crt.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "procedurals/proceng.h"

namespace {

constexpr const char* kSource = "kvlib/procedurals/water";
constexpr float kPi = 3.1415927f;
constexpr float kStepSeconds = 0.06f;
constexpr float kStoneSeconds = 0.8f;
constexpr int kShadeRows = 32;
constexpr int kShadeLevels = 32;
constexpr int kShadedBlue = 1024;
constexpr int kShadedRow = kShadedBlue + 32;
constexpr int kSineSize = 1024;
constexpr int kMaxColumns = 50;
constexpr int kDefaultColumns = 15;
constexpr std::uint8_t kDropValue = 254;

const char* const kDefaultText =
    "F, 10, list, 5, 0,0,0,0   , 0, 0, 0, 255,    255, 64, 32, 255,    255, 255, 64, 255,    255, 255, 255, 255";

void RecordError(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

bool IsPowerOfTwo(std::int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// ---- Sine table shared by "Water2" and "WaterFall" --------------------------------------

float g_Sine[kSineSize];

void BuildSineTable() {
    for (int i = 0; i < kSineSize; ++i)
        g_Sine[i] = static_cast<float>(std::sin(static_cast<double>(i) * 2.0 * 3.14159265358979323846 / kSineSize));
}

float TableSin(float x) {
    const float scaled = x * 512.0f / kPi;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18f) return 0.0f;
    std::int64_t index = static_cast<std::int64_t>(scaled) % kSineSize;
    if (index < 0) index += kSineSize;  // negative angles count back from the end
    return g_Sine[index];
}

float TableCos(float x) { return TableSin(x - 1.5707964f); }

// ---- Parameter text of "Water2" and "WaterFall" ------------------------------------------

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// Reads Count integers from the first 99 characters and points *Rest at the word after
// them in the full text (its end when none follows there).
void ReadLeadingNumbers(const char* Text, std::int32_t* Values, int Count, const char** Rest) {
    const std::size_t length = std::strlen(Text);
    const std::size_t limit = length < 99 ? length : 99;
    std::size_t pos = 0;
    for (int i = 0; i < Count; ++i) {
        while (pos < limit && IsSeparator(Text[pos])) ++pos;
        char word[100] = {};
        std::size_t n = 0;
        while (pos < limit && !IsSeparator(Text[pos])) word[n++] = Text[pos++];
        Values[i] = static_cast<std::int32_t>(std::strtol(word, nullptr, 10));
    }
    while (pos < limit && IsSeparator(Text[pos])) ++pos;
    *Rest = pos < limit ? Text + pos : Text + length;
}

// A given bitmap gets a reference; without one a 128 x 128 "8bit pal" bitmap is made.
// Either way it ends palettized, keyed on 255, with one mip and the listed palette.
kvBitmap* SetUpPalettizedBitmap(kvBitmap** Bitmap, const char* PaletteText) {
    kvBitmap* bitmap = *Bitmap;
    if (bitmap) {
        kvBitmap_CreateRef(bitmap);
    } else {
        bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
        if (!bitmap) {
            RecordError(__LINE__, "Water : could not create bitmap");
            return nullptr;
        }
    }
    const char* text = PaletteText;
    if (!kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 1, 255, nullptr) || !kvBitmap_ClearMips(bitmap) ||
        !ProcEng_CreatePalette(bitmap, &text)) {
        RecordError(__LINE__, "Water : bitmap set-up failed");
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    *Bitmap = bitmap;
    return bitmap;
}

// Time keeping of the stepped kinds: the test comes before the time grows, so a long
// frame leaves a backlog that later calls work off one step at a time.
struct StepClock {
    float Running = 0.0f;
    float LastStep = 0.0f;

    bool Due() {
        if (Running - LastStep > kStepSeconds) {
            LastStep += kStepSeconds;
            return true;
        }
        return false;
    }
};

// ---- "Water" ------------------------------------------------------------------------------

struct WaterInstance {
    kvBitmap* Bitmap;
    std::int32_t Width, Height, Size;
    std::uint16_t* Start;     // starting image, rows of Width pixels in 565
    std::int16_t* Fields[2];  // height fields
    std::int32_t Current;
    float StoneTimer;
    std::uint8_t Shade[kShadeRows][kShadeLevels];
    // Each shade row applied to a whole channel at once, for the drawing: entries 0 to
    // 1023 take the red and upper green bits of a pixel (its top ten), the 32 after
    // them the blue bits, so that a pixel takes two look-ups in one row.
    std::uint16_t Shaded[kShadeRows][kShadedRow];
};

void Water_Destroy(void* Instance) {
    auto* water = static_cast<WaterInstance*>(Instance);
    if (!water) return;
    std::free(water->Start);
    std::free(water->Fields[0]);
    std::free(water->Fields[1]);
    if (water->Bitmap) kvBitmap_Destroy(&water->Bitmap);
    std::free(water);
}

void* Water_Create(kvBitmap** Bitmap, const char*) {
    if (!Bitmap || !*Bitmap) {
        RecordError(__LINE__, "Water_Create : needs a bitmap");
        return nullptr;
    }
    auto* water = static_cast<WaterInstance*>(Ram_AllocClear(sizeof(WaterInstance)));
    if (!water) return nullptr;
    water->Bitmap = *Bitmap;
    kvBitmap_CreateRef(water->Bitmap);

    kvBitmap_Info info{};
    if (!kvBitmap_ClearMips(water->Bitmap) || !kvBitmap_SetFormat(water->Bitmap, kvPixelFormat_RGB565, 0, 0, nullptr) ||
        !kvBitmap_GetInfo(water->Bitmap, &info, nullptr)) {
        RecordError(__LINE__, "Water_Create : bitmap set-up failed");
        Water_Destroy(water);
        return nullptr;
    }
    // The drawing wraps with masks, so both sides must be powers of two.
    if (!IsPowerOfTwo(info.Width) || !IsPowerOfTwo(info.Height)) {
        RecordError(__LINE__, "Water_Create : sides must be powers of two");
        Water_Destroy(water);
        return nullptr;
    }
    water->Width = info.Width;
    water->Height = info.Height;
    water->Size = info.Width * info.Height;
    const std::uint32_t pixels = static_cast<std::uint32_t>(water->Size);
    water->Start = static_cast<std::uint16_t*>(Ram_Alloc(pixels * 2));
    water->Fields[0] = static_cast<std::int16_t*>(Ram_AllocClear(pixels * 2));
    water->Fields[1] = static_cast<std::int16_t*>(Ram_AllocClear(pixels * 2));
    if (!water->Start || !water->Fields[0] || !water->Fields[1]) {
        RecordError(__LINE__, "Water_Create : out of memory");
        Water_Destroy(water);
        return nullptr;
    }

    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForRead(water->Bitmap, &lock, 0, 0, kvPixelFormat_RGB565, 1, 255)) {
        RecordError(__LINE__, "Water_Create : lock failed");
        Water_Destroy(water);
        return nullptr;
    }
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t stride = lock->Info.Stride;
    if (bits) {
        for (std::int32_t y = 0; y < water->Height; ++y)
            std::memcpy(water->Start + y * water->Width, bits + static_cast<std::size_t>(y) * stride * 2,
                        static_cast<std::size_t>(water->Width) * 2);
    }
    kvBitmap_UnLock(lock);
    if (!bits) {
        RecordError(__LINE__, "Water_Create : lock failed");
        Water_Destroy(water);
        return nullptr;
    }

    for (int i = 0; i < kShadeRows; ++i) {
        const float f = static_cast<float>(31 - i) / 14.0f;
        for (int k = 0; k < kShadeLevels; ++k) {
            const auto value = static_cast<std::int32_t>(static_cast<float>(k) * f);
            water->Shade[i][k] = static_cast<std::uint8_t>(value < 31 ? value : 31);
        }
        for (int top = 0; top < 1024; ++top)
            water->Shaded[i][top] =
                static_cast<std::uint16_t>((water->Shade[i][top >> 5] << 11) | (water->Shade[i][top & 31] << 6));
        for (int blue = 0; blue < 32; ++blue) water->Shaded[i][kShadedBlue + blue] = water->Shade[i][blue];
    }
    return water;
}

// One side of a stone's square: rand() picks the corner; on fields too small for the
// full square it lies at the start and is clipped to the field.
void StoneSpan(std::int32_t Side, std::int32_t* First, std::int32_t* Last) {
    const std::int32_t limit = Side - 11;
    const int roll = crt::rand();
    const std::int32_t corner = limit > 0 ? roll % limit : 0;
    *First = corner + 1;
    *Last = corner + 8 < Side - 1 ? corner + 8 : Side - 1;
}

void DropStone(WaterInstance* water, std::int16_t* field) {
    std::int32_t x0, x1, y0, y1;
    StoneSpan(water->Width, &x0, &x1);
    StoneSpan(water->Height, &y0, &y1);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) field[y * water->Width + x] = 255;
}

// One point of the wave step from its four neighbours in the previous field, in the
// field's 16-bit arithmetic.
inline std::int16_t Wave(std::int16_t left, std::int16_t right, std::int16_t up, std::int16_t down,
                         std::int16_t current) {
    const auto sum = static_cast<std::int16_t>(left + right + up + down);
    const auto d = static_cast<std::int16_t>((sum >> 1) - current);
    return static_cast<std::int16_t>(d - (d >> 4));
}

// One row of the wave step; the two fields are separate blocks. The ends wrap to the
// other side of the row, the rest of the row has both neighbours in it.
void WaveRow(const std::int16_t* __restrict up, const std::int16_t* __restrict mid,
             const std::int16_t* __restrict down, std::int16_t* __restrict out, std::int32_t W) {
    out[0] = Wave(mid[W - 1], mid[W > 1 ? 1 : 0], up[0], down[0], out[0]);
    for (std::int32_t x = 1; x < W - 1; ++x) out[x] = Wave(mid[x - 1], mid[x + 1], up[x], down[x], out[x]);
    if (W > 1) out[W - 1] = Wave(mid[W - 2], mid[0], up[W - 1], down[W - 1], out[W - 1]);
}

// Where each pixel of the drawing samples the starting image, and where its shade row
// starts in Shaded: plain arithmetic over a span of a row, kept apart from the table
// look-ups so that the compiler can put it in vector registers.
constexpr std::int32_t kDrawSpan = 256;

struct Sampling {
    std::int32_t W, H, WidthBits;

    void Span(const std::int16_t* __restrict here, const std::int16_t* __restrict below,
              const std::int16_t* __restrict right, std::int32_t x, std::int32_t y, std::int32_t count,
              std::int32_t* __restrict at, std::int32_t* __restrict row) const {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t dy = here[i] - below[i];
            const std::int32_t dx = here[i] - right[i];
            std::int32_t s = 127 - 16 * dy;
            s = s < 0 ? 0 : (s > 255 ? 255 : s);
            row[i] = (s >> 3) * kShadedRow;
            const std::int32_t sy = (y + (dy >> 4)) & (H - 1);
            const std::int32_t sx = (x + i + (dx >> 4)) & (W - 1);
            at[i] = (sy << WidthBits) | sx;
        }
    }
};

std::int32_t Water_Animate(void* Instance, float Seconds) {
    auto* water = static_cast<WaterInstance*>(Instance);
    if (!water) return 0;
    const std::int32_t W = water->Width, H = water->Height;
    water->StoneTimer += Seconds;

    std::int16_t* previous = water->Fields[water->Current ^ 1];
    std::int16_t* current = water->Fields[water->Current];
    if (water->StoneTimer > kStoneSeconds) {
        water->StoneTimer = 0.0f;
        DropStone(water, previous);
        DropStone(water, previous);
    }

    for (std::int32_t y = 0; y < H; ++y) {
        const std::int32_t up = (y == 0 ? H - 1 : y - 1) * W, down = (y == H - 1 ? 0 : y + 1) * W, row = y * W;
        WaveRow(previous + up, previous + row, previous + down, current + row, W);
    }
    water->Current ^= 1;
    const std::int16_t* h = current;  // the newest field

    kvBitmap_SetGammaCorrection(water->Bitmap, 1.0f, true);
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(water->Bitmap, &lock, 0, 0, kvPixelFormat_RGB565)) {
        RecordError(__LINE__, "Water_Animate : lock failed");
        return 0;
    }
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    if (!bits) {
        kvBitmap_UnLock(lock);
        return 0;
    }
    const std::int32_t stride = lock->Info.Stride;
    const Sampling sampling{W, H, std::countr_zero(static_cast<std::uint32_t>(W))};
    std::int32_t at[kDrawSpan];
    std::int32_t row[kDrawSpan];
    const std::uint16_t* shaded = &water->Shaded[0][0];
    for (std::int32_t y = 0; y < H; ++y) {
        auto* out = reinterpret_cast<std::uint16_t*>(bits + static_cast<std::size_t>(y) * stride * 2);
        // Both sides are powers of two: the row below and the pixel to the right wrap by masks.
        const std::int16_t* here = h + y * W;
        const std::int16_t* below = h + ((y + 1) & (H - 1)) * W;
        for (std::int32_t x = 0; x < W; x += kDrawSpan) {
            const std::int32_t count = std::min(kDrawSpan, W - x);
            // The last pixel of the row takes the first as its right neighbour.
            const std::int32_t inner = x + count == W ? count - 1 : count;
            sampling.Span(here + x, below + x, here + x + 1, x, y, inner, at, row);
            if (inner < count) sampling.Span(here + W - 1, below + W - 1, here, W - 1, y, 1, at + inner, row + inner);
            for (std::int32_t i = 0; i < count; ++i) {
                // Bit 5 (the low green bit) is dropped, as the shading always did.
                const std::uint32_t p = water->Start[at[i]];
                const std::uint16_t* tint = shaded + row[i];
                out[x + i] = static_cast<std::uint16_t>(tint[p >> 6] | tint[kShadedBlue + (p & 31)]);
            }
        }
    }
    kvBitmap_UnLock(lock);
    return 1;
}

// ---- "Water2" -----------------------------------------------------------------------------

struct Water2Instance {
    kvBitmap* Bitmap;
    std::uint16_t Drops;
    std::uint32_t Steps;
    StepClock Clock;
};

void Water2_Destroy(void* Instance) {
    auto* water = static_cast<Water2Instance*>(Instance);
    if (!water) return;
    if (water->Bitmap) kvBitmap_Destroy(&water->Bitmap);
    std::free(water);
}

void* Water2_Create(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    const char* text = Params && std::strlen(Params) >= 10 ? Params : kDefaultText;
    std::int32_t drops = 0;
    const char* rest = nullptr;
    ReadLeadingNumbers(text, &drops, 1, &rest);

    auto* water = static_cast<Water2Instance*>(Ram_AllocClear(sizeof(Water2Instance)));
    if (!water) return nullptr;
    water->Bitmap = SetUpPalettizedBitmap(Bitmap, rest);
    if (!water->Bitmap) {
        std::free(water);
        return nullptr;
    }
    water->Drops = static_cast<std::uint16_t>(drops);
    water->Clock = StepClock{};
    BuildSineTable();
    return water;
}

// Gamma 1.0, then mip 0 locked for writing in "8bit pal"; null (with the message
// recorded when the lock itself failed) unless the lock has pixels.
kvBitmap* LockStepImage(kvBitmap* bitmap, const char* lockFailed) {
    kvBitmap_SetGammaCorrection(bitmap, 1.0f, true);
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(bitmap, &lock, 0, 0, kvPixelFormat_Pal8)) {
        RecordError(__LINE__, lockFailed);
        return nullptr;
    }
    if (!kvBitmap_GetBits(lock) || lock->Info.Width <= 0 || lock->Info.Height <= 0) {
        kvBitmap_UnLock(lock);
        return nullptr;
    }
    return lock;
}

bool Water2_Step(Water2Instance* water) {
    kvBitmap* lock = LockStepImage(water->Bitmap, "Water2_Animate : lock failed");
    if (!lock) return false;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t W = lock->Info.Width, H = lock->Info.Height, S = lock->Info.Stride;
    if (water->Steps == 0) std::memset(bits, 64, static_cast<std::size_t>(S) * H);

    const float l = static_cast<float>(water->Steps) * kPi / 32.0f * 0.5f;
    for (std::uint32_t i = 0; i < water->Drops; ++i) {
        const std::uint32_t x = Procedural_NextRandom(static_cast<std::uint32_t>(W));
        const std::uint32_t y = Procedural_NextRandom(static_cast<std::uint32_t>(H));
        const float e = static_cast<float>(y) * kPi / 32.0f;
        const float f = TableSin(e);
        const float g = static_cast<float>(x) * kPi / 32.0f;
        const float h = TableCos(g);
        const float m = TableCos(2.0f * l);
        const float o = TableSin(m * 3.0f * f + e + TableSin(2.0f * l) * 2.0f * h);
        std::int32_t value = static_cast<std::int32_t>(o * TableSin(TableCos(0.5f * l) * 2.0f * f + g) * 127.0f + 128.0f);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        bits[static_cast<std::size_t>(y) * S + x] = static_cast<std::uint8_t>(value);
    }

    const bool smoothed = kvBitmapUtil_SmoothBits(&lock->Info, bits, bits, 1, true);
    kvBitmap_UnLock(lock);
    if (!smoothed) {
        RecordError(__LINE__, "Water2_Animate : smoothing failed");
        return false;
    }
    ++water->Steps;
    return true;
}

std::int32_t Water2_Animate(void* Instance, float Seconds) {
    auto* water = static_cast<Water2Instance*>(Instance);
    if (!water) return 0;
    std::int32_t result = 1;
    if (water->Clock.Due() && !Water2_Step(water)) result = 0;
    water->Clock.Running += Seconds;
    return result;
}

// ---- "WaterFall" --------------------------------------------------------------------------

struct WaterFallInstance {
    kvBitmap* Bitmap;
    std::uint16_t Drops;
    std::uint16_t Columns;
    std::uint32_t Steps;
    StepClock Clock;
    std::int32_t* Positions;  // wide enough for any bitmap width
};

void WaterFall_Destroy(void* Instance) {
    auto* fall = static_cast<WaterFallInstance*>(Instance);
    if (!fall) return;
    std::free(fall->Positions);
    if (fall->Bitmap) kvBitmap_Destroy(&fall->Bitmap);
    std::free(fall);
}

void* WaterFall_Create(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    const char* text = Params && std::strlen(Params) >= 10 ? Params : kDefaultText;
    std::int32_t numbers[2] = {};
    const char* rest = nullptr;
    ReadLeadingNumbers(text, numbers, 2, &rest);
    auto columns = static_cast<std::uint16_t>(numbers[1]);
    if (columns == 0 || columns > kMaxColumns) columns = kDefaultColumns;

    auto* fall = static_cast<WaterFallInstance*>(Ram_AllocClear(sizeof(WaterFallInstance)));
    if (!fall) return nullptr;
    fall->Positions = static_cast<std::int32_t*>(Ram_AllocClear(kMaxColumns * sizeof(std::int32_t)));
    if (!fall->Positions) {
        std::free(fall);
        return nullptr;
    }
    fall->Bitmap = SetUpPalettizedBitmap(Bitmap, rest);
    if (!fall->Bitmap) {
        WaterFall_Destroy(fall);
        return nullptr;
    }
    fall->Drops = static_cast<std::uint16_t>(numbers[0]);
    fall->Columns = columns;
    fall->Clock = StepClock{};
    BuildSineTable();
    return fall;
}

bool WaterFall_Step(WaterFallInstance* fall) {
    kvBitmap* lock = LockStepImage(fall->Bitmap, "WaterFall_Animate : lock failed");
    if (!lock) return false;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t W = lock->Info.Width, H = lock->Info.Height, S = lock->Info.Stride;
    const std::int32_t columns = fall->Columns;

    if (fall->Steps == 0) {
        std::memset(bits, 0, static_cast<std::size_t>(S) * H);
        // Columns keep 6 pixels off the sides; a bitmap too narrow for that uses its width.
        std::int32_t low = 6, high = W - 7;
        if (high < low) {
            low = 0;
            high = W - 1;
        }
        for (std::int32_t i = 0; i < columns; ++i) {
            std::int32_t pos = i * W / columns - 3 + static_cast<std::int32_t>(Procedural_NextRandom(6));
            fall->Positions[i] = pos < low ? low : (pos > high ? high : pos);
        }
    }

    // Drop pixels outside the bitmap are clipped (only narrow or short bitmaps have any).
    auto put = [&](std::int32_t x, std::int32_t y) {
        if (x >= 0 && x < W && y >= 0 && y < H) bits[static_cast<std::size_t>(y) * S + x] = kDropValue;
    };
    for (std::uint32_t i = 0; i < fall->Drops; ++i) {
        const std::int32_t column = static_cast<std::int32_t>(Procedural_NextRandom(static_cast<std::uint32_t>(columns)));
        const std::int32_t x = fall->Positions[column] + static_cast<std::int32_t>(Procedural_NextRandom(5)) - 2;
        const std::int32_t y0 = H > 8 ? static_cast<std::int32_t>(Procedural_NextRandom(static_cast<std::uint32_t>(H - 8))) : 0;
        put(x, y0 + 1);
        put(x, y0 + 2);
        for (std::int32_t k = -1; k <= 1; ++k) {
            put(x + k, y0 + 3);
            put(x + k, y0 + 4);
        }
        put(x, y0 + 5);
    }

    // Bottom first, so each row reads the rows above before they move.
    for (std::int32_t y = H - 2; y >= 2; --y) {
        const std::uint8_t* above = bits + static_cast<std::size_t>(y - 1) * S;
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * S;
        std::uint8_t* below = bits + static_cast<std::size_t>(y + 1) * S;
        for (std::int32_t x = 0; x <= W - 3; ++x) {
            // At x = 0 the left neighbour is the last byte of the row above in memory.
            below[x] = static_cast<std::uint8_t>((above[x] + row[x - 1] + row[x] + row[x + 1]) >> 2);
        }
    }
    kvBitmap_UnLock(lock);
    ++fall->Steps;
    return true;
}

std::int32_t WaterFall_Animate(void* Instance, float Seconds) {
    auto* fall = static_cast<WaterFallInstance*>(Instance);
    if (!fall) return 0;
    std::int32_t result = 1;
    if (fall->Clock.Due() && !WaterFall_Step(fall)) result = 0;
    fall->Clock.Running += Seconds;
    return result;
}

}  // namespace

const ProcKindTable* Water_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Water", Water_Create, Water_Destroy, Water_Animate};
    return &table;
}

const ProcKindTable* Water2_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Water2", Water2_Create, Water2_Destroy, Water2_Animate};
    return &table;
}

const ProcKindTable* WaterFall_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "WaterFall", WaterFall_Create, WaterFall_Destroy,
                                     WaterFall_Animate};
    return &table;
}
