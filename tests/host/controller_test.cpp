/*
 * Drives a DINPUTMOUSE against a fake mouse device, a fake cursor and a fake window, and checks
 * what it then reports through GetAxis and GetButton. Movement is the cursor's distance from a
 * fixed centre, while buttons come from the device on Update or from a fed window message. The
 * device, cursor and window are process-wide state, so the fixture sets them up before each test
 * and puts them back afterwards. A test changes that state first, calls the controller next and
 * reads the stored values last.
 */
#include "host/controller.h"

#include <gtest/gtest.h>

#include <string>

#include "host/exception.h"
#include "platform/dinput/dinput.h"
#include "platform/testing.h"
#include "platform/testing_mouse.h"
#include "platform/win32/cursor.h"
#include "tests/support/logfolder.h"

namespace pt = platform::testing;

namespace {

HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)); }

// A 640 x 480 display in a window whose outer rectangle starts at 100,50 and is smaller.
class SmallWindow final : public MOUSEWINDOW {
public:
    BOOL GetWindowRect(HWND, RECT* rect) override {
        *rect = RECT{100, 50, 100 + 320, 50 + 200};
        return TRUE;
    }
    void GetDisplaySize(INT* width, INT* height) override {
        *width = 641;  // halved with integer division
        *height = 480;
    }
};
// The expected centre is the window's corner plus half the display size: 641 / 2 = 320 and 480 / 2
// = 240 give 420,290. Half of the 320 x 200 window rectangle would give 260,150, so a mix-up of
// the two sizes shows.
constexpr LONG kCentreX = 100 + 320;
constexpr LONG kCentreY = 50 + 240;

// Thrown by the exit handler, so that control comes back from ShutdownAll to the test.
struct ExitCalled {};

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        pt::ResetMouseDevice();
        pt::UseFakeCursor(true);
        SetMouseWindow(&window);
    }
    void TearDown() override {
        // Detached while the fixture still exists: the window is a member, and a pointer to it
        // must not outlast it.
        SetMouseWindow(nullptr);
        pt::UseFakeCursor(false);
        pt::ResetMouseDevice();
        // A controller local to a test body is destroyed before TearDown runs, so whatever is
        // still counted here was leaked.
        EXPECT_EQ(pt::MouseCounts().liveDevices, 0);
        EXPECT_EQ(pt::MouseCounts().liveInterfaces, 0);
    }
    static float Axis(CONTROLLER& c, int index) {
        // No test expects this value, so a getter that answers true without writing fails the
        // caller's comparison.
        float v = -999.0f;
        EXPECT_TRUE(c.GetAxis(index, &v));
        return v;
    }
    static float Button(CONTROLLER& c, int index) {
        float v = -999.0f;
        EXPECT_TRUE(c.GetButton(index, &v));
        return v;
    }
    static POINT Cursor() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
    testfiles::LogFolder logs;
    SmallWindow window;
};

TEST_F(Mouse, ConstructionAcquiresAndCentresOnTheDisplaySizeNotTheWindowSize) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    // No Update has run yet: the constructor alone acquires the device and moves the cursor.
    EXPECT_TRUE(pt::MouseCounts().acquired);
    EXPECT_EQ(Cursor().x, kCentreX);
    EXPECT_EQ(Cursor().y, kCentreY);
}

TEST_F(Mouse, MovementIsTheDistanceFromTheCentreSinceTheLastRecentring) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    ASSERT_TRUE(mouse.Update());
    EXPECT_EQ(Axis(mouse, 0), 0.0f);
    EXPECT_EQ(Axis(mouse, 1), 0.0f);

    // The fake cursor is placed absolutely, at 435,283, and the axes report it relative to
    // 420,290, hence 15 and -7. The third axis stays at 0.
    pt::MoveFakeCursor(kCentreX + 15, kCentreY - 7);
    ASSERT_TRUE(mouse.Update());
    EXPECT_EQ(Axis(mouse, 0), 15.0f);
    EXPECT_EQ(Axis(mouse, 1), -7.0f);
    EXPECT_EQ(Axis(mouse, 2), 0.0f);

    // Recenter puts the cursor back at 420,290, so the next Update measures a distance of zero.
    ASSERT_TRUE(mouse.Recenter());
    EXPECT_EQ(Cursor().x, kCentreX);
    ASSERT_TRUE(mouse.Update());
    EXPECT_EQ(Axis(mouse, 0), 0.0f);
    EXPECT_EQ(Axis(mouse, 1), 0.0f);

    float untouched = 3.0f;
    // Axes run from 0 to 2; the first index past them is refused and the caller's value is left
    // alone.
    EXPECT_FALSE(mouse.GetAxis(3, &untouched));
    EXPECT_EQ(untouched, 3.0f);
}

