/*
 * Checks a puppet from its creation to the words it sends the driver. The first tests call the
 * puppet functions directly on a small body built in memory, covering level choice, materials,
 * shadow settings, lighting and bone maps. The drawing tests install fake driver functions that
 * write what they are given into one record, reached through a global pointer, so a render can be
 * compared number by number with the pose, the palette and the materials. The shadow fixture adds
 * a tiny hand-made world under the same setup. The last tests draw on a started driver and read
 * the frame's pixels back.
 */
#include "engine/Actor/puppet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/pose.h"
#include "engine/Actor/strblock.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/kbsp.h"
#include "engine/World/userpoly.h"
#include "engine/World/worldrender.h"
#include "engine/World/world.h"
#include "tests/support/actorfiles.h"
#include "tests/support/driverscene.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testengine.h"
#include "tests/support/vfiles.h"

namespace puppettest {

// A body made in memory: named bones hanging on the root, coloured materials without
// bitmaps, and the level count asked for (levels without geometry unless a test adds it).
class MemoryBody {
public:
    // Builds the parts a puppet reads: one name for each bone at the same index, identity
    // attachments and a zeroed array for each kind. Each array gets one spare entry, so an empty
    // list still asks for a block of non-zero size. The counts are narrowed to 16 bits, which is
    // ample for the few bones and materials used here.
    MemoryBody(const std::vector<std::string>& bones, int materials, int levels) {
        body_.LoadMaterials = 1;
        body_.BoneCount = std::int16_t(bones.size());
        body_.Bones = static_cast<kvBodyBone*>(Ram_AllocClear(std::uint32_t((bones.size() + 1) * sizeof(kvBodyBone))));
        body_.BoneNames = kvStrBlock_Create();
        for (std::size_t i = 0; i < bones.size(); ++i) {
            kvTransform_SetIdentity(&body_.Bones[i].Attachment);
            body_.Bones[i].Parent = -1;
            // The block is passed by address, so the append may put another block in its place; a
            // pointer to the names taken before this loop ends could go stale.
            kvStrBlock_Append(&body_.BoneNames, bones[i].c_str());
        }
        body_.MaterialCount = std::int16_t(materials);
        body_.Materials =
            static_cast<kvBodyMaterial*>(Ram_AllocClear(std::uint32_t((materials + 1) * sizeof(kvBodyMaterial))));
        // Red falls by 50 for each material so that tests can tell them apart: material 0 is (200,
        // 100, 50) and material 1 is (150, 100, 50). A test that wants a bitmap puts its own
        // reference in afterwards, and the destructor drops it.
        for (int i = 0; i < materials; ++i) body_.Materials[i] = {nullptr, 200.0f - 50.0f * float(i), 100.0f, 50.0f};
        body_.LevelCount = levels;
    }
    // Walks all the level slots rather than LevelCount, because tests fill slots and change that
    // count independently; slots without geometry just hold null pointers. A level's Mesh is left
    // alone here: it belongs to the driver, so the fixtures must destroy it while the driver can
    // still be called.
    ~MemoryBody() {
        for (int i = 0; i < body_.MaterialCount; ++i)
            if (body_.Materials[i].Bitmap) kvBitmap_Destroy(&body_.Materials[i].Bitmap);
        for (kvBodyLevel& level : body_.Levels) {
            Ram_FreeAndNull(&level.Vertices);
            Ram_FreeAndNull(&level.Normals);
            Ram_FreeAndNull(&level.Faces);
            Ram_FreeAndNull(&level.AlphaFaces);
            Ram_FreeAndNull(&level.Palette);
        }
        Ram_FreeAndNull(&body_.Bones);
        Ram_FreeAndNull(&body_.Materials);
        kvStrBlock_Destroy(&body_.BoneNames);
    }
    // The body owns raw blocks and bitmap references, so a copy would release them twice.
    MemoryBody(const MemoryBody&) = delete;
    MemoryBody& operator=(const MemoryBody&) = delete;

