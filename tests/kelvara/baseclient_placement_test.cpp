// The base client's placement of the player in a new world (on the installed sample world
// and its real engine), the zone text on arrival, and the loading overlays of the render
// step read back from the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/direct3ddevice.h"
#include "gamebase/objectfactories.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "platform/crt/crt.h"
#include "platform/d3d9/d3d9.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/sessionmanager.h"
#include "worldactor/player/ctrlactor.h"
#include "iface/baseiface.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

using testclient::TESTCLIENT;
using testsupport::Rgb;

struct Vec {
    float x, y, z;
};

// The sample's zone texts (group 6).
constexpr const char* kSafe = "Safe zone";
constexpr const char* kRestricted = "Restricted zone";
constexpr const char* kCombat = "Combat zone";
constexpr const char* kWasteland = "Wasteland";
constexpr const char* kUnderground = "Underground";
constexpr const char* kOutpost = "Outpost";
constexpr const char* kVirtual = "Virtual space";
constexpr const char* kUnknown = "Unknown zone";

// The definitions the zone kind reads, written over the installation's.
struct ZoneTables {
    std::optional<float> setting29;        // none: no row 29
    std::vector<std::int32_t> outposts;    // Outposts rows
    std::vector<std::pair<std::int32_t, std::int32_t>> worlds;  // WorldInfo rows: id, type
};

void WriteZoneTables(const std::filesystem::path& install, const ZoneTables& tables) {
    std::string settings = "EntryId,Enabled,Name,Value\n";
    if (tables.setting29) settings += "29,1,ZoneFlags," + std::to_string(*tables.setting29) + "\n";
    testfiles::WriteFile(install / "definitions/GameplaySettings.csv", settings);
    std::string outposts = "EntryId,Enabled,Name,DefaultFaction,TurnOver,Reward,SecurityCount,Type\n";
    for (std::int32_t id : tables.outposts) outposts += std::to_string(id) + ",1,Post,0,0,0,0,0\n";
    testfiles::WriteFile(install / "definitions/Outposts.csv", outposts);
    std::string worlds = "EntryId,Enabled,Name,DatPathOverride,MusicSet,SkyActorIndex,SkyActorSection,"
                         "SkyStartRotation,Flags,Type\n";
    for (const auto& [id, type] : tables.worlds)
        worlds += std::to_string(id) + ",1,world" + std::to_string(id) + ",,0,0,0,\"0,0,0\",0," + std::to_string(type) +
                  "\n";
    testfiles::WriteFile(install / "definitions/WorldInfo.csv", worlds);
}

// ---------------------------------------------------------------------------------------
// Zone kinds and texts: the installed sample's texts and definitions, no engine.

// A controller that keeps the HUD text records the client sends it, as they came.
class baseclient_placement_test_Player : public BASECTRLPLAYER {
public:
    explicit baseclient_placement_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {}
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id != WAMSG_HUDTEXT) return BASECTRLPLAYER::Receive(id, size, data);
        if (size != static_cast<std::int32_t>(sizeof(HUDTEXTRECORD)) || !data) return false;
        HUDTEXTRECORD record;
        std::memcpy(&record, data, sizeof record);
        EXPECT_EQ(record.size, 0) << "a zero-terminated text";
        texts.push_back(record.text ? record.text : "");
        lastKind = record.kind;
        return true;
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        return Receive(code, size, data) ? 1 : 0;
    }
    std::int32_t GetHudTextCount() const { return static_cast<std::int32_t>(texts.size()); }
    std::string GetLastHudText() const { return texts.empty() ? std::string() : texts.back(); }
    std::int32_t GetLastHudKind() const { return lastKind; }

private:
    std::vector<std::string> texts;
    std::int32_t lastKind = 0;
};

// The lines the controller's HUD was given to show.
std::vector<std::string> baseclient_placement_test_HudTexts(const BASECTRLPLAYER* player) {
    return player ? testsupport::HudGameLines(player->GetHud()) : std::vector<std::string>{};
}
std::int32_t baseclient_placement_test_HudTextCount(const BASECTRLPLAYER* player) {
    return static_cast<std::int32_t>(baseclient_placement_test_HudTexts(player).size());
}
std::string baseclient_placement_test_LastHudText(const BASECTRLPLAYER* player) {
    const std::vector<std::string> texts = baseclient_placement_test_HudTexts(player);
    return texts.empty() ? std::string() : texts.back();
}

