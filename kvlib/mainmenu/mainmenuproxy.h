// The main menu: the first screen on the host's stack, below every client screen
// it pushes, and a console of its own. The main menu's own work replaces the
// insides; this one shows nothing, pushes the offline client when the program was
// started with "-offline", and stays until it is closed.
#pragma once

#include <cstdint>

#include "host/console.h"
#include "host/gameclass.h"

struct HOSTCONTEXT;

class MAINMENUPROXY : public GAMECLASS, public CONSOLE {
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

private:
    HOSTCONTEXT* context;
    bool flag;
    int mode;
    bool closed = false;
    bool offlinePushed = false;  // "-offline" pushes the offline client once
    unsigned char inputFlag = 0;
};
