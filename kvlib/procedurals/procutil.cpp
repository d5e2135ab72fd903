// Helpers shared by the procedural kinds: the random sequence, the smoothing filter,
// solid fills, alpha from brightness and palettes built from parameter lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/kverrorlog.h"
#include "procedurals/proceng.h"

namespace {

constexpr const char* kSource = "kvlib/procedurals/proceng";

void Record(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

std::uint32_t randomState = 41641;

// A row or column index of the smoothing filter without wrap: one outside the bitmap is
// replaced by the one on the opposite side, then clamped (for one-pixel-wide bitmaps).
inline std::int32_t Inward(std::int32_t v, std::int32_t size) {
    if (v < 0) v = 1;
    if (v >= size) v = size - 2;
    if (v < 0) v = 0;
    if (v >= size) v = size - 1;
    return v;
}

inline std::int32_t Torus(std::int32_t v, std::int32_t size) {
    if (v < 0) return v + size;
    if (v >= size) return v - size;
    return v;
}

// The smoothing filter's rule for the first and last pixel of a row (x is 0 or
// width - 1); the rest of a row goes through SmoothInterior.
struct Smoothing {
    const std::uint8_t* src;
    std::int32_t stride, width, height;
    bool eight, wrap;

    const std::uint8_t* Row(std::int32_t y) const {
        return src + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    }
    std::int32_t At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }

    std::uint8_t Pixel(std::int32_t x, std::int32_t y) const {
        std::int32_t value;
        if (wrap) {
            const std::int32_t l = Torus(x - 1, width), r = Torus(x + 1, width);
            const std::int32_t u = Torus(y - 1, height), d = Torus(y + 1, height);
            std::int32_t sum = At(l, y) + At(r, y) + At(x, u) + At(x, d);
            if (eight) {
                sum += At(l, u) + At(r, u) + At(l, d) + At(r, d);
                value = sum >> 3;
            } else {
                value = sum >> 2;
            }
        } else {
            // A border pixel takes four neighbours, one outside the bitmap replaced by the
            // one on the opposite side; the very first and last pixel take two.
            const std::int32_t l = Inward(x - 1, width), r = Inward(x + 1, width);
            const std::int32_t u = Inward(y - 1, height), d = Inward(y + 1, height);
            if (x == 0 && y == 0) {
                value = (At(r, y) + At(x, d)) >> 1;
            } else if (x == width - 1 && y == height - 1) {
                value = (At(l, y) + At(x, u)) >> 1;
            } else {
                value = (At(l, y) + At(r, y) + At(x, u) + At(x, d)) >> 2;
            }
        }
        return static_cast<std::uint8_t>(value);
    }
};

// The interior of a row, pixels 1 .. width - 2, in spans: first the sum of every
// neighbour that holds still while the span is written, into a small buffer (a loop
// the compiler turns into vector code), then the pixels in order. A neighbour row that
// is the row being written (in place, or the fire's rise one row up) adds its left
// pixel, just written, on the second loop.
constexpr std::int32_t kSmoothSpan = 256;

template <bool Eight, bool MidIsOut, bool UpIsOut>
void SumSpan(const std::uint8_t* __restrict up, const std::uint8_t* __restrict mid,
             const std::uint8_t* __restrict down, std::int32_t from, std::int32_t count,
             std::uint16_t* __restrict sums) {
    up += from;
    mid += from;
    down += from;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t sum = mid[i + 1] + up[i] + down[i];
        if (!MidIsOut) sum += mid[i - 1];
        if (Eight) {
            sum += up[i + 1] + down[i - 1] + down[i + 1];
            if (!UpIsOut) sum += up[i - 1];
        }
        sums[i] = static_cast<std::uint16_t>(sum);
    }
}

template <int Shift>
void StoreSpan(const std::uint16_t* __restrict sums, std::uint8_t* __restrict out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(sums[i] >> Shift);
}

