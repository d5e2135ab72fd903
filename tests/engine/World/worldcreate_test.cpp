// World creation and release: the empty world, the sample world as the world compiler
// makes it, the stages' trace and progress, fog lights and patches, and failures that
// leave nothing behind.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/World/cellmap.h"
#include "engine/World/entity.h"
#include "engine/World/kbsp.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/bmpfile.h"
#include "tests/support/buildpaths.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testactors.h"
#include "tests/support/vfiles.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace worldcreate_test {

// The callback receives a number and no context pointer, so the values go into a global. The
// fixture empties it before each test.
std::vector<unsigned> g_progress;
void RecordProgress(unsigned value) { g_progress.push_back(value); }

std::int32_t LeafAt(const kvWorld* world, const kvVector3& point) {
    // Starts at -2, which is no leaf index, so a search that reports success without writing a
    // result is not mistaken for leaf 0.
    std::int32_t leaf = -2;
    EXPECT_EQ(kvWorld_FindLeaf(world, &point, &leaf), 1);
    return leaf;
}

// The messages of the engine error log since the mark, without their source prefix.
std::vector<std::string> Messages(const testsupport::EngineErrors& errors) {
    std::vector<std::string> out;
    for (const std::string& text : errors.Since()) out.push_back(text);
    return out;
}

// Persistent polygons of the patch type, over every leaf.
int PatchPolygons(const kvWorld* world) {
    // Each leaf heads its own linked list of user polygons, so the count walks every list and
    // picks out the one type.
    int count = 0;
    for (const WorldLeafRecord& leaf : world->BSP->Leafs)
        for (const kvUserPoly* poly = leaf.UserPolygons; poly; poly = poly->Next) count += poly->Type == kvUserPoly_Patch;
    return count;
}

// Compares the end of each line, so whatever stands in front of the message does not matter: "abc:
// World Light Init" holds "World Light Init". The size test comes first because the subtraction
// would wrap for a line shorter than the message.
bool Holds(const std::vector<std::string>& lines, const std::string& message) {
    for (const std::string& line : lines)
        if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0)
            return true;
    return false;
}

// Compiles the source text anew on each call, so a test may change the bytes it gets without
// touching those of another.
std::string SampleWorld() {
    const worldsource::Source source =
        worldsource::LoadSourceFile(testfiles::SourceDir() + "/data/worlds/test.bsp.txt");
    return worldcompiler::CompileWorld(source);
}

std::uint32_t ReadU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Reads from the highest byte down, which makes the value little-endian: the bytes 2C 01 00 00
    // give 0x12C, or 300. An offset past the end throws through at() instead of reading foreign
    // memory.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

void WriteF32(std::string& bytes, std::size_t at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // The reverse of ReadU32, lowest byte first: 1.0f has the bits 0x3F800000 and is stored as 00
    // 00 80 3F. It overwrites four existing bytes, so the length of the file and all offsets in it
    // stay as they were.
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(bits >> (8 * i));
}

// Where the payload of the first chunk of the kind starts, walking the chunk headers from
// the start of the file; npos when the motions or the end come first.
std::size_t ChunkPayload(const std::string& bytes, std::uint32_t kind) {
    // A chunk header is 12 bytes: the kind and two numbers whose product is the payload's length.
    // The loop goes on only while a whole header still fits.
    for (std::size_t at = 0; at + 12 <= bytes.size();) {
        const std::uint32_t found = ReadU32(bytes, at);
        if (found == kind) return at + 12;
        if (found == KBSP_CHUNK_MOTIONS || found == KBSP_CHUNK_END) break;
        // Steps over header and payload: with 44 and 3 in the header the next chunk starts 12 +
        // 132 = 144 bytes on. The first factor is widened before the multiplication, so the
        // product is worked out as a size_t.
        at += 12 + std::size_t{ReadU32(bytes, at + 4)} * ReadU32(bytes, at + 8);
    }
    return std::string::npos;
}