    // The pointer stays owned by this object, and a puppet keeps it as its Body. Declare the body
    // before its puppets, as the tests do, so that they are destroyed first.
    kvBody* get() { return &body_; }
    kvBody* operator->() { return &body_; }

private:
    kvBody body_{};
};

// The destroy call wants the address of a pointer so that it can clear it; here it clears the
// deleter's own parameter, which is enough because the unique_ptr is giving the pointer up anyway.
struct PuppetDeleter {
    void operator()(kvPuppet* puppet) const { kvPuppet_Destroy(&puppet); }
};
using PuppetPtr = std::unique_ptr<kvPuppet, PuppetDeleter>;

// Without a world or an engine the puppet serves for tests that look at stored values. When
// creation fails the result is an empty pointer, so callers that go on to use it check it first.
PuppetPtr MakePuppet(kvBody* body) { return PuppetPtr(kvPuppet_Create(body, nullptr, nullptr)); }

// The detail scale belongs to no puppet: it is set for the whole process. Putting it back to 1
// after each test keeps a later test, in whatever order they run, from choosing levels with a
// leftover scale.
class DetailScale : public ::testing::Test {
protected:
    void TearDown() override { kvPuppet_SetDetailScale(1.0f); }
};

// --- Level choice ------------------------------------------------------------------

struct LodCase {
    // One row of the table: the level count, the four stored distances, the scale and the viewing
    // distance go in, and up to two levels with their alphas come out. A negative alpha means that
    // the slot must come back unset, and its level number is then not compared.
    const char* what;
    int levels;
    float d[4];
    float scale;
    float distance;
    bool drawn;
    int primaryLevel;
    float primaryAlpha;  // < 0: unset
    int secondaryLevel;
    float secondaryAlpha;  // < 0: unset
};

// Takes over the scale reset, which both tests of this suite need because they leave the detail
// scale changed.
class PuppetLod : public DetailScale {};

// The fade is 250 wide unless neighbouring distances are too close. With d0 = 1000 and a distance
// of 900, level 1 has come in for 900 - 750 = 150 of 250, so its alpha is 150 x 255 / 250 = 153.
// Before the end at 7500 a distance of 7400 leaves 100 of 250, which is 102. With distances 1000
// and 1400 the gap is 400 and the fade 200, so at 850 the alpha is 50 x 255 / 200 = 63.75.
TEST_F(PuppetLod, FadeTable) {
    const LodCase cases[] = {
        {"two levels: near level 0 alone", 2, {1000, 7500, 7500, 7500}, 1, 500, true, 0, 255, 0, -1},
        {"two levels: level 1 fades in over the last 250 before d0", 2, {1000, 7500, 7500, 7500}, 1, 900, true, 0,
         255, 1, 153},
        {"two levels: level 0 fades out over the first 250 past d0", 2, {1000, 7500, 7500, 7500}, 1, 1100, true, 1,
         255, 0, 153},
        {"two levels: the last level fades out before d1", 2, {1000, 7500, 7500, 7500}, 1, 7400, true, 1, 102, 0,
         -1},
        {"two levels: nothing past d1", 2, {1000, 7500, 7500, 7500}, 1, 7600, false, 0, -1, 0, -1},
        {"close distances narrow the fade to half their gap", 2, {1000, 1400, 7500, 7500}, 1, 850, true, 0, 255, 1,
         50.0f * 255.0f / 200.0f},
        {"narrowed fade-out of level 0", 2, {1000, 1400, 7500, 7500}, 1, 1100, true, 1, 255, 0,
         255.0f - 100.0f * 255.0f / 200.0f},
        {"narrowed fade of the last level", 2, {1000, 1400, 7500, 7500}, 1, 1300, true, 1,
         255.0f - 100.0f * 255.0f / 200.0f, 0, -1},
        {"three levels: the middle one alone", 3, {1000, 2000, 7500, 7500}, 1, 1500, true, 1, 255, 0, -1},
        {"three levels: the middle one with level 0 fading out", 3, {1000, 2000, 7500, 7500}, 1, 1100, true, 1, 255, 0,
         153},
        {"three levels: the middle one with level 2 fading in", 3, {1000, 2000, 7500, 7500}, 1, 1900, true, 1, 255, 2,
         153},
        {"three levels: the last", 3, {1000, 2000, 7500, 7500}, 1, 5000, true, 2, 255, 0, -1},
        {"one level: full until the last 250 before 7500", 1, {7500, 7500, 7500, 7500}, 1, 7000, true, 0, 255, 0, -1},
        {"one level: fading before 7500", 1, {7500, 7500, 7500, 7500}, 1, 7400, true, 0, 102, 0, -1},
        {"one level: nothing past 7500", 1, {7500, 7500, 7500, 7500}, 1, 7600, false, 0, -1, 0, -1},
        {"detail scale 2 halves the distance and doubles the fade", 2, {1000, 7500, 7500, 7500}, 2, 1800, true, 0,
         255, 1, 400.0f * 255.0f / 500.0f},
        {"detail scale 0.5 doubles the distance", 2, {1000, 7500, 7500, 7500}, 0.5f, 600, true, 1, 255, 0, -1},
        {"a negative distance draws nothing", 2, {1000, 7500, 7500, 7500}, 1, -1, false, 0, -1, 0, -1},
    };
    for (const LodCase& c : cases) {
        MemoryBody body({"root"}, 1, c.levels);
        PuppetPtr puppet = MakePuppet(body.get());
        ASSERT_NE(puppet, nullptr);
        // Written straight into the puppet because the setter refuses the last level's distance,
        // which some rows need to give. The size is that of the four floats of the row.
        std::memcpy(puppet->LodDistances, c.d, sizeof c.d);
        // The scale changes both sides of the comparison. At scale 2 a distance of 1800 counts as
        // 900 and the fade is 500 wide, so level 1 starts at 500 and has 400 / 500 of 255, which
        // is 204. At 0.5 a distance of 600 counts as 1200 and the fade is 125, so level 0 is gone
        // by 1125.
        kvPuppet_SetDetailScale(c.scale);
        // Both start with a Set that is neither 0 nor 1, so an unset slot passes only when the
        // selection itself writes the 0, even on the rows where nothing is drawn.
        kvPuppetLod primary{7, 7, 7}, secondary{7, 7, 7};
        EXPECT_EQ(kvPuppet_SelectLod(puppet.get(), c.distance, &primary, &secondary), c.drawn) << c.what;
        if (c.primaryAlpha < 0) {
            EXPECT_EQ(primary.Set, 0) << c.what;
        } else {
            EXPECT_EQ(primary.Set, 1) << c.what;
            EXPECT_EQ(primary.Level, c.primaryLevel) << c.what;
            EXPECT_NEAR(primary.Alpha, c.primaryAlpha, 0.01f) << c.what;
        }
        if (c.secondaryAlpha < 0) {
            EXPECT_EQ(secondary.Set, 0) << c.what;
        } else {
            EXPECT_EQ(secondary.Set, 1) << c.what;
            EXPECT_EQ(secondary.Level, c.secondaryLevel) << c.what;
            EXPECT_NEAR(secondary.Alpha, c.secondaryAlpha, 0.01f) << c.what;
        }
    }
}

// Values outside the range are clamped rather than refused: 5 becomes 2 and 0.1 becomes 0.5, while
// 1.25 passes unchanged. The first check relies on the scale being 1 on entry, which the fixture's
// reset provides.
TEST_F(PuppetLod, DetailScaleStaysWithinHalfAndTwo) {
    EXPECT_EQ(kvPuppet_GetDetailScale(), 1.0f);
    kvPuppet_SetDetailScale(5.0f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 2.0f);
    kvPuppet_SetDetailScale(0.1f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 0.5f);
    kvPuppet_SetDetailScale(1.25f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 1.25f);
}

// With three levels only the indices 0 and 1 can be set, since the last level ends at the fixed
// 7500. The limit itself is accepted and anything above it is ignored without changing the stored
// value. All four entries start at 7500, so a refused call leaves that number behind.
TEST(PuppetLodDistance, OnlyLevelsBeforeTheLastAndDistancesUpTo7500AreStored) {
    MemoryBody body({"root"}, 1, 3);
    PuppetPtr puppet = MakePuppet(body.get());
    ASSERT_NE(puppet, nullptr);
    for (float d : puppet->LodDistances) EXPECT_EQ(d, 7500.0f);
    kvPuppet_SetLodDistance(puppet.get(), 0, 400);
    kvPuppet_SetLodDistance(puppet.get(), 1, 7500);
    kvPuppet_SetLodDistance(puppet.get(), 1, 8000);  // too far
    kvPuppet_SetLodDistance(puppet.get(), 2, 900);   // the last level's
    kvPuppet_SetLodDistance(puppet.get(), -1, 900);
    kvPuppet_SetLodDistance(puppet.get(), 3, 900);
    EXPECT_EQ(puppet->LodDistances[0], 400.0f);
    EXPECT_EQ(puppet->LodDistances[1], 7500.0f);
    EXPECT_EQ(puppet->LodDistances[2], 7500.0f);
    EXPECT_EQ(puppet->LodDistances[3], 7500.0f);

    MemoryBody single({"root"}, 1, 1);
    // For a body of one level, level 0 is also the last one, so even index 0 is refused.
    PuppetPtr one = MakePuppet(single.get());
    kvPuppet_SetLodDistance(one.get(), 0, 100);
    EXPECT_EQ(one->LodDistances[0], 7500.0f) << "a one-level body keeps every distance";
}

// --- Creation, materials, shadow settings, lighting --------------------------------

TEST(PuppetCreate, CopiesTheMaterialsWithAReferenceAndStartsWithTheDefaults) {
    MemoryBody body({"root", "arm"}, 2, 2);
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    body->Materials[1].Bitmap = bitmap;  // the body's reference
    kvWorld* world = reinterpret_cast<kvWorld*>(std::uintptr_t{0x4000});  // only stored

    kvPuppet* puppet = kvPuppet_Create(body.get(), world, nullptr);
    ASSERT_NE(puppet, nullptr);
    EXPECT_EQ(bitmap->RefCount, 2);
    EXPECT_EQ(puppet->Body, body.get());
    EXPECT_EQ(puppet->World, world);
    ASSERT_EQ(puppet->MaterialCount, 2);
    EXPECT_EQ(puppet->Materials[0].HasBitmap, 0);
    EXPECT_EQ(puppet->Materials[0].Red, 200.0f);
    EXPECT_EQ(puppet->Materials[1].Red, 150.0f);
    EXPECT_EQ(puppet->Materials[1].Green, 100.0f);
    EXPECT_EQ(puppet->Materials[1].Blue, 50.0f);
    EXPECT_EQ(puppet->Materials[1].HasBitmap, 1);
    EXPECT_EQ(puppet->Materials[1].Bitmap, bitmap);
    EXPECT_EQ(puppet->Light.Enabled, 1);
    EXPECT_EQ(puppet->Light.World, world);
    EXPECT_EQ(puppet->Light.LightingOn, 1);
    EXPECT_EQ(puppet->Light.LightCount, 8);
    // The smoothed colours start equal to the plain ones, so a puppet drawn before any light has
    // been sampled already has a dim, even light instead of black.
    for (const float* colour :
         {puppet->Light.Ambient, puppet->Light.Sun, puppet->Light.SmoothAmbient, puppet->Light.SmoothSun}) {
        EXPECT_EQ(colour[0], 0.15f);
        EXPECT_EQ(colour[1], 0.15f);
        EXPECT_EQ(colour[2], 0.15f);
        EXPECT_EQ(colour[3], 1.0f);
    }
    EXPECT_EQ(puppet->Light.SunDirection.Y, 1.0f);
    EXPECT_EQ(puppet->ShadowEnabled, 0);
    EXPECT_EQ(puppet->ShadowBitmap, nullptr);
    EXPECT_EQ(puppet->ShadowBone, -1);
    EXPECT_EQ(puppet->Alpha, 255.0f);
    EXPECT_EQ(puppet->RenderFlags, 0);
    ASSERT_NE(puppet->Geometry, nullptr);
    EXPECT_EQ(puppet->BoneMap, nullptr);

    // The world here is only an address: with sampling off it is not read.
    puppet->Light.Enabled = 0;
    // The puppet's world is the made-up address from above, so this call would crash if it looked
    // at the world before looking at Enabled.
    kvPuppet_SampleLight(puppet);
    EXPECT_EQ(puppet->Light.SmoothAmbient[0], 0.15f) << "the creation colours stay";

    kvBitmap* shadow = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    // The puppet takes a reference of its own, and the test keeps the one from creation; that is
    // why the bitmap can still be read after the puppet is gone and has to be destroyed
    // separately.
    kvPuppet_SetShadow(puppet, 1, 20.0f, shadow, 1);
    EXPECT_EQ(shadow->RefCount, 2);
    kvPuppet_Destroy(&puppet);
    EXPECT_EQ(puppet, nullptr);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(shadow->RefCount, 1);
    kvBitmap_Destroy(&shadow);
    kvPuppet_Destroy(&puppet);  // a cleared pointer is ignored
}

TEST(PuppetCreate, WithoutABodyIsError102) {
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvPuppet_Create(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(errors.Count(), 1);
}

// The count shows who holds a bitmap: 1 is the test alone, 2 is the test and the puppet. Setting
// the same bitmap twice must stay at 2 while the radius and bone still change. A different bitmap
// moves the puppet's reference from one to the other, even when the shadow is being switched off,
// and null just lets go.
TEST(PuppetShadowSettings, SettingTheSameBitmapAgainKeepsItsReference) {
    MemoryBody body({"root"}, 1, 1);
    PuppetPtr puppet = MakePuppet(body.get());
    kvBitmap* a = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* b = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvPuppet_SetShadow(puppet.get(), 1, 10.0f, a, -1);
    kvPuppet_SetShadow(puppet.get(), 1, 12.0f, a, 2);
    EXPECT_EQ(a->RefCount, 2);
    EXPECT_EQ(puppet->ShadowRadius, 12.0f);
    EXPECT_EQ(puppet->ShadowBone, 2);
    kvPuppet_SetShadow(puppet.get(), 0, 5.0f, b, -1);
    EXPECT_EQ(a->RefCount, 1);
    EXPECT_EQ(b->RefCount, 2);
    kvPuppet_SetShadow(puppet.get(), 0, 5.0f, nullptr, -1);
    EXPECT_EQ(b->RefCount, 1);
    EXPECT_EQ(puppet->ShadowBitmap, nullptr);
    kvBitmap_Destroy(&a);
    kvBitmap_Destroy(&b);
}

// A material's bitmap is held by the puppet and also entered in the engine's bitmap list, so
// changing it has to undo both for the old one and do both for the new one.
TEST(PuppetMaterial, ANewBitmapJoinsTheEngineAndTheOldOneLeaves) {
    testsupport::TestEngine engine;
    ASSERT_TRUE(engine.ok());
    MemoryBody body({"root"}, 2, 1);
    PuppetPtr puppet = MakePuppet(body.get());
    kvBitmap* first = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* second = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);

    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, first, 10, 20, 30, engine.get()));
    EXPECT_TRUE(BitmapList_Has(engine->Bitmaps, first));
    // The exact count depends on what the engine's list holds besides the puppet, so it is
    // remembered rather than spelled out. What matters is that setting the same bitmap again
    // leaves it where it was.
    const std::int32_t held = first->RefCount;
    EXPECT_GE(held, 2);
    EXPECT_EQ(puppet->Materials[1].Bitmap, first);
    EXPECT_EQ(puppet->Materials[1].HasBitmap, 1);
    EXPECT_EQ(puppet->Materials[1].Red, 10.0f);
    EXPECT_EQ(puppet->Materials[1].Blue, 30.0f);

    // The same bitmap again changes the colour only.
    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, first, 40, 50, 60, engine.get()));
    EXPECT_EQ(first->RefCount, held);
    EXPECT_EQ(puppet->Materials[1].Green, 50.0f);

    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, second, 1, 2, 3, engine.get()));
    EXPECT_FALSE(BitmapList_Has(engine->Bitmaps, first));
    EXPECT_TRUE(BitmapList_Has(engine->Bitmaps, second));
    // Back to the test's own reference, so both the puppet and the engine have let go.
    EXPECT_EQ(first->RefCount, 1);

    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, nullptr, 1, 2, 3, engine.get()));
    EXPECT_FALSE(BitmapList_Has(engine->Bitmaps, second));
    EXPECT_EQ(second->RefCount, 1);
    EXPECT_EQ(puppet->Materials[1].HasBitmap, 0);

    // The body has two materials, so 0 and 1 are the valid indices. A refused call must not take a
    // reference, which the count after the two calls shows.
    EXPECT_FALSE(kvPuppet_SetMaterial(puppet.get(), 2, first, 1, 2, 3, engine.get())) << "past the materials";
    EXPECT_FALSE(kvPuppet_SetMaterial(puppet.get(), -1, first, 1, 2, 3, engine.get()));
    EXPECT_EQ(first->RefCount, 1);
    kvBitmap_Destroy(&first);
    kvBitmap_Destroy(&second);
}