// Each pixel takes the one just written to its left Carried times.
template <int Shift, int Carried>
void ChainSpan(const std::uint16_t* __restrict sums, std::uint8_t* __restrict out, std::int32_t count) {
    std::uint32_t left = out[-1];
    std::int32_t i = 0;
    if constexpr (Carried == 1) {
        // (a + (b >> t)) >> s equals ((a << t) + b) >> (t + s) for non-negative a and b,
        // so four pixels in a row follow from the one to their left through sums that do
        // not wait for it: the chain from pixel to pixel shrinks to one step per four.
        // With three shifts of at most 3 bits the sums stay below 2^21.
        for (; i + 4 <= count; i += 4) {
            const std::uint32_t q0 = sums[i];
            const std::uint32_t q1 = q0 + (static_cast<std::uint32_t>(sums[i + 1]) << Shift);
            const std::uint32_t q2 = q1 + (static_cast<std::uint32_t>(sums[i + 2]) << (2 * Shift));
            const std::uint32_t q3 = q2 + (static_cast<std::uint32_t>(sums[i + 3]) << (3 * Shift));
            out[i] = static_cast<std::uint8_t>((left + q0) >> Shift);
            out[i + 1] = static_cast<std::uint8_t>((left + q1) >> (2 * Shift));
            out[i + 2] = static_cast<std::uint8_t>((left + q2) >> (3 * Shift));
            left = (left + q3) >> (4 * Shift);
            out[i + 3] = static_cast<std::uint8_t>(left);
        }
    }
    for (; i < count; ++i) {
        left = (sums[i] + Carried * left) >> Shift;
        out[i] = static_cast<std::uint8_t>(left);
    }
}

template <bool Eight, bool MidIsOut, bool UpIsOut>
void SmoothSpans(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
                 std::int32_t width) {
    constexpr int Shift = Eight ? 3 : 2;
    constexpr int Carried = int(MidIsOut) + int(UpIsOut);
    std::uint16_t sums[kSmoothSpan];
    for (std::int32_t from = 1; from < width - 1; from += kSmoothSpan) {
        const std::int32_t count = std::min(kSmoothSpan, width - 1 - from);
        SumSpan<Eight, MidIsOut, UpIsOut>(up, mid, down, from, count, sums);
        if constexpr (Carried == 0)
            StoreSpan<Shift>(sums, out + from, count);
        else
            ChainSpan<Shift, Carried>(sums, out + from, count);
    }
}

enum class RowOverlap { Apart, Same, Partly };

RowOverlap Overlap(const std::uint8_t* row, const std::uint8_t* out, std::int32_t width) {
    const auto a = reinterpret_cast<std::uintptr_t>(row), b = reinterpret_cast<std::uintptr_t>(out);
    if (a == b) return RowOverlap::Same;
    const auto w = static_cast<std::uintptr_t>(width);
    return a + w <= b || b + w <= a ? RowOverlap::Apart : RowOverlap::Partly;
}

// Pixels 1 .. width - 2 of one row, whose neighbours are all inside the rows given.
void SmoothInterior(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
                    std::int32_t width, bool eight) {
    const RowOverlap u = Overlap(up, out, width), m = Overlap(mid, out, width), d = Overlap(down, out, width);
    if (u != RowOverlap::Partly && m != RowOverlap::Partly && d == RowOverlap::Apart) {
        const bool midOut = m == RowOverlap::Same;
        if (!eight) {
            // Without diagonals only the middle row's left pixel is read from the output.
            if (midOut) SmoothSpans<false, true, false>(up, mid, down, out, width);
            else SmoothSpans<false, false, false>(up, mid, down, out, width);
            return;
        }
        const bool upOut = u == RowOverlap::Same;
        if (midOut && upOut) SmoothSpans<true, true, true>(up, mid, down, out, width);
        else if (midOut) SmoothSpans<true, true, false>(up, mid, down, out, width);
        else if (upOut) SmoothSpans<true, false, true>(up, mid, down, out, width);
        else SmoothSpans<true, false, false>(up, mid, down, out, width);
        return;
    }
    // Any other overlap (none of the callers' own): every read right before its write.
    for (std::int32_t x = 1; x < width - 1; ++x) {
        std::int32_t sum = mid[x - 1] + mid[x + 1] + up[x] + down[x];
        if (eight) sum += up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
        out[x] = static_cast<std::uint8_t>(eight ? sum >> 3 : sum >> 2);
    }
}

// The words of a palette list with where each starts and ends in the caller's text.
struct Word {
    std::size_t begin, end;
};

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<Word> SplitWords(const char* text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (text[i] != '\0') {
        while (text[i] != '\0' && IsSeparator(text[i])) ++i;
        if (text[i] == '\0') break;
        const std::size_t begin = i;
        while (text[i] != '\0' && !IsSeparator(text[i])) ++i;
        words.push_back({begin, i});
    }
    return words;
}

// Reads the words of one palette list in order; a missing value is recorded with the
// line of the call that wanted it.
class WordReader {
public:
    WordReader(const char* text, std::vector<Word> words) : text_(text), words_(std::move(words)) {}

