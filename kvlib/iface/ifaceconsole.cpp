/*
 * Routes text two ways: prints go to the text buffer and the console log, while typed input goes
 * to the open terminal or to the current edit line. The second half turns console variables into
 * calls on the HUD, the engine and the resource managers. Both halves reach the HUD root through
 * the same link interface and test it for null before use. Stored control options take a longer
 * path: they are fetched from the host, written back as "set" commands, and then announced to the
 * player controller.
 */
#include "iface/ifaceconsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "definitions/actorrscmgr.h"
#include "definitions/baseresourcemgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"

namespace {

// "SysMessages" of the interface's colour set; without a set the buffer's default text colour.
std::uint32_t ifaceconsole_SysColour() {
    const IFACECOLORSET* set = GetIFACEColorSet();
    return set ? set->SysMessages.Packed() : 0u;
}

}  // namespace

IFACECONSOLE::IFACECONSOLE(HOSTCONTEXT* context, BASEIFACE* hud, IFACECONSOLEHUD* link) : hud(hud), link(link) {
    textBuffer = new IFACETEXTBUFFER(context, hud, ArenaSize);
    // The destructor does not run for an object whose constructor throws, so the buffer has to be
    // freed here if making the chat line fails.
    try {
        chatLine = new IFACETEXTLINE(textBuffer, 0);
    } catch (...) {
        delete textBuffer;
        throw;
    }
    inputLine = chatLine;
}

IFACECONSOLE::~IFACECONSOLE() {
    // The chat line was built on the buffer, so it goes first. A text field's line held in
    // inputLine is borrowed and is not deleted here.
    delete chatLine;
    delete textBuffer;
}

int IFACECONSOLE::Print(const char* text) {
    if (!echo || !text) return 0;
    textBuffer->AddLine(ifaceconsole_SysColour(), text, 0);
    WriteConsoleLog(text);
    return 0;
}

int IFACECONSOLE::Printf(const char* format, ...) {
    // Formatting costs nothing worth saving, but a silent console keeps no trace at all.
    if (!echo || !format) return 0;
    char line[FormatSize];
    std::va_list args;
    va_start(args, format);
    FormatStringV(line, FormatSize, format, args);
    va_end(args);
    // The finished line goes on as plain text, so a percent sign that came from an argument is not
    // read as a format again.
    return Print(line);
}

bool IFACECONSOLE::ToTerminal(char key) {
    if (!link || !link->IsTerminalOnTop()) return false;
    // The message carries the address of this call's own parameter, so the byte is valid only
    // until SendToTerminal returns.
    link->SendToTerminal(MsgTerminalKey, 1, &key);
    return true;
}

void IFACECONSOLE::InputText(const char* text) {
    if (!text) return;
    // The route is chosen once for the whole string: text that starts out for the terminal never
    // falls through to the edit line. Unlike InputKey, this does not ask AcceptsInput.
    if (link && link->IsTerminalOnTop()) {
        for (const char* at = text; *at; ++at) ToTerminal(*at);
        return;
    }
    if (inputLine) inputLine->TypeString(text);
}

void IFACECONSOLE::InputKey(char key) {
    if (!AcceptsInput()) return;
    if (ToTerminal(key)) return;
    // Where char is signed, the cast keeps codes above 127 positive: byte 0xE9 arrives as 233, not
    // -23.
    if (inputLine) inputLine->OnKey(static_cast<BYTE>(key));
}

int IFACECONSOLE::Control(int) { return 1; }

int IFACECONSOLE::Draw() { return 0; }

int IFACECONSOLE::GetInputFlag() { return inputFlag; }

// Without a link only the display mode counts. The input flag plays no part; it is merely stored
// and returned.
bool IFACECONSOLE::AcceptsInput() { return displayMode != 0 || (link && link->IsTalkActive()); }

bool IFACECONSOLE::SetInputFlag(unsigned char flag) {
    inputFlag = flag;
    return true;
}

int IFACECONSOLE::GetState() { return 0; }

int IFACECONSOLE::GetSubState() { return 0; }

int IFACECONSOLE::PrintColor(const IFACECOLOR& colour, const char* text) {
    if (!text) return 0;
    textBuffer->AddLine(colour.Packed(), text, 0);
    WriteConsoleLog(text);
    return 0;
}

int IFACECONSOLE::PrintfColor(const IFACECOLOR& colour, const char* format, ...) {
    if (!format) return 0;
    char line[FormatSize];
    std::va_list args;
    va_start(args, format);
    FormatStringV(line, FormatSize, format, args);
    va_end(args);
    return PrintColor(colour, line);
}

bool IFACECONSOLE::SetDisplayMode(BYTE mode) {
    // The console keeps its own copy because AcceptsInput reads it for every key.
    displayMode = mode;
    textBuffer->SetDisplayMode(mode);
    return true;
}

void IFACECONSOLE::SetInputLine(IFACETEXTLINE* line) {
    // A field makes the same call on gaining and on losing the focus, so a repeat means release.
    // When focus moves from field A to field B, A must call first: B then A would leave A current
    // again.
    if (line && line == inputLine) {
        inputLine = chatLine;
        return;
    }
    inputLine = line ? line : chatLine;
}

// --- console variables

