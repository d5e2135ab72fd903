// The description recipe, the bytes made from it, the mkworlddesc program and the
// installer's descriptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "gamebase/basedatobject.h"
#include "gamebase/cameraset.h"
#include "gamebase/pathgraph.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tools/mkworlddesc/descwriter.h"

namespace fs = std::filesystem;

namespace {

// Checks room descriptions at three levels: the parsed recipe text, the bytes made from it, and
// the two programs run as child processes. One recipe, kRecipe, feeds most of the tests, so their
// expected counts, positions and order follow from its lines. Chunks splits a description into
// bodies by type, and those bodies are read back through the engine's own classes instead of being
// compared with stored bytes. The program tests take DescriptionBytes as the expected file
// content, so they show that the programs agree with the library, while the byte tests show that
// the bytes themselves are right.
const std::string kMkworlddesc = testfiles::BinaryDir() + "/tools/mkworlddesc";
const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";

// Changing a number here means changing the tests that expect it. The camera lines read as flight,
// time, position and value: "camera 3 2 4 5 6 1.5" puts a key in flight 3 at time 2, at (4, 5, 6),
// with the value 1.5.
const char* kRecipe = R"(# a room
spawn 1 2 3 4   # the entry
actor 10 0 20 7 90

sound 5 6 7 2 1 150 80
fog 100 50 100 120 7 30 400 0.5 10 20 30
node 0 0 0
node 30 0 40
node 60 0 0
edge 0 1
edge 1 2
camera 3 0 1 2 3 0.5
camera 3 2 4 5 6 1.5
)";

// Reads a little-endian word whatever the host's byte order: 08 00 00 00 gives 8. A read past the
// end throws std::out_of_range from at(), so a truncated description fails the test instead of
// yielding stray memory.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // The cast to unsigned char has to come first: where char is signed, 0xCF would otherwise
    // widen to 0xFFFFFFCF and set all the higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    return v;
}

// The chunk bodies by type, after checking the header and every chunk header; the end
// chunk must be the last thing in the file.
std::map<std::uint32_t, std::string> Chunks(const std::string& bytes) {
    std::map<std::uint32_t, std::string> chunks;
    // EXPECT and not ASSERT, here and in the other helpers that return a value, because ASSERT
    // returns without one and compiles only in a void function.
    EXPECT_EQ(U32(bytes, 0), 8u);
    EXPECT_EQ(U32(bytes, 4), 0x000FCFCFu);
    // The header is three words long; the third is skipped without a check.
    std::size_t at = 12;
    // The type 0 chunk is the way out of the loop. If it is absent, the next header read runs past
    // the end and throws.
    while (true) {
        EXPECT_EQ(U32(bytes, at), 12u);
        EXPECT_EQ(U32(bytes, at + 4), 0x0000FFCFu);
        const std::uint32_t type = U32(bytes, at + 8);
        // The size counts the body alone, so the next chunk starts 16 + size bytes on.
        const std::uint32_t size = U32(bytes, at + 12);
        // Tested before the store, since a second chunk of the same type would silently replace
        // the first in the map.
        EXPECT_EQ(chunks.count(type), 0u) << "chunk " << type << " twice";
        chunks[type] = bytes.substr(at + 16, size);
        at += 16 + size;
        if (type == 0) break;
    }
    EXPECT_EQ(at, bytes.size());
    return chunks;
}

// Each EOInfo record read back by the client's own record of its type id.
struct ReadRecords {
    // Keeps the order across all kinds, which the vectors below lose, and also lists ids that none
    // of them takes.
    std::vector<std::uint32_t> typeIds;
    std::vector<DatSpawnPointData> spawns;
    std::vector<DatActorObjectData> actors;
    std::vector<DatSoundData> sounds;
    std::vector<DatRangeFogData> fogs;
};

