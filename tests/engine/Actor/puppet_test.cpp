#include "engine/Actor/puppet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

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
#include "engine/World/world.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testengine.h"

namespace puppettest {

// A body made in memory: named bones hanging on the root, coloured materials without
// bitmaps, and the level count asked for (levels without geometry unless a test adds it).
class MemoryBody {
public:
    MemoryBody(const std::vector<std::string>& bones, int materials, int levels) {
        body_.LoadMaterials = 1;
        body_.BoneCount = std::int16_t(bones.size());
        body_.Bones = static_cast<kvBodyBone*>(Ram_AllocClear(std::uint32_t((bones.size() + 1) * sizeof(kvBodyBone))));
        body_.BoneNames = kvStrBlock_Create();
        for (std::size_t i = 0; i < bones.size(); ++i) {
            kvTransform_SetIdentity(&body_.Bones[i].Attachment);
            body_.Bones[i].Parent = -1;
            kvStrBlock_Append(&body_.BoneNames, bones[i].c_str());
        }
        body_.MaterialCount = std::int16_t(materials);
        body_.Materials =
            static_cast<kvBodyMaterial*>(Ram_AllocClear(std::uint32_t((materials + 1) * sizeof(kvBodyMaterial))));
        for (int i = 0; i < materials; ++i) body_.Materials[i] = {nullptr, 200.0f - 50.0f * float(i), 100.0f, 50.0f};
        body_.LevelCount = levels;
    }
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
    MemoryBody(const MemoryBody&) = delete;
    MemoryBody& operator=(const MemoryBody&) = delete;

    kvBody* get() { return &body_; }
    kvBody* operator->() { return &body_; }

private:
    kvBody body_{};
};

struct PuppetDeleter {
    void operator()(kvPuppet* puppet) const { kvPuppet_Destroy(&puppet); }
};
using PuppetPtr = std::unique_ptr<kvPuppet, PuppetDeleter>;

PuppetPtr MakePuppet(kvBody* body) { return PuppetPtr(kvPuppet_Create(body, nullptr, nullptr)); }

class DetailScale : public ::testing::Test {
protected:
    void TearDown() override { kvPuppet_SetDetailScale(1.0f); }
};

// --- Level choice ------------------------------------------------------------------

struct LodCase {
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

class PuppetLod : public DetailScale {};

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
        std::memcpy(puppet->LodDistances, c.d, sizeof c.d);
        kvPuppet_SetDetailScale(c.scale);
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

TEST_F(PuppetLod, DetailScaleStaysWithinHalfAndTwo) {
    EXPECT_EQ(kvPuppet_GetDetailScale(), 1.0f);
    kvPuppet_SetDetailScale(5.0f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 2.0f);
    kvPuppet_SetDetailScale(0.1f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 0.5f);
    kvPuppet_SetDetailScale(1.25f);
    EXPECT_EQ(kvPuppet_GetDetailScale(), 1.25f);
}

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

    kvPuppet_SampleLight(puppet);
    EXPECT_EQ(puppet->Light.SmoothAmbient[0], 0.15f) << "the creation colours stay";

    kvBitmap* shadow = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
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

TEST(PuppetShadow, SettingTheSameBitmapAgainKeepsItsReference) {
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

TEST(PuppetMaterial, ANewBitmapJoinsTheEngineAndTheOldOneLeaves) {
    testsupport::TestEngine engine;
    ASSERT_TRUE(engine.ok());
    MemoryBody body({"root"}, 2, 1);
    PuppetPtr puppet = MakePuppet(body.get());
    kvBitmap* first = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap* second = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);

    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, first, 10, 20, 30, engine.get()));
    EXPECT_TRUE(BitmapList_Has(engine->Bitmaps, first));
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
    EXPECT_EQ(first->RefCount, 1);

    EXPECT_TRUE(kvPuppet_SetMaterial(puppet.get(), 1, nullptr, 1, 2, 3, engine.get()));
    EXPECT_FALSE(BitmapList_Has(engine->Bitmaps, second));
    EXPECT_EQ(second->RefCount, 1);
    EXPECT_EQ(puppet->Materials[1].HasBitmap, 0);

    EXPECT_FALSE(kvPuppet_SetMaterial(puppet.get(), 2, first, 1, 2, 3, engine.get())) << "past the materials";
    EXPECT_FALSE(kvPuppet_SetMaterial(puppet.get(), -1, first, 1, 2, 3, engine.get()));
    EXPECT_EQ(first->RefCount, 1);
    kvBitmap_Destroy(&first);
    kvBitmap_Destroy(&second);
}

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
    EXPECT_EQ(plain->BoneMap, nullptr);
    EXPECT_EQ(plain->BoneMapCount, 0);

    kvPuppet_SetBoneMapping(target.get(), mapped.get());
    ASSERT_EQ(target->BoneMapCount, 2);
    EXPECT_EQ(target->BoneMap[0], 2);
    EXPECT_EQ(target->BoneMap[1], 1);

    kvPuppet_SetBoneMapping(mapped.get(), nullptr);
    EXPECT_EQ(mapped->BoneMap, nullptr);
    EXPECT_EQ(mapped->BoneMapCount, 0);
}

}  // namespace puppettest
