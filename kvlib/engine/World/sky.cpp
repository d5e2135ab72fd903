// The world's sky: the sky box from the file's sky data, the sky actor, the two sky layers
// and the cloud overlay, set up with the world and drawn before it every frame.
#include "engine/World/sky.h"

#include <algorithm>
#include <cmath>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"

namespace {

// Half the side of the sky cube. The corners are relative to the camera, whose position is added
// when the box is drawn.
constexpr float kSkyWorldP = 150000.0f;
constexpr float kSkyWorldN = -150000.0f;

// Per face, its four corners in the order the texture coordinates go round.
constexpr kvVector3 kSkyWorldCorners[6][4] = {
    {{kSkyWorldN, kSkyWorldP, kSkyWorldP}, {kSkyWorldP, kSkyWorldP, kSkyWorldP}, {kSkyWorldP, kSkyWorldP, kSkyWorldN}, {kSkyWorldN, kSkyWorldP, kSkyWorldN}},
    {{kSkyWorldN, kSkyWorldN, kSkyWorldN}, {kSkyWorldP, kSkyWorldN, kSkyWorldN}, {kSkyWorldP, kSkyWorldN, kSkyWorldP}, {kSkyWorldN, kSkyWorldN, kSkyWorldP}},
    {{kSkyWorldN, kSkyWorldP, kSkyWorldP}, {kSkyWorldN, kSkyWorldP, kSkyWorldN}, {kSkyWorldN, kSkyWorldN, kSkyWorldN}, {kSkyWorldN, kSkyWorldN, kSkyWorldP}},
    {{kSkyWorldP, kSkyWorldP, kSkyWorldN}, {kSkyWorldP, kSkyWorldP, kSkyWorldP}, {kSkyWorldP, kSkyWorldN, kSkyWorldP}, {kSkyWorldP, kSkyWorldN, kSkyWorldN}},
    {{kSkyWorldN, kSkyWorldP, kSkyWorldN}, {kSkyWorldP, kSkyWorldP, kSkyWorldN}, {kSkyWorldP, kSkyWorldN, kSkyWorldN}, {kSkyWorldN, kSkyWorldN, kSkyWorldN}},
    {{kSkyWorldP, kSkyWorldP, kSkyWorldP}, {kSkyWorldN, kSkyWorldP, kSkyWorldP}, {kSkyWorldN, kSkyWorldN, kSkyWorldP}, {kSkyWorldP, kSkyWorldN, kSkyWorldP}},
};

std::int32_t g_skyWorldReleases = 0;
// Set after a lost device: the environment cube is filled again even with no new faces.
bool g_skyWorldEnvironmentLost = false;
// One dome serves every world. It holds only shape and alpha factors; the fog colour, scroll and
// overlay alpha are applied to a copy of each corner at draw time.
kvSkyCloudDome g_skyWorldDome{};

using SkyWorldVertex = DRV_PolyVertex;

constexpr std::uint32_t kSkyWorldCloudFlags = 0x20D;

// A float in 0..255 truncated to a byte; NaN and values outside held at the ends.
std::uint32_t SkyWorldByte(float value) {
    // Written as a negated test so that NaN takes this branch too; converting NaN or an
    // out-of-range float to an integer is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(value);
}

// The bitmap of a sky slot: 0..5 layer 0's faces, 6 the overlay, 10..15 layer 1's faces.
kvBitmap* SkyWorldSlotBitmap(const kvWorld* World, std::int32_t Slot) {
    if (Slot >= 0 && Slot < 6) return World->SkyLayers[0].Faces[Slot];
    if (Slot == 6) return World->SkyOverlay.Bitmap;
    if (Slot >= 10 && Slot < 16) return World->SkyLayers[1].Faces[Slot - 10];
    return nullptr;
}

// The fog's fade of the sky: 255 with the fog far or off, down to 0 once it closes to 2255.
std::int32_t SkyWorldFade(float FogEnd) {
    // Between the two limits the result drops by one per unit of fog end: 2100 gives 155, and
    // 2254.5 gives 1 because the fraction is cut off first.
    if (FogEnd < 2000.0f) return 255;
    if (FogEnd < 2255.0f) return 255 - static_cast<std::int32_t>(FogEnd - 2000.0f);
    return 0;
}

void SkyWorldSetPasses(DRV_Driver* Driver, std::int32_t Value) {
    // The driver's entry points may be null, so each helper tests its own before the call. The sky
    // box sets the value 1 before its layers and 0 after the overlay, and both calls must stay
    // paired.
    if (!Driver->SetPassState) return;
    for (std::int32_t pass = 0; pass < 3; ++pass) Driver->SetPassState(pass, 2, Value);
}

void SkyWorldFlush(DRV_Driver* Driver) {
    if (Driver->FlushBatch) Driver->FlushBatch();
}

// Hands layer 0's six faces to the driver's environment cube once all have handles.
void SkyWorldRefreshEnvironment(DRV_Driver* Driver, kvWorld* World) {
    // Two reasons lead to a refill: new faces on layer 0, or a lost device. Either is enough, and
    // both marks are cleared together at the end.
    if (!World->SkyLayer0Changed && !g_skyWorldEnvironmentLost) return;
    DRV_THandle* handles[6] = {};
    for (int face = 0; face < 6; ++face) {
        kvBitmap* bitmap = World->SkyLayers[0].Faces[face];
        // All six handles are gathered before the driver is called, so the cube is never filled
        // from a partial set. An early return leaves the marks as they are, which is what brings
        // about the next attempt.
        handles[face] = bitmap ? kvBitmap_GetTHandle(bitmap) : nullptr;
        if (!handles[face]) return;  // tried again next frame
    }
    if (Driver->RenderEnvironment) Driver->RenderEnvironment(handles);
    World->SkyLayer0Changed = 0;
    g_skyWorldEnvironmentLost = false;
}

}  // namespace

