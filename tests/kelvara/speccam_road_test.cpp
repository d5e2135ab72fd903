// The camera controller on the road: the offline client joins a direct session that a
// host in the test's own process opens on 127.0.0.1, the host names a world whose
// entities hold two surveillance cameras, the client makes its first controller through
// the real factory (kind 24, the camera controller) and draws its frames on the headless
// device. Space goes in through the platform keyboard and the client's own key capture;
// the local message asking for a new controller goes through the real host to the client
// screen on the host's stack. What the pictures show is read back from the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/direct3ddevice.h"
#include "gamebase/actorobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/exception.h"
#include "host/gameclass.h"
#include "kelvara/client.h"
#include "net/gamenetmgr.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/joinhost.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/speccam.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace speccam_road_test {

namespace pt = platform::testing;

// The host's factories, as the host registers them.
constexpr CREATORMAKER kMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                    MakeInterfaceCreator, MakeWorldGfxCreator};

// The real host's message entry without a start-up; it notes the requests for a new
// controller before handing every message on. Its window is active. A host's destructor
// ends the process, so there is one for the process.
class RoadHost : public BASEHOST {
public:
    RoadHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == CLIENT::NewInterfaceMessage && size == 0 && !data) ++endRequests;
        return BASEHOST::Receive(id, size, data);
    }
    bool IsActive() override { return true; }
    int endRequests = 0;
};

RoadHost& TheHost() {
    static RoadHost* host = [] {
        auto* made = new RoadHost();
        g_ConstructingHost = nullptr;  // the bare constructor announces itself
        return made;
    }();
    return *host;
}

// The sample world with two cameras, one in each room, both 64 above the floor with no
// swing; with yaw 270 the eye looks along +z. The first looks at room 1's door (orange);
// the second stands in room 2 just past the door and looks away from it, at the room's
// far wall.
constexpr const char* kCameras = R"(
entity
"classname" "%typedef%"
"%typename%" "Spectator"
"origin" "point"
"angles" "point"
"amplitude" "float"
end

entity
"classname" "Spectator"
"origin" "128 64 40"
"angles" "0 270 0"
"amplitude" "0"
end

