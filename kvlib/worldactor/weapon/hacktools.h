// The tools that work on the actor the player aims at: the hack tool starts a hack on a
// hackable object and the hacking game with its answer; the implant tool lets the user
// work on another player's implants and the repair tool repairs a vehicle, both by
// handing a tool action to the owner's character system. Made with (context, owner,
// creation time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/weapon/useitems.h"

class BASEWORLDACTOR;

// The block a tool hands the character system (owner message 108, sub-id 177): kind 1
// the implant request (16 bytes), kind 6 the repair (24 bytes; no target: refused).
struct TOOLACTION {
    static constexpr BYTE Implant = 1;
    static constexpr BYTE Repair = 6;
    static constexpr std::size_t ImplantSize = 16;
    static constexpr std::size_t RepairSize = 24;

    BYTE kind = 0;
    BASEWORLDACTOR* target = nullptr;
    float amount = 0.0f;  // repair only
    float wear = 0.0f;    // repair only
};
std::vector<std::byte> WriteToolAction(const TOOLACTION& action);
// False for a kind other than 1 and 6, or fewer bytes than its size; an amount or wear
// that is no number reads as 0.
bool ReadToolAction(std::span<const std::byte> bytes, TOOLACTION* out);

// The hack tool's answer payload (kind 7): f32 value, i32 target id, u8 difficulty.
struct HACKANSWER {
    static constexpr std::size_t Size = 9;
    float value = 0.0f;
    std::int32_t targetId = 0;
    BYTE difficulty = 0;
};
std::vector<std::byte> WriteHackAnswer(const HACKANSWER& answer);
bool ReadHackAnswer(std::span<const std::byte> bytes, HACKANSWER* out);  // exactly 9 bytes

// The five values of host message 10203 that start the hacking game.
struct HACKGAMESTART {
    static constexpr std::uint32_t Code = 10203;
    float attack = 0.0f;
    float value = 0.0f;
    float attackAgain = 0.0f;
    float skill = 0.0f;  // the skill less 128
    std::int32_t targetId = 0;
};
static_assert(sizeof(HACKGAMESTART) == 20);

class HACKTOOL : public STREAMUSEITEM {
public:
    static constexpr std::uint16_t TypeId = 32062;
    static constexpr float Extension = 8.0f;
    static constexpr float MirroredGap = 3.0f;
    static constexpr float Reach = 300.0f;
    static constexpr std::int32_t BaseLevel = 30;
    static constexpr std::int32_t MasterLevel = 150;
    static constexpr std::int32_t LevelText = 409;
    // Tool-message kinds.
    static constexpr BYTE KindEnded = 5;
    static constexpr BYTE KindStop = 6;
    static constexpr BYTE KindAnswer = 7;
    static constexpr BYTE KindRelayEnd = 8;

    HACKTOOL(HOSTCONTEXT* context, void* owner, float creationTime);

    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Use(float, float, const kvTransform&, std::uint32_t) override {}
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    float GetLastAttemptTime() const { return lastAttemptTime; }
    bool GetSuccess() const { return success != 0; }
    std::int32_t GetTarget() const { return shotTarget; }

    // The hacking game's attack value for the skill factor's whole skill s and the
    // difficulty d: min(128, d - 128 + (d - s)^4 when s < d), the power taken in 64 bits.
    static std::int32_t Attack(std::int32_t skill, std::int32_t difficulty);

private:
    void OnToolMessage(BYTE kind, std::span<const std::byte> payload);

    float lastAttemptTime = 0.0f;
    BYTE success = 0;
};

class IMPLANTTOOL : public USEITEM {
public:
    static constexpr std::uint16_t TypeId = 32063;
    static constexpr float Gap = 2.0f;
    static constexpr float Reach = 200.0f;
    static constexpr std::uint16_t NeededType = 0x04 | 0x40;  // a human under control

    IMPLANTTOOL(HOSTCONTEXT* context, void* owner, float creationTime);

    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;
};

class REPAIRTOOL : public USEITEM {
public:
    static constexpr std::uint16_t TypeId = 32059;
    static constexpr float Gap = 3.0f;
    static constexpr float Reach = 400.0f;
    static constexpr std::int32_t RepairSkill = 15;

    REPAIRTOOL(HOSTCONTEXT* context, void* owner, float creationTime);

    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

private:
    std::int32_t RepairValue() const;  // the owner's sub-skill 15, 0 unanswered
};

// What the tools ask and tell with their owner's message 108 and the actor messages;
// shared by the tools of this folder.
namespace toolmsg {

constexpr std::uint32_t CharSystem = 108;
constexpr std::uint32_t AimTarget = 171;
constexpr std::uint32_t HackState = 182;
constexpr std::uint32_t ShowText = 33;
constexpr std::uint32_t Hackable = 149;
constexpr std::int32_t HackableSize = 24;
constexpr std::uint32_t HackEnded = 37;
constexpr std::uint32_t Vehicle = 215;
constexpr std::int32_t VehicleSize = 156;
constexpr std::size_t VehicleLevelAt = 144;
constexpr std::uint32_t Condition = 48;
constexpr std::int32_t ConditionSize = 8;

// The owner's current aim target; false when the owner did not answer.
bool AimTargetOf(PLAYER* owner, std::int32_t* target);
// Sub-id 13: the effective value of a sub-skill; 0 unanswered.
std::int32_t SubSkill(PLAYER* owner, std::int32_t index);
// Sub-id 138: the skill factor of an action; 0 unanswered.
float SkillFactor(PLAYER* owner, std::uint16_t action);
// Sub-id 177: a tool action for the character system.
void SendToolAction(PLAYER* owner, const TOOLACTION& action);
// Sub-id 148: an item into the inventory, through the owner actor.
std::int32_t GiveItem(BASEWORLDACTOR* ownerActor, void* item);
float Distance(const kvVector3& a, const kvVector3& b);

}  // namespace toolmsg
