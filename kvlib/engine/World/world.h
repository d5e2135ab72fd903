// The engine world record: the BSP data of a world file with what world creation derives
// from it, and the run-time content game code adds (actors, lights, fog, sky).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/World/kbsp.h"
#include "engine/World/light.h"
#include "engine/World/surface.h"
#include "engine/World/texturepool.h"
#include "platform/win32/kernel.h"

struct kvActor;
struct kvBitmap;
struct kvCamera;
struct kvEngine;
struct kvEngine_Detail;
struct kvTerrain;
struct kvVFile;
struct kvEntitySet;
struct kvMotion;
struct kvEntity_ModelTable;
struct kvWorld_Entities;
struct BitmapList;
struct DRV_Driver;
struct DRV_THandle;
struct CellMap;
struct kvUserPoly;

struct kvWorld_ActorEntry {
    kvActor* Actor;
    std::uint32_t Flags;
    std::uint32_t UserFlags;
};

// The driver's shared face record, filled by the render pass before each directly drawn face.
struct LightmapFaceRecord {
    float UAxis[3], VAxis[3];
    float UShift, VShift;
    std::int32_t LightmapMinU, LightmapMinV;  // with a lightmap, while lightmaps are on
    std::int32_t LightmapWidth16, LightmapHeight16;
};

// What the render walk keeps per leaf.
struct WorldLeafRecord {
    std::int32_t VisFrame;
    std::int32_t Parent;  // node, -1 at the root
    kvUserPoly* UserPolygons;  // head of the leaf's list of persistent user polygons
};

constexpr std::int32_t kvWorld_MaxAreas = 256;
constexpr std::int32_t kvWorld_MaxModels = 256;

// A BSP model of the world (0 the static world; doors, lifts and other moving brushes).
struct kvWorld_Model {
    std::int32_t Index;
    kvVector3 Mins, Maxs;  // the root node's box
    kvVector3 Pivot;       // the model's origin in the file
    std::int32_t LastVisibleFrame;  // render frame the render pass last saw it in, -1 before
    void* UserData;        // the game object that owns the model
    GFX_Model* BSPModel;   // the file record, through which its motion is reached
    std::int32_t AreaConnection;  // the last state given to kvWorld_SetModelAreaConnection
    std::int32_t Flags;    // kvWorld_ModelMoved
    kvTransform Transform;  // identity at set-up
    kvVector3 WorldMins, WorldMaxs;  // the box's corners under the transform about the pivot
};
constexpr std::int32_t kvWorld_ModelMoved = 0x1;

// The cube around the camera the sky is drawn on, from the file's sky data.
struct kvWorld_SkyBox {
    kvVector3 Corners[6][4];
    struct Vertex {
        float U, V;
        float Render[4];  // kept for the render pass
    } Vertices[6][4];
    kvVector3 Axis;
    float Speed;
    float DrawScale;
    std::int32_t Faces[6];  // 0..5
};

// A sky layer: tint r, g, b, a and the bitmaps of the six sky faces.
struct kvWorld_SkyLayer {
    float Tint[4];
    kvBitmap* Faces[6];
};
// The cloud overlay: tint and one bitmap.
struct kvWorld_SkyOverlay {
    float Tint[4];
    kvBitmap* Bitmap;
};

// What a world derives from its file; owned by the world.
struct WorldBSP {
    KBSP_Data Data;
    kvWorld_Model Models[kvWorld_MaxModels];  // the first Data.NumGFXModels are in use
    std::vector<WorldLeafRecord> Leafs;  // one per leaf of Data
    std::vector<std::int32_t> NodeVisFrames, ClusterVisFrames, AreaVisFrames;
    std::vector<std::int32_t> NodeParents;  // -1 at the root
    // Entry a * 256 + b: areas a and b are connected.
    std::vector<std::uint8_t> AreaConnections;
};

// A fog light of the world's fog list.
struct kvFog;
using kvFog_SetupCallback = bool (*)(kvFog* Fog);
struct kvFog_UserData {
    std::int32_t Leaf;  // containing the centre, -1 outside the tree
    kvVector3 BoxMin, BoxMax;
    std::int32_t LastVisibleFrame;
    struct kvWorld* World;
};
struct kvFog {
    kvVector3 Centre;
    float Colour[3];  // 0..256
    float Scale;
    float Value;
    float Radius, Diameter, RadiusSquared;
    kvFog_UserData* UserData;
    kvFog_SetupCallback Setup;
    kvFog* Next;
    kvFog* Prev;
};
// A zeroed fog with the callback; null (with an error-log entry) when out of memory.
kvFog* kvFog_Create(kvFog_SetupCallback Setup);
void kvFog_SetUserData(kvFog* Fog, kvFog_UserData* UserData);
// Stores the values (colour x 256 / 255) and runs the set-up callback: its result.
bool kvFog_SetAttributes(kvFog* Fog, const kvVector3* Centre, const float* Colour, float Scale, float Value,
                         float Radius);
