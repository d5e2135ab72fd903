// The world manager's construction and shutdown on the sample world and on small test
// worlds: start positions, the description file it reads, each failure's log line and
// text with nothing left behind, the weather rule, light styles, spawn points, the
// compass and the terrain files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/csvreader.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Engine/engine.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "fx/weathermgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/genworldmgr.h"
#include "gamebase/worldloader.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/engineerrors.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/sampleresourcestest.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testactors.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tests/support/worldmgrworlds.h"

namespace {

using worldmgrworlds::Entity;
using worldmgrworlds::TypeDef;

// What the test creators made and what became of it.
struct worldmgr_build_test_Record {
    // The constructor adds one and the destructor takes one off, so a zero after the world has
    // gone shows that each effect made was also deleted.
    int effectsAlive = 0;
    int actorsAlive = 0;
    std::vector<std::uint32_t> effectTypes;  // in creation order
    std::vector<std::uint32_t> preparedActors;
    // Stays empty until a rain effect is given a time, so a test can tell a call with time 0 from
    // no call at all.
    std::optional<float> rainTime;
    // The creators list the ids 65553, 65548, 25 and 4, so the default 0 matches none of them and
    // nothing throws unless a test sets this field.
    std::uint32_t throwingType = 0;  // the creator throws for this type id
    std::vector<std::vector<std::byte>> doorRecords;  // what each "Door" (4) was made from
};
// The creators are free functions that cannot reach the fixture, so they report through this one
// record. The fixture's SetUp replaces it with a fresh one; without that, counts and ids would run
// on from one test into the next.
worldmgr_build_test_Record worldmgr_build_test_made;

class worldmgr_build_test_Effect : public BASEWORLDGFX {
public:
    // The type id is recorded here, on construction, so effectTypes holds what was really made. A
    // creator call that throws first leaves no entry.
    worldmgr_build_test_Effect(HOSTCONTEXT* context, std::uint32_t typeId) : BASEWORLDGFX(context, 0.0f), typeId(typeId) {
        ++worldmgr_build_test_made.effectsAlive;
        worldmgr_build_test_made.effectTypes.push_back(typeId);
    }
    ~worldmgr_build_test_Effect() override { --worldmgr_build_test_made.effectsAlive; }
    bool SetTime(float seconds) override {
        // Only the rain's time is kept. The call then goes on to the base class, so the effect
        // still behaves as an ordinary one.
        if (typeId == 65553) worldmgr_build_test_made.rainTime = seconds;
        return BASEWORLDGFX::SetTime(seconds);
    }
    std::uint32_t typeId;
};

class worldmgr_build_test_Actor : public BASEWORLDACTOR {
public:
    explicit worldmgr_build_test_Actor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {
        ++worldmgr_build_test_made.actorsAlive;
    }
    ~worldmgr_build_test_Actor() override { --worldmgr_build_test_made.actorsAlive; }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Notes the id the actor has at the moment of the message, so the recorded list also
        // proves that the world gave the id before it prepared the actor. Other codes pass through
        // unrecorded.
        if (code == WAMSG_PREPARE) worldmgr_build_test_made.preparedActors.push_back(GetId());
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
};

// A component that is neither an effect nor an actor.
class worldmgr_build_test_Other : public COMPONENT {
public:
    // Null for each interface asked for, so the caller learns that this component is neither an
    // effect nor an actor and must cope with that.
    void* QueryInterface(std::uint32_t) override { return nullptr; }
};

// Effects: rain (65553) and "Sparkles" (65548); actors: "StaticActor" (25); "Door" (4)
// makes a component of neither kind.
COMPONENT* worldmgr_build_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                      std::int32_t size, const std::byte* data, float) {
    // Thrown before anything is allocated for this call, so whatever a test then finds alive was
    // made by earlier calls. The text is the one the failure tests expect back unchanged.
    if (typeId == worldmgr_build_test_made.throwingType) throw EXCEPTION("MODELCTRL: Not a Valid Model Controller");
    if (category == 7 && (typeId == 65553 || typeId == 65548)) return new worldmgr_build_test_Effect(context, typeId);
    if (category == 3 && typeId == 25) return new worldmgr_build_test_Actor(context);
    if (category == 3 && typeId == 4) {
        // Copies the record's bytes, so a test can take them apart after the call, and keeps the
        // size as well: the sample's door must arrive with all its 24 bytes.
        worldmgr_build_test_made.doorRecords.emplace_back(data, data + size);
        return new worldmgr_build_test_Other();
    }
    return nullptr;
}

// Ids of both categories stand in one list, and the count must equal the array's length. The array
// passes to the caller through the unique_ptr.
bool worldmgr_build_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 4;
    ids.reset(new std::int32_t[4]{65553, 65548, 25, 4});
    return true;
}

// Each call builds a new record that joins the creating function to the id list. The two must
// agree: an id that is listed but not handled above would only produce null.
CREATORRECORD* worldmgr_build_test_Maker() {
    auto* record = new CREATORRECORD;
    record->create = worldmgr_build_test_Create;
    record->listTypeIds = worldmgr_build_test_List;
    return record;
}

std::string worldmgr_build_test_InitLog(const testfiles::LogFolder& logs) {
    // A log that was never written reads as empty, so a check for a missing line still holds and a
    // check for a present one fails with a readable message.
    const std::filesystem::path path = logs / "logs/Init.Log";
    return std::filesystem::exists(path) ? testfiles::ReadFile(path) : std::string();
}

// Each line appears after the one before it.
void worldmgr_build_test_ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    // The search goes on from the end of the last match, so a line given twice must occur twice in
    // the text. Other lines may stand between the expected ones.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        // A fatal assertion leaves only this helper, not the test that called it. It stops here
        // because the position of a missing line could not be used for the next search.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << line << "\" in\n" << text;
        at = found + line.size();
    }
}

// A slot counts as used while its RefCount is above zero. Tests compare the result with 1 while a
// manager lives and with 0 after it, to see that the world was given back to the engine.
int worldmgr_build_test_EngineWorlds(kvEngine* engine) {
    int used = 0;
    for (const kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.RefCount > 0) ++used;
    return used;
}

// Fields are packed in the order given: a point takes 12 bytes, an int 4. So the value lies at
// byte 12 and the record is 16 bytes long.
const Entity worldmgr_build_test_WeatherType = TypeDef("WeatherTypeID", {{"origin", "point"}, {"value", "int"}});
// With a point of 12 bytes and four bytes for each int and float, north lies at byte 16 and result
// at byte 24, in a record of 28 bytes. The fields a and b are there to keep those places.
const Entity worldmgr_build_test_CompassType =
    TypeDef("Compass", {{"origin", "point"}, {"a", "int"}, {"north", "float"}, {"b", "int"}, {"result", "int"}});
// 36 bytes, as a static actor's record is.
const Entity worldmgr_build_test_StaticActorType = TypeDef("StaticActor", {{"origin", "point"}, {"angles", "point"}, {"scale", "float"},
                                                        {"a", "int"}, {"b", "int"}});
// 56 bytes.
const Entity worldmgr_build_test_SparklesType = TypeDef("Sparkles", {{"origin", "point"}, {"a", "point"}, {"b", "point"}, {"c", "point"},
                                                  {"d", "int"}, {"e", "int"}});