// The material is changed before the engine is asked, so a failing add leaves the new bitmap and
// colour in place along with the puppet's reference. The false result reports the engine's part
// alone; the reference is still given back when the puppet goes, as the count falling from 2 to 1
// shows.
TEST(PuppetMaterial, AFailedAddIsLoggedAndReportedButTheMaterialKeepsTheNewValues) {
    kvEngine bare{};  // no bitmap list: every add fails
    MemoryBody body({"root"}, 1, 1);
    PuppetPtr puppet = MakePuppet(body.get());
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvPuppet_SetMaterial(puppet.get(), 0, bitmap, 7, 8, 9, &bare));
    EXPECT_TRUE(errors.Has("Puppet_SetMaterial : World_AddBitmap"));
    EXPECT_EQ(puppet->Materials[0].Bitmap, bitmap);
    EXPECT_EQ(puppet->Materials[0].Red, 7.0f);
    EXPECT_EQ(bitmap->RefCount, 2);
    puppet.reset();
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
}

// Switching lighting off overwrites the colours: ambient becomes 1 in every channel and the sun 0
// with a fourth component of 1, so a material is drawn in its plain colour. The direction goes
// back to straight up as well. The light count is stored either way.
TEST(PuppetLighting, OffDrawsFullBrightAndOnKeepsTheColours) {
    MemoryBody body({"root"}, 1, 1);
    PuppetPtr puppet = MakePuppet(body.get());
    kvPuppet_SetLightingOptions(puppet.get(), 1, 3);
    EXPECT_EQ(puppet->Light.LightCount, 3);
    EXPECT_EQ(puppet->Light.SmoothAmbient[0], 0.15f);
    puppet->Light.SunDirection = {0.6f, 0.8f, 0.0f};
    kvPuppet_SetLightingOptions(puppet.get(), 0, 5);
    EXPECT_EQ(puppet->Light.LightingOn, 0);
    EXPECT_EQ(puppet->Light.LightCount, 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(puppet->Light.Ambient[i], 1.0f);
        EXPECT_EQ(puppet->Light.SmoothAmbient[i], 1.0f);
        EXPECT_EQ(puppet->Light.Sun[i], i == 3 ? 1.0f : 0.0f);
        EXPECT_EQ(puppet->Light.SmoothSun[i], i == 3 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(puppet->Light.SunDirection.X, 0.0f);
    EXPECT_EQ(puppet->Light.SunDirection.Y, 1.0f);
    EXPECT_EQ(puppet->Light.SunDirection.Z, 0.0f);
}

// --- Bone mapping ------------------------------------------------------------------

TEST(PuppetBoneMap, MapsByNameIntoThePuppetAndLeavesOtherPuppetsOfTheBodyAlone) {
    MemoryBody body({"root", "arm", "leg"}, 1, 1);
    MemoryBody other({"leg", "arm"}, 1, 1);
    PuppetPtr mapped = MakePuppet(body.get());
    PuppetPtr plain = MakePuppet(body.get());
    PuppetPtr target = MakePuppet(other.get());

    kvPuppet_SetBoneMapping(mapped.get(), target.get());
    ASSERT_NE(mapped->BoneMap, nullptr);
    ASSERT_EQ(mapped->BoneMapCount, 3);
    EXPECT_EQ(mapped->BoneMap[0], 0) << "a name the other body lacks maps to 0";
    EXPECT_EQ(mapped->BoneMap[1], 1);
    EXPECT_EQ(mapped->BoneMap[2], 0);
    // The map is kept in the puppet and not in the shared body; otherwise this second puppet of
    // the same body would have been given one too.
    EXPECT_EQ(plain->BoneMap, nullptr);
    EXPECT_EQ(plain->BoneMapCount, 0);

    kvPuppet_SetBoneMapping(target.get(), mapped.get());
    ASSERT_EQ(target->BoneMapCount, 2);
    EXPECT_EQ(target->BoneMap[0], 2);
    EXPECT_EQ(target->BoneMap[1], 1);

    // A null target removes the map together with its count, so no stale length stays behind.
    kvPuppet_SetBoneMapping(mapped.get(), nullptr);
    EXPECT_EQ(mapped->BoneMap, nullptr);
    EXPECT_EQ(mapped->BoneMapCount, 0);
}


// --- Drawing through a driver's words ------------------------------------------------

// What the mesh, billboard and user-polygon words were given, for one test at a time.
struct DrawRecord {
    // The maps are keyed by mesh and slot number and keep the latest value, so after several draws
    // they show the last one, while the vectors and counters add up until a test clears them. A
    // test can set duringRender to act at the moment the driver is inside a mesh draw.
    int created = 0, destroyed = 0, allocs = 0, renders = 0;
    bool refuseAlloc = false;
    std::vector<kvMeshVertex> vertices;
    std::map<std::pair<void*, int>, SkinnedMeshPart> parts;
    std::map<std::pair<void*, int>, std::vector<float>> bones;
    std::vector<SkinnedMeshDraw> draws;
    std::function<void()> duringRender;
    struct Poly {
        std::vector<DRV_PolyVertex> vertices;
        DRV_THandle* texture;
        std::uint32_t flags;
    };
    std::vector<Poly> polyEx, userPolys;
};
// The driver's words are plain function pointers with no room for a context, so the fakes find the
// record here. They use it unchecked: it must be set before the first word is called and must last
// until the final mesh is destroyed.
DrawRecord* g_draw = nullptr;

// Exists to give each mesh an address of its own, which serves as the key in the record's maps.
struct FakeMesh {
    int id;
};

// The expected kind is checked inside the fake, so a wrong request fails whichever test happens to
// cause it. A test may also call this itself to put a ready-made mesh into a body.
void* FakeCreate(std::uint32_t kind) {
    EXPECT_EQ(kind, 2u);
    ++g_draw->created;
    return new FakeMesh{g_draw->created};
}
void FakeDestroy(void* mesh) {
    ++g_draw->destroyed;
    delete static_cast<FakeMesh*>(mesh);
}
// Returning 0 makes the mesh fill fail after the mesh has been created, which is the point where
// the half-made mesh has to be destroyed again.
std::int32_t FakeAlloc(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    ++g_draw->allocs;
    return g_draw->refuseAlloc ? 0 : 1;
}
// Copies the vertices, because the record is read after the draw, when the caller's buffer may be
// gone. Each upload replaces the one before.
std::int32_t FakeSetVertices(void*, std::int32_t count, const void* vertices) {
    const auto* v = static_cast<const kvMeshVertex*>(vertices);
    g_draw->vertices.assign(v, v + count);
    return 1;
}
std::int32_t FakeSetIndices(void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t, const void*,
                            const void*) {
    return 1;
}
// The matrices arrive as one run of floats, 16 for each bone. With first = 2 and count = 2, floats
// 0 to 15 go to slot 2 and floats 16 to 31 to slot 3. Slots that are not sent stay absent from the
// map, which is how a test sees that one was skipped.
void FakeSetBones(void* mesh, std::int32_t first, std::int32_t count, const void* bones) {
    const auto* m = static_cast<const float*>(bones);
    for (std::int32_t i = 0; i < count; ++i)
        g_draw->bones[{mesh, first + i}] = std::vector<float>(m + 16 * i, m + 16 * (i + 1));
}
void FakeSetParts(void* mesh, std::int32_t first, std::int32_t count, const void* parts) {
    const auto* p = static_cast<const SkinnedMeshPart*>(parts);
    for (std::int32_t i = 0; i < count; ++i) g_draw->parts[{mesh, first + i}] = p[i];
}
// The draw is recorded before the hook runs, so a hook that looks at the record already finds the
// current draw in it.
std::int32_t FakeRender(void*, const void* draw) {
    ++g_draw->renders;
    g_draw->draws.push_back(*static_cast<const SkinnedMeshDraw*>(draw));
    if (g_draw->duringRender) g_draw->duringRender();
    return 1;
}
// Receives polygons drawn at once, as the billboard level is; the sorted ones come in through the
// other polygon word and are kept in a separate list.
std::int32_t FakePolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void*,
                        std::uint32_t flags) {
    const auto* v = static_cast<const DRV_PolyVertex*>(vertices);
    g_draw->polyEx.push_back({std::vector<DRV_PolyVertex>(v, v + count), texture, flags});
    return 1;
}
std::int32_t FakeUserPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void*,
                          std::uint32_t flags) {
    const auto* v = static_cast<const DRV_PolyVertex*>(vertices);
    g_draw->userPolys.push_back({std::vector<DRV_PolyVertex>(v, v + count), texture, flags});
    return 1;
}

