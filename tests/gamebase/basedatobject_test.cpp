// The world-content records: reading from a description file's stream (short data keeps
// the defaults, nothing past the record is read), writing back the same fields, and what
// each kind does to a real world manager, or asks the registry to make (a recording
// creator stands in for the effect and actor factories).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"
#include "fx/polyfxsys.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/basedatobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/contentfactory.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "host/kvstream.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/forcesworld.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/worldmgrworlds.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/csrandom.h"

namespace {

// --- bytes ---------------------------------------------------------------------------------

class basedatobject_test_Bytes {
public:
    // Each adder returns the object, so a record can be written as one chain in field order. U8
    // and U16 take a 32-bit value and keep its low bytes, so U8(200) puts the single byte 0xC8.
    basedatobject_test_Bytes& U8(std::uint32_t v) { return Put(v, 1); }
    basedatobject_test_Bytes& U16(std::uint32_t v) { return Put(v, 2); }
    basedatobject_test_Bytes& U32(std::uint32_t v) { return Put(v, 4); }
    basedatobject_test_Bytes& F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return Put(bits, 4);
    }
    basedatobject_test_Bytes& Vec(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    // No length and no terminator is added. The tests write name lengths as separate fields, which
    // lets them claim more or less than the text that follows.
    basedatobject_test_Bytes& Text(const std::string& text) {
        out += text;
        return *this;
    }
    basedatobject_test_Bytes& Zero(std::size_t n) {
        out.append(n, '\0');
        return *this;
    }
    const std::string& str() const { return out; }
    std::int32_t size() const { return static_cast<std::int32_t>(out.size()); }

private:
    basedatobject_test_Bytes& Put(std::uint32_t v, int width) {
        // Low byte first, the order of the record format: Put(0x1234, 2) appends 34 and then 12.
        // Bits above the width are dropped by the cast to char.
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    std::string out;
};

// Reads through at(), which throws when a recorded block is shorter than the test expects, instead
// of reading beyond it. The shift binds tighter than the or, so the bytes D7 02 give 0xD7 | 0x0200
// = 727.
std::uint32_t basedatobject_test_U16(const std::vector<std::byte>& b, std::size_t at) {
    return std::to_integer<std::uint32_t>(b.at(at)) | std::to_integer<std::uint32_t>(b.at(at + 1)) << 8;
}
std::uint32_t basedatobject_test_U32(const std::vector<std::byte>& b, std::size_t at) {
    return basedatobject_test_U16(b, at) | basedatobject_test_U16(b, at + 2) << 16;
}
float basedatobject_test_F32(const std::vector<std::byte>& b, std::size_t at) {
    const std::uint32_t bits = basedatobject_test_U32(b, at);
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}
// Rebuilds a pointer that was stored as eight little-endian bytes, which takes a 64-bit host. The
// result may be followed just while the creation that received the record is running; afterwards
// it serves for comparison, as with the model pointer in the scripted model test.
const void* basedatobject_test_Pointer(const std::vector<std::byte>& b, std::size_t at) {
    std::uintptr_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= static_cast<std::uintptr_t>(std::to_integer<std::uint8_t>(b.at(at + i))) << (8 * i);
    return reinterpret_cast<const void*>(v);
}
// A null pointer and an empty text come out differently, since tests check that an empty name is
// handed over as null.
std::string basedatobject_test_Text(const void* text) { return text ? static_cast<const char*>(text) : "<null>"; }

// --- reading and writing ---------------------------------------------------------------------

struct basedatobject_test_ReadResult {
    // What the reader still holds of the record's size afterwards: 0 for a record read or skipped
    // to its end, and the shortfall when the stream ended first.
    std::int32_t remaining;
    std::int64_t position;  // of the stream after the read
    bool good;
};

// The record reads size bytes of data from a stream over the bytes, as the loader hands
// them over.
basedatobject_test_ReadResult basedatobject_test_Read(BaseDatObject& record, const std::string& bytes,
                                                      std::int32_t size, std::uint32_t typeId = 0) {
    // bytes.size() bounds the stream and size bounds the record. Passing them apart lets a test
    // put another record behind this one, or claim a record longer than its data.
    MemReadBuffer buffer(bytes.data(), bytes.size());
    Kv::Iostream stream(&buffer);
    EOInfoReader reader{stream, typeId, size};
    record.Read(reader);
    const bool good = stream.good();
    return {reader.remaining, static_cast<std::int64_t>(stream.tellg()), good};
}

std::string basedatobject_test_Written(BaseDatObject& record) {
    // tmpfile gives an unnamed file that goes away with fclose. The function returns a string, so
    // a failure is reported by ADD_FAILURE and an empty result; the ASSERT macros need a void
    // function.
    FILE* file = std::tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    EXPECT_TRUE(record.Write(file));
    std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

// Goes through the factory for content objects, so it also checks that the type id leads to a
// record. Anything else that is made is deleted and null returned; deleting null, when nothing was
// made, does nothing. The context may be null for tests that need no world.
std::unique_ptr<BaseDatObject> basedatobject_test_Make(HOSTCONTEXT* context, std::uint32_t typeId) {
    COMPONENT* made = CreateContentObject(context, 1000, typeId, 0, 8, nullptr, 0.0f);
    auto* record = dynamic_cast<BaseDatObject*>(made);
    if (!record) delete made;
    return std::unique_ptr<BaseDatObject>(record);
}

// A wrong kind throws std::bad_cast, which fails the test at that place. The record must not be
// null, and the reference lives as long as the record does.
template <class Kind>
Kind& basedatobject_test_As(std::unique_ptr<BaseDatObject>& record) {
    return dynamic_cast<Kind&>(*record);
}

// A kind seen through what every kind has: its block's bytes, its names and entries.
struct basedatobject_test_View {
    std::vector<std::byte> block;
    std::vector<std::string> names;
    std::vector<kvVector3> entries;
};

// Everything in the view is copied, so it may outlive the record; the defaults in the short-data
// test come from a temporary one. The block is encoded from the fields, not kept from the input,
// so it shows what the fields really hold. MaxNames of 0 leaves the names empty.
template <class Kind>
basedatobject_test_View basedatobject_test_ViewAs(const BaseDatObject& record) {
    const auto& kind = dynamic_cast<const Kind&>(record);
    const auto bytes = EncodeDatBlock(kind.GetData());
    basedatobject_test_View view{{bytes.begin(), bytes.end()}, {}, kind.GetEntries()};
    for (int i = 0; i < Kind::MaxNames; ++i) view.names.push_back(kind.GetName(i));
    return view;
}

using basedatobject_test_Viewer = basedatobject_test_View (*)(const BaseDatObject&);

// "" when the blocks are equal, else where they first differ.
std::string basedatobject_test_Difference(const std::vector<std::byte>& a, const std::vector<std::byte>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(std::to_integer<int>(a[i])) + " against " +
                   std::to_string(std::to_integer<int>(b[i]));
    return "";
}

// The bytes of the kind's block that some field takes; the others are not used and
// come out as 0.
template <class Kind>
std::vector<bool> basedatobject_test_UsedAs() {
    typename Kind::DataType data;
    // Decoding a block of 0xFF puts non-zero bits into each field, and encoding writes back just
    // what the fields hold. A byte that no field takes is therefore 0 in the result and marked
    // false.
    const std::vector<std::byte> ones(Kind::DataType::Size, std::byte{0xFF});
    DecodeDatBlock(std::span<const std::byte>(ones), data);
    std::vector<bool> used;
    for (std::byte b : EncodeDatBlock(data)) used.push_back(b != std::byte{0});
    return used;
}

// One row of the table below. The function pointers stand for templates made for the kind, which
// lets one loop handle unrelated classes. selfSized marks a block whose first 16 bits give its own
// length; blockSize leaves out names, entries and the length in front of a content sound.
struct basedatobject_test_Kind {
    std::uint32_t typeId;
    const char* name;
    basedatobject_test_Viewer view;
    std::size_t blockSize;
    bool selfSized;
    std::vector<bool> (*used)();
};

// The reading tests and the test without a world manager run over these rows, and the round trip
// looks its kinds up here, so a new kind needs a row. The ids run from 1000002 to 1000020 with no
// row for 1000004.
const basedatobject_test_Kind basedatobject_test_Kinds[] = {
    {1000002, "DatDecalObject", basedatobject_test_ViewAs<DatDecalObject>, 76, false, basedatobject_test_UsedAs<DatDecalObject>},
    {1000003, "DatActorObject", basedatobject_test_ViewAs<DatActorObject>, 76, false, basedatobject_test_UsedAs<DatActorObject>},
    {1000005, "DatScriptedModel", basedatobject_test_ViewAs<DatScriptedModel>, 24, true, basedatobject_test_UsedAs<DatScriptedModel>},
    {1000006, "DatScriptedPlayer", basedatobject_test_ViewAs<DatScriptedPlayer>, 32, true, basedatobject_test_UsedAs<DatScriptedPlayer>},
    {1000007, "DatDecActorSpawn", basedatobject_test_ViewAs<DatDecActorSpawn>, 24, false, basedatobject_test_UsedAs<DatDecActorSpawn>},
    {1000008, "DatAttachedWorld", basedatobject_test_ViewAs<DatAttachedWorld>, 48, true, basedatobject_test_UsedAs<DatAttachedWorld>},
    {1000009, "DatSpawnGroup", basedatobject_test_ViewAs<DatSpawnGroup>, 20, false, basedatobject_test_UsedAs<DatSpawnGroup>},
    {1000010, "DatSpawnPoint", basedatobject_test_ViewAs<DatSpawnPoint>, 20, false, basedatobject_test_UsedAs<DatSpawnPoint>},
    {1000011, "DatSpawnWave", basedatobject_test_ViewAs<DatSpawnWave>, 16, false, basedatobject_test_UsedAs<DatSpawnWave>},
    {1000012, "DatVegetation", basedatobject_test_ViewAs<DatVegetation>, 48, false, basedatobject_test_UsedAs<DatVegetation>},
    {1000013, "DatSound", basedatobject_test_ViewAs<DatSound>, 24, false, basedatobject_test_UsedAs<DatSound>},
    {1000014, "DatRangeText", basedatobject_test_ViewAs<DatRangeText>, 20, false, basedatobject_test_UsedAs<DatRangeText>},
    {1000015, "DatContentSound", basedatobject_test_ViewAs<DatContentSound>, 20, false, basedatobject_test_UsedAs<DatContentSound>},
    {1000016, "DatTextDecal", basedatobject_test_ViewAs<DatTextDecal>, 68, false, basedatobject_test_UsedAs<DatTextDecal>},
    {1000017, "DatTutorialItem", basedatobject_test_ViewAs<DatTutorialItem>, 16, false, basedatobject_test_UsedAs<DatTutorialItem>},
    {1000018, "DatRangeFog", basedatobject_test_ViewAs<DatRangeFog>, 48, false, basedatobject_test_UsedAs<DatRangeFog>},
    {1000019, "DatKVDecal", basedatobject_test_ViewAs<DatKVDecal>, 92, false, basedatobject_test_UsedAs<DatKVDecal>},
    {1000020, "DatCollection", basedatobject_test_ViewAs<DatCollection>, 20, false, basedatobject_test_UsedAs<DatCollection>},
};

// Block bytes that differ from every default, with the bytes that the reading would
// rewrite kept neutral: the decal's angles flag and the scripted player's entry count.
std::string basedatobject_test_Pattern(const basedatobject_test_Kind& kind) {
    // Byte i is 0x21 + i, so neighbours differ and none is 0. The longest block, 92 bytes, ends at
    // 0x7C, still below 0x80 and the same for signed and unsigned char.
    std::string pattern;
    for (std::size_t i = 0; i < kind.blockSize; ++i) pattern.push_back(static_cast<char>(0x21 + i));
    // A non-zero flag would make the read replace the direction by one worked out from two angles,
    // and a non-zero count would be lowered to the entries found, here none. Either would spoil
    // the comparison byte by byte.
    if (kind.typeId == 1000002) pattern[64] = 0;
    if (kind.typeId == 1000006) pattern[24] = 0;
    return pattern;
}

TEST(DatObjectRead, ShortDataKeepsTheDefaultsOfWhatItDoesNotHold) {
    for (const basedatobject_test_Kind& kind : basedatobject_test_Kinds) {
        const std::string pattern = basedatobject_test_Pattern(kind);
        const basedatobject_test_View defaults = kind.view(*basedatobject_test_Make(nullptr, kind.typeId));
        // The content sound's block follows the script name's length (here 0).
        const std::string prefix = kind.typeId == 1000015 ? std::string(2, '\0') : std::string();
        for (std::size_t held = 0; held <= kind.blockSize; ++held) {
            SCOPED_TRACE(testing::Message() << kind.name << " holding " << held << " bytes");
            std::string block = pattern.substr(0, held);
            // A block that sizes itself says how much of it there is.
            if (kind.selfSized && held >= 2) block[0] = static_cast<char>(held), block[1] = 0;
            const std::string data = prefix + block;
            std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, kind.typeId);
            const basedatobject_test_ReadResult read =
                basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()));
            EXPECT_EQ(read.remaining, 0);
            EXPECT_EQ(read.position, static_cast<std::int64_t>(data.size()));
            // The expected block is the default one with the held bytes laid over it. The mix is
            // by byte, not by field: with 2 bytes of a float held, those two come from the data
            // and the other two keep the default. Held bytes that belong to no field count as 0.
            std::vector<std::byte> expected = defaults.block;
            const std::vector<bool> used = kind.used();
            for (std::size_t i = 0; i < block.size(); ++i)
                expected[i] = used[i] ? static_cast<std::byte>(block[i]) : std::byte{0};
            EXPECT_EQ(basedatobject_test_Difference(kind.view(*record).block, expected), "");

            // A record whose size runs past the end of the stream reads the same.
            std::unique_ptr<BaseDatObject> cut = basedatobject_test_Make(nullptr, kind.typeId);
            // The record claims 40 bytes more than the stream holds. The fields must come out the
            // same, the 40 stay in remaining, and the stream has to be usable again so that a
            // loader can move on to another record.
            const basedatobject_test_ReadResult cutRead =
                basedatobject_test_Read(*cut, data, static_cast<std::int32_t>(data.size()) + 40);
            EXPECT_EQ(basedatobject_test_Difference(kind.view(*cut).block, expected), "");
            EXPECT_EQ(cutRead.remaining, 40) << "lowered by what the stream gave";
            EXPECT_TRUE(cutRead.good) << "the stream can be positioned again";
        }
    }
}

