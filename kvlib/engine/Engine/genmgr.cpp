/*
 * Starts the engine step by step, then serves frames, 2D drawing, bitmaps, fonts and queued text
 * from it. The constructor registers and loads the settings, settles on a display (through the
 * dialog if needed), shapes the window, sets driver and mode, and then builds camera, sound and
 * world list; a run that is just for configuring returns before that final driver setup.
 * FrameState ties BeginFrame to EndFrame and also marks shutdown. ReleaseAll undoes the start,
 * both from the destructor and when the constructor fails with an EXCEPTION, so a part added to
 * the start needs its release there.
 */
#include "engine/Engine/genmgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/gfxsettings.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/soundmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/userpoly.h"
#include "gamebase/genworldmgr.h"
#include "host/basehost.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "host/vfile.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"
#include "worldactor/player/tppcamera.h"

namespace {

// These throws carry at most 99 characters of text.
[[noreturn]] void ThrowCut(const char* format, const char* name) {
    char text[100];
    std::snprintf(text, sizeof(text), format, name);
    // The finished text goes through "%s" so that a percent sign in a file name is not taken as a
    // format.
    throw EXCEPTION("%s", text);
}

// Must run before LoadConfigFile, and the constructor dereferences the result of looking up
// "game.misc.log-damage", so that key has to stay registered under exactly this name.
void RegisterGameOptions(ConfigManagerImpl* config) {
    config->RegisterBool("game.no-splash", false, "Skip the splash screen", "Skip Splash Screen");
    config->RegisterBool("game.no-extro", false, "Skip the extro screen", "Skip Extro Screen");
    // The numbers are minimum, maximum and default, as in the float option below: -1 to 64,
    // starting at -1.
    config->RegisterInt("game.misc.assigned-core", -1, 64, -1, "Configure the core to run on", "Assigned Core");
    config->RegisterBool("game.misc.log-pings", false, "Log pings", "Log Pings");
    config->RegisterBool("game.misc.log-damage", false, "Log damage", "Log damage");
    config->RegisterBool("game.misc.shot-lights-cast-shadows", true, "Shot lights cast shadows",
                         "Shot Lights Cast Shadows");
    config->RegisterBool("game.misc.show-env-map", true, "Environment map", "Environment Map");
    config->RegisterBool("game.misc.show-npc-lights", true, "NPC lights", "NPC Lights");
    config->RegisterBool("game.misc.bigshotlights", true, "Big shot lights", "Big shot lights");
    config->RegisterFloat(tppcamera::ResponsivenessKey, tppcamera::ResponsivenessMin, tppcamera::ResponsivenessMax,
                          tppcamera::ResponsivenessDefault, tppcamera::ResponsivenessDescription,
                          tppcamera::ResponsivenessName);
}

// CreateFont's font, its characters not yet added.
kvFont* genmgr_FontWithoutCharacters(kvEngine* Engine, const char* FontFile, const char* FaceName,
                                     std::int32_t Height, BYTE Weight) {
    // The face name also goes into "%s" log arguments, so null becomes an empty string first.
    const char* face = FaceName ? FaceName : "";
    if (FontFile) {
        // The call returns the number of fonts added, so 0 means failure. That is logged but not
        // fatal: creation goes on by face name and may still find an installed font. FR_PRIVATE
        // keeps the font to this process.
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
        // The fallback changes the face but keeps the requested height and weight.
        font = kvFont_Create(Engine, "arial bold", Height, 255, Weight);
        if (!font) throw EXCEPTION("@WGENMGR : Font Creation Failed - default font");
    }
    return font;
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

        // Context may be null, which counts as effects off. The same flag later goes to the world
        // list and decides whether DefaultFont is made.
        const bool effectsOn = Context && Context->effectsOn;
        const std::vector<Display> displays = BuildDisplayList(Engine, effectsOn);
        if (displays.empty()) throw EXCEPTION("No Valid Driver");
        if (!HasAnyResolution(displays)) throw EXCEPTION("No Valid Mode available");

        // SelectedDisplay and SelectedResolution point into displays, so the vector must outlive
        // values and must not be resized while values is in use.
        DialogConfigValues values(config, &displays);
        CleanProductIni();

        if (Context) {
            Context->damageLog = *config->Find("game.misc.log-damage")->GetValueBool() ? 1 : 0;
            Context->showFog = 1;
        }

        // The meaning of configure changes below: here it says that the caller asked for the
        // dialog; after the dialog it says that the program is to end. Without a dialog it is
        // false, because a true value would have opened one.
        bool configure = ConfigureOnly && *ConfigureOnly;
        if (!values.SelectedDisplay || configure) {
            const DriverDialogResult result = RunDriverDialog(displays, values, configure);
            // Closing the window during the dialog ends the start as "Cancel & Close" does.
            configure = result == DriverDialog_SaveAndClose || result == DriverDialog_CancelAndClose ||
                        result == DriverDialog_None;
            // Written before the early returns below, so the host can read the decision whichever
            // way the constructor ends.
            if (ConfigureOnly) *ConfigureOnly = configure ? 1 : 0;
            if (result == DriverDialog_SaveAndLaunch || result == DriverDialog_SaveAndClose) {
                values.Save();
            } else {
                // Load overwrites what the dialog selected, so a copy is kept for the case that
                // the stored settings name no usable display.
                const DialogConfigValues chosen = values;
                values.Load();
                // A stored display that is missing would fail the start: this run takes what
                // the dialog showed instead, and the settings stay as they are.
                if (result == DriverDialog_CancelAndLaunch && !values.SelectedDisplay) {
                    values = chosen;
                    if (!values.SelectedDisplay) {
                        // Reached when neither the stored settings nor the dialog produced a
                        // display: the first one in the list serves, at its first listed
                        // resolution.
                        values.SelectedDisplay = &displays.front();
                        values.SelectedResolution = &displays.front().Resolutions.front();
                        values.Width = values.SelectedResolution->Width;
                        values.Height = values.SelectedResolution->Height;
                    }
                    LogMessage("GENMGR : no stored display; this run uses \"%s\" %dx%d without saving it",
                               values.SelectedDisplay->Name.c_str(), static_cast<int>(values.Width),
                               static_cast<int>(values.Height));
                }
            }
            // The host ends the program: a missing choice is no failure, and a closed
            // window has nothing to be shaped.
            if (configure && (!values.SelectedDisplay || (Window && !IsWindow(Window)))) return;
        }

        // A configure-only run without a display has already returned, so this throw concerns
        // starts that mean to go on into the game.
        if (!values.SelectedDisplay) throw EXCEPTION("Init failed, no driver selected or found");
        CurrentDriver = values.SelectedDisplay->Driver;
        std::int32_t width = values.Width;
        std::int32_t height = values.Height;
        if (width <= 0 || height <= 0) {
            // A stored display without a stored size starts at its largest resolution (the
            // driver's order is not to be relied on for that).
            const std::vector<DisplayResolution>& sizes = values.SelectedDisplay->Resolutions;
            const auto largest = std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
                // Sizes compare by area: 1920x1080 (2,073,600) beats 1600x1200 (1,920,000).
                // Widening the first factor to 64 bits keeps the product from overflowing, and
                // among equal areas the first listed wins.
                return std::int64_t{a.Width} * a.Height < std::int64_t{b.Width} * b.Height;
            });
            width = largest->Width;
            height = largest->Height;
        }
        // Has to come before the client size is read, since it can change the window.
        ApplyWindowMode(Window, values.WindowMode, width, height);
        if (values.WindowMode == "windowed" && Window) {
            // In windowed mode the drawable area can differ from the stored size, so the mode, the
            // view rectangle and the camera take the real client size. If the query fails, the
            // stored size stays.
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

        // A configure-only run ends with the window shaped and Mode filled in, but file system,
        // camera, sound and world list are still null.
        if (configure) return;

        FileSystem = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory);
        if (!FileSystem) throw EXCEPTION("File System Init failed");
        if (!kvEngine_SetDriverAndMode(Engine, CurrentDriver, Mode.get(), FileSystem))
            throw EXCEPTION("Set Driver and Mode failed");

        // The order is left, right, top, bottom, not the Win32 left, top, right, bottom; kvRect is
        // filled in the same order.
        ViewRect[0] = 0;
        ViewRect[1] = width;
        ViewRect[2] = 0;
        ViewRect[3] = height;
        const kvRect view{ViewRect[0], ViewRect[1], ViewRect[2], ViewRect[3]};
        Camera = kvCamera_Create(GENMGR_CameraFov, &view);
        if (!Camera) throw EXCEPTION("Camera Creation Failed");
        kvCamera_SetZScale(Camera, 0.5f);
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(Camera, &identity);

        const kvEngine_Detail detail = ReadDetailSettings(Context, this, ".\\ini\\detail.ini");
        kvEngine_SetDetailSettings(Engine, &detail);
        FrameState = GENMGR_FrameIdle;

        // Without a sound device the manager still exists and the game runs silent.
        SoundManager = new (std::nothrow) GENSOUNDMGR{};
        // The nothrow form turns a failed allocation into null, so it leaves as an EXCEPTION and
        // passes through the cleanup below.
        if (!SoundManager) throw EXCEPTION("GENMGR : SoundMgr Creation Failed");
        SoundMgr_Create(SoundManager, Window, 0, 0, FileSystem);
        // Borrowed from SoundManager, so it is cleared together with it and not released on its
        // own.
        SoundSystem = SoundMgr_GetSoundSystem(SoundManager);

        WorldList = new (std::nothrow) GENWORLDMGR(Engine, effectsOn ? 1 : 0);
        if (!WorldList) throw EXCEPTION("GENMGR : GenWorldMgr Creation Failed");

        // Nothing at start-up draws with it: its sheets are made when it first draws.
        if (effectsOn) {
            // No font file is passed, so there is no registration to undo and ReleaseAll can
            // destroy the font directly instead of going through DestroyFont.
            DefaultFont = genmgr_FontWithoutCharacters(Engine, nullptr, "Arial", 16, 0);
            kvFont_AddCharactersOnFirstUse(DefaultFont, 0, 254);
        }
    } catch (EXCEPTION&) {
        // C++ does not run the destructor of an object whose constructor throws, so the parts made
        // so far are released here before the exception goes on to the host.
        FrameState = GENMGR_FrameShutdown;
        ReleaseAll();
        throw;
    }
}

