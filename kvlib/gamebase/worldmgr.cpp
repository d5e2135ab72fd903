// Construction, shutdown, accessors and terrain of the world manager.
#include "gamebase/worldmgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/entity.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "fx/weathermgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/triggerlist.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldloader.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "host/vfile.h"
#include "procedurals/proceng.h"

namespace {

constexpr std::uint32_t worldmgr_RainTypeId = 65553;
// Category under which the rain effect is created; the interface number below is what
// QueryInterface takes to give its WORLDGFX.
constexpr std::uint32_t worldmgr_EffectCategory = 7;
constexpr std::uint32_t worldmgr_EffectInterface = 7;
// Terrain textures 100..102 of group 3 are the terrain's detail maps.
constexpr WORD worldmgr_TerrainTextureGroup = 3;
constexpr WORD worldmgr_TerrainTextures[3] = {100, 101, 102};

kvEngine* worldmgr_EngineOf(HOSTCONTEXT* context) {
    return context && context->engineManager ? context->engineManager->GetEngine() : nullptr;
}

// Formats the line, writes it to "Init.Log" and throws it.
[[noreturn]] __attribute__((format(printf, 1, 2))) void worldmgr_Fail(const char* format, ...) {
    // A message longer than 1023 characters is cut off, still with its terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteLogFile("Init.Log", text);
    // The finished text goes in as an argument, so a percent sign in a file name is not read as a
    // format.
    throw EXCEPTION("%s", text);
}

// An entity's typed data block; empty for an entity without a type.
std::span<const std::byte> worldmgr_EntityBytes(kvEntity* entity) {
    // DataLength is checked before the cast, since a negative length would become a huge size. The
    // span points into the entity and is valid only while the entity keeps its data.
    if (!entity || !entity->Type || !entity->Data || entity->Type->DataLength <= 0) return {};
    return {entity->Data.get(), static_cast<std::size_t>(entity->Type->DataLength)};
}

kvEntity* worldmgr_FirstEntity(kvWorld* world, const char* className) {
    // Null covers three cases alike: no world, no set of that class, and an empty set.
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, className) : nullptr;
    return set ? kvEntitySet_GetNextEntity(set, nullptr) : nullptr;
}

bool worldmgr_ReadU32(std::span<const std::byte> bytes, std::size_t offset, std::uint32_t* out) {
    // Written as a subtraction so that a large offset cannot wrap round, as offset + 4 could. With
    // 27 bytes, offset 24 leaves 3 and fails; out is then left untouched, which callers use to
    // keep their defaults.
    if (offset > bytes.size() || bytes.size() - offset < 4) return false;
    *out = static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return true;
}

bool worldmgr_ReadF32(std::span<const std::byte> bytes, std::size_t offset, float* out) {
    std::uint32_t bits = 0;
    if (!worldmgr_ReadU32(bytes, offset, &bits)) return false;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

// The "Compass" entity's north angle (float at byte 16) and its result byte (byte 24);
// false when the world has no such entity with an angle.
bool worldmgr_CompassEntity(kvWorld* world, float* angle, bool* result) {
    const std::span<const std::byte> bytes = worldmgr_EntityBytes(worldmgr_FirstEntity(world, "Compass"));
    // Twenty bytes are enough for the angle. A block that ends before byte 24 still succeeds, with
    // a result of false.
    if (!worldmgr_ReadF32(bytes, 16, angle)) return false;
    *result = bytes.size() > 24 && bytes[24] != std::byte{0};
    return true;
}

std::string worldmgr_DatPath(const char* worldFile) {
    const std::size_t length = std::strlen(worldFile);
    // The match is case-sensitive and needs something before the ending: "a.bsp" gives "a.dat",
    // while other names give an empty string and so no description.
    if (length <= 3 || std::strcmp(worldFile + length - 3, "bsp") != 0) return {};
    return std::string(worldFile, length - 3) + "dat";
}

void worldmgr_CloseFile(kvVFile*& file) {
    kvVFile_Close(file);
    // Clearing the caller's pointer lets later tests on it tell an open file from a closed one.
    file = nullptr;
}

}  // namespace

