// The offline client's world change: a move within the current world, or the next world
// of ".\Worlds\worlds.ini" loaded behind the world-loading screen.
#include <cstring>
#include <mutex>
#include <memory>

#include "definitions/definitions.h"
#include "definitions/worlddefs.h"
#include "engine/World/kbsp.h"
#include "fx/worldgfx.h"
#include "fx/worldweathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldloader.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "kelvara/client.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint32_t client_world_TerminalWorld = 10201;

// The loading screen of the change under way; the engine's progress hook reaches it here.
WORLDLOADER* g_worldLoader = nullptr;

void client_world_Show(std::int32_t progress) {
    if (!g_worldLoader) return;
    g_worldLoader->SetState(progress);
    g_worldLoader->Update(nullptr);
}

void client_world_EngineProgress(unsigned int stage) { client_world_Show(static_cast<std::int32_t>(stage)); }

// Removes the hook and the loading screen however the change ends.
struct client_world_LoaderHold {
    ~client_world_LoaderHold() {
        kvWorld_SetLoadProgressCallback(nullptr);
        delete g_worldLoader;
        g_worldLoader = nullptr;
    }
};

// The player's actor while it is out of every world's table; deleted unless taken back.
struct client_world_Detached {
    BASEWORLDACTOR* actor = nullptr;
    ~client_world_Detached() { delete actor; }
    BASEWORLDACTOR* Release() {
        BASEWORLDACTOR* taken = actor;
        actor = nullptr;
        return taken;
    }
};

}  // namespace

WORLDLOADER* CLIENT::MakeWorldLoader() { return new WORLDLOADER(&context); }

bool CLIENT::ChangeOfflineWorld() {
    if (!changeArmed) return false;
    change.pending = false;
    change.committed = true;
    const auto finish = [this]() {
        change.committed = false;
        change.commandIdMatched = false;
        worldNotReady = false;
    };

    if (change.targetWorld == currentWorldId) {
        PlacePlayerInNewWorld();
        finish();
        return true;
    }

    // Looked up before anything is torn down, so that an unknown world leaves this one.
    std::int32_t target = change.targetWorld;
    char nextFile[WorldFileSize] = {};
    if (!FindWorldFile(".\\Worlds\\worlds.ini", &target, nextFile, sizeof nextFile, true)) {
        LogMessage("@WCLIENT : World %d is not in worlds.ini", static_cast<int>(change.targetWorld));
        finish();
        return false;
    }

    g_worldLoader = MakeWorldLoader();
    if (!g_worldLoader) throw EXCEPTION("...");
    client_world_LoaderHold hold;
    client_world_Show(0);
    kvWorld_SetLoadProgressCallback(&client_world_EngineProgress);

    CTRLACTOR* kept = player;
    if (kept) {
        kept->Receive(CtrlMessage::WorldGone, 0, nullptr);
        kept->RemoveFromWorld();
    }
    if (terminal) terminal->Receive(client_world_TerminalWorld, 0, nullptr);
    if (weather) weather->SaveWeatherState();
    // The player goes on into the next world: out of this one's table before it is deleted.
    client_world_Detached detached;
    if ((detached.actor = context.controlledActor) && GetWorld()) GetWorld()->RemoveActor(detached.actor);
    context.cameraSet = nullptr;  // the old world's
    SetWorld(nullptr);

    {
        std::lock_guard<std::mutex> hold(worldNameLock);
        std::memcpy(worldFileName, nextFile, sizeof worldFileName);
    }
    currentWorldId = change.targetWorld;
    if (kept) {
        std::int32_t* worldId = &currentWorldId;
        kept->Receive(CtrlMessage::WorldChange, sizeof worldId, &worldId);
    }
    if (context.console) context.console->Printf("Create new world %s", worldFileName);
    const Def::WorldInfo* row = FindWorldInfoDef(currentWorldId);
    std::unique_ptr<WORLDMGR> next;
    try {
        next = std::make_unique<WORLDMGR>(&context, worldFileName, g_worldLoader, 0,
                                          row ? row->DatPathOverride.c_str() : nullptr, row);
    } catch (const EXCEPTION&) {
        throw;
    } catch (...) {
        throw EXCEPTION("CLIENT : World load exception. World possibly corrupt!");
    }
    SetWorld(std::move(next));
    WORLDMGR* current = GetWorld();
    worldTime = 0;
    calendar.SetTimeOfDay(0);
    if (context.showRain) {
        BYTE on = 1;
        current->ControlFog(8, sizeof on, &on);
        rainSound = CreateSoundFx(&context, 5, 2, 0, nullptr, 0.0f, 1, 1.0f, 1.0f);
        if (rainSound && !current->AddWorldGfx(rainSound, false)) {
            delete rainSound;
            rainSound = nullptr;
        }
    }
    kvWorld* engineWorld = current->GetEngineWorld();
    if (terminal) terminal->Receive(client_world_TerminalWorld, sizeof engineWorld, &engineWorld);
    if (detached.actor) {
        BASEWORLDACTOR* actor = detached.actor;
        if (!current->AddActor(actor)) throw EXCEPTION("CTRLPlayer Init Failed\n");
        detached.Release();
        SetPlayer(actor);
        if (kept) player = kept;  // the interface in use stays
    }
    if (player) player->AddToWorld();
    PlacePlayerInNewWorld();
    if (player) player->Receive(CtrlMessage::NewEngineWorld, sizeof engineWorld, &engineWorld);
    if (weather) weather->RestoreWeatherState();
    client_world_Show(70);
    client_world_Show(75);
    client_world_Show(100);
    // The hold's end: the loading screen goes and the engine's hook with it.
    kvWorld_SetLoadProgressCallback(nullptr);
    delete g_worldLoader;
    g_worldLoader = nullptr;
    RenderFrame(GetTimeMs());
    ApplyStartTime();
    finish();
    return true;
}
