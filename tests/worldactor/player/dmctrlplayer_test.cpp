// The offline player and its server form: made by the actor factory from the 43-byte
// spawn record on a compiled world, their interfaces from every part, the start place,
// what a failed construction gives back, their own messages, the HUD's Escape and the
// object log named after the player.
#include "worldactor/player/dmctrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/worldactorfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/exception.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacetutorialwindow.h"
#include "tests/support/quitanswer.h"
#include "tests/support/hudconsole.h"
#include "tests/support/logfolder.h"
#include "tests/support/movingworld.h"
#include "tests/support/recordingsender.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/ctrlsrvplayer.h"
#include "worldactor/player/dminventory.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

constexpr std::uint32_t dmctrlplayer_test_Id = 1021;
// One slab brush reaching from -512 to 512 in X and Z and from -16 to 0 in Y, so its top is at
// height 0. The start place test below expects a player that finds no fitting spawn point to stand
// at X 0, Y 0.
constexpr const char* dmctrlplayer_test_Floor =
    "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n";

// A host without a start-up that records what it is sent and answers true.
class dmctrlplayer_test_Host : public BASEHOST {
public:
    dmctrlplayer_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Copies the payload at once, because the tests compare it after the sender's call has
    // returned and its buffer may be gone. A null payload, or one above 64 bytes, is recorded with
    // its id and size only and leaves bytes empty.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        Call call{id, size, {}};
        if (data && size > 0 && size <= 64) {
            const auto* bytes = static_cast<const BYTE*>(data);
            call.bytes.assign(bytes, bytes + size);
        }
        calls.push_back(call);
        return true;
    }
    struct Call {
        std::uint32_t id;
        std::uint32_t size;
        std::vector<BYTE> bytes;
    };
    // The ids in order of arrival, repeats included, so a test can compare the whole sequence in
    // one step.
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> ids;
        for (const Call& call : calls) ids.push_back(call.id);
        return ids;
    }
    std::vector<Call> calls;
};

