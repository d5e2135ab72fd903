// A graph of way points with one-way weighted links, through which characters that
// cannot walk straight to a goal find a route: the depth-first greedy route, the
// shortest route, and the stream form in which a world's description keeps the graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/list.h"
#include "base/object.h"
#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;
class PATHLIST;
class PATHNODE;

// One link of a node's edge list. The list head has no target.
class PATHEDGE : public LIST {
public:
    explicit PATHEDGE(PATHNODE* target = nullptr, float weight = 0.0f) : target(target), weight(weight) {}
    ~PATHEDGE() override = default;
    // Inserts the edge before the first one from here on whose weight is not smaller
    // (equal weights put the new edge first), or at the end.
    virtual void InsertSorted(PATHEDGE* edge);

    PATHEDGE* Next() const { return static_cast<PATHEDGE*>(next); }

    PATHNODE* target;
    float weight;
};

class PATHNODE : public LIST {
public:
    explicit PATHNODE(const kvVector3& position = {0, 0, 0}) : position(position) {}
    ~PATHNODE() override;  // deletes the edge list

    PATHNODE* Next() const { return static_cast<PATHNODE*>(next); }
    PATHNODE* Prev() const { return static_cast<PATHNODE*>(prev); }
    // The first real edge; null without any.
    PATHEDGE* FirstEdge() const { return edges ? edges->Next() : nullptr; }
    // Appends an edge, creating the list head (weight 0) with the first one.
    void AddEdge(PATHNODE* target, float weight);

    kvVector3 position;
    PATHEDGE* edges = nullptr;  // owned head; null while the node has no edges
    std::uint8_t mark = 0;
};

// The record of ProcessMessage: the stream (a FILE* for codes 23 and 24, a std::iostream*
// for 98 and 99), the graph kind (not read) and the byte count.
struct PATHGRAPHSTREAM {
    void* stream;
    std::int32_t kind;
    std::int32_t byteCount;
};
static_assert(sizeof(PATHGRAPHSTREAM) == 16);

class PATHGRAPH : public MEMOBJECT {
public:
    static constexpr std::uint32_t Magic = 0x01FEFEF1;
    static constexpr std::uint32_t WriteFile = 23;
    static constexpr std::uint32_t ReadFile = 24;
    static constexpr std::uint32_t WriteStream = 98;
    static constexpr std::uint32_t ReadStream = 99;

    // Empty: only the node list head.
    explicit PATHGRAPH(HOSTCONTEXT* context);
    // One node per entity of the class in the world manager's engine world, linked to
    // every other node it can walk to (weight: the squared distance).
    PATHGRAPH(HOSTCONTEXT* context, const char* entityClass);
    virtual ~PATHGRAPH();
    PATHGRAPH(const PATHGRAPH&) = delete;
    PATHGRAPH& operator=(const PATHGRAPH&) = delete;

    // The stream operation; false for a bad record or code. Reading throws EXCEPTION on
    // a corrupt graph.
    virtual bool ProcessMessage(std::uint32_t code, std::int32_t size, void* data);
    // The stream form of the graph.
    std::vector<std::byte> Write() const;
    // Appends the graph held in the bytes; throws EXCEPTION on a bad magic or node index.
    void Read(std::span<const std::byte> bytes);

    PATHNODE* NearestVisibleNode(const kvVector3& point, float limit) const;
    PATHNODE* NearestNode(const kvVector3& point, float limit) const;
    bool CanWalk(const kvVector3& from, const kvVector3& to, float stepHeight) const;
    PATHLIST* FindRoute(const kvVector3& from, const kvVector3& to);
    PATHLIST* FindShortestRoute(const kvVector3& from, const kvVector3& to) const;

    // Appends a node at the end of the list.
    PATHNODE* AddNode(const kvVector3& position);
    PATHNODE* FirstNode() const { return head.Next(); }
    std::size_t GetNodeCount() const { return nodeCount; }
    void ClearMarks();
    // The depth-first marking search from start to goal; nodes on the route are handed
    // to the visitor as they join (true) and leave (false) it. limit: a branch that would
    // hold more nodes fails. True when the goal was reached.
    template <class F>
    bool MarkingSearch(PATHNODE* start, PATHNODE* goal, std::size_t limit, F&& visit);

private:
    HOSTCONTEXT* context;
    PATHNODE head;
    PATHNODE* tail = &head;
    std::size_t nodeCount = 0;
    kvVector3 probeMins{-10, -10, -10};
    kvVector3 probeMaxs{10, 10, 10};
};

namespace pathgraph_detail {
float Distance2(const kvVector3& a, const kvVector3& b);
// The unmarked edge target with the smallest 2 x weight + |goal - target|^2.
PATHNODE* BestUnmarked(const PATHNODE* node, const kvVector3& goal);
}  // namespace pathgraph_detail

// An explicit stack in place of recursion: a route may be as long as the graph, far
// deeper than the call stack allows. The order of visits is that of the recursive
// search: the newest node first tries its best unmarked target, and fails back to its
// parent when none is left.
template <class F>
bool PATHGRAPH::MarkingSearch(PATHNODE* start, PATHNODE* goal, std::size_t limit, F&& visit) {
    std::vector<PATHNODE*> stack;
    auto enter = [&](PATHNODE* node) {
        node->mark = 1;
        if (stack.size() >= limit) return false;  // refused: the branch fails, the node stays marked
        stack.push_back(node);
        visit(node, true);
        return true;
    };
    if (!enter(start)) return false;
    if (start == goal) return true;
    while (!stack.empty()) {
        PATHNODE* target = pathgraph_detail::BestUnmarked(stack.back(), goal->position);
        if (!target) {
            visit(stack.back(), false);
            stack.pop_back();
            continue;
        }
        if (enter(target) && target == goal) return true;
    }
    return false;
}
