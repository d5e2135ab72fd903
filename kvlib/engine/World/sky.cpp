// The world's sky: the sky box from the file's sky data, the sky actor, the two sky layers
// and the cloud overlay. Drawing them is still a stand-in.
#include "engine/World/sky.h"

#include <algorithm>
#include <cmath>

#include "engine/Actor/actor.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/world.h"

namespace {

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

}  // namespace

void Sky_WorldInit(kvWorld* World) {
    if (!World) return;
    // A world without sky data gets the box of zeroed data: axis (1, 0, 0), nothing scaled.
    const GFX_SkyData sky = World->BSP && World->BSP->Data.HasSkyData ? World->BSP->Data.SkyData : GFX_SkyData{};
    kvWorld_SkyBox& box = World->SkyBox;
    box = kvWorld_SkyBox{};
    box.Axis = sky.Axis;
    if (std::fabs(box.Axis.X) < 0.05f && std::fabs(box.Axis.Y) < 0.05f && std::fabs(box.Axis.Z) < 0.05f)
        box.Axis = {1.0f, 0.0f, 0.0f};
    box.Speed = sky.Dpm;
    box.DrawScale = sky.DrawScale;
    const float s = sky.DrawScale;
    const float u[4] = {0.0f, s, s, 0.0f};
    const float v[4] = {0.0f, 0.0f, s, s};
    for (int face = 0; face < 6; ++face) {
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
        if (World->SkyActor) kvActor_Destroy(World->SkyActor);
        World->SkyActor = Actor;
    }
    if (Actor) kvActor_RenderPrep(Actor, World);
    if (Axis) {
        constexpr float kRadians = 3.1415927f / 180.0f;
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
    if (Layer == 0 && !std::equal(std::begin(layer.Faces), std::end(layer.Faces), std::begin(Description->Faces)))
        World->SkyLayer0Changed = 1;
    layer = *Description;
}

void kvWorld_SetSkyOverlay(kvWorld* World, const kvWorld_SkyOverlay* Description) {
    if (World && Description) World->SkyOverlay = *Description;
}

void World_RenderSkyBox(kvEngine*, kvWorld*, kvCamera*) {}
void World_RenderSkyActor(kvEngine*, kvWorld*, kvCamera*) {}
void Sky_ReleaseVertexBuffer(kvEngine*) { ++g_skyWorldReleases; }
std::int32_t Sky_ReleaseCount() { return g_skyWorldReleases; }