// The destructor of a host ends the process, so the host lives as long as it does.
dmctrlplayer_test_Host& dmctrlplayer_test_TheHost() {
    // Built at the first call and shared by the tests of this program. Only the pointer is static,
    // so nothing deletes the host at exit. Because it is shared, calls recorded by one test are
    // still there in the next until someone clears them.
    static dmctrlplayer_test_Host* host = [] {
        auto* made = new dmctrlplayer_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The 43-byte spawn record: the character definition, the name, the station flag.
std::vector<std::byte> dmctrlplayer_test_Record(BYTE definition, const std::string& name, BYTE stationFlag = 0) {
    // The vector starts out all zero, so the name needs no terminator of its own and byte 0 stays
    // zero.
    std::vector<std::byte> record(DMCTRLPLAYER::SpawnRecordSize);
    record[1] = static_cast<std::byte>(definition);
    for (std::size_t i = 0; i < name.size() && 2 + i < record.size(); ++i)
        record[2 + i] = static_cast<std::byte>(name[i]);
    // Has to come after the name. A name of 45 characters fills bytes 2 to 42 before the loop
    // reaches the end of the record, and this write takes byte 42 back for the flag, leaving 40
    // characters of the name.
    record[42] = static_cast<std::byte>(stationFlag);
    return record;
}

// Goes through the factory rather than a constructor, so the record size check is part of what is
// tested. An empty record is passed as size 0 with a null pointer. The caller owns the result,
// which is null when the factory refuses.
std::unique_ptr<COMPONENT> dmctrlplayer_test_Make(HOSTCONTEXT* context, std::uint32_t kind,
                                                  const std::vector<std::byte>& record) {
    return std::unique_ptr<COMPONENT>(CreateWorldActor(context, 3, kind, dmctrlplayer_test_Id,
                                                       static_cast<std::int32_t>(record.size()),
                                                       record.empty() ? nullptr : record.data(), 0.0f));
}

// A compiled floor as the context's world; the host records the player's messages.
class DmCtrlPlayerTest : public ::testing::Test {
protected:
    // Gives each test its own compiled world and joins the shared host to its context. The host's
    // list is emptied here, so what a test counts started with that test.
    void SetUp() override {
        world = std::make_unique<testsupport::MovingWorld>(testsupport::MovingWorld::Compile(dmctrlplayer_test_Floor));
        world->context.worldManager = world->world.get();
        world->context.host = &dmctrlplayer_test_TheHost();
        dmctrlplayer_test_TheHost().calls.clear();
    }
    // The player goes first because it was built on the context inside world. The input state is
    // global and would otherwise carry a pressed key into the next test.
    void TearDown() override {
        player.reset();
        world.reset();
        GetInputState() = INPUTSTATE{};
    }
    HOSTCONTEXT* Context() { return &world->context; }
    // A second call builds the new player before the old one is destroyed, so for a moment both
    // exist on the same context. References and interface pointers taken from the earlier player
    // are invalid afterwards.
    DMCTRLPLAYER& Make(const std::string& name = "Pilot", BYTE definition = 0) {
        player = std::make_unique<DMCTRLPLAYER>(Context(), dmctrlplayer_test_Id, dmctrlplayer_test_Record(definition, name),
                                                0.0f, 1);
        return *player;
    }
    // QueryInterface answers a void pointer to one particular base part, so it has to be cast to
    // exactly that type. Casting it to the player class would give a wrong address wherever the
    // part does not lie at the start of the object.
    CTRLACTOR& Ctrl() { return *static_cast<CTRLACTOR*>(player->QueryInterface(WAINTERFACE_CTRLACTOR)); }

    std::unique_ptr<testsupport::MovingWorld> world;
    // Declared after world, so it is also destroyed before it if the fixture goes without
    // TearDown.
    std::unique_ptr<DMCTRLPLAYER> player;
};

// A player made without a world or an installation: it works in a folder of its own,
// where its offline character is kept.
class DmCtrlPlayerNoStart : public testfiles::OwnWorkingFolderTest {};

// Offers each kind its own size, one byte less, one more, nothing, and the sizes of the other
// variants. Kind 20, for example, sees 0, 42, 43, 44, 40 and 43 bytes and may answer only the two
// records of 43.
TEST_F(DmCtrlPlayerTest, TheFactoryMakesEachVariantFromItsRecordSizeOnly) {
    struct Case {
        std::uint32_t kind;
        std::size_t size;
        const char* className;
    };
    const Case cases[] = {
        {20, 43, "DMCTRLPLAYER"}, {21, 43, "CTRLSRVPLAYER"}, {22, 40, "WORLDCTRLPLAYER"},
    };
    for (const Case& c : cases) {
        for (const std::size_t size : {std::size_t{0}, c.size - 1, c.size, c.size + 1, std::size_t{40}, std::size_t{43}}) {
            SCOPED_TRACE(std::to_string(c.kind) + " with " + std::to_string(size) + " bytes");
            std::vector<std::byte> record = dmctrlplayer_test_Record(0, "Pilot");
            // The record is built at 43 bytes and then cut or padded with zeros, so the cases of
            // one kind differ only in length.
            record.resize(size);
            const std::unique_ptr<COMPONENT> made = dmctrlplayer_test_Make(Context(), c.kind, record);
            if (size != c.size) {
                EXPECT_EQ(made, nullptr);
                continue;
            }
            ASSERT_NE(made, nullptr);
            const auto* standIn = dynamic_cast<const STANDIN*>(made.get());
            ASSERT_NE(standIn, nullptr);
            EXPECT_STREQ(standIn->GetClassName(), c.className);
            auto* actor = static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR));
            ASSERT_NE(actor, nullptr);
            EXPECT_EQ(actor->GetId(), dmctrlplayer_test_Id);
            EXPECT_NE(actor->QueryInterface(WAINTERFACE_CTRLACTOR), nullptr) << "the caller reaches the controller";
        }
    }
    // Each player made above was destroyed at the end of its pass, so its registering and its
    // unregistering are both in the list by now. An odd total would mean a message without its
    // partner.
    EXPECT_TRUE(dmctrlplayer_test_TheHost().calls.size() % 2 == 0) << "every player made unregistered its input";
}

