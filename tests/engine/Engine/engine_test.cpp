/*
 * Checks the engine's bitmap list, world slots, actor definitions, settings and texture handles by
 * calling the engine and then reading its fields, the reference counts, the logged messages and
 * the calls a recording driver took down. Adding or removing content raises change flags;
 * kvEngine_Prep reads them, resets or attaches as they say, and clears them once it succeeds, so
 * the world tests mostly go add, prep, inspect, remove. References are counted at several levels:
 * bitmaps by their holders, slots by repeated adds, worlds by creator and engine. A driver must
 * outlive the engine that uses it, because releasing the engine still destroys handles through it.
 * Some settings live outside the engine and have to be set back by hand.
 */
#include "engine/Engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cmath>
#include <limits>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "engine/Engine/bitmaplist.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/memoryfile.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "tests/support/vfiles.h"

namespace {

using testsupport::EngineErrors;
using testsupport::RecordedCall;
using testsupport::RecordingDriver;
using testsupport::TestEngine;

// Gives each test an engine without a recording driver and one 8 x 8 bitmap whose single reference
// belongs to the test. The members are constructed before SetUp runs, so the live count taken
// there already includes bitmap records the engine itself made.
class EngineBitmapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = kvBitmap_LiveCount();
        ASSERT_TRUE(engine_.ok());
        bitmap_ = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(bitmap_, nullptr);
    }
    void TearDown() override {
        kvBitmap_Destroy(&bitmap_);
        // The list holds references of its own, so it has to go before the live count is compared;
        // a bitmap a test left listed would otherwise look like a leak. The field is cleared so
        // that the engine's later release does not meet the destroyed list.
        EXPECT_EQ(BitmapList_Destroy(engine_->Bitmaps), 1);
        engine_->Bitmaps = nullptr;
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmap records leaked";
    }

    TestEngine engine_;
    kvBitmap* bitmap_ = nullptr;

private:
    std::int32_t live_ = 0;
};

// The use passed to kvEngine_AddBitmap and the value then expected in the bitmap's DriverFlags.
// The two differ in one case: 0x40000 gains the bit 0x2 and becomes 0x40002.
struct FlagCase {
    std::uint32_t given;
    std::uint32_t stored;
};

class EngineAddBitmapFlags : public EngineBitmapsTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(EngineAddBitmapFlags, StoresTheDriverUse) {
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, GetParam().given));
    EXPECT_EQ(bitmap_->DriverFlags, GetParam().stored);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));
}

INSTANTIATE_TEST_SUITE_P(Uses, EngineAddBitmapFlags,
                         ::testing::Values(FlagCase{0x1, 0x1}, FlagCase{0x2, 0x2}, FlagCase{0x4, 0x4},
                                           // combined with lightmaps implies a 3D texture
                                           FlagCase{0x40000, 0x40002}));

// The flag reports a change in which bitmaps are listed, not a change of use: the second add
// replaces use 1 with 2 and still leaves BitmapsChanged at 0.
TEST_F(EngineBitmapsTest, OnlyANewBitmapMarksTheBitmapsChanged) {
    ASSERT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, 1));
    EXPECT_EQ(engine_->BitmapsChanged, 1);

    engine_->BitmapsChanged = 0;
    EXPECT_TRUE(kvEngine_AddBitmap(engine_.get(), bitmap_, 2));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_EQ(bitmap_->DriverFlags, 2u);  // the use is stored every time
    // One reference from the creation and one for each of the two adds, while Distinct counts the
    // bitmap once.
    EXPECT_EQ(bitmap_->RefCount, 3);
    EXPECT_EQ(engine_->Bitmaps->Distinct, 1);
}

// Adds are counted, so two adds need two removals. The first removal just lowers the count; the
// second takes the bitmap off the list and raises the flag.
TEST_F(EngineBitmapsTest, OnlyTheLastRemovalMarksTheBitmapsChanged) {
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    engine_->BitmapsChanged = 0;

    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));

    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 1);
    EXPECT_FALSE(BitmapList_Has(engine_->Bitmaps, bitmap_));
    EXPECT_EQ(bitmap_->RefCount, 1);  // the bitmap itself is not destroyed
}

// The call succeeds and raises the flag although nothing left the list, so a raised flag is no
// proof that a bitmap was removed. The reference count stays at the creator's 1.
TEST_F(EngineBitmapsTest, RemovingAnUnlistedBitmapMarksTheBitmapsChanged) {
    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 1);
    EXPECT_EQ(bitmap_->RefCount, 1);
}

// The return value does not tell whether the bitmap went: a failed detach is logged, the call
// still returns true, and the bitmap stays listed. The unchanged flag and BitmapList_Has show what
// really happened.
TEST_F(EngineBitmapsTest, RemovalWhoseDetachFailsStillSucceedsButLeavesTheFlag) {
    kvEngine_AddBitmap(engine_.get(), bitmap_, 1);
    engine_->BitmapsChanged = 0;
    kvBitmap* lock = nullptr;
    // A bitmap cannot be detached while a lock on it is held, which is what makes the removal
    // below fail inside the list.
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap_, &lock, 0, 0));
    EngineErrors errors;
    EXPECT_TRUE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_TRUE(errors.Has("BitmapList_Remove:  kvBitmap_DetachDriver failed."));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bitmap_));
    // Unlocked before TearDown, which destroys the list and expects that to succeed.
    kvBitmap_UnLock(lock);
}

TEST_F(EngineBitmapsTest, WithoutAListNothingIsAddedOrRemoved) {
    BitmapList* list = engine_->Bitmaps;
    engine_->Bitmaps = nullptr;
    // Kept to show that the list is checked before the use is stored: the failing add passes 2 and
    // must leave the old flags in place.
    const std::uint32_t flags = bitmap_->DriverFlags;
    EngineErrors errors;

    EXPECT_FALSE(kvEngine_AddBitmap(engine_.get(), bitmap_, 2));
    EXPECT_TRUE(errors.Has("kvEngine_AddBitmap:  AttachedBitmaps is NULL."));
    EXPECT_EQ(bitmap_->DriverFlags, flags);
    EXPECT_EQ(bitmap_->RefCount, 1);

    EXPECT_FALSE(kvEngine_RemoveBitmap(engine_.get(), bitmap_));
    EXPECT_EQ(engine_->BitmapsChanged, 0);
    // TearDown destroys whatever list the field holds, so the real one has to be back by then.
    engine_->Bitmaps = list;
}

TEST_F(EngineBitmapsTest, NullArgumentsFailWithoutCrashing) {
    EngineErrors errors;
    EXPECT_FALSE(kvEngine_AddBitmap(nullptr, bitmap_, 1));
    EXPECT_FALSE(kvEngine_AddBitmap(engine_.get(), nullptr, 1));
    EXPECT_FALSE(kvEngine_RemoveBitmap(nullptr, bitmap_));
    EXPECT_EQ(errors.Count(), 3);
    EXPECT_EQ(engine_->Bitmaps->References, 0);
}


