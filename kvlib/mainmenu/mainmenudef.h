// The main-menu component (category 9, type id 40002): owner of the start-menu shell,
// the menu music and the sample sound, and the answer to the menu's local messages.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "gamebase/component.h"

struct HOSTCONTEXT;
struct kvSoundMusic;
class CUIShell;
class PLAYERCONFIG;

// The data block of 1019 and 1023.
struct MENUSETTINGS {
    std::uint8_t musicOn;
    std::uint8_t soundOn;
    float volumes[4];  // music, sound, detail, dynamic lights; 0-1
    std::uint8_t invertMouse;
    std::uint8_t interfaceMovement;
    float mouseSensitivity;
};
static_assert(sizeof(MENUSETTINGS) == 28);

// The data block of 1017 and 1018.
struct MACROREQUEST {
    std::int32_t index;  // 0-25
    std::int32_t size;   // 1017: the buffer's size
    char* text;          // 1017: the buffer; 1018: the new text, may be null
};

// The data block of 1026.
struct STARTOPTION {
    std::int32_t key;
    std::int32_t count;
    std::uint8_t* value;
};
static_assert(sizeof(STARTOPTION) == 16);

// What the main-menu screen calls of its component.
class MAINMENU : public COMPONENT {
public:
    // 1: the component part, 2: this interface.
    void* QueryInterface(std::uint32_t kind) override;
    virtual bool Frame(float seconds) = 0;  // false: the menu ends
    virtual bool Receive(std::uint16_t id, std::int32_t size, void* data) = 0;
    virtual void OnConsoleText(const char* text) = 0;
    virtual void OnChar(int character) = 0;
    virtual void OnKey(int key) = 0;
};

class MAINMENUDEF : public MAINMENU {
public:
    static constexpr std::uint32_t InterfaceKind = 2;
    static constexpr const char* SampleSound = ".\\sound\\VOX\\COP\\copwarning1-Rep.wav";
    static constexpr const char* MusicFile = ".\\ini\\bgmusic.ini";
    // Local messages.
    static constexpr std::uint16_t LoginErrorMessage = 1012;     // 8 bytes: the text's address
    static constexpr std::uint16_t EnterWorldMessage = 1014;
    static constexpr std::uint16_t RestartMessage = 1016;        // with data after a world session
    static constexpr std::uint16_t ReadMacroMessage = 1017;      // MACROREQUEST
    static constexpr std::uint16_t WriteMacroMessage = 1018;     // MACROREQUEST
    static constexpr std::uint16_t ReadSettingsMessage = 1019;   // MENUSETTINGS
    static constexpr std::uint16_t WriteSettingsMessage = 1023;  // MENUSETTINGS
    static constexpr std::uint16_t ResumeMessage = 1024;
    static constexpr std::uint16_t SuspendMessage = 1025;
    static constexpr std::uint16_t StartOptionMessage = 1026;    // STARTOPTION
    static constexpr std::int32_t QuickEnterKey = 2;

    // Throws EXCEPTION "MAINMENUDEF : Init Failed." when no shell can be made.
    explicit MAINMENUDEF(HOSTCONTEXT* context);
    ~MAINMENUDEF() override;
    MAINMENUDEF(const MAINMENUDEF&) = delete;
    MAINMENUDEF& operator=(const MAINMENUDEF&) = delete;

    // The time argument is not used: the frame time is measured here.
    bool Frame(float seconds) override;
    bool Receive(std::uint16_t id, std::int32_t size, void* data) override;
    void OnConsoleText(const char* text) override;
    void OnChar(int character) override;
    void OnKey(int key) override;

    // A new shell on the login page, the tracks read, the menu music started when the
    // settings want it, the sample sound loaded. False (logged) when the shell fails.
    bool CreateShell();
    // The shell, the music, the sample sound and the pending text go.
    void Release();

    HOSTCONTEXT* GetContext() const { return context; }
    CUIShell* GetShell() const { return shell.get(); }
    kvSoundMusic* GetMusic() const { return music; }
    std::uint32_t GetSample() const { return sample; }
    const char* GetMenuTrack() const { return menuTrack; }
    const char* GetCreditsTrack() const { return creditsTrack; }
    // The track as a new stream of the engine manager, or null (no sound system, music
    // switched off, no such file). A track that is not named or whose file does not
    // exist is logged once.
    kvSoundMusic* LoadTrack(const char* path);
    // The login error kept while no shell exists; null when there is none.
    const char* GetPendingMessage() const { return hasPendingMessage ? pendingMessage.c_str() : nullptr; }

private:
    // Runs a call into the shell; a 1014 that arrives meanwhile deletes the shell only
    // once the call has returned.
    template <class Call>
    void InShell(Call&& call);
    void FinishDeferredRelease();
    // The menu track, when the settings want music and none is open.
    void StartMusic(const PLAYERCONFIG& settings);
    void KeepPendingMessage(const char* text);
    void ClearPendingMessage();
    bool Restart(std::int32_t size);
    bool ReadMacro(std::int32_t size, void* data);
    bool WriteMacro(std::int32_t size, void* data);
    bool ReadSettings(std::int32_t size, void* data);
    bool WriteSettings(std::int32_t size, void* data);
    bool StartOption(std::int32_t size, void* data);

    HOSTCONTEXT* context;
    std::unique_ptr<CUIShell> shell;
    kvSoundMusic* music = nullptr;
    std::uint32_t sample = 0;
    char menuTrack[256] = {};
    char creditsTrack[256] = {};
    std::string pendingMessage;
    std::set<std::string> missingTracks;  // logged already
    std::uint8_t hasPendingMessage = 0;
    std::uint32_t previousFrameMs = 0;
    std::uint8_t frameStarted = 0;
    // 1014 while a call into the shell runs: the shell goes once that call has returned.
    std::uint8_t inShellFrame = 0;
    std::uint8_t releaseAfterFrame = 0;
    // A shell that could not be rebuilt ends the menu at its next frame.
    std::uint8_t shellFailed = 0;
};
