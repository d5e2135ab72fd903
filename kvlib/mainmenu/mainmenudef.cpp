// The main-menu component: the shell's life, the music, the menu's local messages.
#include "mainmenu/mainmenudef.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uishell.h"
#include "platform/win32/file.h"
#include "platform/win32/profile.h"

namespace {

// The menu world's fog while the menu is shown.
constexpr float mainmenudef_FogEnd = 40000.0f;

// Null without a context or an engine. Callers test for it, and the menu then runs without sound.
GENMGR* mainmenudef_Manager(HOSTCONTEXT* context) { return context ? context->engineManager : nullptr; }

// A value of the in-game options window: 0-1; one that is not a number keeps the old value.
float mainmenudef_Unit(float value, float old) {
    // Tested first because clamp lets NaN through: both of its comparisons are false. Otherwise
    // 1.7 becomes 1 and -0.2 becomes 0.
    if (std::isnan(value)) return old;
    return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

void* MAINMENU::QueryInterface(std::uint32_t kind) {
    // The cast matters because the result is a void pointer: a base class may lie at another
    // address than the object, so the caller must cast back to the type that belongs to the kind
    // it asked for.
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == 2) return this;
    return nullptr;
}

MAINMENUDEF::MAINMENUDEF(HOSTCONTEXT* context) : context(context) {
    if (!CreateShell()) {
        // The destructor does not run for an object whose constructor throws, so the clean-up is
        // done by hand.
        Release();
        throw EXCEPTION("MAINMENUDEF : Init Failed.");
    }
}

MAINMENUDEF::~MAINMENUDEF() {
    // With the counter above zero, Release would just note the request and return, and nobody
    // would be left to carry it out.
    inShellFrame = 0;
    Release();
}

// --- the shell's life

bool MAINMENUDEF::CreateShell() {
    // The old shell goes before the new one is built, so two never exist together. When building
    // fails, shell stays null.
    shell.reset();
    try {
        // The shell gets the addresses of music and sample, not their values, so what is loaded
        // further down reaches it too. Both members must outlive it.
        shell = std::make_unique<CUIShell>(context, this, &music, &sample);
    } catch (const EXCEPTION& error) {
        LogMessage("@EMAINMENUDEF : the start menu could not be built: %s", error.GetText());
        return false;
    } catch (const std::exception& error) {
        LogMessage("@EMAINMENUDEF : the start menu could not be built: %s", error.what());
        return false;
    }
    shellFailed = 0;

    // A missing entry gives an empty string, which LoadTrack treats as no track.
    GetPrivateProfileStringA("MENU", "Track", "", menuTrack, sizeof menuTrack, MusicFile);
    GetPrivateProfileStringA("MENU", "Credits", "", creditsTrack, sizeof creditsTrack, MusicFile);

    PLAYERCONFIG settings;
    settings.Load();
    StartMusic(settings);

    if (GENMGR* manager = mainmenudef_Manager(context)) {
        // Restart comes through here again, and the sample of the previous run would otherwise be
        // lost without being freed.
        if (sample) manager->FreeSound(sample);
        sample = manager->LoadSound(SampleSound);
    }
    return true;
}

// Does nothing when a track is already held, so repeated calls neither load it twice nor start it
// over. The volume is set even if the track could not be loaded.
void MAINMENUDEF::StartMusic(const PLAYERCONFIG& settings) {
    GENMGR* manager = mainmenudef_Manager(context);
    if (!manager || !settings.musicOn || music) return;
    music = LoadTrack(menuTrack);
    if (music) manager->PlayMusic(music);
    manager->SetMusicVolume(true, settings.musicVolume);
}

// Returns null without an engine, for an empty path and for a file that does not exist.
// missingTracks remembers the names already reported, the empty one included.
kvSoundMusic* MAINMENUDEF::LoadTrack(const char* path) {
    GENMGR* manager = mainmenudef_Manager(context);
    if (!manager) return nullptr;
    const std::string name = path ? path : "";
    if (name.empty() || GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The menu asks again at every restart and credits; once in the log is enough.
        if (missingTracks.insert(name).second) {
            if (name.empty())
                LogMessage("@WMAINMENUDEF : %s names no track; the menu plays no music", MusicFile);
            else
                LogMessage("@WMAINMENUDEF : music file %s does not exist; it is not played", name.c_str());
        }
        return nullptr;
    }
    return manager->LoadMusic(name.c_str());
}

void MAINMENUDEF::Release() {
    // The request came from inside the shell's own code, which is still on the call stack;
    // destroying the shell now would pull the object from under it. InShell makes up for it on the
    // way out.
    if (inShellFrame) {
        releaseAfterFrame = 1;
        return;
    }
    releaseAfterFrame = 0;
    // Goes before the music and the sample, to whose handles it holds pointers.
    shell.reset();
    if (GENMGR* manager = mainmenudef_Manager(context)) {
        if (music) manager->FreeMusic(music);
        if (sample) manager->FreeSound(sample);
    }
    // Cleared handles make a second Release harmless and let StartMusic load a track again.
    music = nullptr;
    sample = 0;
    ClearPendingMessage();
}

// Wraps calls into the shell so that a Release they trigger waits until they are done. The counter
// allows nesting, as when the shell's frame sends a message that calls it again; the outermost
// call does the release. Afterwards shell may be null, so callers that go on using it test it
// again.
template <class Call>
void MAINMENUDEF::InShell(Call&& call) {
    ++inShellFrame;
    try {
        call();
    } catch (...) {
        // An exception must lower the counter as well, or each later Release would be put off for
        // good.
        --inShellFrame;
        FinishDeferredRelease();
        throw;
    }
    --inShellFrame;
    FinishDeferredRelease();
}

void MAINMENUDEF::FinishDeferredRelease() {
    if (inShellFrame == 0 && releaseAfterFrame) Release();
}

void MAINMENUDEF::KeepPendingMessage(const char* text) {
    ClearPendingMessage();
    // The login message holds 255 characters; so does what waits for it.
    pendingMessage.assign(text, strnlen(text, CUIShell::LoginMessageSize - 1));
    hasPendingMessage = 1;
}

void MAINMENUDEF::ClearPendingMessage() {
    // Overwritten before clear, which would only set the length to zero and leave the characters
    // in memory. explicit_bzero is not dropped as a useless write.
    if (!pendingMessage.empty()) explicit_bzero(pendingMessage.data(), pendingMessage.size());
    pendingMessage.clear();
    hasPendingMessage = 0;
}

namespace {

void mainmenudef_SetLoginMessage(CUIShell& shell, const char* text) {
    const std::size_t length = strnlen(text, CUIShell::LoginMessageSize - 1);
    std::memcpy(shell.loginMessage, text, length);
    // Zeroing the rest ends the text and removes what a longer earlier message left.
    std::memset(shell.loginMessage + length, 0, sizeof shell.loginMessage - length);
}

}  // namespace

// --- the frame and the input

bool MAINMENUDEF::Frame(float) {
    const std::uint32_t now = GetTimeMs();
    // The first frame has no predecessor, so its time is set to 0 instead of the span since an
    // arbitrary start value.
    if (!frameStarted) {
        frameStarted = 1;
        previousFrameMs = now;
    }
    const float frameTime = static_cast<float>(now - previousFrameMs) / 1000.0f;
    previousFrameMs = now;

    if (shell) {
        // Looked at before the frame runs, so a quit chosen during this frame ends the menu at the
        // next call.
        if (shell->quit) return false;
        InShell([&] {
            shell->PollMouse();
            shell->Frame(frameTime);
        });
    } else if (shellFailed) {
        // No shell after a failed restart ends the menu. No shell after a plain Release, as on
        // entering a world, does not: the component idles on and returns true.
        return false;
    }

    GENMGR* manager = mainmenudef_Manager(context);
    // A track that has run out is started again, which keeps the music going for as long as one is
    // held.
    if (manager && music && !manager->IsMusicPlaying(music)) manager->PlayMusic(music);
    return true;
}

void MAINMENUDEF::OnConsoleText(const char*) {}

void MAINMENUDEF::OnChar(int character) {
    if (shell) InShell([&] { shell->OnTypedChar(static_cast<unsigned char>(character)); });
}

void MAINMENUDEF::OnKey(int key) {
    if (shell) InShell([&] { shell->OnKey(key); });
}

// --- local messages

bool MAINMENUDEF::Receive(std::uint16_t id, std::int32_t size, void* data) {
    switch (id) {
        case LoginErrorMessage: {
            const char* text = nullptr;
            // The data is a pointer to the text, not the text itself, so the size must be that of
            // a pointer.
            if (data && size == static_cast<std::int32_t>(sizeof text)) std::memcpy(&text, data, sizeof text);
            if (!text) return false;
            if (shell) mainmenudef_SetLoginMessage(*shell, text);
            // A suspended shell is replaced when the world client has gone: the text
            // waits for the next one, as it does while there is none.
            if (!shell || shell->suspended) KeepPendingMessage(text);
            return false;
        }
        case EnterWorldMessage:
            // Put off when the message comes from inside the shell's frame; the answer is true
            // either way.
            Release();
            return true;
        case RestartMessage: return Restart(size);
        case ReadMacroMessage: return ReadMacro(size, data);
        case WriteMacroMessage: return WriteMacro(size, data);
        case ReadSettingsMessage: return ReadSettings(size, data);
        case WriteSettingsMessage: return WriteSettings(size, data);
        case ResumeMessage:
            if (shell) {
                shell->suspended = 0;
                shell->inGame = 1;
                InShell([&] { shell->BuildPage(CUIShell::PageLogin); });
                // Building the page may have led to a release.
                if (shell) {
                    shell->optionsPage = CUIShell::PageControls;
                    shell->fade = 1.0f;
                }
            }
            return true;
        case SuspendMessage:
            if (shell) {
                // The shell is kept and merely marked; a login error that arrives now is also
                // stored for its successor.
                shell->suspended = 1;
                shell->inGame = 0;
            }
            return false;
        case StartOptionMessage: return StartOption(size, data);
        default: return false;
    }
}

bool MAINMENUDEF::Restart(std::int32_t size) {
    // The size serves as a flag here, not as a byte count: 0 keeps an existing shell, another
    // value has it rebuilt.
    if (shell && size == 0) return true;
    if (!CreateShell()) {
        // Without a shell there is nothing to show: the menu ends at its next frame.
        shellFailed = 1;
        return true;
    }
    // The text was kept while the old shell was suspended or gone. It is moved to the new one and
    // then wiped, so it appears once.
    if (hasPendingMessage) {
        mainmenudef_SetLoginMessage(*shell, pendingMessage.c_str());
        ClearPendingMessage();
    }
    shell->suspended = 0;
    shell->activeTime = 0.0f;
    InShell([&] { shell->BuildPage(CUIShell::PageLogin); });
    if (!shell) return true;
    shell->requestTimer = 0.0f;

    PLAYERCONFIG settings;
    settings.Load();
    // CreateShell has made this call already; if it loaded a track, this one returns at once.
    StartMusic(settings);
    if (shell->world) {
        const kvVector3 black{0.0f, 0.0f, 0.0f};
        kvWorld_SetFog(shell->world, 1, &black, 0.0f, mainmenudef_FogEnd);
    }
    return true;
}

// Copies a stored quick message into the caller's buffer, cut to fit and always ended with a NUL.
// A buffer of 16 bytes gets at most 15 characters.
bool MAINMENUDEF::ReadMacro(std::int32_t size, void* data) {
    MACROREQUEST request{};
    if (!data || size != static_cast<std::int32_t>(sizeof request)) {
        LogMessage("@WMAINMENUDEF : quick-message request of %d bytes refused", size);
        return false;
    }
    std::memcpy(&request, data, sizeof request);
    // A size of 0 must not get through, as one is subtracted from it below as an unsigned number.
    if (request.index < 0 || request.index >= PLAYERCONFIG::QuickMessageCount || !request.text || request.size <= 0) {
        LogMessage("@WMAINMENUDEF : quick message %d into a buffer of %d bytes refused", request.index, request.size);
        return false;
    }
    PLAYERCONFIG settings;
    settings.Load();
    const auto& message = settings.quickMessages[static_cast<std::size_t>(request.index)];
    const std::size_t length =
        std::min(strnlen(message.data(), message.size()), static_cast<std::size_t>(request.size) - 1);
    std::memcpy(request.text, message.data(), length);
    request.text[length] = '\0';
    return true;
}

// Loads, changes one message and saves, so the other settings are written back as they were. A
// null text clears the message.
bool MAINMENUDEF::WriteMacro(std::int32_t size, void* data) {
    MACROREQUEST request{};
    if (!data || size != static_cast<std::int32_t>(sizeof request)) {
        LogMessage("@WMAINMENUDEF : quick-message change of %d bytes refused", size);
        return false;
    }
    std::memcpy(&request, data, sizeof request);
    if (request.index < 0 || request.index >= PLAYERCONFIG::QuickMessageCount) {
        LogMessage("@WMAINMENUDEF : quick message %d refused", request.index);
        return false;
    }
    PLAYERCONFIG settings;
    settings.Load();
    auto& message = settings.quickMessages[static_cast<std::size_t>(request.index)];
    message.fill('\0');
    if (request.text) settings.SetQuickMessage(request.index, request.text);
    settings.Save();
    return true;
}

bool MAINMENUDEF::ReadSettings(std::int32_t size, void* data) {
    if (!data || size != static_cast<std::int32_t>(sizeof(MENUSETTINGS))) {
        LogMessage("@WMAINMENUDEF : settings request of %d bytes refused", size);
        return false;
    }
    PLAYERCONFIG settings;
    settings.Load();
    // The order of the four volumes must match WriteSettings: music, sound, detail, dynamic
    // lights.
    MENUSETTINGS out{};
    out.musicOn = settings.musicOn;
    out.soundOn = settings.soundOn;
    out.volumes[0] = settings.musicVolume;
    out.volumes[1] = settings.soundVolume;
    out.volumes[2] = settings.detail;
    out.volumes[3] = settings.dynamicLights;
    out.invertMouse = settings.invertMouse;
    out.interfaceMovement = settings.interfaceMovement;
    out.mouseSensitivity = settings.mouseSensitivity;
    std::memcpy(data, &out, sizeof out);
    return true;
}

bool MAINMENUDEF::WriteSettings(std::int32_t size, void* data) {
    if (!data || size != static_cast<std::int32_t>(sizeof(MENUSETTINGS))) {
        LogMessage("@WMAINMENUDEF : settings change of %d bytes refused", size);
        return false;
    }
    MENUSETTINGS in{};
    std::memcpy(&in, data, sizeof in);
    PLAYERCONFIG settings;
    // Starts from the stored settings: what MENUSETTINGS does not carry survives the save, and
    // mainmenudef_Unit has an old value to fall back on.
    settings.Load();
    settings.musicOn = in.musicOn;
    settings.soundOn = in.soundOn;
    settings.musicVolume = mainmenudef_Unit(in.volumes[0], settings.musicVolume);
    settings.soundVolume = mainmenudef_Unit(in.volumes[1], settings.soundVolume);
    settings.detail = mainmenudef_Unit(in.volumes[2], settings.detail);
    settings.dynamicLights = mainmenudef_Unit(in.volumes[3], settings.dynamicLights);
    settings.invertMouse = in.invertMouse;
    settings.interfaceMovement = in.interfaceMovement;
    settings.mouseSensitivity = mainmenudef_Unit(in.mouseSensitivity, settings.mouseSensitivity);
    settings.Save();
    return true;
}

bool MAINMENUDEF::StartOption(std::int32_t size, void* data) {
    STARTOPTION option{};
    if (!data || size != static_cast<std::int32_t>(sizeof option)) {
        LogMessage("@WMAINMENUDEF : start option of %d bytes refused", size);
        return false;
    }
    std::memcpy(&option, data, sizeof option);
    if (option.key != QuickEnterKey) return false;
    // The action runs only with a shell, but the key counts as handled without one too.
    if (shell) InShell([&] { shell->DoAction("quickenter"); });
    return true;
}
