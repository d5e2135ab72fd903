// The main-menu component (category 9, type id 40002): owner of the start-menu shell,
// the menu music and the sample sound, and the answer to the menu's local messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gamebase/component.h"

struct HOSTCONTEXT;
struct kvSoundMusic;
class CUIShell;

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

    // Throws EXCEPTION "MAINMENUDEF : Init Failed." when no shell can be made.
    explicit MAINMENUDEF(HOSTCONTEXT* context);
    ~MAINMENUDEF() override;
    MAINMENUDEF(const MAINMENUDEF&) = delete;
    MAINMENUDEF& operator=(const MAINMENUDEF&) = delete;

    bool Frame(float seconds) override;
    bool Receive(std::uint16_t id, std::int32_t size, void* data) override;
    void OnConsoleText(const char* text) override;
    void OnChar(int character) override;
    void OnKey(int key) override;

    bool CreateShell();
    void Release();

    HOSTCONTEXT* GetContext() const { return context; }
    CUIShell* GetShell() const { return shell.get(); }
    kvSoundMusic* GetMusic() const { return music; }
    const char* GetMenuTrack() const { return menuTrack; }
    const char* GetCreditsTrack() const { return creditsTrack; }

private:
    HOSTCONTEXT* context;
    std::unique_ptr<CUIShell> shell;
    kvSoundMusic* music = nullptr;
    std::uint32_t sample = 0;
    char menuTrack[256] = {};
    char creditsTrack[256] = {};
    std::string pendingMessage;
    std::uint8_t hasPendingMessage = 0;
    std::uint32_t previousFrameMs = 0;
    std::uint8_t frameStarted = 0;
    // 1014 while the shell's frame runs: the shell goes once its frame has returned.
    std::uint8_t inShellFrame = 0;
    std::uint8_t releaseAfterFrame = 0;
};
