/*
 * Checks the mouse half of DirectInput 8 and the cursor calls against a simulated mouse that the
 * tests steer through the pt functions. A device test gets the interface, gets the device from it,
 * sets a data format and acquires before it can read state. The pt functions press buttons, plant
 * failures and report counts, and this simulated state lies outside the fixture, so it is reset
 * around each device test. The cursor tests use no fixture and put their own settings back.
 */
#include "platform/dinput/dinput.h"

#include <gtest/gtest.h>

#include "platform/testing_mouse.h"
#include "platform/win32/cursor.h"

namespace pt = platform::testing;

namespace {

// An arbitrary non-null handle. No window stands behind it, so it suits only calls that check for
// null.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000)); }

class MouseDevice : public ::testing::Test {
protected:
    void SetUp() override { pt::ResetMouseDevice(); }
    // Runs even after an ASSERT ends the test body early, hence the null checks for objects that
    // were never created. The device is released before the interface that made it, and the counts
    // then show whether a test left a reference behind.
    void TearDown() override {
        if (mouse != nullptr) mouse->Release();
        if (input != nullptr) input->Release();
        pt::ResetMouseDevice();
        EXPECT_EQ(pt::MouseCounts().liveDevices, 0);
        EXPECT_EQ(pt::MouseCounts().liveInterfaces, 0);
    }
    void Create() {
        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
        input = static_cast<LPDIRECTINPUT8A>(out);
        ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    }
    // The format has to come before Acquire, which answers DIERR_INVALIDPARAM without one.
    void CreateAcquired(const DIDATAFORMAT& format) {
        Create();
        ASSERT_EQ(mouse->SetDataFormat(&format), DI_OK);
        ASSERT_EQ(mouse->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }
    LPDIRECTINPUT8A input = nullptr;
    LPDIRECTINPUTDEVICE8A mouse = nullptr;
};

TEST_F(MouseDevice, CreateRefusesBadArguments) {
    // Starts non-null so that the later null check proves the failed call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, nullptr, nullptr), DIERR_INVALIDPARAM);
    // The arguments below are the good ones, so E_FAIL can only come from the planted fault.
    pt::SetMouseDeviceFaults({.create = E_FAIL});
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), E_FAIL);
    EXPECT_EQ(pt::MouseCounts().liveInterfaces, 0);
}

TEST_F(MouseDevice, OnlyTheSystemMouseExists) {
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
    input = static_cast<LPDIRECTINPUT8A>(out);
    // Non-null at first, to show that a refused device clears the caller's pointer.
    LPDIRECTINPUTDEVICE8A other = reinterpret_cast<LPDIRECTINPUTDEVICE8A>(1);
    EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &other, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    EXPECT_EQ(pt::MouseCounts().liveDevices, 1);
}

TEST_F(MouseDevice, ReleaseFreesOnlyAtTheLastReference) {
    Create();
    // The count goes from 1 to 2, so the first Release answers 1 and keeps the device alive, and
    // the second answers 0 and frees it.
    mouse->AddRef();
    EXPECT_EQ(mouse->Release(), 1u);
    EXPECT_EQ(pt::MouseCounts().liveDevices, 1);
    EXPECT_EQ(mouse->Release(), 0u);
    // Keeps TearDown from releasing the freed device again.
    mouse = nullptr;
    EXPECT_EQ(pt::MouseCounts().liveDevices, 0);
}

