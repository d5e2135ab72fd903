// The "Particles" kind: emitters release particles into a box the size of the bitmap;
// particles move, slow down, bend, age through the rows of a colour grid and die. Each
// frame they are stamped into the 8-bit palettized image, which is then smoothed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/vecmath.h"
#include "procedurals/proceng.h"

namespace {

constexpr const char* kSource = "kvlib/procedurals/particles";
// Read in order: at most 50 particles, one emitter, steam colours, two smoothing passes of radius
// 1, hard border, no swirl, no attractor, then the 19 words of the emitter and one closing word.
constexpr const char* kDefaultParams =
    "50, 1, steam, 2, 1, hard, f, f, 0.5, 0, 0.5, 0, 0.25, 0, 0.7, 0, 0, 0, 0, 0.15, 0.10, 0, 0.3, 99, 0, 0.02, "
    "0.0005, end";
// Beyond these the arrays would be absurd for a texture effect (and their sizes stay in 32 bits).
constexpr std::int32_t kMaxParticleLimit = 1 << 20;
constexpr std::int32_t kMaxEmitterLimit = 1 << 16;
// With this cap the draw limit 2 x jitter + 1 is at most 33554433, which fits in 32 bits.
constexpr std::int32_t kMaxJitter = 1 << 24;

// A plain record that is copied whole: from an emitter's template at release, and from the last
// live record over a dead one. Column and Row name a cell of the colour grid, and Row * Columns +
// Column is the palette index that gets drawn.
struct Particle {
    kvVector3 Position;
    kvVector3 Velocity;
    std::int32_t Column;
    std::int32_t Row;  // below 0: a free record
    // Time between two ageing steps, in the unit of the Seconds passed to ParticlesAnimate; one
    // step costs several rows in a tall grid.
    float AgeInterval;
    float AgeAccumulator;
    float Drag;
};

// Positions, velocities and spreads are held in pixels here, already scaled by the box in
// ReadEmitter, so Emit needs no bitmap size.
struct Emitter {
    Particle Template;
    kvVector3 PositionSpread;
    kvVector3 SpreadDirection;
    std::int32_t ColumnJitter;
    std::int32_t RowJitter;
    float SpreadLength;
    float EmitInterval;
    float EmitAccumulator;
};

enum class ColorGenerator { Oil, Fire, OpaqueFire, Steam };
enum class Border { Bounce, Wrap, Hard };

// Lives in cleared raw memory and is released with std::free, so no constructor or destructor
// runs. Members must be types for which zero bytes are a valid start; a std::string or std::vector
// here would break that.
struct ParticleProc {
    kvBitmap* Bitmap;  // one reference
    Particle* Particles;
    Emitter* Emitters;
    // Records 0 to LiveCount - 1 are live and have Row at 0 or above; those from LiveCount on are
    // free. Emit and Move both depend on this packing.
    std::int32_t LiveCount;
    std::int32_t W, H, D;
    kvBitmap_Info Info;
    std::int32_t MaxParticles;
    std::int32_t EmitterCount;
    std::int32_t Columns, Rows;
    std::int32_t SmoothPasses, SmoothRadius;
    bool Wrap;
    ColorGenerator Generator;
    Border BorderMode;
    bool Swirl;
    kvVector3 SwirlVector;
    bool Attractor;
    bool AttractorIsLine;
    kvVector3 AttractorPosition;
    kvVector3 AttractorDirection;
    float AttractorStrength;
};

void RecordMissing(int line) {
    kvErrorLog_Record(-1, kSource, "RELEASE", line, "Particle Procedural : params insufficient", nullptr);
}

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == '`' || c == '\t' || c == '\n' || c == '\r' || c == 28;
}

// Words of the parameter text; every read of a missing word records its own line.
class WordReader {
public:
    // Splits the whole text at once. A run of separators counts as one, so "a,, b" gives two words
    // and no stored word is empty, which lets Flag look at word[0] without a length check.
    explicit WordReader(const char* text) {
        std::string word;
        for (const char* p = text; *p; ++p) {
            if (IsSeparator(*p)) {
                if (!word.empty()) words_.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is collected.
                word.clear();
            } else {
                word.push_back(*p);
            }
        }
        if (!word.empty()) words_.push_back(std::move(word));
    }

