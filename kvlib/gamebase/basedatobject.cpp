// Reading, writing and applying the world-content records.
#include "gamebase/basedatobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "fx/worldgfx.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/componentfactory.h"
#include "gamebase/contentfactory.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/vfile.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/itemproperty.h"

static_assert(sizeof(kvVector3) == 12, "way points are handed on as 12-byte entries");
// DatSpawnWave::Apply passes the struct itself as raw bytes, so its layout in memory is part of
// the interface with the spawner.
static_assert(sizeof(DatSpawnWaveRecord) == 40, "the wave spawner's record is 40 bytes");

namespace {

// The longest names that the length fields can express: one byte, two bytes, and for four-byte
// fields the positive signed range. The Write methods cut names to these.
constexpr std::size_t basedatobject_ByteName = 0xFF;
constexpr std::size_t basedatobject_WordName = 0xFFFF;
constexpr std::size_t basedatobject_LongName = 0x7FFFFFFF;
// One way point on disk: three 4-byte floats.
constexpr std::size_t basedatobject_EntryBytes = 12;
// Long names arrive in pieces, so a length the stream does not hold costs no more
// memory than the stream does.
constexpr std::size_t basedatobject_NamePiece = 65536;
constexpr std::uint32_t basedatobject_EffectInterface = 7;

// Type ids handed to SpawnWorldActor or, for effects, to CreateComponent. The id decides who reads
// the record, so an id and the record layout built for it in Apply have to change together.
constexpr std::uint32_t basedatobject_StaticActor = 25;
constexpr std::uint32_t basedatobject_ScriptedModel = 32;
constexpr std::uint32_t basedatobject_ScriptedPlayer = 31;
constexpr std::uint32_t basedatobject_NpcSpawnPoint = 258;
constexpr std::uint32_t basedatobject_GroupSpawn = 259;
constexpr std::uint32_t basedatobject_WaveSpawn = 260;
constexpr std::uint32_t basedatobject_WorldItem = 37;
constexpr std::uint32_t basedatobject_DecActorSpawn = 65569;
// This and the next value are added to a record's actor number to form the world actor's id:
// number 5 becomes 133 as a scripted model and 260 as a scripted player.
constexpr std::uint32_t basedatobject_ScriptedModelIds = 128;
constexpr std::uint32_t basedatobject_ScriptedPlayerIds = 255;
constexpr float basedatobject_Pi = 3.14159265358979f;

// The pointer stays valid while the string is alive and unchanged. An empty name becomes null, so
// the receiver can tell "no name" by the pointer alone.
const char* basedatobject_NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

float basedatobject_Radians(float degrees) { return degrees * basedatobject_Pi / 180.0f; }

constexpr std::uint32_t basedatobject_DecalAnim = 65576;
constexpr std::uint32_t basedatobject_RangeText = 65578;
constexpr std::uint32_t basedatobject_DecalText = 65580;
constexpr std::uint32_t basedatobject_DecalQuaternion = 65581;
constexpr std::uint32_t basedatobject_DynamicFxController = 536;
// Bits 18 to 20, mask 0x1C0000: the same bits AMBIENTCONTENTSOUND::ZoneIndex extracts.
constexpr std::uint32_t basedatobject_ZoneBits = 7u << 18;
// The same query mode AMBIENTCONTENTSOUND uses for a position. With a different one, a sound could
// be filed under another zone than the one found while listening there.
constexpr std::int32_t basedatobject_ZoneContents = 10;

// A placeholder that each viewer fills in: "%" and a capital letter.
bool basedatobject_HasPlaceholder(const char* text) {
    // Looking at at[1] is fine even for a '%' at the very end, where it is the terminator. "Hi %N"
    // matches, "50%" and "%d" do not, and "%%A" matches through its second '%'.
    for (const char* at = std::strchr(text, '%'); at; at = std::strchr(at + 1, '%'))
        if (at[1] >= 'A' && at[1] <= 'Z') return true;
    return false;
}

// Never reads or skips more than the record's remaining bytes, and lowers the count by
// what the stream actually gave. The stream's end-of-file and fail states are cleared
// when the input goes.
class basedatobject_Input {
public:
    explicit basedatobject_Input(EOInfoReader& reader);
    ~basedatobject_Input();
    basedatobject_Input(const basedatobject_Input&) = delete;
    basedatobject_Input& operator=(const basedatobject_Input&) = delete;

