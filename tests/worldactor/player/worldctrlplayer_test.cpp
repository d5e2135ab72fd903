// The online player: what it is before the server names the character, the character
// information that places it and lets it move, its own messages, and its movement
// updates reaching a server's session over loopback while it walks.
#include "worldactor/player/worldctrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/sharedhudstate.h"
#include "tests/support/quitanswer.h"
#include "tests/support/buildpaths.h"
#include "tests/support/charactertables.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/movingtestworld.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordinghud.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/serverrecord.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseappmgr.h"

namespace {

constexpr std::uint32_t worldctrlplayer_test_Id = 0x00001405u;  // sends as player 5
constexpr float worldctrlplayer_test_Step = 0.0625f;  // exact in binary

// The controller whose HUD root a test may swap for one that keeps what it is sent, for
// the messages the HUD does not act on yet.
class worldctrlplayer_test_Player : public WORLDCTRLPLAYER {
public:
    worldctrlplayer_test_Player(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                                std::int32_t flag)
        : BASEPLAYER(context, NetworkClass), WORLDCTRLPLAYER(context, objectId, record, time, flag) {}
    testsupport::RecordingHud* HearHud() {
        hud.reset();
        auto heard = std::make_unique<testsupport::RecordingHud>(context, this);
        testsupport::RecordingHud* out = heard.get();
        hud = std::move(heard);
        return out;
    }
};

std::unique_ptr<worldctrlplayer_test_Player> worldctrlplayer_test_Make(HOSTCONTEXT* context) {
    const std::vector<std::byte> record(WORLDCTRLPLAYER::SpawnRecordSize);
    return std::make_unique<worldctrlplayer_test_Player>(context, worldctrlplayer_test_Id, record, 0.0f, 1);
}

CTRLACTOR& worldctrlplayer_test_Ctrl(WORLDCTRLPLAYER& player) {
    return *static_cast<CTRLACTOR*>(player.QueryInterface(WAINTERFACE_CTRLACTOR));
}

template <typename T>
void worldctrlplayer_test_Put(std::vector<BYTE>& out, std::size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// The 69-byte character information as the world client hands it on.
struct worldctrlplayer_test_Info {
    float position[3] = {0, 0.5f, -300};
    float pitch = 0, yaw = 0;
    std::uint16_t model = 3;
    std::uint32_t value = 0xA1B2C3D4u;
    std::int32_t group = 0;
    BYTE rank = 0;
    BYTE faction = 2;
    std::int32_t factionValue = 40;
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> out(WORLDCTRLPLAYER::CharacterRecordSize);
        for (int i = 0; i < 3; ++i) worldctrlplayer_test_Put(out, 4 + 4 * i, position[i]);
        worldctrlplayer_test_Put(out, 16, pitch);
        worldctrlplayer_test_Put(out, 20, yaw);
        worldctrlplayer_test_Put(out, 28, model);
        worldctrlplayer_test_Put(out, 39, value);
        worldctrlplayer_test_Put(out, 43, group);
        out[47] = rank;
        out[48] = faction;
        worldctrlplayer_test_Put(out, 50, factionValue);
        return out;
    }
};

// A host that records what it is sent and answers true.
class worldctrlplayer_test_Host : public BASEHOST {
public:
    worldctrlplayer_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t, void*) override {
        ids.push_back(id);
        return true;
    }
    std::vector<std::uint32_t> ids;
};

