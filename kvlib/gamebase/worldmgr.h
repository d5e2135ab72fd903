// One loaded world: the engine world (from a BSP file or the engine manager's world
// list), the optional terrain, the world grid, the actor table, the creation registries
// that turn world entities into effects and actors, the per-world effect systems,
// start positions and spawn points. A client screen makes one per world and drives it
// each frame: network messages, Frame, then SyncVisuals, PreRender and UpdateEffects.
// Everything runs on the main thread under the client's world lock.
//
// The class is split by seam over worldmgr.cpp (construction, shutdown, accessors,
// terrain), worldmgr_actors.cpp (actor table and ids), worldmgr_frame.cpp (frame, time,
// effects, pre-render), worldmgr_messages.cpp (ProcessMessage) and worldmgr_net.cpp
// (network messages and updates).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/hashlist.h"
#include "base/list.h"
#include "base/object.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/actorkeyindex.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
struct NETMESSAGE;
struct kvWorld;
struct kvTerrain;
struct kvVFile;
struct kvActor;
struct ProcEng;
class WORLDGRID;
class WORLDLOADER;
class BASEWORLDACTOR;
class DAMAGEINFO;
class WEATHERMGR;
class PARTICLESYS;
class POLYFXSYS;
class WORLDGFX;
class AWORLD;
class FOGCONTROLLER;        // fogcontroller.h
class AMBIENTCONTENTSOUND;  // ambientcontentsound.h
class PATHGRAPH;  // worldmgr_paths.cpp
class PATHLIST;
class PATHROUTE;
class TRIGGERLIST;  // worldmgr_forces.cpp
class CAMERASET;
struct kvMotion;
struct kvWorld_Model;
struct kvBitmap;

namespace Def {
struct WorldInfo;
}

// The record of the actor save and load codes 23, 24, 98 and 99: the stream (a FILE* for
// 23 and 24, a std::iostream* for 98 and 99), the chunk kind and the byte count.
struct WAINFOSTREAM {
    void* stream;
    std::uint32_t kind;
    std::uint32_t byteCount;
};

// Entity classes the world turns into objects of one factory category.
class FXCREATIONSYSTEM {
public:
    static constexpr int MaxEntries = 30;
    struct Entry {
        std::uint32_t typeId;
        const char* entityClass;  // not owned
        std::int32_t recordSize;
    };

    explicit FXCREATIONSYSTEM(std::uint32_t category) : category(category) {}
    // False once the registry holds MaxEntries rows.
    bool Add(const char* entityClass, std::uint32_t typeId, std::int32_t recordSize);
    // For every row, every entity of its class in the world: CreateComponent(category,
    // type id, record size, the entity's data, time 0); the non-null results in order.
    std::vector<void*> CreateObjects(HOSTCONTEXT* context, kvWorld* world) const;

    std::uint32_t GetCategory() const { return category; }
    std::uint16_t GetCount() const { return count; }
    const Entry& GetEntry(int index) const { return entries[index]; }

private:
    std::uint32_t category;
    Entry entries[MaxEntries]{};
    std::uint16_t count = 0;
};

// Spawn groups of positions; group -1 is kept as group 32.
struct SPAWNPOINTLIST {
    std::vector<std::vector<kvVector3>> groups;
};

// What the world keeps beside the engine world.
struct WORLDDATA {
    std::unique_ptr<WEATHERMGR> weather;  // may be absent
    std::int32_t debugLevel = 1;          // message 6100
    bool loadedFromFile = false;          // the engine world is ours to free
};

class WORLDMGR : public ERRORCLASS {
public:
    // Option bit 0: read no description file.
    static constexpr std::uint32_t OptionNoDescription = 1;
    static constexpr int ActorBuckets = 1024;
    static constexpr std::uint32_t WorldOwner = 1022;  // low 10 bits of ids the world makes
    static constexpr std::uint32_t NewId = 1023;        // SpawnWorldActor: pick a new id

