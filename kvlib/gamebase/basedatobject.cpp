// Reading and writing the world-content records, and what the kinds share.
#include "gamebase/basedatobject.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>

#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "fx/worldgfx.h"
#include "gamebase/basedatobject_local.h"
#include "gamebase/componentfactory.h"
#include "gamebase/contentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/vfile.h"

static_assert(sizeof(kvVector3) == 12, "way points are handed on as 12-byte entries");

namespace {

constexpr std::size_t basedatobject_ByteName = 0xFF;
constexpr std::size_t basedatobject_WordName = 0xFFFF;
constexpr std::size_t basedatobject_LongName = 0x7FFFFFFF;
constexpr std::size_t basedatobject_EntryBytes = 12;
// Long names arrive in pieces, so a length the stream does not hold costs no more
// memory than the stream does.
constexpr std::size_t basedatobject_NamePiece = 65536;
constexpr std::uint32_t basedatobject_EffectInterface = 7;

// The names of a record that end its data: the rest of the record before them is skipped.
void basedatobject_ReadTrailingNames(basedatobject_Input& in, std::string* names, const std::uint32_t* lengths,
                                     int count) {
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) total += lengths[i];
    if (in.Remaining() - total > 0) in.Skip(in.Remaining() - total);
    for (int i = 0; i < count; ++i) names[i] = in.Name(lengths[i]);
}

}  // namespace

// --- input and output ------------------------------------------------------------------------

basedatobject_Input::basedatobject_Input(EOInfoReader& reader) : reader(reader) {
    if (reader.remaining < 0) reader.remaining = 0;
}

basedatobject_Input::~basedatobject_Input() {
    if (!reader.stream.bad()) reader.stream.clear();
}

std::size_t basedatobject_Input::Take(std::byte* out, std::size_t count) {
    const std::size_t wanted = std::min(count, static_cast<std::size_t>(reader.remaining));
    if (wanted == 0 || !reader.stream) return 0;
    reader.stream.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::size_t>(reader.stream.gcount());
    reader.remaining -= static_cast<std::int32_t>(got);
    return got;
}

void basedatobject_Input::Skip(std::int64_t count) {
    const std::int64_t wanted = std::min<std::int64_t>(count, reader.remaining);
    if (wanted <= 0 || !reader.stream) return;
    reader.stream.ignore(static_cast<std::streamsize>(wanted));
    reader.remaining -= static_cast<std::int32_t>(reader.stream.gcount());
}

std::string basedatobject_Input::Name(std::uint32_t length) {
    std::string name;
    std::size_t left = std::min<std::size_t>(length, static_cast<std::size_t>(reader.remaining));
    while (left > 0) {
        const std::size_t at = name.size();
        const std::size_t piece = std::min(left, basedatobject_NamePiece);
        name.resize(at + piece);
        const std::size_t got = Take(reinterpret_cast<std::byte*>(name.data() + at), piece);
        name.resize(at + got);
        if (got < piece) break;
        left -= piece;
    }
    return name;
}

std::string basedatobject_WrittenName(const std::string& name, std::size_t limit) {
    std::size_t length = name.size();
    while (length > 0 && name[length - 1] == '\0') --length;
    return name.substr(0, std::min(length, limit));
}

void basedatobject_Output::U16(std::uint16_t v) {
    const std::byte b[2] = {static_cast<std::byte>(v), static_cast<std::byte>(v >> 8)};
    Raw(b, 2);
}

void basedatobject_Output::F32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    const std::byte b[4] = {static_cast<std::byte>(bits), static_cast<std::byte>(bits >> 8),
                            static_cast<std::byte>(bits >> 16), static_cast<std::byte>(bits >> 24)};
    Raw(b, 4);
}

