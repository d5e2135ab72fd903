// Receivers of input and the process-wide input state they read: action states,
// the key-event table, the held-key snapshot, the frame's mouse movement and the
// query flags that suspend the helpers until the next poll.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

// Result bits of INPUTOBJECT::OnInput.
namespace InputResult {
constexpr BYTE Handled = 0x01;    // no later object is called this frame
constexpr BYTE KeepInput = 0x80;  // the frame's input stays for the next frame
}  // namespace InputResult

// Key codes 0-511: virtual keys, mouse buttons and wheel, and the same plus 256 with ALT.
namespace KeyCode {
constexpr int Count = 512;
constexpr int Alt = 18;
constexpr int AltOffset = 256;
constexpr int MouseButton1 = 240;  // to 247 for button 8
constexpr int WheelUp = 248;
constexpr int WheelDown = 249;
}  // namespace KeyCode

// Bits of an action state and of the query flags.
namespace InputBits {
constexpr std::uint32_t Pending = 1u << 0;
constexpr std::uint32_t Reported = 1u << 12;
constexpr std::uint32_t Held = 1u << 13;

constexpr std::uint32_t MouseXTaken = 1u << 0;
constexpr std::uint32_t MouseYTaken = 1u << 1;
constexpr std::uint32_t MouseButton0Taken = 1u << 8;
constexpr std::uint32_t MouseButton1Taken = 1u << 9;
constexpr std::uint32_t ActionsSuspended = 1u << 16;
constexpr std::uint32_t KeysSuspended = 1u << 17;
}  // namespace InputBits

struct INPUTSTATE {
    static constexpr int ActionCount = 255;
    std::array<std::uint32_t, ActionCount> actions{};
    std::array<BYTE, KeyCode::Count> events{};    // key-down, button or wheel seen since the last clearing
    std::array<BYTE, KeyCode::Count> snapshot{};  // found held by CaptureKeyboardState
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    std::uint32_t queryFlags = 0;
};
// The one input state of the process.
INPUTSTATE& GetInputState();

class INPUTOBJECT {
public:
    virtual ~INPUTOBJECT() = default;
    // Called once per frame by the input manager; answers InputResult bits.
    virtual BYTE OnInput() = 0;

    // Takes the action's pending bit: true for the first query of a frame only.
    static bool IsKeyDown(int action);
    // True once per press: again only after a frame in which the action was not pending.
    static bool IsKeyPressed(int action);
    static void SetKeyDown(int action);
    // Button 0 or 1, once per frame: 1.0 when its event is set, else 0.0.
    static bool GetMouseButton(int button, float& value);
    // Axis 0 (x) or 1 (y), once per frame.
    static bool GetMouseAxis(int axis, float& value);
    // Held now; a code of 256 + k asks for ALT and k both held. False outside 0-511.
    static bool IsVirtualKeyDown(int code);
    static bool IsCharKeyDown(char character);
    // The event entry of code modulo 511, cleared on reading; 0 for a negative code.
    static BYTE ConsumeKeyTyped(int code);
    // The same with the character's code; 0 for a character of 128 or more.
    static BYTE ConsumeCharTyped(char character);
    // Clears every pending bit except the kept ones and suspends what is not kept.
    static bool FlushKeys(bool keepShoot, bool keepMovement);
    static bool ClearInput();

    INPUTOBJECT* next = nullptr;  // the input manager's chain; null when not chained
};

void ResetKeyTables();
void ClearKeySnapshot();
BYTE GetKeySnapshot(int code);  // 0 outside 0-511
bool IsAsyncKeyDown(int virtualKey);
// Adds the held keys to the snapshot; with ALT held (or typed this frame) they go to 256 + code.
void CaptureKeyboardState();

// Whether the file opens for reading; the name is freed either way.
bool FileExists(std::unique_ptr<char[]>& fileName);