// The sample world with its root node's Mins.Z (bytes 28..31 of the 44-byte node) set.
std::string WithRootMinZ(std::string bytes, float z) {
    const std::size_t models = ChunkPayload(bytes, KBSP_CHUNK_MODELS);
    const std::size_t nodes = ChunkPayload(bytes, KBSP_CHUNK_NODES);
    EXPECT_NE(models, std::string::npos);
    EXPECT_NE(nodes, std::string::npos);
    // The root's index is the first value of the first model record. Children and roots below zero
    // stand for leaves, so a value with the top bit set would be no node to patch, hence the check
    // that follows.
    const std::uint32_t root = ReadU32(bytes, models);
    EXPECT_LT(root, 0x80000000u) << "the sample's root is a node";
    // The node's place is its index times 44, plus 28 for the field. For root 2 that is 88 + 28 =
    // 116 bytes into the payload.
    WriteF32(bytes, nodes + std::size_t{root} * 44 + 28, z);
    return bytes;
}

// Gives each test an empty progress record and checks afterwards that it left no bitmap alive,
// which covers the tests whose world fails halfway through creation.
class WorldCreate : public ::testing::Test {
protected:
    void SetUp() override {
        g_progress.clear();
        // The setter returns the callback that was there before, and TearDown puts it back so that
        // the recorder does not outlive its test.
        previous_ = kvWorld_SetLoadProgressCallback(RecordProgress);
        // The number before the test is the measure, since bitmaps made elsewhere may already be
        // alive.
        bitmaps_ = kvBitmap_LiveCount();
    }
    void TearDown() override {
        kvWorld_SetLoadProgressCallback(previous_);
        // Must come before the count: bitmaps kept in the pool's cache are still alive and would
        // look like a leak.
        WBitmapPool::emptyCache();
        EXPECT_EQ(kvBitmap_LiveCount(), bitmaps_);
    }
    KBSP_ProgressCallback previous_ = nullptr;
    std::int32_t bitmaps_ = 0;
};

TEST_F(WorldCreate, WithoutAFileTheWorldIsTheEmptyBox) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 1);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->BSPData, nullptr);
    const KBSP_Data& data = *world->BSPData;
    EXPECT_EQ(data.NumGFXModels, 1);
    EXPECT_EQ(data.NumGFXNodes, 1);
    EXPECT_EQ(data.NumGFXLeafs, 1);
    EXPECT_EQ(data.NumGFXClusters, 1);
    EXPECT_EQ(data.NumGFXAreas, 1);
    EXPECT_EQ(data.NumGFXFaces, 0);
    // A negative root stands for a leaf, and -1 is leaf 0. The search therefore meets no plane at
    // all.
    EXPECT_EQ(data.GFXModels[0].RootNode, -1);
    EXPECT_FLOAT_EQ(data.GFXModels[0].Mins.X, -1000);
    EXPECT_FLOAT_EQ(data.GFXModels[0].Maxs.Z, 1000);
    EXPECT_EQ(data.GFXClusters[0].VisOfs, -1);
    // With no plane to test, a point far outside the box of -1000 to 1000, such as x 5000, ends in
    // leaf 0 as well.
    for (const kvVector3& p : {kvVector3{0, 0, 0}, kvVector3{5000, -7000, 1}, kvVector3{-1, 1, 999}})
        EXPECT_EQ(LeafAt(world, p), 0);
    EXPECT_EQ(world->BSP->Leafs[0].Parent, -1);
    // The table has 256 entries per row. Row 5 holds 1 in column 5 and 0 in column 6: an area
    // connects to itself and not yet to its neighbour.
    EXPECT_EQ(world->BSP->AreaConnections[5 * 256 + 5], 1);
    EXPECT_EQ(world->BSP->AreaConnections[5 * 256 + 6], 0);
    EXPECT_EQ(world->CameraLeaf, -1);
    EXPECT_EQ(world->Fogs, nullptr);
    EXPECT_EQ(PatchPolygons(world), 0);
    EXPECT_EQ(world->LightEnabled, 1);
    EXPECT_FLOAT_EQ(world->LightDirection.Y, 1.0f);
    EXPECT_FLOAT_EQ(world->SkyLayers[0].Tint[3], 255.0f);
    EXPECT_FLOAT_EQ(world->SkyLayers[1].Tint[0], 0.0f);
    // With no file there are no chunk values between the first 0 and the stages. The loaded sample
    // world ends in the same eight numbers.
    EXPECT_EQ(g_progress, (std::vector<unsigned>{0, 26, 27, 28, 29, 30, 35, 40, 50}));
    kvWorld_Free(world);
}

