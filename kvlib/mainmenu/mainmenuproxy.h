// The main-menu screen: the first screen on the host's stack and the owner of what the
// start menu needs (an empty menu world, the main-menu component), routing frames,
// local messages, keys and typed characters into the component. It pushes the world
// client when the menu enters a world and takes over again when that ends. Started with
// "-offline" it pushes the offline client, with "-nethost" the world client of the
// given NetHost (logged in with the developer settings' test account).
#pragma once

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
    // Throws EXCEPTION "MAINMENUPROXY : Init Failed" (or the component's text) after
    // undoing what was built.
    MAINMENUPROXY(HOSTCONTEXT* context, bool enterAtOnce);
    ~MAINMENUPROXY() override;
    MAINMENUPROXY(const MAINMENUPROXY&) = delete;
    MAINMENUPROXY& operator=(const MAINMENUPROXY&) = delete;

    bool Update(void* args) override;
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override;
    bool HandleMessage(std::uint32_t id, std::uint32_t size, void* data);
    BYTE OnInput() override;
    // As the world client's owner: 1012 goes to the component.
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

    // The next Update answers false, so the host removes the menu.
    void Close() { quitRequested = 1; }

    HOSTCONTEXT* GetContext() const { return context; }
    MAINMENU* GetComponent() const { return component; }
    WORLDMGR* GetMenuWorld() const { return menuWorld; }
    bool IsEntryPending() const { return entryPending != 0; }
    bool IsReRegistering() const { return reRegister != 0; }

protected:
    // The world client of a record; tests make their own. May throw EXCEPTION.
    virtual GAMECLASS* MakeWorldClient(const WORLDENTRYINFO& record);

private:
    bool Init(bool enterAtOnce);
    void Release();
    void StartOffline();
    void StartNetHost();
    void SendHost(std::uint32_t id, std::uint32_t size, void* data);

    HOSTCONTEXT* context;
    WORLDENTRYINFO worldEntry{};
    char userIdText[64] = {};
    char passwordText[64] = {};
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
    bool offlinePushed = false;
    bool netHostPushed = false;
    unsigned char inputFlag = 0;
};