    bool Int(std::int32_t& value, int line) {
        std::string word;
        if (!Next(word, line)) return false;
        value = static_cast<std::int32_t>(std::strtol(word.c_str(), nullptr, 10));
        return true;
    }
    bool Real(double& value, int line) {
        std::string word;
        if (!Next(word, line)) return false;
        value = std::strtod(word.c_str(), nullptr);
        return true;
    }
    std::string_view Peek() const {
        if (next_ >= words_.size()) return {};
        return std::string_view(text_ + words_[next_].begin, words_[next_].end - words_[next_].begin);
    }
    void Skip() { ++next_; }
    std::size_t Left() const { return words_.size() - next_; }
    // Offset of the first word not read yet, or the end of the text.
    std::size_t Position() const {
        if (next_ < words_.size()) return words_[next_].begin;
        std::size_t end = 0;
        while (text_[end] != '\0') ++end;
        return end;
    }

private:
    bool Next(std::string& word, int line) {
        if (next_ >= words_.size()) {
            Record(line, "ProcEng_CreatePalette : params insufficient");
            return false;
        }
        word.assign(text_ + words_[next_].begin, words_[next_].end - words_[next_].begin);
        ++next_;
        return true;
    }

    const char* text_;
    std::vector<Word> words_;
    std::size_t next_ = 0;
};

inline std::int32_t Channel(double value) {
    if (!(value > 0.0)) return 0;  // NaN too
    if (value > 255.0) return 255;
    return static_cast<std::int32_t>(value);
}

// Writes entry i of a locked palette.
struct PaletteWriter {
    std::uint8_t* bits;
    kvPixelFormat format;
    std::int32_t bytes;
    std::int32_t count;

    void Put(std::int32_t i, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) const {
        if (i < 0 || i >= count) return;
        std::uint8_t* cursor = bits + static_cast<std::size_t>(i) * static_cast<std::size_t>(bytes);
        kvPixelFormat_PutColor(format, cursor, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b,
                               a > 255 ? 255 : a);
    }
};

constexpr const char* kDefaultList = "list, 3, 0,0,0,0, 20,100,0,200, 255,250,100,255";
constexpr const char* kZeroList = "list, 3, 0,0,0,0, 200,50,0,100, 255,100,50,255";

// "list": n key colours spread evenly over the 256 entries.
bool FillList(WordReader& words, const PaletteWriter& out) {
    std::int32_t n = 0;
    if (!words.Int(n, __LINE__)) return false;
    if (n <= 1) {
        if (n != 0) return false;
        // A count of 0 stands for the built-in list; the caller's words end at the 0.
        WordReader builtin(kZeroList, SplitWords(kZeroList));
        builtin.Skip();
        return FillList(builtin, out);
    }
    const double step = 256.0 / static_cast<double>(n - 1);
    std::int32_t from[4] = {0, 0, 0, 0};
    std::int32_t to[4] = {0, 0, 0, 0};
    auto readKey = [&words](std::int32_t* key) {
        // One call site per channel so that each missing value has its own line.
        return words.Int(key[0], __LINE__) &&
               words.Int(key[1], __LINE__) &&
               words.Int(key[2], __LINE__) &&
               words.Int(key[3], __LINE__);
    };
    if (!readKey(to)) return false;
    double next = 0.0;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i < 256; ++i) {
        if (static_cast<double>(i) >= next) {
            for (int k = 0; k < 4; ++k) from[k] = to[k];
            if (!readKey(to)) return false;
            start = i;
            next += step;
        }
        std::int32_t c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = Channel(from[k] + (to[k] - from[k]) * static_cast<double>(i - start) / step);
        out.Put(i, c[0], c[1], c[2], c[3]);
    }
    return true;
}

// "pow": channel k = (i / 256)^exponent k × maximum k.
bool FillPow(WordReader& words, const PaletteWriter& out) {
    std::int32_t maxima[4] = {0, 0, 0, 0};
    if (!words.Int(maxima[0], __LINE__) ||
        !words.Int(maxima[1], __LINE__) ||
        !words.Int(maxima[2], __LINE__) ||
        !words.Int(maxima[3], __LINE__))
        return false;
    double exponents[4] = {0.5, 0.5, 0.5, 0.5};
    if (words.Left() > 0) {
        if (!words.Real(exponents[0], __LINE__) ||
            !words.Real(exponents[1], __LINE__) ||
            !words.Real(exponents[2], __LINE__) ||
            !words.Real(exponents[3], __LINE__))
            return false;
    }
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t c[4];
        for (int k = 0; k < 4; ++k) c[k] = Channel(std::pow(i / 256.0, exponents[k]) * maxima[k]);
        out.Put(i, c[0], c[1], c[2], c[3]);
    }
    return true;
}