void Sky_WorldInit(kvWorld* World) {
    if (!World) return;
    // A world without sky data gets the box of zeroed data: axis (1, 0, 0), nothing scaled.
    const GFX_SkyData sky = World->BSP && World->BSP->Data.HasSkyData ? World->BSP->Data.SkyData : GFX_SkyData{};
    kvWorld_SkyBox& box = World->SkyBox;
    // The box is reset as a whole first, so nothing from an earlier world stays in fields that are
    // not set below.
    box = kvWorld_SkyBox{};
    box.Axis = sky.Axis;
    // An axis with all three components under 0.05 is too short to give a direction and is
    // replaced. One larger component is enough to keep it: (0, 0.06, 0) stays.
    if (std::fabs(box.Axis.X) < 0.05f && std::fabs(box.Axis.Y) < 0.05f && std::fabs(box.Axis.Z) < 0.05f)
        box.Axis = {1.0f, 0.0f, 0.0f};
    box.Speed = sky.Dpm;
    box.DrawScale = sky.DrawScale;
    const float s = sky.DrawScale;
    // Together the two arrays give (0, 0), (s, 0), (s, s), (0, s), matching the corner order of
    // the table above. A scale of 2 therefore repeats the texture twice along each side.
    const float u[4] = {0.0f, s, s, 0.0f};
    const float v[4] = {0.0f, 0.0f, s, s};
    for (int face = 0; face < 6; ++face) {
        // The number stored is a sky slot for SkyWorldSlotBitmap. Layer 0 uses it as it is and
        // layer 1 adds 10, so it must stay within 0..5.
        box.Faces[face] = face;
        for (int k = 0; k < 4; ++k) {
            box.Corners[face][k] = kSkyWorldCorners[face][k];
            box.Vertices[face][k].U = u[k];
            box.Vertices[face][k].V = v[k];
        }
    }
}

