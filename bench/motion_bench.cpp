// Sampling a 60-bone motion (hermite translations, squad rotations) for 1,000 poses, at
// rising times, where each path's segment cache spares the search, and at random
// times; against an upper_bound search and a linear blend over the same keys held in
// plain vectors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

namespace motion_bench {

// Four benchmarks come from two samplers, each run over a rising and a random list of times. One
// shared Fixture puts the same keys into a kvMotion and into plain vectors, so SampleMotion and
// SampleVectors answer the same questions from the same data. Every iteration samples all 60 paths
// at all 1,000 times, and items count single path samples, 60,000 an iteration. The Fixture is
// built while the arguments are evaluated, before any timing starts.
constexpr int kPaths = 60;
constexpr int kKeys = 40;
constexpr float kDuration = 10.0f;
constexpr int kPoses = 1000;

// A fixed sequence, so every run times the same keys and times.
struct Sequence {
    std::uint32_t state = 12345;
    float Next() {  // 0 to 1
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and divides by 2^24, so the result
        // can be 0 but never reaches 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct Key {
    float time;
    kvQuat rotation;
    kvVector3 translation;
};

struct Fixture {
    kvMotion* motion = kvMotion_Create(0);
    std::vector<std::vector<Key>> keys;  // the same keys per path, for the reference
    std::vector<float> rising, random;

    Fixture() {
        Sequence sequence;
        for (int p = 0; p < kPaths; ++p) {
            kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 0);
            std::vector<Key> own;
            for (int k = 0; k < kKeys; ++k) {
                Key key;
                // Spaces the keys evenly with both ends included: key 0 is at 0, key 39 at 10 * 39
                // / 39 = 10, and neighbours are about 0.256 apart.
                key.time = kDuration * k / (kKeys - 1);
                // The fixed 1 keeps the axis from being zero whatever is drawn. Braces evaluate
                // left to right, so the draws keep their order; adding or moving a draw changes
                // every later key and the random times.
                const kvVector3 axis{sequence.Next() - 0.5f, sequence.Next() - 0.5f, 1.0f};
                kvQuat_SetFromAxisAngle(&key.rotation, &axis, sequence.Next() * 3.0f);
                kvQuat_Normalize(&key.rotation);
                key.translation = {sequence.Next() * 4, sequence.Next() * 4, sequence.Next() * 4};
                kvTransform transform;
                kvQuat_ToTransform(&key.rotation, &transform);
                // Set after the conversion, so that whatever it leaves in this field is replaced.
                transform.Translation = key.translation;
                kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, key.time, &transform);
                own.push_back(key);
            }
            kvMotion_AddPath(motion, path, nullptr, nullptr);
            kvPath_Destroy(&path);  // the motion holds it
            keys.push_back(std::move(own));
        }
        for (int i = 0; i < kPoses; ++i) {
            // Runs from 0 to 9.99 in steps of 0.01, so about 25 successive poses fall in the same
            // segment.
            rising.push_back(kDuration * i / kPoses);
            random.push_back(sequence.Next() * kDuration);
        }
    }
    ~Fixture() { kvMotion_Destroy(&motion); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void SampleMotion(benchmark::State& state, const std::vector<float>& times) {
    Fixture& f = Shared();
    kvQuat rotation;
    kvVector3 translation;
    for (auto _ : state) {
        for (float time : times)
            for (int p = 0; p < kPaths; ++p) {
                kvMotion_Sample(f.motion, p, time, &rotation, &translation);
                benchmark::DoNotOptimize(rotation);
                benchmark::DoNotOptimize(translation);
            }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(times.size()) * kPaths);
}

// The plain reference: find the segment with upper_bound, blend linearly, normalise.
void SampleVectors(benchmark::State& state, const std::vector<float>& times) {
    Fixture& f = Shared();
    kvQuat rotation;
    kvVector3 translation;
    for (auto _ : state) {
        for (float time : times)
            for (const std::vector<Key>& keys : f.keys) {
                // Finds the first key later than time. For 5.0 that is key 20 at about 5.128, so a
                // is key 19 at about 4.872 and t comes out near 0.5.
                auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                              [](float t, const Key& k) { return t < k.time; });
                // These two clamps keep both a and b inside the vector: a time before the first
                // key uses the first segment, and one at or past the last key uses the last. They
                // need at least two keys.
                if (after == keys.begin()) after = keys.begin() + 1;
                if (after == keys.end()) after = keys.end() - 1;
                const Key& a = *(after - 1);
                const Key& b = *after;
                // Key times rise strictly, so the divisor is never zero.
                const float t = (time - a.time) / (b.time - a.time);
                rotation = {a.rotation.W + (b.rotation.W - a.rotation.W) * t,
                            a.rotation.X + (b.rotation.X - a.rotation.X) * t,
                            a.rotation.Y + (b.rotation.Y - a.rotation.Y) * t,
                            a.rotation.Z + (b.rotation.Z - a.rotation.Z) * t};
                // A linear blend of two different unit quaternions is shorter than unit length, so
                // it is scaled back.
                kvQuat_Normalize(&rotation);
                translation = {a.translation.X + (b.translation.X - a.translation.X) * t,
                               a.translation.Y + (b.translation.Y - a.translation.Y) * t,
                               a.translation.Z + (b.translation.Z - a.translation.Z) * t};
                benchmark::DoNotOptimize(rotation);
                benchmark::DoNotOptimize(translation);
            }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(times.size()) * kPaths);
}

void BM_MotionRisingTimes(benchmark::State& state) { SampleMotion(state, Shared().rising); }
void BM_MotionRandomTimes(benchmark::State& state) { SampleMotion(state, Shared().random); }
void BM_VectorRisingTimes(benchmark::State& state) { SampleVectors(state, Shared().rising); }
void BM_VectorRandomTimes(benchmark::State& state) { SampleVectors(state, Shared().random); }
BENCHMARK(BM_MotionRisingTimes);
BENCHMARK(BM_MotionRandomTimes);
BENCHMARK(BM_VectorRisingTimes);
BENCHMARK(BM_VectorRandomTimes);

}  // namespace motion_bench
