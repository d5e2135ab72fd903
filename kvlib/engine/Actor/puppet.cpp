/*
 * Draws one skinned actor in the world and keeps what that needs: its own copy of the body's
 * materials, level-of-detail distances, a light sample and an optional blob shadow.
 * kvPuppet_Render brings the pose up to date, lets kvPuppet_SelectLod choose one or two levels by
 * camera distance, draws each as a skinned mesh or a billboard, then adds the shadow. Both ways of
 * drawing call kvPuppet_SampleLight first, which spends a ray budget shared by all puppets. While
 * the driver renders a mesh, the file-wide PuppetDraw record tells kvPuppet_QueueAlphaFaces which
 * puppet, world and joints the faces handed back belong to.
 */
#include "engine/Actor/puppet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/pose.h"
#include "engine/Actor/puppetgeometry.h"
#include "engine/Actor/strblock.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "engine/World/userpoly.h"

namespace {

constexpr const char* PuppetSource = "engine/Actor/Puppet";

// What the driver's alpha-face callback needs of the draw in progress; set only around
// one skinned-mesh render.
struct PuppetDrawState {
    // Null means no draw is in progress, and the alpha-face callback then ignores its input.
    kvPuppet* Puppet = nullptr;
    kvEngine* Engine = nullptr;
    kvWorld* World = nullptr;
    kvVector3 Scale{1.0f, 1.0f, 1.0f};
    std::int32_t Level = -1;
    // Borrowed from the pose's own array, which is why the record is cleared as soon as the render
    // call returns.
    const kvTransform* Joints = nullptr;
    std::int32_t JointCount = 0;
    // Stands in for a joint whose index is not below JointCount.
    kvTransform Root{};
};
PuppetDrawState PuppetDraw;

// Kept within 0.5 to 2 by kvPuppet_SetDetailScale. Camera distances are divided by it, so a larger
// value holds the detailed levels further out.
float PuppetDetailScale = 1.0f;

// The light-ray budget all puppets share, renewed once per frame of the world's render time.
struct PuppetLightShared {
    // Forces the first call to start a frame, even if the world's render time happens to equal
    // FrameTime's initial 0.
    bool FrameSeen = false;
    float FrameTime = 0.0f;
    // Samples that may still be taken. What a frame leaves unspent carries over to the next.
    float Budget = 0.0f;
    // The smallest NextTime among puppets turned away this frame; it starts each frame at the
    // current time.
    float EarliestPostponed = 0.0f;
    // A puppet whose NextTime lies beyond this has to wait, so those overdue longest are served
    // first.
    float Threshold = 0.0f;
    const float* Rays = nullptr;  // engine.lightrays, looked up once
};
PuppetLightShared PuppetLight;
PuppetLightRayTest PuppetLightRays = nullptr;  // null: the world's own ray test

// Colours ease towards their targets so that staggered samples fade in.
void PuppetSmoothLight(kvPuppetLightSample& light) {
    for (auto [smooth, target] : {std::pair{light.SmoothAmbient, light.Ambient}, std::pair{light.SmoothSun, light.Sun}}) {
        for (int c = 0; c < 3; ++c) smooth[c] = smooth[c] * 0.9f + target[c] * 0.1f;
        smooth[3] = (smooth[3] + target[3]) * 0.5f;
    }
}

// The lightmap under a ground hit: the first face of the crossing node that holds the
// point within 20 units and has light there. Colour 0..255.
bool PuppetGroundLight(const RayTest_Result& hit, float* colour) {
    kvWorld* world = hit.World;
    if (hit.Node < 0 || !world || !world->BSPData) return false;
    KBSP_Data* bsp = world->BSPData;
    if (!bsp->GFXNodes || hit.Node >= bsp->NumGFXNodes) return false;
    const GFX_Node& node = bsp->GFXNodes[hit.Node];
    // Held in 64 bits so that first + NumFaces in the loop below cannot overflow. The loop also
    // stops at the end of Surfaces, should the node claim more faces than there are.
    const std::int64_t first = node.FirstFace;
    const std::int64_t surfaces = static_cast<std::int64_t>(world->Surfaces.size());
    if (node.NumFaces <= 0 || first < 0 || first >= surfaces) return false;

    // The light functions work on a current world and BSP held elsewhere. Both are swapped for the
    // hit's own here and put back after the loop, so every path past this point must reach the
    // restore.
    kvWorld* oldWorld = Light_GetWorld();
    KBSP_Data* oldBsp = Light_GetKBSP();
    Light_SetWorld(world);
    Light_SetKBSP(bsp);
    bool found = false;
    for (std::int64_t i = first; i < first + node.NumFaces && i < surfaces && !found; ++i) {
        const WorldSurface* surface = &world->Surfaces[static_cast<std::size_t>(i)];
        found = Surf_InLightRange(surface, &hit.ModelPoint, 20.0f) &&
                Light_SampleLightmap(surface, &hit.ModelPoint, colour) != 0;
    }
    Light_SetWorld(oldWorld);
    Light_SetKBSP(oldBsp);
    return found;
}

void PuppetLog(int error, int line, const char* message) {
    kvErrorLog_Record(error, PuppetSource, "RELEASE", line, message, nullptr);
}

void PuppetSetColour(float* colour, float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Level loops and indexes go through this clamp, so a bad count in the body cannot lead past its
// Levels array.
std::int32_t PuppetLevelCount(const kvBody* body) { return std::clamp<std::int32_t>(body->LevelCount, 0, kvBody_MaxLevels); }

// Joint b's world transform; anything out of range is the root.
kvTransform PuppetJoint(kvPose* pose, const kvTransform* joints, std::int32_t count, std::int32_t b) {
    if (joints && b >= 0 && b < count) return joints[b];
    kvTransform out;
    kvTransform_SetIdentity(&out);
    // Index -1 asks the pose for its root. A valid index gets here just when the joint array is
    // missing, and is then looked up singly.
    kvPose_GetJointTransform(pose, b >= 0 && b < count ? b : -1, &out);
    return out;
}

// R . (s * p) + t: the bone's transform with the pose scale.
kvVector3 PuppetPlace(const kvTransform& t, const kvVector3& scale, const kvVector3& p) {
    const kvVector3 scaled{p.X * scale.X, p.Y * scale.Y, p.Z * scale.Z};
    kvVector3 out;
    kvTransform_TransformPoint(&t, &scaled, &out);
    return out;
}

// Row-major, for row vectors: the rotation's columns as rows, each times its scale.
void PuppetBoneMatrix(const kvTransform& t, const kvVector3& s, float* m) {
    const float rows[16] = {t.AX * s.X, t.BX * s.X, t.CX * s.X, 0.0f,
                            t.AY * s.Y, t.BY * s.Y, t.CY * s.Y, 0.0f,
                            t.AZ * s.Z, t.BZ * s.Z, t.CZ * s.Z, 0.0f,
                            t.Translation.X, t.Translation.Y, t.Translation.Z, 1.0f};
    std::memcpy(m, rows, sizeof rows);
}

DRV_THandle* PuppetHandle(const kvPuppetMaterial& material) {
    return material.HasBitmap && material.Bitmap ? kvBitmap_GetTHandle(material.Bitmap) : nullptr;
}

void PuppetFreeLevelArrays(kvBodyLevel& level) {
    Ram_FreeAndNull(&level.Vertices);
    Ram_FreeAndNull(&level.Normals);
    Ram_FreeAndNull(&level.Faces);
    Ram_FreeAndNull(&level.AlphaFaces);
}

// Draws the level as a single quad that turns about joint 0's up axis towards the camera. False
// means the driver has no polygon call.
bool PuppetDrawBillboard(kvPuppet* puppet, const kvPuppetLod& lod, kvEngine* engine, kvCamera* camera,
                         const kvTransform& joint0, const kvVector3& scale) {
    DRV_Driver* driver = engine->Driver;
    if (!driver || !driver->RenderPolyEx) return false;
    const kvBodyQuad& quad = puppet->Body->Quad;

    kvVector3 forward, up, right, front;
    kvTransform_GetForward(kvCamera_GetTransform(camera), &forward);
    kvTransform_GetUp(&joint0, &up);
    // Right is perpendicular to both the joint's up and the camera's forward, and front is then
    // built from right and up. The quad thus keeps the actor's tilt and only swings round its up
    // axis.
    kvVector3_CrossProduct(&up, &forward, &right);
    kvVector3_Normalize(&right);
    kvVector3_CrossProduct(&right, &up, &front);
    kvTransform board;
    kvTransform_SetFromAxes(&board, &right, &up, &front);
    // Each axis is stretched by its own scale, so corners can be given in unscaled body units. The
    // translation is set afterwards and stays as the pose has it.
    board.AX *= scale.X;
    board.BX *= scale.X;
    board.CX *= scale.X;
    board.AY *= scale.Y;
    board.BY *= scale.Y;
    board.CY *= scale.Y;
    board.AZ *= scale.Z;
    board.BZ *= scale.Z;
    board.CZ *= scale.Z;
    board.Translation = joint0.Translation;

    // Corners run top left, top right, bottom right, bottom left, with MinV at the top. A bottom
    // centre of (0, 0, 0), width 40 and height 70 give X from -20 to 20 and Y from 0 to 70.
    const kvVector3& c = quad.BottomCentre;
    const float half = quad.Width * 0.5f;
    const kvVector3 corners[4] = {{c.X - half, c.Y + quad.Height, c.Z},
                                  {c.X + half, c.Y + quad.Height, c.Z},
                                  {c.X + half, c.Y, c.Z},
                                  {c.X - half, c.Y, c.Z}};
    const float us[4] = {quad.MinU, quad.MinU + quad.RangeU, quad.MinU + quad.RangeU, quad.MinU};
    const float vs[4] = {quad.MinV, quad.MinV, quad.MinV + quad.RangeV, quad.MinV + quad.RangeV};

    // Sampling has to come before the colours are read. A quad has no normals to light, so just
    // the ambient part is used.
    kvPuppet_SampleLight(puppet);
    const float* ambient = puppet->Light.SmoothAmbient;
    // A material index outside the puppet's list leaves plain white with no bitmap.
    kvPuppetMaterial material{255.0f, 255.0f, 255.0f, 0, nullptr};
    if (quad.Material >= 0 && quad.Material < puppet->MaterialCount) material = puppet->Materials[quad.Material];
    const Kv::PixelF colour{material.Red / 255.0f * ambient[0], material.Green / 255.0f * ambient[1],
                            material.Blue / 255.0f * ambient[2], lod.Alpha / 255.0f * ambient[3]};
    std::uint32_t packed = 0;
    Kv::GetPixelFEncoder(Kv::PixelFormat::BGRA8_SRGB)(&colour, reinterpret_cast<std::uint8_t*>(&packed));

    DRV_PolyVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        kvVector3 p;
        kvTransform_TransformPoint(&board, &corners[i], &p);
        vertices[i] = DRV_PolyVertex{p.X, p.Y, p.Z, packed, us[i], vs[i], 0.0f, 0.0f};
    }
    // The 16-bit cast keeps a negative Flags value from being sign-extended over the upper bits. A
    // level that is partly faded gets the extra bits 9, as in PuppetDrawMesh.
    const std::uint32_t flags = std::uint32_t(std::uint16_t(quad.Flags)) | ((puppet->RenderFlags & 0x20) ? 100u : 320u) |
                                (lod.Alpha < 255.0f ? 9u : 0u);
    driver->RenderPolyEx(vertices, 4, PuppetHandle(material), nullptr, flags);
    return true;
}

// Makes the level's hardware mesh on its first draw: from the cache, or built.
bool PuppetMakeMesh(kvBody* body, std::int32_t levelIndex, kvEngine* engine) {
    DRV_Driver* driver = engine->Driver;
    kvBodyLevel& level = body->Levels[levelIndex];
    if (!driver->SkinnedMesh_Create || !driver->SkinnedMesh_Destroy) return false;
    void* mesh = driver->SkinnedMesh_Create(2);
    if (!mesh) return false;
    body->MeshEngine = engine;
    std::int32_t count = 0;
    const std::uint16_t* palette = nullptr;
    std::uint16_t* copy = nullptr;
    // A palette of zero entries is accepted, but a positive count must come with a pointer to copy
    // from.
    bool ok = kvMeshCache_GetMesh(body, levelIndex, engine, mesh, &count, &palette) && count >= 0 &&
              (count == 0 || palette);
    if (ok && count > 0) {
        // The level needs a palette of its own, since it is released with Ram_Free when a mesh is
        // made again.
        copy = static_cast<std::uint16_t*>(Ram_Alloc(std::uint32_t(count) * sizeof(std::uint16_t)));
        if (copy)
            std::memcpy(copy, palette, std::size_t(count) * sizeof(std::uint16_t));
        else
            ok = false;
    }
    if (!ok) {
        driver->SkinnedMesh_Destroy(mesh);
        return false;
    }
    Ram_Free(level.Palette);
    level.Mesh = mesh;
    level.PaletteCount = count;
    level.Palette = copy;
    // Without its level file in the cache the geometry is all there is to make the mesh
    // again after a lost device, so it stays.
    if (kvMeshCache_HasLevel(body, levelIndex, true)) PuppetFreeLevelArrays(level);
    return true;
}

// Hands the driver each material's texture, colour and bone matrices, then renders the whole level
// in one call. Returns false if the mesh cannot be made, the driver lacks a call or the render
// fails.
bool PuppetDrawMesh(kvPuppet* puppet, const kvPuppetLod& lod, kvPose* pose, kvEngine* engine, kvWorld* world,
                    const kvTransform* joints, std::int32_t jointCount, const kvVector3& scale) {
    DRV_Driver* driver = engine->Driver;
    if (!driver) return false;
    kvBody* body = puppet->Body;
    kvBodyLevel& level = body->Levels[lod.Level];
    if (!level.Mesh && !PuppetMakeMesh(body, lod.Level, engine)) return false;
    if (!driver->SkinnedMesh_SetParts || !driver->SkinnedMesh_SetBones || !driver->SkinnedMesh_Render) return false;

    const std::uint32_t flags = (lod.Alpha < 255.0f ? 9u : 0u) | ((puppet->RenderFlags & 0x20) ? 0x24u : 0x100u);
    kvPuppet_SampleLight(puppet);

    // The smaller count keeps the index valid both for the puppet's materials and for the body's
    // share of the palette.
    const std::int32_t materials = std::min<std::int32_t>(puppet->MaterialCount, body->MaterialCount);
    // The palette is split into equal runs, one per material of the body. With 60 entries and 3
    // materials each run has 20 slots, and material 2 uses slots 40 to 59.
    const std::int32_t perMaterial = body->MaterialCount > 0 ? level.PaletteCount / body->MaterialCount : 0;
    const kvTransform root = PuppetJoint(pose, joints, jointCount, -1);
    for (std::int32_t j = 0; j < materials; ++j) {
        const kvPuppetMaterial& material = puppet->Materials[j];
        SkinnedMeshPart part{PuppetHandle(material), nullptr,
                             {material.Red / 255.0f, material.Green / 255.0f, material.Blue / 255.0f, 1.0f}};
        driver->SkinnedMesh_SetParts(level.Mesh, j, 1, &part);
        for (std::int32_t k = 0; k < perMaterial && level.Palette; ++k) {
            const std::int32_t slot = j * perMaterial + k;
            std::int32_t b = level.Palette[slot];
            // 0xFFFF marks the end of a run that has fewer bones than slots.
            if (b == 0xFFFF) break;
            if (b >= level.PaletteCount) b = 0;
            // With a bone map the body's bone number is turned into a joint number of the other
            // puppet's skeleton. Bones beyond the map use joint 0.
            if (puppet->BoneMap) b = b < puppet->BoneMapCount ? puppet->BoneMap[b] : 0;
            // A joint number the pose does not have falls back to the root, so the slot still gets
            // a usable matrix.
            const kvTransform bone = b >= 0 && b < jointCount && joints ? joints[b] : root;
            float matrix[16];
            PuppetBoneMatrix(bone, scale, matrix);
            driver->SkinnedMesh_SetBones(level.Mesh, slot, 1, matrix);
        }
    }

    SkinnedMeshDraw draw{};
    draw.flags = flags;
    // The driver gets the eased colours, not the latest targets, so a new sample does not show as
    // a jump. The direction is not eased.
    std::copy(puppet->Light.SmoothAmbient, puppet->Light.SmoothAmbient + 4, draw.ambient);
    std::copy(puppet->Light.SmoothSun, puppet->Light.SmoothSun + 4, draw.sun);
    draw.lightDirection[0] = puppet->Light.SunDirection.X;
    draw.lightDirection[1] = puppet->Light.SunDirection.Y;
    draw.lightDirection[2] = puppet->Light.SunDirection.Z;

    // The driver may call back into kvPuppet_QueueAlphaFaces during the render below, so the
    // record has to be complete before it starts.
    PuppetDraw.Puppet = puppet;
    PuppetDraw.Engine = engine;
    PuppetDraw.World = world;
    PuppetDraw.Scale = scale;
    PuppetDraw.Level = lod.Level;
    PuppetDraw.Joints = joints;
    PuppetDraw.JointCount = joints ? jointCount : 0;
    PuppetDraw.Root = root;
    // The result is held so that the record can be cleared before returning, whether or not the
    // render worked.
    const bool drawn = driver->SkinnedMesh_Render(level.Mesh, &draw) != 0;
    PuppetDraw = PuppetDrawState{};
    return drawn;
}

}  // namespace

