// The records of a loaded BSP world, shaped as the file's records (the loader fills them
// field by field through its little-endian reader; nothing here is cast from bytes).
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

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

// Per-face lightmap layout, filled at world load; at most 128 x 128 texels.
struct FaceLightInfo {
    std::int16_t Width;
    std::int16_t Height;
    std::int32_t MinS;  // texture s of texel column 0
    std::int32_t MinT;  // texture t of texel row 0
    kvVector3 ColumnStep;  // world displacement of 16 texture units along s
    kvVector3 RowStep;     // 16 texture units along t
    kvVector3 Origin;      // world position of texel (0, 0), one unit in front of the plane
    std::int32_t SStep;    // trunc(16 / |s axis| * 1024)
    std::int32_t TStep;    // trunc(16 / |t axis| * 1024)
    std::int32_t SScale;   // trunc(1024 / |s axis|)
    std::int32_t TScale;   // trunc(1024 / |t axis|)
};

// One array and one count per kind. The arrays belong to the record; readers index them
// only after checking the count.
struct KBSP_Data {
    GFX_Node* GFXNodes;
    std::int32_t NumGFXNodes;
    GFX_Leaf* GFXLeafs;
    std::int32_t NumGFXLeafs;
    GFX_Plane* GFXPlanes;
    std::int32_t NumGFXPlanes;
    GFX_Face* GFXFaces;
    std::int32_t NumGFXFaces;
    GFX_TexInfo* GFXTexInfo;
    std::int32_t NumGFXTexInfo;
    FaceLightInfo* FaceLightInfos;  // one per face
    std::int32_t NumFaceLightInfos;
};
