/*
 * Takes the process from entry to exit: it enters the installation folder, rotates the crash logs,
 * builds the window and the host, pumps messages and ticks frames, then tears everything down.
 * WinMain drives these steps in a fixed order, because the log and crash paths are relative and
 * mean the right folder only once the current directory is set. The window procedure and the loop
 * meet through the global window handle and the running host. The rest is a set of test hooks read
 * from environment variables: their scripts are parsed before use, a malformed one is logged and
 * dropped whole, and their entries play at counted frames.
 */
#include "host/winmain.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <imgui/imgui.h>

#include "base/paths.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/gfxsettings.h"
#include "host/basehost.h"
#include "host/commandline.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/filetable.h"
#include "host/frametick.h"
#include "host/hookholds.h"
#include "host/logfile.h"
#include "iface/baseiface.h"
#include "mainmenu/mainmenuproxy.h"
#include "platform/crt/crt.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/testing_window.h"
#include "platform/win32/cursor.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"
#include "worldactor/player/ctrlactor.h"

namespace {

namespace fs = std::filesystem;

// Every relative path from here on means the installation folder.
void EnterInstallationFolder() {
    const std::string folder = GetExecutableFolder();
    SetSearchFolders({folder});
    SetBaseFolder(folder);
    std::error_code error;
    // The error_code overload keeps a failure from throwing. Start-up then goes on in the old
    // directory with only a log line.
    fs::current_path(fs::path(folder), error);
    if (error) LogMessage("@EWinMain: cannot enter %s: %s", folder.c_str(), error.message().c_str());
}

// Resolves against ".", so the result depends on the current directory and is meaningful only
// after EnterInstallationFolder. Callers treat an empty result as nothing to do.
std::optional<fs::path> DiskPath(const char* designPath) { return ResolveDiskPath(".", designPath); }

// Missing files are no error here: a first run has none of them.
void RemoveIfPresent(const char* designPath) {
    if (const auto path = DiskPath(designPath)) {
        std::error_code ignored;
        // Removing a missing file is not an error for the library, and a real failure, such as a
        // file in use, is dropped too, so clearing logs cannot stop the start.
        fs::remove(*path, ignored);
    }
}

void RenameIfPresent(const char* fromDesignPath, const char* toDesignPath) {
    const auto from = DiskPath(fromDesignPath);
    const auto to = DiskPath(toDesignPath);
    if (!from || !to) return;
    std::error_code error;
    // An absent source ends here quietly. A rename that fails afterwards leaves the old file where
    // it was, also without a report.
    if (!fs::exists(*from, error)) return;
    fs::rename(*from, *to, error);
}

void PrepareLogFolder() {
    if (const auto logs = DiskPath(".\\logs")) {
        std::error_code ignored;  // an existing folder is fine
        fs::create_directory(*logs, ignored);
    }
    RemoveIfPresent(".\\logs\\D3D9Drv.log");

    // The newest crash report becomes the first of four numbered copies.
    RemoveIfPresent(".\\logs\\Callstack4.log");
    // Oldest first: each rename frees the name the next one needs. In the opposite order one
    // report would be carried through all the names and overwrite the others. Afterwards
    // Callstack.log itself is free for a new crash.
    RenameIfPresent(".\\logs\\Callstack3.log", ".\\logs\\Callstack4.log");
    RenameIfPresent(".\\logs\\Callstack2.log", ".\\logs\\Callstack3.log");
    RenameIfPresent(".\\logs\\Callstack1.log", ".\\logs\\Callstack2.log");
    RenameIfPresent(".\\logs\\Callstack.log", ".\\logs\\Callstack1.log");
}

// Called after PrepareLogFolder, which has moved the last report away; armed earlier, a crash
// during the rotation could write to the very file being renamed.
void ArmCrashHandling() {
    InstallCrashHandler();
    SetCrashReportPath(".\\logs\\Callstack.log");
    crt::_set_se_translator(GetCrashTranslator());
}

// Width and height are the outer size given to CreateWindowExA, so caption and borders are
// included and the client area is smaller.
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 350;
constexpr int kIconResource = 101;
constexpr DWORD kDarkTitleBarAttribute = 20;

// Frames a test hook waits before it acts; negative when the hook is off.
long HookFrames(const char* variable) {
    // An unset or empty variable switches the hook off silently, while anything but a whole
    // non-negative number is logged first. The -1 never matches a frame, because the loop counts
    // upwards from 1. Zero is valid and reaches the caller.
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') return -1;
    char* end = nullptr;
    const long frames = std::strtol(value, &end, 10);
    // The end pointer must have moved and must stand on the terminator, so "12" passes while "abc"
    // and "12x" are refused.
    if (end == value || *end != '\0' || frames < 0) {
        LogMessage("@EWinMain: ignoring %s=%s (not a frame count)", variable, value);
        return -1;
    }
    return frames;
}

// One key of the test hook's script.
struct winmain_ScriptedKey {
    // Compared with the loop's frame count, which is 1 at the first counted frame.
    long frame;
    char action;  // '+' hold, '-' release, '=' type, ':' type the text, '~' move the mouse
    // A virtual key code; 0 for ':' and '~', which carry no key.
    BYTE key;
    std::string text;  // of ':', as the keyboard's text input gives it
    LONG dx = 0, dy = 0;  // of '~'
};

// "FRAME~DX/DY": the mouse moves by DX and DY at that frame; false when malformed.
bool winmain_ReadMouseEntry(const std::string& entry, winmain_ScriptedKey* out) {
    const std::size_t mark = entry.find('~');
    // When there is no '~' the search starts at npos and simply finds nothing, so both positions
    // can be tested together below. "30~-5/12" reads as frame 30, DX -5, DY 12.
    const std::size_t slash = entry.find('/', mark);
    if (mark == std::string::npos || mark == 0 || slash == std::string::npos) return false;
    char* end = nullptr;
    const long frame = std::strtol(entry.c_str(), &end, 10);
    if (end != entry.c_str() + mark || frame < 0) return false;
    const long dx = std::strtol(entry.c_str() + mark + 1, &end, 10);
    // An empty DX needs its own test: in "5~/3" strtol converts nothing and leaves end at its
    // start, which is the slash itself. The next check does the same for an empty DY, where end
    // would already be on the terminator.
    if (end != entry.c_str() + slash || slash == mark + 1) return false;
    const long dy = std::strtol(entry.c_str() + slash + 1, &end, 10);
    if (*end != '\0' || slash + 1 == entry.size() || dx < -10000 || dx > 10000 || dy < -10000 || dy > 10000)
        return false;
    *out = winmain_ScriptedKey{frame, '~', 0, std::string(), static_cast<LONG>(dx), static_cast<LONG>(dy)};
    return true;
}

// Gives the virtual key code for a script name, or 0 when the name is unknown, which the caller
// takes as a malformed entry. Letters may be in either case, but the longer names match only in
// capitals.
BYTE winmain_KeyCode(const std::string& name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<BYTE>(std::toupper(static_cast<unsigned char>(name[0])));
    static const std::pair<const char*, BYTE> kNamed[] = {
        {"ESC", VK_ESCAPE}, {"SPACE", VK_SPACE}, {"UP", VK_UP},   {"DOWN", VK_DOWN},         {"LEFT", VK_LEFT},
        {"RIGHT", VK_RIGHT}, {"TAB", VK_TAB},    {"RETURN", VK_RETURN}, {"BACKSPACE", VK_BACK},
        {"ALT", VK_MENU},    {"DIVIDE", VK_DIVIDE}, {"LMB", VK_LBUTTON}, {"RMB", VK_RBUTTON}, {"MMB", VK_MBUTTON},
        {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}};
    for (const auto& [text, code] : kNamed)
        if (name == text) return code;
    // F1 to F12
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // At most two digits get here, so atoi cannot overflow. "F5" gives VK_F1 + 4; "F0", "F05"
        // and "F13" fall through to 0.
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 && name[1] != '0') return static_cast<BYTE>(VK_F1 + n - 1);
    }
    return 0;
}

