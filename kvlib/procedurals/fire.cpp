// "Fire" (hot spots in the bottom row rising through a blur, smoothed or turbulent) and
// "Fire2" (a flame fed by sparks a few rows above the bottom), both in 8-bit palettized
// bitmaps whose palette comes from the parameter list.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "procedurals/proceng.h"

namespace {

constexpr int DefaultSize = 128;

constexpr const char* FireDefault =
    "F, list, 6, 0,0,0,0   , 32, 0, 0,255   , 255, 128,00,255    , 255,255,0,255    , 255,255,255,255    , "
    "255,255,255,255";
constexpr const char* Fire2Default =
    "F, 10, list, 5, 0,0,0,0   , 0, 0, 0, 255,    255, 64, 32, 255,    255, 255, 64, 255,    255, 255, 255, 255";

struct Fire {
    kvBitmap* Bitmap = nullptr;  // one reference
    std::int32_t Frame = 0;
    std::int32_t Mode = 0;  // 0 smoothed, 1 turbulent
};

struct Fire2 {
    kvBitmap* Bitmap = nullptr;  // one reference
    std::int32_t Frame = 0;
    std::uint16_t Sparks = 10;
    std::int32_t Mode = 0;  // read, not used
};

// Narrow bitmaps would give the generator a limit of 0 or less: keep it at 1.
std::int32_t Random(std::int32_t limit) {
    return static_cast<std::int32_t>(Procedural_NextRandom(static_cast<std::uint32_t>(limit < 1 ? 1 : limit)));
}

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return v < low ? low : (v > high ? high : v); }

// The words of a "Fire"/"Fire2" text: the mode and, for "Fire2", the spark count; Rest
// points into the caller's text at the word after them (the palette list).
struct FireWords {
    std::int32_t Mode = 0;
    std::int32_t Number = 0;
    const char* Rest = "";
};

FireWords ReadWords(const char* params, const char* fallback, int leading) {
    const char* text = params && std::strlen(params) >= 10 ? params : fallback;
    char copy[100];
    std::strncpy(copy, text, 99);
    copy[99] = '\0';
    FireWords words;
    words.Rest = text + std::strlen(text);
    const char* delimiters = " \t\n\r,";
    char* word = std::strtok(copy, delimiters);
    for (int i = 0; i < leading && word; ++i) {
        if (i == 0)
            words.Mode = (word[0] == 'T' || word[0] == 't') ? 1 : static_cast<std::int32_t>(std::strtol(word, nullptr, 10));
        else
            words.Number = static_cast<std::int32_t>(std::strtol(word, nullptr, 10));
        word = std::strtok(nullptr, delimiters);
    }
    if (word) words.Rest = text + (word - copy);
    return words;
}

// Shared set-up: a reference on the given bitmap or a new 128 x 128 one, keyed 8-bit
// palettized with one mip, and the palette of the list. Null (nothing kept) on failure.
kvBitmap* SetUpBitmap(kvBitmap* given, const char* paletteText, bool preferredFormat) {
    kvBitmap* bitmap = given;
    if (bitmap)
        kvBitmap_CreateRef(bitmap);
    else if (!(bitmap = kvBitmap_Create(DefaultSize, DefaultSize, 1, kvPixelFormat_Pal8)))
        return nullptr;
    const char* rest = paletteText;
    if (!kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 1, 255, nullptr) || !kvBitmap_ClearMips(bitmap) ||
        (preferredFormat && !kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_ARGB4444)) ||
        !ProcEng_CreatePalette(bitmap, &rest)) {
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    return bitmap;
}

// A locked 8-bit frame. Reads outside the pixels count as 0: the blurs address their
// neighbours through the whole buffer, and the first and last pixel have none on one side.
struct Frame {
    kvBitmap* Lock = nullptr;
    std::uint8_t* Bits = nullptr;
    std::int32_t W = 0, H = 0, S = 0;
    std::int64_t Size = 0;