void kvWorld_SetSkyActor(kvWorld* World, kvActor* Actor, const kvVector3* Axis) {
    if (!World) return;
    // Dropping the reference of an actor given again would free the one being stored.
    if (World->SkyActor != Actor) {
        // The world owns the reference it stores: the old actor is let go here, and the caller's
        // reference to the new one passes to the world. A null actor simply leaves the world
        // without one.
        if (World->SkyActor) kvActor_Destroy(&World->SkyActor);
        World->SkyActor = Actor;
    }
    // This also runs when the same actor is given again.
    if (Actor) kvActor_RenderPrep(Actor, World);
    if (Axis) {
        constexpr float kRadians = 3.1415927f / 180.0f;
        // The caller's values are in degrees. They are scaled to radians, then normalized as a
        // vector; without an axis the world keeps zeros.
        World->SkyActorAxis = {Axis->X * kRadians, Axis->Y * kRadians, Axis->Z * kRadians};
        kvVector3_Normalize(&World->SkyActorAxis);
    } else {
        World->SkyActorAxis = {0.0f, 0.0f, 0.0f};
    }
}

bool kvWorld_HasSkyActor(const kvWorld* World) { return World && World->SkyActor; }

void kvWorld_SetSkyLayer(kvWorld* World, std::int32_t Layer, const kvWorld_SkyLayer* Description) {
    // The world holds two layers; any other number is ignored.
    if (!World || !Description || Layer < 0 || Layer > 1) return;
    kvWorld_SkyLayer& layer = World->SkyLayers[Layer];
    // The comparison has to come before the copy below, since afterwards old and new faces would
    // be equal. Only layer 0 feeds the environment cube, so layer 1 never sets the mark, and a
    // change of tint alone does not either.
    if (Layer == 0 && !std::equal(std::begin(layer.Faces), std::end(layer.Faces), std::begin(Description->Faces)))
        World->SkyLayer0Changed = 1;
    layer = *Description;
}

void kvWorld_SetSkyOverlay(kvWorld* World, const kvWorld_SkyOverlay* Description) {
    // The description is copied whole, bitmap pointer included. The pointer is read again on every
    // draw, so the bitmap must live as long as the overlay names it.
    if (World && Description) World->SkyOverlay = *Description;
}

void World_RenderSkyBox(kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Engine || !World || !Camera || !Engine->Driver) return;
    DRV_Driver* driver = Engine->Driver;
    // Done before any drawing state is set for this frame.
    SkyWorldRefreshEnvironment(driver, World);

    const kvWorld_SkyBox& box = World->SkyBox;
    // Up to scale 1 the texture coordinates stay within 0..1, and the flags then carry the extra
    // bit 0x10.
    const std::uint32_t flags = box.DrawScale <= 1.0f ? 0x21Fu : 0x20Fu;

    World_SetRenderEngine(Engine);
    World_SetRenderWorld(World);
    World_SetRenderBSP(World->BSP ? &World->BSP->Data : nullptr);
    World_SetDriverCamera(driver, Camera, 1);

    const std::int32_t fade = SkyWorldFade(kvEngine_GetCurrentFogEnd());
    // A fade of 255 is the one case that leaves the sky fog off; the tint below is then the plain
    // fog colour.
    kvWorld_SetSkyFog(World, driver, fade != 255);

    std::uint32_t tint = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const std::int32_t c = static_cast<std::int32_t>((World->FogColour >> shift) & 0xFF);
        // Each channel moves from white at fade 0 to the fog colour at fade 255. For channel 128
        // and fade 155, 127 * 155 / 255 is 77, so the result is 178. The product is taken before
        // the division because fade / 255 alone would be 0 in integers.
        tint |= static_cast<std::uint32_t>(255 - (255 - c) * fade / 255) << shift;
    }
    SkyWorldSetPasses(driver, 1);

    const kvVector3* eye = kvCamera_GetPosition(Camera);
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        // The fourth tint value is an alpha on the scale 0..255, not 0..1; it goes into the top
        // byte of the vertex colour.
        const float alpha = World->SkyLayers[layer].Tint[3];
        if (alpha > 0.1f && driver->RenderPolyEx) {
            const std::uint32_t colour = tint | SkyWorldByte(alpha) << 24;
            for (int face = 0; face < 6; ++face) {
                kvBitmap* bitmap = SkyWorldSlotBitmap(World, box.Faces[face] + (layer ? 10 : 0));
                DRV_THandle* handle = bitmap ? kvBitmap_GetTHandle(bitmap) : nullptr;
                // A face whose bitmap is missing or has no handle is skipped on its own, and the
                // other faces are still drawn.
                if (!handle) continue;
                SkyWorldVertex quad[4];
                for (int k = 0; k < 4; ++k) {
                    const kvVector3& corner = box.Corners[face][k];
                    // Adding the eye position keeps the camera in the middle of the box, so the
                    // sky shows no parallax as the camera moves.
                    quad[k] = {corner.X + eye->X, corner.Y + eye->Y, corner.Z + eye->Z, colour,
                               box.Vertices[face][k].U, box.Vertices[face][k].V, 0.0f, 0.0f};
                }
                driver->RenderPolyEx(quad, 4, handle, nullptr, flags);
            }
        }
        // Flushed per layer, so layer 0 is handed over before layer 1 is queued over it.
        SkyWorldFlush(driver);
    }

    // The overlay goes over both layers and must come before the fog and pass states are put back.
    World_RenderCloudOverlay(Engine, World, Camera);

    SkyWorldFlush(driver);
    kvWorld_SetSkyFog(World, driver, 0);
    SkyWorldSetPasses(driver, 0);
}

