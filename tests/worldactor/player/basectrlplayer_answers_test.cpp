// What the local player does with the server's messages, sent as the world server sends
// them: the loopback world peer on 127.0.0.1 scripts each message, the client's session
// hands it to its world manager, and the world manager to the player, as in a running
// world. Each sub-type's result reaches the HUD, the client screen, the host, the
// character system, the world's actors or goes back to the server; a cut message changes
// nothing. Answers to the server are read from the peer's own record.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecontainerwindow.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifaceroutewindow.h"
#include "iface/ifacetradewindow.h"
#include "kelvara/baseclient.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/recordinghost.h"
#include "tests/support/hudmarks.h"
#include "tests/support/recordinghud.h"
#include "tests/support/announcements.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/forcesworld.h"
#include "tests/support/hudconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testseat.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"
#include "scripts/dialogscript.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/itemlookups.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playermessages.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace basectrlplayer_answers_test {

namespace wpm = testsupport::worldpeermessages;
using Bytes = std::vector<BYTE>;
using wpm::Payload;

constexpr std::uint16_t kPlayer = 5;  // the player's id, as the server names it
constexpr std::uint32_t kNpc = 700;
constexpr std::uint32_t kOther = 9;   // another player, as an actor of the world

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float F32(const std::vector<std::uint8_t>& b, std::size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
template <typename T>
T At(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v{};
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
Bytes Control(std::uint8_t subType, const Payload& payload = Payload()) {
    return wpm::Control(kPlayer, subType, payload.bytes());
}

// The host: every local message it is given but the input registrations.
testsupport::RecordingHost& TheHost() {
    testsupport::RecordingHost& host = testsupport::TheRecordingHost();
    host.ignored = {10005, 10006};
    return host;
}

// The client screen that owns the world: what the player tells it.
class Screen : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        const auto* b = static_cast<const BYTE*>(data);
        Call call{id, data && size ? Bytes(b, b + size) : Bytes{}, {}, {}};
        if (id == 4008 && size == sizeof(HUDCHATMSGDATA)) {
            const auto* line = static_cast<const HUDCHATMSGDATA*>(data);
            call.name = line->Name ? line->Name : "(none)";
            call.text = line->Text ? line->Text : "";
        }
        calls.push_back(call);
        return true;
    }
    struct Call {
        std::uint32_t id;
        Bytes block;
        std::string name, text;
    };
    std::vector<Call> calls;
};

// An actor of the world that keeps every message it is sent; the trade-state query
// (108) is answered with the partner it is told.
class Actor : public BASEWORLDACTOR {
public:
    Actor(HOSTCONTEXT* context, std::uint32_t id) : BASEWORLDACTOR(context) { SetId(id); }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        const auto* b = static_cast<const BYTE*>(data);
        got.push_back({code, data && size > 0 ? Bytes(b, b + size) : Bytes{}});
        if (code == 108 && size == 8 && data) std::memcpy(static_cast<BYTE*>(data) + 4, &tradePartner, 4);
        return 1;
    }
    struct Got {
        std::uint32_t code;
        Bytes block;
    };
    std::vector<Got> got;
    std::uint32_t tradePartner = 1023;
};

// A seat that does what a vehicle does when the player asks for its seat with the
// server's answer flag: it seats the rider (world-actor message 28) and keeps the ask.
class AnsweringSeat : public testsupport::TestSeat {
public:
    using TestSeat::TestSeat;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == playermsg::local::SeatRequest && size == 8 && data) {
            const auto* b = static_cast<const BYTE*>(data);
            asks.emplace_back(b, b + size);
            if (rider) {
                playermsg::SEATONRECORD on{b[4], static_cast<BASEWORLDACTOR*>(this)};
                rider->Receive(playermsg::local::SeatOnObject, sizeof on, &on);
            }
            return 1;
        }
        return TestSeat::ProcessMessage(code, size, data);
    }
    BASECTRLPLAYER* rider = nullptr;
    std::vector<Bytes> asks;
};

// The controller under test, opened up where the messages leave their marks.
class Player : public BASECTRLPLAYER {
public:
    explicit Player(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(kPlayer); }
    // A root that also keeps what it is sent, for what the HUD does not act on yet.
    testsupport::RecordingHud* UseHud() {
        auto root = std::make_unique<testsupport::RecordingHud>(context, this);
        testsupport::RecordingHud* kept = root.get();
        hud = std::move(root);
        return kept;
    }
    void SetRank(BYTE rank) { gamemasterRank = rank; }
    void SetLogLevel(BYTE level) { debugLevel = level; }
    void SetSentPosition(const kvVector3& at) { lastSentPosition = at; }
    void SetBox(const kvVector3& low, const kvVector3& high) {
        boxMin = low;
        boxMax = high;
    }
    bool ContainerOpen() const { return containerOpen != 0; }
    std::uint32_t ContainerId() const { return containerObjectId; }
    std::array<std::int16_t, 5> Health() const { return {healthHead, healthTorso, healthLegs, healthFull, healthFifth}; }
    using BASECTRLPLAYER::AnswerSpawnInfoRequest;
    // As the controller variants do: the player actor's messages reach the table, so a
    // text the player actor prints reaches the HUD.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (routeToTable) return Receive(code, size, data) ? 1 : 0;
        return BASECTRLPLAYER::ProcessMessage(code, size, data);
    }
    bool routeToTable = false;
};

// What a message may leave behind, taken before and compared after.
struct Marks {
    std::size_t hud = 0, charSys = 0, netData = 0, screen = 0, host = 0, npc = 0, other = 0, answers = 0;
    testsupport::HudMarks hudMarks;
    kvVector3 position{0, 0, 0};
    bool dead = false;
    bool operator==(const Marks& o) const {
        return hud == o.hud && hudMarks == o.hudMarks && charSys == o.charSys && netData == o.netData && screen == o.screen && host == o.host &&
               npc == o.npc && other == o.other && answers == o.answers && position.X == o.position.X &&
               position.Y == o.position.Y && position.Z == o.position.Z && dead == o.dead;
    }
};
void PrintTo(const Marks& m, std::ostream* os) {
    *os << "hud " << m.hud << " (" << m.hudMarks << ") charsys " << m.charSys << " netdata " << m.netData << " screen " << m.screen
        << " host " << m.host << " npc " << m.npc << " other " << m.other << " answers " << m.answers << " at "
        << m.position.X << "," << m.position.Y << "," << m.position.Z << (m.dead ? " dead" : "");
}

