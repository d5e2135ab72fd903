// The weapon a player or NPC holds; tools and psi powers are weapons too. The weapon
// factory hands out this part of what it makes (QueryInterface kind 6).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gamebase/component.h"

struct HOSTCONTEXT;

constexpr std::uint32_t WEAPONINTERFACE_WEAPON = 6;

class WEAPON {
public:
    virtual ~WEAPON() = default;
};

// The base of the weapon classes as they stand: each records its class name and what
// its constructor was given, until the real class lands.
class RECORDEDWEAPON : public WEAPON, public COMPONENT {
public:
    // The constructor shapes: (context, owner, time, u16 weapon id) for weapons and items,
    // the same with a 32-bit weapon id for psi powers, (context, owner, time) for tools,
    // (context, 16-byte custom weapon record, time) for custom weapons.
    enum class Shape { Weapon, PsiPower, Tool, Custom };

    RECORDEDWEAPON(const RECORDEDWEAPON&) = delete;
    RECORDEDWEAPON& operator=(const RECORDEDWEAPON&) = delete;

    // 1: the component part; 6: the weapon.
    void* QueryInterface(std::uint32_t kind) override;

    const char* GetClassName() const { return className; }
    Shape GetShape() const { return shape; }
    HOSTCONTEXT* GetContext() const { return context; }
    void* GetOwner() const { return owner; }  // null for custom weapons: it is in the record
    float GetCreationTime() const { return creationTime; }
    std::int32_t GetWeaponId() const { return weaponId; }  // 0 for tools and custom weapons
    const std::vector<std::byte>& GetRecord() const { return record; }  // custom weapons only

protected:
    RECORDEDWEAPON(const char* className, Shape shape, HOSTCONTEXT* context, void* owner, float creationTime,
                   std::int32_t weaponId);
    RECORDEDWEAPON(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                   float creationTime);

private:
    const char* className;
    Shape shape;
    HOSTCONTEXT* context;
    void* owner = nullptr;
    float creationTime;
    std::int32_t weaponId = 0;
    std::vector<std::byte> record;
};
