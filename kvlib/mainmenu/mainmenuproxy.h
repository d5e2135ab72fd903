// The main-menu screen: the first screen on the host's stack and the owner of what the
// start menu needs (an empty menu world, the main-menu component), routing frames,
// local messages, keys and typed characters into the component. It pushes the world
// client when the menu enters a world and takes over again when that ends. Started with
// "-offline" it pushes the offline client, with "-nethost" the world client of the
// given NetHost (logged in with the developer settings' test account), at its first
// frame and without the menu's own quick enter; the menu makes way as for a world entry
// and is back on the login page when that world ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/devsettings.h"
#include "host/gameclass.h"
#include "kelvara/worldclient.h"

struct HOSTCONTEXT;
class WORLDMGR;
class MAINMENU;

class MAINMENUPROXY : public GAMECLASS, public CONSOLE, public INPUTOBJECT, public LOCALRECEIVER {
public:
    static constexpr std::uint32_t ScreenshotAction = 160;
    static constexpr std::size_t HeldTextSize = 64;  // the copied user id and password

    // Throws EXCEPTION "MAINMENUPROXY : Init Failed" (or the component's text) after
    // undoing what was built. enterAtOnce runs the component's quick enter, except with
    // "-offline" or "-nethost", which bring their own world.
    MAINMENUPROXY(HOSTCONTEXT* context, bool enterAtOnce);
    ~MAINMENUPROXY() override;
    MAINMENUPROXY(const MAINMENUPROXY&) = delete;
    MAINMENUPROXY& operator=(const MAINMENUPROXY&) = delete;

    bool Update(void* args) override;
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override;
    bool HandleMessage(std::uint32_t id, std::uint32_t size, void* data);
    BYTE OnInput() override;
    // As the world client's owner: 1012 (the failure text's address) is logged and goes
    // to the component.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    // The console part: typed lines and characters go to the component.
    int Print(const char* text) override;
    int Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void InputText(const char* text) override;
    void InputKey(char key) override;
    int Control(int command) override;
    int Draw() override;
    int GetInputFlag() override;
    bool AcceptsInput() override;
    bool SetInputFlag(unsigned char flag) override;
    int GetState() override;
    int GetSubState() override;
    bool TakesControlKeys() override { return true; }  // Tab and Enter are the menu's keys

    // The next Update answers false, so the host removes the menu.
    void Close() { quitRequested = 1; }

    HOSTCONTEXT* GetContext() const { return context; }
    MAINMENU* GetComponent() const { return component; }
    WORLDMGR* GetMenuWorld() const { return menuWorld; }
    bool IsEntryPending() const { return entryPending != 0; }
    bool IsReRegistering() const { return reRegister != 0; }
    bool IsQuitRequested() const { return quitRequested != 0; }
    bool IsInitialised() const { return initialised != 0; }
    float GetCurrentTime() const { return currentTime; }
    // The copy of the last world entry; its texts point into the screen's own buffers.
    const WORLDENTRYINFO& GetWorldEntry() const { return worldEntry; }
    const char* GetHeldUserId() const { return userIdText; }
    const char* GetHeldPassword() const { return passwordText; }  // HeldTextSize bytes

protected:
    // The world client of a record; tests make their own. May throw EXCEPTION.
    virtual GAMECLASS* MakeWorldClient(const WORLDENTRYINFO& record);
    // The offline client of "-offline"; tests make their own. May throw EXCEPTION.
    virtual GAMECLASS* MakeOfflineClient();

private:
    bool Init(bool enterAtOnce);
    void Release();
    // "-offline" or "-nethost" on the first frame; true when a world screen went up.
    bool StartFromCommandLine();
    void StartOffline();
    void StartNetHost();
    // The world client of the copied record above the menu (Update's step 7).
    void PushWorldClient();
    // A world screen that did not come up: logged, shown on the login page, the menu back.
    void WorldDidNotStart(const char* text);
    void WipeHeldPassword();
    void SendHost(std::uint32_t id, std::uint32_t size, void* data);
    void SendInput(std::uint32_t id);

    HOSTCONTEXT* context;
    WORLDENTRYINFO worldEntry{};
    char userIdText[HeldTextSize] = {};
    char passwordText[HeldTextSize] = {};
    BYTE entryPending = 0;
    BYTE reRegister = 0;
    BYTE quitRequested = 0;
    BYTE deviceWasLost = 0;
    CONSOLE* startConsole = nullptr;
    CONSOLE* reEntryConsole = nullptr;
    WORLDMGR* menuWorld = nullptr;
    MAINMENU* component = nullptr;
    COMPONENT* componentObject = nullptr;  // owned; what the factory returned
    BYTE initialised = 0;
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    bool consoleTaken = false;    // the start console is kept and ours is installed
    bool startHandled = false;    // "-offline" and "-nethost" act on the first frame only
    bool offlineRunning = false;  // the offline client sends no 1016 when it ends
    bool failureReported = false; // the world client sent 1012 while it was being made
};
