/*
 * Builds the per-face and per-corner records a world is drawn and lit from, using the face, plane
 * and texture tables of its BSP data. Initialisation checks every face first, computes raw texture
 * coordinates, derives surfaces and lightmap origins from them, samples vertex light, places the
 * lightmaps in space and scales the coordinates last. That order matters, because each step reads
 * what an earlier one left in the world's Surfaces and Corners arrays. Surfaces run parallel to
 * the file's faces and corners to its vertex index list. Failures in the face data or in memory
 * are logged and leave the world without surfaces.
 */
#include "engine/World/surface.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/light.h"
#include "engine/World/vis.h"
#include "engine/World/world.h"

namespace {
// What the surface code works on; selected with the light and visibility code.
kvEngine* SurfEngine = nullptr;
WorldBSP* SurfBSP = nullptr;
kvWorld* SurfWorld = nullptr;

// Set when a vertex-light buffer could not be made: the mode stays off for every world
// until the detail settings switch it on again.
bool SurfVertexLightFailed = false;

constexpr const char* SurfSource = "engine/World/Surface";

// Texture-info flags read and set here.
constexpr std::int32_t SurfTexTranslucent = 0x10;
// Set by Surf_SetupVertexLight on each texture info in use while vertex lighting is on. Texture
// infos are shared between faces and belong to the BSP data, so the flag reaches every face that
// uses the same one.
constexpr std::int32_t SurfTexVertexLit = 0x20;
constexpr std::int32_t SurfTexVertexColour = 0x40;
constexpr std::int32_t SurfTexNoLightmap = 0x8000;

// Style bytes fall into three groups: up to 253 they name a stored light map, 254 is the marker
// written into slot 3 at set-up, and 255 ends the list.
constexpr std::uint8_t SurfStyleNone = 255;
constexpr std::uint8_t SurfRebuildMarker = 254;
constexpr std::uint8_t SurfLastStyle = 253;

void SurfLog(int line, const char* message) { kvErrorLog_Record(-1, SurfSource, "RELEASE", line, message, nullptr); }

float SurfDot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
kvVector3 SurfScale(const kvVector3& a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
kvVector3 SurfAdd(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
kvVector3 SurfSub(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
bool SurfFinite(const kvVector3& a) { return std::isfinite(a.X) && std::isfinite(a.Y) && std::isfinite(a.Z); }

// The integer part of a light step; an axis of length 0 (or one too short for the step to
// fit) keeps 0 rather than dividing by zero or overflowing.
std::int32_t SurfStep(double numerator, float length) {
    // The negated test catches a NaN length as well as zero. For an axis of length 2 the steps
    // come to 8192 from 16384 and 512 from 1024.
    if (!(length > 0.0f)) return 0;
    const double value = numerator / static_cast<double>(length);
    if (!std::isfinite(value) || value >= 2147483647.0) return 0;
    return static_cast<std::int32_t>(value);
}

// A file colour (0..255 floats) as a byte; out-of-range and NaN values are limited.
std::uint8_t SurfByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value);
}

// The file colour of a face corner; white where the file has none.
kvVector3 SurfFileColour(const KBSP_Data& data, std::int32_t corner) {
    // Colours are stored per corner, not per vertex, so two faces that meet in a vertex can each
    // have their own there.
    if (data.GFXRGBVerts && corner >= 0 && corner < data.NumGFXRGBVerts) return data.GFXRGBVerts[corner];
    return {255.0f, 255.0f, 255.0f};
}

// The 64-bit parameters keep first + count from overflowing when both come from 32-bit file
// values.
bool SurfRange(std::int64_t first, std::int64_t count, std::int64_t size) {
    return first >= 0 && count >= 0 && first + count <= size;
}

// What every later step indexes without checking again: the face's corners, plane and
// texture info, and its lightmap, which must fit the 128 x 128 buffers and lie inside the
// light data with every map its style bytes name.
bool SurfCheckFace(const KBSP_Data& data, std::int32_t index) {
    const GFX_Face& face = data.GFXFaces[index];
    char line[160];
    if (!SurfRange(face.FirstVert, face.NumVerts, data.NumGFXVertIndexList) || !data.GFXVertIndexList) {
        std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d corners outside the vertex list.", index);
        SurfLog(__LINE__, line);
        return false;
    }
    // The range test above has to come first, since this loop already reads the index list.
    for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
        const std::int32_t vertex = data.GFXVertIndexList[k];
        if (!data.GFXVerts || vertex < 0 || vertex >= data.NumGFXVerts) {
            std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d vertex %d out of range.", index, vertex);
            SurfLog(__LINE__, line);
            return false;
        }
    }
    if (!data.GFXPlanes || face.PlaneNum < 0 || face.PlaneNum >= data.NumGFXPlanes || !data.GFXTexInfo ||
        face.TexInfo < 0 || face.TexInfo >= data.NumGFXTexInfo) {
        std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d plane or texture info out of range.", index);
        SurfLog(__LINE__, line);
        return false;
    }
    // Both sides are limited here, which also makes the later narrowing to 16 bits lossless.
    if (face.LWidth < 0 || face.LHeight < 0 || face.LWidth > WorldSurface_MaxLightmapSide ||
        face.LHeight > WorldSurface_MaxLightmapSide) {
        std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d lightmap %d x %d larger than 128 x 128.", index,
                      face.LWidth, face.LHeight);
        SurfLog(__LINE__, line);
        return false;
    }
    // An offset of -1 means the face has no light data, so there is nothing more to check.
    if (face.LightOfs == -1) return true;
    // Three bytes per texel, multiplied in 64 bits: a 16 x 16 map takes 768 bytes.
    const std::int64_t mapBytes = static_cast<std::int64_t>(face.LWidth) * face.LHeight * 3;
    const std::int64_t size = data.GFXLightData ? data.NumGFXLightData : 0;
    bool inside = face.LightOfs >= 0;
    // Only slots 0 to 2 are checked, because set-up overwrites slot 3 with the marker. Maps begin
    // one byte after the offset and follow one another. With 768-byte maps at offset 1000, a style
    // in slot 1 needs 1000 + 1 + 1536 = 2537 bytes of light data.
    for (int i = 0; inside && i < 3; ++i)
        if (face.LTypes[i] <= SurfLastStyle) inside = face.LightOfs + 1 + (i + 1) * mapBytes <= size;
    if (!inside) {
        std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d lightmap at %d outside the light data.", index,
                      face.LightOfs);
        SurfLog(__LINE__, line);
        return false;
    }
    return true;
}

