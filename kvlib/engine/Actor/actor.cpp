// Actors: one placed instance of a definition, with its own pose and, once prepared for
// drawing, its own puppet.
#include "engine/Actor/actor.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/pose.h"
#include "engine/Actor/puppet.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
#include "platform/win32/kernel.h"

namespace {

// Creates, poses, draws and frees reference-counted actors. kvActor_Create takes a reference on
// the definition and builds a pose with one joint per bone; kvActor_RenderPrep then adds the
// puppet, which the alpha, material, lighting and shadow calls need. An actor can be drawn with
// another actor's pose, and then holds a reference on that source until it is replaced or the
// actor is freed. Both draw calls end in ActorCoreDraw, which applies the shared level-of-detail
// factor. kvActor_SetPose and kvActor_SetBoxBoneTranslation also pass the new position on to the
// cell map.
constexpr const char* kActorCoreSource = "engine/Actor/Actor";

// Shared by all actors and read at draw time, so a change takes effect at each actor's next draw.
float g_actorCoreLodFactor = 1.0f;
// Only a copy for kvActor_GetDetailScale; the value that acts on drawing is the one handed to
// kvPuppet_SetDetailScale.
float g_actorCoreDetailScale = 1.0f;

// The caller passes __LINE__, because expanded in here it would give the same line for every
// message.
void ActorCoreLog(int number, int line, const char* text, const char* name = nullptr) {
    kvErrorLog_Record(number, kActorCoreSource, "RELEASE", line, text, name);
}

// The bone's index, -1 for a null name (the root); false for a name the body lacks.
bool ActorCoreFindBone(const kvActor* actor, const char* name, std::int32_t* index) {
    *index = -1;
    // Tested before the body, so asking for the root succeeds even on an actor without a
    // definition or body.
    if (!name) return true;
    const kvBody* body = actor->Def ? actor->Def->Body : nullptr;
    kvTransform attachment;
    std::int32_t parent;
    return body && kvBody_GetBoneByName(body, name, index, &attachment, &parent);
}

// The identity set first makes an actor without a pose answer the origin, which leaves a box moved
// by it where it was.
kvVector3 ActorCoreJointPosition(kvActor* actor, std::int32_t joint) {
    kvTransform world{};
    kvTransform_SetIdentity(&world);
    if (actor->Pose) kvPose_GetJointTransform(actor->Pose, joint, &world);
    return world.Translation;
}

// Only shifts the box and never turns it, so it stays axis-aligned whatever the bone's rotation.
// An X range of -1 to 1 moved by 5 becomes 4 to 6.
kvExtBox ActorCoreMoved(const kvExtBox& box, const kvVector3& by) {
    kvExtBox moved;
    kvVector3_Add(&box.Mins, &by, &moved.Mins);
    kvVector3_Add(&box.Maxs, &by, &moved.Maxs);
    return moved;
}

// The midpoint on each axis: -2 and 6 give 2. The start values of kvActor_GetDynamicAABoundingBox,
// 9e9 and -9e9, cancel out, so a box to which nothing was added has its centre at the origin.
kvVector3 ActorCoreCentre(const kvExtBox& box) {
    return {(box.Mins.X + box.Maxs.X) * 0.5f, (box.Mins.Y + box.Maxs.Y) * 0.5f, (box.Mins.Z + box.Maxs.Z) * 0.5f};
}

// What both world and immediate drawing do once the driver is set up.
bool ActorCoreDraw(kvActor* actor, kvEngine* engine, kvWorld* world, kvCamera* camera) {
    kvPuppet* puppet = actor->Puppet;
    if (!puppet) {
        // An actor of a body read without materials never gets a puppet: nothing to draw.
        if (!actor->RenderPrepared) return true;
        ActorCoreLog(kvActor_ErrorRender, __LINE__, "kvActor_Render : the actor is not prepared for rendering");
        return false;
    }
    // Computed afresh from the definition's distances on each draw, so the factor never compounds:
    // 7500 with a factor of 0.5 gives 3750 every time.
    for (std::int32_t i = 0; i < 4; ++i)
        kvPuppet_SetLodDistance(puppet, i, g_actorCoreLodFactor * actor->Def->LodDistances[i]);
    // Takes the direct source's own Pose, in one step. An actor that is its own source ends up
    // with its own pose either way.
    kvPose* pose = actor->HasPoseSource && actor->PoseSource ? actor->PoseSource->Pose : actor->Pose;
    if (!kvPuppet_Render(puppet, pose, engine, world, camera)) {
        ActorCoreLog(kvActor_ErrorRender, __LINE__, "kvActor_Render : kvPuppet_Render");
        return false;
    }
    return true;
}

}  // namespace