// A malformed entry is logged and the whole script ignored.
std::vector<winmain_ScriptedKey> winmain_ReadKeyScript() {
    std::vector<winmain_ScriptedKey> keys;
    const char* value = std::getenv(kKeysAtFramesVariable);
    if (value == nullptr) return keys;
    const std::string text(value);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        // Tested before the other marks, so a '~' anywhere makes the entry a mouse move. Typed
        // text can therefore hold neither a '~' nor a comma, which ends the entry.
        if (entry.find('~') != std::string::npos) {
            winmain_ScriptedKey motion{};
            if (!winmain_ReadMouseEntry(entry, &motion)) {
                LogMessage("@EWinMain: ignoring %s=%s (bad entry %s)", kKeysAtFramesVariable, value, entry.c_str());
                return {};
            }
            keys.push_back(motion);
            at = end + 1;
            continue;
        }
        // The first mark splits the entry: "12+W" has it at index 2, giving frame 12, action '+'
        // and key 'W'. Later marks belong to the text, so "40:a=b" types "a=b".
        const std::size_t mark = entry.find_first_of("+-=:");
        char* digitsEnd = nullptr;
        const long frame = mark == std::string::npos ? -1 : std::strtol(entry.c_str(), &digitsEnd, 10);
        const bool typed = mark != std::string::npos && entry[mark] == ':';
        const std::string text = typed ? entry.substr(mark + 1) : std::string();
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
        const BYTE key = mark == std::string::npos || typed ? 0 : winmain_KeyCode(entry.substr(mark + 1));
        // The frame test must stay in front: without a mark frame is -1, digitsEnd is null and
        // mark is npos, so the pointer comparison must not be reached. Typed text has to be
        // non-empty printable ASCII; other actions need a known key.
        if (frame < 0 || digitsEnd != entry.c_str() + mark || (typed ? text.empty() || !printable : key == 0)) {
            LogMessage("@EWinMain: ignoring %s=%s (bad entry %s)", kKeysAtFramesVariable, value, entry.c_str());
            return {};
        }
        keys.push_back({frame, entry[mark], key, text});
        // After the last entry this steps past the end of the text and stops the loop, so one
        // trailing comma is accepted. An empty entry between two commas has no mark and is
        // refused.
        at = end + 1;
    }
    return keys;
}

