/*
 * Checks key state queries, the mapping of characters to keys and the mapping of SDL scancodes to
 * virtual keys. Key presses are simulated through platform::testing, and GetAsyncKeyState and
 * GetKeyboardState must both reflect them. That state outlives a single test, so the Keyboard
 * fixture resets it before and after each one. The VkKeyScan and ScancodeTable tests press no keys
 * and need no fixture.
 */
#include "platform/win32/keyboard.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include "platform/testing_keyboard.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::ResetKeyboard(); }
    void TearDown() override { platform::testing::ResetKeyboard(); }
};

TEST_F(Keyboard, AsyncStateHasTheHighBitOnlyWhileHeld) {
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    platform::testing::SetKeyDown('W', true);
    // Only the high bit is tested while the key is held; a released key must answer exactly 0.
    EXPECT_TRUE(GetAsyncKeyState('W') & 0x8000);
    EXPECT_EQ(GetAsyncKeyState('S'), 0);
    platform::testing::SetKeyDown('W', false);
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
}

TEST_F(Keyboard, CodesOutsideTheTableAnswerReleased) {
    // Valid codes run from 0 to 255, so -1 and 256 are the nearest values on either side.
    for (int code : {-1, 256, 0x7FFF, -32768}) EXPECT_EQ(GetAsyncKeyState(code), 0) << code;
}

TEST_F(Keyboard, EitherSideHoldsTheGenericModifier) {
    const struct {
        BYTE side;
        BYTE generic;
    } cases[] = {{VK_LSHIFT, VK_SHIFT}, {VK_RSHIFT, VK_SHIFT}, {VK_LCONTROL, VK_CONTROL},
                 {VK_RCONTROL, VK_CONTROL}, {VK_LMENU, VK_MENU}, {VK_RMENU, VK_MENU}};
    // Only the left or right key is pressed, and the generic code must follow it in both queries.
    // Each key is released before the next row, or it would keep the shared generic code held:
    // VK_LSHIFT would hide a fault in VK_RSHIFT.
    for (const auto& c : cases) {
        platform::testing::SetKeyDown(c.side, true);
        EXPECT_TRUE(GetAsyncKeyState(c.generic) & 0x8000) << int(c.side);
        BYTE state[256] = {};
        ASSERT_TRUE(GetKeyboardState(state));
        EXPECT_EQ(state[c.generic], 0x80) << int(c.side);
        EXPECT_EQ(state[c.side], 0x80) << int(c.side);
        platform::testing::SetKeyDown(c.side, false);
        EXPECT_EQ(GetAsyncKeyState(c.generic), 0) << int(c.side);
    }
}

TEST_F(Keyboard, KeyboardStateMarksHeldKeysAndFailsThroughTheSeam) {
    platform::testing::SetKeyDown(VK_SPACE, true);
    platform::testing::SetKeyDown('A', true);
    BYTE state[256];
    // The 0x55 filling shows that all 256 entries are written, those of released keys included.
    std::fill(std::begin(state), std::end(state), BYTE{0x55});
    ASSERT_TRUE(GetKeyboardState(state));
    for (int key = 0; key < 256; ++key)
        EXPECT_EQ(state[key], (key == VK_SPACE || key == 'A') ? 0x80 : 0) << key;

    EXPECT_FALSE(GetKeyboardState(nullptr));
    platform::testing::FailKeyboardState(true);
    EXPECT_FALSE(GetKeyboardState(state));
    // The reset ends the forced failure as well as releasing the keys, so the next call succeeds.
    platform::testing::ResetKeyboard();
    EXPECT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SPACE], 0);  // reset released everything
}

TEST_F(Keyboard, ReleaseAllKeysDropsEveryHeldKey) {
    // A letter, a sided modifier and a function key; the loop below covers all codes, so the
    // generic VK_MENU must be released too.
    for (BYTE key : {BYTE{'Q'}, BYTE{VK_LMENU}, BYTE{VK_F5}}) platform::testing::SetKeyDown(key, true);
    platform::keyboard::ReleaseAllKeys();
    for (int key = 0; key < 256; ++key) EXPECT_EQ(GetAsyncKeyState(key), 0) << key;
}

// The low byte of the result is the virtual key and 0x100 means that Shift is needed. So 'a' gives
// 0x41, 'A' gives 0x141, and '!' gives 0x100 plus the code of '1'.
TEST(VkKeyScan, CharactersOfAUsLayout) {
    const struct {
        char character;
        SHORT expected;
    } cases[] = {
        {'a', 'A'},           {'z', 'Z'},           {'A', 0x100 | 'A'},        {'0', '0'},
        {'9', '9'},           {'!', 0x100 | '1'},   {')', 0x100 | '0'},        {' ', VK_SPACE},
        {'\r', VK_RETURN},    {'\t', VK_TAB},       {'\b', VK_BACK},           {27, VK_ESCAPE},
        {';', VK_OEM_1},      {':', 0x100 | VK_OEM_1}, {'/', VK_OEM_2},        {'?', 0x100 | VK_OEM_2},
        {'[', VK_OEM_4},      {'}', 0x100 | VK_OEM_6}, {'\'', VK_OEM_7},       {'"', 0x100 | VK_OEM_7},
        {'\\', VK_OEM_5},     {'~', 0x100 | VK_OEM_3}, {'-', VK_OEM_MINUS},    {'+', 0x100 | VK_OEM_PLUS},
    };
    for (const auto& c : cases) EXPECT_EQ(VkKeyScanA(c.character), c.expected) << int(c.character);
}

TEST(VkKeyScan, CharactersNoKeyTypesAnswerMinusOne) {
    // These must give -1 and not 0. Where char is signed, '\xE9' and '\xFF' arrive as negative
    // numbers, so they also guard against a lookup with a negative index.
    for (char c : {'\0', '\x01', '\x7F', '\xE9', '\xFF'}) EXPECT_EQ(VkKeyScanA(c), -1) << int(c);
}

// SDL numbers the digits from 1 to 9 and then 0, while virtual keys start at '0', so 0 is checked
// apart from 1 and 9, on the keypad too. Both Enter keys give VK_RETURN, whereas left and right
// modifiers keep their sided codes.
TEST(ScancodeTable, MapsTheKeysTheClientReads) {
    const struct {
        int scancode;
        BYTE key;
    } cases[] = {
        {SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_W, 'W'},           {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_1, '1'},          {SDL_SCANCODE_9, '9'},           {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_F1, VK_F1},       {SDL_SCANCODE_F12, VK_F12},      {SDL_SCANCODE_KP_0, VK_NUMPAD0},
        {SDL_SCANCODE_KP_1, VK_NUMPAD1}, {SDL_SCANCODE_KP_9, VK_NUMPAD9}, {SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_LALT, VK_LMENU},  {SDL_SCANCODE_RALT, VK_RMENU},   {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
        {SDL_SCANCODE_RCTRL, VK_RCONTROL}, {SDL_SCANCODE_UP, VK_UP},     {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
        {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::keyboard::VirtualKeyFromScancode(c.scancode), c.key) << c.scancode;
}

TEST(ScancodeTable, UnknownScancodesGiveNoKey) {
    // The result 0 stands for no key. The list mixes scancodes without a mapping with -1 and
    // 100000, which lie outside SDL's range. The casts give all elements the one type that the
    // list needs.
    for (int scancode : {int(SDL_SCANCODE_UNKNOWN), int(SDL_SCANCODE_F24), int(SDL_SCANCODE_AUDIOPLAY), -1, 100000})
        EXPECT_EQ(platform::keyboard::VirtualKeyFromScancode(scancode), 0) << scancode;
}

}  // namespace