TEST_F(WorldCreate, TheStagesTraceInTheirOrder) {
    // The stages write to the engine error log, so the collector that other tests use for failures
    // also catches the trace. It must exist before the world is created.
    testsupport::EngineErrors errors;
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    const std::vector<std::string> expected = {
        "World Load Start", "KBSP Init",         "World Light Init",       "World Entity Init",
        "World Vis Init",   "World Surface Init", "World Bitmap Pool Init", "World Bitmap Init",
        "World User Init",  "World Model Init",   "World Fog Init",         "World Bezier Init",
        "World Init End"};
    const std::vector<std::string> lines = Messages(errors);
    // An exact count, so one extra message, such as a real error between two stages, fails the
    // test. It also makes the indexing below valid.
    ASSERT_EQ(lines.size(), expected.size());
    // Passes a list of a single line to Holds, so each stage has to stand at its own position and
    // not just somewhere in the trace.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Holds({lines[i]}, expected[i])) << lines[i];
    kvWorld_Free(world);
}

TEST_F(WorldCreate, TheSampleWorldLoadsWithItsEntitiesAndFog) {
    const std::string bytes = SampleWorld();
    animfiles::Reader file(bytes);
    kvWorld* world = kvWorld_WorldCreate(file.get(), 0);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->BSPData, nullptr);
    const KBSP_Data& data = *world->BSPData;
    EXPECT_GT(data.NumGFXLeafs, 1);
    EXPECT_GE(data.NumGFXModels, 2) << "the world and its door";

    // Progress: 0, one value per chunk, then the stages.
    ASSERT_GT(g_progress.size(), 10u);
    EXPECT_EQ(g_progress.front(), 0u);
    // Value i stands at position i up to the last eight, which belong to the stages. With 20
    // values recorded, positions 1 to 11 are checked here. Writing i + 8 on the left avoids a
    // subtraction that could wrap.
    for (std::size_t i = 1; i + 8 < g_progress.size(); ++i) EXPECT_EQ(g_progress[i], i);
    EXPECT_EQ(std::vector<unsigned>(g_progress.end() - 8, g_progress.end()),
              (std::vector<unsigned>{26, 27, 28, 29, 30, 35, 40, 50}));

    kvEntitySet* starts = kvWorld_GetEntitySet(world, "deathmatchstart");
    ASSERT_NE(starts, nullptr);
    // The set is looked up by the class name in the map source. Passing null to the next call asks
    // for the first entity.
    EXPECT_EQ(kvEntitySet_GetCount(starts), 2);
    kvEntity* first = kvEntitySet_GetNextEntity(starts, nullptr);
    ASSERT_NE(first, nullptr);
    // The entity's user data is read as plain floats, which works because the origin is its first
    // field.
    const auto* origin = static_cast<const float*>(kvEntity_GetUserData(first));
    ASSERT_NE(origin, nullptr);
    EXPECT_FLOAT_EQ(origin[0], 128);
    EXPECT_FLOAT_EQ(origin[1], 24) << "24 above the floor, y up";
    EXPECT_FLOAT_EQ(origin[2], 128);

    // The one fog light, with its leaf found and its colour scaled by 256 / 255.
    ASSERT_NE(world->Fogs, nullptr);
    EXPECT_EQ(world->Fogs->Next, nullptr);
    EXPECT_FLOAT_EQ(world->Fogs->Centre.X, 64);
    EXPECT_FLOAT_EQ(world->Fogs->Centre.Z, 400) << "in room 2";
    // 180 * 256 / 255 is about 180.7, and 255 itself would become 256.
    EXPECT_FLOAT_EQ(world->Fogs->Colour[0], 180.0f * 256 / 255);
    EXPECT_FLOAT_EQ(world->Fogs->Value, 0.5f);
    EXPECT_FLOAT_EQ(world->Fogs->Radius, 96);
    EXPECT_FLOAT_EQ(world->Fogs->RadiusSquared, 96 * 96);
    ASSERT_NE(world->Fogs->UserData, nullptr);
    // The stored leaf must be the one a search from the fog's centre finds, because the marking of
    // visible fogs takes the fog's area from that leaf.
    EXPECT_EQ(world->Fogs->UserData->Leaf, LeafAt(world, world->Fogs->Centre));
    EXPECT_GE(world->Fogs->UserData->Leaf, 0);
    // The box is relative to the centre: minus the radius of 96. In world coordinates it would be
    // 64 - 96 = -32.
    EXPECT_FLOAT_EQ(world->Fogs->UserData->BoxMin.X, -96);

    // Without graphics the patch chunk is not read: nothing to draw.
    EXPECT_EQ(PatchPolygons(world), 0);
    EXPECT_EQ(data.GFXPatchData, nullptr);

    // Parents: every leaf of model 0's tree has one, the root's is -1.
    const std::int32_t root = data.GFXModels[0].RootNode;
    ASSERT_GE(root, 0);
    // A parent of -1 ends the way up from a leaf, so the root alone may have it within model 0's
    // tree. The leaf below must have a real node as its parent.
    EXPECT_EQ(world->BSP->NodeParents[static_cast<std::size_t>(root)], -1);
    const kvVector3 inside{128, 24, 128};
    const std::int32_t leaf = LeafAt(world, inside);
    ASSERT_GE(leaf, 0);
    EXPECT_GE(world->BSP->Leafs[static_cast<std::size_t>(leaf)].Parent, 0);
    kvWorld_Free(world);
}