// The window hears the key as it would from the keyboard; the held state is the
// platform's, so the input poll sees it too.
void winmain_PlayKeys(const std::vector<winmain_ScriptedKey>& keys, long frame) {
    // The whole script is scanned at each frame, so entries need not be sorted by frame, and those
    // sharing a frame play in the order written.
    for (const winmain_ScriptedKey& k : keys) {
        if (k.frame != frame || !IsWindow(g_MainWindow)) continue;
        if (k.action == '~') {
            // The game measures the mouse by the cursor's way from the window's centre.
            POINT at{0, 0};
            GetCursorPos(&at);
            // Relative to where the cursor stands now, so several moves in one frame add up.
            // RunMessageLoop has switched to the fake cursor before a script with moves gets here.
            platform::testing::MoveFakeCursor(at.x + k.dx, at.y + k.dy);
            continue;
        }
        if (k.action == ':') {
            // The characters are posted, not sent, so the message loop delivers them ahead of the
            // next tick. No key's held state changes.
            for (char c : k.text) PostMessageA(g_MainWindow, WM_CHAR, static_cast<unsigned char>(c), 1);
            continue;
        }
        if (k.key == VK_LBUTTON || k.key == VK_RBUTTON || k.key == VK_MBUTTON) {
            // The mouse buttons are the mouse device's, held over the frames between.
            const int button = k.key == VK_LBUTTON ? 0 : k.key == VK_RBUTTON ? 1 : 2;
            // For a button '=' acts like '+': it stays down until a '-' entry releases it.
            platform::testing::SetMouseButton(button, k.action != '-');
            continue;
        }
        // '+' sets the held state and posts the key down, '-' clears it and posts the key up. '='
        // posts both in one frame and never sets the held state, so a poll of that state does not
        // see the key as down.
        if (k.action != '-') {
            if (k.action == '+') platform::testing::SetKeyDown(k.key, true);
            PostMessageA(g_MainWindow, WM_KEYDOWN, k.key, 0);
        }
        if (k.action != '+') {
            platform::testing::SetKeyDown(k.key, false);
            PostMessageA(g_MainWindow, WM_KEYUP, k.key, 0);
        }
    }
}


// Bounds the bytes of one message, and separately the characters between the marks of each quoted
// text or bracketed block. A block of 256 hex digits is thus 128 bytes.
constexpr std::size_t kScriptedMessageLimit = 256;

int winmain_HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digit pairs from text[from, to) appended to out; false on an odd count or a non-digit.
bool winmain_ReadHex(const std::string& text, std::size_t from, std::size_t to, std::vector<BYTE>* out) {
    // The even count is what makes text[i + 1] stay inside the range. Pairs read before a bad
    // digit remain in out, so callers must discard it on false. "1f" gives 1 * 16 + 15 = 31.
    if ((to - from) % 2 != 0) return false;
    for (std::size_t i = from; i < to; i += 2) {
        const int high = winmain_HexDigit(text[i]), low = winmain_HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// The copy is kept for the run; the message carries its address, as a window's block would.
void winmain_PutPointer(std::vector<BYTE> copy, std::deque<std::vector<BYTE>>* kept, std::vector<BYTE>* out) {
    // A deque does not relocate its elements when one is added at the end, and moving a vector
    // hands over its buffer, so the address taken here stays valid while kept, or whatever its
    // vectors are moved into, lives.
    kept->push_back(std::move(copy));
    const BYTE* address = kept->back().data();
    BYTE bytes[sizeof address];
    std::memcpy(bytes, &address, sizeof address);
    // The address goes in as raw bytes in the machine's own order and pointer size, so a message's
    // length depends on the build's pointer width.
    out->insert(out->end(), bytes, bytes + sizeof address);
}

}  // namespace

// Splits the list at commas into clicks, "FRAME*CONTROL", and screenshots, "FRAME!". One bad entry
// empties the result, so a script never runs in part.
std::vector<DIALOGHOOKENTRY> ReadDialogScript(const std::string& text) {
    std::vector<DIALOGHOOKENTRY> entries;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        const std::size_t mark = entry.find_first_of("*!");
        char* digitsEnd = nullptr;
        // The digit test keeps out the leading blanks and signs strtol would accept. It also
        // leaves digitsEnd null only when frame is -1, which the check below tests first.
        const long frame = mark == std::string::npos || mark == 0 || !std::isdigit(static_cast<unsigned char>(entry[0]))
                               ? -1
                               : std::strtol(entry.c_str(), &digitsEnd, 10);
        const bool click = mark != std::string::npos && entry[mark] == '*';
        const std::string control = click ? entry.substr(mark + 1) : std::string();
        // A click needs a control name after '*', while '!' must be the last character: "5!"
        // passes, "5!x" and "5*" do not.
        if (frame < 0 || digitsEnd != entry.c_str() + mark || (click ? control.empty() : mark + 1 != entry.size())) {
            LogMessage("@EWinMain: ignoring %s=%s (bad entry %s)", kDialogAtFramesVariable, text.c_str(), entry.c_str());
            return {};
        }
        entries.push_back({frame, entry[mark], control});
        at = end + 1;
    }
    return entries;
}