// Reads one record from exactly its own bytes. Nothing may remain afterwards, which shows that the
// writer and the record class agree on the length as well as on the fields. The data is returned
// by value because the record ends with the call.
template <class Object>
typename Object::DataType ReadOne(std::uint32_t typeId, const std::string& data) {
    Object record(nullptr, typeId);
    std::istringstream in(data);
    EOInfoReader reader{in, typeId, static_cast<std::int32_t>(data.size())};
    record.Read(reader);
    EXPECT_EQ(reader.remaining, 0);
    return record.GetData();
}

// Records are framed like chunks, with 16 bytes in front of the data, but no end record closes the
// list: it stops where the chunk body does.
ReadRecords Records(const std::string& chunk) {
    ReadRecords read;
    std::size_t at = 0;
    while (at < chunk.size()) {
        EXPECT_EQ(U32(chunk, at), 12u);
        EXPECT_EQ(U32(chunk, at + 4), BaseDatObject::Magic);
        const std::uint32_t typeId = U32(chunk, at + 8);
        const std::string data = chunk.substr(at + 16, U32(chunk, at + 12));
        read.typeIds.push_back(typeId);
        // An id that matches none of these four is still in typeIds, so a test comparing that list
        // notices it.
        if (typeId == descwriter::kSpawnPointTypeId) read.spawns.push_back(ReadOne<DatSpawnPoint>(typeId, data));
        if (typeId == descwriter::kActorTypeId) read.actors.push_back(ReadOne<DatActorObject>(typeId, data));
        if (typeId == descwriter::kSoundTypeId) read.sounds.push_back(ReadOne<DatSound>(typeId, data));
        if (typeId == descwriter::kRangeFogTypeId) read.fogs.push_back(ReadOne<DatRangeFog>(typeId, data));
        at += 16 + data.size();
    }
    EXPECT_EQ(at, chunk.size());
    return read;
}

void ExpectAt(const kvVector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.X, x);
    EXPECT_FLOAT_EQ(v.Y, y);
    EXPECT_FLOAT_EQ(v.Z, z);
}

// ---- The recipe. ----

TEST(DescRecipe, ReadsEveryStatementWithCommentsAndBlankLines) {
    const descwriter::Recipe recipe = descwriter::ParseRecipe(kRecipe, "r");
    // Spawn, actor, sound and fog lines share this one list in the order they were written; nodes,
    // edges and camera keys are kept apart. Each std::get below therefore checks the order too, as
    // it throws when the record at that index is of another kind.
    ASSERT_EQ(recipe.records.size(), 4u);
    const auto& spawn = std::get<DatSpawnPointData>(recipe.records[0]);
    ExpectAt(spawn.position, 1, 2, 3);
    EXPECT_EQ(spawn.group, 4);
    const auto& actor = std::get<DatActorObjectData>(recipe.records[1]);
    ExpectAt(actor.position, 10, 0, 20);
    EXPECT_EQ(actor.worldModelId, 7);
    EXPECT_FLOAT_EQ(actor.yaw, 90);
    const auto& sound = std::get<DatSoundData>(recipe.records[2]);
    EXPECT_EQ(sound.section, 2);
    EXPECT_EQ(sound.index, 1);
    EXPECT_FLOAT_EQ(sound.radius, 150);
    EXPECT_FLOAT_EQ(sound.volume, 80);
    const auto& fog = std::get<DatRangeFogData>(recipe.records[3]);
    ExpectAt(fog.centre, 100, 50, 100);
    EXPECT_FLOAT_EQ(fog.radius, 120);
    EXPECT_EQ(fog.zone, 7u);
    EXPECT_FLOAT_EQ(fog.fogStart, 30);
    EXPECT_FLOAT_EQ(fog.fogEnd, 400);
    EXPECT_FLOAT_EQ(fog.blendTime, 0.5f);
    EXPECT_FLOAT_EQ(fog.red, 10);
    EXPECT_FLOAT_EQ(fog.blue, 30);
    ASSERT_EQ(recipe.nodes.size(), 3u);
    ExpectAt(recipe.nodes[1], 30, 0, 40);
    // Edges are held as written, one per line and in one direction. The way back appears in the
    // graph read from the bytes.
    ASSERT_EQ(recipe.edges.size(), 2u);
    EXPECT_EQ(recipe.edges[1], (std::pair<std::size_t, std::size_t>{1, 2}));
    ASSERT_EQ(recipe.flights[3].size(), 2u);
    EXPECT_FLOAT_EQ(recipe.flights[3][1].time, 2);
    ExpectAt(recipe.flights[3][1].position, 4, 5, 6);
    EXPECT_FLOAT_EQ(recipe.flights[3][1].value, 1.5f);
    EXPECT_TRUE(recipe.flights[0].empty());
}