// The new actor starts with RefCount 0, which means one owner, so a single kvActor_Destroy frees
// it. The definition must have a body; other functions here rely on Def being set from then on.
kvActor* kvActor_Create(kvActor_Def* Def) {
    if (!Def || !Def->Body) {
        ActorCoreLog(-1, __LINE__, "kvActor_Def must have a body before Actors can be created");
        return nullptr;
    }
    // The braces zero every field, so Puppet, CellLink, PoseSource and the hint fields start
    // empty; only the values that differ from zero are set below.
    kvActor* actor = new (std::nothrow) kvActor{};
    if (!actor) {
        ActorCoreLog(kvActor_ErrorMemory, __LINE__, "kvActor_Create : out of memory");
        return nullptr;
    }
    actor->Pose = kvPose_Create();
    if (!actor->Pose) {
        ActorCoreLog(kvActor_ErrorMemory, __LINE__, "kvActor_Create : kvPose_Create");
        delete actor;
        return nullptr;
    }
    actor->RefCount = 0;
    actor->BlendingType = 1;
    actor->Visible = 1;
    actor->ExtBoxBone = -1;
    actor->HintBone = -1;
    actor->WorldIndex = -1;
    // Copied once, at creation. It decides for the actor's whole life whether kvActor_RenderPrep
    // makes a puppet.
    actor->RenderPrepared = Def->Body->LoadMaterials ? 1 : 0;
    const std::int32_t bones = kvBody_GetBoneCount(Def->Body);
    for (std::int32_t i = 0; i < bones; ++i) {
        const char* name = nullptr;
        kvTransform attachment{};
        kvTransform_SetIdentity(&attachment);
        std::int32_t parent = -1;
        kvBody_GetBone(Def->Body, i, &name, &attachment, &parent);
        // Added in bone order, so joint indices equal bone indices.
        if (!kvPose_AddJoint(actor->Pose, parent, name, &attachment, nullptr)) {
            ActorCoreLog(kvActor_ErrorMemory, __LINE__, "kvActor_Create : kvPose_AddJoint");
            kvPose_Destroy(&actor->Pose);
            delete actor;
            return nullptr;
        }
    }
    // Done last, once nothing can fail any more, so the error paths above free only the pose and
    // the actor and need not give back a reference on the definition.
    actor->Def = Def;
    ++Def->RefCount;
    return actor;
}

// Each call has to be matched by one more kvActor_Destroy.
void kvActor_CreateRef(kvActor* Actor) {
    if (Actor) ++Actor->RefCount;
}

namespace {
// Lets go of the reference on the pose source without taking it out of its cell map: its
// owner may still have it in a world. An actor that is its own source holds no reference.
// Returns the source when this was its last reference, for the caller to free.
kvActor* ActorDropPoseSource(kvActor* actor) {
    // The fields are cleared before the count is touched, so the actor never names a source that
    // may be about to go. With RefCount 1 the source drops to 0 and null is returned; with
    // RefCount 0 this was the last hold and the source itself is returned.
    kvActor* source = actor->PoseSource;
    actor->PoseSource = nullptr;
    actor->HasPoseSource = 0;
    if (!source || source == actor) return nullptr;
    if (source->RefCount > 0) {
        --source->RefCount;
        return nullptr;
    }
    return source;
}

// Whether the actor is drawn, directly or through other sources, with the target's pose.
// Cycles are refused when sources are set, so the walk ends.
bool ActorDrawsWith(const kvActor* actor, const kvActor* target) {
    // With A drawn from B and B from C, asking about A and C gives true, while asking about C and
    // A gives false. An actor that is its own source ends the walk, which would otherwise circle
    // on it.
    for (const kvActor* at = actor; at && at->HasPoseSource && at->PoseSource != at; at = at->PoseSource)
        if (at->PoseSource == target) return true;
    return false;
}

// The last reference went: frees the actor, then every source in its chain that only it held.
void ActorFree(kvActor* actor) {
    // A loop and not recursion, so a long chain of sources costs no stack. A null actor falls
    // straight through, which lets callers pass on the result of ActorDropPoseSource untested.
    while (actor) {
        // A source its owner let go of has left its cell map already; this is a safeguard.
        if (actor->CellLink) {
            OutputDebugStringA("Release cellmap in actor destroy");
            OutputDebugStringA("\n");
            CellMap_ReleaseActorLocked(actor);
        }
        // Read while the actor still exists; the source is freed in the next round, after the
        // actor that was drawn with it.
        kvActor* source = ActorDropPoseSource(actor);
        // The puppet was made from the definition's body, so it goes while the reference on the
        // definition still holds that body.
        kvPuppet_Destroy(&actor->Puppet);
        // A local copy, because kvActor_DefDestroy clears the pointer it is given when it frees
        // the definition. While other actors still use the definition, only the count drops.
        kvActor_Def* def = actor->Def;
        kvActor_DefDestroy(&def);
        kvPose_Destroy(&actor->Pose);
        delete actor;
        actor = source;
    }
}
}  // namespace

