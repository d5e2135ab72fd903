// The controller's message table: which ids it answers itself and with what, that a
// record of the wrong size changes nothing, the external-camera rules, the dialog, seats,
// the texts shown on the HUD, the chat-line sender names, and the control messages the
// rows send, captured as the server's session receives them over 127.0.0.1.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/hudchatmsgdata.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecontainerwindow.h"
#include "scripts/dialogscript.h"
#include "tests/support/fakeweapon.h"
#include "tests/support/hudconsole.h"
#include "tests/support/recordinghost.h"
#include "tests/support/hudmarks.h"
#include "tests/support/recordinghud.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/movingworld.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "tests/support/weaponowner.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/weapon/weapon.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace basectrlplayer_dispatch_test {

using Bytes = std::vector<BYTE>;
namespace local = playermsg::local;

// The controller's own messages carry this id cut short: the tests expect 05 00 after the leading
// 21, not 05 14. Local records that name the player, such as the seat request and the container
// release, carry the whole value, 05 14 00 00 in memory.
constexpr std::uint32_t kId = 0x1405;  // sends as player 5

// Writes through memcpy, so a field may sit at an unaligned offset of a byte block. The type of
// the value decides how many bytes are written, which is why calls with a bare literal spell out
// Put<std::uint16_t> or Put<std::int32_t>. Nothing checks the end of the block; the caller must
// leave room for at + sizeof(T).
template <class T>
void Put(void* data, std::size_t at, T value) {
    std::memcpy(static_cast<BYTE*>(data) + at, &value, sizeof value);
}
// The counterpart of Put, with the same rule: T gives the width, and the caller makes sure the
// block is long enough, usually by asserting its size first.
template <class T>
T Get(const void* data, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(data) + at, sizeof value);
    return value;
}

// A controller as the variants build it: the player actor's message slot reaches the
// same table, so what the player actor prints reaches the HUD.
class Player : public BASECTRLPLAYER {
public:
    // BASEPLAYER can be initialised here because it is a virtual base, which the most derived
    // class has to construct itself. The id is set at once, so any later message from the player
    // already goes out under kId.
    explicit Player(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(kId); }
    // Overriding the slot closes the loop: a message sent to the actor virtually enters the
    // controller's table first. A test that wants the player actor's own answer must call
    // BASEPLAYER::ProcessMessage by its qualified name.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        return Receive(code, size, data) ? 1 : 0;
    }
    // A root that also keeps what it is sent, for what the HUD does not act on yet.
    testsupport::RecordingHud* GiveHud() {
        auto root = std::make_unique<testsupport::RecordingHud>(context, this);
        // The raw pointer has to be taken before the move, since root is null afterwards. The
        // player owns the HUD, so the returned pointer is good until DropHud or the player's end.
        testsupport::RecordingHud* kept = root.get();
        hud = std::move(root);
        return kept;
    }
    // After this the pointer GiveHud returned dangles. Tests set the fixture's hud to null as
    // well, and must not call Take or HudTexts any more, as both read through it.
    void DropHud() { hud.reset(); }
    using BASEPLAYERCHARSYS::DropToGround;
    void Sit() { moveFlags = static_cast<std::uint16_t>(moveFlags | MOVEFLAG_SEATED); }
    bool Seated() const { return (moveFlags & MOVEFLAG_SEATED) != 0; }
    kvVector3 Velocity() const { return velocity; }
    float Shake() const { return shakeAmount; }
    // Sets the container state directly instead of going through the UseContainer row, so no box
    // actor is needed and no window is opened. The delete lets it be called again without leaking
    // the previous container.
    void OpenContainer(std::uint32_t objectId) {
        delete openContainer;
        openContainer = new ITEMCON_PLAYER(context, nullptr);
        containerObjectId = objectId;
        containerOpen = 1;
    }
    bool HasOpenContainer() const { return openContainer != nullptr; }
    using BASECTRLPLAYER::OnServerControl;
    using BASECTRLPLAYER::cameraChanged;
    using BASECTRLPLAYER::externalDistance;
    using BASECTRLPLAYER::externalRequests;
    using BASECTRLPLAYER::inDialog;
    using BASECTRLPLAYER::viewPitch;
    using BASECTRLPLAYER::viewYaw;
};

// A world object that keeps what it is told and answers what the test set.
class Actor : public BASEWORLDACTOR {
public:
    Actor(HOSTCONTEXT* context, std::uint32_t id) : BASEWORLDACTOR(context) { SetId(id); }
    // Keeps a copy of the block, because senders build their records on the stack and a kept
    // pointer would dangle by the time the test looks. Null data or a size of zero or less is kept
    // as an empty block. Pointers inside a record are copied as they are, not what they point to.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        Bytes block;
        if (data && size > 0) block.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        told.push_back({code, block});
        const auto answer = answers.find(code);
        // A code the test set no answer for gets 0, which the sender takes as refused or not
        // handled.
        return answer != answers.end() ? answer->second : 0;
    }
    struct Told {
        std::uint32_t code;
        Bytes block;
    };
    std::vector<Told> told;
    // Message code to return value; tests fill it to make the object accept a request, for example
    // SeatRequest with 1.
    std::map<std::uint32_t, std::int32_t> answers;
};

// A weapon in hand that answers the item type it expects, and keeps its messages.
class Weapon : public testsupport::FakeWeapon {
public:
    // A negative expected type makes a weapon that never answers the question, which is a
    // different case from having no weapon at all.
    explicit Weapon(std::int32_t expected) : expected(expected) {}
    std::int32_t HandleMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Recorded before the code is looked at, so messages the weapon refuses are listed too.
        codes.push_back(code);
        if (code == playermsg::localweapon::ExpectedItem && size == 2 && data && expected >= 0) {
            Put<std::uint16_t>(data, 0, static_cast<std::uint16_t>(expected));
            return 1;
        }
        return 0;
    }
    // The item type reported as a 16-bit value; below zero means no answer.
    std::int32_t expected;
    std::vector<std::uint32_t> codes;
};

// The host: every local message it is given.
testsupport::RecordingHost& TheHost() {
    // One host object is shared by the calls of this function, so what an earlier user recorded
    // may still be in it. This clears the ignored list; a test that counts calls has to clear
    // calls itself.
    testsupport::RecordingHost& host = testsupport::TheRecordingHost();
    host.ignored.clear();
    return host;
}

// Everything a row can touch, as one comparable picture.
struct Picture {
    // Values are kept by copy, so a picture stays as it was while the player changes.
    kvVector3 position, velocity;
    float pitch, yaw, viewPitch, viewYaw, shake;
    std::int32_t requests;
    bool external, cameraChanged, inDialog, seated;
    // Lengths of the three recording lists, not their contents. The lists only grow between two
    // pictures as long as the test clears none of them, so equal lengths mean nothing was added.
    std::size_t hud, chars, sent;
    std::uint16_t stateFlags;
    testsupport::HudMarks hudMarks;
};

// The shared set-up for the table tests: a player with a recording HUD and a test character
// system, in a world of its own, with a recording sender in place of the network session. The
// context starts neither as client nor as server, which the tests call offline; a test sets
// isClient or isServer when it needs a side.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is filled before the world and the player are built, since both take its
        // address in their constructors.
        context.engineManager = &engines;
        context.console = &console;
        context.effectsOn = 1;
        context.sessionManager = &sender;
        context.texts = &texts;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
        context.worldManager = world.get();
        player = std::make_unique<Player>(&context);
        // The player is published as the controlled actor only once it is fully built.
        context.controlledActor = player.get();
        // Many tests count from these values: explosion centres, the distances to doors and
        // targets, and the numbers the query rows must return. All components differ, so a swapped
        // axis shows up.
        player->SetPosition(kvVector3{100.0f, 20.0f, -30.0f});
        player->SetVelocity(kvVector3{1.0f, 2.0f, 3.0f});
        player->SetView(5.0f, 45.0f);
        hud = player->GiveHud();
        chars = TestCharSystem(player->GetCharSystem());
        // A failed assertion here leaves the set-up early, so the test body does not run with a
        // null character system.
        ASSERT_NE(chars, nullptr);
        // Building the player and its HUD may already have told the character system something;
        // tests count from an empty list.
        chars->ClearReceived();
    }
    void TearDown() override {
        // Cleared before the player is destroyed, so nothing that runs during the destruction can
        // reach a half-destroyed actor through the context.
        context.controlledActor = nullptr;
        // The player goes while the world and the rest of the fixture still exist. From here on
        // hud and chars point at freed objects.
        player.reset();
    }
    // Puts a recording actor into the world and returns a pointer the world owns. Do not delete it
    // unless it has been taken out with RemoveActor first.
    Actor* AddActor(std::uint32_t id) {
        auto* actor = new Actor(&context, id);
        EXPECT_TRUE(world->AddActor(actor));  // the world owns it
        actor->told.clear();                  // what the world tells a new actor
        return actor;
    }
    // Reads through hud, so it needs a HUD in place; it cannot be used after DropHud.
    Picture Take() const {
        return {player->GetPosition(),
                player->Velocity(),
                player->GetPitch(),
                player->GetYaw(),
                player->viewPitch,
                player->viewYaw,
                player->Shake(),
                player->GetExternalRequests(),
                player->IsExternalViewWanted(),
                player->cameraChanged,
                player->IsInDialog(),
                player->Seated(),
                hud->heard.size(),
                chars->Received().size(),
                sender.sent.size(),
                player->GetStateFlags(),
                testsupport::TakeHudMarks(hud)};
    }
    static void ExpectSame(const Picture& a, const Picture& b) {
        // Position and velocity are compared bit by bit, so even a change from 0 to -0, which ==
        // would let pass, counts as a change.
        EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0);
        EXPECT_EQ(std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity), 0);
        EXPECT_EQ(a.pitch, b.pitch);
        EXPECT_EQ(a.yaw, b.yaw);
        EXPECT_EQ(a.viewPitch, b.viewPitch);
        EXPECT_EQ(a.viewYaw, b.viewYaw);
        EXPECT_EQ(a.shake, b.shake);
        EXPECT_EQ(a.requests, b.requests);
        EXPECT_EQ(a.external, b.external);
        EXPECT_EQ(a.cameraChanged, b.cameraChanged);
        EXPECT_EQ(a.inDialog, b.inDialog);
        EXPECT_EQ(a.seated, b.seated);
        EXPECT_EQ(a.hud, b.hud) << "the HUD was told something";
        EXPECT_EQ(a.chars, b.chars) << "the character system was told something";
        EXPECT_EQ(a.sent, b.sent) << "a control message went";
        EXPECT_EQ(a.stateFlags, b.stateFlags);
        EXPECT_EQ(a.hudMarks, b.hudMarks) << "the HUD shows or opens something";
    }
    // The control messages of that sub-type the session was handed.
    std::vector<testsupport::SentMessage> Controls(BYTE subType) const {
        std::vector<testsupport::SentMessage> out;
        for (const auto& m : sender.sent)
            if (m.bytes.size() >= 4 && m.bytes[0] == 21 && m.bytes[3] == subType) out.push_back(m);
        return out;
    }
    // The game texts the HUD printed into its chat output.
    std::vector<std::string> HudTexts() const { return testsupport::HudGameLines(hud); }
    // Sends a state event: the 16-bit code at 0 and the on or off flag in byte 2, in a record of
    // exactly 8 bytes. The assertion inside returns from this helper alone; the calling test goes
    // on, marked as failed.
    void External(std::uint16_t code, bool on) {
        BYTE event[8] = {};
        Put(event, 0, code);
        event[2] = on ? 1 : 0;
        ASSERT_TRUE(player->Receive(local::StateEvent, sizeof event, event));
    }

    // Members are destroyed in reverse order, so the recorders and the context outlast the world
    // and the player that point to them.
    testfiles::LogFolder logs;
    testsupport::TestGenMgr engines;
    testfiles::RecordingConsole console;
    testsupport::RecordingSender sender;
    // The braces zero the context, so a pointer a test does not set, such as the command parser or
    // the host, starts as null.
    HOSTCONTEXT context{};
    TEXTRSCMGR texts{&context};
    std::unique_ptr<WORLDMGR> world;  // before the player: the player leaves it on its way out
    std::unique_ptr<Player> player;
    // Points into the player, which owns the HUD. Set to null by tests that drop it.
    testsupport::RecordingHud* hud = nullptr;
    TESTCHARSYSTEM* chars = nullptr;
};

