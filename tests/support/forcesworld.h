// A compiled world loaded by a world manager with effects on or off, and a world actor
// that records the forces and queries it is sent and answers the position and blocking
// queries as told. Header only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/shot/damageinfo.h"
#include "tests/support/bmpfile.h"
#include "tests/support/fileworld.h"
#include "tests/support/tempfolder.h"

namespace testsupport {

class ForcesActor : public BASEWORLDACTOR {
public:
    ForcesActor(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t mask, const kvVector3& at)
        : BASEWORLDACTOR(context) {
        SetId(id);
        SetTypeMask(mask);
        position = at;
    }
    void SetBox(const kvVector3& minimum, const kvVector3& maximum) {
        boxMin = minimum;
        boxMax = maximum;
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == DAMAGEMSG::Code && size == sizeof(DAMAGEMSG)) {
            forces.push_back(*static_cast<DAMAGEMSG*>(data));
            return forceAnswer;
        }
        if (code == 10 && answersPosition) {
            *static_cast<kvVector3*>(data) = position;
            return 1;
        }
        if (code == 22 && answersBlocking) {
            auto* query = static_cast<WORLDMGR::ModelMoveQuery*>(data);
            queries.push_back(*query);
            query->blocked = blocks ? 1 : 0;
            return 1;
        }
        return 0;
    }

    std::int32_t forceAnswer = 1;
    bool answersPosition = false;
    bool answersBlocking = false;
    bool blocks = false;
    std::vector<DAMAGEMSG> forces;
    std::vector<WORLDMGR::ModelMoveQuery> queries;
};

class ForcesWorld : public FileWorld {
public:
    // Throws when the source does not compile or the bytes do not load.
    ForcesWorld(const std::string& source, bool effects) {
        context.isClient = 1;
        context.effectsOn = effects ? 1 : 0;
        // With effects on the world loads its textures: the sources name gfx/test/w.bmp.
        std::filesystem::create_directories(logs.path() / "gfx" / "test");
        testfiles::WriteFile(logs / "gfx" / "test" / "w.bmp", testfiles::GreyBmp(64, 64, 128));
        Load("forces.bsp", Compile(source, "forces"));
    }

    // The actors of the table, in table order.
    std::vector<BASEWORLDACTOR*> Actors() const {
        std::vector<BASEWORLDACTOR*> actors;
        world->ForEachActor([&](BASEWORLDACTOR* a) { actors.push_back(a); });
        return actors;
    }
    // The last actor of the table that is not among those before, or null.
    BASEWORLDACTOR* NewSince(const std::vector<BASEWORLDACTOR*>& before) const {
        BASEWORLDACTOR* made = nullptr;
        world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (std::find(before.begin(), before.end(), a) == before.end()) made = a;
        });
        return made;
    }
    // The actor the world spawned from the record, or null when it spawned none.
    BASEWORLDACTOR* Spawn(std::uint32_t typeId, std::uint32_t owner, float time, const std::vector<std::byte>& record,
                          std::uint32_t flags) {
        const std::vector<BASEWORLDACTOR*> before = Actors();
        if (!world->SpawnWorldActor(typeId, owner, WORLDMGR::NewId, time, static_cast<std::int32_t>(record.size()),
                                    reinterpret_cast<const BYTE*>(record.data()), flags))
            return nullptr;
        return NewSince(before);
    }

    // A recording actor in the table and the grid; the world owns it.
    ForcesActor* Add(std::uint32_t id, const kvVector3& at, std::uint16_t mask = 0) {
        auto* actor = new ForcesActor(&context, id, mask, at);
        if (!world->AddActor(actor)) {
            delete actor;
            return nullptr;
        }
        world->GetWorldGrid()->LinkActor(actor->GetGridNode(), 0.0f, at);
        return actor;
    }
};

}  // namespace testsupport
