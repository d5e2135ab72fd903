// The animated model of a world object: up to three engine actors (body, second part and
// third part) made from models of the actor resource manager, kept in the world manager's
// engine world with the object's scale, rotation and render flags. The third part, when
// there is one, is the skeleton the other two take their pose from. The motion classes
// (actormotionobject.h, actorfullmotionobject.h) animate the parts; this class only
// places them.
//
// Usage: construct with the shared context, Create (or CreateParts), then once a frame
// Animate or AnimateAt; the destructor releases what Create took.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Actor/actor.h"
#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
struct kvBitmap;
struct kvMotion;
struct kvWorld;

class ACTOROBJECT {
public:
    static constexpr int PartCount = 3;
    static constexpr WORD NoResource = 0xFFFF;  // a part that is not used
    // Part flags.
    static constexpr std::uint16_t PartLighting = 1;  // lighting options on (not in render mode 3)
    static constexpr std::uint16_t PartShadow = 2;    // the body casts a ground shadow
    // Render flag set while the context's render mode is 3.
    static constexpr std::int32_t RenderModeFlag = 0x10;
    // The ground shadow's texture.
    static constexpr WORD ShadowTexture = 104;
    static constexpr WORD ShadowSection = 2;

    // One part's model and engine actor.
    struct Part {
        WORD section = 0;
        WORD resourceIndex = NoResource;  // as the caller gave it
        WORD motionSource = NoResource;   // whose motions it plays; NoResource: its own
        kvActor_Def* definition = nullptr;
        kvActor_Def* motionDefinition = nullptr;  // the motion source's, else the own one
        kvActor* actor = nullptr;
        // The references taken at the actor resource manager, so that exactly those go back
        // (a missing index is served by index 0).
        bool holdsDefinition = false;
        WORD heldIndex = 0, heldSection = 0;
        bool holdsMotion = false;
        WORD heldMotionIndex = 0, heldMotionSection = 0;
    };

    explicit ACTOROBJECT(HOSTCONTEXT* context);
    virtual ~ACTOROBJECT();
    ACTOROBJECT(const ACTOROBJECT&) = delete;
    ACTOROBJECT& operator=(const ACTOROBJECT&) = delete;

    virtual void ResetMotions() {}
    // Places every part at the transform: its translation becomes the parts' position (and
    // is left zero in the transform), the rest the root bone (effects on).
    virtual void Animate(kvTransform& transform, float time);
    // Animate with the transform of GENMGR::BuildTransform (angles in degrees).
    virtual void AnimateAt(const kvVector3& position, const kvVector3& angles, float time);

    // (Re)creates the body from the model (index, section); a missing index falls back to
    // index 0. The position is not used; the angles (degrees) become the rotation.
    bool Create(WORD index, WORD section, void* userData, std::int32_t renderFlags, std::int32_t worldFlags,
                std::uint16_t partFlags, float scale, const kvVector3& position, const kvVector3& angles);
    // The same for up to three parts; a second or third index of 0 means none. False when a
    // given part could not be made.
    bool CreateParts(const std::array<WORD, PartCount>& indices, WORD section, void* userData,
                     std::int32_t renderFlags, std::int32_t worldFlags, std::uint16_t partFlags, float scale,
                     const kvVector3& position, const kvVector3& angles);
    // Takes the engine actors out of the world and gives back every reference Create took;
    // false when the holder was not created.
    bool Release();
    // Makes the engine actors anew (none when the world is null) and records the world.
    bool RecreateInWorld(kvWorld* world);