// --- the dispatch order

TEST_F(Dispatch, FiftyEightIsAnsweredFalseAndNeverReachesTheShareOrThePlayerActor) {
    // The player actor would answer a 2-byte 58 by writing its second byte.
    BYTE block[2] = {0x06, 0xEE};
    const Picture before = Take();
    EXPECT_FALSE(player->Receive(local::NeverPassed, sizeof block, block));
    EXPECT_EQ(block[1], 0xEE);
    ExpectSame(before, Take());
    // The qualified call goes round the controller's table. Without this line the refusal above
    // could just as well mean that nobody handles 58; here the same block with the same size gets
    // an answer.
    EXPECT_EQ(player->BASEPLAYER::ProcessMessage(local::NeverPassed, sizeof block, block), 1)
        << "the player actor does answer it when asked itself";
}

TEST_F(Dispatch, OneHundredAndOneGoesToTheShareAndThenThePlayerActorWhoseAnswerCounts) {
    BYTE shot[8] = {};
    // The marker for the aim value: the share must overwrite it, so a value still at -1 afterwards
    // means the message did not get there.
    Put(shot, 0, -1.0f);
    ASSERT_FALSE(player->GetStateFlags() & PlayerState::Shot);
    EXPECT_TRUE(player->Receive(local::Shot, sizeof shot, shot));
    EXPECT_NE(Get<float>(shot, 0), -1.0f) << "the share wrote its aim value";
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::Shot) << "and the player actor marked the shot";
}

TEST_F(Dispatch, AnIdOutsideTheTableFallsThroughAndTheCharacterRecordIsNotTheBasesToRead) {
    // 167 is the world controller's; the base passes it on, and neither part takes it.
    BYTE record[69] = {};
    // 999 matches none of the numbers SetUp gave the player, so if the record were read into the
    // position, the velocity or the view, the two pictures would differ.
    Put(record, 4, 999.0f);
    const Picture before = Take();
    EXPECT_FALSE(player->Receive(CtrlMessage::CharacterRecord, sizeof record, record));
    ExpectSame(before, Take());
    // What the player actor answers comes back through the table: its 25 tells death.
    BYTE dead = 7;
    EXPECT_TRUE(player->Receive(25, 1, &dead));
    EXPECT_EQ(dead, 0);
}

// --- sizes

TEST_F(Dispatch, EveryRowTakesItsOwnSizeOnlyAndAWrongSizeChangesNothing) {
    // As a client, the rows that report to the server do send, so a message sent for a record of
    // the wrong size would be counted by the picture.
    context.isClient = 1;
    // The dialog row needs a real actor to point at.
    Actor* npc = AddActor(700);
    const char* name = "Tom";
    const char* text = "hello";
    struct Row {
        // Each row names a message, its accepted size, one size it must refuse, and how to fill
        // the accepted record. A null fill means an all-zero block is a valid record for that row.
        // When adding a row, keep both sizes within the 64-byte block below.
        std::uint32_t id;
        std::int32_t right;
        std::int32_t wrong;
        std::function<void(BYTE*)> fill;  // the right-size record
    };
    auto vector3 = [](BYTE* b) {
        Put(b, 0, 7.0f);
        Put(b, 4, 8.0f);
        Put(b, 8, 9.0f);
    };
    const std::vector<Row> rows = {
        {CtrlMessage::SetOrientation, 12, 8, nullptr},
        {CtrlMessage::SetAngles, 12, 16, vector3},
        {CtrlMessage::GetPosition, 12, 4, nullptr},
        {CtrlMessage::MoveTo, 12, 11, vector3},
        {CtrlMessage::SetVelocity, 12, 13, vector3},
        {CtrlMessage::SetPosition, 12, 0, nullptr},
        {local::WeaponInHand, 4, 8, nullptr},
        {local::SelectedCharacter, 4, 2, nullptr},
        {local::HudRoot, 8, 4, nullptr},
        {local::BodyHeight, 8, 12, nullptr},
        {local::Explosion, 20, 16,
         [](BYTE* b) {
             Put(b, 0, 100.0f);
             Put(b, 4, 20.0f);
             Put(b, 8, -30.0f);
             Put(b, 12, 50.0f);
             Put(b, 16, 2.0f);
         }},
        {local::StateEvent, 8, 6, [](BYTE* b) { Put<std::uint16_t>(b, 0, 18), b[2] = 1; }},
        {local::Replicator, 8, 4, nullptr},
        {local::MessageWindow, 4, 8, nullptr},
        {local::AddToList, 8, 5, [](BYTE* b) { Put<std::uint32_t>(b, 4, 12); }},
        {local::ListText, 16, 8, [&](BYTE* b) { Put(b, 8, text); }},
        {local::GroupListText, 16, 24, [&](BYTE* b) { Put(b, 8, text); }},
        {local::ChatRecord, 40, 32, [&](BYTE* b) { Put(b, offsetof(HUDCHATMSGDATA, Name), name); }},
        {WAMSG_HUDTEXT, 16, 8, [&](BYTE* b) { Put<std::uint32_t>(b, 0, 4012), Put(b, 8, text); }},
        {local::DialogStart, 40, 36, [&](BYTE* b) { Put<BASEWORLDACTOR*>(b, 0, npc), Put(b, 24, name); }},
        {local::DialogAnswer, 2, 1, nullptr},
        {local::ToolData, 16, 12, nullptr},
        {local::Terminal, 12, 8, [](BYTE* b) { Put<std::uint32_t>(b, 0, 2); }},
        {CtrlMessage::NewEngineWorld, 8, 4, nullptr},
    };
    // The wrong size comes first, while the block holds nothing usable. The picture is taken anew
    // for each row, because the accepted record of the row before may have moved the player or
    // changed the HUD.
    for (const Row& row : rows) {
        SCOPED_TRACE("id " + std::to_string(row.id));
        BYTE block[64];
        // The pattern does two jobs: a single written byte shows, and a row that followed a
        // pointer in the block before checking the size would read through an address made of A5
        // bytes.
        std::memset(block, 0xA5, sizeof block);
        const Picture before = Take();
        EXPECT_FALSE(player->Receive(row.id, row.wrong, block)) << "size " << row.wrong;
        // All 64 bytes are checked, beyond the size passed, so a write past the record is noticed
        // too. ASSERT stops at the first one instead of reporting up to 64 failures.
        for (BYTE b : block) ASSERT_EQ(b, 0xA5) << "the block was written";
        ExpectSame(before, Take());

        std::memset(block, 0, sizeof block);
        if (row.fill) row.fill(block);
        EXPECT_TRUE(player->Receive(row.id, row.right, block)) << "size " << row.right;
        // The dialog is ended at once so that it does not run on into the rows that follow.
        if (row.id == local::DialogStart) player->Receive(local::DialogEnd, 0, nullptr);
    }
}

TEST_F(Dispatch, QueriesAnswerTheStateAndSettersSetIt) {
    // The -1 values are markers. The third angle must come back as 0, which shows it was really
    // written and not just left alone.
    float out[3] = {-1, -1, -1};
    ASSERT_TRUE(player->Receive(CtrlMessage::SetOrientation, 12, out));
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 45.0f);
    EXPECT_EQ(out[2], 0.0f);
    ASSERT_TRUE(player->Receive(CtrlMessage::GetPosition, 12, out));
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[2], -30.0f);
    // Despite its name this id is a query here: the block receives the velocity (1, 2, 3) set in
    // SetUp, and the player does not move.
    ASSERT_TRUE(player->Receive(CtrlMessage::SetPosition, 12, out));
    EXPECT_EQ(out[1], 2.0f) << "155 answers the velocity";

    float to[3] = {1, 2, 3};
    // A move also updates the last valid position, not just the current one. Each is checked on a
    // different axis.
    ASSERT_TRUE(player->Receive(CtrlMessage::MoveTo, 12, to));
    EXPECT_EQ(player->GetPosition().Y, 2.0f);
    EXPECT_EQ(player->GetLastValidPosition().Z, 3.0f);
    float angles[3] = {-12.0f, 270.0f, 0.0f};
    // Lowered first, so that the flag seen afterwards was raised by this message. The same pattern
    // is used in the tests below.
    player->cameraChanged = false;
    ASSERT_TRUE(player->Receive(CtrlMessage::SetAngles, 12, angles));
    EXPECT_EQ(player->viewPitch, -12.0f);
    EXPECT_EQ(player->viewYaw, 270.0f);
    EXPECT_TRUE(player->cameraChanged);

    float height[2] = {0, 0};
    // This row takes two sizes. With 4 bytes it must leave the second float alone, as the caller
    // may have passed a single float.
    ASSERT_TRUE(player->Receive(local::BodyHeight, 4, height));
    EXPECT_EQ(height[0], 140.0f);
    EXPECT_EQ(height[1], 0.0f) << "the second float only for 8 bytes";
    ASSERT_TRUE(player->Receive(local::BodyHeight, 8, height));
    EXPECT_FLOAT_EQ(height[1], 0.1f);

    void* root = nullptr;
    ASSERT_TRUE(player->Receive(local::HudRoot, 8, &root));
    EXPECT_EQ(root, hud);
    // With no HUD root the query answers false and leaves the caller's pointer as it was, so
    // callers can start from null and test just that.
    player->DropHud();
    hud = nullptr;
    root = nullptr;
    EXPECT_FALSE(player->Receive(local::HudRoot, 8, &root));
    EXPECT_EQ(root, nullptr);
}

// A query for a container that is not open means the window on the screen is stale, so the
// controller closes it instead of just refusing. The caller's block must stay untouched, since
// there is nothing to report.
TEST_F(Dispatch, WithoutAnOpenContainerTheContainerQueriesCloseItsWindowAndAnswerFalse) {
    // The HUD console's lines are the evidence in this test, so it stops here if they cannot be
    // had.
    ASSERT_TRUE(testsupport::EchoHudConsole());
    for (std::uint32_t id : {local::ContainerCount, local::ContainerItem, local::ContainerObject}) {
        SCOPED_TRACE(id);
        // Cleared per query, so the exact comparison below proves one close for each of them.
        testsupport::ClearHudConsole();
        BYTE block[24];
        std::memset(block, 0x5A, sizeof block);
        // The size each query really takes: with any other size the refusal would come from the
        // size check and the test would prove nothing about the missing container.
        const std::int32_t size = id == local::ContainerCount ? 4 : id == local::ContainerItem ? 24 : 8;
        EXPECT_FALSE(player->Receive(id, size, block));
        for (BYTE b : block) ASSERT_EQ(b, 0x5A);
        // The HUD says each close it is told, and nothing else happened to show.
        EXPECT_EQ(testsupport::HudConsoleLines(), (std::vector<std::string>{"Msg : Deactivate Container"}));
        EXPECT_FALSE(hud->IsContainerOpen());
    }
    EXPECT_FALSE(player->Receive(local::CloseContainerWindow, 0, nullptr));
}

// --- the external camera

TEST_F(Dispatch, ExternalCameraRequestsCountButNeverBelowZero) {
    // Requests are counted so that several callers can ask for the external view independently. An
    // off with nothing to take back is dropped at 0; if it went to -3, the next request would give
    // -2 and the view would stay off.
    for (int i = 0; i < 3; ++i) External(playermsg::stateevent::ExternalRequest, false);
    EXPECT_EQ(player->GetExternalRequests(), 0);
    EXPECT_FALSE(player->IsExternalViewWanted());
    External(playermsg::stateevent::ExternalRequest, true);
    EXPECT_EQ(player->GetExternalRequests(), 1) << "one on after three offs is one, not -2";
    EXPECT_TRUE(player->IsExternalViewWanted());
    External(playermsg::stateevent::ExternalRequest, true);
    // Two requests and one release leave one, so the view stays external until the second release.
    External(playermsg::stateevent::ExternalRequest, false);
    EXPECT_TRUE(player->IsExternalViewWanted());
    External(playermsg::stateevent::ExternalRequest, false);
    EXPECT_EQ(player->GetExternalRequests(), 0);
    EXPECT_FALSE(player->IsExternalViewWanted());

    // The console's ctrl_externalcam keeps it on without a request.
    COMMANDPARSER parser(nullptr);
    parser.SetVariable("ctrl_externalcam", 1);
    context.commandParser = &parser;
    // An off event with the count already at 0 changes no count, but it makes the controller
    // decide the view again, and now it sees the variable.
    External(playermsg::stateevent::ExternalRequest, false);
    EXPECT_EQ(player->GetExternalRequests(), 0);
    EXPECT_TRUE(player->IsExternalViewWanted());
    // The parser is a local and dies at the end of this test, while the player is destroyed later
    // in TearDown; the pointer must not be left in the context.
    context.commandParser = nullptr;
}