// One lightmap side from the corners' texture-space range: false when it needs more than
// 128 texels or its minimum does not fit the record.
bool SurfExtent(float low, float high, std::int32_t* minimum) {
    // One texel covers 16 texture units, and the range is widened outwards to whole texels. From 5
    // to 100 this gives 0 and 7, thus 8 texels; a low end of -20 gives -2 and an origin of -32.
    const double first = std::floor(static_cast<double>(low) / 16.0);
    const double last = std::ceil(static_cast<double>(high) / 16.0);
    // Both tests are negated so that a NaN coordinate fails them. The second must pass before the
    // conversion to 32 bits, which would otherwise be undefined.
    if (!(std::trunc(last - first) + 1.0 <= WorldSurface_MaxLightmapSide)) return false;
    if (!(first * 16.0 >= -2147483648.0 && first * 16.0 <= 2147483647.0)) return false;
    *minimum = static_cast<std::int32_t>(first) * 16;
    return true;
}

// shift - size x trunc(coordinate / scale / size), or the shift alone where the texture
// has no size or the axis no scale.
float SurfTexOffset(float shift, float coordinate, float scale, std::int32_t size) {
    if (size == 0 || scale == 0.0f) return shift;
    // Removes whole repeats of the texture, which do not change what is seen but cost float
    // precision far from the origin. With shift 10, coordinate 600, scale 1 and size 256 there are
    // 2 repeats, so the result is 10 - 512 = -502.
    const float repeats = std::trunc(coordinate / scale / static_cast<float>(size));
    if (!std::isfinite(repeats)) return shift;
    return shift - static_cast<float>(size) * repeats;
}

}  // namespace

