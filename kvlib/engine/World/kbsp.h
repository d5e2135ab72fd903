// The records of a loaded BSP world, shaped as the file's records. The loader reads the
// arrays whose record is the file's element byte for byte straight into place on a
// little-endian machine, and fills the others field by field through its reader.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvVFile;
struct kvMotion;

// Chunk kinds of the world file.
enum : std::int32_t {
    KBSP_CHUNK_HEADER = 0,
    KBSP_CHUNK_MODELS = 1,
    KBSP_CHUNK_NODES = 2,
    KBSP_CHUNK_BNODES = 3,
    KBSP_CHUNK_LEAFS = 4,
    KBSP_CHUNK_CLUSTERS = 5,
    KBSP_CHUNK_AREAS = 6,
    KBSP_CHUNK_AREA_PORTALS = 7,
    KBSP_CHUNK_LEAF_SIDES = 8,
    KBSP_CHUNK_PORTALS = 9,
    KBSP_CHUNK_PLANES = 10,
    KBSP_CHUNK_FACES = 11,
    KBSP_CHUNK_LEAF_FACES = 12,
    KBSP_CHUNK_VERT_INDEX = 13,
    KBSP_CHUNK_VERTS = 14,
    KBSP_CHUNK_RGB_VERTS = 15,
    KBSP_CHUNK_ENTDATA = 16,
    KBSP_CHUNK_TEXINFO = 17,
    KBSP_CHUNK_METADATA = 18,
    KBSP_CHUNK_LIGHTDATA = 20,
    KBSP_CHUNK_VISDATA = 21,
    KBSP_CHUNK_SKYDATA = 22,
    KBSP_CHUNK_MOTIONS = 24,
    KBSP_CHUNK_PATCHES = 25,
    KBSP_CHUNK_END = 0xFFFF,
};

inline constexpr std::int32_t KBSP_VERSION = 17;
inline constexpr std::int32_t KBSP_HEADER_SIZE = 28;
inline constexpr std::int32_t KBSP_PATCH_SIZE = 232;  // one curved-patch record in the patch block

// Texture-info flags the loader reads and sets.
inline constexpr std::int32_t KBSP_TEXINFO_NO_BOUNDS = 0x4;  // left out of the world bounds
inline constexpr std::int32_t KBSP_TEXINFO_LEAF_FLAG = 0x100;  // set on faces of leafs with contents 0x400
inline constexpr std::int32_t KBSP_LEAF_CONTENTS_MARK = 0x400;

struct KBSP_ChunkHeader {
    std::int32_t Kind;
    std::int32_t ElementSize;
    std::int32_t Count;
};

struct KBSP_Header {
    char Tag[5];  // "KBSP" and a zero byte
    std::int32_t Version;
};

struct GFX_Model {
    std::int32_t RootNode;  // >= 0 a node index; negative: leaf -(n + 1)
    kvVector3 Mins;
    kvVector3 Maxs;
    kvVector3 Origin;  // rotation centre
    std::int32_t FirstLeaf;
    std::int32_t NumLeafs;
    std::int32_t NumClusters;
    std::int32_t Areas[2];  // the two areas a door model separates
    kvMotion* Motion;       // owned; null unless the motions block names this model
};

// Children: >= 0 a node index, negative a leaf -(n + 1). Child 0 is in front of the plane
// (signed distance >= 0), child 1 behind it.
struct GFX_Node {
    std::int32_t Children[2];
    std::int32_t NumFaces;
    std::int32_t FirstFace;
    std::int32_t PlaneNum;
    kvVector3 Mins;
    kvVector3 Maxs;
};

// Kept as the file has it; nothing reads it.
struct GFX_BNode {
    std::uint8_t Bytes[12];
};

struct GFX_Leaf {
    std::int32_t Contents;  // bit flags
    kvVector3 Mins;
    kvVector3 Maxs;
    std::int32_t FirstFace;  // into the leaf-face list
    std::int32_t NumFaces;
    std::int32_t Unused[2];
    std::int32_t Cluster;  // -1: none
    std::int32_t Area;
    std::int32_t FirstSide;
    std::int32_t NumSides;
};

