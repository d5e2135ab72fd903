// The psi visuals' own logic, with the polygons they queue caught by the test seam:
// element counts, scale, timing of growth, fades and ends, the cylinder grids, and the
// bolts' stagger. What they look like on the device is psigfxeffect_device_test.
#include "worldactor/weapon/psi/psigfxeffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/World/userpoly.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"

namespace psigfxeffect_test {

// The last value is the alpha. The fade tests expect fractions of it, for example 80 at half and
// 40 at a quarter.
constexpr float kColour[4] = {200.0f, 40.0f, 220.0f, 160.0f};

// One polygon as it was queued, with its own copy of the vertices so it can be examined after the
// update has returned.
struct Poly {
    std::vector<kvUserVertex> vertices;
    std::int32_t kind;
    std::int32_t flags;
    // The width of a beam or the size of a point sprite, with the effect's own scale already
    // applied.
    float scale;
};

struct Recorder {
    std::vector<Poly> polys;
    int refuseFrom = -1;  // the polygon from which on the queue is full
    // Counts only while refuseFrom is 0 or more, because the test in Record stops early otherwise.
    // Step does not reset it, so it runs on over several updates.
    int offered = 0;
};

// Stands where the engine's polygon queue would be. It answers 1 for a polygon taken and 0 for one
// refused, and user is the fixture's Recorder. The bitmap is ignored, so these tests say nothing
// about textures.
std::int32_t Record(void* user, const kvUserVertex* vertices, std::int32_t count, kvBitmap*, std::int32_t kind,
                    std::int32_t flags, float scale) {
    auto* r = static_cast<Recorder*>(user);
    // With refuseFrom at 2, the polygons offered as 0 and 1 are kept and the rest refused. A
    // refused one is not recorded.
    if (r->refuseFrom >= 0 && r->offered++ >= r->refuseFrom) return 0;
    r->polys.push_back({std::vector<kvUserVertex>(vertices, vertices + count), kind, flags, scale});
    return 1;
}

float Distance(const kvUserVertex& v, const kvVector3& p) {
    return std::sqrt((v.X - p.X) * (v.X - p.X) + (v.Y - p.Y) * (v.Y - p.Y) + (v.Z - p.Z) * (v.Z - p.Z));
}

// Effects are updated by hand with a fixed camera, and what they queue lands in recorder. Step
// holds one update's polygons and StepsToEnd turns a lifetime into a number of updates, so times
// can be checked as counts.
class PsiGfx : public ::testing::Test {
protected:
    void SetUp() override {
        context.effectsOn = 1;
        // A fixed seed gives the effects the same run of random numbers in each test.
        crt::srand(7);
        kvTransform_SetIdentity(&camera);
        PSIGFXEFFECT::SetPolySink(Record, &recorder);
        anchor.position = {100.0f, 20.0f, -50.0f};
        // The target lies 80 from the anchor along X alone, so the reach of a ray can be read
        // straight from one coordinate.
        target.position = {180.0f, 20.0f, -50.0f};
    }
    // The sink belongs to the class and not to one effect. Left in place, it would point at a
    // recorder that is gone with this fixture.
    void TearDown() override { PSIGFXEFFECT::SetPolySink(nullptr, nullptr); }

    // The polygons of one update, and its answer.
    std::int32_t Step(PSIGFXEFFECT& effect, float dt) {
        recorder.polys.clear();
        return effect.Update(dt, camera);
    }
    // Updates until the effect ends, at most that many; the number it took, or -1.
    int StepsToEnd(PSIGFXEFFECT& effect, float dt, int most) {
        for (int i = 1; i <= most; ++i)
            if (Step(effect, dt) == PSIGFXEFFECT::Ended) return i;
        // Callers that expect more than 0 steps, or an exact number, therefore fail when the
        // effect outlasts the limit.
        return -1;
    }