// The players inherit from several bases, and callers hold them through different ones. Whichever
// base is asked, the same kind must give the same address, or two callers would cast to different
// places in one object.
TEST_F(DmCtrlPlayerTest, EveryPartAnswersTheSameInterfaces) {
    std::vector<std::unique_ptr<BASECTRLPLAYER>> players;
    players.push_back(std::make_unique<DMCTRLPLAYER>(Context(), 1, dmctrlplayer_test_Record(0, "a"), 0.0f, 1));
    players.push_back(std::make_unique<CTRLSRVPLAYER>(Context(), 2, dmctrlplayer_test_Record(0, "b"), 0.0f, 1));
    players.push_back(std::make_unique<WORLDCTRLPLAYER>(Context(), 3, std::vector<std::byte>(40), 0.0f, 1));
    for (const auto& made : players) {
        BASECTRLPLAYER& p = *made;
        SCOPED_TRACE(dynamic_cast<const STANDIN&>(p).GetClassName());
        // The reference answers, in the order of kinds below: places 0 to 3 are kinds 1 to 4,
        // place 4 is kind 5 and place 5 is kind 8. The last two come from casts instead of
        // queries, so the queries are also measured against the language's own addresses.
        const std::vector<void*> expected = {
            p.QueryInterface(1), p.QueryInterface(2), p.QueryInterface(3), p.QueryInterface(4),
            static_cast<CTRLACTOR*>(&p), static_cast<INPUTOBJECT*>(&p),
        };
        EXPECT_EQ(expected[4], p.QueryInterface(5));
        EXPECT_EQ(expected[5], p.QueryInterface(8));
        EXPECT_EQ(p.QueryInterface(3), static_cast<void*>(static_cast<BASEWORLDACTOR*>(&p)));
        // Asked through each part the object is reached by.
        const std::vector<std::pair<const char*, std::function<void*(std::uint32_t)>>> parts = {
            {"controller", [&](std::uint32_t k) { return static_cast<CTRLACTOR&>(p).QueryInterface(k); }},
            {"world actor", [&](std::uint32_t k) { return static_cast<BASEWORLDACTOR&>(p).QueryInterface(k); }},
            {"player", [&](std::uint32_t k) { return static_cast<PLAYER&>(p).QueryInterface(k); }},
            {"component", [&](std::uint32_t k) { return static_cast<COMPONENT&>(p).QueryInterface(k); }},
        };
        // Must stay parallel to expected, since the loop pairs them by index. Kinds 6 and 7 are
        // left out because they have to answer null, which is checked after the loop.
        const std::uint32_t kinds[] = {1, 2, 3, 4, 5, 8};
        for (const auto& [name, ask] : parts) {
            for (std::size_t i = 0; i < std::size(kinds); ++i) {
                EXPECT_EQ(ask(kinds[i]), expected[i]) << name << " kind " << kinds[i];
                EXPECT_NE(ask(kinds[i]), nullptr) << name << " kind " << kinds[i];
            }
            EXPECT_EQ(ask(6), nullptr) << name;
            EXPECT_EQ(ask(7), nullptr) << name;
        }
    }
}

// When a constructor throws, the destructor of the complete object does not run. The input part
// registered early in construction therefore has to be withdrawn while the failure unwinds, or the
// host would keep a pointer to freed memory.
TEST_F(DmCtrlPlayerNoStart, AWorldWithoutAPlaceToStartFailsAndGivesItsInputBack) {
    dmctrlplayer_test_Host& host = dmctrlplayer_test_TheHost();
    for (const std::uint32_t kind : {20u, 21u}) {
        SCOPED_TRACE(kind);
        host.calls.clear();
        // Everything but the host is zero, so there is no world manager that could offer a start
        // position.
        HOSTCONTEXT context{};
        context.host = &host;
        try {
            // Expected to throw, so the next line runs only if a player was made. Such a player
            // would be destroyed right here, as nobody keeps the returned pointer.
            dmctrlplayer_test_Make(&context, kind, dmctrlplayer_test_Record(0, "Pilot"));
            ADD_FAILURE() << "made without a start position";
        } catch (const EXCEPTION& e) {
            EXPECT_STREQ(e.GetText(), "World Has No StartPos");
        }
        ASSERT_GE(host.calls.size(), 2u);
        EXPECT_EQ(host.calls.front().id, HostMessage::AddInputReceiver);
        EXPECT_EQ(host.calls.back().id, HostMessage::RemoveInputReceiver) << "the host keeps no deleted receiver";
        // Equal payloads show that the part withdrawn is the one that was registered, not merely
        // that some removal was sent.
        EXPECT_EQ(host.calls.back().bytes, host.calls.front().bytes) << "the same input part";
        // A running balance of registrations. Zero means that each was withdrawn; a removal sent
        // twice is accepted as well, hence the comparison with at most zero.
        int registered = 0;
        for (const auto& call : host.calls) {
            if (call.id == HostMessage::AddInputReceiver) ++registered;
            if (call.id == HostMessage::RemoveInputReceiver) --registered;
        }
        EXPECT_LE(registered, 0);
    }
}

