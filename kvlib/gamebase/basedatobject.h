// The content a world editor places in a world (decals, static actors, scripted models
// and NPCs, spawn points, groups and waves, vegetation, sounds, fog, range texts,
// tutorial items, attached worlds, collections), kept in the world description file as
// EOInfo records. The loader has the content factory (category 1000) make the record
// for a type id, lets it read its data, apply itself to the world and deletes it:
//
//   BaseDatObject* record = CreateDatObject(context, typeId);   // null: skip the record
//   EOInfoReader reader{stream, typeId, size};                  // stream at the data
//   record->Read(reader);
//   record->Apply();
//   delete record;                                              // then seek to the data's end
//
// Read never consumes more than the record's size and keeps the defaults of whatever
// the data does not hold. Write appends the record in the same form, so that writing
// and reading back gives the same fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "gamebase/component.h"

struct HOSTCONTEXT;
struct kvWorld_Model;

// What a record's Read gets: the stream at the record's data, the record's type id and
// the data bytes not yet consumed (the record's size to begin with; a negative size
// counts as none).
struct EOInfoReader {
    std::istream& stream;
    std::uint32_t typeId;
    std::int32_t remaining;
};

class BaseDatObject : public COMPONENT {
public:
    static constexpr std::uint32_t Magic = 0x0FFEFEF1;
    static constexpr std::uint32_t HeaderLength = 12;
    // Type ids that end a sequence of records.
    static constexpr std::uint32_t EndTypeId = 0;
    static constexpr std::uint32_t EndTypeIdAlt = 0xFFFFFFFF;

    ~BaseDatObject() override = default;
    // Fills the record from at most reader.remaining bytes and lowers the count by what it
    // consumed or skipped. A short or broken stream leaves the missing fields as they are;
    // the stream's end-of-file and fail states are cleared afterwards so the caller can
    // position it.
    virtual void Read(EOInfoReader& reader) = 0;
    // Appends the record as one EOInfo record (u32 12, {magic, type id, size}, data);
    // false when the file does not take all of it.
    virtual bool Write(FILE* file) = 0;
    // Turns the record into world state through the context it was made with; nothing
    // without a world manager.
    virtual void Apply() = 0;
    // Kind 1 answers the component part; there is no other.
    void* QueryInterface(std::uint32_t kind) override { return kind == 1 ? static_cast<COMPONENT*>(this) : nullptr; }
};

// The record the registry makes for the type id (category 1000, size 8, no data), or
// null when none is made.
BaseDatObject* CreateDatObject(HOSTCONTEXT* context, std::uint32_t typeId);

// --- data blocks -----------------------------------------------------------------------------
//
// Each kind's data block is a struct with the defaults the factory sets and a Fields
// operation that names every field with its offset in the file's little-endian block;
// EncodeDatBlock and DecodeDatBlock turn one into the other.