    HOSTCONTEXT context{};
    kvTransform camera{};
    Recorder recorder;
    // Effects get the address of an anchor and read it again at each update. A test moves an
    // effect by writing to position, and the anchor has to outlive the effect.
    PSIANCHOR anchor, target;
};

// Every effect, made at a density: its element count and the most it may have.
struct Made {
    std::unique_ptr<PSIGFXEFFECT> effect;
    // Taken when the effect is made, because the counting methods belong to the concrete classes
    // and have different names, while effect is held by its base type.
    std::size_t count;
};
using Maker = std::function<Made(HOSTCONTEXT*, const PSIANCHOR*, const PSIANCHOR*, float density)>;

struct CountCase {
    const char* name;
    Maker make;
    // The counts expected at density 0, at 0.5, and at 1 or more.
    std::size_t atZero, atHalf, atMost;
};

// Turns a pointer to the concrete class into one to the base, passing on ownership.
template <class T>
Made Counted(std::unique_ptr<T> e, std::size_t n) {
    return Made{std::move(e), n};
}

// Each maker fixes the other settings and lets only the density vary. The second anchor is used
// just by the effects that run between two points.
const CountCase kCounts[] = {
    {"PSICHARGESPHERE",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR*, float d) {
         auto e = std::make_unique<PSICHARGESPHERE>(c, nullptr, a, kColour, d, 4.0f, 1.0f, true);
         // Read before the move on the next line. Inside the call itself the order of the
         // arguments is not fixed, so e might already be empty when asked for its count.
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     0, 16, 32},
    {"PSICHARGERAY",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR*, float d) {
         auto e = std::make_unique<PSICHARGERAY>(c, nullptr, a, kColour, d, 10.0f, 1.0f, 2.0f, 2, true);
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     0, 16, 32},
    {"PSICHARGESOURCE",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR*, float d) {
         auto e = std::make_unique<PSICHARGESOURCE>(c, nullptr, a, kColour, d, 5.0f, 1.0f, 0.1f, 0.5f, 0.3f, 3, true);
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     0, 16, 32},
    {"PSIFIRERAY",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR* b, float d) {
         // Never without a spark. The expected counts fit 1 + 32 x density, held at 32: 17 at a
         // half, and 33 cut to 32 at one.
         auto e = std::make_unique<PSIFIRERAY>(c, nullptr, a, b, kColour, d, 1.0f, 1.0f, 2.0f, 3.0f, 4, 0.8f, true);
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     1, 17, 32},
    {"PSIRAYSTAR",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR*, float d) {
         auto e = std::make_unique<PSIRAYSTAR>(c, nullptr, a, kColour, d, 1.0f, 1.0f, 0.2f, 0.2f, true);
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     0, 8, 16},
    {"PSILIGHTNINGSPHERE",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR*, float d) {
         auto e = std::make_unique<PSILIGHTNINGSPHERE>(c, nullptr, a, kColour, d, 1.0f, 1.0f, 0.2f, 0.2f, true);
         const std::size_t n = e->ElementCount();
         return Counted(std::move(e), n);
     },
     0, 6, 12},
    {"PSIRAY",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR* b, float d) {
         // The same pattern with a most of 8: 1 + 8 x density gives 1, 5, and 9 cut to 8.
         auto e = std::make_unique<PSIRAY>(c, nullptr, a, b, kColour, d, 1.0f, 0.2f, true);
         const std::size_t n = e->RayCount();
         return Counted(std::move(e), n);
     },
     1, 5, 8},
    {"PSILIGHTNINGRAY",
     [](HOSTCONTEXT* c, const PSIANCHOR* a, const PSIANCHOR* b, float d) {
         // Here the most is 6: 1 + 6 x density gives 1, 4, and 7 cut to 6.
         auto e = std::make_unique<PSILIGHTNINGRAY>(c, nullptr, a, b, kColour, d, 1.0f, 0.0f, true);
         const std::size_t n = e->BoltCount();
         return Counted(std::move(e), n);
     },
     1, 4, 6},
};

TEST_F(PsiGfx, ElementCountsFollowTheDensityWithinEachClassMost) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(&context, &anchor, &target, 0.0f).count, c.atZero);
        EXPECT_EQ(c.make(&context, &anchor, &target, 0.5f).count, c.atHalf);
        EXPECT_EQ(c.make(&context, &anchor, &target, 1.0f).count, c.atMost);
        // A density far above 1 must stop at the class's most and not grow in proportion.
        EXPECT_EQ(c.make(&context, &anchor, &target, 40.0f).count, c.atMost);
        // Densities no caller means: below 0 and not a number give the fewest.
        EXPECT_EQ(c.make(&context, &anchor, &target, -3.0f).count, c.atZero);
        EXPECT_EQ(c.make(&context, &anchor, &target, std::numeric_limits<float>::quiet_NaN()).count, c.atZero);
        // Converting infinity to an integer is undefined in C++, so the limit has to be applied
        // while the value is still a float.
        EXPECT_EQ(c.make(&context, &anchor, &target, std::numeric_limits<float>::infinity()).count, c.atMost);
    }
}