    bool Open(kvBitmap* bitmap) {
        kvBitmap_SetGammaCorrection(bitmap, 1.0f, true);
        if (!kvBitmap_LockForWriteFormat(bitmap, &Lock, 0, 0, kvPixelFormat_Pal8)) return false;
        kvBitmap_Info info{};
        Bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(Lock));
        if (!Bits || !kvBitmap_GetInfo(Lock, &info, nullptr) || info.Width <= 0 || info.Height <= 0) {
            kvBitmap_UnLock(Lock);
            return false;
        }
        W = info.Width;
        H = info.Height;
        S = info.Stride;
        Size = static_cast<std::int64_t>(S) * H;
        return true;
    }
    std::uint8_t* Row(std::int32_t y) const { return Bits + static_cast<std::int64_t>(y) * S; }
    int At(std::int32_t y, std::int32_t x) const {
        const std::int64_t i = static_cast<std::int64_t>(y) * S + x;
        return i >= 0 && i < Size ? Bits[i] : 0;
    }
    bool Close() { return kvBitmap_UnLock(Lock); }
};

void TurbulentRise(Frame& f) {
    std::memcpy(f.Row(f.H - 2), f.Row(f.H - 1), static_cast<std::size_t>(f.W));
    std::int32_t word = Random(1024);
    int used = 0;
    for (std::int32_t y = 1; y <= f.H - 3; ++y) {
        std::uint8_t* row = f.Row(y);
        for (std::int32_t x = 0; x < f.W; ++x) {
            const int e = (f.At(y, x - 1) + f.At(y + 1, x - 2) + f.At(y + 1, x - 1) + f.At(y + 1, x) +
                           f.At(y + 1, x + 1) + f.At(y + 2, x - 1) + f.At(y + 2, x) + f.At(y + 2, x + 1)) >>
                          3;
            if (e == 0) {
                row[x] = 0;
                continue;
            }
            const bool odd = (word & 1) != 0;
            word >>= 1;
            if (++used == 10) {
                word = Random(1024);
                used = 0;
            }
            row[x] = static_cast<std::uint8_t>((e + (odd ? f.At(y + 1, x - 1) : f.At(y + 1, x + 1))) >> 1);
        }
    }
}

void BottomBlur(Frame& f, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        const std::int32_t y = f.H - 1 - pass;
        if (y < 1) break;  // no row above it
        std::uint8_t* row = f.Row(y);
        const std::int32_t a = y - 1;
        row[0] = static_cast<std::uint8_t>((f.At(y, 0) + f.At(a, 0) + f.At(a, 1) + f.At(y, 1)) >> 2);
        for (std::int32_t x = 1; x <= f.W - 2; ++x)
            row[x] = static_cast<std::uint8_t>((f.At(a, x - 2) + f.At(a, x - 1) + f.At(a, x) + f.At(a, x + 1) +
                                                f.At(a, x + 2) + f.At(y, x - 1) + f.At(y, x) + f.At(y, x + 1)) >>
                                               3);
        const std::int32_t last = f.W - 1;
        row[last] =
            static_cast<std::uint8_t>((f.At(a, last - 1) + f.At(y, last - 1) + f.At(a, last) + f.At(y, last)) >> 2);
    }
}

bool FireStep(Fire& fire) {
    Frame f;
    if (!f.Open(fire.Bitmap)) return false;
    if (fire.Frame == 0) std::memset(f.Bits, 0, static_cast<std::size_t>(f.Size));

    std::uint8_t* bottom = f.Row(f.H - 1);
    std::memset(bottom, 0, static_cast<std::size_t>(f.S));
    for (int i = 0; i < 20; ++i) bottom[Clamp(Random(f.S - 60) + 30, 0, f.W - 1)] = 255;

    for (std::int32_t y = 0; y < f.H; ++y) {
        std::uint8_t* row = f.Row(y);
        for (int i = 0; i < 10; ++i) {
            const std::int32_t x = Clamp(Random(f.W - 40) + 20, 0, f.W - 1);
            const int v = row[x];
            if (v != 0) row[x] = static_cast<std::uint8_t>(v - (v >> 4) - 1);
        }
    }

    if (fire.Mode == 1) {
        if (f.H > 1) TurbulentRise(f);
    } else if (f.H > 1) {
        kvBitmap_Info rise{};
        kvBitmap_GetInfo(f.Lock, &rise, nullptr);
        rise.Height = f.H - 1;
        if (!kvBitmapUtil_SmoothBits(&rise, f.Row(1), f.Row(0), 2, false)) {
            f.Close();
            return false;
        }
    }
    BottomBlur(f, fire.Mode == 1 ? 4 : 2);
    return f.Close();
}

