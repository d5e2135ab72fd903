// "Plasma": four moving windows of two shared wave tables summed into an 8-bit palettized
// image, or used to ripple a copy of the starting image; optionally a cycling palette.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crt/crt.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/kverrorlog.h"
#include "procedurals/plasma.h"
#include "procedurals/proceng.h"

namespace {

// Sums wave-table lookups into an 8-bit image that the engine animates through a table of create,
// destroy and animate functions. Creation fixes the mode from the parameter text: a drawn plasma
// with a listed palette, a ripple over a saved copy of the image, or a default plasma whose
// palette cycles. A frame first rewrites the palette if it cycles, then moves eight oscillators
// that place four windows on the shared tables, and writes one index per pixel. The phases kept in
// the instance carry the motion from frame to frame, so creation must succeed before animating.
constexpr const char* kSource = "kvlib/procedurals/plasma";
constexpr int kSize = 128;
constexpr double kTwoPi = 6.283185307179586;

// T1 and T2 are indexed as row * 256 + column. T4 holds one sine period of pixel offsets from -16
// to 16.
struct PlasmaTables {
    std::uint8_t T1[256 * 256];
    std::uint8_t T2[256 * 256];
    std::int8_t T4[256];
};

PlasmaTables* BuildTables() {
    auto* t = new PlasmaTables;
    const float pi = 3.14159265358979f;
    for (int row = 0; row < 256; ++row) {
        const double u = std::cos(static_cast<float>(row) * pi / 128.0f);
        for (int col = 0; col < 256; ++col) {
            const double v = std::sin(static_cast<float>(col) * pi / 128.0f);
            // The 16 under the root keeps r at 4 or more, so r - 4 starts at 0, reached at row 64,
            // column 0.
            const double r = std::sqrt((v * 150.0) * (v * 150.0) + 16.0 + (u * 150.0) * (u * 150.0));
            const int i = row * 256 + col;
            // The ramp wraps several times: at row 0, column 64, r is about 212.17, which gives
            // 1041 and is stored as 17.
            t->T1[i] = static_cast<std::uint8_t>(static_cast<int>((r - 4.0) * 5.0 + 0.4) % 256);
            // The sine is shifted to 0..2 before scaling, so T2 stays within 0 to 180 and needs no
            // wrap.
            t->T2[i] = static_cast<std::uint8_t>(static_cast<int>((std::sin((r - 4.0) / 9.5) + 1.0) * 90.0 + 0.4));
        }
    }
    for (int i = 0; i < 256; ++i) t->T4[i] = static_cast<std::int8_t>(static_cast<int>(std::sin(i * kTwoPi / 256.0) * 16.0));
    return t;
}

// Built at the first use and kept for the process: every plasma shares them.
const PlasmaTables& Tables() {
    static const PlasmaTables* tables = BuildTables();
    return *tables;
}

struct PlasmaInstance {
    kvBitmap* Bitmap = nullptr;  // one reference
    std::int32_t DistortionMode = 0;
    kvBitmap* Copy = nullptr;  // the starting image, distortion mode only
    // Angles in radians, one for each Oscillate call in ImageStep.
    double Phases[8] = {};
    // Added to each pixel's table sum; it grows with PaletteSpeed and so shifts the indices, not
    // the palette entries.
    double TimeOffset = 0.0;
    // Phases of the three color channels, used when PaletteAnimation is set.
    double PalA = 0.0, PalB = 0.0, PalC = 0.0;
    double Speed = 0.0, PaletteSpeed = 0.0;
    std::uint8_t PaletteAnimation = 0;
};

// Also serves a half-built instance, since either bitmap may still be null.
void Release(PlasmaInstance* p) {
    if (p->Copy) kvBitmap_Destroy(&p->Copy);
    if (p->Bitmap) kvBitmap_Destroy(&p->Bitmap);
    delete p;
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\n' || c == '\r'; }

// Words of the text with the offset each begins at.
struct Word {
    std::string Text;
    std::size_t Start;
};

// Runs of separators collapse, so no word is empty and FlagWord may read its first character.
// "1.0, 2.0 T 0 foo" gives words starting at 0, 5, 9, 11 and 13.
std::vector<Word> SplitWords(const char* text, std::size_t maxWords) {
    std::vector<Word> words;
    std::size_t i = 0;
    const std::size_t n = std::strlen(text);
    while (i < n && words.size() < maxWords) {
        while (i < n && IsSeparator(text[i])) ++i;
        if (i >= n) break;
        const std::size_t start = i;
        while (i < n && !IsSeparator(text[i])) ++i;
        words.push_back({std::string(text + start, i - start), start});
    }
    return words;
}

// A word starting with T or t counts as 1, a number keeps its value, and other text or a missing
// word gives 0.
std::int32_t FlagWord(const std::vector<Word>& words, std::size_t index) {
    if (index >= words.size()) return 0;
    const std::string& w = words[index].Text;
    if (w[0] == 'T' || w[0] == 't') return 1;
    return std::atoi(w.c_str());
}

// A missing or non-numeric word gives 0.0, which as a speed means no motion.
double FloatWord(const std::vector<Word>& words, std::size_t index) {
    return index < words.size() ? std::atof(words[index].Text.c_str()) : 0.0;
}

// Writes the palette from the current phases and advances them afterwards, so a call with 0
// seconds installs a palette without moving it.
bool PaletteStep(PlasmaInstance* p, float seconds) {
    kvBitmap_Palette* palette = kvBitmap_GetPalette(p->Bitmap);
    if (!palette) {
        kvBitmap_Palette* made = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
        if (!made) return false;
        const bool set = kvBitmap_SetPalette(p->Bitmap, made);
        kvBitmap_Palette_Destroy(&made);  // the bitmap holds its own reference now
        if (!set) return false;
        palette = kvBitmap_GetPalette(p->Bitmap);
        if (!palette) return false;
    }
    if (palette->EntryCount < 256) return false;
    std::uint8_t* bits = nullptr;
    kvPixelFormat format = 0;
    std::int32_t count = 0;
    if (!kvBitmap_Palette_Lock(palette, &bits, &format, &count) || !bits) return false;
    std::uint8_t* cursor = bits;
    for (int i = 0; i < 256; ++i) {
        const float w = static_cast<float>(i * kTwoPi / 256.0);
        // The cosine is mapped from -1..1 to 0..254.
        const auto channel = [w](double phase) { return static_cast<std::int32_t>((std::cos(w + phase) + 1.0) * 127.0); };
        kvPixelFormat_PutColor(format, cursor, channel(p->PalA), channel(p->PalB), channel(p->PalC), 255);
    }
    kvBitmap_Palette_UnLock(palette);
    // At 1/30 second per frame the phases move by 0.07, 0.1 and -0.05 radians; the differing rates
    // and directions keep the colors changing.
    p->PalA += seconds * 0.07 * 30.0;
    p->PalC += seconds * 0.1 * 30.0;
    p->PalB -= seconds * 0.05 * 30.0;
    return true;
}

// One moving position in [0, size - 1], with a little jitter where the wave is steep.
std::int32_t Oscillate(double& phase, double step, std::int32_t size, bool cosine) {
    const auto f = [cosine](double a) { return cosine ? std::cos(a) : std::sin(a); };
    const double angle = phase;
    phase += step;
    const double p = f(angle), q = f(angle - step), s = f(angle + step);
    const double h = (size - 1) * 0.5;
    const std::int32_t e = static_cast<std::int32_t>((s + 1.0) * h);
    const std::int32_t r = static_cast<std::int32_t>((q + 1.0) * h);
    // With a zero step both neighbors agree, so a halted plasma stays still and draws no random
    // number.
    if (e == r) return r;
    return static_cast<std::int32_t>((crt::rand() % 50 * 0.01 + (p + 1.0) * h + r + e) * 0.3333333333333333);
}

bool ImageStep(PlasmaInstance* p, float seconds) {
    const PlasmaTables& t = Tables();
    kvBitmap_SetGammaCorrection(p->Bitmap, 1.0f, true);
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(p->Bitmap, &lock, 0, 0, kvPixelFormat_Pal8)) return false;
    auto* out = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t W = lock->Info.Width, H = lock->Info.Height, stride = lock->Info.Stride;
    // The window offsets stay inside the 256 x 256 tables only for images up to 128 x 128.
    if (!out || W < 1 || H < 1 || W > kSize || H > kSize) {
        kvBitmap_UnLockArray(&lock, 1);
        return false;
    }

    const double s = seconds * p->Speed * 2.0;
    double* ph = p->Phases;
    // Each call may draw from crt::rand, so reordering these calls changes the random sequence
    // each position gets.
    const std::int32_t p1 = Oscillate(ph[0], 0.3 * s, W, true);
    const std::int32_t p2 = Oscillate(ph[1], 0.2 * s, H, false);
    const std::int32_t p3 = Oscillate(ph[2], 0.1 * s, H, true);
    const std::int32_t p4 = Oscillate(ph[3], 0.85 * s, W, false);
    const std::int32_t p5 = Oscillate(ph[4], 0.4 * s, W, true);
    const std::int32_t p6 = Oscillate(ph[5], 0.15 * s, H, false);
    const std::int32_t p7 = Oscillate(ph[6], 0.35 * s, W, true);
    const std::int32_t p8 = Oscillate(ph[7], 0.05 * s, H, false);
    // An origin is at most 127 in row and column and a pixel adds at most 127, so the largest
    // index is 254 * 256 + 254 = 65278, below 65536, and a column never runs into the next row.
    const std::int32_t A = p1 + 256 * p2, B = p5 + 256 * p6, C = p7 + 256 * p8, D = p4 + 256 * p3;

    const std::int64_t k = static_cast<std::int64_t>(p->TimeOffset + 0.5);
    p->TimeOffset += seconds * p->PaletteSpeed * 30.0;
    // % keeps the sign of a negative value, which a negative PaletteSpeed can produce; the extra
    // 256 turns -1 into 255.
    const auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(((v % 256) + 256) % 256); };

