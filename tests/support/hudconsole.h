// While a HUD exists its console stands in the context records, so what the game prints
// lands in the HUD's chat text buffer: these read it as a recording console is read.
// Plain prints reach the buffer only with the console's echo on (a control request to
// the HUD switches it on); a test switches it on once the HUD is made. Header only.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/diskpath.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/tempfolder.h"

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

// The lines of one HUD's chat output in one colour of the colour set, oldest first; none
// without the HUD's console (a HUD made without a context).
inline std::vector<std::string> HudLinesIn(const BASEIFACE* hud, IFACECOLOR IFACECOLORSET::*which) {
    std::vector<std::string> out;
    IFACECOLORSET* colors = GetIFACEColorSet();
    IFACECONSOLE* console = hud ? hud->GetConsole() : nullptr;
    if (!console || !colors) return out;
    const std::uint32_t colour = (colors->*which).Packed();
    for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        if (line->colour == colour && line->GetText()[0]) out.emplace_back(line->GetText());
    return out;
}

// The lines in the colour of game texts ("GameMessages").
inline std::vector<std::string> HudGameLines(const BASEIFACE* hud) {
    return HudLinesIn(hud, &IFACECOLORSET::GameMessages);
}

// Empties the chat output of one HUD, as a test starts a new part.
inline void ClearHudLines(BASEIFACE* hud) {
    IFACECONSOLE* console = hud ? hud->GetConsole() : nullptr;
    if (console) console->GetTextBuffer()->Clear();
}

namespace hudconsole_detail {
// The pieces of a printed text between its line ends, as the chat buffer keeps them.
inline void AddPieces(const std::string& printed, std::vector<std::string>& lines) {
    std::size_t start = 0;
    for (std::size_t at = 0; at <= printed.size(); ++at) {
        if (at < printed.size() && printed[at] != '\r' && printed[at] != '\n') continue;
        if (at > start) lines.push_back(printed.substr(start, at - start));
        start = at + 1;
    }
}
}  // namespace hudconsole_detail

// The texts of a console log ("MM-DD-YYYY hh:mm:ss > text" a line), cut as the chat
// buffer cuts them, its separator lines left out. The HUD console appends every line it shows, so the log keeps them
// after the HUD is gone; empty when there is no log.
inline std::vector<std::string> ConsoleLogLines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(log)) return lines;
    const std::string text = testfiles::ReadFile(log);
    constexpr std::size_t stamp = 22;  // "MM-DD-YYYY hh:mm:ss > "
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.size() >= stamp && line.compare(stamp - 3, 3, " > ") == 0) line.erase(0, stamp);
        // Each new console marks the log with a line of dashes.
        if (line.find_first_not_of('-') != std::string::npos) hudconsole_detail::AddPieces(line, lines);
        at = end + 1;
    }
    return lines;
}

// What the game printed through the context's console when a test's recording console
// stood there before the HUD: the recording console's lines, then the HUD console's.
// Both read as the chat buffer keeps them: a line for each piece between line ends.
inline std::vector<std::string> RecordedLines(const testfiles::RecordingConsole& console) {
    std::vector<std::string> lines;
    for (const std::string& printed : console.lines) hudconsole_detail::AddPieces(printed, lines);
    return lines;
}

// The console log of the working folder, where the HUD console writes what it shows.
inline std::filesystem::path ConsoleLogFile() {
    return ResolveDiskPath(".", ".\\logs\\console.log").value_or(std::filesystem::path());
}

// What a HUD console showed is read from the console log, which outlives the HUD.
inline std::vector<std::string> PrintedLines(const testfiles::RecordingConsole& console) {
    std::vector<std::string> lines = RecordedLines(console);
    const std::vector<std::string> hud = ConsoleLogLines(ConsoleLogFile());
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
    std::error_code ignored;
    std::filesystem::remove(ConsoleLogFile(), ignored);
    EchoHudConsole();
}

}  // namespace testsupport
