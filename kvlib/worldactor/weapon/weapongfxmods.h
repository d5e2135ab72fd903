// Weapons that carry attachable modifications: a flashlight, a scope, a silencer and a
// laser pointer. The owner sends the installed set as an 8-bit mask (message 1007); each
// set bit of the first four has one modification object, made the first time its bit is
// set while effects are on, and drawn after the weapon itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/object.h"
#include "engine/Engine/vecmath.h"
#include "worldactor/weapon/weapon.h"

class WEAPONGFXMODS;
struct kvBitmap;
struct DynamicLight;
struct kvWorld;

namespace WeaponMessage {
constexpr std::uint32_t FieldOfView = 164;  // 8 bytes {f32 field of view, f32}; passed to the owner
constexpr std::uint32_t Modifications = Appearance;  // 1 byte: the installed mask
}  // namespace WeaponMessage

class GFXMOD : public MEMOBJECT {
public:
    GFXMOD(HOSTCONTEXT* context, WEAPONGFXMODS* weapon) : context(context), weapon(weapon) {}
    virtual ~GFXMOD() = default;
    GFXMOD(const GFXMOD&) = delete;
    GFXMOD& operator=(const GFXMOD&) = delete;

    virtual void SetEnabled(bool on) = 0;
    virtual void Update(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles,
                        const kvTransform& muzzle) = 0;

protected:
    HOSTCONTEXT* context;
    WEAPONGFXMODS* weapon;
};

// A beam and a glare texture held by reference for the modification's life.
class GFXMODTEXTURES {
public:
    GFXMODTEXTURES(HOSTCONTEXT* context, WORD beamIndex);
    ~GFXMODTEXTURES();
    GFXMODTEXTURES(const GFXMODTEXTURES&) = delete;
    GFXMODTEXTURES& operator=(const GFXMODTEXTURES&) = delete;
    kvBitmap* Beam() const { return beam; }
    kvBitmap* Glare() const { return glare; }

    static constexpr WORD BeamBank = 4;
    static constexpr WORD GlareIndex = 9;
    static constexpr WORD GlareBank = 1;

private:
    HOSTCONTEXT* context;
    WORD beamIndex;
    kvBitmap* beam = nullptr;
    kvBitmap* glare = nullptr;
};

class FLASHLIGHTMOD : public GFXMOD {
public:
    static constexpr WORD BeamIndex = 5;
    static constexpr float Reach = 1000.0f;

    FLASHLIGHTMOD(HOSTCONTEXT* context, WEAPONGFXMODS* weapon);
    ~FLASHLIGHTMOD() override;
    void SetEnabled(bool on) override;
    void Update(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles,
                const kvTransform& muzzle) override;

    bool IsEnabled() const { return enabled != 0; }
    bool HasLight() const { return light != nullptr; }
    const DynamicLight* GetLight() const { return light; }
    float GetRangeFactor() const { return rangeFactor; }
    void SetRangeFactor(float factor) { rangeFactor = factor; }
    const GFXMODTEXTURES& Textures() const { return textures; }

private:
    void FreeLight();

    GFXMODTEXTURES textures;
    BYTE enabled = 0;
    DynamicLight* light = nullptr;
    kvWorld* lightWorld = nullptr;
    float rangeFactor = 1.0f;
};

class LASERPOINTERMOD : public GFXMOD {
public:
    static constexpr WORD BeamIndex = 4;
    static constexpr float Reach = 1000.0f;

    LASERPOINTERMOD(HOSTCONTEXT* context, WEAPONGFXMODS* weapon);
    void SetEnabled(bool on) override { enabled = on ? 1 : 0; }
    void Update(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles,
                const kvTransform& muzzle) override;

    bool IsEnabled() const { return enabled != 0; }
    const GFXMODTEXTURES& Textures() const { return textures; }

private:
    GFXMODTEXTURES textures;
    BYTE enabled = 0;
};

class SCOPEMOD : public GFXMOD {
public:
    static constexpr float ZoomedFieldOfView = 0.75f;

    using GFXMOD::GFXMOD;
    ~SCOPEMOD() override;
    void SetEnabled(bool on) override;
    void Update(float, float, const kvVector3&, const kvVector3&, const kvTransform&) override {}

    bool IsActive() const { return active != 0; }
    float GetSavedFieldOfView() const { return savedFieldOfView; }

private:
    void SendFieldOfView(float value);

    BYTE active = 0;
    float savedFieldOfView = 0.0f;
};

class SILENCERMOD : public GFXMOD {
public:
    static constexpr float SilencedLevel = 0.8f;

    using GFXMOD::GFXMOD;
    ~SILENCERMOD() override;
    void SetEnabled(bool on) override;
    void Update(float, float, const kvVector3&, const kvVector3&, const kvTransform&) override {}

    bool IsActive() const { return active != 0; }

private:
    void SendLevel(float level);

    BYTE active = 0;
};

class WEAPONGFXMODS : public SINGLEOBJECTWEAPON {
public:
    static constexpr int SlotCount = 8;
    static constexpr int MadeSlots = 4;  // bits 4..7 are kept but make nothing
    enum Slot : int { Flashlight = 0, Scope = 1, Silencer = 2, LaserPointer = 3 };

    ~WEAPONGFXMODS() override;

    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

    BYTE GetModificationMask() const { return mask; }
    GFXMOD* GetModification(int slot) const {
        return slot >= 0 && slot < SlotCount ? slots[static_cast<std::size_t>(slot)].get() : nullptr;
    }

protected:
    WEAPONGFXMODS(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

private:
    void ApplyMask(BYTE next);
    static std::unique_ptr<GFXMOD> Make(int slot, HOSTCONTEXT* context, WEAPONGFXMODS* weapon);

    BYTE mask = 0;
    // Whether the objects follow the mask yet: a mask stored with effects off is made
    // whole by the first one that comes with effects on.
    BYTE realised = 0;
    std::array<std::unique_ptr<GFXMOD>, SlotCount> slots;
};