// Reads "FRAME@ID:PAYLOAD". The payload mixes hex pairs, quoted texts and bracketed hex blocks;
// the last two put a pointer into the message. "12@7:0100'ab'" is frame 12, id 7, the bytes 01 00
// and then the address of "ab" with its terminator. An empty payload is allowed.
bool ReadControllerMessageEntry(const std::string& entry, CONTROLLERHOOKMESSAGE* out,
                                std::deque<std::vector<BYTE>>* kept) {
    const std::size_t at = entry.find('@');
    const std::size_t colon = entry.find(':', at);
    if (at == std::string::npos || at == 0 || colon == std::string::npos || colon == at + 1) return false;
    char* end = nullptr;
    const long frame = std::strtol(entry.c_str(), &end, 10);
    if (end != entry.c_str() + at || frame < 0) return false;
    const unsigned long long id = std::strtoull(entry.c_str() + at + 1, &end, 10);
    // strtoull accepts a minus sign and wraps the value, which could land back inside 32 bits, so
    // the sign is refused by itself. A number too large for it comes back as the maximum and fails
    // the range test.
    if (end != entry.c_str() + colon || id > 0xFFFFFFFFull || entry[at + 1] == '-') return false;
    std::vector<BYTE> bytes;
    // Gathered apart and handed to kept only once the entry has passed, so a refused entry changes
    // neither out nor kept.
    std::deque<std::vector<BYTE>> copies;
    std::size_t i = colon + 1;
    while (i < entry.size()) {
        const char c = entry[i];
        if (c == '\'' || c == '[') {
            const std::size_t close = entry.find(c == '\'' ? '\'' : ']', i + 1);
            if (close == std::string::npos || close - i - 1 > kScriptedMessageLimit) return false;
            std::vector<BYTE> copy;
            if (c == '\'') {
                copy.assign(entry.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            entry.begin() + static_cast<std::ptrdiff_t>(close));
                // Only quoted text gets a terminator; a bracketed block is exactly the bytes
                // written.
                copy.push_back(0);
            } else if (!winmain_ReadHex(entry, i + 1, close, &copy)) {
                return false;
            }
            winmain_PutPointer(std::move(copy), &copies, &bytes);
            i = close + 1;
        } else {
            // Starts on a character that opens nothing, so the run is at least one long and the
            // loop advances. Each run must hold whole pairs: "0'a'1" is refused, as a pointer
            // cannot split a byte.
            std::size_t run = i;
            while (run < entry.size() && entry[run] != '\'' && entry[run] != '[') ++run;
            if (!winmain_ReadHex(entry, i, run, &bytes)) return false;
            i = run;
        }
        if (bytes.size() > kScriptedMessageLimit) return false;
    }
    *out = CONTROLLERHOOKMESSAGE{frame, static_cast<std::uint32_t>(id), std::move(bytes)};
    // Moving the vectors keeps their buffers, so the addresses already stored in the message still
    // point at them.
    for (std::vector<BYTE>& copy : copies) kept->push_back(std::move(copy));
    return true;
}

// The messages hold addresses into the script's kept blocks, so the two must live and die
// together. An unset variable gives an empty script.
CONTROLLERHOOKSCRIPT ReadControllerMessageScript() {
    CONTROLLERHOOKSCRIPT script;
    const char* value = std::getenv(kControllerMessagesAtFramesVariable);
    if (value == nullptr) return script;
    const std::string text(value);
    std::size_t at = 0;
    while (at < text.size()) {
        // A comma inside a text or a block is its own; outside them it ends the entry.
        std::size_t end = at;
        // Holds the closing character being waited for, or 0 outside a text or block. In
        // "3@9:'a,b',4@9:00" the first comma is passed over and the second ends the entry.
        char open = 0;
        while (end < text.size() && (open != 0 || text[end] != ',')) {
            if (open == 0 && (text[end] == '\'' || text[end] == '['))
                open = text[end] == '[' ? ']' : '\'';
            else if (open != 0 && text[end] == open)
                open = 0;
            ++end;
        }
        CONTROLLERHOOKMESSAGE message{};
        if (!ReadControllerMessageEntry(text.substr(at, end - at), &message, &script.kept)) {
            LogMessage("@EWinMain: ignoring %s (bad entry %s)", kControllerMessagesAtFramesVariable,
                       text.substr(at, end - at).c_str());
            return {};
        }
        script.messages.push_back(std::move(message));
        at = end + 1;
    }
    return script;
}