// With no elements the spark and ray effects draw nothing, stay until they are finished
// and then end at the next update.
TEST_F(PsiGfx, WithoutElementsAnEffectLastsUntilFinishedThenEndsAtOnce) {
    for (const CountCase& c : kCounts) {
        // Fire rays, rays and lightning rays keep one element at density 0, so they do not belong
        // in this test.
        if (c.atZero != 0) continue;
        SCOPED_TRACE(c.name);
        Made made = c.make(&context, &anchor, &target, 0.0f);
        // 200 updates of 0.05 s make 10 s, long enough to show that the effect does not run out by
        // itself.
        for (int i = 0; i < 200; ++i) ASSERT_EQ(Step(*made.effect, 0.05f), PSIGFXEFFECT::Keep) << i;
        EXPECT_TRUE(recorder.polys.empty());
        made.effect->Finish();
        EXPECT_EQ(Step(*made.effect, 0.05f), PSIGFXEFFECT::Ended);
    }
}

TEST_F(PsiGfx, FinishedEffectsPlayOutAndEnd) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(c.name);
        Made made = c.make(&context, &anchor, &target, 1.0f);
        bool drew = false;
        // Stops at the first update that draws something. Some effects end by themselves, and
        // waiting longer could leave nothing to finish.
        for (int i = 0; i < 60 && !drew; ++i) {
            Step(*made.effect, 0.02f);
            drew = !recorder.polys.empty();
        }
        EXPECT_TRUE(drew);
        // The polygons are those of the update that first drew, since each Step clears the list.
        for (const Poly& p : recorder.polys) EXPECT_EQ(p.flags, PSIGFXEFFECT::PolyFlags);
        made.effect->Finish();
        EXPECT_TRUE(made.effect->IsFinishing());
        EXPECT_GT(StepsToEnd(*made.effect, 0.02f, 200), 0) << "ends within 4 s";
    }
}

TEST_F(PsiGfx, OnlyScalableEffectsTakeAScale) {
    // The last argument says whether the effect may be scaled. With false, SetScale has to leave
    // the scale at 1.
    PSICHARGESPHERE fixed(&context, nullptr, &anchor, kColour, 1.0f, 4.0f, 1.0f, false);
    fixed.SetScale(0.2f);
    EXPECT_FLOAT_EQ(fixed.GetScale(), 1.0f);
    PSICHARGESPHERE scaled(&context, nullptr, &anchor, kColour, 1.0f, 4.0f, 1.0f, true);
    scaled.SetScale(0.2f);
    EXPECT_FLOAT_EQ(scaled.GetScale(), 0.2f);

    // The sparks circle within 3 x size x scale of the anchor (per axis), at most size x scale large.
    auto widest = [&](PSIGFXEFFECT& e, float* size) {
        float far = 0.0f;
        *size = 0.0f;
        // Two seconds of updates, keeping the farthest and the largest spark seen at any moment.
        for (int i = 0; i < 100; ++i) {
            Step(e, 0.02f);
            for (const Poly& p : recorder.polys) {
                EXPECT_EQ(p.kind, kvUserPoly_Point);
                far = std::max(far, Distance(p.vertices[0], anchor.position));
                *size = std::max(*size, p.scale);
            }
        }
        return far;
    };
    float fixedSize = 0.0f, scaledSize = 0.0f;
    const float fixedFar = widest(fixed, &fixedSize);
    const float scaledFar = widest(scaled, &scaledSize);
    // Without a lower bound, sparks that never left the anchor would pass the limits below.
    EXPECT_GT(fixedFar, 4.0f);
    // The limit of 3 x 4 = 12 holds on each axis, so a spark in the corner of that cube is 12 x
    // sqrt(3), about 20.8, away. At scale 0.2 this shrinks to about 4.2.
    EXPECT_LE(fixedFar, 12.0f * std::sqrt(3.0f) + 1e-3f);
    EXPECT_LE(scaledFar, 0.2f * 12.0f * std::sqrt(3.0f) + 1e-3f);
    EXPECT_LE(fixedSize, 4.0f + 1e-4f);
    EXPECT_LE(scaledSize, 0.8f + 1e-4f);
    EXPECT_GT(scaledSize, 0.0f);
}

TEST_F(PsiGfx, SparksFollowTheirAnchor) {
    PSICHARGESPHERE sphere(&context, nullptr, &anchor, kColour, 1.0f, 2.0f, 1.0f, true);
    // A second of updates first, so that sparks are already running when the anchor jumps.
    for (int i = 0; i < 50; ++i) Step(sphere, 0.02f);
    for (const kvVector3 to : {kvVector3{-400, 0, 30}, kvVector3{10, 300, 900}}) {
        anchor.position = to;
        Step(sphere, 0.02f);
        ASSERT_FALSE(recorder.polys.empty());
        // With size 2 the limit is 6 on each axis, about 10.4 along the diagonal. Both jumps are
        // far longer, so a spark left at the old place would fail after this single update.
        for (const Poly& p : recorder.polys) EXPECT_LE(Distance(p.vertices[0], to), 6.0f * std::sqrt(3.0f) + 1e-3f);
    }
}

