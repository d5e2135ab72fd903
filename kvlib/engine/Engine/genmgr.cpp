#include "engine/Engine/genmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Engine/engine.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/inifile.h"
#include "host/logfile.h"
#include "host/vfile.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window.h"

namespace {

// These throws carry at most 99 characters of text.
[[noreturn]] void ThrowCut(const char* format, const char* name) {
    char text[100];
    std::snprintf(text, sizeof(text), format, name);
    throw new EXCEPTION("%s", text);
}

struct DisplayResolution {
    std::int32_t Width;
    std::int32_t Height;
    std::string Label;
};

struct Display {
    std::vector<DisplayResolution> Resolutions;
    kvEngine_SubDriver* Driver;
    std::string Name;
    std::int32_t Index;
};

// The displays the player can choose from: named sub-drivers with at least one mode.
// The driver lists one mode per refresh rate, so repeats come in runs.
std::vector<Display> BuildDisplayList(kvEngine* engine, bool effectsOn) {
    std::vector<Display> displays;
    kvEngine* system = kvEngine_GetDriverSystem(engine);
    for (kvEngine_SubDriver* driver = kvDriverSystem_GetNextDriver(system, nullptr); driver;
         driver = kvDriverSystem_GetNextDriver(system, driver)) {
        const std::string name = driver->Name;
        if (name.empty()) continue;
        // A server-only driver draws nothing.
        if (effectsOn && name.size() >= 6 && name.find("SRVDRV") != std::string::npos) continue;
        Display display{{}, driver, name, static_cast<std::int32_t>(displays.size())};
        std::int32_t lastWidth = 0, lastHeight = 0;
        for (const DRV_ModeInfo* mode = kvDriver_GetNextMode(driver, nullptr); mode;
             mode = kvDriver_GetNextMode(driver, mode)) {
            if (mode->Width == lastWidth && mode->Height == lastHeight) continue;
            lastWidth = mode->Width;
            lastHeight = mode->Height;
            display.Resolutions.push_back(
                {mode->Width, mode->Height, std::to_string(mode->Width) + "x" + std::to_string(mode->Height)});
        }
        if (display.Resolutions.empty()) continue;
        displays.push_back(std::move(display));
    }
    return displays;
}

// The stored display choice.
struct DialogConfigValues {
    ConfigManagerImpl* Config = nullptr;
    const std::vector<Display>* Displays = nullptr;
    const Display* SelectedDisplay = nullptr;
    const DisplayResolution* SelectedResolution = nullptr;
    std::string WindowMode;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    void Load() {
        const std::string name = Config->FindOrRegisterString("engine.window.display")->GetValueText()[0];
        Width = *Config->FindOrRegisterString("engine.window.width")->GetValueInt();
        Height = *Config->FindOrRegisterString("engine.window.height")->GetValueInt();
        SelectedDisplay = nullptr;
        SelectedResolution = nullptr;
        for (const Display& display : *Displays) {
            if (display.Name != name) continue;
            SelectedDisplay = &display;
            for (const DisplayResolution& resolution : display.Resolutions) {
                if (resolution.Width == Width && resolution.Height == Height) {
                    SelectedResolution = &resolution;
                    break;
                }
            }
            break;
        }
        WindowMode = *Config->FindOrRegisterString("engine.window.mode")->GetValueText();
    }

