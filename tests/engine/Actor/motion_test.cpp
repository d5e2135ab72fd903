/*
 * Checks kvMotion, a list of shared paths with optional names and timed events, by building
 * motions by hand, reading the text and binary forms, sampling, and writing the binary form. The
 * helpers turn paths, events and motions into byte strings in memory and read motions back, so
 * several tests compare a motion with what returns from its own bytes. Owning wrappers drop
 * references at scope exit, and a fixture gives each test its own temporary folder and error
 * record. One text motion mixing channel kinds with nested binary parts feeds the round-trip,
 * disk, failed-write and truncation tests. Others spell out small inputs to pin down header words,
 * line counting, name limits and refusals.
 */
#include "engine/Actor/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/path.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/tkevents.h"
#include "engine/Engine/quat.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vecmath_expect.h"
#include "tests/support/vfiles.h"

namespace motion_test {

using animfiles::U32;

// Sole owner of a motion for one scope. A refused read leaves nullptr here and the destructor
// still passes it to kvMotion_Destroy, as it does after a test has destroyed the motion early.
// Copying is deleted because two wrappers would destroy the same motion twice.
struct Motion {
    kvMotion* motion = nullptr;
    explicit Motion(kvMotion* m) : motion(m) {}
    ~Motion() { kvMotion_Destroy(&motion); }
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
};

// The caller's reference on a path, dropped at scope exit.
struct Path {
    kvPath* path = nullptr;
    explicit Path(kvPath* p) : path(p) {}
    ~Path() { kvPath_Destroy(&path); }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
};

// Extra references beyond the first.
std::uint32_t ExtraReferences(const kvPath* path) { return path->Flags / kvPath_OneReference; }

// A path of linear translation keys along X at the times given (value = time).
kvPath* KeyedAt(std::vector<float> times) {
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeLinear, 0);
    for (float t : times) {
        kvTransform key;
        kvTransform_SetIdentity(&key);
        key.Translation = {t, 0, 0};
        EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Translation, t, &key));
    }
    return path;
}

// Fails the running test if the write reports failure, yet still returns whatever bytes were
// collected.
std::string Binary(const kvMotion* motion) {
    bool ok = false;
    const std::string bytes = animfiles::Written([&](kvVFile* f) { return kvMotion_WriteToBinaryFile(motion, f); }, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

std::string PathBinary(const kvPath* path) {
    return animfiles::Written([&](kvVFile* f) { return kvPath_WriteToBinaryFile(path, f); });
}

// Returns nullptr when the bytes are refused, otherwise a motion the caller must destroy. The
// reader is gone by the time the caller sees the motion, so nothing in the motion may depend on
// it.
kvMotion* Read(const std::string& bytes) {
    animfiles::Reader file(bytes);
    return kvMotion_CreateFromFile(file.get());
}

using Events = std::vector<std::pair<float, std::string>>;

// The iterator's position is kept in the motion itself, so two ranges of one motion can't be
// walked at the same time. Each string is copied into the result, and the limit of 100 ends the
// loop even if the iterator fails to stop.
Events EventsIn(kvMotion* motion, float start, float end) {
    kvMotion_SetupEventIterator(motion, start, end);
    Events out;
    float time = 0;
    const char* string = nullptr;
    while (out.size() < 100 && kvMotion_GetNextEvent(motion, &time, &string)) out.emplace_back(time, string);
    return out;
}

// Paths of every channel kind in the text versions, one in the binary form, events in
// the binary form and names in the text form, all nested in one text motion.
std::string HermiteSlerpBinaryPath() {
    kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSlerp, 0);
    const struct {
        float time, angle, x, y, z;
    } keys[] = {{0, 0, 0, 0, 0}, {0.5f, 0.6f, 1, 0, 0}, {1.5f, 1.2f, 1, 1, 0}, {3, 2.0f, 0, 2, 2}};
    for (const auto& k : keys) {
        kvTransform t;
        kvTransform_SetRotationZ(&t, k.angle);
        t.Translation = {k.x, k.y, k.z};
        EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, k.time, &t));
    }
    const std::string bytes = PathBinary(path);
    kvPath_Destroy(&path);
    return bytes;
}

// Uses the string "step" at two different times, so a reader that merged events by string instead
// of by time would lose one.
std::string EventsBinary() {
    kvTKEvents* events = kvTKEvents_Create();
    EXPECT_TRUE(kvTKEvents_Insert(events, 0.5f, "step"));
    EXPECT_TRUE(kvTKEvents_Insert(events, 1.5f, "land"));
    EXPECT_TRUE(kvTKEvents_Insert(events, 2.0f, "step"));
    const std::string bytes = animfiles::Written([&](kvVFile* f) { return kvTKEvents_WriteToBinaryFile(events, f); });
    kvTKEvents_Destroy(&events);
    return bytes;
}