// Charge rays lie on lines through the anchor: they start within the ray length of it
// (times the scale) and reach on by the length and the offset, fading in and out.
TEST_F(PsiGfx, ChargeRaysRunAlongLinesThroughTheAnchor) {
    for (BYTE mode : {PSICHARGERAY::Outward, PSICHARGERAY::Inward, PSICHARGERAY::RandomWay}) {
        SCOPED_TRACE(static_cast<int>(mode));
        PSICHARGERAY rays(&context, nullptr, &anchor, kColour, 1.0f, 30.0f, 2.0f, 5.0f, mode, true);
        // Half scale turns the length of 30 into 15, the width of 2 into 1 and the offset of 5
        // into 2.5. The limits below use these halved values.
        rays.SetScale(0.5f);
        std::size_t drawn = 0;
        for (int i = 0; i < 120; ++i) {
            Step(rays, 0.01f);
            for (const Poly& p : recorder.polys) {
                ++drawn;
                ASSERT_EQ(p.kind, kvUserPoly_Beam);
                EXPECT_FLOAT_EQ(p.scale, 1.0f) << "width x scale";
                const kvVector3 a{p.vertices[0].X - anchor.position.X, p.vertices[0].Y - anchor.position.Y,
                                  p.vertices[0].Z - anchor.position.Z};
                const kvVector3 b{p.vertices[1].X - anchor.position.X, p.vertices[1].Y - anchor.position.Y,
                                  p.vertices[1].Z - anchor.position.Z};
                // Both ends are taken relative to the anchor. Their cross product is zero just
                // when they lie on one line through it.
                kvVector3 cross{};
                kvVector3_CrossProduct(&a, &b, &cross);
                EXPECT_LT(kvVector3_Length(&cross), 1e-2f);
                const float start = kvVector3_Length(&a), end = kvVector3_Length(&b);
                EXPECT_LE(start, 15.0f + 1e-3f);
                // A ray is at most its length and offset together, 15 + 2.5, and at least the
                // offset. Measuring end less start also requires the second vertex to be the outer
                // one.
                EXPECT_LE(end - start, 17.5f + 1e-3f);
                EXPECT_GE(end - start, 2.5f - 1e-3f);
                EXPECT_LE(p.vertices[0].Alpha, kColour[3] + 1e-3f);
            }
        }
        // The checks above run once for each polygon, so they would pass if none were drawn.
        EXPECT_GT(drawn, 100u);
    }
}

TEST_F(PsiGfx, StarRatesAreFastAtATenthOfASecondOrLess) {
    // The rate is a quarter turn divided by the time, with the time taken as at least 0.1 s. So
    // 0.5 s gives 1.5708 / 0.5 = 3.1416, while 0 and 0.05 s both give 15.708.
    const struct {
        float time, rate;
    } cases[] = {{0.0f, 15.707964f}, {0.05f, 15.707964f}, {0.1f, 15.707964f}, {0.5f, 3.1415927f}, {2.0f, 0.7853982f}};
    for (const auto& c : cases) {
        PSIRAYSTAR star(&context, nullptr, &anchor, kColour, 1.0f, 1.0f, 1.0f, c.time, c.time, true);
        EXPECT_FLOAT_EQ(star.GetGrowRate(), c.rate) << c.time;
        EXPECT_FLOAT_EQ(star.GetShrinkRate(), c.rate) << c.time;
    }
}

// Grown rays shrink back within the shrink time (a quarter turn at the shrink rate); rays
// still waiting when the star finishes never show.
TEST_F(PsiGfx, AStarShrinksBackWithinItsShrinkTime) {
    // Both times are 0.05 s and count as 0.1 s. That makes ten shrinking steps of 0.01 s, plus one
    // that finds nothing left.
    PSIRAYSTAR star(&context, nullptr, &anchor, kColour, 1.0f, 2.0f, 1.0f, 0.05f, 0.05f, true);
    for (int i = 0; i < 30; ++i) Step(star, 0.01f);
    ASSERT_EQ(recorder.polys.size(), PSIRAYSTAR::MaxElements) << "every ray out after 0.3 s";
    for (const Poly& p : recorder.polys) {
        EXPECT_EQ(p.kind, kvUserPoly_Beam);
        EXPECT_LE(Distance(p.vertices[1], anchor.position), 80.0f + 1e-3f) << "40 x length";
    }
    star.Finish();
    const int steps = StepsToEnd(star, 0.01f, 100);
    EXPECT_GE(steps, 2);
    EXPECT_LE(steps, 11) << "0.1 s and the step that sees none left";

    // A grow time of 5 s and a Finish before the first update: no ray has come out, so there is
    // nothing to shrink.
    PSIRAYSTAR early(&context, nullptr, &anchor, kColour, 1.0f, 2.0f, 1.0f, 5.0f, 0.05f, true);
    early.Finish();
    EXPECT_EQ(Step(early, 0.01f), PSIGFXEFFECT::Ended);
    EXPECT_TRUE(recorder.polys.empty());
}

