// The controlled player: made by the actor factory, driven through its CTRLACTOR part
// (the client's message table, keys into control bits, Escape), its HUD text copy and
// the eye it gives the engine camera through a world manager.
#include "worldactor/player/dmctrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/logfolder.h"
#include "tests/support/looking.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vecmath_expect.h"
#include "tests/support/vfiles.h"

namespace {

constexpr std::uint32_t dmctrlplayer_test_Id = 0x00012C05u;
constexpr std::size_t dmctrlplayer_test_RecordSize = 43;

std::unique_ptr<DMCTRLPLAYER> dmctrlplayer_test_Make(HOSTCONTEXT* context = nullptr) {
    const std::vector<std::byte> record(dmctrlplayer_test_RecordSize);
    return std::make_unique<DMCTRLPLAYER>(context, dmctrlplayer_test_Id, record, 0.0f, 1);
}

CTRLACTOR* dmctrlplayer_test_Ctrl(DMCTRLPLAYER& player) {
    return static_cast<CTRLACTOR*>(player.QueryInterface(WAINTERFACE_CTRLACTOR));
}

kvVector3 dmctrlplayer_test_Velocity(const DMCTRLPLAYER& player) {
    kvVector3 v{};
    player.GetVelocity(&v);
    return v;
}

// --- the factory

TEST(DmCtrlPlayer, TheFactoryMakesItForTypeTwentyWithFortyThreeBytesAndFiveAnswersTheCtrlActor) {
    const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry(makers);
    HOSTCONTEXT context{};
    context.isClient = 1;
    std::vector<std::byte> record(dmctrlplayer_test_RecordSize);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::byte>(i + 1);

    const std::unique_ptr<COMPONENT> made(CreateComponent(GetComponentFactory(), &context, 3, 20, dmctrlplayer_test_Id,
                                                          static_cast<std::int32_t>(record.size()), record.data(),
                                                          4.5f));
    auto* player = dynamic_cast<DMCTRLPLAYER*>(made.get());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetId(), dmctrlplayer_test_Id);
    EXPECT_EQ(player->GetContext(), &context);
    EXPECT_TRUE(player->GetTypeMask() & WATYPE_PLAYER);
    EXPECT_EQ(player->GetNetworkClass(), DMCTRLPLAYER::NetworkClass);
    ASSERT_TRUE(player->GetArgs().record.has_value());
    EXPECT_EQ(*player->GetArgs().record, record);

    void* ctrl = made->QueryInterface(WAINTERFACE_CTRLACTOR);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(static_cast<CTRLACTOR*>(ctrl), static_cast<CTRLACTOR*>(player));
    EXPECT_EQ(made->QueryInterface(WAINTERFACE_ACTOR), static_cast<BASEWORLDACTOR*>(player));
    EXPECT_EQ(made->QueryInterface(WAINTERFACE_COMPONENT), made.get());
    EXPECT_EQ(made->QueryInterface(WAINTERFACE_CHARACTER), nullptr);

    // The controller's query answers as the actor's does.
    CTRLACTOR* actor = static_cast<CTRLACTOR*>(ctrl);
    for (const std::uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u})
        EXPECT_EQ(actor->QueryInterface(kind), made->QueryInterface(kind)) << "kind " << kind;
    EXPECT_EQ(actor->QueryInterface(WAINTERFACE_CTRLACTOR), ctrl);

    EXPECT_EQ(CreateComponent(GetComponentFactory(), &context, 3, 20, dmctrlplayer_test_Id, 42, record.data(), 4.5f),
              nullptr);
}

