/*
 * Answers receivers' questions from the one input state of the process. Queries for actions, typed
 * keys and the mouse consume what they report, so the first receiver to ask in a frame gets the
 * input. Query flags in the same state refuse what was already taken or is suspended, and a
 * refused mouse query leaves the caller's value untouched. The live-key helpers ask the platform
 * instead of the tables, so clearing the tables does not silence them; a flag does.
 */
#include "gamebase/InputMgr/inputobject.h"

#include <algorithm>
#include <iterator>

#include "host/vfile.h"
#include "platform/win32/keyboard.h"

namespace {

std::uint32_t* ActionState(int action) {
    if (action < 0 || action >= INPUTSTATE::ActionCount) return nullptr;
    return &GetInputState().actions[static_cast<std::size_t>(action)];
}

bool ActionsSuspended() { return GetInputState().queryFlags & InputBits::ActionsSuspended; }
bool KeysSuspended() { return GetInputState().queryFlags & InputBits::KeysSuspended; }

}  // namespace

INPUTSTATE& GetInputState() {
    static INPUTSTATE state;
    return state;
}

bool INPUTOBJECT::IsKeyDown(int action) {
    std::uint32_t* state = ActionState(action);
    if (!state || ActionsSuspended()) return false;
    const bool pending = *state & InputBits::Pending;
    *state &= ~InputBits::Pending;
    return pending;
}

// Relies on Pending being set anew each frame while the action is held: the first frame sets
// Reported and answers true, the second turns Reported into Held, later ones see Held and answer
// false. Ask once per frame and not together with IsKeyDown, because a query that finds Pending
// already taken counts as a release.
bool INPUTOBJECT::IsKeyPressed(int action) {
    std::uint32_t* state = ActionState(action);
    // A suspended query returns before the bits are touched, so a press already reported is not
    // reported again after the suspension.
    if (!state || ActionsSuspended()) return false;
    if (!(*state & InputBits::Pending)) {
        *state &= ~(InputBits::Reported | InputBits::Held);
        return false;
    }
    *state &= ~InputBits::Pending;
    if (*state & InputBits::Held) return false;
    if (*state & InputBits::Reported) {
        *state = (*state & ~InputBits::Reported) | InputBits::Held;
        return false;
    }
    *state |= InputBits::Reported;
    return true;
}

void INPUTOBJECT::SetKeyDown(int action) {
    if (std::uint32_t* state = ActionState(action)) *state |= InputBits::Pending;
}

bool INPUTOBJECT::GetMouseButton(int button, float& value) {
    if (button != 0 && button != 1) return false;
    INPUTSTATE& input = GetInputState();
    const std::uint32_t taken = button == 0 ? InputBits::MouseButton0Taken : InputBits::MouseButton1Taken;
    if (input.queryFlags & taken) return false;
    value = input.events[static_cast<std::size_t>(KeyCode::MouseButton1 + button)] ? 1.0f : 0.0f;
    input.queryFlags |= taken;
    return true;
}

bool INPUTOBJECT::GetMouseAxis(int axis, float& value) {
    if (axis != 0 && axis != 1) return false;
    INPUTSTATE& input = GetInputState();
    const std::uint32_t taken = axis == 0 ? InputBits::MouseXTaken : InputBits::MouseYTaken;
    if (input.queryFlags & taken) return false;
    value = axis == 0 ? input.mouseX : input.mouseY;
    input.queryFlags |= taken;
    return true;
}

bool INPUTOBJECT::IsVirtualKeyDown(int code) {
    if (KeysSuspended() || code < 0 || code >= KeyCode::Count) return false;
    // The upper half of the key table is ALT plus the key below: the platform knows
    // only the keys themselves.
    if (code >= KeyCode::AltOffset) return IsAsyncKeyDown(KeyCode::Alt) && IsAsyncKeyDown(code - KeyCode::AltOffset);
    return IsAsyncKeyDown(code);
}

