// The procedurals file of a world: its "procedurals { ... }" section read against a
// world with two small bitmaps, a few frames animated, and the engine destroyed
// again without a bitmap left behind. The same bytes then pick the shapes for the
// per-pixel loops the file rarely reaches in all their forms: the smoothing (checked
// against its per-pixel form), and Water and ElectricFx on bitmaps of any size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/procedurals/smoothreference.h"

namespace {

// The input's byte i, or 0 past its end.
std::uint8_t ByteAt(const std::uint8_t* data, std::size_t size, std::size_t i) { return i < size ? data[i] : 0; }

// A shape up to 40 x 40 with up to 4 bytes of padding from the input, the pixels the
// input repeated; every way of laying the destination over the source (apart, in
// place, one row up as the fire does, one byte on), both wrap flags, the callers'
// radii and one from the input (-2 to 5). Both forms of the filter must leave the
// same bytes.
void SmoothAsBefore(const std::uint8_t* data, std::size_t size) {
    kvBitmap_Info info{};
    info.Width = 1 + ByteAt(data, size, 0) % 40;
    info.Height = 1 + ByteAt(data, size, 1) % 40;
    info.Stride = info.Width + ByteAt(data, size, 2) % 5;
    info.Format = kvPixelFormat_Pal8;
    const std::int32_t radii[] = {1, 2, (ByteAt(data, size, 3) & 7) - 2};

    const std::size_t image = static_cast<std::size_t>(info.Stride) * static_cast<std::size_t>(info.Height);
    const std::size_t margin = static_cast<std::size_t>(info.Stride) + 1;
    const std::size_t srcAt = margin;
    const std::size_t layouts[] = {2 * margin + image, margin, margin - static_cast<std::size_t>(info.Stride),
                                   margin + 1};
    std::vector<std::uint8_t> start(3 * margin + 2 * image);
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i] = size > 0 ? data[i % size] : static_cast<std::uint8_t>(i);
    for (const std::size_t dstAt : layouts) {
        for (const bool wrap : {false, true}) {
            for (const std::int32_t radius : radii) {
                std::vector<std::uint8_t> before = start, after = start;
                for (int pass = 0; pass < 2; ++pass) {
                    const bool was = smoothreference::PerPixelSmooth(&info, before.data() + srcAt,
                                                                     before.data() + dstAt, radius, wrap);
                    const bool is =
                        kvBitmapUtil_SmoothBits(&info, after.data() + srcAt, after.data() + dstAt, radius, wrap);
                    FUZZ_CHECK(was == is);
                    FUZZ_CHECK(before == after);
                }
            }
        }
    }
}

// A few frames of one kind on a new bitmap, which must come back released.
void RunKind(const ProcKindTable* kind, std::int32_t w, std::int32_t h, kvPixelFormat format, const char* params,
             float seconds) {
    kvBitmap* bitmap = kvBitmap_Create(w, h, 1, format);
    FUZZ_CHECK(bitmap != nullptr);
    if (void* instance = kind->Create(&bitmap, params)) {
        for (int frame = 0; frame < 3; ++frame) kind->Animate(instance, seconds);
        kind->Destroy(instance);
    }
    kvBitmap_Destroy(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    // Each input starts the random sequences afresh, so that a replay repeats its run.
    Procedural_SetRandomState(41641);
    crt::srand(1);
    const std::int32_t live = kvBitmap_LiveCount();

    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    FUZZ_CHECK(world != nullptr);
    if (!world->BitmapPool) world->BitmapPool = WBitmapPool::create(nullptr, false);
    FUZZ_CHECK(world->BitmapPool != nullptr);
    const struct {
        const char* name;
        std::int32_t size;
        kvPixelFormat format;
    } bitmaps[] = {{"lava", 32, kvPixelFormat_Pal8}, {"pool", 16, kvPixelFormat_ARGB32}};
    for (const auto& b : bitmaps) {
        kvBitmap* bitmap = kvBitmap_Create(b.size, b.size, 1, b.format);
        FUZZ_CHECK(bitmap != nullptr && WBitmapPool::addEntry(world->BitmapPool, b.name, bitmap));
        kvBitmap_Destroy(&bitmap);  // the pool holds the reference
    }

    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    ProcEng* engine = ProcEng_Create(file, world);
    kvVFile_Close(file);
    if (engine) {
        for (int frame = 0; frame < 3; ++frame) ProcEng_Animate(engine, 0.05f);
        ProcEng_Destroy(&engine);
        FUZZ_CHECK(engine == nullptr);
    }
    kvWorld_Free(world);
    WBitmapPool::emptyCache();  // the released world's pool waits there for the next world
    FUZZ_CHECK(kvBitmap_LiveCount() == live);

    SmoothAsBefore(data, size);
    // Water takes sides that are powers of two, 1 to 32 here; ElectricFx any size.
    const std::uint8_t sides = ByteAt(data, size, 4);
    RunKind(Water_GetProcKindTable(), 1 << (sides % 6), 1 << ((sides >> 3) % 6), kvPixelFormat_RGB565, "", 0.45f);
    RunKind(ElectricFx_GetProcKindTable(), 1 + ByteAt(data, size, 5) % 48, 1 + ByteAt(data, size, 6) % 48,
            kvPixelFormat_Pal8, "Fx_PalFire, Fx_Line, 5, 10, 250, 200, Fx_Spark, 12, 12, Fx_EnergySpin, 3, 30",
            1 / 60.0f);
    FUZZ_CHECK(kvBitmap_LiveCount() == live);
    return 0;
}