TEST_F(WorldCreate, AFileThatFailsToLoadGivesNullAndTracesUpToItsLoad) {
    testsupport::EngineErrors errors;
    animfiles::Reader file(std::string("KBSP, but not a world file"));
    EXPECT_EQ(kvWorld_WorldCreate(file.get(), 1), nullptr);
    const std::vector<std::string> lines = Messages(errors);
    EXPECT_TRUE(Holds(lines, "World Load Start"));
    EXPECT_TRUE(Holds(lines, "KBSP Init"));
    EXPECT_TRUE(Holds(lines, "kvWorld_WorldCreate:  KBSP_LoadKBSPFile failed."));
    // Creation stops at the load: the first stage that would need the file's data leaves no line.
    EXPECT_FALSE(Holds(lines, "World Light Init"));

    // A world cut short after its header: what the reader made is released too.
    const std::string bytes = SampleWorld();
    animfiles::Reader cut(bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(kvWorld_WorldCreate(cut.get(), 0), nullptr);
}

TEST_F(WorldCreate, AFogLightWithoutItsFieldsFailsTheWorld) {
    // The sample's source with the fog light's colour declared after its floats.
    std::string source;
    {
        std::ifstream in(testfiles::SourceDir() + "/data/worlds/test.bsp.txt");
        source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string declaration = "\"color\" \"color\"\n\"density\" \"float\"\n\"radius\" \"float\"";
    const std::size_t at = source.find(declaration);
    // The text is matched exactly. If the sample's declaration changes its wording or order, the
    // test stops here instead of compiling an unchanged world.
    ASSERT_NE(at, std::string::npos);
    // Names and types of the three fields stay the same and just their order changes. That is
    // enough for the fog light to be refused, so the order in the map source matters.
    source.replace(at, declaration.size(), "\"density\" \"float\"\n\"radius\" \"float\"\n\"color\" \"color\"");
    const std::string bytes = worldcompiler::CompileWorld(worldsource::ParseSource(source, "nofog.bsp.txt"));
    testsupport::EngineErrors errors;
    animfiles::Reader file(bytes);
    EXPECT_EQ(kvWorld_WorldCreate(file.get(), 0), nullptr);
    // A fog that cannot be made fails the whole world; it is not skipped.
    EXPECT_TRUE(Holds(Messages(errors), "Failed to create static FogList"));
}

TEST_F(WorldCreate, TheSampleWorldGetsItsLightsModelsSkyAndCellMap) {
    const std::string bytes = SampleWorld();
    animfiles::Reader file(bytes);
    kvWorld* world = kvWorld_WorldCreate(file.get(), 0);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->Lights, nullptr);
    EXPECT_EQ(world->Lights->NumActive, 0);
    EXPECT_TRUE(world->Surfaces.empty()) << "no graphics, no surfaces";

    // Passing null starts the walk. Model 0, the static world, comes first and the door second
    // with index 1.
    kvWorld_Model* statics = kvWorld_GetNextModel(world, nullptr);
    ASSERT_NE(statics, nullptr);
    const kvWorld_Model* door = kvWorld_GetNextModel(world, statics);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->Index, 1);
    // The pivot is in world coordinates: x 96 and z 264 are in the dividing wall between the two
    // rooms.
    EXPECT_FLOAT_EQ(door->Pivot.X, 96);
    EXPECT_FLOAT_EQ(door->Pivot.Y, 0) << "on the floor";
    EXPECT_FLOAT_EQ(door->Pivot.Z, 264);
    // No frame has been rendered yet, and -1 cannot equal a frame number counted up from there.
    EXPECT_EQ(door->LastVisibleFrame, -1);
    EXPECT_EQ(door->Flags & kvWorld_ModelMoved, kvWorld_ModelMoved);

    // The cell map spans model 0's box in cells of 500 units.
    ASSERT_NE(world->ActorCells, nullptr);
    // Whole cells in the width plus one: a box 1200 wide gives 2 + 1 = 3 cells. The extra cell
    // keeps the far edge inside the grid.
    EXPECT_EQ(world->ActorCells->CellsX, static_cast<std::int32_t>((statics->Maxs.X - statics->Mins.X) / 500) + 1);
    EXPECT_EQ(world->ActorCells->CellsZ, static_cast<std::int32_t>((statics->Maxs.Z - statics->Mins.Z) / 500) + 1);
    EXPECT_FLOAT_EQ(world->ActorCells->BoxMin.X, statics->Mins.X);
    kvWorld_Free(world);
}