bool World_BuildCloudDome(std::int32_t Quadrant, float Sx, float Sz) {
    // One vertex at the top and three rings of six make the 19 vertices of a quadrant. Alpha runs
    // from full at the top to nothing at the outer ring, so the dome has no visible rim. Changing
    // these counts also means changing the limits checked below and the array sizes in the header.
    constexpr std::int32_t kRingVertices[4] = {1, 6, 6, 6};
    constexpr float kRingAlpha[4] = {255.0f, 200.0f, 100.0f, 0.0f};
    constexpr float kPi = 3.14159265358979f;
    kvSkyCloudDome& dome = g_skyWorldDome;
    if (Quadrant < 0 || Quadrant > 3) return false;
    // The triangles come to 5 + 10 + 10 = 25, thus 75 indexes. Checking for all of it in advance
    // means a refusal leaves the dome untouched. Four quadrants fill both arrays exactly, so a
    // fifth call fails.
    if (dome.NumVertices + 19 > kvSkyCloudDome::MaxVertices || dome.NumIndices + 75 > kvSkyCloudDome::MaxIndices)
        return false;

    kvSkyCloudQuadrant& quadrant = dome.Quadrants[Quadrant];
    quadrant.FirstVertex = dome.NumVertices;
    quadrant.FirstIndex = dome.NumIndices;
    std::int32_t previous = 0, previousCount = 0;
    for (std::int32_t d = 0; d < 4; ++d) {
        const std::int32_t n = kRingVertices[d];
        // Indexes count from the quadrant's own first vertex, so the drawing code must add
        // FirstVertex again.
        const std::int32_t current = dome.NumVertices - quadrant.FirstVertex;
        // The rings lie 22.5 degrees apart. Ring 2, at 45 degrees, has a height of about 56569 and
        // a radius of about 212132, which makes a flattened cap.
        const float theta = static_cast<float>(d) * kPi / 8.0f;
        const float y = 80000.0f * std::cos(theta);
        const float rho = 300000.0f * std::sin(theta);
        for (std::int32_t l = 0; l < n; ++l) {
            kvSkyCloudVertex& v = dome.Vertices[dome.NumVertices++];
            v = kvSkyCloudVertex{};
            if (n > 1) {
                // Six vertices sweep a quarter circle in steps of 18 degrees. Both ends are
                // included, so neighbouring quadrants have their edge vertices in the same places.
                const float phi = static_cast<float>(l) * (kPi / 2.0f) / static_cast<float>(n - 1);
                v.X = rho * Sx * std::sin(phi);
                v.Z = -Sz * rho * std::cos(phi);
                // The coordinate shrinks from Sx at the middle towards 0 at 300000 units. On the
                // edge X = 0 two neighbours have 1 and -1, a whole number apart, so a repeating
                // texture meets there without a seam.
                v.U = Sx - std::fabs(v.X / 300000.0f) * Sx;
                v.V = Sz - std::fabs(v.Z / 300000.0f) * Sz;
            } else {
                v.U = Sx;
                v.V = Sz;
            }
            v.Y = y;
            v.Red = v.Green = v.Blue = 255;
            v.AlphaFactor = kRingAlpha[d];
        }
        if (d >= 1) {
            auto triangle = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
                dome.Indices[dome.NumIndices++] = static_cast<std::uint16_t>(a);
                dome.Indices[dome.NumIndices++] = static_cast<std::uint16_t>(b);
                dome.Indices[dome.NumIndices++] = static_cast<std::uint16_t>(c);
            };
            // These triangles have their base on the inner ring. The single top vertex has no
            // edge, so the first ring skips them.
            if (previousCount > 1)
                for (std::int32_t m = 0; m + 1 < previousCount; ++m)
                    triangle(previous + m, previous + m + 1,
                             current + static_cast<std::int32_t>((m + 0.5f) * n / previousCount));
            // These triangles have their base on the outer ring, with k choosing the inner vertex.
            // On the first ring k stays 0 and all five share the top. With six vertices on both
            // rings, step l uses inner vertex l + 1, which closes the quad left half open by the
            // loop above.
            std::int32_t k = 0;
            for (std::int32_t l = 0; l + 1 < n; ++l) {
                if (d > 1 && l >= static_cast<std::int32_t>((k + 0.5f) * n / previousCount)) ++k;
                triangle(current + l, previous + k, current + l + 1);
            }
        }
        previous = current;
        previousCount = n;
    }
    quadrant.NumVertices = dome.NumVertices - quadrant.FirstVertex;
    quadrant.NumIndices = dome.NumIndices - quadrant.FirstIndex;
    return true;
}