class BaseClientZoneTest : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        oldBase_ = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(Install().string()));
        working_.emplace(Install());
        english.SetLastInChain();
        context.texts = &texts;
        context.englishTexts = &english;
        context.console = &console;
        ASSERT_TRUE(texts.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        ASSERT_TRUE(english.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        client = std::make_unique<TESTCLIENT>(&context);
        player = std::make_unique<baseclient_placement_test_Player>(client->GetContext());
        client->SetPlayer(player.get());
    }
    void TearDown() override {
        player.reset();
        client.reset();
        Def::DestroyDatabase();
        working_.reset();
        SetBaseFolder(oldBase_.string());
    }
    static std::filesystem::path Install() { return installation->path() / "install"; }

    void Tables(const ZoneTables& tables) {
        WriteZoneTables(Install(), tables);
        ASSERT_NO_THROW(Def::CreateDatabase());
    }
    void World(std::int32_t id, std::uint32_t flags, std::int32_t firstValue = 0) {
        client->currentWorldId = id;
        client->context.worldFlags = flags;
        client->context.renderMode = firstValue;
    }

    testfiles::LogFolder logs_;
    std::filesystem::path oldBase_;
    std::optional<testfiles::WorkingFolder> working_;
    HOSTCONTEXT context{};
    testfiles::RecordingConsole console;
    TEXTRSCMGR texts{&context};
    TEXTRSCMGR english{&context};
    std::unique_ptr<TESTCLIENT> client;
    std::unique_ptr<baseclient_placement_test_Player> player;
};

TEST_F(BaseClientZoneTest, OutpostIdsOfWorlds) {
    struct Case {
        std::int32_t world, outpost;
    };
    const Case ranges[] = {{2000, 2000}, {2001, 2001}, {3000, 3000}, {3999, 3999}, {4000, 4000}, {4001, 2001},
                           {4006, 2006}, {5999, 3999}, {6000, 6000}, {0, 0},       {-1, -1},     {17, 17},
                           {55, 55},     {100, 100}};
    for (const Case& c : ranges) EXPECT_EQ(BASECLIENT::OutpostIdOfWorld(c.world), c.outpost) << c.world;
    // The world table, each world to its 4000-range id minus 2000.
    const Case table[] = {{27, 4006}, {23, 4028}, {28, 4031}, {26, 4047}, {22, 4049}, {19, 4052}, {24, 4066},
                          {25, 4067}, {21, 4069}, {18, 4071}, {20, 4073}, {45, 4090}, {31, 4105}, {44, 4111},
                          {48, 4112}, {37, 4128}, {43, 4132}, {32, 4143}, {36, 4147}, {38, 4149}, {42, 4151},
                          {47, 4153}, {49, 4155}, {50, 4156}, {29, 4164}, {30, 4165}, {39, 4167}, {41, 4168},
                          {40, 4171}, {46, 4175}, {53, 4189}, {52, 4194}, {34, 4204}, {35, 4205}, {33, 4207},
                          {51, 4212}, {54, 4056}};
    static_assert(std::size(table) == 37);
    for (const Case& c : table) EXPECT_EQ(BASECLIENT::OutpostIdOfWorld(c.world), c.outpost - 2000) << c.world;
}