// Id 7 at frame 12 with the bytes 1f 00, answered true, gives "message 7 at frame 12 answered 1:
// 1f00". Without bytes the line ends at the colon. Embedded pointers appear as their raw bytes, so
// those digits can differ between runs.
std::string ControllerMessageReport(const CONTROLLERHOOKMESSAGE& message, bool answer) {
    std::string line = "message " + std::to_string(message.id) + " at frame " + std::to_string(message.frame) +
                       " answered " + (answer ? "1" : "0") + ":";
    if (!message.bytes.empty()) line += ' ';
    static constexpr char digits[] = "0123456789abcdef";
    for (BYTE byte : message.bytes) {
        line += digits[byte >> 4];
        line += digits[byte & 0x0F];
    }
    return line + "\n";
}

namespace {

// The controller of the world being played hears the message as from a window of its
// HUD: through the HUD root the windows reach.
void winmain_SendMessages(std::vector<CONTROLLERHOOKMESSAGE>& messages, long frame) {
    for (CONTROLLERHOOKMESSAGE& m : messages) {
        if (m.frame != frame) continue;
        // Looked up for each message, because handling one may change the window root. The cast
        // gives null for no root or one of another type; the message is then logged and lost, not
        // tried again at a later frame.
        auto* hud = dynamic_cast<BASEIFACE*>(GetIFACEWindowRoot());
        CTRLACTOR* controller = hud ? hud->GetController() : nullptr;
        if (!controller) {
            LogMessage("@WWinMain: no player controller for message %u at frame %ld", m.id, frame);
            continue;
        }
        const bool answer =
            controller->Receive(m.id, static_cast<std::int32_t>(m.bytes.size()), m.bytes.empty() ? nullptr : m.bytes.data());
        // Written after the call, so the line shows the bytes as the controller left them in the
        // buffer it was given.
        WriteLogFile(kControllerAnswersLog, ControllerMessageReport(m, answer).c_str());
    }
}

// The frames of the screenshot hook; a malformed list is logged and ignored.
std::vector<long> winmain_ReadShotFrames() {
    std::vector<long> frames;
    const char* value = std::getenv(kShotsAtFramesVariable);
    if (value == nullptr) return frames;
    const char* at = value;
    while (*at != '\0') {
        char* end = nullptr;
        const long frame = std::strtol(at, &end, 10);
        // In "10,,20" the second number converts nothing, so end equals at and the list is
        // refused. Only a comma or the end may follow a number.
        if (end == at || frame < 0 || (*end != ',' && *end != '\0')) {
            LogMessage("@EWinMain: ignoring %s=%s (not a list of frames)", kShotsAtFramesVariable, value);
            return {};
        }
        frames.push_back(frame);
        // On the last number this stays on the terminator, and after a trailing comma it lands
        // there, so the loop ends either way.
        at = *end == ',' ? end + 1 : end;
    }
    return frames;
}

// Handed to HookHoldsHeld as its file test. An error while looking counts as not there instead of
// throwing out of the loop.
bool winmain_FileExists(const std::string& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

// Every main menu on the host's stack ends at its next update.
void LeaveMainMenu() {
    if (g_RunningHost == nullptr || g_RunningHost->stack == nullptr) return;
    // The walk starts behind the list's head, and the cast skips entries whose screen is of
    // another kind.
    for (WINUPDATELIST* entry = g_RunningHost->stack->Next(); entry != nullptr; entry = entry->Next())
        if (auto* menu = dynamic_cast<MAINMENUPROXY*>(entry->screen)) menu->Close();
}

[[noreturn]] void FatalRuntimeError() {
    MessageBoxA(nullptr, "A fatal run-time error occured.\nFatal: You don't exist. Go away!\n",
                "Fatal runtime error.", MB_OK);
    // Ends the process without unwinding, so no destructors of callers run. StartClient's last
    // handler has no return value because of this.
    ExitProcess(static_cast<UINT>(-1));
}

// Steps 5 to 7: the updater's address, the command line and the installed files.
void ReadStartupInput(LPSTR commandLine) {
    // The settings dialog flag is consulted only after the settings and the command line have been
    // read. This runs inside StartClient's try block, so an EXCEPTION thrown by any step is logged
    // and shown there.
    LoadStartupSettings();
    ApplyUpdaterIni();
    ParseCommandLine(commandLine);
    // Refuses to start on a damaged installation; the settings dialog must still
    // open on one.
    if (!g_SettingsDialog) CheckInstalledFiles();
}

// Hands back a live window or ends the process, so the caller need not test for null.
HWND CreateMainWindow(HINSTANCE instance) {
    ShowCursor(FALSE);

    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kMainWindowClass;
    // The result is not looked at: without the class the creation below fails, and that is where
    // the process ends.
    RegisterClassA(&windowClass);

    // Centred on the screen; a screen smaller than the window gives negative
    // coordinates, which stand as they are.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    // On a 1920 by 1080 screen x is (1920 - 600) / 2 = 660 and y is (1080 - 350) / 2 = 365.
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    // Windows calls MainWndProc during this call, before g_MainWindow is set, so the procedure has
    // to work with its own window argument.
    HWND window = CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, WS_CAPTION | WS_SYSMENU, x, y, kWindowWidth,
                                  kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        MessageBoxA(nullptr, "Could not create window.", "ERROR", MB_OK);
        ExitProcess(1);
    }

    const BOOL dark = TRUE;
    // The result is ignored: where the attribute is not supported the title bar just keeps its
    // usual look.
    DwmSetWindowAttribute(window, kDarkTitleBarAttribute, &dark, sizeof(dark));
    // The window keeps the size the engine gives it: no resizable frame.
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    SetWindowLongPtrA(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
    // A changed frame style takes effect only once SWP_FRAMECHANGED makes Windows recompute the
    // frame. The other flags make it ignore the zero position and size.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ShowWindow(window, SW_SHOWNORMAL);
    g_MainWindow = window;
    WriteLogFile("Init.Log", "WinMain: Window created!\r\n");
    // The loop's count is already 1 when it first compares, so a request for 0 frames must be met
    // here. The message waits in the queue until something pumps it.
    if (HookFrames(kCloseAfterFramesVariable) == 0) PostMessageA(window, WM_CLOSE, 0, 0);
    return window;
}

// Steps 5 to 11. False when the run ends at start-up (the settings dialog asked to end).
// The dialog's script runs on its own frames: the controls' places come from what the
// dialog drew, the mouse goes in as the device's events, the shots after the frame is shown.
void winmain_ArmDialogScript() {
    struct Script {
        std::vector<DIALOGHOOKENTRY> entries;
        // The controls of the last drawn frame, in the order drawn.
        std::vector<std::pair<std::string, std::pair<POINT, POINT>>> places, drawing;
        // Counts the dialog's own shown frames from 1, apart from the count in RunMessageLoop.
        long frames = 0;
        // Presses and releases still to come: frame, place, down.
        std::vector<std::tuple<long, POINT, bool>> buttons;
    };
    // Both hooks outlive this function, so they share ownership of the state; a local captured by
    // reference would dangle.
    auto script = std::make_shared<Script>();
    const char* value = std::getenv(kDialogAtFramesVariable);
    if (value == nullptr) return;
    script->entries = ReadDialogScript(value);
    if (script->entries.empty()) return;
    SetDriverDialogTestHook([script](const std::string& control, const DialogConfigValues&) {
        // An empty control name marks the start of a new drawing pass, so the places gathered for
        // the previous one are dropped.
        if (control.empty()) {
            script->drawing.clear();
            return;
        }
        // ImGui reports the rectangle of the item submitted last, so this hook has to be called
        // straight after its control is drawn.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        script->drawing.push_back({control, {POINT{static_cast<LONG>(min.x), static_cast<LONG>(min.y)},
                                             POINT{static_cast<LONG>(max.x), static_cast<LONG>(max.y)}}});
    });
    SetDriverDialogShownHook([script](kvEngine* engine) {
        const long frame = ++script->frames;
        script->places = script->drawing;
        // Due button events go out before this frame's entries are handled. Spent ones stay in the
        // list but match no later frame, since the count only rises.
        for (const auto& [at, place, down] : script->buttons)
            if (at == frame) platform::testing::PushDeviceMouse(g_MainWindow, place.x, place.y, 0, down);
        for (const DIALOGHOOKENTRY& entry : script->entries) {
            if (entry.frame != frame) continue;
            if (entry.action == '!') {
                std::error_code error;
                std::filesystem::create_directories("shots", error);
                // Takes the first unused number, so earlier shots are kept. With all 10000 names
                // in use no picture is taken.
                for (int i = 0; i < 10000; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "shots/shot%04d.jpg", i);
                    if (std::filesystem::exists(name, error)) continue;
                    std::snprintf(name, sizeof name, ".\\shots\\shot%04d.jpg", i);
                    kvEngine_SaveScreenshot(engine, name);
                    break;
                }
                continue;
            }
            // A name ending in '/' is the first entry of that list ("##driver-combo/").
            const bool first = entry.control.back() == '/';
            // The prefix test with the length check finds an item below the list but not the
            // list's own name, and the first match is the one drawn earliest. The parser refuses
            // empty control names for clicks, so back() above has a character to read.
            const auto found = std::find_if(script->places.begin(), script->places.end(), [&](const auto& place) {
                return first ? place.first.rfind(entry.control, 0) == 0 && place.first.size() > entry.control.size()
                             : place.first == entry.control;
            });
            // The click is dropped, not retried at a later frame; the log names what was on show
            // so the script can be corrected.
            if (found == script->places.end()) {
                std::string shown;
                for (const auto& place : script->places) shown += (shown.empty() ? "" : ", ") + place.first;
                LogMessage("@EWinMain: the graphics settings dialog shows no control \"%s\" (it shows %s)",
                           entry.control.c_str(), shown.c_str());
                continue;
            }
            // Corners (10, 20) and (110, 40) give (60, 30).
            const POINT middle{(found->second.first.x + found->second.second.x) / 2,
                               (found->second.first.y + found->second.second.y) / 2};
            // The click is spread over three frames so the dialog sees the pointer arrive before
            // the button changes: an entry for frame 3 moves at 3, presses at 4 and releases at 5.
            platform::testing::PushDeviceMouse(g_MainWindow, middle.x, middle.y, -1, false);
            script->buttons.emplace_back(frame + 1, middle, true);
            script->buttons.emplace_back(frame + 2, middle, false);
        }
    });
}