// "trig": four cosine waves of given amplitude, frequency and phase.
bool FillTrig(WordReader& words, const PaletteWriter& out) {
    double amplitude[4], frequency[4], phase[4];
    if (!words.Real(amplitude[0], __LINE__) ||
        !words.Real(amplitude[1], __LINE__) ||
        !words.Real(amplitude[2], __LINE__) ||
        !words.Real(amplitude[3], __LINE__))
        return false;
    if (!words.Real(frequency[0], __LINE__) ||
        !words.Real(frequency[1], __LINE__) ||
        !words.Real(frequency[2], __LINE__) ||
        !words.Real(frequency[3], __LINE__))
        return false;
    if (!words.Real(phase[0], __LINE__) ||
        !words.Real(phase[1], __LINE__) ||
        !words.Real(phase[2], __LINE__) ||
        !words.Real(phase[3], __LINE__))
        return false;
    const double twoPi = 2.0 * M_PI;
    for (std::int32_t i = 0; i < 256; ++i) {
        const double w = i * twoPi / 256.0;
        std::int32_t c[4];
        for (int k = 0; k < 4; ++k) c[k] = Channel((std::cos(w * frequency[k] + phase[k] * twoPi) + 1.0) * amplitude[k]);
        out.Put(i, c[0], c[1], c[2], c[3]);
    }
    return true;
}

}  // namespace

std::uint32_t Procedural_NextRandom(std::uint32_t Limit) {
    if (Limit == 0) return 0;  // callers never ask for it; a division by zero must not follow
    randomState = randomState * 65539u + 3u;
    return (randomState >> 16) % Limit;
}

void Procedural_SetRandomState(std::uint32_t State) { randomState = State; }

std::uint32_t Procedural_RandomState() { return randomState; }

bool kvBitmapUtil_SmoothBits(const kvBitmap_Info* Info, const std::uint8_t* Src, std::uint8_t* Dst,
                             std::int32_t Radius, bool Wrap) {
    if (!Info || !Src || !Dst) return false;
    const std::int32_t bytes = kvPixelFormat_BytesPerPixel(Info->Format);
    if (bytes == 0) return false;
    if (bytes != 1) {
        if (bytes >= 2 && bytes <= 4)
            Record(__LINE__, "kvBitmapUtil_SmoothBits : only implemented for 1-byte data");
        return false;
    }
    const std::int32_t width = Info->Width;
    const std::int32_t height = Info->Height;
    const std::int32_t stride = Info->Stride;
    if (width <= 0 || height <= 0 || stride < width) return false;
    if (Radius > 3) Radius = 3;
    const Smoothing s{Src, stride, width, height, Radius != 1, Wrap};

    // Pixels are read from Src at the moment they are needed: smoothing in place lets
    // later pixels see the already smoothed ones, which the kinds' looks rely on. Rows
    // go in order, and each row left to right, as the per-pixel form went.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = Dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        row[0] = s.Pixel(0, y);
        if (width >= 3) {
            std::int32_t up, down;
            bool eight = s.eight;
            if (Wrap) {
                up = Torus(y - 1, height);
                down = Torus(y + 1, height);
            } else {
                up = Inward(y - 1, height);
                down = Inward(y + 1, height);
                if (y == 0 || y == height - 1) eight = false;  // border rows take four
            }
            SmoothInterior(s.Row(up), s.Row(y), s.Row(down), row, width, eight);
        }
        if (width >= 2) row[width - 1] = s.Pixel(width - 1, y);
    }
    return true;
}

bool kvBitmapUtil_FillSolid(kvBitmap* Bitmap, std::int32_t Red, std::int32_t Green, std::int32_t Blue,
                            std::int32_t Alpha) {
    if (!Bitmap) return false;
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(Bitmap, &lock, 0, 0) || !lock) return false;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const kvPixelFormat format = lock->Info.Format;
    const std::int32_t bytes = kvPixelFormat_BytesPerPixel(format);
    const std::int32_t width = lock->Info.Width;
    const std::int32_t height = lock->Info.Height;
    const std::size_t rowBytes = static_cast<std::size_t>(lock->Info.Stride) * static_cast<std::size_t>(bytes);
    bool ok = bits != nullptr && bytes >= 1 && bytes <= 4;
    if (ok && bytes > 1 && !kvPixelFormat_IsRaw(format)) ok = false;
    if (ok) {
        const std::uint32_t pixel = bytes == 1 ? static_cast<std::uint32_t>((Red + Green + Blue) / 3) & 0xFFu
                                               : kvPixelFormat_ComposePixel(format, Red, Green, Blue, Alpha);
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* p = bits + static_cast<std::size_t>(y) * rowBytes;
            for (std::int32_t x = 0; x < width; ++x) {
                switch (bytes) {
                    case 1:
                        *p++ = static_cast<std::uint8_t>(pixel);
                        break;
                    case 2:
                        *p++ = static_cast<std::uint8_t>(pixel);
                        *p++ = static_cast<std::uint8_t>(pixel >> 8);
                        break;
                    case 3:  // high byte first, as the 3-byte formats store their pixels
                        *p++ = static_cast<std::uint8_t>(pixel >> 16);
                        *p++ = static_cast<std::uint8_t>(pixel >> 8);
                        *p++ = static_cast<std::uint8_t>(pixel);
                        break;
                    default:
                        *p++ = static_cast<std::uint8_t>(pixel);
                        *p++ = static_cast<std::uint8_t>(pixel >> 8);
                        *p++ = static_cast<std::uint8_t>(pixel >> 16);
                        *p++ = static_cast<std::uint8_t>(pixel >> 24);
                        break;
                }
            }
        }
    }
    if (!kvBitmap_UnLock(lock)) return false;
    if (!ok) return false;
    return kvBitmap_RegenerateMips(Bitmap);
}