    // Up to count bytes into out; the number read.
    std::size_t Take(std::byte* out, std::size_t count);
    void Skip(std::int64_t count);
    // Exactly length bytes when the record and the stream hold them, else what they hold.
    std::string Name(std::uint32_t length);
    std::int64_t Remaining() const { return reader.remaining; }
    void SkipRest() { Skip(reader.remaining); }

private:
    // Held by reference, so whatever is taken or skipped lowers the caller's own count.
    EOInfoReader& reader;
};

// A fixed block of Data::Size bytes: at most that many are read over the defaults.
template <class Data>
void basedatobject_ReadBlock(basedatobject_Input& in, Data& data) {
    // Only the bytes that arrived are handed to the decoder, so the zeros behind a short read are
    // not taken for data.
    std::array<std::byte, Data::Size> bytes{};
    const std::size_t got = in.Take(bytes.data(), bytes.size());
    DecodeDatBlock(std::span<const std::byte>(bytes.data(), got), data);
}

// A block that begins with its own u16 size S: min(S, N) bytes of it are read and what
// lies beyond N is skipped.
template <class Data>
void basedatobject_ReadSelfSized(basedatobject_Input& in, Data& data) {
    // Starts from the encoded current values, and the first two bytes are then replaced by the
    // stored size.
    std::array<std::byte, Data::Size> bytes = EncodeDatBlock(data);
    std::size_t got = in.Take(bytes.data(), 2);
    if (got == 2) {
        const std::size_t size = std::to_integer<std::size_t>(bytes[0]) | std::to_integer<std::size_t>(bytes[1]) << 8;
        // The size counts its own two bytes. With N = 64, S = 40 reads 2 + 38 bytes, while S = 80
        // reads 2 + 62 and skips 16 below. A size of 0 to 2 reads nothing more.
        if (size > 2) got += in.Take(bytes.data() + 2, (size < Data::Size ? size : Data::Size) - 2);
        // Skipping the surplus puts the stream on the names, which follow directly after the
        // stored block.
        if (size > Data::Size) in.Skip(static_cast<std::int64_t>(size - Data::Size));
    }
    DecodeDatBlock(std::span<const std::byte>(bytes.data(), got), data);
}

// The record's bytes after the header; Write appends them with the header.
class basedatobject_Output {
public:
    template <class Data>
    void Block(const Data& data) {
        const auto bytes = EncodeDatBlock(data);
        Raw(bytes.data(), bytes.size());
    }
    void U16(std::uint16_t v);
    void F32(float v);
    void Text(const std::string& text) { Raw(text.data(), text.size()); }
    void Raw(const void* data, std::size_t size);
    std::size_t Size() const { return bytes.size(); }
    // u32 12, {magic, type id, size}, the data; false when the file does not take it all.
    bool WriteRecord(FILE* file, std::uint32_t typeId) const;

private:
    // The data is gathered in memory first, because the header in front of it states its size.
    std::vector<std::byte> bytes;
};

// A creation record laid out little-endian, pointers in 8-byte slots.
template <std::size_t N>
class basedatobject_Record {
public:
    static constexpr std::int32_t Size = static_cast<std::int32_t>(N);
    // Offsets are the layout the receiving class reads. Bytes that no setter touches stay zero, so
    // gaps between fields have a fixed content.
    void U8(std::size_t at, std::uint8_t v) { Put(at, v, 1); }
    void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void U32(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
    void F32(std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Put(at, bits, 4);
    }
    void Vector(std::size_t at, const kvVector3& v) {
        F32(at, v.X);
        F32(at + 4, v.Y);
        F32(at + 8, v.Z);
    }
    // Stores the bare address. The pointed-to object has to outlive the call that receives the
    // record, and nothing here takes ownership.
    void Pointer(std::size_t at, const void* p) { Put(at, reinterpret_cast<std::uintptr_t>(p), 8); }
    void Raw(std::size_t at, const void* data, std::size_t size) {
        // Testing at <= N first keeps N - at from wrapping. A copy that does not fit is dropped
        // whole, whereas Put cuts a value at the end of the record.
        if (at <= N && size <= N - at) std::memcpy(bytes + at, data, size);
    }
    const std::byte* data() const { return bytes; }

private:
    void Put(std::size_t at, std::uint64_t v, std::size_t width) {
        // Shifting the value out byte by byte gives little-endian order on any host.
        for (std::size_t i = 0; i < width && at + i < N; ++i) bytes[at + i] = static_cast<std::byte>(v >> (8 * i));
    }
    std::byte bytes[N]{};
};

// --- input and output --------------------------------------------------------------------------

basedatobject_Input::basedatobject_Input(EOInfoReader& reader) : reader(reader) {
    // A negative count is raised to 0, because Take converts it to an unsigned size, where -1
    // would be a huge number.
    if (reader.remaining < 0) reader.remaining = 0;
}

basedatobject_Input::~basedatobject_Input() {
    // Reaching the end of the stream within one record must not block later use of the stream. A
    // bad stream is a real read error and keeps its state.
    if (!reader.stream.bad()) reader.stream.clear();
}

// The result can be less than asked for, either because the record ends or because the stream
// does. The buffer behind the returned count is left as it was, so callers work with the result
// and not with count.
std::size_t basedatobject_Input::Take(std::byte* out, std::size_t count) {
    const std::size_t wanted = std::min(count, static_cast<std::size_t>(reader.remaining));
    if (wanted == 0 || !reader.stream) return 0;
    reader.stream.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(wanted));
    const auto got = static_cast<std::size_t>(reader.stream.gcount());
    // Lowered by what arrived, not by what was wanted, so the count stays true after a short read.
    reader.remaining -= static_cast<std::int32_t>(got);
    return got;
}

void basedatobject_Input::Skip(std::int64_t count) {
    // A negative count, or one beyond the record, cannot move the stream outside this record.
    const std::int64_t wanted = std::min<std::int64_t>(count, reader.remaining);
    if (wanted <= 0 || !reader.stream) return;
    reader.stream.ignore(static_cast<std::streamsize>(wanted));
    reader.remaining -= static_cast<std::int32_t>(reader.stream.gcount());
}

std::string basedatobject_Input::Name(std::uint32_t length) {
    std::string name;
    // A length from the data is limited to the record first. With length 200000 and 70000 bytes
    // left, the loop takes pieces of 65536 and 4464.
    std::size_t left = std::min<std::size_t>(length, static_cast<std::size_t>(reader.remaining));
    while (left > 0) {
        const std::size_t at = name.size();
        const std::size_t piece = std::min(left, basedatobject_NamePiece);
        name.resize(at + piece);
        const std::size_t got = Take(reinterpret_cast<std::byte*>(name.data() + at), piece);
        // Cuts off the part of the piece that the stream did not deliver.
        name.resize(at + got);
        if (got < piece) break;
        left -= piece;
    }
    return name;
}

// A name as written: without trailing zero characters and no longer than its length
// field can tell.
std::string basedatobject_WrittenName(const std::string& name, std::size_t limit) {
    // Trailing zeros are dropped before the limit is applied: "abc" followed by two zeros is
    // written as 3 characters. Zeros inside the name stay. The stored length must come from this
    // result, not from the original string, or reading would go out of step.
    std::size_t length = name.size();
    while (length > 0 && name[length - 1] == '\0') --length;
    return name.substr(0, std::min(length, limit));
}

void basedatobject_Output::U16(std::uint16_t v) {
    // Low byte first, which is the order in which DatContentSound::Read puts its name length
    // together.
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

// Header and data go out in two writes, so a false result can leave part of a record in the file.
bool basedatobject_Output::WriteRecord(FILE* file, std::uint32_t typeId) const {
    if (!file) return false;
    basedatobject_Record<16> header;
    // The first field is the length of the three that follow it, 12 bytes, which makes 16 bytes on
    // disk before the data.
    header.U32(0, BaseDatObject::HeaderLength);
    header.U32(4, BaseDatObject::Magic);
    header.U32(8, typeId);
    header.U32(12, static_cast<std::uint32_t>(bytes.size()));
    if (std::fwrite(header.data(), 1, 16, file) != 16) return false;
    // A record without data is complete once its header is written.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// --- the world ----------------------------------------------------------------------------

WORLDMGR* basedatobject_World(HOSTCONTEXT* context) { return context ? context->worldManager : nullptr; }

bool basedatobject_EffectsOn(HOSTCONTEXT* context) { return context && context->effectsOn; }

// Without a context or a world it returns false, so callers that need the world for nothing else
// can skip their own check. The record is passed as a plain pointer and is usually a local of the
// calling Apply.
bool basedatobject_Spawn(HOSTCONTEXT* context, std::uint32_t typeId, std::uint32_t id, std::int32_t size,
                         const std::byte* record) {
    WORLDMGR* world = basedatobject_World(context);
    return world && world->SpawnWorldActor(typeId, 0, id, 0.0f, size, reinterpret_cast<const BYTE*>(record), 0);
}

// Takes ownership: an effect the world does not accept is deleted here, so the caller must not use
// the pointer after false. Null is allowed, which lets a creation result be passed straight in.
bool basedatobject_AddEffect(HOSTCONTEXT* context, WORLDGFX* effect) {
    if (!effect) return false;
    WORLDMGR* world = basedatobject_World(context);
    if (world && world->AddWorldGfx(effect, false)) return true;
    delete effect;
    return false;
}

bool basedatobject_AddEffect(HOSTCONTEXT* context, std::uint32_t typeId, std::int32_t size, const std::byte* record) {
    // Checked before anything is made, so no component is created that would have nowhere to go.
    if (!basedatobject_World(context)) return false;
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, 7, typeId, 0, size, record, 0.0f);
    if (!made) return false;
    // Until this succeeds the object is owned as made and deleted through it; afterwards the
    // overload above answers for it through the effect pointer.
    auto* effect = static_cast<WORLDGFX*>(made->QueryInterface(basedatobject_EffectInterface));
    if (!effect) {
        delete made;
        return false;
    }
    return basedatobject_AddEffect(context, effect);
}

// The result is cleared before any early return, so a false answer still leaves defined contents.
// The box reaches one unit to each side of the point.
bool basedatobject_ContentsAt(HOSTCONTEXT* context, const kvVector3& point, std::int32_t mode, kvContentsInfo* out) {
    WORLDMGR* world = basedatobject_World(context);
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    *out = kvContentsInfo{};
    if (!engineWorld) return false;
    const kvVector3 mins{-1, -1, -1}, maxs{1, 1, 1};
    return kvWorld_GetContents(engineWorld, &point, &mins, &maxs, mode, 0xFFFFFFFFu, nullptr, nullptr, out);
}

// The names of a record that end its data: the rest of the record before them is skipped.
void basedatobject_ReadTrailingNames(basedatobject_Input& in, std::string* names, const std::uint32_t* lengths,
                                     int count) {
    // Summed in 64 bits, as several 32-bit lengths could overflow a 32-bit total.
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) total += lengths[i];
    // The names are located from the record's end. With 30 bytes left and lengths 8 and 6, 16
    // bytes are skipped. With 10 left nothing is skipped, and the names get 8 and 2 bytes.
    if (in.Remaining() - total > 0) in.Skip(in.Remaining() - total);
    for (int i = 0; i < count; ++i) names[i] = in.Name(lengths[i]);
}

template <class Data>
void basedatobject_ReadFixed(EOInfoReader& reader, Data& data) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    // Whatever a longer record holds beyond the block is passed over, so the stream ends up at the
    // next record.
    in.SkipRest();
}

