/*
 * Checks keyframe paths through their kvPath functions, from creation to the last release. A path
 * holds a translation and a rotation channel, each with its own keys, kind and cached segment,
 * while Flags carries the recompute bit, the looped bit and the reference claims. Most tests build
 * a path, insert keys by time, sample it and compare the result with a value worked out by hand.
 * Changes to keys leave derived data stale until a recompute, so several tests alternate changes
 * and samples on one path. The helpers build simple transforms and linear paths, and OwnedPath
 * releases what a test creates.
 */
#include "engine/Actor/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/quat.h"
#include "tests/support/engineerrors.h"
#include "tests/support/vecmath_expect.h"

namespace path_test {

constexpr float kPi = std::numbers::pi_v<float>;

// Frees the path at scope exit whatever references it still claims.
struct OwnedPath {
    kvPath* path = nullptr;
    explicit OwnedPath(kvPath* p) : path(p) {}
    ~OwnedPath() {
        // Flags is read through the pointer on the next step, so a null path has to leave here.
        if (!path) return;
        // Masking away every other bit drops the reference claims, so the single destroy below
        // frees the path. With a claim left in Flags, that destroy would take one claim off and
        // leave the path allocated.
        path->Flags &= kvPath_FlagRecompute | kvPath_FlagLooped;
        kvPath_Destroy(&path);
    }
    // A copy would hold the same pointer, and the second destructor would touch a path that the
    // first had freed.
    OwnedPath(const OwnedPath&) = delete;
    OwnedPath& operator=(const OwnedPath&) = delete;
    kvPath* operator->() const { return path; }
    kvPath* get() const { return path; }
};

kvTransform Moved(float x, float y, float z) {
    kvTransform t;
    // The translation is overwritten next, so the identity supplies the rotation part that
    // comparisons of whole transforms also look at.
    kvTransform_SetIdentity(&t);
    kvVector3_Set(&t.Translation, x, y, z);
    return t;
}

kvTransform TurnedZ(float angle) {
    kvTransform t;
    // No identity is set first: the tests compare whole transforms and so count on this call to
    // leave the translation at zero as well.
    kvTransform_SetRotationZ(&t, angle);
    return t;
}

kvVector3 V(float x, float y, float z) { return {x, y, z}; }

kvVector3 SampledTranslation(kvPath* path, float time) {
    kvTransform out;
    kvPath_Sample(path, time, &out);
    return out.Translation;
}

// A path of linear translation keys (time, x) on the X axis.
kvPath* LinearX(std::vector<std::pair<float, float>> keys, bool looped) {
    // The rotation channel gets a kind but no keys, so it samples to the identity. The caller owns
    // the returned path, which is why the tests wrap it in OwnedPath.
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeLinear, looped ? 1 : 0);
    for (const auto& [time, x] : keys) {
        const kvTransform t = Moved(x, 0, 0);
        // The fatal ASSERT macros return without a value and cannot be used in a function that
        // returns one, so a refused key is recorded here and the loop goes on.
        EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Translation, time, &t));
    }
    return path;
}

// The two channels read their codes from separate sets: translation knows 0, 1 and 7 and gives
// kinds 0 to 2, rotation knows 0, 2 and 3 and gives kinds 3 to 5. A code outside its set gives
// kind -1, yet the path is still created. Code 2 shows the difference, as it is kind 4 for
// rotation and -1 for translation.
TEST(Path, CreateMapsCodesToChannelKinds) {
    const struct {
        std::int32_t translationCode, rotationCode;
        std::int32_t translationKind, rotationKind;
    } cases[] = {
        {0, 0, 0, 3}, {1, 2, 1, 4}, {7, 3, 2, 5}, {2, 1, -1, -1}, {-1, 7, -1, -1},
    };
    for (const auto& c : cases) {
        OwnedPath path(kvPath_Create(c.translationCode, c.rotationCode, 0));
        ASSERT_NE(path.get(), nullptr);
        EXPECT_EQ(path->Translation.Kind, c.translationKind) << c.translationCode;
        EXPECT_EQ(path->Rotation.Kind, c.rotationKind) << c.rotationCode;
        EXPECT_EQ(path->Translation.Keys, nullptr);
        EXPECT_EQ(path->Rotation.Keys, nullptr);
        // A new path asks for a recompute before it has any key.
        EXPECT_EQ(path->Flags, kvPath_FlagRecompute);
        // A channel without a kind takes no keys.
        const kvTransform t = Moved(1, 2, 3);
        EXPECT_EQ(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 0, &t), c.translationKind >= 0);
        EXPECT_EQ(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, 0, &t), c.rotationKind >= 0);
    }
    OwnedPath looped(kvPath_Create(0, 0, 1));
    EXPECT_EQ(looped->Flags, kvPath_FlagRecompute | kvPath_FlagLooped);
    OwnedPath notLooped(kvPath_Create(0, 0, 2));  // only 1 means looped
    EXPECT_EQ(notLooped->Flags, kvPath_FlagRecompute);
}