namespace {

// The stored control options the host answers to 1019.
constexpr std::uint32_t ifaceconsole_OptionsSize = 28;
constexpr std::size_t ifaceconsole_InvertAt = 20;
constexpr std::size_t ifaceconsole_MoveAt = 21;
// The speed is a four-byte float, so it fills bytes 24 to 27 and ends exactly at the 28-byte
// block's end.
constexpr std::size_t ifaceconsole_SpeedAt = 24;

double ifaceconsole_Value(HOSTCONTEXT* context, const char* name) {
    return context && context->commandParser ? context->commandParser->GetVariable(name) : 0.0;
}

bool ifaceconsole_ToHost(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t size, void* data) {
    if (!context || !context->host) return false;
    return context->host->Receive(id, size, data);
}

// One "set" line through the host's command parser, then the controller hears of it.
void ifaceconsole_Execute(HOSTCONTEXT* context, IFACECONSOLEHUD* hud, const char* line) {
    // The host takes the command text itself as the block, as the chat's "/set" sends it.
    ifaceconsole_ToHost(context, HostMessage::ExecuteCommand, static_cast<std::uint32_t>(std::strlen(line) + 1),
                        const_cast<char*>(line));
    if (!hud) return;
    hud->TellControllerVariableChanged("ctrl_mousefac");
    hud->TellControllerVariableChanged("ctrl_mouseinvert");
    hud->TellControllerVariableChanged("ctrl_hudallowmove");
}

void ifaceconsole_ApplyStoredOptions(HOSTCONTEXT* context, IFACECONSOLEHUD* hud) {
    // The host answers 1019 with true even when no screen took it (no menu component
    // below the world): the block is filled with a mark that any answer overwrites, so
    // an unanswered request does not store zeros over the player's options.
    unsigned char options[ifaceconsole_OptionsSize];
    std::memset(options, 0xFF, sizeof(options));
    if (!ifaceconsole_ToHost(context, HostMessage::Screen1019, ifaceconsole_OptionsSize, options)) return;
    static constexpr unsigned char unanswered[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Four 0xFF bytes read as a float are NaN, so no real speed between 0 and 1 can be mistaken
    // for the mark.
    if (std::memcmp(options + ifaceconsole_SpeedAt, unanswered, sizeof(unanswered)) == 0) return;
    float speed = 0.0f;
    // Copied bytewise because the block is a plain byte array, not a float object.
    std::memcpy(&speed, options + ifaceconsole_SpeedAt, sizeof(speed));
    // The stored speed is 0..1; a damaged settings record must not set a wild or NaN factor.
    if (!(speed >= 0.0f)) speed = 0.0f;
    if (speed > 1.0f) speed = 1.0f;
    char line[64];
    // Maps the stored 0..1 onto a factor of 0.30..2.00: 0 gives 0.30, 0.5 gives 1.15 and 1 gives
    // 2.00.
    FormatString(line, sizeof(line), "set ctrl_mousefac %.2f", speed * 1.7 + 0.3);
    ifaceconsole_Execute(context, hud, line);
    FormatString(line, sizeof(line), "set ctrl_mouseinvert %d", options[ifaceconsole_InvertAt] != 0 ? 1 : 0);
    ifaceconsole_Execute(context, hud, line);
    FormatString(line, sizeof(line), "set ctrl_hudallowmove %d", options[ifaceconsole_MoveAt] != 0 ? 1 : 0);
    ifaceconsole_Execute(context, hud, line);
}

void ifaceconsole_EvictResources(HOSTCONTEXT* context) {
    if (!context) return;
    BASERESOURCEMGR* managers[] = {context->actorManager, context->soundManager, context->textureManager};
    for (BASERESOURCEMGR* manager : managers)
        if (manager) manager->OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
}

}  // namespace

// For example, 0.005 gives off and 0, 0.01 gives on at 0.01, and 3 gives on at 1.
IFACEVOLUME IFACEVolumeFor(double value) {
    // NaN reads as silence.
    if (!(value >= 0.01)) return {false, 0.0f};
    return {true, value > 1.0 ? 1.0f : static_cast<float>(value)};
}

void ApplyIFACEConsoleVariable(HOSTCONTEXT* context, IFACECONSOLEHUD* hud, const char* name) {
    if (!name || !*name) {
        // Runs first because its "set" lines may change ctrl_hudallowmove, which is read again
        // below. If the host gives no options, the two calls after it still run. They pass real
        // names, so the recursion is one level deep.
        ifaceconsole_ApplyStoredOptions(context, hud);
        ApplyIFACEConsoleVariable(context, hud, "gfx_chatmessages");
        ApplyIFACEConsoleVariable(context, hud, "ctrl_hudallowmove");
        return;
    }
    const double value = ifaceconsole_Value(context, name);
    if (std::strcmp(name, "gfx_hudcolor") == 0) {
        // The cast drops the fraction, so 2.9 selects theme 2.
        if (hud) hud->SetHudTheme(static_cast<std::int32_t>(value));
    } else if (std::strcmp(name, "gfx_chatmessages") == 0) {
        // Exactly 0.01 still counts as off here, whereas a volume of 0.01 is already on.
        if (hud) hud->SetChatBubbles(value > 0.01);
    } else if (std::strcmp(name, "ctrl_hudallowmove") == 0) {
        if (hud) hud->SetHudMoveAllowed(value > 0.01);
    } else if (std::strcmp(name, "ctrl_sfxvolume") == 0) {
        const IFACEVOLUME sound = IFACEVolumeFor(value);
        if (context && context->engineManager) context->engineManager->SetSoundVolume(sound.on, sound.volume);
    } else if (std::strcmp(name, "ctrl_musicvolume") == 0) {
        const IFACEVOLUME music = IFACEVolumeFor(value);
        if (context && context->engineManager) context->engineManager->SetMusicVolume(music.on, music.volume);
    } else if (std::strcmp(name, "sys_evictresources") == 0) {
        // Naming the variable is enough to trigger the unloading; its value is not looked at.
        ifaceconsole_EvictResources(context);
    }
}
