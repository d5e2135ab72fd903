// Construction, shutdown, accessors and terrain of the world manager.
#include "gamebase/worldmgr.h"

#include <cstring>

#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "fx/weathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgrid.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "host/vfile.h"

namespace {

kvEngine* EngineOf(HOSTCONTEXT* context) {
    return context && context->engineManager ? context->engineManager->GetEngine() : nullptr;
}

// Logs the line to "Init.Log" and throws it.
[[noreturn]] void Fail(const char* text) {
    WriteLogFile("Init.Log", text);
    throw EXCEPTION("%s", text);
}

}  // namespace

bool FXCREATIONSYSTEM::Add(const char* entityClass, std::uint32_t typeId, std::int32_t recordSize) {
    if (count >= MaxEntries) return false;
    entries[count++] = Entry{typeId, entityClass, recordSize};
    return true;
}

std::vector<void*> FXCREATIONSYSTEM::CreateObjects(HOSTCONTEXT* context, kvWorld* world) const {
    std::vector<void*> made;
    if (!world) return made;
    for (int i = 0; i < count; ++i) {
        kvEntitySet* set = kvWorld_GetEntitySet(world, entries[i].entityClass);
        if (!set) continue;
        for (kvEntity* entity = kvEntitySet_GetNextEntity(set, nullptr); entity;
             entity = kvEntitySet_GetNextEntity(set, entity)) {
            COMPONENT* object = CreateComponent(GetComponentFactory(), context, category, entries[i].typeId, 0,
                                                entries[i].recordSize,
                                                static_cast<const std::byte*>(kvEntity_GetUserData(entity)), 0.0f);
            if (object) made.push_back(object);
        }
    }
    return made;
}

WORLDMGR::WORLDMGR(HOSTCONTEXT* context, const char* worldFile, WORLDLOADER* loader, std::uint32_t options,
                   const char* descriptionFile, const Def::WorldInfo* info)
    : context(context) {
    try {
        Build(worldFile, loader, options, descriptionFile, info);
    } catch (...) {
        Release();
        throw;
    }
}

WORLDMGR::~WORLDMGR() { Release(); }

void WORLDMGR::Progress(WORLDLOADER*, int) {}