bool FXCREATIONSYSTEM::Add(const char* entityClass, std::uint32_t typeId, std::int32_t recordSize) {
    // A full table drops the new entry and says so only through the result.
    if (count >= MaxEntries) return false;
    entries[count++] = Entry{typeId, entityClass, recordSize};
    return true;
}

// Goes through the entries in the order they were added, and through each class's entities in the
// order of the engine's set. The caller owns the returned objects.
std::vector<void*> FXCREATIONSYSTEM::CreateObjects(HOSTCONTEXT* context, kvWorld* world) const {
    std::vector<void*> made;
    if (!world) return made;
    for (int i = 0; i < count; ++i) {
        kvEntitySet* set = kvWorld_GetEntitySet(world, entries[i].entityClass);
        if (!set) continue;
        for (kvEntity* entity = kvEntitySet_GetNextEntity(set, nullptr); entity;
             entity = kvEntitySet_GetNextEntity(set, entity)) {
            // The creators read a whole record from the entity's data: a level whose type
            // declares fewer bytes would have them read past its end.
            const std::span<const std::byte> bytes = worldmgr_EntityBytes(entity);
            if (bytes.size() < static_cast<std::size_t>(entries[i].recordSize)) {
                LogMessage("@WWORLDMGR : %s entity has %zu bytes of data, %d needed; skipped", entries[i].entityClass,
                           bytes.size(), entries[i].recordSize);
                continue;
            }
            COMPONENT* object = CreateComponent(GetComponentFactory(), context, category, entries[i].typeId, 0,
                                                entries[i].recordSize, bytes.data(), 0.0f);
            // Null is normal here: the world actions among the effect ids do their work during
            // creation and return no object. The pointers are stored as COMPONENT*, so callers
            // must cast the void* back to exactly that type before anything else.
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
        // The destructor does not run for an object whose constructor throws, so the half-built
        // manager is taken down here. Release must therefore cope with a Build that stopped at any
        // step.
        Release();
        throw;
    }
}

WORLDMGR::~WORLDMGR() { Release(); }

void WORLDMGR::Progress(WORLDLOADER* loader, int percent) {
    if (!loader) return;
    loader->SetState(percent);
    // The loader is run once for each step, since Build does not return to the main loop in
    // between.
    loader->Update(nullptr);
}

void WORLDMGR::Build(const char* worldFile, WORLDLOADER* loader, std::uint32_t options, const char* descriptionFile,
                     const Def::WorldInfo* info) {
    if (!context) worldmgr_Fail(" EXCEPTION [WorldMgr]: GameStruct is not valid!\n");
    // Set before anything is created: parts built below are given only the context and reach this
    // manager through it, as the world actions of the effect factory do. Release takes it out
    // again.
    context->worldManager = this;
    // Kept as a copy so that Release undoes what was built, even if the context's setting has
    // changed by then.
    effectsOn = context->effectsOn;
    data.debugLevel = 1;
    WriteLogFile("Init.Log", ". . . world loaded.\n");

    if (worldFile) {
        // Decides in Release how the engine world is given up, so it is set before the first step
        // that can fail.
        data.loadedFromFile = true;
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, worldFile, nullptr, VFileOpen::ReadOnly);
        if (!file) worldmgr_Fail(" EXCEPTION [WorldMgr]: Worldfile openening failed: %s!\n", worldFile);
        engineWorld = kvWorld_WorldCreate(file, effectsOn);
        // Closed before the result is tested, so that success and failure both close it.
        kvVFile_Close(file);
        if (!engineWorld) worldmgr_Fail(" EXCEPTION [WorldMgr]: World creation failed: %s!\n", worldFile);
        if (kvEngine* engine = worldmgr_EngineOf(context)) kvEngine_AddWorld(engine, engineWorld);
        worldName = worldFile;
        const std::size_t dot = worldName.rfind('.');
        // Drops an ending of up to three characters: in "a.bsp" the dot is at 1 and 1 + 4 reaches
        // the length 5, leaving "a". A dot further from the end, as in "v1.2/level", is kept.
        // InitTerrain builds its file name from the result.
        if (dot != std::string::npos && dot + 4 >= worldName.size()) worldName.resize(dot);
        WriteLogFile("Init.Log", "WorldManager: Getting start position.\n");
        if (kvEntitySet* starts = kvWorld_GetEntitySet(engineWorld, "DeathMatchStart")) {
            for (kvEntity* e = kvEntitySet_GetNextEntity(starts, nullptr); e; e = kvEntitySet_GetNextEntity(starts, e)) {
                const std::span<const std::byte> bytes = worldmgr_EntityBytes(e);
                // Coordinates the data block is too short for stay 0, because a failed read leaves
                // its target alone.
                kvVector3 p{0, 0, 0};
                worldmgr_ReadF32(bytes, 0, &p.X);
                worldmgr_ReadF32(bytes, 4, &p.Y);
                worldmgr_ReadF32(bytes, 8, &p.Z);
                startPositions.push_back(p);
            }
        }
        // A world from a file thus has at least start position 0, at the origin when the level
        // gives none.
        if (startPositions.empty()) startPositions.push_back(kvVector3{0, 0, 0});
    } else {
        try {
            engineWorld = context->engineManager ? context->engineManager->LoadWorld(nullptr, effectsOn) : nullptr;
        } catch (const EXCEPTION&) {
            // Turned into a null world so that this failure takes the same logged exit as a null
            // result.
            engineWorld = nullptr;
        }
        // There is no file name to report: the empty world has none.
        if (!engineWorld) worldmgr_Fail(" EXCEPTION [WorldMgr]: World loading failed: %s!\n", "");
    }

    try {
        // 32000 units give 33 by 33 cells, with the grid's origin at -16000 on each axis.
        grid = std::make_unique<WORLDGRID>(context, kvVector3{0, 0, 0}, 32000.0f, 32000.0f, 32000.0f);
    } catch (...) {
        worldmgr_Fail(" EXCEPTION [WorldMgr]: WorldGrid creation failed!\n");
    }
    Progress(loader, 55);

    if (effectsOn) {
        fog = std::make_unique<FOGCONTROLLER>(context, engineWorld);
        contentSound = std::make_unique<AMBIENTCONTENTSOUND>(context, engineWorld);
    }
    // Each slot starts with its own index, so looking up contents without an override gives their
    // own number back.
    for (int i = 0; i < 32; ++i) contentSoundOverride[i] = i;

    WriteLogFile("Init.Log", "Creating FX-System for worlds . . .\n");
    // Each entry ties an entity class to a type id and a record size. The size serves twice:
    // entities with less data are skipped, and it is passed to the factory, which refuses a size
    // the id does not take. Both must change together. The entries are filled in even with effects
    // off, but only BuildEffects creates from them.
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
    // Unlike the effects, these actors are created whether effects are on or off.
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

    if (effectsOn) BuildEffects();

    actors = std::make_unique<HASHLIST>(ActorBuckets);
    triggers = std::make_unique<TRIGGERLIST>(context);
    // Every object must end up either in the actor list or deleted, as CreateObjects hands over
    // ownership.
    for (void* made : phfxCreation.CreateObjects(context, engineWorld)) {
        auto* component = static_cast<COMPONENT*>(made);
        auto* actor = static_cast<BASEWORLDACTOR*>(component->QueryInterface(WAINTERFACE_ACTOR));
        if (!actor) {
            delete component;
            continue;
        }
        // The number takes 21 bits, shifted up by ten to leave the low bits for WorldOwner: number
        // 5 contributes 5 * 1024 = 5120. The mask keeps it within bits 10 to 30, so it does not
        // reach the sign bit.
        actor->SetId(((NextActorNumber(false) & 0x1FFFFF) << 10) | WorldOwner);
        // An actor the list refuses still belongs to this loop.
        if (!AddActor(actor)) delete actor;
    }

    WriteLogFile("Init.Log", " . . . FX-Systems created.\n");
    Progress(loader, 65);
    CreateGroundPathGraph();

    if (!(options & OptionNoDescription) && worldFile) {
        // An empty name or one starting with a space counts as not given; the .dat file beside the
        // world file is then used, if the world's name ends in "bsp".
        if (descriptionFile && descriptionFile[0] != '\0' && descriptionFile[0] != ' ') {
            LoadWorldDesc(descriptionFile);
        } else {
            const std::string datPath = worldmgr_DatPath(worldFile);
            if (!datPath.empty()) LoadWorldDesc(datPath.c_str());
        }
    }
    // Only a world without a file gets this graph here; OptionNoDescription turns off both this
    // and the description.
    if (!(options & OptionNoDescription) && !worldFile) CreateAirPathGraph();

    Progress(loader, 70);
    if (effectsOn && context->engineManager) {
        // The file is optional: if it cannot be opened, the world simply goes without these
        // procedurals.
        if (kvVFile* procs = kvVFile_Open(context->engineManager->GetFileSystem(), ".\\worlds\\Procs.prc",
                                          VFileOpen::ReadOnly)) {
            procedurals = ProcEng_Create(procs, engineWorld);
            kvVFile_Close(procs);
        }
    }

    if (ConfigManagerImpl* config = GetConfigManager()) {
        const ConfigImpl* setting = config->Find("game.misc.show-env-map");
        // A missing setting counts as off.
        const bool show = setting && *setting->GetValueBool();
        kvWorld_SetEnvironmentMapMode(engineWorld, show ? 1 : 0, 3);
    }

    // Weather exists only when BuildEffects made it, so this is skipped with effects off and in
    // worlds marked as having none.
    if (data.weather) {
        float north = 0.0f;
        if (HasTerrain()) {
            // Terrain has a fixed north, and a Compass entity is then ignored. GetCompassNorth
            // follows the same rule, so the two must be changed together.
            north = 90.0f;
        } else {
            bool result = false;
            if (!worldmgr_CompassEntity(engineWorld, &north, &result)) north = 0.0f;
        }
        data.weather->SetCompassAzimuth(north);
    }

    if (effectsOn && info) {
        skyModelId = static_cast<std::uint16_t>(info->SkyActorIndex);
        skyGroup = static_cast<std::uint16_t>(info->SkyActorSection);
        ACTORRSCMGR* models = context->actorManager;
        // Both numbers must be non-zero: a 0 in either one means no sky actor.
        if (skyModelId && skyGroup && models && models->HasEntry(skyModelId, skyGroup)) {
            // GetRef takes a reference that is held for as long as the sky actor is in use. If the
            // actor cannot be made, it is given back at once; otherwise Release gives it back,
            // using the two numbers stored above.
            if (auto* def = static_cast<kvActor_Def*>(models->GetRef(skyModelId, skyGroup))) {
                skyActor = kvActor_Create(def);
                if (skyActor) {
                    kvWorld_SetSkyActor(engineWorld, skyActor, &info->SkyStartRotation);
                } else {
                    models->ReleaseRef(skyModelId, skyGroup);
                }
            }
        }
    }

    WriteLogFile("Init.Log", " . . . Initialization of WorldManager completed!\n");
}