TEST(DmCtrlPlayer, MakeCurrentAndTheWorldOnlyRecordTheirState) {
    const auto player = dmctrlplayer_test_Make();
    CTRLACTOR* ctrl = dmctrlplayer_test_Ctrl(*player);
    EXPECT_FALSE(ctrl->IsCurrent());
    EXPECT_FALSE(player->IsInWorld());
    EXPECT_TRUE(ctrl->AddToWorld());
    EXPECT_TRUE(player->IsInWorld());
    EXPECT_FALSE(ctrl->IsCurrent());
    EXPECT_TRUE(ctrl->MakeCurrent());
    EXPECT_TRUE(ctrl->IsCurrent());
    EXPECT_TRUE(ctrl->PreFrame(1.0f, 0.1f));
    EXPECT_TRUE(ctrl->RemoveFromWorld());
    EXPECT_FALSE(player->IsInWorld());
    EXPECT_TRUE(ctrl->IsCurrent());
}

// --- the client's messages

struct dmctrlplayer_test_MessageCase {
    std::uint32_t id;
    std::int32_t size;
    bool withData;
    bool handled;
};

// Every case starts from the same player; what is not handled leaves it as it was.
TEST(DmCtrlPlayerMessage, HandlesItsIdsAtTheirSizesOnlyAndNothingElse) {
    const dmctrlplayer_test_MessageCase cases[] = {
        {150, 12, true, true},  {150, 11, true, false}, {150, 16, true, false}, {150, 12, false, false},
        {151, 12, true, true},  {151, 0, true, false},  {151, 12, false, false},
        {152, 12, true, true},  {152, 8, true, false},  {152, 12, false, false},
        {153, 12, true, true},  {153, 13, true, false}, {153, 12, false, false},
        {154, 12, true, true},  {154, 4, true, false},  {154, 12, false, false},
        {155, 12, true, true},  {155, -12, true, false}, {155, 12, false, false},
        {156, 0, false, true},  {157, 8, true, true},   {157, 4, true, false},  {157, 8, false, false},
        {159, 8, true, false},  {160, 12, true, false}, {1001, 8, true, false}, {1013, 4, true, false},
        {4008, 16, true, false}, {4022, 4, true, false}, {4030, 8, true, false}, {0, 12, true, false},
        {202, 16, true, false},
    };
    const kvVector3 start{1, 2, 3};
    for (const dmctrlplayer_test_MessageCase& c : cases) {
        const auto player = dmctrlplayer_test_Make();
        player->SetPosition(start);
        player->SetView(5.0f, 6.0f);
        float data[8] = {40, 50, 60, 70, 80, 90, 100, 110};
        const float before[8] = {40, 50, 60, 70, 80, 90, 100, 110};
        EXPECT_EQ(dmctrlplayer_test_Ctrl(*player)->Receive(c.id, c.size, c.withData ? data : nullptr), c.handled)
            << c.id << ", " << c.size << " bytes";
        if (c.handled) continue;
        testsupport::ExpectNear(player->GetPosition(), start);
        testsupport::ExpectNear(dmctrlplayer_test_Velocity(*player), kvVector3{0, 0, 0});
        EXPECT_EQ(player->GetPitch(), 5.0f) << c.id;
        EXPECT_EQ(player->GetYaw(), 6.0f) << c.id;
        EXPECT_EQ(std::memcmp(data, before, sizeof data), 0) << c.id << ": nothing written";
    }
}

TEST(DmCtrlPlayerMessage, GetPositionAnswersWhatSetPositionAndMoveToPlaced) {
    const auto player = dmctrlplayer_test_Make();
    CTRLACTOR* ctrl = dmctrlplayer_test_Ctrl(*player);
    for (const std::uint32_t id : {CtrlMessage::SetPosition, CtrlMessage::MoveTo}) {
        float to[3] = {12.5f, -3.0f, 400.0f + static_cast<float>(id)};
        ASSERT_TRUE(ctrl->Receive(id, 12, to));
        float answer[4] = {0, 0, 0, 99.0f};
        ASSERT_TRUE(ctrl->Receive(CtrlMessage::GetPosition, 12, answer));
        EXPECT_EQ(answer[0], to[0]);
        EXPECT_EQ(answer[1], to[1]);
        EXPECT_EQ(answer[2], to[2]);
        EXPECT_EQ(answer[3], 99.0f) << "12 bytes only";
        // A placement is where the movement step falls back to, not the old place.
        testsupport::ExpectNear(player->GetLastValidPosition(), kvVector3{to[0], to[1], to[2]});
    }
}