std::int32_t Surf_SetEngine(kvEngine* Engine) {
    SurfEngine = Engine;
    return 1;
}
std::int32_t Surf_SetKBSP(WorldBSP* BSP) {
    SurfBSP = BSP;
    return 1;
}
// The three selections are plain pointers without ownership, and each call replaces the previous
// one. Surf_WorldInit does not set them; it takes its world as a parameter.
std::int32_t Surf_SetWorld(kvWorld* World) {
    SurfWorld = World;
    return 1;
}

bool Surf_InLightRange(const WorldSurface* Surface, const kvVector3* Point, float Radius) {
    if (!Surface || !Point) return false;
    // Tests against the face's bounding box grown by the radius on every side, limits included. It
    // is a coarse test: near a box corner a point farther away than the radius still passes. For a
    // box from 0 to 64 and radius 100, X = 164 passes and 165 does not.
    return Point->X >= Surface->BoxMin.X - Radius && Point->X <= Surface->BoxMax.X + Radius &&
           Point->Y >= Surface->BoxMin.Y - Radius && Point->Y <= Surface->BoxMax.Y + Radius &&
           Point->Z >= Surface->BoxMin.Z - Radius && Point->Z <= Surface->BoxMax.Z + Radius;
}

void Surf_WorldShutdown(kvWorld* World) {
    if (!World) return;
    // Swapping with empty vectors gives the memory back, not just the sizes.
    std::vector<WorldSurface>().swap(World->Surfaces);
    std::vector<WorldCorner>().swap(World->Corners);
    std::vector<std::uint8_t>().swap(World->VertexLight);
}

std::int32_t Surf_WorldInit(kvWorld* World, std::int32_t Graphics) {
    if (!World) {
        SurfLog(__LINE__, "Surf_WorldInit:  World is NULL.");
        return 0;
    }
    // Clearing first makes a repeated call start from empty arrays, and it means that every early
    // return below leaves no surfaces of an earlier level behind.
    Surf_WorldShutdown(World);
    // Without graphics or BSP data there is nothing to build, and that counts as success.
    if (!Graphics || !World->BSPData) return 1;
    KBSP_Data& data = *World->BSPData;
    const std::int32_t faces = data.GFXFaces ? data.NumGFXFaces : 0;
    // All faces are checked before anything is allocated, so the loops below can index vertices,
    // planes and texture infos directly.
    for (std::int32_t i = 0; i < faces; ++i)
        if (!SurfCheckFace(data, i)) return 0;

    try {
        // One entry per position in the vertex index list, so a vertex used by three faces has
        // three corners, each with its own coordinates and colour.
        World->Corners.assign(static_cast<std::size_t>(data.NumGFXVertIndexList > 0 ? data.NumGFXVertIndexList : 0),
                              WorldCorner{});
        World->Surfaces.assign(static_cast<std::size_t>(faces), WorldSurface{});
    } catch (const std::bad_alloc&) {
        Surf_WorldShutdown(World);
        SurfLog(__LINE__, "Surf_WorldInit:  out of memory for the surfaces.");
        return 0;
    }
    for (std::int32_t i = 0; i < faces; ++i) {
        const GFX_Face& face = data.GFXFaces[i];
        const GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            const kvVector3& vertex = data.GFXVerts[data.GFXVertIndexList[k]];
            WorldCorner& corner = World->Corners[static_cast<std::size_t>(k)];
            // Raw projections on the texture axes, without shift or scale. The lightmap extents
            // are measured in these units.
            corner.U = SurfDot(vertex, tex.Vecs[0]);
            corner.V = SurfDot(vertex, tex.Vecs[1]);
        }
    }

    if (!Surf_SetupSurfaces(World)) {
        // A failure halfway leaves some surfaces filled, so all are dropped rather than kept in
        // part.
        Surf_WorldShutdown(World);
        return 0;
    }
    // The light code works on a selected world. It must be this one before the vertex light step,
    // which samples lightmaps through it, and it stays selected afterwards.
    Light_SetWorld(World);
    Light_SetKBSP(World->BSPData);
    Surf_SetupVertexLight(World);
    // Needs the lightmap origins that Surf_SetupSurfaces has stored.
    Surf_SetupLightmapVectors(World);

    // Scaled only now, since the lightmap extents had to be taken from the full-size coordinates.
    // A shift of 1 halves them: 640 becomes 320.
    const int shift = World_GetTextureScaleShift();
    for (WorldCorner& corner : World->Corners) {
        corner.U = std::ldexp(corner.U, -shift);
        corner.V = std::ldexp(corner.V, -shift);
    }
    return 1;
}