TEST_F(DmCtrlPlayerTest, TheRecordNamesThePlayerAndItsCharacterAndTheStationFlagTakesTheSessionsNumber) {
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"a plain name", "Orla Venn", "Orla Venn"},
        {"no name", "", ""},
        // Forty characters fill bytes 2..41; the station flag ends the name.
        {"a name without terminator", std::string(45, 'k'), std::string(40, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.name, 7);
        EXPECT_EQ(player->GetId(), dmctrlplayer_test_Id);
        BASEAPPMGR* state = player->GetAppState();
        ASSERT_NE(state, nullptr);
        WORD size = 0;
        const BYTE* blob = nullptr;
        state->GetBlob(1, &blob, &size);
        // The blob need not hold a terminator within its size, so the length is bounded by size. A
        // missing blob counts as an empty name, which the case without a name relies on.
        const std::string kept = blob ? std::string(reinterpret_cast<const char*>(blob), strnlen(reinterpret_cast<const char*>(blob), size)) : std::string();
        EXPECT_EQ(kept, c.expected);
    }

    testsupport::RecordingSender session;
    session.localStation = 9;
    world->context.sessionManager = &session;
    // The flag is 1 and a session is present, so the id passed in is dropped for the session's
    // station number 9. The next player has the same session but flag 0 and keeps its own id.
    player = std::make_unique<DMCTRLPLAYER>(Context(), dmctrlplayer_test_Id, dmctrlplayer_test_Record(0, "x", 1), 0.0f, 1);
    EXPECT_EQ(player->GetId(), 9u) << "byte 42 takes the station number";
    EXPECT_TRUE(player->IsNetworked());
    player = std::make_unique<DMCTRLPLAYER>(Context(), dmctrlplayer_test_Id, dmctrlplayer_test_Record(0, "x", 0), 0.0f, 1);
    EXPECT_EQ(player->GetId(), dmctrlplayer_test_Id);
    // The player goes while its session is still reachable; only then is the pointer cleared. The
    // session lives on this test's stack and ends before TearDown runs.
    player.reset();
    world->context.sessionManager = nullptr;
}

TEST_F(DmCtrlPlayerTest, ItStartsFiveUnitsAboveASpawnPointOfGroupTenElseOnAStartPosition) {
    // A decoy: a spawn point exists but belongs to another group. Were the group ignored, X would
    // be 200 instead of 0.
    world->world->AddSpawnPoint(kvVector3{200, 0, -100}, 0, 11);
    Make();
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f) << "group 11 is not the offline player's: the start position";
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.0f);

    world->world->AddSpawnPoint(kvVector3{96, 2, 64}, 0, DMCTRLPLAYER::SpawnGroup);
    // The start place is chosen during construction, so a new player is needed to see the added
    // point. Its height of 2 plus the five units gives the 7 expected below.
    Make();
    EXPECT_FLOAT_EQ(player->GetPosition().X, 96.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 7.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 64.0f);
    EXPECT_FLOAT_EQ(player->GetLastValidPosition().Y, 7.0f) << "the previous position likewise";
    EXPECT_EQ(player->GetShadowPosition().Y, 7.0f) << "the server would hear it from there";
    EXPECT_FLOAT_EQ(player->GetPitch(), 0.0f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 90.0f);

    // The server form takes a start position only.
    CTRLSRVPLAYER server(Context(), 5, dmctrlplayer_test_Record(0, "s"), 0.0f, 1);
    // The point of group ten at X 96 is still in the world, so an X of 0 shows that the server
    // form passed it over.
    EXPECT_FLOAT_EQ(server.GetPosition().X, 0.0f);
    EXPECT_EQ(server.GetGridNodeFlags() & CTRLSRVPLAYER::GridNodeFlag, CTRLSRVPLAYER::GridNodeFlag);
    // Nothing the network sends is answered, whatever its type.
    for (const BYTE type : {BYTE{0}, BYTE{19}, BYTE{21}, BYTE{26}, BYTE{29}}) {
        // The type is the first byte of the message; the other seven are zero.
        BYTE bytes[8] = {type};
        NETMESSAGE message{};
        message.data = bytes;
        message.length = sizeof bytes;
        EXPECT_FALSE(server.OnUpdateMessage(&message)) << int(type);
    }
}