DriverDialogResult GENMGR::RunDriverDialog(const std::vector<Display>& Displays, DialogConfigValues& Values,
                                           bool Configure) {
    // Without a window there is nothing to draw the dialog in.
    if (!Window || !DriverDialogIsShown()) return DriverDialogUnseenAnswer(Configure);
    // ShowCursor adjusts a counter rather than setting a state, so this call needs exactly one
    // matching ShowCursor(FALSE). The guard's destructor supplies it on return and on a throw
    // alike.
    ShowCursor(TRUE);
    // Hidden again however the dialog ends.
    struct HideCursor {
        ~HideCursor() { ShowCursor(FALSE); }
    } hideCursor;
    // Frames need a driver; the window's own size serves until the choice is made.
    DialogMode.reset(new DRV_ModeInfo{-1, -1, -1, 0, 0, 0});
    // The file system is opened later in the start, hence the null. The first display serves for
    // the dialog whatever gets chosen in it; the constructor sets the final driver and mode
    // afterwards.
    if (!kvEngine_SetDriverAndMode(Engine, Displays.front().Driver, DialogMode.get(), nullptr))
        throw EXCEPTION("Couldn't do driver init for config dialog");
    return DoDriverDialog(Engine, nullptr, Window, Values, Configure);
}

GENMGR::~GENMGR() {
    FrameState = GENMGR_FrameShutdown;
    // The protected constructor leaves OwnsParts false, so an engine passed in from outside
    // survives this object.
    if (OwnsParts) ReleaseAll();
}

