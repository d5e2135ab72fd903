// The HUD modes that go through the message door: the NPC dialogue closing on a scripted
// left button, the situation windows closed by the mode changes, the world events the
// root sends itself, the close countdown with the HUD hidden, and the HUD loop sound on
// the dummy sound output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/soundrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/soundmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifaceentercodewindow.h"
#include "iface/ifaceholoarenawindow.h"
#include "iface/ifaceoutfitwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacevehiclewindows.h"
#include "platform/testing_sound.h"
#include "tests/support/inifolder.h"
#include "tests/support/recordingsound.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tools/mksound/soundwriter.h"
#include "worldactor/player/ctrlactor.h"

namespace baseifacemodestest {

// Stands in for the player's controller in these tests: each override answers success
// (QueryInterface answers null), and the messages the HUD passes on are recorded instead of acted
// on. Nothing is ever sent back, so a HUD state that waits for the controller's reply stays as it
// is.
class ModeController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // The bytes are copied, so a test can look at them after the sender's buffer is gone. A
        // null pointer or a size of zero or less is recorded as a message with an empty block.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        got.push_back({id, std::vector<std::uint8_t>(bytes, bytes + (bytes && size > 0 ? size : 0))});
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    // Counts by id alone, whatever the block holds. The record grows until it is cleared, so a
    // count covers everything since the last Make, or since the fixture was built if Make was not
    // used.
    int Count(std::uint32_t id) const {
        int n = 0;
        for (const auto& [what, bytes] : got) n += what == id ? 1 : 0;
        return n;
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> got;
};

// Holds one HUD on a fixed 800 by 600 screen and drives it by hand: a test sets input or sends a
// message, then draws a frame. A mode that was asked for (GetHudMode) becomes the entered one
// (GetEnteredMode) only while frames are drawn, which is why most checks follow a Frame call.
class HudModes : public ::testing::Test {
protected:
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void TearDown() override {
        // The HUD goes first, while the screen still has the size it was built for.
        hud.reset();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        // The input as the next test expects it: nothing typed, nothing taken.
        GetInputState().events.fill(0);
        GetInputState().queryFlags = 0;
    }
    // Builds the HUD, draws the two frames it takes to enter normal play, then forgets the
    // messages of the start so that counts begin at zero. The assignment builds the new HUD before
    // it destroys an old one, so a test that loops resets hud itself between rounds.
    BASEIFACE& Make(HOSTCONTEXT* context = nullptr) {
        hud = std::make_unique<BASEIFACE>(context, &controller);
        EXPECT_TRUE(Frame());
        EXPECT_TRUE(Frame());
        EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play);
        controller.got.clear();
        return *hud;
    }
    // One drawn frame with the left button as given.
    bool Frame(bool left = false, std::uint8_t shown = 1, float step = 0.1f) {
        INPUTSTATE& input = GetInputState();
        input.queryFlags = 0;
        input.events[KeyCode::MouseButton1] = left ? 1 : 0;
        // The clock is absolute and keeps running across the HUDs of one test; step is only how
        // far it advances before this draw.
        return hud->Draw(time += step, shown);
    }
    // The assertions in here end only this helper, not the test that calls it. A test that must
    // stop on failure wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Cursor() {
        hud->SetHudMode(HudMode::Cursor);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
    }
    // Sends a message through the same door the game uses. An empty block goes out as a null
    // pointer with size 0. The block is taken by value, so the handler gets writable memory that
    // lives until the call returns.
    bool Send(std::uint32_t id, std::vector<std::uint8_t> block) {
        return hud->HandleMessage(id, static_cast<std::int32_t>(block.size()), block.empty() ? nullptr : block.data());
    }

    // Members are destroyed in reverse order, so the folder and the controller declared here
    // outlive the HUD that uses them.
    testfiles::IniFolder folder;
    ModeController controller;
    std::unique_ptr<BASEIFACE> hud;
    float time = 0.0f;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

// --- the mouse cursor