    // On a missing word the output stays untouched and the position does not advance; the caller
    // is expected to give up on the whole text.
    bool Word(std::string* out, int line) {
        if (next_ >= words_.size()) {
            RecordMissing(line);
            return false;
        }
        *out = words_[next_++];
        return true;
    }
    bool Int(std::int32_t* out, int line) {
        std::string word;
        if (!Word(&word, line)) return false;
        *out = ToInt(word);
        return true;
    }
    bool Float(float* out, int line) {
        std::string word;
        if (!Word(&word, line)) return false;
        *out = static_cast<float>(std::strtod(word.c_str(), nullptr));
        return true;
    }
    // The first letter decides, so "t" and "true" are alike; any other word is read as a number.
    // "1" is true, "0" is false, and "yes" is false too because it parses as 0.
    bool Flag(bool* out, int line) {
        std::string word;
        if (!Word(&word, line)) return false;
        if (word[0] == 'T' || word[0] == 't')
            *out = true;
        else if (word[0] == 'F' || word[0] == 'f')
            *out = false;
        else
            *out = ToInt(word) != 0;
        return true;
    }

    // Text without leading digits gives 0, and values outside 32 bits are held at the limits:
    // "3000000000" becomes 2147483647.
    static std::int32_t ToInt(const std::string& word) {
        long long value = std::strtoll(word.c_str(), nullptr, 10);
        if (value > INT32_MAX) value = INT32_MAX;
        if (value < INT32_MIN) value = INT32_MIN;
        return static_cast<std::int32_t>(value);
    }

private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

// Accepts a half-built instance: cleared memory leaves the pointers not yet filled at null, which
// std::free ignores and the bitmap test skips. The failure paths of ParticlesCreate rely on this.
void FreeInstance(ParticleProc* proc) {
    if (!proc) return;
    std::free(proc->Particles);
    std::free(proc->Emitters);
    if (proc->Bitmap) kvBitmap_Destroy(&proc->Bitmap);
    std::free(proc);
}

// The grid: a named scheme or a column and a row count.
bool ReadColors(WordReader& words, ParticleProc* proc) {
    std::string scheme;
    if (!words.Word(&scheme, __LINE__)) return false;
    if (StartsWithIgnoreCase(scheme, "oil")) {
        proc->Generator = ColorGenerator::Oil;
        proc->Columns = 16;
        proc->Rows = 16;
        return true;
    }
    if (StartsWithIgnoreCase(scheme, "fire")) {
        proc->Generator = ColorGenerator::Fire;
    } else if (StartsWithIgnoreCase(scheme, "opaquefire")) {
        proc->Generator = ColorGenerator::OpaqueFire;
    } else if (StartsWithIgnoreCase(scheme, "steam")) {
        proc->Generator = ColorGenerator::Steam;
    } else {
        // Any other word is taken as the column count, so a misspelt scheme name parses as 0
        // columns and is refused below, provided that a row word follows.
        proc->Generator = ColorGenerator::Oil;
        std::int32_t columns = WordReader::ToInt(scheme);
        std::int32_t rows = 0;
        if (!words.Int(&rows, __LINE__)) return false;
        // The adjustment divides by the columns and the colours by rows - 1.
        if (columns < 1) {
            RecordMissing(__LINE__);
            return false;
        }
        // A grid of fewer than 256 cells has its row count replaced: 20 x 3 becomes 20 x 12. More
        // than 128 columns in such a grid leave a single row, which the next check refuses. The
        // 64-bit product cannot overflow.
        if (static_cast<std::int64_t>(columns) * rows < 256) {
            if (columns > 256) columns = 256;
            rows = 256 / columns;
        }
        if (rows < 2) {
            RecordMissing(__LINE__);
            return false;
        }
        proc->Columns = columns;
        proc->Rows = rows;
        return true;
    }
    // The schemes other than oil share one column of 256 rows, so the row alone is the palette
    // index.
    proc->Columns = 1;
    proc->Rows = 256;
    return true;
}

// Gives the absolute value, so a spread written as negative acts like the positive one.
float Unit(float value) { return value < 0 ? -value : value; }

// The order of the reads is the text format: 19 words for each emitter. W, H, D and Rows must be
// set before the call, because the values are scaled and the starting row is chosen from them.
bool ReadEmitter(WordReader& words, ParticleProc* proc, Emitter* emitter) {
    const float w = static_cast<float>(proc->W), h = static_cast<float>(proc->H), d = static_cast<float>(proc->D);
    Particle& tp = emitter->Template;
    float unused = 0;
    if (!words.Float(&tp.Position.X, __LINE__)) return false;
    if (!words.Float(&tp.Position.Y, __LINE__)) return false;
    if (!words.Float(&tp.Position.Z, __LINE__)) return false;
    if (!words.Float(&tp.Velocity.X, __LINE__)) return false;
    if (!words.Float(&tp.Velocity.Y, __LINE__)) return false;
    if (!words.Float(&tp.Velocity.Z, __LINE__)) return false;
    if (!words.Float(&tp.AgeInterval, __LINE__)) return false;
    if (!words.Int(&tp.Column, __LINE__)) return false;
    if (!words.Float(&emitter->PositionSpread.X, __LINE__)) return false;
    if (!words.Float(&emitter->PositionSpread.Y, __LINE__)) return false;
    if (!words.Float(&emitter->PositionSpread.Z, __LINE__)) return false;
    if (!words.Float(&emitter->SpreadDirection.X, __LINE__)) return false;
    if (!words.Float(&emitter->SpreadDirection.Y, __LINE__)) return false;
    if (!words.Float(&emitter->SpreadDirection.Z, __LINE__)) return false;
    // This word has no effect, but it must be consumed or the jitters, interval and drag after it
    // would each be read one word early.
    if (!words.Float(&unused, __LINE__)) return false;
    if (!words.Int(&emitter->ColumnJitter, __LINE__)) return false;
    if (!words.Int(&emitter->RowJitter, __LINE__)) return false;
    if (!words.Float(&emitter->EmitInterval, __LINE__)) return false;
    if (!words.Float(&tp.Drag, __LINE__)) return false;

    // The text gives fractions of the box: on a 128 x 128 bitmap, X 0.5 starts at pixel 64 and a Y
    // velocity of 0.25 is 32 pixels per second.
    kvVector3_Set(&tp.Position, tp.Position.X * w, tp.Position.Y * h, tp.Position.Z * d);
    kvVector3_Set(&tp.Velocity, tp.Velocity.X * w, tp.Velocity.Y * h, tp.Velocity.Z * d);
    // Life begins in the last row and runs down towards row 0; going below row 0 is death.
    tp.Row = proc->Rows - 1;
    tp.AgeAccumulator = 0;
    kvVector3_Set(&emitter->PositionSpread, Unit(emitter->PositionSpread.X * w), Unit(emitter->PositionSpread.Y * h),
                  Unit(emitter->PositionSpread.Z * d));
    kvVector3_Set(&emitter->SpreadDirection, Unit(emitter->SpreadDirection.X * w),
                  Unit(emitter->SpreadDirection.Y * h), Unit(emitter->SpreadDirection.Z * d));
    emitter->SpreadLength = kvVector3_Normalize(&emitter->SpreadDirection);
    // A negative jitter means none; the draw's limit 2 x jitter + 1 must stay positive.
    emitter->ColumnJitter = std::clamp(emitter->ColumnJitter, 0, kMaxJitter);
    emitter->RowJitter = std::clamp(emitter->RowJitter, 0, kMaxJitter);
    // Starting with a full interval makes the first frame with a positive time release a particle
    // at once instead of waiting.
    emitter->EmitAccumulator = emitter->EmitInterval;
    return true;
}

// Continues after the two counts that ParticlesCreate has already taken from the same reader. It
// needs the emitter array and the box size in place. On false the instance is partly filled and
// has to be freed.
bool ReadParams(WordReader& words, ParticleProc* proc) {
    std::int32_t passes = 0, radius = 0;
    if (!ReadColors(words, proc)) return false;
    if (!words.Int(&passes, __LINE__)) return false;
    if (!words.Int(&radius, __LINE__)) return false;
    proc->SmoothPasses = passes;
    proc->SmoothRadius = radius;

    std::string border;
    if (!words.Word(&border, __LINE__)) return false;
    if (EqualsIgnoreCase(border, "bounce")) {
        proc->BorderMode = Border::Bounce;
    } else if (EqualsIgnoreCase(border, "wrap")) {
        proc->BorderMode = Border::Wrap;
        proc->Wrap = true;
    } else if (EqualsIgnoreCase(border, "hard")) {
        proc->BorderMode = Border::Hard;
    } else {
        return false;
    }

    if (!words.Flag(&proc->Swirl, __LINE__)) return false;
    // The three vector words are present only when the flag is true; after "f" the next word is
    // already the attractor flag.
    if (proc->Swirl) {
        if (!words.Float(&proc->SwirlVector.X, __LINE__)) return false;
        if (!words.Float(&proc->SwirlVector.Y, __LINE__)) return false;
        if (!words.Float(&proc->SwirlVector.Z, __LINE__)) return false;
    }

    if (!words.Flag(&proc->Attractor, __LINE__)) return false;
    if (proc->Attractor) {
        if (!words.Float(&proc->AttractorStrength, __LINE__)) return false;
        if (!words.Flag(&proc->AttractorIsLine, __LINE__)) return false;
        if (proc->AttractorIsLine) {
            if (!words.Float(&proc->AttractorDirection.X, __LINE__)) return false;
            if (!words.Float(&proc->AttractorDirection.Y, __LINE__)) return false;
            if (!words.Float(&proc->AttractorDirection.Z, __LINE__)) return false;
            // Move projects onto this direction with a bare dot product, which is only right for a
            // vector of length 1.
            kvVector3_Normalize(&proc->AttractorDirection);
        }
        kvVector3& a = proc->AttractorPosition;
        if (!words.Float(&a.X, __LINE__)) return false;
        if (!words.Float(&a.Y, __LINE__)) return false;
        if (!words.Float(&a.Z, __LINE__)) return false;
        kvVector3_Set(&a, a.X * static_cast<float>(proc->W), a.Y * static_cast<float>(proc->H),
                      a.Z * static_cast<float>(proc->D));
    }

    for (std::int32_t i = 0; i < proc->EmitterCount; ++i)
        if (!ReadEmitter(words, proc, &proc->Emitters[i])) return false;

    std::string last;
    // One more word must follow the last emitter. Its content is not checked; its presence shows
    // that the text was not cut short.
    return words.Word(&last, __LINE__);
}

void ColorOf(const ParticleProc* proc, std::int32_t c, std::int32_t r, std::int32_t* red, std::int32_t* green,
             std::int32_t* blue, std::int32_t* alpha) {
    const std::int32_t C = proc->Columns, R = proc->Rows;
    // Runs from 0 in the oldest row to 1 in the newest. ReadColors refuses grids with fewer than
    // two rows, so the divisor is at least 1.
    const float t = static_cast<float>(r) / static_cast<float>(R - 1);
    switch (proc->Generator) {
    case ColorGenerator::Oil: {
        // Colour shifts from yellow to blue across the columns: with 16 columns, column 8 gives
        // blue 136 and red and green 119. A single column would divide by 0 and is handled apart.
        const std::int32_t b = C == 1 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(c) * 255 / (C - 1));
        // Alpha follows v, not the column. The switch at 201 comes just before the curve would
        // pass 255: v = 200 still gives 253.
        const std::int32_t v = static_cast<std::int32_t>(static_cast<std::int64_t>(r) * 255 / (R - 1));
        *red = *green = 255 - b;
        *blue = b;
        *alpha = v < 201 ? static_cast<std::int32_t>(std::pow(v / 255.0, 0.7) * 300) : 255;
        break;
    }
    case ColorGenerator::Fire:
    case ColorGenerator::OpaqueFire:
        *red = static_cast<std::int32_t>(std::pow(t, 0.3) * 255);
        *green = static_cast<std::int32_t>(std::pow(t, 0.7) * 255);
        *blue = static_cast<std::int32_t>(std::pow(t, 3.0) * 128);
        // Fire turns fully opaque only above t = 0.4, where its curve has reached 254; the opaque
        // variant gets there at about t = 0.23.
        if (proc->Generator == ColorGenerator::Fire)
            *alpha = t > 0.4f ? 255 : static_cast<std::int32_t>(std::pow(t, 0.8) * 530);
        else
            *alpha = std::min(255, static_cast<std::int32_t>(std::pow(t, 0.3) * 400));
        break;
    case ColorGenerator::Steam:
        *red = *green = *blue = *alpha = static_cast<std::int32_t>(std::pow(t, 0.5) * 255);
        break;
    }
}