    void Save() {
        Config->FindOrRegisterString("engine.window.display")->SetText(SelectedDisplay ? SelectedDisplay->Name : "");
        Config->FindOrRegisterString("engine.window.width")->SetInt(Width);
        Config->FindOrRegisterString("engine.window.height")->SetInt(Height);
        Config->FindOrRegisterString("engine.window.mode")->SetText(WindowMode);
        SaveConfigFile();
    }
};

// Without the interactive dialog a start with no usable stored display takes the first
// display at the screen's size (or its largest resolution) and keeps that choice.
void ChooseWithoutDialog(DialogConfigValues& values) {
    const Display& display = values.Displays->front();
    values.SelectedDisplay = &display;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    values.SelectedResolution = &display.Resolutions.back();
    for (const DisplayResolution& resolution : display.Resolutions)
        if (resolution.Width == screenWidth && resolution.Height == screenHeight) values.SelectedResolution = &resolution;
    values.Width = values.SelectedResolution->Width;
    values.Height = values.SelectedResolution->Height;
    values.WindowMode = "borderless-fullscreen";
}

void ApplyWindowMode(HWND window, const std::string& mode, std::int32_t width, std::int32_t height) {
    if (!window) return;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth > 0) width = std::min(width, screenWidth);
    if (screenHeight > 0) height = std::min(height, screenHeight);
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    RECT rect{0, 0, 0, 0};
    if (mode == "windowed") {
        rect = {100, 100, 100 + width, 100 + height};
        AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
    } else if (mode == "borderless" || mode == "borderless-fullscreen") {
        style = WS_POPUP;
        rect = {0, 0, width, height};
    }
    SetWindowLongPtrA(window, GWL_STYLE, style);
    SetWindowLongPtrA(window, GWL_EXSTYLE, exStyle);
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShowWindow(window, mode == "borderless-fullscreen" ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

// Only the hand-over keys survive a start, and only with values.
void CleanProductIni() {
    static const char* const kKeys[] = {"NETSESSIONIP", "NETBASEIP", "WORLDFILE1", "STARTTIME"};
    std::string values[4];
    for (int i = 0; i < 4; ++i) values[i] = GetIniValue(kKeys[i]);
    if (const auto path = ResolveDiskPath(GetBaseFolder(), "KELVARA.INI")) {
        std::ofstream truncate(*path, std::ios::binary | std::ios::trunc);
        if (!truncate) LogMessage("GENMGR : cannot empty KELVARA.INI");
    }
    for (int i = 0; i < 4; ++i)
        if (!values[i].empty()) SetIniValue(kKeys[i], values[i]);
}

void RegisterGameOptions(ConfigManagerImpl* config) {
    config->RegisterBool("game.no-splash", false, "Skip the splash screen", "Skip Splash Screen");
    config->RegisterBool("game.no-extro", false, "Skip the extro screen", "Skip Extro Screen");
    config->RegisterInt("game.misc.assigned-core", -1, 64, -1, "Configure the core to run on", "Assigned Core");
    config->RegisterBool("game.misc.log-pings", false, "Log pings", "Log Pings");
    config->RegisterBool("game.misc.log-damage", false, "Log damage", "Log damage");
    config->RegisterBool("game.misc.shot-lights-cast-shadows", true, "Shot lights cast shadows",
                         "Shot Lights Cast Shadows");
    config->RegisterBool("game.misc.show-env-map", true, "Environment map", "Environment Map");
    config->RegisterBool("game.misc.show-npc-lights", true, "NPC lights", "NPC Lights");
    config->RegisterBool("game.misc.bigshotlights", true, "Big shot lights", "Big shot lights");
    config->RegisterFloat("game.camera.tpp.responsiveness", 1.0f, 10.0f, 1.0f,
                          "Configures how responsive the third person camera is", "Third Person Responsiveness");
}

}  // namespace

GENMGR::GENMGR(HWND Window, HOSTCONTEXT* Context, BYTE* ConfigureOnly)
    : OwnsParts(true), Context(Context), Window(Window) {
    try {
        WriteLogFile("Init.Log", "Init Engine . . .\n");
        Engine = kvEngine_Create(Window, "KELVARA", ".\\", kvEngine_Version);
        if (!Engine) throw EXCEPTION("Engine Creation failed");
        kvEngine_EnableStatistics(Engine, 0);

        WriteLogFile("Init.Log", "Init Driver . . .\n");
        kvEngine* system = kvEngine_GetDriverSystem(Engine);
        if (!system || !kvDriverSystem_GetNextDriver(system, nullptr)) throw EXCEPTION("No Driver System available");

        ConfigManagerImpl* config = GetConfigManager();
        RegisterGameOptions(config);
        LoadConfigFile();

        const bool effectsOn = Context && Context->effectsOn;
        const std::vector<Display> displays = BuildDisplayList(Engine, effectsOn);
        if (displays.empty()) throw EXCEPTION("No Valid Driver");

        DialogConfigValues values;
        values.Config = config;
        values.Displays = &displays;
        values.Load();
        CleanProductIni();

        if (Context) {
            Context->damageLog = *config->Find("game.misc.log-damage")->GetValueBool() ? 1 : 0;
            Context->showFog = 1;
        }

        const bool configure = ConfigureOnly && *ConfigureOnly;
        if (!values.SelectedDisplay || configure) {
            // The interactive settings dialog is not built in: a configure-only start ends as
            // after "Cancel & Close"; a start without a usable display keeps a choice of its own.
            if (configure) {
                LogMessage("GENMGR : the graphics settings dialog is not available; nothing changed");
                values.Load();
                // As after "Cancel & Close": the host ends the program, so a missing choice
                // is no failure and there is nothing to bring up.
                if (!values.SelectedDisplay) return;
            } else {
                LogMessage("GENMGR : no stored display matches; choosing the first display");
                ChooseWithoutDialog(values);
                values.Save();
            }
        }

        if (!values.SelectedDisplay) throw EXCEPTION("Init failed, no driver selected or found");
        CurrentDriver = values.SelectedDisplay->Driver;
        std::int32_t width = values.Width;
        std::int32_t height = values.Height;
        if (width <= 0 || height <= 0) {
            // A stored display without a stored size starts at its largest resolution.
            width = values.SelectedDisplay->Resolutions.back().Width;
            height = values.SelectedDisplay->Resolutions.back().Height;
        }
        ApplyWindowMode(Window, values.WindowMode, width, height);
        if (values.WindowMode == "windowed" && Window) {
            RECT client{};
            if (GetClientRect(Window, &client)) {
                width = client.right - client.left;
                height = client.bottom - client.top;
            }
        }
        const bool fullscreen = values.WindowMode == "borderless-fullscreen";
        Mode.reset(new DRV_ModeInfo{width, height, 0, static_cast<std::uint8_t>(fullscreen),
                                    static_cast<std::uint8_t>(fullscreen), values.SelectedDisplay->Index});
        ScreenWidth = width;
        ScreenHeight = height;

        if (configure) return;

        FileSystem = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory);
        if (!FileSystem) throw EXCEPTION("File System Init failed");
        if (!kvEngine_SetDriverAndMode(Engine, CurrentDriver, Mode.get(), FileSystem))
            throw EXCEPTION("Set Driver and Mode failed");

        ViewRect[0] = 0;
        ViewRect[1] = width;
        ViewRect[2] = 0;
        ViewRect[3] = height;
        // The camera, the detail file, the sound manager and the loaded-world list are made
        // here once their modules exist.
        FrameState = GENMGR_FrameIdle;

        if (effectsOn) DefaultFont = CreateFont(nullptr, "Arial", 16, 0);
    } catch (EXCEPTION&) {
        FrameState = GENMGR_FrameShutdown;
        ReleaseAll();
        throw;
    }
}