TEST(DatObjectRead, NothingPastTheRecordIsReadAndTheRestIsSkipped) {
    const std::string next = "NEXT RECORD";
    for (const basedatobject_test_Kind& kind : basedatobject_test_Kinds) {
        SCOPED_TRACE(kind.name);
        const std::string prefix = kind.typeId == 1000015 ? std::string(2, '\0') : std::string();
        std::string block = basedatobject_test_Pattern(kind);
        if (kind.selfSized) block[0] = static_cast<char>(kind.blockSize), block[1] = 0;
        // Names and entries claimed by the block get nothing: the record ends with 3 bytes
        // of its own, which a fixed kind skips and a named kind may take as name bytes.
        const std::string data = prefix + block + "xyz";
        std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, kind.typeId);
        const basedatobject_test_ReadResult read =
            basedatobject_test_Read(*record, data + next, static_cast<std::int32_t>(data.size()));
        // The reader counts down to 0 even where the kind has no use for the last bytes: what is
        // left over is skipped, which puts the stream at the start of the next record.
        EXPECT_EQ(read.remaining, 0);
        EXPECT_EQ(read.position, static_cast<std::int64_t>(data.size())) << "stops at the record's end";
        // The record's own tail is xyz, so an N in a name could come just from the text behind the
        // record.
        for (const std::string& name : kind.view(*record).names) EXPECT_EQ(name.find('N'), std::string::npos);
    }
}

// The block's own size decides where the names start, not the size known for the kind: 30 - 24 = 6
// bytes are passed over. The three length bytes 4, 2 and 1 then cut openpaC into open, pa and C.
TEST(DatObjectRead, ABlockSizedBeyondItsKindSkipsTheSurplus) {
    // A scripted model whose block says 30 bytes: six unknown bytes, then the names.
    const std::string data = basedatobject_test_Bytes()
                                 .U16(30)
                                 .U16(0)
                                 .Vec(1, 2, 3)
                                 .U8(4)
                                 .U8(2)
                                 .U8(1)
                                 .U8(0)
                                 .U16(7)
                                 .U16(9)
                                 .Text("SKIPME")
                                 .Text("openpaC")
                                 .str();
    std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000005);
    const basedatobject_test_ReadResult read = basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()));
    auto& model = basedatobject_test_As<DatScriptedModel>(record);
    EXPECT_EQ(read.remaining, 0);
    EXPECT_EQ(model.GetData().position.Z, 3.0f);
    EXPECT_EQ(model.GetData().actorNumber, 7);
    EXPECT_EQ(model.GetData().worldModelId, 9);
    EXPECT_EQ(model.GetName(0), "open");
    EXPECT_EQ(model.GetName(1), "pa");
    EXPECT_EQ(model.GetName(2), "C");
    EXPECT_EQ(model.GetModel(), nullptr) << "no world to look in";
}

TEST(DatObjectRead, NamesThatClaimMoreThanTheRecordHoldsGetWhatIsThere) {
    // An attached world's 32-bit name length of 4 GB, and a collection's, in short records.
    const std::string world =
        basedatobject_test_Bytes().U16(48).Zero(26).U32(0xFFFFFFFFu).Zero(16).Text("abc").str();
    // Taken as a signed number the claimed length would be -1, and added to an offset it could
    // wrap. The read has to end with the record, leaving def unread.
    std::unique_ptr<BaseDatObject> attached = basedatobject_test_Make(nullptr, 1000008);
    const basedatobject_test_ReadResult worldRead =
        basedatobject_test_Read(*attached, world + "def", static_cast<std::int32_t>(world.size()));
    EXPECT_EQ(worldRead.remaining, 0);
    EXPECT_EQ(worldRead.position, static_cast<std::int64_t>(world.size()));

    // The length at byte 16 claims about 2 GB and three bytes follow. The name becomes set, and
    // MORE, which lies behind the record, stays in the stream.
    const std::string collection = basedatobject_test_Bytes().Zero(16).U32(0x7FFFFFFFu).Text("set").str();
    std::unique_ptr<BaseDatObject> named = basedatobject_test_Make(nullptr, 1000020);
    const basedatobject_test_ReadResult read =
        basedatobject_test_Read(*named, collection + "MORE", static_cast<std::int32_t>(collection.size()));
    EXPECT_EQ(basedatobject_test_As<DatCollection>(named).GetName(0), "set");
    EXPECT_EQ(read.position, static_cast<std::int64_t>(collection.size()));

    // The record's own size claims 2 GB but the stream ends after the name's first bytes.
    std::unique_ptr<BaseDatObject> cut = basedatobject_test_Make(nullptr, 1000020);
    basedatobject_test_Read(*cut, collection, 0x7FFFFFFF);
    EXPECT_EQ(basedatobject_test_As<DatCollection>(cut).GetName(0), "set");
}

TEST(DatObjectRead, DecActorSpawnAndWaveNamesAreTheLastBytesOfTheRecord) {
    // The name lengths 4 and 2 stand at bytes 21 and 22. Counted from the record's end they give
    // the last 6 bytes, walkp1, so the 8 bytes of unknown! between block and names are skipped.
    // Names read right behind the block would begin with unkn.
    const std::string spawn = basedatobject_test_Bytes()
                                  .Vec(5, 6, 7)
                                  .U32(12)
                                  .U32(16)
                                  .U8(3)
                                  .U8(4)
                                  .U8(2)
                                  .U8(0)
                                  .Text("unknown!")
                                  .Text("walkp1")
                                  .str();
    std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000007);
    basedatobject_test_Read(*record, spawn, static_cast<std::int32_t>(spawn.size()));
    auto& dec = basedatobject_test_As<DatDecActorSpawn>(record);
    EXPECT_EQ(dec.GetName(0), "walk");
    EXPECT_EQ(dec.GetName(1), "p1");
    EXPECT_EQ(dec.GetData().actorCount, 3);

    const std::string wave = basedatobject_test_Bytes().Zero(12).U8(9).U8(0).U16(5).Text("????").Text("third").str();
    std::unique_ptr<BaseDatObject> waveRecord = basedatobject_test_Make(nullptr, 1000011);
    basedatobject_test_Read(*waveRecord, wave, static_cast<std::int32_t>(wave.size()));
    EXPECT_EQ(basedatobject_test_As<DatSpawnWave>(waveRecord).GetName(0), "third");
    EXPECT_EQ(basedatobject_test_As<DatSpawnWave>(waveRecord).GetData().value, 9);
}