// One refused line and the start of the message expected for it. The message must follow directly
// after the file name and line number.
struct BadLine {
    const char* text;
    const char* error;
    int line = 3;
};

class DescRecipeBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(DescRecipeBadLine, NamesTheLine) {
    // The bad line comes after a comment and a good one.
    const std::string text = std::string("# first\nnode 0 0 0\n") + GetParam().text + "\nnode 1 1 1\n";
    try {
        descwriter::ParseRecipe(text, "room.desc.txt");
        // Reached when the parser throws nothing. An exception of another type is not caught here
        // and fails the test as well.
        FAIL() << "accepted: " << GetParam().text;
    } catch (const descwriter::RecipeError& error) {
        EXPECT_NE(std::string(error.what()).find("room.desc.txt:" + std::to_string(GetParam().line) + ": " + GetParam().error), std::string::npos)
            << error.what();
    }
}

// The word counts in the messages include the statement's name, so "spawn 1 2 3" is 4 words. "edge
// 0 1" is refused with the range 0 to 0 because one node precedes it; the node on the line after
// does not count, so an edge can name only nodes already read.
INSTANTIATE_TEST_SUITE_P(
    Lines, DescRecipeBadLine,
    ::testing::Values(BadLine{"light 1 2 3", "unknown statement 'light'"},
                      BadLine{"spawn 1 2 3", "expected 'spawn X Y Z GROUP', got 4 words"},
                      BadLine{"node 1 2 3 4", "expected 'node X Y Z', got 5 words"},
                      BadLine{"spawn 1 x 3 1", "'x' is no finite number"},
                      BadLine{"node 1 inf 3", "'inf' is no finite number"},
                      BadLine{"spawn 1 2 3 256", "group '256' is no whole number from 0 to 255"},
                      BadLine{"spawn 1 2 3 +1", "group '+1' is no whole number"},
                      BadLine{"actor 0 0 0 1.5 0", "world model '1.5' is no whole number"},
                      BadLine{"actor 0 0 0 70000 0", "world model '70000' is no whole number from 0 to 65535"},
                      BadLine{"sound 0 0 0 -1 1 10 100", "section '-1' is no whole number"},
                      BadLine{"sound 0 0 0 2 1 0 100", "the radius must be above 0"},
                      BadLine{"fog 0 0 0 10 8 1 2 0 0 0 0", "zone '8' is no whole number from 0 to 7"},
                      BadLine{"fog 0 0 0 10 1 50 20 0 0 0 0", "the fog ends before it starts"},
                      BadLine{"fog 0 0 0 -5 1 1 2 0 0 0 0", "the radius must be above 0"},
                      BadLine{"fog 0 0 0 5 1 1 2 -1 0 0 0", "the blend time must not be below 0"},
                      BadLine{"edge 0 1", "node '1' is no whole number from 0 to 0"},
                      BadLine{"edge 0 0", "an edge from a node to itself"},
                      BadLine{"camera 32 0 0 0 0 0", "flight '32' is no whole number from 0 to 31"},
                      BadLine{"camera 0 0 0 0 0 0\ncamera 0 0 1 1 1 1", "the flight has a key at that time already", 4}));