// Six paths go with six names, so name i belongs to path i. The first two lines end in CR LF and
// the rest in LF, which makes the reader handle both, and the checksum of 12345 is only an
// announced value. The binary blocks carry no line end of their own, so the text after one starts
// directly at the next keyword.
std::string EveryKindMotion() {
    // The four numbers after Keys are the key count, the interpolation, the key layout and the
    // loop flag. Layouts 2 and 3 replace the time on each key with a start and a step: "0 0.5"
    // puts three keys at 0, 0.5 and 1. Layout 3 then gives one axis and a list of angles. Changing
    // a count without its lines makes the reader take the following keyword for a key.
    return "MOTN 0.F0\r\n"
           "NameID walk\r\n"
           "// written by hand\n"
           "MaintainNames 1\n"
           "PathCount 6\n"
           "NameChecksum 12345\n"
           "Events 1\n" +
           EventsBinary() +
           "NameArray 1\n"
           "SBLK 0.F0\nStrings 6\nhip\nknee\nfoot\ntoe\nspine\nhead\n"
           "PathArray 6\n"
           // linear rotation, linear translation
           "PATH 0.F2\nRotation 1 0\nKeys 3 0 0 0\n0 1 0 0 0\n1 0.9238795 0 0 0.3826834\n2 0.7071068 0 0 0.7071068\n"
           "Translation 1 0\nKeys 3 0 0 0\n0 0 0 0\n1 10 0 0\n2 10 10 0\n"
           // slerp rotation, hermite translation
           "PATH 0.F2\nRotation 1 0\nKeys 3 1 0 0\n0 1 0 0 0\n1 0.7071068 0.7071068 0 0\n2 0 1 0 0\n"
           "Translation 1 0\nKeys 4 1 0 0\n0 0 0 0\n1 1 2 0\n2 3 2 1\n3 4 0 0\n"
           // squad rotation, hermite translation with zero tangents, looped
           "PATH 0.F2\nRotation 1 0\nKeys 4 2 0 1\n0 1 0 0 0\n1 0.7071068 0 0.7071068 0\n2 0 0 1 0\n3 1 0 0 0\n"
           "Translation 1 0\nKeys 3 2 0 1\n0 0 0 0\n1 0 5 0\n2 0 0 0\n"
           // squad about one axis at even times, linear translation at even times
           "PATH 0.F2\nRotation 1 0\nKeys 4 2 3 0\n0 1\n0 0 1\n0\n1.5707964\n3.1415927\n1.5707964\n"
           "Translation 1 0\nKeys 3 0 2 0\n0 0.5\n1 1 1\n2 2 2\n3 3 3\n"
           // the oldest text version, slerp rotation channel only
           "PATH 0.F0\nLooped 0\nRotation 1\nCHNL 0.F0\nInterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 2\n"
           "0\nQKFS 1 0 0 0\n1\nQKFS 0.7071068 0 0.7071068 0\nTranslation 0\n" +
           HermiteSlerpBinaryPath();
}

// Covers a time before the first key, times on keys and between them, the end at 3, and times past
// it, where looped and unlooped channels behave differently.
const float kSampleTimes[] = {-0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 1.3f, 1.75f, 2.0f, 2.4f, 3.0f, 4.2f, 7.0f};

// Every path of a and b sampled at the same times gives the same rotation and translation.
void ExpectSameSamples(kvMotion* a, kvMotion* b) {
    ASSERT_EQ(kvMotion_GetPathCount(a), kvMotion_GetPathCount(b));
    for (std::int32_t i = 0; i < kvMotion_GetPathCount(a); ++i) {
        for (float time : kSampleTimes) {
            // The two sides start from different values, so a sample that leaves an output
            // unwritten in either motion shows up as a difference. This also covers the path
            // without a translation channel: its translation must still be filled in.
            kvQuat qa{9, 9, 9, 9}, qb{8, 8, 8, 8};
            kvVector3 ta{9, 9, 9}, tb{8, 8, 8};
            kvMotion_Sample(a, i, time, &qa, &ta);
            kvMotion_Sample(b, i, time, &qb, &tb);
            SCOPED_TRACE("path " + std::to_string(i) + " at " + std::to_string(time));
            EXPECT_NEAR(qa.W, qb.W, 1e-5f);
            EXPECT_NEAR(qa.X, qb.X, 1e-5f);
            EXPECT_NEAR(qa.Y, qb.Y, 1e-5f);
            EXPECT_NEAR(qa.Z, qb.Z, 1e-5f);
            testsupport::ExpectNear(ta, tb, 1e-4f);
        }
    }
}

// Member order matters: folder_ has to exist before cwd_ and client_ take its path, and it is
// destroyed after them because members go in reverse order.
class MotionTest : public ::testing::Test {
protected:
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder cwd_{folder_.path()};
    testfiles::ClientFolder client_{folder_.path()};
    testsupport::EngineErrors errors_;
};