class Answers : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        TheHost().calls.clear();
        options_.lifetimeMs = 60000;
        peerOwned_ = std::make_unique<testsupport::WorldServerPeer>(options_);
        ASSERT_TRUE(peer().IsOpen());
        world_ = std::make_unique<testsupport::ForcesWorld>(
            "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 1024 16 1024 w w w w w w\n", false);
        HOSTCONTEXT& c = world_->context;
        c.sessionManager = &session_;
        c.host = &TheHost();
        hostContext_.console = c.console;
        screenOwner_ = std::make_unique<Screen>(&hostContext_);
        c.owner = static_cast<BASECLIENT*>(screenOwner_.get());
        // The sample's own texts.
        const auto language = world_->logs.path() / "Language" / "en";
        std::filesystem::create_directories(language);
        std::filesystem::copy_file(testfiles::SourceDir() + "/data/Language/en/Text.ini", language / "Text.ini");
        texts_ = std::make_unique<TEXTRSCMGR>(&c);
        ASSERT_TRUE(texts_->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        c.texts = texts_.get();
        relay_.world = world_->world.get();
        ASSERT_TRUE(session_.Init(nullptr));
        ASSERT_TRUE(session_.JoinProxySession(&relay_, peer().Address(), peer().Port(), 0, peer().Token().data(), 8, 0));
        ASSERT_TRUE(Pump([&] { return relay_.connected > 0; }));
        ASSERT_TRUE(peer().WaitFor([&] { return peer().ClientPresent(); }));

        player_ = std::make_unique<Player>(&c);
        heard_ = player_->UseHud();
        // The player's lines reach the HUD console's chat buffer, where the tests read them.
        testsupport::EchoHudConsole();
        player_->SetPosition(kvVector3{100.0f, 40.0f, 100.0f});
        player_->SetSentPosition(kvVector3{100.0f, 40.0f, 100.0f});
        ASSERT_TRUE(player_->AddToWorld());
        ASSERT_EQ(world_->world->GetActor(kPlayer), player_.get());
        npc_ = AddActor(kNpc);
        other_ = AddActor(kOther);
        // What setting up said goes: each test reads what its messages did.
        npc_->got.clear();
        other_->got.clear();
        TheHost().calls.clear();
        screenOwner_->calls.clear();
    }
    void TearDown() override {
        player_.reset();
        if (world_) world_->context.owner = nullptr;
        session_.CloseSession();
        session_.Shutdown();
        world_.reset();
        screenOwner_.reset();
        peerOwned_.reset();
        WinsockTest::TearDown();
    }
    Actor* AddActor(std::uint32_t id) {
        auto* actor = new Actor(&world_->context, id);
        if (!world_->world->AddActor(actor)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }
    bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil(
            [&] {
                session_.Poll(0);
                session_.FlushSend();
            },
            done, timeoutMs);
    }
    // Scripted at the peer and sent, a few at a time as a server's frame would; true once
    // the client's world has taken them all.
    bool SendAndTake(const std::vector<Bytes>& messages) {
        constexpr std::size_t kFrame = 16;
        for (std::size_t from = 0; from < messages.size(); from += kFrame) {
            const std::size_t n = std::min(kFrame, messages.size() - from);
            const int before = relay_.received;
            peer().Queue(std::vector<Bytes>(messages.begin() + static_cast<std::ptrdiff_t>(from),
                                            messages.begin() + static_cast<std::ptrdiff_t>(from + n)));
            if (peer().SendQueued() != n) return false;
            if (!Pump([&] { return relay_.received >= before + static_cast<int>(n); })) return false;
        }
        return true;
    }
    bool SendAndTake(const Bytes& message) { return SendAndTake(std::vector<Bytes>{message}); }
    // What went back to the server since the test began: every game message of the type.
    std::vector<Bytes> Back(BYTE type) {
        std::vector<Bytes> out;
        for (const auto& m : peer().Messages())
            if (!m.bytes.empty() && m.bytes[0] == type) out.push_back(m.bytes);
        return out;
    }
    bool AwaitBack(BYTE type, std::size_t count) {
        return Pump([&] { return Back(type).size() >= count; });
    }
    Marks Take() {
        Marks m;
        m.hud = heard_->heard.size();
        m.hudMarks = testsupport::TakeHudMarks(player_->GetHud());
        m.charSys = charSys()->Received().size();
        m.netData = charSys()->NetData().size();
        m.screen = screenOwner_->calls.size();
        m.host = TheHost().calls.size();
        m.npc = npc_->got.size();
        m.other = other_->got.size();
        m.answers = peer().Messages().size();
        m.position = player_->GetPosition();
        m.dead = player_->IsDead();
        return m;
    }
    std::vector<testsupport::HeardHudMessage> Hud(std::uint32_t id) const { return heard_->HeardOf(id); }
    // The game texts the HUD shows.
    std::vector<std::string> HudLines() const { return testsupport::HudGameLines(player_->GetHud()); }
    void ClearHud() {
        heard_->heard.clear();
        testsupport::ClearHudLines(player_->GetHud());
    }
    TESTCHARSYSTEM* charSys() const { return TestCharSystem(player_->GetCharSystem()); }
    bool ConsoleHas(const std::string& text) const {
        for (const auto& line : testsupport::HudConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // The client's receiver: what the session hands up goes to the world at once.
    struct Relay : NETMESSAGEOBJECT {
        bool NetUpdate(BYTE, NETMESSAGE* message) override {
            ++received;
            if (world && message) world->ProcessNetMessage(message);
            return true;
        }
        int Notify(BYTE event, void*, int) override {
            if (event == NETMESSAGEOBJECTNOTIFY_CONNECTED) ++connected;
            return 0;
        }
        WORLDMGR* world = nullptr;
        int received = 0;
        int connected = 0;
    };

    testsupport::WorldServerPeer& peer() { return *peerOwned_; }

    static constexpr CREATORMAKER makers_[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry_{makers_};
    testsupport::WorldServerPeerOptions options_;
    std::unique_ptr<testsupport::WorldServerPeer> peerOwned_;
    testsupport::JoiningClient session_;
    Relay relay_;
    HOSTCONTEXT hostContext_{};
    std::unique_ptr<Screen> screenOwner_;
    std::unique_ptr<testsupport::ForcesWorld> world_;
    std::unique_ptr<TEXTRSCMGR> texts_;
    std::unique_ptr<Player> player_;
    testsupport::RecordingHud* heard_ = nullptr;
    Actor* npc_ = nullptr;    // the world owns them
    Actor* other_ = nullptr;
};

// --- the sub-types, each through the world

TEST_F(Answers, TheServersKillWithAKnownKillerKillsThePlayer) {
    ASSERT_TRUE(SendAndTake(Control(22, Payload().U32(kOther))));
    EXPECT_TRUE(player_->IsDead());
}

TEST_F(Answers, TheChatEchoReachesTheClientScreenUnderThePlayersOwnName) {
    const BYTE name[] = "Pilot";
    player_->GetAppState()->SetBlob(PlayerApp::BlobName, name, sizeof name);
    ASSERT_TRUE(SendAndTake(Control(27, Payload().Text("over and out"))));
    ASSERT_EQ(screenOwner_->calls.size(), 1u);
    const auto& call = screenOwner_->calls[0];
    EXPECT_EQ(call.id, 4008u);
    EXPECT_EQ(call.name, "Pilot");
    EXPECT_EQ(call.text, "over and out");
    EXPECT_EQ(At<std::int32_t>(call.block, 0), -1);
    EXPECT_EQ(At<std::int32_t>(call.block, 4), 1);
    EXPECT_EQ(At<std::int32_t>(call.block, 36), kPlayer);
}

TEST_F(Answers, AnItemFromTheServerGoesToTheCharacterSystemAndTheGiverIsTold) {
    charSys()->SetAnswer(52, [](std::int32_t, void*) { return true; });
    ASSERT_TRUE(SendAndTake(Control(29, Payload().U32(kNpc).U16(1496).U8(1).U8(3))));
    const auto given = charSys()->ReceivedWithId(52);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(At<std::uint16_t>(given[0].data, 8), 0xFFFF);
    EXPECT_NE(At<void*>(given[0].data, 16), nullptr);
    ASSERT_EQ(npc_->got.size(), 1u);
    EXPECT_EQ(npc_->got[0].code, 5u);
}

TEST_F(Answers, CharacterDataGoesToTheCharacterSystemUnchanged) {
    ASSERT_TRUE(SendAndTake(Control(37, Payload().U8(4).U8(9).U8(8).U8(7))));
    ASSERT_EQ(charSys()->NetData().size(), 1u);
    EXPECT_EQ(charSys()->NetData()[0].kind, 4);
    EXPECT_EQ(charSys()->NetData()[0].data, (std::vector<std::uint8_t>{9, 8, 7}));
}

// The respawn record at offset 4 says where: in the authority role a target asks the
// host for the world change; no target, or a record cut short, respawns in place.
TEST_F(Answers, ARespawnGoesWhereItsRecordSays) {
    world_->context.isClient = 0;
    struct Case {
        const char* name;
        Bytes message;
        bool change;
    };
    const Case cases[] = {
        {"world 3, target 12", Control(47, Payload().U32(3).U32(12)), true},
        {"no target", Control(47, Payload().U32(3).U32(0xFFFFFFFFu)), false},
        {"cut short", Control(47, Payload().U32(3)), false},
    };
    for (const Case& c : cases) {
        TheHost().calls.clear();
        ASSERT_TRUE(SendAndTake(c.message)) << c.name;
        std::vector<testsupport::RecordingHost::Call> changes;
        for (const auto& call : TheHost().calls)
            if (call.id == 10002) changes.push_back(call);
        if (!c.change) {
            EXPECT_TRUE(changes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(changes.size(), 1u) << c.name;
        ASSERT_EQ(changes[0].block.size(), 36u);
        EXPECT_EQ(At<std::int32_t>(changes[0].block, 24), -1);
        EXPECT_EQ(At<std::uint32_t>(changes[0].block, 28), 3u);
        EXPECT_EQ(At<std::uint32_t>(changes[0].block, 32), 12u);
    }
    EXPECT_EQ(player_->Health()[0], BASECTRLPLAYER::RespawnHealth);
}

TEST_F(Answers, AContainerOpensOnTheHudAndClosesAgain) {
    player_->SetLogLevel(3);
    ASSERT_TRUE(SendAndTake(Control(38, Payload().U32(kNpc).U8(1).U8(0xAA).U8(0xBB))));
    EXPECT_TRUE(player_->ContainerOpen());
    EXPECT_EQ(player_->ContainerId(), kNpc);
    // Kind 1 opens the HUD's trade window with the kind and the container object.
    BASEIFACE* hud = player_->GetHud();
    EXPECT_TRUE(hud->IsContainerOpen());
    const auto opened = hud->trade->CallsOf("Open");
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].data.size(), 16u);
    EXPECT_EQ(opened[0].data[0], 1);
    EXPECT_EQ(At<void*>(opened[0].data, 8), static_cast<BASEWORLDACTOR*>(npc_));
    EXPECT_TRUE(hud->container->CallsOf("Open").empty());
    EXPECT_TRUE(ConsoleHas("Use cont 700"));
    EXPECT_TRUE(ConsoleHas("Use cont WA TRUE"));
    EXPECT_NE(player_->GetOpenContainer(), nullptr) << "the share holds the player's copy";
    npc_->got.clear();
    ASSERT_TRUE(SendAndTake(Control(39)));
    EXPECT_FALSE(player_->ContainerOpen());
    EXPECT_EQ(player_->GetOpenContainer(), nullptr);
    EXPECT_FALSE(hud->IsContainerOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->trade)->IsOpen());
    // The HUD says each close it is told in the console.
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Deactivate Container"), 1);
    // The container object hears that the player let go of it.
    bool released = false;
    for (const auto& got : npc_->got)
        if (got.code == 39 && got.block.size() == 4 && At<std::uint32_t>(got.block, 0) == kPlayer) released = true;
    EXPECT_TRUE(released);
    ASSERT_TRUE(SendAndTake(Control(39)));
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Deactivate Container"), 1) << "nothing open: nothing to close";
}

// The server seats the player, then lets it out at a place and view of its choosing.
TEST_F(Answers, TheServerSeatsThePlayerAndLetsItOutWhereItSays) {
    auto* seat = new AnsweringSeat(&world_->context, 800, 2);
    seat->seats[1].occupant = kPlayer;
    seat->rider = player_.get();
    ASSERT_TRUE(world_->world->AddActor(seat));
    ASSERT_TRUE(SendAndTake(Control(33, Payload().U32(800).U8(1))));
    // The seat is asked with the answer flag, and the client screen hears of the seat.
    ASSERT_EQ(seat->asks.size(), 1u);
    EXPECT_EQ(seat->asks[0], (Bytes{kPlayer, 0, 0, 0, 1, 1, 0, 0}));
    ASSERT_FALSE(screenOwner_->calls.empty());
    EXPECT_EQ(screenOwner_->calls.back().id, 6024u);
    EXPECT_EQ(At<std::uint32_t>(screenOwner_->calls.back().block, 0), 22u);
    EXPECT_NE(player_->GetMoveFlags() & MOVEFLAG_SEATED, 0);
    EXPECT_EQ(player_->GetSeatActorId(), 800u);
    EXPECT_EQ(player_->GetSeatIndex(), 1);
    // x, y, z less 0x8000; pitch (b - 128) x 2; yaw (v - 32768) / 64.
    ASSERT_TRUE(SendAndTake(
        Control(34, Payload().U16(0x8010).U16(0x8020).U16(0x8030).U8(138).U16(static_cast<std::uint16_t>(32768 + 64 * 90)))));
    EXPECT_EQ(player_->GetMoveFlags() & MOVEFLAG_SEATED, 0);
    EXPECT_FLOAT_EQ(player_->GetPosition().X, 16.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Y, 32.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Z, 48.0f);
    EXPECT_FLOAT_EQ(player_->GetPitch(), 20.0f);
    EXPECT_FLOAT_EQ(player_->GetYaw(), 90.0f);
    EXPECT_FLOAT_EQ(player_->GetShadowPosition().X, 16.0f) << "where the server put it is what it knows";
}

TEST_F(Answers, ADialogStartsAtTheNpcAndEndsWhenNoDialogRuns) {
    ASSERT_TRUE(SendAndTake(Control(24, Payload().U32(kNpc).U32(2).U32(3).Text("greeting"))));
    ASSERT_EQ(npc_->got.size(), 1u);
    EXPECT_EQ(npc_->got[0].code, 112u);
    ASSERT_EQ(npc_->got[0].block.size(), 40u);
    EXPECT_EQ(At<BASEWORLDACTOR*>(npc_->got[0].block, 0), static_cast<BASEWORLDACTOR*>(player_.get()));
    // The dialog runs now, with the NPC, the name and the two numbers in their order.
    DIALOGSCRIPT* dialog = player_->GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetNpc(), static_cast<BASEWORLDACTOR*>(npc_));
    EXPECT_EQ(dialog->GetName(), "greeting");
    EXPECT_EQ(dialog->GetFirstValue(), 3);
    EXPECT_EQ(dialog->GetSecondValue(), 2);
    EXPECT_EQ(dialog->GetMission(), nullptr);
    EXPECT_EQ(dialog->StartCount(), 1);
    EXPECT_TRUE(player_->IsInDialog());
    EXPECT_EQ(player_->GetHud()->GetHudMode(), HudMode::Dialogue) << "the HUD enters the dialogue";

}

