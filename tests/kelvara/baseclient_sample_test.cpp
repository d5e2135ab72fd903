// A test client screen on the sample installation, headless on the real device: the
// loading picture while no character information has come, then the stand-in player
// placed at a start position with the zone text, walking on the installed movement keys
// through the host's input order, and the world drawn from its eyes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/direct3ddevice.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacerequestwindow.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_keyboard.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "engine/Engine/vecmath.h"
#include "iface/baseiface.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

constexpr int baseclient_sample_test_Width = 320;
constexpr int baseclient_sample_test_Height = 240;

struct baseclient_sample_test_Rgb {
    int r, g, b;
};

class BaseClientSample : public testsupport::SampleManagerTest {
protected:
    BaseClientSample()
        : SampleManagerTest("Kelvara Client Test", baseclient_sample_test_Width, baseclient_sample_test_Height,
                            Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        // What the splash leaves behind for the screens after it.
        manager_->SetViewRect(0, ScreenWidth, 0, ScreenHeight);
        GFXUTIL_ResetClipRect();
        try {
            testsupport::ReadInstalledResourceManagers(&context_, textures, actors, sounds);
            texts = std::make_unique<TEXTRSCMGR>(&context_);
            texts->ParseTextFile(".\\Language\\en\\Text.ini", ".\\Language\\en\\Text.ini", RscKind::Texts);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        context_.textureManager = textures.get();
        context_.actorManager = actors.get();
        context_.soundManager = sounds.get();
        context_.texts = texts.get();
        context_.effectsOn = 1;
        // The character's movement values come from the installed definitions, its skill
        // factors from the tables built on them.
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(&context_);
    }
    void TearDown() override {
        input.reset();
        client.reset();
        Def::DestroyDatabase();
        context_.textureManager = nullptr;
        context_.actorManager = nullptr;
        context_.soundManager = nullptr;
        context_.texts = nullptr;
        context_.console = nullptr;
        texts.reset();
        textures.reset();
        actors.reset();
        sounds.reset();
        platform::testing::ResetKeyboard();
        GetInputState() = INPUTSTATE{};
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);  // as a process starts
        SampleManagerTest::TearDown();
    }

    // The whole back buffer.
    std::vector<baseclient_sample_test_Rgb> Pixels() {
        std::vector<std::uint32_t> frame;
        std::vector<baseclient_sample_test_Rgb> out;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, baseclient_sample_test_Width,
                                                                    baseclient_sample_test_Height, frame)) {
            ADD_FAILURE() << "no read-back";
            return out;
        }
        for (std::uint32_t p : frame) out.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        return out;
    }
    baseclient_sample_test_Rgb At(const std::vector<baseclient_sample_test_Rgb>& frame, int x, int y) {
        return frame.at(static_cast<std::size_t>(y * baseclient_sample_test_Width + x));
    }
    // One host tick as the host runs it: the keyboard captured, the input polled and
    // dispatched to the receivers, then the screen's frame.
    void Tick(std::initializer_list<std::uint8_t> held, int typed = 0) {
        platform::testing::ResetKeyboard();
        for (std::uint8_t key : held) platform::testing::SetKeyDown(key, true);
        if (typed) input->KeyEvent(typed);
        CaptureKeyboardState();
        input->Poll(false);
        input->Dispatch();
        clock.AdvanceMs(16);
        client->Frame(GetTimeMs());
    }
    kvVector3 Position() const { return player->GetPosition(); }

    testsupport::FakeClock clock;
    testsupport::ScopedRegistry registry{testclient::AllMakers};
    testfiles::RecordingConsole console;
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<testclient::TESTCLIENT> client;
    DMCTRLPLAYER* player = nullptr;
    INPUTOWNER inputOwner;
    std::unique_ptr<INPUTMGR> input;
};