void kvFog_Destroy(kvFog* Fog);

struct kvWorld {
    float BoxSize;  // an empty world is a box of this many units
    std::int32_t CreateFlags;
    std::int32_t BitmapsChanged;  // set when the engine takes the world
    // The actors in the world; the array grows from capacity c to 2c + 1.
    kvWorld_ActorEntry* Actors;  // owned (new[])
    std::int32_t NumActors;
    std::int32_t ActorCapacity;
    CellMap* ActorCells;         // owned: over model 0's box
    std::uint8_t FogEnabled;
    std::uint32_t FogColour;     // 0x00RRGGBB
    float FogStart;
    float FogEnd;
    WBitmapPool* BitmapPool;    // owned; null for a world without textures
    std::int32_t CurrentFrame;  // render frame number, 1 at creation
    KBSP_Data* BSPData;         // the BSP record's data; a test may install one of its own
    kvWorld_Lights* Lights;      // owned; made by Light_WorldInit
    BitmapList* Bitmaps;          // owned; attached to the driver with the engine's
    std::int32_t NeedsReattach;   // set when the driver changed under the world
    std::vector<WorldSurface> Surfaces;  // one per face of BSPData, empty without graphics
    std::vector<WorldCorner> Corners;    // one per vertex-index entry, empty without graphics
    std::vector<std::uint8_t> VertexLight;  // 8 bytes per vertex in vertex-lighting mode
    kvActor* SkyActor;            // referenced; null: the sky box is drawn
    kvVector3 SkyActorAxis;       // unit axis, (0, 0, 0) for none
    kvWorld_SkyBox SkyBox;
    kvWorld_SkyLayer SkyLayers[2];
    std::int32_t SkyLayer0Changed;  // the renderer attaches the new faces
    kvWorld_SkyOverlay SkyOverlay;
    std::int32_t UsesTerrain;     // the world is a terrain world
    kvTerrain* Terrain;           // not owned
    std::int32_t TerrainNeeded;   // a world inside a terrain left parts of the terrain visible
    std::int32_t LightLevel;      // a terrain's ambient level, 0 ... 255; 255 after creation
    kvWorld_Entities* Entities;   // owned: the entity block's entities, types and sets; null for none
    // Made by world creation from a file or as the empty world.
    WorldBSP* BSP;                // owned; BSPData points at its data
    std::int32_t RefCount;
    CRITICAL_SECTION Lock;        // guards the actor array
    std::int32_t LockMade;
    std::int32_t CameraLeaf;      // -1 after creation
    std::int32_t VisFrame;
    std::int32_t VisDirty;
    kvFog* Fogs;                  // head of the fog list
    kvVector3 LightDirection;     // the directional light
    float LightColour[4];
    std::int32_t LightEnabled;
    std::int32_t EnvMapValue, EnvMapMode;  // kept for the world manager; nothing reads them
    // What the render pass keeps between and within frames.
    float RenderTime;              // the engine's frame time, seconds
    std::int32_t AnimationTime;    // RenderTime x 15360; animated textures show frame >> 10
    std::int32_t HasVisibility;    // the camera leaf has a visibility row
    static constexpr std::int32_t MaxVisibleFogs = 12;
    kvFog* VisibleFogs[MaxVisibleFogs];
    std::int32_t NumVisibleFogs;
    std::int32_t RenderStatistics[6];  // as kvWorld_GetRenderStatistics gives them
    kvTransform LastWorldToCamera;     // the camera's, at the end of the last render
    std::int32_t NumUserPolys;         // persistent user polygons
};