// With RefCount 2 this returns 1 and the actor lives on; with RefCount 0 it frees the actor and
// clears the caller's pointer. RefCount 1 also returns 0 while one owner remains, so the cleared
// pointer, not the 0, tells that the actor is gone.
std::int32_t kvActor_Destroy(kvActor** Actor) {
    if (!Actor || !*Actor) return 0;
    kvActor* actor = *Actor;
    // On every call, so that no cell keeps naming an actor whose owner has let go of it.
    if (actor->CellLink) {
        OutputDebugStringA("Release cellmap in actor destroy");
        OutputDebugStringA("\n");
        CellMap_ReleaseActorLocked(actor);
    }
    if (actor->RefCount > 0) return --actor->RefCount;
    *Actor = nullptr;
    ActorFree(actor);
    return 0;
}

// May be called again: the old puppet is replaced, and what was set on it, such as alpha or render
// flags, has to be set again.
bool kvActor_RenderPrep(kvActor* Actor, kvWorld* World) {
    if (!Actor || !World) {
        ActorCoreLog(-1, __LINE__, "kvActor_RenderPrep : no actor or world");
        return false;
    }
    // An actor of a body read without materials counts as a success without a puppet;
    // ActorCoreDraw makes the same exception.
    if (!Actor->RenderPrepared) return true;
    kvPuppet_Destroy(&Actor->Puppet);
    Actor->Puppet = kvPuppet_Create(Actor->Def->Body, World, Actor->Def->Engine);
    if (!Actor->Puppet) {
        ActorCoreLog(kvActor_ErrorPuppet, __LINE__, "kvActor_RenderPrep : kvPuppet_Create");
        return false;
    }
    // The bone map lives in the puppet, so a new puppet needs it again. It is made here only if
    // the source already has a puppet; otherwise a later kvActor_SetPoseSource with the same
    // source makes it.
    if (Actor->HasPoseSource && Actor->PoseSource && Actor->PoseSource->Puppet)
        kvPuppet_SetBoneMapping(Actor->Puppet, Actor->PoseSource->Puppet);
    kvExtBox box;
    if (!kvActor_GetBoneBoundingBox(Actor, -1, &box)) {
        ActorCoreLog(-1, __LINE__, "Failure to get Root Bounding box from puppet");
        return false;
    }
    // Replaces any box given to kvActor_SetExtBox before, so a caller with a box of its own sets
    // it after preparing.
    Actor->ExtBox = box;
    return true;
}

bool kvActor_Render(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Actor) return false;
    // A hidden actor is a success, not a failure, and skips even the missing-puppet error.
    if (!Actor->Visible) return true;
    if (Actor->Puppet) {
        kvExtBox reference;
        // The hint box costs one joint lookup, where the dynamic box walks every bone on every
        // draw.
        if (Actor->HintEnabled) {
            kvActor_GetRenderHintExtBox(Actor, &reference, nullptr);
        } else {
            // Whatever its result: a body without bone boxes gives the start values.
            kvActor_GetDynamicAABoundingBox(Actor, &reference);
        }
        // Must be set before the draw below, so that the light point follows the actor's current
        // place.
        Actor->Puppet->Light.Point = ActorCoreCentre(reference);
    }
    return ActorCoreDraw(Actor, Engine, World, Camera);
}

bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    if (!Actor) return false;
    if (!Actor->Visible) return true;
    if (!Engine || !Camera) {
        ActorCoreLog(-1, __LINE__, "kvActor_RenderImmediate : no engine or camera");
        return false;
    }
    DRV_Driver* driver = Engine->Driver;
    Engine_SetDriverView(driver, Camera);
    if (driver) World_SetDriverCamera(driver, Camera, 1);
    return ActorCoreDraw(Actor, Engine, World, Camera);
}

// Without a puppet the flags are dropped, not remembered, so this belongs after
// kvActor_RenderPrep.
void kvActor_SetRenderFlags(kvActor* Actor, std::int32_t Flags) {
    if (Actor && Actor->Puppet) Actor->Puppet->RenderFlags = Flags;
}

bool kvActor_SetVisible(kvActor* Actor, std::int32_t Visible) {
    if (!Actor) return false;
    Actor->Visible = Visible ? 1 : 0;
    return true;
}

void kvActor_ClearPose(kvActor* Actor, const kvTransform* Root) {
    if (Actor && Actor->Pose) kvPose_Clear(Actor->Pose, Root);
}

void kvActor_SetPose(kvActor* Actor, kvMotion* Motion, float Time, const kvTransform* Root) {
    if (!Actor || !Actor->Pose || !Motion) return;
    kvPose_SetMotion(Actor->Pose, Motion, Time, Root);
    // The cell map follows the root only when one is given; with a null Root the actor keeps its
    // old placement.
    if (Root) kvActor_UpdateCellMapPosition(Actor, &Root->Translation);
}

// Root goes to the pose only; it does not move the actor in the cell map as kvActor_SetPose does.
// The blending type is the one in force at the time of the call.
void kvActor_BlendPose(kvActor* Actor, kvMotion* Motion, float Time, const kvTransform* Root, float Amount) {
    if (!Actor || !Actor->Pose || !Motion) return;
    kvPose_BlendMotion(Actor->Pose, Motion, Time, Root, Amount, Actor->BlendingType);
}

void kvActor_SetBlendingType(kvActor* Actor, std::int32_t Type) {
    if (Actor) Actor->BlendingType = Type ? 1 : 0;
}

// Gives the joint's local transform, where kvActor_GetBoneTransform gives the one from
// kvPose_GetJointTransform. A null Bone means the root, and Out is left untouched when the name is
// not found.
bool kvActor_GetBoneAttachment(kvActor* Actor, const char* Bone, kvTransform* Out) {
    if (!Actor || !Actor->Pose || !Out) return false;
    std::int32_t index;
    if (!ActorCoreFindBone(Actor, Bone, &index)) {
        ActorCoreLog(-1, __LINE__, "Named bone not found", Bone);
        return false;
    }
    kvPose_GetJointLocalTransform(Actor->Pose, index, Out);
    return true;
}

bool kvActor_SetBoneAttachment(kvActor* Actor, const char* Bone, const kvTransform* Transform) {
    if (!Actor || !Actor->Pose || !Transform) return false;
    std::int32_t index;
    if (!ActorCoreFindBone(Actor, Bone, &index)) {
        ActorCoreLog(-1, __LINE__, "Named bone not found", Bone);
        return false;
    }
    kvPose_SetJointLocalTransform(Actor->Pose, index, Transform);
    return true;
}

// A missing bone is not logged here, so callers can use this to find out whether a body has a
// bone.
bool kvActor_GetBoneTransform(kvActor* Actor, const char* Bone, kvTransform* Out) {
    if (!Actor || !Actor->Pose || !Out) return false;
    std::int32_t index;
    if (!ActorCoreFindBone(Actor, Bone, &index)) return false;
    kvPose_GetJointTransform(Actor->Pose, index, Out);
    return true;
}

