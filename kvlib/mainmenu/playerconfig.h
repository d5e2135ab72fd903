// The start menu's player settings: the saved login in the user's registry (key
// "Software\Brindlow\Kelvara": "UserName", "Password" enciphered as hex, "SaveLogin"),
// everything else in "Ini\player.ini", and a per-action view of the host input
// manager's key bindings for the key list. The shell owns one; other code makes short-
// lived ones (construct, Load, change, Save, destroy).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

struct HOSTCONTEXT;

class PLAYERCONFIG {
public:
    static constexpr int KeyTableSize = 255;  // actions 0-254
    static constexpr int QuickMessageCount = 26;  // sms-A to sms-Z
    static constexpr int QuickMessageSize = 240;
    static constexpr int UserNameSize = 64;
    static constexpr int PasswordSize = 64;
    static constexpr int DefaultServerSize = 128;
    static constexpr int MaxUserNameSet = 40;
    static constexpr int MaxPasswordSet = 32;
    static constexpr std::int32_t CurrentVersion = 4;  // what this client writes

    // Keys bound to one action; -1 for none. Alt combinations are the key code + 256.
    struct KEYS {
        std::int32_t primary;
        std::int32_t secondary;
    };

    // Context null, version 0, the controls' defaults; the first block is left to ResetAll.
    PLAYERCONFIG();
    // Wipes the password.
    ~PLAYERCONFIG();
    PLAYERCONFIG(const PLAYERCONFIG&) = delete;
    PLAYERCONFIG& operator=(const PLAYERCONFIG&) = delete;

    // Defaults of the first block, then the registry, then "Ini\player.ini" (written
    // when missing or damaged; a damaged one is kept as "Ini\player.ini.bad" first);
    // a file older than version 4 loses the saved password. With a context, the key
    // table is rebuilt from "ini\keys.ini".
    void Load();
    // Registry, then "Ini\player.ini" through a temporary file renamed over it (on a
    // failure the old file stays and the failure is logged), then, with a context,
    // the input manager's keys file.
    void Save();

    void ResetAll();
    void ResetAudio();
    void ResetVideo();
    // Mouse values and quick messages; with a context the input manager's default
    // bindings shown in the key table (written by the next Save).
    void ResetControls();

    void SetUserName(const char* text);              // at most 40 characters; null: empty
    void SetPassword(const char* text);              // at most 32 characters; null: empty
    void SetQuickMessage(int index, const char* text);  // index 0-25, at most 239 characters

    // Binds key to action (its old primary becoming the secondary), taking it from any
    // other action, and writes the bindings to "ini\keys.ini".
    void AssignKey(int action, int key);
    void ClearKeys(int action);
    // Keeps the context and rebuilds the key table from the host's input manager, which
    // loads its defaults first when useDefaults is set. A null context does nothing.
    void BuildKeyTable(HOSTCONTEXT* context, bool useDefaults);

    HOSTCONTEXT* context;
    std::int32_t configVersion;
    BYTE musicOn;
    BYTE soundOn;
    float musicVolume;    // 0-1
    float soundVolume;    // 0-1
    float detail;         // 0-1
    float dynamicLights;  // 0-1
    std::array<KEYS, KeyTableSize> keyTable;
    std::array<std::array<char, QuickMessageSize>, QuickMessageCount> quickMessages;
    BYTE invertMouse;
    BYTE interfaceMovement;
    float mouseSensitivity;  // 0-1
    char userName[UserNameSize];
    char password[PasswordSize];  // clear text while in memory, never logged
    char defaultServer[DefaultServerSize];
    std::int32_t lastServer;
    std::int32_t lastCharacter;
    BYTE saveLogin;

private:
    void ResetControlValues();
    void LoadRegistry();
    void ApplyLine(const std::string& line);
    void SaveRegistry();
    // Through a temporary file; when it cannot be written the old file stays, and that is logged.
    void WriteSettingsFile();
    // The input manager's bindings into the key table.
    void ReadBindings();
    // The key table into the input manager's bindings and "ini\keys.ini".
    void WriteBindings();
};
