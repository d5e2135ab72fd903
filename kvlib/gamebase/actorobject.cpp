/*
 * Builds up to three engine actors, the parts of one object, from actor resources and keeps them
 * in step with the object's flags, scale and rotation. CreateParts makes the body and then the
 * others, links them to the third part's pose and notes the world they stand in. Release goes the
 * other way: the engine actors go first, then the shadow and the definitions they were made from.
 * The flags, scale, rotation and user data belong to the object and not to a part, so
 * RecreateInWorld can build new actors from the kept definitions. With effects off, or without a
 * context, the lighting, shadow and hint box steps are left out.
 */
#include "gamebase/actorobject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/textcase.h"
#include "definitions/actorrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

// How far the render-hint box reaches past the model's own box on every side.
constexpr float actorobject_HintMargin = 30.0f;
constexpr float actorobject_ShadowSize = 30.0f;
constexpr std::int32_t actorobject_LightCount = 3;

// The resource manager's message blocks, little-endian.
void actorobject_PutU16(unsigned char* at, WORD value) {
    // Low byte first: 0x1234 is stored as 0x34, 0x12.
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}
void actorobject_PutU32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint32_t actorobject_GetU32(const unsigned char* at) {
    std::uint32_t value = 0;
    // The cast comes before the shift: a byte of 0x80 or more, promoted to int, would otherwise be
    // shifted into the sign bit.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}
float actorobject_GetF32(const unsigned char* at) {
    const std::uint32_t bits = actorobject_GetU32(at);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Both boxes must hold real extents. A zeroed box would pull the origin into the result, so the
// callers copy the first box and grow only from the second on.
void actorobject_Grow(kvExtBox& box, const kvExtBox& by) {
    box.Mins = {std::min(box.Mins.X, by.Mins.X), std::min(box.Mins.Y, by.Mins.Y), std::min(box.Mins.Z, by.Mins.Z)};
    box.Maxs = {std::max(box.Maxs.X, by.Maxs.X), std::max(box.Maxs.Y, by.Maxs.Y), std::max(box.Maxs.Z, by.Maxs.Z)};
}

}  // namespace

ACTOROBJECT::ACTOROBJECT(HOSTCONTEXT* context) : context(context) {}

ACTOROBJECT::~ACTOROBJECT() {
    // Release reaches the world, actor and texture managers through the context, so the context
    // must outlive an object that is still created.
    if (created) Release();
}

bool ACTOROBJECT::EffectsOn() const { return context && context->effectsOn; }

std::int32_t ACTOROBJECT::RenderMode() const { return context ? context->renderMode : 0; }

kvWorld* ACTOROBJECT::ManagerWorld() const {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

void ACTOROBJECT::Print(const char* format, ...) const {
    if (!context || !context->console) return;
    char line[256];
    va_list args;
    va_start(args, format);
    // Text past 255 characters is cut, and the line is terminated in either case.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    context->console->Print(line);
}

// Mode 3 forces the flag on and every other mode strips it, even when the caller asked for it.
// That is why the requested flags are kept apart from the effective ones.
std::int32_t ACTOROBJECT::EffectiveFlags(std::int32_t flags) const {
    return RenderMode() == 3 ? flags | RenderModeFlag : flags & ~RenderModeFlag;
}

void ACTOROBJECT::BuildRotation(kvTransform& out) const { GENMGR::BuildTransform(&out, nullptr, &rotation); }

void ACTOROBJECT::ApplyLighting(kvActor* actor) const {
    const bool lighting = (partFlags & PartLighting) && RenderMode() != 3;
    kvActor_SetLightingOptions(actor, lighting ? 1 : 0, actorobject_LightCount);
}

// The first refusal ends the loop, so parts after it keep their former flags.
bool ACTOROBJECT::ApplyRenderFlags(kvWorld* world) {
    for (Part& part : parts)
        if (part.actor && !kvWorld_SetActorFlags(world, part.actor, static_cast<std::uint32_t>(effectiveFlags)))
            return false;
    return true;
}

// Without a third part nothing is linked and each part keeps its own pose. The link is between
// engine actors, not parts, so it has to be made again whenever one of them is replaced.
void ACTOROBJECT::LinkPoseSource() {
    if (!parts[2].actor) return;
    for (int i = 0; i < 2; ++i)
        if (parts[i].actor) kvActor_SetPoseSource(parts[i].actor, parts[2].actor);
}

void ACTOROBJECT::DropEngineActor(Part& part) {
    if (!part.actor) return;
    // A set engineWorld is what says the actor has to leave the world, so callers clear or change
    // engineWorld only after their drops.
    if (engineWorld && context && context->worldManager) context->worldManager->RemoveEngineActor(part.actor);
    // Also outside a world: the holder's own reference goes either way.
    kvActor_Destroy(&part.actor);
    part.actor = nullptr;
}

// Needs the definition, flags, scale and user data already in place, since it takes no values of
// its own. Any former engine actor of the part goes first, and on failure the part is left without
// one.
bool ACTOROBJECT::MakeEngineActor(Part& part) {
    DropEngineActor(part);
    kvActor* actor = kvActor_Create(part.definition);
    if (!actor) {
        LogMessage("@WACTOROBJECT : Actor Creation Failed");
        return false;
    }
    part.actor = actor;
    if (context && context->worldManager)
        context->worldManager->AddEngineActor(actor, static_cast<std::uint32_t>(effectiveFlags),
                                              static_cast<std::uint32_t>(worldFlags));
    kvActor_SetUserData(actor, userData);
    kvActor_SetBlendingType(actor, 0);
    kvActor_SetScale(actor, scale, scale, scale);
    // With effects off the actor gets an identity pose and no lighting, boxes or second flag pass.
    if (!EffectsOn()) {
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvActor_ClearPose(actor, &identity);
        return true;
    }
    ApplyLighting(actor);
    kvTransform turned;
    BuildRotation(turned);
    kvActor_ClearPose(actor, &turned);
    // A body without bone boxes has no box to give: its placeholder is not one.
    kvExtBox box;
    if (kvActor_GetDynamicAABoundingBox(actor, &box)) {
        kvActor_SetExtBox(actor, &box, nullptr);
        kvExtBox hint = box;
        // The margin goes on both ends of each axis: a box from -10 to 10 gives a hint from -40 to
        // 40.
        hint.Mins = {box.Mins.X - actorobject_HintMargin, box.Mins.Y - actorobject_HintMargin,
                     box.Mins.Z - actorobject_HintMargin};
        hint.Maxs = {box.Maxs.X + actorobject_HintMargin, box.Maxs.Y + actorobject_HintMargin,
                     box.Maxs.Z + actorobject_HintMargin};
        kvActor_SetRenderHintExtBox(actor, &hint, nullptr);
    }
    if (requestedFlags != 0) {
        // Worked out again from the requested flags, because the render mode may have changed
        // since the effective ones were stored, as when the actors are rebuilt for a new world.
        effectiveFlags = EffectiveFlags(requestedFlags);
        ApplyRenderFlags(ManagerWorld());
    }
    return true;
}

// The engine actor goes before the references to the definitions it uses. Resetting the part
// clears both holds flags, so a second call releases nothing twice, and an empty part passes
// through unchanged.
void ACTOROBJECT::ReleasePart(Part& part) {
    DropEngineActor(part);
    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    if (actors) {
        if (part.holdsDefinition) actors->ReleaseRef(part.heldIndex, part.heldSection);
        if (part.holdsMotion) actors->ReleaseRef(part.heldMotionIndex, part.heldMotionSection);
    }
    part = Part{};
}

// Takes the references first, then makes the engine actor, then sets its pose and boxes. The
// flags, scale, user data and angles overwrite those of the whole object, so all parts of one
// object are created with the same values.
bool ACTOROBJECT::CreatePart(int which, WORD index, WORD section, void* userData_, std::int32_t renderFlags,
                             std::int32_t worldFlags_, std::uint16_t partFlags_, float scale_,
                             const kvVector3& angles) {
    Part& part = parts[which];
    partFlags = partFlags_;
    scale = scale_;
    ResetMotions();

    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    if (!actors) return false;
    WORD used = index;
    if (!actors->HasEntry(index, section)) {
        LogMessage("@WACTOROBJECT : Index not Found, Index: %i, Section: %i\n\r", index, section);
        // An unknown index falls back to entry 0 of the same section, so the part is still made
        // when that entry loads.
        used = 0;
    }
    auto* definition = static_cast<kvActor_Def*>(actors->GetRef(used, section));
    if (!definition) return false;
    part.section = section;
    // The index asked for, not the one served: the size message in GetResourceBoundingBox is sent
    // with it. The reference is given back by the held pair instead.
    part.resourceIndex = index;
    part.definition = definition;
    part.holdsDefinition = true;
    // The manager may have served another entry (index 0 when this one did not load).
    if (!actors->FindByResource(definition, &part.heldIndex, &part.heldSection)) {
        part.heldIndex = used;
        part.heldSection = section;
    }

    // The part's own definition serves for motions unless a source is found below. It needs no
    // second reference, as holdsDefinition already covers it.
    part.motionDefinition = definition;
    part.motionSource = index;
    if (EffectsOn()) {
        unsigned char block[8];
        actorobject_PutU16(block, index);
        actorobject_PutU16(block + 2, section);
        // The answer field starts as all ones, which reads back as -1, so a message that leaves
        // the field alone counts as no motion source. For index 5 and section 2 the block is 05 00
        // 02 00 FF FF FF FF.
        actorobject_PutU32(block + 4, 0xFFFFFFFFu);
        actors->OnLocalMessage(ACTORRSCMGR::MsgMotionSource, sizeof block, block);
        const auto answer = static_cast<std::int32_t>(actorobject_GetU32(block + 4));
        if (answer == -1) {
            part.motionSource = NoResource;
        } else {
            const auto source = static_cast<WORD>(answer);
            kvActor_Def* motions = nullptr;
            if (actors->HasEntry(source, section)) motions = static_cast<kvActor_Def*>(actors->GetRef(source, section));
            if (motions) {
                part.motionDefinition = motions;
                // This reference is counted apart from the part's own definition, so ReleasePart
                // gives both back even when they name the same entry.
                part.holdsMotion = true;
                if (!actors->FindByResource(motions, &part.heldMotionIndex, &part.heldMotionSection)) {
                    part.heldMotionIndex = source;
                    part.heldMotionSection = section;
                }
            } else {
                LogMessage("@WACTOROBJECT : Index for Anims not Found, Index: %i, Section: %i\n\r", answer, section);
            }
            part.motionSource = source;
        }
    }

    requestedFlags = renderFlags;
    // Stored before MakeEngineActor, which hands the flags and user data to the new engine actor.
    effectiveFlags = EffectiveFlags(renderFlags);
    worldFlags = worldFlags_;
    userData = userData_;
    if (!MakeEngineActor(part)) {
        // A part that fails gives back what it took.
        ReleasePart(part);
        return false;
    }
    kvActor* actor = part.actor;

    kvActor_SetScale(actor, scale, scale, scale);
    if (EffectsOn()) {
        ApplyLighting(actor);
        // Only the body casts a shadow, and holdsShadow keeps the object to one texture reference,
        // which Release gives back once.
        if (which == 0 && (partFlags & PartShadow) && RenderMode() != 3 && context->textureManager && !holdsShadow) {
            auto* shadow = static_cast<kvBitmap*>(context->textureManager->GetRef(ShadowTexture, ShadowSection));
            if (shadow) {
                holdsShadow = true;
                if (!context->textureManager->FindByResource(shadow, &heldShadowIndex, &heldShadowSection)) {
                    heldShadowIndex = ShadowTexture;
                    heldShadowSection = ShadowSection;
                }
                kvActor_SetShadow(actor, 1, actorobject_ShadowSize, shadow, nullptr);
            }
        }
    }

    // MakeEngineActor posed the actor with the rotation held until now, so the pose is set again
    // with the new angles.
    rotation = angles;
    kvTransform turned;
    if (EffectsOn())
        BuildRotation(turned);
    else
        kvTransform_SetIdentity(&turned);
    kvActor_ClearPose(actor, &turned);
    kvExtBox box;
    // Replaces the box MakeEngineActor took from the pose with one from the resource sizes. It
    // covers the parts made so far: the body gets its own size, the second part that of both. The
    // engine actor must already be in the part, as parts without one are skipped.
    GetResourceBoundingBox(box.Mins, box.Maxs);
    kvActor_SetExtBox(actor, &box, nullptr);
    if (EffectsOn()) {
        kvExtBox dynamic;
        if (kvActor_GetDynamicAABoundingBox(actor, &dynamic)) {
            kvExtBox hint;
            hint.Mins = {dynamic.Mins.X - actorobject_HintMargin, dynamic.Mins.Y - actorobject_HintMargin,
                         dynamic.Mins.Z - actorobject_HintMargin};
            hint.Maxs = {dynamic.Maxs.X + actorobject_HintMargin, dynamic.Maxs.Y + actorobject_HintMargin,
                         dynamic.Maxs.Z + actorobject_HintMargin};
            kvActor_SetRenderHintExtBox(actor, &hint, nullptr);
        }
    }
    // Set with the first part that succeeds, so Release and the destructor also clean up when a
    // later part fails.
    created = 1;
    return true;
}

bool ACTOROBJECT::Create(WORD index, WORD section, void* userData_, std::int32_t renderFlags,
                         std::int32_t worldFlags_, std::uint16_t partFlags_, float scale_, const kvVector3&,
                         const kvVector3& angles) {
    // The body's index may be 0, but for the other two parts 0 means no part.
    return CreateParts({index, 0, 0}, section, userData_, renderFlags, worldFlags_, partFlags_, scale_, {}, angles);
}

bool ACTOROBJECT::CreateParts(const std::array<WORD, PartCount>& indices, WORD section, void* userData_,
                              std::int32_t renderFlags, std::int32_t worldFlags_, std::uint16_t partFlags_,
                              float scale_, const kvVector3&, const kvVector3& angles) {
    if (created) Release();
    for (Part& part : parts) ReleasePart(part);
    // The first failure keeps later parts from being tried, while the parts already made stay.
    // False can therefore come back with the body present, and Release still applies.
    bool made = CreatePart(0, indices[0], section, userData_, renderFlags, worldFlags_, partFlags_, scale_, angles);
    for (int i = 1; i < PartCount; ++i)
        if (made && indices[static_cast<std::size_t>(i)] != 0)
            made = CreatePart(i, indices[static_cast<std::size_t>(i)], section, userData_, renderFlags, worldFlags_,
                              partFlags_, scale_, angles);
    // The third part is the skeleton the other two are drawn with.
    LinkPoseSource();
    // Noted last, once the parts have been added through the world manager; from here on
    // DropEngineActor takes them out of the world again.
    engineWorld = ManagerWorld();
    return made;
}

bool ACTOROBJECT::Release() {
    if (!created) return false;
    // All engine actors leave while engineWorld is still set and before the shadow texture is
    // released, since the body may be using it. The ReleasePart calls below then find no actor and
    // give back only the definitions.
    for (Part& part : parts) DropEngineActor(part);
    engineWorld = nullptr;
    if (holdsShadow && context && context->textureManager)
        context->textureManager->ReleaseRef(heldShadowIndex, heldShadowSection);
    holdsShadow = false;
    for (Part& part : parts) ReleasePart(part);
    created = 0;
    return true;
}

// A null world only drops the engine actors. The definitions and their references stay, so a later
// call with a world can build the actors again.
bool ACTOROBJECT::RecreateInWorld(kvWorld* world) {
    for (Part& part : parts) {
        DropEngineActor(part);
        if (world && part.definition) MakeEngineActor(part);
    }
    // New actors have no pose source yet.
    LinkPoseSource();
    engineWorld = world;
    return true;
}

bool ACTOROBJECT::SetRenderFlags(std::int32_t flags) {
    if (flags == requestedFlags) return true;
    requestedFlags = flags;
    effectiveFlags = EffectiveFlags(flags);
    return ApplyRenderFlags(engineWorld);
}

bool ACTOROBJECT::SetActorsFlag(std::int32_t value) {
    for (Part& part : parts)
        if (part.actor) kvActor_SetVisible(part.actor, value & 0xFF);
    return true;
}

void ACTOROBJECT::ResetPose(const kvTransform& transform) {
    for (Part& part : parts)
        if (part.actor) kvActor_ClearPose(part.actor, &transform);
}

bool ACTOROBJECT::SetPosition(const kvVector3& point) {
    for (Part& part : parts)
        if (part.actor) kvActor_SetBoxBoneTranslation(part.actor, &point);
    return true;
}

bool ACTOROBJECT::SetBoneAttachment(const char* bone, const kvTransform& transform) {
    // Here and in the two box setters below, the first refusal ends the loop, and the parts before
    // it keep the new value.
    for (Part& part : parts)
        if (part.actor && !kvActor_SetBoneAttachment(part.actor, bone, &transform)) return false;
    return true;
}

bool ACTOROBJECT::SetBoundingBoxBone(const kvExtBox& box, const char* bone) {
    for (Part& part : parts)
        if (part.actor && !kvActor_SetExtBox(part.actor, &box, bone)) return false;
    return true;
}

bool ACTOROBJECT::SetRenderHintBox(const kvExtBox& box, const char* bone) {
    for (Part& part : parts)
        if (part.actor && !kvActor_SetRenderHintExtBox(part.actor, &box, bone)) return false;
    return true;
}

void ACTOROBJECT::SetScale(float x, float y, float z) {
    for (Part& part : parts)
        if (part.actor) kvActor_SetScale(part.actor, x, y, z);
}

void ACTOROBJECT::SetAlpha(float alpha) {
    for (Part& part : parts)
        if (part.actor) kvActor_SetAlpha(part.actor, alpha);
}

bool ACTOROBJECT::GetBoundingBox(kvExtBox& box) {
    box = kvExtBox{};
    bool ok = true, any = false;
    for (int i = 0; i < PartCount; ++i) {
        if (!parts[i].actor) continue;
        kvExtBox own;
        if (!kvActor_GetDynamicAABoundingBox(parts[i].actor, &own)) {
            // A third part without a box ends the call at once. Another part without one only
            // turns the result false, and the box still covers the remaining parts. With no engine
            // actors the result is true and the box is the default one.
            if (i == 2) return false;
            ok = false;
            continue;
        }
        if (any)
            actorobject_Grow(box, own);
        else
            box = own;
        any = true;
    }
    return ok;
}

bool ACTOROBJECT::GetResourceBoundingBox(kvVector3& min, kvVector3& max) {
    min = max = kvVector3{0.0f, 0.0f, 0.0f};
    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    if (!actors) return false;
    bool answered = false, any = false;
    kvExtBox all{};
    for (Part& part : parts) {
        if (!part.actor) continue;
        unsigned char block[12] = {};
        actorobject_PutU16(block, part.resourceIndex);
        actorobject_PutU16(block + 2, part.section);
        answered = actors->OnLocalMessage(ACTORRSCMGR::MsgSize, sizeof block, block);
        if (!answered) continue;
        const float radius = actorobject_GetF32(block + 4);
        const float height = actorobject_GetF32(block + 8);
        // The size is a radius around the vertical axis and a height up from the ground: radius 20
        // and height 60 give a box from (-20, 0, -20) to (20, 60, 20).
        const kvExtBox own{{-radius, 0.0f, -radius}, {radius, height, radius}};
        if (any)
            actorobject_Grow(all, own);
        else
            all = own;
        any = true;
    }
    if (any) {
        min = all.Mins;
        max = all.Maxs;
    }
    return answered;
}

bool ACTOROBJECT::GetBoneTransform(const char* bone, kvTransform& out) {
    // The third part is asked first, and the body is the fallback also when the third part exists
    // but lacks the bone.
    if (parts[2].actor && kvActor_GetBoneAttachment(parts[2].actor, bone, &out)) return true;
    return parts[0].actor && kvActor_GetBoneAttachment(parts[0].actor, bone, &out);
}

bool ACTOROBJECT::FindBone(const char* bone, kvTransform& out) {
    // Unlike GetBoneTransform, this picks one actor and asks no other: a bone the third part lacks
    // is not looked for on the body.
    kvActor* actor = parts[2].actor ? parts[2].actor : parts[0].actor;
    return actor && kvActor_GetBoneTransform(actor, bone, &out);
}

bool ACTOROBJECT::FindPartBone(int part, const char* bone, kvTransform& out) {
    // A part that is out of range or has no engine actor falls back to the body.
    kvActor* actor = HasActor(part) ? parts[part].actor : parts[0].actor;
    return actor && kvActor_GetBoneTransform(actor, bone, &out);
}

bool ACTOROBJECT::OwnsEngineActor(const kvActor* actor) const {
    // Parts without an engine actor hold null, so a null argument would otherwise match one of
    // them.
    if (!actor) return false;
    for (const Part& part : parts)
        if (part.actor == actor) return true;
    return false;
}

kvMotion* ACTOROBJECT::GetMotionByName(const char* name) const {
    return kvActor_GetMotionByName(parts[0].motionDefinition, name);
}

// Looks at the body's motions only and ignores case, so it can find a name that the exact
// comparison in ACTORMOTIONOBJECT::FindMotion does not.
std::int32_t ACTOROBJECT::GetMotionIndex(const char* name) const {
    const kvActor_Def* motions = parts[0].motionDefinition;
    if (!motions || !name) return -1;
    for (std::int32_t i = 0; i < kvActor_GetMotionCount(motions); ++i) {
        const char* own = kvActor_GetMotionName(motions, i);
        if (own && EqualsIgnoreCase(own, name)) return i;
    }
    return -1;
}

std::int32_t ACTOROBJECT::GetMaterialCount() const {
    if (!parts[0].actor) return 0;
    // With more than one part, a material index means a part number and not a material of the
    // body. The count is then PartCount even if one of the parts is absent, and GetMaterial
    // returns false for the absent one.
    if (parts[1].actor || parts[2].actor) return PartCount;
    return kvActor_GetMaterialCount(parts[0].actor);
}

bool ACTOROBJECT::GetMaterial(std::int32_t index, kvBitmap** bitmap, float* red, float* green, float* blue) const {
    if (!parts[0].actor) return false;
    if (!parts[1].actor && !parts[2].actor) {
        if (index < 0 || index >= kvActor_GetMaterialCount(parts[0].actor)) return false;
        return kvActor_GetMaterial(parts[0].actor, index, bitmap, red, green, blue);
    }
    if (!HasActor(index)) return false;
    // Each part answers with its first material here.
    return kvActor_GetMaterial(parts[index].actor, 0, bitmap, red, green, blue);
}

bool ACTOROBJECT::SetMaterial(std::int32_t index, kvBitmap* bitmap, float red, float green, float blue) {
    if (!parts[0].actor) return false;
    if (!parts[1].actor && !parts[2].actor) {
        if (index < 0 || index >= kvActor_GetMaterialCount(parts[0].actor)) return false;
        return kvActor_SetMaterial(parts[0].actor, index, bitmap, red, green, blue);
    }
    // HasActor also turns away an index out of range, so it must come before the array access.
    if (!HasActor(index) || kvActor_GetMaterialCount(parts[index].actor) < 1) return false;
    bool set = kvActor_SetMaterial(parts[index].actor, 0, bitmap, red, green, blue);
    // The second part carries the body's colour on its second material too.
    if (index == 0 && parts[1].actor && kvActor_GetMaterialCount(parts[1].actor) > 1)
        set = kvActor_SetMaterial(parts[1].actor, 1, bitmap, red, green, blue) && set;
    return set;
}

void ACTOROBJECT::Animate(kvTransform& transform, float) {
    // The position goes to the box bone and the rest of the transform to the attachment. The
    // transform comes back with a zero translation, so a caller that needs the position keeps its
    // own copy.
    const kvVector3 position = transform.Translation;
    transform.Translation = {0.0f, 0.0f, 0.0f};
    for (Part& part : parts) {
        if (!part.actor) continue;
        if (EffectsOn()) kvActor_SetBoneAttachment(part.actor, nullptr, &transform);
        kvActor_SetBoxBoneTranslation(part.actor, &position);
    }
}

// Works on a transform of its own, so the caller's position stays as it was. The call to Animate
// is virtual, so a motion object plays its channels through here as well.
void ACTOROBJECT::AnimateAt(const kvVector3& position, const kvVector3& angles, float time) {
    kvTransform transform;
    GENMGR::BuildTransform(&transform, &position, &angles);
    Animate(transform, time);
}
