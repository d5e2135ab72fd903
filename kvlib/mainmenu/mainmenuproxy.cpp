// The main-menu screen.
#include "mainmenu/mainmenuproxy.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <exception>
#include <string>

#include "engine/Engine/genmgr.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "kelvara/client.h"
#include "mainmenu/mainmenudef.h"

namespace {

constexpr std::uint32_t mainmenuproxy_ComponentCategory = 9;
constexpr std::uint32_t mainmenuproxy_ComponentType = 40002;

// These equal the numbers of MAINMENUDEF's local messages, because HandleMessage passes an id it
// has acted on to the component unchanged.
constexpr std::uint16_t mainmenuproxy_LoginError = 1012;
constexpr std::uint16_t mainmenuproxy_EnterWorld = 1014;
constexpr std::uint16_t mainmenuproxy_Restart = 1016;
constexpr std::uint16_t mainmenuproxy_Resume = 1024;
constexpr std::uint16_t mainmenuproxy_Suspend = 1025;
constexpr std::uint16_t mainmenuproxy_StartOption = 1026;

float mainmenuproxy_Seconds() { return static_cast<float>(GetTimeMs()) / 1000.0f; }

// A sender's text into one of the screen's buffers; false when it had to be cut.
bool mainmenuproxy_CopyText(char (&to)[MAINMENUPROXY::HeldTextSize], const char* from) {
    // Clearing all 64 bytes terminates the copy and leaves no tail of a longer earlier text behind
    // it.
    std::memset(to, 0, sizeof to);
    if (!from) return true;
    const std::size_t length = strnlen(from, sizeof to);
    // strnlen stops at 64, so 63 characters are kept whole, while 64 or more give length 64 and
    // kept 63, which answers false.
    const std::size_t kept = length < sizeof to ? length : sizeof to - 1;
    std::memcpy(to, from, kept);
    return kept == length;
}

}  // namespace

MAINMENUPROXY::MAINMENUPROXY(HOSTCONTEXT* context, bool enterAtOnce) : context(context) {
    try {
        if (!Init(enterAtOnce)) throw EXCEPTION("MAINMENUPROXY : Init Failed");
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so whatever Init had
        // built is undone here.
        Release();
        throw;
    }
}

MAINMENUPROXY::~MAINMENUPROXY() { Release(); }

// Answers false only for a null context; a missing component throws its own text instead. Either
// way the constructor calls Release, which copes with a half-built screen.
bool MAINMENUPROXY::Init(bool enterAtOnce) {
    if (!context) return false;
    startConsole = context->console;
    context->console = this;
    // Tells Release that there is a console to put back, even when the one kept is null.
    consoleTaken = true;

    menuWorld = new WORLDMGR(context, nullptr, nullptr, 0);
    context->worldManager = menuWorld;

    componentObject = CreateComponent(GetComponentFactory(), context, mainmenuproxy_ComponentCategory,
                                      mainmenuproxy_ComponentType, 0, 0, nullptr, 0.0f);
    // This is a second view of the object the factory returned, not a second object, so only
    // componentObject is ever deleted.
    component = componentObject
                    ? static_cast<MAINMENU*>(componentObject->QueryInterface(MAINMENUDEF::InterfaceKind))
                    : nullptr;
    if (!component)
        throw EXCEPTION("MAINMENUPROXY : MAINMENU Init Failed (maybe terminal.dll not found or outdated)");

    // A world given on the command line is the start; the menu does not log in beside it.
    if (enterAtOnce && !g_OfflineStart && !g_NetHostStart) {
        // The option carries the address of this local, which is valid only for the length of the
        // Receive call.
        std::uint8_t on = 1;
        STARTOPTION option{MAINMENUDEF::QuickEnterKey, 1, &on};
        component->Receive(mainmenuproxy_StartOption, sizeof option, &option);
    }

    // Keys are asked for only after the steps that can throw, so the host is not given a screen
    // that is still being built.
    SendInput(HostMessage::AddInputReceiver);
    currentTime = previousTime = mainmenuproxy_Seconds();
    initialised = 1;
    entryPending = 0;
    reRegister = 0;
    return true;
}