    // worldFile null: the engine manager's world list gives an empty world (the extro's
    // manager). Throws EXCEPTION, with the line also in "Init.Log", when a step fails;
    // nothing of the half-built manager is left then.
    WORLDMGR(HOSTCONTEXT* context, const char* worldFile, WORLDLOADER* loader = nullptr, std::uint32_t options = 0,
             const char* descriptionFile = nullptr, const Def::WorldInfo* info = nullptr);
    ~WORLDMGR() override;
    WORLDMGR(const WORLDMGR&) = delete;
    WORLDMGR& operator=(const WORLDMGR&) = delete;

    // --- construction, accessors, terrain (worldmgr.cpp)
    kvWorld* GetEngineWorld() const { return engineWorld; }
    WORLDGRID* GetWorldGrid() const { return grid.get(); }
    HOSTCONTEXT* GetContext() const { return context; }
    bool HasTerrain() const { return terrainFlag != 0; }
    const std::string& GetWorldName() const { return worldName; }
    std::int32_t GetDebugLevel() const { return data.debugLevel; }
    WEATHERMGR* GetWeatherManager() const { return data.weather.get(); }
    bool IsLoadedFromFile() const { return data.loadedFromFile; }

    const kvVector3* GetStartPos(int n) const;
    std::uint16_t GetStartPosCount() const { return static_cast<std::uint16_t>(startPositions.size()); }
    const kvVector3* GetSpawnPoint(int n, int group) const;
    int GetSpawnPointCount(int group) const;
    void AddSpawnPoint(const kvVector3& position, int n, int group);
    bool GetCompassNorth(float* angle) const;
    bool ControlFog(std::int32_t message, std::int32_t size, void* block);
    bool ControlAmbientSound(std::int32_t message, std::int32_t size, void* block);
    std::int32_t GetContentSoundOverride(std::uint32_t contents) const;
    void SetContentSoundOverride(std::uint32_t contents, std::int32_t value);
    void SetLightStyle(int style, char character);
    bool AddEngineActor(kvActor* actor, std::uint32_t flags, std::uint32_t userFlags);
    bool RemoveEngineActor(kvActor* actor);
    bool AddSubWorld(AWORLD* world);
    // --- description file and actor save streams (worldmgr_desc.cpp)
    // Reads and applies the description file; false when it did not open or did not
    // read whole (what was applied before a failure stays).
    bool LoadWorldDesc(const char* path);
    // The editor-object chunk at the stream's read position.
    void SpawnEditorObjects(std::iostream& in, std::int32_t chunkSize);
    // The checksum of the description file's digest; zeros, with a warning, before one
    // was read.
    void GetWorldDescChecksum(BYTE out[8], std::uint16_t* sum) const;
    CAMERASET* GetCameraSet() const;
    kvMotion* GetCameraPath(std::int32_t index) const;  // null outside 0-31 or without a set
    bool InitTerrain();
    void ReleaseTerrainFiles();
    bool ReopenTerrainFiles(const char* path, unsigned openFlags);
    const FXCREATIONSYSTEM& GetGfxCreationSystem() const { return gfxCreation; }
    const FXCREATIONSYSTEM& GetPhfxCreationSystem() const { return phfxCreation; }
    kvTerrain* GetTerrain() const { return terrain; }

    // --- actor table (worldmgr_actors.cpp)
    BASEWORLDACTOR* GetActor(std::uint32_t id) const;
    void* QueryActorInterface(std::uint16_t id) const;
    bool QueueRemoveActorById(std::uint16_t id);
    // The actor is prepared (message 0) and inserted; the table takes it. An id already
    // present is refused (false) and the caller keeps the actor.
    bool AddActor(BASEWORLDACTOR* actor);
    BASEWORLDACTOR* CreateActor(std::uint32_t typeId, std::uint32_t id, std::int32_t size, const BYTE* data);
    bool SpawnWorldActor(std::uint32_t typeId, std::uint32_t clientId, std::uint32_t globalId, float time,
                         std::int32_t size, const BYTE* data, std::uint32_t spawnFlags);
    std::uint32_t NextActorNumber(bool useSequence);
    void QueueRemoveActor(BASEWORLDACTOR* actor);
    void RemoveActor(BASEWORLDACTOR* actor);  // out of the table at once, not deleted
    // Deletes the queued actors, each once. Actors queued while it runs (from another
    // actor's destructor) wait for the next flush; those of the running one are not
    // queued again.
    void FlushRemovals();
    // Every actor in table order; the callback must not add or remove actors.
    template <class F>
    void ForEachActor(F&& f) const;
    std::size_t GetActorCount() const;