    bool ok = true;
    if (p->DistortionMode == 0) {
        const bool keyed = lock->Info.HasColorKey != 0;
        const std::int32_t key = static_cast<std::int32_t>(lock->Info.ColorKey);
        for (std::int32_t y = 0; y < H; ++y) {
            std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
            for (std::int32_t x = 0; x < W; ++x) {
                const std::int32_t j = y * 256 + x;
                std::int32_t v = wrap(static_cast<std::int64_t>(t.T2[C + j]) + t.T1[A + j] + t.T2[B + j] + t.T2[D + j] + k);
                // The key index would show as a hole: it is never produced.
                if (keyed) {
                    // A low key swaps with its neighbor, so 10 becomes 11. A high key folds the
                    // range below itself, so with key 255 the value 255 becomes 0. Key 0 takes the
                    // first branch, which avoids a modulo by zero.
                    if (key < 201) {
                        if (v == key) v ^= 1;
                    } else {
                        v %= key;
                    }
                }
                row[x] = static_cast<std::uint8_t>(v);
            }
        }
    } else {
        kvBitmap* src = nullptr;
        if (!p->Copy || !kvBitmap_LockForRead(p->Copy, &src, 0, 0, kvPixelFormat_Pal8, 0, 0)) {
            kvBitmap_UnLockArray(&lock, 1);
            return false;
        }
        const auto* in = static_cast<const std::uint8_t*>(kvBitmap_GetBits(src));
        const std::int32_t srcStride = src->Info.Stride;
        // A copy smaller than the target would be read past its end. The failure is only noted
        // here, so that both locks are still released below.
        if (!in || src->Info.Width < W || src->Info.Height < H) {
            ok = false;
        } else {
            for (std::int32_t y = 0; y < H; ++y) {
                std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
                const std::uint8_t* srcRow = in + static_cast<std::size_t>(y) * srcStride;
                for (std::int32_t x = 0; x < W; ++x) {
                    const std::int32_t j = y * 256 + x;
                    const std::int32_t u =
                        wrap(k + t.T1[A + j] + t.T2[B + j] + t.T2[C + j] + t.T2[D + j]);
                    // The shift is horizontal and wraps around the row. At width 128, x = 5 with
                    // offset -16 gives -11, then 117; one correction is enough because the offset
                    // never exceeds 16.
                    std::int32_t col = x + t.T4[u];
                    if (col < 0) col += W;
                    else if (col >= W) col -= W;
                    row[x] = srcRow[col];
                }
            }
        }
        kvBitmap_UnLockArray(&src, 1);
    }
    if (!kvBitmap_UnLock(lock)) ok = false;
    return ok;
}

