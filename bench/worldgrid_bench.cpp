// Range queries over 2,000 actors spread across the world manager's grid (33 x 33 cells
// of 1000 units), through the grid's spiral searches, against a scan of every actor that
// gives the same answers (and, for the sorted search, std::stable_sort by distance).
// Items per second are queries per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gamebase/gridactor.h"
#include "gamebase/worldgrid.h"
#include "host/hostcontext.h"

namespace {

constexpr int kActors = 2000;
constexpr int kQueries = 4096;  // too many for the branch predictor to learn the whole run
constexpr int kMaximum = kActors;  // large enough that neither side cuts its answer short

struct Fixture {
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDGRID> grid;
    std::vector<std::unique_ptr<GRIDACTOR>> actors;
    std::vector<kvVector3> points;

    Fixture() {
        grid = std::make_unique<WORLDGRID>(&context, kvVector3{0, 0, 0}, 32000.0f, 32000.0f, 32000.0f);
        std::mt19937 random(1160);
        std::uniform_real_distribution<float> across(-16000.0f, 17000.0f);
        std::uniform_real_distribution<float> height(-200.0f, 200.0f);
        for (int i = 0; i < kActors; ++i) {
            auto actor = std::make_unique<GRIDACTOR>();
            actor->SetTypeMask(static_cast<std::uint16_t>(1u << (i % 4)));
            actor->SetPosition({across(random), height(random), across(random)});
            grid->LinkActor(actor->GetGridNode(), 0.0f, actor->GetPosition());
            actors.push_back(std::move(actor));
        }
        for (int i = 0; i < kQueries; ++i) points.push_back({across(random), height(random), across(random)});
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

float Distance(const kvVector3& point, const WORLDGRIDWA* node) {
    return std::fabs(point.Y - node->position.Y) + std::fabs(point.X - node->position.X) +
           std::fabs(point.Z - node->position.Z);
}

int ScanActors(const Fixture& f, const kvVector3& point, float range, WORLDGRIDWA** out) {
    int count = 0;
    for (const auto& actor : f.actors) {
        const WORLDGRIDWA* node = actor->GetGridNode();
        if (Distance(point, node) < range) out[count++] = const_cast<WORLDGRIDWA*>(node);
    }
    return count;
}

// Both sides must find the same number of actors, or the figures compare nothing.
bool SameCounts(const Fixture& f, float range) {
    std::vector<WORLDGRIDWA*> a(kMaximum), b(kMaximum);
    for (const kvVector3& point : f.points)
        if (f.grid->FindActors(point, 0, range, a.data(), kMaximum) != ScanActors(f, point, range, b.data()) ||
            f.grid->FindActorsSorted(point, 0, range, a.data(), kMaximum) != ScanActors(f, point, range, b.data()))
            return false;
    return true;
}

// Runs query(point, range, out) → count over every query point; the grid's runs first
// check that they find what the scan finds.
template <class Query>
void RunQueries(benchmark::State& state, bool checked, Query query) {
    Fixture& f = Shared();
    const float range = static_cast<float>(state.range(0));
    if (checked && !SameCounts(f, range)) {
        state.SkipWithError("grid and scan disagree");
        return;
    }
    std::vector<WORLDGRIDWA*> out(kMaximum);
    std::int64_t found = 0;
    for (auto _ : state)
        for (const kvVector3& point : f.points) found += query(f, point, range, out);
    // The counter keeps the answers alive. No DoNotOptimize on the running sum: gcc 12 at
    // -O3 takes its "+m,r" operand from a register the sum never reached, and the counter
    // then reports a pointer's value.
    state.SetItemsProcessed(state.iterations() * kQueries);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations() * kQueries);
}

void BM_GridFindActors(benchmark::State& state) {
    RunQueries(state, true, [](Fixture& f, const kvVector3& point, float range, std::vector<WORLDGRIDWA*>& out) {
        return f.grid->FindActors(point, 0, range, out.data(), kMaximum);
    });
}

void BM_ScanFindActors(benchmark::State& state) {
    RunQueries(state, false, [](Fixture& f, const kvVector3& point, float range, std::vector<WORLDGRIDWA*>& out) {
        return ScanActors(f, point, range, out.data());
    });
}

void BM_GridFindActorsSorted(benchmark::State& state) {
    RunQueries(state, true, [](Fixture& f, const kvVector3& point, float range, std::vector<WORLDGRIDWA*>& out) {
        return f.grid->FindActorsSorted(point, 0, range, out.data(), kMaximum);
    });
}

void BM_ScanFindActorsSorted(benchmark::State& state) {
    RunQueries(state, false, [](Fixture& f, const kvVector3& point, float range, std::vector<WORLDGRIDWA*>& out) {
        const int count = ScanActors(f, point, range, out.data());
        std::stable_sort(out.begin(), out.begin() + count, [&](const WORLDGRIDWA* a, const WORLDGRIDWA* b) {
            return Distance(point, a) < Distance(point, b);
        });
        return count;
    });
}

void Ranges(benchmark::internal::Benchmark* b) {
    for (int range : {500, 1000, 2000, 3000, 4000, 5000}) b->Arg(range);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_GridFindActors)->Apply(Ranges);
BENCHMARK(BM_ScanFindActors)->Apply(Ranges);
BENCHMARK(BM_GridFindActorsSorted)->Apply(Ranges);
BENCHMARK(BM_ScanFindActorsSorted)->Apply(Ranges);

}  // namespace
