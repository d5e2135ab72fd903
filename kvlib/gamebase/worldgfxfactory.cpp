/*
 * Turns creation records of two categories, effects and weather, into objects or into changes of
 * the context's world. A call enters through CreateWorldGfx, which wraps the bytes in a
 * CREATIONRECORD and picks a table by category; the table row gives the function that does the
 * work. Effects are matched by type id and record size, weather by type id after one size check
 * for the whole category. World actions such as fog or decals go through the context's world
 * manager and return null, so null does not by itself mean failure. The makers read at fixed
 * offsets and test no size themselves, so they rely on the row's size having matched first.
 */
#include "gamebase/worldgfxfactory.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "fx/effects.h"
#include "fx/modelctrl.h"
#include "fx/rain.h"
#include "fx/unpackedeffects.h"
#include "fx/weathereffects.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/creationrecord.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

namespace {

// One list serves both categories, with the weather ids at the end, so an id alone does not tell
// which category it goes with. Being listed does not promise an object: 65546, for example, has no
// row and gives null. TYPEIDLIST_END has to stay last, as it marks where the list stops.
constexpr std::int32_t worldgfxfactory_TypeIds[] = {
    65536, 65537, 65538, 65539, 65540, 65541, 65542, 65543, 65544, 65545, 65546, 65547, 65548, 65549, 65550,
    65551, 65552, 65553, 65554, 65555, 65556, 65557, 65558, 65559, 65560, 65561, 65562, 65563, 65564, 65566,
    65567, 65568, 65569, 65570, 65571, 65572, 65574, 65575, 65576, 65577, 65578, 65579, 65580, 65581, 65582,
    65001, 65002, 65003, 65004, 65005, 65006, 65007, 65008, 65009, 65100, 65010, 65011, TYPEIDLIST_END,
};

// Not a real size, so the lookup must test for it before comparing; cast to size_t, -1 would
// become a huge number.
constexpr std::int32_t worldgfxfactory_AnySize = -1;
constexpr std::int32_t worldgfxfactory_ContentsModels = 2;     // every model
constexpr std::int32_t worldgfxfactory_ContentsFirstModel = 10;  // the static world's only
constexpr WORD worldgfxfactory_DecalTextures = 2;
// Words after the 32nd are dropped without an error.
constexpr int worldgfxfactory_MaxFrames = 32;

using worldgfxfactory_Maker = COMPONENT* (*)(HOSTCONTEXT*, const CREATIONRECORD&, float time);

// --- effects made from the record

template <class T>
COMPONENT* worldgfxfactory_Record(HOSTCONTEXT* context, const CREATIONRECORD& record, float) {
    // The object's constructor gets only the bytes, with no size beside them, so a row that names
    // this maker must give the size T reads.
    return new T(context, record.Bytes());
}
template <class T>
COMPONENT* worldgfxfactory_TimedRecord(HOSTCONTEXT* context, const CREATIONRECORD& record, float time) {
    // As above, for types that also take the creation time. A type may appear in two rows with
    // different sizes, as PLASMAEXPLO does with 12 and 24.
    return new T(context, record.Bytes(), time);
}

// A world entity's controller record, which stays the entity's; a controller without
// its model value is not made.
COMPONENT* worldgfxfactory_EntityModelCtrl(HOSTCONTEXT* context, const CREATIONRECORD& record, float) {
    // The 64-bit value at 8 is tested before anything is allocated.
    if (record.U64(8) == 0) return nullptr;
    return new MODELCTRL(context, record.Data());
}

// The short form: the full record is made here and handed to the controller.
COMPONENT* worldgfxfactory_ModelCtrl(HOSTCONTEXT* context, const CREATIONRECORD& record, float) {
    // The 16-byte record supplies only the number at 0 and the value at 8. Its bytes 4 to 7 are
    // ignored, and the full record gets 1 there instead.
    CREATIONRECORDWRITER<MODELCTRL::RecordSize> full;
    full.U32(0, record.U32(0));
    full.U32(4, 1);
    full.U64(8, record.U64(8));
    // The writer is a local that ends with this call, so the bytes are copied to the heap and
    // ownership moves to the controller. The entity form instead passes the record's own bytes and
    // gives nothing away.
    std::unique_ptr<std::byte[]> owned(new std::byte[MODELCTRL::RecordSize]);
    std::memcpy(owned.get(), full.data(), MODELCTRL::RecordSize);
    return new MODELCTRL(context, std::move(owned));
}

// Reads nothing from the record, which is why its row can accept any size.
COMPONENT* worldgfxfactory_Rain(HOSTCONTEXT* context, const CREATIONRECORD&, float) { return new RAIN(context); }

// --- effects made from the record's fields

const kvVector3* worldgfxfactory_Vector(const CREATIONRECORD& record, std::size_t at) {
    // The record holds the address of a vector, not the vector itself; compare Vector(at), which
    // reads the coordinates out of the record. The memory pointed to must therefore still be valid
    // when the maker runs.
    return static_cast<const kvVector3*>(record.Pointer(at));
}

// The f32 cut to its integer part and kept to 16 bits; values past the 32-bit range
// (and NaN) would make a plain conversion undefined.
std::uint16_t worldgfxfactory_Truncated16(float value) {
    // Only NaN differs from itself. It has to be caught here, since it would fail both range tests
    // below and reach the cast.
    if (!(value == value)) return 0;
    // As a float this limit rounds up to 2147483648, so each smaller float fits in 32 bits. The
    // result is the low half of 0x7FFFFFFF, which is 65535.
    if (value >= 2147483647.0f) return static_cast<std::uint16_t>(0x7FFFFFFF);
    // The lowest 32-bit integer has a zero low half, so 0 matches what the wrap would give.
    if (value <= -2147483648.0f) return 0;
    // The fraction goes first, then the upper 16 bits: 70000.9 becomes 70000 and then 4464, and
    // -1.5 becomes -1 and then 65535.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(value));
}

// Bytes 5 to 7 and 21 to 23 are gaps that align the fields after them, so the offsets cannot be
// packed closer without changing the record layout.
COMPONENT* worldgfxfactory_SoundFx(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new SOUNDFX(context, r.U16(0), r.U16(2), r.U8(4), worldgfxfactory_Vector(r, 8), r.F32(16), r.U8(20),
                       r.F32(24), r.F32(28));
}
COMPONENT* worldgfxfactory_Trail(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new TRAIL(context, r.Pointer(0), r.Pointer(8), r.Pointer(16));
}
COMPONENT* worldgfxfactory_Wreck(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new WRECKACTOR(context, r.U16(0), worldgfxfactory_Vector(r, 8), worldgfxfactory_Vector(r, 16), r.F32(24),
                          r.F32(28), r.F32(32));
}
// The third argument is the start of the record itself, while the first two are addresses stored
// in it at 16 and 24. The float at 32 is cut to 16 bits before it is passed.
COMPONENT* worldgfxfactory_Blood(HOSTCONTEXT* context, const CREATIONRECORD& r, float time) {
    return new BLOOD(context, r.Pointer(16), r.Pointer(24), r.Data(), worldgfxfactory_Truncated16(r.F32(32)), time);
}
template <class T>
COMPONENT* worldgfxfactory_TwoPointers(HOSTCONTEXT* context, const CREATIONRECORD& r, float time) {
    return new T(context, r.Pointer(0), r.Pointer(8), time);
}
COMPONENT* worldgfxfactory_FpsBlood(HOSTCONTEXT* context, const CREATIONRECORD& r, float time) {
    return new FPSBLOOD(context, r.F32(0), r.F32(4), r.F32(8), time);
}
COMPONENT* worldgfxfactory_MunActor(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new MUNACTOR(context, r.Pointer(0), r.Pointer(8), r.F32(16), r.F32(20), r.I32(24));
}
COMPONENT* worldgfxfactory_RayStar(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new RAYSTAR(context, r.Pointer(0), r.Pointer(8), r.I32(16), r.F32(20), r.F32(24));
}
// The float at 36 is passed before the one at 32, so the arguments do not follow the order of the
// record.
COMPONENT* worldgfxfactory_MovingTrail(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    return new MOVINGTRAIL(context, r.Pointer(0), r.Pointer(8), r.Pointer(16), r.I32(24), r.F32(28), r.F32(36),
                           r.F32(32));
}
COMPONENT* worldgfxfactory_BitmapExplo(HOSTCONTEXT* context, const CREATIONRECORD& r, float time) {
    return new BITMAPEXPLO(context, r.Pointer(0), time);
}
// Chosen by the 24-byte size; the 16-byte form has no float to pass and uses the other
// constructor.
COMPONENT* worldgfxfactory_ScaledBitmapExplo(HOSTCONTEXT* context, const CREATIONRECORD& r, float time) {
    return new BITMAPEXPLO(context, r.Pointer(0), r.F32(8), time);
}

// --- world actions: they change the context's world and make nothing

WORLDMGR* worldgfxfactory_World(HOSTCONTEXT* context) { return context ? context->worldManager : nullptr; }

// The contents flags of the box ±1 around the point, 0 when nothing is found.
std::uint32_t worldgfxfactory_Contents(WORLDMGR* world, const kvVector3& point, std::int32_t mode) {
    kvWorld* engineWorld = world->GetEngineWorld();
    const kvVector3 mins{-1.0f, -1.0f, -1.0f};
    const kvVector3 maxs{1.0f, 1.0f, 1.0f};
    kvContentsInfo info{};
    // The world pointer is tested first, so the query never runs without an engine world. Callers
    // do not treat the 0 as an error: they pass it on, and the world manager is still called.
    if (!engineWorld ||
        !kvWorld_GetContents(engineWorld, &point, &mins, &maxs, mode, 0xFFFFFFFFu, nullptr, nullptr, &info))
        return 0;
    return info.Contents;
}

// The record is a fog setting whose centre (at 28) lies in the zone it sets.
COMPONENT* worldgfxfactory_Fog(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    WORLDMGR* world = worldgfxfactory_World(context);
    if (!world) return nullptr;
    // The block is a local that carries the flags and the address of the record's bytes, so
    // ControlFog must not keep the block's address after it returns.
    FOGCONTROLLER::ZoneBlock block{worldgfxfactory_Contents(world, r.Vector(28), worldgfxfactory_ContentsFirstModel),
                                   r.Data()};
    world->ControlFog(3, sizeof block, &block);
    return nullptr;
}

// The template argument is the message number sent to the world: 3 for the 24-byte record of 65550
// and 9 for the 40-byte record of 65570. The point is at the start of the record in both.
template <std::int32_t Message>
COMPONENT* worldgfxfactory_AmbientSound(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    WORLDMGR* world = worldgfxfactory_World(context);
    if (!world) return nullptr;
    AMBIENTCONTENTSOUND::RecordBlock block{
        worldgfxfactory_Contents(world, r.Vector(0), worldgfxfactory_ContentsFirstModel), r.Data()};
    world->ControlAmbientSound(Message, sizeof block, &block);
    return nullptr;
}

COMPONENT* worldgfxfactory_SoundOverride(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    WORLDMGR* world = worldgfxfactory_World(context);
    if (!world) return nullptr;
    // This lookup covers every model, unlike the fog and ambient sound ones, which look at the
    // static world only. The value at 12 directly follows the three floats of the point.
    world->SetContentSoundOverride(worldgfxfactory_Contents(world, r.Vector(0), worldgfxfactory_ContentsModels),
                                   r.I32(12));
    return nullptr;
}

COMPONENT* worldgfxfactory_ImpactDecal(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    WORLDMGR* world = worldgfxfactory_World(context);
    if (!world) return nullptr;
    // Stays null without a texture manager, and the decal is still handed to the world.
    kvBitmap* texture = nullptr;
    if (context->textureManager)
        texture = static_cast<kvBitmap*>(context->textureManager->GetRef(r.U16(56), worldgfxfactory_DecalTextures));
    kvVector3 normal{0.0f, 0.0f, 0.0f};
    // The second angle is lowered by 90 before the conversion, so a stored 90 goes in as 0. The
    // decal's direction comes only from these two angles; bytes 20 to 39 are not read.
    AnglesToDirection(r.F32(12), r.F32(16) - 90.0f, &normal);
    world->AddImpactDecal(texture, r.F32(48), r.F32(52), r.Vector(0), normal, r.U8(44), r.F32(40), 1, 255.0f);
    return nullptr;
}

// The words of the frame list: split at spaces, commas and full stops, at most 32.
std::vector<std::string> worldgfxfactory_Words(const char* text) {
    std::vector<std::string> words;
    // The text must be non-null and end with a zero byte; the caller checks the first.
    const std::string copy(text);
    std::size_t at = 0;
    // For "w1, w2" the first pass takes "w1" and stops at the comma, and the second skips the
    // comma and the space and takes "w2". Runs of separators thus never give empty words.
    while (words.size() < static_cast<std::size_t>(worldgfxfactory_MaxFrames)) {
        at = copy.find_first_not_of(" ,.", at);
        // Reached when the text is empty or only separators are left.
        if (at == std::string::npos) break;
        const std::size_t end = copy.find_first_of(" ,.", at);
        words.push_back(copy.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end;
    }
    return words;
}

// The texture named at 16 cycles through the textures the text at 24 names.
COMPONENT* worldgfxfactory_TextureAnimation(HOSTCONTEXT* context, const CREATIONRECORD& r, float) {
    WORLDMGR* world = worldgfxfactory_World(context);
    const auto* name = static_cast<const char*>(r.Pointer(16));
    const auto* text = static_cast<const char*>(r.Pointer(24));
    // All inputs are tested before the text is split, so a missing name or world leaves the
    // animation as it was.
    if (!world || !world->GetEngineWorld() || !name || !text) return nullptr;
    const std::vector<std::string> words = worldgfxfactory_Words(text);
    if (words.empty()) return nullptr;
    std::vector<const char*> frames;
    // The pointers refer to the strings inside words, so words must stay alive and unchanged until
    // the engine call below is done. Adding to it after this loop could move the strings and leave
    // the pointers dangling.
    for (const std::string& word : words) frames.push_back(word.c_str());
    kvWorld_SetTextureAnimation(world->GetEngineWorld(), name, frames.data(), static_cast<std::int32_t>(frames.size()));
    return nullptr;
}

// A type id may have several rows as long as their sizes differ; with the same size the later row
// would never be reached.
struct worldgfxfactory_Row {
    std::uint32_t typeId;
    std::int32_t size;  // worldgfxfactory_AnySize: any record, or none
    worldgfxfactory_Maker make;
};

// Category 7. 65546, 65547, 65551, 65565, 65567 and 65573 make nothing here.
constexpr worldgfxfactory_Row worldgfxfactory_Rows[] = {
    {65536, 80, worldgfxfactory_Record<CORONA>},
    {65537, 24, worldgfxfactory_EntityModelCtrl},
    {65538, 96, worldgfxfactory_Record<ELECTRICBOLT>},
    {65539, 96, worldgfxfactory_Record<DYNLIGHT>},
    {65540, 16, worldgfxfactory_ModelCtrl},
    {65541, 88, worldgfxfactory_Record<SOUND>},
    {65542, 40, worldgfxfactory_Record<STATICSOUND>},
    {65543, 80, worldgfxfactory_Record<STEAMFX>},
    {65544, 40, worldgfxfactory_Fog},
    {65545, 60, worldgfxfactory_ImpactDecal},
    {65548, 56, worldgfxfactory_Record<SPARKLES>},
    {65549, 56, worldgfxfactory_Record<LIQUIDDROP>},
    {65550, 24, worldgfxfactory_AmbientSound<3>},
    {65552, 16, worldgfxfactory_SoundOverride},
    {65553, worldgfxfactory_AnySize, worldgfxfactory_Rain},
    {65554, 32, worldgfxfactory_SoundFx},
    {65555, 24, worldgfxfactory_Trail},
    {65556, 40, worldgfxfactory_Wreck},
    {65557, 12, worldgfxfactory_TimedRecord<BIGEXPLO>},
    {65558, 40, worldgfxfactory_Blood},
    {65559, 16, worldgfxfactory_TwoPointers<DUMMYCHAR>},
    {65560, 12, worldgfxfactory_TimedRecord<DUMMYEXPLO>},
    {65561, 12, worldgfxfactory_FpsBlood},
    {65562, 32, worldgfxfactory_MunActor},
    {65563, 16, worldgfxfactory_TwoPointers<ROCKETEXPLO>},
    {65564, 32, worldgfxfactory_RayStar},
    {65566, 32, worldgfxfactory_TextureAnimation},
    {65568, 12, worldgfxfactory_TimedRecord<PLASMAEXPLO>},
    {65568, 24, worldgfxfactory_TimedRecord<PLASMAEXPLO>},
    {65569, 112, worldgfxfactory_TimedRecord<RAYGUNCANNONEXPLO>},
    {65570, 40, worldgfxfactory_AmbientSound<9>},
    {65571, 24, worldgfxfactory_TimedRecord<FLASH>},
    {65572, 40, worldgfxfactory_MovingTrail},
    {65574, 20, worldgfxfactory_Record<ANTIGRAVPARTICLE>},
    {65575, 40, worldgfxfactory_Record<BEAMFX>},
    {65576, 16, worldgfxfactory_Record<DECALANIM>},
    {65577, 16, worldgfxfactory_BitmapExplo},
    {65577, 24, worldgfxfactory_ScaledBitmapExplo},
    {65578, 24, worldgfxfactory_Record<RANGETEXTWINDOW>},
    {65579, 48, worldgfxfactory_Record<PARTICLEFX>},
    {65580, 80, worldgfxfactory_Record<DECALTEXT>},
    {65581, 92, worldgfxfactory_Record<DecalQuaternion>},
    {65582, 60, worldgfxfactory_Record<NEWANTIGRAVPARTICLE>},
};

// --- category 102

using worldgfxfactory_WeatherMaker = COMPONENT* (*)(HOSTCONTEXT*, std::uint16_t parameter, float time);

// Weather objects take a 16-bit parameter instead of the record, so no weather class sees the raw
// bytes.
template <class T>
COMPONENT* worldgfxfactory_Weather(HOSTCONTEXT* context, std::uint16_t parameter, float time) {
    return new T(context, parameter, time);
}

struct worldgfxfactory_WeatherRow {
    std::uint32_t typeId;
    worldgfxfactory_WeatherMaker make;
};

constexpr std::int32_t worldgfxfactory_WeatherRecordSize = 4;
constexpr worldgfxfactory_WeatherRow worldgfxfactory_WeatherRows[] = {
    {65001, worldgfxfactory_Weather<BRIGHTSKY>},   {65002, worldgfxfactory_Weather<SINGLECLOUDS>},
    {65003, worldgfxfactory_Weather<CLOUDY>},      {65004, worldgfxfactory_Weather<LIGHTRAIN>},
    {65005, worldgfxfactory_Weather<HEAVYRAIN>},   {65006, worldgfxfactory_Weather<THUNDERSTORM>},
    {65007, worldgfxfactory_Weather<LIGHTSNOW>},   {65008, worldgfxfactory_Weather<SANDSTORM>},
    {65009, worldgfxfactory_Weather<FALLOUT>},     {65010, worldgfxfactory_Weather<HEAVYSNOW>},
    {65011, worldgfxfactory_Weather<HEAVYFOG>},    {65100, worldgfxfactory_Weather<SEABRIGHTSKY>},
};

COMPONENT* worldgfxfactory_CreateEffect(HOSTCONTEXT* context, std::uint32_t typeId, const CREATIONRECORD& record,
                                        float time) {
    for (const worldgfxfactory_Row& row : worldgfxfactory_Rows) {
        if (row.typeId != typeId) continue;
        // A wrong size moves on to the next row instead of ending the search. For 65577 with 24
        // bytes the 16-byte row is passed over and the scaled one is used; with 20 bytes neither
        // fits and the result is null.
        if (row.size != worldgfxfactory_AnySize && record.Size() != static_cast<std::size_t>(row.size)) continue;
        return row.make(context, record, time);
    }
    return nullptr;
}

COMPONENT* worldgfxfactory_CreateWeather(HOSTCONTEXT* context, std::uint32_t typeId, const CREATIONRECORD& record,
                                         float time) {
    // Checked before the read below, which needs all four bytes.
    if (record.Size() != static_cast<std::size_t>(worldgfxfactory_WeatherRecordSize)) return nullptr;
    for (const worldgfxfactory_WeatherRow& row : worldgfxfactory_WeatherRows)
        if (row.typeId == typeId) return row.make(context, static_cast<std::uint16_t>(record.U32(0) & 0xFFFF), time);
    return nullptr;
}

}  // namespace

// Running out of memory in a maker becomes null, while other exceptions pass to the caller. The
// object id is not used. A caller cannot tell from null whether a world action ran, no row matched
// or memory ran out.
COMPONENT* CreateWorldGfx(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                          std::int32_t size, const std::byte* data, float creationTime) {
    const CREATIONRECORD record(data, size);
    try {
        if (category == WORLDGFXFACTORY_CATEGORY)
            return worldgfxfactory_CreateEffect(context, typeId, record, creationTime);
        if (category == WORLDGFXFACTORY_WEATHERCATEGORY)
            return worldgfxfactory_CreateWeather(context, typeId, record, creationTime);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

bool ListWorldGfxTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(worldgfxfactory_TypeIds, count, ids);
}

// Allocated without throwing, so the caller must test for null. The record is passed out as a
// plain pointer and nothing here frees it.
CREATORRECORD* MakeWorldGfxCreator() {
    return new (std::nothrow) CREATORRECORD{CreateWorldGfx, ListWorldGfxTypeIds};
}