entity
"classname" "Spectator"
"origin" "128 64 300"
"angles" "0 270 0"
"amplitude" "0"
end
)";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SpecCamRoad : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;
    static constexpr std::uint32_t FrameMs = 50;

    SpecCamRoad() : SampleManagerTest("Kelvara Camera Road Test", Width, Height, Display::Plain, true) {}

    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(SPECCAM::First(), nullptr) << "a camera left over by an earlier test";
        pt::ResetKeyboard();
        ClearKeySnapshot();
        hostContext.isServer = 1;
        ASSERT_TRUE(hostNet.Init(&hostContext));
        ASSERT_TRUE(clientNet.Init(&context_));
        screen.net = &hostNet;
        screen.worldName = "watch.bsp";
        if (!hostNet.OpenSession(&screen, nullptr, 0, CLIENT::SessionPort))
            GTEST_SKIP() << "port " << CLIENT::SessionPort << " cannot be bound for the host (taken?)";
        context_.sessionManager = &clientNet;
        context_.host = &TheHost();
        TheHost().endRequests = 0;
    }
    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        const std::string source = ReadFile(std::filesystem::path(testfiles::SourceDir()) / "data/worlds/test.bsp.txt");
        ASSERT_FALSE(source.empty());
        const std::string world =
            worldcompiler::CompileWorld(worldsource::ParseSource(source + kCameras, "watch.bsp.txt"));
        testfiles::WriteFile(Install() / "worlds/watch.bsp", world);
        testfiles::WriteFile(Install() / "worlds/worlds.ini", "// worlds\n[worlds]\nset 1 \"worlds\\watch.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
        Def::CreateDatabase();
    }
    void TearDown() override {
        pt::ResetKeyboard();
        ClearKeySnapshot();
        LeaveStack();
        client.reset();
        clock.reset();
        clientNet.Shutdown();
        hostNet.Shutdown();
        content.Unload(context_);
        context_.console = nullptr;
        context_.sessionManager = nullptr;
        context_.host = nullptr;
        if (Def::HasDatabase()) Def::DestroyDatabase();
        SampleManagerTest::TearDown();
        EXPECT_EQ(SPECCAM::First(), nullptr) << "the world took its cameras with it";
    }

    // Joins with real time (the session's threads answer in it), then hands the client
    // to the host's stack and the frames to a fake clock that starts where time stands.
    void Join() {
        std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        try {
            client = std::make_unique<CLIENT>(&context_, "127.0.0.1", record.data(), true, CLIENTOPTIONS{});
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        clock.emplace(0, pt::RealClock().MonotonicNs());
        TheHost().PushScreen(client.get(), nullptr);
        entry = TheHost().stack->Next();
    }
    // The stack entry would delete the client: the test owns it.
    void LeaveStack() {
        if (!entry) return;
        entry->screen = nullptr;
        delete entry;
        entry = nullptr;
    }

    CTRLSPECCAM* Viewer() const { return dynamic_cast<CTRLSPECCAM*>(client->GetContext()->controlledActor); }
    std::vector<SPECCAM*> Cameras() const {
        std::vector<SPECCAM*> list;
        for (SPECCAM* camera = SPECCAM::First(); camera && list.size() < 8; camera = camera->Next())
            list.push_back(camera);
        return list;
    }

    // One client frame later, with the keys held during it.
    void Frame(std::initializer_list<std::uint8_t> held = {}) {
        pt::ResetKeyboard();
        for (const std::uint8_t key : held) pt::SetKeyDown(key, true);
        clock->AdvanceMs(FrameMs);
        ASSERT_TRUE(client->Update(nullptr));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The client's world time in seconds, as the controller sees it.
    float Now() const { return static_cast<float>(client->GetWorldTime()) / 1000.0f; }

    // Everything the error logs hold so far.
    std::string ErrorLog() const {
        std::string text;
        for (const auto& folder : {logs_.path() / "logs", Install() / "logs"}) {
            if (!std::filesystem::is_directory(folder)) continue;
            for (const auto& file : std::filesystem::directory_iterator(folder))
                if (file.path().filename().string().starts_with("error_")) text += ReadFile(file.path());
        }
        return text;
    }

    // The back buffer, 0xRRGGBB.
    std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame) ||
            frame.size() != static_cast<std::size_t>(Width * Height)) {
            ADD_FAILURE() << "no read-back";
            return std::vector<std::uint32_t>(static_cast<std::size_t>(Width * Height), 0);
        }
        for (std::uint32_t& pixel : frame) pixel &= 0xFFFFFFu;
        return frame;
    }

    // The middle half of the screen: clear of the corner frame and the blinking light.
    template <typename F>
    static int CountMiddle(const std::vector<std::uint32_t>& frame, F&& counted) {
        int count = 0;
        for (int y = Height / 4; y < Height * 3 / 4; ++y)
            for (int x = Width / 4; x < Width * 3 / 4; ++x)
                count += counted(frame[static_cast<std::size_t>(y * Width + x)], x, y);
        return count;
    }
    static int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
    static int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
    static int B(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
    // The door's warm colour, which room 2's far wall has none of.
    static int Warm(const std::vector<std::uint32_t>& frame) {
        return CountMiddle(frame, [](std::uint32_t p, int, int) { return R(p) > B(p) + 60; });
    }
    // Middle pixels that differ between two pictures by more than a little.
    static int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        return CountMiddle(a, [&b](std::uint32_t p, int x, int y) {
            const std::uint32_t q = b[static_cast<std::size_t>(y * Width + x)];
            return std::abs(R(p) - R(q)) + std::abs(G(p) - G(q)) + std::abs(B(p) - B(q)) > 24;
        });
    }
    static constexpr int MiddlePixels = Width / 2 * Height / 2;

    testsupport::ScopedRegistry registry{kMakers};
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    HOSTCONTEXT hostContext{};
    testsupport::JoinHostScreen screen;
    GAMENETMGR hostNet;  // goes after the client's session
    GAMENETMGR clientNet;
    std::optional<testsupport::FakeClock> clock;
    std::unique_ptr<CLIENT> client;
    WINUPDATELIST* entry = nullptr;
};