bool StartClient(HINSTANCE instance, LPSTR commandLine) {
    try {
        ReadStartupInput(commandLine);
        HWND window = CreateMainWindow(instance);
        // Has to come before the host is built, since the hooks are live only during its
        // constructor and are cleared right after it.
        winmain_ArmDialogScript();
        // The global is assigned only when the constructor has returned. Messages pumped before
        // that reach the host through g_ConstructingHost, and if the constructor throws the global
        // keeps its earlier value.
        g_RunningHost = new BASEHOST(instance, window, &g_SettingsDialog, true, g_PreCache);
        SetDriverDialogTestHook({});
        SetDriverDialogShownHook({});
        // The host was given the flag's address, so this reads the value as it stands after
        // construction.
        return !g_SettingsDialog;
    } catch (const EXCEPTION& exception) {
        // The reason goes into the log before the managers are shut down and the message box
        // opens, so it is on record whatever happens in those steps.
        WriteLogFile("Init.Log", "WinMain: Window creation failed!\r\n");
        WriteLogFile("Init.Log", exception.GetText());
        LogMessage("Error: %s", exception.GetText());
        // Deleting the host would end the process with code 0; its managers are
        // released here and the failure keeps a non-zero code for whoever started us.
        if (g_RunningHost != nullptr) g_RunningHost->Shutdown();
        const std::string text = std::string("Kelvara could not start:\n") + exception.GetText();
        FatalError("ERROR", text.c_str());
    } catch (...) {
        FatalRuntimeError();
    }
}

