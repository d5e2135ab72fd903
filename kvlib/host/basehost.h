// The application host: owner of the client's long-lived managers, the shared
// context and the screen stack. Its constructor is the program's start-up, its
// destructor the orderly end of the process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/commandparser.h"
#include "host/gameclass.h"
#include "host/hostcontext.h"
#include "platform/win32/types.h"

class FACTIONTABLE;
class SCRIPTMGR;
class FXSCRIPTMGR;
class CONSOLE;
class EXCEPTION;

// Local message ids the host serves or sends.
namespace HostMessage {
constexpr std::uint32_t ClientCharacterRecord = 160;   // 32 bytes; byte 8 selects a character row
constexpr std::uint32_t ClientText = 1001;             // 8 bytes: receives a text pointer
constexpr std::uint32_t ClientCharacterSummary = 1013; // 48 bytes
constexpr std::uint32_t Screen1016 = 1016;             // 1016-1019 and 1023 go to the screens, top down
constexpr std::uint32_t Screen1017 = 1017;
constexpr std::uint32_t Screen1018 = 1018;
constexpr std::uint32_t Screen1019 = 1019;
constexpr std::uint32_t SetHostText = 1021;
constexpr std::uint32_t Screen1023 = 1023;
constexpr std::uint32_t RunSecondScreenFirst = 1024;
constexpr std::uint32_t RunTopScreenAfterRelease = 1025;
constexpr std::uint32_t UnloadIdle = 1027;             // to a resource manager
constexpr std::uint32_t ShowText = 4030;               // 16 bytes {text, colour}
constexpr std::uint32_t LookupText = 5100;             // 24 bytes {kind, value, text out}
constexpr std::uint32_t ConsoleVarsChanged = 10001;
constexpr std::uint32_t ExecuteCommand = 10003;
constexpr std::uint32_t AddInputReceiver = 10005;
constexpr std::uint32_t RemoveInputReceiver = 10006;
constexpr std::uint32_t AddInputReceiverLast = 10007;
constexpr std::uint32_t GetInputManager = 10011;
constexpr std::uint32_t LocalisePath = 10015;
constexpr std::uint32_t SetMusic = 10016;
constexpr std::uint32_t IsClient = 10017;
constexpr std::uint32_t LanguageId = 10018;
constexpr std::uint32_t Nothing = 10019;
constexpr std::uint32_t CheckInstalledFiles = 10020;   // 8194 bytes
constexpr std::uint32_t ClientContext = 10100;         // 8 bytes: receives the client's context copy
constexpr std::uint32_t ClientWorldId = 10105;         // 4 bytes
}  // namespace HostMessage

// Anything that takes local messages (id, size in bytes, data block).
class LOCALRECEIVER {
public:
    virtual ~LOCALRECEIVER() = default;
    virtual bool Receive(std::uint32_t id, std::uint32_t size, void* data) = 0;  // handled
};

// A local message waiting for the companion windows; the host owns the data block (malloc).
struct DEFERREDMESSAGE {
    std::uint32_t id;
    std::uint32_t size;
    void* data;
};

class HOST : public ERRORCLASS, public LOCALRECEIVER {
public:
    HOST() = default;
    ~HOST() override = default;
    HOST(const HOST&) = delete;
    HOST& operator=(const HOST&) = delete;

    virtual void PushScreen(GAMECLASS* screen, void* args) = 0;
    virtual bool HandleHotkeys(HOSTCONTEXT* clientContext) = 0;
    virtual HOSTCONTEXT* GetContext() = 0;
    virtual HWND GetWindow() = 0;
    virtual HINSTANCE GetInstance() = 0;
    virtual bool IsActive() = 0;
    virtual void Tick() = 0;
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void* GetManager(int kind) = 0;
    virtual void PostMessage(std::uint32_t id, std::uint32_t size, void* data) = 0;

    std::vector<HWND> companionWindows;  // in registration order
    std::vector<DEFERREDMESSAGE> deferredMessages;
};

class BASEHOST : public HOST, public INPUTOBJECT {
public:
    static constexpr int MaxTempNames = 20;
    static constexpr std::uint32_t SettingsSaveInterval = 30000;  // ms of accumulated frame time
    static constexpr std::uint32_t AffinityInterval = 10000;
    static constexpr std::uint32_t FrameIntervalMs = 6;