// The order of precedence, from the cases below: a dialog or the forced external flag wins over
// forced first person, which wins over the setting and over any number of requests. With none of
// them the view is first person.
TEST_F(Dispatch, ForcedFlagsTheDialogAndTheResetDecideTheExternalView) {
    CTRLTUNING* tuning = player->GetTuning();
    // Values unlike the ones written into the player below, so the reset is seen to copy them from
    // the tuning.
    tuning->externalDistance = 150.0f;
    tuning->externalAngle = 12.0f;
    struct Case {
        const char* name;
        bool forceExternal, forceFirst, dialog, setting;
        int requests;
        bool external;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, 0, false},
        {"a request", false, false, false, false, 1, true},
        {"the setting", false, false, false, true, 0, true},
        {"first person beats a request", false, true, false, false, 2, false},
        {"first person beats the setting", false, true, false, true, 0, false},
        {"forced external beats first person", true, true, false, false, 0, true},
        {"the dialog beats first person", false, true, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count, the dialog flag and the setting are written directly, which by itself decides
        // nothing; the two events that follow make the controller work out the view from them.
        player->externalRequests = c.requests;
        player->inDialog = c.dialog ? 1 : 0;
        tuning->externalCamera = c.setting ? 1 : 0;
        // Both events are sent in each case, also with the flag off, so a flag forced by the
        // previous case does not carry over.
        External(playermsg::stateevent::ForceExternal, c.forceExternal);
        External(playermsg::stateevent::ForceFirstPerson, c.forceFirst);
        EXPECT_EQ(player->IsExternalViewWanted(), c.external) << "after 26 and 27";
        EXPECT_EQ(player->IsForcedExternal(), c.forceExternal);
        EXPECT_EQ(player->IsForcedFirstPerson(), c.forceFirst);

        tuning->viewModeChange = 0;
        player->cameraChanged = false;
        // A wrong distance on purpose: the reset must bring it back to the 150 in the tuning.
        player->externalDistance = 1.0f;
        ASSERT_TRUE(player->Receive(local::ExternalCameraReset, 0, nullptr));
        EXPECT_EQ(player->IsExternalViewWanted(), c.external) << "after 117";
        EXPECT_EQ(player->GetExternalDistance(), 150.0f);
        EXPECT_EQ(player->GetExternalAngle(), 12.0f);
        EXPECT_EQ(tuning->viewModeChange, 1);
        EXPECT_TRUE(player->cameraChanged);
    }
}

// Code 21 is taken by the controller: it stores the 32-bit value at offset 4 and tells the HUD
// through a 16-byte panel record with 6 at offset 0 and the on flag at offset 4.
TEST_F(Dispatch, TheWaitIndicatorIsKeptAndShownAndOtherCodesGoToThePlayerActor) {
    BYTE event[8] = {};
    Put<std::uint16_t>(event, 0, 21);
    event[2] = 1;
    Put<std::uint32_t>(event, 4, 77);
    ASSERT_TRUE(player->Receive(local::StateEvent, sizeof event, event));
    EXPECT_EQ(player->GetWaitIndicator(), 77);
    const auto shown = hud->HeardOf(local::HudPanel);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].block.size(), 16u);
    EXPECT_EQ(Get<std::uint32_t>(shown[0].block.data(), 0), 6u);
    EXPECT_EQ(Get<std::uint32_t>(shown[0].block.data(), 4), 1u);
    // Code 1 is the player actor's state query: it writes its answer into byte 2.
    Put<std::uint16_t>(event, 0, 1);
    // Byte 2 is an input for code 21 but an output for code 1. The marker shows that the player
    // actor wrote it, whichever answer it gave.
    event[2] = 0xEE;
    player->Receive(local::StateEvent, sizeof event, event);
    EXPECT_NE(event[2], 0xEE);
}

// --- dialogs

TEST_F(Dispatch, ADialogStartsOnceAndASecondStartIsIgnored) {
    Actor* npc = AddActor(700);
    Actor* other = AddActor(701);
    // The 40-byte start record: the NPC pointer at 0, the mission pointer at 8, a 16-bit value at
    // 16, the name pointer at 24 and a signed 32-bit value at 32. The negative value checks that
    // the sign is kept.
    auto start = [&](BASEWORLDACTOR* who, const char* name, void* mission) {
        BYTE record[40] = {};
        Put(record, 0, who);
        Put(record, 8, mission);
        Put<std::uint16_t>(record, 16, 3);
        Put(record, 24, name);
        Put<std::int32_t>(record, 32, -4);
        return player->Receive(local::DialogStart, sizeof record, record);
    };
    player->cameraChanged = false;
    ASSERT_TRUE(start(npc, "greeting", nullptr));
    DIALOGSCRIPT* dialog = player->GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetMission(), nullptr) << "a plain dialog without a mission";
    EXPECT_EQ(dialog->GetNpc(), npc);
    EXPECT_EQ(dialog->GetName(), "greeting");
    EXPECT_EQ(dialog->GetFirstValue(), 3);
    EXPECT_EQ(dialog->GetSecondValue(), -4);
    EXPECT_EQ(dialog->StartCount(), 1);
    // Converted to the base type before comparing, because with several bases the address of the
    // CTRLACTOR part need not equal that of the whole player.
    EXPECT_EQ(dialog->GetPlayer(), static_cast<CTRLACTOR*>(player.get()));
    EXPECT_TRUE(player->IsInDialog());
    EXPECT_TRUE(player->IsExternalViewWanted());
    // While a dialog starts, the camera gets a fixed distance and angle, not what the tuning
    // holds.
    EXPECT_EQ(player->GetExternalDistance(), 100.0f);
    EXPECT_EQ(player->GetExternalAngle(), 25.0f);
    EXPECT_TRUE(player->cameraChanged);
    // The HUD enters the dialogue and keeps the mode it came from; a second start would
    // keep the dialogue itself as that mode.
    EXPECT_EQ(hud->GetHudMode(), HudMode::Dialogue);
    EXPECT_EQ(hud->GetDialogueStep(), 0u);
    const std::uint32_t cameFrom = hud->GetDialogueReturnMode();
    EXPECT_NE(cameFrom, static_cast<std::uint32_t>(HudMode::Dialogue));

    // A different NPC, name and mission, so that any part of a second start that got through would
    // show. The answer is still true: the message was understood, there was just nothing to do.
    EXPECT_TRUE(start(other, "other", reinterpret_cast<void*>(0x1234))) << "handled, and ignored";
    EXPECT_EQ(player->GetDialog(), dialog);
    EXPECT_EQ(dialog->StartCount(), 1);
    EXPECT_EQ(hud->GetDialogueReturnMode(), cameFrom) << "the HUD is not told again";

    // Offline the answers go to the script; the camera starts a new orbit.
    BYTE answer[2] = {4, 0};
    ASSERT_TRUE(player->Receive(local::DialogAnswer, sizeof answer, answer));
    ASSERT_EQ(dialog->Answers().size(), 1u);
    EXPECT_EQ(dialog->Answers()[0].id, local::DialogAnswer);
    EXPECT_EQ(dialog->Answers()[0].data, (Bytes{4, 0}));
    // The new angle is not a fixed number, so the test can hold it only to its range, 0 up to but
    // not including 360.
    EXPECT_GE(player->GetExternalAngle(), 0.0f);
    EXPECT_LT(player->GetExternalAngle(), 360.0f);
    EXPECT_TRUE(sender.sent.empty());

    ASSERT_TRUE(player->Receive(local::DialogEnd, 0, nullptr));
    EXPECT_EQ(player->GetDialog(), nullptr);
    EXPECT_FALSE(player->IsInDialog());
    EXPECT_EQ(hud->GetDialogueStep(), 2u) << "the HUD's dialogue ends";
    // The NPC's id the end carries is not shown: read from what the HUD was handed.
    const auto ended = hud->HeardOf(local::DialogEnd);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(Get<std::uint32_t>(ended[0].block.data(), 0), 700u);

    // With a mission the dialog is a mission dialog.
    ASSERT_TRUE(start(npc, "job", reinterpret_cast<void*>(0x1234)));
    ASSERT_NE(player->GetDialog(), nullptr);
    EXPECT_EQ(player->GetDialog()->GetMission(), reinterpret_cast<CS_BASEMISSION*>(0x1234));
    EXPECT_NE(dynamic_cast<MISSIONDIALOGSCRIPT*>(player->GetDialog()), nullptr);
}

TEST_F(Dispatch, TheDialogStepsReachTheScriptOnlyWhileOneRuns) {
    BYTE step[2] = {9, 0};
    EXPECT_FALSE(player->Receive(local::DialogPass, sizeof step, step));
    EXPECT_FALSE(player->IsInDialog());
    Actor* npc = AddActor(700);
    // Creating the script directly skips the HUD and the camera that a DialogStart record would
    // bring in. A second creation gives null, so a running script is not replaced.
    ASSERT_NE(player->CreateDialogScript(npc, "d", nullptr, 0, 0), nullptr);
    EXPECT_EQ(player->CreateDialogScript(npc, "again", nullptr, 0, 0), nullptr);
    // Lowered by hand, to show that a step passed to the script raises the flag again.
    player->inDialog = 0;
    EXPECT_TRUE(player->Receive(local::DialogPass, sizeof step, step));
    EXPECT_TRUE(player->IsInDialog());
    EXPECT_TRUE(player->Receive(local::DialogStep, sizeof step, step)) << "offline 118 is 119";
    // Two entries: one from DialogPass, one from DialogStep. The second is stored under the
    // DialogAnswer id, since offline both steps end in the same place.
    ASSERT_EQ(player->GetDialog()->Answers().size(), 2u);
    EXPECT_EQ(player->GetDialog()->Answers()[1].id, local::DialogAnswer);
    context.isClient = 1;
    EXPECT_FALSE(player->Receive(local::DialogStep, sizeof step, step)) << "a client leaves 118 to the server";
    EXPECT_EQ(player->GetDialog()->Answers().size(), 2u);
}

// --- seats

TEST_F(Dispatch, EnterSeatWithTheFlagAsksTheObjectWithoutItSeatsAtOnce) {
    Actor* car = AddActor(300);
    auto* weapon = new Weapon(-1);
    // The player owns the weapon from here. Once it is put away the local pointer must not be used
    // any more, so the test then asks just whether the player holds one.
    player->SetWeapon(std::unique_ptr<WEAPON>(weapon));
    ASSERT_EQ(player->GetWeapon(), weapon);

    // With the flag: the object is asked; it refuses, so the slot and weapon stay.
    EXPECT_TRUE(player->EnterSeat(300, 2, 1));
    ASSERT_EQ(car->told.size(), 1u);
    EXPECT_EQ(car->told[0].code, local::SeatRequest);
    // The player's id 0x1405 with the low byte first, the seat 2, the flag 1 and two zero bytes.
    EXPECT_EQ(car->told[0].block, (Bytes{0x05, 0x14, 0, 0, 2, 1, 0, 0}));
    // A refusal must cost the player nothing: if the slot were switched off before the object had
    // answered, the player would stand there without the weapon.
    EXPECT_TRUE(chars->ReceivedWithId(playermsg::localcs::ActivateSlot).empty());
    EXPECT_FALSE(player->Seated()) << "the object seats the player itself";
    // It accepts: the action slot goes off and the weapon is put away.
    car->answers[local::SeatRequest] = 1;
    EXPECT_TRUE(player->EnterSeat(300, 2, 1));
    const auto slots = chars->ReceivedWithId(playermsg::localcs::ActivateSlot);
    ASSERT_EQ(slots.size(), 1u);
    // The slot number is at offset 4; 255 stands for no slot.
    EXPECT_EQ(slots[0].data, (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 0, 0, 0}));
    EXPECT_EQ(player->GetWeapon(), nullptr) << "put away";
    // With the flag the answer says that the request was dealt with, not that anyone sits. Code
    // that needs to know must look at the seat state.
    EXPECT_TRUE(player->EnterSeat(999, 0, 1)) << "with the flag and no object: true, nothing asked";
    EXPECT_EQ(car->told.size(), 2u);

    // Without the flag: seated at once.
    chars->ClearReceived();
    EXPECT_FALSE(player->EnterSeat(999, 0, 0)) << "no object to sit on";
    EXPECT_FALSE(player->Seated());
    EXPECT_TRUE(player->EnterSeat(300, 1, 0));
    EXPECT_TRUE(player->Seated());
    EXPECT_EQ(player->GetSeatActorId(), 300u);
    EXPECT_EQ(player->GetSeatIndex(), 1);
    EXPECT_EQ(chars->ReceivedWithId(playermsg::localcs::ActivateSlot).size(), 1u);
    // Seated already: nothing more.
    EXPECT_FALSE(player->EnterSeat(300, 0, 0));
    EXPECT_FALSE(player->EnterSeat(300, 0, 1));
    BYTE seat[5] = {0x2C, 0x01, 0, 0, 0};
    EXPECT_FALSE(player->Receive(local::EnterSeat, sizeof seat, seat));
}

