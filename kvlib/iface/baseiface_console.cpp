// The HUD root's console: the chat output, and the console of the world's and the host's
// record while the HUD exists, so that every line the game prints passes through it.
#include <cstring>
#include <vector>

#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetextline.h"
#include "worldactor/player/ctrlactor.h"

namespace {

class baseiface_console_Link final : public IFACECONSOLEHUD {
public:
    explicit baseiface_console_Link(BASEIFACE* hud) : hud(hud) {}
    bool IsTerminalOnTop() override {
        const std::vector<IFACEWINDOW*> windows = hud->Windows();
        IFACEWINDOW* terminal = hud->terminal;
        return !windows.empty() && windows.front() == terminal && terminal->IsOpen();
    }
    // The terminal window holds no terminal yet.
    bool SendToTerminal(std::uint32_t, std::uint32_t, void*) override { return false; }
    bool IsTalkActive() override { return hud->IsTalkActive(); }
    void SetHudTheme(std::int32_t theme) override { hud->SetHudTheme(static_cast<std::uint32_t>(theme)); }
    void SetChatBubbles(bool on) override {
        if (hud->aux) hud->aux->SetChatBubbles(on);
    }
    void SetHudMoveAllowed(bool allowed) override { hud->SetHudMoveAllowed(allowed); }
    void TellControllerVariableChanged(const char* name) override {
        CTRLACTOR* controller = hud->GetController();
        if (!controller || !name) return;
        controller->Receive(HostMessage::ConsoleVarsChanged, static_cast<std::int32_t>(std::strlen(name) + 1),
                            const_cast<char*>(name));
    }

private:
    BASEIFACE* hud;
};

// The HUDs whose console stands in a record, oldest first. There is one HUD at a time,
// but a controller may be made before the last one is gone.
std::vector<BASEIFACE*>& baseiface_console_Installed() {
    static std::vector<BASEIFACE*> installed;
    return installed;
}

}  // namespace

void BASEIFACE::MakeConsole() {
    if (!context) return;
    consoleLink = std::make_unique<baseiface_console_Link>(this);
    console = std::make_unique<IFACECONSOLE>(context, this, consoleLink.get());
    InstallConsoleAsSink();
}

void BASEIFACE::DeleteConsole() {
    if (!context) return;
    // Nothing may print to the console once it is deleted: the records get theirs back first.
    RemoveConsoleAsSink();
    console.reset();
    consoleLink.reset();
}

void BASEIFACE::InstallConsoleAsSink() {
    if (!console) return;
    HOSTCONTEXT* hostRecord = context->host ? context->host->GetContext() : nullptr;
    HOSTCONTEXT* records[] = {context, hostRecord != context ? hostRecord : nullptr};
    for (std::size_t i = 0; i < consolePlaces.size(); ++i) {
        if (!records[i]) continue;
        consolePlaces[i] = {records[i], records[i]->console};
        records[i]->console = console.get();
    }
    baseiface_console_Installed().push_back(this);
}

void BASEIFACE::RemoveConsoleAsSink() {
    for (ConsolePlace& place : consolePlaces) HandConsoleBack(place);
    std::vector<BASEIFACE*>& installed = baseiface_console_Installed();
    std::erase(installed, this);
}

void BASEIFACE::HandConsoleBack(ConsolePlace& place) {
    if (!place.record) return;
    CONSOLE* ours = console.get();
    if (place.record->console == ours) {
        place.record->console = place.previous;
    } else {
        // A later HUD took the place from ours: it is to hand back what we found, never
        // the console deleted now.
        for (BASEIFACE* other : baseiface_console_Installed()) {
            if (other == this) continue;
            for (ConsolePlace& theirs : other->consolePlaces)
                if (theirs.record == place.record && theirs.previous == ours) theirs.previous = place.previous;
        }
    }
    place = {};
}

void BASEIFACE::SetConsoleDisplayMode(std::int32_t mode) {
    if (console) console->SetDisplayMode(static_cast<BYTE>(mode));
}

void BASEIFACE::ApplyConsoleVariables() {
    if (context && consoleLink) ApplyIFACEConsoleVariable(context, consoleLink.get(), nullptr);
}

void BASEIFACE::PutConsoleCursorAtEnd() {
    if (!console || !console->GetInputLine()) return;
    IFACETEXTLINE* line = console->GetInputLine();
    line->SetCursor(line->GetLength());
}
