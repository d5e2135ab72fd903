// Every kind over a table of sizes, parameters and frame times: the bytes of each frame
// (stride padding included), the kind's return values and where both random sequences
// stand afterwards go into one checksum per case. The expected checksums were taken
// from the kinds before their per-pixel loops were reworked, so any changed bit, any
// extra or missing draw from a sequence shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/procedural.h"

namespace kindframes {

// One row of the table. Copying a Case copies the params pointer and not the text, so the text has
// to outlive every copy.
struct Case {
    const char* label;
    // Holds the getter rather than the table itself, so filling kCases calls no kind; RunCase
    // fetches the table when the case runs.
    ProcKindTable_Getter kind;
    std::int32_t w, h;
    kvPixelFormat format;
    const char* params;
    float seconds;  // per frame
    int frames;
    std::uint64_t expected;
};

constexpr const char* kTurbulent =
    "T, list, 6, 0,0,0,0   , 32, 0, 0,255   , 255, 128,00,255    , 255,255,0,255    , 255,255,255,255    , "
    "255,255,255,255";
// Forty is the spark count, the second word of a Fire2 text.
constexpr const char* kFire2Sparks = "F, 40, list, 3, 0,0,0,0, 255,128,0,255, 255,255,255,255";
constexpr const char* kSmokeBusy = "Smoke_PalFire, 600, 10, 60, 20, 6, 8, 2";
constexpr const char* kSmokeEdge = "Smoke_PalBlue, 300, 0, 1000, 5, 3, 40, 5";
// An emitter block is 19 numbers. The second word of each particle text below gives the number of
// blocks appended to it: 2 for kParticlesWrap2, which takes both, and 1 for kParticlesBounce0.
constexpr const char* kEmitterA = "0.1, 0.5, 0.5, 0.6, 0.1, 0, 1.5, 0, 0.05, 0.05, 0, 0.3, 0.3, 0, 0.3, 0, 20, 0.01, 0.0002";
constexpr const char* kEmitterB = "0.9, 0.9, 0.5, -0.4, -0.6, 0.1, 0.8, 0, 0.1, 0.02, 0, 0.2, 0.5, 0, 0, 0, 5, 0.005, 0.001";
// These strings must stay above kCases and unchanged: the table stores their c_str(), and objects
// in one source file are initialised in the order of their definition. Below the table, the
// pointers would be taken from strings not yet built.
const std::string kParticlesWrap2 = std::string("400, 2, fire, 3, 2, wrap, t 0 0 1, f, ") + kEmitterA + ", " + kEmitterB + ", end";
const std::string kParticlesBounce0 = std::string("300, 1, oil, 1, 0, bounce, f, t 2 f 0.5 0.5 0.5, ") + kEmitterA + ", end";
const std::string kParticlesWrap3 = std::string("300, 1, opaquefire, 2, 3, wrap, f, t 1 t 0 1 0 0.5 0.5 0.5, ") + kEmitterB + ", end";
const std::string kParticlesWrap1 = std::string("250, 2, 3 10, 4, 1, wrap, f, f, ") + kEmitterB + ", " + kEmitterA + ", end";
const std::string kParticlesHard9 = std::string("250, 1, steam, 2, 9, hard, f, f, ") + kEmitterA + ", end";
constexpr const char* kFxMany = "Fx_PalFire, Fx_Line, 5, 10, 250, 200, Fx_Spark, 128, 128, Fx_EnergySpin, 30, 200";
// Reaches outside the 100x60 case on both sides, from column -20 to 300 and down to row 90, and
// puts a spark in the corner, so the handling of coordinates beyond the edges is covered.
constexpr const char* kFxEdges = "Fx_PalBlue, Fx_Line, -20, 3, 300, 90, Fx_Spark, 0, 0, Fx_EnergySpin, 99, 1";
constexpr const char* kWaterDrops = "60, list, 2, 0,0,0,0, 255,255,255,255";
constexpr const char* kFallBusy = "40, 7, list, 2, 0,0,0,0, 255,255,255,255";
constexpr const char* kPlasmaImage = "1.5, 2, 0, 0, list, 2, 0,0,0,0, 255,255,255,255";
constexpr const char* kPlasmaRipple = "1, 1, 0, 1";

// Any change to a row's size, format, text, time or frame count calls for a new checksum, taken
// while the kind is known to draw correctly. ChecksumSeesFramesAndDraws uses the first row by
// position and Water 64x16 by its label, so moving or renaming those two changes what that test
// checks.
const Case kCases[] = {
    {"Smoke 256", Smoke_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 1 / 60.0f, 8, 0x2b51c64dc554468cull},
    {"Smoke busy 128", Smoke_GetProcKindTable, 128, 128, kvPixelFormat_Pal8, kSmokeBusy, 1 / 60.0f, 8, 0xef0134f4f38803a3ull},
    {"Smoke edge 37x61", Smoke_GetProcKindTable, 37, 61, kvPixelFormat_Pal8, kSmokeEdge, 1 / 60.0f, 8, 0xee82bffc2f4fe165ull},
    {"Smoke 1x1", Smoke_GetProcKindTable, 1, 1, kvPixelFormat_Pal8, kSmokeBusy, 1 / 60.0f, 4, 0x87f4f25d47c51203ull},
    {"Smoke 2x40", Smoke_GetProcKindTable, 2, 40, kvPixelFormat_Pal8, kSmokeBusy, 1 / 60.0f, 4, 0x2fe41c133ebbba29ull},
    {"Smoke 300x3", Smoke_GetProcKindTable, 300, 3, kvPixelFormat_Pal8, kSmokeBusy, 1 / 60.0f, 4, 0xb27fa4c719f8c081ull},
    {"Fire 256", Fire_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 1 / 60.0f, 8, 0x7ff37f92b57b5da9ull},
    {"Fire 130x70", Fire_GetProcKindTable, 130, 70, kvPixelFormat_Pal8, "", 1 / 60.0f, 8, 0x2cb83e31d85f5f6bull},
    {"Fire turbulent 256", Fire_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, kTurbulent, 1 / 60.0f, 8, 0xbe569872657c3bf7ull},
    {"Fire turbulent 33x9", Fire_GetProcKindTable, 33, 9, kvPixelFormat_Pal8, kTurbulent, 1 / 60.0f, 6, 0x5566d5abe2ac65a7ull},
    {"Fire 1x1", Fire_GetProcKindTable, 1, 1, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0x5fe4de3e713758f0ull},
    {"Fire 1x6", Fire_GetProcKindTable, 1, 6, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0x38d34ea10dc1275full},
    {"Fire 7x1", Fire_GetProcKindTable, 7, 1, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0x35be88194ace8abdull},
    {"Fire 2x2", Fire_GetProcKindTable, 2, 2, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0xb829395cce44d6d9ull},
    {"Fire 3x3", Fire_GetProcKindTable, 3, 3, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0x77c7fe08fecaa0f4ull},
    {"Fire turbulent 4x4", Fire_GetProcKindTable, 4, 4, kvPixelFormat_Pal8, kTurbulent, 1 / 60.0f, 4, 0x06e88329289d7137ull},
    {"Fire2 256", Fire2_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 1 / 60.0f, 8, 0x90942bc6959f2f3aull},
    {"Fire2 sparks 64x32", Fire2_GetProcKindTable, 64, 32, kvPixelFormat_Pal8, kFire2Sparks, 1 / 60.0f, 8, 0x94fc6b0452d73e81ull},
    {"Fire2 3x3", Fire2_GetProcKindTable, 3, 3, kvPixelFormat_Pal8, "", 1 / 60.0f, 4, 0x140a44f5f64da047ull},
    {"Plasma 128", Plasma_GetProcKindTable, 128, 128, kvPixelFormat_Pal8, "", 1 / 60.0f, 6, 0xcb89a371c4c583adull},
    {"Plasma image 128", Plasma_GetProcKindTable, 128, 128, kvPixelFormat_Pal8, kPlasmaImage, 0.05f, 6, 0xad7eaadcf2945e6bull},
    {"Plasma ripple 128", Plasma_GetProcKindTable, 128, 128, kvPixelFormat_Pal8, kPlasmaRipple, 0.05f, 6, 0xbf9e2a7583a86615ull},
    {"BumpMap 256", BumpMap_GetProcKindTable, 256, 256, kvPixelFormat_Gray8, "", 1 / 60.0f, 4, 0x34186417ba0ae98dull},
    {"BumpMap 5x3", BumpMap_GetProcKindTable, 5, 3, kvPixelFormat_Gray8, "", 1 / 60.0f, 2, 0x2d5b622cb0216d13ull},
    {"Particles 256", Particles_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 0.05f, 10, 0xf0de55f083412344ull},
    {"Particles wrap r2 256", Particles_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, kParticlesWrap2.c_str(), 0.05f, 10, 0x36f3923da622fc94ull},
    {"Particles bounce r0 100x64", Particles_GetProcKindTable, 100, 64, kvPixelFormat_Pal8, kParticlesBounce0.c_str(), 0.05f, 10, 0xf59810b19beb5457ull},
    {"Particles wrap r3 64x100", Particles_GetProcKindTable, 64, 100, kvPixelFormat_Pal8, kParticlesWrap3.c_str(), 0.05f, 10, 0xdcfb231c368c2911ull},
    {"Particles wrap r1 57x33", Particles_GetProcKindTable, 57, 33, kvPixelFormat_Pal8, kParticlesWrap1.c_str(), 0.05f, 10, 0xc81f2cf05568cd2full},
    {"Particles hard r9 40x40", Particles_GetProcKindTable, 40, 40, kvPixelFormat_Pal8, kParticlesHard9.c_str(), 0.05f, 8, 0xe874ef4b566bfdfeull},
    {"Particles wrap r2 3x3", Particles_GetProcKindTable, 3, 3, kvPixelFormat_Pal8, kParticlesWrap2.c_str(), 0.05f, 6, 0x50b8cdcda9cb47b7ull},
    {"Particles wrap r1 2x5", Particles_GetProcKindTable, 2, 5, kvPixelFormat_Pal8, kParticlesWrap1.c_str(), 0.05f, 6, 0x57e8c8bd098cd530ull},
    {"Particles 1x9", Particles_GetProcKindTable, 1, 9, kvPixelFormat_Pal8, "", 0.05f, 6, 0x9cf8dc2fa380802dull},
    {"Water 256", Water_GetProcKindTable, 256, 256, kvPixelFormat_RGB565, "", 0.3f, 9, 0xca83a246580f2eb1ull},
    {"Water 64x16", Water_GetProcKindTable, 64, 16, kvPixelFormat_RGB565, "", 0.3f, 9, 0x0396d42b133b71c0ull},
    {"Water 16x64", Water_GetProcKindTable, 16, 64, kvPixelFormat_RGB565, "", 0.3f, 9, 0x7e25856c55a98dc4ull},
    {"Water 8x8", Water_GetProcKindTable, 8, 8, kvPixelFormat_RGB565, "", 0.3f, 9, 0x30b051a47c29109bull},
    {"Water 4x2", Water_GetProcKindTable, 4, 2, kvPixelFormat_RGB565, "", 0.3f, 6, 0xcf486b1c0c56433aull},
    {"Water 1x8", Water_GetProcKindTable, 1, 8, kvPixelFormat_RGB565, "", 0.3f, 6, 0x325a14d8205a6263ull},
    {"Water 16x1", Water_GetProcKindTable, 16, 1, kvPixelFormat_RGB565, "", 0.3f, 6, 0x1a47b07083a068ffull},
    {"Water 1x1", Water_GetProcKindTable, 1, 1, kvPixelFormat_RGB565, "", 0.3f, 6, 0xf7fdbb6c6e3305f2ull},
    {"Water2 256", Water2_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 0.07f, 8, 0x3a150dbe74269443ull},
    {"Water2 drops 37x23", Water2_GetProcKindTable, 37, 23, kvPixelFormat_Pal8, kWaterDrops, 0.07f, 8, 0xe114011ec606fc26ull},
    {"Water2 drops 1x1", Water2_GetProcKindTable, 1, 1, kvPixelFormat_Pal8, kWaterDrops, 0.07f, 4, 0xf0dadcb78ec077e3ull},
    {"Water2 drops 2x9", Water2_GetProcKindTable, 2, 9, kvPixelFormat_Pal8, kWaterDrops, 0.07f, 4, 0xd9255b256d5ca287ull},
    {"WaterFall 256", WaterFall_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 0.07f, 8, 0x13eb442ddb44d504ull},
    {"WaterFall busy 10x9", WaterFall_GetProcKindTable, 10, 9, kvPixelFormat_Pal8, kFallBusy, 0.07f, 8, 0x809a2c3eceaf4f19ull},
    {"WaterFall busy 90x30", WaterFall_GetProcKindTable, 90, 30, kvPixelFormat_Pal8, kFallBusy, 0.07f, 8, 0x1126bcdd678ed161ull},
    {"ElectricFx 256", ElectricFx_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "", 1 / 60.0f, 8, 0xdbc95d57e9b88610ull},
    {"ElectricFx many 256", ElectricFx_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, kFxMany, 1 / 60.0f, 8, 0xc104a805eb9ebf9dull},
    {"ElectricFx edges 100x60", ElectricFx_GetProcKindTable, 100, 60, kvPixelFormat_Pal8, kFxEdges, 1 / 60.0f, 8, 0xd49ac49ba898fa44ull},
    {"ElectricFx many 7x130", ElectricFx_GetProcKindTable, 7, 130, kvPixelFormat_Pal8, kFxMany, 1 / 60.0f, 6, 0x92b19ea04ae4b709ull},
    {"ElectricFx many 3x40", ElectricFx_GetProcKindTable, 3, 40, kvPixelFormat_Pal8, kFxMany, 1 / 60.0f, 6, 0x9dbe59bfe0b7cf7cull},
    {"ElectricFx edges 2x64", ElectricFx_GetProcKindTable, 2, 64, kvPixelFormat_Pal8, kFxEdges, 1 / 60.0f, 6, 0x870b56fc0e9a312dull},
    {"ElectricFx 1x1", ElectricFx_GetProcKindTable, 1, 1, kvPixelFormat_Pal8, kFxMany, 1 / 60.0f, 4, 0x73a567a3540a0d70ull},
    {"SetFormat 256", SetFormat_GetProcKindTable, 256, 256, kvPixelFormat_Pal8, "7", 1 / 60.0f, 2, 0x0388772e16855c1dull},
};

// One step of 64-bit FNV-1a: first the exclusive or, then the multiplication, which wraps modulo
// 2^64. Swapping the two would change every expected value.
std::uint64_t Mix(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * 1099511628211ull; }

std::uint64_t MixWord(std::uint64_t hash, std::uint32_t word) {
    // Takes the low byte first by shifting, so the result does not depend on the byte order of the
    // machine: 0xDEAD goes in as AD, DE, 00, 00.
    for (int i = 0; i < 4; ++i) hash = Mix(hash, static_cast<std::uint8_t>(word >> (8 * i)));
    return hash;
}

// Mip 0 as stored, stride padding included; 0 bytes when it cannot be locked.
std::uint64_t MixFrame(std::uint64_t hash, kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    // A failed lock mixes in a marker word instead of returning the hash unchanged, so a frame
    // that cannot be read still alters the checksum.
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return MixWord(hash, 0xDEADu);
    const kvBitmap_Info& info = lock->Info;
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    // Stride counts pixels, hence the factor for bytes per pixel: a stride of 64 in RGB565 is 128
    // bytes a row.
    const std::size_t bytes = static_cast<std::size_t>(info.Stride) * static_cast<std::size_t>(info.Height) *
                              static_cast<std::size_t>(kvPixelFormat_BytesPerPixel(info.Format));
    // The format goes in as well, so a kind that leaves the same bytes under another format is
    // noticed.
    hash = MixWord(hash, static_cast<std::uint32_t>(info.Format));
    for (std::size_t i = 0; bits && i < bytes; ++i) hash = Mix(hash, bits[i]);
    kvBitmap_UnLock(lock);
    return hash;
}

// The starting picture: a pattern with edges in both directions and every byte value.
kvBitmap* MakeStart(const Case& c) {
    kvBitmap* bitmap = kvBitmap_Create(c.w, c.h, 1, c.format);
    if (!bitmap) return nullptr;
    // Pal8 pixels are indices and need a palette; the Gray8 and RGB565 cases go without one.
    if (c.format == kvPixelFormat_Pal8) ProcEng_CreatePalette(bitmap, nullptr);
    kvBitmap* lock = nullptr;
    if (kvBitmap_LockForWrite(bitmap, &lock, 0, 0) && lock) {
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
        // The pattern is laid over bytes and not pixels, and covers the stride padding too,
        // because MixFrame hashes the padding and it must hold known values.
        const std::int32_t rowBytes = lock->Info.Stride * bpp;
        // Each value is cut to its low byte: x = 20, y = 10 gives 140 + 130 + 25 = 295, stored as
        // 39. The product term keeps rows from being plain shifted copies of each other.
        for (std::int32_t y = 0; bits && y < lock->Info.Height; ++y)
            for (std::int32_t x = 0; x < rowBytes; ++x)
                bits[y * rowBytes + x] = static_cast<std::uint8_t>(x * 7 + y * 13 + ((x * y) >> 3));
        kvBitmap_UnLock(lock);
    }
    return bitmap;
}

std::uint64_t RunCase(const Case& c, bool* created = nullptr) {
    // Both sequences start afresh for each case, so a checksum does not depend on which cases or
    // tests ran before it.
    testsupport::RestartRandomSequences();
    // The FNV-1a 64-bit starting value that goes with the multiplier in Mix.
    std::uint64_t hash = 14695981039346656037ull;
    kvBitmap* bitmap = MakeStart(c);
    if (!bitmap) return 0;
    const ProcKindTable* table = c.kind();
    void* instance = table->Create(&bitmap, c.params);
    // Whether an instance came back is part of the checksum, and created tells the caller
    // directly.
    hash = MixWord(hash, instance != nullptr);
    if (created) *created = instance != nullptr;
    if (instance) {
        // The picture right after Create counts too, so a case with 8 frames hashes 9 pictures.
        hash = MixFrame(hash, bitmap);
        for (int frame = 0; frame < c.frames; ++frame) {
            // The return value goes in ahead of the picture, so a frame that reports something
            // else shows even when its bytes are unchanged.
            hash = MixWord(hash, static_cast<std::uint32_t>(table->Animate(instance, c.seconds)));
            hash = MixFrame(hash, bitmap);
        }
        table->Destroy(instance);
    }
    // Read after Destroy, so draws made there would count as well.
    hash = MixWord(hash, Procedural_RandomState());
    // This sequence is checked by taking its next number: one draw more or less in the kind shifts
    // which number comes out here. It must stay behind all the work of the kind.
    hash = MixWord(hash, static_cast<std::uint32_t>(crt::rand()));
    // Drops the reference from MakeStart, which the instance never took over.
    kvBitmap_Destroy(&bitmap);
    return hash;
}

class KindFrames : public testsupport::ProceduralTest {};

TEST_F(KindFrames, EveryCaseGivesTheFramesItAlwaysGave) {
    // Failures are expectations and not assertions, so one run goes through the whole table and
    // reports each case that changed.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        bool created = false;
        const std::uint64_t hash = RunCase(c, &created);
        EXPECT_TRUE(created) << "the case tests nothing";
        // The text needs 22 bytes: 0x, sixteen digits, ull and the closing zero. It has the form
        // of the literals in kCases, so the two can be compared directly.
        char line[64];
        std::snprintf(line, sizeof line, "0x%016llxull", static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.expected) << "checksum " << line;
    }
}

// The checksum must see what the table relies on: a case run twice agrees with itself,
// and one more frame, or one draw less from a sequence, changes it.
TEST_F(KindFrames, ChecksumSeesFramesAndDraws) {
    const Case& base = kCases[0];
    // Holds only because RunCase restarts the sequences and builds a new starting picture each
    // time.
    EXPECT_EQ(RunCase(base), RunCase(base));
    Case longer = base;
    ++longer.frames;
    EXPECT_NE(RunCase(longer), RunCase(base));
    // Starts as a copy of the first row merely to have a value; the loop replaces it with the row
    // carrying the label.
    Case water = kCases[0];
    for (const Case& c : kCases)
        if (std::strcmp(c.label, "Water 64x16") == 0) water = c;
    // The frame time itself is not hashed, only what the kind does with it, so two different times
    // can give equal checksums.
    Case shifted = water;
    shifted.seconds = 0.31f;  // same stones, slightly other timing: still the same frames
    EXPECT_EQ(RunCase(shifted), RunCase(water));
    shifted.seconds = 0.45f;  // stones every second frame: more rand() draws
    EXPECT_NE(RunCase(shifted), RunCase(water));
}

}  // namespace kindframes