TEST_F(SpecCamRoad, TheJoinedClientWatchesThroughBothCamerasInTurnWithNoiseAtTheStartAndAfterEachSwitch) {
    ASSERT_NO_FATAL_FAILURE(Join());
    ASSERT_TRUE(client->WorldNameReceived());
    EXPECT_STREQ(client->GetWorldFileName(), ".\\Worlds\\watch.bsp");
    const std::vector<SPECCAM*> cameras = Cameras();
    ASSERT_EQ(cameras.size(), 2u) << "the world's two camera entities";
    EXPECT_FLOAT_EQ(cameras[0]->GetCameraPosition().Z, 40.0f);
    EXPECT_FLOAT_EQ(cameras[1]->GetCameraPosition().Z, 300.0f);

    // The session's first controller is the camera controller, under the station's id.
    CTRLSPECCAM* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    const BYTE station = clientNet.GetConnectionId();
    EXPECT_EQ(viewer->GetId(), station);
    EXPECT_EQ(client->GetWorld()->GetActor(station), static_cast<BASEWORLDACTOR*>(viewer));
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(viewer));
    EXPECT_TRUE(viewer->IsCurrent());
    EXPECT_EQ(viewer->GetCamera(), cameras[0]);
    EXPECT_EQ(cameras[0]->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsViewed);
    EXPECT_EQ(cameras[1]->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsIdle);
    const std::string log = ErrorLog();
    EXPECT_EQ(log.find("already in the world"), std::string::npos) << log;
    EXPECT_EQ(log.find("CTRLSPECCAM"), std::string::npos) << log;

    // At creation, within its first second, the view is under noise.
    Frames(2);
    ASSERT_LT(Now(), 0.5f);
    const std::vector<std::uint32_t> atStart = Picture();
    Frames(24);
    ASSERT_GT(Now(), 1.05f);
    const std::vector<std::uint32_t> first = Picture();
    EXPECT_GT(Changed(atStart, first), MiddlePixels / 3) << "noise over the first camera's view";
    Frame();
    EXPECT_LT(Changed(Picture(), first), MiddlePixels / 100) << "and none once it is over";
    EXPECT_GT(Warm(first), MiddlePixels / 10) << "the first camera faces the door";

    // Space: the second camera, with the switch's noise.
    Frame({VK_SPACE});
    Frame();
    EXPECT_EQ(viewer->GetCamera(), cameras[1]);
    EXPECT_EQ(cameras[0]->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsIdle);
    EXPECT_EQ(cameras[1]->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsViewed);
    const std::vector<std::uint32_t> switched = Picture();
    Frames(10);
    const std::vector<std::uint32_t> second = Picture();
    EXPECT_GT(Changed(switched, second), MiddlePixels / 3) << "noise right after the switch";
    EXPECT_EQ(Warm(second), 0) << "the second camera looks at the far wall";
    EXPECT_GT(Changed(first, second), MiddlePixels / 2) << "two different views";

    // After the last camera, the first again: the same picture as before.
    Frame({VK_SPACE});
    Frames(10);
    EXPECT_EQ(viewer->GetCamera(), cameras[0]);
    const std::vector<std::uint32_t> again = Picture();
    EXPECT_LT(Changed(again, first), MiddlePixels / 100);
    EXPECT_GT(Warm(again), MiddlePixels / 10);
    EXPECT_EQ(TheHost().endRequests, 0);
}

TEST_F(SpecCamRoad, SpaceHeldDownSwitchesOncePerThreeTenthsOfASecond) {
    ASSERT_NO_FATAL_FAILURE(Join());
    CTRLSPECCAM* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    Frames(4);
    // Held for two seconds of 50-ms frames: a switch, then one at the first frame more
    // than 0.3 s later, and so on.
    std::vector<float> switches;
    SPECCAM* seen = viewer->GetCamera();
    for (int i = 0; i < 40; ++i) {
        Frame({VK_SPACE});
        if (viewer->GetCamera() == seen) continue;
        seen = viewer->GetCamera();
        switches.push_back(viewer->GetLastSwitch());
    }
    ASSERT_GE(switches.size(), 5u);
    EXPECT_LE(switches.size(), 6u);
    for (std::size_t i = 1; i < switches.size(); ++i) {
        EXPECT_GT(switches[i] - switches[i - 1], CTRLSPECCAM::SwitchSeconds) << i;
        EXPECT_LT(switches[i] - switches[i - 1], CTRLSPECCAM::SwitchSeconds + 0.101f) << i;
    }
    // Released, then tapped: a tap within the pause after a switch changes nothing, the
    // next one after it switches.
    Frames(10);
    Frame({VK_SPACE});
    Frame();
    ASSERT_NE(viewer->GetCamera(), seen);
    seen = viewer->GetCamera();
    const float last = viewer->GetLastSwitch();
    Frame();
    Frame({VK_SPACE});
    Frame();
    EXPECT_LE(Now() - last, CTRLSPECCAM::SwitchSeconds);
    EXPECT_EQ(viewer->GetCamera(), seen) << "within the pause";
    Frames(3);
    Frame({VK_SPACE});
    Frame();
    EXPECT_NE(viewer->GetCamera(), seen) << "after it";
}