TEST_F(BaseClientSample, ThePlacedPlayerWalksOnTheMovementKeysAndTheWorldIsDrawnAfterTheLoadingPicture) {
    client = std::make_unique<testclient::TESTCLIENT>(&context_);
    try {
        client->LoadWorld("worlds\\test.bsp", 1);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    BASEWORLDACTOR* actor = client->MakePlayer(1);
    ASSERT_NE(actor, nullptr);
    testsupport::EchoHudConsole();  // the player's HUD console takes the lines
    player = dynamic_cast<DMCTRLPLAYER*>(actor);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(context_.worldManager, client->GetWorld()) << "the host's record follows the client's world";
    client->Ready();
    input = std::make_unique<INPUTMGR>(&inputOwner);
    input->AddReceiver(player);  // what the host's registration does

    // No character information yet: the loading picture over black, no world.
    client->characterInfoReceived = false;
    client->worldNotReady = true;
    Tick({});
    ASSERT_EQ(client->renderedTotal, 1u);
    const auto loading = Pixels();
    {
        const auto& frame = loading;
        ASSERT_FALSE(frame.empty());
        const baseclient_sample_test_Rgb top = At(frame, 160, 2);
        const baseclient_sample_test_Rgb bottom = At(frame, 160, 236);
        EXPECT_LT(top.r + top.g + top.b, 30) << "the picture's dark top";
        EXPECT_GT(bottom.b, 50) << "the picture's blue foot";
        EXPECT_GT(bottom.b, bottom.r);
    }

    // The world arrives: the player goes to a random start position, dropped to the floor,
    // and the zone text reaches it.
    client->change.kind = 0;
    client->change.targetEntity = -1;
    ASSERT_TRUE(client->PlacePlayerInNewWorld());
    const kvVector3 start = Position();
    const bool firstRoom = std::fabs(start.Z - 128.0f) < 1.0f, secondRoom = std::fabs(start.Z - 400.0f) < 1.0f;
    EXPECT_TRUE(firstRoom || secondRoom) << start.Z;
    EXPECT_NEAR(start.X, 128.0f, 1.0f);
    EXPECT_LT(start.Y, 24.0f) << "dropped towards the floor";
    EXPECT_GE(start.Y, 0.0f);
    ASSERT_NE(player->GetHud(), nullptr);
    const std::vector<std::string> shown = testsupport::HudGameLines(player->GetHud());
    ASSERT_FALSE(shown.empty()) << "the HUD shows the zone text";
    EXPECT_EQ(shown.back(), "Unknown zone");
    EXPECT_TRUE(testsupport::WasPrinted(console, "no worldchange entity found, using random startpos"));

    client->characterInfoReceived = true;
    client->worldNotReady = false;
    for (int i = 0; i < 3; ++i) Tick({});
    const kvVector3 settled = Position();
    {
        const auto frame = Pixels();
        ASSERT_FALSE(frame.empty());
        int lit = 0;
        for (const auto& p : frame) lit += (p.r + p.g + p.b) > 30;
        EXPECT_GT(lit, static_cast<int>(frame.size()) / 2) << "the room fills the view";
        ASSERT_EQ(frame.size(), loading.size());
        int changed = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            changed += std::abs(frame[i].r - loading[i].r) + std::abs(frame[i].g - loading[i].g) +
                           std::abs(frame[i].b - loading[i].b) >
                       60;
        EXPECT_GT(changed, static_cast<int>(frame.size()) / 4) << "not the loading picture";
    }

    // Forward ("W") for half a second walks the player the way its eye looks.
    kvTransform eye;
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    kvVector3 forward;
    kvTransform_GetForward(&eye, &forward);
    for (int i = 0; i < 30; ++i) Tick({'W'});
    const kvVector3 walked = Position();
    const float along = (walked.X - settled.X) * forward.X + (walked.Z - settled.Z) * forward.Z;
    EXPECT_GT(along, 20.0f) << "walked forward";
    for (int i = 0; i < 60; ++i) Tick({});
    const kvVector3 stopped = Position();
    for (int i = 0; i < 10; ++i) Tick({});
    EXPECT_NEAR(Position().X, stopped.X, 0.5f) << "released: it stops";
    EXPECT_NEAR(Position().Z, stopped.Z, 0.5f);
    EXPECT_EQ(client->renderedTotal, 104u);

    // A render-frame limit: two more frames are drawn, then none, and the screen stays.
    client->context.ctrl_maxrframe = 106;
    const std::uint32_t processed = client->processedTotal;
    for (int i = 0; i < 5; ++i) Tick({});
    EXPECT_EQ(client->renderedTotal, 106u);
    EXPECT_EQ(client->processedTotal, processed + 5) << "the world goes on";
    EXPECT_TRUE(client->Update(nullptr));

    // Escape typed: offline the quit question is asked; its yes ends the player's frame and
    // the screen ends at its next update.
    client->context.ctrl_maxrframe = 0;
    Tick({}, 27);  // Escape
    auto* hud = dynamic_cast<BASEIFACE*>(GetIFACEWindowRoot());
    ASSERT_NE(hud, nullptr);
    auto* quit = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetKind(), IFACEREQUESTWINDOW::QuitKind);
    EXPECT_FALSE(client->WantsEscape()) << "not before the answer";
    quit->OnButtonClick(quit->GetYesButton());
    for (int i = 0; i < 5 && !client->WantsEscape(); ++i) Tick({});
    EXPECT_TRUE(client->WantsEscape());
    EXPECT_FALSE(client->Update(nullptr));
}

TEST_F(BaseClientSample, AltCOpensTheCameraPathEditorOverTheWorldsCamerasAndClosesItAgain) {
    client = std::make_unique<testclient::TESTCLIENT>(&context_);
    try {
        client->LoadWorld("worlds\\test.bsp", 1);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(client->MakePlayer(1), nullptr);
    testsupport::EchoHudConsole();  // the player's HUD console takes the lines
    client->Ready();
    input = std::make_unique<INPUTMGR>(&inputOwner);
    const auto altC = [this] {
        // The host's poll lifts what the HUD's step of the frame before suspended.
        GetInputState().queryFlags = 0;
        GetInputState().events[KeyCode::AltOffset + 'C'] = 1;
        client->HandleKeys();
    };

    altC();
    EXPECT_FALSE(client->IsCameraEditorOpen()) << "camera editing is off";
    client->context.cameraEdit = 1;
    altC();
    ASSERT_TRUE(client->IsCameraEditorOpen());
    EXPECT_EQ(client->context.cameraDialogOpen, 1);
    // The HUD console makes a line of each piece between line ends.
    ASSERT_FALSE(testsupport::PrintedLines(console).empty());
    EXPECT_EQ(testsupport::PrintedLines(console).back(), "CameraEdit : ON");
    for (int i = 0; i < 3; ++i) Tick({});  // the editor's windows are drawn with the world
    EXPECT_TRUE(client->IsCameraEditorOpen());
    altC();
    EXPECT_FALSE(client->IsCameraEditorOpen());
    EXPECT_EQ(client->context.cameraDialogOpen, 0);
    ASSERT_FALSE(testsupport::PrintedLines(console).empty());
    EXPECT_EQ(testsupport::PrintedLines(console).back(), "CameraEdit : OFF");

    // Open when the client goes: nothing is left behind.
    altC();
    ASSERT_TRUE(client->IsCameraEditorOpen());
    Tick({});
    client.reset();
}

}  // namespace