void basedatobject_Output::Raw(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::byte*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

bool basedatobject_Output::WriteRecord(FILE* file, std::uint32_t typeId) const {
    if (!file) return false;
    basedatobject_Record<16> header;
    header.U32(0, BaseDatObject::HeaderLength);
    header.U32(4, BaseDatObject::Magic);
    header.U32(8, typeId);
    header.U32(12, static_cast<std::uint32_t>(bytes.size()));
    if (std::fwrite(header.data(), 1, 16, file) != 16) return false;
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// --- the world ----------------------------------------------------------------------------

WORLDMGR* basedatobject_World(HOSTCONTEXT* context) { return context ? context->worldManager : nullptr; }

bool basedatobject_EffectsOn(HOSTCONTEXT* context) { return context && context->effectsOn; }

bool basedatobject_Spawn(HOSTCONTEXT* context, std::uint32_t typeId, std::uint32_t id, std::int32_t size,
                         const std::byte* record) {
    WORLDMGR* world = basedatobject_World(context);
    return world && world->SpawnWorldActor(typeId, 0, id, 0.0f, size, reinterpret_cast<const BYTE*>(record), 0);
}

bool basedatobject_AddEffect(HOSTCONTEXT* context, WORLDGFX* effect) {
    if (!effect) return false;
    WORLDMGR* world = basedatobject_World(context);
    if (world && world->AddWorldGfx(effect, false)) return true;
    delete effect;
    return false;
}

bool basedatobject_AddEffect(HOSTCONTEXT* context, std::uint32_t typeId, std::int32_t size, const std::byte* record) {
    if (!basedatobject_World(context)) return false;
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, 7, typeId, 0, size, record, 0.0f);
    if (!made) return false;
    auto* effect = static_cast<WORLDGFX*>(made->QueryInterface(basedatobject_EffectInterface));
    if (!effect) {
        delete made;
        return false;
    }
    return basedatobject_AddEffect(context, effect);
}

bool basedatobject_ContentsAt(HOSTCONTEXT* context, const kvVector3& point, std::int32_t mode, kvContentsInfo* out) {
    WORLDMGR* world = basedatobject_World(context);
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    *out = kvContentsInfo{};
    if (!engineWorld) return false;
    const kvVector3 mins{-1, -1, -1}, maxs{1, 1, 1};
    return kvWorld_GetContents(engineWorld, &point, &mins, &maxs, mode, 0xFFFFFFFFu, nullptr, nullptr, out);
}

BaseDatObject* CreateDatObject(HOSTCONTEXT* context, std::uint32_t typeId) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, ContentCategory, typeId, 0, 8, nullptr, 0.0f);
    if (!made) return nullptr;
    if (auto* record = dynamic_cast<BaseDatObject*>(made)) return record;
    delete made;
    return nullptr;
}

const DatDecalColour& GetDatDecalColour(std::uint8_t index) {
    // The table has seven entries; the data may name any byte.
    return DatDecalColours[index < DatDecalColours.size() ? index : 0];
}

// --- fixed blocks ------------------------------------------------------------------------------

namespace {

template <class Data>
void basedatobject_ReadFixed(EOInfoReader& reader, Data& data) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    in.SkipRest();
}

template <class Data>
bool basedatobject_WriteFixed(FILE* file, std::uint32_t typeId, const Data& data) {
    basedatobject_Output out;
    out.Block(data);
    return out.WriteRecord(file, typeId);
}

}  // namespace

void DatActorObject::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatActorObject::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatSpawnGroup::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatSpawnGroup::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatSpawnPoint::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatSpawnPoint::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatVegetation::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatVegetation::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatSound::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatSound::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatRangeText::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatRangeText::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatTextDecal::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatTextDecal::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatTutorialItem::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatTutorialItem::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatRangeFog::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatRangeFog::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }
void DatKVDecal::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
bool DatKVDecal::Write(FILE* file) { return basedatobject_WriteFixed(file, typeId, data); }

// --- decals --------------------------------------------------------------------------------

void DatDecalObject::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    in.SkipRest();
    if (data.anglesFlag) {
        pitchAsRead = data.direction.X;
        yawAsRead = data.direction.Y;
        AnglesToDirection(pitchAsRead, yawAsRead, &data.direction);
    }
}