// The cases above all have a node in front, so they can't reach this one. With no nodes there is
// no last index, and a limit taken as an unsigned count minus one would wrap round to a huge
// number.
TEST(DescRecipe, AnEdgeBeforeAnyNodeIsRefused) {
    EXPECT_THROW(descwriter::ParseRecipe("edge 0 1\n", "r"), descwriter::RecipeError);
}

// ---- The bytes. ----

TEST(DescBytes, TheRecordsReadBackThroughTheClientsRecordsInTheirOrder) {
    const auto chunks = Chunks(descwriter::DescriptionBytes(descwriter::ParseRecipe(kRecipe, "r")));
    ASSERT_EQ(chunks.count(2), 1u);
    const ReadRecords read = Records(chunks.at(2));
    // The ids are spelled out here, not taken from descwriter's constants. Records uses those
    // constants, so if one changed, the records would still read back and this line would be what
    // fails.
    EXPECT_EQ(read.typeIds, (std::vector<std::uint32_t>{1000010, 1000003, 1000013, 1000018}));
    ASSERT_EQ(read.spawns.size(), 1u);
    ExpectAt(read.spawns[0].position, 1, 2, 3);
    EXPECT_EQ(read.spawns[0].group, 4);
    ASSERT_EQ(read.actors.size(), 1u);
    EXPECT_EQ(read.actors[0].worldModelId, 7);
    EXPECT_FLOAT_EQ(read.actors[0].yaw, 90);
    EXPECT_FLOAT_EQ(read.actors[0].scale, 1.0f);  // the defaults the recipe has no word for stay
    ASSERT_EQ(read.sounds.size(), 1u);
    EXPECT_EQ(read.sounds[0].section, 2);
    EXPECT_EQ(read.sounds[0].index, 1);
    ExpectAt(read.sounds[0].position, 5, 6, 7);
    ASSERT_EQ(read.fogs.size(), 1u);
    EXPECT_EQ(read.fogs[0].zone, 7u);
    EXPECT_FLOAT_EQ(read.fogs[0].fogEnd, 400);
    EXPECT_FLOAT_EQ(read.fogs[0].green, 20);
}

TEST(DescBytes, TheGraphReadsBackWithEdgesBothWays) {
    const auto chunks = Chunks(descwriter::DescriptionBytes(descwriter::ParseRecipe(kRecipe, "r")));
    ASSERT_EQ(chunks.count(3), 1u);
    const std::string& body = chunks.at(3);
    PATHGRAPH graph(nullptr);
    // The span only views the chunk's bytes, which stay owned by the map above.
    graph.Read(std::span(reinterpret_cast<const std::byte*>(body.data()), body.size()));
    ASSERT_EQ(graph.GetNodeCount(), 3u);
    std::vector<PATHNODE*> nodes;
    for (PATHNODE* node = graph.FirstNode(); node; node = node->Next()) nodes.push_back(node);
    ASSERT_EQ(nodes.size(), 3u);
    // Nodes come back in recipe order, which the edge checks below rely on when they index this
    // vector.
    ExpectAt(nodes[2]->position, 60, 0, 0);
    // A set alone would hide a doubled edge, so the edges are counted beside it and the two
    // numbers compared.
    const auto targets = [](PATHNODE* node) {
        std::set<PATHNODE*> reached;
        std::size_t count = 0;
        for (PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next(), ++count) reached.insert(edge->target);
        EXPECT_EQ(count, reached.size()) << "an edge twice";
        return reached;
    };
    // Node 1 reaches 0 and 2; 0 and 2 reach only 1.
    EXPECT_EQ(targets(nodes[1]), (std::set<PATHNODE*>{nodes[0], nodes[2]}));
    EXPECT_EQ(targets(nodes[0]), (std::set<PATHNODE*>{nodes[1]}));
    EXPECT_EQ(targets(nodes[2]), (std::set<PATHNODE*>{nodes[1]}));
}