TEST_F(PsiGfx, LightningSphereBoltsAreEightFadingSegments) {
    PSILIGHTNINGSPHERE sphere(&context, nullptr, &anchor, kColour, 1.0f, 1.0f, 1.0f, 0.05f, 0.05f, true);
    for (int i = 0; i < 30; ++i) Step(sphere, 0.01f);
    ASSERT_EQ(recorder.polys.size(), PSILIGHTNINGSPHERE::MaxElements * PSILIGHTNINGSPHERE::Segments);
    for (std::size_t i = 0; i < recorder.polys.size(); ++i) {
        const Poly& p = recorder.polys[i];
        // Polygons come bolt by bolt, eight to each, so i % 8 is the place along the bolt. Each
        // segment loses 31.875 (255 / 8): from 160 the alpha runs 160, 128.125, 96.25, 64.375,
        // 32.5, 0.625, and the last two are held at 0.
        const float want = std::max(0.0f, kColour[3] - 31.875f * static_cast<float>(i % 8));
        EXPECT_FLOAT_EQ(p.vertices[0].Alpha, want) << i;
        EXPECT_FLOAT_EQ(p.scale, 3.0f);
    }
}

// The rays reach the end anchor 0.05 s after creation and end exactly the fade time later.
TEST_F(PsiGfx, ARayReachesItsEndThenFadesOverItsFadeTime) {
    PSIRAY ray(&context, nullptr, &anchor, &target, kColour, 0.0f, 0.0f, 0.2f, true);
    ASSERT_EQ(ray.RayCount(), 1u) << "density 0 keeps one ray";
    float lastReach = 0.0f;
    // Arrival takes 0.05 s, so each step covers a fifth of the way: 16, 32, 48 and 64 of the 80
    // units.
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Keep);
        // One beam, and one point sprite queued after it.
        ASSERT_EQ(recorder.polys.size(), 2u);
        const Poly& beam = recorder.polys[0];
        EXPECT_EQ(beam.kind, kvUserPoly_Beam);
        EXPECT_EQ(recorder.polys[1].kind, kvUserPoly_Point);
        const float reach = beam.vertices[1].X - anchor.position.X;
        EXPECT_NEAR(reach, 80.0f * 0.2f * static_cast<float>(i), 1e-2f) << i;
        // On the way out the far end brightens toward 255 and not toward the colour's own alpha:
        // 51, 102, 153, 204. Only on arrival does the colour's 160 take over.
        EXPECT_NEAR(beam.vertices[1].Alpha, 255.0f * 0.2f * static_cast<float>(i), 1e-1f);
        EXPECT_GT(reach, lastReach);
        lastReach = reach;
        EXPECT_FALSE(ray.IsFinishing());
    }
    // 0.05 s: at the end anchor, the fade begins with the full colour's alpha.
    ASSERT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Keep);
    // The ray finishes itself on arrival. Nobody called Finish here.
    EXPECT_TRUE(ray.IsFinishing());
    ASSERT_EQ(recorder.polys.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.polys[0].vertices[1].X, target.position.X);
    EXPECT_NEAR(recorder.polys[0].vertices[0].Alpha, kColour[3], 1e-2f);
    // The fade lasts 20 steps, each taking 8 off the alpha of 160. Nineteen of them still draw and
    // the twentieth ends the effect.
    for (int i = 1; i < 20; ++i) {
        ASSERT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Keep) << i;
        EXPECT_NEAR(recorder.polys[0].vertices[0].Alpha, kColour[3] * (1.0f - 0.05f * static_cast<float>(i)), 0.1f);
    }
    EXPECT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Ended) << "0.05 + 0.2 s";
}