TEST_F(BaseClientZoneTest, KindAndTextOfTheWorld) {
    struct Case {
        const char* name;
        ZoneTables tables;
        std::int32_t world;
        std::uint32_t flags;
        std::int32_t firstValue;
        std::int32_t kind;
        const char* text;
    };
    const ZoneTables combat{1.0f, {}, {{1, 2}}};
    const Case cases[] = {
        {"first world value 1 before the zone bit", combat, 1, 0x10, 1, 6, kVirtual},
        {"first world value 1 without a row", {1.0f, {}, {}}, 9, 0, 1, 6, kVirtual},
        {"first world value 2 is not special", combat, 1, 0, 2, 2, kCombat},
        {"zone bit with setting 29 at 1", combat, 1, 0x10, 0, 0, kSafe},
        {"zone bit without setting 29", {std::nullopt, {}, {{1, 2}}}, 1, 0x10, 0, 0, kSafe},
        {"zone bit with setting 29 at 0", {0.0f, {}, {{1, 2}}}, 1, 0x10, 0, 2, kCombat},
        {"zone bit with setting 29 at 2", {2.0f, {}, {{1, 3}}}, 1, 0x10, 0, 3, kWasteland},
        {"no zone bit", combat, 1, 0, 0, 2, kCombat},
        {"outpost in its own range", {1.0f, {2500}, {{2500, 2}}}, 2500, 0, 0, 5, kOutpost},
        {"outpost from the 4000 range", {1.0f, {2006}, {{4006, 2}}}, 4006, 0, 0, 5, kOutpost},
        {"outpost through the world table", {1.0f, {2006}, {{27, 2}}}, 27, 0, 0, 5, kOutpost},
        {"last entry of the world table", {1.0f, {2056}, {{54, 2}}}, 54, 0, 0, 5, kOutpost},
        {"a world id outside the table stands as is", {1.0f, {55}, {}}, 55, 0, 0, 5, kOutpost},
        {"a mapped world is not its own outpost", {1.0f, {27}, {{27, 1}}}, 27, 0, 0, 1, kRestricted},
        {"type 3", {1.0f, {}, {{1, 3}}}, 1, 0, 0, 3, kWasteland},
        {"type 4", {1.0f, {}, {{1, 4}}}, 1, 0, 0, 4, kUnderground},
        {"type 6", {1.0f, {}, {{1, 6}}}, 1, 0, 0, 6, kVirtual},
        {"type 7 has no text of its own", {1.0f, {}, {{1, 7}}}, 1, 0, 0, 7, kUnknown},
        {"type 0", {1.0f, {}, {{1, 0}}}, 1, 0, 0, -1, kUnknown},
        {"negative type", {1.0f, {}, {{1, -3}}}, 1, 0, 0, -1, kUnknown},
        {"no WorldInfo row", {1.0f, {}, {{2, 3}}}, 1, 0, 0, -1, kUnknown},
        {"bit 0x400 picks the outpost text", {1.0f, {}, {{1, 3}}}, 1, 0x400, 0, 3, kOutpost},
        {"bit 0x400 with the zone bit", combat, 1, 0x410, 0, 0, kOutpost},
        {"bit 0x400 without a kind", {1.0f, {}, {}}, 1, 0x400, 0, -1, kOutpost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables(c.tables);
        World(c.world, c.flags, c.firstValue);
        EXPECT_EQ(client->ZoneKind(), c.kind);
        const std::int32_t before = player->GetHudTextCount();
        client->ShowZoneText(true);
        EXPECT_EQ(player->GetHudTextCount(), before + 1);
        EXPECT_EQ(player->GetLastHudText(), c.text);
        EXPECT_EQ(player->GetLastHudKind(), HUDTEXT_ZONE);
        EXPECT_EQ(client->GetLastZoneKind(), c.kind);
        Def::DestroyDatabase();
    }
}

TEST_F(BaseClientZoneTest, AnUnchangedKindIsShownOnlyWhenForced) {
    Tables({1.0f, {}, {{1, 3}, {2, 4}}});
    // The remembered kind starts at -1: a world without a kind says nothing unforced.
    World(9, 0);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 0);
    World(1, 0);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 1);
    EXPECT_EQ(player->GetLastHudText(), kWasteland);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 1);
    client->ShowZoneText(true);
    EXPECT_EQ(player->GetHudTextCount(), 2);
    // Another world of the same kind says nothing; another kind does.
    Tables({1.0f, {}, {{1, 3}, {2, 3}, {3, 4}}});
    World(2, 0);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 2);
    World(3, 0);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 3);
    EXPECT_EQ(player->GetLastHudText(), kUnderground);
    EXPECT_EQ(client->GetLastZoneKind(), 4);
    // The special text does not change the kind, so it is not shown unforced.
    World(3, 0x400);
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 3);
}

TEST_F(BaseClientZoneTest, WithoutAControlledActorTheKindIsStillRemembered) {
    Tables({1.0f, {}, {{1, 3}}});
    client->SetPlayer(nullptr);
    World(1, 0);
    client->ShowZoneText(false);
    EXPECT_EQ(client->GetLastZoneKind(), 3);
    client->SetPlayer(player.get());
    client->ShowZoneText(false);
    EXPECT_EQ(player->GetHudTextCount(), 0);
}

// ---------------------------------------------------------------------------------------
// The sample world on the real engine (headless), with the stand-in player in it.

// A session that is open and keeps what is sent to a station instead of sending it.
class RecordingSession : public testsupport::SessionManager {
public:
    struct Sent {
        BYTE station;
        std::vector<BYTE> bytes;
        std::uint16_t flags;
    };
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE, std::uint16_t flags) override {
        sent.push_back({station, std::vector<BYTE>(message->data, message->data + message->length), flags});
        return true;
    }
    std::vector<Sent> sent;
};