void GENMGR::ReleaseAll() {
    // Users go before what they were built on: the sound manager was given the file system, and
    // world list and font were given the engine, so file system and engine come later.
    if (SoundManager) {
        SoundMgr_Destroy(SoundManager);
        delete SoundManager;
        SoundManager = nullptr;
    }
    SoundSystem = nullptr;
    delete WorldList;
    WorldList = nullptr;
    if (DefaultFont) kvFont_Destroy(&DefaultFont);
    DefaultFont = nullptr;
    Ram_FreeAndNull(&Camera);
    kvVFile_Close(FileSystem);
    FileSystem = nullptr;
    if (Engine) {
        kvEngine_ShutdownDriver(Engine);
        kvEngine_Free(Engine);
        Engine = nullptr;
    }
    // The engine was handed raw pointers to both modes, so they are freed after it.
    Mode.reset();
    DialogMode.reset();
    CurrentDriver = nullptr;
}

void GENMGR::BeginFrame(kvWorld* World, std::uint32_t TimeMs) {
    // A call while a frame is open or after shutdown is dropped without an error.
    if (!CanBeginFrame()) return;
    FrameState = GENMGR_FrameOpen;
    // Milliseconds become seconds, with the fraction kept by dividing in double: 1500 gives 1.5,
    // where integer division would give 1.
    if (!Engine::beginFrame(Engine, World, Camera, static_cast<float>(TimeMs / 1000.0))) {
        if (kvEngine_IsDeviceLost(Engine)) {
            // BeginFrame is still allowed from this state, so the next call tries the device
            // again, while EndFrame does nothing because no frame is open.
            FrameState = GENMGR_FrameDeviceLost;
            return;
        }
        // Back to idle before the throw, so a caller that catches it can begin another frame.
        FrameState = GENMGR_FrameIdle;
        throw EXCEPTION("Begin Frame Failed");
    }
}