worldctrlplayer_test_Host& worldctrlplayer_test_TheHost() {
    static worldctrlplayer_test_Host* host = [] {
        auto* made = new worldctrlplayer_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The sample's faction rows and English texts, read from files in a folder of their own
// the way the client reads them: the definitions database and the text manager.
class worldctrlplayer_test_Content {
public:
    void Load(HOSTCONTEXT& context) {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        testfiles::WriteSampleCharacterTables(folder / "definitions");
        testfiles::WriteFile(folder / "definitions" / "Factions.csv",
                             testfiles::ReadFile(testfiles::SourceDir() + "/data/definitions/Factions.csv"));
        testfiles::WriteFile(folder / "Language" / "en" / "Text.ini",
                             testfiles::ReadFile(testfiles::SourceDir() + "/data/Language/en/Text.ini"));
        ASSERT_NO_THROW(Def::CreateDatabase());
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = texts.get();
        hooked = &context;
    }
    ~worldctrlplayer_test_Content() {
        if (hooked) hooked->texts = nullptr;
        Def::DestroyDatabase();
    }

    testfiles::TempFolder folder;
    testfiles::SavedFolders saved;
    std::unique_ptr<TEXTRSCMGR> texts;
    HOSTCONTEXT* hooked = nullptr;
};

// What the character system answers about the player's faction ranks: the faction, the
// standing values and the eight entries, each announced or not and of its rank.
struct worldctrlplayer_test_Ranks {
    struct Entry {
        std::int32_t announced = 0;
        std::int32_t rank = 0;
    };
    bool knowsFaction = true;
    std::int32_t faction = 2;
    bool knowsStandings = true;
    std::vector<std::int32_t> standings{30};
    std::uint32_t reportedCount = 0xFFFFFFFFu;  // else the count it reports
    Entry entries[8];

    void Install(TESTCHARSYSTEM& system) {
        system.SetAnswer(183, [this](std::int32_t size, void* data) {
            if (size != 16 || !data) return false;
            std::uint32_t selector = 0, entry = 0;
            std::memcpy(&selector, data, 4);
            std::memcpy(&entry, static_cast<BYTE*>(data) + 4, 4);
            if (selector == 23) {
                if (!knowsFaction) return false;
                std::memcpy(static_cast<BYTE*>(data) + 8, &faction, 4);
                return true;
            }
            if (entry >= 8) return false;
            if (selector == 6) {
                std::memcpy(static_cast<BYTE*>(data) + 8, &entries[entry].announced, 4);
                std::memcpy(static_cast<BYTE*>(data) + 12, &entries[entry].rank, 4);
                return true;
            }
            if (selector == 7) {
                entries[entry].announced = 1;
                return true;
            }
            return false;
        });
        system.SetAnswer(6, [this](std::int32_t size, void* data) {
            if (size != 4 || !data || !knowsStandings) return false;
            const std::uint32_t count =
                reportedCount != 0xFFFFFFFFu ? reportedCount : static_cast<std::uint32_t>(standings.size());
            std::memcpy(data, &count, 4);
            return true;
        });
        system.SetAnswer(5, [this](std::int32_t size, void* data) {
            if (size != 8 || !data) return false;
            std::uint32_t index = 0;
            std::memcpy(&index, data, 4);
            if (index >= standings.size()) return false;
            std::memcpy(static_cast<BYTE*>(data) + 4, &standings[index], 4);
            return true;
        });
    }
};

// The announcement as it leaves: [33][30][u32 70][u32 id][title\0][line\0].
std::vector<BYTE> worldctrlplayer_test_Announcement(std::uint32_t id, const std::string& title,
                                                    const std::string& line) {
    std::vector<BYTE> out{33, 30, 70, 0, 0, 0};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(id >> (8 * i)));
    out.insert(out.end(), title.begin(), title.end());
    out.push_back(0);
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(0);
    return out;
}

// The movement world's floor; the player's session is recorded.
class WorldCtrlPlayerTest : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        GetInputState() = INPUTSTATE{};
        world->context.sessionManager = &sender;
        world->context.worldManager = world->world.get();
        world->context.effectsOn = 1;
        player = worldctrlplayer_test_Make(&world->context);
    }
    void TearDown() override {
        player.reset();
        GetInputState() = INPUTSTATE{};
    }
    CTRLACTOR& Ctrl() { return worldctrlplayer_test_Ctrl(*player); }
    bool Info(const worldctrlplayer_test_Info& info) {
        std::vector<BYTE> bytes = info.Bytes();
        return Ctrl().Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(bytes.size()), bytes.data());
    }
    void Frame(bool forward = false) {
        if (forward) INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(now, worldctrlplayer_test_Step);
        now += worldctrlplayer_test_Step;
    }
    std::vector<BYTE> Blob(BYTE index) {
        const BYTE* data = nullptr;
        WORD size = 0;
        player->GetAppState()->GetBlob(index, &data, &size);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

    // The character-system record (168) that ends in the rank announcements.
    bool SystemRecord() {
        std::vector<BYTE> system{34, 2, 0, 9, 9};
        return Ctrl().Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data());
    }
    std::vector<testsupport::SentMessage> Announcements() const {
        std::vector<testsupport::SentMessage> found;
        for (const auto& sent : sender.sent)
            if (!sent.bytes.empty() && sent.bytes[0] == 33) found.push_back(sent);
        return found;
    }
    void InstallRanks() {
        ASSERT_NE(TestCharSystem(player->GetCharSystem()), nullptr);
        ranks.Install(*TestCharSystem(player->GetCharSystem()));
    }

    testsupport::RecordingSender sender;
    std::unique_ptr<worldctrlplayer_test_Player> player;
    worldctrlplayer_test_Ranks ranks;
    float now = 10.0f;
};