std::int32_t Surf_SetupSurfaces(kvWorld* World) {
    if (!World || !World->BSPData) return 0;
    KBSP_Data& data = *World->BSPData;
    const std::int32_t faces = static_cast<std::int32_t>(World->Surfaces.size());
    // The arrays must already have been sized by Surf_WorldInit; a mismatch with the BSP data is
    // refused before any indexing.
    if (faces > data.NumGFXFaces || static_cast<std::int64_t>(World->Corners.size()) < data.NumGFXVertIndexList)
        return 0;
    // Checked again because this function can be called on its own. No face is changed until all
    // have passed.
    for (std::int32_t i = 0; i < faces; ++i)
        if (!SurfCheckFace(data, i)) return 0;

    for (std::int32_t i = 0; i < faces; ++i) {
        GFX_Face& face = data.GFXFaces[i];
        WorldSurface& surface = World->Surfaces[static_cast<std::size_t>(i)];
        const GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
        // Styles are counted up to the first 255, so 0, 5, 255, 255 gives 2. The count adds to
        // what the record holds, which is why it has to start from a fresh surface. The fourth
        // slot must be counted before the marker replaces it below.
        for (int k = 0; k < 4 && face.LTypes[k] != SurfStyleNone; ++k) {
            ++surface.StyleCount;
            surface.Flags |= WorldSurface_HasStyles;
        }
        face.LTypes[3] = SurfRebuildMarker;
        surface.TexInfo = face.TexInfo;
        if (tex.Flags & SurfTexTranslucent) surface.Flags |= WorldSurface_Translucent;
        const float lengthU = std::sqrt(SurfDot(tex.Vecs[0], tex.Vecs[0]));
        const float lengthV = std::sqrt(SurfDot(tex.Vecs[1], tex.Vecs[1]));
        // Integer steps derived from the axis lengths: the first pair is per 16 texture units and
        // the second per single unit, both with a factor of 1024. An axis of length 1 gives 16384
        // and 1024.
        surface.SStep = SurfStep(16.0 * 1024.0, lengthU);
        surface.TStep = SurfStep(16.0 * 1024.0, lengthV);
        surface.SScale = SurfStep(1024.0, lengthU);
        surface.TScale = SurfStep(1024.0, lengthV);
    }

    // A second pass, which reads the corner coordinates and the vertices to get the box, the
    // texture offsets and the lightmap record of each face.
    for (std::int32_t i = 0; i < faces; ++i) {
        const GFX_Face& face = data.GFXFaces[i];
        WorldSurface& surface = World->Surfaces[static_cast<std::size_t>(i)];
        const GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
        float minU = 99999.0f, minV = 99999.0f, maxU = -99999.0f, maxV = -99999.0f;
        float lastU = 0.0f, lastV = 0.0f;
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            const WorldCorner& corner = World->Corners[static_cast<std::size_t>(k)];
            const kvVector3& p = data.GFXVerts[data.GFXVertIndexList[k]];
            if (corner.U < minU) minU = corner.U;
            if (corner.U > maxU) maxU = corner.U;
            if (corner.V < minV) minV = corner.V;
            if (corner.V > maxV) maxV = corner.V;
            if (k == face.FirstVert) {
                // The first corner starts the box, so no artificial start value can end up in it.
                surface.BoxMin = surface.BoxMax = p;
            } else {
                surface.BoxMin = {std::fmin(surface.BoxMin.X, p.X), std::fmin(surface.BoxMin.Y, p.Y),
                                  std::fmin(surface.BoxMin.Z, p.Z)};
                surface.BoxMax = {std::fmax(surface.BoxMax.X, p.X), std::fmax(surface.BoxMax.Y, p.Y),
                                  std::fmax(surface.BoxMax.Z, p.Z)};
            }
            // The values of the last corner remain after the loop and decide how many whole
            // texture repeats the offsets below remove.
            lastU = corner.U;
            lastV = corner.V;
        }

        // A texture index outside the metadata leaves the size at 0, and the offset is then just
        // the shift.
        std::int32_t width = 0, height = 0;
        if (data.GFXMetadata && tex.Texture >= 0 && tex.Texture < data.NumGFXMetadata) {
            width = data.GFXMetadata[tex.Texture].Width;
            height = data.GFXMetadata[tex.Texture].Height;
        }
        surface.TexOffsetU = SurfTexOffset(tex.Shift[0], lastU, tex.DrawScale[0], width);
        surface.TexOffsetV = SurfTexOffset(tex.Shift[1], lastV, tex.DrawScale[1], height);

        // Faces without a lightmap skip the extent check, so a large face of this kind does not
        // make the level fail. They already have their box and offsets by now.
        if (tex.Flags & SurfTexNoLightmap) continue;
        std::int32_t originU = 0, originV = 0;
        if (!SurfExtent(minU, maxU, &originU) || !SurfExtent(minV, maxV, &originV)) {
            char line[160];
            std::snprintf(line, sizeof line, "Surf_SetupSurfaces:  face %d lightmap extents above 128 texels.", i);
            SurfLog(__LINE__, line);
            return 0;
        }
        surface.Flags |= WorldSurface_HasLightmap;
        surface.Lightmap.Width = static_cast<std::int16_t>(face.LWidth);
        surface.Lightmap.Height = static_cast<std::int16_t>(face.LHeight);
        // Ties the lightmap back to its face, whose style bytes and light offset stay in the BSP
        // data.
        surface.Lightmap.FaceIndex = i;
        surface.Lightmap.OriginU = originU;
        surface.Lightmap.OriginV = originV;
    }

    // Faces seen from inside leaves of these contents are drawn apart by the render pass.
    Vis_MarkContentsFaces(World);
    return 1;
}