TEST(DatObjectRead, TenClaimedEntriesInTwentyFiveBytesReadTwo) {
    // After the 32-byte block come names of 3 and 2 bytes and then 25 bytes. An entry takes 12, so
    // 25 / 12 = 2 fit with 1 byte over, and the claimed count of 10 is lowered to 2 to match the
    // entries kept.
    const std::string data = basedatobject_test_Bytes()
                                 .U16(32)
                                 .U16(0)
                                 .Vec(1, 2, 3)
                                 .U32(77)
                                 .U8(3)
                                 .U8(2)
                                 .U16(4)
                                 .U8(10)
                                 .Zero(3)
                                 .U16(6)
                                 .U16(0)
                                 .Text("npcab")
                                 .Vec(10, 11, 12)
                                 .Vec(20, 21, 22)
                                 .Text("x")
                                 .str();
    ASSERT_EQ(data.size(), 32u + 5u + 25u);
    std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000006);
    const basedatobject_test_ReadResult read = basedatobject_test_Read(*record, data + "after", static_cast<std::int32_t>(data.size()));
    auto& player = basedatobject_test_As<DatScriptedPlayer>(record);
    EXPECT_EQ(player.GetName(0), "npc");
    EXPECT_EQ(player.GetName(1), "ab");
    ASSERT_EQ(player.GetEntries().size(), 2u);
    EXPECT_EQ(player.GetEntries()[1].Z, 22.0f);
    EXPECT_EQ(player.GetData().entryCount, 2);
    EXPECT_EQ(player.GetData().npcId, 77u);
    EXPECT_EQ(player.GetData().value, 6);
    EXPECT_EQ(read.remaining, 0) << "the last byte is skipped";
    EXPECT_EQ(read.position, static_cast<std::int64_t>(data.size()));
}

TEST(DatObjectRead, AStoredNpcIdOfZeroReadsAsOne) {
    const std::string data = basedatobject_test_Bytes().U16(32).Zero(14).U32(0).Zero(12).str();
    std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000006);
    basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(basedatobject_test_As<DatScriptedPlayer>(record).GetData().npcId, 1u);
}

TEST(DatObjectRead, DecalAnglesZeroPointAlongMinusZAndAreWrittenBackAsRead) {
    struct Case {
        float pitch, yaw;
        kvVector3 direction;
    };
    // The expected values follow X = -cos(pitch) sin(yaw), Y = sin(pitch), Z = -cos(pitch)
    // cos(yaw), in degrees. For pitch 30 and yaw 180 that is X 0, Y 0.5 and Z 0.866. The case with
    // pitch 90 points straight up.
    const Case cases[] = {{0, 0, {0, 0, -1}}, {90, 0, {0, 1, 0}}, {0, 90, {-1, 0, 0}}, {30, 180, {0, 0.5f, 0.8660254f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
        // With the flag at byte 64 set, bytes 12 to 23 hold pitch, yaw and a third float instead
        // of a direction. The third, 99, is not used and comes back as 0 when written.
        std::string data =
            basedatobject_test_Bytes().Vec(10, 20, 30).F32(c.pitch).F32(c.yaw).F32(99).Zero(76 - 24).str();
        data[64] = 1;  // angles flag
        std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000002);
        basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()));
        const DatDecalObjectData& decal = basedatobject_test_As<DatDecalObject>(record).GetData();
        EXPECT_NEAR(decal.direction.X, c.direction.X, 1e-5f);
        EXPECT_NEAR(decal.direction.Y, c.direction.Y, 1e-5f);
        EXPECT_NEAR(decal.direction.Z, c.direction.Z, 1e-5f);
        EXPECT_EQ(decal.position.Y, 20.0f);

        const std::string written = basedatobject_test_Written(*record);
        // A header of 16 bytes stands before the 76 of the block. The angles are compared bit for
        // bit, so they must be kept from the read; working them back out of the direction would
        // bring rounding.
        ASSERT_EQ(written.size(), 16u + 76u);
        const std::string expected = basedatobject_test_Bytes().Vec(10, 20, 30).F32(c.pitch).F32(c.yaw).F32(0).str();
        EXPECT_EQ(written.substr(16, 24), expected) << "pitch, yaw and 0, not the direction";
        EXPECT_EQ(written.substr(16 + 24), data.substr(24));
    }
}

// --- writing -----------------------------------------------------------------------------------

// A context whose engine manager finds the files of its own folder.
class DatObjectWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(genmgr.OpenFileSystem());
        // An attached world looks for its file through the context's engine manager and reports
        // through its console, so both are set before a record is made.
        context.engineManager = &genmgr;
        context.console = &console;
        // The contents are no world, yet the name is kept on reading: reading asks whether the
        // file is there and does not load it.
        testfiles::WriteFile(logs / "worlds" / "inner.bsp", "any bytes");
    }

    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    testsupport::TestGenMgr genmgr;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
};

struct basedatobject_test_RoundTrip {
    std::uint32_t typeId;
    // Counts the block with names, entries and any length in front, but not the 16 header bytes,
    // and is also the size the header stores.
    std::int32_t length;  // of the data written
    std::function<void(std::unique_ptr<BaseDatObject>&)> fill;
};

// Turns a function on one kind into a function on any record, so that rows of different kinds fit
// one table. f is captured by copy because the lambda passed in is a temporary that is gone when
// the row is used.
template <class Kind, class F>
std::function<void(std::unique_ptr<BaseDatObject>&)> basedatobject_test_Fill(F f) {
    return [f](std::unique_ptr<BaseDatObject>& record) { f(basedatobject_test_As<Kind>(record)); };
}