// A use given to kvEngine_AddBitmap, paired with the format flag that the driver format chosen for
// it must carry.
struct UseCase {
    std::uint32_t use;
    std::uint32_t formatFlag;  // what the driver format chosen on attaching must offer
};

class EngineBitmapUseOnDriver : public ::testing::TestWithParam<UseCase> {};

// Follows the use from the add to the driver: it is stored on the bitmap, read when the list is
// attached, and comes out as the fifth argument of THandle_Create. Use 4, for example, must lead
// to a format with DRV_PF_LIGHTMAP.
TEST_P(EngineBitmapUseOnDriver, DecidesTheTextureFormatWhenTheListIsAttached) {
    RecordingDriver driver;  // outlives the engine, whose list detaches on release
    const std::int32_t live = kvBitmap_LiveCount();
    {
        // The inner scope releases the engine while the driver is still there, so the checks after
        // it can see that the handle was destroyed and the bitmap record freed.
        TestEngine engine(&driver);
        ASSERT_TRUE(engine.ok());
        kvBitmap* bitmap = kvBitmap_Create(16, 16, 1, kvPixelFormat_XRGB32);
        ASSERT_TRUE(kvEngine_AddBitmap(engine.get(), bitmap, GetParam().use));
        kvBitmap_Destroy(&bitmap);  // the list's reference keeps it

        ASSERT_EQ(BitmapList_AttachAll(engine->Bitmaps, engine->Driver, 1.0f), 1);
        ASSERT_EQ(driver.LiveHandles(), 1);
        ASSERT_EQ(driver.CountOf("THandle_Create"), 1);
        const auto create = std::find_if(driver.Calls().begin(), driver.Calls().end(),
                                         [](const RecordedCall& call) { return call.Word == "THandle_Create"; });
        ASSERT_EQ(create->Args.size(), 5u);  // width, height, mips, format, format flags
        // Tested as a bit and not for equality, since the chosen format may carry other flags as
        // well.
        EXPECT_NE(static_cast<std::uint32_t>(create->Args[4]) & GetParam().formatFlag, 0u);
    }
    EXPECT_EQ(driver.LiveHandles(), 0);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Uses, EngineBitmapUseOnDriver,
                         ::testing::Values(UseCase{1, DRV_PF_2D}, UseCase{2, DRV_PF_3D}, UseCase{4, DRV_PF_LIGHTMAP}));

class EngineDetailTest : public ::testing::Test {
protected:
    // The load detail belongs to the bitmap module and not to one engine, so without this reset a
    // test's detail would still apply to bitmaps read by later tests.
    void TearDown() override { kvBitmap_SetLoadDetail(0); }

    // A 64 x 64 bitmap with three mips in the engine's own file form.
    static std::vector<char> SampleFile() {
        // Three mips have the widths 64, 32 and 16, just enough for the load detail of 2 used
        // below to start at the smallest.
        kvBitmap* bitmap = kvBitmap_Create(64, 64, 3, kvPixelFormat_XRGB32);
        EXPECT_NE(bitmap, nullptr);
        kvBitmap* lock = nullptr;
        EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
        EXPECT_TRUE(kvBitmap_UnLock(lock));
        EXPECT_TRUE(kvBitmap_RegenerateMips(bitmap));
        bool written = false;
        const std::string bytes =
            testfiles::Written([bitmap](kvVFile* file) { return kvBitmap_WriteToFile(bitmap, file); }, &written);
        EXPECT_TRUE(written);
        kvBitmap_Destroy(&bitmap);
        return std::vector<char>(bytes.begin(), bytes.end());
    }

    // Width of the bitmap read back with the engine's default detail.
    static std::int32_t WidthWithDefaultDetail(const std::vector<char>& bytes) {
        // The -1 names no detail, so the reader falls back on the one kvEngine_SetDetailSettings
        // handed over, and the returned width shows which mip it started from.
        kvBitmap* bitmap = kvBitmap_CreateFromFile(testfiles::MemoryVFile(bytes).handle, -1);
        EXPECT_NE(bitmap, nullptr);
        // The expectation above does not end the function, so a failed read returns here before
        // the bitmap is used; -1 matches none of the expected widths.
        if (!bitmap) return -1;
        const std::int32_t width = bitmap->Info.Width;
        kvBitmap_Destroy(&bitmap);
        return width;
    }
};

TEST_F(EngineDetailTest, KeepsTheRecordAndHandsTheLoadDetailToTheBitmapReader) {
    TestEngine engine;
    const std::vector<char> bytes = SampleFile();
    ASSERT_EQ(WidthWithDefaultDetail(bytes), 64);

    const kvEngine_Detail detail{1, {1, 32}, 2, 0, 3, 2};
    kvEngine_SetDetailSettings(engine.get(), &detail);
    const kvEngine_Detail& kept = engine->Detail;
    EXPECT_EQ(kept.WorldDetail, 1);
    EXPECT_EQ(kept.Stored[0], 1);
    EXPECT_EQ(kept.Stored[1], 32);
    EXPECT_EQ(kept.TextureScaleShift, 2);
    EXPECT_EQ(kept.ObjectTextureDetail, 3);
    EXPECT_EQ(kept.BitmapLoadDetail, 2);
    // Each step of detail skips one mip and halves the width: 64 >> 2 = 16.
    EXPECT_EQ(WidthWithDefaultDetail(bytes), 16);

    const kvEngine_Detail plain{0, {1, 32}, 0, 0, 0, 0};
    // Going back to 0 must bring the full width back, which shows that the second record replaces
    // the first in the reader too.
    kvEngine_SetDetailSettings(engine.get(), &plain);
    EXPECT_EQ(engine->Detail.BitmapLoadDetail, 0);
    EXPECT_EQ(WidthWithDefaultDetail(bytes), 64);
}

// Either null makes the call do nothing: the values set by the first call, a load detail of 1 and
// a stored 32, are still there afterwards.
TEST_F(EngineDetailTest, NullArgumentsChangeNothing) {
    TestEngine engine;
    const kvEngine_Detail detail{0, {1, 32}, 0, 0, 0, 1};
    kvEngine_SetDetailSettings(engine.get(), &detail);
    kvEngine_SetDetailSettings(engine.get(), nullptr);
    kvEngine_SetDetailSettings(nullptr, &detail);
    EXPECT_EQ(engine->Detail.BitmapLoadDetail, 1);
    EXPECT_EQ(engine->Detail.Stored[1], 32);
}

// --- worlds

std::vector<std::string> g_engineWords;  // the driver words below, in order