// An NPC the world does not know: the dialog starts without it and ends at once.
TEST_F(Answers, ADialogWithAnUnknownNpcEndsAtOnce) {
    ASSERT_TRUE(SendAndTake(Control(24, Payload().U32(4000).U32(0).U32(0).Text("gone"))));
    EXPECT_EQ(player_->GetDialog(), nullptr);
    EXPECT_FALSE(player_->IsInDialog());
}

// A dialog step is the script's message 114: {u16, byte, the text at 8}.
TEST_F(Answers, ADialogStepReachesTheRunningScriptAndNothingWithoutOne) {
    ASSERT_TRUE(SendAndTake(Control(26, Payload().U16(7).U8(2).Text("no one"))));
    EXPECT_FALSE(player_->IsInDialog());
    ASSERT_TRUE(SendAndTake(Control(24, Payload().U32(kNpc).U32(2).U32(3).Text("greeting"))));
    ASSERT_NE(player_->GetDialog(), nullptr);
    ASSERT_TRUE(SendAndTake(Control(26, Payload().U16(0x0102).U8(9).Text("say yes"))));
    const auto& answers = player_->GetDialog()->Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, 114u);
    ASSERT_EQ(answers[0].data.size(), 16u);
    EXPECT_EQ(At<std::uint16_t>(answers[0].data, 0), 0x0102);
    EXPECT_EQ(answers[0].data[2], 9);
    EXPECT_NE(At<const char*>(answers[0].data, 8), nullptr);
    EXPECT_TRUE(player_->IsInDialog());
}

// The mission dialog's name ends somewhere in the first 992 bytes after offset 12; the
// mission flags and the mission's entry follow the terminator.
TEST_F(Answers, AMissionDialogMakesTheMissionFromTheBytesAfterTheName) {
    testsupport::Announcements heard;
    ASSERT_TRUE(SendAndTake(
        Control(42, Payload().U32(kNpc).U32(8).Text("mission").U32(0x55).Fill(16, 0x21))));
    ASSERT_EQ(npc_->got.size(), 1u);
    EXPECT_EQ(npc_->got[0].code, 112u);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_EQ(heard.heard[0].category, 14u);
    EXPECT_EQ(heard.heard[0].typeId, 1u);
    // The dialog carries the mission and the flags after the name.
    ASSERT_NE(player_->GetDialog(), nullptr);
    EXPECT_NE(player_->GetDialog()->GetMission(), nullptr);
    EXPECT_EQ(player_->GetDialog()->GetName(), "mission");
    EXPECT_EQ(player_->GetDialog()->GetFirstValue(), 0x55);
    EXPECT_EQ(player_->GetDialog()->GetSecondValue(), 8);
    // A second mission while it runs is made and let go with the refusal.
    CS_BASEMISSION* kept = player_->GetDialog()->GetMission();
    ASSERT_TRUE(SendAndTake(Control(42, Payload().U32(kNpc).U32(9).Text("other").U32(1).Fill(16, 0))));
    EXPECT_EQ(player_->GetDialog()->GetMission(), kept);
    ASSERT_TRUE(player_->Receive(playermsg::local::DialogEnd, 0, nullptr));
    EXPECT_EQ(player_->GetDialog(), nullptr);
    // Those entries are no mission records: the missions said so on the console.
    const std::vector<std::string> said = testsupport::HudConsoleLines();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                            [](const std::string& line) { return line.find("CS_BASEMISSION") != std::string::npos; }));
    testsupport::ClearHudConsole();

    // A name without its terminator in the message, or in the 992 bytes scanned.
    heard.heard.clear();
    npc_->got.clear();
    ASSERT_TRUE(SendAndTake(Control(42, Payload().U32(kNpc).U32(8).Text("unending", false))));
    ASSERT_TRUE(SendAndTake(Control(42, Payload().U32(kNpc).U32(8).Fill(992, 'x').U8(0).U32(1).Fill(16, 0))));
    EXPECT_TRUE(heard.heard.empty());
    EXPECT_TRUE(npc_->got.empty());
    EXPECT_TRUE(testsupport::HudConsoleLines().empty()) << "at the default log level nothing is said";
    // The last place the name may end.
    ASSERT_TRUE(SendAndTake(Control(42, Payload().U32(kNpc).U32(8).Fill(991, 'x').U8(0).U32(1).Fill(16, 0))));
    EXPECT_EQ(heard.heard.size(), 1u);
}

TEST_F(Answers, TheHackingDifficultyReachesTheClientScreen) {
    ASSERT_TRUE(SendAndTake(Control(40, Payload().U32(77).U8(40).F32(0.2f))));
    ASSERT_EQ(screenOwner_->calls.size(), 1u);
    const auto& call = screenOwner_->calls[0];
    EXPECT_EQ(call.id, 10203u);
    ASSERT_EQ(call.block.size(), 20u);
    // K = 51, L = 120 - 25 = 95, N = min(95, 44^2) = 95, A = min(95 - 128 + 95, 127) = 62.
    EXPECT_FLOAT_EQ(F32(call.block, 0), 62.0f);
    EXPECT_FLOAT_EQ(F32(call.block, 8), 62.0f);
    EXPECT_FLOAT_EQ(F32(call.block, 12), 51.0f - 128.0f);
    EXPECT_EQ(U32(call.block, 16), 77u);
}

