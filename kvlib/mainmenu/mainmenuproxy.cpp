// The main-menu screen.
#include "mainmenu/mainmenuproxy.h"

#include "mainmenu/mainmenudef.h"

MAINMENUPROXY::MAINMENUPROXY(HOSTCONTEXT* context, bool) : context(context) {}
MAINMENUPROXY::~MAINMENUPROXY() = default;
bool MAINMENUPROXY::Update(void*) { return !quitRequested; }
bool MAINMENUPROXY::OnMessage(std::uint32_t id, std::uint32_t size, void* data) { return HandleMessage(id, size, data); }
bool MAINMENUPROXY::HandleMessage(std::uint32_t, std::uint32_t, void*) { return false; }
BYTE MAINMENUPROXY::OnInput() { return 1; }
bool MAINMENUPROXY::Receive(std::uint32_t, std::uint32_t, void*) { return false; }
int MAINMENUPROXY::Print(const char*) { return 0; }
int MAINMENUPROXY::Printf(const char*, ...) { return 0; }
void MAINMENUPROXY::InputText(const char*) {}
void MAINMENUPROXY::InputKey(char) {}
int MAINMENUPROXY::Control(int) { return 0; }
int MAINMENUPROXY::Draw() { return 0; }
int MAINMENUPROXY::GetInputFlag() { return 0; }
bool MAINMENUPROXY::AcceptsInput() { return false; }
bool MAINMENUPROXY::SetInputFlag(unsigned char flag) {
    inputFlag = flag;
    return true;
}
GAMECLASS* MAINMENUPROXY::MakeWorldClient(const WORLDENTRYINFO& record) { return new WORLDCLIENT(context, record); }
bool MAINMENUPROXY::Init(bool) { return true; }
void MAINMENUPROXY::Release() {}
void MAINMENUPROXY::StartOffline() {}
void MAINMENUPROXY::StartNetHost() {}
void MAINMENUPROXY::SendHost(std::uint32_t, std::uint32_t, void*) {}