TEST_F(MouseDevice, AcquireNeedsAFormatAndFormatCantChangeWhileAcquired) {
    Create();
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // DI_NOEFFECT is a success code, so a repeated Acquire or Unacquire still passes a SUCCEEDED
    // check.
    EXPECT_EQ(mouse->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_EQ(mouse->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
}

TEST_F(MouseDevice, CooperativeLevels) {
    Create();
    // Foreground needs a window while background accepts null. Naming both exclusive modes,
    // leaving out foreground and background, or adding the 0x10 bit is refused.
    const struct {
        HWND window;
        DWORD flags;
        HRESULT result;
    } cases[] = {
        {FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_OK},
        {nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {FakeWindow(), DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {FakeWindow(), DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
        {FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | 0x10u, DIERR_INVALIDPARAM},
    };
    // The flags are printed to identify the row. The first and third rows both print 6, but they
    // differ in the expected result.
    for (const auto& c : cases) EXPECT_EQ(mouse->SetCooperativeLevel(c.window, c.flags), c.result) << c.flags;
}

TEST_F(MouseDevice, StateHasTheSizeOfItsFormat) {
    CreateAcquired(c_dfDIMouse);
    pt::SetMouseButton(1, true);
    pt::SetMouseButton(5, true);  // beyond what a four-button state holds
    // The larger struct serves as the buffer for the smaller read, so bytes past the 16 of
    // DIMOUSESTATE can be inspected.
    DIMOUSESTATE2 state{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof(DIMOUSESTATE2), &state), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(DIMOUSESTATE), nullptr), DIERR_INVALIDPARAM);
    // Index 4 is byte 16, the first one beyond the small state. 0x55 is neither 0 nor 0x80, so any
    // button value written there would show.
    state.rgbButtons[4] = 0x55;
    ASSERT_EQ(mouse->GetDeviceState(sizeof(DIMOUSESTATE), &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.rgbButtons[4], 0x55) << "a 16-byte read writes past its state";
}

TEST_F(MouseDevice, EightButtonStateReportsButtonsAsPressedWhateverTheSwapSetting) {
    CreateAcquired(c_dfDIMouse2);
    pt::SetSystemButtonSwap(true);
    pt::SetMouseButton(0, true);
    pt::SetMouseButton(7, true);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    // Button 0 stays at index 0 although the swap is on; a swapped report would have 0x80 at index
    // 1 instead.
    const BYTE expected[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x80};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(state.rgbButtons[i], expected[i]) << i;
    pt::SetSystemButtonSwap(false);
}

TEST_F(MouseDevice, ReadErrors) {
    Create();
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    DIMOUSESTATE2 state{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    // One lost read also ends the acquisition, so the next read fails with a different error until
    // Acquire is called again.
    pt::LoseMouseInput(1);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_FALSE(pt::MouseCounts().acquired) << "lost input drops the acquisition";
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);

    // Unlike lost input, this failure leaves the device acquired: after two failed reads the third
    // succeeds without a new Acquire.
    pt::FailMouseRead(DIERR_OTHERAPPHASPRIO, 2);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
}

TEST_F(MouseDevice, FormatFaults) {
    Create();
    pt::SetMouseDeviceFaults({.fourButtonsOnly = true});
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    pt::SetMouseDeviceFaults({.noDataFormat = true});
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    // Equal contents at another address. The faults are cleared before it is tried, so the refusal
    // comes from the copy itself: callers must pass the library's own format objects.
    const DIDATAFORMAT lookalike = c_dfDIMouse2;
    pt::SetMouseDeviceFaults({});
    EXPECT_EQ(mouse->SetDataFormat(&lookalike), DIERR_INVALIDPARAM);
}

TEST_F(MouseDevice, AcquireFailsAsOftenAsAsked) {
    Create();
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    pt::FailAcquire(2);
    EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // Failed attempts count too: two refusals and one success make 3.
    EXPECT_EQ(pt::MouseCounts().acquireCalls, 3);
}

TEST(Cursor, FakeCursorKeepsWhatWasSetAndMoved) {
    pt::UseFakeCursor(true);
    POINT p{-1, -1};
    EXPECT_EQ(GetCursorPos(nullptr), FALSE);
    // The negative y shows that the position is kept as given, not clamped to zero.
    ASSERT_EQ(SetCursorPos(40, -3), TRUE);
    ASSERT_EQ(GetCursorPos(&p), TRUE);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, -3);
    pt::MoveFakeCursor(7, 9);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    // Moving the fake cursor to (7, 9) changes the position but is not counted as a SetCursorPos
    // call.
    EXPECT_EQ(pt::SetCursorPosCalls(), 1);
    pt::UseFakeCursor(false);
}

// The answer is the setting before the call, not success or failure, so FALSE is no error. From
// on, the calls off, on, off, off answer TRUE, FALSE, TRUE, FALSE and leave the swap off.
TEST(Cursor, SwapMouseButtonAnswersThePreviousSetting) {
    pt::SetSystemButtonSwap(true);
    EXPECT_EQ(SwapMouseButton(FALSE), TRUE);
    EXPECT_FALSE(pt::SystemButtonSwap());
    EXPECT_EQ(SwapMouseButton(TRUE), FALSE);
    EXPECT_EQ(SwapMouseButton(FALSE), TRUE);
    EXPECT_EQ(SwapMouseButton(FALSE), FALSE);
}

}  // namespace