TEST_F(MotionTest, NewMotionIsEmpty) {
    Motion m(kvMotion_Create(1));
    ASSERT_NE(m.motion, nullptr);
    EXPECT_EQ(kvMotion_GetPathCount(m.motion), 0);
    EXPECT_EQ(kvMotion_GetNameChecksum(m.motion), 0);
    EXPECT_EQ(kvMotion_GetName(m.motion), nullptr);
    EXPECT_EQ(kvMotion_GetPath(m.motion, 0), nullptr);
    // Values the calls would not produce, used to prove that a failing query leaves its outputs
    // alone. The transform and the sample below are checked in the same way.
    float start = 7, end = 8;
    EXPECT_FALSE(kvMotion_GetTimeExtents(m.motion, &start, &end));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 8);
    // Events need a path list, which a motion gets with its first path or by being read as one of
    // the paths kind. A new motion has neither, so insertion is refused.
    EXPECT_FALSE(kvMotion_InsertEvent(m.motion, 1, "x"));
    EXPECT_FALSE(kvMotion_DeleteEvent(m.motion, 1));
    kvQuat q{5, 5, 5, 5};
    kvVector3 t{5, 5, 5};
    kvMotion_Sample(m.motion, 0, 1, &q, &t);
    EXPECT_EQ(q.W, 5);
    EXPECT_EQ(t.X, 5);
    kvTransform base{};
    base.AX = 3;
    EXPECT_FALSE(kvMotion_GetBaseTransform(m.motion, 0, &base));
    EXPECT_EQ(base.AX, 3);
    // Tag, version and one header word are the whole output: kind 0, no name, and 65536 for
    // maintained names. No path count follows for a motion of this kind.
    EXPECT_EQ(Binary(m.motion), "MTNB" + U32(0xF0) + U32(65536));
}

TEST_F(MotionTest, NamedPathsAreDistinctAndHeldByReference) {
    Motion m(kvMotion_Create(1));
    Path a(KeyedAt({0, 1})), b(KeyedAt({0, 2})), c(KeyedAt({0, 3}));
    std::int32_t index = -1;
    EXPECT_FALSE(kvMotion_AddPath(m.motion, a.path, nullptr, &index));  // names are required
    ASSERT_TRUE(kvMotion_AddPath(m.motion, a.path, "a", &index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(kvMotion_AddPath(m.motion, b.path, "b", &index));
    EXPECT_EQ(index, 1);
    // The value fits adding each name's character codes to the running checksum and then tripling
    // it: (0 + 97) * 3 = 291 for "a", then (291 + 98) * 3 = 1167 for "b". The order of the names
    // therefore matters.
    EXPECT_EQ(kvMotion_GetNameChecksum(m.motion), 1167);
    index = -1;
    // A duplicate name must change nothing: the index output, the path count, the checksum and the
    // path's reference count are all checked afterwards.
    EXPECT_FALSE(kvMotion_AddPath(m.motion, c.path, "a", &index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(kvMotion_GetPathCount(m.motion), 2);
    EXPECT_EQ(kvMotion_GetNameChecksum(m.motion), 1167);
    EXPECT_EQ(ExtraReferences(a.path), 1u);
    EXPECT_EQ(ExtraReferences(c.path), 0u);  // a refused path is neither kept nor released

    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "a"), a.path);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "b"), b.path);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "A"), nullptr);
    EXPECT_EQ(kvMotion_GetPath(m.motion, 1), b.path);
    EXPECT_EQ(kvMotion_GetPath(m.motion, 2), nullptr);

    kvQuat q;
    kvVector3 t{};
    EXPECT_TRUE(kvMotion_SampleNamed(m.motion, "b", 1.0f, &q, &t));
    // Path b runs from 0 to 2 with value equal to time, so time 1 gives 1.
    EXPECT_NEAR(t.X, 1.0f, 1e-6f);
    t = {4, 4, 4};
    EXPECT_FALSE(kvMotion_SampleNamed(m.motion, "c", 1.0f, &q, &t));
    EXPECT_EQ(t.X, 4);

    // The motion's references go with it; the callers' stay.
    kvMotion_Destroy(&m.motion);
    EXPECT_EQ(m.motion, nullptr);
    EXPECT_EQ(ExtraReferences(a.path), 0u);
    EXPECT_EQ(ExtraReferences(b.path), 0u);
}

TEST_F(MotionTest, UnnamedMotionLooksNothingUpByName) {
    Motion m(kvMotion_Create(0));
    Path a(KeyedAt({0, 1}));
    ASSERT_TRUE(kvMotion_AddPath(m.motion, a.path, "a", nullptr));
    ASSERT_TRUE(kvMotion_AddPath(m.motion, a.path, nullptr, nullptr));  // the same path twice, no name needed
    EXPECT_EQ(kvMotion_GetPathCount(m.motion), 2);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "a"), nullptr);
    // References are counted per entry and not per distinct path, so adding the path twice takes
    // two.
    EXPECT_EQ(ExtraReferences(a.path), 2u);

    // Names read from a file are kept but not used without the flag.
    Motion read(Read("MOTN 0.F0\nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\n"
                     "NameArray 1\nSBLK 0.F0\nStrings 1\nhip\nPathArray 1\n" +
                     PathBinary(a.path)));
    ASSERT_NE(read.motion, nullptr);
    // The file announces a checksum of 0, but the result is worked out from the names read: (104 +
    // 105 + 112) * 3 = 963.
    EXPECT_EQ(kvMotion_GetNameChecksum(read.motion), 3 * ('h' + 'i' + 'p'));
    EXPECT_EQ(kvMotion_GetPathNamed(read.motion, "hip"), nullptr);
    kvQuat q;
    kvVector3 t;
    EXPECT_FALSE(kvMotion_SampleNamed(read.motion, "hip", 0, &q, &t));
}