void Surf_SetupLightmapVectors(kvWorld* World) {
    if (!World || !World->BSPData) return;
    const KBSP_Data& data = *World->BSPData;
    const std::int32_t faces = static_cast<std::int32_t>(World->Surfaces.size());
    for (std::int32_t i = 0; i < faces && i < data.NumGFXFaces; ++i) {
        const GFX_Face& face = data.GFXFaces[i];
        WorldSurface& surface = World->Surfaces[static_cast<std::size_t>(i)];
        // Zero vectors mean that no lightmap is placed. They are written first, so each of the
        // early exits below leaves that state and not values from an earlier call.
        surface.ColumnStep = surface.RowStep = surface.Origin = kvVector3{};
        if (face.PlaneNum < 0 || face.PlaneNum >= data.NumGFXPlanes || face.TexInfo < 0 ||
            face.TexInfo >= data.NumGFXTexInfo)
            continue;
        const GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
        const GFX_Plane& plane = data.GFXPlanes[face.PlaneNum];
        const kvVector3& u = tex.Vecs[0];
        const kvVector3& v = tex.Vecs[1];

        // The cross product of the two texture axes, the direction along which the texture is
        // projected onto the face. Its length is 0 when the axes are parallel.
        kvVector3 texNormal{u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z, u.X * v.Y - u.Y * v.X};
        const float texLength = std::sqrt(SurfDot(texNormal, texNormal));
        kvVector3 normal = plane.Normal;
        float dist = plane.Dist;
        // Faces on the back of their plane use the flipped plane. Normal and distance have to
        // change sign together to describe the same points.
        if (face.PlaneSide) {
            normal = SurfScale(normal, -1.0f);
            dist = -dist;
        }
        const float lengthU2 = SurfDot(u, u);
        const float lengthV2 = SurfDot(v, v);
        // Axes that span no plane, or one seen edge-on, place no lightmap.
        if (!(texLength > 0.0f) || !(lengthU2 > 0.0f) || !(lengthV2 > 0.0f)) continue;
        texNormal = SurfScale(texNormal, 1.0f / texLength);
        // Turned to the face's side, so that moving along it by a positive amount leads to the
        // front of the face.
        if (SurfDot(texNormal, normal) < 0.0f) texNormal = SurfScale(texNormal, -1.0f);
        // After the turn this is the plain dot product. It divides the projections below, so a
        // value near 0, where the texture is seen edge-on, is refused first.
        const float cosine = std::fabs(SurfDot(texNormal, normal));
        if (!(cosine > 1e-6f)) continue;

        // The axes projected along the texture normal into the plane, scaled so that one
        // texture unit is one step.
        const kvVector3 worldU = SurfScale(SurfSub(u, SurfScale(texNormal, SurfDot(u, normal) / cosine)), 1.0f / lengthU2);
        // Subtracting that multiple of the texture normal makes the dot product with the face
        // normal 0, so the vector lies in the plane. Dividing by the squared length makes one unit
        // of texture one step: an axis (2, 0, 0) on a face square to it gives (0.5, 0, 0).
        const kvVector3 worldV = SurfScale(SurfSub(v, SurfScale(texNormal, SurfDot(v, normal) / cosine)), 1.0f / lengthV2);
        kvVector3 origin = SurfScale(SurfAdd(SurfScale(worldU, u.Z), SurfScale(worldV, v.Z)), -1.0f);
        // One unit in front of the plane, so traces from the lightmap start clear of it.
        origin = SurfAdd(origin, SurfScale(texNormal, (dist + 1.0f - SurfDot(normal, origin)) / cosine));

        const float m = static_cast<float>(surface.Lightmap.OriginU);
        const float p = static_cast<float>(surface.Lightmap.OriginV);
        // The world points of the lightmap's first texel and of its neighbours one texel, or 16
        // units, along each axis. Their differences are the steps; with the (2, 0, 0) axis the
        // column step is (8, 0, 0).
        const kvVector3 p0 = SurfAdd(SurfAdd(SurfScale(worldU, m), origin), SurfScale(worldV, p));
        const kvVector3 p1 = SurfAdd(SurfAdd(SurfScale(worldU, m + 16.0f), origin), SurfScale(worldV, p));
        const kvVector3 p2 = SurfAdd(SurfAdd(SurfScale(worldU, m), origin), SurfScale(worldV, p + 16.0f));
        const kvVector3 column = SurfSub(p1, p0);
        const kvVector3 row = SurfSub(p2, p0);
        // Stored all together or not at all, so a surface never has a usable origin with a broken
        // step.
        if (!SurfFinite(p0) || !SurfFinite(column) || !SurfFinite(row)) continue;
        surface.ColumnStep = column;
        surface.RowStep = row;
        surface.Origin = p0;
    }
}