// Copies the body's materials into the puppet, so later changes through kvPuppet_SetMaterial leave
// the body alone. The body itself is kept by pointer, not copied. Each failure frees what was made
// before it, logs an error and returns null.
kvPuppet* kvPuppet_Create(kvBody* Body, kvWorld* World, kvEngine*) {
    if (!Body) {
        PuppetLog(kvPuppet_ErrorCreate, __LINE__, "kvPuppet_Create:  no body.");
        return nullptr;
    }
    // Cleared memory matters: the bone map, shadow bitmap and next sample time are not set below
    // and rely on starting as null or zero.
    auto* puppet = static_cast<kvPuppet*>(Ram_AllocClear(sizeof(kvPuppet)));
    if (!puppet) {
        PuppetLog(kvPuppet_ErrorCreate, __LINE__, "kvPuppet_Create:  out of memory.");
        return nullptr;
    }
    // A body without a material array counts as having none, whatever its MaterialCount says.
    const std::int32_t materials = Body->Materials ? std::max<std::int32_t>(Body->MaterialCount, 0) : 0;
    if (materials > 0) {
        puppet->Materials =
            static_cast<kvPuppetMaterial*>(Ram_AllocClear(std::uint32_t(materials) * sizeof(kvPuppetMaterial)));
        if (!puppet->Materials) {
            Ram_Free(puppet);
            PuppetLog(kvPuppet_ErrorCreate, __LINE__, "kvPuppet_Create:  out of memory.");
            return nullptr;
        }
    }
    puppet->Geometry = kvPuppetGeometry_Create(Body);
    if (!puppet->Geometry) {
        Ram_Free(puppet->Materials);
        Ram_Free(puppet);
        PuppetLog(kvPuppet_ErrorCreate, __LINE__, "kvPuppet_Create:  out of memory.");
        return nullptr;
    }
    puppet->Body = Body;
    puppet->World = World;
    puppet->MaterialCount = materials;
    for (std::int32_t i = 0; i < materials; ++i) {
        const kvBodyMaterial& from = Body->Materials[i];
        kvPuppetMaterial& to = puppet->Materials[i];
        to.Red = from.Red;
        to.Green = from.Green;
        to.Blue = from.Blue;
        to.HasBitmap = from.Bitmap ? 1 : 0;
        to.Bitmap = from.Bitmap;
        // The puppet takes its own reference for each bitmap, which kvPuppet_Destroy gives back.
        if (to.Bitmap) kvBitmap_CreateRef(to.Bitmap);
    }

    kvPuppetLightSample& light = puppet->Light;
    light.Enabled = 1;
    light.World = World;
    // Targets and smoothed colours start equal, at the same dim grey that sampling falls back on
    // when it finds no ground light.
    for (float* colour : {light.Ambient, light.Sun, light.SmoothAmbient, light.SmoothSun})
        PuppetSetColour(colour, 0.15f, 0.15f, 0.15f, 1.0f);
    light.SunDirection = {0.0f, 1.0f, 0.0f};
    light.LightingOn = 1;
    light.LightCount = 8;

    puppet->ShadowEnabled = 0;
    // -1 puts the shadow under the pose's root.
    puppet->ShadowBone = -1;
    // Equal distances switch off blending in kvPuppet_SelectLod, which needs the first to be less
    // than the second. Until kvPuppet_SetLodDistance changes them, level 0 is used up to 7500.
    for (float& distance : puppet->LodDistances) distance = 7500.0f;
    puppet->Alpha = 255.0f;
    puppet->RenderFlags = 0;
    return puppet;
}

