// Clipping quads against the six planes of a fogged view, and projecting points through
// the camera, each against the same arithmetic written inline over plain float arrays.
// Before timing, both clippers are checked to keep the same number of corners.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/ram.h"

namespace {

constexpr int kCount = 64 * 1024;
// Cutting a convex polygon by one plane adds at most one corner, so a quad needs room for four
// corners plus one for each plane: ten after six planes. Both clippers size their buffers by this.
constexpr int kRoom = 4 + kvFrustum_MaxPlanes;
constexpr float kFogEnd = 1000.0f;

struct Fixture {
    kvCamera* camera = nullptr;
    kvFrustum frustum{};
    std::vector<kvVector3> quads;  // four corners each, camera space
    std::vector<kvClipAttributes> attributes;
    std::vector<kvVector3> points;  // world space

    Fixture() {
        const kvRect view{0, 639, 0, 479};
        camera = kvCamera_Create(1.6f, &view);
        kvTransform t;
        const kvVector3 angles{-0.2f, 0.6f, 0.0f};
        kvTransform_SetEulerAngles(&t, &angles);
        t.Translation = {30.0f, 3.0f, -20.0f};
        kvCamera_SetTransform(camera, &t);
        // The fog end is engine-wide state, not an argument of the frustum call. It is set to
        // kFogEnd just around that call and then put back, so later code sees the value it had
        // before.
        const float fogEnd = kvEngine_GetCurrentFogEnd();
        kvEngine_SetCurrentFogEnd(kFogEnd);
        kvFrustum_SetFromCamera(&frustum, camera);
        kvEngine_SetCurrentFogEnd(fogEnd);

        // Quads around the view, many of them across one plane or more.
        std::mt19937 random(12345);
        // All draws below come from this one seeded generator, so adding, removing or reordering a
        // draw changes every quad and point after it.
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto direction = [&] {
            kvVector3 v{unit(random), unit(random), unit(random)};
            if (kvVector3_Normalize(&v) == 0.0f) v = {1, 0, 0};
            return v;
        };
        for (int i = 0; i < kCount; ++i) {
            // The view looks along negative Z. Centres run from Z -1250 to 50, so some quads lie
            // partly or wholly behind the camera.
            const kvVector3 centre{600 * unit(random), 400 * unit(random), -600 + 650 * unit(random)};
            const kvVector3 a = direction();
            kvVector3 b;
            const kvVector3 r = direction();
            kvVector3_CrossProduct(&a, &r, &b);
            // The cross product is zero when the two directions are parallel. A fixed axis then
            // stands in, so the quad is not squashed into a line.
            if (kvVector3_Normalize(&b) == 0.0f) b = {0, 1, 0};
            // Half-extents run from 20 to 220, giving sides of 40 to 440 units.
            const float sa = 20 + 200 * std::fabs(unit(random)), sb = 20 + 200 * std::fabs(unit(random));
            // The corners go round the edge of the quad, because the clippers treat neighbours in
            // the array, and the last and first, as joined by an edge. Swapping two would make a
            // crossed shape.
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                quads.push_back({centre.X + a.X * sa * c[0] + b.X * sb * c[1],
                                 centre.Y + a.Y * sa * c[0] + b.Y * sb * c[1],
                                 centre.Z + a.Z * sa * c[0] + b.Z * sb * c[1]});
                attributes.push_back({c[0], c[1], 255 * std::fabs(unit(random)), 128, 64, 0});
            }
            // Points fall within 500 units of the camera on each axis, so many are behind it and
            // reach the depth clamp of the projection.
            points.push_back({30 + 500 * unit(random), 500 * unit(random), -20 + 500 * unit(random)});
        }
    }
    ~Fixture() { Ram_FreeAndNull(&camera); }
};