    // --- frame (worldmgr_frame.cpp)
    bool Frame(std::uint32_t time);
    void SyncVisuals(float seconds);
    void PreRender(const kvTransform* camera, std::uint32_t time);
    void UpdateEffects(std::uint32_t time);
    void SetTime(std::uint32_t time);
    // Effects join list 1 (world effects) or, with late set, list 2; false and not taken
    // when effects are off or the effect is null.
    bool AddWorldGfx(WORLDGFX* effect, bool late);
    std::uint32_t GetLastFrameTime() const { return lastFrameTime; }
    std::uint32_t GetLastEffectsTime() const { return lastEffectsTime; }

    // --- messages (worldmgr_messages.cpp)
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* block);
    // The records of the codes that pass pointers: 1504 (a name) and 1505 (a record)
    // with a 16-bit value and the answer; 20006 with the point, the type-mask bits the
    // actor must have, the distance it must be nearer than, and the excluded actor,
    // which the nearest one (or null) replaces; 10004's list, malloc nodes the caller
    // frees, each filled by its actor's message 160.
    // 1504 writes the weather state record into buffer (at most value bytes) and its
    // length into result; 1505 reads value bytes of a record back from buffer.
    struct WeatherQuery {
        void* buffer;
        std::uint16_t value;
        std::uint16_t result;
    };
    struct NearestActorQuery {
        const kvVector3* point;
        std::uint16_t typeMask;
        float limit;
        BASEWORLDACTOR* actor;
    };
    struct ActorInfoNode {
        BYTE info[24];
        ActorInfoNode* next;
    };

    // --- network (worldmgr_net.cpp)
    std::int32_t ProcessNetMessage(NETMESSAGE* message);
    bool SendActorUpdate(BYTE station, std::uint16_t networkClass, std::uint32_t actorId, std::int32_t length,
                         const BYTE* payload, std::uint16_t flags);
    bool SendActorUpdateTo(const BYTE* stations, int count, std::uint16_t networkClass, std::uint32_t actorId,
                           std::int32_t length, const BYTE* payload, std::uint16_t flags);

