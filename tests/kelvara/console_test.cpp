// Console lines reaching the controlled player of the offline client on the installed
// sample world with the real engine (headless): a line the command parser runs sets the
// variable, the parser's announcement goes through the client and its world manager to
// the offline player the client made, and the player acts on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/exception.h"
#include "kelvara/client.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/tppcamera.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace console_test {

// The host's factories: kind 20 is the offline client's own player.
constexpr CREATORMAKER kMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                    MakeInterfaceCreator, MakeWorldGfxCreator};

// The host's part: the parser's announcements go to the client screen.
class ParserOwner : public COMMANDPARSER::Owner {
public:
    bool Receive(int id, int size, const void* data) override {
        return client && client->Receive(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(size),
                                         const_cast<void*>(data));
    }
    CONSOLE* GetConsole() override { return nullptr; }
    CLIENT* client = nullptr;
};

class OfflineConsole : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;

    OfflineConsole() : SampleManagerTest("Kelvara Console Test", Width, Height, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        testfiles::WriteFile(Install() / "worlds/worlds.ini", "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        context_.commandParser = &parser;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
        Def::CreateDatabase();
    }
    void TearDown() override {
        owner.client = nullptr;
        client.reset();
        content.Unload(context_);
        context_.console = nullptr;
        context_.commandParser = nullptr;
        if (Def::HasDatabase()) Def::DestroyDatabase();
        SampleManagerTest::TearDown();
    }

    void Offline() {
        std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        CLIENTOPTIONS options;
        options.worldFile = "worlds\\test.bsp";
        try {
            client = std::make_unique<CLIENT>(&context_, nullptr, record.data(), false, options);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        owner.client = client.get();
    }
    DMCTRLPLAYER* ThePlayer() const { return dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMs(50);
            ASSERT_TRUE(client->Update(nullptr));
        }
    }
    // The back buffer, 0xRRGGBB.
    std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame)) {
            ADD_FAILURE() << "no read-back";
            return {};
        }
        for (std::uint32_t& pixel : frame) pixel &= 0xFFFFFFu;
        return frame;
    }

    testsupport::ScopedRegistry registry{kMakers};
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    ParserOwner owner;
    COMMANDPARSER parser{&owner};
    std::unique_ptr<CLIENT> client;
};

TEST_F(OfflineConsole, ALineSettingTheExternalCameraTurnsTheViewToTheThirdPerson) {
    Offline();
    ASSERT_NE(client, nullptr);
    DMCTRLPLAYER* player = ThePlayer();
    ASSERT_NE(player, nullptr) << "the offline client's own player";
    // The middle of room 1, facing along it.
    const kvVector3 at{128, 1, 128};
    player->SetPosition(at);
    player->SetLastValidPosition(at);
    player->SnapSnapshots();
    // A new player fades in over its first second: past it, the figure is drawn whole.
    Frames(24);
    ASSERT_FALSE(player->IsExternalView());
    const std::vector<std::uint32_t> firstPerson = Picture();
    kvTransform eye{};
    ASSERT_TRUE(player->GetPlacement(&eye));

    ASSERT_EQ(player->GetTuning()->externalCamera, 0);
    EXPECT_TRUE(parser.Execute("set ctrl_externalcam 1"));
    EXPECT_EQ(player->GetTuning()->externalCamera, 1) << "the announcement reached the player";
    Frames(6);
    EXPECT_TRUE(player->IsExternalView()) << "the next update applies the mode";
    kvTransform behind{};
    ASSERT_TRUE(player->GetPlacement(&behind));
    const kvVector3 follower = player->GetCamera()->GetPosition();
    EXPECT_NEAR(behind.Translation.X, follower.X, 1e-3f) << "the engine's camera is the follower";
    EXPECT_NEAR(behind.Translation.Z, follower.Z, 1e-3f);
    const float dx = behind.Translation.X - eye.Translation.X, dz = behind.Translation.Z - eye.Translation.Z;
    EXPECT_GT(dx * dx + dz * dz, 20.0f * 20.0f) << "pulled back from the eye";

    const std::vector<std::uint32_t> thirdPerson = Picture();
    ASSERT_EQ(firstPerson.size(), static_cast<std::size_t>(Width * Height));
    ASSERT_EQ(thirdPerson.size(), firstPerson.size());
    for (const std::vector<std::uint32_t>* frame : {&firstPerson, &thirdPerson}) {
        std::vector<std::uint32_t> colours(*frame);
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50) << "the lit room, not a blank";
    }
    // The sample's figure is pure red: seen from behind, not from its own eye (the door
    // the player faces is orange, its darkest edge still holds green).
    const auto red = [](const std::vector<std::uint32_t>& frame) {
        return std::count_if(frame.begin(), frame.end(), [](std::uint32_t p) {
            return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 40 && (p & 0xFF) < 40;
        });
    };
    EXPECT_EQ(red(firstPerson), 0);
    EXPECT_GT(red(thirdPerson), 500);
    int differing = 0;
    for (std::size_t i = 0; i < firstPerson.size(); ++i) differing += firstPerson[i] != thirdPerson[i];
    EXPECT_GT(differing, static_cast<int>(firstPerson.size()) / 10) << "the picture is seen from elsewhere";

    // And back.
    EXPECT_TRUE(parser.Execute("set ctrl_externalcam 0"));
    Frames(3);
    EXPECT_FALSE(player->IsExternalView());
}

TEST_F(OfflineConsole, KillSelfKillsTheOfflinePlayer) {
    Offline();
    ASSERT_NE(client, nullptr);
    DMCTRLPLAYER* player = ThePlayer();
    ASSERT_NE(player, nullptr);
    Frames(2);
    ASSERT_FALSE(player->IsDead());
    EXPECT_TRUE(parser.Execute("set kill_self 1"));
    EXPECT_TRUE(player->IsDead());
    Frames(2);
    EXPECT_TRUE(player->IsDead()) << "nobody brings it back within the frames";
}

}  // namespace console_test
