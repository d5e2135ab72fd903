// The procedurals file of a world: its "procedurals { ... }" section read against a
// world with two small bitmaps, a few frames animated, and the engine destroyed
// again without a bitmap left behind.
#include "engine/Bitmap/bitmap.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"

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
    return 0;
}
