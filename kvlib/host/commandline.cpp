#include "host/commandline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/inifile.h"
#include "host/logfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_pak.h"
#include "net/addresses.h"
#include "platform/winsock/winsock.h"

bool g_StartTokenGiven = false;
bool g_SettingsDialog = false;
bool g_PreCache = false;
bool g_OfflineStart = false;
std::string g_OfflineWorld;
bool g_NetHostStart = false;
std::uint64_t g_NetHostAddress = 0;
bool g_UpdaterAddress = false;

namespace {

// The updater's lines are read in pieces of this many characters at most.
constexpr std::size_t kMaxLine = 255;
// Text fields hold 260 bytes with their terminator.
constexpr std::size_t kMaxText = 259;
// The base address always uses the game port, whatever the updater says.
constexpr int kBasePort = 7000;

constexpr const char* kTokenKey = "game.launcher.token";
constexpr const char* kDefaultToken = "quillmarbleorchard";

// Up to kMaxLine characters, ending after a line feed; false at the end of the file.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    while (line.size() < kMaxLine) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

std::string_view StripLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

std::string TextValue(std::string_view value) {
    const std::size_t end = value.find_first_of("\r\n");
    if (end != std::string_view::npos) value = value.substr(0, end);
    return std::string(value.substr(0, kMaxText));
}

// The "%i" reading: decimal, 0x hexadecimal or 0 octal, after optional blanks
// and sign. Keeps target when no number starts the text.
void NumberValue(std::string_view value, std::int32_t& target) {
    const std::string text(StripLineEnd(value));
    const char* start = text.c_str();
    char* end = nullptr;
    const long long number = std::strtoll(start, &end, 0);
    if (end == start) return;
    target = static_cast<std::int32_t>(number);
}

// A yes/no key: -1 (or nothing readable) keeps the flag.
void FlagValue(std::string_view value, bool& target) {
    std::int32_t number = -1;
    NumberValue(value, number);
    if (number != -1) target = number != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool commandline_IsDigit(char c) { return c >= '0' && c <= '9'; }

// Command-line words reach the log: one short printable piece of them.
std::string commandline_Printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

void commandline_RefuseNetHost(std::string_view word, const char* reason) {
    LogMessage("@EWinMain : -nethost \"%s\" refused: %s; starting without it", commandline_Printable(word).c_str(),
               reason);
}

// The IPv4 address of a dotted text or a host name, as the socket layer keeps it.
bool commandline_ResolveIPv4(const std::string& name, std::uint32_t& address) {
    WSADATA started{};
    if (WSAStartup(MAKEWORD(2, 2), &started) != 0) return false;
    const hostent* host = gethostbyname(name.c_str());
    const bool found = host && host->h_length == 4 && host->h_addr_list && host->h_addr_list[0];
    if (found) std::memcpy(&address, host->h_addr_list[0], sizeof address);
    WSACleanup();
    return found;
}

// "ADDRESS:PORT" into the address value; false (logged) for anything else.
bool commandline_ParseNetHost(std::string_view word, std::uint64_t& value) {
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) {
        commandline_RefuseNetHost(word, "no port, give ADDRESS:PORT");
        return false;
    }
    const std::string_view host = word.substr(0, colon);
    const std::string_view port = word.substr(colon + 1);
    if (host.empty()) {
        commandline_RefuseNetHost(word, "no address before the port");
        return false;
    }
    if (port.empty()) {
        commandline_RefuseNetHost(word, "no port after the colon");
        return false;
    }
    if (!commandline_IsDigit(port.front())) {
        commandline_RefuseNetHost(word, "the port is not a number");
        return false;
    }
    std::size_t digits = 0;
    std::uint32_t number = 0;
    for (; digits < port.size() && commandline_IsDigit(port[digits]); ++digits)
        number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(port[digits] - '0'), 100000);
    if (digits < port.size()) {
        commandline_RefuseNetHost(word, "extra text after the port");
        return false;
    }
    if (number < 1 || number > 65535) {
        commandline_RefuseNetHost(word, "the port is out of range (1 to 65535)");
        return false;
    }
    std::uint32_t address = 0;
    if (!commandline_ResolveIPv4(std::string(host), address)) {
        commandline_RefuseNetHost(word, "the address does not resolve");
        return false;
    }
    value = MakeAddressValue(address, number);
    return true;
}

}  // namespace