TEST(DescBytes, TheCameraChunkHoldsThirtyTwoFlightsOnlyTheKeyedOneWithPaths) {
    const auto chunks = Chunks(descwriter::DescriptionBytes(descwriter::ParseRecipe(kRecipe, "r")));
    ASSERT_EQ(chunks.count(4), 1u);
    const std::string& body = chunks.at(4);
    CAMERASET* set = CAMERASET::Create("x.bsp");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(CAMERASET::LoadFromMemory(set, body.data(), static_cast<std::int32_t>(body.size())), 1);
    // Every flight must have a motion, even without keys; it then has no paths. A keyed flight has
    // two: path 0 for the camera's position and path 1 for the value.
    for (int i = 0; i < CAMERASET::CameraCount; ++i) {
        ASSERT_NE(set->motions[i], nullptr) << i;
        EXPECT_EQ(kvMotion_GetPathCount(set->motions[i]), i == 3 ? 2 : 0) << i;
    }
    kvPath* camera = kvMotion_GetPath(set->motions[3], 0);
    kvPath* value = kvMotion_GetPath(set->motions[3], 1);
    ASSERT_EQ(kvPath_GetKeyframeCount(camera, kvPath_Translation), 2);
    float time = -1;
    kvTransform key{};
    ASSERT_TRUE(kvPath_GetKeyframe(camera, 1, kvPath_Translation, &time, &key));
    EXPECT_FLOAT_EQ(time, 2);
    ExpectAt(key.Translation, 4, 5, 6);
    // The value is a single number stored as the X of a translation key, so it is read with the
    // same call as a position.
    ASSERT_TRUE(kvPath_GetKeyframe(value, 0, kvPath_Translation, &time, &key));
    EXPECT_FLOAT_EQ(time, 0);
    EXPECT_FLOAT_EQ(key.Translation.X, 0.5f);
    // Played half way, the camera is half way and so is the value.
    kvTransform sampled{};
    float sampledValue = 0;
    // The flight is selected and its time set before sampling, since Sample is told neither which
    // flight nor what time to use.
    CAMERASET::SelectCamera(set, 3);
    CAMERASET::SetTime(set, 1.0f);
    EXPECT_EQ(CAMERASET::Sample(set, &sampled, &sampledValue, 0.0f), 1);
    // Time 1 lies midway between the keys at 0 and 2, so X is 1 + (4 - 1) / 2 = 2.5 and the value
    // is 0.5 + (1.5 - 0.5) / 2 = 1.
    ExpectAt(sampled.Translation, 2.5f, 3.5f, 4.5f);
    EXPECT_FLOAT_EQ(sampledValue, 1.0f);
    CAMERASET::Free(&set);
}

TEST(DescBytes, AnEmptyRecipeIsTheHeaderAndTheEndChunk) {
    const std::string bytes = descwriter::DescriptionBytes(descwriter::ParseRecipe("# nothing\n\n", "r"));
    // 12 bytes of header and 16 for an end chunk with an empty body.
    EXPECT_EQ(bytes.size(), 28u);
    const auto chunks = Chunks(bytes);
    EXPECT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks.count(0), 1u);
    // Only what the recipe has: records without nodes or flights.
    EXPECT_EQ(Chunks(descwriter::DescriptionBytes(descwriter::ParseRecipe("spawn 0 0 0 1\n", "r"))).size(), 2u);
}

// ---- The program and the installer. ----

