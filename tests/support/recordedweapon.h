// A weapon for tests of what holds and drives weapons: a real SINGLEOBJECTWEAPON (it
// draws, holsters and answers the base's messages) that also records its class name,
// what its constructor was given and every operation called on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/weapon/weapon.h"

class RECORDEDWEAPON : public SINGLEOBJECTWEAPON {
public:
    // The constructor shapes: (context, owner, time, u16 weapon id) for weapons and items,
    // the same with a 32-bit weapon id for psi powers, (context, owner, time) for tools,
    // (context, 16-byte custom weapon record, time) for custom weapons.
    enum class Shape { Weapon, PsiPower, Tool, Custom };

    enum class Op { EnterThirdPerson, EnterFirstPerson, Deactivate, Activate, UpdateGfx, Update, Shoot, Message };
    // One operation as it came.
    struct Call {
        Op op;
        float time = 0.0f;          // deactivate, activate, the updates, shoot
        float dt = 0.0f;            // the updates
        kvVector3 eye{0, 0, 0};     // the updates; the shot's origin
        kvVector3 angles{0, 0, 0};  // the updates; the shot's direction
        WEAPONSHOT shot{};
        bool accepted = false;        // shoot
        bool delayed = false;         // enter third person
        std::uint32_t code = 0;       // message
        std::vector<std::byte> data;  // the message's bytes
    };

    ~RECORDEDWEAPON() override;

    bool EnterThirdPerson(bool delayed) override;
    bool EnterFirstPerson() override;
    void Deactivate(float time) override;
    void Activate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    // Every message reaches the base; what the base handles is recorded and taken, and so
    // are 288-291 and 1009 at any size and 1005, 1007 and 8001 at their sizes.
    std::int32_t HandleMessage(std::uint32_t code, std::int32_t size, void* data) override;

    const char* GetClassName() const { return className; }
    Shape GetShape() const { return shape; }
    void* GetOwner() const { return recordedOwner; }  // null for custom weapons: it is in the record
    float GetCreationTime() const { return creationTime; }
    std::int32_t GetWeaponId() const { return recordedId; }  // as given; 0 for tools and custom weapons
    const std::vector<std::byte>& GetRecord() const { return record; }  // custom weapons only
    bool IsShown() const { return IsThirdPerson(); }

    // The calls so far; only the thread that drives the weapon reads them.
    const std::vector<Call>& GetCalls() const { return calls; }
    std::size_t Count(Op op) const;
    const Call* Last(Op op) const;  // null when there was none

    // How many recorded weapons were destroyed in the process, and how many live now.
    static std::int64_t Destroyed() { return destroyed.load(); }
    static std::int64_t Alive() { return made.load() - destroyed.load(); }

protected:
    RECORDEDWEAPON(const char* className, Shape shape, HOSTCONTEXT* context, void* owner, float creationTime,
                   std::int32_t weaponId);
    RECORDEDWEAPON(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                   float creationTime);

private:
    Call& Add(Op op, float time = 0.0f);

    const char* className;
    Shape shape;
    void* recordedOwner = nullptr;
    float creationTime;
    std::int32_t recordedId = 0;
    std::vector<std::byte> record;
    std::vector<Call> calls;
    bool constructed = false;  // the base's own calls while it is built are not recorded

    static inline std::atomic<std::int64_t> made{0};
    static inline std::atomic<std::int64_t> destroyed{0};
};

struct CREATORRECORD;

// A weapon factory for tests that watch the holder rather than the weapon: every fixed
// class and every indirection makes a RECORDEDWEAPON named "RECORDING" (class type id
// NoClassTypeId makes nothing), and a custom record of kind RecordedCustomKind one named
// "RECORDINGCUSTOM" (other kinds make nothing). Each making is announced as the real
// factory does.
namespace recordingweapons {
constexpr std::int32_t NoClassTypeId = 32099;
constexpr std::int32_t RecordedCustomKind = 8;
CREATORRECORD* MakeCreator();
}  // namespace recordingweapons