// Two bones, "root" on the pose's root and "arm" on it, two materials (the first with a
// bitmap on the driver) and one level: a quad whose left edge hangs on bone 0 and right
// edge on bone 1, face 0 of material 0, face 1 of material 1, one translucent face.
class PuppetDraw : public DetailScale {
protected:
    // The record and the driver's words are put in place before anything can call them. The
    // user-polygon part of the engine is started here too, since shadows and translucent faces are
    // read back through its sorted list.
    void SetUp() override {
        ASSERT_TRUE(client_.ok());
        ASSERT_TRUE(engine_.ok());
        g_draw = &record_;
        driver_.MaxBones = 20;
        driver_.SkinnedMesh_Create = FakeCreate;
        driver_.SkinnedMesh_Destroy = FakeDestroy;
        driver_.SkinnedMesh_Alloc = FakeAlloc;
        driver_.SkinnedMesh_SetVertices = FakeSetVertices;
        driver_.SkinnedMesh_SetIndices = FakeSetIndices;
        driver_.SkinnedMesh_SetBones = FakeSetBones;
        driver_.SkinnedMesh_SetParts = FakeSetParts;
        driver_.SkinnedMesh_Render = FakeRender;
        driver_.RenderPolyEx = FakePolyEx;
        driver_.RenderUserPoly = FakeUserPoly;
        ASSERT_EQ(User_EngineInit(engine_.get()), 1);

        bitmap_ = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(bitmap_, nullptr);
        // Attached to the driver so that the bitmap has a texture handle; the tests compare that
        // handle with the one sent in parts and polygons.
        ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap_, &driver_, 0));
        body_->Materials[0].Bitmap = bitmap_;
        // The body now holds the bitmap as well as the fixture. Each drops its own reference
        // later, the fixture in TearDown and the body in its destructor, so without this line the
        // bitmap would be released once too often.
        kvBitmap_CreateRef(bitmap_);
        AddQuadLevel(0);

        const kvRect view{0, 799, 0, 599};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        // The camera stands 200 in front of joint 0: the root is placed at x = 100 and the root
        // joint is attached 10 further along x, which gives (110, 0, 0). The arm is attached 5
        // above it, at (110, 5, 0).
        LookFrom(200);

        pose_ = kvPose_Create();
        ASSERT_NE(pose_, nullptr);
        kvTransform attach;
        kvTransform_SetIdentity(&attach);
        attach.Translation = {10, 0, 0};
        ASSERT_TRUE(kvPose_AddJoint(pose_, -1, "root", &attach, nullptr));
        attach.Translation = {0, 5, 0};
        ASSERT_TRUE(kvPose_AddJoint(pose_, 0, "arm", &attach, nullptr));
        PlaceRoot({100, 0, 0});
    }
    // Meshes go first, while the record is still set for the fake to count in. The cache is closed
    // before the member folders are removed, and the base class is called last because this
    // override replaces its reset of the detail scale.
    void TearDown() override {
        for (kvBodyLevel& level : body_->Levels)
            if (level.Mesh) FakeDestroy(level.Mesh);
        kvPose_Destroy(&pose_);
        Ram_FreeAndNull(&camera_);
        kvBitmap_Destroy(&bitmap_);
        User_EngineShutdown(engine_.get());
        kvMeshCache_Free();
        g_draw = nullptr;
        DetailScale::TearDown();
    }

    // Fills one level slot with a quad; it does not raise LevelCount, so a caller that adds a
    // second level does that itself. Call it once for each slot: the arrays are simply assigned,
    // and a second call would lose the first ones.
    void AddQuadLevel(int index) {
        kvBodyLevel& level = body_->Levels[index];
        level.VertexCount = 4;
        level.Vertices = static_cast<kvBodyVertex*>(Ram_AllocClear(4 * sizeof(kvBodyVertex)));
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            level.Vertices[i] = {corners[i][0], corners[i][1], 0, float(i), 0, 0, std::int16_t(i == 0 || i == 3 ? 0 : 1)};
        level.NormalCount = 1;
        level.Normals = static_cast<kvBodyNormal*>(Ram_AllocClear(sizeof(kvBodyNormal)));
        level.Normals[0] = {0, 0, 1, 0};
        level.FaceCount = 2;
        level.Faces = static_cast<kvBodyFace*>(Ram_AllocClear(2 * sizeof(kvBodyFace)));
        level.Faces[0] = {{0, 1, 2}, {0, 0, 0}, 0, 0};
        level.Faces[1] = {{0, 2, 3}, {0, 0, 0}, 1, 0};
        level.AlphaFaceCount = 1;
        level.AlphaFaces = static_cast<kvBodyFace*>(Ram_AllocClear(sizeof(kvBodyFace)));
        level.AlphaFaces[0] = {{1, 2, 3}, {0, 0, 0}, 0, 2};
    }

    // The camera is not turned, so it looks along -z and z is its distance in front of a puppet at
    // z = 0. The default x is that of joint 0 at scale 1; a test that scales the pose has to pass
    // the moved x to keep the joint straight ahead.
    void LookFrom(float z, float x = 110) {
        kvTransform t;
        kvTransform_SetIdentity(&t);
        t.Translation = {x, 0, z};
        kvCamera_SetTransform(camera_, &t);
    }
    // Places the pose's root in the world; the joints follow through their attachments, so joint 0
    // ends up 10 to the right of the given point at scale 1.
    void PlaceRoot(kvVector3 at) {
        kvTransform root;
        kvTransform_SetIdentity(&root);
        root.Translation = at;
        kvPose_Clear(pose_, &root);
    }
    // There is no world here or in the render call below, so the light is not sampled and the
    // draws carry the creation colour of 0.15.
    PuppetPtr Puppet() { return PuppetPtr(kvPuppet_Create(body_.get(), nullptr, engine_.get())); }
    bool Render(kvPuppet* puppet) { return kvPuppet_Render(puppet, pose_, engine_.get(), nullptr, camera_); }
    kvTransform Joint(int index) {
        kvTransform t;
        kvPose_GetJointTransform(pose_, index, &t);
        return t;
    }
    // The expected bone matrix: three rows of scaled axes and then the translation, 16 floats in
    // all. The translation is not multiplied, because the pose has already applied its scale to
    // the joint's position. The tests compare for exact equality, so the scale must be applied to
    // each element just as it is here.
    static std::vector<float> MatrixOf(const kvTransform& t, float s) {
        return {t.AX * s, t.BX * s, t.CX * s, 0, t.AY * s, t.BY * s, t.CY * s, 0,
                t.AZ * s, t.BZ * s, t.CZ * s, 0, t.Translation.X, t.Translation.Y, t.Translation.Z, 1};
    }

    // The mesh cache opens in the base folder and its compaction moves files in the
    // working folder: both are the test's own, so no run reads another's cache.
    testfiles::LogFolder folder_;
    testfiles::ClientFolder client_{folder_.path()};
    DrawRecord record_;
    testsupport::RecordingDriver driver_;
    // The members from here on lean on the ones above: the engine takes the driver's address, and
    // the body is destroyed before both, so its bitmap reference is dropped while they still
    // exist.
    testsupport::TestEngine engine_{&driver_};
    MemoryBody body_{{"root", "arm"}, 2, 1};
    kvBitmap* bitmap_ = nullptr;
    kvCamera* camera_ = nullptr;
    kvPose* pose_ = nullptr;
};

