// The held-key query of the input receivers, through the platform's keyboard seam: the
// codes are those of the key table, whose upper half is ALT plus the key below.
#include "gamebase/InputMgr/inputobject.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "gamebase/InputMgr/inputmgr.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"

namespace {

// The input state and the simulated keyboard are shared by the whole process, so both are put back
// to their defaults before and after a test. ClearInput, for one, leaves the state suspended, and
// a later test would see no key down.
class InputObjectKeys : public ::testing::Test {
protected:
    void SetUp() override {
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
    }
    void TearDown() override {
        platform::testing::ResetKeyboard();
        GetInputState() = INPUTSTATE{};
    }
    // Replaces the held set instead of adding to it, so keys from one table row do not carry over
    // into the next.
    static void Hold(std::initializer_list<std::uint8_t> keys) {
        platform::testing::ResetKeyboard();
        for (const std::uint8_t key : keys) platform::testing::SetKeyDown(key, true);
    }
    // EXPECT does not stop the test: an unknown name is reported and its negative code is still
    // passed on to the caller.
    static int Code(const char* name) {
        const int code = INPUTMGR::GetKeyIndex(name);
        EXPECT_GE(code, 0) << name;
        return code;
    }
};

TEST_F(InputObjectKeys, AltCodesAnswerOnlyWithAltAndTheKeyHeld) {
    const struct {
        const char* name;
        std::initializer_list<std::uint8_t> held;
        bool down;
    } cases[] = {
        {"ALT+K", {VK_MENU, 'K'}, true},
        {"ALT+K", {VK_LMENU, 'K'}, true},
        {"ALT+K", {VK_RMENU, 'K'}, true},
        {"ALT+K", {'K'}, false},
        {"ALT+K", {VK_MENU}, false},
        {"ALT+K", {VK_MENU, 'J'}, false},
        {"ALT+K", {}, false},
        {"ALT+CONTROL", {VK_MENU, VK_CONTROL}, true},
        {"ALT+CONTROL", {VK_LMENU, VK_RCONTROL}, true},
        {"ALT+CONTROL", {VK_CONTROL}, false},
        {"ALT+F6", {VK_MENU, VK_F6}, true},
        {"ALT+F6", {VK_F6}, false},
        {"ALT+F6", {VK_MENU, VK_F5}, false},
        // Plain codes are the platform's keys, ALT or not.
        {"K", {'K'}, true},
        {"K", {VK_MENU, 'K'}, true},
        {"K", {VK_MENU}, false},
        {"F6", {VK_F6}, true},
        {"CONTROL", {VK_LCONTROL}, true},
        {"ALT", {VK_MENU}, true},
        {"ALT", {}, false},
    };
    for (const auto& c : cases) {
        Hold(c.held);
        EXPECT_EQ(INPUTOBJECT::IsVirtualKeyDown(Code(c.name)), c.down) << c.name << " with " << c.held.size()
                                                                       << " keys held";
    }
    // The codes the key table gives those names.
    EXPECT_EQ(Code("ALT+K"), KeyCode::AltOffset + 'K');
    EXPECT_EQ(Code("ALT+CONTROL"), KeyCode::AltOffset + VK_CONTROL);
    EXPECT_EQ(Code("ALT+F6"), KeyCode::AltOffset + VK_F6);
}

TEST_F(InputObjectKeys, CodesOutsideTheTableAreNeverDown) {
    Hold({VK_MENU, VK_CONTROL, 'K'});
    // Several codes would alias a held key if they were cut to a byte: -256 + 'K' is -181, whose
    // low byte is 75, the code of 'K'. The last one is the smallest int, written as a subtraction
    // because 0x80000000 would be an unsigned literal.
    for (const int code : {-1, -256, -256 + 'K', KeyCode::Count, KeyCode::Count + 'K', KeyCode::Count + VK_MENU,
                           2 * KeyCode::Count + 'K', 0x7FFFFFFF, -0x7FFFFFFF - 1})
        EXPECT_FALSE(INPUTOBJECT::IsVirtualKeyDown(code)) << code;
    // With the same keys still held a code inside the table answers, so the refusals above come
    // from the range.
    EXPECT_TRUE(INPUTOBJECT::IsVirtualKeyDown(KeyCode::AltOffset + 'K'));
}

TEST_F(InputObjectKeys, SuspendedInputAnswersNoKey) {
    Hold({VK_MENU, 'K'});
    // Shows the keys answering first; they stay held on the keyboard, so the two refusals below
    // come from ClearInput.
    ASSERT_TRUE(INPUTOBJECT::IsVirtualKeyDown(KeyCode::AltOffset + 'K'));
    INPUTOBJECT::ClearInput();
    EXPECT_FALSE(INPUTOBJECT::IsVirtualKeyDown(KeyCode::AltOffset + 'K'));
    EXPECT_FALSE(INPUTOBJECT::IsVirtualKeyDown('K'));
}

}  // namespace