// Has to run after ReadParams, which sets the grid and the generator, and after the bitmap has
// been given its 8-bit format.
bool MakePalette(ParticleProc* proc) {
    if (proc->Bitmap->Info.Format != kvPixelFormat_Pal8) return false;
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
    if (!palette) return false;
    const std::int64_t C = proc->Columns;
    // Only the first 256 entries of a larger grid exist.
    for (std::int64_t r = 0; r < proc->Rows && r * C < 256; ++r) {
        // The second bound cuts a row in the middle: with 20 columns, row 12 starts at entry 240
        // and ends at column 15, entry 255.
        for (std::int64_t c = 0; c < C && c + r * C < 256; ++c) {
            std::int32_t red = 0, green = 0, blue = 0, alpha = 0;
            ColorOf(proc, static_cast<std::int32_t>(c), static_cast<std::int32_t>(r), &red, &green, &blue, &alpha);
            kvBitmap_Palette_SetEntryColor(palette, static_cast<std::int32_t>(c + r * C), red, green, blue, alpha);
        }
    }
    const bool set = kvBitmap_SetPalette(proc->Bitmap, palette);
    kvBitmap_Palette_Destroy(&palette);
    return set;
}

// Either branch leaves the instance owning exactly one reference, so FreeInstance can release it
// the same way for a given and a new bitmap, also when a later step here fails.
bool PrepareBitmap(ParticleProc* proc, kvBitmap** bitmap) {
    if (*bitmap) {
        kvBitmap_CreateRef(*bitmap);
        proc->Bitmap = *bitmap;
    } else {
        proc->Bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
        if (!proc->Bitmap) return false;
    }
    kvBitmap* b = proc->Bitmap;
    if (!kvBitmap_SetFormat(b, kvPixelFormat_Pal8, 0, 0, nullptr)) return false;
    kvBitmap_ClearMips(b);
    kvBitmap_SetPrefferedFormat(b, kvPixelFormat_ARGB4444);
    kvBitmapUtil_FillSolid(b, 0, 0, 0, 0);
    proc->W = kvBitmap_Width(b);
    proc->H = kvBitmap_Height(b);
    // The bitmap has no depth, so the box takes the shorter side: 128 x 64 gives a depth of 64.
    proc->D = std::min(proc->W, proc->H);
    kvBitmap_GetInfo(b, &proc->Info, nullptr);
    return true;
}