// The world of an open world file (graphics: its textures are loaded), or the empty world
// (one model, node, leaf, cluster and area, a 2000-unit cube) without a file. Every stage
// writes its trace line into the engine error log and reports its progress. Null when a
// stage fails; what was made is released.
kvWorld* kvWorld_WorldCreate(kvVFile* File, std::int32_t Graphics);
void kvWorld_Free(kvWorld* World);  // null is ignored; the actors stay their owners'
// Leaf n of model 0's tree holding the point, -1 when the world has no tree; in a terrain
// world the terrain's cell at the point, -1 off the terrain. Returns 1.
std::int32_t kvWorld_FindLeaf(const kvWorld* World, const kvVector3* Point, std::int32_t* Leaf);
// 1 when leaf a's cluster sees b's and the area matrix connects their areas.
std::int32_t kvWorld_LeafCanSeeLeaf(const kvWorld* World, std::int32_t LeafA, std::int32_t LeafB);
bool kvWorld_IsLeafVisible(const kvWorld* World, std::int32_t Leaf);
// Decals: Vertices points at Count 40-byte decal vertices (kvUserVertex, engine/World/userpoly.h).
// Cuts the polygon back along model 0's planes that the sphere straddles with open space
// beyond; the clipped count, or Count with the vertices untouched when it would exceed MaxCount.
std::int32_t kvWorld_ClipDecalPolygon(kvWorld* World, kvVector3* Vertices, std::int32_t Count, std::int32_t MaxCount,
                                      const kvVector3* Centre, float Radius);

// Models: null gives model 0, null after the last.
kvWorld_Model* kvWorld_GetNextModel(kvWorld* World, kvWorld_Model* Model);
bool kvWorld_IsStaticModel(const kvWorld* World, const kvWorld_Model* Model);
std::int32_t kvWorld_GetModelPivot(const kvWorld* World, const kvWorld_Model* Model, kvVector3* Pivot);
std::int32_t kvWorld_GetModelTransform(const kvWorld* World, const kvWorld_Model* Model, kvTransform* Transform);
void kvWorld_SetModelTransform(kvWorld_Model* Model, const kvTransform* Transform);
// The model's box relative to its pivot; 1.
std::int32_t kvWorld_GetModelBounds(const kvWorld* World, const kvWorld_Model* Model, kvVector3* Mins,
                                    kvVector3* Maxs);
kvMotion* kvWorld_ModelGetMotion(const kvWorld_Model* Model);
void kvWorld_ModelSetUserData(kvWorld_Model* Model, void* UserData);
// Opens (non-zero) or closes the portal between the model's two areas; 1.
std::int32_t kvWorld_SetModelAreaConnection(kvWorld* World, kvWorld_Model* Model, std::int32_t State);
// Extends the box by the eight points Origin + i A + j B + k C, i, j, k 0 or 1.
void kvExtBox_AddParallelepiped(kvVector3* Mins, kvVector3* Maxs, const kvVector3* Origin, const kvVector3* A,
                                const kvVector3* B, const kvVector3* C);
// Unlinks the fog from the world's list and frees it with its user data; 1.
std::int32_t kvWorld_RemoveFog(kvWorld* World, kvFog* Fog);
// Adds the bitmap to the world's bitmap list as a world texture; 0 without a list.
std::int32_t kvWorld_AddBitmap(kvWorld* World, kvBitmap* Bitmap);

// Entities (engine/World/entity.h). Builds the world's entity sets from the file's entity
// block, replacing any it had; an empty block gives no sets. Models gives the records model
// fields refer to (null: none). False on a broken block, with nothing kept.
bool kvWorld_EntityInit(kvWorld* World, const void* Block, std::size_t Size, const kvEntity_ModelTable* Models);
void kvWorld_EntityFree(kvWorld* World);
// Null gives the set of all entities; otherwise the set of that class (ignoring case), or null.
kvEntitySet* kvWorld_GetEntitySet(kvWorld* World, const char* ClassName);

// World creation's "World Model Init" stage: the model records of the file's models and the
// sky box; 0 (logged) when the file has more models than a world holds.
std::int32_t World_ModelInit(kvWorld* World);
void Sky_WorldInit(kvWorld* World);

// Under the world lock. The world takes a reference on an added actor; 0 (logged) on failure.
std::int32_t kvWorld_AddActor(kvWorld* World, kvActor* Actor, std::uint32_t RenderFlags, std::uint32_t UserFlags);
// 0 (logged) when the actor is not in the world.
std::int32_t kvWorld_RemoveActor(kvWorld* World, kvActor* Actor);
std::int32_t kvWorld_SetActorFlags(kvWorld* World, kvActor* Actor, std::uint32_t RenderFlags);

