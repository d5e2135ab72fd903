// Stand-in insides: no pages, no login, a console that prints nothing; the main
// menu's own work replaces them.
#include "mainmenu/mainmenuproxy.h"

#include "host/basehost.h"
#include "host/commandline.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "kelvara/client.h"

MAINMENUPROXY::MAINMENUPROXY(HOSTCONTEXT* context, bool flag, int mode) : context(context), flag(flag), mode(mode) {}

bool MAINMENUPROXY::Update(void*) {
    if (g_OfflineStart && !offlinePushed && context && context->host) {
        // "-offline": the local world of the given file, else the product INI's, above the menu.
        offlinePushed = true;
        CLIENTOPTIONS options;
        if (!g_OfflineWorld.empty()) options.worldFile = g_OfflineWorld;
        try {
            context->host->PushScreen(new CLIENT(context, nullptr, nullptr, false, options), nullptr);
        } catch (const EXCEPTION& e) {
            WriteLogFile("Init.Log", "MainMenu: the offline world did not start\n");
            LogMessage("@EMAINMENU : offline client failed: %s", e.GetText());
        }
    }
    return !closed;
}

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