template <std::size_t N>
class DatBlockWriter {
public:
    explicit DatBlockWriter(std::array<std::byte, N>& out) : out(out) {}
    void operator()(std::size_t at, std::uint8_t v) { Put(at, v, 1); }
    void operator()(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void operator()(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
    void operator()(std::size_t at, std::int32_t v) { Put(at, static_cast<std::uint32_t>(v), 4); }
    void operator()(std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Put(at, bits, 4);
    }
    void operator()(std::size_t at, const kvVector3& v) {
        (*this)(at, v.X);
        (*this)(at + 4, v.Y);
        (*this)(at + 8, v.Z);
    }
    template <std::size_t K>
    void operator()(std::size_t at, const std::array<float, K>& v) {
        for (std::size_t i = 0; i < K; ++i) (*this)(at + 4 * i, v[i]);
    }
    template <std::size_t K>
    void operator()(std::size_t at, const std::array<std::byte, K>& v) {
        for (std::size_t i = 0; i < K && at + i < N; ++i) out[at + i] = v[i];
    }

private:
    void Put(std::size_t at, std::uint32_t v, std::size_t width) {
        for (std::size_t i = 0; i < width && at + i < N; ++i) out[at + i] = static_cast<std::byte>(v >> (8 * i));
    }
    std::array<std::byte, N>& out;
};

template <std::size_t N>
class DatBlockReader {
public:
    explicit DatBlockReader(const std::array<std::byte, N>& in) : in(in) {}
    void operator()(std::size_t at, std::uint8_t& v) { v = static_cast<std::uint8_t>(Get(at, 1)); }
    void operator()(std::size_t at, std::uint16_t& v) { v = static_cast<std::uint16_t>(Get(at, 2)); }
    void operator()(std::size_t at, std::uint32_t& v) { v = Get(at, 4); }
    void operator()(std::size_t at, std::int32_t& v) { v = static_cast<std::int32_t>(Get(at, 4)); }
    void operator()(std::size_t at, float& v) {
        const std::uint32_t bits = Get(at, 4);
        std::memcpy(&v, &bits, 4);
    }
    void operator()(std::size_t at, kvVector3& v) {
        (*this)(at, v.X);
        (*this)(at + 4, v.Y);
        (*this)(at + 8, v.Z);
    }
    template <std::size_t K>
    void operator()(std::size_t at, std::array<float, K>& v) {
        for (std::size_t i = 0; i < K; ++i) (*this)(at + 4 * i, v[i]);
    }
    template <std::size_t K>
    void operator()(std::size_t at, std::array<std::byte, K>& v) {
        for (std::size_t i = 0; i < K && at + i < N; ++i) v[i] = in[at + i];
    }

private:
    std::uint32_t Get(std::size_t at, std::size_t width) const {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width && at + i < N; ++i) v |= std::to_integer<std::uint32_t>(in[at + i]) << (8 * i);
        return v;
    }
    const std::array<std::byte, N>& in;
};

template <class Data>
std::array<std::byte, Data::Size> EncodeDatBlock(const Data& data) {
    std::array<std::byte, Data::Size> bytes{};
    Data copy = data;
    copy.Fields(DatBlockWriter<Data::Size>(bytes));
    return bytes;
}

// The first bytes of the block replace those of the data's block; the rest keep theirs.
template <class Data>
void DecodeDatBlock(std::span<const std::byte> bytes, Data& data) {
    std::array<std::byte, Data::Size> block = EncodeDatBlock(data);
    std::memcpy(block.data(), bytes.data(), bytes.size() < block.size() ? bytes.size() : block.size());
    data.Fields(DatBlockReader<Data::Size>(block));
}

using DatBytes8 = std::array<std::byte, 8>;

struct DatDecalObjectData {
    static constexpr std::size_t Size = 76;
    kvVector3 position{0, 0, 0};
    kvVector3 direction{0, 1, 0};  // with the angles flag: pitch and yaw in degrees, then 0
    float halfWidth = 20.0f;
    float halfHeight = 20.0f;
    float rotation = 0.0f;  // degrees about the direction
    std::uint16_t textureSection = 2;
    std::uint16_t textureIndex = 727;
    std::uint8_t twoSided = 0;
    std::uint8_t alpha = 255;
    float uStart = 0.0f, vStart = 0.0f, uSize = 1.0f, vSize = 1.0f;
    std::uint8_t anglesFlag = 0;
    std::uint8_t frameCount = 0;  // 0: a still decal
    float animationValue = 1.0f;
    std::uint8_t colourIndex = 0;  // into the seven-entry colour table
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, direction), f(24, halfWidth), f(28, halfHeight), f(32, rotation);
        f(36, textureSection), f(40, textureIndex), f(44, twoSided), f(45, alpha);
        f(48, uStart), f(52, vStart), f(56, uSize), f(60, vSize);
        f(64, anglesFlag), f(65, frameCount), f(68, animationValue), f(72, colourIndex);
    }
};

struct DatActorObjectData {
    static constexpr std::size_t Size = 76;
    kvVector3 position{0, 0, 0};
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;  // degrees: roll about Z, then pitch about X, then yaw about Y
    float scale = 1.0f;
    std::uint32_t value28 = 1, value32 = 1, value36 = 0;
    float heightOffset = 0.0f;  // added to y
    std::uint16_t worldModelId = 0;
    std::uint32_t actorNumber = 0;  // a fixed actor number, 0 for none
    DatBytes8 bytes52{};
    std::uint32_t value60 = 0;
    DatBytes8 bytes64{};
    std::uint32_t value72 = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, pitch), f(16, yaw), f(20, roll), f(24, scale);
        f(28, value28), f(32, value32), f(36, value36), f(40, heightOffset), f(44, worldModelId);
        f(48, actorNumber), f(52, bytes52), f(60, value60), f(64, bytes64), f(72, value72);
    }
};