void WORLDMGR::BuildEffects() {
    WriteLogFile("Init.Log", "Creating other FX-Systems . . .\n");
    // The resource managers learn of the world before the first effect is created, so that effects
    // can load against it. Release sets them back to null after the systems made here are gone.
    if (context->textureManager) context->textureManager->SetWorld(engineWorld);
    if (context->actorManager) context->actorManager->SetWorld(engineWorld);
    if (context->soundManager) context->soundManager->SetWorld(engineWorld);
    particles = std::make_unique<PARTICLESYS>(context);
    polyEffects = std::make_unique<POLYFXSYS>(context);

    // Takes over the component: it either goes into worldEffects or is deleted, so callers must
    // not use their own pointer afterwards. The result is null when it has no effect interface.
    auto append = [this](COMPONENT* component) {
        auto* effect = static_cast<WORLDGFX*>(component->QueryInterface(worldmgr_EffectInterface));
        if (!effect) {
            delete component;
            return static_cast<WORLDGFX*>(nullptr);
        }
        worldEffects.Append(new LIST(effect));
        return effect;
    };
    for (void* made : gfxCreation.CreateObjects(context, engineWorld)) append(static_cast<COMPONENT*>(made));
    // Rain is made for every world with effects, without an entity or a record, hence the size of
    // 0 and the null data.
    if (COMPONENT* rain = CreateComponent(GetComponentFactory(), context, worldmgr_EffectCategory,
                                          worldmgr_RainTypeId, 0, 0, nullptr, 0.0f)) {
        // The stored time is divided by 1000 for the effect's clock: 2500 becomes 2.5.
        if (WORLDGFX* effect = append(rain)) effect->SetTime(static_cast<float>(lastEffectsTime) / 1000.0f);
    }

    // A weather type of -1 is a world without weather: a plain sky, full light, fixed fog.
    std::uint32_t weatherType = 0;
    // Four bytes of 0xFFFFFFFF at byte 12 read as -1. A world with no such entity, or with fewer
    // than 16 bytes of data, fails the first test and so gets weather.
    const bool noWeather =
        worldmgr_ReadU32(worldmgr_EntityBytes(worldmgr_FirstEntity(engineWorld, "WeatherTypeID")), 12, &weatherType) &&
        static_cast<std::int32_t>(weatherType) == -1;
    if (noWeather) {
        kvWorld_SkyLayer sky{};
        for (float& tint : sky.Tint) tint = 255.0f;
        kvWorld_SetSkyLayer(engineWorld, 0, &sky);
        for (int style = 0; style < 2; ++style) {
            // SetLightStyle ignores a character it already holds. Going through 'a' first makes
            // sure the 'z' reaches the engine, whatever was stored before.
            SetLightStyle(style, 'a');
            SetLightStyle(style, 'z');
        }
        const kvVector3 fogColour{150.0f, 150.0f, 170.0f};
        kvWorld_SetFog(engineWorld, 1, &fogColour, 100.0f, 5000.0f);
        BYTE managed = 0;  // no weather: the fog controller sets the fog in every zone
        if (fog) fog->Control(8, 1, &managed);
        const kvVector3 off{0.0f, 0.0f, 0.0f};
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // A zero direction with black light, so no directional light adds to the fixed styles.
        kvWorld_SetDirectionalLight(engineWorld, &off, black);
    } else {
        data.weather = std::make_unique<WEATHERMGR>(context);
        BYTE managed = 1;
        // The opposite of the branch above: 1 tells the fog controller that weather is there.
        if (fog) fog->Control(8, 1, &managed);
    }
}

