// What the content records that place actors, NPCs, spawn points, items and attached
// worlds do to the world.
#include <cmath>

#include "definitions/definitions.h"
#include "definitions/worlddefs.h"
#include "gamebase/basedatobject.h"
#include "gamebase/basedatobject_local.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/itemproperty.h"

// DatSpawnWave::Apply passes this struct as raw memory, so a change in its size must stop the
// build and not reach the spawner.
static_assert(sizeof(DatSpawnWaveRecord) == 40, "the wave spawner's record is 40 bytes");

namespace {

constexpr std::uint32_t datobjects_spawn_StaticActor = 25;
constexpr std::uint32_t datobjects_spawn_ScriptedModel = 32;
constexpr std::uint32_t datobjects_spawn_ScriptedPlayer = 31;
constexpr std::uint32_t datobjects_spawn_NpcSpawnPoint = 258;
constexpr std::uint32_t datobjects_spawn_GroupSpawn = 259;
constexpr std::uint32_t datobjects_spawn_WaveSpawn = 260;
constexpr std::uint32_t datobjects_spawn_WorldItem = 37;
constexpr std::uint32_t datobjects_spawn_DecActorSpawn = 65569;
// This and the next constant are added to an actor number to form the object id: number 3 becomes
// 131 as a scripted model and 258 as a scripted player.
constexpr std::uint32_t datobjects_spawn_ScriptedModelIds = 128;
constexpr std::uint32_t datobjects_spawn_ScriptedPlayerIds = 255;
constexpr float datobjects_spawn_Pi = 3.14159265358979f;

// The pointer borrows the string's own buffer, so it holds only while the record object lives and
// the name is unchanged.
const char* datobjects_spawn_NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// Degrees to radians: 90 gives about 1.5708.
float datobjects_spawn_Radians(float degrees) { return degrees * datobjects_spawn_Pi / 180.0f; }

}  // namespace

// The world model decides what the record becomes: one of the spawn point type only adds a spawn
// point, and everything else is spawned as a static actor.
void DatActorObject::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    // Without a database, or with an id it does not know, the model is null and the record is
    // treated as an ordinary actor.
    const Def::WorldModel* model = Def::HasDatabase() ? Def::GetWorldModels().Find(data.worldModelId) : nullptr;
    if (model && static_cast<std::int32_t>(model->Type) == SpawnPointModelType) {
        // The model's value serves as the point's number and -1 as its group; DatSpawnPoint passes
        // a real group in the same place.
        world->AddSpawnPoint(data.position, model->Value, -1);
        return;
    }
    basedatobject_Record<68> record;
    record.F32(0, data.position.X);
    record.F32(4, data.position.Y + data.heightOffset);
    record.F32(8, data.position.Z);
    record.F32(12, data.pitch);
    record.F32(16, data.yaw);
    record.F32(20, data.roll);
    record.F32(24, data.scale);
    record.U32(28, data.value28);
    record.U32(32, data.value32);
    record.U32(36, data.value36);
    record.U16(40, data.worldModelId);
    record.Raw(44, data.bytes52.data(), data.bytes52.size());
    record.U32(52, data.value60);
    record.Raw(56, data.bytes64.data(), data.bytes64.size());
    record.U32(64, data.value72);
    // Numbered actors get fixed ids 1024 apart: number 1 gives 2048 and number 3 gives 4096. The
    // low ten bits stay clear and the mask drops the top bit. Number 0 means unnumbered and asks
    // for a new id.
    const std::uint32_t id =
        data.actorNumber ? ((data.actorNumber << 10) + 1024) & 0x7FFFFC00u : WORLDMGR::NewId;
    basedatobject_Spawn(context, datobjects_spawn_StaticActor, id, record.Size, record.data());
}

void DatScriptedModel::Apply() {
    if (!model) return;
    basedatobject_Record<40> record;
    // Unlike the scripted player's names, an empty name arrives here as a pointer to an empty
    // string, not as null.
    record.Pointer(8, names[0].c_str());
    record.Pointer(16, names[1].c_str());
    record.Pointer(24, model);
    record.U16(32, data.worldModelId);
    basedatobject_Spawn(context, datobjects_spawn_ScriptedModel, data.actorNumber + datobjects_spawn_ScriptedModelIds,
                        record.Size, record.data());
}