// The steps depend on each other: the counts size the arrays, the bitmap gives the box that scales
// the parameters, and the parameters define the palette. Each failure after the allocation of the
// instance frees it and returns null.
void* ParticlesCreate(kvBitmap** Bitmap, const char* Params) {
    if (!Bitmap) return nullptr;
    const char* text = Params ? Params : "";
    // Null counts as empty, and a text of 19 characters or fewer is replaced by the defaults as a
    // whole, never merged with them.
    if (std::strlen(text) <= 19) {
        kvErrorLog_Record(-1, kSource, "RELEASE", __LINE__, "Particle Procedural : no params : using default ",
                          nullptr);
        text = kDefaultParams;
    }
    WordReader words(text);

    auto* proc = static_cast<ParticleProc*>(Ram_AllocClear(sizeof(ParticleProc)));
    if (!proc) return nullptr;
    std::int32_t maxParticles = 0, emitterCount = 0;
    if (!words.Int(&maxParticles, __LINE__) || !words.Int(&emitterCount, __LINE__)) {
        FreeInstance(proc);
        return nullptr;
    }
    if (maxParticles < 0 || maxParticles > kMaxParticleLimit || emitterCount < 0 || emitterCount > kMaxEmitterLimit) {
        RecordMissing(__LINE__);
        FreeInstance(proc);
        return nullptr;
    }
    proc->MaxParticles = maxParticles;
    proc->EmitterCount = emitterCount;
    // At least one record each, so that a zero count still gives a real block.
    const std::uint64_t particleBytes = sizeof(Particle) * static_cast<std::uint64_t>(std::max(maxParticles, 1));
    const std::uint64_t emitterBytes = sizeof(Emitter) * static_cast<std::uint64_t>(std::max(emitterCount, 1));
    proc->Particles = static_cast<Particle*>(Ram_AllocClear(static_cast<std::uint32_t>(particleBytes)));
    proc->Emitters = static_cast<Emitter*>(Ram_AllocClear(static_cast<std::uint32_t>(emitterBytes)));
    if (!proc->Particles || !proc->Emitters) {
        FreeInstance(proc);
        return nullptr;
    }
    // Cleared memory would leave Row at 0, which is a live value, so the records are marked free
    // explicitly.
    for (std::int32_t i = 0; i < maxParticles; ++i) proc->Particles[i].Row = -1;

    const bool madeBitmap = *Bitmap == nullptr;
    if (!PrepareBitmap(proc, Bitmap) || !ReadParams(words, proc) || !MakePalette(proc)) {
        FreeInstance(proc);
        return nullptr;
    }
    // The caller's pointer is written only after everything has succeeded, so a failed creation
    // never leaves it pointing at a released bitmap.
    if (madeBitmap) *Bitmap = proc->Bitmap;
    return proc;
}