struct GFX_Cluster {
    std::int32_t VisOfs;  // row offset in the visibility data; -1: no row
};

struct GFX_Area {
    std::int32_t NumAreaPortals;
    std::int32_t FirstAreaPortal;
};

struct GFX_AreaPortal {
    std::int32_t ModelNum;  // the door that opens or closes the portal
    std::int32_t Area;      // the area on the other side
};

struct GFX_LeafSide {
    std::int32_t PlaneNum;
    std::int32_t PlaneSide;  // non-zero: the plane is used flipped
};

// Kept as the file has it; nothing reads it.
struct GFX_Portal {
    std::uint8_t Bytes[16];
};

// Type 0, 1, 2: the normal is the X, Y or Z axis; anything else is a general plane.
struct GFX_Plane {
    kvVector3 Normal;
    float Dist;
    std::int32_t Type;
};

struct GFX_Face {
    std::int32_t FirstVert;  // into the vertex-index list
    std::int32_t NumVerts;
    std::int32_t PlaneNum;
    std::int32_t PlaneSide;  // non-zero: the face looks along the flipped normal
    std::int32_t TexInfo;
    std::int32_t LightOfs;  // into the light data; -1: no lightmap
    std::int32_t LWidth;
    std::int32_t LHeight;
    std::uint8_t LTypes[4];  // light styles, 255: none; the fourth is the rebuild marker
};

// The lightmaps a face's light data holds: the styles are the first three bytes, and a
// byte above 253 names none (254 is the rebuild marker's value, 255 no style). Style
// byte i reads map i, so the count runs to the last style named.
inline std::int32_t KBSP_FaceLightmaps(const GFX_Face& Face) {
    std::int32_t maps = 0;
    for (std::int32_t i = 0; i < 3; ++i)
        if (Face.LTypes[i] <= 253) maps = i + 1;
    return maps;
}

struct GFX_TexInfo {
    kvVector3 Vecs[2];  // s (u) axis, t (v) axis
    float Shift[2];
    float DrawScale[2];
    std::int32_t Flags;
    std::uint8_t Unused1[8];
    float Alpha;  // 0..255
    std::uint8_t Unused2[4];
    std::int32_t Texture;  // index into the metadata and the world texture pool
};

struct GFX_Metadata {
    char Name[32];       // texture name, zero-terminated
    char FileName[128];  // bitmap file, zero-terminated, opened through the virtual file system
    std::uint8_t Flags;  // bit 0: upload with the plain format preference
    std::int32_t Width;  // replaced by the real bitmap size when the texture pool loads it
    std::int32_t Height;
};

struct GFX_SkyData {
    kvVector3 Axis;  // rotation axis
    float Dpm;       // rotation speed
    std::int32_t Textures[6];
    float DrawScale;
};

// One record of the curved-patch block, decoded by world creation.
struct GFX_Patch {
    kvVector3 Corners[4];
    kvVector3 Controls[5];
    kvVector3 Colors[4];  // red, green, blue in 0..255
    kvVector3 Vecs[2];    // texture u and v axes
    float Shift[2];
    float Scale[2];
    std::int32_t Flags;
    std::int32_t Texture;
};

// One array and one count per kind (a byte length for the byte blocks). The arrays belong
// to the record and KBSP_Free releases them; readers index them only after checking the
// count. The loader checks every index between chunks, so a loaded record holds no index
// outside its arrays and no node reached twice from any model root.
struct KBSP_Data {
    KBSP_Header Header{};
    GFX_SkyData SkyData{};
    std::int32_t HasSkyData = 0;