bool kvBitmapUtil_AlphaFromGray(kvBitmap* Bitmap) {
    if (!Bitmap) return false;
    kvBitmap_Palette* palette = Bitmap->Info.Palette;
    if (palette) {
        if (!kvBitmap_Palette_SetFormat(palette, kvPixelFormat_ARGB32)) return false;
        std::uint8_t* bits = nullptr;
        kvPixelFormat format = kvPixelFormat_Invalid;
        std::int32_t count = 0;
        if (!kvBitmap_Palette_Lock(palette, &bits, &format, &count)) return false;
        const std::int32_t bytes = kvPixelFormat_BytesPerPixel(format);
        if (count > 256) count = 256;
        if (bytes > 0 && kvPixelFormat_IsRaw(format)) {
            for (std::int32_t i = 0; i < count; ++i) {
                std::uint8_t* cursor = bits + static_cast<std::size_t>(i) * static_cast<std::size_t>(bytes);
                std::uint8_t* reader = cursor;
                std::int32_t r = 0, g = 0, b = 0, a = 0;
                kvPixelFormat_DecomposePixel(format, kvPixelFormat_GetPixel(format, reader), r, g, b, a);
                kvPixelFormat_PutColor(format, cursor, r, g, b, (r + g + b + 2) / 3);
            }
        }
        if (!kvBitmap_Palette_UnLock(palette)) return false;
        // Set again so that a driver copy of the palette follows.
        return kvBitmap_SetPalette(Bitmap, palette);
    }
    const std::int32_t width = kvBitmap_Width(Bitmap);
    const std::int32_t height = kvBitmap_Height(Bitmap);
    kvBitmap* gray = kvBitmap_Create(width, height, 1, kvPixelFormat_Gray8);
    if (!gray) return false;
    const bool ok = kvBitmap_BlitBitmap(Bitmap, gray) && kvBitmap_SetAlpha(Bitmap, gray);
    kvBitmap_Destroy(&gray);  // the bitmap holds its own reference now
    return ok;
}

bool ProcEng_CreatePalette(kvBitmap* Bitmap, const char** Params) {
    if (!Bitmap) return false;
    const bool given = Params != nullptr && *Params != nullptr;
    const char* text = given ? *Params : kDefaultList;

    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
    if (!palette) return false;
    const bool set = kvBitmap_SetPalette(Bitmap, palette);
    kvBitmap_Palette_Destroy(&palette);  // the bitmap holds its own reference
    if (!set) return false;
    palette = Bitmap->Info.Palette;

    PaletteWriter out{};
    if (!palette || !kvBitmap_Palette_Lock(palette, &out.bits, &out.format, &out.count)) return false;
    out.bytes = kvPixelFormat_BytesPerPixel(out.format);
    if (out.count > 256) out.count = 256;

    WordReader words(text, SplitWords(text));
    const std::string_view type = words.Peek();
    words.Skip();
    bool ok = true;
    if (StartsWithIgnoreCase(type, "list")) {
        ok = FillList(words, out);
    } else if (StartsWithIgnoreCase(type, "pow")) {
        ok = FillPow(words, out);
    } else if (StartsWithIgnoreCase(type, "trig")) {
        ok = FillTrig(words, out);
    } else {
        Record(__LINE__, "ProcEng_MakePalette : no palette type!");
    }
    if (!kvBitmap_Palette_UnLock(palette)) return false;
    if (!ok) return false;
    if (given) *Params = text + words.Position();
    // Refresh a driver copy of the palette, if any.
    return kvBitmap_SetPalette(Bitmap, palette);
}
