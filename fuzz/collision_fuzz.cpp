// The collision, contents and light-ray queries on a world made from a world file: rays
// and boxes between the file's own vertices and the corners of its level's box, through
// turned models and an actor, with and without bit 31 and the see-through flags. Every
// query must end, stay inside the arrays and answer within the segment it was given.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/World/cellmap.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace collision_fuzz {

bool Finite(const kvVector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

void Query(kvWorld* world, const kvVector3& a, const kvVector3& b) {
    const kvVector3 mins{-4, -4, -4}, maxs{4, 4, 4};
    for (std::uint32_t mask : {0x43u, 0x80000043u, 0xFFFFFFFFu}) {
        for (std::int32_t flags : {2, 6, 10}) {
            kvCollisionInfo info{};
            kvWorld_Collision(world, nullptr, nullptr, &a, &b, mask, flags, ~0u, nullptr, nullptr, &info);
            kvWorld_Collision(world, &mins, &maxs, &a, &b, mask, flags, ~0u, nullptr, nullptr, &info);
        }
    }
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    kvWorld_RayCollision(world, &a, &b, 6, &impact, &plane, nullptr, nullptr, nullptr, ~0u, nullptr, nullptr);
    Collision_SegmentHitsSolid(&a, &b, 0, world);
    kvContentsInfo contents{};
    kvWorld_GetContents(world, &a, &mins, &maxs, 6, ~0u, nullptr, nullptr, &contents);
    for (std::uint32_t flags : {0x02u, 0x82u, 0xCAu}) {
        RayTest_Query query{world, a, b, flags};
        RayTest_Result result;
        RayTest_InitResult(&result, &b);
        if (RayTest_World(&query, &result)) FUZZ_CHECK(result.Hit == 1 && result.World == world);
        FUZZ_CHECK(result.Fraction <= 1.0f || !std::isfinite(result.Fraction) || !Finite(a) || !Finite(b));
    }
    kvWorld_BoxInVisibleLeaf(world, &mins, &maxs);
}

void Run(kvWorld* world) {
    const KBSP_Data& data = *world->BSPData;
    std::vector<kvVector3> points{{0, 0, 0}, data.Mins, data.Maxs};
    if (world->BSP) {
        points.push_back(world->BSP->Models[0].Mins);
        points.push_back(world->BSP->Models[0].Maxs);
    }
    for (std::int32_t i = 0; i < std::min(data.NumGFXVerts, 6); ++i) points.push_back(data.GFXVerts[i]);

    kvBody body{};
    body.LevelCount = 1;
    kvActor_Def def{};
    def.Body = &body;
    kvActor* actor = kvActor_Create(&def);
    if (actor && kvWorld_AddActor(world, actor, 8, 1)) {
        actor->ExtBox = {{-8, -8, -8}, {8, 8, 8}};
        CellMap_PlaceActor(world->ActorCells, actor, &points[0]);
    }
    for (const kvVector3& a : points)
        for (const kvVector3& b : points) Query(world, a, b);

    kvWorld_Model* door = kvWorld_GetNextModel(world, kvWorld_GetNextModel(world, nullptr));
    if (door) {
        kvTransform turned;
        kvTransform_SetIdentity(&turned);
        kvTransform_RotateZ(&turned, 0.5f);
        turned.Translation = {8, 0, 0};
        const kvVector3 mins{-4, -4, -4}, maxs{4, 4, 4};
        for (const kvVector3& p : points) {
            kvVector3 out{};
            kvWorld_CheckModelMove(world, door, &turned, &mins, &maxs, &p, &out);
        }
        kvWorld_SetModelTransform(door, &turned);
        for (const kvVector3& a : points) Query(world, a, points[0]);
    }
    kvActor_Destroy(&actor);  // the world keeps its reference until it is freed
}

}  // namespace collision_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size == 0) return 0;
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data + 1, size - 1).release());
    kvWorld* world = kvWorld_WorldCreate(file, 0);
    kvVFile_Close(file);
    if (world) collision_fuzz::Run(world);
    kvWorld_Free(world);
    return 0;
}
