// A terrain zone: a grid of height samples centred on the world origin, cut into patches
// of 32 x 32 cells with four precomputed level-of-detail meshes each, a quadtree over the
// patches that holds placed content (actors, sprites, whole BSP worlds), vegetation areas
// and water. The world manager drives it through kvTerrain_Command; world rendering and the
// world queries ask it first for a terrain world. Main thread only, no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Actor/actor.h"  // kvExtBox
#include "engine/Engine/frustum.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/collision.h"

struct kvActor;
struct kvActor_Def;
struct kvBitmap;
struct kvCamera;
struct kvEngine;
struct kvEntity;
struct kvVFile;
struct kvWorld;
struct kvWorld_Model;
struct kvTerrain;

constexpr std::int32_t kvTerrain_NumTiles = 256;
constexpr std::int32_t kvTerrain_NumDetails = 6;
constexpr std::int32_t kvTerrain_NumVegetationModels = 3;
constexpr std::int32_t kvTerrain_NumActorSlots = 10;
constexpr std::int32_t kvTerrain_PatchCells = 32;
// A patch's tile is numbered by its place in the tree: the 256 tiles name 16 x 16 patches.
constexpr std::int32_t kvTerrain_MaxPatchSide = 16;
constexpr std::int32_t kvTerrain_NumLevels = 4;
constexpr std::int32_t kvTerrain_WaterListSize = 512;
constexpr std::int32_t kvTerrain_VisibleVegetationSize = 256;

// Content kinds.
constexpr std::int32_t kvTerrain_ContentSprite = 1;
constexpr std::int32_t kvTerrain_ContentActor = 7;
constexpr std::int32_t kvTerrain_ContentWorld = 9;

// One per 32 x 32-cell patch; "qtree.dat" stores it as 116 bytes (the list slots then
// carry nothing). Columns and rows are relative to the grid centre.
struct kvTerrain_Patch {
    float UOffset, VOffset;  // 0.0
    float UScale, VScale;    // 0.03125: one tile across the patch
    std::int16_t X0, Z0;     // first column and row
    std::int16_t X1, Z1;     // last column and row
    std::uint16_t IndexCount[kvTerrain_NumLevels];
    std::uint16_t VertexCount[kvTerrain_NumLevels];
    // Per level: indices into that level's vertex list, three per triangle, and vertex ids
    // (local column in the low byte, local row in the high byte, each 0 ... 32).
    std::vector<std::uint16_t> Indices[kvTerrain_NumLevels];
    std::vector<std::uint16_t> Vertices[kvTerrain_NumLevels];
    std::uint8_t Byte104;  // 255
    std::uint8_t Byte105, Byte106;
    std::uint8_t Flags;    // bit 0: the lowest ground lies below the water level
    std::int16_t Word108;
    std::uint16_t Tile;
    std::int32_t Word112;
};
constexpr std::int32_t kvTerrain_PatchRecordSize = 116;
constexpr std::uint8_t kvTerrain_PatchUnderWater = 1;

// The driver side of a patch.
struct kvTerrain_PatchGPU {
    void* Mesh;            // skinned-mesh buffer set; null until first drawn
    std::uint8_t Uploaded;
    std::int32_t Frame;    // the terrain pass that last found the patch visible
};

// A placed thing in a node's list; new items go to the front.
struct kvTerrain_ContentItem {
    std::int32_t Kind;  // kvTerrain_Content*
    void* Thing;        // kvActor*, kvUserPoly* or kvTerrain_WorldContent*
    kvTerrain_ContentItem* Prev;
    kvTerrain_ContentItem* Next;
};

// A quadtree node, depth first; "qtree.dat" stores it as 84 bytes (the drawn flag and the
// list head carry nothing there).
struct kvTerrain_Node {
    kvVector3 Mins, Maxs;  // world units
    kvVector3 Split;       // y is 0
    // (low x, low z), (low x, high z), (high x, low z), (high x, high z); a leaf holds
    // -1 - patch index in the first and 0 in the others.
    std::int32_t Children[4];
    std::int32_t Drawn;
    kvTerrain_ContentItem* Content;  // head of the list
};
constexpr std::int32_t kvTerrain_NodeRecordSize = 84;

// Per-patch list of vegetation records.
struct kvTerrain_VegetationList {
    std::int32_t Count, Capacity;
    std::int32_t* Records;  // indexes into the quadtree's record array
};