void ParticlesDestroy(void* Instance) { FreeInstance(static_cast<ParticleProc*>(Instance)); }

// Maps a draw from 0 to 27458 onto -1 to 1: 0 gives -1, 13729 gives 0 and 27458 gives 1.
float Spread() {
    return static_cast<float>(static_cast<std::int32_t>(Procedural_NextRandom(27459)) - 13729) / 13729.0f;
}

void Emit(ParticleProc* proc, Emitter* emitter) {
    // Deaths keep the live particles packed at the front, so the first free record is next.
    if (proc->LiveCount >= proc->MaxParticles) return;
    Particle* record = &proc->Particles[proc->LiveCount];
    *record = emitter->Template;
    // One draw is shared by the three axes and then multiplied by a separate draw for each, so
    // small changes of velocity are more frequent than large ones: 0.5 and 0.5 give only a quarter
    // of the reach.
    const float s = Spread();
    const float scale = s * emitter->SpreadLength;
    record->Velocity.X += scale * emitter->SpreadDirection.X * Spread();
    record->Velocity.Y += scale * emitter->SpreadDirection.Y * Spread();
    record->Velocity.Z += scale * emitter->SpreadDirection.Z * Spread();
    record->Position.X += Spread() * emitter->PositionSpread.X;
    record->Position.Y += Spread() * emitter->PositionSpread.Y;
    record->Position.Z += Spread() * emitter->PositionSpread.Z;
    const std::int32_t cj = emitter->ColumnJitter, rj = emitter->RowJitter;
    // The draw is centred on 0: a jitter of 2 takes 0 to 4 down to -2 to 2. The clamp below then
    // holds it in the grid, so the default jitter of 99 on a single column still ends at column 0.
    record->Column += static_cast<std::int32_t>(Procedural_NextRandom(static_cast<std::uint32_t>(2 * cj + 1))) - cj;
    record->Row += static_cast<std::int32_t>(Procedural_NextRandom(static_cast<std::uint32_t>(2 * rj + 1))) - rj;
    record->Column = std::clamp(record->Column, 0, proc->Columns - 1);
    // The template is already in the last row, so row jitter can only shorten a life. The lower
    // bound of 0 keeps a new particle from being born dead.
    record->Row = std::clamp(record->Row, 0, proc->Rows - 1);
    ++proc->LiveCount;
}