// Offline nobody answers a hack of kind 1: the player reads the answer itself, with the
// character system's share, and the client screen gets the same difficulty.
TEST_F(Answers, AnOfflineHackOfKindOneIsAnsweredByThePlayerItself) {
    world_->context.isClient = 0;
    charSys()->SetAnswer(playermsg::localcs::HackingShare, [](std::int32_t size, void* data) {
        if (size != 8) return false;
        const float share = 0.2f;
        std::memcpy(static_cast<BYTE*>(data) + 4, &share, 4);
        return true;
    });
    BYTE record[12] = {};
    const std::uint32_t kind = 1, target = 77;
    std::memcpy(record, &kind, 4);
    std::memcpy(record + 4, &target, 4);
    record[8] = 40;
    ASSERT_TRUE(player_->Receive(playermsg::local::Terminal, sizeof record, record));
    ASSERT_EQ(screenOwner_->calls.size(), 1u);
    const auto& call = screenOwner_->calls[0];
    EXPECT_EQ(call.id, 10203u);
    ASSERT_EQ(call.block.size(), 20u);
    EXPECT_FLOAT_EQ(F32(call.block, 0), 62.0f) << "as the server's answer of level 40 and share 0.2";
    EXPECT_EQ(U32(call.block, 16), 77u);
    EXPECT_TRUE(charSys()->ReceivedWithId(playermsg::localcs::HackReward).empty()) << "kind 1 earns nothing";
}

TEST(AnswersFormula, HackingDifficulty) {
    struct Case {
        BYTE level;
        float f;
        float a, k;
    };
    const Case cases[] = {
        {40, 0.2f, 62.0f, 51.0f},     // K below L: the square adds
        {0, 0.0f, -88.0f, 0.0f},      // L = 20, N = min(20, 400)
        {0, 1.0f, -128.0f, 255.0f},   // L = max(0, 20 - 127) = 0
        {8, 0.1f, -91.0f, 25.0f},     // L = 40 - 12 = 28, N = min(28, 3^2) = 9
        {200, 2.0f, 127.0f, 255.0f},  // f past 1 is held at 255; L = 393, A = 393 - 128 + 393 held at 127
        {100, 0.5f, 127.0f, 127.0f},  // L = 270 - 63 = 207, N = min(207, 80^2) = 207: A held at 127
        {10, -3.0f, -38.0f, 0.0f},    // a negative share counts as none: L = 45, N = 45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        const auto d = BASECTRLPLAYER::HackingDifficulty(c.level, c.f);
        EXPECT_FLOAT_EQ(d.k, c.k);
        EXPECT_FLOAT_EQ(d.a, c.a);
    }
}

TEST_F(Answers, TheHudRowsGiveTheHudTheirRecords) {
    ASSERT_TRUE(SendAndTake({Control(45, Payload().U32(0xA0B0C0D0).U16(0x1234)), Control(74),
                             Control(77, Payload().U32(4242)), Control(84, Payload().U32(0).U16(0).U8(0)),
                             Control(84, Payload().U32(0).U16(0).U8(1))}));
    BASEIFACE* hud = player_->GetHud();
    // 45: the respawn window opens with the record.
    EXPECT_TRUE(hud->IsGeneLinkOpen());
    const auto respawn = hud->geneLink->CallsOf("Open");
    ASSERT_EQ(respawn.size(), 1u);
    EXPECT_EQ(respawn[0].data, (std::vector<std::uint8_t>{0xD0, 0xC0, 0xB0, 0xA0, 0x34, 0x12, 0, 0}));
    // 74: the vehicle depot, the terminal's page 33 asked of the host.
    std::vector<Bytes> pages;
    for (const auto& call : TheHost().calls)
        if (call.id == 10102) pages.push_back(call.block);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(U32(pages[0], 0), 33u);
    // 77: the player context menu's target.
    EXPECT_EQ(hud->aux->GetContextTarget(), 4242);
    // The leave-cursor request does nothing outside the cursor mode, so only its count shows.
    EXPECT_EQ(Hud(4006).size(), 1u) << "only the 84 whose byte at 10 is 0";
}

TEST_F(Answers, HealthAndTheCharacterListsGoToTheShare) {
    ASSERT_TRUE(SendAndTake({Control(48, Payload().U16(10).U16(20).U16(30).U16(0xFFFF).U16(50)),
                             Control(50, Payload().U8(2).U32(1234)), Control(57, Payload().U8(3).U32(99))}));
    EXPECT_EQ(player_->Health(), (std::array<std::int16_t, 5>{10, 20, 30, -1, 50}));
    const auto added = charSys()->ReceivedWithId(150);
    const auto removed = charSys()->ReceivedWithId(151);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(U32(added[0].data, 4), 1234u);
    EXPECT_EQ(U32(removed[0].data, 4), 99u);
}

TEST_F(Answers, ATradeRequestStartsATradeWithAPlayerWhoIsNotTrading) {
    ASSERT_TRUE(SendAndTake(Control(53, Payload().U32(kOther))));
    // The request, then the record's zero money offer as the new trade starts.
    ASSERT_EQ(other_->got.size(), 2u);
    EXPECT_EQ(other_->got[0].code, 108u);
    EXPECT_EQ(other_->got[1].code, 108u);
    EXPECT_EQ(other_->got[1].block, (Bytes{157, 0, 5, 0, 0, 0, 0, 0}));
    const auto started = charSys()->ReceivedWithId(155);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(U32(started[0].data, 4), kOther);
    // The HUD opens its trade window, and says so each time it is told.
    EXPECT_TRUE(player_->GetHud()->IsPlayerTradeOpen());
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Activate TradeCom"), 1);

    other_->tradePartner = 12;  // trading with someone else
    ASSERT_TRUE(SendAndTake(Control(53, Payload().U32(kOther))));
    EXPECT_EQ(charSys()->ReceivedWithId(155).size(), 1u);
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Activate TradeCom"), 1) << "the HUD is not told again";
}

TEST_F(Answers, TradeStepsAreBookedWithTheCharacterSystem) {
    charSys()->SetAnswer(156, [](std::int32_t size, void* data) {
        if (size != 8) return false;
        const std::uint32_t partner = kOther;
        std::memcpy(static_cast<BYTE*>(data) + 4, &partner, 4);
        return true;
    });
    ASSERT_TRUE(SendAndTake({Control(55, Payload().U32(0).U8(1)), Control(62, Payload().U32(0).U8(7)),
                             Control(54, Payload().U32(kOther))}));
    const auto deals = charSys()->ReceivedWithId(157);
    // The two steps, then the record's own as the trade is cancelled: both acceptances
    // cleared through its own message, then the partner money of 0.
    ASSERT_EQ(deals.size(), 5u);
    EXPECT_EQ(deals[2].data[2], 1);
    EXPECT_EQ(deals[3].data[2], 2);
    EXPECT_EQ(U32(deals[3].data, 4), 0u);
    EXPECT_EQ(deals[4].data[2], 6);
    EXPECT_EQ(U32(deals[4].data, 4), 0u);
    EXPECT_EQ(deals[0].data[2], 2);
    EXPECT_EQ(U32(deals[0].data, 4), 1u);
    EXPECT_EQ(deals[1].data[2], 255);
    EXPECT_EQ(U32(deals[1].data, 4), 7u);
    const auto cancelled = charSys()->ReceivedWithId(155);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(U32(cancelled[0].data, 4), 1023u);
    // The HUD is told once to close its trade window, and never to open it.
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Deactivate TradeCom"), 1);
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Activate TradeCom"), 0);
    EXPECT_FALSE(player_->GetHud()->IsPlayerTradeOpen());
}