TEST_F(SpecCamRoad, TheServersClockSettingTheTimeBackRightAfterASwitchNeitherHoldsTheNoiseNorTheKeys) {
    ASSERT_NO_FATAL_FAILURE(Join());
    const std::vector<SPECCAM*> cameras = Cameras();
    ASSERT_EQ(cameras.size(), 2u);
    CTRLSPECCAM* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    // Unanswered, the client asks for the server's time every three seconds: the first
    // request went with the first frame, the next goes after 3 s.
    for (int i = 0; i < 100 && Now() < 2.8f; ++i) Frame();
    EXPECT_FALSE(client->IsSynced());
    const int asked = screen.syncRequests;
    Frame({VK_SPACE});
    Frame();
    ASSERT_EQ(viewer->GetCamera(), cameras[1]);
    const float switchedAt = viewer->GetLastSwitch();

    // The answer sets the clock back by two seconds, within the switch's burst.
    screen.syncTime = static_cast<std::uint32_t>(std::lround(switchedAt * 1000.0f)) - 2000;
    screen.answerSync = true;
    for (int i = 0; i < 20 && screen.syncRequests == asked; ++i) Frame();
    ASSERT_GT(screen.syncRequests.load(), asked);
    // The answer comes on the session's receive thread and waits for the next frame.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->GetWaitingSessionWork() > 0; }, 3000))
        << "the answer came";
    EXPECT_FALSE(client->IsSynced()) << "not before the frame";
    Frame();  // takes it: the steps start again from this frame's time
    ASSERT_TRUE(client->IsSynced());
    Frame();
    ASSERT_LT(Now(), switchedAt - 1.0f) << "the clock went back";
    const std::vector<std::uint32_t> afterSync = Picture();
    Frames(4);
    EXPECT_LT(Changed(afterSync, Picture()), MiddlePixels / 100) << "the view, not a held burst of noise";
    EXPECT_EQ(Warm(afterSync), 0) << "through the second camera";

    // And Space is looked at again once the pause has passed, counted either way.
    Frame({VK_SPACE});
    Frame();
    EXPECT_EQ(viewer->GetCamera(), cameras[0]);
}

TEST_F(SpecCamRoad, RemovedCamerasMoveTheViewerOnAndWithNoneLeftTheClientMakesANewPlayer) {
    ASSERT_NO_FATAL_FAILURE(Join());
    const std::vector<SPECCAM*> cameras = Cameras();
    ASSERT_EQ(cameras.size(), 2u);
    CTRLSPECCAM* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    Frames(26);  // the start's noise is over
    const std::vector<std::uint32_t> first = Picture();
    ASSERT_GT(Warm(first), MiddlePixels / 10);

    // The watched camera goes: the viewer looks through the other one.
    cameras[0]->Stop();
    EXPECT_EQ(viewer->GetCamera(), cameras[1]);
    Frames(2);
    ASSERT_EQ(Cameras().size(), 1u);
    EXPECT_EQ(viewer->GetCamera(), cameras[1]);
    EXPECT_EQ(cameras[1]->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsViewed);
    const std::vector<std::uint32_t> second = Picture();
    EXPECT_EQ(Warm(second), 0) << "the far wall";
    EXPECT_GT(Changed(first, second), MiddlePixels / 2);
    EXPECT_EQ(TheHost().endRequests, 0);

    // The last one goes: the controller asks to end and the client screen makes a player
    // in its place, under the same id.
    const BYTE station = clientNet.GetConnectionId();
    cameras[1]->Stop();
    EXPECT_EQ(viewer->GetCamera(), nullptr);
    Frame();
    EXPECT_EQ(TheHost().endRequests, 1) << "asked once, and answered at once";
    EXPECT_EQ(Viewer(), nullptr) << "the camera controller is gone";
    auto* player = dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(player));
    EXPECT_EQ(player->GetId(), station);
    EXPECT_EQ(client->GetWorld()->GetActor(station), static_cast<BASEWORLDACTOR*>(player));
    Frames(4);
    EXPECT_EQ(TheHost().endRequests, 1) << "the player does not ask to end";
    EXPECT_EQ(Cameras().size(), 0u);

    // The view is the player's now, from its eye and without the camera's frame.
    kvTransform eye{}, drawn{};
    ASSERT_TRUE(player->GetPlacement(&eye));
    manager_->GetCameraTransform(&drawn);
    EXPECT_NEAR(drawn.Translation.X, eye.Translation.X, 1e-3f);
    EXPECT_NEAR(drawn.Translation.Y, eye.Translation.Y, 1e-3f);
    EXPECT_NEAR(drawn.Translation.Z, eye.Translation.Z, 1e-3f);
    const std::vector<std::uint32_t> own = Picture();
    EXPECT_GT(Changed(own, first), MiddlePixels / 4);
    EXPECT_GT(Changed(own, second), MiddlePixels / 4);
}

}  // namespace speccam_road_test