TEST_F(MotionTest, A256thDistinctNameIsRefused) {
    Motion m(kvMotion_Create(1));
    Path p(KeyedAt({0}));
    // One path is enough here, since only names must be distinct. kvMotion_MaxNames is 255, so the
    // loop uses bone0 to bone254 and "bone255" is the first name over the limit.
    for (int i = 0; i < kvMotion_MaxNames; ++i)
        ASSERT_TRUE(kvMotion_AddPath(m.motion, p.path, ("bone" + std::to_string(i)).c_str(), nullptr)) << i;
    EXPECT_EQ(m.motion->NameIndex[254], 254);
    // Taken before the refused call, to show that the name is turned down before the checksum, the
    // path list or the name block is touched.
    const std::int32_t checksum = kvMotion_GetNameChecksum(m.motion);
    EXPECT_FALSE(kvMotion_AddPath(m.motion, p.path, "bone255", nullptr));
    EXPECT_EQ(kvMotion_GetPathCount(m.motion), 255);
    EXPECT_EQ(m.motion->Names->Count, 255);
    EXPECT_EQ(kvMotion_GetNameChecksum(m.motion), checksum);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "bone254"), p.path);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "bone255"), nullptr);

    // A file naming 256 distinct paths fails to read; 255 read.
    const auto file = [&](int names) {
        std::string text = "MOTN 0.F0\nMaintainNames 1\nPathCount 0\nNameChecksum 0\nEvents 0\nPathArray 0\n"
                           "NameArray 1\nSBLK 0.F0\nStrings " + std::to_string(names) + "\n";
        for (int i = 0; i < names; ++i) text += "n" + std::to_string(i) + "\n";
        return text;
    };
    Motion ok(Read(file(255)));
    EXPECT_NE(ok.motion, nullptr);
    Motion tooMany(Read(file(256)));
    EXPECT_EQ(tooMany.motion, nullptr);
    // The same through the binary form.
    const auto binary = [](int names) {
        kvStrBlock* block = kvStrBlock_Create();
        for (int i = 0; i < names; ++i) EXPECT_TRUE(kvStrBlock_Append(&block, ("n" + std::to_string(i)).c_str()));
        const std::string bytes =
            animfiles::Written([&](kvVFile* f) { return kvStrBlock_WriteToBinaryFile(block, f); });
        kvStrBlock_Destroy(&block);
        // Header word with kind 2 in the top byte, the names flag and a name length of 0, then
        // path count 0, checksum 0 and flags 2, which announce that only a names block follows.
        return "MTNB" + U32(0xF0) + U32((2u << 24) + 65536) + U32(0) + U32(0) + U32(2) + bytes;
    };
    Motion binaryOk(Read(binary(255)));
    EXPECT_NE(binaryOk.motion, nullptr);
    Motion binaryTooMany(Read(binary(256)));
    EXPECT_EQ(binaryTooMany.motion, nullptr);
    // Repeated names take no new index.
    std::string repeated = file(255);
    for (int i = 0; i < 20; ++i) repeated += "n7\n";
    // The announced count has to grow with the 20 extra lines, 255 + 20 = 275, or they would stay
    // unread and the test would prove nothing.
    repeated.replace(repeated.find("Strings 255"), 11, "Strings 275");
    Motion again(Read(repeated));
    ASSERT_NE(again.motion, nullptr);
    EXPECT_EQ(again.motion->Names->Count, 255);
}