// Corrects one axis after its step. With n = 128, a position of 130 becomes 127 under Bounce and
// Hard, and 2 under Wrap. Hard keeps the velocity, so the particle stays pressed to the edge,
// while Bounce reverses it.
void Bound(Border mode, float* p, float* v, float n) {
    switch (mode) {
    case Border::Bounce:
    case Border::Hard:
        if (*p < 0) {
            *p = 0;
        } else if (*p >= n) {
            *p = n - 1;
        } else {
            return;
        }
        if (mode == Border::Bounce) *v = -*v;
        break;
    case Border::Wrap:
        if (*p < 0)
            *p += n;
        else if (*p >= n)
            *p -= n;
        break;
    }
}

void Move(ParticleProc* proc, float t) {
    // Rounded up so that a step is at least one row, which limits a life to 16 ageing steps: 256
    // rows lose 16 at a time, 20 rows lose 2.
    const std::int64_t rowStep = (static_cast<std::int64_t>(proc->Rows) + 15) >> 4;
    std::int32_t i = 0;
    while (i < proc->LiveCount) {
        Particle& p = proc->Particles[i];
        p.AgeAccumulator += t;
        if (p.AgeAccumulator > p.AgeInterval) {
            p.Row = static_cast<std::int32_t>(std::max<std::int64_t>(p.Row - rowStep, -1));
            // Subtracting instead of resetting carries the surplus time over to the next frame; a
            // call takes at most one ageing step.
            p.AgeAccumulator -= p.AgeInterval;
        }
        if (p.Row < 0) {
            // The last live particle takes the dead one's record and is processed in its place.
            const std::int32_t last = proc->LiveCount - 1;
            p = proc->Particles[last];
            proc->LiveCount = last;
            proc->Particles[last].Row = -1;
            // The index stays put because the record now holds a particle that has not been moved
            // this frame. If the dead one was itself the last, the lower count ends the loop.
            continue;
        }

        p.Position.X += p.Velocity.X * t;
        Bound(proc->BorderMode, &p.Position.X, &p.Velocity.X, static_cast<float>(proc->W));
        p.Position.Y += p.Velocity.Y * t;
        Bound(proc->BorderMode, &p.Position.Y, &p.Velocity.Y, static_cast<float>(proc->H));
        p.Position.Z += p.Velocity.Z * t;
        Bound(proc->BorderMode, &p.Position.Z, &p.Velocity.Z, static_cast<float>(proc->D));

        // The loss grows with the square of the speed and is capped at 5 percent per call,
        // independent of t. With a drag of 0.0005, speed 8 loses 3.2 percent, while speed 32 would
        // lose 51 and is held at 5.
        const float c = std::min(0.05f, kvVector3_DotProduct(&p.Velocity, &p.Velocity) * p.Drag);
        kvVector3_AddScaled(&p.Velocity, &p.Velocity, -c, &p.Velocity);

        if (proc->Swirl) {
            kvVector3 turn;
            // The cross product is perpendicular to the velocity, so adding it bends the path
            // rather than pushing along it.
            kvVector3_CrossProduct(&p.Velocity, &proc->SwirlVector, &turn);
            kvVector3_AddScaled(&p.Velocity, &turn, t, &p.Velocity);
        }
        if (proc->Attractor) {
            kvVector3 d;
            if (proc->AttractorIsLine) {
                kvVector3 w;
                // Finds the shortest way from the particle to the line. For a line along Y through
                // (64, 0, 64) and a particle at (70, 30, 64), w is (6, 30, 0), m is 30 and d ends
                // as (-6, 0, 0).
                kvVector3_Subtract(&p.Position, &proc->AttractorPosition, &w);
                const float m = kvVector3_DotProduct(&proc->AttractorDirection, &w);
                kvVector3_Scale(&proc->AttractorDirection, m, &d);
                kvVector3_Subtract(&d, &w, &d);
            } else {
                kvVector3_Subtract(&proc->AttractorPosition, &p.Position, &d);
            }
            // d is not normalized, so the pull grows with distance; a negative strength pushes
            // away.
            kvVector3_AddScaled(&p.Velocity, &d, t * proc->AttractorStrength, &p.Velocity);
        }
        ++i;
    }
}