private:
    // worldmgr.cpp
    void Build(const char* worldFile, WORLDLOADER* loader, std::uint32_t options, const char* descriptionFile,
               const Def::WorldInfo* info);
    void Release();  // the shutdown steps; safe on a half-built manager
    void Progress(WORLDLOADER* loader, int percent);

    HOSTCONTEXT* context;
    kvWorld* engineWorld = nullptr;
    std::unique_ptr<WORLDGRID> grid;
    WORLDDATA data;
    std::string worldName;
    std::uint32_t terrainFlag = 0;
    kvTerrain* terrain = nullptr;
    kvVFile* terrainFile = nullptr;
    kvVFile* terrainArchive = nullptr;
    LIST subWorlds;  // AWORLD nodes, terrain worlds only
    std::vector<kvVector3> startPositions;
    std::unique_ptr<HASHLIST> actors;
    ACTORKEYINDEX actorKeys;  // the keys of actors, beside it; changed with it only
    // Takes the actor's node out of the table under the key, keeping actorKeys in step;
    // false when the table holds no such node.
    bool Unlist(int key, BASEWORLDACTOR* actor);
    void Refile(int key);  // actorKeys' entry of the key, from the table
    std::vector<BASEWORLDACTOR*> removals;
    std::vector<BASEWORLDACTOR*> flushing;  // the batch a running flush deletes; null once reused
    std::unique_ptr<SPAWNPOINTLIST> spawnPoints;  // made on first use
    std::unique_ptr<PARTICLESYS> particles;
    std::unique_ptr<POLYFXSYS> polyEffects;
    LIST worldEffects;  // list 1: the world's own effects
    LIST lateEffects;   // list 2: effects attached to actors
    ProcEng* procedurals = nullptr;
    FXCREATIONSYSTEM gfxCreation{7};
    FXCREATIONSYSTEM phfxCreation{3};
    std::int32_t contentSoundOverride[32]{};
    char lightStyles[8]{};
    std::uint32_t lastFrameTime = 0;
    std::uint32_t lastEffectsTime = 0;
    BYTE effectsOn = 0;
    std::int32_t worldNumber = 0x7FFFFBFF;
    std::uint32_t sequence = 1;
    std::uint16_t skyModelId = 0;
    std::uint16_t skyGroup = 0;
    kvActor* skyActor = nullptr;
    kvVector3 storedPoint{0, 0, 0};
    void ReadWorldDesc(const std::string& bytes);
    // Codes 23 and 98, 24 and 99 of ProcessMessage.
    std::int32_t SaveActors(std::uint32_t code, std::int32_t size, void* data);
    std::int32_t LoadActors(std::uint32_t code, std::int32_t size, void* data);
    void LoadActor(std::uint32_t code, void* stream, std::uint32_t typeId, std::uint32_t id,
                   const std::vector<BYTE>& creation, std::uint32_t stateSize);
    CAMERASET* cameraSet = nullptr;  // owned; from the description file's camera chunk
    BYTE descChecksum[8]{};
    std::uint16_t descSum = 0;
    bool descChecksumCalculated = false;

    // worldmgr.cpp
    void BuildEffects();             // the effects-on share of construction
    bool terrainTexturesHeld = false;  // the terrain holds references to its detail maps

    // worldmgr_frame.cpp
    std::uint32_t EffectsStepMs(std::uint32_t time) const;
    void UpdateEffectList(LIST& list, const kvTransform* camera, float seconds);
    void DeleteWorldGfx();  // every effect of both lists, for the shutdown
    friend struct worldmgr_frame_TestAccess;

    // --- fog and ambient content sound (fogcontroller.cpp, ambientcontentsound.cpp)
public:
    FOGCONTROLLER* GetFogController() const { return fog.get(); }
    AMBIENTCONTENTSOUND* GetAmbientContentSound() const { return contentSound.get(); }

private:
    std::unique_ptr<FOGCONTROLLER> fog;                  // effects-on worlds
    std::unique_ptr<AMBIENTCONTENTSOUND> contentSound;   // effects-on worlds

    // --- path graphs (worldmgr_paths.cpp)
public:
    static constexpr int AirGraph = 1;
    static constexpr int GroundGraph = 2;
    // Graph 1 air or 2 ground; null for another number, an absent graph or no route.
    // The caller owns the list or walker.
    PATHLIST* FindPath(int graph, const kvVector3& from, const kvVector3& to);
    PATHLIST* FindShortestPath(int graph, const kvVector3& from, const kvVector3& to);
    PATHROUTE* CreatePath(int graph);
    PATHGRAPH* GetPathGraph(int graph) const;

private:
    void CreateGroundPathGraph();
    void CreateAirPathGraph();  // from the world's "AirPathPoint" entities
    void DeletePathGraphs();
    PATHGRAPH* airGraph = nullptr;     // owned
    PATHGRAPH* groundGraph = nullptr;  // owned
    // --- forces, decals, effects, traces, model moves, triggers (worldmgr_forces.cpp)