TEST_F(MotionTest, TimeExtentsCoverThePathsWithKeys) {
    Motion m(kvMotion_Create(0));
    Path early(KeyedAt({0, 2})), late(KeyedAt({1, 3})), none(KeyedAt({}));
    // The path without keys goes in first and must not count as a range starting at 0, nor spoil
    // the result once other paths are added.
    ASSERT_TRUE(kvMotion_AddPath(m.motion, none.path, nullptr, nullptr));
    float start = 7, end = 8;
    EXPECT_FALSE(kvMotion_GetTimeExtents(m.motion, &start, &end));
    // The later path is added before the earlier one and neither covers the full range: 1 to 3 and
    // 0 to 2 must combine to 0 to 3, whatever the order.
    ASSERT_TRUE(kvMotion_AddPath(m.motion, late.path, nullptr, nullptr));
    ASSERT_TRUE(kvMotion_AddPath(m.motion, early.path, nullptr, nullptr));
    ASSERT_TRUE(kvMotion_GetTimeExtents(m.motion, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

TEST_F(MotionTest, TransformsComeFromThePathSamples) {
    Motion m(kvMotion_Create(0));
    Path p(kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0));
    for (const auto& [time, angle, x] : {std::tuple{0.0f, 0.0f, 0.0f}, std::tuple{2.0f, 1.0f, 4.0f}}) {
        kvTransform t;
        kvTransform_SetRotationZ(&t, angle);
        t.Translation = {x, 1, 0};
        ASSERT_TRUE(kvPath_InsertKeyframe(p.path, kvPath_Rotation | kvPath_Translation, time, &t));
    }
    ASSERT_TRUE(kvMotion_AddPath(m.motion, p.path, nullptr, nullptr));
    kvTransform out;
    // Time 1 is halfway between the keys at 0 and 2, so the angle is 0.5 of 1.0 and X is 2 of 4,
    // while Y stays at 1.
    kvMotion_GetTransform(m.motion, 0, 1.0f, &out);
    kvTransform expected;
    kvTransform_SetRotationZ(&expected, 0.5f);
    expected.Translation = {2, 1, 0};
    testsupport::ExpectNear(out, expected, 1e-5f);
    kvQuat q;
    kvVector3 t;
    kvMotion_Sample(m.motion, 0, 1.0f, &q, &t);
    kvTransform fromQuat;
    kvQuat_ToTransform(&q, &fromQuat);
    fromQuat.Translation = t;
    // The tolerance is zero: the transform must be exactly what the sampled quaternion and
    // translation give, not merely close to it.
    testsupport::ExpectNear(out, fromQuat, 0);
}

TEST_F(MotionTest, EventsReportOnceAsTimeAdvances) {
    Motion m(kvMotion_Create(0));
    Path p(KeyedAt({0, 3}));
    ASSERT_TRUE(kvMotion_AddPath(m.motion, p.path, nullptr, nullptr));
    EXPECT_FALSE(kvMotion_DeleteEvent(m.motion, 1));  // no events yet
    float time = 9;
    const char* string = "x";
    EXPECT_FALSE(kvMotion_GetNextEvent(m.motion, &time, &string));
    EXPECT_EQ(time, 9);
    ASSERT_TRUE(kvMotion_InsertEvent(m.motion, 1.0f, "a"));
    ASSERT_TRUE(kvMotion_InsertEvent(m.motion, 2.0f, "b"));
    // Two events can't share a time, even with different strings.
    EXPECT_FALSE(kvMotion_InsertEvent(m.motion, 2.0f, "c"));
    // A range includes its start and excludes its end: 1 to 2 reports the event at 1 but not the
    // one at 2, and a range of no length reports nothing.
    EXPECT_EQ(EventsIn(m.motion, 1.0f, 2.0f), (Events{{1.0f, "a"}}));
    EXPECT_EQ(EventsIn(m.motion, 0.0f, 2.5f), (Events{{1.0f, "a"}, {2.0f, "b"}}));
    EXPECT_EQ(EventsIn(m.motion, 2.0f, 2.0f), Events{});
    Events played;
    // Each step starts exactly where the previous one ended. With half-open ranges an event falls
    // into one step only, even though adding 0.1 repeatedly doesn't land exactly on 1 or 2.
    for (float previous = 0, now = 0.1f; now < 3.05f; previous = now, now += 0.1f)
        for (const auto& e : EventsIn(m.motion, previous, now)) played.push_back(e);
    EXPECT_EQ(played, (Events{{1.0f, "a"}, {2.0f, "b"}}));
    // Deletion matches within a small tolerance: the time given is 0.000005 away from the event.
    // The second call fails because that event is already gone.
    EXPECT_TRUE(kvMotion_DeleteEvent(m.motion, 1.000005f));
    EXPECT_FALSE(kvMotion_DeleteEvent(m.motion, 1.0f));
    EXPECT_EQ(EventsIn(m.motion, 0.0f, 3.0f), (Events{{2.0f, "b"}}));
}

TEST_F(MotionTest, BinaryHeaderCarriesNameFlagAndKind) {
    const struct {
        std::int32_t maintain;
        std::uint32_t header;
    } cases[] = {{0, 5 + 2 * 16777216}, {1, 5 + 2 * 16777216 + 65536}, {7, 5 + 2 * 16777216 + 65536}};
    // The low part of the word is the name length with its closing zero, 4 + 1 = 5 for "walk". The
    // kind, 2, sits in the top byte, and 65536 is the names flag. A value of 7 in the text comes
    // out as the same single bit as 1.
    for (const auto& c : cases) {
        Motion m(Read("MOTN 0.F0\nNameID walk\nMaintainNames " + std::to_string(c.maintain) +
                      "\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 0\n"));
        ASSERT_NE(m.motion, nullptr);
        EXPECT_STREQ(kvMotion_GetName(m.motion), "walk");
        const std::string bytes = Binary(m.motion);
        // The tag, the version and the header word take 4 bytes each, so the name starts at 12 and
        // the body at 12 + 5 = 17.
        EXPECT_EQ(bytes.substr(0, 8), "MTNB" + U32(0xF0));
        EXPECT_EQ(animfiles::GetU32(bytes, 8), c.header) << c.maintain;
        EXPECT_EQ(bytes.substr(12, 5), std::string("walk\0", 5));
        // Path count, checksum, flags: the empty names block goes with maintained names.
        const bool names = c.maintain != 0;
        std::string body = U32(0) + U32(0) + U32(names ? 2 : 0);
        if (names) body += "SBKB" + U32(0) + U32(0);
        EXPECT_EQ(bytes.substr(17), body);
    }
}

TEST_F(MotionTest, OldTextVersionGivesAnEmptyPathList) {
    // For this version the lines after the first have no effect: neither the name nor the names
    // flag given here reaches the motion.
    Motion m(Read("MOTN 0.EF\nNameID walk\nMaintainNames 1\n"));
    ASSERT_NE(m.motion, nullptr);
    EXPECT_EQ(m.motion->Kind, kvMotion_KindPaths);
    EXPECT_EQ(kvMotion_GetPathCount(m.motion), 0);
    EXPECT_EQ(kvMotion_GetName(m.motion), nullptr);
    EXPECT_EQ(m.motion->Events, nullptr);
    EXPECT_EQ(m.motion->MaintainNames, 0);
    // It has a path list, so it takes events.
    EXPECT_TRUE(kvMotion_InsertEvent(m.motion, 1, "x"));
}

TEST_F(MotionTest, PathCountIsTheNumberOfPathsRead) {
    Path p(KeyedAt({0, 1}));
    const std::string path = PathBinary(p.path);
    // The number after PathCount may be larger or smaller than the truth. The number after
    // PathArray decides how many paths are read.
    const struct {
        int announced, given;
    } cases[] = {{5, 2}, {1, 3}, {0, 0}, {2, 2}};
    for (const auto& c : cases) {
        std::string text = "MOTN 0.F0\nMaintainNames 0\nPathCount " + std::to_string(c.announced) +
                           "\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray " + std::to_string(c.given) + "\n";
        for (int i = 0; i < c.given; ++i) text += path;
        Motion m(Read(text));
        ASSERT_NE(m.motion, nullptr);
        EXPECT_EQ(kvMotion_GetPathCount(m.motion), c.given);
        for (int i = 0; i < c.given; ++i) EXPECT_NE(kvMotion_GetPath(m.motion, i), nullptr);
        EXPECT_EQ(kvMotion_GetPath(m.motion, c.given), nullptr);
    }
}

TEST_F(MotionTest, TextLinesAreCountedAsTheyCome) {
    // Unknown lines and the name are not counted; a repeated keyword counts twice.
    Motion m(Read("MOTN 0.F0\nnameid run\ncomment\nMAINTAINNAMES 1\nMaintainNames 0\nPathCount 0\n"
                  "NameChecksum 1\nEvents 0\nNameArray 0\nPathArray 0\n"));
    ASSERT_NE(m.motion, nullptr);
    EXPECT_STREQ(kvMotion_GetName(m.motion), "run");
    EXPECT_EQ(m.motion->MaintainNames, 0);
    EXPECT_EQ(m.motion->Events, nullptr);  // the sixth counted line was "NameArray 0"; the rest stays unread

    Motion shortName(Read("MOTN 0.F0\nNameID \nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\n"
                          "NameArray 0\nPathArray 0\n"));
    ASSERT_NE(shortName.motion, nullptr);
    EXPECT_EQ(kvMotion_GetName(shortName.motion), nullptr);
}

TEST_F(MotionTest, PathsReadWithoutNamesAreSkippedByLookups) {
    Path p(KeyedAt({0, 1}));
    const std::string path = PathBinary(p.path);
    // Three paths but one name: only path 0 can be found by name, and the other two are reachable
    // by index alone.
    Motion m(Read("MOTN 0.F0\nMaintainNames 1\nPathCount 3\nNameChecksum 0\nEvents 0\n"
                  "NameArray 1\nSBLK 0.F0\nStrings 1\nhip\nPathArray 3\n" +
                  path + path + path));
    ASSERT_NE(m.motion, nullptr);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "hip"), kvMotion_GetPath(m.motion, 0));
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, ""), nullptr);
    // A path added later gets its own name, not the first unnamed path's.
    Path added(KeyedAt({5, 6}));
    std::int32_t index = -1;
    ASSERT_TRUE(kvMotion_AddPath(m.motion, added.path, "knee", &index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(kvMotion_GetPathNamed(m.motion, "knee"), added.path);
    EXPECT_FALSE(kvMotion_AddPath(m.motion, added.path, "hip", nullptr));
    // The binary form keeps the names that belong to their paths in order.
    Motion back(Read(Binary(m.motion)));
    ASSERT_NE(back.motion, nullptr);
    EXPECT_EQ(kvMotion_GetPathCount(back.motion), 4);
    EXPECT_EQ(kvMotion_GetPathNamed(back.motion, "hip"), kvMotion_GetPath(back.motion, 0));
    EXPECT_EQ(kvMotion_GetPathNamed(back.motion, "knee"), nullptr);
}

TEST_F(MotionTest, EveryChannelKindReadsBackFromTheBinaryForm) {
    Motion text(Read(EveryKindMotion()));
    ASSERT_NE(text.motion, nullptr) << testing::PrintToString(errors_.Since());
    ASSERT_EQ(kvMotion_GetPathCount(text.motion), 6);
    // Rotation interpolations 0, 1 and 2 of the text appear as kinds 3, 4 and 5, translation ones
    // as 0, 1 and 2. The -1 marks the path without a translation channel, whose kind is compared
    // only between the two forms further down.
    const std::int32_t rotationKinds[] = {3, 4, 5, 5, 4, 4};
    const std::int32_t translationKinds[] = {0, 1, 2, 0, -1, 1};
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kvMotion_GetPath(text.motion, i)->Rotation.Kind, rotationKinds[i]) << i;
        if (translationKinds[i] >= 0) {
            EXPECT_EQ(kvMotion_GetPath(text.motion, i)->Translation.Kind, translationKinds[i]) << i;
        }
    }
    EXPECT_STREQ(kvMotion_GetName(text.motion), "walk");
    EXPECT_EQ(kvMotion_GetPathNamed(text.motion, "toe"), kvMotion_GetPath(text.motion, 3));
    // A few samples worked out by hand, so that equal samples mean something.
    kvQuat q;
    kvVector3 t;
    kvMotion_Sample(text.motion, 0, 1.5f, &q, &t);
    // Halfway between (10, 0, 0) at 1 and (10, 10, 0) at 2.
    testsupport::ExpectNear(t, {10, 5, 0});
    kvMotion_Sample(text.motion, 2, 3.0f, &q, &t);  // each channel loops on its own keys
    testsupport::ExpectNear(t, {0, 5, 0});          // over 0 to 2: at 1
    EXPECT_NEAR(std::fabs(q.W), 1.0f, 1e-5f);       // over 0 to 3: at the start
    kvMotion_Sample(text.motion, 2, 2.0f, &q, &t);
    EXPECT_NEAR(std::fabs(q.Y), 1.0f, 1e-5f);
    kvMotion_Sample(text.motion, 3, 1.0f, &q, &t);  // keys every 0.5 and every 1: a quarter turn about Z
    testsupport::ExpectNear(t, {3, 3, 3});
    EXPECT_NEAR(std::fabs(q.Z), 0.7071068f, 1e-5f);

    const std::string bytes = Binary(text.motion);
    // The extra bytes must still be there after reading, which shows that the reader stops exactly
    // at the end of the motion and that motions can be nested in a larger file.
    animfiles::Reader file(bytes + "next");
    Motion back(kvMotion_CreateFromFile(file.get()));
    ASSERT_NE(back.motion, nullptr);
    EXPECT_EQ(file.Rest(), "next");
    EXPECT_STREQ(kvMotion_GetName(back.motion), "walk");
    EXPECT_EQ(back.motion->MaintainNames, 1);
    EXPECT_EQ(kvMotion_GetNameChecksum(back.motion), kvMotion_GetNameChecksum(text.motion));
    for (const char* name : {"hip", "knee", "foot", "toe", "spine", "head"}) {
        kvQuat qa, qb;
        kvVector3 ta, tb;
        ASSERT_TRUE(kvMotion_SampleNamed(text.motion, name, 1.3f, &qa, &ta)) << name;
        ASSERT_TRUE(kvMotion_SampleNamed(back.motion, name, 1.3f, &qb, &tb)) << name;
        EXPECT_NEAR(qa.W, qb.W, 1e-5f) << name;
        testsupport::ExpectNear(ta, tb, 1e-4f);
    }
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kvMotion_GetPath(back.motion, i)->Rotation.Kind, kvMotion_GetPath(text.motion, i)->Rotation.Kind);
        EXPECT_EQ(kvMotion_GetPath(back.motion, i)->Translation.Kind, kvMotion_GetPath(text.motion, i)->Translation.Kind);
    }
    ExpectSameSamples(text.motion, back.motion);
    const Events events{{0.5f, "step"}, {1.5f, "land"}, {2.0f, "step"}};
    EXPECT_EQ(EventsIn(text.motion, 0, 3), events);
    EXPECT_EQ(EventsIn(back.motion, 0, 3), events);
    float start = 0, end = 0;
    ASSERT_TRUE(kvMotion_GetTimeExtents(back.motion, &start, &end));
    EXPECT_EQ(start, 0);
    // Comparing samples allows small differences, so this byte comparison catches what they let
    // through, such as values that drift a little with each write and read.
    EXPECT_EQ(end, 3);
    // Written again, the motion gives the same bytes.
    EXPECT_EQ(Binary(back.motion), bytes);
}