// Each rank goes out once the average standing reaches its threshold (1, 25, 50).
TEST_F(WorldCtrlPlayerTest, ARankIsAnnouncedOnceTheAverageStandingReachesItsThreshold) {
    worldctrlplayer_test_Content content;
    ASSERT_NO_FATAL_FAILURE(content.Load(world->context));
    ASSERT_NO_FATAL_FAILURE(InstallRanks());
    const std::vector<std::int32_t> nearly25{25, 25, 25, 25, 25, 25, 25, 25, 25, 24};  // 24.9
    struct Case {
        const char* name;
        std::vector<std::int32_t> standings;
        bool rank1, rank2, rank3;
    } cases[] = {
        {"average 0", {0}, false, false, false},
        {"average below 0", {-40, 20}, false, false, false},
        {"average 1", {1}, true, false, false},
        {"average 24.9", nearly25, true, false, false},
        {"average 25", {25}, true, true, false},
        {"average 25 from 10 and 40", {10, 40}, true, true, false},
        {"average 50", {40, 60}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sender.sent.clear();
        ranks = worldctrlplayer_test_Ranks{};
        ranks.standings = c.standings;
        // Entries 0..2 of ranks 1..3, 3 and 4 of ranks the table does not have.
        for (int r = 0; r < 3; ++r) ranks.entries[r].rank = r + 1;
        ranks.entries[3].rank = 0;
        ranks.entries[4].rank = 4;
        EXPECT_FALSE(SystemRecord()) << "it answers false";
        const bool expected[3] = {c.rank1, c.rank2, c.rank3};
        std::size_t count = 0;
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(ranks.entries[r].announced, expected[r] ? 1 : 0) << "rank " << r + 1;
            count += expected[r] ? 1 : 0;
        }
        EXPECT_EQ(ranks.entries[3].announced, 0);
        EXPECT_EQ(ranks.entries[4].announced, 0);
        const auto sent = Announcements();
        ASSERT_EQ(sent.size(), count);
        EXPECT_EQ(sent.size(), sender.sent.size()) << "nothing else goes out";
        for (const auto& one : sent) {
            EXPECT_EQ(one.bytes, worldctrlplayer_test_Announcement(worldctrlplayer_test_Id, "Free Traders",
                                                                   "A new name rises in the ranks of the Free Traders."));
            EXPECT_EQ(one.byte, 15);
            EXPECT_EQ(one.stations, std::vector<BYTE>{255});
        }
    }
}

TEST_F(WorldCtrlPlayerTest, EntriesAlreadyAnnouncedAreSkippedAndStayMarked) {
    worldctrlplayer_test_Content content;
    ASSERT_NO_FATAL_FAILURE(content.Load(world->context));
    ASSERT_NO_FATAL_FAILURE(InstallRanks());
    ranks.standings = {60};
    for (auto& entry : ranks.entries) entry.rank = 1;
    ranks.entries[1].announced = 1;
    ranks.entries[6].announced = 1;
    SystemRecord();
    EXPECT_EQ(Announcements().size(), 6u);
    for (const auto& entry : ranks.entries) EXPECT_EQ(entry.announced, 1);
    // The marks were made: the entries marked are the ones sent, not the two from before.
    const auto marks = TestCharSystem(player->GetCharSystem())->ReceivedWithId(183);
    std::vector<std::uint32_t> marked;
    for (const auto& m : marks) {
        ASSERT_EQ(m.size, 16);
        std::uint32_t selector = 0, entry = 0;
        std::memcpy(&selector, m.data.data(), 4);
        std::memcpy(&entry, m.data.data() + 4, 4);
        if (selector == 7) marked.push_back(entry);
    }
    EXPECT_EQ(marked, (std::vector<std::uint32_t>{0, 2, 3, 4, 5, 7}));

    // Everything is announced now: a second record sends nothing.
    sender.sent.clear();
    SystemRecord();
    EXPECT_TRUE(sender.sent.empty());
}