TEST_F(WorldCreate, TheSampleWorldWithItsRootBoxFlippedFailsNamingItsFile) {
    // One flipped float: the root node's Mins.Z from -32 to -1.37e11.
    const std::string sample = SampleWorld();
    const std::string flipped = WithRootMinZ(sample, -1.37e11f);
    // Makes sure the patch really changed something; otherwise the load below would fail or
    // succeed for another reason.
    ASSERT_NE(flipped, sample);
    testfiles::GameLogFolder logs;
    // The log folder also serves as the client folder, so the worlds written into it can be opened
    // by their bare names.
    testfiles::ClientFolder client(logs.path());
    ASSERT_TRUE(client.ok());
    // Both files are written in binary mode, as a translated line end would shift every offset
    // behind it.
    for (const auto& [name, bytes] : {std::pair{"sample.bsp", &sample}, std::pair{"flipped.bsp", &flipped}})
        std::ofstream(logs / name, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // The box must be refused with and without graphics. Each load adds one line to the log, which
    // is why two are expected after the loop.
    for (const std::int32_t graphics : {0, 1}) {
        SCOPED_TRACE(graphics);
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "flipped.bsp", nullptr, VFileOpen::ReadOnly);
        ASSERT_NE(file, nullptr);
        testsupport::EngineErrors errors;
        EXPECT_EQ(kvWorld_WorldCreate(file, graphics), nullptr);
        // The file stays the caller's to close whether creation fails, as here, or succeeds, as
        // further down.
        kvVFile_Close(file);
        EXPECT_TRUE(Holds(Messages(errors), "kvWorld_WorldCreate:  KBSP_LoadKBSPFile failed."));
        // The refusal comes from the reader itself, before any stage has built something on the
        // bad box.
        EXPECT_FALSE(Holds(Messages(errors), "World Light Init"));
    }
    const std::vector<std::string> lines = logs.Messages();
    // One line per load, naming the node, the value and the file.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match at the very start alone, so this tests the
        // beginning of the line. The node's number after it is left open.
        EXPECT_EQ(line.rfind("Error in Kbspfile KBSP_LoadKBSPFile(): Bad Bsp box: GFX_Node [", 0), 0u) << line;
        EXPECT_NE(line.find("] box out of range [-1.37e+11] in world [@DOS:"), std::string::npos) << line;
        EXPECT_NE(line.find("flipped.bsp]"), std::string::npos) << line;
    }
    // The same file as the compiler wrote it loads from the same folder.
    kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "sample.bsp", nullptr, VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr);
    kvWorld* world = kvWorld_WorldCreate(file, 0);
    kvVFile_Close(file);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->BSP->Models[0].Mins.Z, -32.0f) << "the float the other file flipped";
    kvWorld_Free(world);
}