TEST_F(MotionTest, BinaryWrittenToDiskReadsBack) {
    Motion text(Read(EveryKindMotion()));
    ASSERT_NE(text.motion, nullptr);
    const std::string bytes =
        animfiles::WrittenToDisk("walk.mtn", [&](kvVFile* f) { return kvMotion_WriteToBinaryFile(text.motion, f); });
    EXPECT_EQ(bytes, Binary(text.motion));
    kvVFile* file = animfiles::OpenOnDisk("walk.mtn", VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr);
    Motion back(kvMotion_CreateFromFile(file));
    // Closed before the motion is used, so the samples and events below can't come from a file
    // that is still open.
    kvVFile_Close(file);
    ASSERT_NE(back.motion, nullptr);
    ExpectSameSamples(text.motion, back.motion);
    EXPECT_EQ(EventsIn(back.motion, 0, 3).size(), 3u);
}

TEST_F(MotionTest, FailedWritesAreReported) {
    Motion text(Read(EveryKindMotion()));
    ASSERT_NE(text.motion, nullptr);
    Motion empty(kvMotion_Create(0));
    // The empty motion writes nothing beyond its header, so it checks that a failed header write
    // is reported too. Each motion makes two failing calls, hence at least two errors.
    for (kvMotion* motion : {text.motion, empty.motion}) {
        errors_.Mark();
        EXPECT_FALSE(animfiles::AnswerOnFailedFile([&](kvVFile* f) { return kvMotion_WriteToBinaryFile(motion, f); }));
        EXPECT_FALSE(kvMotion_WriteToBinaryFile(motion, nullptr));
        EXPECT_GE(errors_.Count(), 2);
    }
}