bool DatDecalObject::Write(FILE* file) {
    DatDecalObjectData written = data;
    if (written.anglesFlag) written.direction = {pitchAsRead, yawAsRead, 0.0f};
    return basedatobject_WriteFixed(file, typeId, written);
}

// --- scripted models and players -----------------------------------------------------------

void DatScriptedModel::Read(EOInfoReader& reader) {
    {
        basedatobject_Input in(reader);
        basedatobject_ReadSelfSized(in, data);
        names[0] = in.Name(data.scriptNameLength);
        names[1] = in.Name(data.scriptParameterLength);
        names[2] = in.Name(data.nameCLength);
        in.SkipRest();
    }
    // The model under the position is the one the script moves; a model turning about
    // the origin is the static world, not a moving part.
    if (model) kvWorld_ModelSetUserData(model, nullptr);
    model = nullptr;
    kvContentsInfo contents{};
    if (!basedatobject_ContentsAt(context, data.position, 2, &contents) || !contents.Model) return;
    kvVector3 pivot{0, 0, 0};
    kvWorld_GetModelPivot(basedatobject_World(context)->GetEngineWorld(), contents.Model, &pivot);
    if (std::fabs(pivot.X) + std::fabs(pivot.Y) + std::fabs(pivot.Z) == 0.0f) return;
    model = contents.Model;
    kvWorld_ModelSetUserData(model, reinterpret_cast<void*>(std::uintptr_t{1}));
}

bool DatScriptedModel::Write(FILE* file) {
    const std::string script = basedatobject_WrittenName(names[0], basedatobject_ByteName);
    const std::string parameter = basedatobject_WrittenName(names[1], basedatobject_ByteName);
    const std::string nameC = basedatobject_WrittenName(names[2], basedatobject_ByteName);
    data.blockSize = DatScriptedModelData::Size;
    data.scriptNameLength = static_cast<std::uint8_t>(script.size());
    data.scriptParameterLength = static_cast<std::uint8_t>(parameter.size());
    data.nameCLength = static_cast<std::uint8_t>(nameC.size());
    basedatobject_Output out;
    out.Block(data);
    out.Text(script);
    out.Text(parameter);
    out.Text(nameC);
    return out.WriteRecord(file, typeId);
}

void DatScriptedPlayer::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadSelfSized(in, data);
    if (data.npcId == 0) data.npcId = 1;
    names[0] = in.Name(data.scriptNameLength);
    names[1] = in.Name(data.scriptParameterLength);
    // Whole entries only, and no more than the record holds.
    const std::size_t room = static_cast<std::size_t>(in.Remaining()) / basedatobject_EntryBytes;
    const std::size_t wanted = std::min<std::size_t>(data.entryCount, room);
    std::vector<std::byte> bytes(wanted * basedatobject_EntryBytes);
    const std::size_t got = in.Take(bytes.data(), bytes.size()) / basedatobject_EntryBytes;
    entries.assign(got, kvVector3{0, 0, 0});
    for (std::size_t i = 0; i < got; ++i) {
        std::array<std::byte, basedatobject_EntryBytes> entry{};
        std::memcpy(entry.data(), bytes.data() + i * basedatobject_EntryBytes, entry.size());
        DatBlockReader<basedatobject_EntryBytes> read(entry);
        read(0, entries[i]);
    }
    data.entryCount = static_cast<std::uint8_t>(got);
    in.SkipRest();
}

bool DatScriptedPlayer::Write(FILE* file) {
    const std::string script = basedatobject_WrittenName(names[0], basedatobject_ByteName);
    const std::string parameter = basedatobject_WrittenName(names[1], basedatobject_ByteName);
    const std::size_t count = std::min<std::size_t>(entries.size(), 0xFF);
    data.blockSize = DatScriptedPlayerData::Size;
    data.scriptNameLength = static_cast<std::uint8_t>(script.size());
    data.scriptParameterLength = static_cast<std::uint8_t>(parameter.size());
    data.entryCount = static_cast<std::uint8_t>(count);
    basedatobject_Output out;
    out.Block(data);
    out.Text(script);
    out.Text(parameter);
    for (std::size_t i = 0; i < count; ++i) {
        out.F32(entries[i].X);
        out.F32(entries[i].Y);
        out.F32(entries[i].Z);
    }
    return out.WriteRecord(file, typeId);
}