// The value is text, as in a world file's entity, so "-1" is turned into a number only when the
// world is read. The entity needs its type definition in the same list.
Entity worldmgr_build_test_Weather(const std::string& value) {
    return {{"classname", "WeatherTypeID"}, {"origin", "0 0 0"}, {"value", value}};
}

// The fields a and b are left out on purpose: only north and result matter to the tests that use
// this.
Entity worldmgr_build_test_Compass(const std::string& north, const std::string& result) {
    return {{"classname", "Compass"}, {"origin", "0 0 0"}, {"north", north}, {"result", result}};
}

// Gives each test a folder of its own, a test engine manager, a recording console and private
// creators. A test writes a small world file, builds a manager on it with Make or Failure, then
// reads the logs, the context and the record above.
class WorldMgrBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        context.engineManager = &genmgr;
        context.console = &console;
        worldmgr_build_test_made = worldmgr_build_test_Record{};
        // The creators live in a registry of this test's own, in the process's place.
        const CREATORMAKER makers[] = {worldmgr_build_test_Maker};
        // Held in an optional so that the registry begins here and ends in TearDown, at chosen
        // moments, and not with the fixture's other members.
        registry.emplace(makers);
    }
    // Runs before the fixture's members are destroyed, so genmgr can still be asked for its
    // engine. Removing all worlds clears what a failed test may have left there.
    void TearDown() override {
        registry.reset();
        kvEngine_RemoveAllWorlds(genmgr.GetEngine());
    }

    // Writes into the folder that ClientFolder was set up with, so a test can pass the same bare
    // name, such as "w.bsp", to the manager.
    void WriteWorld(const std::string& name, const std::vector<Entity>& entities) {
        testfiles::WriteFile(logs / name, worldmgrworlds::WorldBytes(entities));
    }
    // The two null arguments are the loading screen and the WorldInfo row. A null file asks for
    // the engine manager's own empty world. The manager is built on the fixture's context, so it
    // must be gone before the fixture is.
    std::unique_ptr<WORLDMGR> Make(const char* file, std::uint32_t options = 0, const char* description = nullptr) {
        return std::make_unique<WORLDMGR>(&context, file, nullptr, options, description, nullptr);
    }
    // The construction's exception text, "" when it did not throw.
    std::string Failure(const char* file, HOSTCONTEXT* in) {
        try {
            // When construction throws, no finished manager exists and leaving the block destroys
            // nothing. The shutdown lines and the cleared context that tests find afterwards are
            // therefore the work of the construction itself. When it succeeds, the manager is
            // destroyed at once and "" is returned.
            WORLDMGR manager(in, file);
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        return "";
    }

    // Declared ahead of folder, which is initialised from its path. Members are destroyed in
    // reverse order, so the folder is still there while the later members go.
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};  // where the world files are named
    testsupport::TestGenMgr genmgr;
    testfiles::RecordingConsole console;
    // Effects are off by default here. A test that wants weather, effects or procedurals sets
    // effectsOn before it builds the manager.
    HOSTCONTEXT context{};
    std::optional<testsupport::ScopedRegistry> registry;
    testsupport::FakeClock clock;  // a missing description file's retries wait on it
};

// --- construction and shutdown ---------------------------------------------------------

class WorldMgrBuildSample : public testfiles::InstalledSampleSuite<WorldMgrBuild> {
protected:
    void SetUp() override {
        // The base sets up the folder and context first, because the copy below goes into that
        // folder.
        WorldMgrBuild::SetUp();
        ASSERT_NE(installation, nullptr);
        std::filesystem::create_directories(logs / "worlds");
        // copy_file does not make folders, hence the line before. Only the .bsp is copied, so the
        // world has no worlds/test.dat beside it, and the test below relies on that.
        std::filesystem::copy_file(SampleWorldFile(), logs / "worlds/test.bsp");
    }
};

TEST_F(WorldMgrBuildSample, StartsAtTheDeathMatchStartsAndLogsEachStep) {
    {
        // The inner block ends the manager's life before the last checks, which look at what its
        // shutdown left in the context, the engine and the error log.
        std::unique_ptr<WORLDMGR> world = Make("worlds/test.bsp");
        EXPECT_EQ(context.worldManager, world.get());
        ASSERT_NE(world->GetEngineWorld(), nullptr);
        EXPECT_TRUE(world->IsLoadedFromFile());
        EXPECT_EQ(world->GetWorldName(), "worlds/test");
        ASSERT_EQ(world->GetStartPosCount(), 2);
        const kvVector3* first = world->GetStartPos(0);
        const kvVector3* second = world->GetStartPos(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_FLOAT_EQ(first->X, 128.0f);
        EXPECT_FLOAT_EQ(first->Y, 24.0f);
        EXPECT_FLOAT_EQ(first->Z, 128.0f);
        EXPECT_FLOAT_EQ(second->Z, 400.0f);
        // There are two starts, at 0 and 1, so 2 is the first index past the end. It and a
        // negative index both give null.
        EXPECT_EQ(world->GetStartPos(2), nullptr);
        EXPECT_EQ(world->GetStartPos(-1), nullptr);
        EXPECT_EQ(world->GetDebugLevel(), 1);
        // The world is in the engine's render list while the manager has it.
        EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 1);
        // Effects are off: no weather, no effects.
        EXPECT_EQ(world->GetWeatherManager(), nullptr);
        EXPECT_TRUE(worldmgr_build_test_made.effectTypes.empty());
        // The sample's door is made from its whole 24-byte record: its model, speed,
        // open time, travel and sound set.
        ASSERT_EQ(worldmgr_build_test_made.doorRecords.size(), 1u);
        const std::vector<std::byte>& door = worldmgr_build_test_made.doorRecords[0];
        ASSERT_EQ(door.size(), 24u);
        GFX_Model* model = nullptr;
        // The record starts with an 8-byte model pointer, then speed at 8, open time at 12, travel
        // at 16 and sound set at 20, which makes 24 bytes in all. Copying with memcpy avoids any
        // demand on the byte array's alignment.
        std::memcpy(&model, door.data(), sizeof model);
        kvWorld_Model* model1 =
            kvWorld_GetNextModel(world->GetEngineWorld(), kvWorld_GetNextModel(world->GetEngineWorld(), nullptr));
        ASSERT_NE(model1, nullptr);
        EXPECT_EQ(model, model1->BSPModel) << "the file record of model 1, the door";
        float speed = 0, stay = 0, travel = 0;
        std::int32_t sounds = 0;
        std::memcpy(&speed, door.data() + 8, 4);
        std::memcpy(&stay, door.data() + 12, 4);
        std::memcpy(&travel, door.data() + 16, 4);
        std::memcpy(&sounds, door.data() + 20, 4);
        EXPECT_FLOAT_EQ(speed, 44.0f);
        EXPECT_FLOAT_EQ(stay, 3.0f);
        EXPECT_FLOAT_EQ(travel, 88.0f);
        EXPECT_EQ(sounds, 1);
        worldmgr_build_test_ExpectInOrder(worldmgr_build_test_InitLog(logs),
                                          {". . . world loaded.\n", "WorldManager: Getting start position.\n",
                                           "Creating FX-System for worlds . . .\n",
                                           "Creating FX-System for actors . . .\n", " . . . FX-Systems created.\n",
                                           " . . . Initialization of WorldManager completed!\n"});
        // This line belongs to worlds with effects on, so its absence shows that the step was left
        // out and not merely empty.
        EXPECT_EQ(worldmgr_build_test_InitLog(logs).find("Creating other FX-Systems"), std::string::npos);
    }
    EXPECT_EQ(context.worldManager, nullptr);
    EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 0);
    // No description file beside the sample world: the read is tried once and reported.
    EXPECT_NE(logs.ErrorLog().find("Error reading desc from file: worlds/test.dat"), std::string::npos)
        << logs.ErrorLog();
    EXPECT_EQ(logs.ErrorLog().find("bytes of data"), std::string::npos) << logs.ErrorLog();
}