template <class Data>
bool basedatobject_WriteFixed(FILE* file, std::uint32_t typeId, const Data& data) {
    basedatobject_Output out;
    out.Block(data);
    return out.WriteRecord(file, typeId);
}

}  // namespace

// Null when the factory makes nothing for the type id, or makes something that is not a content
// record; that object is deleted here instead of being leaked.
BaseDatObject* CreateDatObject(HOSTCONTEXT* context, std::uint32_t typeId) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, ContentCategory, typeId, 0, 8, nullptr, 0.0f);
    if (!made) return nullptr;
    if (auto* record = dynamic_cast<BaseDatObject*>(made)) return record;
    delete made;
    return nullptr;
}

// Gives back a reference into the table, not a copy; DatDecalObject::Apply stores the address of
// its rgb member in the decal.
const DatDecalColour& GetDatDecalColour(std::uint8_t index) {
    // The table has seven entries; the data may name any byte.
    return DatDecalColours[index < DatDecalColours.size() ? index : 0];
}

// --- fixed blocks ------------------------------------------------------------------------------

void DatActorObject::Read(EOInfoReader& reader) { basedatobject_ReadFixed(reader, data); }
// For the types of this group the block is the whole record. Read passes over anything beyond it,
// so reading a longer record and writing it again gives one of just the block's size.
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
    // With the flag set, the stored direction is really pitch in X and yaw in Y. Both are saved
    // before the conversion overwrites the field, because Write needs them again.
    if (data.anglesFlag) {
        pitchAsRead = data.direction.X;
        yawAsRead = data.direction.Y;
        AnglesToDirection(pitchAsRead, yawAsRead, &data.direction);
    }
}