TEST_F(PsiGfx, ARayWithoutFadeTimeEndsWhereItArrives) {
    PSIRAY ray(&context, nullptr, &anchor, &target, kColour, 0.0f, 1.0f, 0.0f, true);
    EXPECT_EQ(StepsToEnd(ray, 0.01f, 20), 5);
    PSIRAY finished(&context, nullptr, &anchor, &target, kColour, 0.0f, 1.0f, 0.0f, true);
    // Finished before it arrives and with no fade time, the ray does not travel the rest of the
    // way.
    finished.Finish();
    EXPECT_EQ(Step(finished, 0.01f), PSIGFXEFFECT::Ended);
}

// The trail length is also the number of running sparks; beyond the element count it
// runs only the elements there are.
TEST_F(PsiGfx, AFireRayRunsNoMoreSparksThanItHas) {
    // A trail of 100 is asked for, but density 0 leaves a single spark, which limits both the
    // running sparks and the trail.
    PSIFIRERAY few(&context, nullptr, &anchor, &target, kColour, 0.0f, 1.0f, 4.0f, 2.0f, 3.0f, 100, 0.5f, true);
    EXPECT_EQ(few.ElementCount(), 1u);
    EXPECT_EQ(few.AnimatedCount(), 1u);
    PSIFIRERAY some(&context, nullptr, &anchor, &target, kColour, 1.0f, 1.0f, 4.0f, 2.0f, 3.0f, 3, 0.5f, true);
    EXPECT_EQ(some.AnimatedCount(), 3u);
    std::size_t most = 0;
    for (int i = 0; i < 100; ++i) {
        Step(few, 0.02f);
        most = std::max(most, recorder.polys.size());
        for (const Poly& p : recorder.polys) EXPECT_LE(p.scale, 3.0f);
    }
    EXPECT_EQ(most, 1u) << "one spark, a trail of one";
    for (int i = 0; i < 100; ++i) {
        Step(some, 0.02f);
        // Each running spark queues its whole trail of three, so the total is a multiple of 3 at
        // any moment.
        ASSERT_EQ(recorder.polys.size() % 3, 0u);
        // Each trail's sprites fade by the decay: 1, 0.5, 0.25 of the size and the alpha.
        for (std::size_t k = 0; k + 2 < recorder.polys.size(); k += 3) {
            // Size 3 with a decay of 0.5 gives 3, 1.5 and 0.75 along the trail. The third sprite's
            // alpha is 160 x 0.25 = 40.
            EXPECT_FLOAT_EQ(recorder.polys[k + 1].scale, 1.5f);
            EXPECT_FLOAT_EQ(recorder.polys[k + 2].vertices[0].Alpha, kColour[3] * 0.25f);
        }
    }
    // A negative trail length counts as none running, even though the density gives the effect its
    // full set of elements.
    PSIFIRERAY none(&context, nullptr, &anchor, &target, kColour, 1.0f, 1.0f, 4.0f, 2.0f, 3.0f, -5, 0.5f, true);
    EXPECT_EQ(none.AnimatedCount(), 0u);
    none.Finish();
    EXPECT_EQ(Step(none, 0.02f), PSIGFXEFFECT::Ended);
}

TEST_F(PsiGfx, LightningBoltsHaveAtLeastOneSegment) {
    // One segment for each full 8 units, at least one and at most MaxSegments. So 100 / 8 = 12.5
    // gives 12, and a length that is negative or not a number falls back to one.
    const struct {
        float length;
        int segments;
    } cases[] = {{0.0f, 1},
                 {7.9f, 1},
                 {8.0f, 1},
                 {16.0f, 2},
                 {100.0f, 12},
                 {-5.0f, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 1},
                 {std::numeric_limits<float>::infinity(), PSILIGHTNINGRAY::MaxSegments}};
    for (const auto& c : cases) EXPECT_EQ(PSILIGHTNINGRAY::SegmentsFor(c.length), c.segments) << c.length;
}

// Bolt i strikes 0.05 x i s after the first and lives 0.1 s; anchors closer than one
// segment give one segment per bolt, so the polygons count the bolts alight.
TEST_F(PsiGfx, LightningBoltsStrikeOneAfterAnother) {
    // Four units apart, which is less than one segment of 8.
    target.position = {anchor.position.X + 4.0f, anchor.position.Y, anchor.position.Z};
    PSILIGHTNINGRAY ray(&context, nullptr, &anchor, &target, kColour, 1.0f, 0.0f, 0.0f, true);
    ASSERT_EQ(ray.BoltCount(), 6u);
    std::vector<std::size_t> alight;
    int steps = 0;
    for (; steps < 100; ++steps) {
        // The update that ends the effect is left out of alight and does not raise steps. Hence 34
        // entries, and 35 updates once that one is added.
        if (Step(ray, 0.01f) == PSIGFXEFFECT::Ended) break;
        alight.push_back(recorder.polys.size());
        for (const Poly& p : recorder.polys) EXPECT_EQ(p.kind, kvUserPoly_Beam);
    }
    EXPECT_EQ(steps + 1, 35) << "the last bolt starts at 0.25 s and lives 0.1 s";
    ASSERT_EQ(alight.size(), 34u);
    // Alight at 0.01, 0.03, 0.07, 0.13, 0.33 and 0.34 s.
    const std::size_t want[] = {1, 1, 2, 2, 1, 1};
    // Entry k was taken at (k + 1) x 0.01 s. None of the chosen times is a multiple of 0.05 s,
    // where a bolt starts or stops and rounding could tip the count.
    const int at[] = {0, 2, 6, 12, 32, 33};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(alight[at[i]], want[i]) << (at[i] + 1) * 0.01;
}