// Without a faction, a faction row, standing values or a well-formed count nothing goes
// out and nothing is marked; no standing values is no average, not a division by zero.
TEST_F(WorldCtrlPlayerTest, NothingIsAnnouncedWithoutAFactionRowOrStandingValues) {
    worldctrlplayer_test_Content content;
    ASSERT_NO_FATAL_FAILURE(content.Load(world->context));
    ASSERT_NO_FATAL_FAILURE(InstallRanks());
    struct Case {
        const char* name;
        void (*set)(worldctrlplayer_test_Ranks&);
        bool asksStandings;
    } cases[] = {
        {"faction unknown", [](worldctrlplayer_test_Ranks& r) { r.knowsFaction = false; }, false},
        {"faction without a row", [](worldctrlplayer_test_Ranks& r) { r.faction = 7; }, false},
        {"faction 0", [](worldctrlplayer_test_Ranks& r) { r.faction = 0; }, false},
        {"faction negative", [](worldctrlplayer_test_Ranks& r) { r.faction = -3; }, false},
        {"no standing values", [](worldctrlplayer_test_Ranks& r) { r.standings.clear(); }, true},
        {"standings unknown", [](worldctrlplayer_test_Ranks& r) { r.knowsStandings = false; }, true},
        {"more values than it can have", [](worldctrlplayer_test_Ranks& r) { r.reportedCount = 0x7FFFFFFFu; }, true},
        {"a value it does not answer", [](worldctrlplayer_test_Ranks& r) { r.reportedCount = 3; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sender.sent.clear();
        TestCharSystem(player->GetCharSystem())->ClearReceived();
        ranks = worldctrlplayer_test_Ranks{};
        ranks.standings = {60};
        for (auto& entry : ranks.entries) entry.rank = 1;
        c.set(ranks);
        EXPECT_FALSE(SystemRecord());
        EXPECT_TRUE(sender.sent.empty());
        for (const auto& entry : ranks.entries) EXPECT_EQ(entry.announced, 0);
        EXPECT_EQ(TestCharSystem(player->GetCharSystem())->ReceivedWithId(6).empty(), !c.asksStandings);
        // A count it cannot have is not walked.
        EXPECT_LE(TestCharSystem(player->GetCharSystem())->ReceivedWithId(5).size(), 3u);
    }
}

// Both texts of the faction must be there; the second alone or the first alone sends nothing.
TEST_F(WorldCtrlPlayerTest, AMissingTextSendsNothing) {
    worldctrlplayer_test_Content content;
    ASSERT_NO_FATAL_FAILURE(content.Load(world->context));
    ASSERT_NO_FATAL_FAILURE(InstallRanks());
    struct Case {
        bool title, line;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title ? "title" : "no title") + (c.line ? ", line" : ", no line"));
        TEXTRSCMGR texts(&world->context);
        texts.SetLastInChain();
        const char* title[] = {"Guard"};
        const char* line[] = {"Promoted."};
        if (c.title) texts.AddText(1, title, 3002, 8);
        if (c.line) texts.AddText(1, line, 3003, 8);
        world->context.texts = &texts;
        sender.sent.clear();
        ranks = worldctrlplayer_test_Ranks{};
        ranks.faction = 1;
        ranks.standings = {30};
        ranks.entries[0].rank = 1;
        SystemRecord();
        world->context.texts = content.texts.get();
        if (c.title && c.line) {
            ASSERT_EQ(Announcements().size(), 1u);
            EXPECT_EQ(Announcements()[0].bytes, worldctrlplayer_test_Announcement(worldctrlplayer_test_Id, "Guard", "Promoted."));
            EXPECT_EQ(ranks.entries[0].announced, 1);
        } else {
            EXPECT_TRUE(sender.sent.empty());
            EXPECT_EQ(ranks.entries[0].announced, 0) << "not marked when not sent";
        }
    }
}