TEST(DmCtrlPlayerMessage, OrientationAndAnglesSetPitchAndYawAndIgnoreTheRoll) {
    const auto player = dmctrlplayer_test_Make();
    CTRLACTOR* ctrl = dmctrlplayer_test_Ctrl(*player);
    float angles[3] = {-20.0f, 135.0f, 45.0f};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::SetOrientation, 12, angles));
    EXPECT_EQ(player->GetPitch(), -20.0f);
    EXPECT_EQ(player->GetYaw(), 135.0f);
    float again[3] = {10.0f, -90.0f, 0.0f};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::SetAngles, 12, again));
    EXPECT_EQ(player->GetPitch(), 10.0f);
    EXPECT_EQ(player->GetYaw(), -90.0f);
    // The view it looks along follows: yaw -90 looks along -x, pitch 10 a little up.
    kvVector3 forward{};
    player->GetDirections(true, &forward, nullptr);
    EXPECT_LT(forward.X, -0.9f);
    EXPECT_GT(forward.Y, 0.1f);
}

TEST(DmCtrlPlayerMessage, SetVelocitySetsTheVelocity) {
    const auto player = dmctrlplayer_test_Make();
    float v[3] = {3.0f, 4.0f, -5.0f};
    ASSERT_TRUE(dmctrlplayer_test_Ctrl(*player)->Receive(CtrlMessage::SetVelocity, 12, v));
    testsupport::ExpectNear(dmctrlplayer_test_Velocity(*player), kvVector3{3, 4, -5});
}

// --- world-actor messages

TEST(DmCtrlPlayerProcessMessage, KeepsACopyOfTheLastHudTextAndItsKind) {
    const auto player = dmctrlplayer_test_Make();
    EXPECT_EQ(player->GetHudTextCount(), 0);
    EXPECT_EQ(player->GetLastHudText(), "");

    char text[] = "Entering the old quarter";
    HUDTEXTRECORD record{HUDTEXT_ZONE, text};
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, sizeof record, &record), 1);
    text[0] = 'X';  // the sender's buffer goes on being the sender's
    EXPECT_EQ(player->GetLastHudText(), "Entering the old quarter");
    EXPECT_EQ(player->GetLastHudKind(), HUDTEXT_ZONE);
    EXPECT_EQ(player->GetHudTextCount(), 1);

    HUDTEXTRECORD other{7, "second"};
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, sizeof other, &other), 1);
    EXPECT_EQ(player->GetLastHudText(), "second");
    EXPECT_EQ(player->GetLastHudKind(), 7);
    EXPECT_EQ(player->GetHudTextCount(), 2);

    // Wrong sizes, no record or no text: not taken, the last text stays.
    HUDTEXTRECORD noText{HUDTEXT_ZONE, nullptr};
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, 12, &record), 0);
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, 17, &record), 0);
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, sizeof record, nullptr), 0);
    EXPECT_EQ(player->ProcessMessage(WAMSG_HUDTEXT, sizeof noText, &noText), 0);
    EXPECT_EQ(player->GetLastHudText(), "second");
    EXPECT_EQ(player->GetLastHudKind(), 7);
    EXPECT_EQ(player->GetHudTextCount(), 2);
}

