/*
 * Checks the time-ordered, doubly linked queue of movement keys: how inserting merges or sorts
 * keys, what sampling answers, and how pruning and clearing empty it. Most tests insert keys whose
 * values all follow from one base number, then read the queue back either as a list of times or
 * through a sampled copy. Times less than a millisecond apart count as the same moment for
 * inserting, sampling and pruning alike. The last tests leave the queue out and work directly on
 * keys linked or filled by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gamebase/interpqueue.h"
#include "host/hostcontext.h"

namespace {

// A key whose every value follows from one number, so a result shows which key (or
// which mix of two keys) it came from.
struct interpqueue_test_Values {
    float time;
    float base;
    BYTE state;
    std::uint32_t value;
};

// Base 5 gives position (5, 6, 7), velocity (50, 0, -5), a = 5 and b = -5. The third vector
// carries three separate values: its X comes back as a, its Y and Z as angles[0] and angles[1].
void interpqueue_test_Insert(INTERPQUEUE& queue, const interpqueue_test_Values& v) {
    queue.Insert(v.time, {v.base, v.base + 1, v.base + 2}, {v.base * 10, 0, -v.base}, {v.base, 0, 0}, v.state, v.value,
                 -v.base);
}

std::vector<float> interpqueue_test_Times(const INTERPQUEUE& queue) {
    std::vector<float> times;
    const INTERPKEY* previous = nullptr;
    for (const INTERPKEY* key = queue.First(); key; key = key->next) {
        // Each step forward also checks the link back, and the first key must have none. A broken
        // link is reported without ending the walk.
        EXPECT_EQ(key->previous, previous) << "at time " << key->time;
        times.push_back(key->time);
        previous = key;
    }
    return times;
}

class interpqueue_test : public ::testing::Test {
protected:
    HOSTCONTEXT context{};
    INTERPQUEUE queue{&context};
};

TEST_F(interpqueue_test, EmptyQueueSamplesAClearedKey) {
    INTERPKEY out;
    // Non-zero values go in first, so the zeros expected below show that a failed Sample
    // overwrites the caller's key.
    out.time = 5;
    out.position = {1, 2, 3};
    out.b = 7;
    out.state = 9;
    out.value = 11;
    EXPECT_FALSE(queue.Sample(1.0f, &out));
    EXPECT_EQ(out.time, 0.0f);
    EXPECT_EQ(out.position.X, 0.0f);
    EXPECT_EQ(out.b, 0.0f);
    EXPECT_EQ(out.state, 0);
    EXPECT_EQ(out.value, 0u);
    EXPECT_EQ(out.previous, nullptr);
    EXPECT_EQ(out.next, nullptr);
}

TEST_F(interpqueue_test, KeysWithinAMillisecondMergeIntoTheLaterOne) {
    interpqueue_test_Insert(queue, {1.0f, 1, 1, 100});
    // Half a millisecond after the first key: one key remains, with the time and all the values of
    // the second insert and nothing averaged.
    interpqueue_test_Insert(queue, {1.0005f, 5, 2, 200});
    ASSERT_EQ(interpqueue_test_Times(queue), (std::vector<float>{1.0005f}));
    const INTERPKEY& key = *queue.First();
    EXPECT_EQ(key.position.X, 5.0f);
    EXPECT_EQ(key.velocity.X, 50.0f);
    EXPECT_EQ(key.a, 5.0f);
    EXPECT_EQ(key.b, -5.0f);
    EXPECT_EQ(key.state, 2);
    EXPECT_EQ(key.value, 200u);

    // 0.0011 s apart is two keys.
    interpqueue_test_Insert(queue, {1.0016f, 6, 3, 300});
    EXPECT_EQ(interpqueue_test_Times(queue), (std::vector<float>{1.0005f, 1.0016f}));
}

TEST_F(interpqueue_test, KeysAreKeptInTimeOrderWhateverTheOrderOfArrival) {
    // The arrivals cover a new first key (1, then 0.5), a new last key (4) and places in the
    // middle (2 and 2.5).
    for (float t : {3.0f, 1.0f, 2.0f, 0.5f, 4.0f, 2.5f}) interpqueue_test_Insert(queue, {t, t, 0, 0});
    EXPECT_EQ(interpqueue_test_Times(queue), (std::vector<float>{0.5f, 1.0f, 2.0f, 2.5f, 3.0f, 4.0f}));
}

struct interpqueue_test_SampleCase {
    const char* name;
    float time;
    float position;  // X of the result
    float velocity;  // X of the result
    float b;
    BYTE state;
    float resultTime;
};

TEST_F(interpqueue_test, SamplesBetweenAroundAndBeyondTheKeys) {
    // Position X 0 -> 4, velocity X 0 -> 40, B 0 -> -4.
    interpqueue_test_Insert(queue, {1.0f, 0, 1, 10});
    interpqueue_test_Insert(queue, {2.0f, 4, 2, 20});
    // Position and b are mixed by the time fraction, but velocity is the plain average of the two
    // keys, (0 + 40) / 2 = 20, at a quarter and at three quarters alike. State, value and time
    // come from the later key. Past the last key the position stays at 4, yet the velocity is
    // still the average 20, not the 40 found on the key itself.
    const interpqueue_test_SampleCase cases[] = {
        {"before the first key", 0.5f, 0, 0, 0, 1, 1.0f},
        {"on the first key", 1.0f, 0, 0, 0, 1, 1.0f},
        {"a quarter of the way", 1.25f, 1, 20, -1, 2, 2.0f},
        {"three quarters", 1.75f, 3, 20, -3, 2, 2.0f},
        {"within the tolerance of the second key", 1.9995f, 4, 40, -4, 2, 2.0f},
        {"beyond the last key", 3.0f, 4, 20, -4, 2, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INTERPKEY out;
        ASSERT_TRUE(queue.Sample(c.time, &out));
        EXPECT_FLOAT_EQ(out.position.X, c.position);
        EXPECT_FLOAT_EQ(out.position.Y, c.position + 1);
        EXPECT_FLOAT_EQ(out.position.Z, c.position + 2);
        EXPECT_FLOAT_EQ(out.velocity.X, c.velocity);
        // Velocity Z was inserted as -base and X as 10 x base, so this ratio holds for a single
        // key and for an average alike.
        EXPECT_FLOAT_EQ(out.velocity.Z, -c.velocity / 10);
        EXPECT_FLOAT_EQ(out.a, c.position);
        EXPECT_FLOAT_EQ(out.b, c.b);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.value, c.state == 1 ? 10u : 20u);
        EXPECT_FLOAT_EQ(out.time, c.resultTime);
        // The result is a detached copy, so its links must not lead into the queue.
        EXPECT_EQ(out.previous, nullptr);
        EXPECT_EQ(out.next, nullptr);
    }
}

TEST_F(interpqueue_test, ASingleKeyAnswersEveryTime) {
    interpqueue_test_Insert(queue, {2.0f, 3, 4, 5});
    // Before, on and after the key the answer is the same, with the full velocity of 30, since
    // there is no second key to average with.
    for (float t : {0.0f, 2.0f, 9.0f}) {
        INTERPKEY out;
        ASSERT_TRUE(queue.Sample(t, &out));
        EXPECT_EQ(out.position.X, 3.0f) << t;
        EXPECT_EQ(out.velocity.X, 30.0f) << t;
    }
}

// The angle a result stands at, in [0, 360).
float interpqueue_test_Turn(float degrees) {
    // fmod keeps the sign, so -10 stays -10 and becomes 350 below. Results a rounding error under
    // 360 are folded to 0, or they would fail a comparison with 0.
    float turned = std::fmod(degrees, 360.0f);
    if (turned < 0) turned += 360.0f;
    if (turned > 359.999f) turned = 0;
    return turned;
}

TEST_F(interpqueue_test, AnglesTakeTheShorterWayRound) {
    struct Case {
        // From 350 to 10 is 20 degrees upwards, so a quarter of the way is 355. A difference of
        // exactly 180 has no shorter way and keeps its own sign: -90 to 90 rises, and a quarter of
        // the way is -45, which is 315.
        float from, to, time, expected;
    } cases[] = {
        {350, 10, 1.5f, 0},   {350, 10, 1.25f, 355}, {10, 350, 1.5f, 0},   {10, 350, 1.75f, 355},
        {0, 90, 1.5f, 45},    {170, -170, 1.5f, 180}, {90, 270, 1.5f, 180}, {-90, 90, 1.25f, 315},
    };
    for (const auto& c : cases) {
        INTERPQUEUE angles(&context);
        // The second angle is the negated first, so each case is also tested turning the opposite
        // way.
        angles.Insert(1.0f, {}, {}, {0, c.from, -c.from}, 0, 0, 0);
        angles.Insert(2.0f, {}, {}, {0, c.to, -c.to}, 0, 0, 0);
        INTERPKEY out;
        ASSERT_TRUE(angles.Sample(c.time, &out));
        EXPECT_NEAR(interpqueue_test_Turn(out.angles[0]), c.expected, 1e-3) << c.from << " -> " << c.to << " at " << c.time;
        EXPECT_NEAR(interpqueue_test_Turn(-out.angles[1]), c.expected, 1e-3) << c.from << " -> " << c.to << " (second)";
    }
}

TEST_F(interpqueue_test, PruneKeepsKeysWithinAMillisecondOfTheTime) {
    for (float t : {1.0f, 2.0f, 3.0f}) interpqueue_test_Insert(queue, {t, t, 0, 0});
    // The key at 2.0 is only 0.5 ms older than this time and stays; at 2.0015 it is 1.5 ms older
    // and goes.
    queue.PruneBefore(2.0005f);
    EXPECT_EQ(interpqueue_test_Times(queue), (std::vector<float>{2.0f, 3.0f}));
    queue.PruneBefore(2.0015f);
    EXPECT_EQ(interpqueue_test_Times(queue), (std::vector<float>{3.0f}));
    queue.PruneBefore(10.0f);
    EXPECT_EQ(queue.First(), nullptr);
    INTERPKEY out;
    EXPECT_FALSE(queue.Sample(3.0f, &out));

    // The emptied queue takes keys again.
    interpqueue_test_Insert(queue, {5.0f, 5, 0, 0});
    EXPECT_EQ(interpqueue_test_Times(queue), (std::vector<float>{5.0f}));
}

TEST_F(interpqueue_test, ClearEmptiesTheQueue) {
    for (float t : {1.0f, 2.0f, 3.0f}) interpqueue_test_Insert(queue, {t, t, 0, 0});
    queue.Clear();
    EXPECT_EQ(queue.First(), nullptr);
    INTERPKEY out;
    EXPECT_FALSE(queue.Sample(2.0f, &out));
}

TEST_F(interpqueue_test, MergedKeysLevelWithTheirSuccessorStillSampleTheLaterKey) {
    // A merge takes the newer time, so a key can come to stand on its successor's time.
    interpqueue_test_Insert(queue, {1.0f, 1, 1, 0});
    interpqueue_test_Insert(queue, {1.0015f, 2, 2, 0});
    // 1.0009 is 0.9 ms from the first key and merges into it. The next insert at 1.0015 is then
    // 0.6 ms from that key and merges there too, leaving two keys at 1.0015 with bases 4 and 2.
    interpqueue_test_Insert(queue, {1.0009f, 3, 3, 0});
    interpqueue_test_Insert(queue, {1.0015f, 4, 4, 0});
    ASSERT_EQ(interpqueue_test_Times(queue), (std::vector<float>{1.0015f, 1.0015f}));
    INTERPKEY out;
    ASSERT_TRUE(queue.Sample(1.5f, &out));
    // The two keys span no time, so a fraction computed by dividing by their distance would not be
    // finite. The second key in the list, base 2, must win.
    EXPECT_TRUE(std::isfinite(out.position.X));
    EXPECT_EQ(out.position.X, 2.0f);
    EXPECT_EQ(out.state, 2);
}

TEST(interpqueue_test_Keys, UnlinkJoinsTheNeighbours) {
    INTERPKEY a, b, c;
    a.next = &b;
    b.previous = &a;
    b.next = &c;
    c.previous = &b;
    b.Unlink();
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.previous, &a);
    // The removed key must also drop its own links, or it would still point into the list it left.
    EXPECT_EQ(b.previous, nullptr);
    EXPECT_EQ(b.next, nullptr);
}

TEST(interpqueue_test_Keys, InterpolateKeysWithoutAnEarlierKeyCopiesTheLaterOne) {
    INTERPKEY later;
    later.time = 2;
    later.position = {4, 5, 6};
    later.angles[0] = 30;
    later.value = 7;
    INTERPKEY out;
    EXPECT_EQ(InterpolateKeys(1.0f, nullptr, &later, &out), 1);
    EXPECT_EQ(out.position.Y, 5.0f);
    EXPECT_EQ(out.angles[0], 30.0f);
    EXPECT_EQ(out.value, 7u);

    // The position is not set and counts as zero, so half-way to Z 6 gives the 3 expected below.
    INTERPKEY earlier;
    earlier.time = 1;
    earlier.angles[0] = 350;
    EXPECT_EQ(InterpolateKeys(1.5f, &earlier, &later, &out), 1);
    EXPECT_FLOAT_EQ(out.angles[0], 10.0f);  // -10 -> 30, half-way
    EXPECT_FLOAT_EQ(out.position.Z, 3.0f);
    // A time that is no number clamps to the earlier key rather than spreading NaN.
    EXPECT_EQ(InterpolateKeys(std::nanf(""), &earlier, &later, &out), 1);
    EXPECT_EQ(out.position.Z, 0.0f);
}

}  // namespace
