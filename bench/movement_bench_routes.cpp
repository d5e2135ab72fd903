// Route searches on a 2,000-node graph (a 50 x 40 grid of way points, 10 apart, linked
// to their neighbours both ways, weight the squared length), against a binary-heap
// Dijkstra over the same links. The graph's own searches scan the node list: the
// shortest route is quadratic in the node count, the depth-first one linear per step.
// Each case checks it found a route; the shortest one must have the reference's points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "tests/support/pathworld.h"

namespace {

constexpr int movement_bench_routes_Columns = 50;
constexpr int movement_bench_routes_Rows = 40;
constexpr float movement_bench_routes_Spacing = 10.0f;

struct movement_bench_routes_Fixture {
    movement_bench_routes_Fixture() {
        world.LoadEmpty();
        graph = std::make_unique<PATHGRAPH>(&world.context);
        std::vector<PATHNODE*> nodes;
        for (int r = 0; r < movement_bench_routes_Rows; ++r)
            for (int c = 0; c < movement_bench_routes_Columns; ++c)
                nodes.push_back(graph->AddNode({c * movement_bench_routes_Spacing, 0, r * movement_bench_routes_Spacing}));
        auto link = [&](int a, int b) {
            const float d = pathgraph_detail::Distance2(nodes[a]->position, nodes[b]->position);
            nodes[a]->AddEdge(nodes[b], d);
            nodes[b]->AddEdge(nodes[a], d);
        };
        for (int r = 0; r < movement_bench_routes_Rows; ++r)
            for (int c = 0; c < movement_bench_routes_Columns; ++c) {
                const int i = r * movement_bench_routes_Columns + c;
                if (c + 1 < movement_bench_routes_Columns) link(i, i + 1);
                if (r + 1 < movement_bench_routes_Rows) link(i, i + movement_bench_routes_Columns);
                if (c + 1 < movement_bench_routes_Columns && r + 1 < movement_bench_routes_Rows)
                    link(i, i + movement_bench_routes_Columns + 1);
            }
        // The reference's adjacency, with the same integer costs as the graph's search.
        std::unordered_map<const PATHNODE*, int> index;
        for (std::size_t i = 0; i < nodes.size(); ++i) index[nodes[i]] = static_cast<int>(i);
        adjacency.resize(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            for (const PATHEDGE* e = nodes[i]->FirstEdge(); e; e = e->Next())
                adjacency[i].push_back(
                    {index[e->target], static_cast<std::int32_t>(std::sqrt(
                                           pathgraph_detail::Distance2(nodes[i]->position, e->target->position)))});
        positions.reserve(nodes.size());
        for (const PATHNODE* n : nodes) positions.push_back(n->position);
    }

    // Binary-heap Dijkstra from node 0 to the last node; the path's node count.
    std::size_t Reference() const {
        const std::size_t n = adjacency.size();
        std::vector<std::int32_t> distance(n, 0x40000000);
        std::vector<std::int32_t> predecessor(n, -1);
        using Entry = std::pair<std::int32_t, std::int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        distance[0] = 0;
        open.push({0, 0});
        while (!open.empty()) {
            const auto [d, u] = open.top();
            open.pop();
            if (d > distance[u]) continue;
            for (const auto& [v, cost] : adjacency[u])
                if (d + cost < distance[v]) {
                    distance[v] = d + cost;
                    predecessor[v] = u;
                    open.push({distance[v], v});
                }
        }
        std::size_t count = 1;
        for (std::int32_t at = static_cast<std::int32_t>(n - 1); predecessor[at] >= 0; at = predecessor[at]) ++count;
        return count;
    }

    pathworld::World world;
    std::unique_ptr<PATHGRAPH> graph;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> adjacency;
    std::vector<kvVector3> positions;
};

movement_bench_routes_Fixture& movement_bench_routes_Get() {
    static movement_bench_routes_Fixture fixture;
    return fixture;
}

// Just off the first and last way points: the searches never take a node at the point.
const kvVector3 movement_bench_routes_From{0, 1, 0};
const kvVector3 movement_bench_routes_To{(movement_bench_routes_Columns - 1) * movement_bench_routes_Spacing, 1,
                                         (movement_bench_routes_Rows - 1) * movement_bench_routes_Spacing};

// The counter is set from the last route; the sink only keeps the routes alive (no
// DoNotOptimize on a value read afterwards: gcc 12 at -O3 can hand back another register).
void movement_bench_routes_Finish(benchmark::State& state, std::size_t points, std::size_t expected) {
    state.counters["points"] = static_cast<double>(points);
    if (state.iterations() > 0 && (points == 0 || (expected && points != expected)))
        state.SkipWithError(points == 0 ? "no route was found" : "the route is not the shortest");
}

void BM_PathGraph_FindRoute(benchmark::State& state) {
    movement_bench_routes_Fixture& f = movement_bench_routes_Get();
    std::size_t points = 0;
    for (auto _ : state) {
        std::unique_ptr<PATHLIST> route(f.graph->FindRoute(movement_bench_routes_From, movement_bench_routes_To));
        points = route ? route->GetCount() : 0;
        benchmark::DoNotOptimize(route.get());
    }
    movement_bench_routes_Finish(state, points, 0);
}
BENCHMARK(BM_PathGraph_FindRoute)->Unit(benchmark::kMicrosecond);

void BM_PathGraph_FindShortestRoute(benchmark::State& state) {
    movement_bench_routes_Fixture& f = movement_bench_routes_Get();
    std::size_t points = 0;
    for (auto _ : state) {
        std::unique_ptr<PATHLIST> route(
            f.graph->FindShortestRoute(movement_bench_routes_From, movement_bench_routes_To));
        points = route ? route->GetCount() : 0;
        benchmark::DoNotOptimize(route.get());
    }
    movement_bench_routes_Finish(state, points, f.Reference());
}
BENCHMARK(BM_PathGraph_FindShortestRoute)->Unit(benchmark::kMicrosecond);

void BM_PathGraph_HeapDijkstraReference(benchmark::State& state) {
    movement_bench_routes_Fixture& f = movement_bench_routes_Get();
    std::size_t points = 0;
    for (auto _ : state) {
        points = f.Reference();
        benchmark::DoNotOptimize(std::as_const(points));
    }
    movement_bench_routes_Finish(state, points, 0);
}
BENCHMARK(BM_PathGraph_HeapDijkstraReference)->Unit(benchmark::kMicrosecond);

}  // namespace