GENMGR::~GENMGR() {
    FrameState = GENMGR_FrameShutdown;
    if (OwnsParts) ReleaseAll();
}

void GENMGR::ReleaseAll() {
    if (DefaultFont) kvFont_Destroy(&DefaultFont);
    DefaultFont = nullptr;
    kvVFile_Close(FileSystem);
    FileSystem = nullptr;
    if (Engine) {
        kvEngine_ShutdownDriver(Engine);
        kvEngine_Free(Engine);
        Engine = nullptr;
    }
    Mode.reset();
    CurrentDriver = nullptr;
}

void GENMGR::BeginFrame(kvWorld* World, std::uint32_t TimeMs) {
    if (!CanBeginFrame()) return;
    FrameState = GENMGR_FrameOpen;
    // The manager's camera goes with a world once cameras exist.
    if (!Engine::beginFrame(Engine, World, nullptr, static_cast<float>(TimeMs / 1000.0))) {
        if (kvEngine_IsDeviceLost(Engine)) {
            FrameState = GENMGR_FrameDeviceLost;
            return;
        }
        FrameState = GENMGR_FrameIdle;
        throw EXCEPTION("Begin Frame Failed");
    }
}

void GENMGR::EndFrame() {
    if (FrameState != GENMGR_FrameOpen) return;
    const bool ended = kvEngine_EndFrame(Engine);
    if (ended || kvEngine_IsDeviceLost(Engine)) {
        FrameState = GENMGR_FrameIdle;
        return;
    }
    FrameState = GENMGR_FrameIdle;
    throw EXCEPTION("End Frame Failed");
}

void GENMGR::SetViewRect(std::int32_t Left, std::int32_t Right, std::int32_t Top, std::int32_t Bottom) {
    ViewRect[0] = Left;
    ViewRect[1] = Right;
    ViewRect[2] = Top;
    ViewRect[3] = Bottom;
    // The camera takes the rectangle here once cameras exist.
}

void GENMGR::FillViewRect(std::uint32_t Rgba) {
    if (!Engine || !Engine->DriverActive || !Engine->Driver || !Engine->Driver->RenderScreenPoly) return;
    const float r = static_cast<float>((Rgba >> 24) & 0xFF);
    const float g = static_cast<float>((Rgba >> 16) & 0xFF);
    const float b = static_cast<float>((Rgba >> 8) & 0xFF);
    const float a = static_cast<float>(Rgba & 0xFF);
    const float left = static_cast<float>(ViewRect[0]);
    const float right = static_cast<float>(ViewRect[1]);
    const float top = static_cast<float>(ViewRect[2]);
    const float bottom = static_cast<float>(ViewRect[3]);
    // Screen vertices: x, y, z, u, v, r, g, b, a and one the screen path does not read;
    // depth 1 is the far plane.
    const float vertices[4][10] = {
        {left, top, 1.0f, 0, 0, r, g, b, a, 0},
        {right, top, 1.0f, 0, 0, r, g, b, a, 0},
        {right, bottom, 1.0f, 0, 0, r, g, b, a, 0},
        {left, bottom, 1.0f, 0, 0, r, g, b, a, 0},
    };
    Engine->Driver->RenderScreenPoly(vertices, nullptr, 4, 0);
}

