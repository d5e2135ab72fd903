// The HUD's console: while a HUD exists it is the console of the host's and the world's
// context, so every console line of the game passes here. Plain prints reach the chat
// text buffer only while echo is on; the HUD's own coloured lines always do, and every
// line that reaches the buffer is appended to the console log. It also owns the line the
// player types into (the chat line, or a text field's edit line while that field has
// the focus) and hands typed text and keys either to that line or to an open terminal.
#pragma once

#include <cstdint>

#include "host/console.h"
#include "platform/win32/types.h"

class BASEIFACE;
class IFACETEXTBUFFER;
class IFACETEXTLINE;
struct HOSTCONTEXT;
struct IFACECOLOR;

// What the console and the console variables need of the HUD root. The HUD root
// provides it; tests set their own. Nothing here is owned by the console.
class IFACECONSOLEHUD {
public:
    virtual ~IFACECONSOLEHUD() = default;
    // True when the first window of the HUD's window list is the terminal window and open.
    virtual bool IsTerminalOnTop() = 0;
    // A local message to the terminal the terminal window holds (typed keys: 10209, 1 byte).
    virtual bool SendToTerminal(std::uint32_t id, std::uint32_t size, void* data) = 0;
    // The chat line has the keyboard.
    virtual bool IsTalkActive() = 0;

    // What the console variables change in the HUD root.
    virtual void SetHudTheme(std::int32_t theme) = 0;    // gfx_hudcolor
    virtual void SetChatBubbles(bool on) = 0;            // gfx_chatmessages, the aux window
    virtual void SetHudMoveAllowed(bool allowed) = 0;    // ctrl_hudallowmove
    // The player controller's local message 10001 with the variable's name.
    virtual void TellControllerVariableChanged(const char* name) = 0;
};

class IFACECONSOLE : public CONSOLE {
public:
    static constexpr std::int32_t ArenaSize = 0x20000;
    static constexpr std::int32_t FormatSize = 256;  // Printf and PrintfColor, with the terminator
    static constexpr std::uint32_t MsgTerminalKey = 10209;

    // The text buffer is made with the context and the HUD root as its owner; the link
    // (may be null: no terminal, no talk) answers the console's questions to the HUD.
    IFACECONSOLE(HOSTCONTEXT* context, BASEIFACE* hud, IFACECONSOLEHUD* link);
    ~IFACECONSOLE() override;
    IFACECONSOLE(const IFACECONSOLE&) = delete;
    IFACECONSOLE& operator=(const IFACECONSOLE&) = delete;

    // Only with echo on: the text in "SysMessages" and to the console log. Returns 0.
    int Print(const char* text) override;
    int Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // To the terminal one character at a time when it is on top and open, else typed into
    // the current input line.
    void InputText(const char* text) override;
    // Only while AcceptsInput; routed as InputText routes.
    void InputKey(char key) override;
    int Control(int command) override;  // 1
    int Draw() override;                // 0
    int GetInputFlag() override;        // the flag byte
    // The display mode is not 0 (cursor mode) or talk is active.
    bool AcceptsInput() override;
    // Enter is the edit line's own key (13) and Tab the HUD's: neither is typed as text.
    bool TakesControlKeys() override { return true; }
    bool SetInputFlag(unsigned char flag) override;  // stores it; true
    int GetState() override;     // 0
    int GetSubState() override;  // 0

    // Whatever the echo: the text in the colour to the buffer and to the console log.
    int PrintColor(const IFACECOLOR& colour, const char* text);
    int PrintfColor(const IFACECOLOR& colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Stored and handed to the text buffer; true.
    bool SetDisplayMode(BYTE mode);

    // The line already current goes back to the chat line; another line (none: the chat
    // line) becomes current. Text fields call it as they gain and lose the focus.
    void SetInputLine(IFACETEXTLINE* line);

    void SetEcho(BYTE on) { echo = on; }
    BYTE GetEcho() const { return echo; }
    BYTE GetDisplayMode() const { return displayMode; }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTLINE* GetInputLine() const { return inputLine; }
    IFACETEXTLINE* GetChatLine() const { return chatLine; }
    BASEIFACE* GetHud() const { return hud; }
    void SetHudLink(IFACECONSOLEHUD* newLink) { link = newLink; }
    IFACECONSOLEHUD* GetHudLink() const { return link; }

private:
    // One character or key to the terminal when it is on top and open; false otherwise.
    bool ToTerminal(char key);

    BYTE inputFlag = 1;
    BYTE displayMode = 0;
    IFACETEXTBUFFER* textBuffer = nullptr;  // owned
    IFACETEXTLINE* inputLine = nullptr;     // the chat line or a text field's
    IFACETEXTLINE* chatLine = nullptr;      // owned
    BYTE echo = 0;
    BASEIFACE* hud;
    IFACECONSOLEHUD* link;
};

// Applies a console variable to the HUD (the HUD root's ApplyConsoleVariable). Null or
// empty: all of them (the stored control options through host message 1019, their three
// "set" lines through host message 10003, then gfx_chatmessages and ctrl_hudallowmove).
// Names the HUD does not depend on are ignored. Values come from the context's command
// parser; a missing parser reads every value as 0.
void ApplyIFACEConsoleVariable(HOSTCONTEXT* context, IFACECONSOLEHUD* hud, const char* name);

// The sound and music switch and volume a volume variable's value gives: clamped to
// 0..1, off (and 0) below 0.01.
struct IFACEVOLUME {
    bool on;
    float volume;
};
IFACEVOLUME IFACEVolumeFor(double value);