TEST_F(DmCtrlPlayerTest, ItIsALocalPlayerWithAHudAnInventoryAndHealth) {
    Make();
    // Compared with the whole mask, because a plain non-zero test would pass with just one of its
    // four bits set.
    EXPECT_EQ(player->GetTypeMask() & 0x40C4, 0x40C4);
    EXPECT_NE(player->GetHud(), nullptr);
    EXPECT_NE(player->GetItemPointer(), nullptr);
    ASSERT_NE(player->GetInventory(), nullptr);
    EXPECT_EQ(player->GetInventory()->GetSlotCount(), 64);
    EXPECT_TRUE(player->IsMovementAllowed());
    EXPECT_FLOAT_EQ(player->GetViewYaw(), 180.0f);
    EXPECT_FALSE(player->IsNetworked());
    // On a client a player without health would tell the server it died at once.
    testsupport::RecordingSender session;
    world->context.sessionManager = &session;
    world->context.isClient = 1;
    // Five frames of 0.1 seconds, at times 0.0 to 0.4, give a death message the chance to be
    // raised before the checks.
    for (int i = 0; i < 5; ++i) player->Update(0.1f * i, 0.1f);
    EXPECT_FALSE(player->IsDeathMessagePending());
    EXPECT_EQ(player->GetDeathMessagesSent(), 0);
    // The player lives until TearDown but the session only until the end of this test, so the
    // context must let go of it here.
    world->context.sessionManager = nullptr;
}

TEST_F(DmCtrlPlayerTest, ItsOwnMessagesAnswerAtTheirSizes) {
    Make();
    dmctrlplayer_test_Host& host = dmctrlplayer_test_TheHost();
    // Making the player already registered its input with the host. Without this the list would
    // not hold message 10104 alone.
    host.calls.clear();
    // Chosen so that the high byte shows whether it is dropped: 0x1407 becomes 7, and the host
    // receives it as the four bytes 7, 0, 0, 0.
    player->SetId(0x1407);

    std::uint32_t number = 0;
    EXPECT_TRUE(Ctrl().Receive(147, sizeof number, &number)) << "the host's answer";
    EXPECT_EQ(number, 7u);
    ASSERT_EQ(host.Ids(), std::vector<std::uint32_t>{10104});
    EXPECT_EQ(host.calls[0].bytes, (std::vector<BYTE>{7, 0, 0, 0}));
    EXPECT_FALSE(Ctrl().Receive(147, 2, &number));

    std::uint32_t count = 0;
    EXPECT_TRUE(Ctrl().Receive(162, sizeof count, &count));
    EXPECT_EQ(count, 64u);
    // The block serves both ways. It goes in with the slot index in its first bytes and comes back
    // with a slot pointer written over it, so it needs the full eight bytes of a pointer, and a
    // block of four is refused below.
    BYTE slot[8] = {3, 0, 0, 0};
    EXPECT_TRUE(Ctrl().Receive(163, sizeof slot, slot));
    INVENTORYSLOT* got = nullptr;
    std::memcpy(&got, slot, sizeof got);
    EXPECT_EQ(got, player->GetInventory()->GetSlot(3));
    // With 64 slots the last index is 63, so this is the first one outside. The message still
    // counts as answered; only the pointer is null.
    BYTE outside[8] = {64, 0, 0, 0};
    EXPECT_TRUE(Ctrl().Receive(163, sizeof outside, outside));
    std::memcpy(&got, outside, sizeof got);
    EXPECT_EQ(got, nullptr) << "past the slots: no slot";
    EXPECT_FALSE(Ctrl().Receive(163, 4, slot));

    // Starts at a value that is not the expected one, so a handler that answers true without
    // writing is noticed.
    std::uint32_t rank = 99;
    EXPECT_TRUE(Ctrl().Receive(10000, sizeof rank, &rank));
    EXPECT_EQ(rank, 0u) << "an ordinary player";
    EXPECT_FALSE(Ctrl().Receive(10000, 2, &rank));

    // The HUD reads the block as a tutorial tip: text 0x0201 of group 3.
    TEXTRSCMGR tipTexts(Context());
    static const char* const tip = "A tip.";
    tipTexts.AddText(1, &tip, 0x0201, 3);
    tipTexts.SetLastInChain();
    Context()->texts = &tipTexts;
    // The first two bytes, 1 and 2, read low byte first as 0x0201, and the third is the group.
    // They must match the number and group given to AddText above.
    BYTE notice[12] = {1, 2, 3};
    EXPECT_TRUE(Ctrl().Receive(4025, sizeof notice, notice));
    // The text manager is local to this test, while the context and the player go on until
    // TearDown.
    Context()->texts = nullptr;
    ASSERT_EQ(player->GetHud()->tutorial->GetPageCount(), 1);
    EXPECT_EQ(player->GetHud()->tutorial->GetPages().front(), "A tip.");

    // The zoom is kept and, in first person, becomes the field of view; the answer is false.
    float zoom[2] = {0.5f, 0};
    EXPECT_FALSE(Ctrl().Receive(164, sizeof zoom, zoom));
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), 0.5f);
    const float before = world->engineManager.GetFov();
    // NaN is listed separately because it fails every ordered comparison: a test for zero or less
    // would let it through. Each bad value must leave the earlier field of view of 0.5 in place.
    for (const float bad : {0.0f, -1.0f, std::nanf("")}) {
        zoom[0] = bad;
        EXPECT_FALSE(Ctrl().Receive(164, sizeof zoom, zoom));
        EXPECT_FLOAT_EQ(world->engineManager.GetFov(), before) << bad;
    }
}