    // Render state, pose and geometry, on every part that has an engine actor.
    bool SetRenderFlags(std::int32_t flags);  // unchanged flags: nothing is called
    std::int32_t GetRenderFlags() const { return effectiveFlags; }
    bool SetActorsFlag(std::int32_t value);  // the visible flag, from the low byte
    void ResetPose(const kvTransform& transform);
    bool SetPosition(const kvVector3& point);
    bool SetBoneAttachment(const char* bone, const kvTransform& transform);  // null bone: the root
    bool SetBoundingBoxBone(const kvExtBox& box, const char* bone);
    bool SetRenderHintBox(const kvExtBox& box, const char* bone);
    void SetScale(float x, float y, float z);  // the stored scale stays
    void SetAlpha(float alpha);
    // The union of the parts' dynamic boxes; true with a cleared box without parts.
    bool GetBoundingBox(kvExtBox& box);
    // The union of the sizes the resource manager gives the parts' models; the last asked
    // part's answer.
    bool GetResourceBoundingBox(kvVector3& min, kvVector3& max);
    // The bone's attachment, from the third part, else from the body.
    bool GetBoneTransform(const char* bone, kvTransform& out);
    // The bone's world transform, from the third part when there is one, else the body.
    // Virtual so that the effects' bone picking can be watched.
    virtual bool FindBone(const char* bone, kvTransform& out);
    bool FindPartBone(int part, const char* bone, kvTransform& out);  // the body when the part has no actor
    bool OwnsEngineActor(const kvActor* actor) const;

    // Motions and materials.
    kvMotion* GetMotionByName(const char* name) const;  // case-sensitive
    std::int32_t GetMotionIndex(const char* name) const;  // ignoring case; -1 when absent
    // 3 for a model of several parts (one material per part), else the body's count.
    std::int32_t GetMaterialCount() const;
    bool GetMaterial(std::int32_t index, kvBitmap** bitmap, float* red, float* green, float* blue) const;
    bool SetMaterial(std::int32_t index, kvBitmap* bitmap, float red, float green, float blue);

    // Inspection.
    HOSTCONTEXT* GetContext() const { return context; }
    const Part& GetPart(int part) const { return parts[part]; }  // part 0 to 2
    kvActor* GetPartActor(int part) const { return InRange(part) ? parts[part].actor : nullptr; }
    kvWorld* GetEngineWorld() const { return engineWorld; }
    bool IsCreated() const { return created != 0; }
    void* GetUserData() const { return userData; }
    std::uint16_t GetPartFlags() const { return partFlags; }
    float GetUniformScale() const { return scale; }
    const kvVector3& GetRotation() const { return rotation; }
    std::int32_t GetRequestedRenderFlags() const { return requestedFlags; }
    std::int32_t GetWorldFlags() const { return worldFlags; }

protected:
    static bool InRange(int part) { return part >= 0 && part < PartCount; }
    bool HasActor(int part) const { return InRange(part) && parts[part].actor != nullptr; }
    // The context's console line, when there is a console.
    void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool EffectsOn() const;
    std::int32_t RenderMode() const;

    HOSTCONTEXT* context;
    Part parts[PartCount];

private:
    bool CreatePart(int part, WORD index, WORD section, void* userData, std::int32_t renderFlags,
                    std::int32_t worldFlags, std::uint16_t partFlags, float scale, const kvVector3& angles);
    // Takes the part's engine actor out of the world and destroys it.
    void DropEngineActor(Part& part);
    // Step 5 of the creation: a new engine actor of the part's definition, in the world.
    bool MakeEngineActor(Part& part);
    // Gives back the part's references and marks it not used.
    void ReleasePart(Part& part);
    void ApplyLighting(kvActor* actor) const;
    std::int32_t EffectiveFlags(std::int32_t flags) const;
    bool ApplyRenderFlags(kvWorld* world);
    void LinkPoseSource();
    void BuildRotation(kvTransform& out) const;
    kvWorld* ManagerWorld() const;

    void* userData = nullptr;
    kvWorld* engineWorld = nullptr;
    std::uint16_t partFlags = 0;
    float scale = 1.0f;
    kvVector3 rotation{0.0f, 0.0f, 0.0f};
    std::int32_t effectiveFlags = 0;
    std::int32_t requestedFlags = 0;
    std::int32_t worldFlags = 0;
    BYTE created = 0;
    bool holdsShadow = false;  // a reference on the shadow texture
    WORD heldShadowIndex = 0, heldShadowSection = 0;
};