// The answers the server asks for go back to it with the value it sent.
TEST_F(Answers, EchoAndListRequestsAreAnsweredToTheServer) {
    // Answered as the record answers: the list at 2 (the team, 0), its count as a byte at
    // 3; an entry's index as a byte at 3. A count read from the whole block would be
    // 3 << 24 and the refresh would run that many times.
    charSys()->SetAnswer(167, [](std::int32_t size, void* data) {
        if (size != 4) return false;
        auto* block = static_cast<BYTE*>(data);
        if (block[0] != 167 || block[1] != 0 || block[2] != 0) return false;
        block[3] = 3;
        return true;
    });
    charSys()->SetAnswer(149, [](std::int32_t size, void* data) {
        if (size != 24) return false;
        auto* block = static_cast<BYTE*>(data);
        if (block[0] != 149 || block[1] != 0 || block[2] != 0 || block[3] >= 3) return false;
        const std::uint32_t value = 500 + block[3];
        std::memcpy(block + 8, &value, 4);
        return true;
    });
    ASSERT_TRUE(SendAndTake({Control(65, Payload().U32(0x11223344)), Control(66, Payload().U32(6)),
                             Control(67, Payload().U32(0xCAFE).U8(3).U32(10).U32(20).U32(30)),
                             Control(69, Payload().U32(0xBEEF)), Control(73)}));
    // Each value of 67 goes through the controller's message 188, which tells the server
    // (sub-type 50); each entry 69 and 73 find goes through 198 (sub-type 57).
    ASSERT_TRUE(AwaitBack(21, 13));
    std::vector<Bytes> answers, values, listed;
    for (const Bytes& b : Back(21)) {
        ASSERT_GE(b.size(), 4u);
        (b[3] == 50 ? values : b[3] == 57 ? listed : answers).push_back(b);
    }
    ASSERT_EQ(answers.size(), 4u) << "73 is not answered";
    EXPECT_EQ(answers[0], (Bytes{21, 5, 0, 65, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(answers[1], (Bytes{21, 5, 0, 66, 6, 0, 0, 0}));
    EXPECT_EQ(answers[2], (Bytes{21, 5, 0, 67, 0xFE, 0xCA, 0, 0, 3, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}));
    EXPECT_EQ(answers[3], (Bytes{21, 5, 0, 69, 0xEF, 0xBE, 0, 0}));
    EXPECT_EQ(values, (std::vector<Bytes>{{21, 5, 0, 50, 0, 10, 0, 0, 0},
                                          {21, 5, 0, 50, 0, 20, 0, 0, 0},
                                          {21, 5, 0, 50, 0, 30, 0, 0, 0}}));
    // From the last entry down, for 69 and again for 73.
    const std::vector<Bytes> down{{21, 5, 0, 57, 0, 0xF6, 1, 0, 0}, {21, 5, 0, 57, 0, 0xF5, 1, 0, 0},
                                  {21, 5, 0, 57, 0, 0xF4, 1, 0, 0}};
    std::vector<Bytes> twice = down;
    twice.insert(twice.end(), down.begin(), down.end());
    EXPECT_EQ(listed, twice);
    // 69 and 73 walk the list from its end.
    const auto asked = charSys()->ReceivedWithId(149);
    ASSERT_EQ(asked.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(asked[i].data[3], 2 - i);
        EXPECT_EQ(asked[3 + i].data[3], 2 - i);
    }
    EXPECT_EQ(charSys()->ReceivedWithId(167).size(), 2u);
}

TEST_F(Answers, ListRequestsWithACountOfValuesTheMessageDoesNotHoldAreDropped) {
    ASSERT_TRUE(SendAndTake({Control(67, Payload().U32(1).U8(4).U32(10).U32(20).U32(30)),
                             Control(67, Payload().U32(2).U8(0))}));
    ASSERT_TRUE(AwaitBack(21, 1));
    const auto back = Back(21);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], (Bytes{21, 5, 0, 67, 2, 0, 0, 0, 0})) << "an empty list is a list";
}

// --- the other message types

TEST_F(Answers, ACorrectionWithAPositionPutsThePlayerThereOneUnitHigher) {
    ASSERT_TRUE(SendAndTake(wpm::Correction(kPlayer, std::array<float, 3>{50.0f, 200.0f, -60.0f})));
    EXPECT_FLOAT_EQ(player_->GetPosition().X, 50.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Y, 201.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Z, -60.0f);
    EXPECT_FLOAT_EQ(player_->GetLastValidPosition().Y, 201.0f);
    EXPECT_FLOAT_EQ(player_->GetFallPeak(), 201.0f);
    EXPECT_FLOAT_EQ(player_->GetServerPosition().Y, 200.0f);
    EXPECT_EQ(HudLines(), (std::vector<std::string>{"Your position was corrected."}));
}

TEST_F(Answers, ACorrectionWithoutAPositionPutsThePlayerBackWhereItLastSaidItWas) {
    player_->SetSentPosition(kvVector3{-30.0f, 64.0f, 12.0f});
    player_->SetPosition(kvVector3{300.0f, 64.0f, 300.0f});
    ASSERT_TRUE(SendAndTake(wpm::Correction(kPlayer, std::nullopt)));
    EXPECT_FLOAT_EQ(player_->GetPosition().X, -30.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Y, 65.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Z, 12.0f);
}

TEST_F(Answers, ACorrectionToNoPlaceIsIgnored) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const Marks before = Take();
    ASSERT_TRUE(SendAndTake({wpm::Correction(kPlayer, std::array<float, 3>{nan, 0.0f, 0.0f}),
                             wpm::Correction(kPlayer, std::array<float, 3>{0.0f, -inf, 0.0f})}));
    EXPECT_EQ(Take(), before);
}

// The floor's top is at 16: a box reaching half a unit into it is in solid, and the
// search takes the first free neighbour, a unit up, back and to the left first.
TEST_F(Answers, ACorrectionIntoTheFloorTakesTheFirstFreeNeighbour) {
    player_->SetBox(kvVector3{-8.0f, 0.0f, -8.0f}, kvVector3{8.0f, 60.0f, 8.0f});
    ASSERT_TRUE(SendAndTake(wpm::Correction(kPlayer, std::array<float, 3>{10.0f, 15.5f, 20.0f})));
    EXPECT_FLOAT_EQ(player_->GetPosition().X, 9.0f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Y, 17.5f);
    EXPECT_FLOAT_EQ(player_->GetPosition().Z, 19.0f);
    EXPECT_FLOAT_EQ(player_->GetServerPosition().Y, 15.5f) << "the server's place, before the search";
}

TEST_F(Answers, TheAppearanceStateAndItsChangesReachTheAppStateManager) {
    PLAYERAPPMGR source;
    source.SetValue(PlayerApp::ValueWeapon, 17.0f);
    source.SetValue(PlayerApp::ValueMoveSpeed, 80.0f);
    std::vector<std::byte> all;
    source.WriteAll(all);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(all.data());
    player_->SetLogLevel(3);
    ASSERT_TRUE(SendAndTake(wpm::AppState(kPlayer, std::span(raw, all.size()))));
    EXPECT_FLOAT_EQ(player_->GetAppState()->GetValue(PlayerApp::ValueWeapon), 17.0f);
    EXPECT_TRUE(ConsoleHas("Weapon in App : 17"));

    source.CommitChanges();
    source.SetValue(PlayerApp::ValueWeapon, 23.0f);
    std::vector<std::byte> changes;
    source.WriteChanges(changes);
    const auto* c = reinterpret_cast<const std::uint8_t*>(changes.data());
    ASSERT_TRUE(SendAndTake(wpm::AppChanges(kPlayer, std::span(c, changes.size()))));
    EXPECT_FLOAT_EQ(player_->GetAppState()->GetValue(PlayerApp::ValueWeapon), 23.0f);
    EXPECT_FLOAT_EQ(player_->GetAppState()->GetValue(PlayerApp::ValueMoveSpeed), 80.0f);
}

// The server asks for the player's information by its actor id; the player state goes
// back to the station that asked.
TEST_F(Answers, TheSpawnInformationRequestIsAnsweredWithThePlayerState) {
    ASSERT_TRUE(SendAndTake(wpm::SpawnInfoRequest(kPlayer)));
    ASSERT_TRUE(AwaitBack(PLAYERSTATE_TYPE, 1));
    const auto back = Back(PLAYERSTATE_TYPE);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].size(), PLAYERSTATE_SIZE);
    EXPECT_EQ(U32(back[0], 3), kPlayer);
}

// The offline controller's form of it adds the appearance state.
TEST_F(Answers, TheOfflineAnswerToTheSpawnRequestAddsTheAppearanceState) {
    const BYTE name[] = "Pilot";
    player_->GetAppState()->SetBlob(PlayerApp::BlobName, name, sizeof name);
    Bytes request = wpm::SpawnInfoRequest(kPlayer);
    NETMESSAGE message{static_cast<std::int32_t>(request.size()), request.data(), GAMENETMGR::ServerStation};
    player_->SetLogLevel(3);
    EXPECT_TRUE(player_->AnswerSpawnInfoRequest(&message));
    EXPECT_TRUE(ConsoleHas("DMCTRL : spawninfo send"));
    ASSERT_TRUE(AwaitBack(PLAYERSTATE_TYPE, 1));
    ASSERT_TRUE(AwaitBack(27, 1));
    const auto state = Back(27);
    EXPECT_EQ(U32(state[0], 3), 0xFFFFFFFFu);
    EXPECT_GT(state[0].size(), 7u);

    Bytes cut = wpm::Cut(request, 4);
    NETMESSAGE shortOne{4, cut.data(), 0};
    EXPECT_TRUE(player_->AnswerSpawnInfoRequest(&shortOne));
    EXPECT_NE(world_->logs.ErrorLog().find("WA : request spawn info message corrupted"), std::string::npos);
    Bytes other = Control(82);
    NETMESSAGE notOne{static_cast<std::int32_t>(other.size()), other.data(), 0};
    EXPECT_FALSE(player_->AnswerSpawnInfoRequest(&notOne));
}