// Gives back the bitmap references and frees what the puppet owns, then nulls the caller's
// pointer. The body and world are left alone.
void kvPuppet_Destroy(kvPuppet** Puppet) {
    if (!Puppet || !*Puppet) return;
    kvPuppet* puppet = *Puppet;
    for (std::int32_t i = 0; i < puppet->MaterialCount; ++i)
        if (puppet->Materials[i].Bitmap) kvBitmap_Destroy(&puppet->Materials[i].Bitmap);
    if (puppet->ShadowBitmap) kvBitmap_Destroy(&puppet->ShadowBitmap);
    kvPuppetGeometry_Destroy(&puppet->Geometry);
    Ram_Free(puppet->Materials);
    Ram_Free(puppet->BoneMap);
    // The draw record must not keep pointing at freed memory.
    if (PuppetDraw.Puppet == puppet) PuppetDraw = PuppetDrawState{};
    Ram_Free(puppet);
    *Puppet = nullptr;
}

// The colour is stored first and stays even when false is returned for the bitmap. A null Bitmap
// takes the texture away and leaves the plain colour.
bool kvPuppet_SetMaterial(kvPuppet* Puppet, std::int32_t Index, kvBitmap* Bitmap, float Red, float Green, float Blue,
                          kvEngine* Engine) {
    if (!Puppet || Index < 0 || Index >= Puppet->MaterialCount) return false;
    kvPuppetMaterial& material = Puppet->Materials[Index];
    material.Red = Red;
    material.Green = Green;
    material.Blue = Blue;
    material.HasBitmap = Bitmap ? 1 : 0;
    // With the same bitmap the reference and the engine's entry already stand, so only the colour
    // changes.
    if (Bitmap == material.Bitmap) return true;

    kvBitmap* old = material.Bitmap;
    material.Bitmap = Bitmap;
    // The old bitmap leaves the engine before its reference is dropped, while the pointer is still
    // good. Destroying through the local copy leaves the new pointer in the material untouched.
    if (old) {
        if (Engine) kvEngine_RemoveBitmap(Engine, old);
        kvBitmap_Destroy(&old);
    }
    if (!Bitmap) return true;
    kvBitmap_CreateRef(Bitmap);
    // On this failure the material still holds the bitmap and its reference, so kvPuppet_Destroy
    // releases it as usual.
    if (!Engine || !kvEngine_AddBitmap(Engine, Bitmap, 2)) {
        PuppetLog(-1, __LINE__, "Puppet_SetMaterial : World_AddBitmap");
        return false;
    }
    return true;
}