TEST(MkworlddescProgram, WritesTheBytesAndABadRecipeLeavesTheOldFile) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "room.desc.txt", kRecipe);
    const auto run =
        testfiles::RunChild({kMkworlddesc, (dir / "room.desc.txt").string(), (dir / "room.dat").string()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The recipe is parsed here under another name than the program's file, so equality also shows
    // that the name doesn't get into the bytes.
    EXPECT_EQ(testfiles::ReadFile(dir / "room.dat"), descwriter::DescriptionBytes(descwriter::ParseRecipe(kRecipe, "r")));

    testfiles::WriteFile(dir / "room.desc.txt", "node 0 0 0\nedge 0 5\n");
    // Marks the output, so that the check below can tell an untouched file from one that was
    // emptied or partly written.
    testfiles::WriteFile(dir / "room.dat", "old");
    const auto bad =
        testfiles::RunChild({kMkworlddesc, (dir / "room.desc.txt").string(), (dir / "room.dat").string()}, dir.path());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("room.desc.txt:2: node '5'"), std::string::npos) << bad.err;
    EXPECT_EQ(testfiles::ReadFile(dir / "room.dat"), "old");
    // A wrong number of arguments exits with 2; a recipe that is bad or can't be found exits with
    // 1.
    EXPECT_EQ(testfiles::RunChild({kMkworlddesc, "x"}, dir.path()).exitCode, 2);
    EXPECT_EQ(testfiles::RunChild({kMkworlddesc, (dir / "none.txt").string(), (dir / "o.dat").string()}, dir.path()).exitCode, 1);
}

// Both worlds in the install test are built from this same source, so the recipe is the only thing
// that sets them apart.
const char* kRoomSource = "texture w gfx/w.bmp 64 64\nbrush 0 solid -64 -16 -64 64 0 64 w w w w w w\n";

// The paths are the same on each call, so a second run in one test works on the output of the
// first.
testfiles::ChildResult Install(const testfiles::TempFolder& dir) {
    return testfiles::RunChild({kMkinstall, "--data", (dir / "data").string(), "--exe", (dir / "game.bin").string(),
                                "--out", (dir / "out").string()},
                               dir.path());
}

TEST(MkworlddescInstall, AWorldWithARecipeGetsItsDescriptionOthersAnEmptyOne) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "game.bin", "exe");
    testfiles::WriteFile(dir / "data/worlds/room.bsp.txt", kRoomSource);
    testfiles::WriteFile(dir / "data/worlds/room.desc.txt", kRecipe);
    testfiles::WriteFile(dir / "data/worlds/bare.bsp.txt", kRoomSource);
    const auto run = Install(dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string made = descwriter::DescriptionBytes(descwriter::ParseRecipe(kRecipe, "r"));
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/room.dat"), made);
    EXPECT_FALSE(fs::exists(dir / "out/worlds/room.desc.txt"));
    // A world without a recipe gets the header alone, with no end chunk: 12 bytes, against 28 for
    // a recipe that is there but empty. The length is passed because the literal contains zero
    // bytes, and std::string would otherwise stop at the first.
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/bare.dat"),
              std::string("\x08\0\0\0\xCF\xCF\x0F\0\0\0\0\0", 12));
    // The recipe is an input: it is neither copied to the output nor listed among the installed
    // files.
    const std::string manifest = testfiles::ReadFile(dir / "out/.mkinstall-files");
    EXPECT_NE(manifest.find("worlds/room.dat"), std::string::npos);
    EXPECT_EQ(manifest.find("room.desc.txt"), std::string::npos);

    // A bad recipe fails the run before anything changes.
    testfiles::WriteFile(dir / "data/worlds/room.desc.txt", "spawn 0 0 0 1\nfog 0 0 0\n");
    const auto bad = Install(dir);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("room.desc.txt:2: expected 'fog"), std::string::npos) << bad.err;
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/room.dat"), made);

    // The recipe taken away, the world's description is the empty one again.
    fs::remove(dir / "data/worlds/room.desc.txt");
    // This run goes over the existing output, so the 12-byte description has to replace the full
    // one left from the first run.
    ASSERT_EQ(Install(dir).exitCode, 0);
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/room.dat").size(), 12u);
}

TEST(MkworlddescInstall, ARecipeWithoutItsWorldIsRefused) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "game.bin", "exe");
    testfiles::WriteFile(dir / "data/worlds/lost.desc.txt", kRecipe);
    const auto run = Install(dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("lost.desc.txt' describes a world there is no source 'lost.bsp.txt' for"), std::string::npos)
        << run.err;
    // The refusal comes before the output folder is even created.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