struct DatScriptedModelData {
    static constexpr std::size_t Size = 24;
    std::uint16_t blockSize = 24;
    kvVector3 position{0, 0, 0};
    std::uint8_t scriptNameLength = 0, scriptParameterLength = 0, nameCLength = 0;
    std::uint16_t actorNumber = 0;
    std::uint16_t worldModelId = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, blockSize), f(4, position), f(16, scriptNameLength), f(17, scriptParameterLength);
        f(18, nameCLength), f(20, actorNumber), f(22, worldModelId);
    }
};

struct DatScriptedPlayerData {
    static constexpr std::size_t Size = 32;
    std::uint16_t blockSize = 32;
    kvVector3 position{0, 0, 0};
    std::uint32_t npcId = 1;  // a stored 0 reads as 1
    std::uint8_t scriptNameLength = 0, scriptParameterLength = 0;
    std::uint16_t actorNumber = 0;
    std::uint8_t entryCount = 0;
    std::uint16_t value = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, blockSize), f(4, position), f(16, npcId), f(20, scriptNameLength), f(21, scriptParameterLength);
        f(22, actorNumber), f(24, entryCount), f(28, value);
    }
};

struct DatDecActorSpawnData {
    static constexpr std::size_t Size = 24;
    kvVector3 position{0, 0, 0};
    std::uint32_t value12 = 0, value16 = 0;
    std::uint8_t actorCount = 0;  // decoration actors the spawner makes
    std::uint8_t scriptNameLength = 0, scriptParameterLength = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, value12), f(16, value16), f(20, actorCount), f(21, scriptNameLength);
        f(22, scriptParameterLength);
    }
};

struct DatAttachedWorldData {
    static constexpr std::size_t Size = 48;
    std::uint16_t blockSize = 48;
    kvVector3 position{0, 0, 0};
    kvVector3 offset{0, 0, 0};
    std::uint32_t worldNameLength = 0;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;  // degrees
    template <class F>
    void Fields(F&& f) {
        f(0, blockSize), f(4, position), f(16, offset), f(28, worldNameLength);
        f(32, rotationX), f(36, rotationY), f(40, rotationZ);
    }
};

struct DatSpawnGroupData {
    static constexpr std::size_t Size = 20;
    std::uint8_t value12 = 0;
    std::uint16_t value14 = 0, value16 = 0, value18 = 0;
    template <class F>
    void Fields(F&& f) {
        f(12, value12), f(14, value14), f(16, value16), f(18, value18);
    }
};

struct DatSpawnPointData {
    static constexpr std::size_t Size = 20;
    kvVector3 position{0, 0, 0};
    std::uint8_t group = 0;
    float heightOffset = 0.0f;  // added to y
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, group), f(16, heightOffset);
    }
};

struct DatSpawnWaveData {
    static constexpr std::size_t Size = 16;
    std::uint8_t value = 0;
    std::uint16_t nameLength = 0;
    template <class F>
    void Fields(F&& f) {
        f(12, value), f(14, nameLength);
    }
};

struct DatVegetationData {
    static constexpr std::size_t Size = 48;
    static constexpr std::uint8_t KindSprite = 1;
    static constexpr std::uint8_t KindModel = 2;
    kvVector3 position{0, 0, 0};
    float size = 1000.0f;
    float height = 30.0f;  // a model's scale in percent
    float density = 100.0f;
    std::uint8_t kind = KindSprite;
    std::uint16_t section = 0, index = 0;
    std::array<float, 4> colour{255.0f, 255.0f, 255.0f, 255.0f};
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, size), f(16, height), f(20, density), f(24, kind), f(26, section), f(28, index);
        f(32, colour);
    }
};

struct DatSoundData {
    static constexpr std::size_t Size = 24;
    kvVector3 position{0, 0, 0};
    float radius = 100.0f;
    float volume = 100.0f;  // percent
    std::uint16_t section = 0, index = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, radius), f(16, volume), f(20, section), f(22, index);
    }
};