TEST_F(Dispatch, FortyFiveSeatsWithoutAskingTheObject) {
    Actor* car = AddActor(300);
    // Object 300 again, now with seat 3. The message takes the path without the flag, so the
    // player sits when Receive returns.
    BYTE seat[5] = {0x2C, 0x01, 0, 0, 3};
    EXPECT_TRUE(player->Receive(local::EnterSeat, sizeof seat, seat));
    EXPECT_TRUE(player->Seated());
    EXPECT_EQ(player->GetSeatIndex(), 3);
    // Being seated may tell the object other things; just the request is ruled out.
    for (const Actor::Told& t : car->told) EXPECT_NE(t.code, local::SeatRequest);
}

// --- texts

TEST_F(Dispatch, FormattedTextsFillTheirPlaceholdersOrShowNothing) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
        const char* shown;  // null: nothing
    };
    // The rules the cases cover: placeholders are filled in order from the first text, then the
    // second. If a placeholder finds its text missing or empty, or the format has no placeholder,
    // nothing is shown. A percent sign followed by a space, %s and %% stay as they are, while %d
    // is filled like %n. In the last case three placeholders meet two texts, so the line is
    // dropped.
    const Case cases[] = {
        {"%n opened the door", "Ann", nullptr, "Ann opened the door"},
        {"%n gives %i to you", "Ann", "a key", "Ann gives a key to you"},
        {"%n gives %i to you", "Ann", "", nullptr},
        {"%n opened the door", "", "x", nullptr},
        {"%n opened the door", nullptr, nullptr, nullptr},
        {"no placeholder", "Ann", "Bob", nullptr},
        {"100% sure, %n", "Ann", nullptr, "100% sure, Ann"},
        {"a%s and %d%%", "Ann", nullptr, "a%s and Ann%%"},
        {"%n %n %n", "A", "B", nullptr},
    };
    // Each case gets a text index of its own, so it does not depend on whether a later text would
    // replace an earlier one.
    WORD index = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        texts.AddText(1, &c.text, index, 6);
        hud->heard.clear();
        testsupport::ClearHudLines(hud);
        // The record: the text index at 0 and pointers to the two inserts at 8 and 16, either of
        // which may be null.
        BYTE record[24] = {};
        Put<std::uint32_t>(record, 0, index);
        Put(record, 8, c.first);
        Put(record, 16, c.second);
        // The answer is true even when no line is shown, so the HUD has to be read to tell the two
        // apart.
        EXPECT_TRUE(player->Receive(local::FormattedText, sizeof record, record));
        const auto shown = HudTexts();
        if (c.shown) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.shown);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        ++index;
    }
}

TEST_F(Dispatch, AFormattedTextIsCutToItsBufferNeverPastIt) {
    const std::string longName(400, 'n');
    char out[BASECTRLPLAYER::FormattedTextSize];
    std::memset(out, 0x7F, sizeof out);
    // The size passed is 16, smaller than the array. The 400-character name is cut to 15
    // characters plus the terminator, yet the return value is 2: it counts the placeholders met,
    // including the one whose text no longer fits.
    EXPECT_EQ(BASECTRLPLAYER::FillPlaceholders("%a and %b", longName.c_str(), "x", out, 16), 2);
    EXPECT_EQ(std::string(out), std::string(15, 'n'));
    // The first byte past the given size still has the fill pattern.
    EXPECT_EQ(out[16], 0x7F);
}

TEST_F(Dispatch, StaticAndGroupTextsShowOnTheHud) {
    const char* staticText = "A locked door.";
    const char* groupText = "Welcome.";
    // A static object's text is stored at its number plus 100: the record below says 42, and text
    // 142 of group 6 is shown. The group text record instead names its group and index directly, 3
    // and 17.
    texts.AddText(1, &staticText, 142, 6);
    texts.AddText(1, &groupText, 17, 3);
    BYTE fromStatic[8] = {};
    Put<std::int16_t>(fromStatic, 4, 42);
    EXPECT_TRUE(player->Receive(local::StaticText, sizeof fromStatic, fromStatic));
    BYTE group[8] = {};
    Put<std::int32_t>(group, 0, 3);
    Put<std::int32_t>(group, 4, 17);
    EXPECT_TRUE(player->Receive(local::GroupText, sizeof group, group));
    // A group of -1 is refused. The comparison below then sees two lines and no third.
    Put<std::int32_t>(group, 0, -1);
    EXPECT_FALSE(player->Receive(local::GroupText, sizeof group, group));
    EXPECT_EQ(HudTexts(), (std::vector<std::string>{"A locked door.", "Welcome."}));
}

TEST_F(Dispatch, ChatLinesWithoutASenderNameReachTheHudAsUnknown) {
    const char* named = "Ann";
    const char* empty = "";
    struct Case {
        const char* name;
        std::string seen;
    };
    // An empty name and a missing one are treated alike. The replacement happens in the
    // controller, as the record the HUD was handed already carries it.
    const Case cases[] = {{named, "Ann"}, {empty, "(unknown)"}, {nullptr, "(unknown)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        hud->heard.clear();
        testsupport::ClearHudLines(hud);
        // The record the world client and the server's chat echo build.
        HUDCHATMSGDATA line;
        line.SpeakerId = 3;
        line.Channel = 4;
        // A value in the relation field that would stand out if it were taken for the name or lost
        // on the way.
        line.CustomChannel = 0x4242;
        line.Name = c.name;
        line.Text = "over";
        player->Receive(local::ChatRecord, sizeof line, &line);
        // Shown once in the direct channel's colour under the name; what the line does not
        // show (the speaker, the relation) is read from what the HUD was handed.
        const std::vector<std::string> shown = testsupport::HudLinesIn(hud, &IFACECOLORSET::DirectChat);
        ASSERT_EQ(shown.size(), 1u);
        const std::string tail = c.seen + " : over";
        // Just the end of the line is compared, so whatever the HUD puts before the name is left
        // open. The length is tested first, because the subtraction would wrap round for a shorter
        // line.
        EXPECT_TRUE(shown[0].size() >= tail.size() && shown[0].compare(shown[0].size() - tail.size(), tail.size(), tail) == 0)
            << shown[0];
        const auto got = hud->HeardOf(local::ChatRecord);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].block.size(), sizeof(HUDCHATMSGDATA));
        HUDCHATMSGDATA seen;
        // This copies the record with its pointers, not the strings; they are read through the
        // pointers the HUD was handed.
        std::memcpy(&seen, got[0].block.data(), sizeof seen);
        EXPECT_EQ(std::string(seen.Name), c.seen);
        EXPECT_EQ(seen.CustomChannel, 0x4242u) << "the relation is not the name";
        EXPECT_EQ(seen.SpeakerId, 3);
        EXPECT_STREQ(seen.Text, "over");
    }
}

TEST_F(Dispatch, TheHudForwardsAnswerWithTheHudsResultAndWorldChangeIsTrueWithoutAHud) {
    BYTE block[4] = {1, 2, 3, 4};
    // The two ids take the same path and differ in what the HUD says. A controller that answered
    // true for everything it forwards would fail on the second.
    EXPECT_TRUE(player->Receive(4025, sizeof block, block));
    EXPECT_FALSE(player->Receive(4022, sizeof block, block)) << "the HUD answers a question's answer false";
    // Both reached the HUD, including the one answered false: the answer does not tell whether a
    // message was delivered.
    ASSERT_EQ(hud->heard.size(), 2u);
    EXPECT_EQ(hud->heard[0].block, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    player->DropHud();
    hud = nullptr;
    EXPECT_FALSE(player->Receive(4025, sizeof block, block));
    std::uint32_t worldId = 3;
    EXPECT_TRUE(player->Receive(CtrlMessage::WorldChange, 8, &worldId));
}

TEST_F(Dispatch, AHudCommandIsForwardedWithItsSizeButATextByItsTerminator) {
    const char* text = "zone";
    BYTE record[16] = {};
    // The record wraps a HUD command: the command's id at 0, the size of its data at 4 and the
    // pointer to the data at 8.
    Put<std::uint32_t>(record, 0, BASEIFACE::MsgShowText);
    // If this were taken as the length of the text, the HUD would be handed a block of about two
    // gigabytes that begins at a five-byte string. For this one command the length has to come
    // from the terminator.
    Put<std::uint32_t>(record, 4, 0x7FFFFFF0);  // a bare text record's padding
    Put(record, 8, text);
    player->Receive(WAMSG_HUDTEXT, sizeof record, record);
    // A coloured text is a {text, colour} block and keeps its size.
    const float red[4] = {255.0f, 0.0f, 0.0f, 255.0f};
    BYTE line[16] = {};
    // The template takes its argument by value, so the literal decays to a pointer and the address
    // is stored in the line, not the characters.
    Put(line, 0, "killed");
    Put(line, 8, static_cast<const float*>(red));
    Put<std::uint32_t>(record, 0, 4030);
    // Here the size is real: 16 bytes holding two pointers. Measuring this block by a terminator,
    // like the bare text, would cut it in the middle of an address.
    Put<std::uint32_t>(record, 4, sizeof line);
    Put(record, 8, static_cast<BYTE*>(line));
    player->Receive(WAMSG_HUDTEXT, sizeof record, record);
    BYTE block[6] = {1, 2, 3, 4, 5, 6};
    Put<std::uint32_t>(record, 0, 4002);
    Put<std::uint32_t>(record, 4, sizeof block);
    Put(record, 8, static_cast<BYTE*>(block));
    EXPECT_TRUE(player->Receive(WAMSG_HUDTEXT, sizeof record, record)) << "the HUD's answer";
    // The bare text is a game text, the coloured one a line in its colour, the third the
    // HUD's respawn request, which opens the replicator.
    EXPECT_EQ(testsupport::HudGameLines(hud), (std::vector<std::string>{"zone"}));
    const auto shown = testsupport::HudConsoleLines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "killed"), shown.end());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Replicator);
}

TEST_F(Dispatch, TheConsoleVariableGoesToTheControllerTheHudAndTheCharacterSystem) {
    // A value the settings do not hold. Reading them again gives 40, so the change shows that the
    // controller acted on the name.
    player->GetTuning()->positionThreshold = 1.0f;
    char name[] = "ctrl_bob";
    EXPECT_TRUE(player->Receive(10001, 0, name));
    EXPECT_EQ(player->GetTuning()->positionThreshold, 40.0f);
    EXPECT_EQ(hud->HeardOf(10001).size(), 1u);
    EXPECT_EQ(chars->ReceivedWithId(10001).size(), 1u);
}