// The stat request sums every tenth stat from the first index and divides by the
// character system's divisor; without a divisor the answer is 0.
TEST_F(Answers, TheStatRequestAnswersTheAverage) {
    float divisor = 4.0f;
    charSys()->SetAnswer(13, [](std::int32_t size, void* data) {
        if (size != 20) return false;
        std::int32_t index = 0;
        std::memcpy(&index, static_cast<BYTE*>(data) + 4, 4);
        const float value = static_cast<float>(index);
        std::memcpy(static_cast<BYTE*>(data) + 8, &value, 4);
        return true;
    });
    charSys()->SetAnswer(172, [&](std::int32_t size, void* data) {
        if (size != 8) return false;
        std::memcpy(static_cast<BYTE*>(data) + 4, &divisor, 4);
        return true;
    });
    ASSERT_TRUE(SendAndTake(wpm::StatRequest(kPlayer, 3)));
    ASSERT_TRUE(AwaitBack(50, 1));
    divisor = 0.0f;
    ASSERT_TRUE(SendAndTake(wpm::StatRequest(kPlayer, 7)));
    ASSERT_TRUE(AwaitBack(50, 2));
    const auto back = Back(50);
    const auto first = wpm::ReadStatAnswer(back[0]);
    const auto second = wpm::ReadStatAnswer(back[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->actor, kPlayer);
    EXPECT_EQ(first->first, 3);
    EXPECT_FLOAT_EQ(first->average, (3 + 13 + 23 + 33 + 43 + 53) / 4.0f);
    EXPECT_EQ(second->first, 7);
    EXPECT_EQ(second->average, 0.0f) << "a divisor of 0 answers 0";
    EXPECT_EQ(charSys()->ReceivedWithId(13).size(), 12u);
}

// --- what changes nothing

TEST_F(Answers, WorldChangePermissionChangesNothing) {
    const Marks before = Take();
    ASSERT_TRUE(SendAndTake({Control(82), Control(82, Payload().U32(1).U32(2))}));
    EXPECT_EQ(Take(), before);
}

// Every message cut short of what its sub-type or type names: the world takes each
// and nothing at all changes. Those that end in a text are cut before its terminator.
TEST_F(Answers, CutMessagesChangeNothing) {
    const std::vector<Bytes> whole = wpm::PlayerMessageTable(kPlayer, kNpc, kOther);
    std::vector<Bytes> cut;
    for (const Bytes& message : whole)
        for (std::size_t size = 3; size < message.size(); ++size) cut.push_back(wpm::Cut(message, size));
    // The spawn request names the actor in four bytes.
    const Bytes spawn = wpm::SpawnInfoRequest(kPlayer);
    for (std::size_t size = 1; size < spawn.size(); ++size) cut.push_back(wpm::Cut(spawn, size));
    cut.push_back(wpm::Cut(Control(37, Payload().U8(1)), 4));
    cut.push_back(wpm::Cut(Control(56, Payload().U8(1)), 4));

    player_->SetRank(50);
    const Marks before = Take();
    ASSERT_TRUE(SendAndTake(cut)) << cut.size() << " messages";
    // A short answer to the server would come after them: one whole request shows the
    // way back is open and nothing went before it.
    ASSERT_TRUE(SendAndTake(Control(66, Payload().U32(99))));
    ASSERT_TRUE(AwaitBack(21, 1));
    Marks after = Take();
    EXPECT_EQ(Back(21).size(), 1u);
    EXPECT_EQ(after.answers, before.answers + 1) << "only the answer to the whole request";
    after.answers = before.answers;
    EXPECT_EQ(after, before);
}

TEST_F(Answers, AShortMessageIsLoggedAtLogLevelThreeToTheSinkAndThePlayersLog) {
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("answers"));
    player_->SetPlayerLog(log);
    ASSERT_TRUE(SendAndTake(wpm::Cut(Control(22, Payload().U32(kOther)), 7)));
    EXPECT_FALSE(ConsoleHas("corrupted")) << "not at log level 2";
    player_->SetLogLevel(3);
    ASSERT_TRUE(SendAndTake(wpm::Cut(Control(22, Payload().U32(kOther)), 7)));
    EXPECT_TRUE(ConsoleHas("CTRLPLAYER : Control Message corrupted Size:7  22"));
    EXPECT_FALSE(player_->IsDead());
    std::ifstream file(world_->logs.path() / "logs" / "answers_00.log");
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(written.find("CTRLPLAYER : Control Message corrupted Size:7  22"), std::string::npos) << written;
}

TEST_F(Answers, AWeaponChangeTheServerDeniedIsLogged) {
    ASSERT_TRUE(SendAndTake({Control(16, Payload().U16(0)), Control(16, Payload().U16(33))}));
    const std::vector<std::string> lines = testsupport::HudConsoleLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Weapon change denied") != std::string::npos; }),
              1);
    EXPECT_TRUE(ConsoleHas("Weapon change denied: 33"));
}

TEST_F(Answers, APlayerActionReplyNeedsSixBytes) {
    ASSERT_TRUE(SendAndTake({Control(61), wpm::Cut(Control(61, Payload().U16(13)), 5)}));
    EXPECT_TRUE(Hud(4038).empty()) << "4 and 5 bytes are ignored";
    ASSERT_TRUE(SendAndTake(Control(61, Payload().U16(13))));
    EXPECT_EQ(Hud(4038).size(), 1u) << "6 bytes reach the reply";
}

// Both texts fill the placeholders of the text of group 6 the message names.
TEST_F(Answers, TwoTextsFillTheirPlaceholdersOnTheHud) {
    const char* text = "%n sold %i to you";
    texts_->AddText(1, &text, 990, 6);
    player_->routeToTable = true;
    world_->context.effectsOn = 1;
    world_->context.controlledActor = player_.get();
    ASSERT_TRUE(SendAndTake(Control(76, Payload().U32(990).U8(5).U8(5).Text("Borisrifle", false))));
    ASSERT_TRUE(SendAndTake(Control(76, Payload().U32(990).U8(5).U8(0).Text("Boris", false))));
    EXPECT_EQ(HudLines(), (std::vector<std::string>{"Boris sold rifle to you"})) << "an empty second text shows nothing";
    world_->context.controlledActor = nullptr;
}

TEST_F(Answers, TwoTextsOfFiftyAndFortyThreeCharactersAreIgnored) {
    player_->SetLogLevel(3);
    ASSERT_TRUE(SendAndTake(Control(76, Payload().U32(1).U8(50).U8(43).Fill(93, 'a'))));
    EXPECT_TRUE(ConsoleHas("Control Message corrupted Size:103  76"));
    testsupport::ClearHudConsole();
    ASSERT_TRUE(SendAndTake(Control(76, Payload().U32(1).U8(50).U8(42).Fill(92, 'a'))));
    EXPECT_FALSE(ConsoleHas("corrupted")) << "92 together fit";
}

// --- the longer payloads

struct AppCase {
    const char* name;
    Bytes record;
    std::uint32_t hud = 0;        // the HUD message it sends, 0 none
    std::uint32_t host = 0;       // the host's
    std::uint32_t screen = 0;     // the client screen's
    const char* line = nullptr;   // the HUD line or the console line it shows
    bool sendsBack = false;
};

TEST_F(Answers, ApartmentMessagesByTypeAndSize) {
    const AppCase cases[] = {
        {"entry", Payload().U8(1).U32(11).U32(22).U8(3), 194, 10105, 0, nullptr},  // the HUD asks for the world id
        {"entry of 11 bytes", Payload().U8(1).U32(11).U32(22).U8(3).U8(0), 0, 0, 0, nullptr},
        {"locked", Payload().U8(3), 0, 0, 0, "The door is locked."},
        {"warp to a player", Payload().U8(4).U8(1).U32(77).U16(5), 0, 0, 10107, nullptr},
        {"warp by world change", Payload().U8(4).U8(0).U32(77).U16(5), 0, 10002, 0, nullptr},
        {"warp of 9 bytes", Payload().U8(4).U8(0).U32(77).U16(5).U8(0), 0, 0, 0, nullptr},
        {"named", Payload().U8(5).Text("Vera"), 0, 0, 0, "This apartment belongs to Vera."},
        {"named without its end", Payload().U8(5).Text("Vera", false), 0, 0, 0, nullptr},
        {"hud 4026", Payload().U8(6).U8(9).U8(1), 4026, 0, 0, nullptr},
        {"hud 4026 short", Payload().U8(6).U8(9), 0, 0, 0, nullptr},
        {"bounce", Payload().U8(7).U32(0x01020304), 0, 0, 0, nullptr, true},
        {"bounce short", Payload().U8(7).U16(1), 0, 0, 0, nullptr},
        {"enter", Payload().U8(9).U32(12), 0, 10002, 0, nullptr},
        {"enter short", Payload().U8(9).U16(12), 0, 0, 0, nullptr},
        {"stats", Payload().U8(10).U32(1).U32(2).U32(3).U8(4).Fill(4, 0), 4015, 0, 0, "Show App Stats"},
        {"stats short", Payload().U8(10).U32(1), 0, 0, 0, nullptr},
        {"clan stats", Payload().U8(11).Fill(60, 1), 4019, 0, 0, "Show Clan Stats"},
        {"clan stats short", Payload().U8(11).Fill(40, 1), 0, 0, 0, nullptr},
        {"terminal", Payload().U8(12).U32(3).U8(4).U32(5), 0, 10102, 0, nullptr},
        {"terminal short", Payload().U8(12).U32(3).U8(4), 0, 0, 0, nullptr},
        {"vehicle stats", Payload().U8(13).U32(31).U32(32).U8(33), 0, 0, 0, "VID: 31 / Owner: 32 / Type: 33"},
        {"cube", Payload().U8(14).U32(88), 4040, 0, 0, nullptr},
        {"unknown", Payload().U8(2).U32(88), 0, 0, 0, nullptr},
    };
    for (const AppCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHud();
        TheHost().calls.clear();
        screenOwner_->calls.clear();
        testsupport::ClearHudConsole();
        const std::size_t backBefore = Back(21).size();
        ASSERT_TRUE(SendAndTake(Control(56, Payload().Bytes(c.record))));
        std::size_t hudCount = 0;
        for (const auto& m : heard_->heard)
            if (m.id != 4012) ++hudCount;
        EXPECT_EQ(hudCount, c.hud ? 1u : 0u);
        if (c.hud) {
            EXPECT_EQ(Hud(c.hud).size(), 1u);
        }
        // Where the HUD acts on it without a terminal, what it did.
        if (c.hud == 194) {
            EXPECT_TRUE(player_->GetHud()->IsCodeEntryOpen());
        }
        if (c.hud == 4026) {
            EXPECT_TRUE(player_->GetHud()->IsHoloarenaOpen());
        }
        EXPECT_EQ(TheHost().calls.size(), c.host ? 1u : 0u);
        if (c.host && !TheHost().calls.empty()) {
            EXPECT_EQ(TheHost().calls[0].id, c.host);
        }
        EXPECT_EQ(screenOwner_->calls.size(), c.screen ? 1u : 0u);
        if (c.screen && !screenOwner_->calls.empty()) {
            EXPECT_EQ(screenOwner_->calls[0].id, c.screen);
        }
        if (c.line) {
            EXPECT_TRUE(ConsoleHas(c.line) || (!HudLines().empty() && HudLines()[0] == c.line)) << c.line;
        }
        if (c.sendsBack) {
            ASSERT_TRUE(AwaitBack(21, backBefore + 1));
            EXPECT_EQ(Back(21).back(), (Bytes{21, 5, 0, 56, 8, 4, 3, 2, 1}));
        }
    }
}