TEST_F(DatObjectWrite, WriteThenReadGivesTheSameFieldsForEveryKind) {
    const basedatobject_test_RoundTrip trips[] = {
        {1000002, 76, basedatobject_test_Fill<DatDecalObject>([](DatDecalObject& r) {
             auto& d = r.GetData();
             d.position = {1, 2, 3}, d.direction = {0.6f, 0, 0.8f}, d.halfWidth = 5, d.rotation = 45;
             d.textureSection = 3, d.textureIndex = 12, d.twoSided = 1, d.alpha = 100, d.uSize = 0.5f;
             d.frameCount = 4, d.animationValue = 2.5f, d.colourIndex = 6;
         })},
        {1000003, 76, basedatobject_test_Fill<DatActorObject>([](DatActorObject& r) {
             auto& d = r.GetData();
             d.position = {-1, -2, -3}, d.pitch = 10, d.yaw = 20, d.roll = 30, d.scale = 2, d.value28 = 7;
             d.heightOffset = 16, d.worldModelId = 300, d.actorNumber = 9, d.bytes52[3] = std::byte{5};
             d.value60 = 0xDEADBEEF, d.bytes64[7] = std::byte{1}, d.value72 = 3;
         })},
        {1000005, 24 + 4 + 5 + 1, basedatobject_test_Fill<DatScriptedModel>([](DatScriptedModel& r) {
             r.GetData().position = {4, 5, 6}, r.GetData().actorNumber = 12, r.GetData().worldModelId = 8;
             // The third name is C with two zero characters behind it. Writing drops trailing
             // zeros, so it takes one byte and the length of the row is 24 + 4 + 5 + 1 = 34.
             r.SetName(0, "door"), r.SetName(1, "speed"), r.SetName(2, std::string("C\0\0", 3));
         })},
        {1000006, 32 + 3 + 2 + 36, basedatobject_test_Fill<DatScriptedPlayer>([](DatScriptedPlayer& r) {
             r.GetData().position = {7, 8, 9}, r.GetData().npcId = 4242, r.GetData().actorNumber = 33;
             r.GetData().value = 2;
             r.SetName(0, "npc"), r.SetName(1, "p1");
             // Three entries of 12 bytes make the 36 in the row's length. The count in the block
             // is not set by hand here; the read back has to find three.
             r.SetEntries({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
         })},
        {1000007, 24 + 3 + 3, basedatobject_test_Fill<DatDecActorSpawn>([](DatDecActorSpawn& r) {
             r.GetData().position = {1, 1, 1}, r.GetData().value12 = 5, r.GetData().actorCount = 6;
             r.SetName(0, "dec"), r.SetName(1, "x=1");
         })},
        {1000008, 48 + 16, basedatobject_test_Fill<DatAttachedWorld>([](DatAttachedWorld& r) {
             r.GetData().position = {100, 0, -50}, r.GetData().offset = {1, 2, 3}, r.GetData().rotationY = 90;
             // The name is 16 characters and stands for the file made in SetUp. Were the file not
             // there, the second record would drop the name on reading and the comparison would
             // fail.
             r.SetName(0, "worlds\\inner.bsp");
         })},
        {1000009, 20, basedatobject_test_Fill<DatSpawnGroup>([](DatSpawnGroup& r) {
             r.GetData().value12 = 1, r.GetData().value14 = 2, r.GetData().value16 = 3, r.GetData().value18 = 4;
         })},
        {1000010, 20, basedatobject_test_Fill<DatSpawnPoint>([](DatSpawnPoint& r) {
             r.GetData().position = {3, 2, 1}, r.GetData().group = 7, r.GetData().heightOffset = 12;
         })},
        {1000011, 16 + 8, basedatobject_test_Fill<DatSpawnWave>([](DatSpawnWave& r) {
             r.GetData().value = 3;
             r.SetName(0, "wave one");
         })},
        {1000012, 48, basedatobject_test_Fill<DatVegetation>([](DatVegetation& r) {
             r.GetData().kind = 2, r.GetData().size = 10, r.GetData().section = 4, r.GetData().index = 5;
             r.GetData().colour = {1, 2, 3, 4};
         })},
        {1000013, 24, basedatobject_test_Fill<DatSound>([](DatSound& r) {
             r.GetData().radius = 50, r.GetData().volume = 25, r.GetData().section = 2, r.GetData().index = 9;
         })},
        {1000014, 20, basedatobject_test_Fill<DatRangeText>([](DatRangeText& r) {
             r.GetData().range = 7, r.GetData().firstText = 11, r.GetData().secondText = 12;
         })},
        {1000015, 2 + 4 + 20, basedatobject_test_Fill<DatContentSound>([](DatContentSound& r) {
             r.GetData().volume = 80, r.GetData().fadeTime = 2;
             // This kind is written with its name in front: 2 bytes of length, 4 of name, then the
             // block of 20. The rows above put names behind the block.
             r.SetName(0, "rain");
         })},
        {1000016, 68, basedatobject_test_Fill<DatTextDecal>([](DatTextDecal& r) {
             r.GetData().textSection = 5, r.GetData().textIndex = 6, r.GetData().value60 = 1;
             r.GetData().colour = {9, 8, 7, 6}, r.GetData().value66 = 0;
         })},
        {1000017, 16, basedatobject_test_Fill<DatTutorialItem>([](DatTutorialItem& r) {
             r.GetData().position = {1, 0, 1}, r.GetData().itemId = 1234;
         })},
        {1000018, 48, basedatobject_test_Fill<DatRangeFog>([](DatRangeFog& r) {
             r.GetData().radius = 5, r.GetData().red = 10, r.GetData().zone = 6, r.GetData().value40 = 1;
         })},
        {1000019, 92, basedatobject_test_Fill<DatKVDecal>([](DatKVDecal& r) {
             r.GetData().orientation = {0, 1, 0, 0}, r.GetData().alpha = -3, r.GetData().flag = 1;
             r.GetData().value88 = 17;
         })},
        {1000020, 20 + 3, basedatobject_test_Fill<DatCollection>([](DatCollection& r) {
             r.SetName(0, std::string("set\0", 4));
         })},
    };
    for (const basedatobject_test_RoundTrip& trip : trips) {
        const basedatobject_test_Kind* kind = nullptr;
        for (const basedatobject_test_Kind& k : basedatobject_test_Kinds)
            if (k.typeId == trip.typeId) kind = &k;
        ASSERT_NE(kind, nullptr);
        SCOPED_TRACE(kind->name);
        std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(&context, trip.typeId);
        trip.fill(record);
        const std::string written = basedatobject_test_Written(*record);
        ASSERT_EQ(written.size(), 16u + static_cast<std::size_t>(trip.length));
        // The header is four 32-bit words, and the last two are the type id and the length of the
        // data behind it. The length leaves out the header itself: a sound record gives 24 there
        // and takes 40 bytes in the file.
        EXPECT_EQ(written.substr(0, 16), basedatobject_test_Bytes().U32(12).U32(0x0FFEFEF1).U32(trip.typeId).U32(trip.length).str());

        std::unique_ptr<BaseDatObject> again = basedatobject_test_Make(&context, trip.typeId);
        const basedatobject_test_ReadResult read = basedatobject_test_Read(*again, written.substr(16), trip.length);
        EXPECT_EQ(read.remaining, 0);
        const basedatobject_test_View before = kind->view(*record);
        const basedatobject_test_View after = kind->view(*again);
        EXPECT_EQ(basedatobject_test_Difference(after.block, before.block), "");
        for (std::size_t i = 0; i < before.names.size(); ++i) {
            // The record in memory still has the trailing zeros it was given while the written one
            // lost them, so they are cut before comparing: C with two zeros becomes C.
            std::string name = before.names[i];
            while (!name.empty() && name.back() == '\0') name.pop_back();
            EXPECT_EQ(after.names[i], name) << "name " << i;
        }
        ASSERT_EQ(after.entries.size(), before.entries.size());
        for (std::size_t i = 0; i < before.entries.size(); ++i) {
            EXPECT_EQ(after.entries[i].X, before.entries[i].X);
            EXPECT_EQ(after.entries[i].Y, before.entries[i].Y);
            EXPECT_EQ(after.entries[i].Z, before.entries[i].Z);
        }
        // Writing the record that was read must give the same bytes again. That covers what the
        // view does not show, such as the header and the place of the names.
        EXPECT_EQ(basedatobject_test_Written(*again), written);
    }
    EXPECT_TRUE(console.lines.empty()) << "the attached world was found";
}

TEST_F(DatObjectWrite, SlashesInAnAttachedWorldsNameBecomeBackslashesAndAMissingWorldIsDropped) {
    // Slashes are turned before the file is looked up and the name kept, so one file has one
    // spelling; the message below for a name that is not found shows backslashes too.
    const std::string slashed = basedatobject_test_Bytes().U16(48).Zero(26).U32(16).Zero(16).Text("worlds/inner.bsp").str();
    std::unique_ptr<BaseDatObject> found = basedatobject_test_Make(&context, 1000008);
    basedatobject_test_Read(*found, slashed, static_cast<std::int32_t>(slashed.size()));
    EXPECT_EQ(basedatobject_test_As<DatAttachedWorld>(found).GetName(0), "worlds\\inner.bsp");
    EXPECT_TRUE(console.lines.empty());

    const std::string missing = basedatobject_test_Bytes().U16(48).Zero(26).U32(13).Zero(16).Text("worlds/no.bsp").str();
    std::unique_ptr<BaseDatObject> lost = basedatobject_test_Make(&context, 1000008);
    basedatobject_test_Read(*lost, missing, static_cast<std::int32_t>(missing.size()));
    EXPECT_EQ(basedatobject_test_As<DatAttachedWorld>(lost).GetName(0), "");
    EXPECT_EQ(console.lines, std::vector<std::string>{"EDAWORLD : World not exists, not loading : worlds\\no.bsp"});
}

TEST(DatObjectWriteFile, AFileThatTakesNothingFailsTheWrite) {
    std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(nullptr, 1000013);
    // A null file gives false rather than a crash. The second case uses a stream opened for
    // reading, where the write itself fails and the result has to say so.
    EXPECT_FALSE(record->Write(nullptr));
    FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(record->Write(readOnly));
    std::fclose(readOnly);
}

TEST(DatDecalColours, AnIndexPastTheTableTakesTheFirstEntry) {
    // The addresses are compared, so the function must return the table's own entry and not a
    // copy. Index 6 is the last one in the table and 7 the first past it; 255 is the largest a
    // byte can hold.
    EXPECT_EQ(&GetDatDecalColour(1), &DatDecalColours[1]);
    EXPECT_EQ(GetDatDecalColour(6).rgb.Y, 217.0f);
    for (std::uint8_t index : {7, 9, 255}) EXPECT_EQ(&GetDatDecalColour(index), &DatDecalColours[0]);
}

// --- applying -------------------------------------------------------------------------------------

// What the recording creator was asked for, with what the record pointed to at the time.
struct basedatobject_test_Made {
    std::uint32_t category;
    std::uint32_t typeId;
    std::uint32_t id;
    // A copy of the record's bytes. Pointers inside it are copied as numbers and what they point
    // to may be gone once the creation returns, which is why the fields below hold copies of the
    // targets.
    std::vector<std::byte> record;
    std::vector<std::string> texts;    // the texts the record points to, in record order
    std::vector<std::byte> inner;      // a record it points to
    std::vector<kvVector3> vectors;    // vectors it points to
    // Copied flat: its own pointers to position, normal, colour and texture must not be followed
    // later. vectors and decalColour hold the values behind three of them.
    WORLDMGR::DecalRecord decal{};     // 65576: the decal record it points to
    kvVector3 decalColour{0, 0, 0};
    std::uint16_t itemType = 0;        // 37: the item record it points to
    float itemLoad = 0;
    std::vector<int> itemCondition;  // the record's condition values
};

struct basedatobject_test_Recorder {
    std::vector<basedatobject_test_Made> made;
    // Raised by constructors and lowered by destructors, so after the world is gone both must be
    // 0; more means a leak, less a double delete.
    int effectsAlive = 0;
    int actorsAlive = 0;
};
// Global because the registry calls a plain function, which has nowhere to carry a test's own
// state. Each test that applies records clears it first.
basedatobject_test_Recorder basedatobject_test_recorded;

class basedatobject_test_Effect : public BASEWORLDGFX {
public:
    explicit basedatobject_test_Effect(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {
        ++basedatobject_test_recorded.effectsAlive;
    }
    ~basedatobject_test_Effect() override { --basedatobject_test_recorded.effectsAlive; }
};

class basedatobject_test_Actor : public BASEWORLDACTOR {
public:
    // Takes over the item record and frees it in the destructor; for actors other than a world
    // item it is null.
    basedatobject_test_Actor(HOSTCONTEXT* context, CS_BASEITEMDATA* item) : BASEWORLDACTOR(context), item(item) {
        ++basedatobject_test_recorded.actorsAlive;
    }
    ~basedatobject_test_Actor() override {
        DeleteItemData(item);
        --basedatobject_test_recorded.actorsAlive;
    }
    CS_BASEITEMDATA* item;
};

// What each kind's record points to is read while the creation runs, as a real class would.
void basedatobject_test_Follow(basedatobject_test_Made& m) {
    // The offsets are those of the records handed to the creators, not of the blocks read from a
    // file. Reads by offset go through at(), so a record too short for its type throws.
    const std::vector<std::byte>& r = m.record;
    auto text = [&](std::size_t at) { m.texts.push_back(basedatobject_test_Text(basedatobject_test_Pointer(r, at))); };
    switch (m.typeId) {
    case 65554:
        m.vectors.push_back(*static_cast<const kvVector3*>(basedatobject_test_Pointer(r, 8)));
        break;
    case 65569:
        text(0), text(8);
        break;
    case 65576: {
        // The record holds a pointer to a decal record, which again points to position, normal and
        // colour. All are read now, two levels deep, since they belong to the caller.
        m.decal = *static_cast<const WORLDMGR::DecalRecord*>(basedatobject_test_Pointer(r, 0));
        m.vectors = {*m.decal.position, *m.decal.normal};
        m.decalColour = *m.decal.colour;
        break;
    }
    case 65580:
        text(64);
        break;
    case 32:
        text(8), text(16);
        break;
    case 31:
    case 258: {
        text(32), text(40);
        const auto* entries = static_cast<const kvVector3*>(basedatobject_test_Pointer(r, 56));
        for (std::uint32_t i = 0; entries && i < std::to_integer<std::uint32_t>(r[48]); ++i) m.vectors.push_back(entries[i]);
        break;
    }
    case 260:
        m.texts.push_back(reinterpret_cast<const DatSpawnWaveRecord*>(r.data())->name);
        break;
    case 536: {
        // The record at this level is 16 bytes with a pointer at 8 to a decal record of 80. That
        // one is copied whole, and its text is then found at 64, as in type 65580 above.
        const auto* inner = static_cast<const std::byte*>(basedatobject_test_Pointer(r, 8));
        m.inner.assign(inner, inner + 80);
        m.texts.push_back(basedatobject_test_Text(basedatobject_test_Pointer(m.inner, 64)));
        break;
    }
    default:
        break;
    }
}

COMPONENT* basedatobject_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                     std::uint32_t id, std::int32_t size, const std::byte* data, float) {
    basedatobject_test_Made m;
    m.category = category;
    m.typeId = typeId;
    m.id = id;
    // A null record or a size of 0 leaves the copy empty. Following it then throws for the types
    // whose fields are read by offset, so these types must come with their full record.
    if (data && size > 0) m.record.assign(data, data + size);
    basedatobject_test_Follow(m);
    CS_BASEITEMDATA* item = nullptr;
    if (category == 3 && typeId == 37 && size == 32) {
        // The const is cast away because the actor takes over the item record and frees it. The
        // values are copied now, as the item belongs to the actor from here on.
        item = const_cast<CS_BASEITEMDATA*>(static_cast<const CS_BASEITEMDATA*>(basedatobject_test_Pointer(m.record, 24)));
        m.itemType = item->GetType();
        m.itemLoad = item->GetLoad();
        for (std::int32_t i = 0; i < item->GetConditionCount(); ++i) m.itemCondition.push_back(item->GetCondition(i));
    }
    // Recorded before the object is made, and moved, so m must not be used below; the branches use
    // the category argument.
    basedatobject_test_recorded.made.push_back(std::move(m));
    if (category == 7) return new basedatobject_test_Effect(context);
    if (category == 3) return new basedatobject_test_Actor(context, item);
    return nullptr;
}

bool basedatobject_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // Each type id that a test expects or that the following of pointers knows is listed, and a
    // new one has to be added here. count is taken from the array so that the two cannot drift
    // apart.
    static const std::int32_t kIds[] = {65554, 65569, 65576, 65578, 65580, 65581, 25, 31, 32, 37, 258, 259, 260, 536};
    count = static_cast<std::int32_t>(std::size(kIds));
    ids.reset(new std::int32_t[std::size(kIds)]);
    std::copy(std::begin(kIds), std::end(kIds), ids.get());
    return true;
}

CREATORRECORD* basedatobject_test_Maker() {
    auto* record = new CREATORRECORD;
    record->create = basedatobject_test_Create;
    record->listTypeIds = basedatobject_test_List;
    return record;
}

// The real content creator comes with the recording one. The records themselves are therefore the
// real classes, and what they ask to be made in turn ends in the recorder.
const CREATORMAKER basedatobject_test_Makers[] = {MakeContentCreator, basedatobject_test_Maker};

// A floor (top at y 0) over x, z -512..1024 split by a wall at x -8..8; the open space at
// x < -8 is sound and fog zone 3. Model 1, a platform over x 200..400, z 200..400 up to
// y 8, turns about (300, 0, 300).
const char* basedatobject_test_Source() {
    // Points the tests rely on: x -200 lies in zone 3 and x 200 in the second area, which has no
    // zone; (300, 4, 300) is inside the platform, (0, -4, 100) inside the floor, and (600, 4, 600)
    // in open air. Moving a brush or an area changes what those tests find.
    return "texture w gfx/test/w.bmp 64 64\n"
           "model 1 300 0 300\n"
           "area 1 -512 0 -512 -8 512 1024 zone 3\n"
           "area 2 8 0 -512 1024 512 1024\n"
           "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
           "brush 0 solid -8 0 -512 8 512 1024 w w w w w w\n"
           "brush 1 solid 200 0 200 400 8 400 w w w w w w\n";
}

class DatObjectApply : public ::testing::Test {
protected:
    void SetUp() override { basedatobject_test_recorded = basedatobject_test_Recorder{}; }
    void TearDown() override {
        // The world manager goes first, while the texture and text managers its objects may use
        // still exist. The rest of the world with its context follows after them, and the counts
        // are checked when nothing is left to own an actor or effect.
        if (world) world->world.reset();
        textures.reset();
        texts.reset();
        world.reset();
        // The database is global, so one left behind would change what a later test sees, such as
        // the test that runs without one.
        if (Def::HasDatabase()) Def::DestroyDatabase();
        EXPECT_EQ(basedatobject_test_recorded.effectsAlive, 0);
        EXPECT_EQ(basedatobject_test_recorded.actorsAlive, 0);
    }

    void Make(bool effects) {
        // Has to be the first step of a test, since context() and manager() reach through world.
        // effects decides whether the world accepts effects.
        world = std::make_unique<testsupport::ForcesWorld>(basedatobject_test_Source(), effects);
        ASSERT_EQ(world->context.worldManager, world->world.get());
    }
    HOSTCONTEXT& context() { return world->context; }
    WORLDMGR& manager() { return *world->world; }

    // A record made for the type id, filled from the data as the loader would, then applied.
    std::unique_ptr<BaseDatObject> Apply(std::uint32_t typeId, const std::string& data) {
        // Reading comes before Apply, and Apply is called once. A caller that drops the returned
        // pointer destroys the record at the end of that statement, so whatever was made from it
        // has to stand without it.
        std::unique_ptr<BaseDatObject> record(CreateDatObject(&context(), typeId));
        if (!record) {
            ADD_FAILURE() << "no record for " << typeId;
            return record;
        }
        basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()), typeId);
        record->Apply();
        return record;
    }
    std::vector<basedatobject_test_Made>& made() { return basedatobject_test_recorded.made; }

    void Textures() {
        // Call it after Make. The texture is registered as index 727 in section 2, the pair the
        // decal and vegetation records below ask for; other indexes such as 728 or 28 find
        // nothing.
        ASSERT_TRUE(world->engineManager.OpenFileSystem());
        textures = std::make_unique<TEXTURERSCMGR>(&context());
        textures->AddFile("gfx\\test\\w.bmp", 727, 2);
        context().textureManager = textures.get();
    }
    void Texts(const char* text) {
        texts = std::make_unique<TEXTRSCMGR>(&context());
        texts->AddText(1, &text, 6, 1);
        texts->SetLastInChain();
        context().texts = texts.get();
    }
    // The tables' rows after their full header lines.
    void Definitions(const std::string& worldModels, const std::string& items) {
        // Tables with nothing but headers come first, then two of them are overwritten with rows.
        // The database is created last so that it finds the files in place. Rows must follow the
        // column order of the headers given here.
        testfiles::WriteHeaderOnlyDefinitions(world->logs / "definitions");
        testfiles::WriteFile(world->logs / "definitions" / "WorldModels.csv",
                             "Enabled,EntryId,Name,Value,HackDifficulty,HackCounter,UseSound,UseFlags,Type\n" +
                                 worldModels);
        testfiles::WriteFile(world->logs / "definitions" / "Items.csv",
                             "Enabled,EntryId,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,"
                             "DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,"
                             "BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,"
                             "Flags\n" +
                                 items);
        Def::CreateDatabase();
    }

    // Declared ahead of world, so it is in place when the world is built and is taken down after
    // it.
    testsupport::ScopedRegistry registry{basedatobject_test_Makers};
    std::unique_ptr<testsupport::ForcesWorld> world;
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<TEXTRSCMGR> texts;
};