// The driver's words are plain function pointers and cannot carry a fixture, so these stand-alone
// functions note their order in a shared list, which each fixture set-up clears. Returning 1
// reports success.
std::int32_t ResetWord() {
    g_engineWords.push_back("Reset");
    return 1;
}
std::int32_t ShutdownWord() {
    g_engineWords.push_back("Shutdown");
    return 1;
}
std::int32_t DrvInitWord(DRV_InitInfo*) {
    g_engineWords.push_back("DrvInit");
    return 1;
}
float g_gammaArgs[3] = {};
// Returns 0, a failure, on purpose: the gamma test uses it to show that kvEngine_SetGammaRamp
// returns 1 regardless. The arguments are kept in the order they arrive.
std::int32_t SetGammaWord(float unused, float contrast, float brightness) {
    g_engineWords.push_back("SetGamma");
    g_gammaArgs[0] = unused;
    g_gammaArgs[1] = contrast;
    g_gammaArgs[2] = brightness;
    return 0;
}

// Joins a test engine to a recording driver and keeps the bitmaps and face data that the worlds
// point to. The driver is declared before the engine and so is destroyed after it, as members go
// in reverse order.
class EngineWorldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_engineWords.clear();
        driver_.Reset = ResetWord;
        ASSERT_TRUE(engine_.ok());
        // Lightmap handles need an available format of this kind, so the entry is filled in
        // directly here, since no driver set-up runs in most of these tests.
        engine_->TextureFormats[kvEngine_TextureLightmap] = {1, {kvPixelFormat_XRGB32, DRV_PF_LIGHTMAP}};
    }
    void TearDown() override {
        // The order matters: worlds are detached while the driver is up and while the faces they
        // borrow still exist, then the driver is shut down, and last the test drops its own bitmap
        // references.
        kvEngine_RemoveAllWorlds(engine_.get());
        kvEngine_ShutdownDriver(engine_.get());
        for (kvBitmap*& bitmap : bitmaps_) kvBitmap_Destroy(&bitmap);
    }
    kvEngine* E() { return engine_.get(); }
    kvWorld* NewWorld() {
        // The new world carries one reference, the creator's. The engine takes another when the
        // world is added, so removing it from the engine does not free it until the creator calls
        // kvWorld_Free.
        kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
        EXPECT_NE(world, nullptr);
        return world;
    }
    // A bitmap the test keeps one reference of, put in the world's list.
    kvBitmap* WorldBitmap(kvWorld* world) {
        kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        bitmaps_.push_back(bitmap);
        // Adding straight to the world's list goes past kvEngine_AddBitmap, which would have
        // stored the use, so it is set by hand. The value 2 asks for a 3D texture format.
        kvBitmap_SetDriverFlags(bitmap, 2);
        BitmapList_Add(world->Bitmaps, bitmap);
        return bitmap;
    }
    // Faces: the first three with lightmaps, the fourth without (-1), the fifth without extents.
    void GiveFaces(kvWorld* world) {
        faces_.assign(5, GFX_Face{});
        // Gives the offsets 0, 64, 128, -1 and 256. Zero is a valid offset, so -1 is what marks a
        // face without light data.
        for (std::size_t i = 0; i < faces_.size(); ++i) faces_[i].LightOfs = i == 3 ? -1 : std::int32_t(i * 64);
        bsp_ = KBSP_Data{};
        bsp_.GFXFaces = faces_.data();
        bsp_.NumGFXFaces = std::int32_t(faces_.size());
        // The world borrows the fixture's own records, so a second call would change the faces of
        // the world set up before it.
        world->BSPData = &bsp_;
        world->Surfaces.assign(5, WorldSurface{});
        for (std::size_t i = 0; i < 5; ++i) {
            // Each surface gets its own size, 4 x 2, 5 x 3, 6 x 4 and so on, so that a recorded
            // creation can be matched to its surface.
            world->Surfaces[i].Lightmap.Width = std::int16_t(4 + i);
            world->Surfaces[i].Lightmap.Height = std::int16_t(2 + i);
            // The fourth surface has the flag but no light offset, and the fifth an offset but no
            // flag. Both conditions are therefore needed for a handle, and three of the five faces
            // qualify.
            world->Surfaces[i].Flags = i == 4 ? 0 : WorldSurface_HasLightmap;
        }
    }
    int LiveWorldHandles(const kvWorld* world) const {
        int live = 0;
        for (const WorldSurface& surface : world->Surfaces) live += driver_.IsLive(surface.Lightmap.Handle);
        return live;
    }

    testfiles::LogFolder logs_;
    RecordingDriver driver_;
    TestEngine engine_{&driver_};
    std::vector<kvBitmap*> bitmaps_;
    std::vector<GFX_Face> faces_;
    KBSP_Data bsp_{};
};

// A world added twice takes one slot with a count of 2. AttachedWorldCount counts slots in use, so
// it stays at 1 until the second removal, which is also the one that detaches the world's bitmap.
TEST_F(EngineWorldsTest, TheSameWorldTwiceSharesOneSlotUntilItsLastRemoval) {
    kvWorld* world = NewWorld();
    kvBitmap* bitmap = WorldBitmap(world);
    EngineErrors errors;
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    // The slot number is logged on success too, so a message found in this log does not by itself
    // mean that something failed.
    EXPECT_TRUE(errors.Has("kvEngine_AddWorld:  Worldnum 0"));
    EXPECT_EQ(E()->Worlds[0].RefCount, 2);
    EXPECT_EQ(E()->Worlds[1].RefCount, 0);
    EXPECT_EQ(E()->AttachedWorldCount, 1);
    EXPECT_EQ(world->BitmapsChanged, 1);

    ASSERT_TRUE(kvEngine_Prep(E()));  // attaches the world's bitmap
    ASSERT_NE(kvBitmap_GetTHandle(bitmap), nullptr);
    ASSERT_EQ(bitmap->RefCount, 2);  // the test's and the world list's

    EXPECT_TRUE(kvEngine_RemoveWorld(E(), world));
    EXPECT_EQ(E()->AttachedWorldCount, 1);
    EXPECT_EQ(driver_.LiveHandles(), 1);  // still attached
    EXPECT_EQ(bitmap->RefCount, 2);

    EXPECT_TRUE(kvEngine_RemoveWorld(E(), world));
    EXPECT_EQ(E()->AttachedWorldCount, 0);
    EXPECT_EQ(E()->Worlds[0].RefCount, 0);
    EXPECT_EQ(driver_.LiveHandles(), 0);  // detached when its last slot reference went
    EXPECT_EQ(bitmap->RefCount, 2) << "the creator's reference keeps the world";

    // The slot's count is already 0, so a third removal finds no such world and reports failure
    // without touching the creator's reference.
    EXPECT_FALSE(kvEngine_RemoveWorld(E(), world));
    EXPECT_TRUE(errors.Has("kvEngine_RemoveWorld:  World not found."));
    kvWorld_Free(world);
    EXPECT_EQ(bitmap->RefCount, 1);  // freed: its list let go
}