const kvSkyCloudDome* Sky_GetCloudDome() { return &g_skyWorldDome; }

void World_RenderCloudOverlay(kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    // The dome is built before the world is checked, so even a call without a world leaves it
    // ready.
    if (!g_skyWorldDome.Built) {
        constexpr float kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (std::int32_t q = 0; q < 4; ++q) World_BuildCloudDome(q, kSigns[q][0], kSigns[q][1]);
        g_skyWorldDome.Built = 1;
    }
    if (!World) return;
    const float alpha = World->SkyOverlay.Tint[3];
    const float fogEnd = kvEngine_GetCurrentFogEnd();
    // The negated comparison also turns away a NaN alpha. With the fog end under 2000 the overlay
    // is not drawn at all.
    if (!(alpha > 0.05f) || fogEnd < 2000.0f) return;
    const std::int32_t a = fogEnd < 2255.0f ? 255 - static_cast<std::int32_t>(fogEnd - 2000.0f) : 0;
    // The overlay's missing opacity is added to the fog's share: alpha 200 gives 55, and fog at
    // 2155 gives 100, so 155 is passed on. From 255 up nothing would be left to see.
    const std::int32_t b = static_cast<std::int32_t>(SkyWorldByte(255.0f - alpha));
    if (a + b > 254) return;
    // The offset runs from 0 to 1 every 30 units of render time and starts again. With a repeating
    // texture the restart does not show, and the coordinates stay small however long the world
    // runs.
    const float scroll = static_cast<float>(std::fmod(static_cast<double>(World->RenderTime) / 30.0, 1.0));
    kvBitmap* bitmap = World->SkyOverlay.Bitmap;
    if (!bitmap) return;
    for (std::int32_t q = 0; q < 4; ++q) World_RenderCloudQuadrant(q, Engine, World, Camera, bitmap, scroll, scroll, a + b);
}