// The puppet holds one reference to the shadow bitmap, and null drops it. Bone is not checked
// here, because an index out of range gives the root when the shadow is drawn.
void kvPuppet_SetShadow(kvPuppet* Puppet, std::int32_t Enabled, float Radius, kvBitmap* Bitmap, std::int32_t Bone) {
    if (!Puppet) return;
    // The new reference first: the same bitmap may be given again.
    if (Bitmap) kvBitmap_CreateRef(Bitmap);
    if (Puppet->ShadowBitmap) kvBitmap_Destroy(&Puppet->ShadowBitmap);
    Puppet->ShadowEnabled = Enabled;
    Puppet->ShadowRadius = Radius;
    Puppet->ShadowBitmap = Bitmap;
    Puppet->ShadowBone = Bone;
}

void kvPuppet_SetLightingOptions(kvPuppet* Puppet, std::int32_t LightingOn, std::int32_t LightCount) {
    if (!Puppet) return;
    kvPuppetLightSample& light = Puppet->Light;
    light.LightingOn = LightingOn;
    light.LightCount = LightCount;
    // Turning lighting on leaves the colours as they are, and later samples ease them to new
    // values. Turning it off must set the smoothed colours too, since kvPuppet_SampleLight then
    // returns before any smoothing.
    if (LightingOn) return;
    PuppetSetColour(light.Ambient, 1.0f, 1.0f, 1.0f, 1.0f);
    PuppetSetColour(light.SmoothAmbient, 1.0f, 1.0f, 1.0f, 1.0f);
    PuppetSetColour(light.Sun, 0.0f, 0.0f, 0.0f, 1.0f);
    PuppetSetColour(light.SmoothSun, 0.0f, 0.0f, 0.0f, 1.0f);
    light.SunDirection = {0.0f, 1.0f, 0.0f};
}