// There are 32 slots, numbered 0 to 31. An add that finds them all taken fails and leaves the
// count at 32.
TEST_F(EngineWorldsTest, The33rdWorldFindsNoSlot) {
    std::vector<kvWorld*> worlds;
    EngineErrors errors;
    for (int i = 0; i < kvEngine_MaxWorlds; ++i) {
        worlds.push_back(NewWorld());
        ASSERT_TRUE(kvEngine_AddWorld(E(), worlds.back())) << i;
    }
    EXPECT_TRUE(errors.Has("kvEngine_AddWorld:  Worldnum 31"));
    EXPECT_EQ(E()->AttachedWorldCount, 32);
    kvWorld* extra = NewWorld();
    EXPECT_FALSE(kvEngine_AddWorld(E(), extra));
    EXPECT_TRUE(errors.Has("kvEngine_AddWorld:  Out of slots."));
    EXPECT_EQ(E()->AttachedWorldCount, 32);
    kvWorld_Free(extra);

    // A freed slot is taken again, in slot order.
    ASSERT_TRUE(kvEngine_RemoveWorld(E(), worlds[5]));
    kvWorld* again = NewWorld();
    // Slot 5 was already logged once while the slots were filled, so the mark makes the next check
    // look at messages that come after it.
    errors.Mark();
    ASSERT_TRUE(kvEngine_AddWorld(E(), again));
    EXPECT_TRUE(errors.Has("kvEngine_AddWorld:  Worldnum 5"));
    EXPECT_EQ(E()->AttachedWorlds[5], again);
    for (kvWorld* world : worlds) kvWorld_Free(world);  // the engine keeps its own references
    kvWorld_Free(again);
}

TEST_F(EngineWorldsTest, RemovingAllWorldsDetachesAndFreesEveryOne) {
    kvWorld* first = NewWorld();
    kvWorld* second = NewWorld();
    kvBitmap* a = WorldBitmap(first);
    kvBitmap* b = WorldBitmap(second);
    ASSERT_TRUE(kvEngine_AddWorld(E(), first));
    ASSERT_TRUE(kvEngine_AddWorld(E(), second));
    // The second world now has a slot count of 2. RemoveAllWorlds must clear the whole count;
    // taking one reference per slot would leave this world attached.
    ASSERT_TRUE(kvEngine_AddWorld(E(), second));
    ASSERT_TRUE(kvEngine_Prep(E()));
    ASSERT_EQ(driver_.LiveHandles(), 2);
    EXPECT_TRUE(kvEngine_RemoveAllWorlds(E()));
    EXPECT_EQ(driver_.LiveHandles(), 0);
    EXPECT_EQ(E()->AttachedWorldCount, 0);
    for (const kvEngine_WorldSlot& slot : E()->Worlds) EXPECT_EQ(slot.RefCount, 0);
    // The engine's references are gone; the creator's go now.
    kvWorld_Free(first);
    kvWorld_Free(second);
    EXPECT_EQ(a->RefCount, 1);
    EXPECT_EQ(b->RefCount, 1);
}

// The four flags as they stand before a prep, followed by whether it should reset the driver and
// whether it should attach.
struct PrepCase {
    std::int32_t engineReattach, engineChanged, worldReattach, worldChanged;
    bool reset, attach;
};

// A reattach flag on the engine or on a world brings a driver reset followed by an attach. A
// changed flag brings the attach alone, and with no flag up the prep does neither.
TEST_F(EngineWorldsTest, PrepResetsAndAttachesAsTheEngineAndWorldFlagsSay) {
    kvWorld* world = NewWorld();
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    const PrepCase cases[] = {
        {0, 0, 0, 0, false, false}, {0, 1, 0, 0, false, true}, {0, 0, 0, 1, false, true},
        {1, 0, 0, 0, true, true},   {0, 0, 1, 0, true, true},  {1, 1, 1, 1, true, true},
    };
    for (const PrepCase& c : cases) {
        // All four are written for each case, because adding the world has already raised some of
        // them and the case before has cleared them.
        E()->NeedsReattach = c.engineReattach;
        E()->BitmapsChanged = c.engineChanged;
        world->NeedsReattach = c.worldReattach;
        world->BitmapsChanged = c.worldChanged;
        g_engineWords.clear();
        EngineErrors errors;
        ASSERT_TRUE(kvEngine_Prep(E()));
        const bool reset = std::count(g_engineWords.begin(), g_engineWords.end(), "Reset") == 1;
        EXPECT_EQ(reset, c.reset) << c.engineReattach << c.engineChanged << c.worldReattach << c.worldChanged;
        // Attaching has no driver word to count when there are no bitmaps, so the log line written
        // at its start is taken as the sign.
        EXPECT_EQ(errors.Has("kvEngine_AttachAll:  kvEngine_AttachAll started."), c.attach)
            << c.engineReattach << c.engineChanged << c.worldReattach << c.worldChanged;
        // Worlds are attached together with the engine, even when the engine's own flag is the
        // sole one raised.
        EXPECT_EQ(errors.Has("kvWorld_AttachAll:  BitmapList_AttachAll started."), c.attach);
        // A sum of 0 means that the successful prep cleared every flag, so the next frame does no
        // work again.
        EXPECT_EQ(E()->NeedsReattach + E()->BitmapsChanged + world->NeedsReattach + world->BitmapsChanged, 0);
    }
}

TEST_F(EngineWorldsTest, AttachingMakesALightmapHandleForEveryLightmappedFaceOnce) {
    kvWorld* world = NewWorld();
    GiveFaces(world);
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    ASSERT_TRUE(kvEngine_Prep(E()));
    ASSERT_EQ(driver_.CountOf("THandle_Create"), 3);
    for (std::size_t i = 0; i < 5; ++i) {
        const DRV_THandle* handle = world->Surfaces[i].Lightmap.Handle;
        EXPECT_EQ(handle != nullptr, i < 3) << i;
        if (!handle) continue;
        EXPECT_EQ(driver_.FormatOf(handle).Flags, DRV_PF_LIGHTMAP);
        EXPECT_EQ(driver_.MipCount(handle), 1);
    }
    // The world has no bitmaps of its own, so the first recorded call is the handle of surface 0,
    // whose lightmap is 4 x 2.
    const RecordedCall& create = driver_.Calls()[0];
    EXPECT_EQ(create.Args[0], 4);  // the surface's lightmap width and height
    EXPECT_EQ(create.Args[1], 2);

    // A second attach keeps the handles it made.
    world->BitmapsChanged = 1;
    ASSERT_TRUE(kvEngine_Prep(E()));
    EXPECT_EQ(driver_.CountOf("THandle_Create"), 3);

    // A reset destroys and forgets them; the next attach makes them again.
    world->NeedsReattach = 1;
    // Cleared so that the counts below cover this one prep: three old handles destroyed and three
    // new ones made.
    driver_.ClearCalls();
    ASSERT_TRUE(kvEngine_Prep(E()));
    EXPECT_EQ(driver_.CountOf("THandle_Destroy"), 3);
    EXPECT_EQ(driver_.CountOf("THandle_Create"), 3);
    EXPECT_EQ(LiveWorldHandles(world), 3);

    EXPECT_TRUE(kvEngine_RemoveWorld(E(), world));
    EXPECT_EQ(driver_.LiveHandles(), 0);
}