// Answers a box that may be turned, as one corner and three edge vectors; the other seven corners
// are sums of these. Bone may be -1 for the root, and a false result leaves the outputs unwritten.
bool kvActor_GetBoneBoxCorners(kvActor* Actor, std::int32_t Bone, kvVector3* Origin, kvVector3* A, kvVector3* B,
                               kvVector3* C) {
    if (!Actor || !Actor->Pose || !Actor->Def || !Origin || !A || !B || !C) return false;
    const kvBody* body = Actor->Def->Body;
    if (!body || Bone < -1 || Bone >= kvBody_GetBoneCount(body)) return false;
    kvVector3 min, max;
    if (!kvBody_GetBoundingBox(body, Bone, &min, &max)) return false;
    // The pose's scale is applied along the bone's own axes, before any rotation. With an X range
    // of -1 to 3 and a scale of 2, the corner starts at -2 and the X edge is 8 long.
    const kvVector3 scale = kvPose_GetScale(Actor->Pose);
    min = {min.X * scale.X, min.Y * scale.Y, min.Z * scale.Z};
    max = {max.X * scale.X, max.Y * scale.Y, max.Z * scale.Z};
    kvTransform world{};
    kvTransform_SetIdentity(&world);
    kvPose_GetJointTransform(Actor->Pose, Bone, &world);
    kvTransform_TransformPoint(&world, &min, Origin);
    const kvVector3 edgeX{max.X - min.X, 0.0f, 0.0f};
    const kvVector3 edgeY{0.0f, max.Y - min.Y, 0.0f};
    const kvVector3 edgeZ{0.0f, 0.0f, max.Z - min.Z};
    // Edges are directions, so they are only rotated; adding the translation to them as well would
    // count it twice.
    kvTransform_Rotate(&world, &edgeX, A);
    kvTransform_Rotate(&world, &edgeY, B);
    kvTransform_Rotate(&world, &edgeZ, C);
    return true;
}

bool kvActor_GetBoneBoundingBox(kvActor* Actor, std::int32_t Bone, kvExtBox* Out) {
    if (!Out) return false;
    kvVector3 origin, a, b, c;
    if (!kvActor_GetBoneBoxCorners(Actor, Bone, &origin, &a, &b, &c)) return false;
    // Starts the box as the single point at the corner, so that it grows around this bone alone
    // and not around what Out held before.
    Out->Mins = Out->Maxs = origin;
    kvExtBox_AddParallelepiped(&Out->Mins, &Out->Maxs, &origin, &a, &b, &c);
    return true;
}

bool kvActor_GetDynamicAABoundingBox(kvActor* Actor, kvExtBox* Out) {
    if (!Out) return false;
    // An inside-out box, so the first bone added replaces every limit. If no bone has a box, Out
    // keeps these values and the result is false.
    Out->Mins = {9e9f, 9e9f, 9e9f};
    Out->Maxs = {-9e9f, -9e9f, -9e9f};
    if (!Actor || !Actor->Def || !Actor->Def->Body) return false;
    bool any = false;
    const std::int32_t bones = kvBody_GetBoneCount(Actor->Def->Body);
    for (std::int32_t i = 0; i < bones; ++i) {
        kvVector3 origin, a, b, c;
        // A bone without a box is skipped and does not spoil the result for the others.
        if (!kvActor_GetBoneBoxCorners(Actor, i, &origin, &a, &b, &c)) continue;
        kvExtBox_AddParallelepiped(&Out->Mins, &Out->Maxs, &origin, &a, &b, &c);
        any = true;
    }
    return any;
}

// The stored box is shifted by its bone's current position on each call, so it follows the pose
// without being updated.
bool kvActor_GetExtBox(kvActor* Actor, kvExtBox* Out) {
    if (!Actor || !Out) return false;
    *Out = ActorCoreMoved(Actor->ExtBox, ActorCoreJointPosition(Actor, Actor->ExtBoxBone));
    return true;
}

bool kvActor_SetExtBox(kvActor* Actor, const kvExtBox* Box, const char* Bone) {
    if (!Actor || !Box) return false;
    Actor->ExtBox = *Box;
    std::int32_t index;
    if (!ActorCoreFindBone(Actor, Bone, &index)) {
        ActorCoreLog(-1, __LINE__, "Named bone for bounding box not found", Bone);
        return false;
    }
    Actor->ExtBoxBone = index;
    return true;
}

// Out is filled even when the hint is off; callers that care have to ask for Enabled too.
bool kvActor_GetRenderHintExtBox(kvActor* Actor, kvExtBox* Out, std::int32_t* Enabled) {
    if (!Actor) return false;
    if (Out) *Out = ActorCoreMoved(Actor->HintBox, ActorCoreJointPosition(Actor, Actor->HintBone));
    if (Enabled) *Enabled = Actor->HintEnabled;
    return true;
}