// Takes the world down from the parts that use it to the engine world itself. It serves the
// destructor and a failed Build alike, so it has to accept members that were never filled.
void WORLDMGR::Release() {
    if (!context) return;
    WriteLogFile("Init.Log", "WorldManager: Shutting down . . .\n");
    WriteLogFile("Init.Log", " -> Terrain\n");
    // Done while the terrain still exists, because without one the call returns before closing
    // anything.
    ReleaseTerrainFiles();

    if (effectsOn) {
        if (skyActor) {
            WriteLogFile("Init.Log", " -> SkyActor\n");
            // The engine world holds the actor: taking it out releases it.
            if (engineWorld) kvWorld_SetSkyActor(engineWorld, nullptr, nullptr);
            skyActor = nullptr;
            // The reference goes back only after the actor built on that definition has left the
            // world.
            if (context->actorManager) context->actorManager->ReleaseRef(skyModelId, skyGroup);
        }
        // The content sound gives back its sounds before the resource managers unload them.
        contentSound.reset();
        fog.reset();
        WriteLogFile("Init.Log", " -> ParticleSystem\n");
        particles.reset();
        WriteLogFile("Init.Log", " -> PolyFXSystem\n");
        polyEffects.reset();
        WriteLogFile("Init.Log", " -> ChangeWorld (NULL) for resources\n");
        if (context->textureManager) context->textureManager->SetWorld(nullptr);
        if (context->actorManager) context->actorManager->SetWorld(nullptr);
        if (context->soundManager) context->soundManager->SetWorld(nullptr);
        // The flag is set by InitTerrain once it has taken the textures, so each GetRef there is
        // matched by one ReleaseRef here.
        if (terrainTexturesHeld && context->textureManager)
            for (WORD texture : worldmgr_TerrainTextures)
                context->textureManager->ReleaseRef(texture, worldmgr_TerrainTextureGroup);
    }

    ProcEng_Destroy(&procedurals);
    WriteLogFile("Init.Log", " -> Players (DelPlayerList)\n");
    removals.clear();
    triggers.reset();
    WriteLogFile("Init.Log", " -> Players (PlayerList)\n");
    if (actors) {
        for (HASHNODE* node = actors->First(); node;) {
            // Taken first, because the node is not to be read once Unlist has taken the actor out.
            HASHNODE* next = actors->Next(node);
            auto* actor = static_cast<BASEWORLDACTOR*>(node->data);
            Unlist(node->key, actor);
            if (context->cameraActor == actor) context->cameraActor = nullptr;  // the view must not follow it
            delete actor;
            node = next;
        }
        actors.reset();
        actorKeys.Clear();
    }

    WriteLogFile("Init.Log", " -> WorldGFX\n");
    DeleteWorldGfx();
    WriteLogFile("Init.Log", " -> GFXCreationSystem and PHFXCreationSystem\n");
    // Assigning a fresh object empties the table while keeping its category.
    gfxCreation = FXCREATIONSYSTEM(gfxCreation.GetCategory());
    phfxCreation = FXCREATIONSYSTEM(phfxCreation.GetCategory());
    DeletePathGraphs();
    startPositions.clear();

    WriteLogFile("Init.Log", " -> Subworlds\n");
    while (LIST* node = subWorlds.next) delete static_cast<AWORLD*>(node);  // unlinks itself, frees its world
    if (terrain) {
        kvTerrain_Destroy(terrain);
        terrain = nullptr;
    }
    // The actors are deleted by now, so no grid node of theirs is still filed in a cell.
    grid.reset();
    spawnPoints.reset();
    WriteLogFile("Init.Log", " -> WorldBSP\n");

    // Goes before the engine world, which the weather was built to work on.
    data.weather.reset();
    CAMERASET::Free(&cameraSet);
    if (engineWorld) {
        // A world from a file was created and added to the engine by Build, so it is removed and
        // freed here. The empty world came from the engine manager and goes back through it.
        if (data.loadedFromFile) {
            if (kvEngine* engine = worldmgr_EngineOf(context)) kvEngine_RemoveWorld(engine, engineWorld);
            kvWorld_Free(engineWorld);
        } else if (context->engineManager) {
            context->engineManager->RemoveWorld(engineWorld);
        }
        engineWorld = nullptr;
    }
    worldName.clear();
    // Cleared only if it still names this object, so that another manager registered since then
    // keeps its place.
    if (context->worldManager == this) context->worldManager = nullptr;
    WriteLogFile("Init.Log", "Shutdown complete!\n");
    context = nullptr;  // released: a second call does nothing
}

