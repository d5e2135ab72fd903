// Close-combat weapons: fists, knives, knuckles, claws, swords, the bat, the electroshocker
// and the laser swords. A strike is accepted by Shoot like any trigger pull; the next
// Update checks the reach to the aimed actor (or sweeps a small box ahead when nothing was
// aimed at), hands the target a damage record and plays the strike's motion and sound.
// The leaves differ only in their strike motion and in what they draw on their blades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/weapongfxmods.h"

class BASEWORLDACTOR;

class MELEEWEAPON : public WEAPONGFXMODS {
public:
    static constexpr float SweepLength = 40.0f;
    static constexpr float ReachRangeBonus = 30.0f;  // added to the row's range
    static constexpr float MaxRangeModifier = 1.25f;
    static constexpr float IntervalPadding = 0.05f;
    static constexpr std::uint32_t SweepContents = 67;
    static constexpr std::int32_t SweepCollide = 6;
    static constexpr std::uint32_t SweepUserFlags = 3;
    static constexpr std::uint16_t StrikeSound = 1;
    static constexpr std::uint16_t StrikeSoundGroup = 6;
    static constexpr float StrikeSoundRange = 300.0f;
    static constexpr float StrikeSoundVolume = 0.9f;

    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    // 1005 sets the action modifiers (at least 24 bytes); the rest go to the base.
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    // The hit: damage for a target that is still the aimed one, and now and then a sound.
    // target may be null (a wall the sweep met).
    virtual bool Strike(BASEWORLDACTOR* target, const kvVector3& position, const kvVector3& direction, float time);

    // How far an aimed strike reaches, in world units, with the current range modifier.
    float GetReach() const;
    bool StrikeInProgress() const { return strikeInProgress != 0; }
    // Dmg, Aim, Trg, Frq, Hnd, Rng as 1005 last set them.
    const float* GetActionMods() const { return mods; }
    float GetShotTimePart() const { return shotTimePart; }
    float GetGapPart() const { return gapPart; }

protected:
    MELEEWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // The base's shot preparation, then the first-person model plays the strike motion
    // (null: "SHOOT1" or "SHOOT2" at random) from the last shot time.
    bool PrepareStrike(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming,
                       const char* motion);
    static const char* RandomStrikeMotion();

    // Where a blade starts and which way it points: BONE23 of a first-person model (scale
    // -0.4, width 0.4), else BONE02 of the third-person model (1, 1). Without the bone the
    // owner's hand (or view) stands in for it.
    struct Blade {
        kvVector3 at{0, 0, 0};
        kvVector3 u{0, 0, -1};     // the bone's forward, normalised
        kvVector3 left{1, 0, 0};   // the bone's left, normalised
        float s = 1.0f;
        float w = 1.0f;
        bool firstPerson = false;  // from a first-person model
    };
    Blade FindBlade();
    // The transform of the named bone of the model the view shows, or the owner's.
    kvTransform FindBone(const char* firstPersonBone, const char* thirdPersonBone, bool* firstPerson);
    bool DrawsEffects() const;

    BYTE strikeInProgress = 0;
    std::uint32_t reserved[2] = {0, 0};
    float mods[6] = {0, 0, 0, 0, 0, 0};  // Dmg, Aim, Trg, Frq, Hnd, Rng
    float shotTimePart = 0.0f;
    float gapPart = 0.0f;

private:
    void Sweep(float time, const kvVector3& position, const kvVector3& angles);
};

class KNIFEWEAPON : public MELEEWEAPON {
protected:
    using MELEEWEAPON::MELEEWEAPON;
};

// The blade textures of both laser swords, held for the weapon's life.
class LASERBLADETEXTURES : public GFXMODTEXTURES {
public:
    static constexpr WORD BladeIndex = 14;
    explicit LASERBLADETEXTURES(HOSTCONTEXT* context) : GFXMODTEXTURES(context, BladeIndex) {}
    kvBitmap* Blade() const { return Beam(); }
};

// The fixed classes take (context, owner, creation time, weapon type id) and are shown in
// third person when made.
#define KV_MELEE_CONSTRUCTOR(NAME) NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId)

class FIST : public MELEEWEAPON {
public:
    KV_MELEE_CONSTRUCTOR(FIST);
};

class BASEBALLBAT : public MELEEWEAPON {
public:
    KV_MELEE_CONSTRUCTOR(BASEBALLBAT);
    bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) override;
};

// Knives strike with either of two motions, knuckles always with the first.
#define KV_MELEE_KNIFE(NAME)                                                                                  \
    class NAME : public KNIFEWEAPON {                                                                         \
    public:                                                                                                   \
        KV_MELEE_CONSTRUCTOR(NAME);                                                                           \
        bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) \
            override;                                                                                         \
    };

KV_MELEE_KNIFE(KNIFE)
KV_MELEE_KNIFE(COMBATKNIFE)
KV_MELEE_KNIFE(STILETTO)
KV_MELEE_KNIFE(DOUBLESWORD)
KV_MELEE_KNIFE(CLAW)
KV_MELEE_KNIFE(KNUCKLES)
KV_MELEE_KNIFE(BRASSKNUCKLES)
KV_MELEE_KNIFE(JUNKKNIFE)

#undef KV_MELEE_KNIFE

class ELECTROSHOCKER : public MELEEWEAPON {
public:
    static constexpr float SparkTime = 1.0f;

    KV_MELEE_CONSTRUCTOR(ELECTROSHOCKER);
    bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    float GetSparkTimer() const { return sparkTimer; }

private:
    float sparkTimer = 0.0f;
};

class LASERSWORD : public MELEEWEAPON {
public:
    KV_MELEE_CONSTRUCTOR(LASERSWORD);
    bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    const LASERBLADETEXTURES& Textures() const { return textures; }

private:
    LASERBLADETEXTURES textures;
};

class BIGLASERSWORD : public MELEEWEAPON {
public:
    static constexpr float SwingTime = 1.5f;

    KV_MELEE_CONSTRUCTOR(BIGLASERSWORD);
    bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    float GetSwingTimer() const { return swingTimer; }
    const LASERBLADETEXTURES& Textures() const { return textures; }

private:
    LASERBLADETEXTURES textures;
    float swingTimer = 0.0f;
};

#undef KV_MELEE_CONSTRUCTOR

// Custom kind 1, made from the 16-byte custom block {owner pointer, i32 weapon type id,
// i32 custom kind}; its view is left as the base made it.
class CUSTOMMELEEWEAPON : public MELEEWEAPON {
public:
    CUSTOMMELEEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};