void kvPuppet_SetLodDistance(kvPuppet* Puppet, std::int32_t Index, float Distance) {
    if (!Puppet || !Puppet->Body) return;
    // The last level's distance cannot be changed and stays 7500, the far limit of the actor.
    // Writing the test as !(Distance <= 7500) also turns away NaN.
    if (Index < 0 || Index >= PuppetLevelCount(Puppet->Body) - 1 || !(Distance <= 7500.0f)) return;
    Puppet->LodDistances[Index] = Distance;
}

// Lets this puppet be drawn with the pose of another puppet's skeleton by matching bone names. If
// "head" is bone 3 here and bone 7 there, entry 3 becomes 7. A null Other removes the mapping.
void kvPuppet_SetBoneMapping(kvPuppet* Puppet, const kvPuppet* Other) {
    if (!Puppet) return;
    Ram_FreeAndNull(&Puppet->BoneMap);
    Puppet->BoneMapCount = 0;
    if (!Other || !Other->Body || !Puppet->Body) return;
    const std::int32_t bones = std::max<std::int32_t>(Puppet->Body->BoneCount, 0);
    if (bones == 0) return;
    auto* map = static_cast<std::int32_t*>(Ram_AllocClear(std::uint32_t(bones) * sizeof(std::int32_t)));
    // With no memory for a map the puppet is left unmapped, and palette entries index the pose
    // directly.
    if (!map) return;
    for (std::int32_t i = 0; i < bones; ++i) {
        const char* name = Puppet->Body->BoneNames ? kvStrBlock_GetString(Puppet->Body->BoneNames, i) : nullptr;
        // A bone with no name, or with a name the other body lacks, follows joint 0.
        std::int32_t index = 0;
        if (!name || !Other->Body->BoneNames || !kvStrBlock_FindString(Other->Body->BoneNames, name, &index) ||
            index < 0)
            index = 0;
        map[i] = index;
    }
    Puppet->BoneMap = map;
    Puppet->BoneMapCount = bones;
}