// The HUD may ask to close a container that has been replaced since, so the id must match before
// anything is closed. The record is a pointer to the id, not the id itself, which is why the
// address of a pointer is passed with a pointer's size.
TEST_F(Dispatch, AContainerClosesOnlyForItsOwnIdAndTellsTheServerOnAClient) {
    context.isClient = 1;
    ASSERT_TRUE(testsupport::EchoHudConsole());
    player->OpenContainer(0x77);
    std::uint32_t other = 0x78, own = 0x77;
    std::uint32_t* pointer = &other;
    EXPECT_FALSE(player->Receive(local::CloseContainer, sizeof pointer, &pointer));
    EXPECT_TRUE(player->HasOpenContainer());
    std::uint32_t count = 99;
    // The count query now succeeds with 0 items, which shows that the container survived the close
    // meant for 0x78. The test with no container gets false from the same query.
    ASSERT_TRUE(player->Receive(local::ContainerCount, sizeof count, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Deactivate Container"), 0) << "another id closes nothing";
    pointer = &own;
    EXPECT_TRUE(player->Receive(local::CloseContainer, sizeof pointer, &pointer));
    EXPECT_FALSE(player->HasOpenContainer());
    EXPECT_EQ(testsupport::CountHudConsoleLines("Msg : Deactivate Container"), 1) << "the HUD closes its window";
    const auto sent = Controls(39);
    ASSERT_EQ(sent.size(), 1u);
    // The head alone: the message names no container, so the server has to know from its own state
    // which one this player holds.
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 39}));
    EXPECT_EQ(sent[0].byte, 40);
}

// 38 opens the container through the share and shows it; 39 with its id hands it back.
TEST_F(Dispatch, AContainerIsUsedThroughTheShareAndReleasedToItsObject) {
    Actor* box = AddActor(0x77);
    // Contents of one byte with a length of 0 in the record: an empty box, which still has to
    // open.
    const BYTE contents[1] = {0};
    BYTE use[32] = {};
    // The use record: the object at 0, the kind at 8, the pointer to the contents at 16 and their
    // length at 24.
    Put<BASEWORLDACTOR*>(use, 0, box);
    use[8] = 0;
    Put<const void*>(use, 16, contents);
    Put<std::uint16_t>(use, 24, 0);
    ASSERT_TRUE(player->Receive(local::UseContainer, sizeof use, use));
    EXPECT_TRUE(player->IsContainerOpen());
    EXPECT_EQ(player->GetContainerObjectId(), 0x77u);
    EXPECT_NE(player->GetOpenContainer(), nullptr);
    // The HUD opens the box's window with the kind and the object.
    EXPECT_TRUE(hud->IsContainerOpen());
    const auto opened = hud->container->CallsOf("Open");
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].data.size(), 16u);
    EXPECT_EQ(opened[0].data[0], 0);
    EXPECT_EQ(Get<BASEWORLDACTOR*>(opened[0].data.data(), 8), box);

    std::uint32_t id = 0x77;
    std::uint32_t* pointer = &id;
    // Opening already told the box something. Cleared, so that a match below belongs to the close.
    box->told.clear();
    ASSERT_TRUE(player->Receive(local::CloseContainer, sizeof pointer, &pointer));
    EXPECT_FALSE(player->IsContainerOpen());
    EXPECT_EQ(player->GetOpenContainer(), nullptr);
    EXPECT_FALSE(hud->IsContainerOpen());
    bool released = false;
    for (const auto& told : box->told)
        if (told.code == 39 && told.block.size() == 4 && Get<std::uint32_t>(told.block.data(), 0) == kId) released = true;
    EXPECT_TRUE(released) << "the object hears the player let go";

    // A record that names no object opens nothing.
    Put<BASEWORLDACTOR*>(use, 0, nullptr);
    EXPECT_FALSE(player->Receive(local::UseContainer, sizeof use, use));
    // A refused record must leave all three parts closed: the player's state, the container and
    // the HUD's window.
    EXPECT_FALSE(player->IsContainerOpen());
    EXPECT_FALSE(hud->IsContainerOpen());
    EXPECT_EQ(hud->container->CallsOf("Open").size(), 1u) << "only the first opened the window";
}

// A vehicle's 24-byte stat record: the level and the entries its count names.
TEST_F(Dispatch, AVehiclesStatTextIsShownAndAnsweredFalse) {
    const char* title = "Engine";
    const char* stats = "Stats";
    texts.AddText(1, &title, 107, 6);
    texts.AddText(1, &stats, 202, 3);
    const BYTE levels[3] = {20, 2, 130};
    BYTE record[24] = {};
    Put<std::uint32_t>(record, 0, 100000);
    Put<std::uint32_t>(record, 4, 7);
    record[8] = 3;
    Put<std::uint16_t>(record, 10, 3);
    Put<const BYTE*>(record, 16, levels);
    // False is the answer whether or not anything was shown, so the lines on the HUD are the
    // evidence.
    EXPECT_FALSE(player->Receive(local::VehicleStat, sizeof record, record));
    EXPECT_EQ(HudTexts(), (std::vector<std::string>{"Engine", "Stats: 2: 55, 1002: 20"}));
    hud->heard.clear();
    testsupport::ClearHudLines(hud);
    // The same record, one byte short. The lines were cleared, so an empty list means this call
    // added none.
    EXPECT_FALSE(player->Receive(local::VehicleStat, 23, record));
    EXPECT_TRUE(HudTexts().empty()) << "any other size shows nothing";
}

// 203's block, {i32 type, i32 a at 4, u32 at 8, u32 at 12, pointers from 8 or 16}, is the
// request the player action is built from.
TEST_F(Dispatch, APlayerActionRequestIsBuiltIntoTheActionSent) {
    const char name[] = "Ana";
    const BYTE raw[3] = {7, 8, 9};
    struct Case {
        const char* name;
        // Offset and value pairs written into the block as 32-bit words; whatever is not listed
        // stays zero.
        std::vector<std::pair<std::size_t, std::uint32_t>> words;
        std::size_t pointerAt;
        const void* pointer;
        std::int32_t size;
        Bytes payload;  // after the head; empty: nothing sent
    };
    // The type sent is not always the type asked for: 2 and 9 keep their number, 3 goes as 4, 7 as
    // 5 and 12 as 17. Fields are narrowed on the way: for type 3 the words 1, 2 and 3 become four,
    // two and two bytes. Type 9 sends its length 3 in two bytes, then the three bytes themselves;
    // with no pointer to them nothing is sent. Type 7 sends its text with the terminator.
    const Case cases[] = {
        {"2", {{0, 2}, {4, 0x01020304}, {8, 0x0506}}, 0, nullptr, 16, {2, 0, 0, 0, 4, 3, 2, 1, 6, 5}},
        {"3", {{0, 3}, {4, 1}, {8, 2}, {12, 3}}, 0, nullptr, 16, {4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0}},
        {"7", {{0, 7}, {4, 4}}, 8, name, 16, {5, 0, 0, 0, 4, 0, 0, 0, 'A', 'n', 'a', 0}},
        {"9", {{0, 9}, {4, 1}, {8, 2}, {12, 3}}, 16, raw, 24, {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 7, 8, 9}},
        {"9 without its bytes", {{0, 9}, {12, 3}}, 0, nullptr, 16, {}},
        {"12 in four bytes", {{0, 12}}, 0, nullptr, 4, {17, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        sender.sent.clear();
        // Larger than any size used and zeroed, so a row that reads its optional pointer finds
        // null and not leftovers.
        BYTE block[40] = {};
        for (const auto& [at, value] : c.words) Put(block, at, value);
        if (c.pointer) Put(block, c.pointerAt, c.pointer);
        EXPECT_TRUE(player->Receive(local::PlayerAction, c.size, block)) << c.name;
        const auto sent = Controls(61);
        if (c.payload.empty()) {
            // The request is still answered true, so the caller cannot tell from the answer that
            // nothing went out.
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        Bytes expected{21, 0x05, 0x00, 61};
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(sent[0].bytes, expected) << c.name;
    }
    // Type 5 only answers, in the block after its type.
    sender.sent.clear();
    // The caller's block is also the reply: 50 at offset 4 is overwritten with 150, and 850 is
    // written at offset 12. The caller must therefore pass the full 16 bytes and expect its input
    // to be gone.
    BYTE price[16] = {};
    Put<std::int32_t>(price, 0, 5);
    Put<std::int32_t>(price, 4, 50);
    EXPECT_TRUE(player->Receive(local::PlayerAction, sizeof price, price));
    EXPECT_TRUE(Controls(61).empty());
    EXPECT_EQ(Get<std::int32_t>(price, 4), 150);
    EXPECT_EQ(Get<std::int32_t>(price, 12), 850);
}

// The parser announces a variable with size 0; a sized block counts only with the name's end.
TEST_F(Dispatch, AConsoleVariableIsActedOnOnlyWithItsNamesEnd) {
    struct Case {
        const char* name;
        std::int32_t size;
        bool terminated;
        bool acted;
    };
    // The name has 8 characters, so size 9 includes the terminator and size 8 does not. Size 0 is
    // the parser's own form, where the name is known to be terminated and is read up to its end.
    // In a sized block the end has to lie within the size, or reading the name would run past it.
    const Case cases[] = {
        {"announced by the parser", 0, true, true},
        {"sized, with its end", 9, true, true},
        {"sized, cut before its end", 8, false, false},
    };
    for (const Case& c : cases) {
        player->GetTuning()->positionThreshold = 1.0f;
        hud->heard.clear();
        testsupport::ClearHudLines(hud);
        char name[9] = {'c', 't', 'r', 'l', '_', 'b', 'o', 'b', 0};
        EXPECT_EQ(player->Receive(10001, c.size, name), c.acted) << c.name;
        EXPECT_EQ(player->GetTuning()->positionThreshold, c.acted ? 40.0f : 1.0f) << c.name;
        EXPECT_EQ(hud->HeardOf(10001).size(), c.acted ? 1u : 0u) << c.name;
    }
    // A size without a pointer is a broken record and is refused, while size 0 without a pointer
    // is a request to reread everything.
    EXPECT_FALSE(player->Receive(10001, 4, nullptr));
    // No name at all: every setting is read again.
    player->GetTuning()->positionThreshold = 1.0f;
    EXPECT_TRUE(player->Receive(10001, 0, nullptr));
    EXPECT_EQ(player->GetTuning()->positionThreshold, 40.0f);
}

TEST_F(Dispatch, AnExplosionShakesThePlayerInsideItsRadiusOnly) {
    struct Case {
        float distance, radius, strength, shake;
    };
    // The shake falls off in a straight line, strength * (1 - distance / radius): at 50 of 100
    // with strength 4 it is 2, and at the edge it is 0. A radius of 0 or less has to be sorted out
    // first: with distance 10 and radius -5 the formula would give 12.
    const Case cases[] = {{0, 100, 4, 4}, {50, 100, 4, 2}, {100, 100, 4, 0}, {150, 100, 4, 0}, {10, 0, 4, 0},
                          {10, -5, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Puts the shake of the previous case back to 0, so that a case expecting no shake does
        // not see the old one.
        player->StartShake(0, 1, 0);  // still
        // The centre is moved along X from the player's 100, so the distance is the difference in
        // X alone.
        float record[5] = {100.0f + c.distance, 20.0f, -30.0f, c.radius, c.strength};
        EXPECT_TRUE(player->Receive(local::Explosion, sizeof record, record));
        EXPECT_FLOAT_EQ(player->Shake(), c.shake);
    }
}

TEST_F(Dispatch, AWorldItemOffersItselfToTheServerOnAClientAndToTheCharacterSystemOffline) {
    Actor* item = AddActor(0x0A0B0C0D);
    BYTE itemRecord[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The pickup record: the item's actor at 8 and its item data at 16; the first eight bytes stay
    // zero here.
    BYTE record[24] = {};
    Put<BASEWORLDACTOR*>(record, 8, item);
    Put<BYTE*>(record, 16, itemRecord);

    context.isClient = 1;
    ASSERT_TRUE(player->Receive(local::ItemPickup, sizeof record, record));
    auto sent = Controls(28);
    ASSERT_EQ(sent.size(), 1u);
    // A client sends just the actor's id, 0x0A0B0C0D with the low byte first. It gives the player
    // nothing and does not touch the actor; that is left to the server.
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 28, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(sent[0].byte, 40);
    EXPECT_TRUE(item->told.empty());
    EXPECT_TRUE(chars->ReceivedWithId(52).empty());

    context.isClient = 0;
    // The other side: now the item is handed to this player's character system directly, control
    // message 29 goes out, and the actor is told 5.
    context.isServer = 1;
    ASSERT_TRUE(player->Receive(local::ItemPickup, sizeof record, record));
    sent = Controls(29);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].byte, 20);
    const auto given = chars->ReceivedWithId(52);
    ASSERT_EQ(given.size(), 1u);
    // The 16-bit field at offset 2 is 0xFFFF, not a particular slot. The item data is passed on as
    // the same pointer, so it must live until the character system has read it.
    EXPECT_EQ(Get<std::uint16_t>(given[0].data.data(), 2), 0xFFFF);
    EXPECT_EQ(Get<BYTE*>(given[0].data.data(), 8), itemRecord);
    ASSERT_EQ(item->told.size(), 1u);
    EXPECT_EQ(item->told[0].code, 5u);

    BYTE empty[24] = {};
    EXPECT_FALSE(player->Receive(local::ItemPickup, sizeof empty, empty)) << "no item actor";
}

TEST_F(Dispatch, OfflineADroppedItemBecomesAWorldItemThatOwnsIt) {
    static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator};
    // Makes world items creatable while it is in scope. Without it the spawn fails and the row
    // refuses, as the next test shows.
    testsupport::ScopedRegistry registry{makers};
    const std::size_t before = world->GetActorCount();
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, 1, 1.0f, 1.0f, 0);
    ASSERT_NE(item, nullptr);
    // The character system sends the item object itself, eight bytes' worth.
    EXPECT_TRUE(player->Receive(local::DropItem, 8, item));
    ASSERT_EQ(world->GetActorCount(), before + 1);
    bool found = false;
    // The new id is not returned, so the test looks for it: ids with the top bit set and a running
    // number from bit 10 up. 0x80000400, for instance, is number 1.
    for (std::uint32_t n = 0; n < 4096 && !found; ++n)
        if (auto* dropped = dynamic_cast<WORLDITEM_SRV*>(world->GetActor(0x80000000u | (n << 10)))) {
            found = true;
            EXPECT_EQ(dropped->GetItem(), item);
        }
    EXPECT_TRUE(found) << "a networked world item with a new id";
    EXPECT_FALSE(player->Receive(local::DropItem, 8, nullptr));
    context.isClient = 1;
    CS_BASEITEMDATA* kept = CS_BASEITEMDATA::CreateNewItem(&context, 1, 1.0f, 1.0f, 0);
    EXPECT_FALSE(player->Receive(local::DropItem, 8, kept)) << "a client leaves it to the server";
    // A refused drop leaves the item with the caller, who has to free it.
    delete kept;
}

// The item moves put a thrown item down through 141 and place it themselves when the
// controller does not take it: one item, one world item, whichever side spawns it.
TEST_F(Dispatch, AThrownItemBecomesOneWorldItemAndARefusedSpawnLeavesItWithTheSender) {
    {
        // The inner block ends the registry's life: the first half can make world items, the
        // second cannot.
        static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator};
        testsupport::ScopedRegistry registry{makers};
        const std::size_t before = world->GetActorCount();
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, 1, 1.0f, 1.0f, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(player->DropToGround(item));
        // Exactly one more. If the sender ignored the controller's answer and placed the item as
        // well, it would be two actors for one item.
        EXPECT_EQ(world->GetActorCount(), before + 1) << "taken by the controller and not spawned again";
    }
    // No world item can be made: the controller answers unhandled and keeps its hands
    // off the item, which the sender then disposes of once.
    const std::size_t before = world->GetActorCount();
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, 1, 1.0f, 1.0f, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(player->Receive(local::DropItem, 8, item));
    // Reading the type is a use of the object: had the controller freed the item on refusing it,
    // this would read freed memory.
    EXPECT_EQ(item->GetType(), 1u) << "still the sender's, alive";
    // Here the sender finds no taker and cannot place the item itself either, so it gets rid of
    // it. The pointer is dead after this line.
    EXPECT_FALSE(player->DropToGround(item));
    EXPECT_EQ(world->GetActorCount(), before);
}