// The sample world with effects on, through the real engine manager and resource
// managers of the installation, headless.
class WorldMgrBuildSampleEffects : public testsupport::SampleResourcesTest {
protected:
    // The name goes to the shared base, which supplies the context, the actor resources and the
    // installation folder used below.
    WorldMgrBuildSampleEffects() : SampleResourcesTest("Kelvara World Manager Test") {}

    // A WorldInfo row of the sample world with the sky model given.
    static Def::WorldInfo Row(int skyIndex, int skySection) {
        const std::string text =
            "EntryId,Enabled,Name,DatPathOverride,MusicSet,SkyActorIndex,SkyActorSection,SkyStartRotation,Flags,Type\n"
            "1,1,test,,0," + std::to_string(skyIndex) + "," + std::to_string(skySection) + ",\"0,90,0\",0,0\n";
        // The reader is given a view of text and not a string of its own, so text must stay alive
        // until the row has been built from it.
        Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(text));
        EXPECT_TRUE(reader.ReadRow());
        return Def::WorldInfo(reader);
    }
};

TEST_F(WorldMgrBuildSampleEffects, TheSkyModelOfTheRowBecomesTheSkyActorAndIsReleased) {
    const Def::WorldInfo row = Row(1, 1);  // STATIC 1, the crate
    {
        WORLDMGR world(&context_, "worlds\\test.bsp", nullptr, 0, nullptr, &row);
        kvWorld* engineWorld = world.GetEngineWorld();
        ASSERT_NE(engineWorld, nullptr);
        EXPECT_EQ(world.GetStartPosCount(), 2);
        // The sample's weather type is -1: no weather, the fixed fog.
        EXPECT_EQ(world.GetWeatherManager(), nullptr);
        EXPECT_EQ(engineWorld->FogEnabled, 1);
        EXPECT_EQ(engineWorld->FogColour, 0x9696AAu);
        EXPECT_TRUE(kvWorld_HasSkyActor(engineWorld));
        EXPECT_FLOAT_EQ(engineWorld->SkyActorAxis.Y, 1.0f);
        const RSCENTRY* sky = actors->FindEntry(1, 1);
        ASSERT_NE(sky, nullptr);
        // The world holds one reference to the sky model. After the block the same entry must be
        // back at 0, which shows that shutdown released the model.
        EXPECT_EQ(sky->refCount, 1);
    }
    EXPECT_EQ(actors->FindEntry(1, 1)->refCount, 0);
    EXPECT_EQ(context_.worldManager, nullptr);
    const std::string log = testfiles::ReadFile(Install() / "logs/Init.Log");
    // The log lies in the installation and may hold lines from earlier worlds, so the last start
    // of the effects step is taken and only the text from there on is checked.
    const std::size_t start = log.rfind("Creating other FX-Systems . . .\n");
    ASSERT_NE(start, std::string::npos) << log;
    worldmgr_build_test_ExpectInOrder(log.substr(start),
                                      {" . . . Initialization of WorldManager completed!\n",
                                       "WorldManager: Shutting down . . .\n", " -> Terrain\n", " -> SkyActor\n",
                                       " -> ParticleSystem\n", "Shutdown complete!\n"});
}

TEST_F(WorldMgrBuildSampleEffects, ARowWithoutASkyModelOrWithAnUnknownOneSetsNoSkyActor) {
    // The first pair has index 0, the second section 0, and the third names a model that the
    // resources do not have. None of them may stop the world from loading.
    for (const auto& [index, section] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{77, 4}}) {
        SCOPED_TRACE(std::to_string(index) + ", " + std::to_string(section));
        const Def::WorldInfo row = Row(index, section);
        WORLDMGR world(&context_, "worlds\\test.bsp", nullptr, 0, nullptr, &row);
        EXPECT_FALSE(kvWorld_HasSkyActor(world.GetEngineWorld()));
    }
}

TEST_F(WorldMgrBuild, AWorldWithoutStartsStartsAtTheOrigin) {
    WriteWorld("plain.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("plain.bsp");
    // A world loaded from a file has at least one start. With no start entity, a single one at the
    // origin stands in, so callers can use index 0.
    ASSERT_EQ(world->GetStartPosCount(), 1);
    EXPECT_FLOAT_EQ(world->GetStartPos(0)->X, 0.0f);
    EXPECT_FLOAT_EQ(world->GetStartPos(0)->Y, 0.0f);
    EXPECT_FLOAT_EQ(world->GetStartPos(0)->Z, 0.0f);
    EXPECT_EQ(world->GetWorldName(), "plain");
}

TEST_F(WorldMgrBuild, TheWorldNameLosesOnlyAShortExtension) {
    WriteWorld("zone.longext", {});
    WriteWorld("w.b", {});
    // Each manager is a temporary that dies at the end of its own statement, so the second is
    // built only after the first has left the context. The name keeps ".longext" but loses ".b".
    EXPECT_EQ(Make("zone.longext")->GetWorldName(), "zone.longext");
    EXPECT_EQ(Make("w.b")->GetWorldName(), "w");
}

TEST_F(WorldMgrBuild, WithoutAWorldFileTheWorldListsEmptyWorldIsUsedAndHandedBack) {
    context.effectsOn = 1;  // the world list then puts it into the engine
    {
        std::unique_ptr<WORLDMGR> world = Make(nullptr);
        ASSERT_NE(world->GetEngineWorld(), nullptr);
        EXPECT_FALSE(world->IsLoadedFromFile());
        EXPECT_EQ(world->GetStartPosCount(), 0);
        EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 1);
    }
    EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 0);
    EXPECT_EQ(context.worldManager, nullptr);
}

TEST_F(WorldMgrBuild, ShutdownLogsEveryStepInOrder) {
    context.effectsOn = 1;
    WriteWorld("w.bsp", {});
    // Builds the manager and destroys it at once, so the log holds one complete run from start to
    // shutdown.
    Make("w.bsp").reset();
    const std::string log = worldmgr_build_test_InitLog(logs);
    // Checks begin at the shutdown's first line, so text logged during construction cannot satisfy
    // the steps expected after it.
    const std::size_t start = log.find("WorldManager: Shutting down . . .\n");
    ASSERT_NE(start, std::string::npos) << log;
    worldmgr_build_test_ExpectInOrder(
        log.substr(start),
        {"WorldManager: Shutting down . . .\n", " -> Terrain\n", " -> ParticleSystem\n", " -> PolyFXSystem\n",
         " -> ChangeWorld (NULL) for resources\n", " -> Players (DelPlayerList)\n", " -> Players (PlayerList)\n",
         " -> WorldGFX\n", " -> GFXCreationSystem and PHFXCreationSystem\n", " -> Subworlds\n", " -> WorldBSP\n",
         "Shutdown complete!\n"});
    // No sky actor was set, so there is no line for one.
    EXPECT_EQ(log.find(" -> SkyActor\n"), std::string::npos);
}