// The pointer leads into the vector, so it is good only until the positions change or Release
// clears them.
const kvVector3* WORLDMGR::GetStartPos(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) >= startPositions.size()) return nullptr;
    return &startPositions[static_cast<std::size_t>(n)];
}

namespace {

// Group -1 is kept as group 32; below -1 there is no group.
int worldmgr_SpawnGroup(int group) { return group == -1 ? 32 : group; }

}  // namespace

// Null for a group or number that has no entry. The pointer leads into the group's vector, so a
// later AddSpawnPoint that grows the group can leave it dangling.
const kvVector3* WORLDMGR::GetSpawnPoint(int n, int group) const {
    if (group < -1 || n < 0 || !spawnPoints) return nullptr;
    const auto g = static_cast<std::size_t>(worldmgr_SpawnGroup(group));
    if (g >= spawnPoints->groups.size() || static_cast<std::size_t>(n) >= spawnPoints->groups[g].size()) return nullptr;
    return &spawnPoints->groups[g][static_cast<std::size_t>(n)];
}

// Counts up to the highest number added, including the gaps that AddSpawnPoint fills.
int WORLDMGR::GetSpawnPointCount(int group) const {
    if (group < -1 || !spawnPoints) return 0;
    const auto g = static_cast<std::size_t>(worldmgr_SpawnGroup(group));
    return g < spawnPoints->groups.size() ? static_cast<int>(spawnPoints->groups[g].size()) : 0;
}