TEST(DmCtrlPlayerProcessMessage, PositionIsAnsweredAndTheRestGoesToTheBase) {
    const auto player = dmctrlplayer_test_Make();
    float where[3] = {100.0f, 20.0f, -50.0f};
    ASSERT_TRUE(dmctrlplayer_test_Ctrl(*player)->Receive(CtrlMessage::SetPosition, 12, where));
    float answer[3] = {0, 0, 0};
    EXPECT_EQ(player->ProcessMessage(WAMSG_POSITION, 12, answer), 1);
    EXPECT_EQ(answer[0], 100.0f);
    EXPECT_EQ(answer[1], 20.0f);
    EXPECT_EQ(answer[2], -50.0f);
    float elsewhere[4] = {1, 2, 3, 4};
    EXPECT_EQ(player->ProcessMessage(WAMSG_POSITION, 16, elsewhere), 0);
    EXPECT_EQ(elsewhere[0], 1.0f) << "a wrong size is left alone";
    EXPECT_EQ(player->ProcessMessage(WAMSG_POSITION, 12, nullptr), 0);

    // The base's answers: 23 is taken, the zone flag is written and answered 0.
    EXPECT_EQ(player->ProcessMessage(23, 0, nullptr), 1);
    std::int32_t flag = -1;
    EXPECT_EQ(player->ProcessMessage(WAMSG_ZONEFLAG, 4, &flag), 0);
    EXPECT_EQ(flag, 0);
}

// --- keys

// A fresh input state in and out; what a test sets is what the poll would have left.
class DmCtrlPlayerKeys : public ::testing::Test {
protected:
    void SetUp() override { GetInputState() = INPUTSTATE{}; }
    void TearDown() override { GetInputState() = INPUTSTATE{}; }
    std::uint16_t StepWith(std::initializer_list<int> actions) {
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        player->OnInput();
        return player->GetControlBits();
    }
    std::unique_ptr<DMCTRLPLAYER> player = dmctrlplayer_test_Make();
};

TEST_F(DmCtrlPlayerKeys, EachHeldMovementActionSetsItsBitForThatStep) {
    struct Case {
        std::vector<int> actions;
        std::uint16_t bits;
    };
    const Case cases[] = {
        {{}, 0},
        {{InputAction::Forward}, MOVECTRL_FORWARD},
        {{InputAction::Back}, MOVECTRL_BACKWARD},
        {{InputAction::StrafeLeft}, MOVECTRL_STRAFELEFT},
        {{InputAction::StrafeRight}, MOVECTRL_STRAFERIGHT},
        {{InputAction::Jump}, MOVECTRL_JUMP},
        {{InputAction::Crouch}, MOVECTRL_CROUCH},
        {{InputAction::Forward, InputAction::StrafeLeft, InputAction::Jump},
         MOVECTRL_FORWARD | MOVECTRL_STRAFELEFT | MOVECTRL_JUMP},
        {{InputAction::Run, InputAction::Use, InputAction::Shoot}, 0},  // running is the default pace
        {{}, 0},  // released: the bits go with the keys
    };
    for (const Case& c : cases) {
        for (int action : c.actions) INPUTOBJECT::SetKeyDown(action);
        player->OnInput();
        EXPECT_EQ(player->GetControlBits(), c.bits) << c.actions.size() << " actions";
    }
}

TEST_F(DmCtrlPlayerKeys, FlyingIsLeftAsItWasSet) {
    player->SetControlBits(MOVECTRL_FLY | MOVECTRL_BACKWARD);
    EXPECT_EQ(StepWith({InputAction::Forward}), MOVECTRL_FLY | MOVECTRL_FORWARD);
    EXPECT_EQ(StepWith({}), MOVECTRL_FLY);
}

TEST_F(DmCtrlPlayerKeys, SuspendedActionsMoveNothing) {
    GetInputState().queryFlags = InputBits::ActionsSuspended;
    EXPECT_EQ(StepWith({InputAction::Forward, InputAction::Jump}), 0);
}

TEST_F(DmCtrlPlayerKeys, TheWalkToggleWalksUntilPressedAgainAndRunOverridesItWhileHeld) {
    constexpr int walkToggle = 20;
    EXPECT_EQ(StepWith({walkToggle, InputAction::Forward}), MOVECTRL_FORWARD | MOVECTRL_WALK);
    EXPECT_EQ(StepWith({walkToggle, InputAction::Forward}), MOVECTRL_FORWARD | MOVECTRL_WALK) << "still held";
    EXPECT_EQ(StepWith({InputAction::Forward}), MOVECTRL_FORWARD | MOVECTRL_WALK);
    EXPECT_EQ(StepWith({InputAction::Forward, InputAction::Run}), MOVECTRL_FORWARD);
    EXPECT_EQ(StepWith({InputAction::Forward}), MOVECTRL_FORWARD | MOVECTRL_WALK);
    EXPECT_EQ(StepWith({walkToggle}), 0) << "pressed again: running";
    EXPECT_EQ(StepWith({InputAction::Forward}), MOVECTRL_FORWARD);
}