TEST_F(PsiGfx, ARefusedPolygonEndsTheLightning) {
    PSILIGHTNINGRAY ray(&context, nullptr, &anchor, &target, kColour, 1.0f, 1.0f, 0.0f, true);
    // The very first polygon offered is refused. The effect must then end in that same update and
    // count as finishing, though Finish was never called.
    recorder.refuseFrom = 0;
    EXPECT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Ended);
    EXPECT_TRUE(ray.IsFinishing());
}

// The start end follows the start anchor as the caster moves.
TEST_F(PsiGfx, LightningFollowsItsStartAnchor) {
    PSILIGHTNINGRAY ray(&context, nullptr, &anchor, &target, kColour, 0.0f, 0.0f, 0.0f, true);
    Step(ray, 0.05f);
    anchor.position.Y += 500.0f;
    // This brings the single bolt to 0.06 s, still inside its life of 0.1 s, so it is drawn again
    // from the moved anchor.
    Step(ray, 0.01f);
    ASSERT_FALSE(recorder.polys.empty());
    EXPECT_NEAR(recorder.polys[0].vertices[0].Y, anchor.position.Y, 1e-3f);
}

struct ShapeCase {
    BYTE shape;
    int cells;
};

TEST_F(PsiGfx, CylinderShapesDrawTheirGrids) {
    // Shapes 1 to 7 have a grid. The values just outside, 0 and 8, draw nothing, yet the effect
    // stays alive like the others.
    const ShapeCase cases[] = {{1, 10}, {2, 10}, {3, 225}, {4, 20}, {5, 20}, {6, 10}, {7, 4}, {0, 0}, {8, 0}};
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        PSICYLINDER cylinder(&context, nullptr, &anchor, kColour, c.shape, 11, 2.0f, 0.0f, 10.0f, 1.0f, true);
        ASSERT_EQ(Step(cylinder, 0.1f), PSIGFXEFFECT::Keep);
        ASSERT_EQ(recorder.polys.size(), static_cast<std::size_t>(c.cells));
        for (const Poly& p : recorder.polys) {
            EXPECT_EQ(p.kind, kvUserPoly_Textured);
            EXPECT_EQ(p.vertices.size(), 4u);
            EXPECT_EQ(p.flags, PSIGFXEFFECT::PolyFlags);
        }
    }
}

TEST_F(PsiGfx, ACylinderStandsOnItsAnchorAtItsRadius) {
    PSICYLINDER cylinder(&context, nullptr, &anchor, kColour, 1, 11, 2.0f, 0.0f, 10.0f, 1.0f, true);
    Step(cylinder, 0.1f);
    for (const Poly& p : recorder.polys)
        for (int k = 0; k < 4; ++k) {
            const kvUserVertex& v = p.vertices[k];
            EXPECT_NEAR(std::hypot(v.X - anchor.position.X, v.Z - anchor.position.Z), 10.0f, 1e-3f);
            // With the height offset of 2 taken away, a corner lies either on the bottom ring at 0
            // or on the top ring at 30.
            const float height = v.Y - anchor.position.Y - 2.0f;
            EXPECT_TRUE(std::fabs(height) < 1e-3f || std::fabs(height - 30.0f) < 1e-3f) << height;
        }
}

