// Two worlds over a real session on 127.0.0.1, as a world server and a client run them:
// the server's world moves a networked actor on the sample world and sends its update
// to the client's station each frame; the client hands what its session receives to its
// world, which creates the actor from the first update and lets it follow the positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/netobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/fake_clock.h"
#include "tests/support/installation.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace {

// The class byte the walker travels with, and the id the server's world gives it (its own
// counter's bit 31, so that a client creates the actor from its first update).
constexpr std::uint16_t worldmgr_loopback_test_Class = 77;
constexpr std::uint32_t worldmgr_loopback_test_Id = 0x80000000u | (5u << 10) | WORLDMGR::WorldOwner;
constexpr int worldmgr_loopback_test_Frames = 20;
constexpr std::uint32_t worldmgr_loopback_test_FrameMs = 50;

// A networked actor whose one variable is its position. On the server it walks a whole
// unit step each frame from where it starts and sends itself to one station; elsewhere it
// takes the last received position in its frame step.
class worldmgr_loopback_test_Walker : public NETOBJECT {
public:
    explicit worldmgr_loopback_test_Walker(HOSTCONTEXT* context) : NETOBJECT(context, worldmgr_loopback_test_Class) {
        variables.Define(0, 1);
    }

    void Update(float, float) override {
        if (!context || !context->isServer) {
            float received[3]{};
            if (variables.Get(0, std::as_writable_bytes(std::span(received))) == sizeof received)
                SetPosition(kvVector3{received[0], received[1], received[2]});
            return;
        }
        ++steps;
        SetPosition(kvVector3{position.X + 3.0f, position.Y, position.Z - 2.0f});
        const float sent[3] = {position.X, position.Y, position.Z};
        variables.Set(0, std::as_bytes(std::span(sent)));
        SendUpdate(station);
    }

    BYTE station = 0;
    int steps = 0;
};

// The test's creator of the walker's class in the actor category. The creation data of an
// actor made from an update is the update's payload, so the walker starts where it was sent.
COMPONENT* worldmgr_loopback_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                         std::uint32_t, std::int32_t size, const std::byte* data, float) {
    if (category != 3 || typeId != worldmgr_loopback_test_Class) return nullptr;
    auto* walker = new worldmgr_loopback_test_Walker(context);
    if (data && size > 0) walker->DecodeUpdate(reinterpret_cast<const BYTE*>(data), size, nullptr);
    return walker;
}

bool worldmgr_loopback_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 1;
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = worldmgr_loopback_test_Class;
    return true;
}

CREATORRECORD* worldmgr_loopback_test_Maker() {
    return new CREATORRECORD{worldmgr_loopback_test_Create, worldmgr_loopback_test_List};
}

// The client screen's part: every message its session hands up goes to its world at once,
// on the thread that polls the session.
class worldmgr_loopback_test_Screen : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE, NETMESSAGE* message) override {
        ++received;
        if (world && message) world->ProcessNetMessage(message);
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }

    WORLDMGR* world = nullptr;
    int received = 0;
};

// The test's creator in the process registry's place while it runs.
constexpr CREATORMAKER worldmgr_loopback_test_Makers[] = {worldmgr_loopback_test_Maker};

class WorldLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto run = testfiles::RunInstaller(Install(), logs_.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(SetBaseFolder(Install().string()));
        working_.emplace(Install());

        sessions_.parser.SetVariable("net_logvalue", 1);
        sessions_.serverContext.engineManager = &serverEngines_;
        sessions_.clientContext.engineManager = &clientEngines_;
        ASSERT_NO_FATAL_FAILURE(sessions_.Init());
    }

    void TearDown() override {
        sessions_.Close();
        clientWorld_.reset();
        serverWorld_.reset();
    }

    std::filesystem::path Install() const { return logs_ / "install"; }

    testfiles::LogFolder logs_;
    testfiles::SavedFolders savedFolders_;
    std::optional<testfiles::WorkingFolder> working_;
    testsupport::FakeClock clock_;
    testsupport::ScopedRegistry registry_{worldmgr_loopback_test_Makers};
    testsupport::TestGenMgr serverEngines_;
    testsupport::TestGenMgr clientEngines_;
    testsupport::LoopbackSessions sessions_;
    testsupport::RecordingReceiver serverScreen_;
    worldmgr_loopback_test_Screen clientScreen_;
    std::unique_ptr<WORLDMGR> serverWorld_;
    std::unique_ptr<WORLDMGR> clientWorld_;
};