TEST_F(DmCtrlPlayerTest, ScriptTextEventsFadeOutAndStopTheUserMotion) {
    Make();
    world->context.time = 20.0f;
    // Builds a block with 16 zero bytes in front and the text with its terminator behind them.
    // FADE OUT has 8 characters, so its block is 16 + 8 + 1 = 25 bytes.
    const auto event = [&](const char* text) {
        std::vector<BYTE> block(16 + std::strlen(text) + 1);
        std::memcpy(block.data() + 16, text, std::strlen(text) + 1);
        return Ctrl().Receive(20010, static_cast<std::int32_t>(block.size()), block.data());
    };
    EXPECT_TRUE(event("FADE OUT"));
    EXPECT_FLOAT_EQ(player->GetWarpCountdown(), 3.0f);
    EXPECT_EQ(player->GetWarpAction(), 4);
    EXPECT_TRUE(event("STOPUSERANIM"));
    // The motion is stopped by moving its end to the present, which is why the context's time was
    // set to 20 above.
    EXPECT_FLOAT_EQ(player->GetUserMotionEnd(), 20.0f);
    // Effects off: the spawn motion is not played and its name is not kept.
    world->context.effectsOn = 0;
    EXPECT_TRUE(event("SHOWSPAWNANIM"));
    EXPECT_EQ(player->GetUserMotion(), "");
    // An unterminated text is read only as far as the block goes.
    std::vector<BYTE> cut(16 + 8, 'F');
    EXPECT_TRUE(Ctrl().Receive(20010, static_cast<std::int32_t>(cut.size()), cut.data()));
    // No update has run since the fade began, so the countdown still stands at 3. The run of F
    // letters matches no event and must not change it.
    EXPECT_FLOAT_EQ(player->GetWarpCountdown(), 3.0f);
}