// 201 with show set tells the server once: the second time entry 0 is marked.
TEST_F(WorldCtrlPlayerTest, TheFirstShowIsToldOnceAndAShowClearTellsNothing) {
    ASSERT_NO_FATAL_FAILURE(InstallRanks());
    testsupport::RecordingHud* heard = player->HearHud();
    BYTE show[2] = {1, 3};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof show, show));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 5, 0, 37, 30, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(sender.sent[0].byte, 80);
    EXPECT_EQ(ranks.entries[0].announced, 1);
    EXPECT_TRUE(TestCharSystem(player->GetCharSystem())->ReceivedWithId(164).empty());

    sender.sent.clear();
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof show, show));
    EXPECT_TRUE(sender.sent.empty()) << "the second show sends nothing";
    EXPECT_EQ(player->GetReadyValue(), 3);

    // A show clear goes to the character system only; one it cannot answer sends nothing.
    BYTE hide[2] = {0, 4};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof hide, hide));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(TestCharSystem(player->GetCharSystem())->ReceivedWithId(164).size(), 1u);
    TestCharSystem(player->GetCharSystem())->SetAnswer(183, nullptr);
    ranks.entries[0].announced = 0;
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof show, show));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(heard->HeardOf(CtrlMessage::CharacterReady).size(), 4u) << "the HUD hears every one";
}

TEST_F(WorldCtrlPlayerTest, BeforeTheCharacterInformationItStaysPutAtTheOrigin) {
    EXPECT_FALSE(player->IsInitialised());
    EXPECT_FALSE(player->IsMovementAllowed());
    EXPECT_TRUE(player->IsNetworked()) << "the context has a session manager";
    EXPECT_EQ(player->GetTypeMask() & 0x40C4, 0x40C4);
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 0.0f);
    EXPECT_NE(player->GetHud(), nullptr) << "the context shows effects";
    for (int i = 0; i < 20; ++i) Frame(true);
    EXPECT_EQ(player->GetControlBits() & BASECTRLPLAYER::InputMoving, 0) << "the movement keys are dropped";
    EXPECT_NEAR(player->GetPosition().X, 0.0f, 0.01f);
    EXPECT_NEAR(player->GetPosition().Z, 0.0f, 0.01f);

    HOSTCONTEXT bare{};
    const auto plain = worldctrlplayer_test_Make(&bare);
    EXPECT_EQ(plain->GetHud(), nullptr) << "no effects, no HUD";
    EXPECT_FALSE(plain->IsNetworked());
}

TEST_F(WorldCtrlPlayerTest, TheCharacterInformationPlacesTurnsAndFreesThePlayerAndTellsTheServer) {
    worldctrlplayer_test_Info info;
    info.position[0] = 64;
    info.pitch = 12;
    info.yaw = 200;
    info.group = 9;
    info.rank = 0x13;
    EXPECT_FALSE(Info(info)) << "it answers false";
    EXPECT_TRUE(player->IsInitialised());
    EXPECT_TRUE(player->IsMovementAllowed());
    EXPECT_FLOAT_EQ(player->GetPosition().X, 64.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, -300.0f);
    EXPECT_FLOAT_EQ(player->GetLastValidPosition().X, 64.0f);
    EXPECT_FLOAT_EQ(player->GetShadowPosition().X, 64.0f) << "the server sent this place";
    EXPECT_FLOAT_EQ(player->GetPitch(), 12.0f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 200.0f);
    EXPECT_FLOAT_EQ(player->GetViewYaw(), 200.0f);
    EXPECT_EQ(player->GetCharacterValue(), 0xA1B2C3D4u);
    // The group word: (group << 4) | (rank & 15).
    EXPECT_EQ(Blob(3), (std::vector<BYTE>{0x93, 0, 0, 0}));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{26, 5, 0}));
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{255});
    EXPECT_EQ(sender.sent[0].byte, 255);

    // Without a group the word is empty; a wrong size or a broken place changes nothing.
    info.group = 0;
    Info(info);
    EXPECT_TRUE(Blob(3).empty());
    std::vector<BYTE> shortRecord = info.Bytes();
    shortRecord.pop_back();
    sender.sent.clear();
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(shortRecord.size()),
                                shortRecord.data()));
    info.position[1] = std::nanf("");
    EXPECT_FALSE(Info(info));
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.5f);
    EXPECT_TRUE(sender.sent.empty());

    // Now the held key walks it along the floor.
    for (int i = 0; i < 20; ++i) Frame();
    const kvVector3 start = player->GetPosition();
    for (int i = 0; i < 20; ++i) Frame(true);
    const float walked = std::hypot(player->GetPosition().X - start.X, player->GetPosition().Z - start.Z);
    EXPECT_GT(walked, 20.0f);
}

