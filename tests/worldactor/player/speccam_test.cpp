// The surveillance cameras and the controller that looks through them: switching with
// Space (and its pause), leaving with Escape, Control or a mouse button, the order of the
// cameras, a camera that goes while it is watched, the swing and the eye; and on the
// headless device the sample world seen through two cameras in turn, with the frame, the
// light and the switch noise on top.
#include "worldactor/player/speccam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/controller.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/win32/keyboard.h"
#include "tests/support/actorobjectsample.h"

namespace {

namespace pt = platform::testing;

// The host: the local messages it is given. It lives as long as the process.
class speccam_test_Host : public BASEHOST {
public:
    speccam_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Keeps the data pointer and not what it points to, so a test may compare the pointer later
    // but must not read through it. Every message is answered as handled.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        calls.push_back({id, size, data});
        return true;
    }
    struct Call {
        std::uint32_t id;
        std::uint32_t size;
        void* data;
    };
    std::vector<Call> calls;
};
// Made on first use and shared by all tests of the process, so recorded calls pile up until a test
// or SetUp clears them.
speccam_test_Host& speccam_test_TheHost() {
    static speccam_test_Host* host = [] {
        auto* made = new speccam_test_Host();
        // The global is null from here on, whatever the base constructor left in it.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// A made-up handle with no window behind it; it is only a value to pass to the mouse controller.
HWND speccam_test_Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)); }