std::int32_t Surf_SetupVertexLight(kvWorld* World) {
    if (!World || !World->BSPData) return 1;
    KBSP_Data& data = *World->BSPData;
    const std::int32_t faces = static_cast<std::int32_t>(World->Surfaces.size());
    // An earlier failed allocation keeps the mode off here, whatever the detail setting says,
    // until kvWorld_SetVertexLighting clears it.
    bool vertexLit = World_GetVertexLighting() != 0 && !SurfVertexLightFailed;
    std::int32_t result = 1;
    if (vertexLit) {
        try {
            // Eight bytes per vertex, zeroed: three for the colour of the first style, three for
            // the second, and two that stay 0.
            World->VertexLight.assign(static_cast<std::size_t>(data.NumGFXVerts > 0 ? data.NumGFXVerts : 0) * 8, 0);
        } catch (const std::bad_alloc&) {
            std::vector<std::uint8_t>().swap(World->VertexLight);
            SurfLog(__LINE__, "Surf_SetupVertexLight:  out of memory; vertex lighting is switched off.");
            SurfVertexLightFailed = true;
            vertexLit = false;
            // The only way to a result of 0. The loop below still runs, so the corners get their
            // colours as without vertex lighting.
            result = 0;
        }
    }

    for (std::int32_t i = 0; i < faces && i < data.NumGFXFaces; ++i) {
        const GFX_Face& face = data.GFXFaces[i];
        if (face.TexInfo < 0 || face.TexInfo >= data.NumGFXTexInfo) continue;
        GFX_TexInfo& tex = data.GFXTexInfo[face.TexInfo];
        if (vertexLit) tex.Flags |= SurfTexVertexLit;
        const bool fileColours = (tex.Flags & (SurfTexVertexLit | SurfTexVertexColour)) != 0;
        const WorldSurface& surface = World->Surfaces[static_cast<std::size_t>(i)];
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            if (k < 0 || k >= static_cast<std::int32_t>(World->Corners.size()) || k >= data.NumGFXVertIndexList) break;
            WorldCorner& corner = World->Corners[static_cast<std::size_t>(k)];
            const kvVector3 file = SurfFileColour(data, k);
            // Without vertex lighting the corner itself holds the colour: the file's where the
            // texture info asks for it, otherwise white.
            if (!vertexLit) {
                const kvVector3 colour = fileColours ? file : kvVector3{255.0f, 255.0f, 255.0f};
                corner.Red = colour.X;
                corner.Green = colour.Y;
                corner.Blue = colour.Z;
                continue;
            }
            // With vertex lighting the corner's colour is 0 and the light lies in the world's
            // vertex buffer.
            corner.Red = corner.Green = corner.Blue = 0.0f;
            const std::int32_t vertex = data.GFXVertIndexList ? data.GFXVertIndexList[k] : -1;
            if (vertex < 0 || vertex >= data.NumGFXVerts) continue;
            float style0[3], style1[3];
            // Where no lightmap can be sampled, the file colour stands in for both styles, so the
            // vertex is not left black.
            if (!Light_SampleLightmapStyles(&surface, &data.GFXVerts[vertex], style0, style1)) {
                style0[0] = style1[0] = file.X;
                style0[1] = style1[1] = file.Y;
                style0[2] = style1[2] = file.Z;
            }
            // Indexed by vertex and not by corner: vertex 5 uses bytes 40 to 47. When several
            // faces share a vertex, the last face in file order decides its values.
            std::uint8_t* entry = &World->VertexLight[static_cast<std::size_t>(vertex) * 8];
            for (int c = 0; c < 3; ++c) {
                entry[c] = SurfByte(style0[c]);
                entry[3 + c] = SurfByte(style1[c]);
            }
            entry[6] = entry[7] = 0;
        }
    }
    return result;
}