bool kvActor_SetRenderHintExtBox(kvActor* Actor, const kvExtBox* Box, const char* Bone) {
    if (!Actor || !Box) return false;
    std::int32_t index;
    // Looked up before anything is stored, so an unknown name leaves the earlier hint box and bone
    // in force.
    if (!ActorCoreFindBone(Actor, Bone, &index)) {
        ActorCoreLog(-1, __LINE__, "Named bone for render hint box not found", Bone);
        return false;
    }
    Actor->HintBox = *Box;
    Actor->HintBone = index;
    const kvVector3& a = Box->Mins;
    const kvVector3& b = Box->Maxs;
    // A box of all zeros is the way to switch the hint off; a single coordinate other than 0
    // switches it on.
    Actor->HintEnabled = (a.X != 0.0f || a.Y != 0.0f || a.Z != 0.0f || b.X != 0.0f || b.Y != 0.0f || b.Z != 0.0f) ? 1 : 0;
    return true;
}

void kvActor_SetBoxBoneTranslation(kvActor* Actor, const kvVector3* Position) {
    if (!Actor || !Actor->Pose || !Position) return;
    kvTransform local{};
    kvTransform_SetIdentity(&local);
    kvPose_GetJointLocalTransform(Actor->Pose, Actor->ExtBoxBone, &local);
    const kvVector3& t = local.Translation;
    // The sum of the three axis distances, not the straight-line one: 0.004 on two axes and 0.001
    // on the third give 0.009 and are ignored. The comparison is with the last position applied,
    // so a slow drift adds up until it passes the limit.
    const float moved = std::fabs(t.X - Position->X) + std::fabs(t.Y - Position->Y) + std::fabs(t.Z - Position->Z);
    // Small moves are not worth a new cell placement.
    if (!(moved > 0.01f)) return;
    local.Translation = *Position;
    kvPose_SetJointLocalTransform(Actor->Pose, Actor->ExtBoxBone, &local);
    kvActor_UpdateCellMapPosition(Actor, Position);
}

void kvActor_SetScale(kvActor* Actor, float X, float Y, float Z) {
    if (!Actor || !Actor->Pose) return;
    if (Actor->HintEnabled) {
        // The hint box is stored already scaled, so it is changed by the ratio of new to old: from
        // 2 to 3 the ratio is 1.5 and a limit of 4 becomes 6. The old scale must be read before
        // kvPose_SetScale overwrites it.
        const kvVector3 old = kvPose_GetScale(Actor->Pose);
        // An axis scaled from 0 cannot be scaled back; its coordinates stay as they are.
        const float rx = old.X != 0.0f ? X / old.X : 1.0f;
        const float ry = old.Y != 0.0f ? Y / old.Y : 1.0f;
        const float rz = old.Z != 0.0f ? Z / old.Z : 1.0f;
        kvExtBox& box = Actor->HintBox;
        box.Mins = {box.Mins.X * rx, box.Mins.Y * ry, box.Mins.Z * rz};
        box.Maxs = {box.Maxs.X * rx, box.Maxs.Y * ry, box.Maxs.Z * rz};
    }
    const kvVector3 scale{X, Y, Z};
    kvPose_SetScale(Actor->Pose, &scale);
}

void kvActor_SetAlpha(kvActor* Actor, float Alpha) {
    // The range is 0 to 255, so 300 becomes 255 and -5 becomes 0. Without a puppet the value is
    // lost.
    if (!Actor || !Actor->Puppet) return;
    // Written so that a NaN takes 0.
    Actor->Puppet->Alpha = Alpha > 0.0f ? (Alpha < 255.0f ? Alpha : 255.0f) : 0.0f;
}

bool kvActor_SetLightingOptions(kvActor* Actor, std::int32_t LightingOn, std::int32_t LightCount) {
    if (!Actor) return false;
    if (!Actor->Puppet) {
        ActorCoreLog(-1, __LINE__, "Can't set lighting options until actor is prepared for rendering");
        return false;
    }
    kvPuppet_SetLightingOptions(Actor->Puppet, LightingOn, LightCount);
    return true;
}