// Runs after a failed Init, when the menu ends in Update, and again from the destructor. Pointers
// are nulled and consoleTaken is cleared so that a repeat deletes and restores nothing twice.
void MAINMENUPROXY::Release() {
    initialised = 0;
    delete componentObject;
    componentObject = nullptr;
    component = nullptr;
    if (menuWorld) {
        // Another world may be current by now. The menu world is put back for its own deletion,
        // then the context is cleared so that it does not keep a dangling pointer.
        context->worldManager = menuWorld;
        delete menuWorld;
        menuWorld = nullptr;
        context->worldManager = nullptr;
    }
    SendInput(HostMessage::RemoveInputReceiver);
    // Without this test, the Release that follows a null context would dereference it.
    if (consoleTaken) {
        context->console = startConsole;
        consoleTaken = false;
    }
    WipeHeldPassword();
}

// --- the frame

bool MAINMENUPROXY::Update(void*) {
    // Tested before initialised: a requested quit removes the screen, while a screen that is
    // merely not initialised stays on the stack and does nothing.
    if (quitRequested) return false;
    if (!initialised) return true;
    if (!startHandled) {
        // Set before the attempt, so a start that fails is not tried again on the next frame.
        startHandled = true;
        if (StartFromCommandLine()) return true;
    }
    if (offlineRunning) {
        // Back on top: the offline client has ended, and it says nothing when it does.
        offlineRunning = false;
        BYTE ended = 1;
        // Goes through HandleMessage rather than straight to the component, so that the menu world
        // is current again before the component rebuilds. The one byte of data marks the end of a
        // world session.
        HandleMessage(mainmenuproxy_Restart, sizeof ended, &ended);
    }
    // Repeated on each Update that gets this far while the flag is set; a 1024 clears it.
    if (reRegister) SendInput(HostMessage::AddInputReceiver);

    previousTime = currentTime;
    currentTime = mainmenuproxy_Seconds();

    GENMGR* manager = context->engineManager;
    if (manager) manager->BeginFrame(nullptr, GetTimeMs());
    if (manager && manager->IsDeviceLost()) {
        // While the device is lost the component gets no frames. The flag makes the first frame
        // after the loss rebuild the shell.
        deviceWasLost = 1;
    } else {
        if (deviceWasLost) {
            // Size 0 tells this restart apart from the one after a world session, which carries a
            // byte.
            component->Receive(mainmenuproxy_Restart, 0, nullptr);
            deviceWasLost = 0;
        }
        if (!component->Frame(currentTime)) {
            // The frame begun above is closed, or the next screen could not begin its own.
            if (manager) manager->EndFrame();
            Release();
            return false;
        }
        if (context->console) context->console->Draw();
        if (manager) manager->EndFrame();
    }

    // The entry message can arrive while the component's Frame is running, so its handler only
    // sets a flag. The client is built here, with the frame closed and no component call still on
    // the stack.
    if (entryPending) PushWorldClient();
    return true;
}