// The failure is passed up and logged at each level from handle creation to the prep. The changed
// flag stays raised, and that is what makes the next prep try again.
TEST_F(EngineWorldsTest, ALightmapHandleTheDriverRefusesFailsThePrep) {
    kvWorld* world = NewWorld();
    GiveFaces(world);
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    // One creation is let through and the next refused, so the attach fails with a handle already
    // made.
    driver_.Refuse("THandle_Create", 1);
    EngineErrors errors;
    EXPECT_FALSE(kvEngine_Prep(E()));
    EXPECT_TRUE(errors.Has("kvEngine_CreateWorldTHandles: Engine_CreateTHandle failed...\n"));
    EXPECT_TRUE(errors.Has("kvEngine_AttachAllWorlds:  kvEngine_CreateWorldLightmapTHandles failed."));
    EXPECT_TRUE(errors.Has("kvEngine_AttachAll:  kvEngine_AttachAllWorlds failed."));
    EXPECT_TRUE(errors.Has("kvEngine_Prep : kvEngine_AttachAll failed"));
    EXPECT_EQ(world->BitmapsChanged, 1);  // tried again at the next frame
    driver_.Allow("THandle_Create");
    EXPECT_TRUE(kvEngine_Prep(E()));
    // All three lightmapped faces have live handles after the retry, although the first attempt
    // stopped part of the way.
    EXPECT_EQ(LiveWorldHandles(world), 3);
}

// Handles belong to the driver that made them. With DriverActive at 0 there is nobody to hand them
// back to, so the surfaces just drop their pointers and the driver sees no destroy call.
TEST_F(EngineWorldsTest, WithoutADriverTheHandlesAreForgottenNotDestroyed) {
    kvWorld* world = NewWorld();
    GiveFaces(world);
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    ASSERT_TRUE(kvEngine_Prep(E()));
    E()->DriverActive = 0;
    driver_.ClearCalls();
    EXPECT_TRUE(kvEngine_DestroyWorldLightmapTHandles(E(), world));
    EXPECT_EQ(driver_.CountOf("THandle_Destroy"), 0);
    for (const WorldSurface& surface : world->Surfaces) EXPECT_EQ(surface.Lightmap.Handle, nullptr);
    // Set back so that TearDown finds the engine in its usual state.
    E()->DriverActive = 1;
}

TEST_F(EngineWorldsTest, FacesAndSurfacesThatDoNotMatchMakeNoHandles) {
    kvWorld* world = NewWorld();
    GiveFaces(world);
    // The third surface still has its flag and light offset, so the face count alone keeps it from
    // getting a handle. Surfaces and faces share an index, and the loop must stay within both
    // lists.
    bsp_.NumGFXFaces = 2;  // more surfaces than faces: only the first two are faces
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    ASSERT_TRUE(kvEngine_Prep(E()));
    EXPECT_EQ(driver_.CountOf("THandle_Create"), 2);

    kvWorld* noBsp = NewWorld();
    WorldSurface lit{};
    lit.Lightmap.Width = lit.Lightmap.Height = 4;
    lit.Flags = WorldSurface_HasLightmap;
    // These surfaces carry the lightmap flag and a size, but the world has no BSP data to look
    // their faces up in, so none of them gets a handle.
    noBsp->Surfaces.assign(3, lit);
    ASSERT_TRUE(kvEngine_AddWorld(E(), noBsp));
    ASSERT_TRUE(kvEngine_Prep(E()));
    EXPECT_EQ(driver_.CountOf("THandle_Create"), 2);
}

// Detaching goes on past a world that fails, so the other worlds are left without handles, but the
// failure is remembered and the driver is not reset. Removing all worlds behaves differently and
// stops at the first failure.
TEST_F(EngineWorldsTest, AWorldThatCannotBeDetachedFailsTheResetAfterEveryWorldWasTried) {
    kvWorld* first = NewWorld();
    kvWorld* second = NewWorld();
    kvBitmap* locked = WorldBitmap(first);
    kvBitmap* other = WorldBitmap(second);
    ASSERT_TRUE(kvEngine_AddWorld(E(), first));
    ASSERT_TRUE(kvEngine_AddWorld(E(), second));
    ASSERT_TRUE(kvEngine_Prep(E()));
    ASSERT_NE(kvBitmap_GetTHandle(other), nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(locked, &lock, 0, 0));  // a locked bitmap cannot be detached

    EngineErrors errors;
    g_engineWords.clear();
    E()->NeedsReattach = 1;
    EXPECT_FALSE(kvEngine_Prep(E()));
    EXPECT_TRUE(errors.Has("kvEngine_DetachAllWorlds:  kvWorld_DetachAll failed."));
    EXPECT_TRUE(errors.Has("kvEngine_DetachAll:  kvEngine_DetachAllWorlds failed for engine."));
    EXPECT_TRUE(errors.Has("kvEngine_ResetDriver:  kvEngine_DetachAll failed."));
    EXPECT_TRUE(errors.Has("kvEngine_Prep : kvEngine_ResetDriver"));
    EXPECT_EQ(kvBitmap_GetTHandle(other), nullptr);  // the second world was still detached
    EXPECT_TRUE(g_engineWords.empty());               // and the driver not reset

    // Removing all worlds stops at the one that cannot be detached.
    errors.Mark();
    EXPECT_FALSE(kvEngine_RemoveAllWorlds(E()));
    EXPECT_TRUE(errors.Has("kvEngine_RemoveWorld:  kvWorld_DetachAll failed."));
    // The world that could not be detached keeps its slot, so the same call can succeed later,
    // once the lock is gone.
    EXPECT_EQ(E()->Worlds[0].World, first);
    kvBitmap_UnLock(lock);
    EXPECT_TRUE(kvEngine_RemoveAllWorlds(E()));
    EXPECT_EQ(E()->AttachedWorldCount, 0);
}

// The engine's gamma before the set-up, the gamma it must hold afterwards, and the gamma then
// expected on the bitmaps.
struct GammaRuleCase {
    float old;
    float kept;
    float worldBitmapGamma;  // after the set-up; it was 0.5
};