// --- the description file ----------------------------------------------------------------

struct worldmgr_build_test_DescCase {
    const char* name;
    // Also the name the test writes the world under, so its extension decides which description
    // file is looked for.
    const char* worldFile;
    std::uint32_t options;
    // Null gives no name. An empty string or one with a leading blank is treated the same way, so
    // the world's own .dat is read.
    const char* description;
    const char* read;  // the path whose read is logged, or null for none
};

// Joins the fixture to a table of cases, so that each row below runs with its own folder, context
// and logs.
class WorldMgrBuildDescription : public WorldMgrBuild,
                            public ::testing::WithParamInterface<worldmgr_build_test_DescCase> {};

TEST_P(WorldMgrBuildDescription, ReadsTheNamedFileOrTheWorldsDatOrNothing) {
    const worldmgr_build_test_DescCase& c = GetParam();
    WriteWorld(c.worldFile, {});
    // Both description files exist in each case, so what gets read depends only on the world's
    // name, the options and the name given, not on which file happens to be there.
    testfiles::WriteFile(logs / "w.dat", "desc");
    testfiles::WriteFile(logs / "named.dat", "desc");
    Make(c.worldFile, c.options, c.description).reset();
    const std::string log = logs.ErrorLog();
    if (!c.read) {
        // The shorter text is part of both the success line and the error line, so this rules out
        // a failed attempt as well as a successful read.
        EXPECT_EQ(log.find("desc from file"), std::string::npos) << log;
        return;
    }
    EXPECT_NE(log.find(std::string("Reading desc from file: ") + c.read + " successful after 1 try."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error reading desc"), std::string::npos) << log;
}

// Bit 0 of the options turns reading off, even with a name given. Otherwise a usable name wins,
// and without one a lower-case .bsp ending is exchanged for .dat: "w.bsp" leads to "w.dat", while
// "W.BSP" and "w.bin" lead to no read.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldMgrBuildDescription,
    ::testing::Values(worldmgr_build_test_DescCase{"BspBecomesDat", "w.bsp", 0, nullptr, "w.dat"},
                      worldmgr_build_test_DescCase{"UpperCaseBspReadsNothing", "W.BSP", 0, nullptr, nullptr},
                      worldmgr_build_test_DescCase{"OptionBit0ReadsNothing", "w.bsp", 1, nullptr, nullptr},
                      worldmgr_build_test_DescCase{"OptionBit0WinsOverAName", "w.bsp", 1, "named.dat", nullptr},
                      worldmgr_build_test_DescCase{"ANameWins", "w.bsp", 0, "named.dat", "named.dat"},
                      worldmgr_build_test_DescCase{"AnEmptyNameIsNone", "w.bsp", 0, "", "w.dat"},
                      worldmgr_build_test_DescCase{"ANameStartingWithABlankIsNone", "w.bsp", 0, " named.dat", "w.dat"},
                      worldmgr_build_test_DescCase{"AnotherExtensionReadsNothing", "w.bin", 0, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<worldmgr_build_test_DescCase>& info) { return info.param.name; });

TEST_F(WorldMgrBuild, AMissingDescriptionFileIsReportedOnceAndTheWorldLoads) {
    WriteWorld("w.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp", 0, "absent.dat");
    EXPECT_NE(world->GetEngineWorld(), nullptr);
    const std::string log = logs.ErrorLog();
    const std::size_t first = log.find("Error reading desc from file: absent.dat");
    ASSERT_NE(first, std::string::npos) << log;
    // Looks again one character past the first match. The read may be retried, but the failure
    // must be reported a single time.
    EXPECT_EQ(log.find("Error reading desc", first + 1), std::string::npos) << log;
    EXPECT_FALSE(world->LoadWorldDesc("absent.dat"));
    // An empty file opens but holds no header; a header alone is a whole description.
    testfiles::WriteFile(logs / "empty.dat", "");
    EXPECT_FALSE(world->LoadWorldDesc("empty.dat"));
    // The length is given because the header contains zero bytes. Built from the bare literal, the
    // string would end at the first of them, after one byte.
    testfiles::WriteFile(logs / "present.dat", std::string("\x08\0\0\0\xCF\xCF\x0F\0\0\0\0\0", 12));
    EXPECT_TRUE(world->LoadWorldDesc("present.dat"));
}

// --- failures -------------------------------------------------------------------------------

TEST_F(WorldMgrBuild, WithoutAContextNothingIsBuilt) {
    const std::string text = " EXCEPTION [WorldMgr]: GameStruct is not valid!\n";
    // The same text must reach the caller in the exception and the reader in the log, so it is
    // kept in one variable and checked in both places.
    EXPECT_EQ(Failure(nullptr, nullptr), text);
    EXPECT_NE(worldmgr_build_test_InitLog(logs).find(text), std::string::npos);
    // Nothing was begun, so nothing is shut down.
    EXPECT_EQ(worldmgr_build_test_InitLog(logs).find("Shutting down"), std::string::npos);
}

struct worldmgr_build_test_FailCase {
    const char* name;
    const char* worldFile;  // null: the engine manager's world
    // May be set only together with a worldFile, since the garbage is written under that name.
    bool writeGarbage;
    bool engineManager;
    const char* text;
};

// Each case fails at a different point of construction, while the checks on the log, the context
// and the engine are the same for all.
class WorldMgrBuildFailure : public WorldMgrBuild, public ::testing::WithParamInterface<worldmgr_build_test_FailCase> {};

TEST_P(WorldMgrBuildFailure, LogsThrowsAndLeavesNothingBehind) {
    const worldmgr_build_test_FailCase& c = GetParam();
    if (c.writeGarbage) testfiles::WriteFile(logs / c.worldFile, "not a world file at all");
    // Without an engine manager there is nowhere to get the empty world from, which is how the
    // case with a null file fails.
    if (!c.engineManager) context.engineManager = nullptr;
    context.effectsOn = 1;
    EXPECT_EQ(Failure(c.worldFile, &context), c.text);
    const std::string log = worldmgr_build_test_InitLog(logs);
    EXPECT_NE(log.find(c.text), std::string::npos) << log;
    // The half-built manager was shut down and took itself out of the context.
    worldmgr_build_test_ExpectInOrder(log, {c.text, "WorldManager: Shutting down . . .\n", "Shutdown complete!\n"});
    EXPECT_EQ(context.worldManager, nullptr);
    EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 0);
}

// The texts are compared letter for letter and include the leading blank and the closing newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldMgrBuildFailure,
    ::testing::Values(
        worldmgr_build_test_FailCase{"MissingWorldFile", "nowhere.bsp", false, true,
                                     " EXCEPTION [WorldMgr]: Worldfile openening failed: nowhere.bsp!\n"},
        worldmgr_build_test_FailCase{"BrokenWorldFile", "broken.bsp", true, true,
                                     " EXCEPTION [WorldMgr]: World creation failed: broken.bsp!\n"},
        // The empty world has no name: the line says so rather than printing a null.
        worldmgr_build_test_FailCase{"NoEngineManagerWorld", nullptr, false, false,
                                     " EXCEPTION [WorldMgr]: World loading failed: !\n"}),
    [](const ::testing::TestParamInfo<worldmgr_build_test_FailCase>& info) { return info.param.name; });