void WORLDMGR::Build(const char* worldFile, WORLDLOADER* loader, std::uint32_t, const char*,
                     const Def::WorldInfo*) {
    if (!context) Fail(" EXCEPTION [WorldMgr]: GameStruct is not valid!\n");
    context->worldManager = this;
    effectsOn = context->effectsOn;
    data.debugLevel = 1;
    WriteLogFile("Init.Log", ". . . world loaded.\n");

    if (worldFile) {
        data.loadedFromFile = true;
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, worldFile, nullptr, VFileOpen::ReadOnly);
        if (!file) {
            WriteLogFile("Init.Log", (std::string(" EXCEPTION [WorldMgr]: Worldfile openening failed: ") + worldFile +
                                      "!\n").c_str());
            throw EXCEPTION(" EXCEPTION [WorldMgr]: Worldfile openening failed: %s!\n", worldFile);
        }
        engineWorld = kvWorld_WorldCreate(file, effectsOn);
        kvVFile_Close(file);
        if (!engineWorld) {
            WriteLogFile("Init.Log",
                         (std::string(" EXCEPTION [WorldMgr]: World creation failed: ") + worldFile + "!\n").c_str());
            throw EXCEPTION(" EXCEPTION [WorldMgr]: World creation failed: %s!\n", worldFile);
        }
        if (kvEngine* engine = EngineOf(context)) kvEngine_AddWorld(engine, engineWorld);
        worldName = worldFile;
        std::size_t dot = worldName.rfind('.');
        if (dot != std::string::npos && dot + 4 >= worldName.size()) worldName.resize(dot);
        WriteLogFile("Init.Log", "WorldManager: Getting start position.\n");
        if (kvEntitySet* starts = kvWorld_GetEntitySet(engineWorld, "DeathMatchStart")) {
            for (kvEntity* e = kvEntitySet_GetNextEntity(starts, nullptr); e; e = kvEntitySet_GetNextEntity(starts, e)) {
                kvVector3 p{0, 0, 0};
                if (const void* block = kvEntity_GetUserData(e)) std::memcpy(&p, block, sizeof p);
                startPositions.push_back(p);
            }
        }
        if (startPositions.empty()) startPositions.push_back(kvVector3{0, 0, 0});
    } else {
        try {
            engineWorld = context->engineManager ? context->engineManager->LoadWorld(nullptr, effectsOn) : nullptr;
        } catch (const EXCEPTION&) {
            engineWorld = nullptr;
        }
        if (!engineWorld) Fail(" EXCEPTION [WorldMgr]: World loading failed: !\n");
    }

    try {
        grid = std::make_unique<WORLDGRID>(context, kvVector3{0, 0, 0}, 32000.0f, 32000.0f, 32000.0f);
    } catch (...) {
        Fail(" EXCEPTION [WorldMgr]: WorldGrid creation failed!\n");
    }
    Progress(loader, 55);
    for (int i = 0; i < 32; ++i) contentSoundOverride[i] = i;

    WriteLogFile("Init.Log", "Creating FX-System for worlds . . .\n");
    gfxCreation.Add("Corona", 65536, 80);
    gfxCreation.Add("NModelController", 65537, 24);
    gfxCreation.Add("ElectricBolt", 65538, 96);
    gfxCreation.Add("DynamicLight", 65539, 96);
    gfxCreation.Add("ModelController", 65540, 16);
    gfxCreation.Add("AmbientSound", 65541, 88);
    gfxCreation.Add("StaticSound", 65542, 40);
    gfxCreation.Add("SteamFX", 65543, 80);
    gfxCreation.Add("DistanceFog", 65544, 40);
    gfxCreation.Add("Decal", 65545, 60);
    gfxCreation.Add("KVDecal", 65581, 92);
    gfxCreation.Add("GliderSystem", 65546, 16);
    gfxCreation.Add("MiscCharSystem", 65547, 16);
    gfxCreation.Add("Sparkles", 65548, 56);
    gfxCreation.Add("LiquidDrop", 65549, 56);
    gfxCreation.Add("AmbientContentSound", 65550, 24);
    gfxCreation.Add("Spectator", 65551, 28);
    gfxCreation.Add("ContentSoundOverride", 65552, 16);
    gfxCreation.Add("AnimatedTexture", 65566, 32);
    gfxCreation.Add("NewAmbientContentSound", 65570, 40);
    gfxCreation.Add("AntiGravParticle", 65574, 20);
    gfxCreation.Add("NewAntiGravParticle", 65582, 60);
    WriteLogFile("Init.Log", "Creating FX-System for actors . . .\n");
    phfxCreation.Add("Door", 4, 24);
    phfxCreation.Add("MovingPlat", 5, 24);
    phfxCreation.Add("PhysicsObject", 6, 64);
    phfxCreation.Add("PhysicsJoint", 7, 64);
    phfxCreation.Add("StaticActor", 25, 36);
    phfxCreation.Add("Item", 26, 24);
    phfxCreation.Add("NDoor", 27, 40);
    phfxCreation.Add("NMovingPlat", 28, 40);
    phfxCreation.Add("Terminal", 29, 40);
    phfxCreation.Add("TestTerrain", 65565, 12);
    phfxCreation.Add("SubwayTrain", 39, 24);
    phfxCreation.Add("TutorialItem", 37, 20);
    Progress(loader, 60);

    actors = std::make_unique<HASHLIST>(ActorBuckets);
    WriteLogFile("Init.Log", " . . . FX-Systems created.\n");
    Progress(loader, 65);
    Progress(loader, 70);
    WriteLogFile("Init.Log", " . . . Initialization of WorldManager completed!\n");
}

void WORLDMGR::Release() {
    if (!context) return;
    WriteLogFile("Init.Log", "WorldManager: Shutting down . . .\n");
    WriteLogFile("Init.Log", " -> Players (DelPlayerList)\n");
    removals.clear();
    WriteLogFile("Init.Log", " -> Players (PlayerList)\n");
    if (actors) {
        for (HASHNODE* node = actors->First(); node;) {
            HASHNODE* next = actors->Next(node);
            auto* actor = static_cast<BASEWORLDACTOR*>(node->data);
            actors->Remove(node->key, actor, [](void* wanted, void* data) { return wanted == data; });
            delete actor;
            node = next;
        }
        actors.reset();
    }
    grid.reset();
    WriteLogFile("Init.Log", " -> WorldBSP\n");
    data.weather.reset();
    if (engineWorld) {
        if (data.loadedFromFile) {
            if (kvEngine* engine = EngineOf(context)) kvEngine_RemoveWorld(engine, engineWorld);
            kvWorld_Free(engineWorld);
        } else if (context->engineManager) {
            context->engineManager->RemoveWorld(engineWorld);
        }
        engineWorld = nullptr;
    }
    if (context->worldManager == this) context->worldManager = nullptr;
    WriteLogFile("Init.Log", "Shutdown complete!\n");
}