// The spreading rings fade with their animation time and vanish once it passes 2.
TEST_F(PsiGfx, SpreadingRingsFadeWithTime) {
    PSICYLINDER ring(&context, nullptr, &anchor, kColour, 4, 11, 0.0f, 0.0f, 10.0f, 1.0f, true);
    Step(ring, 1.25f);
    ASSERT_EQ(recorder.polys.size(), 20u);
    // The expected alphas fit (2 - time) / 1.5 of the colour's: 0.75 / 1.5 = 0.5 at 1.25 s, and
    // 0.5 / 1.5 = 1/3 at 1.5 s.
    EXPECT_NEAR(recorder.polys[0].vertices[0].Alpha, kColour[3] * 0.5f, 1e-3f);
    Step(ring, 0.25f);
    EXPECT_NEAR(recorder.polys[0].vertices[0].Alpha, kColour[3] * (1.0f / 3.0f), 1e-3f);
    // Past 2 s the ring stops drawing, but its clock still advances because it has not been
    // finished.
    Step(ring, 0.6f);
    EXPECT_TRUE(recorder.polys.empty()) << "time 2.1";
    EXPECT_NEAR(ring.GetTime(), 2.1f, 1e-4f);
}

TEST_F(PsiGfx, AFinishedCylinderFadesOverThreeTenths) {
    PSICYLINDER cylinder(&context, nullptr, &anchor, kColour, 2, 11, 0.0f, 0.0f, 10.0f, 1.0f, true);
    Step(cylinder, 0.1f);
    EXPECT_FLOAT_EQ(recorder.polys[0].vertices[0].Alpha, kColour[3]);
    cylinder.Finish();
    // Half of the 0.3 s fade, so the alpha drops from 160 to 80. The next two steps bring the
    // total to 0.25 s, still alive, and then to 0.3 s.
    Step(cylinder, 0.15f);
    EXPECT_NEAR(recorder.polys[0].vertices[0].Alpha, kColour[3] * 0.5f, 1e-3f);
    EXPECT_EQ(Step(cylinder, 0.1f), PSIGFXEFFECT::Keep);
    EXPECT_EQ(Step(cylinder, 0.05f), PSIGFXEFFECT::Ended);
}

// With effects off nothing is queued, but the timing runs as it would.
TEST_F(PsiGfx, WithEffectsOffNothingIsDrawnAndTheTimingStays) {
    context.effectsOn = 0;
    PSIRAY ray(&context, nullptr, &anchor, &target, kColour, 1.0f, 1.0f, 0.1f, true);
    // 0.05 s to arrive and 0.1 s to fade make 15 steps of 0.01 s, the same sum as when the ray is
    // drawn.
    EXPECT_EQ(StepsToEnd(ray, 0.01f, 100), 15);
    EXPECT_TRUE(recorder.polys.empty());
    PSILIGHTNINGRAY bolt(&context, nullptr, &anchor, &target, kColour, 0.0f, 1.0f, 0.0f, true);
    // Density 0 leaves one bolt, which lives 0.1 s. Undrawn polygons must not count as refused
    // ones, or the lightning would end at the first step.
    EXPECT_EQ(StepsToEnd(bolt, 0.01f, 100), 10);
    EXPECT_TRUE(recorder.polys.empty());
}

// An effect made without its anchor has nothing to follow and ends at its first update.
TEST_F(PsiGfx, AnEffectWithoutItsAnchorEnds) {
    PSICHARGESPHERE sphere(&context, nullptr, nullptr, kColour, 1.0f, 2.0f, 1.0f, true);
    EXPECT_EQ(Step(sphere, 0.01f), PSIGFXEFFECT::Ended);
    // Only the end anchor is missing here. A ray needs both.
    PSIRAY ray(&context, nullptr, &anchor, nullptr, kColour, 1.0f, 1.0f, 0.1f, true);
    EXPECT_EQ(Step(ray, 0.01f), PSIGFXEFFECT::Ended);
    EXPECT_TRUE(recorder.polys.empty());
}

// Effects are nodes of their power's list; deleting one unlinks it.
TEST_F(PsiGfx, DeletingAnEffectUnlinksItFromItsList) {
    // The head is a node itself and is counted too, so two effects give a Count of 3.
    LIST head;
    auto* first = new PSICHARGESPHERE(&context, &head, &anchor, kColour, 1.0f, 2.0f, 1.0f, true);
    auto* second = new PSIRAY(&context, &head, &anchor, &target, kColour, 1.0f, 1.0f, 0.1f, true);
    head.InsertAfter(first);
    first->InsertAfter(second);
    EXPECT_EQ(head.Count(), 3u);
    EXPECT_EQ(first->GetOwner(), &head);
    EXPECT_EQ(first->GetKind(), 0);
    // Deletes the node in the middle. Its neighbours must be joined in both directions, which the
    // two checks below follow from either side.
    delete first;
    EXPECT_EQ(head.next, second);
    EXPECT_EQ(second->prev, &head);
    delete second;
    // With the last effect gone, the head has to point at nothing. A walk over the visuals stops
    // on that null.
    EXPECT_EQ(head.next, nullptr);
}

}  // namespace psigfxeffect_test