void World_RenderCloudQuadrant(std::int32_t Quadrant, kvEngine* Engine, kvWorld* World, kvCamera* Camera,
                               kvBitmap* Bitmap, float UOffset, float VOffset, std::int32_t Fade) {
    if (Quadrant < 0 || Quadrant > 3 || !Engine || !Engine->Driver || !World || !Camera) return;
    DRV_Driver* driver = Engine->Driver;
    World_SetDriverCamera(driver, Camera, 1);
    const kvSkyCloudDome& dome = g_skyWorldDome;
    const kvSkyCloudQuadrant& quadrant = dome.Quadrants[Quadrant];
    // The fade counts twice and the result is quartered, which keeps the clouds thin. Alpha 255
    // without fade gives 63.75, and at the top vertex a final alpha byte of 63. A fade of at least
    // half the alpha gives 0.
    const float m = std::max(World->SkyOverlay.Tint[3] - 2.0f * static_cast<float>(Fade), 0.0f) * 0.25f;
    const kvVector3* eye = kvCamera_GetPosition(Camera);
    DRV_THandle* handle = Bitmap ? kvBitmap_GetTHandle(Bitmap) : nullptr;
    // The top byte of the fog colour is cleared because the vertex alpha is placed there.
    const std::uint32_t colour = World->FogColour & 0x00FFFFFFu;
    const std::int32_t triangles = quadrant.NumIndices / 3;
    for (std::int32_t t = 0; t < triangles; ++t) {
        SkyWorldVertex corners[3];
        for (int k = 0; k < 3; ++k) {
            const kvSkyCloudVertex& v = dome.Vertices[quadrant.FirstVertex + dome.Indices[quadrant.FirstIndex + 3 * t + k]];
            corners[k] = {v.X + eye->X, v.Y + eye->Y, v.Z + eye->Z,
                          colour | SkyWorldByte(m * v.AlphaFactor / 256.0f) << 24,
                          v.U + UOffset, v.V + VOffset, 0.0f, 0.0f};
        }
        if (handle && driver->RenderPolyEx) driver->RenderPolyEx(corners, 3, handle, nullptr, kSkyWorldCloudFlags);
    }
    driver->NumRenderedPolys += triangles;
}

void World_RenderSkyActor(kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Engine || !Engine->Driver || !World || !World->SkyActor || !Camera) return;
    kvActor* actor = World->SkyActor;
    kvTransform pose{};
    kvTransform_SetEulerAngles(&pose, &World->SkyActorAxis);
    // Placed at the camera itself, so the actor keeps its distance however far the camera travels.
    pose.Translation = *kvCamera_GetPosition(Camera);
    kvActor_ClearPose(actor, &pose);
    kvActor_SetScale(actor, 24.0f, 24.0f, 24.0f);

    // The actor is drawn unfogged; the world's own settings come back exactly as they were.
    const std::uint8_t enabled = World->FogEnabled;
    const std::uint32_t colour = World->FogColour;
    const float start = World->FogStart;
    const float end = World->FogEnd;
    const float black[3] = {0.0f, 0.0f, 0.0f};
    kvEngine_SetFog(Engine, 0, black, 1000.0f, 5000.0f);
    // The world's own fog is switched off as well as the engine's, so the four values must be read
    // before this call.
    kvWorld_SetFog(World, 0, nullptr, 1000.0f, 5000.0f);

    kvActor_SetLightingOptions(actor, 0, 0);
    kvActor_RenderImmediate(actor, Engine, World, Camera);

    // Written straight into the fields, which restores the packed colour without passing through
    // the float form that the fog calls take.
    World->FogEnabled = enabled;
    World->FogColour = colour;
    World->FogStart = start;
    World->FogEnd = end;
}

void Sky_ReleaseVertexBuffer(kvEngine*) {
    // The dome is drawn from the engine's own arrays; only the cube lives on the device.
    g_skyWorldEnvironmentLost = true;
    ++g_skyWorldReleases;
}
std::int32_t Sky_ReleaseCount() { return g_skyWorldReleases; }