TEST_F(Dispatch, AnApartmentEntryGoesToTheServerOnAClientAndOfflineLeavesOrShowsWhyNot) {
    const char* refusal = "Not here.";
    texts.AddText(1, &refusal, 28, 6);
    testsupport::RecordingHost& host = TheHost();
    Actor* door = AddActor(0x33);
    // sqrt(150 * 150 + 150 * 150) is about 212, which is near enough, while the second door at 301
    // is not. Using two axes shows that the real distance counts.
    door->SetPosition(kvVector3{100.0f + 150.0f, 20.0f + 150.0f, -30.0f});  // 212 units away
    Actor* far = AddActor(0x34);
    far->SetPosition(kvVector3{100.0f + 301.0f, 20.0f, -30.0f});
    // The action's own bytes are one for its kind, four for the door, four for the number, one
    // more byte and the terminator: 11. With 88 characters that makes 99, which is allowed; with
    // 89 it would be 100.
    const std::string fits(88, 'f'), tooLong(89, 'g');
    // The expected counts cover three ways out: an action to the server, a world change asked of
    // the host, or a line on the HUD. Being too far away or naming no actor gives none of them,
    // and the answer is false.
    struct Case {
        const char* name;
        bool client;
        std::uint32_t actor;
        const char* entry;
        bool handled;
        int appActions, worldChanges, texts;
    };
    const Case cases[] = {
        {"client", true, 0x33, "Flat 7", true, 1, 0, 0},
        {"client, too far", true, 0x34, "Flat 7", false, 0, 0, 0},
        {"client, no such actor", true, 0x99, "Flat 7", false, 0, 0, 0},
        // An action stays below 100 bytes: eleven of its own leave 88 for the name.
        {"client, name just fits", true, 0x33, fits.c_str(), true, 1, 0, 0},
        {"client, name too long", true, 0x33, tooLong.c_str(), false, 0, 0, 1},
        {"offline exit", false, 0x33, "Exit", true, 0, 1, 0},
        {"offline dummy", false, 0x33, "Dummy", true, 0, 1, 0},
        {"offline other", false, 0x33, "Flat 7", true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = c.client ? 1 : 0;
        context.host = &host;
        // The host is shared and the other lists belong to the fixture, so all of them are emptied
        // for each case; the counts below are per case.
        host.calls.clear();
        sender.sent.clear();
        hud->heard.clear();
        testsupport::ClearHudLines(hud);
        BYTE record[16] = {};
        Put<std::uint32_t>(record, 0, c.actor);
        Put<std::uint32_t>(record, 4, 0x0102);
        Put(record, 8, c.entry);
        EXPECT_EQ(player->Receive(local::AppEntry, sizeof record, record), c.handled);
        const auto actions = Controls(56);
        ASSERT_EQ(static_cast<int>(actions.size()), c.appActions);
        if (c.appActions) {
            // After the head: the kind 2, the door's id, the number 0x0102 in four bytes, a zero
            // byte, then the name with its terminator.
            Bytes expected{21, 0x05, 0x00, 56, 2, 0x33, 0, 0, 0, 0x02, 0x01, 0, 0, 0};
            for (const char* t = c.entry; *t; ++t) expected.push_back(static_cast<BYTE>(*t));
            expected.push_back(0);
            EXPECT_EQ(actions[0].bytes, expected);
        }
        int changes = 0;
        for (const testsupport::RecordingHost::Call& g : host.calls) {
            // The host hears other local messages too; the world change requests are picked out.
            if (g.id != local::WorldChangeRequest) continue;
            ++changes;
            ASSERT_EQ(g.block.size(), 36u);
            Bytes expected(36, 0);
            // The whole 36-byte request is compared, zeros included: -1 at 24, 2 at 28 and 1 at
            // 32, the rest empty.
            Put<std::int32_t>(expected.data(), 24, -1);
            Put<std::uint32_t>(expected.data(), 28, 2);
            Put<std::uint32_t>(expected.data(), 32, 1);
            EXPECT_EQ(g.block, expected);
        }
        EXPECT_EQ(changes, c.worldChanges);
        EXPECT_EQ(static_cast<int>(HudTexts().size()), c.texts);
        if (c.texts) {
            // Two different refusals: offline the game's own text 28 is shown and the entry counts
            // as handled, while on a client a name that does not fit is reported and the entry is
            // not handled.
            EXPECT_EQ(HudTexts()[0], c.handled ? "Not here." : "Name too long to send");
        }
    }
    // Like the parser in the camera test, the host belongs to this test and is taken out of the
    // context again.
    context.host = nullptr;
}

TEST_F(Dispatch, ASlotIsActivatedUnlessTheWeaponReloadsAndTheItemCannotBeUsedMeanwhile) {
    context.isClient = 1;
    BYTE slot = 4;
    // The slot is one byte in the record and in the message to the server, but 32 bits wide at
    // offset 4 in the character system's record.
    ASSERT_TRUE(player->Receive(local::ActivateSlot, 1, &slot)) << "no weapon: nothing reloads";
    auto sent = Controls(31);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 31, 4}));
    EXPECT_EQ(sent[0].byte, 40);
    auto slots = chars->ReceivedWithId(playermsg::localcs::ActivateSlot);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(Get<std::uint32_t>(slots[0].data.data(), 4), 4u);

    // A weapon that reloads, and no item in the slot the character system would name.
    class Reloading : public testsupport::FakeWeapon {
    public:
        // Answers the reloading question with yes and nothing else. The size is checked because
        // the answer is written into the caller's single byte.
        std::int32_t HandleMessage(std::uint32_t code, std::int32_t size, void* data) override {
            if (code != playermsg::localweapon::Reloading || size != 1 || !data) return 0;
            *static_cast<BYTE*>(data) = 1;
            return 1;
        }
    };
    player->SetWeapon(std::make_unique<Reloading>());
    sender.sent.clear();
    chars->ClearReceived();
    EXPECT_FALSE(player->Receive(local::ActivateSlot, 1, &slot));
    // Neither the server nor the character system may hear of the refused slot, or the two would
    // disagree about what is in hand.
    EXPECT_TRUE(Controls(31).empty());
    EXPECT_TRUE(chars->ReceivedWithId(playermsg::localcs::ActivateSlot).empty());
    // While the weapon reloads, the item in the slot decides. The character system was asked for
    // slot 4 but gives no item, so there is nothing that could be used meanwhile.
    const auto asked = chars->ReceivedWithId(playermsg::localcs::SlotItem);
    ASSERT_EQ(asked.size(), 1u) << "the item in the slot was asked for";
    EXPECT_EQ(Get<std::uint16_t>(asked[0].data.data(), 2), 4);
}

TEST_F(Dispatch, AHackRewardsTheLevelAndTellsTheServerOrTheTarget) {
    Actor* target = AddActor(0x55);
    // The terminal record: 2 at offset 0 for a hack, the target's id at 4 and the level at 8.
    BYTE record[12] = {};
    Put<std::uint32_t>(record, 0, 2);
    Put<std::uint32_t>(record, 4, 0x55);
    record[8] = 4;
    context.isClient = 1;
    ASSERT_TRUE(player->Receive(local::Terminal, sizeof record, record));
    const auto sent = Controls(41);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 41, 0x55, 0, 0, 0, 4}));
    EXPECT_EQ(sent[0].byte, 60);
    // On a client the target hears nothing directly; the server is told instead and passes it on
    // or not.
    EXPECT_TRUE(target->told.empty());
    auto rewards = chars->ReceivedWithId(174);
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(Get<std::uint16_t>(rewards[0].data.data(), 2), 25);
    EXPECT_EQ(Get<float>(rewards[0].data.data(), 4), 1.0f);
    // For level 4: 0.5 * 16 = 8, plus 40, plus 10, makes 58.
    EXPECT_EQ(Get<float>(rewards[0].data.data(), 8), 58.0f) << "0.5 L^2 + 10 L + 10 with L 4";

    context.isClient = 0;
    // Offline the same record goes straight to the target as message 37, with the player's pointer
    // at 0 and a 1 in byte 8.
    ASSERT_TRUE(player->Receive(local::Terminal, sizeof record, record));
    ASSERT_EQ(target->told.size(), 1u);
    EXPECT_EQ(target->told[0].code, 37u);
    ASSERT_EQ(target->told[0].block.size(), 16u);
    EXPECT_EQ(Get<BASEWORLDACTOR*>(target->told[0].block.data(), 0), static_cast<BASEWORLDACTOR*>(player.get()));
    EXPECT_EQ(target->told[0].block[8], 1);
    // The list was not cleared, so the one message is still the client's from above.
    EXPECT_EQ(Controls(41).size(), 1u) << "nothing more to the server offline";
}