bool DatDecalObject::Write(FILE* file) {
    // Works on a copy, so the object keeps its direction vector. With the flag set, the angles as
    // read go to the file with Z as 0, and a later change to data.direction is not saved.
    DatDecalObjectData written = data;
    if (written.anglesFlag) written.direction = {pitchAsRead, yawAsRead, 0.0f};
    return basedatobject_WriteFixed(file, typeId, written);
}

// --- scripted models and players -----------------------------------------------------------

void DatScriptedModel::Read(EOInfoReader& reader) {
    {
        // The inner block ends the input before the model lookup, so the stream's state is already
        // cleared when the early returns below are taken.
        basedatobject_Input in(reader);
        basedatobject_ReadSelfSized(in, data);
        // Lengths come from the block just read, so the order here must match the order in which
        // Write appends the texts.
        names[0] = in.Name(data.scriptNameLength);
        names[1] = in.Name(data.scriptParameterLength);
        names[2] = in.Name(data.nameCLength);
        in.SkipRest();
    }
    // The model under the position is the one the script moves; a model turning about
    // the origin is the static world, not a moving part.
    if (model) kvWorld_ModelSetUserData(model, nullptr);
    // Forgets the result of an earlier Read, so a failed lookup below leaves Apply with nothing to
    // spawn.
    model = nullptr;
    kvContentsInfo contents{};
    if (!basedatobject_ContentsAt(context, data.position, 2, &contents) || !contents.Model) return;
    kvVector3 pivot{0, 0, 0};
    // The world needs no check here: the contents query succeeded, which it cannot do without one.
    kvWorld_GetModelPivot(basedatobject_World(context)->GetEngineWorld(), contents.Model, &pivot);
    // Absolute values keep opposite signs from cancelling: a pivot of (3, -3, 0) adds up to 6 and
    // counts as moved.
    if (std::fabs(pivot.X) + std::fabs(pivot.Y) + std::fabs(pivot.Z) == 0.0f) return;
    model = contents.Model;
    // A non-null mark on the engine's model. The next Read of this object sets it back to null
    // before looking again.
    kvWorld_ModelSetUserData(model, reinterpret_cast<void*>(std::uintptr_t{1}));
}

