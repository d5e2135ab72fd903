/*
 * Keeps one held flag per virtual key and answers Win32 keyboard queries from these flags.
 * VirtualKeyFromScancode turns SDL scancodes into virtual keys, SetVirtualKeyState stores their
 * state, and both query functions read it through IsHeld, so they treat the generic modifiers
 * alike. The flags are atomics, so writers and readers need no lock. VkKeyScanA stands apart: it
 * maps a character through fixed tables and reads no held state. The testing functions write the
 * same flags and can make GetKeyboardState fail.
 */
#include "platform/win32/keyboard.h"

#include <SDL_scancode.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/testing_keyboard.h"

namespace {

// Physical state of each virtual key as the event pump last reported it; the
// generic shift, control and alt keys are derived from their two sides.
std::array<std::atomic<bool>, 256> g_held{};
// While set, GetKeyboardState fails without touching the caller's buffer; GetAsyncKeyState does
// not look at it.
std::atomic<bool> g_stateFails{false};

// The generic slot is checked too because SetVirtualKeyState can set it directly, although the
// scancode mapping yields only left and right modifiers. The index is not checked here: callers
// must keep it within 0 to 255.
bool IsHeld(int virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT: return g_held[VK_SHIFT] || g_held[VK_LSHIFT] || g_held[VK_RSHIFT];
    case VK_CONTROL: return g_held[VK_CONTROL] || g_held[VK_LCONTROL] || g_held[VK_RCONTROL];
    case VK_MENU: return g_held[VK_MENU] || g_held[VK_LMENU] || g_held[VK_RMENU];
    default: return g_held[static_cast<std::size_t>(virtualKey)];
    }
}

// Packs the key into the low byte and the shift state into the high byte: key 'A' with shift 1
// gives 0x0141.
constexpr SHORT KeyScan(BYTE virtualKey, BYTE shiftState) {
    return static_cast<SHORT>((shiftState << 8) | virtualKey);
}

}  // namespace

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // The top bit means down, so the result is negative for a held key.
    return IsHeld(virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

// The buffer must have room for 256 bytes, one per virtual key; a held key has the high bit of its
// byte set.
BOOL GetKeyboardState(PBYTE keyState) {
    if (!keyState || g_stateFails) return FALSE;
    for (int key = 0; key < 256; ++key) keyState[key] = IsHeld(key) ? 0x80 : 0;
    return TRUE;
}

SHORT VkKeyScanA(CHAR character) {
    const unsigned char c = static_cast<unsigned char>(character);
    if (c >= 'a' && c <= 'z') return KeyScan(static_cast<BYTE>(c - 'a' + 'A'), 0);
    if (c >= 'A' && c <= 'Z') return KeyScan(c, 1);
    if (c >= '0' && c <= '9') return KeyScan(c, 0);
    // The index of a symbol is the digit it shares a key with: '%' is at 5, so the result is key
    // '5' with shift, 0x0135.
    static constexpr char shiftedDigits[] = ")!@#$%^&*(";
    // For character 0 strchr would match the terminator at index 10, so 0 is kept out and falls
    // through to -1.
    if (const char* at = c ? std::strchr(shiftedDigits, c) : nullptr)
        return KeyScan(static_cast<BYTE>('0' + (at - shiftedDigits)), 1);
    struct Punctuation {
        char plain, shifted;
        BYTE key;
    };
    static constexpr Punctuation punctuation[] = {
        {';', ':', VK_OEM_1},  {'=', '+', VK_OEM_PLUS},   {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
        {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},  {'`', '~', VK_OEM_3},     {'[', '{', VK_OEM_4},
        {'\\', '|', VK_OEM_5}, {']', '}', VK_OEM_6},      {'\'', '"', VK_OEM_7},
    };
    for (const Punctuation& p : punctuation) {
        if (c == static_cast<unsigned char>(p.plain)) return KeyScan(p.key, 0);
        if (c == static_cast<unsigned char>(p.shifted)) return KeyScan(p.key, 1);
    }
    switch (c) {
    case ' ': return KeyScan(VK_SPACE, 0);
    case '\r': return KeyScan(VK_RETURN, 0);
    case '\t': return KeyScan(VK_TAB, 0);
    case '\b': return KeyScan(VK_BACK, 0);
    case 27: return KeyScan(VK_ESCAPE, 0);
    default: return -1;
    }
}

namespace platform::keyboard {

// Scancodes name key positions, so letters and punctuation come out as on a US keyboard whatever
// layout is active. The result 0 means the scancode has no mapping, as for F13.
BYTE VirtualKeyFromScancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<BYTE>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<BYTE>('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<BYTE>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return static_cast<BYTE>(VK_NUMPAD1 + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
    // SDL numbers 0 after 9 on both the number row and the keypad, so the ranges from 1 to 9 above
    // cannot cover it.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_SELECT: return VK_SELECT;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    // Shares VK_RETURN, and so one held flag, with the main Return key.
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

// A BYTE cannot exceed 255, so the index always fits the 256 flags.
void SetVirtualKeyState(BYTE virtualKey, bool down) { g_held[virtualKey] = down; }

void ReleaseAllKeys() {
    for (std::atomic<bool>& key : g_held) key = false;
}

}  // namespace platform::keyboard

namespace platform::testing {

void SetKeyDown(std::uint8_t virtualKey, bool down) { platform::keyboard::SetVirtualKeyState(virtualKey, down); }

// Clears the forced failure as well as the keys, so neither carries over into the next test.
void ResetKeyboard() {
    platform::keyboard::ReleaseAllKeys();
    g_stateFails = false;
}

void FailKeyboardState(bool fail) { g_stateFails = fail; }

}  // namespace platform::testing
