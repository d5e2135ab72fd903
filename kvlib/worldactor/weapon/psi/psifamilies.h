// What a psi power is aimed at: one target, one target or the caster, the caster, a
// group around the caster, a point, a group around a point. Each family keeps the anchors
// its visuals follow, writes and reads its target block and delivers the power's damage
// record. The custom variants add the generic visuals and a scripted effect, so that a
// power can be made from its definitions alone (weapon factory custom kinds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/weapon/psi/psiweapon.h"

struct FXHANDLE;

class TARGETPSIWEAPON : public PSIWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    void ShootStart(float time, const kvVector3& origin, std::uint32_t targetId, BYTE targetPart) override;
    void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                 bool success) override;
    bool CheckTarget(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t targetId) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::size_t WriteTargets(std::span<std::byte> out) override;
    std::size_t ReadTargets(std::span<const std::byte> in) override;
    const PSIANCHOR& GetTargetAnchor() const { return targetAnchor; }

protected:
    TARGETPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner) : PSIWEAPON(typeId, context, owner) {}
    // The target's point; false when it has gone.
    bool MoveTargetAnchor();
    // Whether the way from the origin to the target anchor is clear of anything but the
    // target (and the caster's own body).
    bool InSight(const kvVector3& origin, BASEWORLDACTOR* target) const;

    PSIANCHOR targetAnchor;
};

class SELFTARGETPSIWEAPON : public TARGETPSIWEAPON {
public:
    void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                 bool success) override;
    bool CheckTarget(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t targetId) override;

protected:
    SELFTARGETPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner)
        : TARGETPSIWEAPON(typeId, context, owner) {}

    BYTE selfTarget = 0;
};

class SELFPSIWEAPON : public PSIWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::size_t WriteTargets(std::span<std::byte>) override { return 0; }
    std::size_t ReadTargets(std::span<const std::byte>) override { return 0; }
    const PSIANCHOR& GetCasterAnchor() const { return casterAnchor; }

protected:
    SELFPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner) : PSIWEAPON(typeId, context, owner) {}

    PSIANCHOR casterAnchor;
};

// One member of a group: the anchor follows the member, 40 units up.
struct PSIGROUPENTRY {
    BYTE valid = 0;
    std::uint32_t actorId = 0;
    PSIANCHOR anchor;
};

// The group both group families select and mirror.
class PSIGROUPMEMBERS {
public:
    static constexpr float DefaultRadius = 300.0f;
    static constexpr float AnchorHeight = 40.0f;
    static constexpr int SearchLimit = 64;
    static constexpr std::uint32_t SkippedTypes = 0x31;

    void Clear();
    // Up to 16 actors within the radius of the centre, nearest grid cells first.
    void Select(HOSTCONTEXT* context, const kvVector3& centre);
    void Take(const PSIGROUP& group);
    PSIGROUP Valid() const;
    // Members whose actor is gone become invalid when drop is set.
    void Follow(HOSTCONTEXT* context, bool drop);
    std::size_t ValidCount() const;
    const std::array<PSIGROUPENTRY, PsiMessage::MaxGroup>& Entries() const { return entries; }

    float radius = DefaultRadius;

private:
    std::array<PSIGROUPENTRY, PsiMessage::MaxGroup> entries{};
};

class MTSELFPSIWEAPON : public SELFPSIWEAPON {
public:
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                 bool success) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::size_t WriteTargets(std::span<std::byte> out) override;
    std::size_t ReadTargets(std::span<const std::byte> in) override;
    const PSIGROUPMEMBERS& GetGroup() const { return group; }

protected:
    MTSELFPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner) : SELFPSIWEAPON(typeId, context, owner) {}

    PSIGROUPMEMBERS group;
};

class RANGEPSIWEAPON : public PSIWEAPON {
public:
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                 bool success) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::size_t WriteTargets(std::span<std::byte> out) override;
    std::size_t ReadTargets(std::span<const std::byte> in) override;
    const PSIANCHOR& GetAreaAnchor() const { return areaAnchor; }

protected:
    RANGEPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner) : PSIWEAPON(typeId, context, owner) {}
    // The box cast from the release position to the aimed point; false without an impact.
    bool FindArea(const kvTransform& transform, std::uint32_t targetId);

    PSIANCHOR areaAnchor;
    // The area came with the authority's release: the mirror does not look for its own.
    BYTE areaFromMessage = 0;
};

class MTRANGEPSIWEAPON : public RANGEPSIWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                 bool success) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::size_t WriteTargets(std::span<std::byte> out) override;
    std::size_t ReadTargets(std::span<const std::byte> in) override;
    const PSIGROUPMEMBERS& GetGroup() const { return group; }

protected:
    MTRANGEPSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner)
        : RANGEPSIWEAPON(typeId, context, owner) {}

    PSIGROUPMEMBERS group;
};

// The scripted effect of a custom power: made from the row's fire effect with effects on.
class PSISCRIPTEDEFFECT {
public:
    PSISCRIPTEDEFFECT(HOSTCONTEXT* context, const char* name);
    ~PSISCRIPTEDEFFECT();
    PSISCRIPTEDEFFECT(const PSISCRIPTEDEFFECT&) = delete;
    PSISCRIPTEDEFFECT& operator=(const PSISCRIPTEDEFFECT&) = delete;
    bool Present() const { return effect != nullptr; }
    void Trigger(float start, float duration, const kvVector3& from, const kvVector3& to);
    // Direction from the view angles, both ends at the point.
    void TriggerAlong(float start, float duration, const kvVector3& at, const kvVector3& angles);

private:
    HOSTCONTEXT* context;
    FXHANDLE* effect = nullptr;
};

// The custom powers, made from the 16-byte custom block {owner, i32 weapon type id, i32 kind}.
class CUSTOMTARGETPSIWEAPON : public TARGETPSIWEAPON {
public:
    CUSTOMTARGETPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

private:
    PSISCRIPTEDEFFECT script;
};

class CUSTOMSELFTARGETPSIWEAPON : public SELFTARGETPSIWEAPON {
public:
    CUSTOMSELFTARGETPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;

private:
    PSISCRIPTEDEFFECT script;
};

class CUSTOMSELFPSIWEAPON : public SELFPSIWEAPON {
public:
    CUSTOMSELFPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;

private:
    PSISCRIPTEDEFFECT script;
};

class CUSTOMMTSELFPSIWEAPON : public MTSELFPSIWEAPON {
public:
    CUSTOMMTSELFPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

private:
    PSISCRIPTEDEFFECT script;
};

class CUSTOMRANGEPSIWEAPON : public RANGEPSIWEAPON {
public:
    CUSTOMRANGEPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

private:
    PSISCRIPTEDEFFECT script;
};

class CUSTOMMTRANGEPSIWEAPON : public MTRANGEPSIWEAPON {
public:
    CUSTOMMTRANGEPSIWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
    void SetPhase(BYTE phase) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

private:
    PSISCRIPTEDEFFECT script;
};