TEST_F(WorldCreate, AWorldThatReachesFarGetsLargerCellsNotAGridOfGigabytes) {
    // One row per world size. A cellSize of 0 leaves the exact size unchecked, while the other
    // conditions still apply to that row.
    struct Case {
        float reach;        // the vertices and model 0's box span -reach .. reach in x and z
        float cellSize;     // of the world's map
    };
    // Cells per axis are the width divided by the cell size, rounded down, plus one: 127500 / 500
    // + 1 = 256, and 256 x 256 = 65536 is still allowed. For a reach of 64000 the first try gives
    // 257, so the size doubles to 1000 and 128000 / 1000 + 1 = 129 fits. For 1e8 cells of 512000
    // still give 391 per axis, the next doubling gives 196.
    const Case cases[] = {
        {40000, 500},       // 161 x 161 cells: within the bound, cells of 500
        {63750, 500},       // 256 x 256, the bound exactly
        {64000, 1000},      // 257 x 257 would pass it
        {1e8f, 500 * 2048},  // 2e8 units: 196 x 196 cells of 500 x 2^11
        {1.37e11f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reach);
        kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
        parts.entData.clear();
        // Two vertices go out as far as the box, because the reader turns down a box that its
        // vertices do not bear out.
        parts.verts.push_back({-c.reach, 0, -c.reach});
        parts.verts.push_back({c.reach, 0, c.reach});
        parts.nodes[0].Mins = {-c.reach, 0, -c.reach};
        parts.nodes[0].Maxs = {c.reach, 20, c.reach};
        animfiles::Reader file(kbsp_fixture::Build(parts));
        kvWorld* world = kvWorld_WorldCreate(file.get(), 0);
        ASSERT_NE(world, nullptr);
        const CellMap* cells = world->ActorCells;
        ASSERT_NE(cells, nullptr);
        // The product is formed in 64 bits, so a grid far too large is seen as too large and does
        // not wrap to a small number.
        EXPECT_LE(std::int64_t{cells->CellsX} * cells->CellsZ, CellMap_MaxWorldCells);
        EXPECT_GE(cells->CellSize, 500.0f);
        if (c.cellSize > 0) {
            EXPECT_FLOAT_EQ(cells->CellSize, c.cellSize);
        }
        // Whatever the size, it is 500 doubled: the grid still covers the whole box.
        EXPECT_EQ(std::fmod(cells->CellSize / 500.0f, 1.0f), 0.0f);
        // For a reach of 63750 the grid is 256 * 500 = 128000 wide and the box 127500. Had the
        // cell count been capped without larger cells, this would fail.
        EXPECT_GE(cells->CellsX * cells->CellSize, 2 * c.reach);
        EXPECT_FLOAT_EQ(cells->BoxMin.X, -c.reach);

        // Actors at the far corners are each found near where they stand, and only there.
        TestActorDef def;
        kvActor* near = TestActor_Create(def.Def());
        kvActor* far = TestActor_Create(def.Def());
        // The order of adding fixes the indexes the queries are compared with: near is 0 and far
        // is 1.
        ASSERT_EQ(kvWorld_AddActor(world, near, 0, 0), 1);
        ASSERT_EQ(kvWorld_AddActor(world, far, 0, 0), 1);
        // The points are 10 units in from the corners. At 1.37e11 neighbouring floats are 8192
        // apart, so the 10 is rounded away and the actors stand on the very edge, which must still
        // fall into a cell.
        const kvVector3 low{-c.reach + 10, 0, -c.reach + 10}, high{c.reach - 10, 0, c.reach - 10};
        CellMap_PlaceActor(world->ActorCells, near, &low);
        CellMap_PlaceActor(world->ActorCells, far, &high);
        // Asks with a box that is a single point. If both corners fell into one cell, each query
        // would return both actors and the comparison would fail.
        const auto found = [&](const kvVector3& at) {
            std::vector<std::int32_t> indexes;
            CellMap_Query query;
            CellMap_BeginQuery(&query, world->ActorCells, &at, &at);
            for (std::int32_t i = CellMap_NextActor(&query); i >= 0; i = CellMap_NextActor(&query)) indexes.push_back(i);
            return indexes;
        };
        EXPECT_EQ(found(low), std::vector<std::int32_t>{0});
        EXPECT_EQ(found(high), std::vector<std::int32_t>{1});
        // The world goes first and gives up its references; the two calls after it then drop the
        // last ones and free the actors before def goes out of scope.
        kvWorld_Free(world);
        kvActor_Destroy(&near);
        kvActor_Destroy(&far);
    }
}