struct DatRangeTextData {
    static constexpr std::size_t Size = 20;
    kvVector3 position{0, 0, 0};
    float range = 100.0f;
    std::uint16_t firstText = 0, secondText = 0;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, range), f(16, firstText), f(18, secondText);
    }
};

// The block behind the script name's u16 length and the name.
struct DatContentSoundData {
    static constexpr std::size_t Size = 20;
    kvVector3 position{0, 0, 0};
    float volume = 100.0f;  // percent
    float fadeTime = 0.1f;  // seconds
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, volume), f(16, fadeTime);
    }
};

struct DatTextDecalData {
    static constexpr std::size_t Size = 68;
    kvVector3 position{0, 0, 0};
    kvVector3 direction{0, 1, 0};
    float halfWidth = 30.0f, halfHeight = 30.0f;
    float value32 = 1.0f, value36 = 1.0f, value40 = 0.0f;
    std::array<float, 4> colour{255.0f, 255.0f, 255.0f, 255.0f};
    std::uint8_t value60 = 0;
    std::uint16_t textSection = 1, textIndex = 1;
    std::uint16_t value66 = 2;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, direction), f(24, halfWidth), f(28, halfHeight), f(32, value32), f(36, value36);
        f(40, value40), f(44, colour), f(60, value60), f(62, textSection), f(64, textIndex), f(66, value66);
    }
};

struct DatTutorialItemData {
    static constexpr std::size_t Size = 16;
    kvVector3 position{0, 0, 0};
    std::uint32_t itemId = 0;  // item definition
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, itemId);
    }
};

struct DatRangeFogData {
    static constexpr std::size_t Size = 48;
    kvVector3 centre{0, 0, 0};
    float radius = 1000.0f;  // of the fog sphere
    float fogStart = 300.0f, fogEnd = 2000.0f;
    float blendTime = 0.3f;  // seconds
    float red = 255.0f, green = 255.0f, blue = 255.0f;
    float value40 = 255.0f;
    std::uint32_t zone = 1;  // low 3 bits used
    template <class F>
    void Fields(F&& f) {
        f(0, centre), f(12, radius), f(16, fogStart), f(20, fogEnd), f(24, blendTime);
        f(28, red), f(32, green), f(36, blue), f(40, value40), f(44, zone);
    }
};

// Also the quaternion-decal effect's creation record.
struct DecalQuaternionData {
    static constexpr std::size_t Size = 92;
    kvVector3 position{0, 0, 0};
    std::array<float, 4> orientation{1.0f, 0.0f, 0.0f, 0.0f};  // W, X, Y, Z
    float halfWidth = 20.0f, halfHeight = 20.0f;
    std::uint16_t textureSection = 2;
    std::uint16_t textureIndex = 727;
    std::uint32_t flag = 0;
    std::int32_t alpha = 255;
    float uStart = 0.0f, vStart = 0.0f, uSize = 1.0f, vSize = 1.0f;
    float value68 = 0.0f, value72 = 1.0f;
    float red = 255.0f, green = 255.0f, blue = 255.0f;
    float value88 = 255.0f;
    template <class F>
    void Fields(F&& f) {
        f(0, position), f(12, orientation), f(28, halfWidth), f(32, halfHeight), f(36, textureSection);
        f(40, textureIndex), f(44, flag), f(48, alpha), f(52, uStart), f(56, vStart), f(60, uSize), f(64, vSize);
        f(68, value68), f(72, value72), f(76, red), f(80, green), f(84, blue), f(88, value88);
    }
};

struct DatCollectionData {
    static constexpr std::size_t Size = 20;
    std::uint32_t nameLength = 0;
    template <class F>
    void Fields(F&& f) {
        f(16, nameLength);
    }
};

// --- the kinds --------------------------------------------------------------------------------

// What every kind holds: the context and type id it was made with, its data block and,
// for some kinds, up to three names and a list of 12-byte entries (three f32 each).
template <class Data>
class BaseDatObjectImpl : public BaseDatObject {
public:
    using DataType = Data;
    static constexpr int MaxNames = 3;

    BaseDatObjectImpl(HOSTCONTEXT* context, std::uint32_t typeId) : context(context), typeId(typeId) {}