void kvWorld_SetVertexLighting(kvWorld* World, const kvEngine_Detail* Detail) {
    // Only switching on is handled here; without world detail the call changes nothing.
    if (!Detail || !Detail->WorldDetail) return;
    // The mode is one for all worlds: switching it on here holds before the engine stores
    // the detail settings, and clears an earlier failure.
    World_SetDetail(Detail->WorldDetail, World_GetTextureScaleShift());
    SurfVertexLightFailed = false;
    // A world that already has its buffer is not sampled again, and one without surfaces has
    // nothing to sample. The mode itself has been set by then, so it also applies to worlds
    // initialised later.
    if (!World || !World->VertexLight.empty() || World->Surfaces.empty()) return;
    // The samples read the light code's selection; keep the render pass's.
    kvWorld* previousWorld = Light_GetWorld();
    KBSP_Data* previousBSP = Light_GetKBSP();
    Light_SetWorld(World);
    // The world and its BSP data are selected together, since the sampling must not mix one
    // world's surfaces with another's light data.
    Light_SetKBSP(World->BSPData);
    Surf_SetupVertexLight(World);
    // Put back whether or not the set-up succeeded; a failed allocation is remembered in
    // SurfVertexLightFailed and not reported to the caller.
    Light_SetWorld(previousWorld);
    Light_SetKBSP(previousBSP);
}