// Creation itself adds no claim to Flags. One kvPath_CreateRef therefore means two destroys: the
// first takes the claim off and leaves the handle set, the second finds no claim, frees the path
// and clears the handle.
TEST(Path, ReferencesKeepThePathUntilTheLastDestroy) {
    kvPath* path = kvPath_Create(0, 0, 1);
    // Destroy works on the caller's pointer, so a second variable keeps the address for the
    // comparison after the first call.
    kvPath* handle = path;
    kvPath_CreateRef(path);
    EXPECT_EQ(path->Flags, kvPath_FlagRecompute | kvPath_FlagLooped | kvPath_OneReference);
    kvPath_Destroy(&handle);
    EXPECT_EQ(handle, path);  // still alive, the handle kept
    EXPECT_EQ(path->Flags, kvPath_FlagRecompute | kvPath_FlagLooped);
    kvPath_Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    kvPath_Destroy(&handle);  // a cleared handle is ignored
    kvPath_Destroy(nullptr);
}

TEST(Path, ChannelsWithoutKeysSampleToTheIdentity) {
    OwnedPath path(kvPath_Create(1, 2, 0));
    // The output starts away from the identity, so a sample that wrote nothing would be noticed.
    // The rotation and translation below start with other values for the same reason.
    kvTransform out = Moved(7, 8, 9);
    kvPath_Sample(path.get(), 0.5f, &out);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    testsupport::ExpectNear(out, identity);

    kvQuat rotation{0.5f, 0.5f, 0.5f, 0.5f};
    kvVector3 translation{1, 2, 3};
    kvPath_SampleChannels(path.get(), 3.0f, &rotation, &translation);
    EXPECT_EQ(rotation.W, 1.0f);
    EXPECT_EQ(rotation.X, 0.0f);
    EXPECT_EQ(rotation.Y, 0.0f);
    EXPECT_EQ(rotation.Z, 0.0f);
    testsupport::ExpectNear(translation, V(0, 0, 0));

    // Keys in one channel only: the other still gives its identity part.
    const kvTransform turned = TurnedZ(kPi / 2);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, 0, &turned));
    // The time lies after the single key at 0, so the channel holds that key, while the
    // translation part still comes out as zero.
    kvPath_Sample(path.get(), 1.0f, &out);
    testsupport::ExpectNear(out, turned);
}

// The two ends behave differently. Before the first key the first segment is continued: at -1 the
// slope of 10 per unit gives -10. After the last key the value stays at 10, however late the time.
TEST(Path, NonLoopedChannelHoldsTheLastKeyAndExtrapolatesBeforeTheFirst) {
    OwnedPath path(LinearX({{0, 0}, {1, 10}}, false));
    const struct {
        float time, x;
    } cases[] = {{-1, -10}, {0, 0}, {0.25f, 2.5f}, {1, 10}, {2, 10}, {100, 10}};
    for (const auto& c : cases) testsupport::ExpectNear(SampledTranslation(path.get(), c.time), V(c.x, 0, 0));
}