    HOSTCONTEXT* GetContext() const { return context; }
    std::uint32_t GetTypeId() const { return typeId; }
    Data& GetData() { return data; }
    const Data& GetData() const { return data; }
    const std::string& GetName(int n) const { return names[static_cast<std::size_t>(n)]; }
    void SetName(int n, std::string name) { names[static_cast<std::size_t>(n)] = std::move(name); }
    const std::vector<kvVector3>& GetEntries() const { return entries; }
    void SetEntries(std::vector<kvVector3> list) { entries = std::move(list); }

protected:
    HOSTCONTEXT* context;
    Data data;
    std::uint32_t typeId;
    std::array<std::string, MaxNames> names;
    std::vector<kvVector3> entries;
};

// A decal on the world's surfaces, still or animated.
class DatDecalObject : public BaseDatObjectImpl<DatDecalObjectData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
    // With the angles flag the direction is worked out from the pitch and yaw read;
    // Write stores these two again.
    float GetPitchAsRead() const { return pitchAsRead; }
    float GetYawAsRead() const { return yawAsRead; }

private:
    float pitchAsRead = 0.0f;
    float yawAsRead = 0.0f;
};

// A static world actor, or a spawn point when its world model is of type 21.
class DatActorObject : public BaseDatObjectImpl<DatActorObjectData> {
public:
    static constexpr std::int32_t SpawnPointModelType = 21;
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// A BSP model run by a script. Names: 0 the script, 1 its parameter, 2 name C (kept, not
// applied).
class DatScriptedModel : public BaseDatObjectImpl<DatScriptedModelData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
    // The model found under the position at the last read (marked with user data 1).
    kvWorld_Model* GetModel() const { return model; }

private:
    kvWorld_Model* model = nullptr;
};

// A scripted NPC placement; the entries are its way points. Names: 0 the script, 1 its
// parameter.
class DatScriptedPlayer : public BaseDatObjectImpl<DatScriptedPlayerData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// A spawner of decoration actors that all run one script. Names: 0 the script, 1 its
// parameter.
class DatDecActorSpawn : public BaseDatObjectImpl<DatDecActorSpawnData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// A second world set into a terrain world. Name 0: the world's file.
class DatAttachedWorld : public BaseDatObjectImpl<DatAttachedWorldData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatSpawnGroup : public BaseDatObjectImpl<DatSpawnGroupData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatSpawnPoint : public BaseDatObjectImpl<DatSpawnPointData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// The spawner of an NPC wave gets the name as a string object in its record.
struct DatSpawnWaveRecord {
    std::uint32_t value;
    std::uint32_t unused;
    std::string name;
};

// Name 0: the wave's name.
class DatSpawnWave : public BaseDatObjectImpl<DatSpawnWaveData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatVegetation : public BaseDatObjectImpl<DatVegetationData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatSound : public BaseDatObjectImpl<DatSoundData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatRangeText : public BaseDatObjectImpl<DatRangeTextData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// The sound script of a sound zone. Name 0: the script.
class DatContentSound : public BaseDatObjectImpl<DatContentSoundData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatTextDecal : public BaseDatObjectImpl<DatTextDecalData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatTutorialItem : public BaseDatObjectImpl<DatTutorialItemData> {
public:
    static constexpr float Quality = 128.0f;
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatRangeFog : public BaseDatObjectImpl<DatRangeFogData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

class DatKVDecal : public BaseDatObjectImpl<DecalQuaternionData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override;
};

// A named collection; nothing in the world. Name 0: its name.
class DatCollection : public BaseDatObjectImpl<DatCollectionData> {
public:
    using BaseDatObjectImpl::BaseDatObjectImpl;
    void Read(EOInfoReader& reader) override;
    bool Write(FILE* file) override;
    void Apply() override {}
};

// The decal colours by colour index (0-255 each); an index past the table takes entry 0.
struct DatDecalColour {
    kvVector3 rgb;
    float alpha;
};
inline constexpr std::array<DatDecalColour, 7> DatDecalColours{{{{255, 255, 255}, 255},
                                                         {{251, 59, 28}, 255},
                                                         {{72, 180, 105}, 255},
                                                         {{91, 185, 220}, 255},
                                                         {{255, 255, 0}, 255},
                                                         {{255, 128, 0}, 255},
                                                         {{25, 217, 255}, 255}}};
const DatDecalColour& GetDatDecalColour(std::uint8_t index);