class BaseClientSampleTest : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;

    BaseClientSampleTest() : SampleManagerTest("Kelvara Base Client Test", Width, Height, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        // World 2 leads through the hacknet, world 3 is an underground world (kind 4).
        testfiles::WriteFile(Install() / "definitions/WorldInfo.csv",
                             "EntryId,Enabled,Name,DatPathOverride,MusicSet,SkyActorIndex,SkyActorSection,"
                             "SkyStartRotation,Flags,Type\n"
                             "1,1,test,,0,0,0,\"0,0,0\",0,0\n"
                             "2,1,the_hacknet_gate,,0,0,0,\"0,0,0\",0,3\n"
                             "3,1,cellar,,0,0,0,\"0,0,0\",0,4\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();  // as the host does once the screen size is known
        client = std::make_unique<TESTCLIENT>(&context_);
        try {
            client->LoadWorld("worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        MakePlayer();
    }
    void TearDown() override {
        client.reset();
        content.Unload(context_);
        context_.console = nullptr;
        SampleManagerTest::TearDown();
    }

    void MakePlayer(std::uint32_t kind = 20) {
        BASEWORLDACTOR* actor = client->MakePlayer(1, kind);
        ASSERT_NE(actor, nullptr);
        player = dynamic_cast<BASECTRLPLAYER*>(actor);
        ASSERT_NE(player, nullptr);
    }

    // --- placement
    Vec Position() {
        float p[3] = {NAN, NAN, NAN};
        EXPECT_TRUE(client->GetPlayerInterface()->Receive(CtrlMessage::GetPosition, sizeof p, p));
        return {p[0], p[1], p[2]};
    }
    void PutPlayer(Vec at) {
        float p[3] = {at.x, at.y, at.z};
        ASSERT_TRUE(client->GetPlayerInterface()->Receive(CtrlMessage::MoveTo, sizeof p, p));
    }
    void Request(BYTE kind, std::uint32_t value, std::int32_t entity, bool reset, Vec position, Vec angles) {
        CLIENTWORLDCHANGE& change = client->change;
        change.kind = kind;
        change.value = value;
        change.targetEntity = entity;
        change.resetPosition = reset;
        change.position[0] = position.x, change.position[1] = position.y, change.position[2] = position.z;
        change.angles[0] = angles.x, change.angles[1] = angles.y, change.angles[2] = angles.z;
    }
    static void ExpectAt(Vec got, Vec want, float tolerance = 0.05f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    // --- pixels of the last presented frame
    std::vector<Rgb> Frame() {
        std::vector<std::uint32_t> raw;
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<Rgb> out;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, raw)) {
            ADD_FAILURE() << "no read-back";
            return out;
        }
        for (std::uint32_t p : raw) out.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        return out;
    }
    static Rgb At(const std::vector<Rgb>& frame, int x, int y) {
        return frame.empty() ? Rgb{-1, -1, -1} : frame[static_cast<std::size_t>(y * Width + x)];
    }
    static bool Near(const Rgb& a, const Rgb& b, int tolerance = 12) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    static bool Black(const Rgb& c) { return c.r == 0 && c.g == 0 && c.b == 0; }
    // One render step at the next clock value.
    std::vector<Rgb> Render() {
        client->RenderFrame(now += 16);
        return Frame();
    }

    static constexpr CREATORMAKER kMakers[] = {MakeWorldActorCreator};  // the stand-in player
    testsupport::ScopedRegistry registry{kMakers};
    testsupport::FakeClock clock;
    std::uint32_t now = 100000;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    std::unique_ptr<TESTCLIENT> client;
    BASECTRLPLAYER* player = nullptr;  // the world's
};

TEST_F(BaseClientSampleTest, OfflinePlacements) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        BYTE kind;
        std::uint32_t value;
        std::int32_t entity;
        bool reset;
        Vec position, angles;  // requested
        Lines lines;
        Vec at;
        float pitch, yaw;
    };
    // The player stands here before each placement; kind 3 with value 1 takes it as the base.
    const Vec before{20, 0, 40};
    const Vec request{160, 20, 160};
    const Case cases[] = {
        {"change point 7: its origin and yaw",
         0, 0, 7, false, {0, 0, 0}, {5, 30, 0},
         {"Processing new PlayerPos", "new entity found", "New entity pos : 96 24 352", "New Pos : 96 24 352",
          "Fixed : 96 8 352"},
         {96, 8, 352}, 5, 120},
        // The point turns with the change point: forward (+z) becomes +x at yaw 90.
        {"change point 7: the requested point turned by its angles",
         0, 0, 7, false, {0, 0, 16}, {0, 0, 0},
         {"Processing new PlayerPos", "new entity found", "New entity pos : 96 24 352", "New Pos : 112 24 352",
          "Fixed : 112 8 352"},
         {112, 8, 352}, 0, 90},
        {"reset position wins over the change point",
         0, 0, 7, true, request, {0, 45, 0},
         {"Processing new PlayerPos", "Pos reset", "Pos reset: 160 20 160", "New Pos : 160 20 160",
          "Fixed : 160 8 160"},
         {160, 8, 160}, 0, 45},
        {"kind 1", 1, 5, -1, false, request, {0, 10, 0},
         {"Processing new PlayerPos", "New Pos : 160 20 160", "Fixed : 160 8 160"}, {160, 8, 160}, 0, 10},
        {"kind 2", 2, 5, -1, false, request, {0, 0, 0},
         {"Processing new PlayerPos", "New Pos : 160 20 160", "Fixed : 160 8 160"}, {160, 8, 160}, 0, 0},
        {"kind 3: the actor of the change value is the base", 3, 1, -1, false, request, {0, 0, 0},
         {"Processing new PlayerPos", "New Pos : 180 20 200", "Fixed : 180 8 200"}, {180, 8, 200}, 0, 0},
        {"kind 3 without that actor", 3, 99, -1, false, request, {0, 0, 0},
         {"Processing new PlayerPos", "New Pos : 160 20 160", "Fixed : 160 8 160"}, {160, 8, 160}, 0, 0},
        {"kind 4", 4, 5, -1, false, request, {0, 0, 0},
         {"Processing new PlayerPos", "New Pos : 160 20 160", "Fixed : 160 8 160"}, {160, 8, 160}, 0, 0},
        {"kind 5", 5, 5, 7, false, request, {0, 0, 0}, {"Processing new PlayerPos", "New World entity not found"},
         before, 0, 0},
        {"kind 255", 255, 5, 7, false, request, {0, 0, 0}, {"Processing new PlayerPos", "New World entity not found"},
         before, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutPlayer(before);
        player->SetView(0, 0);
        client->lastZoneKind = 3;  // so that the unforced text shows too
        Request(c.kind, c.value, c.entity, c.reset, c.position, c.angles);
        testsupport::ClearPrinted(console);
        const std::int32_t hud = baseclient_placement_test_HudTextCount(player);
        EXPECT_TRUE(client->PlacePlayerInNewWorld());
        // The HUD console shows the zone text after the placement's own lines.
        std::vector<std::string> shown = c.lines;
        shown.push_back(kUnknown);
        EXPECT_EQ(testsupport::PrintedLines(console), shown);
        ExpectAt(Position(), c.at);
        EXPECT_NEAR(player->GetViewPitch(), c.pitch, 1e-3f);
        EXPECT_NEAR(player->GetViewYaw(), c.yaw, 1e-3f);
        // The sample world 1 has no zone kind, so only the text of kind -1 can show.
        EXPECT_EQ(baseclient_placement_test_HudTextCount(player), hud + 1);
        EXPECT_EQ(baseclient_placement_test_LastHudText(player), kUnknown);
        EXPECT_EQ(client->GetLastZoneKind(), -1);
    }
}