// Follows the first draw of a body from nothing: the mesh is created and filled, its parts and
// bone matrices are sent, and then it is rendered. A second draw sends parts and bones again but
// must neither create nor fill another mesh.
TEST_F(PuppetDraw, AMeshLevelUploadsPartsAndBoneMatricesAndKeepsItsArraysWithoutTheCache) {
    PuppetPtr puppet = Puppet();
    ASSERT_NE(puppet, nullptr);
    ASSERT_TRUE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 1);
    EXPECT_EQ(record_.renders, 1);
    const kvBodyLevel& level = body_->Levels[0];
    ASSERT_NE(level.Mesh, nullptr);
    EXPECT_EQ(body_->MeshEngine, engine_.get());
    // Two materials with two bones each give the list {0, 1, 0, 1}. Material 1 therefore begins at
    // entry 2, and slot 3 = 1 x 2 + 1 holds the arm.
    ASSERT_EQ(level.PaletteCount, 4) << "bones x materials";
    ASSERT_NE(level.Palette, nullptr);
    EXPECT_EQ(level.Palette[0], 0);
    EXPECT_EQ(level.Palette[1], 1);
    EXPECT_EQ(level.Palette[2], 0);
    // No level file was written (the body has no cache key), so the geometry must stay for
    // a rebuild after a lost device.
    EXPECT_NE(level.Vertices, nullptr);
    EXPECT_NE(level.Faces, nullptr);
    EXPECT_NE(level.AlphaFaces, nullptr);

    const SkinnedMeshPart& first = record_.parts.at({level.Mesh, 0});
    EXPECT_EQ(first.firstTexture, kvBitmap_GetTHandle(bitmap_));
    EXPECT_EQ(first.secondTexture, nullptr);
    // Material colours are stored from 0 to 255 and sent from 0 to 1; the fourth value is the
    // puppet's alpha treated the same way, 255 giving 1.
    EXPECT_FLOAT_EQ(first.colour[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(first.colour[1], 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(first.colour[2], 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(first.colour[3], 1.0f);
    const SkinnedMeshPart& second = record_.parts.at({level.Mesh, 1});
    EXPECT_EQ(second.firstTexture, nullptr);
    EXPECT_FLOAT_EQ(second.colour[0], 150.0f / 255.0f);

    // Slot j x 2 + k holds the bone of palette entry k of material j.
    EXPECT_EQ(record_.bones.at({level.Mesh, 0}), MatrixOf(Joint(0), 1));
    EXPECT_EQ(record_.bones.at({level.Mesh, 1}), MatrixOf(Joint(1), 1));
    EXPECT_EQ(record_.bones.at({level.Mesh, 3}), MatrixOf(Joint(1), 1));
    EXPECT_FLOAT_EQ(Joint(1).Translation.X, 110);
    EXPECT_FLOAT_EQ(Joint(1).Translation.Y, 5);

    ASSERT_EQ(record_.draws.size(), 1u);
    const SkinnedMeshDraw& draw = record_.draws[0];
    EXPECT_EQ(draw.flags, 0x100u);
    EXPECT_FLOAT_EQ(draw.ambient[0], 0.15f);
    EXPECT_FLOAT_EQ(draw.sun[3], 1.0f);
    EXPECT_FLOAT_EQ(draw.lightDirection[1], 1.0f);

    // The mesh is made once; the next draw only updates it.
    ASSERT_TRUE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 1);
    EXPECT_EQ(record_.allocs, 1);
    EXPECT_EQ(record_.renders, 2);
}

// Joint 0 moves to 100 + 2 x 10 = 120 when the pose is scaled by 2, so the camera is moved along
// with it. At 200 in front, with the switch at 300, both levels are drawn, and each has a mesh of
// its own whose bone slots must show the same scaled joints.
TEST_F(PuppetDraw, ThePoseScaleScalesTheBoneMatricesAndTheFlagsFollowAlphaAndRenderFlags) {
    const kvVector3 two{2, 2, 2};
    kvPose_SetScale(pose_, &two);
    PuppetPtr puppet = Puppet();
    puppet->RenderFlags = 0x20;
    // Between the two levels' distances: level 0 drawn at 255 and level 1 fading in.
    body_->LevelCount = 2;
    AddQuadLevel(1);
    puppet->LodDistances[0] = 300;
    LookFrom(200, 120);  // 200 from joint 0 at (120, 0, 0)
    ASSERT_TRUE(Render(puppet.get()));
    ASSERT_EQ(record_.draws.size(), 2u);
    EXPECT_EQ(record_.draws[0].flags, 0x24u);
    EXPECT_EQ(record_.draws[1].flags, 0x24u | 9u) << "the fading level blends";
    EXPECT_FLOAT_EQ(Joint(0).Translation.X, 120) << "the attachment scaled";
    EXPECT_EQ(record_.bones.at({body_->Levels[0].Mesh, 0}), MatrixOf(Joint(0), 2));
    EXPECT_EQ(record_.bones.at({body_->Levels[1].Mesh, 1}), MatrixOf(Joint(1), 2));
}

// A mesh made earlier (from a level file, say) comes with its palette in the body; an
// entry of 0xFFFF ends a material's list and one past the palette count stands for bone 0.
TEST_F(PuppetDraw, ThePalettesEndMarkAndOutOfRangeEntries) {
    // The mesh and palette are put in by hand so that the draw finds them ready. The palette comes
    // from the engine's allocator because the body's destructor frees it there.
    kvBodyLevel& level = body_->Levels[0];
    level.Mesh = FakeCreate(2);
    level.PaletteCount = 4;
    level.Palette = static_cast<std::uint16_t*>(Ram_Alloc(4 * sizeof(std::uint16_t)));
    // With two materials each gets two entries. Material 0 has {1, end}, so slot 0 takes joint 1
    // and slot 1 is never sent. Material 1 has {7, 0}: 7 is not below the palette count of 4, so
    // slot 2 falls back to joint 0, the same joint that slot 3 names directly.
    const std::uint16_t palette[4] = {1, 0xFFFF, 7, 0};
    std::memcpy(level.Palette, palette, sizeof palette);
    PuppetPtr puppet = Puppet();
    ASSERT_TRUE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 1) << "no second mesh";
    EXPECT_EQ(record_.allocs, 0) << "nothing asked of the cache";
    EXPECT_EQ(record_.bones.at({level.Mesh, 0}), MatrixOf(Joint(1), 1));
    EXPECT_EQ(record_.bones.count({level.Mesh, 1}), 0u) << "the end mark sets no bone";
    EXPECT_EQ(record_.bones.at({level.Mesh, 2}), MatrixOf(Joint(0), 1));
    EXPECT_EQ(record_.bones.at({level.Mesh, 3}), MatrixOf(Joint(0), 1));
    EXPECT_EQ(record_.renders, 1);
}

// Both puppets draw with the one mesh kept in the body, so the bone slots must be sent afresh for
// each draw. The swapped name order sends root to joint 1 and arm to joint 0 for the mapped
// puppet; the plain one drawn next has to overwrite both slots with the straight order.
TEST_F(PuppetDraw, TheBoneMapOfOnePuppetDoesNotReachAnotherOfTheSameBody) {
    MemoryBody swapped({"arm", "root"}, 1, 1);
    PuppetPtr target = PuppetPtr(kvPuppet_Create(swapped.get(), nullptr, nullptr));
    PuppetPtr mapped = Puppet();
    PuppetPtr plain = Puppet();
    kvPuppet_SetBoneMapping(mapped.get(), target.get());

    void* mesh = nullptr;
    ASSERT_TRUE(Render(mapped.get()));
    mesh = body_->Levels[0].Mesh;
    EXPECT_EQ(record_.bones.at({mesh, 0}), MatrixOf(Joint(1), 1)) << "root maps to joint 1";
    EXPECT_EQ(record_.bones.at({mesh, 1}), MatrixOf(Joint(0), 1));
    ASSERT_TRUE(Render(plain.get()));
    EXPECT_EQ(record_.bones.at({mesh, 0}), MatrixOf(Joint(0), 1));
    EXPECT_EQ(record_.bones.at({mesh, 1}), MatrixOf(Joint(1), 1));
}

// A refused fill must not leave a mesh pointer in the level, because the next draw would take it
// as finished and render an empty mesh. With the pointer back at null the next draw starts over,
// which is why two meshes are created in the end.
TEST_F(PuppetDraw, AFailedMeshFillDestroysTheMeshReportsFalseAndIsTriedAgain) {
    PuppetPtr puppet = Puppet();
    record_.refuseAlloc = true;
    EXPECT_FALSE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 1);
    EXPECT_EQ(record_.destroyed, 1);
    EXPECT_EQ(body_->Levels[0].Mesh, nullptr);
    EXPECT_EQ(record_.renders, 0);
    record_.refuseAlloc = false;
    EXPECT_TRUE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 2);
    EXPECT_NE(body_->Levels[0].Mesh, nullptr);
    EXPECT_EQ(record_.renders, 1);
}

TEST_F(PuppetDraw, WithTheLevelFileInTheCacheTheLevelsArraysAreFreed) {
    testfiles::LogFolder folder;
    testfiles::ClientFolder client(folder.path());
    ASSERT_TRUE(client.ok());
    // The key is what lets the level be written to the cache; without one the body keeps its
    // arrays. Its value does not matter here, since the cache starts out in an empty folder of
    // this test's own.
    body_->HasKey = 1;
    body_->Key = {0x11, 0x22, 0x33, 0x44};
    PuppetPtr puppet = Puppet();
    ASSERT_TRUE(Render(puppet.get()));
    ASSERT_TRUE(kvMeshCache_IsOpen());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "models.tmp")) << "the cache is this test's own";
    EXPECT_TRUE(kvMeshCache_HasLevel(body_.get(), 0));
    const kvBodyLevel& level = body_->Levels[0];
    EXPECT_NE(level.Mesh, nullptr);
    // Once the level file exists the geometry can be read back from it, so the arrays in memory
    // are given up.
    EXPECT_EQ(level.Vertices, nullptr);
    EXPECT_EQ(level.Normals, nullptr);
    EXPECT_EQ(level.Faces, nullptr);
    EXPECT_EQ(level.AlphaFaces, nullptr);
    EXPECT_EQ(level.FaceCount, 2) << "the counts stay for the level file's check";

    // A lost device: the mesh goes, and the next draw reads the level file back.
    FakeDestroy(body_->Levels[0].Mesh);
    // Cleared by hand because the fake destroy knows nothing of the level. With the arrays gone as
    // well, the level file is the one source left, so a mesh after the next draw proves that it
    // was read.
    body_->Levels[0].Mesh = nullptr;
    ASSERT_TRUE(Render(puppet.get()));
    EXPECT_NE(body_->Levels[0].Mesh, nullptr);
    EXPECT_EQ(record_.renders, 2);
    // Closed here because the local folder goes away when the test ends, which is before the
    // fixture's own TearDown.
    kvMeshCache_Free();
}