// --- spawn points and static actors

TEST_F(DatObjectApply, ATwelveByteSpawnPointJoinsGroupZeroUnraised) {
    Make(false);
    Apply(1000010, basedatobject_test_Bytes().Vec(1, 2, 3).str());
    Apply(1000010, basedatobject_test_Bytes().Vec(4, 5, 6).str());
    // Group 3, raised by 10.
    Apply(1000010, basedatobject_test_Bytes().Vec(7, 8, 9).U8(3).Zero(3).F32(10).str());
    ASSERT_EQ(manager().GetSpawnPointCount(0), 2);
    EXPECT_EQ(manager().GetSpawnPoint(0, 0)->Y, 2.0f);
    EXPECT_EQ(manager().GetSpawnPoint(1, 0)->X, 4.0f) << "appended";
    ASSERT_EQ(manager().GetSpawnPointCount(3), 1);
    EXPECT_EQ(manager().GetSpawnPoint(0, 3)->Y, 18.0f);
    EXPECT_EQ(manager().GetSpawnPointCount(-1), 0);
    EXPECT_TRUE(made().empty());
}

TEST_F(DatObjectApply, AWorldModelOfType21AddsItsSpawnPointAndSpawnsNothing) {
    Make(false);
    Definitions("1,7,\"spawn\",5,0,0,0,0,21\n1,8,\"crate\",5,0,0,0,0,3\n", "");
    // 76 bytes in field order: position, three angles, scale, three numbers, the height offset 8,
    // model, a zero, actor number, then two 8-byte runs each followed by a number. Distinct values
    // such as 61 and 73 make it plain which field arrived where.
    const auto actor = [](std::uint16_t model, std::uint32_t number) {
        return basedatobject_test_Bytes()
            .Vec(10, 20, 30)
            .F32(1)
            .F32(2)
            .F32(3)
            .F32(1.5f)
            .U32(4)
            .U32(5)
            .U32(6)
            .F32(8)
            .U16(model)
            .U16(0)
            .U32(number)
            .Text("ABCDEFGH")
            .U32(61)
            .Text("IJKLMNOP")
            .U32(73)
            .str();
    };
    Apply(1000003, actor(7, 0));
    // Group -1 grew to 6 because the point went to index 5; the places before it exist, with point
    // 4 at Y 0. The height offset of 8 is not added here, unlike for the static actor further
    // down, where 20 becomes 28.
    ASSERT_EQ(manager().GetSpawnPointCount(-1), 6);
    EXPECT_EQ(manager().GetSpawnPoint(5, -1)->Y, 20.0f) << "not raised";
    EXPECT_EQ(manager().GetSpawnPoint(4, -1)->Y, 0.0f);
    EXPECT_TRUE(made().empty());

    // Any other model is a static actor: fixed actor number 3, then none.
    Apply(1000003, actor(8, 3));
    Apply(1000003, actor(99, 0));
    ASSERT_EQ(made().size(), 2u);
    const basedatobject_test_Made& fixed = made()[0];
    EXPECT_EQ(fixed.category, 3u);
    EXPECT_EQ(fixed.typeId, 25u);
    // A fixed actor id is the number times 1024 plus 1024: 3 gives 4096. Number 0 asks the world
    // for an id instead, as the second actor shows.
    EXPECT_EQ(fixed.id, (3u << 10) + 1024u);
    const std::vector<std::byte>& r = fixed.record;
    ASSERT_EQ(r.size(), 68u);
    EXPECT_EQ(basedatobject_test_F32(r, 4), 28.0f) << "raised by the height offset";
    EXPECT_EQ(basedatobject_test_F32(r, 20), 3.0f);
    EXPECT_EQ(basedatobject_test_F32(r, 24), 1.5f);
    EXPECT_EQ(basedatobject_test_U32(r, 28), 4u);
    EXPECT_EQ(basedatobject_test_U32(r, 36), 6u);
    EXPECT_EQ(basedatobject_test_U16(r, 40), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 44, 8), "ABCDEFGH");
    EXPECT_EQ(basedatobject_test_U32(r, 52), 61u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 56, 8), "IJKLMNOP");
    EXPECT_EQ(basedatobject_test_U32(r, 64), 73u);
    EXPECT_NE(manager().GetActor(fixed.id), nullptr);
    EXPECT_NE(made()[1].id, WORLDMGR::NewId) << "a new id from the world";
    EXPECT_NE(manager().GetActor(made()[1].id), nullptr);
    EXPECT_EQ(manager().GetSpawnPointCount(-1), 6);
}