TEST_F(WorldMgrBuild, AnExceptionFromAnEffectFreesWhatWasMadeAndTheWorld) {
    context.effectsOn = 1;
    worldmgr_build_test_made.throwingType = 65553;  // the rain, made after the world's own effects
    // The static actor puts a finished actor in the world besides the Sparkles effect, so the
    // failure meets a world that already holds both kinds.
    WriteWorld("w.bsp", {worldmgr_build_test_SparklesType, {{"classname", "Sparkles"}}, worldmgr_build_test_StaticActorType, {{"classname", "StaticActor"}}});
    EXPECT_EQ(Failure("w.bsp", &context), "MODELCTRL: Not a Valid Model Controller");
    // Only Sparkles appears, because the creator throws for the rain before the rain's constructor
    // can record it. The next check shows that Sparkles was deleted again.
    EXPECT_EQ(worldmgr_build_test_made.effectTypes, (std::vector<std::uint32_t>{65548}));
    EXPECT_EQ(worldmgr_build_test_made.effectsAlive, 0);
    EXPECT_EQ(context.worldManager, nullptr);
    EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 0);
    worldmgr_build_test_ExpectInOrder(worldmgr_build_test_InitLog(logs),
                                      {"Creating other FX-Systems . . .\n", " -> WorldGFX\n", "Shutdown complete!\n"});
    EXPECT_EQ(worldmgr_build_test_InitLog(logs).find("Initialization of WorldManager completed"), std::string::npos);
}

TEST_F(WorldMgrBuild, AnExceptionFromAnEffectHandsTheWorldListsWorldBack) {
    context.effectsOn = 1;
    worldmgr_build_test_made.throwingType = 65553;
    // Here the world comes from the engine manager and not from a file, so the failed construction
    // must return it. The engine's count of 0 below shows that it did.
    EXPECT_EQ(Failure(nullptr, &context), "MODELCTRL: Not a Valid Model Controller");
    EXPECT_EQ(context.worldManager, nullptr);
    EXPECT_EQ(worldmgr_build_test_EngineWorlds(genmgr.GetEngine()), 0);
}

// --- effects, actors and weather --------------------------------------------------------------

TEST_F(WorldMgrBuild, EntitiesBecomeEffectsAndActorsWithWorldIds) {
    context.effectsOn = 1;
    // The Door type has one float and two points, 28 bytes. Its creator returns a component of
    // neither kind, so the door must show up in neither the effects nor the actor count.
    WriteWorld("w.bsp", {worldmgr_build_test_SparklesType, worldmgr_build_test_StaticActorType, TypeDef("Door", {{"speed", "float"}, {"a", "point"},
                                                                            {"b", "point"}}),
                         {{"classname", "Sparkles"}},
                         {{"classname", "StaticActor"}},
                         {{"classname", "StaticActor"}},
                         {{"classname", "Door"}}});
    {
        std::unique_ptr<WORLDMGR> world = Make("w.bsp");
        // The world's effects first, then the rain, whose time is the last effects time.
        EXPECT_EQ(worldmgr_build_test_made.effectTypes, (std::vector<std::uint32_t>{65548, 65553}));
        EXPECT_EQ(worldmgr_build_test_made.effectsAlive, 2);
        ASSERT_TRUE(worldmgr_build_test_made.rainTime.has_value());
        EXPECT_FLOAT_EQ(*worldmgr_build_test_made.rainTime, 0.0f);
        // Ids count down from the top of the world's own numbers.
        const std::uint32_t first = (0x1FFBFEu << 10) | 1022u;
        const std::uint32_t second = (0x1FFBFDu << 10) | 1022u;
        EXPECT_EQ(worldmgr_build_test_made.preparedActors, (std::vector<std::uint32_t>{first, second}));
        EXPECT_NE(world->GetActor(first), nullptr);
        EXPECT_NE(world->GetActor(second), nullptr);
        EXPECT_EQ(world->GetActorCount(), 2u);
        EXPECT_EQ(worldmgr_build_test_made.actorsAlive, 2);
    }
    // Both counts are back at 0 once the block has ended, so the manager deleted the effects and
    // the actors it had taken in.
    EXPECT_EQ(worldmgr_build_test_made.effectsAlive, 0);
    EXPECT_EQ(worldmgr_build_test_made.actorsAlive, 0);
}

TEST_F(WorldMgrBuild, EntitiesShorterThanTheirRecordAreSkipped) {
    context.effectsOn = 1;
    // Each type declares an origin alone, 12 bytes, where a static actor needs 36 and Sparkles 56.
    // A record cut short must not reach a creator, which would read past its end.
    WriteWorld("w.bsp", {TypeDef("StaticActor", {{"origin", "point"}}), {{"classname", "StaticActor"}},
                         TypeDef("Sparkles", {{"origin", "point"}}), {{"classname", "Sparkles"}}});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    EXPECT_EQ(world->GetActorCount(), 0u);
    // The rain is not made from an entity, so it is still there when the short Sparkles entity has
    // been dropped.
    EXPECT_EQ(worldmgr_build_test_made.effectTypes, (std::vector<std::uint32_t>{65553}));
    EXPECT_NE(logs.ErrorLog().find("StaticActor entity has 12 bytes of data, 36 needed; skipped"), std::string::npos)
        << logs.ErrorLog();
    EXPECT_NE(logs.ErrorLog().find("Sparkles entity has 12 bytes of data, 56 needed; skipped"), std::string::npos);
}

TEST_F(WorldMgrBuild, EffectsOffMakesNoEffectsNorWeather) {
    WriteWorld("w.bsp", {worldmgr_build_test_SparklesType, {{"classname", "Sparkles"}}, worldmgr_build_test_StaticActorType, {{"classname", "StaticActor"}}});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    EXPECT_TRUE(worldmgr_build_test_made.effectTypes.empty());
    EXPECT_EQ(world->GetWeatherManager(), nullptr);
    // Actors are made whatever the effects.
    EXPECT_EQ(world->GetActorCount(), 1u);
}

TEST_F(WorldMgrBuild, WeatherTypeMinusOneGivesAFixedSkyFogAndLightWithoutWeather) {
    context.effectsOn = 1;
    // The second entity, with 5, is there to be ignored: the first weather entity alone decides.
    WriteWorld("w.bsp", {worldmgr_build_test_WeatherType, worldmgr_build_test_Weather("-1"), worldmgr_build_test_Weather("5")});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    kvWorld* engineWorld = world->GetEngineWorld();
    EXPECT_EQ(world->GetWeatherManager(), nullptr);
    EXPECT_EQ(engineWorld->FogEnabled, 1);
    EXPECT_EQ(engineWorld->FogColour, 0x9696AAu);
    EXPECT_FLOAT_EQ(engineWorld->FogStart, 100.0f);
    EXPECT_FLOAT_EQ(engineWorld->FogEnd, 5000.0f);
    // Tint runs up to 255, so this is the sky layer at full strength, while its faces below hold
    // no picture.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(engineWorld->SkyLayers[0].Tint[i], 255.0f);
    for (kvBitmap* face : engineWorld->SkyLayers[0].Faces) EXPECT_EQ(face, nullptr);
    EXPECT_EQ(engineWorld->LightEnabled, 0);
    EXPECT_FLOAT_EQ(engineWorld->LightColour[0], 0.0f);
    EXPECT_FLOAT_EQ(engineWorld->LightColour[3], 1.0f);
    ASSERT_NE(engineWorld->Lights, nullptr);
    // The first two light styles are both set to the constant pattern "z", so neither varies with
    // time.
    EXPECT_STREQ(engineWorld->Lights->StylePattern[0], "z");
    EXPECT_STREQ(engineWorld->Lights->StylePattern[1], "z");
}