TEST_F(WorldCtrlPlayerTest, ItsOwnMessagesAnswerAtTheirSizes) {
    worldctrlplayer_test_TheHost().ids.clear();
    world->context.host = &worldctrlplayer_test_TheHost();

    std::uint32_t number = 0;
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::PlayerNumber, sizeof number, &number));
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(worldctrlplayer_test_TheHost().ids.back(), 10104u);

    // 153 places and then makes sure the place is free: one unit up in the open.
    float at[3] = {0, 40, -300};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::MoveTo, sizeof at, at));
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 41.0f);
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::MoveTo, 8, at));

    float zoom[2] = {0.75f, 0};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::Zoom, sizeof zoom, zoom));
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), 0.75f);

    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::Synced, 0, nullptr));

    testsupport::RecordingHud* heard = player->HearHud();
    BYTE ready[2] = {0, 7};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof ready, ready));
    EXPECT_EQ(player->GetReadyValue(), 7);
    ASSERT_EQ(heard->HeardOf(CtrlMessage::CharacterReady).size(), 1u);
    EXPECT_EQ(heard->HeardOf(CtrlMessage::CharacterReady)[0].block, (std::vector<BYTE>{0, 7}));
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterReady, 1, ready));

    // The character-system record empties the published effects.
    const BYTE effect[6] = {1, 2, 3, 4, 5, 6};
    player->GetAppState()->SetBlob(2, effect, sizeof effect);
    std::vector<BYTE> system{34, 2, 0, 9, 9};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data()));
    EXPECT_TRUE(Blob(2).empty());

    BYTE change[8] = {};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::ChangeWeapon, 4, change));

    EXPECT_FALSE(player->IsDead());
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterDied, 0, nullptr));
    EXPECT_TRUE(player->IsDead());
    world->context.host = nullptr;
}

// The server's record bytes reach the character system as the record its buffer block
// points at, never as the block itself (whose pointer the server would then choose).
TEST_F(WorldCtrlPlayerTest, TheServersRecordIsHandedOnThroughABufferBlock) {
    TESTCHARSYSTEM* character = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(character, nullptr);
    character->ClearReceived();
    std::vector<BYTE> system{34, 2, 0};
    for (int i = 0; i < 40; ++i) system.push_back(static_cast<BYTE>(0xA0 + i));
    Ctrl().Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data());
    const auto loads = character->ReceivedWithId(110);
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_EQ(loads[0].size, 24);
    const BYTE* record = nullptr;
    std::uint16_t length = 0;
    std::memcpy(&record, loads[0].data.data() + 8, sizeof record);
    std::memcpy(&length, loads[0].data.data() + 16, sizeof length);
    EXPECT_EQ(record, system.data() + 3);
    EXPECT_EQ(length, 40);
}

// The character-system information as kvpeer's world server sends it is read whole by
// the record reader: the HUD's health then shows the record's health under the maximum
// the character's skills give (a record read from the wrong byte stops at its first
// chunk and leaves the health as it was).
TEST_F(WorldCtrlPlayerTest, TheServersRecordGivesTheHudItsHealth) {
    TESTCHARSYSTEM* character = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(character, nullptr);
    // The health pool is 1200 times the health factor.
    character->SetSkillFactor(1, 0.1f);
    character->SetSkillFactor(5, 0.1f);
    struct Case {
        std::uint16_t health, expected;
    };
    for (const Case c : {Case{120, 120}, Case{60, 60}, Case{200, 120}}) {
        SCOPED_TRACE(c.health);
        testsupport::ServerRecordValues values;
        values.charId = 101;
        values.health = c.health;
        values.maxHealth = 120;
        const std::vector<BYTE> record = testsupport::ServerCharacterRecord(values);
        std::vector<BYTE> message = testsupport::CharacterSystemMessage(record);
        Ctrl().Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(message.size()), message.data());
        Frame();
        // What the HUD's status block asks the controller: three status values, then the
        // health and its maximum.
        BYTE status[10] = {};
        ASSERT_TRUE(Ctrl().Receive(SharedHudState::MsgStatusValues, sizeof status, status));
        std::uint16_t health = 0, maximum = 0;
        std::memcpy(&health, status + 6, 2);
        std::memcpy(&maximum, status + 8, 2);
        EXPECT_EQ(health, c.expected);
        EXPECT_EQ(maximum, 120);
        EXPECT_EQ(character->charId, 101);
    }
}

