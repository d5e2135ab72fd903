// The main-menu component: the shell's life, the music, the menu's local messages.
#include "mainmenu/mainmenudef.h"

#include "mainmenu/uishell.h"

void* MAINMENU::QueryInterface(std::uint32_t kind) {
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == 2) return this;
    return nullptr;
}

MAINMENUDEF::MAINMENUDEF(HOSTCONTEXT* context) : context(context) {}
MAINMENUDEF::~MAINMENUDEF() { Release(); }
bool MAINMENUDEF::Frame(float) { return true; }
bool MAINMENUDEF::Receive(std::uint16_t, std::int32_t, void*) { return false; }
void MAINMENUDEF::OnConsoleText(const char*) {}
void MAINMENUDEF::OnChar(int character) {
    if (shell) shell->OnTypedChar(static_cast<unsigned char>(character));
}
void MAINMENUDEF::OnKey(int key) {
    if (shell) shell->OnKey(key);
}
bool MAINMENUDEF::CreateShell() { return true; }
void MAINMENUDEF::Release() { shell.reset(); }