// A vegetation area (or a 500-unit piece of a larger one): grass clumps from a bitmap, or
// copies of an actor. A record with neither is free.
struct kvTerrain_Vegetation {
    kvVector3 Centre;
    float Radius;
    float Height;   // grass: blade height; actors: their scale
    float Density;  // grass: clumps; actors: per block at the centre
    float RadiusSquared;
    kvBitmap* Bitmap;
    kvActor* Actor;
    float Colour[4];  // red, green, blue 0 ... 255; alpha 255
    // Grass geometry, built on first draw.
    std::uint16_t VertexCount;
    void* VertexBuffer;  // driver buffer of vertex kind 25
    std::uint16_t IndexCount;
    std::vector<std::uint16_t> IndexLists[4];  // by x rising, x falling, z rising, z falling
    std::vector<float> VertexList;             // 8 floats per vertex
    std::int32_t Pass;  // the vegetation pass of the last draw, -1 after building
    std::uint32_t Identity;  // seeds its random numbers; fixed while the record exists
};

struct kvTerrain_QuadTree {
    std::int32_t Ready;
    std::int32_t ReadFromFile;
    std::int32_t NumPatches;  // P = (smallest power of two >= width / 32) squared
    std::int32_t PatchSide;   // patches per row and per column: the square root of P
    std::vector<kvTerrain_Patch> Patches;
    std::vector<kvTerrain_PatchGPU> PatchGPU;
    std::vector<kvTerrain_Vegetation> Vegetation;  // the records; count = size
    std::vector<kvTerrain_VegetationList*> VegetationLists;  // P; null until used
    std::vector<std::int32_t> VisibleVegetation;  // patches of this frame, at most 256
    std::int32_t VegetationPass;
    kvExtBox VegetationBounds;  // never widened from the empty box
    std::int32_t NumNodes;      // P + P / 4 + ... + 1
    std::vector<kvTerrain_Node> Nodes;
    float CellSizeX, CellSizeZ;
    std::int32_t Width, Height;
    std::int32_t Frame;  // grows by one per terrain pass
    std::vector<std::int32_t> WaterList;  // patches of this frame, at most 512
    kvTerrain* Terrain;
};

// A BSP world set into the terrain; 240 bytes, owned by the caller (command 9 takes it).
struct kvTerrain_WorldContent {
    kvWorld* World;
    kvVector3 Position;     // of the attached world's origin in the terrain world
    kvTransform Transform;  // applied before the position is added
    kvExtBox InnerBox;      // the world's bounds widened by 32; set when added
    kvExtBox OuterBox;      // in terrain-world coordinates; set when added
    std::uint16_t NumPoints;
    kvVector3 Points[10];   // filled by the owner
};
static_assert(sizeof(kvTerrain_WorldContent) == 240);

// Command 7's record: 16 bytes.
struct kvTerrain_ActorContent {
    kvActor* Actor;
    std::uint8_t Unused[8];
};
static_assert(sizeof(kvTerrain_ActorContent) == 16);

// Command 8's record: 48 bytes.
struct kvTerrain_SpriteContent {
    float X, Y, Z;
    std::uint32_t Alpha, Red, Green, Blue;
    std::uint32_t Unused;
    kvBitmap* Bitmap;
    std::uint32_t Flags;
    float Size;
};
static_assert(sizeof(kvTerrain_SpriteContent) == 48);

// The grid made by command 2 from a bitmap; nothing else reads it.
struct kvTerrain_GreyGrid {
    float CellSizeX, CellSizeZ;  // 30.0
    std::int32_t Width, Height;
    std::vector<std::uint16_t> Samples;
};

struct kvTerrain {
    kvEngine* Engine;  // may be null
    kvWorld* World;    // referenced
    std::int32_t Graphics;  // without it: no tiles, vegetation actors, patch meshes
    float CellSizeX, CellSizeZ;
    std::int32_t Width, Height;  // samples per row, rows
    // Row-major, width x (height + 2); the two extra rows are zero. A sample is the height
    // x 4; 0 is a hole.
    std::vector<std::uint16_t> Samples;
    kvTerrain_GreyGrid GreyGrid;
    float LastRenderTime;  // seconds
    float WaterLevel;      // world y; 200.0 after creation
    kvActor_Def* VegetationDefs[kvTerrain_NumVegetationModels];
    kvActor* Actors[kvTerrain_NumActorSlots];
    kvTerrain_QuadTree* QuadTree;  // null until command 3
    std::int32_t RefCount;
    kvBitmap* Tiles[kvTerrain_NumTiles];
    kvBitmap* Details[kvTerrain_NumDetails];  // slot 0 textures every patch
    float Settings[3];  // commands 4, 6, 5; nothing reads them
    kvTerrain_WorldContent* SkipWorld;  // the attached world the camera is inside this frame
    kvVFile* Directory;  // not owned; where tiles and zone files are read
    // Referenced: the attached worlds command 9 made this terrain's. Their owners may free
    // them first; the reference lets the terrain take its pointer back out when it goes.
    std::vector<kvWorld*> AttachedWorlds;
};

