// Actor definitions: one body, the motions that drive it and the level-of-detail distances.
#include <cstring>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/motion.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"

namespace {

constexpr const char* kActorDefSource = "engine/Actor/ActorDef";

void ActorDefLog(int line, const char* text) { kvErrorLog_Record(-1, kActorDefSource, "RELEASE", line, text, nullptr); }

}  // namespace

// RefCount counts the holders beyond the first. With RefCount 2, the first two calls lower it and
// return false, and the third frees the definition. Only the freeing call sets the caller's
// pointer to null, so after false the pointer still names a live definition if it did before.
bool kvActor_DefDestroy(kvActor_Def** Def) {
    if (!Def || !*Def) return false;
    kvActor_Def* def = *Def;
    if (def->RefCount > 0) {
        --def->RefCount;
        return false;
    }
    kvBody_Destroy(def->Body);
    // Motions may be null after a load that failed early, and single slots may be null after one
    // that failed partway.
    if (def->Motions)
        for (std::int32_t i = 0; i < def->MotionCount; ++i) kvMotion_Destroy(&def->Motions[i]);
    delete[] def->Motions;
    delete def;
    *Def = nullptr;
    return true;
}

// Fills all four slots whatever Count is. Levels past the end of Distances repeat the last
// distance given, and slots past the body's levels get the default. With three levels and the
// single distance 50, the slots become 50, 50, 50 and the default.
void kvActor_DefSetLodDistances(kvActor_Def* Def, std::int32_t Count, const float* Distances) {
    if (!Def) return;
    if (!Distances) Count = 0;
    std::int32_t levels = Def->Body ? Def->Body->LevelCount : 1;
    if (levels < 1) levels = 1;
    if (levels > 4) levels = 4;
    // Starting from the default makes a Count of 0 or a null Distances reset every slot.
    float last = kvActor_DefaultLodDistance;
    for (std::int32_t i = 0; i < 4; ++i) {
        if (i >= levels) {
            Def->LodDistances[i] = kvActor_DefaultLodDistance;
        } else if (Count <= 0 || i >= Count) {
            Def->LodDistances[i] = last;
        } else {
            last = Def->LodDistances[i] = Distances[i];
        }
    }
}

bool kvActorDef_RenderPrep(kvActor_Def* Def, kvEngine* Engine) {
    if (!Def || !Engine) return false;
    const kvBody* body = Def->Body;
    // A definition with nothing to register counts as prepared, and Engine is left as it was.
    if (!body || body->MaterialCount <= 0 || !body->Materials) return true;
    for (std::int32_t i = 0; i < body->MaterialCount; ++i) {
        kvBitmap* bitmap = body->Materials[i].Bitmap;
        if (!bitmap) continue;
        // A refused mip count is logged and the bitmap is still added; only a refused add ends the
        // call.
        if (!kvBitmap_SetMipCount(bitmap, 4)) ActorDefLog(__LINE__, "kvActorDef_RenderPrep : kvBitmap_SetMipCount");
        if (!kvEngine_AddBitmap(Engine, bitmap, 2)) {
            ActorDefLog(__LINE__, "kvActorDef_RenderPrep : kvEngine_AddBitmap");
            return false;
        }
    }
    Def->Engine = Engine;
    return true;
}

bool kvActorDef_RenderUnPrep(kvActor_Def* Def, kvEngine* Engine) {
    if (!Def || !Engine) return false;
    const kvBody* body = Def->Body;
    if (body && body->Materials) {
        for (std::int32_t i = 0; i < body->MaterialCount; ++i) {
            kvBitmap* bitmap = body->Materials[i].Bitmap;
            if (bitmap && !kvEngine_RemoveBitmap(Engine, bitmap)) {
                ActorDefLog(__LINE__, "kvActorDef_RenderUnPrep : kvEngine_RemoveBitmap");
                return false;
            }
        }
    }
    // Reached only once every bitmap has been removed, so a failed call keeps the engine.
    Def->Engine = nullptr;
    return true;
}

std::int32_t kvActor_GetMotionCount(const kvActor_Def* Def) { return Def ? Def->MotionCount : 0; }

kvMotion* kvActor_GetMotionByIndex(const kvActor_Def* Def, std::int32_t Index) {
    return Def && Def->Motions ? Def->Motions[Index] : nullptr;
}

// The match is case-sensitive and the first one wins; empty slots and motions without a name are
// passed over.
kvMotion* kvActor_GetMotionByName(const kvActor_Def* Def, const char* Name) {
    if (!Def || !Name || !Def->Motions) return nullptr;
    for (std::int32_t i = 0; i < Def->MotionCount; ++i) {
        kvMotion* motion = Def->Motions[i];
        const char* name = motion ? kvMotion_GetName(motion) : nullptr;
        if (name && std::strcmp(name, Name) == 0) return motion;
    }
    return nullptr;
}

const char* kvActor_GetMotionName(const kvActor_Def* Def, std::int32_t Index) {
    if (!Def || !Def->Motions || Index < 0 || Index >= Def->MotionCount || !Def->Motions[Index]) return nullptr;
    return kvMotion_GetName(Def->Motions[Index]);
}