TEST_F(MotionTest, BinaryKindsOtherThanPathsCarryOnlyTheHeader) {
    // The word holds name length 3, the names flag and kind 7. That kind is read as the empty
    // kind, so writing the motion again gives 0 in the top byte, with the name and the flag kept.
    Motion empty(Read("MTNB" + U32(0xF0) + U32(3 + 65536 + (7u << 24)) + std::string("ab\0", 3) + "rest"));
    ASSERT_NE(empty.motion, nullptr);
    EXPECT_EQ(empty.motion->Kind, kvMotion_KindEmpty);
    EXPECT_STREQ(kvMotion_GetName(empty.motion), "ab");
    EXPECT_EQ(empty.motion->MaintainNames, 1);
    EXPECT_EQ(kvMotion_GetPathCount(empty.motion), 0);
    EXPECT_EQ(Binary(empty.motion), "MTNB" + U32(0xF0) + U32(3 + 65536) + std::string("ab\0", 3));

    // Each entry breaks one thing. A length of 2 covers "ab" but no closing zero, 9 runs past the
    // data, and 0xFFFFFFFF is -1 as a signed path count. In the last word, 1 announces events and
    // 2 announces names, with nothing following here. Kind 1 is refused outright, unlike kind 7
    // above.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"kind 1", "MTNB" + U32(0xF0) + U32(1u << 24)},
        {"version", "MTNB" + U32(0xF1) + U32(0)},
        {"name without its zero", "MTNB" + U32(0xF0) + U32(2) + "ab"},
        {"name cut", "MTNB" + U32(0xF0) + U32(9) + "ab"},
        {"negative path count", "MTNB" + U32(0xF0) + U32(2u << 24) + U32(0xFFFFFFFF) + U32(0) + U32(0)},
        {"paths missing", "MTNB" + U32(0xF0) + U32(2u << 24) + U32(0x7FFFFFFF) + U32(0) + U32(0)},
        {"events missing", "MTNB" + U32(0xF0) + U32(2u << 24) + U32(0) + U32(0) + U32(1)},
        {"names missing", "MTNB" + U32(0xF0) + U32(2u << 24) + U32(0) + U32(0) + U32(2)},
        {"unknown tag", "MTNX" + U32(0xF0)},
        {"no tag", "MT"},
    };
    for (const auto& c : refused) {
        // Marked for each case, so that errors from an earlier case can't satisfy this one's
        // count.
        errors_.Mark();
        Motion m(Read(c.bytes));
        EXPECT_EQ(m.motion, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
}

TEST_F(MotionTest, EveryCutOfABinaryMotionIsRefused) {
    Motion text(Read(EveryKindMotion()));
    ASSERT_NE(text.motion, nullptr);
    const std::string bytes = Binary(text.motion);
    // Stops one byte short of the full length, so every proper prefix must fail, including the
    // empty one and the one lacking only the last byte.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Motion m(Read(bytes.substr(0, cut)));
        EXPECT_EQ(m.motion, nullptr) << cut;
    }
}