// --- spawners with names at the end --------------------------------------------------------

void DatDecActorSpawn::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    const std::uint32_t lengths[2] = {data.scriptNameLength, data.scriptParameterLength};
    basedatobject_ReadTrailingNames(in, names.data(), lengths, 2);
}

bool DatDecActorSpawn::Write(FILE* file) {
    const std::string script = basedatobject_WrittenName(names[0], basedatobject_ByteName);
    const std::string parameter = basedatobject_WrittenName(names[1], basedatobject_ByteName);
    data.scriptNameLength = static_cast<std::uint8_t>(script.size());
    data.scriptParameterLength = static_cast<std::uint8_t>(parameter.size());
    basedatobject_Output out;
    out.Block(data);
    out.Text(script);
    out.Text(parameter);
    return out.WriteRecord(file, typeId);
}

void DatSpawnWave::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    const std::uint32_t length = data.nameLength;
    basedatobject_ReadTrailingNames(in, names.data(), &length, 1);
}

bool DatSpawnWave::Write(FILE* file) {
    const std::string name = basedatobject_WrittenName(names[0], basedatobject_WordName);
    data.nameLength = static_cast<std::uint16_t>(name.size());
    basedatobject_Output out;
    out.Block(data);
    out.Text(name);
    return out.WriteRecord(file, typeId);
}

// --- attached worlds ---------------------------------------------------------------------------

void DatAttachedWorld::Read(EOInfoReader& reader) {
    {
        basedatobject_Input in(reader);
        basedatobject_ReadSelfSized(in, data);
        names[0] = in.Name(data.worldNameLength);
        in.SkipRest();
    }
    std::string& name = names[0];
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.empty()) return;
    // Only a world that is there is attached.
    GENMGR* engineManager = context ? context->engineManager : nullptr;
    kvVFile* fileSystem = engineManager ? engineManager->GetFileSystem() : nullptr;
    kvVFile* file = fileSystem ? kvVFile_Open(fileSystem, name.c_str(), VFileOpen::ReadOnly) : nullptr;
    if (file) {
        kvVFile_Close(file);
        return;
    }
    if (context && context->console) context->console->Printf("EDAWORLD : World not exists, not loading : %s", name.c_str());
    LogMessage("EDAWORLD : World not exists, not loading : %s", name.c_str());
    name.clear();
}

bool DatAttachedWorld::Write(FILE* file) {
    const std::string name = basedatobject_WrittenName(names[0], basedatobject_LongName);
    data.blockSize = DatAttachedWorldData::Size;
    data.worldNameLength = static_cast<std::uint32_t>(name.size());
    basedatobject_Output out;
    out.Block(data);
    out.Text(name);
    return out.WriteRecord(file, typeId);
}

// --- the others with names ------------------------------------------------------------------

void DatContentSound::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    std::byte length[2]{};
    if (in.Take(length, 2) == 2)
        names[0] = in.Name(std::to_integer<std::uint32_t>(length[0]) | std::to_integer<std::uint32_t>(length[1]) << 8);
    basedatobject_ReadBlock(in, data);
    in.SkipRest();
}

bool DatContentSound::Write(FILE* file) {
    const std::string name = basedatobject_WrittenName(names[0], basedatobject_WordName);
    basedatobject_Output out;
    out.U16(static_cast<std::uint16_t>(name.size()));
    out.Text(name);
    out.Block(data);
    return out.WriteRecord(file, typeId);
}

void DatCollection::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    names[0] = in.Name(data.nameLength);
    in.SkipRest();
}

bool DatCollection::Write(FILE* file) {
    const std::string name = basedatobject_WrittenName(names[0], basedatobject_LongName);
    data.nameLength = static_cast<std::uint32_t>(name.size());
    basedatobject_Output out;
    out.Block(data);
    out.Text(name);
    return out.WriteRecord(file, typeId);
}