TEST_F(DatObjectApply, WithoutADatabaseEveryActorObjectIsAStaticActor) {
    Make(false);
    // Without a database the model id cannot be looked up as type 21, so the record becomes a
    // static actor. Twelve bytes leave the scale at its default, which must be 1.
    Apply(1000003, basedatobject_test_Bytes().Vec(1, 2, 3).str());
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(made()[0].typeId, 25u);
    EXPECT_EQ(basedatobject_test_F32(made()[0].record, 24), 1.0f) << "the default scale";
}

// --- NPCs, spawners and items

TEST_F(DatObjectApply, AScriptedPlayerSpawnsByRoleWithNpcIdZeroAsOne) {
    Make(false);
    const std::string data = basedatobject_test_Bytes()
                                 .U16(32)
                                 .U16(0)
                                 .Vec(1, 2, 3)
                                 .U32(0)
                                 .U8(3)
                                 .U8(0)
                                 .U16(5)
                                 .U8(1)
                                 .Zero(3)
                                 .U16(9)
                                 .U16(0)
                                 .Text("npc")
                                 .Vec(4, 5, 6)
                                 .str();
    struct Role {
        BYTE server, client;
        std::uint32_t typeId;  // 0: nothing
    };
    // A client alone makes nothing. A server, with or without a client, makes type 258, and with
    // neither role set the record makes type 31. In that last case the id is fixed at 5 + 255 =
    // 260, while the others get a new one.
    for (const Role role : {Role{0, 1, 0}, Role{1, 0, 258}, Role{1, 1, 258}, Role{0, 0, 31}}) {
        SCOPED_TRACE(testing::Message() << "server " << int(role.server) << " client " << int(role.client));
        made().clear();
        context().isServer = role.server;
        context().isClient = role.client;
        Apply(1000006, data);
        if (!role.typeId) {
            EXPECT_TRUE(made().empty());
            continue;
        }
        ASSERT_EQ(made().size(), 1u);
        const basedatobject_test_Made& m = made()[0];
        EXPECT_EQ(m.typeId, role.typeId);
        if (role.typeId == 31) {
            EXPECT_EQ(m.id, 5u + 255u);
        } else {
            EXPECT_NE(m.id, WORLDMGR::NewId) << "a new id from the world";
        }
        EXPECT_NE(manager().GetActor(m.id), nullptr);
        ASSERT_EQ(m.record.size(), 72u);
        EXPECT_EQ(basedatobject_test_U16(m.record, 4), 1u) << "npc id 0 applies as 1";
        EXPECT_EQ(basedatobject_test_F32(m.record, 16), 3.0f);
        EXPECT_EQ(m.texts, (std::vector<std::string>{"npc", "<null>"}));
        EXPECT_EQ(std::to_integer<int>(m.record[48]), 1);
        ASSERT_EQ(m.vectors.size(), 1u);
        EXPECT_EQ(m.vectors[0].Z, 6.0f);
        EXPECT_EQ(basedatobject_test_U32(m.record, 64), 5u);
        EXPECT_EQ(basedatobject_test_U16(m.record, 68), 9u);
    }
}

TEST_F(DatObjectApply, SpawnGroupsWavesAndDecorationSpawners) {
    Make(true);
    // Four small fields are widened to 32 bits each, which makes the 16 bytes. 200 checks that the
    // byte is taken as unsigned and does not turn into -56.
    Apply(1000009, basedatobject_test_Bytes().Zero(12).U8(200).U8(0).U16(14).U16(16).U16(18).str());
    Apply(1000011, basedatobject_test_Bytes().Zero(12).U8(4).U8(0).U16(6).Text("raider").str());
    Apply(1000007, basedatobject_test_Bytes().Vec(1, 2, 3).U32(12).U32(16).U8(5).U8(4).U8(0).U8(0).Text("idle").str());
    ASSERT_EQ(made().size(), 3u);
    EXPECT_EQ(made()[0].typeId, 259u);
    EXPECT_EQ(made()[0].record.size(), 16u);
    EXPECT_EQ(basedatobject_test_U32(made()[0].record, 0), 200u);
    EXPECT_EQ(basedatobject_test_U32(made()[0].record, 12), 18u);
    EXPECT_EQ(made()[1].typeId, 260u);
    EXPECT_EQ(made()[1].record.size(), 40u);
    EXPECT_EQ(basedatobject_test_U32(made()[1].record, 0), 4u);
    EXPECT_EQ(made()[1].texts, std::vector<std::string>{"raider"});
    EXPECT_EQ(made()[2].category, 7u);
    EXPECT_EQ(made()[2].typeId, 65569u);
    const std::vector<std::byte>& spawn = made()[2].record;
    ASSERT_EQ(spawn.size(), 40u);
    EXPECT_EQ(made()[2].texts, (std::vector<std::string>{"idle", "<null>"}));
    EXPECT_EQ(std::to_integer<int>(spawn[16]), 5);
    EXPECT_EQ(basedatobject_test_U32(spawn, 20), 12u);
    EXPECT_EQ(basedatobject_test_U32(spawn, 24), 16u);
    EXPECT_EQ(basedatobject_test_F32(spawn, 36), 3.0f);
}

TEST_F(DatObjectApply, ADecorationSpawnerNeedsEffects) {
    Make(false);
    Apply(1000007, basedatobject_test_Bytes().Vec(1, 2, 3).Zero(12).str());
    // Nothing is even asked for. Sounds and range texts differ: with effects off they are still
    // asked for and then let go, as a later test shows.
    EXPECT_TRUE(made().empty());
}

TEST_F(DatObjectApply, ATutorialItemBecomesAWorldItemWithANewItemRecord) {
    Make(false);
    // Three module bits: three condition values, each the quality when the roll adds 0.
    Definitions("", "1,40,\"kit\",0,77,5,0,0,0,0,0,0,0,0,0,7,0,0,0,0,0,\"\",0,0,3,0,0\n");
    // The rolls are replaced by zeros until fixed goes out of scope, so the conditions come out as
    // exactly 128. In the row above, 7 is binary 111 and gives the three values, and 77 is the
    // load.
    CS_SEQUENCERANDOM rolls({0});
    CS_RANDOMSCOPE fixed(rolls);
    Apply(1000017, basedatobject_test_Bytes().Vec(1, 2, 3).U32(40).str());
    Apply(1000017, basedatobject_test_Bytes().Vec(1, 2, 3).U32(41).str());  // no such item
    ASSERT_EQ(made().size(), 1u);
    const basedatobject_test_Made& m = made()[0];
    EXPECT_EQ(m.typeId, 37u);
    EXPECT_NE(manager().GetActor(m.id), nullptr);
    ASSERT_EQ(m.record.size(), 32u);
    EXPECT_EQ(basedatobject_test_F32(m.record, 8), 3.0f);
    EXPECT_EQ(basedatobject_test_F32(m.record, 12), 0.0f);
    EXPECT_EQ(m.itemType, 40u);
    EXPECT_EQ(m.itemLoad, 77.0f) << "the type's maximum load";
    EXPECT_EQ(m.itemCondition, (std::vector<int>{128, 128, 128})) << "the data object's quality";
}

TEST_F(DatObjectApply, AScriptedModelHoldsTheMovingModelUnderItsPosition) {
    Make(false);
    const auto model = [](float x, float y, float z) {
        return basedatobject_test_Bytes().U16(24).U16(0).Vec(x, y, z).U8(4).U8(1).U8(0).U8(0).U16(6).U16(3).Text("lifty").str();
    };
    std::unique_ptr<BaseDatObject> onPlatform = Apply(1000005, model(300, 4, 300));
    kvWorld_Model* platform = world->Model(1);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(basedatobject_test_As<DatScriptedModel>(onPlatform).GetModel(), platform);
    // A held model is marked in UserData with the value 1, not with an address. The mark is
    // cleared when the record lets go, which the second half checks.
    EXPECT_EQ(platform->UserData, reinterpret_cast<void*>(1));
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(made()[0].typeId, 32u);
    EXPECT_EQ(made()[0].id, 6u + 128u);
    ASSERT_EQ(made()[0].record.size(), 40u);
    EXPECT_EQ(made()[0].texts, (std::vector<std::string>{"lift", "y"}));
    EXPECT_EQ(basedatobject_test_Pointer(made()[0].record, 24), platform);
    EXPECT_EQ(basedatobject_test_U16(made()[0].record, 32), 3u);

    // The floor is the static world: no model, nothing spawned. A second read lets go of
    // the model found before.
    made().clear();
    std::unique_ptr<BaseDatObject> onFloor = Apply(1000005, model(0, -4, 100));
    EXPECT_EQ(basedatobject_test_As<DatScriptedModel>(onFloor).GetModel(), nullptr);
    const std::string floor = model(600, 4, 600);
    // Reading alone is enough to release the platform: the record looks for its model anew, finds
    // open air at (600, 4, 600) and clears both its pointer and the mark. Without this the
    // platform would stay marked by a record that has moved on.
    basedatobject_test_Read(*onPlatform, floor, static_cast<std::int32_t>(floor.size()));
    EXPECT_EQ(basedatobject_test_As<DatScriptedModel>(onPlatform).GetModel(), nullptr);
    EXPECT_EQ(platform->UserData, nullptr);
    EXPECT_TRUE(made().empty());
}