// Chooses the level for a distance and, near a switch, a second one to blend with. Alphas run from
// 0 to 255. False means nothing is to be drawn: bad input, no levels, or an actor beyond its
// range.
bool kvPuppet_SelectLod(const kvPuppet* Puppet, float Distance, kvPuppetLod* Primary, kvPuppetLod* Secondary) {
    kvPuppetLod primary{0, 0, 0.0f}, secondary{0, 0, 0.0f};
    // Both results are cleared before any early return, so callers can read them even after false.
    // The distance test below also refuses NaN.
    if (Primary) *Primary = primary;
    if (Secondary) *Secondary = secondary;
    if (!Puppet || !Puppet->Body || !(Distance >= 0.0f)) return false;
    const std::int32_t levels = PuppetLevelCount(Puppet->Body);
    if (levels < 1) return false;

    const float s = PuppetDetailScale;
    // At a detail scale of 2, a distance of 1800 is looked up as 900, while the blending width
    // grows from 250 to 500.
    const float x = Distance / s;
    float w = 250.0f * s;
    const float* d = Puppet->LodDistances;
    // Ends at the first level whose distance lies beyond x, or at the last level if none does.
    std::int32_t i = 0;
    while (!(x < d[i] || i >= levels - 1)) ++i;
    const float p = i > 0 ? d[i - 1] : 0.0f;
    auto set = [](kvPuppetLod& lod, std::int32_t level, float alpha) { lod = kvPuppetLod{1, level, alpha}; };

    // Blending needs rising distances. With 1000 and 2000 at scale 1, x = 900 gives level 0 in
    // full and level 1 at (900 - 750) * 255 / 250 = 153. At x = 1100, level 1 is full and level 0
    // has faded to 153. One of the two is thus fully opaque throughout the switch.
    if (levels > 1 && d[0] < d[1]) {
        // A narrow first gap shrinks the blend to half of it, so fading one level out is over
        // before the next fades in. A gap of 300 gives 150 at scale 1.
        if (d[1] - d[0] < 500.0f) w = std::max(0.0f, (d[1] - d[0]) * 0.5f * s);
        // The level before fading out over the first w past its distance.
        auto fadeOutPrevious = [&] {
            if (p < x && x < p + w && 0.0f < x - p && x - p < w) set(secondary, i - 1, 255.0f - (x - p) * 255.0f / w);
        };
        // The point where the approach to this level's far distance begins.
        const float e = d[i] - w;
        if (i == 0) {
            set(primary, 0, 255.0f);
            if (x > e && 0.0f < x - e && x - e < w) set(secondary, 1, (x - e) * 255.0f / w);
        } else if (i == levels - 1) {
            // Past its distance the last level is not set, which makes the function return false.
            // Just before that it fades: with 7500 and a width of 250, x = 7400 gives 255 - 150 *
            // 255 / 250 = 102.
            if (x <= d[i]) set(primary, i, 255.0f);
            fadeOutPrevious();
            if (e < x && x < d[i]) set(primary, i, 255.0f - (x - e) * 255.0f / w);
        } else {
            set(primary, i, 255.0f);
            fadeOutPrevious();
            if (e < x && x < d[i] && 0.0f < x - e && x - e < w) set(secondary, i + 1, (x - e) * 255.0f / w);
        }
    } else {
        set(primary, i, 255.0f);
        // A single level has no neighbour to blend with and just fades out before the fourth
        // distance. Close up the formula goes far above 255, and the clamp below brings it back;
        // at x = 7300 with width 250 it gives 204.
        if (levels == 1) {
            if (x > d[3]) primary = kvPuppetLod{0, 0, 0.0f};
            else primary.Alpha = 255.0f - (x - (d[3] - w)) * 255.0f / w;
        }
    }
    primary.Alpha = std::clamp(primary.Alpha, 0.0f, 255.0f);
    secondary.Alpha = std::clamp(secondary.Alpha, 0.0f, 255.0f);
    if (Primary) *Primary = primary;
    if (Secondary) *Secondary = secondary;
    return primary.Set != 0;
}

// True also covers the cases where nothing needs drawing, such as an actor out of range or nearly
// transparent. False means a missing argument or a failed draw.
bool kvPuppet_Render(kvPuppet* Puppet, kvPose* Pose, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Puppet || !Puppet->Body || !Pose || !Engine || !Camera) return false;
    // The joint array fetched next is used for the whole draw, so the pose is brought up to date
    // first.
    kvPose_Update(Pose);
    std::int32_t jointCount = 0;
    const kvTransform* joints = kvPose_GetAllJointTransforms(Pose, &jointCount);
    if (!joints) jointCount = 0;
    const kvVector3 scale = kvPose_GetScale(Pose);
    const kvTransform joint0 = PuppetJoint(Pose, joints, jointCount, 0);
    const float distance = kvVector3_DistanceBetween(kvCamera_GetPosition(Camera), &joint0.Translation);

    kvPuppetLod choices[2];
    if (!kvPuppet_SelectLod(Puppet, distance, &choices[0], &choices[1]) || Puppet->Alpha < 0.01f) return true;
    kvBody* body = Puppet->Body;
    const std::int32_t levels = PuppetLevelCount(body);
    for (const kvPuppetLod& lod : choices) {
        // The primary comes first, and an unset second choice simply ends the loop.
        if (!lod.Set) break;
        if (lod.Level < 0 || lod.Level >= levels) continue;
        // The last level is the billboard if the body has a quad; otherwise it is a mesh like the
        // others.
        const bool billboard = lod.Level == levels - 1 && body->Quad.HasQuad;
        const bool drawn = billboard ? PuppetDrawBillboard(Puppet, lod, Engine, Camera, joint0, scale)
                                     : PuppetDrawMesh(Puppet, lod, Pose, Engine, World, joints, jointCount, scale);
        if (!drawn) return false;
    }
    if (Puppet->ShadowEnabled && std::clamp(Puppet->Alpha, 0.0f, 255.0f) >= 1.0f)
        kvPuppet_RenderShadow(Puppet, Pose, Engine, World, Camera);
    return true;
}