TEST_F(WorldLoopbackTest, TheClientsActorFollowsThePositionsTheServerSends) {
    // The server's world from the sample world's file; the client's from its engine
    // manager's world list, as a client screen's world without a file of its own.
    try {
        serverWorld_ = std::make_unique<WORLDMGR>(&sessions_.serverContext, ".\\worlds\\test.bsp");
        clientWorld_ = std::make_unique<WORLDMGR>(&sessions_.clientContext, nullptr);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(serverWorld_->GetEngineWorld(), nullptr);
    ASSERT_NE(clientWorld_->GetEngineWorld(), nullptr);
    EXPECT_TRUE(serverWorld_->IsLoadedFromFile());
    EXPECT_FALSE(clientWorld_->IsLoadedFromFile());
    ASSERT_NE(kvWorld_GetEntitySet(serverWorld_->GetEngineWorld(), "DeathMatchStart"), nullptr);
    ASSERT_GE(serverWorld_->GetStartPosCount(), 1);
    const kvVector3 start = *serverWorld_->GetStartPos(0);
    clientScreen_.world = clientWorld_.get();

    ASSERT_NO_FATAL_FAILURE(sessions_.Connect(&serverScreen_, &clientScreen_));
    const BYTE station = sessions_.ClientStation();

    auto* walker = new worldmgr_loopback_test_Walker(&sessions_.serverContext);
    walker->SetId(worldmgr_loopback_test_Id);
    walker->SetPosition(start);
    walker->station = station;
    walker->SetTypeMask(WATYPE_STATIC);  // a server announces the removal of such an actor
    ASSERT_TRUE(serverWorld_->AddActor(walker));
    EXPECT_EQ(clientWorld_->GetActor(worldmgr_loopback_test_Id), nullptr);

    std::uint32_t now = 10000;
    for (int frame = 1; frame <= worldmgr_loopback_test_Frames; ++frame) {
        SCOPED_TRACE(frame);
        now += worldmgr_loopback_test_FrameMs;
        clock_.AdvanceMs(worldmgr_loopback_test_FrameMs);
        ASSERT_TRUE(serverWorld_->Frame(now));
        ASSERT_EQ(walker->steps, frame);
        ASSERT_TRUE(sessions_.server.FlushSend());

        // The client's frame: its receive step hands the update to the world, then the
        // world's actor step applies it.
        ASSERT_TRUE(sessions_.Pump([&] { return clientScreen_.received >= frame; }))
            << "update " << frame << " never came";
        ASSERT_TRUE(clientWorld_->Frame(now));
        BASEWORLDACTOR* follower = clientWorld_->GetActor(worldmgr_loopback_test_Id);
        ASSERT_NE(follower, nullptr) << "the first update creates the actor";
        ASSERT_NE(dynamic_cast<worldmgr_loopback_test_Walker*>(follower), nullptr);
        const kvVector3& sent = walker->GetPosition();
        const kvVector3& followed = follower->GetPosition();
        EXPECT_EQ(sent.X, start.X + 3.0f * static_cast<float>(frame));
        EXPECT_EQ(followed.X, sent.X);
        EXPECT_EQ(followed.Y, sent.Y);
        EXPECT_EQ(followed.Z, sent.Z);
    }
    EXPECT_EQ(clientWorld_->GetActorCount(), 1u) << "later updates reach the same actor";
    EXPECT_EQ(clientScreen_.received, worldmgr_loopback_test_Frames);

    // The end of the walk: the server's world removes the actor and tells the client,
    // whose world lets go of its copy in its next frame.
    serverWorld_->QueueRemoveActor(walker);
    now += worldmgr_loopback_test_FrameMs;
    clock_.AdvanceMs(worldmgr_loopback_test_FrameMs);
    ASSERT_TRUE(serverWorld_->Frame(now));
    EXPECT_EQ(serverWorld_->GetActor(worldmgr_loopback_test_Id), nullptr);
    ASSERT_TRUE(sessions_.server.FlushSend());
    ASSERT_TRUE(sessions_.Pump([&] { return clientScreen_.received > worldmgr_loopback_test_Frames; }))
        << "the removal never came";
    ASSERT_TRUE(clientWorld_->Frame(now));
    EXPECT_EQ(clientWorld_->GetActor(worldmgr_loopback_test_Id), nullptr);
    EXPECT_EQ(clientWorld_->GetActorCount(), 0u);
    EXPECT_EQ(clientScreen_.received, worldmgr_loopback_test_Frames + 1);
    EXPECT_TRUE(sessions_.client.IsStationActive(GAMENETMGR::ServerStation));
}

// What the offline client does with the sample world: the engine manager's world list
// loads it by name once and hands the same world to the next request.
TEST_F(WorldLoopbackTest, TheWorldListLoadsTheSampleWorldByName) {
    kvWorld* first = nullptr;
    kvWorld* second = nullptr;
    try {
        first = clientEngines_.LoadWorld(".\\worlds\\test.bsp", 0);
        second = clientEngines_.LoadWorld(".\\worlds\\TEST.bsp", 0);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_NE(kvWorld_GetEntitySet(first, "DeathMatchStart"), nullptr);
    clientEngines_.RemoveWorld(second);
    clientEngines_.RemoveWorld(first);
}

}  // namespace