TEST_F(Dispatch, TheActionFlagsAreRaisedWhenTheCharacterSystemTakesTheRefresh) {
    // The flag depends on the character system's answer: if it were raised before asking, a
    // refused refresh would leave the player marked as reloading.
    std::uint32_t four = 0;
    EXPECT_FALSE(player->Receive(local::ActionRefresh, sizeof four, &four)) << "the character system did not take it";
    EXPECT_FALSE(player->GetStateFlags() & PlayerState::Reload);
    // From here on the test character system accepts message 27, the refresh the row passes to it.
    chars->SetAnswer(27, [](std::int32_t, void*) { return true; });
    EXPECT_TRUE(player->Receive(local::ActionRefresh, sizeof four, &four));
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::Reload);

    auto* weapon = new Weapon(-1);
    player->SetWeapon(std::unique_ptr<WEAPON>(weapon));
    // Two rows that pass a message to the weapon under its own id but answer differently. This one
    // is true although the weapon returned 0; the forward below returns what the weapon said.
    EXPECT_TRUE(player->Receive(local::WeaponRefresh, 0, nullptr));
    EXPECT_EQ(weapon->codes, (std::vector<std::uint32_t>{local::WeaponRefresh}));
    EXPECT_FALSE(player->Receive(local::WeaponForward1, 0, nullptr)) << "the weapon did not take it";
    EXPECT_EQ(weapon->codes.back(), local::WeaponForward1);
}

TEST_F(Dispatch, WhenTheWorldGoesTheHudAndTheWeaponAreToldAndTheSeatIsAnsweredWhileSeated) {
    auto* weapon = new Weapon(-1);
    player->SetWeapon(std::unique_ptr<WEAPON>(weapon));
    // The HUD hears the controller's id, while the weapon gets the code from its own message list;
    // the two must not be mixed up when forwarding.
    EXPECT_TRUE(player->Receive(CtrlMessage::WorldGone, 0, nullptr));
    EXPECT_EQ(hud->HeardOf(CtrlMessage::WorldGone).size(), 1u);
    EXPECT_EQ(weapon->codes, (std::vector<std::uint32_t>{playermsg::localweapon::WorldGone}));

    // An address that is not null but points nowhere: it has to be overwritten with null and must
    // not be followed.
    BASEWORLDACTOR* seat = reinterpret_cast<BASEWORLDACTOR*>(0x1);
    EXPECT_TRUE(player->Receive(local::SeatActor, sizeof seat, &seat));
    EXPECT_EQ(seat, nullptr) << "not seated: no seat";
}

// Back in a world, a player whose box reaches into a wall is moved out of it.
TEST(DispatchWorldBack, ThePlayerIsMovedOutOfAWallItsBoxReachesInto) {
    // Two brushes: a floor whose top is at Y 0, and a wall that starts at X 10. The player stands
    // just above the floor, so the wall is what its box can run into.
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(
        "texture w gfx/test/w.bmp 64 64\n"
        "brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"
        "brush 0 solid 10 0 -200 40 300 200 w w w w w w\n"));
    struct Case {
        float x;
        float expectedX;
    };
    // The wall's face is at 10 and the player ends at -2, so the box reaches 12 units along X.
    // Standing at 0 it would be 2 units inside. At -100 nothing touches and the position must
    // stay.
    const Case cases[] = {{0.0f, -2.0f}, {-100.0f, -100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // A new player for each case, destroyed before the world it stands in.
        Player player(&world.context);
        testsupport::RecordingHud* hud = player.GiveHud();
        player.SetPosition(kvVector3{c.x, 1.0f, 5.0f});
        const float before = player.GetPosition().X;
        kvWorld* engineWorld = world.engineWorld();
        ASSERT_NE(engineWorld, nullptr);
        // The record is a pointer to the engine world, so the address of the pointer is passed
        // with a pointer's size.
        ASSERT_TRUE(player.Receive(CtrlMessage::NewEngineWorld, sizeof engineWorld, &engineWorld));
        EXPECT_NEAR(player.GetPosition().X, c.expectedX, 0.01f) << "from " << before;
        // Moving out of the wall goes along X alone; a push that also slid the player sideways
        // would show here.
        EXPECT_NEAR(player.GetPosition().Z, 5.0f, 0.01f);
        EXPECT_EQ(hud->HeardOf(CtrlMessage::NewEngineWorld).size(), 1u);
        EXPECT_TRUE(player.cameraChanged);
    }
}

// --- the control messages the rows send, as the session is handed them

TEST_F(Dispatch, ListTextsOf127CharactersGoWholeAndOf128AreCutTo126) {
    context.isClient = 1;
    for (std::uint32_t id : {local::ListText, local::GroupListText}) {
        // The lengths on both sides of the limit matter: 127 is the longest text sent whole, while
        // 128 is already cut to 126, one less than what would have fitted. The longer text
        // therefore gives the shorter message.
        for (std::size_t length : {std::size_t{5}, std::size_t{127}, std::size_t{128}, std::size_t{300}}) {
            SCOPED_TRACE(std::to_string(id) + " with " + std::to_string(length));
            sender.sent.clear();
            const std::string text(length, 't');
            BYTE record[16] = {};
            record[0] = 9;
            Put(record, 8, text.c_str());
            ASSERT_TRUE(player->Receive(id, sizeof record, record));
            const BYTE sub = id == local::ListText ? 51 : 58;
            const auto sent = Controls(sub);
            ASSERT_EQ(sent.size(), 1u);
            const std::size_t kept = length < 128 ? length : 126;
            Bytes expected{21, 0x05, 0x00, sub, 9};
            expected.insert(expected.end(), kept, 't');
            expected.push_back(0);
            EXPECT_EQ(sent[0].bytes, expected);
            // Five bytes before the text and one terminator after it: 127 + 6 = 133, 126 + 6 =
            // 132, 5 + 6 = 11.
            EXPECT_EQ(sent[0].bytes.size(), length == 127 ? 133u : length >= 128 ? 132u : 11u);
            EXPECT_EQ(sent[0].byte, 60);
            EXPECT_EQ(sent[0].flags, 4);
            EXPECT_EQ(sent[0].stations, Bytes{255});
        }
    }
}

TEST_F(Dispatch, TheEndOfADialogIsSentWithTheNpcOr1023) {
    context.isClient = 1;
    // The end is sent even when no dialog runs, with 1023 (0x03FF) in place of an NPC.
    ASSERT_TRUE(player->Receive(local::DialogEnd, 0, nullptr)) << "no dialog runs";
    Actor* npc = AddActor(0x2A7);
    ASSERT_NE(player->CreateDialogScript(npc, "d", nullptr, 0, 0), nullptr);
    // DialogClosed and DialogEnd produce the same message 25; here the NPC still exists and its id
    // is sent.
    ASSERT_TRUE(player->Receive(local::DialogClosed, 0, nullptr));
    Actor* gone = AddActor(0x2A8);
    ASSERT_NE(player->CreateDialogScript(gone, "d", nullptr, 0, 0), nullptr);
    // Taking the actor out of the world hands it back to the test, which then has to delete it.
    // The dialog still runs at that moment, so ending it must cope with an NPC that no longer
    // exists.
    world->RemoveActor(gone);
    delete gone;
    ASSERT_TRUE(player->Receive(local::DialogEnd, 0, nullptr));
    const auto ends = Controls(25);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].bytes, (Bytes{21, 0x05, 0x00, 25, 0xFF, 0x03, 0x00, 0x00}));
    EXPECT_EQ(ends[1].bytes, (Bytes{21, 0x05, 0x00, 25, 0xA7, 0x02, 0x00, 0x00}));
    EXPECT_EQ(ends[2].bytes, (Bytes{21, 0x05, 0x00, 25, 0xFF, 0x03, 0x00, 0x00})) << "the NPC is gone";
    for (const auto& m : ends) EXPECT_EQ(m.byte, 30);
    EXPECT_EQ(hud->HeardOf(local::DialogEnd).size(), 3u);
}

TEST_F(Dispatch, OnAClientTheDialogAnswerGoesToTheServerAndNotToTheScript) {
    context.isClient = 1;
    Actor* npc = AddActor(700);
    DIALOGSCRIPT* dialog = player->CreateDialogScript(npc, "d", nullptr, 0, 0);
    ASSERT_NE(dialog, nullptr);
    BYTE answer[2] = {3, 0};
    // The record has two bytes but just the first, the answer's number, is sent. The local script
    // stays untouched, so client and server cannot both advance the dialog.
    ASSERT_TRUE(player->Receive(local::DialogAnswer, sizeof answer, answer));
    EXPECT_TRUE(dialog->Answers().empty());
    const auto sent = Controls(26);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 26, 3}));
    EXPECT_EQ(sent[0].byte, 30);
}

// Tool data of kind 10 carries an item: only an item of the type the weapon in hand
// expects goes to the server.
class ToolItems : public Dispatch {
protected:
    // The item definitions must be loaded before an item's type can be looked up. The header-only
    // tables are written first and Items.csv afterwards, so the two items are not overwritten.
    // Entry 501 is of type 7, entry 502 of type 8.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work / "definitions");
        testfiles::WriteFile(work / "definitions" / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {{{"EntryId", "501"}, {"Type", "7"}},
                                                                     {{"EntryId", "502"}, {"Type", "8"}}}));
        Def::CreateDatabase();
        Dispatch::SetUp();
    }
    // In the reverse order of SetUp: the player and what it holds go first, then the definitions
    // they may still refer to.
    void TearDown() override {
        Dispatch::TearDown();
        Def::DestroyDatabase();
    }
    testfiles::GameLogFolder work;
};

TEST_F(ToolItems, KindTenSendsOnlyWhenTheItemIsOfTheTypeTheWeaponExpects) {
    struct Case {
        const char* name;
        std::int32_t itemType;  // -1: the character system finds none
        std::int32_t expected;  // -1: no weapon; -2: a weapon that does not answer
        bool sent;
    };
    // The message is sent in one case of five. Each of the others breaks a single condition: the
    // item's type, the item, the weapon, or the weapon's answer.
    const Case cases[] = {
        {"the expected type", 501, 7, true},
        {"another type", 502, 7, false},
        {"no item", -1, 7, false},
        {"no weapon", 501, -1, false},
        {"a weapon without an answer", 501, -2, false},
    };
    const BYTE payload[6] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sender.sent.clear();
        if (c.expected == -1)
            player->SetWeapon(nullptr);
        else
            player->SetWeapon(std::make_unique<Weapon>(c.expected == -2 ? -1 : c.expected));
        // Stands in for the character system's lookup: it is handed the payload pointer at offset
        // 8 and puts the item it finds at offset 16. False means no item, which must stop the
        // send.
        chars->SetAnswer(196, [&](std::int32_t size, void* data) {
            if (size != 24 || c.itemType < 0) return false;
            EXPECT_EQ(Get<const BYTE*>(data, 8), payload);
            Put(data, 16, CS_BASEITEMDATA::CreateNewItem(&context, static_cast<std::uint16_t>(c.itemType), 1, 1, 0));
            return true;
        });
        BYTE record[16] = {};
        record[0] = 10;
        Put<std::uint16_t>(record, 2, sizeof payload);
        Put(record, 8, static_cast<const BYTE*>(payload));
        // The row answers true in all five cases, so whether something was sent has to be read
        // from the session.
        EXPECT_TRUE(player->Receive(local::ToolData, sizeof record, record));
        const auto sent = Controls(44);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 44, 10, 1, 2, 3, 4, 5, 6}));
            EXPECT_EQ(sent[0].byte, 200);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // Other kinds, and kind 10 with a short payload, go without asking.
    sender.sent.clear();
    chars->ClearReceived();
    BYTE record[16] = {};
    // Four bytes are fewer than the six the cases above use for an item, so there is nothing to
    // look up. Kind 3 with six bytes shows that it is the kind, not the length alone, that calls
    // for the check.
    record[0] = 10;
    Put<std::uint16_t>(record, 2, 4);
    Put(record, 8, static_cast<const BYTE*>(payload));
    EXPECT_TRUE(player->Receive(local::ToolData, sizeof record, record));
    record[0] = 3;
    Put<std::uint16_t>(record, 2, 6);
    EXPECT_TRUE(player->Receive(local::ToolData, sizeof record, record));
    EXPECT_EQ(Controls(44).size(), 2u);
    EXPECT_TRUE(chars->ReceivedWithId(196).empty());
}