// The sample at (column, row), 0 (a hole) outside the grid or past the samples held.
inline std::uint16_t kvTerrain_SampleAt(const kvTerrain* Terrain, std::int32_t Column, std::int32_t Row) {
    if (Column < 0 || Row < 0 || Column >= Terrain->Width || Row >= Terrain->Height) return 0;
    const std::size_t at =
        static_cast<std::size_t>(Row) * static_cast<std::size_t>(Terrain->Width) + static_cast<std::size_t>(Column);
    return at < Terrain->Samples.size() ? Terrain->Samples[at] : 0;
}

// --- Object and commands -------------------------------------------------------------

// Null only when memory runs out. Without World an empty world is made.
kvTerrain* kvTerrain_Create(kvEngine* Engine, kvWorld* World, std::int32_t Graphics);
// Drops one reference; the last frees everything. Always 1.
std::int32_t kvTerrain_Destroy(kvTerrain* Terrain);
bool kvTerrain_CreateRef(kvTerrain* Terrain);
// Always 1; a wrong size or an unknown number does nothing.
std::int32_t kvTerrain_Command(kvTerrain* Terrain, std::int32_t Command, std::int32_t Size, void* Data);
// Callback result 0 stops the walk; Position and Transform are null for the terrain's own world.
using kvTerrain_EntityCallback = std::int32_t (*)(kvEntity* Entity, void* UserData, const kvVector3* Position,
                                                  const kvTransform* Transform);
std::int32_t kvTerrain_ForEachEntity(kvTerrain* Terrain, const char* ClassName, kvTerrain_EntityCallback Callback,
                                     void* UserData);
// Kind 0 tiles, 1 details; slot -1 the first empty one. 1 or 0.
std::int32_t kvTerrain_AddTexture(kvTerrain* Terrain, std::int32_t Kind, std::int32_t Slot, kvBitmap* Bitmap);
// Loads the tile on first use; null without graphics.
kvBitmap* kvTerrain_GetTile(kvTerrain* Terrain, std::int32_t Tile);

// --- Zone files ------------------------------------------------------------------------

void kvTerrain_LoadMap(kvTerrain* Terrain, kvVFile* Directory);   // "map.dat"
void kvTerrain_LoadInfo(kvTerrain* Terrain, kvVFile* Directory);  // "info.dat"
void kvTerrain_SaveMap(kvTerrain* Terrain, kvVFile* Directory);
void kvTerrain_SaveTiles(kvTerrain* Terrain, kvVFile* Directory);  // tiles as JPEG, then "info.dat"
// 1 when the slot holds the tile or decoding failed; 0 without graphics or directory.
std::int32_t kvTerrain_LoadTile(kvTerrain* Terrain, std::int32_t Tile);
// "qtree.dat", or the tree built from the heights when it does not fit the grid.
void kvTerrain_QuadTreeLoad(kvTerrain* Terrain, kvVFile* Directory);
// Command 32 (Always 0) writes only a built tree; command 38 (Always 1) any tree.
void kvTerrain_QuadTreeSave(kvTerrain* Terrain, kvVFile* Directory, bool Always);

// --- Quadtree, level of detail, rendering ----------------------------------------------

// The patch count for a grid width: (smallest power of two >= width / 32) squared.
std::int32_t kvTerrain_PatchCount(std::int32_t Width);
// Whether a grid of that width and height (samples) needs no more patches a side than
// the tiles can number; "map.dat" refuses any other.
bool kvTerrain_GridFits(std::int32_t Width, std::int32_t Height);
// P + P / 4 + ... + 1.
std::int32_t kvTerrain_NodeCount(std::int32_t Patches);
// The quadtree record without patches, nodes or meshes: lists, slots, copies of the grid.
kvTerrain_QuadTree* kvTerrain_QuadTreeAlloc(kvTerrain* Terrain);
kvTerrain_QuadTree* kvTerrain_QuadTreeBuild(kvTerrain* Terrain);
// Builds the four level lists of one patch from the heights.
void kvTerrain_BuildPatchMeshes(kvTerrain* Terrain, kvTerrain_QuadTree* Tree, std::int32_t Patch);
void kvTerrain_QuadTreeDestroy(kvTerrain* Terrain);
bool kvTerrain_Render(kvTerrain* Terrain, kvCamera* Camera, float Seconds, std::int32_t Flags);
bool kvTerrain_RenderVegetation(kvTerrain* Terrain, kvCamera* Camera);
// Lets go of the patch meshes and vegetation buffers after a lost device.
void kvTerrain_ReleaseDriverData(kvTerrain* Terrain);
// Removes the vertex id from every level's index lists of the patch (command 42).
void kvTerrain_RemovePatchVertex(kvTerrain_QuadTree* Tree, std::int32_t Patch, std::uint16_t VertexId);