bool kvActor_SetShadow(kvActor* Actor, std::int32_t Enabled, float Radius, kvBitmap* Bitmap, const char* Bone) {
    if (!Actor) return false;
    if (!Actor->Puppet) {
        ActorCoreLog(-1, __LINE__, "Can't set shadow options until actor is prepared for rendering");
        return false;
    }
    // A null Bone ties the shadow to the root, index -1.
    std::int32_t index;
    if (!ActorCoreFindBone(Actor, Bone, &index)) {
        ActorCoreLog(-1, __LINE__, "Named bone for shadow not found", Bone);
        return false;
    }
    kvPuppet_SetShadow(Actor->Puppet, Enabled, Radius, Bitmap, index);
    return true;
}

std::int32_t kvActor_GetMaterialCount(const kvActor* Actor) {
    return Actor && Actor->Puppet ? Actor->Puppet->MaterialCount : 0;
}

bool kvActor_GetMaterial(const kvActor* Actor, std::int32_t Index, kvBitmap** Bitmap, float* Red, float* Green,
                         float* Blue) {
    // An actor without a puppet has no materials to ask for, in line with the count of 0 from
    // kvActor_GetMaterialCount. Each output pointer may be null if the caller does not want that
    // value.
    if (!Actor || !Actor->Puppet || Index < 0 || Index >= Actor->Puppet->MaterialCount) return false;
    const kvPuppetMaterial& material = Actor->Puppet->Materials[Index];
    if (Bitmap) *Bitmap = material.Bitmap;
    if (Red) *Red = material.Red;
    if (Green) *Green = material.Green;
    if (Blue) *Blue = material.Blue;
    return true;
}

bool kvActor_SetMaterial(kvActor* Actor, std::int32_t Index, kvBitmap* Bitmap, float Red, float Green, float Blue) {
    if (!Actor || !Actor->Puppet) return false;
    return kvPuppet_SetMaterial(Actor->Puppet, Index, Bitmap, Red, Green, Blue, Actor->Def->Engine);
}

// Passing the actor itself ends the use of another's pose: the old source's reference is given
// back and the actor is drawn with its own pose again.
void kvActor_SetPoseSource(kvActor* Actor, kvActor* Source) {
    if (!Actor || !Source) return;
    // Two actors holding each other could never be freed.
    if (Source != Actor && ActorDrawsWith(Source, Actor)) {
        ActorCoreLog(-1, __LINE__, "kvActor_SetPoseSource : the source is drawn with this actor's pose");
        return;
    }
    // A reference on the source, so that it outlives every actor drawn with its pose; an
    // actor that is its own source only maps its bones onto themselves and holds none.
    if (Actor->PoseSource != Source) {
        // The new reference is taken before the old one is dropped. If A is drawn from B, and B
        // alone holds C, then switching A to C the other way round would free C along with B.
        if (Source != Actor) kvActor_CreateRef(Source);
        ActorFree(ActorDropPoseSource(Actor));
    }
    // Set after ActorDropPoseSource, which clears both fields. Giving the same source again takes
    // no second reference but makes the bone map anew, which helps once both puppets exist.
    Actor->HasPoseSource = 1;
    Actor->PoseSource = Source;
    // The map is this puppet's own: other actors of the same body keep theirs.
    if (Actor->Puppet && Source->Puppet) kvPuppet_SetBoneMapping(Actor->Puppet, Source->Puppet);
}

void* kvActor_GetUserData(const kvActor* Actor) { return Actor ? Actor->UserData : nullptr; }

// The pointer is only stored: freeing the actor does not free what it points to.
void kvActor_SetUserData(kvActor* Actor, void* UserData) {
    if (Actor) Actor->UserData = UserData;
}

void kvActor_SetLodFactor(float Factor) { g_actorCoreLodFactor = Factor; }
float kvActor_GetLodFactor() { return g_actorCoreLodFactor; }

// Kept here for the getter and passed on at once, so the two stay in step only if changes come
// through this function.
void kvActor_SetDetailScale(float Scale) {
    g_actorCoreDetailScale = Scale;
    kvPuppet_SetDetailScale(Scale);
}

float kvActor_GetDetailScale() { return g_actorCoreDetailScale; }

void kvActor_FreeCaches() { kvMeshCache_Free(); }

// The meshes belong to the body, so this reaches every actor made from the same definition, not
// just this one.
void kvActor_ReleaseDriverMeshes(kvActor* Actor) {
    if (Actor && Actor->Def && Actor->Def->Body) kvBody_ReleaseMeshes(Actor->Def->Body);
}
