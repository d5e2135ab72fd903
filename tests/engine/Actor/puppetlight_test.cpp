/*
 * Drives kvPuppet_SampleLight frame by frame and checks which puppets get sampled, which rays are
 * cast and which colours come out. The first fixture swaps the ray test for a fake that answers
 * from flags and records each query, so a sample shows up as one ground ray. The second fixture
 * runs the world's own rays through a small hand-built BSP tree. The ray test hook, the sampling
 * budget and the "engine.lightrays" setting outlive a single puppet, so the fixtures reset what
 * they use around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Actor/puppet.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "host/configmanager.h"

namespace puppetlighttest {

enum class Ray { Ground, Sun, Roof };

struct RayCall {
    Ray kind;
    RayTest_Query query;
    kvVector3 end;  // the result's end on entry
};

// Answers the puppet's rays as a test sets them and keeps what was asked.
struct FakeRays {
    // With the defaults no ray hits: there is no ground face to read and the sky is open towards
    // the sun.
    bool groundHit = false;
    std::int32_t groundNode = -1;
    kvWorld* groundWorld = nullptr;
    bool sunHit = false;
    bool roofHit = false;
    std::vector<RayCall> calls;

    // The ground ray is known by its flags. Sun and roof rays share the flags 0xC2, so their shape
    // decides: the roof ray ends exactly 20 units straight above its start. A sun that stands
    // straight overhead is still told apart, because its ray is 10000 units long.
    static Ray KindOf(const RayTest_Query& q) {
        if (q.Flags == 0x82) return Ray::Ground;
        const bool straightUp =
            q.End.X == q.Start.X && q.End.Z == q.Start.Z && std::fabs(q.End.Y - q.Start.Y - 20.0f) < 1e-3f;
        return straightUp ? Ray::Roof : Ray::Sun;
    }
    int Count(Ray kind) const {
        int n = 0;
        for (const RayCall& call : calls) n += call.kind == kind;
        return n;
    }
};
FakeRays* Rays = nullptr;

// Stands in for the real ray test and reads the global Rays, which must be set before this is
// installed. The query is stored before the result is touched, so the recorded end is what the
// caller put in. A ground hit also fills in node and world; for sun and roof rays the returned
// bool is the whole answer.
bool FakeRayTest(const RayTest_Query* query, RayTest_Result* result) {
    const Ray kind = FakeRays::KindOf(*query);
    Rays->calls.push_back({kind, *query, result->Point});
    const bool hit = kind == Ray::Ground ? Rays->groundHit : kind == Ray::Sun ? Rays->sunHit : Rays->roofHit;
    if (hit && kind == Ray::Ground) {
        result->Node = Rays->groundNode;
        result->World = Rays->groundWorld;
        result->Hit = 1;
    }
    return hit;
}

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};
struct PuppetDeleter {
    // Destroy takes the address of a pointer, so it gets the address of this parameter, a local
    // copy.
    void operator()(kvPuppet* puppet) const { kvPuppet_Destroy(&puppet); }
};
using PuppetPtr = std::unique_ptr<kvPuppet, PuppetDeleter>;

void SetRays(const char* value) { GetConfigManager()->Find("engine.lightrays")->SetText(value); }

class PuppetLight : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the hook goes in, since FakeRayTest dereferences it without a check.
        Rays = &rays;
        kvPuppet_SetLightRayTest(FakeRayTest);
        // The ray budget is shared by all puppets; without the reset a test would begin with what
        // the one before it had left over.
        kvPuppet_ResetLightSampling();
        // Copied as text so that TearDown can put the setting back; the config manager is shared
        // with the other tests in the process.
        saved = *GetConfigManager()->Find("engine.lightrays")->GetValueText();
        SetRays("1.0");
        world.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world, nullptr);
        rays.groundWorld = world.get();
    }
    void TearDown() override {
        // Puppets go first, while the world they were created in still exists.
        puppets.clear();
        kvPuppet_SetLightRayTest(nullptr);
        kvPuppet_ResetLightSampling();
        SetRays(saved.c_str());
        // The fake rays die with the fixture, so the global must not keep pointing at them.
        Rays = nullptr;
    }

    // Puppets are kept in the order they are added, and Frame asks them in that order, so with a
    // small budget the first one added is served first.
    kvPuppet* Add(kvVector3 at = {10, 0, 20}) {
        puppets.emplace_back(kvPuppet_Create(&body, world.get(), nullptr));
        kvPuppet* puppet = puppets.back().get();
        EXPECT_NE(puppet, nullptr);
        if (puppet) puppet->Light.Point = at;
        return puppet;
    }
    // One frame at time t: every puppet asked once, as the renderer does.
    int Frame(float t) {
        world->RenderTime = t;
        const int before = rays.Count(Ray::Ground);
        for (PuppetPtr& puppet : puppets) kvPuppet_SampleLight(puppet.get());
        // A sample casts one ground ray, whatever other rays follow, so the growth in ground rays
        // is the number of puppets sampled in this frame.
        return rays.Count(Ray::Ground) - before;
    }
    // The list must hold four values, as the callers here give: three colour parts and a fourth.
    // Its length is not checked.
    void Light(kvVector3 direction, std::initializer_list<float> colour) {
        const std::vector<float> c(colour);
        kvWorld_SetDirectionalLight(world.get(), &direction, c.data());
    }

    FakeRays rays;
    kvBody body{};
    // Declared after the body and before the puppets: members are destroyed in reverse, so the
    // world outlives the puppets and the body outlives both.
    std::unique_ptr<kvWorld, WorldDeleter> world;
    std::vector<PuppetPtr> puppets;
    std::string saved;
};

void ExpectColour(const float* c, float r, float g, float b, float a, const char* what) {
    EXPECT_NEAR(c[0], r, 1e-5f) << what;
    EXPECT_NEAR(c[1], g, 1e-5f) << what;
    EXPECT_NEAR(c[2], b, 1e-5f) << what;
    EXPECT_NEAR(c[3], a, 1e-5f) << what;
}

TEST_F(PuppetLight, TheSettingIsRegisteredWithItsRangeAndDefault) {
    Kv::IConfig* setting = GetConfigManager()->Find("engine.lightrays");
    ASSERT_NE(setting, nullptr);
    // The tests below set 0.1, 1.0 and 3, all inside the range checked here.
    EXPECT_TRUE(setting->IsFloat());
    EXPECT_FLOAT_EQ(setting->GetMin(), 0.1f);
    EXPECT_FLOAT_EQ(setting->GetMax(), 10.0f);
}

TEST_F(PuppetLight, AFreshPuppetShowsItsCreationGreyUntilItsFirstSample) {
    SetRays("0.1");
    kvPuppet* first = Add();
    kvPuppet* second = Add();
    ExpectColour(second->Light.SmoothAmbient, 0.15f, 0.15f, 0.15f, 1.0f, "fresh");
    ExpectColour(second->Light.SmoothSun, 0.15f, 0.15f, 0.15f, 1.0f, "fresh");
    EXPECT_FLOAT_EQ(second->Light.SunDirection.Y, 1.0f);
    // Both puppets ask in this frame, but the first one's ray uses up the budget.
    EXPECT_EQ(Frame(1.0f), 1);
    // Only the first got the frame's ray; the second keeps the grey it was made with.
    EXPECT_FLOAT_EQ(first->Light.LastPoint.X, 10.0f);
    ExpectColour(second->Light.Ambient, 0.15f, 0.15f, 0.15f, 1.0f, "not yet sampled");
    // Its Point.X is 10, so a 0 here shows that no sample has recorded its position.
    EXPECT_FLOAT_EQ(second->Light.LastPoint.X, 0.0f);
}

TEST_F(PuppetLight, TheBudgetGivesOneSamplePerFrameAtOneRay) {
    for (int i = 0; i < 60; ++i) Add({float(i) * 10.0f, 0, 0});
    // With 60 puppets and 50 frames some are still waiting in each frame, so the budget is what
    // limits the count. Time ends at 2.5, far too early for a sampled puppet to come due again.
    for (int frame = 1; frame <= 50; ++frame) EXPECT_EQ(Frame(float(frame) * 0.05f), 1) << "frame " << frame;
}

TEST_F(PuppetLight, TheBudgetGivesOneSampleInTenFramesAtATenthOfARay) {
    SetRays("0.1");
    for (int i = 0; i < 60; ++i) Add({float(i) * 10.0f, 0, 0});
    std::vector<int> sampled;
    for (int frame = 1; frame <= 100; ++frame) {
        const int n = Frame(float(frame) * 0.05f);
        ASSERT_LE(n, 1) << "frame " << frame;
        if (n) sampled.push_back(frame);
    }
    // At a tenth of a ray per frame, 100 frames pay for about 10 samples. The range of 9 to 11
    // leaves room for rounding in the repeated adding of 0.1.
    ASSERT_GE(sampled.size(), 9u);
    EXPECT_LE(sampled.size(), 11u);
    EXPECT_EQ(sampled.front(), 1);
    // The budget climbs back from below zero by a tenth a frame.
    for (std::size_t i = 1; i < sampled.size(); ++i) EXPECT_GE(sampled[i] - sampled[i - 1], 9) << i;
}

TEST_F(PuppetLight, MoreRaysPerFrameServeMorePuppets) {
    SetRays("3");
    for (int i = 0; i < 10; ++i) Add({float(i) * 10.0f, 0, 0});
    EXPECT_EQ(Frame(0.05f), 3);
    // Seven puppets are still unsampled after the first frame, so a second 3 shows that the budget
    // refills by the full setting.
    EXPECT_EQ(Frame(0.10f), 3);
}

TEST_F(PuppetLight, AStillActorIsSampledOnceAndThenEvery120TimeUnits) {
    Add();
    EXPECT_EQ(Frame(0.5f), 1);
    int between = 0;
    float t = 0.5f;
    // The last pass starts at t = 120.0 and asks at 120.5, which is exactly 120 after the sample
    // at 0.5, and even that frame is expected to give nothing. Steps of 0.5 are exact in a float,
    // so t does not drift.
    for (; t < 120.4f;) between += Frame(t += 0.5f);
    EXPECT_EQ(between, 0);
    // Due at 120.5: served from the frame the earliest postponed time lets it in.
    const int first = Frame(t += 0.5f);
    const int second = Frame(t += 0.5f);
    // Either the frame at 121.0 or the one at 121.5 may serve it, but not both.
    EXPECT_EQ(first + second, 1);
    // Ten more time units without a sample show that the wait has started over.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Frame(t += 0.5f), 0);
}

TEST_F(PuppetLight, MovingAUnitMakesTheActorDueAtOnce) {
    struct Case {
        float move;
        // The limit is inclusive: a move of 1.0 counts, 0.99 does not.
        int sampled;
    } cases[] = {{0.99f, 0}, {1.0f, 1}, {25.0f, 1}};
    for (const Case& c : cases) {
        puppets.clear();
        // Time starts again at 0.05 for each case, so the sampling state left by the later times
        // of the previous case has to go.
        kvPuppet_ResetLightSampling();
        kvPuppet* puppet = Add();
        ASSERT_EQ(Frame(0.05f), 1);
        EXPECT_EQ(Frame(0.10f), 0);
        puppet->Light.Point.Y += c.move;
        EXPECT_EQ(Frame(0.15f), c.sampled) << "moved " << c.move;
        if (c.sampled) {
            // The puppet starts at Y = 0, so the recorded height equals the move.
            EXPECT_FLOAT_EQ(puppet->Light.LastPoint.Y, c.move);
        }
    }
}

TEST_F(PuppetLight, TheRaysStartAUnitAboveThePointAndReachAsFarAsTheyShould) {
    // The direction has length 1 (0.36 + 0.64), which makes the ends easy to work out: 10000 units
    // along it is 6000 up and 8000 in Z.
    Light({0, 0.6f, 0.8f}, {0.3f, 0.2f, 0.1f, 0.5f});
    // The roof ray is cast when the sun ray is blocked, so this hit is needed to see all three
    // rays.
    rays.sunHit = true;
    Add({10, 5, 20});
    Frame(1.0f);
    ASSERT_EQ(rays.calls.size(), 3u);
    const kvVector3 s{10, 6, 20};
    for (const RayCall& call : rays.calls) {
        EXPECT_EQ(call.query.World, world.get());
        EXPECT_FLOAT_EQ(call.query.Start.X, s.X);
        EXPECT_FLOAT_EQ(call.query.Start.Y, s.Y);
        EXPECT_FLOAT_EQ(call.query.Start.Z, s.Z);
        // The result comes in holding the end of the ray.
        EXPECT_FLOAT_EQ(call.end.Y, call.query.End.Y);
    }
    EXPECT_EQ(rays.calls[0].kind, Ray::Ground);
    EXPECT_FLOAT_EQ(rays.calls[0].query.End.Y, 6.0f - 200.0f);
    EXPECT_EQ(rays.calls[1].kind, Ray::Sun);
    EXPECT_EQ(rays.calls[1].query.Flags, 0xC2u);
    EXPECT_NEAR(rays.calls[1].query.End.Y, 6.0f + 6000.0f, 0.01f);
    EXPECT_NEAR(rays.calls[1].query.End.Z, 20.0f + 8000.0f, 0.01f);
    // KindOf has already checked this ray's end: it is Roof when it stops 20 units straight above
    // the start.
    EXPECT_EQ(rays.calls[2].kind, Ray::Roof);
    EXPECT_EQ(rays.calls[2].query.Flags, 0xC2u);
}

// One sky situation and what a single sampling call has to make of it. The ray count includes the
// ground ray, so it is at least 1.
struct SunCase {
    const char* what;
    bool enabled, sunHit, roofHit;
    float sun[4];       // the target
    float smoothed[4];  // after the sampling call
    float dirY;
    int rays;
};

TEST_F(PuppetLight, TheSunColourFollowsTheSkyAboveTheActor) {
    // Ambient 0.15 (no ground face); light (0.3, 0.2, 0.1, 0.5) along (0, 0.6, 0.8).
    const SunCase cases[] = {
        {"open sky: twice the light", true, false, false, {0.6f, 0.4f, 0.2f, 0.5f}, {0.195f, 0.175f, 0.155f, 0.75f},
         0.6f, 2},
        {"sun blocked, open above: the light as it is", true, true, false, {0.3f, 0.2f, 0.1f, 0.5f},
         {0.165f, 0.155f, 0.145f, 0.75f}, 1.0f, 3},
        {"under a roof: half the ambient", true, true, true, {0.075f, 0.075f, 0.075f, 1.0f},
         {0.1425f, 0.1425f, 0.1425f, 1.0f}, 1.0f, 3},
        {"light disabled: none, at once", false, false, false, {0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f, 1},
    };
    for (const SunCase& c : cases) {
        puppets.clear();
        // The ray count below covers the whole list, so calls from the case before must be gone.
        rays.calls.clear();
        kvPuppet_ResetLightSampling();
        // A zero direction is what disables the light. The colour stays the same, so the black
        // result comes from the direction alone.
        if (c.enabled)
            Light({0, 0.6f, 0.8f}, {0.3f, 0.2f, 0.1f, 0.5f});
        else
            Light({0, 0, 0}, {0.3f, 0.2f, 0.1f, 0.5f});
        rays.sunHit = c.sunHit;
        rays.roofHit = c.roofHit;
        kvPuppet* puppet = Add();
        Frame(1.0f);
        // Ground and sun make 2; a blocked sun adds the roof ray for 3; without a light the ground
        // ray is the single one.
        EXPECT_EQ(int(rays.calls.size()), c.rays) << c.what;
        // Under the open sky the three colour parts double (0.3 to 0.6) while the fourth stays
        // 0.5. Under a roof the target is half the ambient, 0.15 / 2 = 0.075, with a fourth value
        // of 1.
        ExpectColour(puppet->Light.Sun, c.sun[0], c.sun[1], c.sun[2], c.sun[3], c.what);
        // Smoothing starts from the creation grey. A colour part covers a tenth of the way: 0.15 *
        // 0.9 + 0.6 * 0.1 = 0.195. The fourth value covers half of it: (1 + 0.5) / 2 = 0.75. A
        // disabled light skips smoothing and shows its black at once.
        ExpectColour(puppet->Light.SmoothSun, c.smoothed[0], c.smoothed[1], c.smoothed[2], c.smoothed[3], c.what);
        // The light's own direction is kept when the sun ray gets through; in the other cases the
        // direction points straight up.
        EXPECT_FLOAT_EQ(puppet->Light.SunDirection.Y, c.dirY) << c.what;
        ExpectColour(puppet->Light.Ambient, 0.15f, 0.15f, 0.15f, 1.0f, c.what);
    }
}

TEST_F(PuppetLight, SmoothingBringsTheDrawnColourToTheTargetOverFrames) {
    Light({0, 1, 0}, {0.3f, 0.2f, 0.1f, 0.5f});
    kvPuppet* puppet = Add();
    Frame(1.0f);
    float t = 1.0f;
    // After 200 calls the remaining gap is 0.9^200 of the first one, far below the tolerance. Time
    // ends near 11, so the still puppet keeps its one sample.
    for (int i = 0; i < 200; ++i) Frame(t += 0.05f);
    ExpectColour(puppet->Light.SmoothSun, 0.6f, 0.4f, 0.2f, 0.5f, "settled");
    // Every call smooths, sampled or not.
    const float before = puppet->Light.SmoothAmbient[0];
    puppet->Light.Ambient[0] = 1.0f;
    // The puppet is not due, so no sample overwrites the target set by hand and the call just
    // smooths: 0.15 * 0.9 + 1.0 * 0.1 = 0.235.
    kvPuppet_SampleLight(puppet);
    EXPECT_NEAR(puppet->Light.SmoothAmbient[0], before * 0.9f + 0.1f, 1e-6f);
}

TEST_F(PuppetLight, AGroundHitWithoutALitFaceLeavesTheGrey) {
    // The empty world has node 0 but no surfaces: nothing to read a lightmap from.
    rays.groundHit = true;
    rays.groundNode = 0;
    kvPuppet* puppet = Add();
    // Set away from the grey, so finding 0.15 afterwards proves that the sample wrote it.
    puppet->Light.Ambient[0] = 0.9f;
    EXPECT_EQ(Frame(1.0f), 1);
    ExpectColour(puppet->Light.Ambient, 0.15f, 0.15f, 0.15f, 1.0f, "grey");
    // A node the world does not have is no face either.
    rays.groundNode = 99999;
    // A move of 5 is past the limit of one unit and makes the puppet due again at once.
    puppet->Light.Point.X += 5;
    EXPECT_EQ(Frame(1.05f), 1);
    ExpectColour(puppet->Light.Ambient, 0.15f, 0.15f, 0.15f, 1.0f, "grey");
}

TEST_F(PuppetLight, NothingHappensWhileSamplingOrLightingIsOff) {
    kvPuppet* off = Add();
    // Two ways to be off are compared: clearing Enabled leaves the colours as they were, while
    // turning lighting off through the options draws white ambient and a black sun.
    off->Light.Enabled = 0;
    kvPuppet* bright = Add();
    kvPuppet_SetLightingOptions(bright, 0, 8);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Frame(float(i)), 0);
    EXPECT_TRUE(rays.calls.empty());
    ExpectColour(off->Light.SmoothAmbient, 0.15f, 0.15f, 0.15f, 1.0f, "off");
    ExpectColour(bright->Light.SmoothAmbient, 1, 1, 1, 1, "full bright");
    ExpectColour(bright->Light.SmoothSun, 0, 0, 0, 1, "full bright");
    // Turned back on, it is sampled like any other.
    kvPuppet_SetLightingOptions(bright, 1, 8);
    // The other puppet is still disabled, so this one sample belongs to the puppet just turned on.
    EXPECT_EQ(Frame(6.0f), 1);
}

TEST_F(PuppetLight, APuppetWithoutAWorldIsLeftAlone) {
    PuppetPtr lone(kvPuppet_Create(&body, nullptr, nullptr));
    ASSERT_NE(lone, nullptr);
    // Called directly, since Frame goes through the puppets of the fixture's world. The fake is
    // installed, so an empty call list shows that both calls return before casting a ray.
    kvPuppet_SampleLight(lone.get());
    kvPuppet_SampleLight(nullptr);
    EXPECT_TRUE(rays.calls.empty());
    ExpectColour(lone->Light.SmoothAmbient, 0.15f, 0.15f, 0.15f, 1.0f, "alone");
}

}  // namespace puppetlighttest

namespace puppetlightworldtest {

// The world's own rays: a floor at y = 0 (solid below), open sky for x >= 0 and a roof
// 10 <= y < 12 over x < 0.
class PuppetLightWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // Null selects the world's own ray test in place of a fake.
        kvPuppet_SetLightRayTest(nullptr);
        kvPuppet_ResetLightSampling();
        // The last value of a plane is the index of the axis its normal lies on: 0 for X, 1 for Y.
        planes[0] = {{0, 1, 0}, 0.0f, 1};
        planes[1] = {{1, 0, 0}, 0.0f, 0};
        planes[2] = {{0, 1, 0}, 10.0f, 1};
        planes[3] = {{0, 1, 0}, 12.0f, 1};
        // Child 0 is the side in front of the plane. A negative child is a leaf: -1 is leaf 0
        // (open), -2 is leaf 1 (solid). The point (-50, 11, 0) is above the floor (node 1), left
        // of x = 0 (node 2), above 10 (node 3) and below 12, which gives -2, the solid roof.
        const std::int32_t children[4][2] = {{1, -2}, {-1, 2}, {3, -1}, {-1, -2}};
        for (int i = 0; i < 4; ++i) {
            nodes[i] = {};
            nodes[i].Children[0] = children[i][0];
            nodes[i].Children[1] = children[i][1];
            nodes[i].PlaneNum = i;
        }
        leafs[0] = {};
        leafs[1] = {};
        leafs[1].Contents = 0x1;
        models[0] = {};
        models[0].RootNode = 0;
        bsp = {};
        bsp.GFXNodes = nodes;
        bsp.NumGFXNodes = 4;
        bsp.GFXLeafs = leafs;
        bsp.NumGFXLeafs = 2;
        bsp.GFXPlanes = planes;
        bsp.NumGFXPlanes = 4;
        bsp.GFXModels = models;
        bsp.NumGFXModels = 1;
        world.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world, nullptr);
        // The world points into the fixture here, so the tree data has to live as long as the
        // world does.
        world->BSPData = &bsp;
        // The model's box in the world reaches as far as the sun ray.
        world->BSP->Models[0].WorldMins = {-20000, -20000, -20000};
        world->BSP->Models[0].WorldMaxs = {20000, 20000, 20000};
    }
    void TearDown() override { kvPuppet_ResetLightSampling(); }

    // These arrays and the BSP data come before the world in the class, so they are destroyed
    // after it.
    GFX_Plane planes[4];
    GFX_Node nodes[4];
    GFX_Leaf leafs[2];
    GFX_Model models[1];
    KBSP_Data bsp;
    kvBody body{};
    std::unique_ptr<kvWorld, puppetlighttest::WorldDeleter> world;
};

TEST_F(PuppetLightWorld, TheSunColourComesFromTheWorldsOwnRays) {
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.5f};
    // Rays start at y = 1. In the second case the sun ray from x = 50 climbs 0.1 per unit and
    // meets the roof's underside, y = 10, at x = -40, while straight up from x = 50 is open. In
    // the third the roof is 9 units above the start, within the 20 of the roof ray.
    const struct {
        const char* what;
        kvVector3 at, direction;
        float sun[3];
        float dirY;
    } cases[] = {
        {"open sky, the sun low over it", {50, 0, 0}, {1, 0.1f, 0}, {0.6f, 0.4f, 0.2f}, 0.0995037f},
        {"sun low under the roof's edge, open above", {50, 0, 0}, {-1, 0.1f, 0}, {0.3f, 0.2f, 0.1f}, 1.0f},
        {"under the roof", {-50, 0, 0}, {0, 1, 0}, {0.075f, 0.075f, 0.075f}, 1.0f},
    };
    float t = 1.0f;
    for (const auto& c : cases) {
        // The previous case has spent a ray, so each new puppet starts with a fresh budget.
        kvPuppet_ResetLightSampling();
        kvWorld_SetDirectionalLight(world.get(), &c.direction, colour);
        puppetlighttest::PuppetPtr puppet(kvPuppet_Create(&body, world.get(), nullptr));
        ASSERT_NE(puppet, nullptr);
        puppet->Light.Point = c.at;
        world->RenderTime = (t += 1.0f);
        kvPuppet_SampleLight(puppet.get());
        EXPECT_FLOAT_EQ(puppet->Light.LastPoint.X, c.at.X) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(puppet->Light.Sun[i], c.sun[i], 1e-5f) << c.what << " " << i;
        // The directions are given unnormalised: (1, 0.1, 0) has length 1.00499, and 0.1 / 1.00499
        // = 0.0995037.
        EXPECT_NEAR(puppet->Light.SunDirection.Y, c.dirY, 1e-5f) << c.what;
        // No lit face below: the grey.
        EXPECT_NEAR(puppet->Light.Ambient[0], 0.15f, 1e-6f) << c.what;
    }
}

}  // namespace puppetlightworldtest