// --- effects asked for

TEST_F(DatObjectApply, ASoundIsALoopingPositionalSoundEffect) {
    Make(true);
    Apply(1000013, basedatobject_test_Bytes().Vec(1, 2, 3).F32(250).F32(40).U16(3).U16(17).str());
    ASSERT_EQ(made().size(), 1u);
    const basedatobject_test_Made& m = made()[0];
    EXPECT_EQ(m.category, 7u);
    EXPECT_EQ(m.typeId, 65554u);
    ASSERT_EQ(m.record.size(), 32u);
    // Section 3 and index 17 change places on the way: the block has the section first, the record
    // the index first.
    EXPECT_EQ(basedatobject_test_U16(m.record, 0), 17u) << "index";
    EXPECT_EQ(basedatobject_test_U16(m.record, 2), 3u) << "section";
    EXPECT_EQ(std::to_integer<int>(m.record[4]), 1);
    EXPECT_EQ(m.vectors.at(0).Y, 2.0f);
    EXPECT_EQ(basedatobject_test_F32(m.record, 16), 250.0f);
    EXPECT_EQ(std::to_integer<int>(m.record[20]), 1);
    // The block holds percent, the effect a fraction: 40 / 100 = 0.4.
    EXPECT_FLOAT_EQ(basedatobject_test_F32(m.record, 24), 0.4f);
    EXPECT_EQ(basedatobject_test_F32(m.record, 28), 1.0f);
    EXPECT_EQ(basedatobject_test_recorded.effectsAlive, 1) << "the world keeps it";
}

TEST_F(DatObjectApply, WithEffectsOffTheWorldTakesNoEffectAndNoneIsLeft) {
    Make(false);
    Apply(1000013, basedatobject_test_Bytes().Vec(1, 2, 3).str());
    Apply(1000014, basedatobject_test_Bytes().Vec(1, 2, 3).str());
    // Both effects are made and then refused by the world. The zero after it shows that a refused
    // effect is deleted and not leaked.
    EXPECT_EQ(made().size(), 2u);
    EXPECT_EQ(basedatobject_test_recorded.effectsAlive, 0);
}

TEST_F(DatObjectApply, ARangeTextPutsTheSecondTextFirst) {
    Make(true);
    Apply(1000014, basedatobject_test_Bytes().Vec(1, 2, 3).F32(64).U16(11).U16(22).str());
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(made()[0].typeId, 65578u);
    ASSERT_EQ(made()[0].record.size(), 24u);
    EXPECT_EQ(basedatobject_test_U32(made()[0].record, 12), 22u);
    EXPECT_EQ(basedatobject_test_U32(made()[0].record, 16), 11u);
    EXPECT_EQ(basedatobject_test_F32(made()[0].record, 20), 64.0f);
}

TEST_F(DatObjectApply, TextDecalsWithAViewerPlaceholderGoToADynamicFxController) {
    Make(true);
    struct Case {
        const char* text;
        std::uint32_t category, typeId;
    };
    // A percent sign directly followed by a capital letter sends the text to the controller, as
    // with %A and %Z. A space, a small letter, a second percent sign or the end of the text behind
    // it does not.
    const Case cases[] = {{"Welcome %A!", 3, 536}, {"%Z", 3, 536}, {"100% %a %% end%", 7, 65580}, {"plain", 7, 65580}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        made().clear();
        Texts(c.text);
        std::string data = basedatobject_test_Bytes().Vec(1, 2, 3).Vec(0, 0, 1).F32(8).F32(9).F32(32).F32(36).F32(40).str();
        data += basedatobject_test_Bytes().F32(1).F32(2).F32(3).F32(4).U8(7).U8(0).U16(1).U16(6).U16(66).str();
        Apply(1000016, data);
        ASSERT_EQ(made().size(), 1u);
        const basedatobject_test_Made& m = made()[0];
        EXPECT_EQ(m.category, c.category);
        EXPECT_EQ(m.typeId, c.typeId);
        EXPECT_EQ(m.texts, std::vector<std::string>{c.text});
        // Both routes hand over the same 80-byte decal record; the controller gets it one pointer
        // deeper. The checks below can therefore be shared by the two.
        const std::vector<std::byte>& decal = c.typeId == 536 ? m.inner : m.record;
        ASSERT_EQ(decal.size(), 80u);
        if (c.typeId == 536) {
            EXPECT_EQ(m.record.size(), 16u);
            EXPECT_EQ(basedatobject_test_U16(m.record, 0), 1u);
            EXPECT_NE(manager().GetActor(m.id), nullptr);
        }
        // The block's order is not kept: the floats from byte 44 of the block stand at 20 here,
        // the one from 40 at 44 and the one from 24 at 48.
        EXPECT_EQ(basedatobject_test_F32(decal, 20), 1.0f);
        EXPECT_EQ(basedatobject_test_F32(decal, 36), 4.0f);
        EXPECT_EQ(std::to_integer<int>(decal[40]), 7);
        EXPECT_EQ(basedatobject_test_F32(decal, 44), 40.0f);
        EXPECT_EQ(basedatobject_test_F32(decal, 48), 8.0f);
        EXPECT_EQ(basedatobject_test_F32(decal, 60), 36.0f);
        EXPECT_EQ(basedatobject_test_U16(decal, 72), 66u);
    }
    // A text the manager does not have makes nothing.
    made().clear();
    Apply(1000016, basedatobject_test_Bytes().Zero(62).U16(1).U16(7).U16(0).str());
    EXPECT_TRUE(made().empty());
}

TEST_F(DatObjectApply, AQuaternionDecalHandsOnItsBlockWhenTheTextureIsThere) {
    Make(true);
    Textures();
    basedatobject_test_Bytes data;
    data.Vec(1, 2, 3).F32(0.5f).F32(0.5f).F32(0.5f).F32(0.5f).F32(10).F32(11).U16(2).U16(0).U16(727).U16(0);
    data.U32(1).U32(128).F32(0).F32(0).F32(1).F32(1).F32(0).F32(1).F32(9).F32(8).F32(7).F32(6);
    ASSERT_EQ(data.size(), 92);
    Apply(1000019, data.str());
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(made()[0].typeId, 65581u);
    // str() returns a reference, so both pointers lead into the same string; with a copy for each
    // call they would form no valid range. The block is passed on byte for byte.
    const std::vector<std::byte> expected(reinterpret_cast<const std::byte*>(data.str().data()),
                                          reinterpret_cast<const std::byte*>(data.str().data()) + 92);
    EXPECT_EQ(made()[0].record, expected);

    made().clear();
    Apply(1000019, basedatobject_test_Bytes().Zero(40).U16(728).str());  // no such texture
    EXPECT_TRUE(made().empty());
}

TEST_F(DatObjectApply, AnAnimatedDecalIsADecalAnimationOfItsDecalRecord) {
    Make(true);
    Textures();
    // The data ends at the colour index, byte 72, and the last three bytes of the block keep their
    // defaults. The frame count of 8 at byte 65 is what makes this an animation; the still decals
    // in a later test have 0 there.
    std::string data = basedatobject_test_Bytes().Vec(1, 2, 3).Vec(0, 1, 0).F32(5).F32(6).F32(30).U16(2).U16(0).U16(727).str();
    data += basedatobject_test_Bytes().U16(0).U8(1).U8(200).U16(0).F32(0.25f).F32(0.5f).F32(0.75f).F32(1).str();
    data += basedatobject_test_Bytes().U8(0).U8(8).U16(0).F32(3).U8(9).str();
    Apply(1000002, data);
    ASSERT_EQ(made().size(), 1u);
    const basedatobject_test_Made& m = made()[0];
    EXPECT_EQ(m.typeId, 65576u);
    ASSERT_EQ(m.record.size(), 16u);
    EXPECT_EQ(basedatobject_test_U32(m.record, 8), 8u);
    EXPECT_EQ(basedatobject_test_F32(m.record, 12), 3.0f);
    EXPECT_EQ(m.vectors.at(0).Z, 3.0f);
    EXPECT_EQ(m.vectors.at(1).Y, 1.0f);
    EXPECT_EQ(m.decalColour.X, 255.0f) << "index 9 takes the first colour";
    EXPECT_EQ(m.decal.halfWidth, 5.0f);
    EXPECT_EQ(m.decal.angle, 30.0f);
    EXPECT_EQ(m.decal.twoSided, 1);
    EXPECT_EQ(m.decal.alpha, 200);
    EXPECT_EQ(m.decal.vSize, 1.0f);
    EXPECT_NE(m.decal.texture, nullptr);
}

// --- the world itself

TEST_F(DatObjectApply, AStillDecalReachesThePolyEffectsInItsColour) {
    Make(true);
    Textures();
    const auto decal = [](std::uint8_t colour) {
        std::string data = basedatobject_test_Bytes().Vec(0, 1, 100).Vec(0, 1, 0).F32(4).F32(4).F32(0).U16(2).U16(0).U16(727).str();
        data += basedatobject_test_Bytes().U16(0).U8(0).U8(99).U16(0).F32(0).F32(0).F32(1).F32(1).U8(0).U8(0).U16(0).F32(1).U8(colour).str();
        return data;
    };
    for (std::uint8_t colour : {1, 9}) {
        SCOPED_TRACE(int(colour));
        const std::size_t before = manager().GetPolyFxSystem()->GetAdded().size();
        Apply(1000002, decal(colour));
        const auto& added = manager().GetPolyFxSystem()->GetAdded();
        ASSERT_EQ(added.size(), before + 1);
        const kvUserVertex& v = added.back().record->vertices[0];
        const DatDecalColour& expected = DatDecalColours[colour == 1 ? 1 : 0];
        EXPECT_EQ(v.Red, expected.rgb.X);
        EXPECT_EQ(v.Green, expected.rgb.Y);
        EXPECT_EQ(v.Blue, expected.rgb.Z);
        EXPECT_EQ(v.Alpha, 99.0f);
        EXPECT_NEAR(v.Y, 1.0f, 1e-4f);
    }
    EXPECT_TRUE(made().empty());

    // Without the texture, or with effects off, there is no decal.
    const std::size_t before = manager().GetPolyFxSystem()->GetAdded().size();
    // 727 is 0x02D7, stored as D7 02 at bytes 40 and 41, so both bytes are set to turn it into 28.
    std::string other = decal(0);
    other[40] = 28;  // texture 28
    other[41] = 0;
    Apply(1000002, other);
    EXPECT_EQ(manager().GetPolyFxSystem()->GetAdded().size(), before);
}