// Times outside the span are moved by whole spans before the segment is looked up. With keys at 1
// and 3, time 0.5 becomes 2.5, which is three quarters of the way and gives 15. The limits are not
// symmetric: time 3 goes back to the start and gives 0, while time -1 reaches 3 and gives 20.
TEST(Path, LoopedChannelWrapsIntoItsSpan) {
    const struct {
        float first, last, time, expected;  // keys (first, 0) and (last, 20)
    } cases[] = {
        {0, 2, 5, 10},      // samples at 1
        {0, 2, -0.5f, 15},  // at 1.5
        {1, 3, 0.5f, 15},   // at 2.5
        {1, 3, 3, 0},       // the end wraps to the start
        {1, 3, -1, 20},     // a whole span before the start lands on the end
        {1, 3, 1, 0},
        {0, 2, 1.5f, 15},   // inside the span nothing changes
    };
    for (const auto& c : cases) {
        OwnedPath path(LinearX({{c.first, 0}, {c.last, 20}}, true));
        const kvVector3 at = SampledTranslation(path.get(), c.time);
        // The comparison helper does not know which case it is checking, so the trace adds the
        // span and the time to its failure message.
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " at " << c.time);
        testsupport::ExpectNear(at, V(c.expected, 0, 0));
    }
}

// One key makes Start and End equal, so the span is 0. A remainder taken by that span would be
// NaN, so the channel has to answer with its start value instead.
TEST(Path, LoopedChannelWithoutSpanSamplesItsStart) {
    OwnedPath path(LinearX({{1, 4}}, true));
    for (float time : {-3.0f, 0.0f, 1.0f, 1.5f, 50.0f}) {
        const kvVector3 at = SampledTranslation(path.get(), time);
        EXPECT_FALSE(std::isnan(at.X)) << time;
        testsupport::ExpectNear(at, V(4, 0, 0));
    }
}

// The channel remembers the last pair of keys and the times they cover. The samples stay inside
// one segment, step to the next, where 1.5 gives 10 + 0.5 × 20 = 20, and return, so a pair kept
// too long would show as a wrong value.
TEST(Path, SegmentCacheFollowsTheSampledTime) {
    OwnedPath path(LinearX({{0, 0}, {1, 10}, {2, 30}}, false));
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.25f), V(2.5f, 0, 0));
    EXPECT_EQ(path->Translation.CachedIndexA, 0);
    EXPECT_EQ(path->Translation.CachedIndexB, 1);
    EXPECT_EQ(path->Translation.CachedTimeA, 0.0f);
    EXPECT_EQ(path->Translation.CachedTimeB, 1.0f);
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.75f), V(7.5f, 0, 0));
    testsupport::ExpectNear(SampledTranslation(path.get(), 1.5f), V(20, 0, 0));
    EXPECT_EQ(path->Translation.CachedIndexA, 1);
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.5f), V(5, 0, 0));  // back again

    // A change empties the cache, so the next sample sees the new key.
    const kvTransform moved = Moved(20, 0, 0);
    ASSERT_TRUE(kvPath_ModifyKeyframe(path.get(), 1, kvPath_Translation, &moved));
    // Key 1 is now at 20, so halfway gives 10; a sample from the old key would still give 5.
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.5f), V(10, 0, 0));
    // A key inside the cached segment: the old pair would reach past the new key.
    const kvTransform inside = Moved(100, 0, 0);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 0.5f, &inside));
    // The pair around 0.75 is now (0.5, 100) and (1, 20), whose middle is 60. The earlier pair
    // from 0 to 1 would give 15.
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.75f), V(60, 0, 0));
    // Later keys move down when one is deleted, so the order matters. Index 1 is the key at 0.5,
    // and index 0 after it is the key at 0. That leaves (1, 20) and (2, 30); going the other way
    // round would remove the key at 1 instead.
    ASSERT_TRUE(kvPath_DeleteKeyframe(path.get(), 1, kvPath_Translation));
    ASSERT_TRUE(kvPath_DeleteKeyframe(path.get(), 0, kvPath_Translation));
    testsupport::ExpectNear(SampledTranslation(path.get(), 1.5f), V(25, 0, 0));
    testsupport::ExpectNear(SampledTranslation(path.get(), 0.5f), V(15, 0, 0));  // extrapolated
}

