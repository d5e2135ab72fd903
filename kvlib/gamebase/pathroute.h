// A walker that an AI moves along a path graph step by step: a planned route of at
// most 48 nodes, or single steps toward a direction or a point. It refers to the graph
// without owning it.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

class PATHGRAPH;
class PATHNODE;

class PATHROUTE {
public:
    static constexpr int MaxMarked = 48;

    explicit PATHROUTE(PATHGRAPH* graph) : graph(graph) {}

    void Reset() { graph = nullptr; }
    // Current and previous node: the nearest visible node within 1000.
    bool Start(const kvVector3& point);
    const kvVector3* GetCurrentPoint() const;
    bool PlanTo(const kvVector3& target);
    // The next node of the plan; after the last the stored target, and following ends.
    const kvVector3* Advance();
    const kvVector3* StepTowardDirection(float pitch, float yaw);
    const kvVector3* StepTowardVector(const kvVector3& vector);
    const kvVector3* StepTowardPoint(const kvVector3& point);

    bool IsFollowing() const { return following != 0; }
    std::uint16_t GetStep() const { return step; }
    std::uint16_t GetCount() const { return count; }
    PATHNODE* GetCurrentNode() const { return current; }
    PATHNODE* GetPreviousNode() const { return previous; }

private:
    PATHGRAPH* graph;
    std::uint8_t following = 0;
    std::uint16_t step = 0;
    std::uint16_t count = 0;
    PATHNODE* marked[MaxMarked]{};
    kvVector3 target{0, 0, 0};
    PATHNODE* current = nullptr;
    PATHNODE* previous = nullptr;
};