// A psi power in the hand of a client's player: the failure its refused trigger reports
// leaves through the player as control message 44, the kind byte, then the time; the
// server's confirmation and release come back the same way and run the cast.
TEST_F(Dispatch, APsiPowersMessagesGoThroughItsPlayerAsControlFortyFour) {
    context.isClient = 1;
    // The owner travels as void*, which loses its type, and the power has to turn it back into a
    // PLAYER*. Converting to PLAYER* first makes sure the address is that of the PLAYER part;
    // passing the player directly could give another address.
    auto* power = new PSIENERGYBOLT(&context, static_cast<void*>(static_cast<PLAYER*>(player.get())), 0.0f, 32100);
    player->SetWeapon(std::unique_ptr<WEAPON>(power));
    float mods[6] = {1, 1, 0, 1, 1, 1};
    ASSERT_EQ(power->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    power->Activate(0.0f);
    // Lets 0.6 seconds pass after the activation, which makes the power ready to be triggered.
    power->Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
    sender.sent.clear();
    power->Shoot(2.0f, {0, 0, 0}, {0, 0, 0}, 444, 0, 1.0f, 0.0f, 1, 5);  // no actor 444
    const auto sent = Controls(44);
    ASSERT_EQ(sent.size(), 1u);
    // Kind 2, then the time of the trigger as a float: 2.0 is 0x40000000, with the low byte first.
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 44, 2, 0x00, 0x00, 0x00, 0x40}));

    auto* heal = new PSIHEAL(&context, static_cast<void*>(static_cast<PLAYER*>(player.get())), 0.0f, 32101);
    // Replacing the weapon destroys the first power, so its pointer must not be used from here on.
    player->SetWeapon(std::unique_ptr<WEAPON>(heal));
    ASSERT_EQ(heal->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    heal->Activate(0.0f);
    heal->Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
    // Kind 9 with the number 0x03FE in four bytes.
    const Bytes confirmed{21, 0x05, 0x00, 44, 9, 0xFE, 0x03, 0x00, 0x00};
    EXPECT_TRUE(player->OnServerControl(confirmed.data(), confirmed.size(), 0));
    // The confirmation takes effect on the next update, so the phase is checked after it.
    heal->Update(3.0f, 0.01f, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(heal->GetPhase(), PsiPhase::Charging);
    // Released at 3.5 s for no target: the caster.
    const Bytes released{21, 0x05, 0x00, 44, 1, 0x00, 0x00, 0x60, 0x40, 0xFE, 0x03, 0x00, 0x00, 0x00};
    EXPECT_TRUE(player->OnServerControl(released.data(), released.size(), 0));
    EXPECT_EQ(heal->GetPhase(), PsiPhase::Discharging);
    EXPECT_EQ(heal->GetTargetId(), kId);
    // A short one is refused before the power reads it.
    const Bytes cut{21, 0x05, 0x00, 44, 2, 0x00, 0x00};
    EXPECT_TRUE(player->OnServerControl(cut.data(), cut.size(), 0));
    EXPECT_EQ(heal->GetPhase(), PsiPhase::Discharging);
}

// --- over 127.0.0.1: what the server's session receives

TEST(DispatchOverLoopback, TheRowsMessagesReachTheServerByteForByte) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    // A fatal assertion inside a helper returns from that helper alone; this wrapper ends the test
    // as well, so it does not go on with sessions that were never set up.
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    {
        // The inner block destroys the player before the sessions close, because it uses the
        // client's context to the end.
        Player player(&sessions.clientContext);
        player.GiveHud();
        const BYTE id = static_cast<BYTE>(kId & 0xFF);

        ASSERT_TRUE(player.Receive(local::DialogEnd, 0, nullptr));
        const std::string text127(127, 'a'), text128(128, 'b');
        BYTE list[16] = {};
        list[0] = 2;
        Put(list, 8, text127.c_str());
        ASSERT_TRUE(player.Receive(local::ListText, sizeof list, list));
        list[0] = 3;
        Put(list, 8, text128.c_str());
        ASSERT_TRUE(player.Receive(local::GroupListText, sizeof list, list));
        std::uint32_t pair[2] = {0x01020304, 0x0A0B0C0D};
        ASSERT_TRUE(player.Receive(local::Replicator, sizeof pair, pair));
        // With no record the replicator row sends two zero words, so the message has the same
        // length as the one before.
        ASSERT_TRUE(player.Receive(local::Replicator, 0, nullptr));
        BYTE entry[8] = {};
        entry[0] = 1;
        Put<std::uint32_t>(entry, 4, 0x11223344);
        ASSERT_TRUE(player.Receive(local::AddToList, sizeof entry, entry));
        // Pushes out what the client has queued; the server can only receive what has left the
        // client.
        ASSERT_TRUE(sessions.client.FlushSend());

        std::vector<Bytes> expected;
        // The list is in the order of the calls above, and the comparison below goes by index, so
        // a new call needs its entry at the same place.
        expected.push_back({21, id, 0, 25, 0xFF, 0x03, 0, 0});
        Bytes listed{21, id, 0, 51, 2};
        listed.insert(listed.end(), 127, 'a');
        listed.push_back(0);
        expected.push_back(listed);
        Bytes grouped{21, id, 0, 58, 3};
        grouped.insert(grouped.end(), 126, 'b');
        grouped.push_back(0);
        expected.push_back(grouped);
        expected.push_back({21, id, 0, 47, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A});
        expected.push_back({21, id, 0, 47, 0, 0, 0, 0, 0, 0, 0, 0});
        expected.push_back({21, id, 0, 50, 1, 0x44, 0x33, 0x22, 0x11});
        // The datagrams arrive in their own time, so the server is polled until enough have come.
        // If they do not, the message tells how many did.
        ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                           [&] { return serverScreen.MessageCount() >= expected.size(); }))
            << serverScreen.MessageCount() << " of " << expected.size() << " came";
        const auto messages = serverScreen.Messages();
        // The wait is satisfied by at least this many; this line rules out extra ones.
        ASSERT_EQ(messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(messages[i].station, sessions.ClientStation());
            EXPECT_EQ(messages[i].bytes, expected[i]);
        }
        EXPECT_EQ(messages[1].bytes.size(), 133u);
        EXPECT_EQ(messages[2].bytes.size(), 132u);
    }
    sessions.Close();
}

// A psi power's messages from a client reach the server over 127.0.0.1 byte for byte; a
// failure is taken there, while a release or a confirmation a client sends (only the
// server decides those) changes nothing on the server's copy of the power.
TEST(DispatchOverLoopback, APsiPowersMessagesFromAClientReachTheServerWhichTakesOnlyTheFailure) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    {
        Player player(&sessions.clientContext);
        // The server's side of the same player: its owner has the same id but lives in the
        // server's context, so the two copies of the power share no state.
        testsupport::WeaponOwner serverOwner(&sessions.serverContext, kId);
        PSIENERGYBOLT server(&sessions.serverContext, static_cast<void*>(static_cast<PLAYER*>(&serverOwner)), 0.0f,
                             32100);
        float mods[6] = {1, 1, 0, 1, 1, 1};
        ASSERT_EQ(server.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        server.Activate(0.0f);
        server.Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
        const BYTE id = static_cast<BYTE>(kId & 0xFF);

        // A hostile client's confirmation and release, then a failure as its refused trigger sends it.
        const BYTE confirmed[4] = {0xFE, 0x03, 0, 0};
        // The release carries the time 1.0 (0x3F800000), the target 0x03FE and one more byte; the
        // failure below carries the time 2.0.
        const BYTE released[9] = {0, 0, 0x80, 0x3F, 0xFE, 0x03, 0, 0, 0};
        const BYTE failed[4] = {0, 0, 0, 0x40};
        const struct {
            BYTE kind;
            const BYTE* data;
            std::uint16_t size;
        } sends[] = {{9, confirmed, 4}, {1, released, 9}, {2, failed, 4}};
        // The tool data row passes these kinds on without judging them, so all three reach the
        // server and the decision has to be made there.
        for (const auto& send : sends) {
            BYTE record[16] = {};
            record[0] = send.kind;
            Put<std::uint16_t>(record, 2, send.size);
            Put(record, 8, send.data);
            ASSERT_TRUE(player.Receive(local::ToolData, sizeof record, record));
        }
        ASSERT_TRUE(sessions.client.FlushSend());
        ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                           [&] { return serverScreen.MessageCount() >= 3; }));
        const auto messages = serverScreen.Messages();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].bytes, (Bytes{21, id, 0, 44, 9, 0xFE, 0x03, 0, 0}));
        EXPECT_EQ(messages[2].bytes, (Bytes{21, id, 0, 44, 2, 0, 0, 0, 0x40}));

        // The server hands each to the sender's weapon as its player does: the kind, then the data.
        const std::size_t madeBefore = serverOwner.Count(WeaponOwnerMessage::ShotMade);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            SCOPED_TRACE(i);
            const Bytes& bytes = messages[i].bytes;
            // The head is four bytes and the kind the fifth, so the data begins at 5 and its
            // length is the message's minus 5: the release has 14 bytes, which leaves 9.
            PSIMESSAGEBLOCK block{bytes[4], static_cast<std::uint16_t>(bytes.size() - 5), bytes.data() + 5};
            server.HandleMessage(PSIWEAPON::PsiMessageCode, sizeof block, &block);
            if (i == 2) {
                // Checked before the update, which may take the power out of the failed phase
                // again.
                EXPECT_EQ(server.GetPhase(), PsiPhase::Failed) << "the failure is taken";
            }
            // The time moves on by 0.01 for each message. An update has to follow, because that is
            // where an accepted confirmation or release would start the cast.
            server.Update(2.0f + 0.01f * static_cast<float>(i), 0.01f, {0, 0, 0}, {0, 0, 0});
            if (i < 2) {
                EXPECT_EQ(server.GetPhase(), PsiPhase::Ready) << "no cast the client decided";
                EXPECT_EQ(serverOwner.Count(WeaponOwnerMessage::ShotMade), madeBefore);
                // If a client's confirmation were obeyed, the power could cast without the server
                // having checked its ammunition.
                EXPECT_EQ(serverOwner.Count(WeaponOwnerMessage::AmmoCheck), 0u) << "and no free one";
            }
        }
        // Just the failure adds to the count, and by exactly one.
        EXPECT_EQ(serverOwner.Count(WeaponOwnerMessage::ShotMade), madeBefore + 1);
    }
    sessions.Close();
}

// The overlay's player request entry goes through the real controller to the server as
// its control message, only for a target nearer than 500 units.
TEST_F(Dispatch, TheOverlaysPlayerRequestReachesTheServerForATargetNearerThanFiveHundredUnits) {
    Actor* near = AddActor(0x31);
    // The player stands at Z -30, so 400 is 430 units away and 470 is exactly 500. The second one
    // is refused, so the limit itself is already too far.
    near->SetPosition(kvVector3{100.0f, 20.0f, 400.0f});  // 430 away
    Actor* away = AddActor(0x32);
    away->SetPosition(kvVector3{100.0f, 20.0f, 470.0f});  // 500 away
    ASSERT_NE(hud->aux, nullptr);
    std::int32_t target = 0x32;
    // Names the target for the overlay; the entry chosen next acts on it. The far target comes
    // first, so the empty list below cannot be confused with the message of the near one.
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
    sender.sent.clear();
    // The overlay reports the entry as handled for both targets, so the missing control message is
    // the sole sign of the refusal.
    EXPECT_TRUE(hud->aux->OnContextCommand(0, 0, 1));
    EXPECT_TRUE(Controls(78).empty());

    target = 0x31;
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
    EXPECT_TRUE(hud->aux->OnContextCommand(0, 0, 1));
    const auto sent = Controls(78);
    ASSERT_EQ(sent.size(), 1u);
    // The message carries the target's id and nothing more.
    EXPECT_EQ(sent[0].bytes, (Bytes{21, 0x05, 0x00, 78, 0x31, 0x00, 0x00, 0x00}));
}

}  // namespace basectrlplayer_dispatch_test