// The length fields are set from the cut names, so a name of 300 characters is stored as 255 with
// length 255. The names in the object stay uncut, while data afterwards describes what was
// written.
bool DatScriptedModel::Write(FILE* file) {
    const std::string script = basedatobject_WrittenName(names[0], basedatobject_ByteName);
    const std::string parameter = basedatobject_WrittenName(names[1], basedatobject_ByteName);
    const std::string nameC = basedatobject_WrittenName(names[2], basedatobject_ByteName);
    // The self-size is set to the full block, since data may still carry the size of a shorter
    // block it was read from.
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
    // Id 0 is not kept; such a record is treated as NPC 1.
    if (data.npcId == 0) data.npcId = 1;
    names[0] = in.Name(data.scriptNameLength);
    names[1] = in.Name(data.scriptParameterLength);
    // Whole entries only, and no more than the record holds.
    const std::size_t room = static_cast<std::size_t>(in.Remaining()) / basedatobject_EntryBytes;
    // With a count of 5 but 40 bytes left, room is 40 / 12 = 3, so 3 entries are taken and the
    // last 4 bytes are skipped.
    const std::size_t wanted = std::min<std::size_t>(data.entryCount, room);
    std::vector<std::byte> bytes(wanted * basedatobject_EntryBytes);
    // The division drops an entry that the stream broke off in the middle.
    const std::size_t got = in.Take(bytes.data(), bytes.size()) / basedatobject_EntryBytes;
    entries.assign(got, kvVector3{0, 0, 0});
    for (std::size_t i = 0; i < got; ++i) {
        std::array<std::byte, basedatobject_EntryBytes> entry{};
        std::memcpy(entry.data(), bytes.data() + i * basedatobject_EntryBytes, entry.size());
        DatBlockReader<basedatobject_EntryBytes> read(entry);
        read(0, entries[i]);
    }
    // Corrected to the number really read, so the count and the entries vector agree. The cast
    // loses nothing, as the number cannot exceed the count stored in the record.
    data.entryCount = static_cast<std::uint8_t>(got);
    in.SkipRest();
}

bool DatScriptedPlayer::Write(FILE* file) {
    const std::string script = basedatobject_WrittenName(names[0], basedatobject_ByteName);
    const std::string parameter = basedatobject_WrittenName(names[1], basedatobject_ByteName);
    // The count field is one byte, so entries after the 255th are not written.
    const std::size_t count = std::min<std::size_t>(entries.size(), 0xFF);
    data.blockSize = DatScriptedPlayerData::Size;
    data.scriptNameLength = static_cast<std::uint8_t>(script.size());
    data.scriptParameterLength = static_cast<std::uint8_t>(parameter.size());
    data.entryCount = static_cast<std::uint8_t>(count);
    basedatobject_Output out;
    out.Block(data);
    out.Text(script);
    out.Text(parameter);
    // Written float by float in little-endian order, which gives 12 bytes per entry as Read
    // expects.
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
    // The lengths are given in the order the names are stored: script first, then its parameter.
    basedatobject_ReadTrailingNames(in, names.data(), lengths, 2);
}

// The names follow the block directly, so on reading back the distance to skip in front of them is
// 0.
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
    // Widened into a local, because the helper takes a pointer to 32-bit lengths while this field
    // is 16 bits wide.
    const std::uint32_t length = data.nameLength;
    basedatobject_ReadTrailingNames(in, names.data(), &length, 1);
}

bool DatSpawnWave::Write(FILE* file) {
    // This name has a two-byte length, so up to 65535 characters survive, against 255 for the
    // script names.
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
    // The name is changed before the file is looked up, so the lookup, the log, Apply and Write
    // use the backslash form.
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.empty()) return;
    // Only a world that is there is attached.
    GENMGR* engineManager = context ? context->engineManager : nullptr;
    kvVFile* fileSystem = engineManager ? engineManager->GetFileSystem() : nullptr;
    // Opened just to learn whether it exists and closed again at once. A missing context, engine
    // manager or file system counts the same as a missing file.
    kvVFile* file = fileSystem ? kvVFile_Open(fileSystem, name.c_str(), VFileOpen::ReadOnly) : nullptr;
    if (file) {
        kvVFile_Close(file);
        return;
    }
    if (context && context->console) context->console->Printf("EDAWORLD : World not exists, not loading : %s", name.c_str());
    LogMessage("EDAWORLD : World not exists, not loading : %s", name.c_str());
    // The empty name is the signal for Apply, which then attaches nothing.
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
    // Here the name comes before the block, with its own two-byte length in front. If not even the
    // length can be read, the name is left as it was.
    std::byte length[2]{};
    if (in.Take(length, 2) == 2)
        names[0] = in.Name(std::to_integer<std::uint32_t>(length[0]) | std::to_integer<std::uint32_t>(length[1]) << 8);
    basedatobject_ReadBlock(in, data);
    in.SkipRest();
}

bool DatContentSound::Write(FILE* file) {
    const std::string name = basedatobject_WrittenName(names[0], basedatobject_WordName);
    basedatobject_Output out;
    // Length, name, block: the block's position depends on the name, so this order must stay the
    // same as in Read.
    out.U16(static_cast<std::uint16_t>(name.size()));
    out.Text(name);
    out.Block(data);
    return out.WriteRecord(file, typeId);
}