// An installation whose cache file cannot be opened (a folder in its way: permissions do not
// stop root, who runs the tests): an actor read from its file still draws its own geometry,
// keeps the arrays a rebuild after a lost device needs, draws again after one, and lets go
// of every mesh with its definition.
TEST_F(PuppetDraw, WithoutACacheAnActorFromItsFileDrawsRebuildsAndFreesEverything) {
    testfiles::LogFolder folder;
    testfiles::ClientFolder client(folder.path());
    ASSERT_TRUE(client.ok());
    // A directory with the cache file's name makes opening that file fail even for a user whom
    // file permissions would not stop.
    std::filesystem::create_directory(folder / "models.tmp");
    const std::string bytes = actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody()));
    actorfiles::Reader reader(bytes);
    kvActor_Def* def = kvActor_DefCreateFromFile(reader.get(), 1);
    ASSERT_NE(def, nullptr);
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvActor* actor = kvActor_Create(def);
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(kvActor_RenderPrep(actor, world));
    const kvBodyLevel& level = def->Body->Levels[0];
    ASSERT_NE(level.Vertices, nullptr) << "nothing cached to skip";

    // The welded corners of the square: the file's four vertices, on their bones.
    auto expectTheSquare = [this](const char* when) {
        // An ASSERT inside the lambda ends the lambda and not the test. It keeps the loop from
        // passing on an empty list when no vertices were uploaded.
        ASSERT_EQ(record_.vertices.size(), 4u) << when;
        for (const kvMeshVertex& v : record_.vertices) {
            EXPECT_TRUE(v.X == -1.0f || v.X == 1.0f) << when;
            EXPECT_TRUE(v.Y == -1.0f || v.Y == 0.0f) << when;
            EXPECT_FLOAT_EQ(v.NZ, 1.0f) << when;
        }
    };
    ASSERT_TRUE(kvActor_Render(actor, engine_.get(), world, camera_));
    EXPECT_FALSE(kvMeshCache_IsOpen());
    EXPECT_EQ(record_.renders, 1);
    EXPECT_EQ(record_.allocs, 1);
    expectTheSquare("first draw");
    ASSERT_NE(level.Mesh, nullptr);
    // Two bones and one material give 2 x 1 entries.
    EXPECT_EQ(level.PaletteCount, 2);
    // No level file holds the mesh, so the geometry is what remakes it.
    EXPECT_NE(level.Vertices, nullptr);
    EXPECT_NE(level.Faces, nullptr);

    // A lost device (or a resized window) takes the mesh; the next draw builds it again.
    kvActor_ReleaseDriverMeshes(actor);
    EXPECT_EQ(level.Mesh, nullptr);
    EXPECT_EQ(record_.destroyed, 1);
    // Emptied so that the check after the next draw can pass only on vertices uploaded again, not
    // on those of the first draw.
    record_.vertices.clear();
    ASSERT_TRUE(kvActor_Render(actor, engine_.get(), world, camera_));
    EXPECT_EQ(record_.created, 2);
    EXPECT_EQ(record_.renders, 2);
    expectTheSquare("after the lost device");
    EXPECT_FALSE(kvMeshCache_IsOpen());

    // The actor goes before its definition, which it holds a reference on, and the world goes
    // after both because the puppet keeps a pointer to it. The level reference taken above ends
    // with the definition and must not be read after that.
    kvActor_Destroy(&actor);
    EXPECT_EQ(actor, nullptr);
    EXPECT_TRUE(kvActor_DefDestroy(&def));
    EXPECT_EQ(record_.destroyed, record_.created) << "every mesh went with the body";
    kvWorld_Free(world);
    kvMeshCache_Free();
}

// Lets a unique_ptr own the world, so a setup that stops halfway still frees it.
struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};

// The draw fixture standing in a world of one tree: the floor y = 0, solid below (root
// node 0), or a slope x + y = 0, solid below (root node 1).
class PuppetShadow : public PuppetDraw {
protected:
    // Builds the smallest tree a ray can be sent through: each node has one plane, an empty leaf
    // in front and a solid leaf behind. The two nodes are separate trees, and the model's root
    // node decides which one is used.
    void SetUp() override {
        PuppetDraw::SetUp();
        const float k = std::sqrt(0.5f);
        planes_[0] = {{0, 1, 0}, 0, 1};
        planes_[1] = {{k, k, 0}, 0, 3};
        for (int i = 0; i < 2; ++i) {
            nodes_[i] = {};
            // Negative children name leaves, counted down from -1: -1 is leaf 0, the empty one,
            // and -2 is leaf 1, the solid one. Children[0] is the side the plane's normal points
            // to, so the space above the floor is empty.
            nodes_[i].Children[0] = -1;
            nodes_[i].Children[1] = -2;
            nodes_[i].PlaneNum = i;
        }
        leafs_[0] = {};
        leafs_[1] = {};
        leafs_[1].Contents = 0x1;
        // A zeroed model starts at node 0, the flat floor; the slope test switches it to 1.
        models_[0] = {};
        bsp_.GFXNodes = nodes_;
        bsp_.NumGFXNodes = 2;
        bsp_.GFXLeafs = leafs_;
        bsp_.NumGFXLeafs = 2;
        bsp_.GFXPlanes = planes_;
        bsp_.NumGFXPlanes = 2;
        bsp_.GFXModels = models_;
        bsp_.NumGFXModels = 1;
        world_.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world_, nullptr);
        // The world gets a pointer to the fixture's own arrays. They are members, so they outlast
        // the world, which TearDown frees explicitly.
        world_->BSPData = &bsp_;

        shadow_ = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(shadow_, nullptr);
        ASSERT_TRUE(kvBitmap_AttachToDriver(shadow_, &driver_, 0));
        puppet_ = Puppet();
        // Bone -1 stands for the pose's root itself and not for joint 0, so the attachment of 10
        // along x does not move the shadow and the blob is centred on x = 0.
        kvPuppet_SetShadow(puppet_.get(), 1, 16, shadow_, -1);
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(camera_, &identity);
    }
    // The puppet goes first because it holds references to the shadow bitmap and the body's
    // bitmap. The base comes last, since it shuts down the engine and the driver record that the
    // bitmaps are attached through.
    void TearDown() override {
        puppet_.reset();
        kvBitmap_Destroy(&shadow_);
        world_.reset();
        PuppetDraw::TearDown();
    }
    // The root (the shadow bone) at height y, the camera depth in front of it.
    std::vector<DrawRecord::Poly> Shadows(float y, float depth) {
        // Rendering only queues the shadow; it reaches the record when the sorted polygons are
        // drawn, so both calls are needed. The list is cleared in between uses so that the result
        // holds this draw's polygons alone. The camera stands at the root's height, so depth is
        // the distance along its view.
        PlaceRoot({0, y, 0});
        kvTransform at;
        kvTransform_SetIdentity(&at);
        at.Translation = {0, y, depth};
        kvCamera_SetTransform(camera_, &at);
        record_.userPolys.clear();
        EXPECT_TRUE(kvPuppet_Render(puppet_.get(), pose_, engine_.get(), world_.get(), camera_));
        EXPECT_EQ(User_RenderSortedPolys(engine_.get(), &driver_, camera_), 1);
        return record_.userPolys;
    }

    GFX_Plane planes_[2];
    GFX_Node nodes_[2];
    GFX_Leaf leafs_[2];
    GFX_Model models_[1];
    KBSP_Data bsp_{};
    std::unique_ptr<kvWorld, WorldDeleter> world_;
    kvBitmap* shadow_ = nullptr;
    PuppetPtr puppet_;
};

