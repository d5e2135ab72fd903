// Stand-in insides: no pages, no login, a console that prints nothing; the main
// menu's own work replaces them.
#include "mainmenu/mainmenuproxy.h"

MAINMENUPROXY::MAINMENUPROXY(HOSTCONTEXT* context, bool flag, int mode) : context(context), flag(flag), mode(mode) {}

bool MAINMENUPROXY::Update(void*) { return !closed; }

int MAINMENUPROXY::Print(const char*) { return 0; }

int MAINMENUPROXY::Printf(const char*, ...) { return 0; }

void MAINMENUPROXY::InputText(const char*) {}

void MAINMENUPROXY::InputKey(char) {}

int MAINMENUPROXY::Control(int) { return 0; }

int MAINMENUPROXY::Draw() { return 0; }

int MAINMENUPROXY::GetInputFlag() { return inputFlag; }

bool MAINMENUPROXY::AcceptsInput() { return false; }

bool MAINMENUPROXY::SetInputFlag(unsigned char flag) {
    inputFlag = flag;
    return true;
}