void MAINMENUPROXY::PushWorldClient() {
    entryPending = 0;
    // Cleared before the client is made, so that a set flag afterwards means this attempt has
    // already sent its own 1012 to Receive.
    failureReported = false;
    GAMECLASS* client = nullptr;
    std::string failure;
    if (!context->host) {
        failure = "no host to take the world client";
    } else {
        try {
            client = MakeWorldClient(worldEntry);
        } catch (const EXCEPTION& error) {
            failure = error.GetText();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    // The world client keeps its own copy from here on, or there is none.
    WipeHeldPassword();
    if (client) {
        context->host->PushScreen(client, nullptr);
        // The entry message took the screen out of the input receivers; this brings it back at the
        // first Update after the world ends.
        reRegister = 1;
        return;
    }
    WriteLogFile("Init.Log", "MainMenu: the online world did not start\n");
    if (failure.empty()) failure = "the world client was not made";
    WorldDidNotStart(failure.c_str());
}

void MAINMENUPROXY::WorldDidNotStart(const char* text) {
    LogMessage("@EMAINMENU : the world did not start: %s", text);
    // When the client has already reported through Receive, the component has that text, and a
    // second one would report the same failure again.
    if (!failureReported && component) {
        const char* handed = text;
        // The message carries the pointer's value, not the characters, so size is that of a
        // pointer and the text must outlive the call.
        component->Receive(mainmenuproxy_LoginError, sizeof handed, &handed);
    }
    failureReported = false;
    // As after a world session: the menu is rebuilt on the login page.
    BYTE ended = 1;
    HandleMessage(mainmenuproxy_Restart, sizeof ended, &ended);
    reRegister = 1;
}

// explicit_bzero is used because a compiler may drop a plain memset whose result is not read.
// worldEntry.password still points here and reads as an empty text afterwards.
void MAINMENUPROXY::WipeHeldPassword() { explicit_bzero(passwordText, sizeof passwordText); }

GAMECLASS* MAINMENUPROXY::MakeWorldClient(const WORLDENTRYINFO& record) { return new WORLDCLIENT(context, record); }

GAMECLASS* MAINMENUPROXY::MakeOfflineClient() {
    CLIENTOPTIONS options;
    if (!g_OfflineWorld.empty()) options.worldFile = g_OfflineWorld;
    return new CLIENT(context, nullptr, nullptr, false, options);
}

// --- "-offline" and "-nethost"

bool MAINMENUPROXY::StartFromCommandLine() {
    // Without a host there is no stack to push onto, so the menu runs as usual.
    if (!context->host) return false;
    if (g_NetHostStart) {
        if (!g_OfflineStart) {
            StartNetHost();
            return true;
        }
        LogMessage("@WMAINMENU : -offline and -nethost both given: the offline world starts");
    }
    if (g_OfflineStart) {
        StartOffline();
        return true;
    }
    return false;
}

void MAINMENUPROXY::StartOffline() {
    // The menu makes way as it does for a world entry.
    component->Receive(mainmenuproxy_EnterWorld, 0, nullptr);
    // The 1014 above went straight to the component, since HandleMessage refuses one without a
    // record. The input removal that HandleMessage would have done is therefore done here.
    SendInput(HostMessage::RemoveInputReceiver);
    GAMECLASS* client = nullptr;
    std::string failure;
    try {
        client = MakeOfflineClient();
    } catch (const EXCEPTION& error) {
        failure = error.GetText();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (client) {
        context->host->PushScreen(client, nullptr);
        offlineRunning = true;
        reRegister = 1;
        return;
    }
    WriteLogFile("Init.Log", "MainMenu: the offline world did not start\n");
    if (failure.empty()) failure = "the offline client was not made";
    WorldDidNotStart(failure.c_str());
}

void MAINMENUPROXY::StartNetHost() {
    NETHOSTACCOUNT account;
    ReadNetHostAccount(*GetConfigManager(), account);
    WORLDENTRYINFO record{};
    record.netHostAddress = g_NetHostAddress;
    // These pointers are good only while account lives; HandleMessage copies both texts into the
    // screen's buffers before it returns.
    record.userName = account.user.c_str();
    record.password = account.password.c_str();
    record.localPort = 0;
    record.characterSlot = 0;
    record.owner = this;
    HandleMessage(mainmenuproxy_EnterWorld, sizeof record, &record);
    // Only the screen's copy is needed from here on, and PushWorldClient wipes that one.
    if (!account.password.empty()) explicit_bzero(account.password.data(), account.password.size());
    component->Receive(mainmenuproxy_EnterWorld, 0, nullptr);
    // Called at once instead of waiting for Update; it also clears the entryPending that
    // HandleMessage has just set.
    PushWorldClient();
}

// --- messages

bool MAINMENUPROXY::OnMessage(std::uint32_t id, std::uint32_t size, void* data) { return HandleMessage(id, size, data); }

// A 1014 is dealt with here and does not reach the component. 1016, 1024 and 1025 do the screen's
// share first and then go on to the component with the other ids, whose answer is returned. Only
// the low 16 bits of the id count.
bool MAINMENUPROXY::HandleMessage(std::uint32_t fullId, std::uint32_t size, void* data) {
    const auto id = static_cast<std::uint16_t>(fullId);
    switch (id) {
        case mainmenuproxy_EnterWorld: {
            if (!data || size != sizeof(WORLDENTRYINFO)) {
                LogMessage("@WMAINMENU : a world entry of %u bytes refused", size);
                return false;
            }
            SendInput(HostMessage::RemoveInputReceiver);
            std::memcpy(&worldEntry, data, sizeof worldEntry);
            // The sender's texts are its own: the copy points at the screen's.
            if (!mainmenuproxy_CopyText(userIdText, worldEntry.userName))
                LogMessage("@WMAINMENU : the user id is longer than %zu characters and was cut", HeldTextSize - 1);
            if (!mainmenuproxy_CopyText(passwordText, worldEntry.password))
                LogMessage("@WMAINMENU : the password is longer than %zu characters and was cut", HeldTextSize - 1);
            worldEntry.userName = userIdText;
            worldEntry.password = passwordText;
            // Makes this screen the receiver of the client's failure report, whatever owner the
            // sender had put in.
            worldEntry.owner = this;
            entryPending = 1;
            return true;
        }
        case mainmenuproxy_Restart: context->worldManager = menuWorld; break;
        case mainmenuproxy_Resume:
            SendInput(HostMessage::AddInputReceiver);
            reRegister = 0;
            quitRequested = 0;
            offlineRunning = false;
            context->worldManager = menuWorld;
            // The console found now is kept apart from startConsole, so that a later 1025 can
            // choose between the two.
            reEntryConsole = context->console;
            context->console = this;
            SendHost(mainmenuproxy_Restart, 0, nullptr);
            break;
        case mainmenuproxy_Suspend: {
            SendInput(HostMessage::RemoveInputReceiver);
            // A first data byte of 0 after an earlier 1024 brings back the console found then. No
            // data, or a byte of 1, brings back the start console.
            const bool reEntry = data && size >= 1 && *static_cast<const BYTE*>(data) == 0 && reEntryConsole;
            context->console = reEntry ? reEntryConsole : startConsole;
            reRegister = 1;
            // The next Update answers false, which takes the menu off the host's stack.
            quitRequested = 1;
            break;
        }
        default: break;
    }
    return component && component->Receive(id, static_cast<std::int32_t>(size), data);
}

bool MAINMENUPROXY::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    if (id != mainmenuproxy_LoginError) return false;
    const char* text = nullptr;
    // With any other size the pointer is not read: text stays null, the log says no reason was
    // given, and the component hears nothing.
    if (data && size == sizeof text) std::memcpy(&text, data, sizeof text);
    LogMessage("@EMAINMENU : the online world failed: %s", text ? text : "(no reason given)");
    failureReported = true;
    if (text && component) component->Receive(mainmenuproxy_LoginError, sizeof text, &text);
    return true;
}

void MAINMENUPROXY::SendHost(std::uint32_t id, std::uint32_t size, void* data) {
    if (context && context->host) context->host->Receive(id, size, data);
}

void MAINMENUPROXY::SendInput(std::uint32_t id) {
    // The host gets the address of an INPUTOBJECT pointer. The conversion matters because this
    // class has several bases, and the INPUTOBJECT part need not start where the object does.
    INPUTOBJECT* self = this;
    SendHost(id, sizeof self, &self);
}

// --- input

BYTE MAINMENUPROXY::OnInput() {
    if (INPUTOBJECT::IsKeyDown(ScreenshotAction) && context->engineManager)
        context->engineManager->TakeScreenshot(nullptr);
    for (int code = 0; code < KeyCode::Count; ++code)
        if (INPUTOBJECT::ConsumeKeyTyped(code) && component) component->OnKey(code);
    INPUTOBJECT::FlushKeys(false, false);
    INPUTOBJECT::ClearInput();
    return InputResult::Handled;
}

// --- the console part

int MAINMENUPROXY::Print(const char*) { return 0; }

// Drops its text as Print does, so nothing printed to the console shows while this screen is
// installed as it.
int MAINMENUPROXY::Printf(const char*, ...) { return 0; }

void MAINMENUPROXY::InputText(const char* text) {
    if (component) component->OnConsoleText(text);
}

void MAINMENUPROXY::InputKey(char key) {
    // Through unsigned char, a byte of 0xE9 arrives as 233 and not as a negative number where char
    // is signed.
    if (component) component->OnChar(static_cast<unsigned char>(key));
}

int MAINMENUPROXY::Control(int) { return 0; }

int MAINMENUPROXY::Draw() { return 0; }

int MAINMENUPROXY::GetInputFlag() { return 0; }

bool MAINMENUPROXY::AcceptsInput() { return false; }

bool MAINMENUPROXY::SetInputFlag(unsigned char) { return true; }

int MAINMENUPROXY::GetState() { return 0; }

int MAINMENUPROXY::GetSubState() { return 0; }