TEST_F(DatObjectApply, RangeFogAddsAFogSphereForItsZone) {
    Make(true);
    Apply(1000018, basedatobject_test_Bytes()
                       .Vec(10, 20, 30)
                       .F32(500)
                       .F32(100)
                       .F32(900)
                       .F32(2)
                       .F32(1)
                       .F32(2)
                       .F32(3)
                       .F32(77)
                       .U32(13)
                       .str());
    // The sphere and the setting are kept apart: the sphere holds zone, centre and radius, and the
    // setting for zone 5 the colour, the distances and the blend time. Of 13, binary 1101, the low
    // three bits 101 give the 5.
    FOGCONTROLLER* fog = manager().GetFogController();
    ASSERT_NE(fog, nullptr);
    ASSERT_EQ(fog->GetSpheres().size(), 1u);
    const FOGCONTROLLER::Sphere& sphere = fog->GetSpheres()[0];
    EXPECT_EQ(sphere.zone, 5u) << "13 & 7";
    EXPECT_EQ(sphere.radius, 500.0f);
    EXPECT_EQ(sphere.centre.Z, 30.0f);
    const FOGSETTING& setting = fog->GetSetting(5);
    EXPECT_EQ(setting.colour[0], 1.0f);
    EXPECT_EQ(setting.colour[2], 3.0f);
    EXPECT_EQ(setting.colour[3], 255.0f) << "not the record's 77";
    EXPECT_EQ(setting.start, 100.0f);
    EXPECT_EQ(setting.end, 900.0f);
    EXPECT_EQ(setting.blendTime, 2.0f);
}

TEST_F(DatObjectApply, AContentSoundSetsTheScriptOfTheZoneItStandsIn) {
    Make(true);
    const auto sound = [](float x, const std::string& name) {
        // The name length comes first as 16 bits, then the name, then the block of 20 bytes:
        // position, volume in percent and fade time.
        return basedatobject_test_Bytes().U16(static_cast<std::uint32_t>(name.size())).Text(name).Vec(x, 50, 100).F32(40).F32(2.5f).str();
    };
    // Names too long for a small string: the record's name is on the heap and goes with it.
    const std::string wind = "AMB_WIND_over_the_west_side_of_the_wall";
    const std::string hum = "AMB_HUM_of_the_machines_on_the_east_side";
    Apply(1000015, sound(-200, wind));  // the record is freed as Apply returns
    Apply(1000015, sound(200, hum));
    AMBIENTCONTENTSOUND* ambient = manager().GetAmbientContentSound();
    ASSERT_NE(ambient, nullptr);
    // A reference to the entry, not to its script. It stays good when a later record replaces the
    // script, and the end of the test reads the new name through it.
    const AMBIENTCONTENTSOUND::Entry& zone3 = ambient->GetEntry(3);
    EXPECT_EQ(zone3.kind, AMBIENTCONTENTSOUND::KindScript);
    ASSERT_NE(zone3.script, nullptr);
    EXPECT_EQ(zone3.script->GetName(), wind) << "kept by the script, not by the record";
    EXPECT_FLOAT_EQ(zone3.volume, 0.4f);
    EXPECT_FLOAT_EQ(zone3.fade, 2.5f);
    const AMBIENTCONTENTSOUND::Entry& zone0 = ambient->GetEntry(0);
    EXPECT_EQ(zone0.kind, AMBIENTCONTENTSOUND::KindScript) << "outside a zone: entry 0";
    ASSERT_NE(zone0.script, nullptr);
    EXPECT_EQ(zone0.script->GetName(), hum);

    // A record that lives on and changes its name after Apply does not rename the script.
    std::unique_ptr<BaseDatObject> kept = Apply(1000015, sound(-300, "AMB_KEPT_and_renamed_after_it_was_applied"));
    const std::string other = sound(-300, "AMB_OTHER_name_read_into_the_same_record!");
    basedatobject_test_Read(*kept, other, static_cast<std::int32_t>(other.size()), 1000015);
    ASSERT_EQ(basedatobject_test_As<DatContentSound>(kept).GetName(0), "AMB_OTHER_name_read_into_the_same_record!");
    EXPECT_EQ(zone3.script->GetName(), "AMB_KEPT_and_renamed_after_it_was_applied");
}

TEST_F(DatObjectApply, AnAttachedWorldIsSetIntoATerrainWorldAtItsPlace) {
    Make(false);
    testfiles::WriteFile(world->logs / "sub" / "inner.bsp", worldmgrworlds::WorldBytes({}));
    terrainfiles::WriteZoneArchive(world->logs / "forces.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    ASSERT_TRUE(world->engineManager.OpenFileSystem());
    ASSERT_TRUE(manager().InitTerrain());
    const std::string data =
        basedatobject_test_Bytes().U16(48).U16(0).Vec(100, 0, -200).Vec(10, 20, 30).U32(13).F32(0).F32(90).F32(0).U32(0).Text("sub/inner.bsp").str();
    std::unique_ptr<BaseDatObject> record = Apply(1000008, data);
    EXPECT_EQ(basedatobject_test_As<DatAttachedWorld>(record).GetName(0), "sub\\inner.bsp");
    // Position plus offset: 100 + 10, 0 + 20 and -200 + 30. The lookup at this point must find the
    // placed world.
    const kvVector3 inside{110, 20, -170};
    kvTerrain_WorldContent* placed = kvTerrain_FindWorldContentAt(manager().GetTerrain(), &inside);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Position.X, 110.0f);
    EXPECT_EQ(placed->Position.Y, 20.0f);
    EXPECT_EQ(placed->Position.Z, -170.0f);
    // A quarter turn about Y: x goes to -z.
    kvVector3 x{1, 0, 0};
    kvTransform_Rotate(&placed->Transform, &x, &x);
    EXPECT_NEAR(x.X, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(x.Z), 1.0f, 1e-5f);
}

TEST_F(DatObjectApply, AnAttachedWorldIsNotKeptByAWorldWithoutTerrain) {
    Make(false);
    testfiles::WriteFile(world->logs / "inner.bsp", worldmgrworlds::WorldBytes({}));
    ASSERT_TRUE(world->engineManager.OpenFileSystem());
    const auto used = [this] {
        int count = 0;
        // Counts the engine's world slots that are in use. The attached world is refused for want
        // of a terrain, and the count would be higher if a reference taken for it were kept.
        for (const kvEngine_WorldSlot& slot : world->engineManager.GetEngine()->Worlds)
            if (slot.RefCount > 0) ++count;
        return count;
    };
    const int before = used();
    std::unique_ptr<BaseDatObject> record =
        Apply(1000008, basedatobject_test_Bytes().U16(48).Zero(26).U32(9).Zero(16).Text("inner.bsp").str());
    EXPECT_EQ(basedatobject_test_As<DatAttachedWorld>(record).GetName(0), "inner.bsp");
    EXPECT_EQ(used(), before) << "the world is handed back at once";
}

TEST_F(DatObjectApply, VegetationGrowsOnTheTerrainFromItsSprite) {
    Make(true);
    Textures();
    terrainfiles::WriteZoneArchive(world->logs / "forces.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    ASSERT_TRUE(manager().InitTerrain());
    kvTerrain_QuadTree* tree = manager().GetTerrain()->QuadTree;
    ASSERT_NE(tree, nullptr);
    const std::size_t before = tree->Vegetation.size();
    const auto vegetation = [](std::uint8_t kind, std::uint16_t index) {
        return basedatobject_test_Bytes().Vec(50, 0, 60).F32(200).F32(30).F32(40).U8(kind).U8(0).U16(2).U16(index).U16(0)
            .F32(10).F32(20).F32(30).F32(255).str();
    };
    Apply(1000012, vegetation(1, 727));
    ASSERT_GT(tree->Vegetation.size(), before);
    const kvTerrain_Vegetation& grass = tree->Vegetation[before];
    EXPECT_EQ(grass.Centre.X, 50.0f);
    EXPECT_EQ(grass.Height, 30.0f);
    // The size 200 is not taken as the radius directly: 200 * 0.66 = 132.
    EXPECT_NEAR(grass.Radius, 200.0f * 0.66f, 1e-3f) << "from the size";
    EXPECT_EQ(grass.Colour[1], 20.0f);
    EXPECT_NE(grass.Bitmap, nullptr);
    EXPECT_EQ(grass.Actor, nullptr);

    // A model kind without its actor, and an unknown kind, grow nothing.
    const std::size_t after = tree->Vegetation.size();
    // grass refers into the list, which may move when it grows, so it is not used from here on.
    Apply(1000012, vegetation(2, 1));
    Apply(1000012, vegetation(3, 727));
    EXPECT_EQ(tree->Vegetation.size(), after);
}

TEST_F(DatObjectApply, ACollectionChangesNothing) {
    Make(true);
    Apply(1000020, basedatobject_test_Bytes().Zero(16).U32(3).Text("set").str());
    EXPECT_TRUE(made().empty());
    EXPECT_EQ(manager().GetActorCount(), 0u);
}

TEST(DatObjectApplyNoWorld, WithoutAWorldManagerNoKindDoesAnything) {
    // No fixture runs here, so the recorder is cleared by hand; entries from an earlier test would
    // fail the last check.
    basedatobject_test_recorded = basedatobject_test_Recorder{};
    testsupport::ScopedRegistry registry{basedatobject_test_Makers};
    HOSTCONTEXT context{};
    // Effects are on, so that a kind which does nothing is held back by the absent world manager
    // and not by the effects switch.
    context.effectsOn = 1;
    for (const basedatobject_test_Kind& kind : basedatobject_test_Kinds) {
        std::unique_ptr<BaseDatObject> record = basedatobject_test_Make(&context, kind.typeId);
        // The pattern goes in without a size of its own or a prefix. For the self-sized kinds its
        // first two bytes, 0x21 and 0x22, claim 0x2221 = 8737 bytes, far beyond the record, so the
        // bounds of the read are tried here as well.
        const std::string data = basedatobject_test_Pattern(kind);
        basedatobject_test_Read(*record, data, static_cast<std::int32_t>(data.size()));
        record->Apply();
    }
    EXPECT_TRUE(basedatobject_test_recorded.made.empty());
}

}  // namespace