bool GENMGR::SetPolyRenderState(std::uint32_t Flags, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                std::int32_t Bottom) {
    kvDraw_SetState(Engine, static_cast<float>(Left), static_cast<float>(Right), static_cast<float>(Top),
                    static_cast<float>(Bottom), -1.0f, Flags);
    return true;
}

bool GENMGR::DestroyBitmap(kvBitmap* Bitmap) {
    kvBitmap* local = Bitmap;
    return kvBitmap_Destroy(&local);
}

kvBitmap* GENMGR::LoadBitmap(const char* FileName) {
    if (!FileName || !FileSystem) return nullptr;
    char name[256];
    std::snprintf(name, sizeof(name), "%s", FileName);
    // The host's localised path for the name is asked for once the host can answer it; until
    // then the localised name is the plain one.
    kvVFile* file = kvVFile_Open(FileSystem, name, VFileOpen::ReadOnly);
    if (!file && std::strcmp(name, FileName) != 0) file = kvVFile_Open(FileSystem, FileName, VFileOpen::ReadOnly);
    if (!file) return nullptr;
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, 0);
    kvVFile_Close(file);
    if (!bitmap) ThrowCut("GENMGR : Load Bitmap Failed:%s", FileName);
    if (!kvEngine_AddBitmap(Engine, bitmap, 1)) {
        kvBitmap_Destroy(&bitmap);
        ThrowCut("GENMGR : Add Bitmap Failed: %s", FileName);
    }
    return bitmap;
}

void GENMGR::RemoveBitmap(kvBitmap* Bitmap) {
    if (!kvEngine_RemoveBitmap(Engine, Bitmap)) throw new EXCEPTION("GENMGR : Remove Bitmap Failed");
}

kvFont* GENMGR::CreateFont(const char* FontFile, const char* FaceName, std::int32_t Height, BYTE Weight) {
    const char* face = FaceName ? FaceName : "";
    if (FontFile) {
        if (AddFontResourceExA(FontFile, FR_PRIVATE, nullptr) != 0) {
            PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
        } else {
            LogMessage("@WGENMGR : Font Load Failed (%s, %s, %d), LastError=%d", FontFile, face,
                       static_cast<int>(Height), static_cast<int>(GetLastError()));
        }
    }
    kvFont* font = kvFont_Create(Engine, face, Height, 255, Weight);
    if (!font) {
        LogMessage("@WGENMGR : Font Creation Failed (%s, %s, %d)", FontFile ? FontFile : "", face,
                   static_cast<int>(Height));
        LogMessage("@WGENMGR : using default font");
        font = kvFont_Create(Engine, "arial bold", Height, 255, Weight);
        if (!font) throw EXCEPTION("@WGENMGR : Font Creation Failed - default font");
    }
    kvFont_AddCharacters(font, 0, 254);
    return font;
}

kvFont* GENMGR::CreateSystemFont(const char* Label, const char* FaceName, std::int32_t Height, BYTE Weight) {
    const char* face = FaceName ? FaceName : "";
    kvFont* font = kvFont_Create(Engine, face, Height, 255, Weight);
    if (!font) {
        LogMessage("@WGENMGR : Font Creation Failed (%s, %s, %d)", Label ? Label : "", face, static_cast<int>(Height));
        LogMessage("@WGENMGR : using default font");
        font = kvFont_Create(Engine, "arial bold", Height, 255, Weight);
        if (!font) throw EXCEPTION("@WGENMGR : Font Creation Failed - default font");
    }
    kvFont_AddCharacters(font, 0, 254);
    return font;
}

bool GENMGR::DestroyFont(const char* FontFile, kvFont** Font) {
    if (Font && *Font) kvFont_Destroy(Font);
    if (FontFile) {
        RemoveFontResourceExA(FontFile, FR_PRIVATE, nullptr);
        PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    return true;
}

void GENMGR::StopMusic(void* Music) { (void)Music; }

void GENMGR::FreeMusic(void* Music) { (void)Music; }