// Old gammas of 0.95 and 1.05 are close enough to 1 to be kept, and the bitmaps are left alone.
// With 0.0 or 1.5 the engine goes to 1.0 and regammas its own bitmaps and those of its worlds.
TEST_F(EngineWorldsTest, TheDriverSetUpRegammasOnlyWhenTheOldGammaIsFarFromOne) {
    const GammaRuleCase cases[] = {{0.95f, 0.95f, 0.5f}, {1.05f, 1.05f, 0.5f}, {0.0f, 1.0f, 1.0f}, {1.5f, 1.0f, 1.0f}};
    for (const GammaRuleCase& c : cases) {
        kvWorld* world = NewWorld();
        kvBitmap* inWorld = WorldBitmap(world);
        kvBitmap* inEngine = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        bitmaps_.push_back(inEngine);
        ASSERT_TRUE(kvEngine_AddBitmap(E(), inEngine, 1));
        // Starting at 0.5, which is no case's result for a regammed bitmap, shows whether the
        // update touched it.
        ASSERT_TRUE(kvBitmap_SetGammaCorrection(inWorld, 0.5f, true));
        ASSERT_TRUE(kvBitmap_SetGammaCorrection(inEngine, 0.5f, true));
        ASSERT_TRUE(kvEngine_AddWorld(E(), world));
        E()->BitmapGamma = c.old;
        // Lowered first because the update must raise it in every case, including those that keep
        // the old gamma.
        E()->NeedsReattach = 0;

        kvEngine_UpdateGamma(E());
        EXPECT_FLOAT_EQ(E()->BitmapGamma, c.kept) << c.old;
        EXPECT_FLOAT_EQ(inWorld->Gamma, c.worldBitmapGamma) << c.old;
        EXPECT_FLOAT_EQ(inEngine->Gamma, c.worldBitmapGamma) << c.old;
        EXPECT_EQ(E()->NeedsReattach, 1);
        // The world and the bitmap leave the engine so that the next case works on its own pair
        // alone.
        ASSERT_TRUE(kvEngine_RemoveWorld(E(), world));
        ASSERT_TRUE(kvEngine_RemoveBitmap(E(), inEngine));
    }
}

TEST_F(EngineWorldsTest, TheDetailRecordReachesEveryModuleThatReadsIt) {
    const kvEngine_Detail detail{1, {1, 32}, 2, 0, 0, 0};
    kvEngine_SetDetailSettings(E(), &detail);
    EXPECT_EQ(World_GetVertexLighting(), 1);
    EXPECT_EQ(World_GetTextureScaleShift(), 2);
    const kvEngine_Detail plain{0, {1, 32}, 0, 0, 0, 0};
    // The second record must also carry its zeros through to the world module. Its getters take no
    // engine, so this puts the module's values back for later tests as well.
    kvEngine_SetDetailSettings(E(), &plain);
    EXPECT_EQ(World_GetVertexLighting(), 0);
    EXPECT_EQ(World_GetTextureScaleShift(), 0);
}

// --- the driver set-up and release

TEST_F(EngineWorldsTest, TheDriverSetUpInstallsTheLightmapCallbackAndFaceRecordAndMarksTheWorlds) {
    driver_.DrvInit = DrvInitWord;
    kvWorld* world = NewWorld();
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    // Adding the world and the fixture's own driver would hide the effect, so the flag is lowered
    // and the driver taken out before the set-up runs as if for the first time.
    world->NeedsReattach = 0;
    E()->DriverActive = 0;
    E()->Driver = nullptr;
    kvEngine_SubDriver entry{0, "(Recording/0) test", &driver_, {}};
    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(E(), &entry, &mode, nullptr));
    EXPECT_EQ(driver_.SetupLightmap, &Light_SetupLightmap);
    EXPECT_EQ(driver_.EngineInfo, static_cast<void*>(World_GetLightmapFaceRecord()));
    EXPECT_EQ(world->NeedsReattach, 1);
    EXPECT_EQ(E()->TextureFormats[kvEngine_TextureLightmap].Format.Flags, DRV_PF_LIGHTMAP);
}

TEST_F(EngineWorldsTest, FreeingTheEngineReleasesTheWorldsBeforeTheDriverGoes) {
    // An engine of its own, made and freed whole.
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    // A newly created engine starts with 256 empty definition slots, the size the list later grows
    // by.
    EXPECT_EQ(engine->ActorDefs.size(), 256u);
    driver_.DrvInit = DrvInitWord;
    driver_.Shutdown = ShutdownWord;
    kvEngine_SubDriver entry{0, "(Recording/0) test", &driver_, {}};
    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, &entry, &mode, nullptr));
    kvWorld* world = NewWorld();
    kvBitmap* bitmap = WorldBitmap(world);
    ASSERT_TRUE(kvEngine_AddWorld(engine, world));
    ASSERT_TRUE(kvEngine_Prep(engine));
    ASSERT_EQ(driver_.LiveHandles(), 2);  // the world's bitmap and the font sheet
    // Both records are emptied here, so what they hold afterwards comes from kvEngine_Free alone:
    // two handles destroyed, one reset, and then the shutdown.
    driver_.ClearCalls();
    g_engineWords.clear();

    kvEngine_Free(engine);
    EXPECT_EQ(driver_.LiveHandles(), 0);
    EXPECT_EQ(driver_.CountOf("THandle_Destroy"), 2);
    EXPECT_EQ(bitmap->RefCount, 2) << "the engine let go of its reference; the creator's remains";
    kvWorld_Free(world);
    EXPECT_EQ(bitmap->RefCount, 1);
    // The world's handle went while the driver was still up: the one shutdown came last.
    EXPECT_EQ(g_engineWords, (std::vector<std::string>{"Reset", "Shutdown"}));
}

TEST(WorldReferences, EachFreeDropsOneAndTheLastReleases) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    BitmapList_Add(world->Bitmaps, bitmap);
    ASSERT_EQ(bitmap->RefCount, 2);
    // Raises the world's count to 2, so the first free leaves its bitmap list alone and the second
    // releases it, taking the bitmap from 2 references to 1.
    ASSERT_TRUE(kvWorld_CreateRef(world));
    kvWorld_Free(world);
    EXPECT_EQ(bitmap->RefCount, 2) << "the first free only drops the count";
    kvWorld_Free(world);
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
    // Textures of the last freed world may stay cached for a next one, so the cache is emptied to
    // keep them from reaching other tests.
    WBitmapPool::emptyCache();
}