bool INPUTOBJECT::IsCharKeyDown(char character) {
    if (KeysSuspended()) return false;
    // The whole scan result goes on, so a shifted character asks for a code above 255.
    return GetAsyncKeyState(VkKeyScanA(character)) & 0x8000;
}

BYTE INPUTOBJECT::ConsumeKeyTyped(int code) {
    if (KeysSuspended() || code < 0) return 0;
    BYTE& entry = GetInputState().events[static_cast<std::size_t>(code % 511)];
    const BYTE typed = entry;
    entry = 0;
    return typed;
}

BYTE INPUTOBJECT::ConsumeCharTyped(char character) {
    const int code = static_cast<unsigned char>(character);
    if (code >= 128) return 0;
    return ConsumeKeyTyped(code);
}

bool INPUTOBJECT::FlushKeys(bool keepShoot, bool keepMovement) {
    // Forward, Back, StrafeLeft, StrafeRight and Jump of InputAction; Run and Crouch are flushed
    // with the rest.
    static constexpr int movement[] = {1, 2, 5, 6, 18};
    static constexpr int shoot = 33;
    INPUTSTATE& input = GetInputState();
    std::array<std::uint32_t, INPUTSTATE::ActionCount> saved = input.actions;
    // Reported and Held stay, so the flush drops this frame's input without forgetting which
    // presses were already reported.
    for (std::uint32_t& state : input.actions) state &= ~InputBits::Pending;
    if (keepMovement)
        for (int action : movement) input.actions[action] = saved[action];
    if (keepShoot) {
        input.actions[shoot] = saved[shoot];
    } else {
        input.queryFlags |= InputBits::MouseXTaken | InputBits::MouseYTaken;
        // This flag blocks the queries of all actions, so it may be set only when neither group is
        // kept; otherwise the bits restored above could not be read.
        if (!keepMovement) input.queryFlags |= InputBits::ActionsSuspended;
    }
    return true;
}

// Action states are not touched here. The flag is needed besides the two clearings because
// IsVirtualKeyDown and IsCharKeyDown read the live keyboard.
bool INPUTOBJECT::ClearInput() {
    ResetKeyTables();
    ClearKeySnapshot();
    GetInputState().queryFlags |= InputBits::KeysSuspended;
    return true;
}

void ResetKeyTables() { GetInputState().events.fill(0); }

void ClearKeySnapshot() { GetInputState().snapshot.fill(0); }

BYTE GetKeySnapshot(int code) {
    if (code < 0 || code >= KeyCode::Count) return 0;
    return GetInputState().snapshot[static_cast<std::size_t>(code)];
}

bool IsAsyncKeyDown(int virtualKey) { return GetAsyncKeyState(virtualKey) & 0x8000; }

void CaptureKeyboardState() {
    BYTE keys[256] = {};
    if (!GetKeyboardState(keys)) std::fill(std::begin(keys), std::end(keys), BYTE{0});
    INPUTSTATE& input = GetInputState();
    // A key-down event of ALT counts as well, so a short tap that is already over at this poll
    // still moves the keys to the upper half.
    const bool altTyped = input.events[KeyCode::Alt];
    for (int code = 0; code < 256; ++code) {
        if (!(keys[code] & 0x80)) continue;
        // Must come before alt is read below: with ALT and F (70) held, entries 18, 274 and 326
        // are set.
        if (code == KeyCode::Alt) input.snapshot[KeyCode::Alt] = 1;
        const bool alt = input.snapshot[KeyCode::Alt] || altTyped;
        input.snapshot[static_cast<std::size_t>(alt ? KeyCode::AltOffset + code : code)] = 1;
    }
}

bool FileExists(std::unique_ptr<char[]>& fileName) {
    bool exists = false;
    if (fileName) {
        kvVFile* handle = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, fileName.get(), nullptr, VFileOpen::ReadOnly);
        // A handle alone does not prove that the file is there; it must also carry an open file.
        exists = handle && handle->file;
        kvVFile_Close(handle);
    }
    fileName.reset();
    return exists;
}
