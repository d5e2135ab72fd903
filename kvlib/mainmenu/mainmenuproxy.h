// The main menu: the first screen on the host's stack, below every client screen
// it pushes, and a console of its own. The main menu's own work replaces the
// insides; this one shows nothing, pushes the offline client when the program was
// started with "-offline" or the world client of the NetHost given with "-nethost"
// (logged in with the developer settings' test account), and stays until it is closed.
#pragma once

#include <cstdint>

#include "host/basehost.h"
#include "host/console.h"
#include "host/devsettings.h"
#include "host/gameclass.h"

struct HOSTCONTEXT;
struct WORLDSERVERRECORD;

class MAINMENUPROXY : public GAMECLASS, public CONSOLE, public LOCALRECEIVER {
public:
    MAINMENUPROXY(HOSTCONTEXT* context, bool flag, int mode);
    MAINMENUPROXY(const MAINMENUPROXY&) = delete;
    MAINMENUPROXY& operator=(const MAINMENUPROXY&) = delete;

    // True until Close: the menu stays on the stack.
    bool Update(void* args) override;
    // The next update answers false, so the host removes the menu.
    void Close() { closed = true; }

    HOSTCONTEXT* GetContext() const { return context; }
    bool GetFlag() const { return flag; }
    int GetMode() const { return mode; }

    int Print(const char* text) override;
    int Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void InputText(const char* text) override;
    void InputKey(char key) override;
    int Control(int command) override;
    int Draw() override;
    int GetInputFlag() override;
    bool AcceptsInput() override;
    bool SetInputFlag(unsigned char flag) override;

    // 1014 (the 40-byte world-server record): the world client made from it goes on the
    // stack; 1012 (8 bytes: the failure text), as the world client's owner: logged.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

protected:
    // The world client of a record; tests make their own. May throw EXCEPTION.
    virtual GAMECLASS* MakeWorldClient(const WORLDSERVERRECORD& record);
    // The menu's copy of the test account while it hands it over; wiped once it has.
    const NETHOSTACCOUNT& GetHeldAccount() const { return heldAccount; }

private:
    void StartNetHost();

    HOSTCONTEXT* context;
    bool flag;
    int mode;
    bool closed = false;
    bool offlinePushed = false;  // "-offline" pushes the offline client once
    bool netHostPushed = false;  // and "-nethost" the world client
    NETHOSTACCOUNT heldAccount;
    unsigned char inputFlag = 0;
};