// One record serves two outcomes: a server, even one that is also a client, makes an NPC spawn
// point with a new id, while a host that is neither makes the scripted player itself under an id
// derived from its actor number.
void DatScriptedPlayer::Apply() {
    // A pure client makes nothing from this record.
    if (!context || (context->isClient && !context->isServer)) return;
    basedatobject_Record<72> record;
    // The clock is added to the random number so that the value differs between runs and between
    // records; the unsigned sum may wrap without harm.
    record.U32(0, static_cast<std::uint32_t>(crt::rand()) + timeGetTime());
    record.U16(4, static_cast<std::uint16_t>(data.npcId));
    record.Vector(8, data.position);
    record.Pointer(32, datobjects_spawn_NameOrNull(names[0]));
    record.Pointer(40, datobjects_spawn_NameOrNull(names[1]));
    record.U8(48, static_cast<std::uint8_t>(entries.size()));
    // The entries are lent by address along with their count at 48, so the list must not change
    // while the object is being made.
    record.Pointer(56, entries.empty() ? nullptr : entries.data());
    record.U32(64, data.actorNumber);
    record.U16(68, data.value);
    if (context->isServer)
        basedatobject_Spawn(context, datobjects_spawn_NpcSpawnPoint, WORLDMGR::NewId, record.Size, record.data());
    else
        basedatobject_Spawn(context, datobjects_spawn_ScriptedPlayer,
                            static_cast<std::uint32_t>(data.actorNumber) + datobjects_spawn_ScriptedPlayerIds,
                            record.Size, record.data());
}

void DatDecActorSpawn::Apply() {
    if (!basedatobject_EffectsOn(context)) return;
    basedatobject_Record<40> record;
    record.Pointer(0, datobjects_spawn_NameOrNull(names[0]));
    record.Pointer(8, datobjects_spawn_NameOrNull(names[1]));
    record.U8(16, data.actorCount);
    record.U32(20, data.value12);
    record.U32(24, data.value16);
    record.Vector(28, data.position);
    basedatobject_AddEffect(context, datobjects_spawn_DecActorSpawn, record.Size, record.data());
}

void DatAttachedWorld::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world || names[0].empty()) return;
    kvTransform placement;
    kvTransform_SetIdentity(&placement);
    // Rotations do not commute, so the order Z, X, Y is part of what the stored angles mean;
    // another order would turn the attached world differently whenever more than one angle is set.
    kvTransform_RotateZ(&placement, datobjects_spawn_Radians(data.rotationZ));
    kvTransform_RotateX(&placement, datobjects_spawn_Radians(data.rotationX));
    kvTransform_RotateY(&placement, datobjects_spawn_Radians(data.rotationY));
    const float position[3] = {data.position.X + data.offset.X, data.position.Y + data.offset.Y,
                               data.position.Z + data.offset.Z};
    // Built before it is known whether the world will take it. Once AddSubWorld accepts it, it
    // must not be deleted here; when refused, it still belongs to this function.
    auto* attached = new AWORLD(context, world, names[0].c_str(), position, &placement);
    // Only a terrain world takes sub-worlds.
    if (!world->AddSubWorld(attached)) delete attached;
}

void DatSpawnGroup::Apply() {
    basedatobject_Record<16> record;
    record.U32(0, data.value12);
    record.U32(4, data.value14);
    record.U32(8, data.value16);
    record.U32(12, data.value18);
    basedatobject_Spawn(context, datobjects_spawn_GroupSpawn, WORLDMGR::NewId, record.Size, record.data());
}

void DatSpawnPoint::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    const kvVector3 point{data.position.X, data.position.Y + data.heightOffset, data.position.Z};
    // The group's present count becomes the new point's number, so points are numbered in the
    // order their records are applied: with two already in the group, the next is number 2.
    world->AddSpawnPoint(point, world->GetSpawnPointCount(data.group), data.group);
}

void DatSpawnWave::Apply() {
    // The spawner reads the name from the string object while it is made.
    const DatSpawnWaveRecord record{data.value, 0, names[0]};
    // The spawner gets the struct's own memory, not a byte record built field by field, so both
    // sides must share the same type.
    basedatobject_Spawn(context, datobjects_spawn_WaveSpawn, WORLDMGR::NewId, static_cast<std::int32_t>(sizeof record),
                        reinterpret_cast<const std::byte*>(&record));
}

void DatTutorialItem::Apply() {
    if (!basedatobject_World(context)) return;
    // The first element carries the item id in, and the second receives the property asked for.
    std::int32_t query[2] = {static_cast<std::int32_t>(data.itemId), 0};
    if (!GetItemProperty(context, ITEMPROPERTY_MAXLOAD, sizeof query, query)) return;
    // The item starts with its maximum load: an answer of 30 is passed as 30.0.
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(data.itemId),
                                                           static_cast<float>(query[1]), Quality, 0);
    if (!item) return;
    basedatobject_Record<32> record;
    record.Vector(0, data.position);
    // The slot holds the item's address, not a copy, so the item must not be freed here after a
    // successful spawn.
    record.Pointer(24, item);
    // The world item that is made owns the item record.
    basedatobject_Spawn(context, datobjects_spawn_WorldItem, WORLDMGR::NewId, record.Size, record.data());
}