TEST_F(Mouse, ButtonsReadAs128WhileDown) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::SetMouseButton(0, true);
    pt::SetMouseButton(6, true);
    ASSERT_TRUE(mouse.Update());
    const float expected[8] = {128, 0, 0, 0, 0, 0, 128, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Button(mouse, i), expected[i]) << i;
    float untouched = 5.0f;
    // Index 8 is past the last button, yet the answer is true, unlike GetAxis. A true answer
    // therefore doesn't prove that a value was written.
    EXPECT_TRUE(mouse.GetButton(8, &untouched));
    EXPECT_EQ(untouched, 5.0f);
}

TEST_F(Mouse, SwappedSystemButtonsDoNotReorderTheDeviceButtons) {
    // The reader swaps them itself after asking the system; the device gives the hardware's.
    pt::SetSystemButtonSwap(true);
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::SetMouseButton(0, true);
    ASSERT_TRUE(mouse.Update());
    EXPECT_EQ(Button(mouse, 0), 128.0f);
    EXPECT_EQ(Button(mouse, 1), 0.0f);
    // SwapMouseButton returns the former setting but also changes it, so reading it takes two
    // calls: the first clears the swap and the second puts it back.
    const BOOL swapped = SwapMouseButton(FALSE);
    SwapMouseButton(swapped);
    EXPECT_EQ(swapped, TRUE);
    pt::SetSystemButtonSwap(false);
}

TEST_F(Mouse, FourButtonDeviceReadsTheLastFourAsUp) {
    pt::SetMouseDeviceFaults({.fourButtonsOnly = true});
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    for (int i = 0; i < 8; ++i) pt::SetMouseButton(i, true);
    ASSERT_TRUE(mouse.Update());
    // All eight buttons are held down, but only 0 to 3 read 128; 4 to 7 read 0.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Button(mouse, i), i < 4 ? 128.0f : 0.0f) << i;
}

TEST_F(Mouse, ConstructionFailuresThrowAndReleaseEverything) {
    // Each row makes one step of the construction fail, and the exception's text tells which step
    // it was.
    const struct {
        pt::MouseDeviceFaults faults;
        const char* text;
    } cases[] = {
        {{.create = E_FAIL}, "DINPUTMOUSE : DInput Creation Failed"},
        {{.createDevice = E_FAIL}, "DINPUTMOUSE : Mouse dev Creation Failed"},
        {{.noDataFormat = true}, "DINPUTMOUSE : SetDataFormat Failed"},
        {{.cooperativeLevel = E_FAIL}, "DINPUTMOUSE : SetCooperativeLevel failed"},
    };
    for (const auto& c : cases) {
        pt::SetMouseDeviceFaults(c.faults);
        try {
            DINPUTMOUSE mouse(nullptr, FakeWindow());
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const EXCEPTION& e) {
            EXPECT_STREQ(e.GetText(), c.text);
        }
        // C++ runs no destructor for an object whose constructor threw, so the constructor itself
        // must have released what it had created by then.
        EXPECT_EQ(pt::MouseCounts().liveDevices, 0) << c.text;
        EXPECT_EQ(pt::MouseCounts().liveInterfaces, 0) << c.text;
    }
    pt::SetMouseDeviceFaults({});
    // A half-built controller left the fatal-exit list: shutting down deletes nothing twice.
    pt::SetExitHandler([](unsigned) { throw ExitCalled{}; });
    EXPECT_THROW(ShutdownAll(), ExitCalled);
    pt::SetExitHandler(nullptr);
}

TEST_F(Mouse, FatalExitDeletesTheController) {
    new DINPUTMOUSE(nullptr, FakeWindow());  // owned by the fatal-exit list from here
    EXPECT_EQ(pt::MouseCounts().liveDevices, 1);
    pt::SetExitHandler([](unsigned) { throw ExitCalled{}; });
    EXPECT_THROW(ShutdownAll(), ExitCalled);
    // The handler is process-wide and would otherwise throw in later tests too.
    pt::SetExitHandler(nullptr);
    EXPECT_EQ(pt::MouseCounts().liveDevices, 0);
}