bool ReadUpdaterIni(UPDATERSETTINGS& settings) {
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("ini\\updater.ini");
    if (!file) return false;
    settings.fileFound = true;

    std::string line;
    while (ReadLine(*file, line)) {
        const std::string_view text(line);
        const std::size_t equals = text.find('=');
        // Without an equals sign no key has a value.
        if (equals == std::string_view::npos) continue;
        const std::string_view value = text.substr(equals + 1);
        const auto starts = [&text](std::string_view key) { return text.substr(0, key.size()) == key; };

        if (starts("PATCHPREFIX")) settings.patchPrefix = TextValue(value);
        if (starts("SERVERIP")) settings.serverAddress = TextValue(value);
        if (starts("GAMESERVERIP")) settings.gameServerAddress = TextValue(value);
        if (starts("PORT")) NumberValue(value, settings.port);
        if (starts("GAMESERVERPORT")) NumberValue(value, settings.gameServerPort);
        if (starts("EXE")) settings.executable = TextValue(value);
        if (starts("HOMEURL")) settings.homeUrl = TextValue(value);
        if (starts("FTPSERVER")) settings.ftpServer = TextValue(value);
        if (starts("TESTPATCHDIR")) settings.testPatchFolder = TextValue(value);
        if (starts("RETAILPATCHDIR")) settings.retailPatchFolder = TextValue(value);
        if (starts("ISRETAILVERSION")) FlagValue(value, settings.retailVersion);
        if (starts("USELOCALPORT")) FlagValue(value, settings.useLocalPort);
        if (starts("LOCALPORT")) NumberValue(value, settings.localPort);
    }
    return true;
}

bool ApplyUpdaterIni() {
    g_UpdaterAddress = false;
    UPDATERSETTINGS settings;
    if (!ReadUpdaterIni(settings)) return false;

    std::string host = settings.gameServerAddress;
    while (!host.empty() && host.back() == ' ') host.pop_back();
    char address[kMaxText + 16];
    std::snprintf(address, sizeof address, "%s:%d", host.c_str(), kBasePort);
    SetIniValue("NETBASEIP", address);

    const std::string note = std::string("WinMain: Current server connection: ") + address + "\n\n";
    WriteLogFile("Init.Log", note.c_str());
    g_UpdaterAddress = true;
    return true;
}

void LoadStartupSettings() {
    std::unique_ptr<Kv::VFileDos> file = OpenDiskFile("kelvara.yaml", VFileAccess::Read);
    if (file) GetConfigManager()->Load(*file);  // a first run has none
}

std::string GetLauncherToken() {
    Kv::IConfig* setting = GetConfigManager()->RegisterString(
        kTokenKey, kDefaultToken, "Word the launcher puts before the server address", "Launcher Token");
    return *setting->GetValueText();
}

bool ParseCommandLine(char* commandLine) {
    g_StartTokenGiven = false;
    g_SettingsDialog = false;
    g_PreCache = false;
    g_OfflineStart = false;
    g_OfflineWorld.clear();
    g_NetHostStart = false;
    g_NetHostAddress = 0;
    if (commandLine == nullptr) return true;

    const std::string token = GetLauncherToken();
    bool expectAddress = false;
    bool expectWorld = false;  // the world file after "-offline" may be left out
    bool expectNetHost = false;
    char* cursor = commandLine;
    while (true) {
        while (IsBlank(*cursor)) ++cursor;
        if (*cursor == '\0') break;
        char* word = cursor;
        while (*cursor != '\0' && !IsBlank(*cursor)) ++cursor;
        if (*cursor != '\0') *cursor++ = '\0';

        if (expectAddress) {
            if (!g_UpdaterAddress || std::strchr(word, ':') != nullptr) SetIniValue("NETBASEIP", word);
            expectAddress = false;
            continue;
        }
        if (expectWorld) {
            expectWorld = false;
            if (word[0] != '-') {
                g_OfflineWorld = word;
                continue;
            }
        }
        if (expectNetHost) {
            expectNetHost = false;
            if (word[0] != '-') {
                g_NetHostStart = commandline_ParseNetHost(word, g_NetHostAddress);
                if (!g_NetHostStart) g_NetHostAddress = 0;
                continue;
            }
            commandline_RefuseNetHost("", "no address before the next switch");
        }
        // An emptied token setting turns the launcher hand-over off.
        if (!token.empty() && EqualsNoCase(word, token)) {
            g_StartTokenGiven = true;
            expectAddress = true;
        }
        if (EqualsNoCase(word, "-sysconfig")) g_SettingsDialog = true;
        if (EqualsNoCase(word, "-precache")) g_PreCache = true;
        if (EqualsNoCase(word, "-offline")) {
            g_OfflineStart = true;
            g_OfflineWorld.clear();
            expectWorld = true;
        }
        if (EqualsNoCase(word, "-nethost")) {
            // The last one counts, even when it is refused.
            g_NetHostStart = false;
            g_NetHostAddress = 0;
            expectNetHost = true;
        }
    }
    if (expectNetHost) commandline_RefuseNetHost("", "no address at the end of the line");
    return !expectAddress;
}