void DatCollection::Read(EOInfoReader& reader) {
    basedatobject_Input in(reader);
    basedatobject_ReadBlock(in, data);
    // The length is part of the block, so the block has to be decoded before the name can be
    // taken.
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

// --- applying: actors, NPCs, spawn points, items, attached worlds ------------------------

void DatActorObject::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    // Without a database, or for an unknown id, there is no model and the record goes on to become
    // an ordinary static actor.
    const Def::WorldModel* model = Def::HasDatabase() ? Def::GetWorldModels().Find(data.worldModelId) : nullptr;
    // Such a model only marks a place: the world gets a spawn point with the model's value, in
    // group -1, and no actor appears.
    if (model && static_cast<std::int32_t>(model->Type) == SpawnPointModelType) {
        world->AddSpawnPoint(data.position, model->Value, -1);
        return;
    }
    // The offsets are those of the receiving actor's record, not of the file block; the numbers in
    // the field names differ from them, as with value60 going to 52.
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
    // A numbered actor gets a fixed id with its low ten bits clear: number 3 gives (3 << 10) +
    // 1024 = 4096. The mask also keeps bit 31 clear. Number 0 means the world picks a new id.
    const std::uint32_t id =
        data.actorNumber ? ((data.actorNumber << 10) + 1024) & 0x7FFFFC00u : WORLDMGR::NewId;
    basedatobject_Spawn(context, basedatobject_StaticActor, id, record.Size, record.data());
}

void DatScriptedModel::Apply() {
    // Depends on Read having found a model with a pivot away from the origin.
    if (!model) return;
    basedatobject_Record<40> record;
    // Unlike the scripted player below, an empty name is passed as an empty string and not as
    // null.
    record.Pointer(8, names[0].c_str());
    record.Pointer(16, names[1].c_str());
    record.Pointer(24, model);
    record.U16(32, data.worldModelId);
    basedatobject_Spawn(context, basedatobject_ScriptedModel, data.actorNumber + basedatobject_ScriptedModelIds,
                        record.Size, record.data());
}

void DatScriptedPlayer::Apply() {
    // A pure client makes nothing here. A process that is both client and server passes and takes
    // the server branch below.
    if (!context || (context->isClient && !context->isServer)) return;
    basedatobject_Record<72> record;
    // Differs from one call to the next; the unsigned sum may wrap, which is well defined.
    record.U32(0, static_cast<std::uint32_t>(crt::rand()) + timeGetTime());
    record.U16(4, static_cast<std::uint16_t>(data.npcId));
    record.Vector(8, data.position);
    record.Pointer(32, basedatobject_NameOrNull(names[0]));
    record.Pointer(40, basedatobject_NameOrNull(names[1]));
    record.U8(48, static_cast<std::uint8_t>(entries.size()));
    // Points into this object's vector, so the entries must not change while the record is in use.
    // An empty list is given as null with count 0.
    record.Pointer(56, entries.empty() ? nullptr : entries.data());
    record.U32(64, data.actorNumber);
    record.U16(68, data.value);
    // A server creates a spawn point under a new id. With neither role set, the player is made
    // directly, under an id derived from its actor number.
    if (context->isServer)
        basedatobject_Spawn(context, basedatobject_NpcSpawnPoint, WORLDMGR::NewId, record.Size, record.data());
    else
        basedatobject_Spawn(context, basedatobject_ScriptedPlayer,
                            static_cast<std::uint32_t>(data.actorNumber) + basedatobject_ScriptedPlayerIds,
                            record.Size, record.data());
}

void DatDecActorSpawn::Apply() {
    // This spawner is made as an effect, so it is left out where effects are off.
    if (!basedatobject_EffectsOn(context)) return;
    basedatobject_Record<40> record;
    record.Pointer(0, basedatobject_NameOrNull(names[0]));
    record.Pointer(8, basedatobject_NameOrNull(names[1]));
    record.U8(16, data.actorCount);
    record.U32(20, data.value12);
    record.U32(24, data.value16);
    record.Vector(28, data.position);
    basedatobject_AddEffect(context, basedatobject_DecActorSpawn, record.Size, record.data());
}

void DatAttachedWorld::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    // The name is empty when the record had none or when Read did not find the world's file.
    if (!world || names[0].empty()) return;
    kvTransform placement;
    kvTransform_SetIdentity(&placement);
    // The angles are degrees in the record and radians for the engine. Turns about different axes
    // do not commute, so changing the order Z, X, Y would tilt worlds that turn about more than
    // one axis.
    kvTransform_RotateZ(&placement, basedatobject_Radians(data.rotationZ));
    kvTransform_RotateX(&placement, basedatobject_Radians(data.rotationX));
    kvTransform_RotateY(&placement, basedatobject_Radians(data.rotationY));
    const float position[3] = {data.position.X + data.offset.X, data.position.Y + data.offset.Y,
                               data.position.Z + data.offset.Z};
    // Owned here until AddSubWorld accepts it, and deleted if it does not.
    auto* attached = new AWORLD(context, world, names[0].c_str(), position, &placement);
    // Only a terrain world takes sub-worlds.
    if (!world->AddSubWorld(attached)) delete attached;
}