// One row of the flame's rise into the row above it: each pixel there from itself and
// the three below it. The two rows never overlap (the stride is at least the width),
// which lets the compiler do a row in vector registers.
void Fire2Rise(const std::uint8_t* __restrict cur, std::uint8_t* __restrict up, std::int32_t w) {
    for (std::int32_t x = 0; x <= w - 3; ++x) {
        const int b = (cur[x] + cur[x + 1] + cur[x + 2] + up[x + 1]) >> 2;
        up[x + 1] = static_cast<std::uint8_t>(b < 2 ? 0 : b - 2);
    }
}

bool Fire2Step(Fire2& fire) {
    Frame f;
    if (!f.Open(fire.Bitmap)) return false;
    if (fire.Frame == 0) std::memset(f.Bits, 0, static_cast<std::size_t>(f.Size));

    const std::int32_t sparkRow = f.H - 5 < 0 ? 0 : f.H - 5;
    std::uint8_t* row = f.Row(sparkRow);
    std::uint8_t* above = sparkRow > 0 ? f.Row(sparkRow - 1) : nullptr;
    std::memset(row, 0, static_cast<std::size_t>(f.W));
    for (int i = 0; i < fire.Sparks; ++i) {
        const std::int32_t x = Clamp(Random(f.W - 40) + 20, 0, f.W - 1);
        for (std::int32_t dx = -1; dx <= 1; ++dx) row[Clamp(x + dx, 0, f.W - 1)] = 255;
        if (above) above[x] = 255;
    }

    for (std::int32_t y = 1; y <= f.H - 2; ++y) Fire2Rise(f.Row(y), f.Row(y - 1), f.W);
    return f.Close();
}

void* FireCreate(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    std::unique_ptr<Fire> fire(new (std::nothrow) Fire);
    if (!fire) return nullptr;
    const FireWords words = ReadWords(Params, FireDefault, 1);
    fire->Mode = words.Mode;
    fire->Bitmap = SetUpBitmap(*Bitmap, words.Rest, true);
    if (!fire->Bitmap) return nullptr;
    *Bitmap = fire->Bitmap;
    return fire.release();
}

void FireDestroy(void* Instance) {
    auto* fire = static_cast<Fire*>(Instance);
    if (!fire) return;
    kvBitmap_Destroy(&fire->Bitmap);
    delete fire;
}

std::int32_t FireAnimate(void* Instance, float) {
    auto* fire = static_cast<Fire*>(Instance);
    if (!fire || !FireStep(*fire)) return 0;
    ++fire->Frame;
    return 1;
}

void* Fire2Create(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    std::unique_ptr<Fire2> fire(new (std::nothrow) Fire2);
    if (!fire) return nullptr;
    const FireWords words = ReadWords(Params, Fire2Default, 2);
    fire->Mode = words.Mode;
    fire->Sparks = static_cast<std::uint16_t>(words.Number);
    fire->Bitmap = SetUpBitmap(*Bitmap, words.Rest, false);
    if (!fire->Bitmap) return nullptr;
    *Bitmap = fire->Bitmap;
    return fire.release();
}

void Fire2Destroy(void* Instance) {
    auto* fire = static_cast<Fire2*>(Instance);
    if (!fire) return;
    kvBitmap_Destroy(&fire->Bitmap);
    delete fire;
}

std::int32_t Fire2Animate(void* Instance, float) {
    auto* fire = static_cast<Fire2*>(Instance);
    if (!fire || !Fire2Step(*fire)) return 0;
    ++fire->Frame;
    return 1;
}

}  // namespace

const ProcKindTable* Fire_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Fire", FireCreate, FireDestroy, FireAnimate};
    return &table;
}

const ProcKindTable* Fire2_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Fire2", Fire2Create, Fire2Destroy, Fire2Animate};
    return &table;
}