// Truncated and held inside [1, size - 2]; NaN lands on 1.
std::int32_t PixelCoordinate(float p, std::int32_t size) {
    const float high = static_cast<float>(size - 2);
    if (!(p >= 1)) return 1;
    // Tested before the cast, since converting a float outside the integer range is undefined.
    // With size 128, 130 gives 126 and 57.9 gives 57.
    if (p >= high) return size - 2;
    return static_cast<std::int32_t>(p);
}

// Z shapes the motion but is not used for drawing. The old image is not cleared here, so earlier
// stamps remain and are smoothed again with each frame. A failed lock just skips the drawing.
void Draw(ParticleProc* proc) {
    kvBitmap_SetGammaCorrection(proc->Bitmap, 1.0f, true);
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWriteFormat(proc->Bitmap, &lock, 0, 0, kvPixelFormat_Pal8)) return;
    const kvBitmap_Info& info = lock->Info;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    if (bits && info.Format == kvPixelFormat_Pal8) {
        // The stamp needs a pixel on each side of its centre.
        if (info.Width >= 3 && info.Height >= 3) {
            for (std::int32_t i = 0; i < proc->LiveCount; ++i) {
                const Particle& p = proc->Particles[i];
                // Must use the same numbering as MakePalette: row 3, column 5 of a 16-column grid
                // is entry 53.
                const auto value = static_cast<std::uint8_t>(static_cast<std::int64_t>(p.Row) * proc->Columns + p.Column);
                const std::int32_t x = PixelCoordinate(p.Position.X, info.Width);
                const std::int32_t y = PixelCoordinate(p.Position.Y, info.Height);
                // Coordinates from 1 to size - 2 keep the four neighbours written below inside the
                // pixels.
                std::uint8_t* centre = bits + static_cast<std::ptrdiff_t>(y) * info.Stride + x;
                centre[0] = value;
                centre[-1] = value;
                centre[1] = value;
                centre[-info.Stride] = value;
                centre[info.Stride] = value;
            }
        }
        for (std::int32_t pass = 0; pass < proc->SmoothPasses; ++pass)
            if (!kvBitmapUtil_SmoothBits(&info, bits, bits, proc->SmoothRadius, proc->Wrap)) break;
    }
    // Also reached when the format or size checks fail, so a successful lock is always released.
    kvBitmap_UnLock(lock);
}

