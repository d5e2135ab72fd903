// A small client screen for the tests: the base client with a world made from a file,
// the stand-in player made through the component factory, a frame that runs the process
// and the render step, and the client's inner state opened up for reading and setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "kelvara/baseclient.h"

namespace testclient {

// The host's five object factories, for a testsupport::ScopedRegistry.
inline constexpr CREATORMAKER AllMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                              MakeInterfaceCreator, MakeWorldGfxCreator};

class TESTCLIENT : public BASECLIENT {
public:
    explicit TESTCLIENT(HOSTCONTEXT* host) : BASECLIENT(host) {}

    int Notify(BYTE event, void*, int) override {
        events.push_back(event);
        return 0;
    }

    // Throws EXCEPTION as the world manager does.
    void LoadWorld(const char* file, std::int32_t worldId) {
        SetWorld(std::make_unique<WORLDMGR>(&context, file));
        currentWorldId = worldId;
    }
    void DropWorld() { SetWorld(nullptr); }
    // The stand-in player of type 20 from the component factory, in the world's table and
    // driving the view; null when it was not made.
    // Kind 20, the offline player, needs a world with a place to start; kind 22 does not.
    BASEWORLDACTOR* MakePlayer(std::uint32_t id = 1, std::uint32_t kind = 20) {
        std::vector<std::byte> record(kind == 22 ? 40 : 43);
        COMPONENT* made = CreateComponent(GetComponentFactory(), &context, 3, kind, id,
                                          static_cast<std::int32_t>(record.size()), record.data(), 0.0f);
        auto* actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
        if (!actor || !GetWorld() || !GetWorld()->AddActor(actor)) {
            delete made;
            return nullptr;
        }
        SetPlayer(actor);
        return actor;
    }
    void Ready() { initialised = true; }
    void Frame(std::uint32_t now) {
        ProcessFrame(now);
        RenderFrame(now);
    }

    // Opened up.
    using BASECLIENT::change;
    using BASECLIENT::characterInfoReceived;
    using BASECLIENT::context;
    using BASECLIENT::drift;
    using BASECLIENT::netBuffer;
    using BASECLIENT::processedTotal;
    using BASECLIENT::renderedTotal;
    using BASECLIENT::SetPlayer;
    using BASECLIENT::worldNotReady;
    using BASECLIENT::worldTime;
    using BASECLIENT::currentWorldId;
    using BASECLIENT::terminal;
    using BASECLIENT::lastZoneKind;

    std::vector<BYTE> events;
};

}  // namespace testclient
