// Where a ray or a moving box first hits a world's models, its actors or its terrain; what a
// placed box overlaps; whether a moving model pushes a box; and the ray tests of actor light.
#pragma once

#include <cstdint>

#include "engine/Actor/actor.h"  // kvExtBox
#include "engine/Engine/vecmath.h"

struct KBSP_Data;
struct kvActor;
struct kvWorld;
struct kvWorld_Model;

// Leaf contents that stop the engine's own queries.
constexpr std::uint32_t Collision_SolidMask = 0x43;
// A query the terrain passes on to the worlds of its content: every model is tested without
// the bounding-box pre-test, and leaves that also carry the bit do not count.
constexpr std::uint32_t Collision_ContentQuery = 0x80000000u;

// Collide flags.
constexpr std::int32_t Collision_TestModels = 2;
constexpr std::int32_t Collision_TestActors = 4;
constexpr std::int32_t Collision_FirstModelOnly = 8;

// Type 0, 1, 2: axial as in the file's planes; 6: a plane the query worked out itself.
struct kvWorld_CollisionPlane {
    kvVector3 Normal;  // facing the start
    float Dist;        // Normal . point of the plane
    std::int32_t Type;
};

// Exactly one of Model and Actor is given; 0 leaves that one out of the query.
using kvWorld_CollisionFilter = std::int32_t (*)(kvWorld_Model* Model, kvActor* Actor, void* Context);

struct kvCollisionInfo {
    kvWorld_Model* Model;
    void* Mesh;  // always null
    kvActor* Actor;
    kvVector3 Impact;  // for a box: where its origin is at impact
    // Ray: the split fraction of the last crossing, relative to the innermost split.
    // Box: the distance of the last entry, 0 when it started inside. 0 for actor or terrain hits.
    float Ratio;
    kvVector3 PlaneNormal;  // facing the start
    float PlaneDist;
};

struct kvContentsInfo {
    void* Reserved;  // always null
    kvWorld_Model* Model;
    kvActor* Actor;
    std::uint32_t Contents;
};

// Both box corners given: a box query (corners relative to its origin); otherwise a ray.
// Counts one ray or box query. True on a hit; on a miss only Model, Mesh and Actor are cleared.
bool kvWorld_Collision(kvWorld* World, const kvVector3* Mins, const kvVector3* Maxs, const kvVector3* Start,
                       const kvVector3* End, std::uint32_t Mask, std::int32_t CollideFlags, std::uint32_t UserFlags,
                       kvWorld_CollisionFilter Filter, void* Context, kvCollisionInfo* Out);
// A ray with the solid mask. Each out may be null; outs are written only on a hit.
bool kvWorld_RayCollision(kvWorld* World, const kvVector3* Start, const kvVector3* End, std::int32_t CollideFlags,
                          kvVector3* Impact, kvWorld_CollisionPlane* Plane, kvWorld_Model** Model, void** Mesh,
                          kvActor** Actor, std::uint32_t UserFlags, kvWorld_CollisionFilter Filter, void* Context);
// True when Start..End reaches a solid leaf of the tree at Node (0 the root, -(n + 1) leaf n).
// A world without BSP data, or indexes outside its arrays, block nothing.
bool Collision_SegmentHitsSolid(const kvVector3* Start, const kvVector3* End, std::int32_t Node,
                                const kvWorld* World);

// The contents bits, model and actor a box placed at Position overlaps; counts one contents
// query. False with a cleared record (or the terrain's) when nothing was found.
bool kvWorld_GetContents(kvWorld* World, const kvVector3* Position, const kvVector3* Mins, const kvVector3* Maxs,
                         std::int32_t CollideFlags, std::uint32_t UserFlags, kvWorld_CollisionFilter Filter,
                         void* Context, kvContentsInfo* Out);
// Whether the model moving to NewTransform pushes the box at Position, and where to. True: the
// box may stay or be pushed to *Out; false: the push is blocked and *Out = Position.
bool kvWorld_CheckModelMove(kvWorld* World, kvWorld_Model* Model, const kvTransform* NewTransform,
                            const kvVector3* Mins, const kvVector3* Maxs, const kvVector3* Position, kvVector3* Out);
// Whether the box resting on the model can follow it to NewTransform: its position is carried
// by the model's motion, then swept through the world (the model itself left out). True with
// the carried end in *Out; false when the sweep is stopped, *Out = Position.
bool kvWorld_CarryBox(kvWorld* World, kvWorld_Model* Model, const kvTransform* NewTransform, const kvVector3* Mins,
                      const kvVector3* Maxs, const kvVector3* Position, kvVector3* Out);
// True when a leaf the box (world space) touches was marked visible by the current frame.
bool kvWorld_BoxInVisibleLeaf(const kvWorld* World, const kvVector3* Mins, const kvVector3* Maxs);

// The ray tests of actor lighting. Query flags: 2 tests the models, 8 only model 0; with 0x80
// faces whose texture flags have 0x4, with 0x40 those with 0x10, let the ray through.
struct RayTest_Query {
    kvWorld* World;
    kvVector3 Start;
    kvVector3 End;
    std::uint32_t Flags;
};
struct RayTest_Result {
    kvVector3 Point;  // in: the ray's end; out: the hit point in world space
    kvWorld* World;
    kvVector3 ModelPoint;  // the hit point in the hit model's space
    kvWorld_Model* Model;
    std::int32_t Node;  // the node of the crossing, -1 until one is found
    float Fraction;     // 1 at the start
    std::int32_t Hit;
};
// Fills a result for a ray ending at End: no hit, node -1, fraction 1.
void RayTest_InitResult(RayTest_Result* Result, const kvVector3* End);
// The models, then the terrain's height field and attached worlds.
bool RayTest_World(const RayTest_Query* Query, RayTest_Result* Result);
bool RayTest_WorldModels(const RayTest_Query* Query, RayTest_Result* Result);
// True when A..B reaches a leaf of Bsp with contents bit 0 or 1 (node as for the segment test).
bool RayTest_Node(const KBSP_Data* Bsp, RayTest_Result* Result, const kvVector3* A, const kvVector3* B,
                  std::int32_t Node);

// Boxes.
void kvExtBox_Set(kvExtBox* Box, float X1, float Y1, float Z1, float X2, float Y2, float Z2);
bool kvExtBox_ContainsPoint(const kvExtBox* Box, const kvVector3* Point);  // faces included
void kvExtBox_GetCenter(const kvExtBox* Box, kvVector3* Out);
void kvExtBox_Translate(kvExtBox* Box, float X, float Y, float Z);
// Out = Box grown by the per-axis minimum and maximum of the two offsets.
void kvExtBox_Sweep(const kvExtBox* Box, const kvVector3* StartOffset, const kvVector3* EndOffset, kvExtBox* Out);
// True when Start..End enters the box through a face (a start inside enters none); Ratio and
// Normal (each may be null) are written only then.
bool kvExtBox_RayCollision(const kvExtBox* Box, const kvVector3* Start, const kvVector3* End, float* Ratio,
                           kvVector3* Normal);