    // The start-up. mainMenuFlag is handed to the main menu. When start-up leaves
    // *settingsDialog set, the managers are already released and no screen is pushed.
    // Throws EXCEPTION (by value) after shutting down what was built.
    BASEHOST(HINSTANCE instance, HWND window, bool* settingsDialog, bool mainMenuFlag, bool precache);
    // Forgets the running host, releases everything and ends the process with code 0.
    ~BASEHOST() override;

    void PushScreen(GAMECLASS* screen, void* args) override;            // frametick.cpp
    bool HandleHotkeys(HOSTCONTEXT* clientContext) override;           // basehost_messages.cpp
    HOSTCONTEXT* GetContext() override { return &context; }
    HWND GetWindow() override { return window; }
    HINSTANCE GetInstance() override { return instance; }
    bool IsActive() override { return windowActive != 0; }
    void Tick() override;                                              // frametick.cpp
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;  // basehost_messages.cpp
    void* GetManager(int kind) override;  // 12: faction table, 15: script manager, else null
    void PostMessage(std::uint32_t id, std::uint32_t size, void* data) override;  // basehost_messages.cpp
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;      // basehost_messages.cpp
    BYTE OnInput() override;                                                     // basehost_messages.cpp

    void Startup(bool* settingsDialog);
    void InitResources();
    void CheckGameData();
    void ReadLanguage();
    bool ReadCommandFile(const char* path);
    void PrecacheModels();
    void Shutdown();  // each pointer is cleared after its object goes, so a second call deletes nothing

    // Whether the model pre-cache must run, from ".\ini\cache.ini", ".\_cache_" and ".\models.tmp";
    // writes the marker files as start-up does.
    static bool CheckModelCache(bool precacheRequested);

    HOSTCONTEXT context;
    WINUPDATELIST* stack = nullptr;  // the head; the top screen is directly behind it
    BYTE quit = 0;
    BYTE extro = 1;                  // show the extro slides at the end
    std::uint32_t lastFrameTime = 0;
    std::unique_ptr<char[]> languageCode;  // e.g. "ENG"; null when none
    std::unique_ptr<FACTIONTABLE> factionTable;
    std::unique_ptr<SCRIPTMGR> scriptMgr;
    std::unique_ptr<FXSCRIPTMGR> fxScriptMgr;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    BYTE windowActive = 1;
    BYTE activationRequest = 0;
    BYTE deactivationRequest = 0;
    std::unique_ptr<INPUTMGR> inputMgr;
    BYTE consoleOpenRequest = 0;
    void* musicStream = nullptr;  // stopped and freed through the engine manager at the end
    float colour[4] = {};         // red, green, blue, alpha
    std::uint32_t settingsSaveTimer = 10000;
    std::uint32_t affinityTimer = 10000;
    BYTE runSecondScreenFirst = 0;
    std::string text;  // the answer to companion query 1
    std::array<std::string, MaxTempNames> tempNames;
    std::uint32_t tempNameCount = 0;

protected:
    // Only the host's own record and an empty stack head, for driving the tick and the
    // messages without a start-up. The destructor still ends the process.
    struct BareTag {};
    BASEHOST(HINSTANCE instance, HWND window, BareTag);

private:
    // What the command parser and the input manager reach through the host.
    class ParserOwner : public COMMANDPARSER::Owner {
    public:
        explicit ParserOwner(BASEHOST& host) : host(host) {}
        bool Receive(int id, int size, const void* data) override;
        CONSOLE* GetConsole() override;

    private:
        BASEHOST& host;
    };
    // The mouse controller as the input manager reads it; nothing while there is none.
    class MouseOwner : public INPUTMOUSE {
    public:
        explicit MouseOwner(BASEHOST& host) : host(host) {}
        bool Recenter() override;
        bool Update() override;
        bool GetAxis(int axis, float& value) override;
        bool GetButton(int button, float& value) override;

    private:
        BASEHOST& host;
    };
    void Construct();  // steps 1 and 2 of the start-up
    void ApplyAffinity();
    void DeleteTopEntry();
    // A screen failed: it leaves the stack; with none left the program ends with the text.
    void DropFailedScreen(const EXCEPTION& error);

    ParserOwner parserOwner{*this};
    MouseOwner mouseOwner{*this};
    INPUTOWNER inputOwner;
};

// The process's host pointers: the running host (set by WinMain once the constructor
// returns, cleared by the destructor) and the host under construction (set first thing
// by the constructor), which the window procedure falls back to while start-up runs.
extern BASEHOST* g_RunningHost;
extern BASEHOST* g_ConstructingHost;