// The mouse step gives the cursor shape 1 over an object and 0 elsewhere, and puts it at
// the cursor pixel.
TEST_F(HudModes, TheCursorShowsShapeOneOverAnObjectAndShapeZeroElsewhere) {
    BASEIFACE& root = Make();
    ASSERT_NO_FATAL_FAILURE(Cursor());
    root.team->Open();
    // The mouse input is a movement, not a position, so the step is the target minus the current
    // cursor: from 400,300 to 640,490 it is 240,190. It is zeroed after the frame, or the next
    // draw would move the cursor again.
    auto moveTo = [&](std::int32_t x, std::int32_t y) {
        std::int32_t cx = 0, cy = 0;
        root.GetCursorPos(&cx, &cy);
        GetInputState().mouseX = static_cast<float>(x - cx);
        GetInputState().mouseY = static_cast<float>(y - cy);
        const bool drawn = Frame();
        GetInputState().mouseX = GetInputState().mouseY = 0.0f;
        return drawn;
    };
    // The team window's leave button.
    const std::int32_t bx = root.team->GetX() + 240, by = root.team->GetY() + 190;
    // Makes sure the point really lies on an object; otherwise a changed window layout would look
    // like a wrong cursor shape.
    ASSERT_NE(root.ObjectAt(bx, by), nullptr);
    ASSERT_TRUE(moveTo(bx, by));
    EXPECT_EQ(root.mouseCursor->GetShape(), 1);
    EXPECT_EQ(root.mouseCursor->GetX(), bx);
    EXPECT_EQ(root.mouseCursor->GetY(), by);
    // Inside the open window but off its controls, and outside every window.
    const std::int32_t ex = root.team->GetX() + 20, ey = root.team->GetY() + 120;
    ASSERT_EQ(root.ObjectAt(ex, ey), nullptr);
    ASSERT_TRUE(moveTo(ex, ey));
    EXPECT_EQ(root.mouseCursor->GetShape(), 0);
    // Going back shows that the shape follows the cursor both ways and is not just set once.
    ASSERT_TRUE(moveTo(bx, by));
    EXPECT_EQ(root.mouseCursor->GetShape(), 1);
}

// --- the NPC dialogue

TEST_F(HudModes, TheDialogueEndClosesOnAPressAfterTheButtonWasUpAndTheAbortAsSoonAsItIsUp) {
    struct Case {
        const char* name;
        std::uint32_t event;
        std::vector<bool> buttons;  // the left button of each frame after the event; the last starts the close
    };
    // The end needs the button seen up and then pressed: held, up, up, up, down closes on the
    // fifth frame. The abort needs no press and closes on the second frame with the button up, so
    // held, held, up, up closes on the fourth.
    const Case cases[] = {
        {"end, the button held at first", HUDEVT_DIALOGEND, {true, false, false, false, true}},
        {"end, the button up", HUDEVT_DIALOGEND, {false, false, true}},
        {"abort, the button held at first", HUDEVT_DIALOGABORT, {true, true, false, false}},
        {"abort, the button up", HUDEVT_DIALOGABORT, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        Cursor();
        // Started from cursor mode, so the mode to return to differs from normal play and a fixed
        // return to Play would be noticed.
        EXPECT_TRUE(Send(HUDEVT_DIALOGSTART, {}));
        EXPECT_EQ(hud->GetDialogueReturnMode(), static_cast<std::uint32_t>(HudMode::Cursor));
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Dialogue);
        EXPECT_TRUE(Send(c.event, {}));
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            ASSERT_TRUE(Frame(c.buttons[i]));
            // Closing must be false on every frame before the last and true on the last, so both
            // too early and too late fail.
            EXPECT_EQ(hud->dialog->IsClosing(), i + 1 == c.buttons.size()) << "frame " << i;
        }
        // The fade-out runs 0.5 s of the HUD's clock (frames of 0.1 s); the frame after it
        // ends hands the mode back.
        for (int frame = 1; frame <= 6; ++frame) {
            // Checked before the draw, so the sixth round still sees no message 117; the sixth
            // frame then sends it, one frame after the window reports closed on the fifth (5 x 0.1
            // s).
            EXPECT_EQ(controller.Count(117), 0) << "fade frame " << frame;
            ASSERT_TRUE(Frame());
            EXPECT_EQ(hud->dialog->IsClosed(), frame >= 5) << "fade frame " << frame;
        }
        EXPECT_EQ(controller.Count(117), 1);
        EXPECT_EQ(hud->GetHudMode(), HudMode::Cursor) << "the return mode";
        ASSERT_TRUE(Frame());
        EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor) << "the dialogue is left";
        hud.reset();
    }
}