void DatSpawnGroup::Apply() {
    // The four values are widened to 32 bits at offsets 0, 4, 8 and 12. No world check is needed,
    // because the spawn helper makes it.
    basedatobject_Record<16> record;
    record.U32(0, data.value12);
    record.U32(4, data.value14);
    record.U32(8, data.value16);
    record.U32(12, data.value18);
    basedatobject_Spawn(context, basedatobject_GroupSpawn, WORLDMGR::NewId, record.Size, record.data());
}

void DatSpawnPoint::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    const kvVector3 point{data.position.X, data.position.Y + data.heightOffset, data.position.Z};
    // The group's present count becomes the new point's number, which appends it: with two points
    // in the group the new one gets 2. The order in which records are applied therefore decides
    // the numbering.
    world->AddSpawnPoint(point, world->GetSpawnPointCount(data.group), data.group);
}

void DatSpawnWave::Apply() {
    // The spawner reads the name from the string object while it is made.
    const DatSpawnWaveRecord record{data.value, 0, names[0]};
    basedatobject_Spawn(context, basedatobject_WaveSpawn, WORLDMGR::NewId, static_cast<std::int32_t>(sizeof record),
                        reinterpret_cast<const std::byte*>(&record));
}

void DatTutorialItem::Apply() {
    if (!basedatobject_World(context)) return;
    // A question and answer pair: the item id goes in first, and the property comes back in the
    // second place.
    std::int32_t query[2] = {static_cast<std::int32_t>(data.itemId), 0};
    if (!GetItemProperty(context, ITEMPROPERTY_MAXLOAD, sizeof query, query)) return;
    // The item starts with its maximum load. Where the property cannot be found, no item is made
    // at all.
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(data.itemId),
                                                           static_cast<float>(query[1]), Quality, 0);
    if (!item) return;
    basedatobject_Record<32> record;
    record.Vector(0, data.position);
    record.Pointer(24, item);
    // The world item that is made owns the item record.
    basedatobject_Spawn(context, basedatobject_WorldItem, WORLDMGR::NewId, record.Size, record.data());
}

// --- applying: decals, vegetation, sounds, texts, fog ----------------------------------

void DatDecalObject::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!world || !basedatobject_EffectsOn(context) || !textures ||
        !textures->HasEntry(data.textureIndex, data.textureSection))
        return;
    // The pointers lead into this object and the colour table, so nothing is copied at this point.
    WORLDMGR::DecalRecord decal{};
    decal.position = &data.position;
    decal.normal = &data.direction;
    decal.colour = &GetDatDecalColour(data.colourIndex).rgb;
    decal.halfWidth = data.halfWidth;
    decal.halfHeight = data.halfHeight;
    decal.angle = data.rotation;
    decal.texture = static_cast<kvBitmap*>(textures->GetRef(data.textureIndex, data.textureSection));
    decal.twoSided = data.twoSided;
    decal.alpha = data.alpha;
    decal.uStart = data.uStart;
    decal.vStart = data.vStart;
    decal.uSize = data.uSize;
    decal.vSize = data.vSize;
    // No frames means a still decal, which goes straight into the world. With frames, an effect is
    // made instead that gets the same description plus the animation values.
    if (data.frameCount == 0) {
        world->AddDecal(WORLDMGR::DecalQuad, &decal, static_cast<std::int32_t>(sizeof decal));
        return;
    }
    basedatobject_Record<16> record;
    // Points at the local decal, which is gone once Apply returns, so the effect has to read it
    // while it is being made.
    record.Pointer(0, &decal);
    record.U32(8, data.frameCount);
    record.F32(12, data.animationValue);
    basedatobject_AddEffect(context, basedatobject_DecalAnim, record.Size, record.data());
}

void DatVegetation::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world || !basedatobject_EffectsOn(context)) return;
    kvBitmap* bitmap = nullptr;
    kvActor* actor = nullptr;
    float height = data.height;
    // Exactly one of bitmap and actor is set when the vegetation is added; an unknown kind adds
    // nothing.
    if (data.kind == DatVegetationData::KindSprite) {
        if (context->textureManager)
            bitmap = static_cast<kvBitmap*>(context->textureManager->GetRef(data.index, data.section));
        if (!bitmap) return;
    } else if (data.kind == DatVegetationData::KindModel) {
        auto* definition = context->actorManager
                               ? static_cast<kvActor_Def*>(context->actorManager->GetRef(data.index, data.section))
                               : nullptr;
        actor = definition ? kvActor_Create(definition) : nullptr;
        if (!actor) return;
        // The actor enters the world before the vegetation that uses it is added.
        world->AddEngineActor(actor, 1, 0);
        kvActor_SetUserData(actor, nullptr);
        // For models the height is given in hundredths, so 150 becomes 1.5; for sprites it is used
        // as it stands.
        height /= 100.0f;
    } else {
        return;
    }
    kvWorld_AddVegetation(world->GetEngineWorld(), &data.position, data.size, height, data.density, bitmap, actor,
                          data.colour.data());
}