// Releases come first, so new particles are moved by the full Seconds and drawn in the same frame.
std::int32_t ParticlesAnimate(void* Instance, float Seconds) {
    auto* proc = static_cast<ParticleProc*>(Instance);
    if (!proc) return 1;
    for (std::int32_t e = 0; e < proc->EmitterCount; ++e) {
        Emitter& emitter = proc->Emitters[e];
        emitter.EmitAccumulator += Seconds;
        // Catches up on long frames: with an interval of 0.02 and 0.07 accumulated, three
        // particles are released and 0.01 remains. The particle limit also ends the loop for an
        // interval of 0, where subtracting changes nothing. While the array is full, time keeps
        // building up, and freed records are then refilled in a burst.
        while (emitter.EmitAccumulator > emitter.EmitInterval && proc->LiveCount < proc->MaxParticles) {
            emitter.EmitAccumulator -= emitter.EmitInterval;
            Emit(proc, &emitter);
        }
    }
    Move(proc, Seconds);
    Draw(proc);
    return 1;
}

}  // namespace

const ProcKindTable* Particles_GetProcKindTable() {
    // Static storage keeps the returned pointer valid after the call.
    static const ProcKindTable table{0, ProcKindTable_Tag, "Particles", ParticlesCreate, ParticlesDestroy,
                                     ParticlesAnimate};
    return &table;
}