void* PlasmaCreate(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    auto* p = new PlasmaInstance;
    if (*Bitmap) {
        // The instance holds no reference yet, so this failure path deletes it directly instead of
        // calling Release.
        if (!kvBitmap_SetFormat(*Bitmap, kvPixelFormat_Pal8, 0, 0, nullptr)) {
            delete p;
            return nullptr;
        }
        kvBitmap_ClearMips(*Bitmap);
        // The caller keeps its own reference; this one belongs to the instance and is dropped in
        // Release.
        kvBitmap_CreateRef(*Bitmap);
        p->Bitmap = *Bitmap;
    } else {
        // The new bitmap's one reference stays with the instance. The caller gets the bare pointer
        // and must take its own reference to keep it, as ProcEng_AddProcedural does.
        p->Bitmap = kvBitmap_Create(kSize, kSize, 1, kvPixelFormat_Pal8);
        if (!p->Bitmap) {
            delete p;
            return nullptr;
        }
        *Bitmap = p->Bitmap;
    }
    if (kvBitmap_Width(p->Bitmap) != kSize || kvBitmap_Height(p->Bitmap) != kSize) {
        kvErrorLog_Record(-1, kSource, "RELEASE", __LINE__, "Plasm_Create : target Bitmap width not in supported ranged",
                          nullptr);
        Release(p);
        return nullptr;
    }

    std::int32_t preferred = 0;
    // Text of nine characters or fewer selects the default plasma: "1 1 0 0" is ignored, while
    // "1.0 1.0 0 0" is parsed.
    if (Params && std::strlen(Params) > 9) {
        p->PaletteAnimation = 0;
        // Four settings, plus a fifth word whose offset marks where the palette text begins.
        const std::vector<Word> words = SplitWords(Params, 5);
        p->Speed = FloatWord(words, 0);
        p->PaletteSpeed = FloatWord(words, 1);
        preferred = FlagWord(words, 2);
        p->DistortionMode = FlagWord(words, 3);
        if (p->DistortionMode == 0) {
            // No palette words after the mode: the built-in list.
            const char* rest = words.size() > 4 ? Params + words[4].Start : nullptr;
            if (!ProcEng_CreatePalette(p->Bitmap, &rest)) {
                Release(p);
                return nullptr;
            }
        } else {
            p->Copy = kvBitmap_Create(kSize, kSize, 1, kvPixelFormat_Pal8);
            // ImageStep overwrites the bitmap each frame, so the ripple reads from this untouched
            // copy; otherwise the distortion would build up. The bitmap is already Pal8 here, so
            // palette indices are copied.
            if (!p->Copy || !kvBitmap_BlitBitmap(p->Bitmap, p->Copy)) {
                Release(p);
                return nullptr;
            }
        }
    } else {
        p->PaletteAnimation = 1;
        // The phases are still zero, so the three channels are equal and the first palette is a
        // gray wave; the random phases below take effect at the first animation.
        if (!PaletteStep(p, 0.0f)) {
            Release(p);
            return nullptr;
        }
        p->Speed = p->PaletteSpeed = 1.0;
        const double pi = kTwoPi / 2.0;
        p->PalA = (crt::rand() % 6) / 6.0 * pi;
        p->PalB = (crt::rand() % 6) / 6.0 * pi;
        p->PalC = (crt::rand() % 6) / 6.0 * pi;
    }
    if (preferred != 0) kvBitmap_SetPrefferedFormat(p->Bitmap, kvPixelFormat_ARGB4444);
    for (double& phase : p->Phases) phase = (crt::rand() % 10) * 0.1;
    return p;
}

void PlasmaDestroy(void* Instance) {
    if (Instance) Release(static_cast<PlasmaInstance*>(Instance));
}

// Returns 0 on failure, which makes ProcEng_Animate record an error and end its pass. The image is
// left alone when the palette step fails.
std::int32_t PlasmaAnimate(void* Instance, float Seconds) {
    auto* p = static_cast<PlasmaInstance*>(Instance);
    if (!p || !p->Bitmap) return 0;
    if (p->PaletteAnimation && !PaletteStep(p, Seconds)) return 0;
    return ImageStep(p, Seconds) ? 1 : 0;
}

}  // namespace

// The three pointers refer to tables that are never freed, so callers may keep them but must not
// delete them.
const std::uint8_t* Plasma_Table1() { return Tables().T1; }
const std::uint8_t* Plasma_Table2() { return Tables().T2; }
const std::int8_t* Plasma_Table4() { return Tables().T4; }

// ProcEng_Create accepts the table only with version 0 and the matching tag, and the name is
// compared with the "wbm:" line ignoring case. It is static because the engine's slots keep the
// pointer.
const ProcKindTable* Plasma_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "Plasma", PlasmaCreate, PlasmaDestroy, PlasmaAnimate};
    return &table;
}