TEST_F(Answers, AWarpByWorldChangeNamesTheWorldAndTheEntity) {
    ASSERT_TRUE(SendAndTake(Control(56, Payload().U8(4).U8(0).U32(77).U16(5))));
    ASSERT_EQ(TheHost().calls.size(), 1u);
    const Bytes& r = TheHost().calls[0].block;
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(At<std::int32_t>(r, 24), -1);
    EXPECT_EQ(At<std::int32_t>(r, 28), 77);
    EXPECT_EQ(At<std::int32_t>(r, 32), 5);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 24), Bytes(24, 0));
}

struct ReplyCase {
    const char* name;
    Bytes record;
    std::uint32_t hud = 0;
    std::uint32_t hudKind = 0;  // of 4038
    std::uint32_t host = 0;
    std::int32_t charSys = 0;
};

TEST_F(Answers, PlayerActionRepliesByTypeAndSize) {
    const ReplyCase cases[] = {
        {"respawn station", Payload().U16(2).U16(0).U32(3).U16(4), 0, 0, 0, 143},
        {"respawn station of 12", Payload().U16(2).U16(0).U32(3).U32(4), 0, 0, 0, 0},
        {"world change", Payload().U16(4).U16(0).U32(12).U32(3), 0, 0, 10002, 177},
        {"hud 4021", Payload().U16(8).U16(0).U32(1).U32(2).U16(3).U8(4), 4021},
        {"hud 4021 short", Payload().U16(8).U16(0).U32(1).U32(2).U16(3), 0},
        {"hud 4035", Payload().U16(11).U16(0).U32(9), 4035},
        {"hud 4035 short", Payload().U16(11).U16(0).U16(9), 0},
        {"hud 4037", Payload().U16(12).U16(0).U8(1), 4037},
        {"window 1", Payload().U16(13), 4038, 1},
        {"window 3", Payload().U16(14).U16(0).U32(1).U16(2).U16(3), 4038, 3},
        {"window 3 short", Payload().U16(14).U16(0).U32(1), 0},
        {"move respawn", Payload().U16(18).U16(0).U16(1).U8(1), 0, 0, 0, 190},
        {"move respawn of 8", Payload().U16(18).U16(0).U16(1).U8(1).U8(0), 0, 0, 0, 0},
        {"unknown", Payload().U16(19).U16(0).U32(1), 0},
        {"type 1", Payload().U16(1).U16(0).U32(1), 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHud();
        TheHost().calls.clear();
        charSys()->ClearReceived();
        BASEIFACE* hud = player_->GetHud();
        const std::size_t windowsBefore = hud->Windows().size();
        ASSERT_TRUE(SendAndTake(Control(61, Payload().Bytes(c.record))));
        switch (c.hud) {
            case 4021: EXPECT_EQ(hud->Windows().size(), windowsBefore + 1) << "the request's window"; break;
            case 4035: {
                const auto kinds = hud->route->CallsOf("SetKind");
                ASSERT_FALSE(kinds.empty());
                EXPECT_EQ(kinds.back().value, 9);
                break;
            }
            case 4037: {
                EXPECT_EQ(hud->aux->GetMailCount(), 1);
                break;
            }
            case 4038: EXPECT_TRUE(c.hudKind == 1 ? hud->IsContainerOpen() : hud->IsVehicleSeatOpen()); break;
            default: EXPECT_EQ(hud->Windows().size(), windowsBefore); break;
        }
        std::size_t hudCount = 0;
        for (const auto& m : heard_->heard)
            if (m.id != 4012) ++hudCount;
        EXPECT_EQ(hudCount, c.hud ? 1u : 0u);
        if (c.hud) {
            const auto got = Hud(c.hud);
            ASSERT_EQ(got.size(), 1u);
            if (c.hudKind) {
                EXPECT_EQ(U32(got[0].block, 0), c.hudKind);
            }
        }
        EXPECT_EQ(TheHost().calls.size(), c.host ? 1u : 0u);
        if (c.charSys)
            EXPECT_FALSE(charSys()->ReceivedWithId(c.charSys).empty()) << c.charSys;
        else
            EXPECT_TRUE(charSys()->Received().empty()) << charSys()->Received().size();
    }
}

TEST_F(Answers, TheWarpListReplyIsKeptAndPrinted) {
    const Payload list = Payload().U16(6).U16(0).U32(101).U32(2).U8(3).Text("Ana").U32(102).U32(3).U8(2).Text("Bo");
    ASSERT_TRUE(SendAndTake(Control(61, list)));
    EXPECT_TRUE(ConsoleHas("0. Player: Ana WID:2 CharID:101"));
    EXPECT_TRUE(ConsoleHas("1. Player: Bo WID:3 CharID:102"));
}

// A gamemaster's readout: each entry printed to the log sink; an entry longer than
// the record, and good lists past their eight items, are not read beyond it.
TEST_F(Answers, GamemasterReadoutsArePrintedForAGamemasterOnly) {
    const Payload head = Payload().U16(32).U16(0).U32(0);
    const Payload readout =
        Payload(head)
            .U16(1).U32(7).U32(8).U32(1001).F32(2.5f)
            .U16(2).U32(8).U32(6).U32(1002).U8(3).U8(4)
            .U16(3).U32(9).U32(14).U32(1003).U8(5).U8(6).U32(7).U32(8)
            .U16(4).U32(10).U32(69).U32(2).U8(9).U32(501).U32(502).Fill(24, 0).F32(1.5f).F32(0.5f).Fill(24, 0);
    ASSERT_TRUE(SendAndTake(Control(253, readout)));
    EXPECT_TRUE(testsupport::HudConsoleLines().empty()) << "not a gamemaster";
    player_->SetRank(10);
    ASSERT_TRUE(SendAndTake(Control(253, readout)));
    const std::vector<std::string> expected{
        "Native Spawn 7:\tDescID: 1001, \tMaxSpawn:2.500000",
        "NPC Type Loot 8:\tItemID: 1002, \tQuality:3, \tRand:4",
        "New NPC Spawn 9:\tDescID: 1003, \tMaxSpawn:5, \tGroupID:6, \tSpawnRange:7, \tCount:8",
        "Good List 10: \tItem Count:2 \tQuality:9",
        "      Item 0: \tItem :501 \tPrice Factor:1.500000",
        "      Item 1: \tItem :502 \tPrice Factor:0.500000",
    };
    EXPECT_EQ(testsupport::HudConsoleLines(), expected);

    // A good list of twelve: eight are shown, their factors from 37 on; an entry that
    // names more bytes than follow stops the readout.
    testsupport::ClearHudConsole();
    Payload many = Payload(head).U16(4).U32(11).U32(69).U32(12).U8(1);
    for (std::uint32_t i = 0; i < 8; ++i) many.U32(600 + i);
    for (int i = 0; i < 8; ++i) many.F32(static_cast<float>(i));
    many.U16(1).U32(12).U32(400).U32(1).F32(1.0f);
    ASSERT_TRUE(SendAndTake(Control(253, many)));
    ASSERT_EQ(testsupport::HudConsoleLines().size(), 9u);
    EXPECT_EQ(testsupport::HudConsoleLines()[0], "Good List 11: \tItem Count:12 \tQuality:1");
    EXPECT_EQ(testsupport::HudConsoleLines()[8], "      Item 7: \tItem :607 \tPrice Factor:7.000000");

    testsupport::ClearHudConsole();
    ASSERT_TRUE(SendAndTake(Control(253, Payload().U16(32).U16(1).U32(0).U16(1).U32(7).U32(8).U32(1).F32(1))));
    EXPECT_TRUE(testsupport::HudConsoleLines().empty()) << "a wrong head";
}

// --- stat texts

TEST_F(Answers, KindThreeStatTextsShowTheLevelAndUpToSixEntries) {
    struct Case {
        const char* name;
        Payload data;
        std::uint16_t count;
        const char* line;  // null: no line
    };
    const Case cases[] = {
        {"count 0", Payload().U8(20), 0, nullptr},
        // Level 20 shows (60 - 50) / 2 + 50 = 55; an entry with its top bit names a skill
        // (e + 872 - 1000) shown with the level itself.
        {"count 3", Payload().U8(20).U8(2).U8(130), 3, "Stats: 2: 55, 1002: 20"},
        {"count 7", Payload().U8(10).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6), 7, "Stats: 1: 30, 2: 30, 3: 30, 4: 30, 5: 30, 6: 30"},
        {"count 9", Payload().U8(10).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(7).U8(8), 9,
         "Stats: 1: 30, 2: 30, 3: 30, 4: 30, 5: 30, 6: 30"},
        {"count past the message", Payload().U8(40).U8(1), 200, "Stats: 1: 75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHud();
        ASSERT_TRUE(SendAndTake(Control(75, Payload().U32(100000).U32(0).U8(3).U16(c.count).Bytes(c.data.bytes()))));
        if (c.line)
            EXPECT_EQ(HudLines(), (std::vector<std::string>{c.line}));
        else
            EXPECT_TRUE(HudLines().empty());
    }
}

// Kinds 1 and 2 ask the item queries for the use and weapon requirements and show what
// they answer, in the query's own record.
TEST_F(Answers, WeaponStatTextsShowTheWeaponsRequirements) {
    testfiles::SavedFolders saved;
    testfiles::TempFolder folder;
    ASSERT_TRUE(SetSearchFolders({}));
    ASSERT_TRUE(SetBaseFolder(folder.path().string()));
    testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
    const std::vector<testfiles::DefinitionRow> rows{{{"EntryId", "1040"}, {"Level", "40"}, {"Type", "1"}}};
    testfiles::WriteFile(folder / "definitions" / "Weapons.csv", testfiles::DefinitionRows("Weapons.csv", rows));
    ASSERT_NO_THROW(Def::CreateDatabase());
    struct Destroy {
        ~Destroy() { Def::DestroyDatabase(); }
    } destroy;

    BYTE count = 0;
    std::uint32_t targets[6] = {};
    std::uint16_t values[6] = {};
    ASSERT_TRUE(GetWeaponRequirements(nullptr, 1040, &count, targets, values));
    ASSERT_EQ(count, 3);
    std::string expected = "Stats: ";
    for (BYTE i = 0; i < count; ++i)
        expected += (i ? ", " : "") + std::to_string(targets[i]) + ": " + std::to_string(values[i]);

    ClearHud();
    ASSERT_TRUE(SendAndTake(Control(75, Payload().U32(100000).U32(0).U8(2).U16(1).U16(1040))));
    EXPECT_EQ(HudLines(), (std::vector<std::string>{expected}));

    ClearHud();
    ASSERT_TRUE(SendAndTake(Control(75, Payload().U32(100000).U32(0).U8(2).U16(1).U16(7))));
    EXPECT_EQ(HudLines(), (std::vector<std::string>{"Stats: 1001: 0, 1: 0"})) << "an unknown weapon is type 0 of level 0";
}

TEST(AnswersFormula, StatLevelValues) {
    const std::pair<int, int> cases[] = {{0, 0},   {16, 48},  {17, 50}, {25, 62}, {26, 63},
                                         {33, 70}, {34, 71},  {100, 111}, {255, 204}};
    for (const auto& [level, value] : cases) EXPECT_EQ(BASECTRLPLAYER::StatLevelValue(level), value) << level;
}

// --- the player actions the replies answer

TEST(AnswersFormula, TheApartmentPrice) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 500}, {1, 550}, {50, 850}, {551, 4000}, {520, 4000}, {-100, -150}, {400000000, 500}, {-400000000, 500},
    };
    for (const auto& [a, price] : cases) EXPECT_EQ(BASECTRLPLAYER::ApartmentPrice(a), price) << a;
}

