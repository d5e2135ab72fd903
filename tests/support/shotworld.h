// A compiled world loaded by a world manager with the world-actor factory and a Shots
// table, for shots spawned through the world from their records: recording targets with
// engine bodies, and the spawn that answers the shot the world made. The world: a floor
// with its top at y 0 over x, z -512..1024, a wall 200 high over x -40..140, z 200..216,
// water 40 deep over x 300..500, z -200..0, and model 1, a platform 8 high over
// x 200..400, z 200..400. Header only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/testactors.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

namespace testsupport {

// The world effects made while a shot world lives, by class and with their arguments, in
// order; the world owns them.
inline std::vector<RECORDEDWORLDGFX*>& shotworld_Effects() {
    static std::vector<RECORDEDWORLDGFX*> effects;
    return effects;
}

// The effects made so far of the class, in order.
inline std::vector<const RECORDEDWORLDGFX*> shotworld_Made(const char* className) {
    std::vector<const RECORDEDWORLDGFX*> out;
    for (const RECORDEDWORLDGFX* effect : shotworld_Effects())
        if (std::string(effect->GetClassName()) == className) out.push_back(effect);
    return out;
}

inline COMPONENT* shotworld_CreateEffect(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                         std::uint32_t id, std::int32_t size, const std::byte* data,
                                         float creationTime) {
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (auto* recorded = dynamic_cast<RECORDEDWORLDGFX*>(made)) shotworld_Effects().push_back(recorded);
    return made;
}

inline CREATORRECORD* shotworld_MakeEffectCreator() {
    return new CREATORRECORD{shotworld_CreateEffect, ListWorldGfxTypeIds};
}

inline const char* shotworld_Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "model 1 300 0 300\n"
           "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
           "brush 0 solid -40 0 200 140 200 216 w w w w w w\n"
           "brush 0 water 300 0 -200 500 40 0 w w w w w w\n"
           "brush 1 solid 200 0 200 400 8 400 w w w w w w\n";
}

constexpr std::uint32_t shotworld_Shooter = 5;
constexpr std::uint16_t shotworld_Weapon = 32001;
constexpr std::uint16_t shotworld_Damage = 9;

// A recording actor that also keeps a copy of each damage record it is handed and of
// each impact it is told about, and the code of every message it is sent.
class shotworld_Target : public testsupport::ForcesActor {
public:
    using ForcesActor::ForcesActor;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        codes.push_back(code);
        if (code == 3 && size == sizeof(DAMAGEMSG)) {
            const auto* force = static_cast<const DAMAGEMSG*>(data);
            if (force->damage) damages.push_back(*static_cast<const DAMAGEINFO*>(force->damage));
        }
        if (code == SHOT::MsgActsFor && size == 8 && actsFor) {
            std::uint16_t query = 0;
            std::memcpy(&query, data, sizeof query);
            if (query == SHOT::QueryActsFor) {
                std::memcpy(static_cast<BYTE*>(data) + 4, &*actsFor, sizeof *actsFor);
                return 1;
            }
        }
        return ForcesActor::ProcessMessage(code, size, data);
    }
    bool OnTouch(float time, BASEWORLDACTOR* other, void* collision) override {
        touches.push_back({time, other, *static_cast<const kvCollisionInfo*>(collision)});
        return true;
    }

    struct Touch {
        float time;
        BASEWORLDACTOR* shot;
        kvCollisionInfo collision;
    };
    std::vector<DAMAGEINFO> damages;
    std::vector<Touch> touches;
    std::vector<std::uint32_t> codes;
    std::optional<std::int32_t> actsFor;
};

// An engine actor of the world whose box is lo..hi in world space, belonging to owner;
// the caller removes it from the world and destroys it before the world goes.
inline kvActor* shotworld_Body(ForcesWorld& world, TestActorDef& definition, BASEWORLDACTOR* owner,
                               const kvVector3& lo, const kvVector3& hi) {
    kvActor* body = TestActor_Create(definition.Def());
    EXPECT_NE(body, nullptr);
    if (!body) return nullptr;
    body->ExtBox = {lo, hi};
    body->ExtBoxBone = -1;
    kvActor_SetUserData(body, owner);
    EXPECT_TRUE(world.world->AddEngineActor(body, 8, SHOT::UserFlags));
    const kvVector3 centre{(lo.X + hi.X) / 2, (lo.Y + hi.Y) / 2, (lo.Z + hi.Z) / 2};
    kvWorld* engine = world.engineWorld();
    EnterCriticalSection(&engine->Lock);
    kvActor_UpdateCellMapPosition(body, &centre);
    LeaveCriticalSection(&engine->Lock);
    return body;
}