// kvpeer's own character is read whole, chunk by chunk.
TEST_F(WorldCtrlPlayerTest, TheSampleServersRecordIsReadWhole) {
    const std::vector<BYTE> record = testsupport::SampleServerCharacterRecord();
    FULLCHARSYSTEM* character = player->GetCharSystem();
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->ReadCharacterRecord(record.data(), static_cast<std::int32_t>(record.size())),
              static_cast<std::int32_t>(record.size()));
    EXPECT_EQ(character->charId, 101);
    EXPECT_EQ(character->charClass, 1u);
}

// Offline the world is left on the frame of the key (a client counts down first).
TEST_F(WorldCtrlPlayerTest, EscapeTypedInTheWorldMakesTheHudAskToLeave) {
    world->context.isClient = 0;
    player.reset();
    player = worldctrlplayer_test_Make(&world->context);
    // The HUD leaves cursor mode over its first two frames; normal play takes the key.
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 0.8f));
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 0.9f));
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    player->OnInput();
    GetInputState().events.fill(0);
    // Offline the HUD asks the quit question first; its yes leaves the world.
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 0.95f)) << "the question waits for its answer";
    ASSERT_TRUE(testsupport::AnswerQuitQuestion(player->GetHud(), true));
    EXPECT_FALSE(Ctrl().PostFrame(0.0f, 1.0f));
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.1f));
}

// The player on the movement world's floor, its session joined to a server's on
// 127.0.0.1: what the server's screen hears while the player stands and walks.
TEST(WorldCtrlPlayerSession, AFullUpdateComesAfterASecondAndPartialOnesWhileItWalks) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(movingtestworld::Source()));
    world.context.worldManager = world.world.get();
    world.context.sessionManager = &sessions.client;
    world.context.isClient = 1;
    GetInputState() = INPUTSTATE{};
    const auto player = worldctrlplayer_test_Make(&world.context);
    // The world client gives the player the session's number.
    player->SetId(sessions.client.GetConnectionId());
    CTRLACTOR& ctrl = worldctrlplayer_test_Ctrl(*player);
    ctrl.AddToWorld();
    worldctrlplayer_test_Info info;
    std::vector<BYTE> record = info.Bytes();
    ctrl.Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(record.size()), record.data());

    // Standing from time 0: the first full update once a second has gone.
    float now = 0.0f;
    const auto frame = [&](bool forward) {
        if (forward) INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(now, worldctrlplayer_test_Step);
        now += worldctrlplayer_test_Step;
        sessions.client.FlushSend();
    };
    const auto movements = [&] {
        std::vector<std::vector<BYTE>> found;
        for (const auto& m : serverScreen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == 22) found.push_back(m.bytes);
        return found;
    };
    const auto settle = [&](std::size_t count) {
        return testsupport::PollUntil([&] { sessions.server.Poll(0); }, [&] { return movements().size() >= count; },
                                      3000);
    };
    // Standing, only the full update carries the place: it goes in the first frame past
    // the second (the flags alone may go once before it).
    float fullAt = -1.0f;
    while (now < 1.5f && fullAt < 0.0f) {
        frame(false);
        if (player->GetMovementUpdatesSent() > 0) fullAt = now;
    }
    EXPECT_GT(fullAt, 1.0f);
    EXPECT_LE(fullAt, 1.0f + 2 * worldctrlplayer_test_Step);
    const auto fullOne = [&] {
        for (const auto& m : movements())
            if (m.size() >= 4 && m[3] == 0x7F) return m;
        return std::vector<BYTE>();
    };
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); }, [&] { return !fullOne().empty(); }, 3000))
        << "the full update never came";
    const std::vector<BYTE> full = fullOne();
    ASSERT_EQ(full.size(), 29u);
    const std::uint16_t number = static_cast<std::uint16_t>(player->GetId() & 0x3FF);
    EXPECT_EQ(full[1] | full[2] << 8, number);
    float sentZ = 0;
    std::memcpy(&sentZ, full.data() + 12, sizeof sentZ);
    EXPECT_FLOAT_EQ(sentZ, player->GetPosition().Z);

    // Walking: position-bearing partial updates between the full ones.
    const std::size_t before = movements().size();
    for (int i = 0; i < 12; ++i) frame(true);
    ASSERT_TRUE(settle(before + 3));
    int partial = 0;
    float firstZ = 0, lastZ = 0;
    bool seen = false;
    const std::vector<std::vector<BYTE>> walk = movements();
    for (std::size_t i = before; i < walk.size(); ++i) {
        const std::vector<BYTE>& m = walk[i];
        ASSERT_GE(m.size(), 4u);
        if (m[3] == 0x7F) continue;
        ++partial;
        EXPECT_LT(m.size(), 29u);
        EXPECT_EQ(m[3] & 0x20, 0x20) << "the move-input word goes with it";
        if (m[3] & 0x07) {
            float z = 0;
            std::memcpy(&z, m.data() + 12, sizeof z);
            if (!seen) firstZ = z;
            lastZ = z;
            seen = true;
        }
    }
    EXPECT_GE(partial, 2);
    ASSERT_TRUE(seen) << "a partial update carried the position";
    EXPECT_GT(std::fabs(lastZ - firstZ), 5.0f) << "the place it sent moved";
    ctrl.RemoveFromWorld();
    sessions.Close();
    GetInputState() = INPUTSTATE{};
}

