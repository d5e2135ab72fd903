/*
 * Moves a current node along the links of a path graph, either by a stored plan or one link at a
 * time. Start must find a node before PlanTo can work; PlanTo fills the marked array from the
 * graph's search, and Advance then consumes it. StepTowardPoint drops a plan in progress.
 */
#include "gamebase/pathroute.h"

#include <cmath>

#include "engine/Engine/angles.h"
#include "gamebase/pathgraph.h"

namespace {

constexpr float pathroute_StartLimit = 1000.0f;
constexpr float pathroute_Far = 999999.0f;

float pathroute_Manhattan(const kvVector3& a, const kvVector3& b) {
    return std::fabs(a.X - b.X) + std::fabs(a.Y - b.Y) + std::fabs(a.Z - b.Z);
}

}  // namespace

bool PATHROUTE::Start(const kvVector3& point) {
    following = 0;
    step = 0;
    count = 0;
    current = previous = graph ? graph->NearestVisibleNode(point, pathroute_StartLimit) : nullptr;
    return current != nullptr;
}

const kvVector3* PATHROUTE::GetCurrentPoint() const { return current ? &current->position : nullptr; }

bool PATHROUTE::PlanTo(const kvVector3& point) {
    if (!graph || !current) return false;
    PATHNODE* goal = graph->NearestVisibleNode(point, pathroute_Far);
    // Marks live in the graph's nodes and outlast a search; stale ones would make this search skip
    // those nodes.
    graph->ClearMarks();
    step = 0;
    count = 0;
    // The array serves as the search's stack: a joining node is pushed, a failed branch popped.
    // The limit passed here keeps the write inside the array.
    const bool found = goal && graph->MarkingSearch(current, goal, MaxMarked, [this](PATHNODE* node, bool joins) {
        if (joins)
            marked[count++] = node;
        else
            --count;
    });
    if (!found) {
        following = 0;
        count = 0;
        return false;
    }
    following = 1;
    target = point;
    return true;
}

const kvVector3* PATHROUTE::Advance() {
    if (!following || !current || step >= MaxMarked - 1) return nullptr;
    previous = current;
    ++step;
    // The target stands in for the last node's position. With three marked nodes, the first call
    // returns the second node; the next makes the third current, returns the target and ends the
    // plan.
    if (step + 1 >= count) {
        following = 0;
        if (count > 0) current = marked[count - 1];
        return &target;
    }
    current = marked[step];
    return &current->position;
}

const kvVector3* PATHROUTE::StepTowardDirection(float pitch, float yaw) {
    kvVector3 direction{0, 0, 0};
    AnglesToDirection(pitch, yaw, &direction);
    return StepTowardVector(direction);
}

const kvVector3* PATHROUTE::StepTowardVector(const kvVector3& vector) {
    if (!current) return nullptr;
    previous = current;
    PATHNODE* best = nullptr;
    float bestDot = 0.0f;
    for (PATHEDGE* edge = current->FirstEdge(); edge; edge = edge->Next()) {
        if (!edge->target) continue;
        const kvVector3& p = edge->target->position;
        const float dot = (p.X - current->position.X) * vector.X + (p.Y - current->position.Y) * vector.Y +
                          (p.Z - current->position.Z) * vector.Z;
        // The first target is taken even with a negative product. Offsets are not normalized, so
        // distance counts: toward (1,0,0), an offset of (30,40,0) scores 30 and beats (10,0,0)
        // with 10.
        if (!best || dot > bestDot) {
            best = edge->target;
            bestDot = dot;
        }
    }
    if (best) current = best;
    following = 1;
    return &current->position;
}

const kvVector3* PATHROUTE::StepTowardPoint(const kvVector3& point) {
    if (!current) {
        current = graph ? graph->NearestVisibleNode(point, pathroute_Far) : nullptr;
    } else {
        previous = current;
        PATHNODE* best = nullptr;
        // Linked nodes at this distance or beyond are never chosen; without a nearer one the
        // current node stays.
        float bestDistance = 99999.0f;
        for (PATHEDGE* edge = current->FirstEdge(); edge; edge = edge->Next()) {
            if (!edge->target) continue;
            const float d = pathroute_Manhattan(edge->target->position, point);
            if (d < bestDistance) {
                best = edge->target;
                bestDistance = d;
            }
        }
        if (best) current = best;
    }
    following = 0;
    step = 0;
    count = 0;
    return current ? &current->position : nullptr;
}