TEST_F(Answers, PlayerActionsGoToTheServerAsBuilt) {
    struct Case {
        const char* name;
        BASECTRLPLAYER::PLAYERACTIONREQUEST request;
        Bytes payload;  // after the head; empty: nothing sent
    };
    const char ana[] = "Ana";
    const char bo[] = "Bo";
    const BYTE raw[3] = {7, 8, 9};
    std::vector<Case> cases;
    auto add = [&](const char* name, auto fill, Bytes payload) {
        Case c{name, {}, std::move(payload)};
        fill(c.request);
        cases.push_back(c);
    };
    // {u16 action, u16 0}, then the fields from 4.
    add("2", [](auto& r) { r.type = 2; r.a = 0x01020304; r.b = 0x0506; }, {2, 0, 0, 0, 4, 3, 2, 1, 6, 5});
    add("3 with -1", [](auto& r) { r.type = 3; r.a = -1; r.c = 9; }, {3, 0, 0, 0, 9, 0});
    add("3", [](auto& r) { r.type = 3; r.a = 1; r.b = 2; r.c = 3; }, {4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0});
    add("7", [&](auto& r) { r.type = 7; r.a = 4; r.first = ana; }, {5, 0, 0, 0, 4, 0, 0, 0, 'A', 'n', 'a', 0});
    add("8", [&](auto& r) { r.type = 8; r.a = 1; r.b = 2; r.first = ana; r.second = bo; },
        {7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 3, 0, 'A', 'n', 'a', 0, 'B', 'o', 0});
    add("9", [&](auto& r) { r.type = 9; r.a = 1; r.b = 2; r.bytes = raw; r.length = 3; },
        {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 7, 8, 9});
    add("9 too long", [&](auto& r) { r.type = 9; r.bytes = raw; r.length = 60; }, {});
    add("10", [](auto& r) { r.type = 10; }, {10, 0, 0, 0});
    add("11", [](auto& r) { r.type = 11; r.a = 5; r.b = 6; }, {15, 0, 0, 0, 5, 0, 0, 0, 6});
    add("12", [](auto& r) { r.type = 12; r.a = 3; }, {17, 0, 0, 0, 3});
    add("13", [](auto& r) { r.type = 13; r.a = 0x00040102; }, {18, 0, 0, 0, 2, 1, 4});
    add("5 answers only", [](auto& r) { r.type = 5; r.a = 50; }, {});
    add("unknown", [](auto& r) { r.type = 4; }, {});
    std::size_t expected = 0;
    for (Case& c : cases) {
        const std::int32_t value = player_->RequestPlayerAction(c.request);
        if (c.request.type == 5) {
            EXPECT_EQ(value, 850);
            EXPECT_EQ(c.request.answerKind, 150);
            EXPECT_EQ(c.request.price, 850);
        }
        if (!c.payload.empty()) ++expected;
    }
    ASSERT_TRUE(AwaitBack(21, expected));
    const auto back = Back(21);
    ASSERT_EQ(back.size(), expected);
    std::size_t k = 0;
    for (const Case& c : cases) {
        if (c.payload.empty()) continue;
        SCOPED_TRACE(c.name);
        Bytes want{21, 5, 0, 61};
        want.insert(want.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(back[k++], want);
    }
}

// --- the results the world manager is given

TEST_F(Answers, ResultsByTypeAndSubType) {
    charSys()->SetAnswer(167, [](std::int32_t, void*) { return false; });
    struct Case {
        const char* name;
        Bytes message;
        bool result;
    };
    const Case cases[] = {
        {"control", Control(82), true},
        {"unknown sub-type", Control(250), true},
        {"control without sub-type", Bytes{21, 5, 0}, false},
        {"73 refused", Control(73), false},
        {"correction", wpm::Correction(kPlayer, std::nullopt), false},
        {"appearance", wpm::AppState(kPlayer, {}), false},
        {"changes", wpm::AppChanges(kPlayer, {}), false},
        {"spawn information", wpm::SpawnInfoRequest(kPlayer), true},
        {"short spawn information", Bytes{29, 5}, true},
        {"stat request", wpm::StatRequest(kPlayer, 0), false},
        {"another type", Bytes{39, 5, 0, 1}, false},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.message;
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
        EXPECT_EQ(player_->OnUpdateMessage(&message), c.result) << c.name;
    }
    charSys()->SetAnswer(167, [](std::int32_t, void* data) {
        std::memset(data, 0, 4);
        return true;
    });
    Bytes quiet = Control(73);
    NETMESSAGE message{static_cast<std::int32_t>(quiet.size()), quiet.data(), 0};
    EXPECT_TRUE(player_->OnUpdateMessage(&message)) << "73 with an answered count";
    EXPECT_FALSE(player_->OnUpdateMessage(nullptr));
}

}  // namespace basectrlplayer_answers_test
