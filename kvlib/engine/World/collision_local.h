// What the collision and contents queries share among their own files.
#pragma once

#include <cstdint>

#include "engine/World/collision.h"
#include "engine/World/kbsp.h"

struct kvWorld;
struct kvWorld_Model;

// The per-query state, on the stack of the query.
struct CollisionTrace {
    const KBSP_Data* Bsp = nullptr;
    kvWorld_CollisionPlane HitPlane{{0.0f, 1.0f, 0.0f}, 0.0f, 0};
    std::int32_t HitNode = -1;
    std::int32_t StartBehind = 0;
    kvVector3 Impact{};
    float Ratio = 0.0f;
    std::int32_t HitLeaf = -1;       // box queries
    std::int32_t HitPlaneIndex = -1;  // ray queries
    std::uint32_t Mask = 0;
    std::int32_t Hit = 0;
    std::int32_t IgnoredLeaf = 0;
    kvVector3 BoxMins{}, BoxMaxs{};  // the moving box about its origin
    kvVector3 SweepMins{}, SweepMaxs{};
    kvVector3 Start{}, End{};  // in the current model's space
    std::int32_t LeafHit = 0;
    float BestDistance = 9999.0f;
    std::int32_t BestSide = -1;
    float BestSideScore = 0.0f;
};

// A model as the queries see it: its record when the world has one, else what the file gives.
struct CollisionModel {
    kvWorld_Model* Record;  // null for BSP data installed without model records
    std::int32_t RootNode;
    kvVector3 Pivot;
    kvTransform Transform;
    kvVector3 WorldMins, WorldMaxs;
};
std::int32_t Collision_ModelCount(const kvWorld* World);
CollisionModel Collision_GetModel(kvWorld* World, std::int32_t Index);
kvVector3 Collision_ToModel(const CollisionModel& Model, const kvVector3& P);
kvVector3 Collision_ToWorld(const CollisionModel& Model, const kvVector3& P);
kvVector3 Collision_NormalToWorld(const CollisionModel& Model, const kvVector3& N);

float Collision_PlaneDistance(const kvVector3& Normal, float Dist, std::int32_t Type, const kvVector3& P);
// Bit 1: the box reaches the front side; bit 2: the back side.
std::int32_t Collision_BoxOnPlaneSide(const kvVector3& Mins, const kvVector3& Maxs, const GFX_Plane& Plane);
void Collision_SweepBounds(const kvVector3& Mins, const kvVector3& Maxs, const kvVector3& A, const kvVector3& B,
                           kvVector3* OutMins, kvVector3* OutMaxs);
// The leaf side's plane facing out of the leaf, moved out by the trace's box.
kvWorld_CollisionPlane Collision_ExpandedSide(const CollisionTrace& Trace, const GFX_LeafSide& Side);
bool Collision_BoxesOverlap(const kvVector3& AMins, const kvVector3& AMaxs, const kvVector3& BMins,
                            const kvVector3& BMaxs);

bool Collision_RayThroughTree(const kvVector3& F, const kvVector3& B, std::int32_t Node, CollisionTrace& Trace);
void Collision_BoxThroughTree(std::int32_t Node, CollisionTrace& Trace);
void Collision_ContentsInTree(std::int32_t Node, const kvVector3& Point, std::uint32_t* Contents,
                              CollisionTrace& Trace);

// Holds the world's actor lock for a scope.
class CollisionActorLock {
public:
    explicit CollisionActorLock(kvWorld* World);
    ~CollisionActorLock();
    CollisionActorLock(const CollisionActorLock&) = delete;
    CollisionActorLock& operator=(const CollisionActorLock&) = delete;

private:
    kvWorld* world_;
};

// The engine's query counters, printed and cleared by the statistics line.
enum class CollisionQueryKind { Ray = 0, Box = 1, Contents = 2 };
void World_CountQuery(CollisionQueryKind Kind);