// The three distance steps of the terrain's level of detail and their squares.
struct kvTerrain_Distances {
    float Step[3];
    float Squared[3];
};
// d gives the steps 0.8 d, 0.5 d and d.
void kvTerrain_SetDistances(float Distance);
const kvTerrain_Distances* kvTerrain_GetDistances();

// --- Vegetation --------------------------------------------------------------------------

// Record index, or -1 when memory runs out or there is no quadtree. Colour: red, green, blue
// 0 ... 255, or null for white.
std::int32_t kvTerrain_AddVegetation(kvTerrain* Terrain, const kvVector3* Centre, float Size, float Height,
                                     float Density, kvBitmap* Bitmap, kvActor* Actor, const float* Colour);
// The vegetation pass; kvTerrain_RenderVegetation runs it before the water.
void kvTerrain_VegetationPass(kvTerrain* Terrain, kvCamera* Camera);
// Frees every record with its driver buffer and lists (actor areas: actors removed and destroyed).
void kvTerrain_VegetationDestroy(kvTerrain* Terrain, kvTerrain_QuadTree* Tree);
// Drops the grass buffers after a lost device.
void kvTerrain_VegetationReleaseDriverData(kvTerrain* Terrain, kvTerrain_QuadTree* Tree);

// --- Content -----------------------------------------------------------------------------

std::int32_t kvTerrain_AddActorContent(kvTerrain* Terrain, const kvTerrain_ActorContent* Record);
std::int32_t kvTerrain_AddSpriteContent(kvTerrain* Terrain, const kvTerrain_SpriteContent* Record);
std::int32_t kvTerrain_AddWorldContent(kvTerrain* Terrain, kvTerrain_WorldContent* Record);
void kvTerrain_RemoveContent(kvTerrain* Terrain, const void* Thing);
// Lets go of the attached worlds: each still pointing at this terrain points at none, and
// the reference is dropped. kvTerrain_Destroy does it with the last reference.
void kvTerrain_ReleaseAttachedWorlds(kvTerrain* Terrain);
// Draws a node's items (both terrain passes).
void kvTerrain_RenderNodeContent(kvTerrain* Terrain, kvTerrain_Node* Node, kvCamera* Camera,
                                 const kvFrustum* Frustum);
// Frees every item of every node; actor items' actors leave the terrain's world.
void kvTerrain_ContentDestroy(kvTerrain* Terrain, kvTerrain_QuadTree* Tree);
// The placed world whose box holds the point, or null.
kvTerrain_WorldContent* kvTerrain_FindWorldContentAt(kvTerrain* Terrain, const kvVector3* Point);
// The content the terrain pass leaves out this frame; null for none.
void kvTerrain_SetSkipWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content);
// Puts the camera into the content's own space.
void kvTerrain_SetAttachedWorldCamera(kvTerrain* Terrain, kvCamera* Camera, kvTerrain_WorldContent* Content);
// The content's world, or the terrain's own for null.
kvWorld* kvTerrain_GetWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content);
// Fog as kvWorld_SetFog stored it (colour 0x00RRGGBB).
void kvTerrain_SetFog(kvTerrain* Terrain, std::int32_t Enable, std::uint32_t Colour, float Start, float End);
void kvTerrain_SetLightStyle(kvTerrain* Terrain, std::int32_t Style, const char* Pattern);
// The attached world among whose models the model is, or null.
kvWorld* kvTerrain_FindModelWorld(kvTerrain* Terrain, const kvWorld_Model* Model);
std::int32_t kvTerrain_GetModelContentTransform(kvTerrain* Terrain, const kvWorld_Model* Model,
                                                kvTransform* Transform, kvVector3* Position);

// --- Light tool --------------------------------------------------------------------------

std::int32_t kvTerrain_PrecomputeLight(kvTerrain* Terrain);
// Its smoothing: every byte blended with the mean of four nearby bytes; neighbours beyond the
// mask's edges are taken from the nearest edge byte. Out holds Rows x Columns bytes.
void kvTerrain_SmoothLightMask(const std::uint8_t* Mask, std::uint8_t* Out, std::int32_t Rows, std::int32_t Columns);

// --- Queries -----------------------------------------------------------------------------

float kvTerrain_GetHeight(const kvTerrain* Terrain, float X, float Z);
float kvTerrain_GetSampleHeight(const kvTerrain* Terrain, float X, float Z);
std::int32_t kvTerrain_GetLeafAtPoint(const kvTerrain* Terrain, const kvVector3* Point);
std::int32_t kvTerrain_IsLeafVisible(const kvTerrain* Terrain, std::int32_t Patch);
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
// Red = green = blue = the world's light level / 255 x 0.5, alpha 1.
void kvTerrain_GetAmbientColour(float Colour[4], const kvWorld* World);