class ShotWorld : public ::testing::Test {
protected:
    explicit ShotWorld(bool effects = false, std::vector<testfiles::DefinitionRow> rows = DefaultRows(),
                       const std::vector<ShotDefinitions::Table>& more = {})
        : definitions(rows, more), world(shotworld_Source(), effects) {
        shotworld_Effects().clear();
    }
    ~ShotWorld() override {
        shotworld_Effects().clear();
        for (kvActor* body : bodies) {
            world.world->RemoveEngineActor(body);
            kvActor_Destroy(&body);
        }
    }

    // Row 0 the bullet (direct damage), 40 an area shot, 41 an inert area shot.
    static std::vector<testfiles::DefinitionRow> DefaultRows() {
        return {ShotDefinitions::Row(0, {{"DamageId", "1"}, {"Mass", "10"}, {"Speed", "6000"}, {"HitFlags", "16"}}),
                ShotDefinitions::Row(40, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"HitFlags", "1"}}),
                ShotDefinitions::Row(41, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"HitFlags", "3"}})};
    }

    shotworld_Target* Add(std::uint32_t id, const kvVector3& at) {
        auto* actor = new shotworld_Target(&world.context, id, 0, at);
        actor->SetBox({-15, 0, -15}, {15, 75, 15});
        if (!world.world->AddActor(actor)) {
            delete actor;
            ADD_FAILURE() << "actor " << id << " not added";
            return nullptr;
        }
        world.world->GetWorldGrid()->LinkActor(actor->GetGridNode(), 0.0f, at);
        return actor;
    }
    // An engine actor of the world whose box is lo..hi in world space, belonging to owner.
    kvActor* Body(BASEWORLDACTOR* owner, const kvVector3& lo, const kvVector3& hi) {
        kvActor* body = shotworld_Body(world, definition, owner, lo, hi);
        if (body) bodies.push_back(body);
        return body;
    }
    // A target standing at x, z with a body 30 wide and 75 high.
    shotworld_Target* Standing(std::uint32_t id, float x, float z, float y = 0.0f, float height = 75.0f) {
        shotworld_Target* actor = Add(id, {x, y, z});
        if (actor) Body(actor, {x - 15, y, z - 15}, {x + 15, y + height, z + 15});
        return actor;
    }

    static std::vector<std::byte> Bullet(const kvVector3& start, const kvVector3& direction, float factor = 1.5f,
                                         std::uint16_t damageId = shotworld_Damage,
                                         std::int32_t target = SHOTBULLETRECORD::NoTarget) {
        SHOTBULLETRECORD record;
        record.targetId = target;
        record.start = start;
        record.direction = direction;
        record.factor = factor;
        record.range = 2000.0f;
        record.damageId = damageId;
        record.weaponId = shotworld_Weapon;
        return WriteShotRecord(record, false);
    }
    // The shot the world made from the record, or null.
    SHOT* Spawn(std::uint32_t typeId, const std::vector<std::byte>& record, std::uint32_t owner = shotworld_Shooter,
                float time = 1.0f) {
        std::vector<BASEWORLDACTOR*> before;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) { before.push_back(a); });
        if (!world.world->SpawnWorldActor(typeId, owner, WORLDMGR::NewId, time, static_cast<std::int32_t>(record.size()),
                                          reinterpret_cast<const BYTE*>(record.data()), 2))
            return nullptr;
        SHOT* made = nullptr;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (std::find(before.begin(), before.end(), a) == before.end()) made = dynamic_cast<SHOT*>(a);
        });
        return made;
    }

    static inline const CREATORMAKER makers[] = {MakeWorldActorCreator, shotworld_MakeEffectCreator};
    testsupport::ScopedRegistry registry{makers};
    ShotDefinitions definitions;
    testsupport::ForcesWorld world;
    TestActorDef definition;
    std::vector<kvActor*> bodies;
};

}  // namespace testsupport
