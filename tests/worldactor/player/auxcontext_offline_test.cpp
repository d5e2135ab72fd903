// The overlay's player context entries in the offline client on the sample installation:
// the client's own player, its real controller and its HUD root, and a test actor in the
// client's own world answering its character information (1013) as "Tester". The context
// request through the HUD root keeps the target; the player request (entry 1) goes from
// the real controller to the server as control sub-type 78 only for a known actor nearer
// than 500 units; the buddy and direct entries hand the name through the chat channel
// window to lists 2 and 1, which the controller asks the server for; the team entry
// offline sends nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecontextwindow.h"
#include "iface/sharedhudstate.h"
#include "kelvara/client.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/offlineclient.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/player/dmctrlplayer.h"

namespace auxcontext_offline {

constexpr std::uint8_t kControlType = 21, kAuxWindowSubType = 78;

// A player of the world that answers its character information with a name.
class Tester : public BASEWORLDACTOR {
public:
    Tester(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at) : BASEWORLDACTOR(context) {
        SetId(id);
        SetPosition(at);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == IFACEAUXWINDOW::MsgCharInfo && size >= static_cast<std::int32_t>(sizeof(HUDCHARINFO))) {
            static_cast<HUDCHARINFO*>(data)->name = "Tester";
            return 1;
        }
        return 0;
    }
};

class OfflineAuxContext : public testsupport::OfflineClientTest {
protected:
    OfflineAuxContext() : OfflineClientTest("Kelvara Aux Context Test", 640, 480) {}

    void TearDown() override {
        if (client) {
            if (WORLDMGR* world = client->GetContext()->worldManager)
                for (auto& actor : actors) world->RemoveActor(actor.get());
            client->GetContext()->sessionManager = savedSession;
        }
        actors.clear();
        OfflineClientTest::TearDown();
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        hud = player->GetHud();
        ASSERT_NE(hud->aux, nullptr);
        // What the controller sends to the server is kept here.
        savedSession = client->GetContext()->sessionManager;
        client->GetContext()->sessionManager = &sender;
    }
    // A tester that far from the player along x (or z).
    void AddTester(std::uint32_t id, float dx, float dz) {
        const kvVector3 own = player->GetPosition();
        actors.push_back(std::make_unique<Tester>(client->GetContext(), id, kvVector3{own.X + dx, own.Y, own.Z + dz}));
        ASSERT_TRUE(client->GetContext()->worldManager->AddActor(actors.back().get()));
    }
    std::vector<std::vector<BYTE>> AuxWindowRequests() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& sent : sender.sent)
            if (sent.bytes.size() >= 4 && sent.bytes[0] == kControlType && sent.bytes[3] == kAuxWindowSubType)
                out.push_back(sent.bytes);
        return out;
    }

    testsupport::RecordingSender sender;
    GAMENETMGR* savedSession = nullptr;
    BASEIFACE* hud = nullptr;
    std::vector<std::unique_ptr<Tester>> actors;
};

TEST_F(OfflineAuxContext, TheContextRequestKeepsTheTargetAndShowsTheOverlaysFourEntries) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddTester(901, 499.0f, 0.0f));
    std::int32_t target = 901;
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
    EXPECT_EQ(hud->aux->GetContextTarget(), 901);
    const auto masks = hud->playerContextMenu->CallsOf("SetEntryMask");
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back().value, 15);
}

TEST_F(OfflineAuxContext, ThePlayerRequestGoesFromTheRealControllerOnlyNearerThanFiveHundredUnits) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddTester(901, 499.0f, 0.0f));
    ASSERT_NO_FATAL_FAILURE(AddTester(902, 0.0f, 500.0f));
    struct Case {
        std::int32_t target;
        bool sent;
    };
    for (const Case& c : {Case{901, true}, Case{902, false}, Case{903, false}}) {
        SCOPED_TRACE(c.target);
        sender.sent.clear();
        std::int32_t target = c.target;
        ASSERT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
        EXPECT_TRUE(hud->aux->OnContextCommand(0, 0, 1));
        const auto sent = AuxWindowRequests();
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 8u) << testsupport::HexBytes(sent[0]);
        std::uint32_t id = 0;
        std::memcpy(&id, sent[0].data() + 4, 4);
        EXPECT_EQ(id, 901u);
    }
}

TEST_F(OfflineAuxContext, TheBuddyAndDirectEntriesHandTheNameOnAndTheTeamEntrySendsNothingOffline) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddTester(901, 2000.0f, 0.0f));
    std::int32_t target = 901;
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
    // The chat channel window hands the name to the record's buddy and direct lists, and
    // the real controller asks the server for them: control sub-type 51 with the list and
    // the name.
    for (const auto& [entry, list] : {std::pair{4u, 2}, std::pair{8u, 1}}) {
        SCOPED_TRACE(entry);
        sender.sent.clear();
        EXPECT_TRUE(hud->aux->OnContextCommand(0, 0, entry));
        ASSERT_EQ(sender.sent.size(), 1u);
        const std::vector<BYTE>& bytes = sender.sent[0].bytes;
        ASSERT_EQ(bytes.size(), 12u) << testsupport::HexBytes(bytes);
        EXPECT_EQ(bytes[0], kControlType);
        EXPECT_EQ(bytes[3], 51);
        EXPECT_EQ(bytes[4], list);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 5)), "Tester");
    }
    sender.sent.clear();
    EXPECT_TRUE(hud->aux->OnContextCommand(0, 0, 2));
    EXPECT_TRUE(sender.sent.empty()) << "offline a team request goes nowhere";
}

}  // namespace auxcontext_offline
