// Stand-in insides: no pages, no login, a console that prints nothing; the main
// menu's own work replaces them.
#include "mainmenu/mainmenuproxy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/basehost.h"
#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "kelvara/client.h"
#include "kelvara/worldclient.h"

namespace {

void mainmenuproxy_Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
    text.shrink_to_fit();
}

}  // namespace

MAINMENUPROXY::MAINMENUPROXY(HOSTCONTEXT* context, bool flag, int mode) : context(context), flag(flag), mode(mode) {}

bool MAINMENUPROXY::Update(void*) {
    if (g_NetHostStart && !netHostPushed && context && context->host) {
        netHostPushed = true;
        if (g_OfflineStart)
            LogMessage("@WMAINMENU : -offline and -nethost both given: the offline world starts");
        else
            StartNetHost();
    }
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

void MAINMENUPROXY::StartNetHost() {
    ReadNetHostAccount(*GetConfigManager(), heldAccount);
    WORLDSERVERRECORD record{};
    record.netHostAddress = g_NetHostAddress;
    record.userName = heldAccount.user.c_str();
    record.password = heldAccount.password.c_str();
    record.localPort = 0;
    record.characterSlot = 0;
    record.owner = this;
    Receive(WORLDCLIENT::ServerRecordMessage, sizeof record, &record);
    // The world client has its own copy now, or there is none.
    mainmenuproxy_Wipe(heldAccount.password);
}

GAMECLASS* MAINMENUPROXY::MakeWorldClient(const WORLDSERVERRECORD& record) {
    return new WORLDCLIENT(context, record);
}

bool MAINMENUPROXY::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    if (id == WORLDCLIENT::ServerRecordMessage) {
        if (size != sizeof(WORLDSERVERRECORD) || !data || !context || !context->host) return false;
        WORLDSERVERRECORD record;
        std::memcpy(&record, data, sizeof record);
        try {
            if (GAMECLASS* client = MakeWorldClient(record)) context->host->PushScreen(client, nullptr);
        } catch (const EXCEPTION& e) {
            WriteLogFile("Init.Log", "MainMenu: the online world did not start\n");
            LogMessage("@EMAINMENU : world client failed: %s", e.GetText());
        }
        return true;
    }
    if (id == WORLDCLIENT::FailedMessage) {
        if (size != sizeof(const char*) || !data) return false;
        const char* text = nullptr;
        std::memcpy(&text, data, sizeof text);
        LogMessage("@EMAINMENU : the online world failed: %s", text ? text : "(no reason given)");
        return true;
    }
    return false;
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