TEST_F(Mouse, ActivationAndDeactivation) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::SetMouseButton(2, true);
    ASSERT_TRUE(mouse.Update());
    ASSERT_TRUE(mouse.Deactivate());
    EXPECT_FALSE(pt::MouseCounts().acquired);
    EXPECT_FALSE(mouse.Update()) << "an unacquired device can't be read";
    EXPECT_EQ(Button(mouse, 2), 128.0f) << "a failed read keeps the last buttons";

    // Only the next acquire fails, so the first Activate answers false and the second succeeds.
    // The button is already cleared after the failed one.
    pt::FailAcquire(1);
    EXPECT_FALSE(mouse.Activate());
    EXPECT_EQ(Button(mouse, 2), 0.0f) << "activation clears the buttons";
    EXPECT_TRUE(mouse.Activate());
    EXPECT_TRUE(pt::MouseCounts().acquired);
    EXPECT_TRUE(mouse.Update());
}

TEST_F(Mouse, LostInputIsReacquiredUpToFiveReadsPerUpdate) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::SetMouseButton(0, true);
    // Restarts the call counters, so that the counts below cover just the Update under test. The
    // button is pressed again afterwards.
    pt::ResetMouseDevice();
    pt::SetMouseButton(0, true);

    // Four reads lose the input and the fifth succeeds, which is the last read one Update may
    // make.
    pt::LoseMouseInput(4);
    EXPECT_TRUE(mouse.Update());
    EXPECT_EQ(pt::MouseCounts().readCalls, 5);
    EXPECT_EQ(Button(mouse, 0), 128.0f);

    pt::ResetMouseDevice();
    pt::SetMouseButton(0, true);
    pt::LoseMouseInput(100);
    EXPECT_FALSE(mouse.Update());
    EXPECT_EQ(pt::MouseCounts().readCalls, 5);
    // Reacquiring happens between reads: five failed reads have four gaps, so there is no acquire
    // after the last one.
    EXPECT_EQ(pt::MouseCounts().acquireCalls, 4);
    pt::LoseMouseInput(0);
}

TEST_F(Mouse, OtherReadFailuresKeepButtonsAndMovement) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::SetMouseButton(1, true);
    pt::MoveFakeCursor(kCentreX + 4, kCentreY + 2);
    // This Update stores button 1 and the movement 4,2. The release and the move to 40,20 come
    // later and must not show, since the next read fails.
    ASSERT_TRUE(mouse.Update());
    pt::SetMouseButton(1, false);
    pt::MoveFakeCursor(kCentreX + 40, kCentreY + 20);
    const int readsBefore = pt::MouseCounts().readCalls;
    pt::FailMouseRead(DIERR_OTHERAPPHASPRIO, 1);
    EXPECT_FALSE(mouse.Update());
    EXPECT_EQ(pt::MouseCounts().readCalls, readsBefore + 1) << "no retry for other failures";
    EXPECT_EQ(Button(mouse, 1), 128.0f);
    EXPECT_EQ(Axis(mouse, 0), 4.0f);
    EXPECT_EQ(Axis(mouse, 1), 2.0f);
}

TEST_F(Mouse, WindowMessageSetsTheFirstTwoButtonsAndMeasures) {
    DINPUTMOUSE mouse(nullptr, FakeWindow());
    pt::MoveFakeCursor(kCentreX - 3, kCentreY + 8);
    // The first argument is 0x13: bits 0 and 1 set the first two buttons, and 0x10 leaves button 4
    // up. Buttons read 1 here, not the 128 of a device read. The second argument packs the
    // position 96,80, which has no effect: the movement still comes from the cursor.
    ASSERT_TRUE(mouse.FeedWindowMessage(0x3 | 0x10, 0x00500060));
    EXPECT_EQ(Button(mouse, 0), 1.0f);
    EXPECT_EQ(Button(mouse, 1), 1.0f);
    EXPECT_EQ(Button(mouse, 4), 0.0f);
    EXPECT_EQ(Axis(mouse, 0), -3.0f);
    EXPECT_EQ(Axis(mouse, 1), 8.0f);
    // Each message replaces both buttons: 0x2 releases the first and keeps the second down.
    ASSERT_TRUE(mouse.FeedWindowMessage(0x2, 0));
    EXPECT_EQ(Button(mouse, 0), 0.0f);
    EXPECT_EQ(Button(mouse, 1), 1.0f);
}

}  // namespace