void DatSound::Apply() {
    // The effect is created while the arguments below are evaluated, so the world is checked
    // before that. The volume is a percentage: 80 becomes 0.8.
    if (!basedatobject_World(context)) return;
    basedatobject_AddEffect(context, CreateSoundFx(context, data.index, data.section, 1, &data.position, data.radius, 1,
                                                   data.volume / 100.0f, 1.0f));
}

void DatRangeText::Apply() {
    basedatobject_Record<24> record;
    record.Vector(0, data.position);
    // The second text goes in front of the first at offsets 12 and 16; this crossing belongs to
    // the record's layout.
    record.U32(12, data.secondText);
    record.U32(16, data.firstText);
    record.F32(20, data.range);
    basedatobject_AddEffect(context, basedatobject_RangeText, record.Size, record.data());
}

void DatContentSound::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world || !basedatobject_EffectsOn(context)) return;
    kvContentsInfo contents{};
    // A position without zone bits files the sound under zone 0, the zone AMBIENTCONTENTSOUND also
    // uses when it finds nothing at a position.
    std::uint32_t zone = 0;
    if (basedatobject_ContentsAt(context, data.position, basedatobject_ZoneContents, &contents) &&
        (contents.Contents & basedatobject_ZoneBits))
        zone = contents.Contents;
    basedatobject_Record<AMBIENTCONTENTSOUND::ScriptRecordBytes> script;
    script.Vector(0, data.position);
    script.Pointer(16, names[0].c_str());
    // Offsets 32 and 36 are where message 9 of AMBIENTCONTENTSOUND reads volume and fade. The
    // percentage becomes a factor, 75 giving 0.75.
    script.F32(32, data.volume / 100.0f);
    script.F32(36, data.fadeTime);
    // The raw contents are passed on, since the receiver extracts the zone number itself. The
    // block points at the local script record, which is valid during the call.
    AMBIENTCONTENTSOUND::RecordBlock block{zone, script.data()};
    world->ControlAmbientSound(9, static_cast<std::int32_t>(sizeof block), &block);
}

void DatTextDecal::Apply() {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!basedatobject_World(context) || !texts || !texts->HasEntry(data.textIndex, data.textSection)) return;
    // Borrowed from the text manager, so there is nothing to give back.
    const auto* text = static_cast<const char*>(texts->Peek(data.textIndex, data.textSection));
    if (!text) return;
    basedatobject_Record<80> record;
    record.Vector(0, data.position);
    record.Vector(12, data.direction);
    // One float per component from offset 24 on, so index 3 lands at 36, just before the byte at
    // 40.
    for (std::size_t i = 0; i < data.colour.size(); ++i) record.F32(24 + 4 * i, data.colour[i]);
    record.U8(40, data.value60);
    record.F32(44, data.value40);
    record.F32(48, data.halfWidth);
    record.F32(52, data.halfHeight);
    record.F32(56, data.value32);
    record.F32(60, data.value36);
    record.Pointer(64, text);
    record.U16(72, data.value66);
    // A text such as "%N" differs between viewers, so no finished decal is made. A controller is
    // spawned that gets the whole decal record by pointer and must read it during the call.
    if (basedatobject_HasPlaceholder(text)) {
        basedatobject_Record<16> controller;
        controller.U16(0, 1);
        controller.Pointer(8, record.data());
        basedatobject_Spawn(context, basedatobject_DynamicFxController, WORLDMGR::NewId, controller.Size,
                            controller.data());
        return;
    }
    basedatobject_AddEffect(context, basedatobject_DecalText, record.Size, record.data());
}

void DatRangeFog::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    // The colour's fourth component is fixed at 255, as the record has just red, green and blue.
    const FOGSETTING setting{{data.red, data.green, data.blue, 255.0f},
                             data.fogStart, data.fogEnd, data.blendTime, data.centre};
    // The zone number is moved to the bits it has in world contents, so zone 5 becomes 0x140000;
    // the mask keeps larger values from reaching other bits. The setting is passed by address and
    // lives until Apply returns.
    FOGCONTROLLER::SphereBlock block{(data.zone & 7) << 18, &setting, data.radius};
    world->ControlFog(9, static_cast<std::int32_t>(sizeof block), &block);
}

void DatKVDecal::Apply() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!basedatobject_EffectsOn(context) || !textures || !textures->HasEntry(data.textureIndex, data.textureSection))
        return;
    // The effect takes the same layout as the file block, so the encoded data serves directly as
    // its creation record. Changing the block's layout therefore changes what the effect reads.
    const std::array<std::byte, DecalQuaternionData::Size> record = EncodeDatBlock(data);
    basedatobject_AddEffect(context, basedatobject_DecalQuaternion, static_cast<std::int32_t>(record.size()),
                            record.data());
}