// Built on the first call and shared by all the benchmarks here, so each pair works on the same
// data. Take it by reference: a copy would hold the same camera pointer, which the destructor
// frees.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The corners kept of every quad, through the frustum's clipper.
std::int64_t ClipAll(const Fixture& f, kvVector3 (&positions)[2][kRoom], kvClipAttributes (&attributes)[2][kRoom]) {
    std::int64_t kept = 0;
    for (int q = 0; q < kCount; ++q) {
            for (int i = 0; i < 4; ++i) {
                // Each quad is copied into buffer 0 first, since clipping overwrites the buffers
                // and the fixture must stay the same for the next pass.
                positions[0][i] = f.quads[4 * q + i];
                attributes[0][i] = f.attributes[4 * q + i];
            }
        std::int32_t count = 4;
        int from = 0;
        // The two buffers swap roles after every plane: from is the one to read and from ^ 1 the
        // one to write, so the output of one plane is the input of the next.
        for (int p = 0; p < f.frustum.NumPlanes; ++p, from ^= 1) {
            if (!kvFrustum_ClipToPlaneUVRGB(&f.frustum.Planes[p], positions[from], positions[from ^ 1],
                                            attributes[from], attributes[from ^ 1], count, &count))
                break;
        }
        kept += count;
    }
    return kept;
}

// Declared ahead because SameCorners needs it before InlineData, on which its body depends, is
// defined.
std::int64_t ClipAllInline(const Fixture& f);

// Both clippers keep the same corners of the same quads, or the figures compare nothing.
bool SameCorners() {
    // The check runs once, in whichever clip benchmark asks first, and compares the two totals of
    // kept corners over all 65,536 quads.
    static const bool same = [] {
        kvVector3 positions[2][kRoom];
        kvClipAttributes attributes[2][kRoom];
        return ClipAll(Shared(), positions, attributes) == ClipAllInline(Shared());
    }();
    return same;
}

void BM_ClipQuads(benchmark::State& state) {
    Fixture& f = Shared();
    if (!SameCorners()) {
        state.SkipWithError("the clipper and the inline clip keep different corners");
        return;
    }
    // The buffers live outside the timed loop and are passed to DoNotOptimize below, so the
    // compiler cannot drop the clipped corners as unused and time only the counting.
    kvVector3 positions[2][kRoom];
    kvClipAttributes attributes[2][kRoom];
    for (auto _ : state) {
        std::int64_t kept = ClipAll(f, positions, attributes);
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(positions);
        benchmark::DoNotOptimize(attributes);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ClipQuads)->Unit(benchmark::kMillisecond);

// The reference: positions as three floats and u, v, r, g, b as five, one plane as
// normal and distance in four floats.
int ClipInline(const float* plane, const float* inP, const float* inA, int n, float* outP, float* outA) {
    const float nx = plane[0], ny = plane[1], nz = plane[2], distance = plane[3];
    int written = 0;
    float d = nx * inP[0] + ny * inP[1] + nz * inP[2];
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 == n ? 0 : i + 1;
        const float* p = inP + 3 * i;
        const float* q = inP + 3 * j;
        const float* a = inA + 5 * i;
        const float* b = inA + 5 * j;
        const float dNext = nx * q[0] + ny * q[1] + nz * q[2];
        // A corner exactly on the plane counts as inside.
        const bool inside = d - distance >= 0.0f;
        if (inside) {
            float* o = outP + 3 * written;
            float* v = outA + 5 * written;
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
            v[0] = a[0], v[1] = a[1], v[2] = a[2], v[3] = a[3], v[4] = a[4];
            ++written;
        }
        if (inside != (dNext - distance >= 0.0f)) {
            // The ends are on different sides here, so dNext - d is not zero. With distance 0, d 3
            // and dNext -1, t is -3 / -4 = 0.75, three quarters of the way from p to q.
            const float t = (distance - d) / (dNext - d);
            float* o = outP + 3 * written;
            float* v = outA + 5 * written;
            o[0] = p[0] + (q[0] - p[0]) * t;
            o[1] = p[1] + (q[1] - p[1]) * t;
            o[2] = p[2] + (q[2] - p[2]) * t;
            v[0] = a[0] + (b[0] - a[0]) * t;
            v[1] = a[1] + (b[1] - a[1]) * t;
            v[2] = a[2] + (b[2] - a[2]) * t;
            v[3] = a[3] + (b[3] - a[3]) * t;
            v[4] = a[4] + (b[4] - a[4]) * t;
            ++written;
        }
        // The next corner's dot product is carried over, so it is not worked out again when that
        // corner becomes the start of an edge.
        d = dNext;
    }
    return written;
}

