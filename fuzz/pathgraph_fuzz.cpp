// A path graph read from the stream form a world's description carries. A stream that
// reads leaves a graph whose every edge has a target, which writes out and reads back
// to the same graph, and whose route searches end; one that does not read throws the
// graph's exception and leaves the graph as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "host/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    PATHGRAPH graph(nullptr);
    try {
        graph.Read(bytes);
    } catch (const EXCEPTION&) {
        FUZZ_CHECK(graph.GetNodeCount() == 0 && graph.FirstNode() == nullptr);
        return 0;
    }
    std::size_t nodes = 0;
    for (const PATHNODE* node = graph.FirstNode(); node; node = node->Next()) {
        ++nodes;
        for (const PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next()) FUZZ_CHECK(edge->target != nullptr);
    }
    // Every node record costs at least its length byte.
    FUZZ_CHECK(nodes == graph.GetNodeCount() && nodes <= size);

    // Each read reverses every edge list: two reads give the first bytes again.
    const std::vector<std::byte> first = graph.Write();
    PATHGRAPH again(nullptr);
    again.Read(first);
    FUZZ_CHECK(again.GetNodeCount() == nodes && again.Write().size() == first.size());
    PATHGRAPH twice(nullptr);
    twice.Read(again.Write());
    FUZZ_CHECK(twice.Write() == first);

    // Without a world no point is visible: the searches fall back on the nearest node.
    if (graph.FirstNode() && nodes <= 512) {
        std::unique_ptr<PATHLIST> route(graph.FindShortestRoute({0, 0, 0}, {100, 100, 100}));
        if (route) FUZZ_CHECK(route->GetCount() >= 1 && route->GetCount() <= nodes);
    }
    return 0;
}