// Step 12: messages first; a frame whenever none waits.
int RunMessageLoop() {
    const long closeAfter = HookFrames(kCloseAfterFramesVariable);
    const long leaveMenuAfter = HookFrames(kLeaveMenuAfterFramesVariable);
    const std::vector<winmain_ScriptedKey> keys = winmain_ReadKeyScript();
    // A script that moves the mouse owns the cursor from the start, so only its moves count.
    if (std::any_of(keys.begin(), keys.end(), [](const winmain_ScriptedKey& k) { return k.action == '~'; }))
        platform::testing::UseFakeCursor(true);
    const std::vector<long> shots = winmain_ReadShotFrames();
    // Kept as a local for the whole loop, because the messages carry addresses of blocks this
    // object owns.
    CONTROLLERHOOKSCRIPT controllerScript = ReadControllerMessageScript();
    std::vector<CONTROLLERHOOKMESSAGE>& controllerMessages = controllerScript.messages;
    const char* holdList = std::getenv(kHooksWaitAtFramesVariable);
    std::vector<HOOKHOLD> holds = ReadHookHolds(holdList != nullptr ? holdList : "");
    const char* gateValue = std::getenv(kHooksAfterFileVariable);
    const std::string gate = gateValue != nullptr ? gateValue : "";
    // Without a gate file the hooks count from the first frame.
    bool hooksOpen = gate.empty();
    const char* closeFileValue = std::getenv(kCloseOnFileVariable);
    const std::string closeFile = closeFileValue != nullptr ? closeFileValue : "";
    long framesSinceCloseFile = -1;  // -1: the file is not there yet
    long frames = 0;
    MSG message{};
    for (;;) {
        // Peeking without removal keeps GetMessageA from blocking when the queue is empty. Because
        // of the continue below, the queue is drained before another frame is ticked.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // Zero means WM_QUIT, and its wParam is the code given to PostQuitMessage.
            if (GetMessageA(&message, nullptr, 0, 0) == 0) return static_cast<int>(message.wParam);
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        // Checked at each pass, since handling a message may have ended the host. The -1 becomes
        // the exit code.
        if (g_RunningHost == nullptr) return -1;
        g_RunningHost->Tick();
        if (!closeFile.empty()) {
            std::error_code error;
            // Counts ticks since the file was first seen, whatever the gate and the holds below
            // are doing. The test for equality posts the close just once.
            if (framesSinceCloseFile >= 0) ++framesSinceCloseFile;
            else if (std::filesystem::exists(closeFile, error)) framesSinceCloseFile = 0;
            if (framesSinceCloseFile == kCloseOnFileFrames && IsWindow(g_MainWindow))
                PostMessageA(g_MainWindow, WM_CLOSE, 0, 0);
        }
        if (!hooksOpen) {
            std::error_code error;
            // Once the file has been seen the gate stays open, even if the file goes away. Until
            // then the game ticks but no hook frame is counted.
            hooksOpen = std::filesystem::exists(gate, error);
            if (!hooksOpen) continue;
        }
        // A hold stops the hook count, not the game: Tick has already run, and frames still has
        // the number of the last counted frame.
        if (!holds.empty() && HookHoldsHeld(holds, frames, GetTimeMs(), winmain_FileExists)) continue;
        // Raised before the hooks are served, so the first counted frame is 1 and entries for
        // frame 0 never play.
        ++frames;
        if (!keys.empty()) winmain_PlayKeys(keys, frames);
        if (!controllerMessages.empty()) winmain_SendMessages(controllerMessages, frames);
        // A frame listed twice asks for two pictures. While there is no engine manager the shot is
        // skipped, not postponed.
        for (long shot : shots)
            if (shot == frames && g_RunningHost->context.engineManager)
                g_RunningHost->context.engineManager->TakeScreenshot(nullptr);
        if (frames == leaveMenuAfter) LeaveMainMenu();
        if (frames == closeAfter && IsWindow(g_MainWindow)) PostMessageA(g_MainWindow, WM_CLOSE, 0, 0);
    }
}

}  // namespace