// Keys at 0, 90 and 180 degrees are evenly spaced about one axis, so one set of expected angles
// serves all three codes. The samples between keys lie at the middle of a segment, where symmetry
// makes even a normalised linear blend agree with a spherical one.
TEST(Path, RotationKindsInterpolateAboutOneAxis) {
    for (std::int32_t code : {kvPath_CodeLinear, kvPath_CodeSlerp, kvPath_CodeSquad}) {
        OwnedPath path(kvPath_Create(0, code, 0));
        for (int i = 0; i < 3; ++i) {
            const kvTransform t = TurnedZ(kPi / 2 * static_cast<float>(i));
            ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, static_cast<float>(i), &t));
        }
        kvTransform out;
        kvPath_Sample(path.get(), 0.5f, &out);
        testsupport::ExpectNear(out, TurnedZ(kPi / 4), 1e-4f);
        kvPath_Sample(path.get(), 1.5f, &out);
        testsupport::ExpectNear(out, TurnedZ(3 * kPi / 4), 1e-4f);
        kvPath_Sample(path.get(), 2.0f, &out);
        testsupport::ExpectNear(out, TurnedZ(kPi), 1e-4f);
    }
}

// Both Hermite codes must meet their keys exactly, whatever their tangents are. The point between
// keys depends on the tangents, so it is compared for the zero-tangent code alone: there both
// weights are 0.5 at halfway, and (0, 0, 0) and (4, 2, 0) give (2, 1, 0).
TEST(Path, HermiteTranslationPassesThroughItsKeys) {
    for (std::int32_t code : {kvPath_CodeHermite, kvPath_CodeHermiteZero}) {
        OwnedPath path(kvPath_Create(code, 0, 0));
        const kvVector3 points[] = {{0, 0, 0}, {4, 2, 0}, {6, 6, 2}};
        for (int i = 0; i < 3; ++i) {
            const kvTransform t = Moved(points[i].X, points[i].Y, points[i].Z);
            ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, static_cast<float>(i), &t));
        }
        for (int i = 0; i < 3; ++i) testsupport::ExpectNear(SampledTranslation(path.get(), static_cast<float>(i)), points[i]);
        // Zero tangents ease in and out: halfway is the middle of the two keys.
        if (code == kvPath_CodeHermiteZero) testsupport::ExpectNear(SampledTranslation(path.get(), 0.5f), V(2, 1, 0));
    }
}

TEST(Path, KeyIndexAllowsTheToleranceBeforeTheTimeOnly) {
    OwnedPath path(LinearX({{0, 0}, {1, 10}}, false));
    const struct {
        float time;
        // 1.000005 and 0.999995 are equally far from the key at 1, but just the first finds it:
        // the key may lie slightly before the time asked for, not after it.
        std::int32_t index;
    } cases[] = {{0, 0}, {1, 1}, {1.000005f, 1}, {0.999995f, -1}, {0.5f, -1}, {-1, -1}, {1.1f, -1}};
    for (const auto& c : cases) EXPECT_EQ(kvPath_GetKeyframeIndex(path.get(), kvPath_Translation, c.time), c.index) << c.time;
    EXPECT_EQ(kvPath_GetKeyframeIndex(path.get(), kvPath_Rotation, 0), -1);  // no keys
    EXPECT_EQ(kvPath_GetKeyframeIndex(path.get(), 3, 0), -1);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 2);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 0);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), 3), 0);
}

