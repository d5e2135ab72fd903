// A test target standing in a real world: a world actor with an engine body, as the
// world's figures have, that keeps what each damage record it is handed carries. Shots,
// beams and rays find it through the engine world's collision. Header only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "tests/support/forcesworld.h"
#include "tests/support/testactors.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shot.h"

namespace testsupport {

// What a standing target keeps of each damage record it is handed.
struct StandingTargetHit {
    float factor;
    std::int32_t weaponId, damageId, energies;
    float energy;
    float damageFactor;
};

class StandingTargetActor : public ForcesActor {
public:
    using ForcesActor::ForcesActor;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == DAMAGEMSG::Code && size == sizeof(DAMAGEMSG) && data) {
            const auto* message = static_cast<const DAMAGEMSG*>(data);
            StandingTargetHit hit{message->factor, -1, -1, 0, 0.0f, -1.0f};
            if (const DAMAGEINFO* d = message->damage) {
                hit.weaponId = d->WeaponID;
                hit.damageId = d->DmgID;
                hit.energies = d->EnergyCount;
                hit.damageFactor = d->DmgFac;
                for (int i = 0; i < d->EnergyCount && i < DAMAGEINFO::MaxEntries; ++i)
                    hit.energy += d->Energies[static_cast<std::size_t>(i)].amount;
            }
            hits.push_back(hit);
        }
        return ForcesActor::ProcessMessage(code, size, data);
    }
    std::vector<StandingTargetHit> hits;
};

// The target 30 wide and 75 high with its feet at the point, in the world while it lives.
class StandingTarget {
public:
    StandingTarget(HOSTCONTEXT* context, WORLDMGR* world, std::uint32_t id, const kvVector3& feet)
        : world(world), actor(new StandingTargetActor(context, id, WATYPE_PLAYER, feet)) {
        actor->SetBox({-15, 0, -15}, {15, 75, 15});
        if (!world->AddActor(actor)) {
            delete actor;
            actor = nullptr;
            return;
        }
        body = TestActor_Create(definition.Def());
        if (!body) return;
        body->ExtBox = {{feet.X - 15, feet.Y, feet.Z - 15}, {feet.X + 15, feet.Y + 75, feet.Z + 15}};
        body->ExtBoxBone = -1;
        kvActor_SetUserData(body, actor);
        world->AddEngineActor(body, 8, SHOT::UserFlags);
        const kvVector3 centre{feet.X, feet.Y + 37.5f, feet.Z};
        EnterCriticalSection(&world->GetEngineWorld()->Lock);
        kvActor_UpdateCellMapPosition(body, &centre);
        LeaveCriticalSection(&world->GetEngineWorld()->Lock);
    }
    ~StandingTarget() {
        if (!body) return;
        world->RemoveEngineActor(body);
        kvActor_Destroy(&body);
    }
    StandingTarget(const StandingTarget&) = delete;
    StandingTarget& operator=(const StandingTarget&) = delete;

    WORLDMGR* world;
    StandingTargetActor* actor;  // the world's
    TestActorDef definition;
    kvActor* body = nullptr;
};

}  // namespace testsupport