TEST_F(MotionTest, MalformedTextIsRefused) {
    // Supplies three of the six counted lines, so a case has to add Events, NameArray and
    // PathArray to be complete. "lines missing" adds two and ends at five.
    const std::string head = "MOTN 0.F0\nMaintainNames 1\nPathCount 1\nNameChecksum 0\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no version", "MOTN\nMaintainNames 1\n"},
        {"lines missing", head + "Events 0\nNameArray 0\n"},
        {"number missing", head + "Events\nNameArray 0\nPathArray 0\n"},
        {"flag not a number", "MOTN 0.F0\nMaintainNames x\n"},
        {"events fail", head + "Events 1\nTKEV 0.F1\nNameArray 0\nPathArray 0\n"},
        {"names fail", head + "Events 0\nNameArray 1\nSBLX\nPathArray 0\n"},
        {"path fails", head + "Events 0\nNameArray 0\nPathArray 1\nPATH 0.F3\n"},
        {"paths end early", head + "Events 0\nNameArray 0\nPathArray 2\nPATH 0.F1\nRotation 0\nTranslation 0\n"},
        {"negative path array", head + "Events 0\nNameArray 0\nPathArray -1\n"},
        {"huge path array", head + "Events 0\nNameArray 0\nPathArray 2147483647\n"},
        {"cut", "MOTN 0.F0\nMaintainNames 1\nPathCount 1\nNameChecksum"},
    };
    for (const auto& c : cases) {
        errors_.Mark();
        Motion m(Read(c.text));
        EXPECT_EQ(m.motion, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
}

}  // namespace motion_test