// Inserting into both channels is all or nothing. Rotation has keys at 0 and 1, translation at 0,
// 1 and 2. Time 2.000005 is free in rotation but within the tolerance of the translation key at 2,
// so the whole call must fail and rotation must keep its two keys, with their times and values.
TEST(Path, RefusedTranslationInsertLeavesBothChannels) {
    OwnedPath path(kvPath_Create(0, 2, 0));
    const kvTransform a = TurnedZ(0.5f);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 0, &a));
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 1, &a));
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 2, &a));
    kvPath_Recompute(path.get());

    testsupport::EngineErrors errors;
    // The rotation channel would take 2.000005, the translation channel refuses it.
    const kvTransform b = Moved(5, 5, 5);
    EXPECT_FALSE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 2.000005f, &b));
    EXPECT_GE(errors.Count(), 1);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 2);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 3);
    for (std::int32_t i = 0; i < 2; ++i) {
        // The time starts at -1, which no key has, so a read that left it alone could not pass.
        float time = -1;
        kvTransform key;
        ASSERT_TRUE(kvPath_GetKeyframe(path.get(), i, kvPath_Rotation, &time, &key));
        EXPECT_EQ(time, static_cast<float>(i));
        testsupport::ExpectNear(key, TurnedZ(0.5f), 1e-5f);
    }
    float time = -1;
    kvTransform key;
    ASSERT_TRUE(kvPath_GetKeyframe(path.get(), 2, kvPath_Translation, &time, &key));
    EXPECT_EQ(time, 2.0f);
    testsupport::ExpectNear(key, Moved(0, 0, 0));

    // A rotation key refused on its own does not ask for a recompute.
    kvPath_Recompute(path.get());
    EXPECT_FALSE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, 1.000005f, &b));
    EXPECT_EQ(path->Flags & kvPath_FlagRecompute, 0u);
}

TEST(Path, RefusedTranslationInsertTakesBackANewRotationArray) {
    OwnedPath path(kvPath_Create(0, 3, 0));
    const kvTransform a = Moved(1, 0, 0);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 0, &a));
    EXPECT_FALSE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 0, &a));
    // Rotation had no keys before the refused call, so the undo has to return the channel to a
    // null array, not to an empty allocated one.
    EXPECT_EQ(path->Rotation.Keys, nullptr);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 1);

    // A translation channel without a kind refuses too, and takes the rotation key back.
    OwnedPath kindless(kvPath_Create(5, 3, 0));
    const kvTransform turned = TurnedZ(1);
    ASSERT_TRUE(kvPath_InsertKeyframe(kindless.get(), kvPath_Rotation, 0, &turned));
    EXPECT_FALSE(kvPath_InsertKeyframe(kindless.get(), kvPath_Rotation | kvPath_Translation, 1, &turned));
    EXPECT_EQ(kvPath_GetKeyframeCount(kindless.get(), kvPath_Rotation), 1);
}

// The keys go in at time 1 and then 0, and indexes follow time, so index 1 is the key inserted
// first. Reading one channel fills the other part of the transform with its identity.
TEST(Path, KeysAreReadModifiedAndDeletedPerChannel) {
    OwnedPath path(kvPath_Create(0, 2, 0));
    kvTransform key = TurnedZ(0.25f);
    key.Translation = V(1, 2, 3);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 1, &key));
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, 0, &key));

    kvTransform changed = TurnedZ(-0.5f);
    changed.Translation = V(-4, 5, -6);
    ASSERT_TRUE(kvPath_ModifyKeyframe(path.get(), 1, kvPath_Translation, &changed));
    float time = 0;
    kvTransform out;
    ASSERT_TRUE(kvPath_GetKeyframe(path.get(), 1, kvPath_Translation, &time, &out));
    EXPECT_EQ(time, 1.0f);
    testsupport::ExpectNear(out, Moved(-4, 5, -6));  // rotation part is the identity
    ASSERT_TRUE(kvPath_GetKeyframe(path.get(), 1, kvPath_Rotation, &time, &out));
    testsupport::ExpectNear(out, TurnedZ(0.25f));  // translation part 0
    ASSERT_TRUE(kvPath_ModifyKeyframe(path.get(), 1, kvPath_Rotation, &changed));
    ASSERT_TRUE(kvPath_GetKeyframe(path.get(), 1, kvPath_Rotation, &time, &out));
    testsupport::ExpectNear(out, TurnedZ(-0.5f));

    // Indexes a selected channel does not hold change nothing.
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvPath_ModifyKeyframe(path.get(), 2, kvPath_Translation, &key));
    EXPECT_FALSE(kvPath_ModifyKeyframe(path.get(), -1, kvPath_Rotation, &key));
    EXPECT_FALSE(kvPath_DeleteKeyframe(path.get(), 2, kvPath_Rotation | kvPath_Translation));
    EXPECT_FALSE(kvPath_GetKeyframe(path.get(), 2, kvPath_Rotation, &time, &out));
    EXPECT_FALSE(kvPath_GetKeyframe(path.get(), 0, 3, &time, &out));
    // Each of the five refused calls reports one error, also the delete that selects both
    // channels.
    EXPECT_EQ(errors.Count(), 5);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 2);

    ASSERT_TRUE(kvPath_DeleteKeyframe(path.get(), 0, kvPath_Rotation));
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 1);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 2);
    // Index 0 means a different key in each channel by now: the rotation key at 1, since the one
    // at 0 is gone, and the translation key at 0. What is left is the changed translation key at
    // time 1.
    ASSERT_TRUE(kvPath_DeleteKeyframe(path.get(), 0, kvPath_Rotation | kvPath_Translation));
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 0);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 1);
    // A channel whose keys are all gone samples like one that never had any.
    kvPath_Sample(path.get(), 0.5f, &out);
    testsupport::ExpectNear(out, Moved(-4, 5, -6));
}