    std::int32_t HasModels = 0;  // a model chunk was read: motions may follow
    GFX_Model* GFXModels = nullptr;
    std::int32_t NumGFXModels = 0;
    GFX_Node* GFXNodes = nullptr;
    std::int32_t NumGFXNodes = 0;
    GFX_BNode* GFXBNodes = nullptr;
    std::int32_t NumGFXBNodes = 0;
    GFX_Leaf* GFXLeafs = nullptr;
    std::int32_t NumGFXLeafs = 0;
    GFX_Cluster* GFXClusters = nullptr;
    std::int32_t NumGFXClusters = 0;
    GFX_Area* GFXAreas = nullptr;
    std::int32_t NumGFXAreas = 0;
    GFX_AreaPortal* GFXAreaPortals = nullptr;
    std::int32_t NumGFXAreaPortals = 0;
    GFX_LeafSide* GFXLeafSides = nullptr;
    std::int32_t NumGFXLeafSides = 0;
    GFX_Portal* GFXPortals = nullptr;
    std::int32_t NumGFXPortals = 0;
    GFX_Plane* GFXPlanes = nullptr;
    std::int32_t NumGFXPlanes = 0;
    GFX_Face* GFXFaces = nullptr;
    std::int32_t NumGFXFaces = 0;
    std::int32_t* GFXLeafFaces = nullptr;
    std::int32_t NumGFXLeafFaces = 0;
    std::int32_t* GFXVertIndexList = nullptr;
    std::int32_t NumGFXVertIndexList = 0;
    kvVector3* GFXVerts = nullptr;
    std::int32_t NumGFXVerts = 0;
    kvVector3* GFXRGBVerts = nullptr;  // one colour per vertex-index entry
    std::int32_t NumGFXRGBVerts = 0;

    std::uint8_t* GFXEntData = nullptr;
    std::int32_t NumGFXEntData = 0;  // bytes
    std::uint8_t* GFXLightData = nullptr;
    std::int32_t NumGFXLightData = 0;
    std::uint8_t* GFXVisData = nullptr;
    std::int32_t NumGFXVisData = 0;
    std::uint8_t* GFXPatchData = nullptr;  // KBSP_PATCH_SIZE-byte records
    std::int32_t NumGFXPatchData = 0;

    GFX_TexInfo* GFXTexInfo = nullptr;
    std::int32_t NumGFXTexInfo = 0;
    std::int32_t GFXTexInfoCapacity = 0;
    GFX_Metadata* GFXMetadata = nullptr;
    std::int32_t NumGFXMetadata = 0;
    std::int32_t GFXMetadataCapacity = 0;

    // Vertices of every face whose texture info lacks KBSP_TEXINFO_NO_BOUNDS.
    kvVector3 Mins{};
    kvVector3 Maxs{};
};

using KBSP_ProgressCallback = void (*)(unsigned int Value);

// Reads a whole world file from the stream. 1 on success; 0 on failure, with the arrays
// read so far left in the record for KBSP_Free.
std::int32_t KBSP_LoadKBSPFile(kvVFile* File, KBSP_Data* BSPData, std::int32_t Graphics);
// One chunk: 1 or 0. Kind gets the kind read (KBSP_CHUNK_END at the end).
std::int32_t ReadChunk(KBSP_Data* BSPData, kvVFile* File, std::int32_t Graphics, std::int32_t* Kind);
// 1 when ElementSize x Count bytes were read into Destination and the stream is still good.
std::int32_t ReadChunkData(const KBSP_ChunkHeader* Chunk, void* Destination, kvVFile* File);
std::int32_t LoadMotions(KBSP_Data* BSPData, kvVFile* File);
// Test seam: while set, every array is decoded field by field, even one the loader would
// read straight into place.
extern bool KBSP_DecodeEachElement;
void KBSP_Free(KBSP_Data* BSPData);

// Decodes patch record Index of the patch block; false outside the block.
bool KBSP_GetPatch(const KBSP_Data* BSPData, std::int32_t Index, GFX_Patch* Out);

// One callback for the whole program; returns the previous one.
KBSP_ProgressCallback kvWorld_SetLoadProgressCallback(KBSP_ProgressCallback Callback);
void ReportLoadProgress(unsigned int Value);