void WORLDMGR::AddSpawnPoint(const kvVector3& position, int n, int group) {
    if (group < -1 || n < 0) return;
    if (!spawnPoints) spawnPoints = std::make_unique<SPAWNPOINTLIST>();
    const auto g = static_cast<std::size_t>(worldmgr_SpawnGroup(group));
    if (spawnPoints->groups.size() <= g) spawnPoints->groups.resize(g + 1);
    std::vector<kvVector3>& points = spawnPoints->groups[g];
    // Points may arrive in any order. Adding number 3 to an empty group makes four entries, with 0
    // to 2 at the origin until they are set; adding a number again replaces its position.
    if (points.size() <= static_cast<std::size_t>(n)) points.resize(static_cast<std::size_t>(n) + 1, kvVector3{0, 0, 0});
    points[static_cast<std::size_t>(n)] = position;
}

// With terrain the answer is 90 and true; without terrain or a usable Compass entity it is 0 and
// true. Only the entity's own byte can make it false. The angle pointer may be null when just the
// result is wanted.
bool WORLDMGR::GetCompassNorth(float* angle) const {
    float north = 0.0f;
    bool result = true;
    if (HasTerrain()) {
        north = 90.0f;
    } else if (!worldmgr_CompassEntity(engineWorld, &north, &result)) {
        north = 0.0f;
        result = true;
    }
    if (angle) *angle = north;
    return result;
}