TEST_F(DmCtrlPlayerKeys, EscapeTypedEndsTheFrameOnce) {
    CTRLACTOR* ctrl = dmctrlplayer_test_Ctrl(*player);
    player->OnInput();
    EXPECT_TRUE(ctrl->PostFrame(0, 1.0f));
    GetInputState().events['W'] = 1;
    player->OnInput();
    EXPECT_TRUE(ctrl->PostFrame(0, 1.0f)) << "another key";
    GetInputState().events[VK_ESCAPE] = 1;
    player->OnInput();
    GetInputState().events[VK_ESCAPE] = 0;  // the host's dispatch clears the frame's keys
    EXPECT_FALSE(ctrl->PostFrame(0, 1.0f)) << "remembered past the dispatch";
    EXPECT_TRUE(ctrl->PostFrame(0, 1.1f)) << "taken by the first frame";
    EXPECT_EQ(GetInputState().events['W'], 1) << "other keys stay for their readers";
}

// The installed bindings, a real input manager and the host's frame order: the held
// keys captured, polled, and the player reading them as a receiver of the dispatch.
class DmCtrlPlayerInstalledKeys : public testfiles::SearchFolderTest {
protected:
    void SetUp() override {
        SearchFolderTest::SetUp();
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        std::filesystem::create_directories(C() / "ini");
        std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data" / "ini" / "keys.def",
                                   C() / "ini" / "keys.def");
        manager = std::make_unique<INPUTMGR>(&owner);
        manager->AddReceiver(player.get());
    }
    void TearDown() override {
        manager.reset();
        platform::testing::ResetKeyboard();
        GetInputState() = INPUTSTATE{};
    }
    std::uint16_t Frame(std::initializer_list<std::uint8_t> held) {
        platform::testing::ResetKeyboard();
        for (std::uint8_t key : held) platform::testing::SetKeyDown(key, true);
        CaptureKeyboardState();
        manager->Poll(true);
        manager->Dispatch();
        return player->GetControlBits();
    }

    std::unique_ptr<DMCTRLPLAYER> player = dmctrlplayer_test_Make();
    INPUTOWNER owner;
    std::unique_ptr<INPUTMGR> manager;
};

TEST_F(DmCtrlPlayerInstalledKeys, TheDefaultBindingsDriveTheControlBitsEachFrameTheKeysAreHeld) {
    EXPECT_EQ(Frame({'W', 'D', VK_SPACE}), MOVECTRL_FORWARD | MOVECTRL_STRAFERIGHT | MOVECTRL_JUMP);
    EXPECT_EQ(Frame({'W', 'D', VK_SPACE}), MOVECTRL_FORWARD | MOVECTRL_STRAFERIGHT | MOVECTRL_JUMP) << "still held";
    EXPECT_EQ(Frame({VK_DOWN, 'A', 'C'}), MOVECTRL_BACKWARD | MOVECTRL_STRAFELEFT | MOVECTRL_CROUCH);
    EXPECT_EQ(Frame({}), 0);
    EXPECT_EQ(Frame({'X', VK_UP}), MOVECTRL_FORWARD | MOVECTRL_WALK);
    EXPECT_EQ(Frame({VK_UP, VK_SHIFT}), MOVECTRL_FORWARD);
    EXPECT_EQ(Frame({'X'}), 0);
    EXPECT_EQ(Frame({'S'}), MOVECTRL_BACKWARD);
}

// --- the eye

// Camera to world; camera space looks down -Z.
kvVector3 dmctrlplayer_test_LookDirection(const kvTransform& t) { return {-t.AZ, -t.BZ, -t.CZ}; }