// Casts a ray down from the shadow bone and queues a square of side twice ShadowRadius on the
// ground it meets, tilted with the slope. It fades with distance from the camera and with height
// above the ground.
void kvPuppet_RenderShadow(kvPuppet* Puppet, kvPose* Pose, kvEngine*, kvWorld* World, kvCamera* Camera) {
    if (!Puppet || !Pose || !World || !Camera) return;
    std::int32_t jointCount = 0;
    const kvTransform* joints = kvPose_GetAllJointTransforms(Pose, &jointCount);
    if (!joints) jointCount = 0;
    const kvVector3 p = PuppetJoint(Pose, joints, jointCount, Puppet->ShadowBone).Translation;

    kvVector3 eye;
    kvTransform_TransformPoint(kvCamera_GetViewTransform(Camera), &p, &eye);
    const float depth = -eye.Z;  // camera space looks down -Z
    if (depth >= 500.0f) return;
    // Full strength up to a depth of 244, then one step less per unit: 400 gives 100, and 500
    // would give nothing.
    const float a = depth <= 244.0f ? 255.0f : 500.0f - depth;

    // Starting 10 units above the bone still finds ground that the bone touches or has sunk
    // slightly into. The drop is measured from this raised start, so it includes those 10 units.
    const kvVector3 start{p.X, p.Y + 10.0f, p.Z};
    const kvVector3 end{p.X, p.Y + 10.0f - 600.0f, p.Z};
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    if (!kvWorld_RayCollision(World, &start, &end, 2, &impact, &plane, nullptr, nullptr, nullptr, 0, nullptr, nullptr))
        return;
    const float drop = start.Y - impact.Y;
    if (drop > 256.0f) return;

    const kvVector3& n = plane.Normal;
    kvVector3 axisA{1.0f, 0.0f, 0.0f}, axisB{0.0f, 0.0f, 1.0f};
    // On nearly level ground the cross product with up is close to zero and has no dependable
    // direction, so the fixed X and Z axes serve there. On a slope, axisA runs level across it and
    // axisB up or down it.
    if (n.Y < 0.99f) {
        const kvVector3 up{0.0f, 1.0f, 0.0f};
        kvVector3_CrossProduct(&n, &up, &axisA);
        kvVector3_CrossProduct(&axisA, &n, &axisB);
        kvVector3_Normalize(&axisA);
        kvVector3_Normalize(&axisB);
    }
    // Scaling must follow the normalizing, which would otherwise undo it.
    kvVector3_Scale(&axisA, Puppet->ShadowRadius, &axisA);
    kvVector3_Scale(&axisB, Puppet->ShadowRadius, &axisB);

    // Both fades multiply: a = 100 at depth 400 and a drop of 64 give 100 * 192 / 256 = 75.
    const std::int32_t alpha = std::clamp(static_cast<std::int32_t>(a * (256.0f - drop) * (1.0f / 256.0f)), 0, 255);
    const std::uint32_t colour = (std::uint32_t(alpha) << 24) | 0x00FFFFFFu;
    // One unit above the hit, so that the square does not lie in the same plane as the ground.
    const kvVector3 centre{p.X, impact.Y + 1.0f, p.Z};
    const float signs[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    DRV_PolyVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        kvVector3 corner = centre;
        kvVector3_AddScaled(&corner, &axisA, signs[i][0], &corner);
        kvVector3_AddScaled(&corner, &axisB, signs[i][1], &corner);
        kvVector3 view;
        // The queued corners are in the camera's space, unlike those of kvPuppet_QueueAlphaFaces,
        // which stay in world space.
        kvCamera_TransformPoint(Camera, &corner, &view);
        vertices[i] = DRV_PolyVertex{view.X, view.Y, view.Z, colour, uvs[i][0], uvs[i][1], 0.0f, 0.0f};
    }
    User_QueueWorldFace(World, vertices, 4, Puppet->ShadowBitmap, nullptr, 1);
}

// Takes a face the driver hands back during a skinned-mesh render and queues it with the world as
// a user polygon. It relies on the record that PuppetDrawMesh sets up.
void kvPuppet_QueueAlphaFaces(std::int32_t VertexCount, const void* Vertices, DRV_THandle* Texture) {
    const PuppetDrawState& draw = PuppetDraw;
    // The output array holds four vertices, so larger faces are refused.
    if (!draw.Puppet || !Vertices || VertexCount < 1 || VertexCount > 4) return;
    const auto* in = static_cast<const kvMeshVertex*>(Vertices);
    const Kv::PixelSDecoder decode = Kv::GetPixelSDecoder(Kv::PixelFormat::BGRA8_SRGB);
    kvUserVertex out[4] = {};
    for (std::int32_t i = 0; i < VertexCount; ++i) {
        const kvMeshVertex& v = in[i];
        const std::int32_t b = v.Bone;
        const kvTransform& bone = draw.Joints && b < draw.JointCount ? draw.Joints[b] : draw.Root;
        // Vertices arrive relative to their bone and are placed here on the CPU, with the same
        // pose scale that went into the bone matrices.
        const kvVector3 p = PuppetPlace(bone, draw.Scale, kvVector3{v.X, v.Y, v.Z});
        const Kv::PixelS c = decode(reinterpret_cast<const std::uint8_t*>(&v.Colour));
        // The decoded colour is split from the lowest byte up into floats of 0 to 255.
        out[i] = kvUserVertex{p.X, p.Y, p.Z, v.U, v.V, float(c & 0xFF), float((c >> 8) & 0xFF),
                              float((c >> 16) & 0xFF), float((c >> 24) & 0xFF), 0};
    }
    kvBitmap* bitmap = nullptr;
    // The driver knows just the texture handle, while the world's queue takes a bitmap. The first
    // material whose bitmap has that handle supplies it; with no match the face is queued without
    // one.
    for (std::int32_t j = 0; Texture && j < draw.Puppet->MaterialCount && !bitmap; ++j) {
        const kvPuppetMaterial& material = draw.Puppet->Materials[j];
        if (material.Bitmap && kvBitmap_GetTHandle(material.Bitmap) == Texture) bitmap = material.Bitmap;
    }
    kvWorld_QueueUserPoly(draw.World, out, VertexCount, bitmap, kvUserPoly_Gouraud, 0, 1.0f);
}