TEST_F(BaseClientSampleTest, AnUnchangedZoneIsNotShownAfterAFailedPlacement) {
    // Kind 5 shows the zone text unforced: the kind is still the -1 of the start.
    Request(5, 0, -1, false, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(client->PlacePlayerInNewWorld());
    EXPECT_EQ(baseclient_placement_test_HudTextCount(player), 0);
    // A successful one forces it.
    Request(0, 0, 7, false, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(client->PlacePlayerInNewWorld());
    EXPECT_EQ(baseclient_placement_test_HudTextCount(player), 1);
}

TEST_F(BaseClientSampleTest, AMissingChangePointPicksARandomStartDroppedToTheFloor) {
    // The two starts, dropped to the floor and raised 8 along its normal.
    const Vec starts[2] = {{128, 8, 128}, {128, 8, 400}};
    std::set<int> startsSeen;
    std::set<int> yaws;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        crt::srand(seed);
        PutPlayer({20, 0, 40});
        Request(0, 0, 42, false, {0, 0, 0}, {0, 0, 0});
        testsupport::ClearPrinted(console);
        EXPECT_TRUE(client->PlacePlayerInNewWorld());
        const Vec at = Position();
        int which = -1;
        for (int i = 0; i < 2; ++i)
            if (std::fabs(at.x - starts[i].x) < 0.05f && std::fabs(at.y - starts[i].y) < 0.05f &&
                std::fabs(at.z - starts[i].z) < 0.05f)
                which = i;
        ASSERT_NE(which, -1) << at.x << " " << at.y << " " << at.z;
        startsSeen.insert(which);
        const std::string z = which == 0 ? "128" : "400";
        EXPECT_EQ(testsupport::PrintedLines(console), (std::vector<std::string>{"Processing new PlayerPos",
                                                           "no worldchange entity found, using random startpos",
                                                           "New Pos : 128 0 " + z, "Fixed : 128 8 " + z, kUnknown}));
        const float yaw = player->GetViewYaw();
        EXPECT_EQ(yaw, std::floor(yaw));
        EXPECT_GE(yaw, 0.0f);
        EXPECT_LE(yaw, 359.0f);
        EXPECT_EQ(player->GetViewPitch(), 0.0f);
        yaws.insert(static_cast<int>(yaw));
    }
    EXPECT_EQ(startsSeen.size(), 2u);
    EXPECT_GT(yaws.size(), 12u);
}

TEST_F(BaseClientSampleTest, AWorldWithoutChangePointsOrStartsLeavesThePlayer) {
    try {
        client->LoadWorld(nullptr, 1);  // the engine's empty world
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    // No offline player can start here: the online one stands in, placed by hand.
    client->context.effectsOn = 1;
    MakePlayer(22);
    ASSERT_EQ(client->GetWorld()->GetStartPosCount(), 0);
    player->SetPosition(kvVector3{20, 30, 40});
    client->context.worldFlags = 0x10;  // a kind that differs from the start's, so the text shows
    Request(0, 0, 7, false, {0, 0, 0}, {0, 0, 0});
    testsupport::ClearPrinted(console);
    EXPECT_TRUE(client->PlacePlayerInNewWorld());
    EXPECT_EQ(testsupport::PrintedLines(console),
              (std::vector<std::string>{"Processing new PlayerPos", "no worldchange entity found, using random startpos",
                                        "New World entity not found", kSafe}));
    ExpectAt(Position(), {20, 30, 40});
    EXPECT_EQ(baseclient_placement_test_LastHudText(player), kSafe);
}

TEST_F(BaseClientSampleTest, InASessionTheServerIsAskedAndThePlayerWaitsAtTheFirstStart) {
    RecordingSession session;
    session.MarkOpen();
    client->context.sessionManager = &session;
    struct Case {
        BYTE kind;
        std::uint16_t request;
    };
    const Case cases[] = {{1, 9}, {2, 8}, {3, 11}, {4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        session.sent.clear();
        PutPlayer({20, 0, 40});
        const std::uint32_t value = 0x12345678u + c.kind;
        Request(c.kind, value, 7, false, {160, 20, 160}, {0, 0, 0});
        testsupport::ClearPrinted(console);
        EXPECT_TRUE(client->PlacePlayerInNewWorld());
        EXPECT_EQ(testsupport::PrintedLines(console), (std::vector<std::string>{"Processing new PlayerPos"}));
        // Start 0 (128, 24, 128) dropped to the floor; the server places the player later.
        ExpectAt(Position(), {128, 0, 128}, 0.15f);  // the box stops a little above the floor
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].station, 255);
        EXPECT_EQ(session.sent[0].flags, 6);
        const std::vector<BYTE> expected{24,
                                         static_cast<BYTE>(c.request & 0xFF),
                                         static_cast<BYTE>(c.request >> 8),
                                         static_cast<BYTE>(value),
                                         static_cast<BYTE>(value >> 8),
                                         static_cast<BYTE>(value >> 16),
                                         static_cast<BYTE>(value >> 24)};
        EXPECT_EQ(session.sent[0].bytes, expected);
        EXPECT_EQ(baseclient_placement_test_HudTextCount(player), 0);
    }
    client->context.sessionManager = nullptr;
}

TEST_F(BaseClientSampleTest, InASessionTheGroundIsLookedForOnlyAboveThePoint) {
    RecordingSession session;
    session.MarkOpen();
    client->context.sessionManager = &session;
    // Change point 7 stands 24 above the floor: the ray from 64 above it ends there.
    Request(0, 0, 7, false, {0, 0, 0}, {0, 0, 0});
    testsupport::ClearPrinted(console);
    EXPECT_TRUE(client->PlacePlayerInNewWorld());
    EXPECT_EQ(testsupport::PrintedLines(console), (std::vector<std::string>{"Processing new PlayerPos", "new entity found",
                                                       "New entity pos : 96 24 352", "New Pos : 96 24 352", kUnknown}));
    ExpectAt(Position(), {96, 24, 352});
    EXPECT_NEAR(player->GetYaw(), 90.0f, 1e-3f);
    EXPECT_TRUE(session.sent.empty());
    client->context.sessionManager = nullptr;
}

// --- overlays

TEST_F(BaseClientSampleTest, WithoutCharacterInformationTheLoadingPictureHidesTheWorld) {
    // The player at the first start, looking at the door: the world as it shows.
    Request(0, 0, 42, false, {0, 0, 0}, {0, 0, 0});
    crt::srand(3);
    ASSERT_TRUE(client->PlacePlayerInNewWorld());
    Render();
    const std::vector<Rgb> world = Render();
    ASSERT_FALSE(world.empty());

    client->characterInfoReceived = false;
    // The picture is loaded in the first hidden frame, and the engine attaches a new
    // texture at the start of a frame: the first one may show the black fill alone.
    const std::vector<Rgb> filled = Render();
    const std::vector<Rgb> hidden = Render();
    ASSERT_FALSE(filled.empty());
    ASSERT_FALSE(hidden.empty());
    int neither = 0;
    for (std::size_t i = 0; i < filled.size(); ++i) neither += !Black(filled[i]) && !Near(filled[i], hidden[i], 2);
    EXPECT_EQ(neither, 0) << At(filled, Width / 2, Height / 2);
    // Picture 601 is wider than the screen: its black top band runs across the width, and
    // its bright title lies in its upper half.
    int worldLike = 0, bright = 0;
    for (int x = 0; x < Width; ++x) {
        EXPECT_TRUE(Black(At(hidden, x, 1))) << x << " " << At(hidden, x, 1);
        for (int y = 0; y < Height; y += 8) worldLike += x % 8 == 0 && Near(At(hidden, x, y), At(world, x, y), 2);
        for (int y = 0; y < Height / 2; ++y) bright += At(hidden, x, y).r > 150 && At(hidden, x, y).b > 150;
    }
    EXPECT_LT(worldLike, (Width / 8) * (Height / 8) / 4);
    EXPECT_GT(bright, 200);

    // With the information in, the world is back.
    client->characterInfoReceived = true;
    const std::vector<Rgb> again = Render();
    ASSERT_EQ(again.size(), world.size());
    int same = 0;
    for (std::size_t i = 0; i < again.size(); i += 97) same += Near(again[i], world[i], 2);
    EXPECT_GT(same, static_cast<int>(again.size() / 97) * 9 / 10);
}

// The driver keeps a 3D texture in a square one of its longer side: picture 601 (256 x 144)
// still spans the screen's height.
TEST_F(BaseClientSampleTest, TheLoadingPictureSpansTheScreenHeight) {
    client->characterInfoReceived = false;
    Render();
    const std::vector<Rgb> hidden = Render();
    ASSERT_FALSE(hidden.empty());
    // Picture 601 (256 x 144) runs from a black top to #18304a at its bottom, which is
    // the bottom of the screen; the display's colour settings brighten it, keeping its hue.
    for (int x = 0; x < Width; x += 8) {
        const Rgb c = At(hidden, x, Height - 2);
        EXPECT_TRUE(c.b >= 60 && c.b > c.g && c.g > c.r) << x << " " << c;
        EXPECT_TRUE(Black(At(hidden, x, 1))) << x << " " << At(hidden, x, 1);
    }
}

// A sheet's fill as the device shows it: each channel low (up to 100), middle (140-230) or
// high (from 240).
struct Tint {
    char r, g, b;
    bool Shows(const Rgb& c) const {
        const auto level = [](int v, char want) {
            return want == 'L' ? v <= 100 : want == 'M' ? v >= 140 && v <= 230 : v >= 240;
        };
        return level(c.r, r) && level(c.g, g) && level(c.b, b);
    }
};

TEST_F(BaseClientSampleTest, WithLoadingBarsTheWorldIsHiddenAndTheAnimationMovesDown) {
    // The world shows while it is not ready with the still overlay; the animation's sheet
    // (grey, kind 6) is loaded meanwhile.
    client->worldNotReady = true;
    client->change.targetWorld = 200000;
    Render();
    Render();
    // With the bars the world is hidden: above the animation, which moves down to 5/7 of
    // the height less 64, nothing but the faint bars (alpha 20) over black.
    client->change.overlayKind = 1;
    const std::vector<Rgb> hidden = Render();
    ASSERT_FALSE(hidden.empty());
    const Tint grey{'M', 'M', 'M'};
    int notBlack = 0, animation = 0;
    for (int x = 0; x < Width; ++x) {
        for (int y = 0; y < Height * 5 / 7 - 64; ++y) {
            const Rgb c = At(hidden, x, y);
            notBlack += c.r > 24 || c.g > 24 || c.b > 24;
        }
        animation += grey.Shows(At(hidden, x, Height * 5 / 7 - 64)) && grey.Shows(At(hidden, x, Height * 5 / 7 + 63));
    }
    EXPECT_EQ(notBlack, 0);
    EXPECT_EQ(animation, Width);
}

// Texture 600 (16 x 128) sits in a square 128 x 128 texture, with rows of that width.
TEST_F(BaseClientSampleTest, LoadingBarsScrollOverBlackWhileTheWorldIsNotReady) {
    client->worldNotReady = true;
    client->change.overlayKind = 1;
    client->change.targetWorld = 200000;  // the animation's grey, below the bars' band
    Render();  // loads texture 600 and the animation's sheet
    // The columns are made once a process from the random sequence and go on scrolling
    // from screen to screen, so which of them show depends on the tests before. The ones
    // above the animation are the high ones, about to wrap to the bottom: a column that
    // left the band in the next frame wrapped, and the others show 20 pixels higher.
    std::vector<std::vector<Rgb>> frames;
    for (int i = 0; i < 6; ++i) {
        frames.push_back(Render());
        ASSERT_FALSE(frames.back().empty());
    }
    const std::vector<Rgb>& first = frames.front();
    // Above the animation (which starts at 5/7 of the height less 64) only the bars show:
    // 160 columns two pixels wide in grey levels of texture 600, over black.
    const int band = Height * 5 / 7 - 64;
    const auto litIn = [&](const std::vector<Rgb>& frame, int x) {
        for (int y = 0; y < band; ++y)
            if (!Black(At(frame, x, y))) return true;
        return false;
    };
    int lit = 0, moved = 0, columnsSeen = 0, wrapped = 0;
    for (std::size_t step = 0; step + 1 < frames.size(); ++step) {
        const std::vector<Rgb>& before = frames[step];
        const std::vector<Rgb>& after = frames[step + 1];
        for (int column = 0; column < BASECLIENT::LoadingBarColumns; ++column) {
            const int x = column * Width / BASECLIENT::LoadingBarColumns;
            for (int y = 0; y < band; ++y) EXPECT_EQ(At(before, x, y), At(before, x + 1, y)) << x << "," << y;
            const bool any = litIn(before, x);
            if (step == 0) lit += any;
            if (!any) continue;
            if (!litIn(after, x)) {
                ++wrapped;
                continue;
            }
            ++columnsSeen;
            bool same = true;
            for (int y = 0; y + 20 < band; ++y) same = same && Near(At(after, x, y), At(before, x, y + 20), 1);
            moved += same;
        }
    }
    // At alpha 20 a bar is faint: only its bright lower part rises above black.
    EXPECT_GT(lit, 0);
    EXPECT_GT(columnsSeen, 0) << wrapped << " wrapped";
    EXPECT_GE(moved, columnsSeen * 1 / 2) << columnsSeen << " column steps seen, " << wrapped << " wrapped";
    // A column starts at least 20 down and wraps back there, so the top rows stay black.
    for (int x = 0; x < Width; ++x) EXPECT_TRUE(Black(At(first, x, 0))) << x;
}

TEST_F(BaseClientSampleTest, TheLoadingAnimationShowsWhileTheWorldIsNotReady) {
    struct Case {
        const char* name;
        bool characterInfo;
        bool worldNotReady;
        std::int32_t targetWorld;
        std::optional<Tint> tint;  // of sheet 610 + kind; none: no animation
    };
    // The sample's sheets: 610 #802020, 611 #208020, 614 #208080, 616 #606060, 617 #c0c0c0.
    const Tint red{'H', 'L', 'L'}, green{'L', 'H', 'L'}, cyan{'L', 'H', 'H'}, grey{'M', 'M', 'M'},
        silver{'H', 'H', 'H'};
    const Case cases[] = {
        {"world 1: its kind 0", false, true, 1, red},
        {"no row: kind 1", false, true, 77, green},
        {"a world id above 100000: kind 6", false, true, 100001, grey},
        {"a world id of 100000 has no row: kind 1", false, true, 100000, green},
        {"a hacknet world: kind 7", false, true, 2, silver},
        {"an underground world: its kind 4", false, true, 3, cyan},
        {"over the world: near the top", true, true, 77, green},
        {"world ready: none", false, false, 77, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->characterInfoReceived = c.characterInfo;
        client->worldNotReady = c.worldNotReady;
        client->change.overlayKind = 0;
        client->change.targetWorld = c.targetWorld;
        Render();  // the first use of a sheet is drawn from the next frame on
        const std::vector<Rgb> frame = Render();
        ASSERT_FALSE(frame.empty());
        // Over a black overlay the 512 x 128 frame sits at 5/7 of the height less 64,
        // else at a quarter of it less 64; x is 0 as the screen is narrower than 512.
        const int top = c.characterInfo ? Height / 4 - 64 : Height * 5 / 7 - 64;
        const int first = std::max(0, top), last = top + 127;
        // The same frame without the animation, to hold the rows around it against.
        client->worldNotReady = false;
        Render();
        const std::vector<Rgb> plain = Render();
        ASSERT_EQ(plain.size(), frame.size());
        const Tint shown = c.tint.value_or(green);
        int inside = 0, changedAround = 0;
        for (int x = 0; x < Width; ++x) {
            inside += shown.Shows(At(frame, x, first)) && shown.Shows(At(frame, x, (first + last) / 2)) &&
                      shown.Shows(At(frame, x, last));
            // The world's own pixels move from frame to frame; the picture's stay.
            const auto changed = [&](int y) {
                return c.characterInfo ? shown.Shows(At(frame, x, y)) : !Near(At(frame, x, y), At(plain, x, y), 2);
            };
            if (top > 0) changedAround += changed(top - 1);
            if (last + 1 < Height) changedAround += changed(last + 1);
        }
        EXPECT_EQ(inside, c.tint ? Width : 0);
        EXPECT_EQ(changedAround, 0);
    }
}

}  // namespace