// Gives a record as the raw bytes from which SPECCAM is constructed. The copy is independent of
// the record, so a temporary may be passed.
std::vector<std::byte> speccam_test_Record(const SPECCAMRECORD& record) {
    std::vector<std::byte> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The direction the eye looks along (its z axis), as the engine's transform holds it.
kvVector3 speccam_test_Forward(const kvTransform& eye) { return kvVector3{eye.AZ, eye.BZ, eye.CZ}; }

// In degrees. Dividing by both lengths means the vectors need not be of unit length, but neither
// may be zero. The clamp is needed because rounding can push the cosine of two parallel vectors
// slightly above 1, where acos gives NaN.
double speccam_test_AngleBetween(const kvVector3& a, const kvVector3& b) {
    const double dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z;
    const double la = std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z), lb = std::sqrt(b.X * b.X + b.Y * b.Y + b.Z * b.Z);
    return std::acos(std::clamp(dot / (la * lb), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Cameras and controllers without an engine: keys through the platform keyboard, the
// mouse through the platform's mouse device, the host's messages recorded.
class SpecCamLogic : public ::testing::Test {
protected:
    void SetUp() override {
        // The camera list is shared by the whole process. A leftover camera would be the one a new
        // controller starts with, and every index the tests expect would be off.
        ASSERT_EQ(SPECCAM::First(), nullptr) << "a camera left over by an earlier test";
        pt::ResetMouseDevice();
        pt::UseFakeCursor(true);
        pt::SetMouseButton(0, false);
        pt::SetMouseButton(1, false);
        pt::ResetKeyboard();
        ResetKeyTables();
        ClearKeySnapshot();
        mouse = std::make_unique<DINPUTMOUSE>(nullptr, speccam_test_Window());
        context.host = &speccam_test_TheHost();
        context.mouseController = mouse.get();
        speccam_test_TheHost().calls.clear();
    }
    void TearDown() override {
        // The cameras go while the context and the mouse they were set up with still exist.
        // Controllers are locals of the test bodies and are gone by now.
        cameras.clear();
        mouse.reset();
        pt::ResetKeyboard();
        pt::UseFakeCursor(false);
        pt::ResetMouseDevice();
        ResetKeyTables();
        ClearKeySnapshot();
    }

    // Only x tells the cameras apart by place; y and z are fixed at 10 and 20. The returned
    // pointer stays valid as the vector grows, since the vector holds owning pointers, and ends
    // with the camera.
    SPECCAM* AddCamera(float x, float yaw = 0.0f, float amplitude = 0.0f) {
        const std::vector<std::byte> bytes = speccam_test_Record({{x, 10.0f, 20.0f}, {0.0f, yaw, 0.0f}, amplitude});
        cameras.push_back(std::make_unique<SPECCAM>(&context, bytes));
        return cameras.back().get();
    }
    int IndexOf(const SPECCAM* camera) const {
        for (std::size_t i = 0; i < cameras.size(); ++i)
            if (cameras[i].get() == camera) return static_cast<int>(i);
        // Also the answer for a null camera, so a controller that lost its view compares unequal
        // to every expected index.
        return -1;
    }
    // The keys held for this frame, as the host's frame captures them.
    void Hold(const std::vector<std::uint8_t>& keys) {
        // Starts from no keys, so each call states the complete set held. The snapshot must be
        // captured after the keys are set, or the controller's frame would work from the previous
        // set.
        pt::ResetKeyboard();
        for (const std::uint8_t key : keys) pt::SetKeyDown(key, true);
        ClearKeySnapshot();
        CaptureKeyboardState();
    }
    // One frame of the client: the controller's pre-frame, then the world's update.
    void Frame(CTRLSPECCAM& controller, float time) {
        // The order matters: the pre-frame reads the input and decides, and the update acts on it.
        // Reversed, a request to leave would go out one frame later than the tests count.
        controller.PreFrame(time, 0.02f);
        controller.Update(time, 0.02f);
    }
    std::size_t LeaveRequests() const {
        std::size_t count = 0;
        // Counts only requests with size 0 and null data. One that carried data would be missed
        // here, which is why a test may also check the total number of calls.
        for (const auto& call : speccam_test_TheHost().calls)
            count += call.id == CtrlMessage::NewInterface && call.size == 0 && call.data == nullptr;
        return count;
    }

    HOSTCONTEXT context{};
    std::unique_ptr<DINPUTMOUSE> mouse;
    // Declared last and so destroyed first, before the mouse and the context, even when TearDown
    // did not get to clear it.
    std::vector<std::unique_ptr<SPECCAM>> cameras;
};

TEST_F(SpecCamLogic, SpaceSwitchesOncePerPauseWhileEscapeAndControlWaitForItButTheMouseDoesNot) {
    struct Step {
        float time;
        std::vector<std::uint8_t> keys;
        bool button;
        int camera;  // the one looked through after the frame
        bool leaving;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The pause is 0.3 s from the last switch. Held Space switches at 1.00 and 1.31, so the next
    // is due after 1.61 and 1.62 wraps round to camera 0. With the clock set back it is the
    // distance that counts: 1.85 is 0.15 from 2.00 and waits, 1.60 is 0.4 away and switches.
    const Case cases[] = {
        {"held Space",
         {{1.00f, {VK_SPACE}, false, 1, false},
          {1.02f, {VK_SPACE}, false, 1, false},
          {1.30f, {VK_SPACE}, false, 1, false},  // 0.3 exactly is not past the pause
          {1.31f, {VK_SPACE}, false, 2, false},
          {1.50f, {VK_SPACE}, false, 2, false},
          {1.62f, {VK_SPACE}, false, 0, false}}},
        {"Escape within the pause",
         {{1.00f, {VK_SPACE}, false, 1, false},
          {1.10f, {VK_ESCAPE}, false, 1, false},
          {1.25f, {VK_CONTROL}, false, 1, false},
          {1.40f, {VK_ESCAPE}, false, 1, true}}},
        {"Control after the pause", {{0.50f, {VK_CONTROL}, false, 0, true}}},
        {"Space wins over Escape", {{0.50f, {VK_SPACE, VK_ESCAPE}, false, 1, false}}},
        {"the mouse within the pause",
         {{1.00f, {VK_SPACE}, false, 1, false}, {1.05f, {}, true, 1, true}}},
        {"nothing held", {{0.50f, {}, false, 0, false}, {5.00f, {}, false, 0, false}}},
        // The server's time of day or midnight sets the clock back: the pause is as long
        // either way.
        {"the clock set back",
         {{5.00f, {VK_SPACE}, false, 1, false},
          {2.00f, {VK_SPACE}, false, 2, false},
          {1.85f, {VK_SPACE}, false, 2, false},
          {1.60f, {VK_SPACE}, false, 0, false}}},
        {"Escape once the clock went back", {{5.00f, {VK_SPACE}, false, 1, false}, {1.00f, {VK_ESCAPE}, false, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own cameras and controller, since the time of the last switch and the
        // leaving state live on in the controller.
        cameras.clear();
        for (int i = 0; i < 3; ++i) AddCamera(static_cast<float>(i));
        CTRLSPECCAM controller(&context);
        ASSERT_EQ(controller.GetCamera(), cameras[0].get());
        for (const Step& step : c.steps) {
            // Input is set before the frame and states the whole situation, so a step does not
            // inherit a key or button from the one before.
            Hold(step.keys);
            pt::SetMouseButton(0, step.button);
            Frame(controller, step.time);
            EXPECT_EQ(IndexOf(controller.GetCamera()), step.camera) << "at " << step.time;
            EXPECT_EQ(controller.IsLeaving(), step.leaving) << "at " << step.time;
        }
        // The mouse case ends with the button down; without this the next case's controller would
        // be created while it is still held.
        pt::SetMouseButton(0, false);
    }
}

TEST_F(SpecCamLogic, EitherMouseButtonEndsTheViewAndTheScreenIsAskedEveryFrameUntilItEndsIt) {
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button);
        cameras.clear();
        AddCamera(0.0f);
        speccam_test_TheHost().calls.clear();
        CTRLSPECCAM controller(&context);
        Hold({});
        Frame(controller, 2.0f);
        EXPECT_EQ(LeaveRequests(), 0u);
        pt::SetMouseButton(button, true);
        Frame(controller, 2.02f);  // the pre-frame sees it; the update asks
        EXPECT_TRUE(controller.IsLeaving());
        EXPECT_EQ(LeaveRequests(), 1u);
        // Letting go does not take the decision back: the controller stays in its leaving state
        // and repeats the request in each of the two frames below, 1 + 2 = 3.
        pt::SetMouseButton(button, false);
        Frame(controller, 2.04f);
        Frame(controller, 2.06f);
        EXPECT_EQ(LeaveRequests(), 3u) << "once a frame, with no data";
        EXPECT_EQ(speccam_test_TheHost().calls.size(), 3u) << "and nothing else";
    }
}

TEST_F(SpecCamLogic, AfterTheLastCameraComesTheFirstAndASingleCameraStaysWithFreshNoise) {
    for (int i = 0; i < 3; ++i) AddCamera(static_cast<float>(i));
    CTRLSPECCAM controller(&context);
    std::vector<int> seen;
    for (int press = 0; press < 4; ++press) {
        Hold({VK_SPACE});
        // The presses are a second apart, well past the pause, so each one counts. From camera 0
        // the four give 1, 2, 0, 1.
        Frame(controller, 10.0f + press);
        seen.push_back(IndexOf(controller.GetCamera()));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1})) << "in creation order, round again";

    // The first controller is still alive here. It loses its camera and does not take up the one
    // made next, so it does not disturb the second controller.
    cameras.clear();
    AddCamera(5.0f);
    CTRLSPECCAM alone(&context);
    Hold({VK_SPACE});
    Frame(alone, 20.0f);
    // The camera after the only one is itself. That still counts as a switch and must not be
    // mistaken for having no camera left.
    EXPECT_EQ(alone.GetCamera(), cameras[0].get());
    EXPECT_FALSE(alone.IsLeaving());
    EXPECT_EQ(alone.GetNoiseStart(), 20.0f) << "the switch noise plays though the view is the same";
    EXPECT_EQ(alone.GetNoiseDuration(), CTRLSPECCAM::SwitchNoiseSeconds);
}

TEST_F(SpecCamLogic, ACameraThatGoesWhileWatchedHandsTheViewerToTheNextOrLetsItLeave) {
    for (int i = 0; i < 3; ++i) AddCamera(static_cast<float>(i));
    CTRLSPECCAM first(&context);
    CTRLSPECCAM second(&context);
    // Only the second controller runs frames, at 3.0 and 4.0, which takes it from camera 0 to
    // camera 2 while the first stays at 0.
    Hold({VK_SPACE});
    Frame(second, 3.0f);
    Frame(second, 4.0f);
    ASSERT_EQ(IndexOf(second.GetCamera()), 2);

    // Destroyed: the viewer of the last moves round to the first.
    SPECCAM* last = cameras[2].get();
    // Destroys the camera. No frame runs before the checks, so the viewer has to be moved on
    // during the destruction itself; afterwards the pointer in last is dangling and is only
    // compared.
    cameras.erase(cameras.begin() + 2);
    EXPECT_NE(second.GetCamera(), last);
    EXPECT_EQ(IndexOf(second.GetCamera()), 0);
    EXPECT_EQ(IndexOf(first.GetCamera()), 0) << "a viewer of another camera stays";

    // Stopped by the world: out of the list at once, dropped at the world's next update.
    SPECCAM* stopped = cameras[0].get();
    // The object still exists and the fixture still owns it, so leaving the list and handing over
    // the viewers must not depend on the destructor.
    stopped->Stop();
    EXPECT_EQ(SPECCAM::First(), cameras[1].get());
    EXPECT_EQ(first.GetCamera(), cameras[1].get());
    EXPECT_EQ(second.GetCamera(), cameras[1].get());
    // False is the camera's answer that it is finished, on which the world drops it.
    EXPECT_FALSE(stopped->Update(nullptr, 5.0f));
    Hold({VK_SPACE});
    // Camera 1 is the only one listed now, so Space goes round to it again. Camera 0 would be
    // picked if Stop had left it in the list.
    Frame(first, 6.0f);
    EXPECT_EQ(first.GetCamera(), cameras[1].get()) << "a stopped camera is not offered again";

    // The only camera goes: both viewers have none, and leave.
    speccam_test_TheHost().calls.clear();
    // Destroys the stopped camera too, which is already out of the list and must not be taken out
    // a second time.
    cameras.clear();
    EXPECT_EQ(first.GetCamera(), nullptr);
    EXPECT_EQ(second.GetCamera(), nullptr);
    Hold({});
    // No key or button is held, so the request comes from the lack of a camera alone.
    Frame(first, 7.0f);
    EXPECT_EQ(LeaveRequests(), 1u);
    kvTransform eye{};
    EXPECT_FALSE(first.GetPlacement(&eye));
}

TEST_F(SpecCamLogic, WithoutCamerasTheControllerAsksToLeaveAtOnceAndItsEyeIsTheIdentity) {
    CTRLSPECCAM controller(&context);
    EXPECT_EQ(controller.GetCamera(), nullptr);
    EXPECT_TRUE(controller.PreFrame(0.5f, 0.02f));
    controller.Update(0.5f, 0.02f);
    EXPECT_EQ(LeaveRequests(), 1u);
    kvTransform eye;
    // Filled with a byte pattern that is no identity, so the comparison shows that the transform
    // is written in full even though the call answers false.
    std::memset(&eye, 0x7F, sizeof eye);
    EXPECT_FALSE(controller.GetPlacement(&eye));
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    EXPECT_EQ(std::memcmp(&eye, &identity, sizeof eye), 0);
    // A camera made later is not taken up.
    AddCamera(1.0f);
    // The controller picks its camera when it is constructed. One that began without a camera is
    // set on leaving and has to be replaced by a new controller.
    EXPECT_EQ(controller.GetCamera(), nullptr);
}

TEST_F(SpecCamLogic, TheEyeSwingsByTheAmplitudeAboutTheRecordsYawAndLooksOppositeTheBody) {
    const float amplitude = 60.0f;
    AddCamera(7.0f, 30.0f, amplitude);
    CTRLSPECCAM controller(&context);
    // Updating the camera at t sets the swing, and the placement then reads it. The controller's
    // own update is not needed for that.
    const auto eyeAt = [&](float t) {
        EXPECT_TRUE(cameras[0]->Update(nullptr, t));
        kvTransform eye{};
        EXPECT_TRUE(controller.GetPlacement(&eye));
        return eye;
    };
    const float half = std::numbers::pi_v<float> / 2.0f;
    // The eyes are made from left to right, so the camera is left at the time of the last one,
    // 3π/2; the swing check below relies on that.
    const kvTransform middle = eyeAt(0.0f), left = eyeAt(half), right = eyeAt(3.0f * half);
    // The swing is 90 plus half the amplitude times the sine of the time. At 3π/2 the sine is -1,
    // which gives 90 - 30 = 60.
    EXPECT_NEAR(cameras[0]->GetSwing(), 90.0f - amplitude / 2.0f, 1e-3f);
    // The ends are at swings 120 and 60, so the whole amplitude lies between them and half of it
    // between the middle and either end.
    EXPECT_NEAR(speccam_test_AngleBetween(speccam_test_Forward(left), speccam_test_Forward(right)), amplitude, 0.01);
    EXPECT_NEAR(speccam_test_AngleBetween(speccam_test_Forward(middle), speccam_test_Forward(left)), amplitude / 2, 0.01);
    EXPECT_NEAR(middle.Translation.X, 7.0f, 1e-5f);
    EXPECT_NEAR(middle.Translation.Y, 10.0f, 1e-5f);
    EXPECT_NEAR(middle.Translation.Z, 20.0f, 1e-5f);
    // The eye at swing 90 with yaw 30 is the transform of yaw 300.
    kvTransform expected;
    const kvVector3 at{7.0f, 10.0f, 20.0f}, angles{0.0f, 300.0f, 0.0f};
    // The angles checked above would be the same with any constant turn added. Comparing with a
    // transform built by the engine pins the absolute direction as well.
    GENMGR::BuildTransform(&expected, &at, &angles);
    EXPECT_LT(speccam_test_AngleBetween(speccam_test_Forward(middle), speccam_test_Forward(expected)), 0.01);
}

TEST_F(SpecCamLogic, TheCameraKeepsItsOwnCopyOfTheRecordAndCleansWhatIsNoNumber) {
    std::vector<std::byte> bytes = speccam_test_Record({{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 8.0f});
    cameras.push_back(std::make_unique<SPECCAM>(&context, bytes));
    // A camera that only pointed at the caller's bytes would read NaN, or freed memory after the
    // shrink, instead of the numbers checked below.
    std::fill(bytes.begin(), bytes.end(), std::byte{0xFF});  // a NaN in every field
    bytes.clear();
    bytes.shrink_to_fit();
    const SPECCAMRECORD& kept = cameras[0]->GetRecord();
    EXPECT_EQ(kept.position[2], 3.0f);
    EXPECT_EQ(kept.angles[1], 5.0f);
    EXPECT_EQ(kept.amplitude, 8.0f);
    ASSERT_TRUE(cameras[0]->Update(nullptr, std::numbers::pi_v<float> / 2.0f));
    // At π/2 the sine is 1, so the amplitude of 8 gives 90 + 4 = 94.
    EXPECT_NEAR(cameras[0]->GetSwing(), 94.0f, 1e-4f);

    SPECCAMRECORD broken{{NAN, 1.0f, INFINITY}, {0.0f, -INFINITY, 0.0f}, NAN};
    cameras.push_back(std::make_unique<SPECCAM>(&context, speccam_test_Record(broken)));
    // Five bytes cover one whole float and a part of the second, out of seven in a record. The
    // constructor must go by the length it is given, and every field must still come out as a
    // number.
    const std::byte shortRecord[5] = {};
    cameras.push_back(std::make_unique<SPECCAM>(&context, STANDINRECORD(shortRecord, sizeof shortRecord)));
    // Starts at 1 because camera 0 holds the good record checked above.
    for (std::size_t i = 1; i < cameras.size(); ++i) {
        const SPECCAMRECORD& r = cameras[i]->GetRecord();
        for (const float v : {r.position[0], r.position[1], r.position[2], r.angles[0], r.angles[1], r.angles[2],
                              r.amplitude})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(cameras[i]->Update(nullptr, 1.0f));
        EXPECT_TRUE(std::isfinite(cameras[i]->GetSwing()));
    }
    EXPECT_EQ(cameras[1]->GetRecord().position[1], 1.0f) << "what is a number stays";
}

// Numbers that are numbers but far out (a turn of 3e38 degrees, a swing as wide) still
// give an eye of numbers: their sum would overflow to infinity.
TEST_F(SpecCamLogic, FarOutAnglesStillGiveAnEyeOfNumbers) {
    // Below the float limit of about 3.4e38 on its own, but at full swing half of it is added to
    // the yaw: 3e38 + 1.5e38 is past the limit.
    const float huge = 3.0e38f;
    cameras.push_back(
        std::make_unique<SPECCAM>(&context, speccam_test_Record({{1.0f, 2.0f, 3.0f}, {0.0f, huge, 0.0f}, huge})));
    ASSERT_TRUE(cameras[0]->Update(nullptr, std::numbers::pi_v<float> / 2.0f));
    CTRLSPECCAM controller(&context);
    kvTransform eye{};
    ASSERT_TRUE(controller.GetPlacement(&eye));
    // Walks the whole transform as floats, so rotation and position are covered without naming the
    // fields.
    const float* numbers = reinterpret_cast<const float*>(&eye);
    for (std::size_t i = 0; i < sizeof eye / sizeof(float); ++i) EXPECT_TRUE(std::isfinite(numbers[i])) << i;
}

TEST_F(SpecCamLogic, TheControllerAnswersAsAControllerAndAWorldActorAndBecomesCurrent) {
    AddCamera(0.0f);
    auto controller = std::make_unique<CTRLSPECCAM>(&context);
    EXPECT_EQ(controller->GetId(), CTRLSPECCAM::ActorId);
    EXPECT_EQ(controller->GetTypeMask(), WATYPE_SPECTATOR);
    // With several bases each one may sit at its own address in the object. The cast gives the
    // address of that very base, which is what a caller will cast the answer back to.
    EXPECT_EQ(controller->QueryInterface(WAINTERFACE_CTRLACTOR), static_cast<CTRLACTOR*>(controller.get()));
    EXPECT_EQ(controller->QueryInterface(WAINTERFACE_ACTOR), static_cast<BASEWORLDACTOR*>(controller.get()));
    EXPECT_EQ(controller->QueryInterface(WAINTERFACE_COMPONENT), static_cast<COMPONENT*>(controller.get()));
    EXPECT_NE(controller->QueryInterface(WAINTERFACE_OBJECT), nullptr);
    EXPECT_EQ(controller->QueryInterface(WAINTERFACE_CHARACTER), nullptr);
    // The data is null although the size says 12, so the message must be turned down without
    // reading it.
    EXPECT_FALSE(controller->Receive(CtrlMessage::SetPosition, 12, nullptr));
    EXPECT_EQ(controller->ProcessMessage(3, 0, nullptr), 0);
    EXPECT_FALSE(controller->SendUpdate(1));
    EXPECT_FALSE(controller->IsCurrent());
    EXPECT_TRUE(controller->MakeCurrent());
    EXPECT_TRUE(controller->IsCurrent());
    EXPECT_EQ(context.controlledActor, static_cast<BASEWORLDACTOR*>(controller.get()));
    // The context outlives the controller, so the destructor has to clear the pointer it put
    // there.
    controller.reset();
    EXPECT_EQ(context.controlledActor, nullptr) << "no pointer to a controller that is gone";
}

// --- on the headless device: the sample world through the cameras

using actorobjectsample::ActorObjectSample;

// Between the two cameras of the tests, which stand at z 60 and 230 with the same x: 80 units from
// one and 90 from the other.
constexpr kvVector3 speccam_test_FigureAt{128.0f, 1.0f, 140.0f};

// The sample world with one figure in it, and a Frame that draws the view of a controller and
// returns its pixels. Cameras made here belong to the world, unlike those of the other fixture.
class SpecCamView : public ActorObjectSample {
protected:
    SpecCamView() : ActorObjectSample("Kelvara Spectator Camera Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        // A fatal failure or a skip only returns from the base SetUp, so without this check the
        // code below would go on with a world that may not exist.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(SPECCAM::First(), nullptr);
        GFXUTIL_ResetClipRect();
        pt::ResetKeyboard();
        ClearKeySnapshot();
        // A figure in the room: one camera has it before its eye, the other behind it.
        figure = std::make_unique<ACTOROBJECT>(&context_);
        ASSERT_TRUE(figure->Create(actorobjectsample::Male, actorobjectsample::Player, nullptr, 1, 0, 0, 1.0f,
                                   speccam_test_FigureAt, kvVector3{0, 0, 0}));
        // Posed once at time 0, and Frame makes no further call on it, so frames taken at
        // different times show the figure alike.
        figure->AnimateAt(speccam_test_FigureAt, kvVector3{0, 0, 0}, 0.0f);
    }
    void TearDown() override {
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
        // The figure was made with the sample's context and so has to go before the base class
        // takes the sample down.
        figure.reset();
        pt::ResetKeyboard();
        ClearKeySnapshot();
        ActorObjectSample::TearDown();  // the world drops the cameras it holds
        EXPECT_EQ(SPECCAM::First(), nullptr);
    }

    // A camera of the world, as the world's entities make them; the same yaw for both,
    // so one looks at the figure and the other at the wall with the figure behind it.
    SPECCAM* AddCamera(float z) {
        // An amplitude of 0 means no swing, so a view without overlay can serve as the reference
        // for frames at other times.
        const SPECCAMRECORD record{{128.0f, 50.0f, z}, {0.0f, 270.0f, 0.0f}, 0.0f};
        auto* camera = new SPECCAM(&context_, speccam_test_Record(record));
        // Once accepted the camera belongs to the world; a refused one is still ours and must be
        // deleted here.
        if (!world->AddWorldGfx(camera, false)) {
            delete camera;
            return nullptr;
        }
        return camera;
    }

    // One client frame at the time: the controller's pre-frame, the world's effects, the
    // world drawn from the controller's eye, then its overlay; the pixels read back.
    std::vector<std::uint32_t> Frame(CTRLSPECCAM& controller, float time, bool overlay = true) {
        // Rounded and not truncated, since a time such as 2.35f may come out just below 2350 when
        // multiplied.
        ms = static_cast<std::uint32_t>(std::lround(time * 1000.0f));
        controller.PreFrame(time, 0.02f);
        controller.Update(time, 0.02f);
        world->UpdateEffects(ms);
        // The eye is fetched after the world's update has moved the cameras, so the picture is
        // drawn from this frame's swing and not the last one's.
        kvTransform eye{};
        EXPECT_TRUE(controller.GetPlacement(&eye));
        manager_->SetCameraTransform(&eye);
        // The first frame attaches what the world holds.
        for (int pass = 0; pass < 2; ++pass) {
            manager_->BeginFrame(engineWorld, ms + static_cast<std::uint32_t>(pass));
            if (pass == 1 && overlay) {
                // Only the second pass is read back, so the overlay goes there. The time is the
                // second argument here, but the first in PreFrame and Update.
                EXPECT_TRUE(controller.PostFrame(0.0f, time));
            }
            manager_->EndFrame();
        }
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        // A failed read-back is reported here and the frame is returned as it is. Callers carry
        // on, since At answers -1 for a frame of the wrong size.
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame) ||
            frame.size() != static_cast<std::size_t>(Width * Height))
            ADD_FAILURE() << "no read-back";
        return frame;
    }
    static testsupport::Rgb At(const std::vector<std::uint32_t>& frame, int x, int y) {
        // Two unreadable frames compare as equal through this, so a test of sameness relies on the
        // failure already recorded by Frame.
        if (frame.size() != static_cast<std::size_t>(Width * Height)) return {-1, -1, -1};
        // Pixels are stored row by row with red in bits 16 to 23, green in 8 to 15 and blue in the
        // lowest 8, so 0x00FF8000 is 255, 128, 0.
        const std::uint32_t p = frame[static_cast<std::size_t>(y * Width + x)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // Where the blinking light may show: it is red too.
    static bool InLight(int x, int y) {
        // A strip 64 pixels wide that ends 4 before the right edge of the frame and reaches from
        // 48 above its bottom edge down to the end of the screen.
        return x >= 15 * Width / 16 - 68 && x < 15 * Width / 16 - 4 && y >= 15 * Height / 16 - 48;
    }
    static int BodyPixels(const std::vector<std::uint32_t>& frame) {
        int count = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const int x = int(i % Width), y = int(i / Width);
            count += !InLight(x, y) && IsBody(At(frame, x, y));
        }
        return count;
    }
    // The mean difference per pixel of the middle of the screen.
    static double MiddleDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        // Sums the three channel differences, so one pixel adds 0 to 765. The middle half of the
        // width and of the height is a quarter of the screen.
        double sum = 0;
        for (int y = Height / 4; y < Height * 3 / 4; ++y)
            for (int x = Width / 4; x < Width * 3 / 4; ++x) {
                const testsupport::Rgb p = At(a, x, y), q = At(b, x, y);
                sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            }
        return sum / (Width / 2 * Height / 2);
    }
    // The pixels of the middle of the screen (away from the frame and the light) that
    // differ between two frames.
    static int MiddleChanged(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int changed = 0;
        for (int y = Height / 4; y < Height * 3 / 4; ++y)
            for (int x = Width / 4; x < Width * 3 / 4; ++x) {
                const testsupport::Rgb p = At(a, x, y), q = At(b, x, y);
                // Small differences are let through: 8 in every channel makes 24 and does not
                // count, 9 in one of them makes 25 and does. The largest possible count is Width *
                // Height / 4.
                changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
            }
        return changed;
    }
    static int Brightness(const testsupport::Rgb& c) { return c.r + c.g + c.b; }

    std::unique_ptr<ACTOROBJECT> figure;
    std::uint32_t ms = 0;
};

TEST_F(SpecCamView, TwoCamerasInTurnShowTheRoomFromEachWithOnlyTheWatchedBodyMarked) {
    SPECCAM* near = AddCamera(60.0f);
    SPECCAM* far = AddCamera(230.0f);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    CTRLSPECCAM controller(&context_);
    ASSERT_EQ(controller.GetCamera(), near);
    ASSERT_NE(near->GetBody(), nullptr);
    // The flags are set as soon as the controller picks its camera, before any frame has run.
    EXPECT_EQ(near->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsViewed);
    EXPECT_EQ(far->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsIdle);

    // At 5.0 the noise of a new controller, shown below time 1, is over; it would spoil the count
    // of body pixels.
    const int throughNear = BodyPixels(Frame(controller, 5.0f));
    pt::SetKeyDown(VK_SPACE, true);
    CaptureKeyboardState();
    Frame(controller, 6.0f);
    // Space must be let go before the next frame. That one comes 0.5 s later, past the pause of
    // 0.3, and a key still held would switch back.
    pt::ResetKeyboard();
    ClearKeySnapshot();
    ASSERT_EQ(controller.GetCamera(), far);
    EXPECT_EQ(near->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsIdle);
    EXPECT_EQ(far->GetBody()->GetRenderFlags(), SPECCAM::RenderFlagsViewed);
    const int throughFar = BodyPixels(Frame(controller, 6.5f));  // the switch noise is over
    // Which of the two faces the figure depends on the engine's yaw; exactly one does.
    EXPECT_EQ(std::min(throughNear, throughFar), 0) << throughNear << " " << throughFar;
    // The minimum of 0 alone would also be met by a figure that is not drawn at all, so the other
    // view must show clearly more than a few stray pixels.
    EXPECT_GT(std::max(throughNear, throughFar), 200) << throughNear << " " << throughFar;

    // Round again: the first camera shows what it showed.
    pt::SetKeyDown(VK_SPACE, true);
    CaptureKeyboardState();
    Frame(controller, 7.0f);
    pt::ResetKeyboard();
    ClearKeySnapshot();
    ASSERT_EQ(controller.GetCamera(), near);
    // Compared with a tenth and 5 pixels of leeway, so edges may differ slightly while another
    // view would still be noticed.
    EXPECT_NEAR(BodyPixels(Frame(controller, 7.5f)), throughNear, throughNear / 10 + 5);
}

TEST_F(SpecCamView, TheNoiseCoversTheViewAtTheStartAndFadesOutOverFourTenthsAfterASwitch) {
    ASSERT_NE(AddCamera(60.0f), nullptr);
    ASSERT_NE(AddCamera(230.0f), nullptr);
    CTRLSPECCAM controller(&context_);
    // Without the overlay the controller still runs its pre-frame and update, so this is the same
    // view at the same time and any difference comes from PostFrame.
    const std::vector<std::uint32_t> plainStart = Frame(controller, 0.2f, false);
    const int atStart = MiddleChanged(Frame(controller, 0.2f), plainStart);
    const std::vector<std::uint32_t> plainLater = Frame(controller, 1.2f, false);
    // The middle has Width * Height / 4 pixels, so more than a third of them must have changed.
    EXPECT_GT(atStart, Width * Height / 4 / 3) << "a new controller shows noise while the time is below 1";
    EXPECT_EQ(MiddleChanged(Frame(controller, 1.2f), plainLater), 0) << "and none after";

    pt::SetKeyDown(VK_SPACE, true);
    CaptureKeyboardState();
    const std::vector<std::uint32_t> switched = Frame(controller, 2.0f);
    pt::ResetKeyboard();
    ClearKeySnapshot();
    const std::vector<std::uint32_t> plain = Frame(controller, 2.0f, false);
    EXPECT_GT(MiddleChanged(switched, plain), Width * Height / 4 / 2) << "right after the switch";
    // Each frame draws new noise, so the steps are far enough apart to stand out of it.
    std::vector<double> strength;
    // These times are 0.38, 0.15 and 0.05 s before the noise ends at 2.4. The reference from 2.0
    // serves for all of them because the camera does not swing.
    for (const float t : {2.02f, 2.25f, 2.35f}) strength.push_back(MiddleDifference(Frame(controller, t), plain));
    EXPECT_GT(strength[0], strength[1] * 1.3) << "fading";
    EXPECT_GT(strength[1], strength[2] * 2.0) << "fading";
    EXPECT_GT(strength[2], 1.0) << "still there";
    EXPECT_EQ(MiddleChanged(Frame(controller, 2.45f), plain), 0) << "gone after 0.4 s";
}

TEST_F(SpecCamView, TheNoiseOfASwitchEndsWhenTheClockGoesBackBeforeIt) {
    ASSERT_NE(AddCamera(60.0f), nullptr);
    ASSERT_NE(AddCamera(230.0f), nullptr);
    CTRLSPECCAM controller(&context_);
    pt::SetKeyDown(VK_SPACE, true);
    CaptureKeyboardState();
    const std::vector<std::uint32_t> switched = Frame(controller, 20.0f);
    pt::ResetKeyboard();
    ClearKeySnapshot();
    // Makes sure that a burst began at 20, as the rest of the test would prove nothing without
    // one.
    ASSERT_FLOAT_EQ(controller.GetNoiseStart(), 20.0f);
    EXPECT_GT(MiddleChanged(switched, Frame(controller, 20.0f, false)), Width * Height / 4 / 2);
    // Set back by the server's clock: the view, not a burst that would last until 20.4.
    const std::vector<std::uint32_t> plain = Frame(controller, 3.0f, false);
    EXPECT_EQ(MiddleChanged(Frame(controller, 3.0f), plain), 0);
    // The burst is cancelled and not merely hidden, so it does not return when the clock reaches
    // 20 again. Time 3.0 is also past the first second, where a new controller shows noise of its
    // own.
    EXPECT_EQ(controller.GetNoiseDuration(), 0.0f);
    EXPECT_EQ(MiddleChanged(Frame(controller, 3.2f), Frame(controller, 3.2f, false)), 0);
    // The next switch has its burst again.
    pt::SetKeyDown(VK_SPACE, true);
    CaptureKeyboardState();
    const std::vector<std::uint32_t> again = Frame(controller, 4.0f);
    pt::ResetKeyboard();
    ClearKeySnapshot();
    EXPECT_GT(MiddleChanged(again, Frame(controller, 4.0f, false)), Width * Height / 4 / 2);
}

TEST_F(SpecCamView, TheCornersAreFramedAndTheLightBlinksAtTheBottomRight) {
    ASSERT_NE(AddCamera(60.0f), nullptr);
    CTRLSPECCAM controller(&context_);
    // The frame stands in by a sixteenth of the screen on every side. The light is placed from the
    // same right and bottom edges, so the samples follow the screen size.
    const int right = 15 * Width / 16, bottom = 15 * Height / 16, left = Width / 16, top = Height / 16;
    const struct {
        int x, y;
        const char* where;
    } corners[] = {{left + 1, top + 1, "top left"},
                   {right - 2, bottom - 2, "bottom right"},
                   {left + 1, bottom - 2, "bottom left"},
                   {right - 2, top + 1, "top right"}};
    const std::vector<std::uint32_t> plain = Frame(controller, 5.0f, false);
    // sin(4t) = 1: the light at full strength; sin(4t) = -1: out.
    const float on = 5.0f * std::numbers::pi_v<float> / 8.0f, off = 7.0f * std::numbers::pi_v<float> / 8.0f;
    // Both times are past the first second (about 1.96 and 2.75), so the noise of a new controller
    // does not mix into the samples.
    const std::vector<std::uint32_t> lit = Frame(controller, on);
    const std::vector<std::uint32_t> dark = Frame(controller, off);
    for (const auto& corner : corners) {
        // Brightness is the sum of the three channels, so 60 means about 20 in each on top of the
        // world behind.
        EXPECT_GT(Brightness(At(lit, corner.x, corner.y)), Brightness(At(plain, corner.x, corner.y)) + 60)
            << corner.where;
        // Inside the bracket, away from its bars, the world shows through as it was.
        const int inX = corner.x < Width / 2 ? corner.x + 16 : corner.x - 16;
        const int inY = corner.y < Height / 2 ? corner.y + 16 : corner.y - 16;
        // Skips the bottom right corner: its inner point, 18 pixels in from both edges, lies in
        // the strip where the light is drawn.
        if (InLight(inX, inY)) continue;
        EXPECT_LT(std::abs(Brightness(At(lit, inX, inY)) - Brightness(At(plain, inX, inY))), 60) << corner.where;
    }
    // The middle of the light's 64 pixel strip: halfway between right - 68 and right - 4 is right
    // - 36.
    const int lightX = right - 36, lightY = bottom - 14;
    const testsupport::Rgb litLight = At(lit, lightX, lightY), darkLight = At(dark, lightX, lightY),
                           plainLight = At(plain, lightX, lightY);
    EXPECT_GT(litLight.r, plainLight.r + 60) << "red at full strength";
    // Red has to stand well above green, so a white or grey patch of the same brightness would not
    // pass for the light.
    EXPECT_GT(litLight.r - litLight.g, 60);
    // At sine -1 the light adds nothing, so the pixel must match the frame drawn without any
    // overlay.
    EXPECT_LT(std::abs(darkLight.r - plainLight.r), 8) << "out";
    EXPECT_EQ(MiddleChanged(lit, plain), 0) << "the middle stays clear";
}

TEST_F(SpecCamView, TheControllerEntersAndLeavesTheWorldsTableAndIsNotLeftInItWhenItGoes) {
    // AddToWorld takes no world as an argument. The checks look into this world's table, so the
    // context has to point at the same one.
    ASSERT_EQ(context_.worldManager, world.get());
    auto controller = std::make_unique<CTRLSPECCAM>(&context_);
    EXPECT_TRUE(controller->AddToWorld());
    EXPECT_EQ(world->GetActor(CTRLSPECCAM::ActorId), static_cast<BASEWORLDACTOR*>(controller.get()));
    EXPECT_TRUE(controller->RemoveFromWorld());
    EXPECT_EQ(world->GetActor(CTRLSPECCAM::ActorId), nullptr);
    EXPECT_TRUE(controller->AddToWorld());
    // Destroyed while still listed. The destructor has to take it out, or the table would keep a
    // pointer to freed memory.
    controller.reset();
    EXPECT_EQ(world->GetActor(CTRLSPECCAM::ActorId), nullptr) << "the table keeps no controller that is gone";
}

TEST_F(SpecCamView, AControllerTheScreenPutInTheWorldFirstEntersAsItIsAndLeavesWithItsId) {
    auto controller = std::make_unique<CTRLSPECCAM>(&context_);
    // An id other than ActorId, and entered through the world directly, so AddToWorld meets a
    // controller that is already listed.
    controller->SetId(7);
    ASSERT_TRUE(world->AddActor(controller.get()));
    EXPECT_TRUE(controller->AddToWorld());
    EXPECT_EQ(world->GetActor(7), static_cast<BASEWORLDACTOR*>(controller.get()));
    // The entry found under the id is the controller itself, so it must not be reported as a clash
    // with another actor.
    EXPECT_EQ(ErrorLog().find("is taken"), std::string::npos) << ErrorLog();
    // Removal goes by the id the controller has now, 7, and does not depend on AddToWorld having
    // made the entry.
    EXPECT_TRUE(controller->RemoveFromWorld());
    EXPECT_EQ(world->GetActor(7), nullptr) << "it was listed, so it leaves";
    // Enters again under 7, so the destructor below has to use the current id as well when it
    // clears the table.
    EXPECT_TRUE(controller->AddToWorld());
    controller.reset();
    EXPECT_EQ(world->GetActor(7), nullptr);
}

}  // namespace