// Without keys the call fails and leaves its outputs alone, so start keeps its -7. A single key
// gives equal ends. With rotation at 1.5 and 3 and translation at 0.5 and 2, the extents take the
// smaller start and the larger end: 0.5 to 3.
TEST(Path, TimeExtentsSpanBothChannels) {
    OwnedPath path(kvPath_Create(0, 0, 0));
    float start = -7, end = -7;
    EXPECT_FALSE(kvPath_GetTimeExtents(path.get(), &start, &end));
    EXPECT_EQ(start, -7.0f);

    const kvTransform t = Moved(0, 0, 0);
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, 1.5f, &t));
    ASSERT_TRUE(kvPath_GetTimeExtents(path.get(), &start, &end));
    EXPECT_EQ(start, 1.5f);
    EXPECT_EQ(end, 1.5f);

    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, 3, &t));
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 0.5f, &t));
    ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, 2, &t));
    ASSERT_TRUE(kvPath_GetTimeExtents(path.get(), &start, &end));
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(end, 3.0f);
}

TEST(Path, RecomputeSetsTheSpansAndEmptiesTheCaches) {
    OwnedPath path(LinearX({{0.5f, 0}, {2.5f, 1}}, true));
    // The planted cache claims the times from -5 to 5, which cover the whole path, so it would be
    // used for any sample if the recompute left it in place.
    path->Translation.CachedIndexA = 1;
    path->Translation.CachedTimeA = -5;
    path->Translation.CachedTimeB = 5;
    kvPath_Recompute(path.get());
    EXPECT_EQ(path->Flags & kvPath_FlagRecompute, 0u);
    EXPECT_EQ(path->Translation.Start, 0.5f);
    EXPECT_EQ(path->Translation.End, 2.5f);
    // An interval from 0 to -1 contains no time, so the next sample has to look its segment up.
    EXPECT_EQ(path->Translation.CachedTimeA, 0.0f);
    EXPECT_EQ(path->Translation.CachedTimeB, -1.0f);
}

// NaN compares false with every time, so it has no place in a list ordered by time, and an
// infinite time would give the channel an endless span. Both are refused before a key is stored.
TEST(Path, NonFiniteKeyTimesAreRefused) {
    OwnedPath path(kvPath_Create(0, 0, 0));
    const kvTransform t = Moved(1, 1, 1);
    EXPECT_FALSE(kvPath_InsertKeyframe(path.get(), kvPath_Translation, std::nanf(""), &t));
    EXPECT_FALSE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation, INFINITY, &t));
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 0);
    EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), 0);
}

}  // namespace path_test