TEST(EngineFreeTest, TheLastWorldsCachedTexturesGoWithTheEngine) {
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // Makes sure there is a pool to put the entry in, whether or not creating the world already
    // supplied one.
    if (!world->BitmapPool) world->BitmapPool = WBitmapPool::create(nullptr, false);
    ASSERT_NE(world->BitmapPool, nullptr);
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    ASSERT_TRUE(WBitmapPool::addEntry(world->BitmapPool, "rock", bitmap));
    kvWorld_Free(world);
    // One reference is the test's and one the cache's: freeing the world does not drop its pooled
    // textures, while freeing the engine does.
    EXPECT_EQ(bitmap->RefCount, 2) << "kept for a next world";
    kvEngine_Free(engine);
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(EngineWorldsTest, TheGammaRampGoesToTheDriverWithTheFirstValueOne) {
    // The driver has no SetGamma word yet. The ramp then goes nowhere and the call still returns
    // 1, so the result cannot tell a caller whether the gamma was applied.
    EXPECT_EQ(kvEngine_SetGammaRamp(E(), 0.3f, 1.2f, 0.8f), 1);  // no word: still 1
    driver_.SetGamma = SetGammaWord;
    EXPECT_EQ(kvEngine_SetGammaRamp(E(), 0.3f, 1.2f, 0.8f), 1);  // the word's failure is not passed on
    EXPECT_EQ(g_engineWords, (std::vector<std::string>{"SetGamma"}));
    // The 0.3 given as the first value is replaced by 1, while contrast and brightness pass
    // through unchanged.
    EXPECT_FLOAT_EQ(g_gammaArgs[0], 1.0f);
    EXPECT_FLOAT_EQ(g_gammaArgs[1], 1.2f);
    EXPECT_FLOAT_EQ(g_gammaArgs[2], 0.8f);
}

// --- render settings

struct LodCase {
    float given;
    float scale;
};

TEST(EngineRenderSettingsTest, FogLimitDetailScaleAndTerrainDistances) {
    TestEngine engine;
    // The fog limit is kept outside the engine, so its value is read first and not assumed;
    // earlier tests may have set it.
    const float fogBefore = kvWorld_GetMaxFogDistance();
    kvEngine_RenderSettings settings{1.0f, 0, 0.0f, 0, 0.0f, 12000.0f, 1000.0f};
    kvEngine_SetRenderSettings(engine.get(), &settings);
    EXPECT_FLOAT_EQ(kvWorld_GetMaxFogDistance(), fogBefore);  // without the override it stays
    settings.FogOverride = 1;
    kvEngine_SetRenderSettings(engine.get(), &settings);
    EXPECT_FLOAT_EQ(kvWorld_GetMaxFogDistance(), 12000.0f);

    const kvTerrain_Distances* d = kvTerrain_GetDistances();
    const float steps[3] = {800.0f, 500.0f, 1000.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(d->Step[i], steps[i]) << i;
        // Squared has to follow Step whenever the distances are set: 800 gives 640000.
        EXPECT_FLOAT_EQ(d->Squared[i], steps[i] * steps[i]) << i;
    }

    // The scale is held between 0.5 and 2, so 0.1 becomes 0.5 and 3 becomes 2. NaN fails every
    // comparison and must still end at 0.5, which std::clamp would not do, as it hands NaN
    // straight back.
    const LodCase cases[] = {{1.25f, 1.25f}, {0.1f, 0.5f}, {3.0f, 2.0f}, {0.5f, 0.5f}, {2.0f, 2.0f},
                             {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (const LodCase& c : cases) {
        settings.LodScale = c.given;
        kvEngine_SetRenderSettings(engine.get(), &settings);
        EXPECT_FLOAT_EQ(kvActor_GetDetailScale(), c.scale) << c.given;
    }
    // Neither setter takes an engine, so the values would outlast this test if they were not set
    // back here.
    kvWorld_SetMaxFogDistance(30000.0f);
    kvActor_SetDetailScale(1.0f);
    kvEngine_SetRenderSettings(nullptr, &settings);
    kvEngine_SetRenderSettings(engine.get(), nullptr);
}

// --- actor definitions

class EngineActorDefsTest : public ::testing::Test {
protected:
    // Starts the list with one step of 256 empty slots, the size kvEngine_Create gives it, so that
    // the 257th definition is the one that makes it grow.
    void SetUp() override { ASSERT_TRUE(engine_.ok()); engine_->ActorDefs.assign(kvEngine_ActorDefStep, nullptr); }
    kvEngine* E() { return engine_.get(); }
    testfiles::LogFolder logs_;
    TestEngine engine_;
};

TEST_F(EngineActorDefsTest, The257thDefinitionGrowsTheListAndTheFirst256Stay) {
    // Sized once, up front: the engine keeps the addresses of the elements, and a vector that grew
    // would move them.
    std::vector<kvActor_Def> defs(257);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_TRUE(kvEngine_AddActorDef(E(), &defs[i])) << i;
    EXPECT_EQ(E()->ActorDefs.size(), 256u);
    ASSERT_TRUE(kvEngine_AddActorDef(E(), &defs[256]));
    // The list grows by a whole step, 256 + 256 = 512, and the new slots behind the added
    // definition must be null, because null marks a free slot.
    ASSERT_EQ(E()->ActorDefs.size(), 512u);
    for (std::size_t i = 0; i < 257; ++i) EXPECT_EQ(E()->ActorDefs[i], &defs[i]) << i;
    for (std::size_t i = 257; i < 512; ++i) EXPECT_EQ(E()->ActorDefs[i], nullptr) << i;

    // Known ones are not added twice; a freed slot is used first.
    ASSERT_TRUE(kvEngine_AddActorDef(E(), &defs[3]));
    EXPECT_EQ(std::count(E()->ActorDefs.begin(), E()->ActorDefs.end(), &defs[3]), 1);
    ASSERT_TRUE(kvEngine_RemoveActorDef(E(), &defs[10]));
    EXPECT_EQ(E()->ActorDefs[10], nullptr);
    kvActor_Def another{};
    ASSERT_TRUE(kvEngine_AddActorDef(E(), &another));
    // The search for a free slot runs from the front, so slot 10 is taken before slot 257, and the
    // list does not grow.
    EXPECT_EQ(E()->ActorDefs[10], &another);
    EXPECT_EQ(E()->ActorDefs.size(), 512u);
}

TEST_F(EngineActorDefsTest, PreparingPutsTheMaterialsOnTheEngineAndARefusalKeepsTheEntry) {
    kvBitmap* skin = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
    // A body of two materials, one without a bitmap.
    kvBodyMaterial materials[2] = {{nullptr, 255, 255, 255}, {skin, 10, 20, 30}};
    kvBody body{};
    body.LevelCount = 1;
    body.MaterialCount = 2;
    body.Materials = materials;
    kvActor_Def def{};
    def.Body = &body;
    ASSERT_TRUE(kvEngine_AddActorDef(E(), &def));
    EXPECT_TRUE(BitmapList_Has(E()->Bitmaps, skin));
    EXPECT_EQ(skin->DriverFlags, 2u);
    // The count is a wish for the driver's copy and not tied to the bitmap, which was made with a
    // single mip.
    EXPECT_EQ(skin->DriverMipCount, 4) << "body skins are drawn with four mips";
    EXPECT_EQ(def.Engine, E()) << "the engine that holds the bitmaps";
    ASSERT_TRUE(kvEngine_RemoveActorDef(E(), &def));
    EXPECT_FALSE(BitmapList_Has(E()->Bitmaps, skin));
    EXPECT_EQ(def.Engine, nullptr);

    // A body without materials needs nothing of the engine and does not record it.
    kvBody bare{};
    bare.LevelCount = 1;
    kvActor_Def plain{};
    plain.Body = &bare;
    ASSERT_TRUE(kvEngine_AddActorDef(E(), &plain));
    EXPECT_EQ(plain.Engine, nullptr);
    ASSERT_TRUE(kvEngine_RemoveActorDef(E(), &plain));

    // Without a bitmap list the preparation fails; the definition stays registered.
    BitmapList* list = E()->Bitmaps;
    // Without its list the engine refuses the skin, which makes the preparation fail after the
    // definition has been registered.
    E()->Bitmaps = nullptr;
    EngineErrors errors;
    EXPECT_FALSE(kvEngine_AddActorDef(E(), &def));
    EXPECT_TRUE(errors.Has("ActorDef_AddToEngine Failed"));
    // A false result does not mean that the definition is absent. It stays in its slot, so the
    // caller still has to remove it before the definition goes away.
    EXPECT_EQ(E()->ActorDefs[0], &def);
    // and so does a failing removal
    EXPECT_FALSE(kvEngine_RemoveActorDef(E(), &def));
    EXPECT_TRUE(errors.Has("ActorDef_RemoveFromEngine Failed"));
    EXPECT_EQ(E()->ActorDefs[0], &def);
    E()->Bitmaps = list;
    // The skin was never listed by the failed add, yet the removal succeeds, since taking an
    // unlisted bitmap off the list counts as success.
    EXPECT_TRUE(kvEngine_RemoveActorDef(E(), &def));
    EXPECT_EQ(E()->ActorDefs[0], nullptr);

    kvActor_Def unknown{};
    EXPECT_FALSE(kvEngine_RemoveActorDef(E(), &unknown));
    EXPECT_TRUE(errors.Has("Engine does not know this actor def"));
    kvBitmap_Destroy(&skin);
}

// --- texture handles of the engine's kinds

class EngineTHandleTest : public ::testing::Test {
protected:
    // Fills in five kinds of texture format and leaves kvEngine_TextureLit out, so that one known
    // kind stays unavailable. The palette and alpha map entries supply the format of the extra
    // handles.
    void SetUp() override {
        driver_.OfferPaletteAndAlphaWords();
        engine_->TextureFormats[kvEngine_Texture3D] = {1, {kvPixelFormat_XRGB32, DRV_PF_3D}};
        engine_->TextureFormats[kvEngine_Texture3DAlpha] = {1, {kvPixelFormat_ARGB32, DRV_PF_3D | DRV_PF_ALPHA}};
        engine_->TextureFormats[kvEngine_Texture2D] = {1, {kvPixelFormat_Pal8, DRV_PF_2D}};
        engine_->TextureFormats[kvEngine_TexturePalette] = {1, {kvPixelFormat_XRGB32, DRV_PF_PALETTE}};
        engine_->TextureFormats[kvEngine_TextureAlphaMap] = {1, {kvPixelFormat_Gray8, DRV_PF_ALPHAMAP}};
    }
    void TearDown() override {
        // Goes through the driver directly, and destroying a handle here does not cover the
        // palette or alpha map joined to it. Tests that make such an extra add it to the list
        // themselves.
        for (DRV_THandle* h : made_) driver_.THandle_Destroy(h);
    }
    // Asks for a 32 x 16 texture with three mips of the given kind and remembers it for TearDown.
    // A null result is passed on and not stored, so tests can use it for failures too.
    DRV_THandle* Make(std::int32_t kind) {
        DRV_THandle* h = Engine_CreateTHandle(engine_.get(), 32, 16, 3, kind);
        if (h) made_.push_back(h);
        return h;
    }
    RecordingDriver driver_;
    TestEngine engine_{&driver_};
    std::vector<DRV_THandle*> made_;
};

TEST_F(EngineTHandleTest, APlainFormatMakesOneHandle) {
    DRV_THandle* h = Make(kvEngine_Texture3D);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(driver_.CallNames(), (std::vector<std::string>{"THandle_Create"}));
    EXPECT_EQ(driver_.Calls()[0].Args, (std::vector<std::int64_t>{32, 16, 3, kvPixelFormat_XRGB32, DRV_PF_3D}));
}

TEST_F(EngineTHandleTest, APalettizedFormatGetsA256By1Palette) {
    DRV_THandle* h = Make(kvEngine_Texture2D);
    ASSERT_NE(h, nullptr);
    // The main handle comes first, then the extra one, and the two are joined last; the failure
    // test below relies on this order.
    EXPECT_EQ(driver_.CallNames(), (std::vector<std::string>{"THandle_Create", "THandle_Create", "THandle_SetPalette"}));
    // A palette has a fixed size of 256 x 1 with one mip, whatever the texture's own size, and
    // takes its format from the palette kind.
    EXPECT_EQ(driver_.Calls()[1].Args, (std::vector<std::int64_t>{256, 1, 1, kvPixelFormat_XRGB32, DRV_PF_PALETTE}));
    ASSERT_NE(driver_.PaletteOf(h), nullptr);
    made_.push_back(driver_.PaletteOf(h));
}

TEST_F(EngineTHandleTest, AFormatWithTheAlphaFlagGetsAnAlphaMapOfTheSameSize) {
    DRV_THandle* h = Make(kvEngine_Texture3DAlpha);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(driver_.CallNames(), (std::vector<std::string>{"THandle_Create", "THandle_Create", "THandle_SetAlpha"}));
    // Unlike a palette, the alpha map copies the width, height and mip count of its texture, here
    // 32, 16 and 3.
    EXPECT_EQ(driver_.Calls()[1].Args, (std::vector<std::int64_t>{32, 16, 3, kvPixelFormat_Gray8, DRV_PF_ALPHAMAP}));
    ASSERT_NE(driver_.AlphaOf(h), nullptr);
    made_.push_back(driver_.AlphaOf(h));
}

TEST_F(EngineTHandleTest, AMissingExtraHandleDestroysTheMainOne) {
    for (std::int32_t kind : {kvEngine_Texture2D, kvEngine_Texture3DAlpha}) {
        driver_.Refuse("THandle_Create", 1);  // the main handle is made, the extra is not
        EXPECT_EQ(Make(kind), nullptr) << kind;
    }
    EXPECT_EQ(driver_.LiveHandles(), 0);
    // One main handle for each of the two kinds; the refused extras never existed, so there was
    // nothing else to destroy.
    EXPECT_EQ(driver_.CountOf("THandle_Destroy"), 2);
    driver_.Allow("THandle_Create");

    // An extra kind the driver lacks, and an extra the driver will not take.
    engine_->TextureFormats[kvEngine_TextureAlphaMap].Available = 0;
    EXPECT_EQ(Make(kvEngine_Texture3DAlpha), nullptr);
    driver_.Refuse("THandle_SetPalette");
    EXPECT_EQ(Make(kvEngine_Texture2D), nullptr);
    // Covers the refused palette as well: both handles had been made by the time the driver
    // declined to join them, so both have to be destroyed.
    EXPECT_EQ(driver_.LiveHandles(), 0);
}

TEST_F(EngineTHandleTest, AnUnavailableOrUnknownKindMakesNothing) {
    EXPECT_EQ(Make(kvEngine_TextureLit), nullptr);
    EXPECT_EQ(Make(-1), nullptr);
    EXPECT_EQ(Make(7), nullptr);
    // The kind is checked before the driver is asked for anything. The values -1 and 7 name no
    // kind and must be turned away before they are used as an index into the formats.
    EXPECT_TRUE(driver_.Calls().empty());
}

}  // namespace