// Effects-off worlds have neither controller.
bool WORLDMGR::ControlFog(std::int32_t message, std::int32_t size, void* block) {
    return fog && fog->Control(message, size, block);
}

bool WORLDMGR::ControlAmbientSound(std::int32_t message, std::int32_t size, void* block) {
    return contentSound && contentSound->Control(message, size, block);
}

std::int32_t WORLDMGR::GetContentSoundOverride(std::uint32_t contents) const {
    // Bits 22 to 25 of the contents select the slot: 0x00C00000 shifted down by 22 gives slot 3.
    // The setter uses the same bits, so contents that differ only elsewhere share one override.
    return contentSoundOverride[(contents >> 22) & 15];
}

void WORLDMGR::SetContentSoundOverride(std::uint32_t contents, std::int32_t value) {
    contentSoundOverride[(contents >> 22) & 15] = value;
}

void WORLDMGR::SetLightStyle(int style, char character) {
    if (style >= 0 && style < 8) {
        // Only styles 0 to 7 are remembered, and for them a repeated character costs no engine
        // call. Other numbers are passed on every time.
        if (lightStyles[style] == character) return;
        lightStyles[style] = character;
    }
    // The engine takes a string, so the single character gets a terminator and becomes a pattern
    // of one step.
    const char pattern[2] = {character, '\0'};
    if (engineWorld) kvWorld_SetLightStyle(engineWorld, style, pattern);
    if (!HasTerrain()) return;
    // In a terrain world the attached worlds are lit by their own engine worlds, so each must be
    // given the style too; one without an engine world is passed over.
    for (LIST* node = subWorlds.next; node; node = node->next)
        if (kvWorld* attached = static_cast<AWORLD*>(node)->GetEngineWorld())
            kvWorld_SetLightStyle(attached, style, pattern);
}

bool WORLDMGR::AddEngineActor(kvActor* actor, std::uint32_t flags, std::uint32_t userFlags) {
    return engineWorld && kvWorld_AddActor(engineWorld, actor, flags, userFlags) != 0;
}

bool WORLDMGR::RemoveEngineActor(kvActor* actor) {
    return engineWorld && kvWorld_RemoveActor(engineWorld, actor) != 0;
}