TEST_F(HudModes, ADialogueEndReplacesAnyStepAndANewDialogueOpensAgain) {
    Make();
    EXPECT_TRUE(Send(HUDEVT_DIALOGSTART, {}));
    ASSERT_TRUE(Frame(true));  // the button down: step 1, choosing
    EXPECT_EQ(hud->GetDialogueStep(), 1u);
    // Arrives while step 1 is still running and the button is down; the step changes at once,
    // without a drawn frame. The release and the press that follow are then what starts the close.
    EXPECT_TRUE(Send(HUDEVT_DIALOGEND, {}));
    EXPECT_EQ(hud->GetDialogueStep(), 2u);
    ASSERT_TRUE(Frame(false));
    ASSERT_TRUE(Frame(true));
    EXPECT_TRUE(hud->dialog->IsClosing());
    // Five frames for the fade and a sixth that hands the mode back.
    for (int frame = 0; frame < 6; ++frame) ASSERT_TRUE(Frame());
    EXPECT_TRUE(hud->dialog->IsClosed());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play) << "the mode at the start";
    ASSERT_TRUE(Frame());
    // No frame is drawn before the checks: the message itself must reopen the window and put the
    // step back to 0, although the last dialogue ended in step 2.
    EXPECT_TRUE(Send(HUDEVT_DIALOGSTART, {}));
    EXPECT_FALSE(hud->dialog->IsClosed()) << "a new dialogue is open";
    EXPECT_EQ(hud->GetDialogueStep(), 0u);
}

// --- situation windows and the mode changes

TEST_F(HudModes, LeavingCursorModeClosesTheCodeEntryTheSeatAndGeneLinkThroughTheirRequests) {
    Make();
    Cursor();
    EXPECT_TRUE(Send(HUDEVT_CODEENTRY, std::vector<std::uint8_t>(8, 0)));
    std::vector<std::uint8_t> seat(16, 0);
    const std::int32_t select = HUDTRIGGER_SEATSELECT;
    // The trigger kind fills the first four bytes of the 16 byte block and the rest stays zero. It
    // is copied in with memcpy because a byte vector may not be read or written as an integer
    // directly.
    std::memcpy(seat.data(), &select, sizeof select);
    EXPECT_TRUE(Send(HUDREQ_TRIGGER, seat));
    EXPECT_TRUE(Send(HUDREQ_OPENGENELINK, std::vector<std::uint8_t>(8, 0)));
    ASSERT_TRUE(Frame());
    ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor) << "openings keep cursor mode";
    // The root keeps its own open flags beside each window's state, so both are checked here and
    // again after the close; closing only one of the two would leave them disagreeing.
    ASSERT_TRUE(hud->IsCodeEntryOpen() && hud->IsVehicleSeatOpen() && hud->IsGeneLinkOpen());
    ASSERT_TRUE(static_cast<IFACEWINDOW*>(hud->enterCode)->IsOpen());

    hud->SetHudMode(HudMode::Play);
    // Leaving cursor mode takes two frames: this one enters LeaveCursor and closes the windows,
    // the next one enters Play.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::LeaveCursor) << "the closes do not bring cursor mode back";
    EXPECT_FALSE(hud->IsCodeEntryOpen() || hud->IsVehicleSeatOpen() || hud->IsGeneLinkOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->enterCode)->IsOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->vehicleSeat)->IsOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->geneLink)->IsOpen());
    EXPECT_EQ(controller.Count(203), 0) << "no seat was chosen";
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play);
}