TEST_F(DmCtrlPlayerTest, TheClientsPlacementAndViewMessagesArriveAtThePlayer) {
    Make();
    float at[3] = {40, 12, -30};
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::MoveTo, sizeof at, at));
    EXPECT_FLOAT_EQ(player->GetPosition().X, 40.0f);
    EXPECT_FLOAT_EQ(player->GetLastValidPosition().Z, -30.0f);
    float got[3] = {};
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::GetPosition, sizeof got, got));
    EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(at, at + 3));
    float angles[3] = {10, 250, 0};
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::SetAngles, sizeof angles, angles));
    EXPECT_FLOAT_EQ(player->GetViewPitch(), 10.0f) << "the next control record carries it";
    EXPECT_FLOAT_EQ(player->GetViewYaw(), 250.0f);
    // 150 answers the player actor's angles, which the next control step turns.
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::GetAngles, sizeof got, got));
    // Compared with the player's own pitch and yaw and not with the 10 and 250 sent above, as
    // those went to the view angles.
    EXPECT_EQ(std::vector<float>(got, got + 3), (std::vector<float>{player->GetPitch(), player->GetYaw(), 0}));
    float speed[3] = {1, 2, 3};
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::SetVelocity, sizeof speed, speed));
    ASSERT_TRUE(Ctrl().Receive(CtrlMessage::GetVelocity, sizeof got, got));
    EXPECT_EQ(std::vector<float>(got, got + 3), (std::vector<float>{1, 2, 3}));
    // Each of these messages carries three floats, 12 bytes. A block of 8 is too short for them,
    // and a null pointer must be refused even when the size is right.
    for (const std::uint32_t id : {150u, 151u, 152u, 153u, 154u, 155u}) {
        EXPECT_FALSE(Ctrl().Receive(id, 8, at)) << id;
        EXPECT_FALSE(Ctrl().Receive(id, 12, nullptr)) << id;
    }
    // A HUD line from the player actor or the client reaches the HUD with its size word.
    HUDTEXTRECORD line{HUDTEXT_ZONE, "Wasteland"};
    EXPECT_TRUE(player->ProcessMessage(WAMSG_HUDTEXT, sizeof line, &line)) << "the HUD shows it";
    EXPECT_EQ(testsupport::HudGameLines(player->GetHud()), (std::vector<std::string>{"Wasteland"}));
}

TEST_F(DmCtrlPlayerTest, EscapeTypedInTheWorldMakesTheHudAskToLeave) {
    Context()->isClient = 0;  // offline: no countdown
    Make();
    GetInputState() = INPUTSTATE{};
    // The HUD leaves cursor mode over its first two frames; normal play takes the key.
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 0.9f));
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.0f));
    // The key has to be down when OnInput runs, since that is where the player takes it. The later
    // PostFrame calls act on what was kept, not on the key itself.
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    player->OnInput();
    // The host clears the frame's keys before the screens draw.
    GetInputState().events.fill(0);
    // Offline the HUD asks the quit question first; its yes leaves the world.
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.05f)) << "the question waits for its answer";
    ASSERT_TRUE(testsupport::AnswerQuitQuestion(player->GetHud(), true));
    // The answer takes effect in the frame after it was given. False is returned for that one
    // frame only, and the next call at 1.2 answers true again.
    EXPECT_FALSE(Ctrl().PostFrame(0.0f, 1.1f)) << "the player leaves the world";
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.2f)) << "once";
    // No key is down any more, so this input pass must not raise the request to leave a second
    // time.
    player->OnInput();
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.3f));
}

// Uses no fixture and builds its own world, which is declared before the player and therefore
// outlives it.
TEST(DmCtrlPlayerLog, TheObjectLogIsNamedAfterThePlayerWithNothingThatReachesAPath) {
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(dmctrlplayer_test_Floor));
    world.context.worldManager = world.world.get();
    world.context.damageLog = 1;
    world.context.effectsOn = 1;
    world.context.isClient = 1;
    // The name holds two dots, a slash, a backslash and a colon, which could lead out of the
    // folder or be refused in a file name. With them removed, OrlaVenn is left.
    DMCTRLPLAYER player(&world.context, 1, dmctrlplayer_test_Record(0, "../Orla\\V:enn"), 0.0f, 1);
    player.GetAppState()->CommitChanges();
    player.Update(0.0f, 0.05f);
    EXPECT_TRUE(std::filesystem::exists(world.logs / "logs" / "OrlaVenn_00.log"));
    // Walks the whole log folder and its subfolders and counts by file name alone, so a second
    // file placed at another depth would raise the count above one.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.logs.path())) {
        const std::string name = entry.path().filename().string();
        if (name.find("Orla") != std::string::npos) ++files;
    }
    EXPECT_EQ(files, 1u) << "no file anywhere else";
}

}  // namespace