// The world's texture of that name, or null (a world without textures has none).
kvBitmap* kvWorld_FindBitmapByName(kvWorld* World, const char* Name);
// True when the pool entry holding the bitmap was drawn in the world's current frame.
bool kvWorld_BitmapIsVisible(kvWorld* World, const kvBitmap* Bitmap);
// Gives the texture of that name a table of animation frames (WBitmapPool::setAnimation).
void kvWorld_SetTextureAnimation(kvWorld* World, const char* Name, const char* const* FrameNames,
                                 std::int32_t Count);

// Colour: components 0..255. Distances are limited to what the renderer draws; 1.
std::int32_t kvWorld_SetFog(kvWorld* World, std::int32_t Enable, const kvVector3* Colour, float Start, float End);
// Colour: four floats. A direction of length 0.01 or less switches the light off.
void kvWorld_SetDirectionalLight(kvWorld* World, const kvVector3* Direction, const float* Colour);
std::int32_t kvWorld_SetEnvironmentMapMode(kvWorld* World, std::int32_t Value, std::int32_t Mode);

// Sky: an actor drawn instead of the sky box (null for none; axis in degrees, or null),
// the two layers (tint and six face bitmaps) and the cloud overlay (tint and one bitmap).
void kvWorld_SetSkyActor(kvWorld* World, kvActor* Actor, const kvVector3* Axis);
void kvWorld_SetSkyLayer(kvWorld* World, std::int32_t Layer, const kvWorld_SkyLayer* Description);
void kvWorld_SetSkyOverlay(kvWorld* World, const kvWorld_SkyOverlay* Description);

// Adds one reference; kvWorld_Free drops one and the last releases the world.
bool kvWorld_CreateRef(kvWorld* World);
// Attach or detach the world's bitmap list to or from the driver.
bool kvWorld_AttachAll(kvWorld* World, DRV_Driver* Driver, float Gamma);
bool kvWorld_DetachAll(kvWorld* World);
// The detail record's vertex-lighting switch: on builds the world's vertex light; off changes nothing.
void kvWorld_SetVertexLighting(kvWorld* World, const kvEngine_Detail* Detail);
// Draws the world through the camera: visibility, the BSP walk, models, actors and the
// leaves' user polygons. False when the light set-up or a driver bracket fails.
bool kvWorld_Render(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float Seconds);
bool kvWorld_HasSkyActor(const kvWorld* World);
bool kvWorld_UsesTerrain(const kvWorld* World);
kvTerrain* kvWorld_GetTerrain(const kvWorld* World);
// The terrain-needed flag when the world has a terrain object, else 0.
std::int32_t kvWorld_NeedsTerrain(const kvWorld* World);
// A vegetation area on the world's terrain: its record index, or -1 without a terrain.
std::int32_t kvWorld_AddVegetation(kvWorld* World, const kvVector3* Position, float Size, float Height, float Density,
                                   kvBitmap* Bitmap, kvActor* Actor, const float* Colour);
// The renderer's fog-end limit: 30000 until the render settings change it.
void kvWorld_SetMaxFogDistance(float Distance);
float kvWorld_GetMaxFogDistance();

// What the render code works on, for the light, visibility and surface modules at once;
// 1 when all took it.
std::int32_t World_SetRenderEngine(kvEngine* Engine);
std::int32_t World_SetRenderWorld(kvWorld* World);
std::int32_t World_SetRenderBSP(KBSP_Data* BSPData);
// The two detail bytes the renderer reads: the vertex-lighting switch and the texture
// scale shift (sizes are divided by 2 to that power when a world's bitmap list is built).
void World_SetDetail(std::uint8_t VertexLighting, std::uint8_t TextureScaleShift);
std::uint8_t World_GetVertexLighting();
std::uint8_t World_GetTextureScaleShift();
// The face record the driver reads on its lightmap path; lives for the process.
LightmapFaceRecord* World_GetLightmapFaceRecord();

// The six render statistics of the world's last pass, in the order the engine's statistics
// line shows them (nodes, leaves and user polygons, each of the render walk and of the
// user-polygon walk), and the ray, box and contents queries counted by the collision
// queries.
void kvWorld_GetRenderStatistics(const kvWorld* World, std::int32_t Counters[6]);
void kvWorld_ResetRenderStatistics(kvWorld* World);
void kvWorld_GetQueryCounters(std::int32_t Counters[3]);
void kvWorld_ResetQueryCounters();
