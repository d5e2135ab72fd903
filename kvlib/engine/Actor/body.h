// Bodies: the skeletal mesh of an actor definition. A bone hierarchy with attachment
// transforms and boxes, a material list and up to four level-of-detail geometry levels
// whose vertices each hang on one bone. Read once per actor file and shared by every
// actor of the definition; each level becomes a hardware mesh on its first draw.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvBitmap;
struct kvEngine;
struct kvStrBlock;
struct kvVFile;

constexpr std::int32_t kvBody_MaxLevels = 4;

// Error numbers of the body reader.
constexpr int kvBody_ErrorMemory = 96;
constexpr int kvBody_ErrorTag = 97;
constexpr int kvBody_ErrorRead = 98;

// The file records, byte for byte.
struct kvBodyVertex {
    float X, Y, Z;  // bone space
    float U, V;
    std::int16_t Reserved;
    std::int16_t Bone;  // -1 = the root
};
static_assert(sizeof(kvBodyVertex) == 24);

struct kvBodyNormal {
    float X, Y, Z;
    std::uint32_t Reserved;
};
static_assert(sizeof(kvBodyNormal) == 16);

struct kvBodyBone {
    kvVector3 BoxMin, BoxMax;  // no box when BoxMin.X > BoxMax.X
    kvTransform Attachment;    // relative to the parent
    std::int16_t Parent;       // -1 = the root
    std::int16_t Reserved;
};
static_assert(sizeof(kvBodyBone) == 76);

struct kvBodyFace {
    std::int16_t Vertices[3];
    std::int16_t Normals[3];
    std::int16_t Material;
    // Bit 0 goes into every hardware vertex; bits 1-2 as k give vertex alpha 255 - 64 k;
    // a quad level passes the whole value as its billboard flags.
    std::int16_t Flags;
};
static_assert(sizeof(kvBodyFace) == 16);

struct kvBodyMaterial {
    kvBitmap* Bitmap;  // one reference held, or null
    float Red, Green, Blue;  // 0..255
};

// A level's arrays are engine heap blocks (Ram_Free); its counts stay when they go.
struct kvBodyLevel {
    std::int16_t VertexCount;
    kvBodyVertex* Vertices;  // null once the level has a mesh, or when its level file was used
    std::int16_t NormalCount;
    kvBodyNormal* Normals;
    std::int16_t FaceCount;
    kvBodyFace* Faces;
    std::int16_t AlphaFaceCount;  // from "Geometry2"
    kvBodyFace* AlphaFaces;
    void* Mesh;  // the driver's skinned mesh, null until first drawn
    std::int32_t PaletteCount;
    std::uint16_t* Palette;  // copy of the bone palette the mesh was made with
};

// A level of exactly four vertices and two faces, drawn as a camera-facing billboard.
struct kvBodyQuad {
    std::int32_t HasQuad;
    kvVector3 BottomCentre;
    float Width, Height;
    float MinU, MinV, RangeU, RangeV;
    std::int16_t Material;
    std::int16_t Flags;
};

// What names a body's level files in the mesh cache: the actor file's last-write time
// (low, high), its size (low 32 bits) and a digest of its bytes, so that two files of equal
// size and time do not share meshes.
struct kvMeshCacheKey {
    std::uint32_t TimeLow, TimeHigh, SizeLow, Digest;
};

struct kvBody {
    std::int32_t LoadMaterials;  // 0: only the skeleton and level 0's vertices and normals
    kvVector3 BoxMin, BoxMax;
    std::int16_t BoneCount;
    kvBodyBone* Bones;
    kvStrBlock* BoneNames;  // entry i names bone i
    std::int16_t MaterialCount;
    kvBodyMaterial* Materials;
    kvStrBlock* MaterialNames;
    std::int32_t LevelCount;  // 1..4
    kvBodyLevel Levels[kvBody_MaxLevels];
    kvBodyQuad Quad;
    std::int32_t HasKey;
    kvMeshCacheKey Key;
    kvEngine* MeshEngine;  // whose driver made the level meshes
};

kvBody* kvBody_Create();  // null (error 96) on allocation failure
// Reads the nested container of an actor file's "Body" entry; null on any failure, logged.
kvBody* kvBody_CreateFromFile(kvVFile* BodyFile, std::int32_t LoadMaterials, const kvMeshCacheKey* Key);
void kvBody_Destroy(kvBody* Body);  // null is ignored
std::int32_t kvBody_GetBoneCount(const kvBody* Body);
// No range check.
void kvBody_GetBone(const kvBody* Body, std::int32_t Index, const char** Name, kvTransform* Attachment,
                    std::int32_t* Parent);
bool kvBody_GetBoneByName(const kvBody* Body, const char* Name, std::int32_t* Index, kvTransform* Attachment,
                          std::int32_t* Parent);
// Index -1 is the whole body. False for a bone without a box.
bool kvBody_GetBoundingBox(const kvBody* Body, std::int32_t Bone, kvVector3* Min, kvVector3* Max);
std::int32_t kvBody_GetMaterialCount(const kvBody* Body);
bool kvBody_GetMaterial(const kvBody* Body, std::int32_t Index, const char** Name, kvBitmap** Bitmap, float* Red,
                        float* Green, float* Blue);
std::int32_t kvBody_GetLodCount(const kvBody* Body);
// Lets go of the level meshes (a lost device); the next draw makes them again.
void kvBody_ReleaseMeshes(kvBody* Body);
