// The frame tick, the screen stack and the program's millisecond clock.
#include "host/frametick.h"

#include <limits>

#include "host/basehost.h"
#include "host/configmanager.h"
#include "host/configfile.h"
#include "host/console.h"
#include "host/controller.h"
#include "host/exception.h"
#include "host/logfile.h"
#include "host/splash.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace {

constexpr char kInitLog[] = "Init.Log";

std::uint32_t SaturatingAdd(std::uint32_t timer, std::uint32_t amount) {
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - timer;
    return amount > room ? std::numeric_limits<std::uint32_t>::max() : timer + amount;
}

// Later by signed difference, so a wrapped clock still counts as later. The last frame
// time 0 (nothing has run yet) is earlier than any reading.
bool IsLater(std::uint32_t now, std::uint32_t last) {
    return last == 0 ? now != 0 : static_cast<std::int32_t>(now - last) > 0;
}

}  // namespace

std::uint32_t GetTimeMs() {
    static bool calibrated = false;
    static bool haveCounter = false;
    static std::int64_t frequency = 1000;
    static std::uint32_t offset = 0;
    auto counterMs = [] {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(counter.QuadPart) * 1000 /
                                          static_cast<std::uint64_t>(frequency));
    };
    if (!calibrated) {
        calibrated = true;
        LARGE_INTEGER value{};
        haveCounter = QueryPerformanceFrequency(&value) && value.QuadPart > 0;
        if (haveCounter) {
            frequency = value.QuadPart;
            std::int64_t sum = 0;
            for (int i = 0; i < 100; ++i)
                sum += static_cast<std::int32_t>(counterMs() - timeGetTime());
            offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(sum / 100));
        }
    }
    if (!haveCounter) return timeGetTime();
    return counterMs() - offset;
}

std::uint32_t WantedAffinityMask(std::int32_t core, std::uint32_t systemMask) {
    if (core >= 0) return 1u << (core % 32);
    return systemMask;
}

void BASEHOST::PushScreen(GAMECLASS* screen, void* args) {
    auto* entry = new WINUPDATELIST(screen, args);
    stack->InsertAfter(entry);
}

void BASEHOST::DeleteTopEntry() {
    if (stack && stack->Next()) delete stack->Next();
}

void BASEHOST::ApplyAffinity() {
    std::int32_t core = -1;
    if (const ConfigImpl* setting = GetConfigManager()->Find("game.misc.assigned-core")) {
        if (const std::int32_t* value = setting->GetValueInt()) core = *value;
    }
    DWORD_PTR current = 0;
    DWORD_PTR system = 0;
    HANDLE process = GetCurrentProcess();
    if (!GetProcessAffinityMask(process, &current, &system)) return;
    const DWORD_PTR wanted = core >= 0 ? static_cast<DWORD_PTR>(WantedAffinityMask(core, 0)) : system;
    if (current != wanted) SetProcessAffinityMask(process, wanted);
}

void BASEHOST::DropFailedScreen(const EXCEPTION& error) {
    WriteLogFile(kInitLog, error.GetText());
    DeleteTopEntry();
    if (stack && stack->Next()) return;
    WriteLogFile(kInitLog, "Exc.Desc");
    FatalError("Error", error.GetText());
}

void BASEHOST::Tick() {
    try {
        std::uint32_t now = GetTimeMs();

        // The timers sum frame time, not wall time: a tick that only sleeps adds nothing
        // beyond the time since the last frame.
        const std::uint32_t step = IsLater(now, lastFrameTime) ? now - lastFrameTime : 100;
        settingsSaveTimer = SaturatingAdd(settingsSaveTimer, step);
        affinityTimer = SaturatingAdd(affinityTimer, step);
        if (settingsSaveTimer > SettingsSaveInterval) {
            SaveConfigFile();
            settingsSaveTimer = 0;
        }
        if (affinityTimer > AffinityInterval) {
            ApplyAffinity();
            affinityTimer = 0;
        }

        // Unsigned differences throughout, so the clock's wrap after 49.7 days does not
        // stop the frames.
        if (!IsLater(now, lastFrameTime) && now != lastFrameTime) now = lastFrameTime + 1;
        if (lastFrameTime != 0 && !TimeReached(now, lastFrameTime, FrameIntervalMs)) {
            Sleep(1);
            return;
        }

        CONTROLLER* mouse = context.mouseController;
        if (activationRequest) {
            if (mouse) {
                mouse->Activate();
                mouse->Recenter();
            }
            activationRequest = 0;
        }
        if (deactivationRequest) {
            if (mouse) {
                mouse->Recenter();
                mouse->Deactivate();
            }
            deactivationRequest = 0;
        }

        if (IsActive() && inputMgr) {
            inputMgr->Poll(true);
            inputMgr->Dispatch();
        }

        lastFrameTime = now;

        if (consoleOpenRequest) {
            if (context.console && context.console->GetState() == 0) context.console->Control(9);
            consoleOpenRequest = 0;
        }

        WINUPDATELIST* top = stack->Next();
        if (top) {
            if (runSecondScreenFirst && top->Next()) {
                if (!top->Next()->Update()) delete top;
            }
            top = stack->Next();
            if (top && !top->Update()) delete top;
            return;
        }
        if (quit || !context.effectsOn) {
            delete this;  // ends the process
            return;
        }
        if (extro) PushScreen(new SLIDEEXTRO(&context, ExtroSlides, ExtroSlideCount), nullptr);
        quit = 1;
    } catch (const EXCEPTION& error) {
        DropFailedScreen(error);
    } catch (...) {
        MessageBoxA(window, "A fatal run-time error occured.\nFatal: You don't exist. Go away!",
                    "Fatal runtime error.", MB_OK);
        ShutdownAll();
    }
}