TEST_F(HudModes, EnteringNormalPlayClosesEverySituationTheWayItsOwnRequestDoes) {
    Make();
    Cursor();
    EXPECT_TRUE(Send(HUDEVT_CONTAINEROPEN, {0}));
    std::vector<std::uint8_t> outfitter(32, 0);
    outfitter[0] = 1;
    EXPECT_TRUE(Send(HUDEVT_OUTFITTER, outfitter));
    EXPECT_TRUE(Send(HUDEVT_TRADECOM, {1}));
    EXPECT_TRUE(Send(HUDREQ_OPENHOLOARENA, {}));
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(hud->IsContainerOpen() && hud->IsOutfitterOpen() && hud->IsPlayerTradeOpen() &&
                hud->IsHoloarenaOpen());

    // The quit question answered no asks for normal play itself.
    static const char no[] = "";
    HUDANSWERDATA answer;
    answer.kind = 15;
    answer.answer = no;
    // Sent directly instead of through Send, because the block is a structure that holds a
    // pointer, not a row of bytes.
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_REQUESTANSWER, sizeof answer, &answer));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play);
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play) << "normal play stays asked for";
    // The container differs from the other three: the HUD only asks the controller to close it and
    // keeps its flag until the answer. The recording controller never answers, so the flag stays
    // set here.
    EXPECT_EQ(controller.Count(HUDEVT_CONTAINERCLOSE), 1) << "the controller closes the container";
    EXPECT_TRUE(hud->IsContainerOpen()) << "until the controller's close comes back";
    EXPECT_FALSE(hud->IsOutfitterOpen() || hud->IsPlayerTradeOpen() || hud->IsHoloarenaOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->outfit)->IsOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->playerTrade)->IsOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->holoarena)->IsOpen());
    EXPECT_EQ(controller.Count(192), 1) << "the trade's close is told";
}

// --- the world events the root sends itself

TEST_F(HudModes, ConstructionLeavesAndEntersTheWorldWithoutTellingTheController) {
    // Built directly, because Make clears the recorded messages and would hide the ones sent
    // during construction.
    hud = std::make_unique<BASEIFACE>(nullptr, &controller);
    EXPECT_EQ(controller.Count(HUDEVT_WORLDLEAVE) + controller.Count(HUDEVT_WORLDENTER), 0);
    EXPECT_EQ(hud->GetWeaponSlot(), -1);
    EXPECT_NE(folder.ReadIni("iface.ini").find("Version=3"), std::string::npos) << "the leave writes the layout";
}

// --- the close countdown with the HUD hidden or shown

TEST_F(HudModes, EscapeLeavesAClientsWorldAfterTheCountdownWhetherTheHudIsShownOrHidden) {
    HOSTCONTEXT context{};
    context.isClient = 1;
    for (const std::uint8_t shown : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        // Make is not used because it draws its frames with the HUD shown, and the hidden round
        // must be hidden from the first frame.
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        ASSERT_TRUE(Frame(false, shown));
        ASSERT_TRUE(Frame(false, shown));
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Play);
        GetInputState().events[BASEIFACE::EscapeKey] = 1;
        hud->TakeTypedKeys();
        int frames = 0;
        // Draw returns false when the world is to be left. Each step is 2 s, yet the countdown
        // drops by one a frame: one entering frame and ten counting frames return true, and the
        // twelfth draw ends the loop. The limit of 50 keeps a countdown that never ends from
        // hanging the test.
        while (Frame(false, shown, 2.0f) && frames < 50) {
            ++frames;
            EXPECT_EQ(hud->GetEnteredMode(), HudMode::Countdown) << frames;
        }
        EXPECT_EQ(frames, 11) << "ten seconds at one a frame, after the entering frame";
        GetInputState().queryFlags = 0;  // the host's next poll lifts what the HUD's step suspended
        EXPECT_TRUE(INPUTOBJECT::IsKeyDown(BASEIFACE::ExitAction));
        hud.reset();
    }
}

// --- the HUD loop sound on the dummy output

// An engine manager with the sound system of the dummy output, as a started one has it.
class SoundingGenMgr : public testsupport::TestGenMgr {
public:
    // The file system is opened first because creating the sound manager takes it as an argument,
    // and the sound system can be asked for only once the manager is created.
    SoundingGenMgr() {
        OpenFileSystem();
        SoundManager = new GENSOUNDMGR{};
        SoundMgr_Create(SoundManager, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2300)), 0, 0, FileSystem);
        SoundSystem = SoundMgr_GetSoundSystem(SoundManager);
    }
    ~SoundingGenMgr() override {
        // The manager is shut down before its memory is freed. Both pointers are then cleared,
        // since the base destructor runs after this body and must not find freed objects.
        SoundMgr_Destroy(SoundManager);
        delete SoundManager;
        SoundManager = nullptr;
        SoundSystem = nullptr;
    }
};

