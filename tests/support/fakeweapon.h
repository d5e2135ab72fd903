// A weapon that does nothing on its own: every operation of the weapon interface is
// empty, so a test or fuzz target overrides only what it checks. It counts its updates
// and keeps the trigger pulls it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worldactor/weapon/weapon.h"

namespace testsupport {

class FakeWeapon : public WEAPON {
public:
    bool EnterThirdPerson(bool) override { return true; }
    bool EnterFirstPerson() override { return true; }
    void Deactivate(float) override {}
    void Activate(float) override {}
    void UpdateGfx(float, float, const kvVector3&, const kvVector3&) override {}
    bool Update(float, float, const kvVector3&, const kvVector3&) override {
        ++steps;
        return true;
    }
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override {
        shots.push_back(WEAPONSHOT{time, origin, direction, target, flag, aimQuality, spread, mode, seed});
        return true;
    }
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t, std::int32_t, void*) override { return 0; }
    void SetLog(std::shared_ptr<OBJECTLOG>) override {}

    std::vector<WEAPONSHOT> shots;
    int steps = 0;
};

}  // namespace testsupport