struct worldmgr_build_test_WeatherCase {
    const char* name;
    std::vector<Entity> entities;
    // The azimuth the weather manager must report; 0 when the world has no usable compass.
    float compass;
};

class WorldMgrBuildWeather : public WorldMgrBuild, public ::testing::WithParamInterface<worldmgr_build_test_WeatherCase> {};

TEST_P(WorldMgrBuildWeather, OtherWorldsHaveAWeatherManagerFacingTheCompass) {
    context.effectsOn = 1;
    WriteWorld("w.bsp", GetParam().entities);
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    ASSERT_NE(world->GetWeatherManager(), nullptr);
    EXPECT_FLOAT_EQ(world->GetWeatherManager()->GetCompassAzimuth(), GetParam().compass);
    // The fixed fog belongs to weather type -1. With a weather manager in place the fog starts out
    // disabled.
    EXPECT_EQ(world->GetEngineWorld()->FogEnabled, 0);
}

// The first four rows and the last differ only in how weather type -1 is missed, and none has more
// than one compass. With a compass of 33.5 the azimuth is 33.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldMgrBuildWeather,
    ::testing::Values(
        worldmgr_build_test_WeatherCase{"NoWeatherEntity", {}, 0.0f},
        worldmgr_build_test_WeatherCase{"AnotherWeatherType", {worldmgr_build_test_WeatherType, worldmgr_build_test_Weather("3")}, 0.0f},
        // Only the first weather entity counts.
        worldmgr_build_test_WeatherCase{
            "MinusOneOnlyOnASecondEntity",
            {worldmgr_build_test_WeatherType, worldmgr_build_test_Weather("2"), worldmgr_build_test_Weather("-1")},
            0.0f},
        worldmgr_build_test_WeatherCase{"ACompass", {worldmgr_build_test_CompassType, worldmgr_build_test_Compass("33.5", "1")}, 33.5f},
        // A weather entity whose type declares no value is no weather type.
        worldmgr_build_test_WeatherCase{
            "AWeatherEntityWithoutValue",
            {TypeDef("WeatherTypeID", {{"origin", "point"}}), {{"classname", "WeatherTypeID"}}},
            0.0f}),
    [](const ::testing::TestParamInfo<worldmgr_build_test_WeatherCase>& info) { return info.param.name; });

TEST_F(WorldMgrBuild, TheEnvironmentMapSettingReachesTheEngineWorld) {
    ConfigManagerImpl* config = GetConfigManager();
    ASSERT_NE(config, nullptr);
    // The setting may or may not be registered by the time this test runs, so it is registered
    // only when the look-up finds nothing.
    ConfigImpl* setting = config->Find("game.misc.show-env-map");
    if (!setting) {
        config->RegisterBool("game.misc.show-env-map", true, "Environment map", "Environment Map");
        setting = config->Find("game.misc.show-env-map");
    }
    ASSERT_NE(setting, nullptr);
    // The configuration outlives this test, so the old value is kept and put back at the end.
    // After this point there are only EXPECT checks, and a failed one does not skip the restore.
    const bool saved = *setting->GetValueBool();
    WriteWorld("w.bsp", {});
    for (bool on : {true, false}) {
        setting->SetInt(on ? 1 : 0);
        // A new manager is built for each value, since the setting is expected in the engine world
        // directly after construction.
        std::unique_ptr<WORLDMGR> world = Make("w.bsp");
        EXPECT_EQ(world->GetEngineWorld()->EnvMapValue, on ? 1 : 0);
        EXPECT_EQ(world->GetEngineWorld()->EnvMapMode, 3);
    }
    setting->SetInt(saved ? 1 : 0);
}

TEST_F(WorldMgrBuild, ProceduralsAreReadThroughTheEngineManagersFilesOnEffectsOnWorlds) {
    ASSERT_TRUE(genmgr.OpenFileSystem());
    WriteWorld("w.bsp", {});
    std::filesystem::create_directories(logs / "worlds");
    // An unterminated section: the procedural engine reports the file it could not take.
    testfiles::WriteFile(logs / "worlds/Procs.prc", "procedurals\n{\n wbm: nosuch plasma\n");
    {
        // Each run has its own error record, so a message from one run cannot count in the next.
        // The same file is tried with effects off, then on, and then effects on without the file;
        // only the middle run may report a failure.
        testsupport::EngineErrors errors;
        Make("w.bsp").reset();
        EXPECT_FALSE(errors.Has("ProcEng_Create : failure!"));  // effects off: not read
    }
    context.effectsOn = 1;
    {
        testsupport::EngineErrors errors;
        Make("w.bsp").reset();
        EXPECT_TRUE(errors.Has("ProcEng_Create : failure!"));
    }
    std::filesystem::remove(logs / "worlds/Procs.prc");
    {
        testsupport::EngineErrors errors;
        Make("w.bsp").reset();
        EXPECT_FALSE(errors.Has("ProcEng_Create : failure!"));
    }
}

// --- accessors ---------------------------------------------------------------------------------

