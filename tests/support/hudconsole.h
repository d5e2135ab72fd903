// While a HUD exists its console stands in the context records, so what the game prints
// lands in the HUD's chat text buffer: these read it as a recording console is read.
// Plain prints reach the buffer only with the console's echo on (the server's control
// request switches it on); a test switches it on once the HUD is made. Header only.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/recordingconsole.h"

namespace testsupport {

// The console of the HUD that exists now; null without one.
inline IFACECONSOLE* HudConsole() {
    BASEIFACE* hud = GetBASEIFACE();
    return hud ? hud->GetConsole() : nullptr;
}

// Switches on the echo of the HUD console that exists now; false when there is none.
inline bool EchoHudConsole() {
    IFACECONSOLE* console = HudConsole();
    if (!console) return false;
    console->SetEcho(1);
    return true;
}

// The texts of the HUD console's chat buffer, oldest first. The buffer makes a line of
// every piece between line ends, and the empty pieces are left out.
inline std::vector<std::string> HudConsoleLines() {
    std::vector<std::string> lines;
    IFACECONSOLE* console = HudConsole();
    if (!console || !console->GetTextBuffer()) return lines;
    for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        if (line->GetText()[0]) lines.emplace_back(line->GetText());
    return lines;
}

inline int CountHudConsoleLines(const std::string& text) {
    const std::vector<std::string> lines = HudConsoleLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Empties the chat buffer of the HUD that exists now.
inline void ClearHudConsole() {
    if (IFACECONSOLE* console = HudConsole(); console && console->GetTextBuffer()) console->GetTextBuffer()->Clear();
}

// What the game printed through the context's console when a test's recording console
// stood there before the HUD: the recording console's lines, then the HUD console's.
inline std::vector<std::string> PrintedLines(const testfiles::RecordingConsole& console) {
    std::vector<std::string> lines = console.lines;
    const std::vector<std::string> hud = HudConsoleLines();
    lines.insert(lines.end(), hud.begin(), hud.end());
    return lines;
}

inline bool WasPrinted(const testfiles::RecordingConsole& console, const std::string& line) {
    const std::vector<std::string> lines = PrintedLines(console);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline int CountPrintedLines(const testfiles::RecordingConsole& console, const std::string& line) {
    const std::vector<std::string> lines = PrintedLines(console);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Empties both, and switches the HUD console's echo on so that its plain prints are kept.
inline void ClearPrinted(testfiles::RecordingConsole& console) {
    console.lines.clear();
    ClearHudConsole();
    EchoHudConsole();
}

}  // namespace testsupport
