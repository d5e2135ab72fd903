// The shot world with a caster for psi powers: Weapons rows for every power id (their
// interval 1.25 s after the action modifiers, range 600 world units), the caster's actor
// in the world keeping every psi message its power sends it, the owner answering the
// weapon's questions, and the three roles a world can take. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psiweapon.h"

namespace testsupport {

constexpr std::uint16_t psiworld_Damage = 9;
constexpr float psiworld_Interval = 1.25f;  // (0 + 1.0) x 1 x 1.2 + 0.05
constexpr float psiworld_Range = 600.0f;    // 50 x 12
const kvVector3 psiworld_Caster{50, 0, 100};
const kvVector3 psiworld_Eye{50, 60, 100};

// A psi message as the owner actor was handed it.
struct PsiSent {
    BYTE kind = 0;
    std::vector<std::byte> data;
};

// The caster's body in the world: keeps the psi messages (8001) its power sends.
class PsiCasterActor : public shotworld_Target {
public:
    using shotworld_Target::shotworld_Target;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == PSIWEAPON::PsiMessageCode && size == static_cast<std::int32_t>(sizeof(PSIMESSAGEBLOCK)) && data) {
            PSIMESSAGEBLOCK block;
            std::memcpy(&block, data, sizeof block);
            PsiSent& kept = sent.emplace_back();
            kept.kind = block.kind;
            if (block.data) kept.data.assign(reinterpret_cast<const std::byte*>(block.data),
                                             reinterpret_cast<const std::byte*>(block.data) + block.size);
            return 1;
        }
        return shotworld_Target::ProcessMessage(code, size, data);
    }
    void MoveTo(const kvVector3& at) { position = at; }
    std::vector<BYTE> Kinds() const {
        std::vector<BYTE> kinds;
        for (const PsiSent& s : sent) kinds.push_back(s.kind);
        return kinds;
    }
    std::vector<PsiSent> sent;
};

// Weapons row of a psi power: type, the ammunition list and the other cells given.
inline testfiles::DefinitionRow psiworld_Row(int id, int type, const std::string& ammo = "-9",
                                            testfiles::DefinitionRow more = {}) {
    testfiles::DefinitionRow row{{"EntryId", std::to_string(id)}, {"Type", std::to_string(type)},
                                 {"FireEffect", ""},             {"DamageModifier", "1"},
                                 {"ShotCount", "1"},              {"ShotTime", "1"},
                                 {"ShotGap", "0"},                {"Range", "50"},
                                 {"PsiUse", "10"},                {"FxColorRed", "40"},
                                 {"FxColorGreen", "120"},         {"FxColorBlue", "250"},
                                 {"SoundId", "7"},                {"AmmoIds", "\"" + ammo + "\""}};
    for (auto& [key, value] : more) row[key] = value;
    return row;
}

// Every psi power's row, ids 100-156, type 9.
inline std::vector<testfiles::DefinitionRow> psiworld_Rows() {
    std::vector<testfiles::DefinitionRow> rows;
    for (int id = 100; id <= 156; ++id) rows.push_back(psiworld_Row(id, 9));
    return rows;
}

class PsiWorld : public ShotWorld {
protected:
    enum class Role { Server, Client, Offline };

    explicit PsiWorld(bool effects = false, std::vector<testfiles::DefinitionRow> weapons = psiworld_Rows())
        : ShotWorld(effects, Shots(), {{"Weapons.csv", std::move(weapons)}}) {
        world.world->Frame(1000);
        Body(caster, {35, 0, 85}, {65, 75, 115});
    }

    // An actor that can be moved, in the table and the grid (the caster is one).
    PsiCasterActor* AddCaster(std::uint32_t id = shotworld_Shooter, const kvVector3& at = psiworld_Caster) {
        auto* actor = new PsiCasterActor(&world.context, id, 0, at);
        actor->SetBox({-15, 0, -15}, {15, 75, 15});
        if (!world.world->AddActor(actor)) {
            ADD_FAILURE() << "caster not added";
            delete actor;
            return nullptr;
        }
        world.world->GetWorldGrid()->LinkActor(actor->GetGridNode(), 0.0f, at);
        return actor;
    }

    // The shot world's rows and the fixed rows of the five field shots (16-20).
    static std::vector<testfiles::DefinitionRow> Shots() {
        std::vector<testfiles::DefinitionRow> rows = DefaultRows();
        for (int id = 16; id <= 20; ++id)
            rows.push_back(ShotDefinitions::Row(id, {{"DamageId", "9"}, {"Radius", "300"}}));
        return rows;
    }

    void SetRole(Role role) {
        world.context.isServer = role == Role::Server ? 1 : 0;
        world.context.isClient = role == Role::Client ? 1 : 0;
    }

    // A power made as the weapon factory makes it, with the action modifiers sent and drawn.
    template <class POWER>
    std::unique_ptr<POWER> Make(std::int32_t weaponId) {
        auto power = std::make_unique<POWER>(&world.context, static_cast<void*>(&owner), 0.0f, weaponId);
        Draw(*power);
        return power;
    }
    void Draw(PSIWEAPON& power) {
        float mods[6] = {1, 1, 0, 1, 1, 1};
        EXPECT_EQ(power.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        power.Activate(0.0f);
        power.Update(0.6f, 0.6f, psiworld_Eye, {0, 0, 0});
        ASSERT_TRUE(power.IsReady());
    }
    // The mirror learns of a cast from the authority's confirmation.
    static void Tell(PSIWEAPON& power, BYTE kind, const std::vector<std::byte>& data) {
        PSIMESSAGEBLOCK block{kind, static_cast<std::uint16_t>(data.size()),
                              reinterpret_cast<const BYTE*>(data.data())};
        power.HandleMessage(PSIWEAPON::PsiMessageCode, sizeof block, &block);
    }
    template <std::size_t N>
    static void Tell(PSIWEAPON& power, BYTE kind, const std::array<std::byte, N>& data) {
        Tell(power, kind, std::vector<std::byte>(data.begin(), data.end()));
    }
    // Starts a cast in the role: the own trigger offline, a mirrored one on the server,
    // the server's confirmation on a client.
    void Trigger(PSIWEAPON& power, float time, std::uint32_t target, BYTE part = 0, kvVector3 angles = {0, 0, 0}) {
        if (world.context.isClient && !world.context.isServer) {
            power.Shoot(time, psiworld_Eye, angles, target, part, 1.0f, 0.0f, 1, 77);
            Tell(power, PsiMessage::Confirmed, WritePsiConfirmed(target));
        } else {
            power.Shoot(time, psiworld_Eye, angles, target, part, 1.0f, 0.0f,
                        world.context.isServer ? 8 : 1, 77);
        }
    }
    // Frames of dt from the time until the phase is reached (or the time limit); the time
    // it was reached, or -1.
    float RunUntil(PSIWEAPON& power, float* time, BYTE phase, float limit, float dt = 0.01f,
                   kvVector3 angles = {0, 0, 0}) {
        for (int i = 0; i < 10000 && *time < limit; ++i) {
            *time += dt;
            power.Update(*time, dt, psiworld_Eye, angles);
            if (power.GetPhase() == phase) return *time;
        }
        return -1.0f;
    }

    PsiCasterActor* caster = AddCaster();
    WeaponOwner owner{&world.context, shotworld_Shooter, caster};
};

}  // namespace testsupport
