// The mesh cache: body levels turned into hardware meshes (welded vertices that name bones
// by palette slot, indices grouped by material, a bone palette per material, parts split
// into passes within the driver's bone limit), kept per level in ".\models.tmp" so later
// runs read them instead of building.
#pragma once

#include <cstdint>
#include <string>

struct kvBody;
struct kvEngine;

constexpr const char* kvMeshCache_File = ".\\models.tmp";
constexpr std::uint16_t kvMeshCache_Version = 16;
constexpr std::int32_t kvMeshCache_MaxPasses = 16;

// The hardware vertex, 48 bytes, as the driver's skinned meshes take it.
struct kvMeshVertex {
    float X, Y, Z;  // bone space
    std::uint8_t Bone;  // main faces: palette slot times 4; alpha faces: the body bone
    std::uint8_t Flag;  // bit 0 of the face flags
    std::uint8_t Reserved[2];
    float NX, NY, NZ;
    std::uint32_t Colour;  // pixel format 4: opaque white, or white with the face's alpha
    float U, V;
    float Zero[2];
};
static_assert(sizeof(kvMeshVertex) == 48);

struct kvMeshPass {
    std::uint16_t FirstSlot, SlotCount, FirstIndex, IndexCount;
};

// The driver's part record: one per material and face list.
struct kvMeshPart {
    std::uint16_t FirstIndex;  // 0xFFFF while the material has no face
    std::uint16_t IndexCount;
    std::uint16_t PaletteSize;
    std::uint16_t BoneLimit;
    std::uint16_t Material;
    std::uint16_t PassCount;  // 1..16
    kvMeshPass Passes[kvMeshCache_MaxPasses];
};
static_assert(sizeof(kvMeshPart) == 140);

// "%08x%08x%08x%08x_lod%d.dat" from the body's key.
std::string kvMeshCache_LevelName(const kvBody* Body, std::int32_t Level);

// Fills the driver mesh with the level, from its level file or built (and then written).
// The palette stays valid until the next request.
bool kvMeshCache_GetMesh(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                         std::int32_t* PaletteCount, const std::uint16_t** Palette);
// True while the cache is open and holds a level file of the body's level that reads whole,
// with version 16 and a bone limit within the one recorded at the first request, and whose
// counts agree with those the body already holds (bones, materials, faces of the level).
// A count the body holds as 0 counts as not read yet and is not compared, unless all its
// counts are known (the whole body read), when every count must agree as the read before a
// draw requires. A body without a key has no level files.
bool kvMeshCache_HasLevel(const kvBody* Body, std::int32_t Level, bool AllCountsKnown = false);
bool kvMeshCache_ReadLevel(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                           std::int32_t* PaletteCount, const std::uint16_t** Palette);
// Builds and uploads the level, and writes its level file while the cache is open.
bool kvMeshCache_BuildLevel(kvBody* Body, std::int32_t Level, kvEngine* Engine, void* Mesh,
                            std::int32_t* PaletteCount, const std::uint16_t** Palette);
// Copies the level files that read whole and have version 16 into a new cache file.
void kvMeshCache_Compact();
bool kvMeshCache_IsOpen();
// Closes the cache file and frees the build buffers (engine shutdown).
void kvMeshCache_Free();
