// The terrain object of a terrain world, as the engine frame uses it. A stand-in: the
// terrain work replaces the insides; this terrain has no content and draws nothing.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "engine/World/collision.h"

struct kvWorld;
struct kvCamera;
struct kvTerrain_WorldContent;  // a BSP world placed in the terrain
struct kvWorld_Model;

struct kvTerrain {
    kvWorld* World;  // the terrain's own world, not owned
    std::int32_t DriverDataReleases;  // stand-in: how often its driver data was let go
};

// The placed world whose box holds the point, or null.
kvTerrain_WorldContent* kvTerrain_FindWorldContentAt(kvTerrain* Terrain, const kvVector3* Point);
// The content the terrain pass leaves out this frame; null for none.
void kvTerrain_SetSkipWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content);
// Puts the camera into the content's own space.
void kvTerrain_SetAttachedWorldCamera(kvTerrain* Terrain, kvCamera* Camera, kvTerrain_WorldContent* Content);
// The content's world, or the terrain's own for null.
kvWorld* kvTerrain_GetWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content);
bool kvTerrain_Render(kvTerrain* Terrain, kvCamera* Camera, float Seconds, std::int32_t Flags);
bool kvTerrain_RenderVegetation(kvTerrain* Terrain, kvCamera* Camera);
// Lets go of the patch meshes and vegetation buffers after a lost device.
void kvTerrain_ReleaseDriverData(kvTerrain* Terrain);

// The three distance steps of the terrain's level of detail and their squares.
struct kvTerrain_Distances {
    float Step[3];
    float Squared[3];
};
// d gives the steps 0.8 d, 0.5 d and d.
void kvTerrain_SetDistances(float Distance);
const kvTerrain_Distances* kvTerrain_GetDistances();

// The terrain stages of the world queries; this terrain has nothing to hit, so each answers
// "nothing" and writes no output.
std::int32_t kvTerrain_Collision(kvTerrain* Terrain, const kvVector3* Mins, const kvVector3* Maxs,
                                 const kvVector3* Start, const kvVector3* End, std::uint32_t Mask,
                                 std::int32_t CollideFlags, kvVector3* Impact, kvWorld_CollisionPlane* Plane,
                                 kvWorld_Model** Model, kvActor** Actor, void** UserData, std::uint32_t UserFlags,
                                 kvWorld_CollisionFilter Filter, void* Context);
std::int32_t kvTerrain_GetContents(kvTerrain* Terrain, const kvVector3* Position, const kvVector3* Mins,
                                   const kvVector3* Maxs, std::int32_t CollideFlags, std::uint32_t UserFlags,
                                   kvWorld_CollisionFilter Filter, void* Context, kvContentsInfo* Out);
std::int32_t kvTerrain_RayHitsHeightField(kvTerrain* Terrain, const RayTest_Query* Query, RayTest_Result* Result);
bool kvTerrain_RayHitsContent(kvTerrain* Terrain, const RayTest_Query* Query, RayTest_Result* Result);
// The attached world among whose models the model is, or null.
kvWorld* kvTerrain_FindModelWorld(kvTerrain* Terrain, const kvWorld_Model* Model);
