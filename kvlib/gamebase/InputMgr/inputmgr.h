// The input manager: key-down events and wheel steps in, once per frame a poll of
// held keys, mouse and wheel into action states and a dispatch to the chain of
// input objects; the key bindings, read from "ini\keys.ini" (or "ini\keys.def")
// and written back there when the manager is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "gamebase/InputMgr/inputobject.h"

class CONSOLE;
class PARSER;

// The mouse as the manager reads it each poll; the host's mouse controller stands behind it.
class INPUTMOUSE {
public:
    virtual ~INPUTMOUSE() = default;
    virtual bool Recenter() = 0;
    virtual bool Update() = 0;
    virtual bool GetAxis(int axis, float& value) = 0;      // 0 x, 1 y
    virtual bool GetButton(int button, float& value) = 0;  // 0-7; 0.0 when up
};

// What the manager takes from the host; not owned, and it outlives the manager.
struct INPUTOWNER {
    CONSOLE* console = nullptr;  // "UpdateMouseWheel" lines; none printed when null
    INPUTMOUSE* mouse = nullptr;  // no mouse polling when null
    // The player-language text of (index, set); empty when the host has no texts.
    std::function<const char*(int index, int set)> getText;
    // The system's mouse-button swap setting; unswapped when empty.
    std::function<bool()> areButtonsSwapped;
};

struct INPUTACTION {
    std::int16_t id;
    const char* name;
    BYTE flag;
};

// Action ids the game tests.
namespace InputAction {
constexpr int None = 0;
constexpr int Forward = 1;
constexpr int Back = 2;
constexpr int StrafeLeft = 5;
constexpr int StrafeRight = 6;
constexpr int Run = 16;
constexpr int Jump = 18;
constexpr int Crouch = 19;
constexpr int Use = 32;
constexpr int Shoot = 33;
constexpr int Unknown = 255;  // the table's end row, not an action
}  // namespace InputAction

class INPUTMGR {
public:
    // Loads the bindings (throws EXCEPTION as LoadBindings does) and clears the input state.
    explicit INPUTMGR(const INPUTOWNER* owner);
    // Saves the bindings and unlinks every object of the chain.
    ~INPUTMGR();
    INPUTMGR(const INPUTMGR&) = delete;
    INPUTMGR& operator=(const INPUTMGR&) = delete;

    bool AddReceiver(INPUTOBJECT* object);      // first in the chain
    bool AddReceiverLast(INPUTOBJECT* object);  // last in the chain
    bool RemoveReceiver(INPUTOBJECT* object);   // true when it was chained

    void KeyEvent(int code);
    void MouseWheel(int steps);
    void Poll(bool recenter);
    void Dispatch();

    // A "ini\keys.ini" that cannot be taken as a whole (damaged statements,
    // unknown keys or actions, an unreadable version, over-long lines) is logged
    // and renamed "ini\keys.ini.bad", and the defaults are read instead. Throws
    // EXCEPTION on a key or action token of the wrong kind in "ini\keys.def", and
    // the parser's "PARSER : File not found" when "ini\keys.def" is missing.
    void LoadBindings(bool defaultsOnly);
    // 0 when "ini\keys.ini" cannot be written, or is a refused file that could
    // not be moved aside.
    int SaveBindings();

    std::int16_t* GetBinding(int code);  // code 0-511
    int FindKeyBinding(int action, bool second) const;
    int GetFileVersion() const { return fileVersion; }

    static int GetKeyIndex(const char* name);     // -1 when no key has the name
    static const char* GetKeyName(int code);      // null outside 0-511
    static const char* GetActionName(int action);  // "unknown action!" for ids not in the table
    static BYTE GetActionFlag(int action);
    const char* GetActionText(int action) const;

private:
    void MakePending(int code);
    // True when "ini\keys.ini" gave the bindings.
    bool LoadPlayerBindings(PARSER& parser);

    const INPUTOWNER* owner;
    INPUTOBJECT* cursor = nullptr;
    INPUTOBJECT* previous = nullptr;
    INPUTOBJECT* head = nullptr;
    std::int32_t wheel = 0;
    bool buttonsSwapped = false;
    std::array<std::int16_t, KeyCode::Count> bindings{};
    std::int32_t fileVersion = 0;
    bool playerFileKept = false;  // a refused "ini\keys.ini" is still in place
};