public:
    // Message 22's record, the blocking query of a model move; the actor sets blocked.
    struct ModelMoveQuery {
        BASEWORLDACTOR* mover;
        const kvTransform* transform;
        kvWorld_Model* model;
        std::int32_t blocked;
    };
    // AddDecal kind 1: a flat quad; the references are not kept.
    struct DecalRecord {
        const kvVector3* position;
        const kvVector3* normal;
        const kvVector3* colour;  // 0..255
        float halfWidth;
        float halfHeight;
        float angle;  // degrees
        kvBitmap* texture;
        BYTE twoSided;
        BYTE alpha;
        float uStart, vStart, uSize, vSize;
    };
    static constexpr std::uint32_t DecalQuad = 1;
    static constexpr std::uint32_t DecalParticle = 2;  // a 51-byte particle record
    static constexpr std::int32_t DecalParticleSize = 51;
    // The polys a clipped decal of count vertices becomes, as fans around vertex 0: first
    // vertex index and vertex count of each (at most 4 polys). Answers the poly count.
    static int DecalFans(std::int32_t count, std::int32_t first[4], std::int32_t size[4]);

    // Radius form: every actor within the radius of the point, 30 units up, in sight of
    // it and nearer than 75 % of the radius. second and flag are the callers' and unused.
    bool ApplyGlobalForce(float time, const kvVector3& point, const kvVector3* second, std::int32_t flag,
                          std::int32_t force, std::int32_t radius, DAMAGEINFO* damage);
    // Target form: the target's answer to message 3, or 0 when nothing is sent.
    std::int32_t ApplyGlobalForce(float time, const kvVector3& point, const kvVector3* second, std::int32_t flag,
                                  std::int32_t force, std::int32_t radius, BASEWORLDACTOR* target,
                                  DAMAGEINFO* damage);
    bool AddImpactDecal(kvBitmap* texture, float halfWidth, float halfHeight, const kvVector3& centre,
                        const kvVector3& normal, BYTE twoSided, float angle, BYTE singleQuad, float alpha);
    // record: a DecalRecord for kind 1, DecalParticleSize bytes for kind 2. True with
    // effects off, else false.
    bool AddDecal(std::uint32_t kind, const void* record, std::int32_t size);
    bool AddParticle(std::uint16_t kind, std::uint16_t texture, const kvVector3& position, const kvVector3& velocity,
                     const float colour[4], float size, std::uint32_t lifetime, std::uint32_t flags, float lightRadius);
    bool AddParticles(std::uint16_t kind, const kvVector3& position, const kvVector3& velocity, const float colour[4],
                      float size, std::uint32_t lifetime, float lightRadius);
    bool TraceLine(const kvVector3& start, const kvVector3& direction, float length, kvVector3* end);
    bool TryMoveModel(const kvTransform& transform, kvWorld_Model* model, BASEWORLDACTOR* mover,
                      BASEWORLDACTOR* decider);
    bool FireTrigger(float time, BASEWORLDACTOR* camera, const char* text);
    TRIGGERLIST* GetTriggerList() const { return triggers.get(); }
    PARTICLESYS* GetParticleSystem() const { return particles.get(); }
    POLYFXSYS* GetPolyFxSystem() const { return polyEffects.get(); }

private:
    std::unique_ptr<TRIGGERLIST> triggers;
};

// World effects made by number from their creation records (worldmgr_forces.cpp). Each
// answers the effect, for WORLDMGR::AddWorldGfx, or null when nothing makes it. The
// records hold the arguments in order; position and the two references are kept as
// pointers, which the effect reads while it is made.
WORLDGFX* CreateSoundFx(HOSTCONTEXT* context, std::uint16_t soundId, std::uint16_t soundGroup, BYTE positional,
                        const kvVector3* position, float range, BYTE loop, float volume, float pitch);
WORLDGFX* CreateWreckActor(HOSTCONTEXT* context, std::uint16_t model, const kvVector3* position,
                           const kvVector3* velocity, float pitch, float yaw, float scale);

template <class F>
void WORLDMGR::ForEachActor(F&& f) const {
    if (!actors) return;
    for (HASHNODE* node = actors->First(); node;) {
        HASHNODE* next = actors->Next(node);
        f(static_cast<BASEWORLDACTOR*>(node->data));
        node = next;
    }
}