// Set at the end of CreateMainWindow and not reset here when the window goes, hence the IsWindow
// tests before it is used.
HWND g_MainWindow = nullptr;
HINSTANCE g_MainInstance = nullptr;

// Handles closing itself and offers every other message to the host, then to Windows.
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // Puts WM_QUIT in the queue, which ends RunMessageLoop with code 0.
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // Sends WM_DESTROY to this procedure before it returns, so closing leads on to the quit
        // message. The host sees neither of the two messages.
        DestroyWindow(window);
        return 0;
    default:
        break;
    }
    // Splash screens and the pre-cache pump messages while the host is still being built.
    BASEHOST* host = g_RunningHost != nullptr ? g_RunningHost : g_ConstructingHost;
    if (host != nullptr) {
        // Only a non-zero result counts as handled. A host answering 0 still gets the default
        // treatment.
        if (const LRESULT result = host->WindowProc(window, message, wParam, lParam); result != 0) return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WinMain(HINSTANCE instance, [[maybe_unused]] HINSTANCE previous, LPSTR commandLine,
            [[maybe_unused]] int showMode) {
    g_MainInstance = instance;
    // Comes before the log calls, whose relative paths would otherwise point into whatever folder
    // the program was started from.
    EnterInstallationFolder();
    PrepareLogFolder();
    ArmCrashHandling();
    CreateLogFile("Init.Log");
    WriteLogFile("Init.Log", "WinMain: Creating window . . .\n\n");

    if (!StartClient(instance, commandLine)) return 0;

    int exitCode = 0;
    try {
        // Ends with 0 after WM_QUIT from a closed window, or with -1 when the host has gone while
        // the loop was running.
        exitCode = RunMessageLoop();
    } catch (...) {
        // The tick handles its own failures; anything that still escapes is fatal.
        FatalRuntimeError();
    }

    // After a normal close the window is already gone. It can still exist when the loop ended for
    // another reason, and it must go first, because a class cannot be unregistered while a window
    // of it exists.
    if (IsWindow(g_MainWindow)) DestroyWindow(g_MainWindow);
    UnregisterClassA(kMainWindowClass, instance);

    // A closed window ends the program as the host's own end does, so the managers
    // save their files and stop their threads. The host's end exits with code 0,
    // which is the loop's code on that path; any other code is kept.
    if (g_RunningHost != nullptr) {
        if (exitCode == 0) {
            delete g_RunningHost;  // does not return
        } else {
            // Releases the managers without ending the process, so the code from the loop can
            // still be returned.
            g_RunningHost->Shutdown();
        }
    }
    return exitCode;
}
