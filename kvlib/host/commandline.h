// Start-up input: the updater's settings file "ini\updater.ini" and the words of
// the command line, which together decide the base server address.
#pragma once

#include <cstdint>
#include <string>

// What the updater left in "ini\updater.ini"; lives only during start-up.
struct UPDATERSETTINGS {
    std::string patchPrefix;
    std::string serverAddress;
    std::string gameServerAddress;
    std::int32_t port = 0;
    std::int32_t gameServerPort = 7000;
    std::string executable;
    std::string homeUrl;
    std::string ftpServer;
    std::string testPatchFolder;
    std::string retailPatchFolder;
    bool retailVersion = true;
    bool fileFound = false;
    bool useLocalPort = false;
    std::int32_t localPort = 0;
};

// Command-line state. All but the updater-address flag are cleared by
// ParseCommandLine; that flag is set when "ini\updater.ini" supplied the base address.
extern bool g_StartTokenGiven;
extern bool g_SettingsDialog;  // "-sysconfig"
extern bool g_PreCache;        // "-precache"
extern bool g_OfflineStart;    // "-offline [world file]": a local world instead of the login
extern std::string g_OfflineWorld;  // the word after "-offline" unless it starts with '-'; else empty
// "-nethost ADDRESS:PORT", a developer's way into the online world past the login: the
// NetHost's address (IPv4 as the socket layer keeps it in the low half, the port in the
// high half). A word that is no such address is refused with a line in the error log,
// and the start goes on without it (both cleared).
extern bool g_NetHostStart;
extern std::uint64_t g_NetHostAddress;
extern bool g_UpdaterAddress;

// Fills settings from "ini\updater.ini"; false (settings untouched) when the file
// cannot be opened.
bool ReadUpdaterIni(UPDATERSETTINGS& settings);

// Clears the updater-address flag, then, when "ini\updater.ini" exists, stores
// its game server address with port 7000 under "NETBASEIP", notes it in
// "Init.Log" and sets the flag. True when the file was read.
bool ApplyUpdaterIni();

// Reads "kelvara.yaml" into the settings before any start-up input is read, so
// the launcher token and the installed-file keys are the player's values. The
// host's own load later applies the same values again.
void LoadStartupSettings();

// The launcher's start token, from the setting "game.launcher.token".
std::string GetLauncherToken();

// Splits commandLine in place at blanks and acts on each word. True when the last
// word left the parser idle (false when the start token ended the line). A null
// line is an empty one.
bool ParseCommandLine(char* commandLine);