// Two factors make the alpha. Depth gives 500 minus the depth, capped at 255: 244 gives 256 and so
// 255, and 300 gives 200. The drop is measured from 10 above the root and gives (256 - drop) /
// 256, so on the floor it is 246 / 256. In whole numbers the results are 245 and 192. At a height
// of 246 the drop is exactly 256, and a blob of alpha 0 is still queued; at 250 it is 260, and
// none is.
TEST_F(PuppetShadow, DepthAndDropDecideTheBlobsAlpha) {
    struct Case {
        const char* what;
        float height, depth;
        int alpha;  // -1: no shadow
    } const cases[] = {
        {"near, on the floor: drop 10", 0, 200, 255 * 246 / 256},
        {"depth 244 is still full", 0, 244, 255 * 246 / 256},
        {"depth 300 fades to 200", 0, 300, 200 * 246 / 256},
        {"depth 500 casts none", 0, 500, -1},
        {"a drop of 256 casts a clear blob", 246, 100, 0},
        {"a drop above 256 casts none", 250, 100, -1},
        {"600 above the floor the ray does not reach it", 600, 100, -1},
    };
    for (const Case& c : cases) {
        const std::vector<DrawRecord::Poly> polys = Shadows(c.height, c.depth);
        if (c.alpha < 0) {
            EXPECT_TRUE(polys.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(polys.size(), 1u) << c.what;
        const DrawRecord::Poly& blob = polys[0];
        EXPECT_EQ(blob.texture, kvBitmap_GetTHandle(shadow_)) << c.what;
        EXPECT_EQ(blob.flags & 1u, 1u) << c.what;
        ASSERT_EQ(blob.vertices.size(), 4u) << c.what;
        // Camera space: the camera sits at (0, height, depth) unturned.
        const float corners[4][2] = {{16, -16}, {-16, -16}, {-16, 16}, {16, 16}};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const DRV_PolyVertex& v = blob.vertices[std::size_t(i)];
            EXPECT_NEAR(v.X, corners[i][0], 1e-3) << c.what << " corner " << i;
            // In the world the blob lies at y = 1, one unit above the floor, which keeps it from
            // fighting with the floor for the same depth. Taking the camera's height away gives 1
            // - height.
            EXPECT_NEAR(v.Y, 1 - c.height, 1e-3) << c.what << " corner " << i;
            EXPECT_NEAR(v.Z, corners[i][1] - c.depth, 1e-3) << c.what << " corner " << i;
            EXPECT_EQ(v.U, uvs[i][0]);
            EXPECT_EQ(v.V, uvs[i][1]);
            EXPECT_EQ(v.Colour, std::uint32_t(c.alpha) << 24 | 0xFFFFFFu) << c.what << std::hex << " " << v.Colour;
        }
    }
}

// The blob's two edge directions are built from the plane's normal n. On the flat floor n x up
// would be zero, and the corners of the test above amount to A = (1, 0, 0) and B = (0, 0, 1)
// instead. Here the blob tilts with the slope, but it is still lifted by 1 along the world's y and
// not along the normal, as the expected X shows.
TEST_F(PuppetShadow, OnASlopeTheBlobLiesAlongThePlane) {
    models_[0].RootNode = 1;  // x + y = 0: under x = 0 the slope is at y = 0
    const std::vector<DrawRecord::Poly> polys = Shadows(0, 100);
    ASSERT_EQ(polys.size(), 1u);
    const float k = std::sqrt(0.5f);
    // A = n x up = (0, 0, 1), B = A x n = (-k, k, 0), both times the radius 16.
    const kvVector3 a{0, 0, 16}, b{-16 * k, 16 * k, 0};
    const float signs[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const DRV_PolyVertex& v = polys[0].vertices[std::size_t(i)];
        EXPECT_NEAR(v.X, signs[i][0] * a.X + signs[i][1] * b.X, 1e-3) << i;
        EXPECT_NEAR(v.Y, 1 + signs[i][0] * a.Y + signs[i][1] * b.Y, 1e-3) << i;
        EXPECT_NEAR(v.Z, signs[i][0] * a.Z + signs[i][1] * b.Z - 100, 1e-3) << i;
    }
}

// Alpha runs from 0 to 255, so 0.5 is already next to nothing. Two limits are checked: below 1 the
// shadow goes while the mesh is still sent, and below 0.01 the mesh is not sent either. The first
// check makes sure that the empty lists are due to the alpha and not to the scene.
TEST_F(PuppetShadow, AnAlmostInvisiblePuppetDrawsNothingAndCastsNoShadow) {
    ASSERT_EQ(Shadows(0, 200).size(), 1u) << "the shadow shows at full alpha";
    puppet_->Alpha = 0.5f;  // drawn, but below 1: no shadow
    EXPECT_TRUE(Shadows(0, 200).empty());
    const int renders = record_.renders;
    // One render came from the full draw and one from the draw at 0.5, so the puppet was still
    // drawn without its shadow.
    EXPECT_GT(renders, 1);
    puppet_->Alpha = 0.005f;
    EXPECT_TRUE(Shadows(0, 200).empty());
    EXPECT_EQ(record_.renders, renders) << "nothing drawn below 0.01";
    EXPECT_EQ(record_.polyEx.size(), 0u);
}

// While a mesh is being drawn the driver hands translucent faces back in the bones' own space. The
// puppet being drawn has to move them into the world with the same joints and scale as the mesh
// and add them to the sorted list.
TEST_F(PuppetDraw, TranslucentFacesFromTheDriverJoinTheSortedPolygons) {
    PuppetPtr puppet = Puppet();
    LookFrom(200, 0);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    kvCamera_SetTransform(camera_, &identity);  // camera space = world space, the puppet 110 away
    const kvVector3 two{2, 2, 2};
    kvPose_SetScale(pose_, &two);
    DRV_THandle* texture = kvBitmap_GetTHandle(bitmap_);
    auto vertex = [](float x, float y, std::uint8_t bone, std::uint32_t colour) {
        kvMeshVertex v{};
        v.X = x;
        v.Y = y;
        v.Z = -50;
        v.Bone = bone;
        v.Colour = colour;
        v.U = x;
        v.V = y;
        return v;
    };
    const kvMeshVertex face[5] = {vertex(1, 0, 1, 0x80FF4020), vertex(0, 1, 0, 0x80FF4020), vertex(0, 0, 1, 0x80FF4020),
                                  vertex(0, 0, 0, 0), vertex(0, 0, 0, 0)};
    // Queued from inside the render call, because that is when a puppet is current. The three
    // calls leave two polygons: five corners are too many, and a null texture is accepted as a
    // face without a bitmap.
    record_.duringRender = [&] {
        kvPuppet_QueueAlphaFaces(3, face, texture);
        kvPuppet_QueueAlphaFaces(5, face, texture);  // more than four: ignored
        kvPuppet_QueueAlphaFaces(3, face, nullptr);
    };
    ASSERT_TRUE(Render(puppet.get()));
    record_.duringRender = nullptr;
    kvPuppet_QueueAlphaFaces(3, face, texture);  // outside a draw: ignored

    ASSERT_EQ(User_RenderSortedPolys(engine_.get(), &driver_, camera_), 1);
    ASSERT_EQ(record_.userPolys.size(), 2u);
    int textured = 0;
    for (const DrawRecord::Poly& poly : record_.userPolys) {
        ASSERT_EQ(poly.vertices.size(), 3u);
        // Corner 0 sits at (1, 0, -50) on joint 1: doubled and moved to (120, 10, 0) it becomes
        // (122, 10, -100). Corner 1 is one unit up on joint 0, hence (120, 2, -100). Corner 2 is
        // joint 1's own x and y, so its height is 10.
        textured += poly.texture == texture;
        // Joint 1 at (120, 10, 0), joint 0 at (120, 0, 0), both unturned; the pose scale 2.
        EXPECT_FLOAT_EQ(poly.vertices[0].X, 122);
        EXPECT_FLOAT_EQ(poly.vertices[0].Y, 10);
        EXPECT_FLOAT_EQ(poly.vertices[0].Z, -100);
        EXPECT_FLOAT_EQ(poly.vertices[1].X, 120);
        EXPECT_FLOAT_EQ(poly.vertices[1].Y, 2);
        EXPECT_FLOAT_EQ(poly.vertices[2].Y, 10);
        EXPECT_FLOAT_EQ(poly.vertices[0].U, 1);
        EXPECT_EQ(poly.vertices[0].Colour, 0x80FF4020u) << std::hex << poly.vertices[0].Colour;
    }
    EXPECT_EQ(textured, 1) << "the material with that texture gives the bitmap";
}

// When the body has a quad, its last level is drawn as one polygon and gets no mesh. Its corners
// are placed from the joint and the camera's direction, and its colour is worked out here and not
// by the mesh's lighting.
TEST_F(PuppetDraw, AQuadLastLevelIsACameraFacingBillboard) {
    body_->LevelCount = 2;
    kvBodyQuad& quad = body_->Quad;
    // The quad is 20 wide and 40 high with no offset, and its texture runs from u = 0.25 over a
    // width of 0.5.
    quad = {1, {0, 0, 0}, 20, 40, 0.25f, 0, 0.5f, 1, 0, 0x2};
    PuppetPtr puppet = Puppet();
    puppet->LodDistances[0] = 50;
    // With lighting off the ambient is 1 and the sun 0, so the corner colour is just the
    // material's colour and can be computed below.
    kvPuppet_SetLightingOptions(puppet.get(), 0, 8);
    LookFrom(1000);  // joint 0 at (110, 0, 0), 1000 in front

    ASSERT_TRUE(Render(puppet.get()));
    EXPECT_EQ(record_.created, 0) << "no mesh for the billboard level";
    ASSERT_EQ(record_.polyEx.size(), 1u);
    const DrawRecord::Poly& poly = record_.polyEx[0];
    EXPECT_EQ(poly.texture, kvBitmap_GetTHandle(bitmap_));
    EXPECT_EQ(poly.flags, 0x2u | 320u);
    // The quad stands on its joint and does not hang centred on it: x runs from 110 - 10 to 110 +
    // 10 and y from 0 to 40. The u values are 0.25 and 0.25 + 0.5 = 0.75, and v is 0 at the top.
    const float expected[4][5] = {
        {100, 40, 0, 0.25f, 0}, {120, 40, 0, 0.75f, 0}, {120, 0, 0, 0.75f, 1}, {100, 0, 0, 0.25f, 1}};
    ASSERT_EQ(poly.vertices.size(), 4u);
    const Kv::PixelF colour{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f};
    std::uint32_t packed = 0;
    // The expected value goes through the same kind of encoder to a packed 32-bit colour, which
    // keeps the rounding out of the comparison.
    Kv::GetPixelFEncoder(Kv::PixelFormat::BGRA8_SRGB)(&colour, reinterpret_cast<std::uint8_t*>(&packed));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(poly.vertices[i].X, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(poly.vertices[i].Y, expected[i][1], 1e-4) << i;
        EXPECT_NEAR(poly.vertices[i].Z, expected[i][2], 1e-4) << i;
        EXPECT_FLOAT_EQ(poly.vertices[i].U, expected[i][3]) << i;
        EXPECT_FLOAT_EQ(poly.vertices[i].V, expected[i][4]) << i;
        EXPECT_EQ(poly.vertices[i].Colour, packed) << i;
    }
    EXPECT_EQ(packed >> 24, 0xFFu);

    // Seen from the side, scaled, with render flag 0x20 and fading out before 7500.
    record_.polyEx.clear();
    kvTransform side;
    kvTransform_SetRotationY(&side, std::numbers::pi_v<float> / 2);  // looking along -x
    side.Translation = {110 + 7400, 0, 0};
    kvCamera_SetTransform(camera_, &side);
    const kvVector3 half{0.5f, 0.5f, 0.5f};
    kvPose_SetScale(pose_, &half);  // joint 0 now at (105, 0, 0)
    // Halving the scale moves joint 0 to 100 + 10 / 2 = 105, so the camera moves with it to stay
    // 7400 away. That is 100 short of the end, which leaves an alpha of 100 x 255 / 250 = 102.
    side.Translation = {105 + 7400, 0, 0};
    kvCamera_SetTransform(camera_, &side);
    puppet->RenderFlags = 0x20;
    ASSERT_TRUE(Render(puppet.get()));
    ASSERT_EQ(record_.polyEx.size(), 1u);
    const DrawRecord::Poly& faded = record_.polyEx[0];
    // The extra 9 is the same addition that the fading mesh level shows: a level with less than
    // full alpha is blended.
    EXPECT_EQ(faded.flags, 0x2u | 100u | 9u);
    // The quad turned to face +x: its width runs along z, halved by the scale.
    EXPECT_NEAR(faded.vertices[0].X, 105, 1e-3);
    EXPECT_NEAR(std::fabs(faded.vertices[0].Z - faded.vertices[1].Z), 10, 1e-3);
    // The height is halved along with the width: 40 x 0.5 above a joint at y = 0.
    EXPECT_NEAR(faded.vertices[0].Y, 20, 1e-3);
    EXPECT_LT(faded.vertices[0].Colour >> 24, 0xFFu) << "the level's alpha, 102 of 255";
}


// --- On the real device (headless) ---------------------------------------------------

// A one-bone body drawn through the puppet, the mesh cache and the driver's skinned mesh:
// the frame shows the material's colour where the bone's world transform puts the quad.
class PuppetOnDevice : public ::testing::Test {
protected:
    static constexpr int kWidth = 800, kHeight = 600;
    static constexpr std::uint32_t kColour = 0x28C878;  // the material: (40, 200, 120)

    // The driver is started first because the engine is built around it, which is why the engine
    // is an optional filled in here. Each step is an ASSERT, since the later ones use what the
    // earlier ones made.
    void SetUp() override {
        ASSERT_TRUE(client_.ok());
        std::string error;
        driver_ = plain_.Start(&error);  // colours reach the frame as given
        ASSERT_NE(driver_, nullptr) << error;
        engine_.emplace(driver_);
        ASSERT_TRUE(engine_->ok());
        body_->Materials[0] = {nullptr, 40, 200, 120};
        // A square of 20 around the bone, facing +z, wound both ways so either side shows.
        kvBodyLevel& level = body_->Levels[0];
        level.VertexCount = 4;
        level.Vertices = static_cast<kvBodyVertex*>(Ram_AllocClear(4 * sizeof(kvBodyVertex)));
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        for (int i = 0; i < 4; ++i) level.Vertices[i] = {corners[i][0], corners[i][1], 0, 0, 0, 0, 0};
        level.NormalCount = 1;
        level.Normals = static_cast<kvBodyNormal*>(Ram_AllocClear(sizeof(kvBodyNormal)));
        level.Normals[0] = {0, 0, 1, 0};
        level.FaceCount = 4;
        level.Faces = static_cast<kvBodyFace*>(Ram_AllocClear(4 * sizeof(kvBodyFace)));
        level.Faces[0] = {{0, 1, 2}, {0, 0, 0}, 0, 0};
        level.Faces[1] = {{0, 2, 3}, {0, 0, 0}, 0, 0};
        level.Faces[2] = {{0, 2, 1}, {0, 0, 0}, 0, 0};
        level.Faces[3] = {{0, 3, 2}, {0, 0, 0}, 0, 0};

        puppet_ = PuppetPtr(kvPuppet_Create(body_.get(), nullptr, engine_->get()));
        ASSERT_NE(puppet_, nullptr);
        // Twice the ambient times the part colour is the part colour; no sun.
        for (int i = 0; i < 3; ++i) {
            puppet_->Light.SmoothAmbient[i] = 0.5f;
            puppet_->Light.SmoothSun[i] = 0.0f;
        }

        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform eye;
        kvTransform_SetIdentity(&eye);
        eye.Translation = {0, 0, 200};
        kvCamera_SetTransform(camera_, &eye);
        pose_ = kvPose_Create();
        ASSERT_NE(pose_, nullptr);
        // With no attachment the joint sits exactly on the pose's root, so the point given to the
        // drawing helper is also the point where the quad's centre has to appear.
        ASSERT_TRUE(kvPose_AddJoint(pose_, -1, "root", nullptr, nullptr));
    }
    // Runs even when the setup stopped halfway, hence the check of the driver. The mesh must go
    // through the driver before the driver is stopped, and the puppet and the engine are let go
    // before that too.
    void TearDown() override {
        if (driver_ && body_->Levels[0].Mesh) driver_->SkinnedMesh_Destroy(body_->Levels[0].Mesh);
        body_->Levels[0].Mesh = nullptr;
        kvMeshCache_Free();
        puppet_.reset();
        kvPose_Destroy(&pose_);
        Ram_FreeAndNull(&camera_);
        engine_.reset();
        plain_.Stop();
        driver_ = nullptr;
    }

    // One frame with the bone at that place; the pixel where the camera projects it.
    std::vector<std::uint32_t> DrawWithBoneAt(kvVector3 at, int* x, int* y) {
        kvTransform root;
        kvTransform_SetIdentity(&root);
        root.Translation = at;
        kvPose_Clear(pose_, &root);
        kvVector3 screen{};
        kvCamera_TransformAndProject(camera_, &at, &screen);
        *x = int(screen.X);
        *y = int(screen.Y);
        // The fog far behind the quad; the frame clears to its colour.
        EXPECT_EQ(driver_->SetFog(1, 0x102030, 100000.0f, 200000.0f), 1);
        // The order matters: the camera is given to the driver once the scene has begun, the
        // puppet is drawn between the actor calls, and the pixels are read only after the scene
        // has ended.
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        World_SetDriverCamera(driver_, camera_, 0);
        driver_->BeginActors();
        EXPECT_TRUE(kvPuppet_Render(puppet_.get(), pose_, engine_->get(), nullptr, camera_));
        driver_->EndActors();
        EXPECT_EQ(driver_->EndScene(), 1);
        return testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    }
    // Each of the three colour channels may be off by up to 3, which allows for rounding in
    // lighting and output; the top byte is not compared.
    static bool Near(std::uint32_t got, std::uint32_t want) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3) return false;
        return true;
    }
    // The frame is stored row by row, so the pixel is at y x 800 + x, and the top byte is masked
    // off. There is no range check: callers must keep x and y inside the frame.
    static std::uint32_t At(const std::vector<std::uint32_t>& frame, int x, int y) {
        return frame[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF;
    }

    testfiles::GameLogFolder logs_;
    testfiles::ClientFolder client_{logs_.path()};  // the mesh cache's files stay in the test's folder
    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    std::optional<testsupport::TestEngine> engine_;
    MemoryBody body_{{"root"}, 1, 1};
    PuppetPtr puppet_;
    kvCamera* camera_ = nullptr;
    kvPose* pose_ = nullptr;
};