// Eases the puppet's light on each call and, when a sample is due and the budget allows, casts
// rays for new targets. The ground below gives the ambient colour, and rays towards the sun and
// upwards give the sun colour.
void kvPuppet_SampleLight(kvPuppet* Puppet) {
    if (!Puppet) return;
    kvPuppetLightSample& light = Puppet->Light;
    // With lighting off the actor is drawn full bright; a sample would undo that.
    if (!light.Enabled || !light.LightingOn || !light.World) return;
    kvWorld* world = light.World;
    PuppetLightShared& shared = PuppetLight;
    const float t = world->RenderTime;

    // The first puppet to ask at a new render time opens the frame for all of them.
    if (!shared.FrameSeen || t != shared.FrameTime) {
        shared.FrameSeen = true;
        shared.FrameTime = t;
        if (!shared.Rays) shared.Rays = GetConfigManager()->FindOrRegisterString("engine.lightrays")->GetValueFloat();
        const float v = *shared.Rays;
        // Topping up only while the budget is below v keeps savings under twice v. With v = 4, a
        // remaining 3 grows to 7, and a remaining 7 stays.
        if (v > shared.Budget) shared.Budget += v;
        // Last frame's earliest waiting time decides who may go now. If puppets due at 10.0 and
        // 10.5 were both put off, the limit is 10.1, and the second waits even if budget remains.
        // The reset must come after this line.
        shared.Threshold = shared.EarliestPostponed + 0.1f;
        shared.EarliestPostponed = t;
    }
    PuppetSmoothLight(light);

    if (light.NextTime > t) {
        // A sample not yet due is kept until the puppet has moved at least one unit from where it
        // was taken. Then it counts as due from now, behind those that have waited longer.
        if (kvVector3_DistanceSquared(&light.Point, &light.LastPoint) < 1.0f) return;
        light.NextTime = t;
    }
    if (shared.Budget <= 0.0f || light.NextTime > shared.Threshold) {
        // Leaving NextTime alone keeps the puppet's place, and recording it here moves next
        // frame's limit towards it.
        shared.EarliestPostponed = std::min(shared.EarliestPostponed, light.NextTime);
        return;
    }

    // One unit per sample, whatever number of rays it takes.
    shared.Budget -= 1.0f;
    light.NextTime = t + 120.0f;
    light.LastPoint = light.Point;
    // Raised one unit, so that a point lying on the floor does not start its rays in the floor
    // itself.
    const kvVector3 s{light.Point.X, light.Point.Y + 1.0f, light.Point.Z};
    PuppetLightRayTest rays = PuppetLightRays ? PuppetLightRays : RayTest_World;

    const kvVector3 below{s.X, s.Y - 200.0f, s.Z};
    RayTest_Query ground{world, s, below, 0x82};
    RayTest_Result hit;
    RayTest_InitResult(&hit, &below);
    float colour[3];
    // Ground without usable light, or no ground within reach, falls back to the terrain's ambient
    // colour or a dim grey. Both are scaled to 0..255 to match what the lightmap gives.
    if (!(rays(&ground, &hit) && PuppetGroundLight(hit, colour))) {
        if (world->UsesTerrain) {
            float ambient[4];
            kvTerrain_GetAmbientColour(ambient, world);
            for (int i = 0; i < 3; ++i) colour[i] = ambient[i] * 255.0f;
        } else {
            colour[0] = colour[1] = colour[2] = 0.15f * 255.0f;
        }
    }
    PuppetSetColour(light.Ambient, colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);

    if (!world->LightEnabled) {
        PuppetSetColour(light.Sun, 0.0f, 0.0f, 0.0f, 1.0f);
        // The smoothed sun is cleared as well, so a world light that is switched off goes out at
        // once instead of fading.
        PuppetSetColour(light.SmoothSun, 0.0f, 0.0f, 0.0f, 1.0f);
        light.SunDirection = {0.0f, 1.0f, 0.0f};
    } else {
        const float* sun = world->LightColour;
        const kvVector3& d = world->LightDirection;
        // LightDirection points towards the sun, so a ray along it that hits nothing means the
        // actor is sunlit.
        const kvVector3 far{s.X + d.X * 10000.0f, s.Y + d.Y * 10000.0f, s.Z + d.Z * 10000.0f};
        RayTest_Query sky{world, s, far, 0xC2};
        RayTest_Result skyHit;
        RayTest_InitResult(&skyHit, &far);
        if (!rays(&sky, &skyHit)) {
            // In direct sun the colour is doubled; under open sky without it the plain colour is
            // used.
            PuppetSetColour(light.Sun, sun[0] * 2.0f, sun[1] * 2.0f, sun[2] * 2.0f, sun[3]);
            light.SunDirection = d;
        } else {
            // Something between the actor and the sun: open above is still daylight, a roof
            // leaves only what the ground gives back.
            const kvVector3 up{s.X, s.Y + 20.0f, s.Z};
            RayTest_Query roof{world, s, up, 0xC2};
            RayTest_Result roofHit;
            RayTest_InitResult(&roofHit, &up);
            if (!rays(&roof, &roofHit))
                PuppetSetColour(light.Sun, sun[0], sun[1], sun[2], sun[3]);
            else
                PuppetSetColour(light.Sun, light.Ambient[0] * 0.5f, light.Ambient[1] * 0.5f,
                                light.Ambient[2] * 0.5f, light.Sun[3]);
            // With the sun blocked, light is taken to come from straight above, roof or not.
            light.SunDirection = {0.0f, 1.0f, 0.0f};
        }
    }
    // A second step, so that a new sample already shows in the draw that took it.
    PuppetSmoothLight(light);
}

// Replaces the ray test for all puppets; null goes back to RayTest_World.
void kvPuppet_SetLightRayTest(PuppetLightRayTest Test) { PuppetLightRays = Test; }

// Starts the shared budget afresh and has the setting looked up again. The due times kept in each
// puppet are not touched.
void kvPuppet_ResetLightSampling() { PuppetLight = PuppetLightShared{}; }

void kvPuppet_SetDetailScale(float Scale) {
    // Values are held to 0.5..2, so 0.2 becomes 0.5 and 3 becomes 2. NaN fails the comparison and
    // also gives 0.5, which keeps the division in kvPuppet_SelectLod away from zero.
    PuppetDetailScale = Scale >= 0.5f ? std::min(Scale, 2.0f) : 0.5f;
}

float kvPuppet_GetDetailScale() { return PuppetDetailScale; }