TEST_F(WorldCreate, ReleaseDropsTheWorldsReferencesOnItsActors) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    TestActorDef def;
    kvActor* actor = TestActor_Create(def.Def());
    kvActor* sky = TestActor_Create(def.Def());
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(sky, nullptr);
    ASSERT_EQ(kvWorld_AddActor(world, actor, 0, 0), 1);
    const kvVector3 at{0, 0, 0};
    CellMap_PlaceActor(world->ActorCells, actor, &at);
    // The sky actor is handed over with a reference of its own.
    kvActor_CreateRef(sky);
    // The world takes over the reference made just before and adds none of its own: the count went
    // from 0 to 1 with that call and is still 1 afterwards.
    kvWorld_SetSkyActor(world, sky, nullptr);
    EXPECT_EQ(actor->RefCount, 1);
    EXPECT_EQ(sky->RefCount, 1);
    kvWorld_Free(world);
    // A count of 0 means one holder is left, the test. The actor outlives the world but must no
    // longer hang in the cell map that went with it.
    EXPECT_EQ(actor->RefCount, 0);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(sky->RefCount, 0);
    // Counted as for actors, 0 stands for the test's own hold and each actor adds one. Destroying
    // both brings it back to 0.
    EXPECT_EQ(def.Def()->RefCount, 2) << "both actors still hold the definition";
    kvActor_Destroy(&actor);
    kvActor_Destroy(&sky);
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(sky, nullptr);
    EXPECT_EQ(def.Def()->RefCount, 0);
}

