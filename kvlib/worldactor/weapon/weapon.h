// The weapon a player or NPC holds; tools and psi powers are weapons too. The weapon
// factory hands out this part of what it makes (QueryInterface kind 6).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "gamebase/component.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;

constexpr std::uint32_t WEAPONINTERFACE_WEAPON = 6;

// The weapon's messages from the controllers and the other players.
namespace WeaponMessage {
constexpr std::uint32_t First288 = 288;  // 288 to 291
constexpr std::uint32_t Last291 = 291;
constexpr std::uint32_t Aim = 1005;         // 32 bytes: f32 at 0, 20 and 24
constexpr std::int32_t AimSize = 32;
constexpr std::uint32_t Appearance = 1007;  // 1 byte: the first appearance flag byte
constexpr std::int32_t AppearanceSize = 1;
constexpr std::uint32_t Message1009 = 1009;
constexpr std::uint32_t Packet = 8001;      // 16 bytes: {u8 code, u16 size, pointer to data}
constexpr std::int32_t PacketSize = 16;
}  // namespace WeaponMessage

// What a shot is fired with.
struct WEAPONSHOT {
    float time = 0.0f;
    kvVector3 origin{0, 0, 0};
    kvVector3 angles{0, 0, 0};
    std::uint32_t target = 0;   // target id or shot word
    BYTE aim = 0;               // aim or shot byte
    float hitFraction = 0.0f;   // hit fraction or aim value
    float spread = 0.0f;
    std::uint32_t flags = 0;    // fire flags or mode 8
    std::uint32_t seed = 0;
};

class WEAPON {
public:
    // A weapon puts itself away this long after it began putting away.
    static constexpr float PutAwayTime = 0.5f;

    virtual ~WEAPON() = default;

    virtual void Show() {}  // the model in the hand
    virtual void Hide() {}
    virtual void BeginPutAway(float) {}
    virtual void BeginDraw(float) {}
    // The per-frame effects and step; false ends the caller's step.
    virtual bool Step(float, float, const kvVector3&, const kvVector3&, std::int32_t) { return true; }
    virtual void Shoot(const WEAPONSHOT&) {}
    virtual void AttachModel() {}
    virtual void DetachModel() {}
    // Nonzero when the message was taken.
    virtual std::int32_t ProcessMessage(std::uint32_t, std::int32_t, void*) { return 0; }

    // Set once the weapon is put away; it is then not drawn again.
    BYTE IsPutAway() const { return putAway.load(std::memory_order_relaxed); }
    void SetPutAway() { putAway.store(1, std::memory_order_relaxed); }

private:
    std::atomic<BYTE> putAway{0};
};

// The base of the weapon classes as they stand: each records its class name, what its
// constructor was given and every operation called on it, until the real class lands.
class RECORDEDWEAPON : public WEAPON, public COMPONENT {
public:
    // The constructor shapes: (context, owner, time, u16 weapon id) for weapons and items,
    // the same with a 32-bit weapon id for psi powers, (context, owner, time) for tools,
    // (context, 16-byte custom weapon record, time) for custom weapons.
    enum class Shape { Weapon, PsiPower, Tool, Custom };

    enum class Op { Show, Hide, BeginPutAway, BeginDraw, Step, Shoot, Attach, Detach, Message };
    // One operation as it came.
    struct Call {
        Op op;
        float time = 0.0f;  // put away, draw, step, shoot
        float dt = 0.0f;    // step
        kvVector3 eye{0, 0, 0};     // step; the shot's origin
        kvVector3 angles{0, 0, 0};  // step; the shot's angles
        std::int32_t extra = 0;     // step's last argument
        WEAPONSHOT shot{};
        std::uint32_t code = 0;       // message
        std::vector<std::byte> data;  // the message's bytes
        bool acted = true;            // false: a put-away weapon refused to be put away again
    };

    ~RECORDEDWEAPON() override;
    RECORDEDWEAPON(const RECORDEDWEAPON&) = delete;
    RECORDEDWEAPON& operator=(const RECORDEDWEAPON&) = delete;

    // 1: the component part; 6: the weapon.
    void* QueryInterface(std::uint32_t kind) override;

    void Show() override;
    void Hide() override;
    // Does nothing once the weapon is put away.
    void BeginPutAway(float time) override;
    void BeginDraw(float time) override;
    // Puts the weapon away PutAwayTime after it began putting away.
    bool Step(float time, float dt, const kvVector3& eye, const kvVector3& angles, std::int32_t extra) override;
    void Shoot(const WEAPONSHOT& shot) override;
    void AttachModel() override;
    void DetachModel() override;
    // 288-291 and 1009 at any size; 1005, 1007 and 8001 only at their sizes; others are
    // not taken and not recorded.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    const char* GetClassName() const { return className; }
    Shape GetShape() const { return shape; }
    HOSTCONTEXT* GetContext() const { return context; }
    void* GetOwner() const { return owner; }  // null for custom weapons: it is in the record
    float GetCreationTime() const { return creationTime; }
    std::int32_t GetWeaponId() const { return weaponId; }  // 0 for tools and custom weapons
    const std::vector<std::byte>& GetRecord() const { return record; }  // custom weapons only
    bool IsShown() const { return shown; }
    bool IsAttached() const { return attached; }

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
    HOSTCONTEXT* context;
    void* owner = nullptr;
    float creationTime;
    std::int32_t weaponId = 0;
    std::vector<std::byte> record;
    std::vector<Call> calls;
    bool shown = false;
    bool attached = false;
    bool puttingAway = false;
    float putAwayStart = 0.0f;

    static inline std::atomic<std::int64_t> made{0};
    static inline std::atomic<std::int64_t> destroyed{0};
};