// The rank announcements and the first-show notice as a server on 127.0.0.1 receives them.
TEST(WorldCtrlPlayerSession, TheRankAnnouncementsAndTheFirstShowReachTheServerAsTheirBytes) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(movingtestworld::Source()));
    world.context.worldManager = world.world.get();
    world.context.sessionManager = &sessions.client;
    world.context.isClient = 1;
    worldctrlplayer_test_Content content;
    ASSERT_NO_FATAL_FAILURE(content.Load(world.context));
    const auto player = worldctrlplayer_test_Make(&world.context);
    player->SetId(sessions.client.GetConnectionId());
    CTRLACTOR& ctrl = worldctrlplayer_test_Ctrl(*player);
    ASSERT_NE(TestCharSystem(player->GetCharSystem()), nullptr);
    worldctrlplayer_test_Ranks ranks;
    ranks.faction = 4;
    ranks.standings = {20, 40, 15};  // 25
    ranks.entries[2].rank = 2;
    ranks.entries[5].rank = 1;
    ranks.entries[6].rank = 3;  // above the average
    ranks.entries[7] = {1, 1};  // announced before
    ranks.Install(*TestCharSystem(player->GetCharSystem()));

    const auto of = [&](BYTE type) {
        std::vector<std::vector<BYTE>> found;
        for (const auto& m : serverScreen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == type) found.push_back(m.bytes);
        return found;
    };
    const auto notices = [&] {
        std::vector<std::vector<BYTE>> found;
        for (const auto& m : of(21))
            if (m.size() >= 4 && m[3] == 37) found.push_back(m);
        return found;
    };
    // The first show twice, then the record: the session keeps their order, so once the
    // announcements are in, any second notice would be too.
    BYTE show[2] = {1, 0};
    EXPECT_TRUE(ctrl.Receive(CtrlMessage::CharacterReady, sizeof show, show));
    EXPECT_TRUE(ctrl.Receive(CtrlMessage::CharacterReady, sizeof show, show));
    std::vector<BYTE> system{34, 2, 0, 9, 9};
    EXPECT_FALSE(ctrl.Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data()));
    sessions.client.FlushSend();
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); }, [&] { return of(33).size() >= 2; }, 3000))
        << "the announcements never came";
    const std::vector<BYTE> expected = worldctrlplayer_test_Announcement(
        player->GetId(), "Wasteland Clans", "A new name rises in the ranks of the Wasteland Clans.");
    EXPECT_EQ(of(33), (std::vector<std::vector<BYTE>>{expected, expected}));
    EXPECT_EQ(ranks.entries[2].announced, 1);
    EXPECT_EQ(ranks.entries[5].announced, 1);
    EXPECT_EQ(ranks.entries[6].announced, 0);
    const auto number = static_cast<BYTE>(player->GetId() & 0x3FF);
    EXPECT_EQ(notices(), (std::vector<std::vector<BYTE>>{{21, number, 0, 37, 30, 0xFF, 0xFF, 0xFF, 0xFF, 0}}))
        << "one notice of ten bytes";
    sessions.Close();
}

}  // namespace