TEST_F(WorldCreate, StagesThatRefuseTheirPartFailTheWorld) {
    // Each row changes one thing in a world that loads and names the line its refusal must log.
    // The changes are lambdas without captures, so they fit a plain function pointer.
    const struct {
        const char* name;
        void (*change)(kbsp_fixture::Parts&);
        std::int32_t graphics;
        const char* line;
    } cases[] = {
        {"a face spanning 2048 units",
         [](kbsp_fixture::Parts& p) { p.verts[1] = {2048, 0, 5}; }, 1,
         "kvWorld_WorldCreate:  Surf_WorldInit failed."},
        {"a stored lightmap wider than 128 texels",
         [](kbsp_fixture::Parts& p) {
             p.faces[0].LWidth = 129;
             p.faces[0].LHeight = 1;
             // The light data has the full length for 129 x 1 texels, one byte in front and three
             // per texel: 1 + 387 = 388. So the width is what gets refused, not data that ends too
             // early.
             p.lightData.assign(1 + 129 * 3, '\x40');
         },
         1, "kvWorld_WorldCreate:  Surf_WorldInit failed."},
        {"a model-0 box no cell grid can cover",
         [](kbsp_fixture::Parts& p) {
             // From -3e38 to 3e38 is 6e38, more than a float can hold, so the width becomes
             // infinite and no doubling of the cell size brings the cell count down.
             p.nodes[0].Mins = {-3e38f, 0, -3e38f};
             p.nodes[0].Maxs = {3e38f, 20, 3e38f};
             // Vertices that far out, so that the reader accepts the box.
             p.verts.push_back({-3e38f, 0, -3e38f});
             p.verts.push_back({3e38f, 20, 3e38f});
         },
         0, "kvWorld_WorldCreate:  CellMap_Create failed."},
    };
    // The two textures as files of a client folder, for the worlds loaded with graphics.
    testfiles::TempFolder folder;
    testfiles::ClientFolder client(folder.path());
    ASSERT_TRUE(client.ok());
    std::filesystem::create_directories(folder.path() / "gfx" / "worlds");
    // The file names must match the paths in the metadata below, or the unchanged world would
    // already fail for want of its textures.
    for (const char* name : {"rock", "sky"})
        std::ofstream(folder.path() / "gfx" / "worlds" / (std::string(name) + ".bmp"), std::ios::binary)
            << testfiles::GreyBmp(8, 8, 0x80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
        parts.entData.clear();
        parts.metadata = {kbspwriter::Metadata("rock", "gfx/worlds/rock.bmp", 8, 8, 1),
                          kbspwriter::Metadata("sky", "gfx/worlds/sky.bmp", 8, 8)};
        // The unchanged world is loaded first with the same graphics setting. The failure that
        // follows can then be put down to the one change.
        animfiles::Reader good(kbsp_fixture::Build(parts));
        testsupport::EngineErrors loaded;
        kvWorld* world = kvWorld_WorldCreate(good.get(), c.graphics);
        ASSERT_NE(world, nullptr) << "the unchanged world loads: " << ::testing::PrintToString(Messages(loaded));
        kvWorld_Free(world);
        // Empties the cache between the two loads, so the changed world does not start with
        // textures left by the unchanged one.
        WBitmapPool::emptyCache();
        // Works on the same parts the good world was built from, and each round of the loop starts
        // with fresh ones.
        c.change(parts);
        testsupport::EngineErrors errors;
        animfiles::Reader bad(kbsp_fixture::Build(parts));
        EXPECT_EQ(kvWorld_WorldCreate(bad.get(), c.graphics), nullptr);
        EXPECT_TRUE(Holds(Messages(errors), c.line));
        WBitmapPool::emptyCache();
    }
}

TEST(WorldFog, RemovingKeepsTheListLinked) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvFog* fogs[3];
    // The loop variable is a reference to the array's slot, so each new fog lands in fogs. Each
    // goes to the front, which makes the list 2, 1, 0.
    for (kvFog*& fog : fogs) {
        fog = kvFog_Create(nullptr);
        ASSERT_NE(fog, nullptr);
        fog->Next = world->Fogs;
        if (world->Fogs) world->Fogs->Prev = fog;
        world->Fogs = fog;
    }
    // The neighbours on both sides have to be joined: fog 2 must point on to fog 0 and fog 0 back
    // to fog 2.
    EXPECT_EQ(kvWorld_RemoveFog(world, fogs[1]), 1);  // the middle one
    EXPECT_EQ(world->Fogs, fogs[2]);
    EXPECT_EQ(fogs[2]->Next, fogs[0]);
    EXPECT_EQ(fogs[0]->Prev, fogs[2]);
    // With the head gone the world's own pointer has to move on, and the new head's Prev must
    // become null, as no fog stands before it.
    EXPECT_EQ(kvWorld_RemoveFog(world, fogs[2]), 1);  // the head
    EXPECT_EQ(world->Fogs, fogs[0]);
    EXPECT_EQ(fogs[0]->Prev, nullptr);
    const float colour[3] = {255, 0, 51};
    const kvVector3 centre{1, 2, 3};
    // The colour is scaled by 256 / 255, so 255 becomes 256, and the diameter is worked out from
    // the radius of 10.
    EXPECT_TRUE(kvFog_SetAttributes(fogs[0], &centre, colour, 1.0f, 0.25f, 10.0f));
    EXPECT_FLOAT_EQ(fogs[0]->Colour[0], 256.0f);
    EXPECT_FLOAT_EQ(fogs[0]->Diameter, 20.0f);
    kvWorld_Free(world);  // frees the last one
}

}  // namespace worldcreate_test