// Makes a short tone: 4410 mono samples at 22050 Hz last 0.2 s, and a sine step of 0.2 gives about
// 702 Hz.
std::string LoopWav() {
    std::string pcm;
    for (int i = 0; i < 4410; ++i) {
        // Going through the signed and then the unsigned 16 bit type gives negative samples their
        // two's complement bytes, low byte first. Sample 1 is 6000 x sin(0.2), rounded to 1192 or
        // 0x04A8, and is stored as A8 04.
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(6000 * std::sin(i * 0.2))));
        pcm.push_back(static_cast<char>(s & 0xFF));
        pcm.push_back(static_cast<char>(s >> 8));
    }
    return soundwriter::EncodeWav({22050, 16, 1}, pcm);
}

TEST_F(HudModes, TheLoopSoundPlaysInCursorModeOnceAndStopsWhenItIsLeftOrTheWorldIsLeft) {
    testfiles::SavedFolders saved;
    testfiles::WriteFile(folder / "sound/hudloop.wav", LoopWav());
    ASSERT_TRUE(SetBaseFolder(folder.path().string()));
    platform::testing::ResetSoundTesting();
    // Chosen before the engine manager is built, because its constructor creates the sound system.
    platform::testing::UseDummySoundOutput(true, 22050);
    HOSTCONTEXT context{};
    {
        // The inner block sets the order of destruction: the HUD is reset and the context's sound
        // pointer cleared by hand, then sounds, the recorder and the engine go, and only after
        // that is the engine pointer cleared.
        SoundingGenMgr engine;
        ASSERT_TRUE(engine.HasSoundSystem());
        context.engineManager = &engine;
        testsupport::RecordingSound sound(context);
        SOUNDRSCMGR sounds(&context);
        sounds.AddFile(".\\sound\\hudloop.wav", 41, 1);
        context.soundManager = &sounds;

        Make(&context);
        EXPECT_EQ(hud->GetLoopSoundVoice(), 0u);
        // Drops what was recorded during the start, so that the list below holds only the sounds
        // of entering cursor mode.
        sound.Clear();
        Cursor();
        const std::uint32_t voice = hud->GetLoopSoundVoice();
        ASSERT_NE(voice, 0u);
        EXPECT_TRUE(engine.IsSoundPlaying(voice));
        EXPECT_EQ(sounds.FindEntry(41, 1)->refCount, 1) << "taken once";
        EXPECT_EQ(sound.Ids(), (std::vector<std::uint16_t>{40})) << "the opening sound beside it";

        // A request of cursor mode while in it starts nothing more.
        hud->SetHudMode(HudMode::Cursor);
        ASSERT_TRUE(Frame());
        // The same voice number shows that the running loop was neither restarted nor doubled.
        EXPECT_EQ(hud->GetLoopSoundVoice(), voice);

        hud->SetHudMode(HudMode::Play);
        ASSERT_TRUE(Frame());
        EXPECT_EQ(hud->GetLoopSoundVoice(), 0u);
        EXPECT_FALSE(engine.IsSoundPlaying(voice)) << "leaving cursor mode stops it";
        EXPECT_EQ(sounds.FindEntry(41, 1)->refCount, 1) << "kept for the next time";

        // A HUD sound setting below 2 starts no loop.
        sound.Parser()->SetVariable("ctrl_hudsfx", 1.0);
        // The second frame of leaving cursor mode; the first one already stopped the loop.
        ASSERT_TRUE(Frame());
        Cursor();
        EXPECT_EQ(hud->GetLoopSoundVoice(), 0u);
        sound.Parser()->SetVariable("ctrl_hudsfx", 2.0);
        hud->SetHudMode(HudMode::Play);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        Cursor();
        const std::uint32_t again = hud->GetLoopSoundVoice();
        ASSERT_NE(again, 0u);
        EXPECT_TRUE(engine.IsSoundPlaying(again));

        // The world leave stops it and gives the sound back.
        EXPECT_TRUE(hud->HandleMessage(HUDEVT_WORLDLEAVE, 0, nullptr));
        EXPECT_EQ(hud->GetLoopSoundVoice(), 0u);
        EXPECT_FALSE(engine.IsSoundPlaying(again));
        // Playing the loop twice took only one reference, so a single release brings the count
        // from 1 to 0.
        EXPECT_EQ(sounds.FindEntry(41, 1)->refCount, 0);
        hud.reset();
        context.soundManager = nullptr;
    }
    context.engineManager = nullptr;
    platform::testing::ResetSoundTesting();
}

}  // namespace baseifacemodestest