void GENMGR::EndFrame() {
    if (FrameState != GENMGR_FrameOpen) return;
    const bool ended = kvEngine_EndFrame(Engine);
    // A device lost here counts as a normal end and leaves the state idle; it is BeginFrame that
    // reports the loss through GENMGR_FrameDeviceLost.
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
    const kvRect view{Left, Right, Top, Bottom};
    // Without a camera the rectangle is still stored, and FillViewRect uses it. The angle passed
    // is the Fov member, so this call also reapplies the current field of view.
    if (Camera) kvCamera_SetAttributes(Camera, Fov, &view);
}

void GENMGR::FillViewRect(std::uint32_t Rgba) {
    if (!Engine || !Engine->DriverActive) return;
    // Red sits in the top byte and alpha in the lowest, and the values stay in 0 to 255:
    // 0xFF800040 gives 255, 128, 0, 64.
    const float colour[4] = {static_cast<float>((Rgba >> 24) & 0xFF), static_cast<float>((Rgba >> 16) & 0xFF),
                             static_cast<float>((Rgba >> 8) & 0xFF), static_cast<float>(Rgba & 0xFF)};
    const kvRect view{ViewRect[0], ViewRect[1], ViewRect[2], ViewRect[3]};
    kvEngine_FillRect(Engine, &view, colour);
}

bool GENMGR::SetPolyRenderState(std::uint32_t Flags, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                std::int32_t Bottom) {
    // The edges arrive as left, top, right, bottom but are passed on as left, right, top, bottom,
    // so keep the swap when editing either list.
    kvDraw_SetState(Engine, static_cast<float>(Left), static_cast<float>(Right), static_cast<float>(Top),
                    static_cast<float>(Bottom), -1.0f, Flags);
    return true;
}

bool GENMGR::DestroyBitmap(kvBitmap* Bitmap) {
    // The destroy call takes the address of a pointer; giving it a local copy leaves the caller's
    // own pointer untouched.
    kvBitmap* local = Bitmap;
    return kvBitmap_Destroy(&local);
}

kvBitmap* GENMGR::LoadBitmap(const char* FileName) {
    if (!FileName || !FileSystem) return nullptr;
    char name[256];
    std::snprintf(name, sizeof(name), "%s", FileName);
    // The host may put the player's language folder in front of the name.
    if (Context && Context->host)
        static_cast<LOCALRECEIVER*>(Context->host)->Receive(HostMessage::LocalisePath, sizeof(name), name);
    // The host may have rewritten the buffer, so the terminator is set again before the name is
    // used as a string.
    name[sizeof(name) - 1] = '\0';
    kvVFile* file = kvVFile_Open(FileSystem, name, VFileOpen::ReadOnly);
    // If the localised file does not open, the original name is tried; the comparison skips a
    // second attempt when the host left the name unchanged.
    if (!file && std::strcmp(name, FileName) != 0) file = kvVFile_Open(FileSystem, FileName, VFileOpen::ReadOnly);
    if (!file) return nullptr;
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, 0);
    // Closed before the result is checked, so neither throw below leaves the file open.
    kvVFile_Close(file);
    if (!bitmap) ThrowCut("GENMGR : Load Bitmap Failed:%s", FileName);
    if (!kvEngine_AddBitmap(Engine, bitmap, 1)) {
        // The bitmap is not handed out on this path, so its reference is dropped before the throw.
        kvBitmap_Destroy(&bitmap);
        ThrowCut("GENMGR : Add Bitmap Failed: %s", FileName);
    }
    return bitmap;
}

void GENMGR::RemoveBitmap(kvBitmap* Bitmap) {
    if (!kvEngine_RemoveBitmap(Engine, Bitmap)) throw EXCEPTION("GENMGR : Remove Bitmap Failed");
}

kvFont* GENMGR::CreateFont(const char* FontFile, const char* FaceName, std::int32_t Height, BYTE Weight) {
    kvFont* font = genmgr_FontWithoutCharacters(Engine, FontFile, FaceName, Height, Weight);
    // Characters are added at once, unlike DefaultFont, whose characters wait for first use.
    kvFont_AddCharacters(font, 0, 254);
    return font;
}

// Registers no font file; Label appears just in the log line when creation fails.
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
        // The flag has to match the one given to AddFontResourceExA, or Windows does not remove
        // the font. The font object goes first, while its file is still registered.
        RemoveFontResourceExA(FontFile, FR_PRIVATE, nullptr);
        PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    return true;
}

void GENMGR::PrintText(std::int32_t X, std::int32_t Y, const char* Format, ...) {
    char text[500];
    std::va_list args;
    va_start(args, Format);
    // A null Format becomes an empty string, and the buffer size passed along bounds the output.
    FormatStringV(text, static_cast<int>(sizeof(text)), Format ? Format : "", args);
    va_end(args);
    // The text is finished: a "%" in it (a name, a chat line) is not a format.
    kvEngine_QueueText(Engine, X, Y, "%s", text);
}