struct InlineData {
    std::vector<float> planes, quads, attributes;
    int planeCount = 0;
    // Flattens the fixture into 4 floats a plane, 12 a quad for positions and 20 a quad for
    // attributes. The strides in ClipAllInline must match these.
    explicit InlineData(const Fixture& f) {
        for (int p = 0; p < f.frustum.NumPlanes; ++p) {
            const kvFrustumPlane& plane = f.frustum.Planes[p];
            planes.insert(planes.end(), {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.Distance});
        }
        for (const kvVector3& v : f.quads) quads.insert(quads.end(), {v.X, v.Y, v.Z});
        for (const kvClipAttributes& a : f.attributes) attributes.insert(attributes.end(), {a.U, a.V, a.R, a.G, a.B});
        planeCount = f.frustum.NumPlanes;
    }
};

std::int64_t ClipAllInline(const InlineData& d, float (&positions)[2][3 * kRoom], float (&values)[2][5 * kRoom]) {
    std::int64_t kept = 0;
    for (int q = 0; q < kCount; ++q) {
        for (int k = 0; k < 12; ++k) positions[0][k] = d.quads[12 * q + k];
        for (int k = 0; k < 20; ++k) values[0][k] = d.attributes[20 * q + k];
        int count = 4;
        int from = 0;
        for (int p = 0; p < d.planeCount; ++p, from ^= 1) {
            count = ClipInline(&d.planes[4 * p], positions[from], values[from], count, positions[from ^ 1],
                               values[from ^ 1]);
            // With three or more corners going in, one kept corner brings at least two crossings
            // with it, so a result below three is in fact zero and adds nothing to the total.
            if (count < 3) break;
        }
        kept += count;
    }
    return kept;
}

std::int64_t ClipAllInline(const Fixture& f) {
    float positions[2][3 * kRoom];
    float values[2][5 * kRoom];
    return ClipAllInline(InlineData(f), positions, values);
}

void BM_ClipQuadsInline(benchmark::State& state) {
    Fixture& f = Shared();
    if (!SameCorners()) {
        state.SkipWithError("the clipper and the inline clip keep different corners");
        return;
    }
    // The conversion to flat arrays happens before the loop and is not part of the figure.
    const InlineData data(f);
    float positions[2][3 * kRoom];
    float values[2][5 * kRoom];
    for (auto _ : state) {
        std::int64_t kept = ClipAllInline(data, positions, values);
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(positions);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ClipQuadsInline)->Unit(benchmark::kMillisecond);


void BM_ProjectPoints(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<kvVector3> screen(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            kvVector3 camera;
            kvCamera_TransformPoint(f.camera, &f.points[i], &camera);
            kvCamera_Project(f.camera, &camera, &screen[i]);
        }
        benchmark::DoNotOptimize(screen.data());
        // The results sit on the heap. Exposing the pointer and clobbering memory makes the
        // compiler carry out every write to screen in each iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ProjectPoints)->Unit(benchmark::kMicrosecond);

void BM_ProjectPointsInline(benchmark::State& state) {
    Fixture& f = Shared();
    const kvTransform& t = f.camera->WorldToCamera;
    // Three rows of three, then the translation in elements 9 to 11, which is how the loop below
    // indexes them.
    const float m[12] = {t.AX, t.AY, t.AZ, t.BX, t.BY, t.BZ, t.CX, t.CY, t.CZ,
                         t.Translation.X, t.Translation.Y, t.Translation.Z};
    const float scale = f.camera->ProjectionScale, xCentre = f.camera->XCenter, yCentre = f.camera->YCenter;
    const float zScale = f.camera->ZScale;
    std::vector<float> points, screen(3 * kCount);
    for (const kvVector3& p : f.points) points.insert(points.end(), {p.X, p.Y, p.Z});
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const float* p = &points[3 * i];
            const float x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[9];
            const float y = m[3] * p[0] + m[4] * p[1] + m[5] * p[2] + m[10];
            const float z = m[6] * p[0] + m[7] * p[1] + m[8] * p[2] + m[11];
            // Depth is the distance along negative Z. Points at or behind the camera get 0.01, so
            // the division neither hits zero nor flips the sign.
            const float depth = -z > 0.01f ? -z : 0.01f;
            const float s = scale / depth;
            // With scale 400 and xCentre 320, a point at x 2 and z -10 has depth 10 and s 40, and
            // lands at 400.
            screen[3 * i] = s * x + xCentre;
            // Y is subtracted because camera Y points up while screen Y grows downwards.
            screen[3 * i + 1] = yCentre - s * y;
            screen[3 * i + 2] = depth * zScale;
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ProjectPointsInline)->Unit(benchmark::kMicrosecond);

}  // namespace