TEST_F(WorldMgrBuild, AnUnchangedLightStyleMakesNoEngineCall) {
    WriteWorld("w.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    kvWorld_Lights* lights = world->GetEngineWorld()->Lights;
    ASSERT_NE(lights, nullptr);
    // The first 'm' differs from what is cached for style 2, so it goes to the engine and into the
    // cache.
    world->SetLightStyle(2, 'm');
    EXPECT_STREQ(lights->StylePattern[2], "m");
    // Marked behind the manager's back: only an engine call would overwrite it.
    std::strcpy(lights->StylePattern[2], "abc");
    world->SetLightStyle(2, 'm');
    EXPECT_STREQ(lights->StylePattern[2], "abc");
    // A different letter gets through and replaces the text planted above, which shows that the
    // cache skips only repeats.
    world->SetLightStyle(2, 'q');
    EXPECT_STREQ(lights->StylePattern[2], "q");
    // Style 0 starts cached as 0, so its first letter always reaches the engine.
    world->SetLightStyle(0, 'b');
    EXPECT_STREQ(lights->StylePattern[0], "b");
    // Styles beyond the cache are passed on every time.
    world->SetLightStyle(9, 'k');
    std::strcpy(lights->StylePattern[9], "abc");
    world->SetLightStyle(9, 'k');
    EXPECT_STREQ(lights->StylePattern[9], "k");
}

TEST_F(WorldMgrBuild, SpawnPointsByGroupWithMinusOneAsGroup32) {
    WriteWorld("w.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    EXPECT_EQ(world->GetSpawnPoint(0, 0), nullptr);  // no list yet
    EXPECT_EQ(world->GetSpawnPointCount(0), 0);

    world->AddSpawnPoint(kvVector3{1, 2, 3}, 0, -1);
    ASSERT_NE(world->GetSpawnPoint(0, -1), nullptr);
    // Compares the pointers and not the coordinates: -1 and 32 lead to the same stored point, not
    // to two equal ones.
    EXPECT_EQ(world->GetSpawnPoint(0, -1), world->GetSpawnPoint(0, 32));
    EXPECT_FLOAT_EQ(world->GetSpawnPoint(0, 32)->Z, 3.0f);
    EXPECT_EQ(world->GetSpawnPointCount(-1), 1);
    EXPECT_EQ(world->GetSpawnPointCount(32), 1);

    // Group -2 and index -1 are both refused without effect. Only -1 as a group has a meaning of
    // its own, so it must not be confused with -1 as an index.
    world->AddSpawnPoint(kvVector3{7, 8, 9}, 0, -2);
    world->AddSpawnPoint(kvVector3{7, 8, 9}, -1, 3);
    EXPECT_EQ(world->GetSpawnPoint(0, -2), nullptr);
    EXPECT_EQ(world->GetSpawnPointCount(-2), 0);
    EXPECT_EQ(world->GetSpawnPointCount(3), 0);

    // Index 5 of group 3 makes room for it; the points before it stay at the origin.
    world->AddSpawnPoint(kvVector3{4, 5, 6}, 5, 3);
    // The count is the highest index used plus one, 5 + 1 = 6, not the number of points that were
    // added.
    EXPECT_EQ(world->GetSpawnPointCount(3), 6);
    EXPECT_FLOAT_EQ(world->GetSpawnPoint(5, 3)->X, 4.0f);
    EXPECT_FLOAT_EQ(world->GetSpawnPoint(2, 3)->X, 0.0f);
    EXPECT_EQ(world->GetSpawnPoint(6, 3), nullptr);
    EXPECT_EQ(world->GetSpawnPoint(-1, 3), nullptr);
    // Group 40 lies above 32, the highest group used here, and gives null like an index out of
    // range.
    EXPECT_EQ(world->GetSpawnPoint(0, 40), nullptr);
    // A point stored again at an index replaces it.
    world->AddSpawnPoint(kvVector3{10, 0, 0}, 5, 3);
    EXPECT_FLOAT_EQ(world->GetSpawnPoint(5, 3)->X, 10.0f);
    // Storing at an index already in use leaves the size alone.
    EXPECT_EQ(world->GetSpawnPointCount(3), 6);
}

struct worldmgr_build_test_CompassCase {
    const char* name;
    std::vector<Entity> entities;
    // The angle that must be written, even in the cases where the call returns false.
    float angle;
    bool result;
};

class WorldMgrBuildCompass : public WorldMgrBuild, public ::testing::WithParamInterface<worldmgr_build_test_CompassCase> {};

TEST_P(WorldMgrBuildCompass, NorthComesFromTheFirstCompassEntity) {
    WriteWorld("w.bsp", GetParam().entities);
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    // Starts at a value that no case expects, so a call that returns without writing the angle is
    // noticed, also where the expected angle is 0.
    float angle = -1.0f;
    EXPECT_EQ(world->GetCompassNorth(&angle), GetParam().result);
    EXPECT_FLOAT_EQ(angle, GetParam().angle);
}

// The return value follows the entity's result field: 1 gives true, 0 gives false, and the angle
// is handed over either way, negative ones unchanged. With no usable compass the answer is angle 0
// and true.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldMgrBuildCompass,
    ::testing::Values(
        worldmgr_build_test_CompassCase{"NoCompass", {}, 0.0f, true},
        worldmgr_build_test_CompassCase{"ResultSet", {worldmgr_build_test_CompassType, worldmgr_build_test_Compass("-12.25", "1")}, -12.25f,
                                        true},
        worldmgr_build_test_CompassCase{"ResultClear", {worldmgr_build_test_CompassType, worldmgr_build_test_Compass("200", "0")}, 200.0f,
                                        false},
        worldmgr_build_test_CompassCase{
            "FirstOfTwo",
            {worldmgr_build_test_CompassType, worldmgr_build_test_Compass("45", "1"), worldmgr_build_test_Compass("90", "0")},
            45.0f,
            true},
        // A compass whose type ends before the angle is no compass.
        worldmgr_build_test_CompassCase{
            "TooShortForAnAngle",
            {TypeDef("Compass", {{"origin", "point"}}), {{"classname", "Compass"}, {"origin", "1 2 3"}}},
            0.0f,
            true}),
    [](const ::testing::TestParamInfo<worldmgr_build_test_CompassCase>& info) { return info.param.name; });

TEST_F(WorldMgrBuild, ContentSoundOverridesAreIndexedByTheContentsSoundBits) {
    WriteWorld("w.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    // The kind sits in bits 22 to 25 and serves as an index into 16 entries. At the start each
    // entry holds its own number, so nothing is overridden.
    for (std::uint32_t kind = 0; kind < 16; ++kind) EXPECT_EQ(world->GetContentSoundOverride(kind << 22), kind);
    // Only four bits count: kind 21 reads entry 5; other bits are ignored.
    EXPECT_EQ(world->GetContentSoundOverride((21u << 22) | 0x3FFFFFu), 5);
    world->SetContentSoundOverride(7u << 22, 12);
    EXPECT_EQ(world->GetContentSoundOverride((7u << 22) | 1u), 12);
    // 23 & 15 is 7, so this reads the entry that was just set through kind 7.
    EXPECT_EQ(world->GetContentSoundOverride(23u << 22), 12);
}

TEST_F(WorldMgrBuild, FogAndAmbientSoundControlReachTheControllersOnEffectsWorldsOnly) {
    WriteWorld("w.bsp", {});
    BYTE flag = 1;
    {
        std::unique_ptr<WORLDMGR> world = Make("w.bsp");
        // With effects off there is no controller to take the message, so the same calls that
        // succeed below are refused here.
        EXPECT_FALSE(world->ControlFog(8, 1, &flag));
        EXPECT_FALSE(world->ControlAmbientSound(8, 1, &flag));
    }
    context.effectsOn = 1;
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    std::uint32_t wide = 1;
    EXPECT_TRUE(world->ControlFog(8, 1, &flag));
    // The same message with four bytes of data in place of one: the size must fit, or the message
    // is refused. In the last call it is the code, 77, that is not accepted.
    EXPECT_FALSE(world->ControlFog(8, 4, &wide));
    EXPECT_TRUE(world->ControlAmbientSound(8, 1, &flag));
    EXPECT_FALSE(world->ControlAmbientSound(77, 1, &flag));
}

TEST_F(WorldMgrBuild, EngineActorsGoThroughTheEngineWorld) {
    TestActorDef definition;
    // Made before the world and destroyed after the inner block, so the actor outlives the world
    // it is listed in.
    kvActor* actor = TestActor_Create(definition.Def());
    ASSERT_NE(actor, nullptr);
    WriteWorld("w.bsp", {});
    {
        std::unique_ptr<WORLDMGR> world = Make("w.bsp");
        kvWorld* engineWorld = world->GetEngineWorld();
        // The two flag values differ, so exchanging them on the way to the engine would show in
        // the checks below.
        ASSERT_TRUE(world->AddEngineActor(actor, 5, 9));
        ASSERT_EQ(engineWorld->NumActors, 1);
        EXPECT_EQ(engineWorld->Actors[0].Actor, actor);
        EXPECT_EQ(engineWorld->Actors[0].Flags, 5u);
        EXPECT_EQ(engineWorld->Actors[0].UserFlags, 9u);
        EXPECT_TRUE(world->RemoveEngineActor(actor));
        EXPECT_EQ(engineWorld->NumActors, 0);
        EXPECT_FALSE(world->RemoveEngineActor(actor));  // no longer there
    }
    kvActor_Destroy(&actor);
}

TEST_F(WorldMgrBuild, ASubWorldNeedsATerrainWorld) {
    WriteWorld("w.bsp", {});
    WriteWorld("inner.bsp", {});
    std::unique_ptr<WORLDMGR> world = Make("w.bsp");
    const float position[3] = {0, 0, 0};
    // Can live on the stack only because AddSubWorld is expected to refuse it. An accepted
    // sub-world is deleted by the manager, as the terrain test shows. It is declared after world
    // and so is destroyed before it.
    AWORLD attached(&context, world.get(), "inner.bsp", position, nullptr);
    EXPECT_FALSE(world->AddSubWorld(&attached));  // the caller keeps it
    // A refused sub-world must not have been linked into a list, or the caller's object would stay
    // reachable after it was gone.
    EXPECT_FALSE(attached.HasNext());
    EXPECT_FALSE(world->AddSubWorld(nullptr));
}

// Records the progress at every Update.
class worldmgr_build_test_Loader : public WORLDLOADER {
public:
    using WORLDLOADER::WORLDLOADER;
    bool Update(void* args) override {
        // Reads the progress before the base class acts on the update, so the list holds the
        // values as the manager set them.
        seen.push_back(GetState());
        return WORLDLOADER::Update(args);
    }
    std::vector<std::int32_t> seen;
};

TEST_F(WorldMgrBuild, TheLoadingScreenIsToldEachStage) {
    WriteWorld("w.bsp", {});
    worldmgr_build_test_Loader loader(&context);
    WORLDMGR world(&context, "w.bsp", &loader);
    // Four updates with rising progress. The list also fixes their number, so an extra or a
    // missing update fails as well.
    EXPECT_EQ(loader.seen, (std::vector<std::int32_t>{55, 60, 65, 70}));
}

// --- terrain ---------------------------------------------------------------------------------------

TEST_F(WorldMgrBuild, TerrainOpensTheZoneNamedAfterTheWorld) {
    WriteWorld("zone.bsp", {});
    // The zone shares the world's name, "zone", with .tfl as its ending, which is where
    // InitTerrain looks. The second archive is used only for the reopening below.
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    terrainfiles::WriteZoneArchive(logs / "other.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    std::unique_ptr<WORLDMGR> world = Make("zone.bsp");
    EXPECT_FALSE(world->HasTerrain());
    EXPECT_TRUE(world->ReopenTerrainFiles("missing.tfl", 1));  // nothing to reopen without terrain

    // Terrain is a separate step after construction: a world loaded from a file has none until
    // this call.
    ASSERT_TRUE(world->InitTerrain());
    EXPECT_TRUE(world->HasTerrain());
    kvTerrain* terrain = world->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->Width, 64);
    EXPECT_NE(terrain->QuadTree, nullptr);
    EXPECT_NE(terrain->Directory, nullptr);
    EXPECT_FALSE(world->InitTerrain());  // once only

    float north = 0.0f;
    EXPECT_TRUE(world->GetCompassNorth(&north));
    // This world has no compass entity either, yet with terrain the answer is 90, where a world
    // without terrain gives 0.
    EXPECT_FLOAT_EQ(north, 90.0f);

    world->ReleaseTerrainFiles();
    // Releasing closes the files but keeps the terrain itself, so the pointer fetched earlier
    // stays usable.
    EXPECT_EQ(terrain->Directory, nullptr);
    EXPECT_TRUE(world->ReopenTerrainFiles("other.tfl", VFileOpen::ReadOnly));
    EXPECT_NE(terrain->Directory, nullptr);
    EXPECT_FALSE(world->ReopenTerrainFiles("missing.tfl", VFileOpen::ReadOnly));
    // The open archive is given up before the new one is tried. A failed reopen therefore leaves
    // the terrain without files and does not fall back to other.tfl.
    EXPECT_EQ(terrain->Directory, nullptr);
}

TEST_F(WorldMgrBuild, SubWorldsAreSetIntoTheTerrainFollowItsLightAndGoWithIt) {
    WriteWorld("zone.bsp", {});
    WriteWorld("inner.bsp", {});
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    std::unique_ptr<WORLDMGR> world = Make("zone.bsp");
    // Must come before AddSubWorld, which refuses a sub-world while there is no terrain to set it
    // into.
    ASSERT_TRUE(world->InitTerrain());
    const float position[3] = {100, 0, -200};
    // Allocated with new because the manager owns it once AddSubWorld returns true; the test must
    // not delete it.
    auto* attached = new AWORLD(&context, world.get(), "inner.bsp", position, nullptr);
    ASSERT_NE(attached->GetEngineWorld(), nullptr);
    ASSERT_TRUE(world->AddSubWorld(attached));
    // Command 9 placed it: the terrain now answers for its box.
    const kvVector3 inside{100, 0, -200};
    kvTerrain_WorldContent* placed = kvTerrain_FindWorldContentAt(world->GetTerrain(), &inside);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->World, attached->GetEngineWorld());
    // The terrain refers to the sub-world's own description bytes and not to a copy, so that
    // buffer must neither move nor go while the sub-world is placed.
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(attached->GetDescription().data()));

    // One call reaches both the sub-world's lights and the manager's own, so that the two stay in
    // step.
    world->SetLightStyle(3, 'c');
    ASSERT_NE(attached->GetEngineWorld()->Lights, nullptr);
    EXPECT_STREQ(attached->GetEngineWorld()->Lights->StylePattern[3], "c");
    EXPECT_STREQ(world->GetEngineWorld()->Lights->StylePattern[3], "c");
    // The manager deletes its sub-worlds (valgrind and the sanitizers see any leak).
    world.reset();
    EXPECT_EQ(context.worldManager, nullptr);
}

TEST_F(WorldMgrBuild, AMissingZoneFileThrowsWithTheWorldName) {
    WriteWorld("zone.bsp", {});
    // Construction succeeds without the zone file; its absence comes to light only when the
    // terrain is asked for.
    std::unique_ptr<WORLDMGR> world = Make("zone.bsp");
    try {
        world->InitTerrain();
        // Reached only if InitTerrain returns. The failure must be an exception that names the
        // file, not a false result.
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "WORLDMGR : Terrain zone.tfl open failed");
    }
    // The terrain made before the failure goes with the world.
    EXPECT_TRUE(world->HasTerrain());
    world.reset();
    EXPECT_EQ(context.worldManager, nullptr);
}

TEST_F(WorldMgrBuild, ABrokenZoneArchiveThrowsToo) {
    WriteWorld("zone.bsp", {});
    // The file can be found this time, but its content is no archive. Here only the kind of
    // exception is checked, not its text.
    testfiles::WriteFile(logs / "zone.tfl", "not an archive");
    std::unique_ptr<WORLDMGR> world = Make("zone.bsp");
    EXPECT_THROW(world->InitTerrain(), EXCEPTION);
}

}  // namespace