// On true the manager owns the world, and Release deletes it. On false, for a null world or a
// manager without terrain, it stays with the caller.
bool WORLDMGR::AddSubWorld(AWORLD* world) {
    if (!HasTerrain() || !world) return false;
    subWorlds.Append(world);
    // The terrain keeps the description: it lives as long as the attached world.
    const std::span<std::byte, AWORLD::DescriptionSize> description = world->GetDescription();
    kvTerrain_Command(terrain, 9, static_cast<std::int32_t>(description.size()), description.data());
    return true;
}

bool WORLDMGR::InitTerrain() {
    // A second call changes nothing and answers false.
    if (terrain) return false;
    terrainFlag = 1;
    terrain = kvTerrain_Create(worldmgr_EngineOf(context), engineWorld, effectsOn);
    // From here on a failure leaves by exception. A terrain already created stays in the member
    // and is destroyed by Release.
    if (!terrain) throw EXCEPTION("WORLDMGR : Terrain creation failed");
    // The terrain is given null for its archive before the files are closed, so it does not go on
    // reading from a closed one.
    kvTerrain_Command(terrain, 39, 0, nullptr);
    // The archive is opened on top of the disk file, so it is closed first, here and in
    // ReleaseTerrainFiles.
    worldmgr_CloseFile(terrainArchive);
    worldmgr_CloseFile(terrainFile);
    // worldName has already lost its ending, so a world loaded from "a.bsp" looks for "a.tfl"
    // beside it.
    const std::string zone = worldName + ".tfl";
    terrainFile = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, zone.c_str(), nullptr, VFileOpen::ReadOnly);
    if (terrainFile)
        terrainArchive = kvVFile_OpenNewSystem(terrainFile, VFileKind::Container, nullptr, nullptr,
                                               VFileOpen::ReadOnly | VFileOpen::Directory);
    // Covers both a disk file that did not open and one that could not be read as a container.
    if (!terrainArchive) {
        worldmgr_CloseFile(terrainFile);
        throw EXCEPTION("WORLDMGR : Terrain %s.tfl open failed", worldName.c_str());
    }
    kvTerrain_Command(terrain, 39, 0, terrainArchive);
    kvTerrain_Command(terrain, 1, 0, terrainArchive);
    kvTerrain_Command(terrain, 3, 0, terrainArchive);
    if (effectsOn && context->textureManager) {
        for (WORD texture : worldmgr_TerrainTextures)
            kvTerrain_Command(terrain, 11, 0, context->textureManager->GetRef(texture, worldmgr_TerrainTextureGroup));
        // Tells Release that there are texture references to give back; without effects or a
        // texture manager none are taken.
        terrainTexturesHeld = true;
    }
    return true;
}

// Closes only the files. The terrain itself stays, and ReopenTerrainFiles can give it an archive
// again.
void WORLDMGR::ReleaseTerrainFiles() {
    if (!HasTerrain()) return;
    kvTerrain_Command(terrain, 39, 0, nullptr);
    worldmgr_CloseFile(terrainArchive);
    worldmgr_CloseFile(terrainFile);
}

bool WORLDMGR::ReopenTerrainFiles(const char* path, unsigned openFlags) {
    // With no terrain there is nothing to reopen, and that counts as success.
    if (!HasTerrain()) return true;
    ReleaseTerrainFiles();
    // The old files are closed by now, so a null path amounts to closing them and reports false.
    if (!path) return false;
    terrainFile = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path, nullptr, openFlags);
    if (!terrainFile) return false;
    terrainArchive =
        kvVFile_OpenNewSystem(terrainFile, VFileKind::Container, nullptr, nullptr, openFlags | VFileOpen::Directory);
    if (!terrainArchive) {
        // After a failure neither file is open and the terrain is left without an archive, so the
        // caller may simply try again with another path.
        worldmgr_CloseFile(terrainFile);
        return false;
    }
    // Handed over only once both files are open, so the terrain does not see a half-opened pair.
    kvTerrain_Command(terrain, 39, 0, terrainArchive);
    return true;
}