TEST(DmCtrlPlayerEye, ThePlacementIsTheEyeLookingAlongPitchAndYaw) {
    struct Case {
        float pitch, yaw;
        kvVector3 look;
    };
    const float h = std::sqrt(0.5f);
    const float c30 = std::sqrt(3.0f) / 2.0f;
    const Case cases[] = {
        {0, 0, {0, 0, 1}},     {0, 90, {1, 0, 0}},          {0, 180, {0, 0, -1}},
        {0, -90, {-1, 0, 0}},  {45, 0, {0, h, h}},          {-45, 90, {h, -h, 0}},
        {30, -135, {-h * c30, 0.5f, -h * c30}},
    };
    const auto player = dmctrlplayer_test_Make();
    player->SetPosition(kvVector3{10, 20, 30});
    for (const Case& c : cases) {
        player->SetView(c.pitch, c.yaw);
        kvTransform eye{};
        ASSERT_TRUE(player->GetPlacement(&eye));
        const kvVector3 at{10, 20 + MOVINGPLAYER::DefaultEyeHeight, 30};
        testsupport::ExpectNear(eye.Translation, at);
        testsupport::ExpectNear(dmctrlplayer_test_LookDirection(eye), c.look, 1e-4f);
        // Upright: the same transform as a camera placed looking that way.
        testsupport::ExpectNear(eye, testsupport::Looking(at, c.look), 1e-4f);
    }
    EXPECT_FALSE(player->GetPlacement(nullptr));
}

TEST(DmCtrlPlayerEye, TheEyeRisesWithTheEyeHeight) {
    const auto player = dmctrlplayer_test_Make();
    player->SetPosition(kvVector3{0, -5, 0});
    player->SetStandingEyeHeight(40.0f);
    kvTransform eye{};
    ASSERT_TRUE(player->GetPlacement(&eye));
    EXPECT_FLOAT_EQ(eye.Translation.Y, 35.0f);
}

// The engine manager with a camera of its own, as a client's has.
class dmctrlplayer_test_GenMgr : public testsupport::TestGenMgr {
public:
    dmctrlplayer_test_GenMgr() { Camera = kvCamera_Create(1.0f, nullptr); }
    ~dmctrlplayer_test_GenMgr() override { Ram_FreeAndNull(&Camera); }
    const kvCamera* GetCamera() const { return Camera; }
};

TEST(DmCtrlPlayerEye, AsTheCameraActorItGivesTheEngineCameraTheViewFromItsEyes) {
    testfiles::LogFolder logs;
    dmctrlplayer_test_GenMgr manager;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    context.engineManager = &manager;
    context.console = &console;
    context.isClient = 1;
    auto world = std::make_unique<WORLDMGR>(&context, nullptr);
    auto owned = dmctrlplayer_test_Make(&context);
    DMCTRLPLAYER* player = owned.get();
    ASSERT_TRUE(world->AddActor(owned.release()));
    context.cameraActor = player;

    float to[3] = {100, 0, 200};
    float angles[3] = {0, 90, 0};  // along +x
    CTRLACTOR* ctrl = dmctrlplayer_test_Ctrl(*player);
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::SetPosition, 12, to));
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::SetOrientation, 12, angles));
    world->PreRender(nullptr, 1000);

    const float eye = MOVINGPLAYER::DefaultEyeHeight;
    kvVector3 seen{};
    // Ahead at eye height: straight down the camera's -Z.
    const kvVector3 ahead{150, eye, 200};
    ASSERT_TRUE(kvCamera_TransformPoint(manager.GetCamera(), &ahead, &seen));
    testsupport::ExpectNear(seen, kvVector3{0, 0, -50}, 1e-3f);
    // 10 to the player's left (-z when looking along +x) and 5 up: left of and above the middle.
    const kvVector3 aside{150, eye + 5, 190};
    ASSERT_TRUE(kvCamera_TransformPoint(manager.GetCamera(), &aside, &seen));
    testsupport::ExpectNear(seen, kvVector3{-10, 5, -50}, 1e-3f);
}

}  // namespace