// A view of 90 degrees on 800 pixels makes one unit at a depth of 200 about two pixels. Moving the
// bone by (50, 20, 0) therefore shifts the quad by about 100 pixels to the right and 40 up, and
// since it reaches only about 20 pixels from its centre, the old place must show the background
// again.
TEST_F(PuppetOnDevice, TheBodyShowsItsMaterialColourWhereItsBoneIsAndMovesWithIt) {
    int x = 0, y = 0;
    std::vector<std::uint32_t> frame = DrawWithBoneAt({0, 0, 0}, &x, &y);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    EXPECT_NEAR(x, 400, 1);
    EXPECT_NEAR(y, 300, 1);
    EXPECT_TRUE(Near(At(frame, x, y), kColour)) << std::hex << At(frame, x, y);
    // 10 units at 200 deep are over 20 pixels: inside at 15, outside at 30.
    EXPECT_TRUE(Near(At(frame, x + 15, y - 15), kColour)) << std::hex << At(frame, x + 15, y - 15);
    EXPECT_FALSE(Near(At(frame, x + 30, y), kColour));
    EXPECT_FALSE(Near(At(frame, x + 100, y), kColour));

    const int oldX = x, oldY = y;
    frame = DrawWithBoneAt({50, 20, 0}, &x, &y);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    EXPECT_GT(x, oldX + 100) << "right of where it was";
    EXPECT_LT(y, oldY - 40) << "and higher up";
    EXPECT_TRUE(Near(At(frame, x, y), kColour)) << std::hex << At(frame, x, y);
    EXPECT_FALSE(Near(At(frame, oldX, oldY), kColour)) << "the quad left its old place";
    EXPECT_NE(body_->Levels[0].Vertices, nullptr) << "no cache file: the geometry stays";
}

TEST_F(PuppetOnDevice, AQuadLevelShowsAsABillboardAtItsJoint) {
    body_->LevelCount = 2;
    // The quad stands on its anchor, so an offset of -10 with a height of 20 centres it on the
    // joint. That puts the projected joint in the middle of the square, about 20 pixels from each
    // edge.
    body_->Quad = {1, {0, -10, 0}, 20, 20, 0, 0, 1, 1, 0, 0};
    puppet_->LodDistances[0] = 50;  // at 200 only the quad level is drawn
    int x = 0, y = 0;
    std::vector<std::uint32_t> frame = DrawWithBoneAt({-40, 0, 0}, &x, &y);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    // The level is drawn without the mesh path, so the visible square must come from the billboard
    // polygon.
    EXPECT_EQ(body_->Levels[1].Mesh, nullptr);
    // The corner colour carries the ambient 0.5, which the driver doubles as for the mesh.
    EXPECT_TRUE(Near(At(frame, x, y), kColour)) << std::hex << At(frame, x, y);
    EXPECT_TRUE(Near(At(frame, x + 15, y + 15), kColour)) << "the quad spans 10 each way of its joint";
    EXPECT_EQ(At(frame, x + 60, y), 0x102030u) << "the clear colour beside it";
}

}  // namespace puppettest
