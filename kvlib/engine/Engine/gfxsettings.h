// Which display, resolution and window mode the client starts with, the dialog that lets
// the player change them, the detail file and the clean-up of the product INI file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine/engine.h"
#include "platform/win32/types.h"

class ConfigManagerImpl;
class GENMGR;
struct HOSTCONTEXT;
struct kvCamera;
struct kvEngine_SubDriver;

struct DisplayResolution {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::string Label;  // "1920x1080"
};

struct Display {
    std::vector<DisplayResolution> Resolutions;
    kvEngine_SubDriver* Driver = nullptr;
    std::string Name;  // as the driver reports it
    std::int32_t Index = 0;  // position in the list
};

// The named sub-drivers with at least one mode, each with its distinct resolutions; a
// server-only driver is left out while effects are on.
std::vector<Display> BuildDisplayList(kvEngine* Engine, bool EffectsOn);
// True when some display has at least one resolution.
bool HasAnyResolution(const std::vector<Display>& Displays);

// The values the dialog edits. The display list must outlive the record.
struct DialogConfigValues {
    DialogConfigValues(ConfigManagerImpl* Config, const std::vector<Display>* Displays);

    // From the settings; a display name matches only exactly (same case).
    void Load();
    // To the settings, then the settings file is saved. An unknown choice text stores the
    // first choice.
    void Save();
    // The first resolution of the display with exactly the current width and height, or none.
    void MatchResolution();

    ConfigManagerImpl* Config = nullptr;
    const Display* SelectedDisplay = nullptr;
    const DisplayResolution* SelectedResolution = nullptr;
    std::string WindowMode;
    std::string TextureFilter;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t AssignedCore = 0;
    std::uint8_t ShotLightsCastShadows = 0;
    std::uint8_t ShowEnvMap = 0;
    std::uint8_t ShowNpcLights = 0;
    std::uint8_t BigShotLights = 0;
    std::uint8_t NoSplash = 0;
    std::uint8_t NoExtro = 0;
    std::uint8_t VSync = 0;
    std::uint8_t SRGB = 0;
    std::vector<std::string> TextureFilterChoices;
    std::vector<std::string> WindowModeChoices;
    const std::vector<Display>* Displays = nullptr;
};

enum DriverDialogResult : std::int32_t {
    DriverDialog_None = 0,  // the quit message came first
    DriverDialog_SaveAndLaunch = 1,
    DriverDialog_SaveAndClose = 2,
    DriverDialog_CancelAndLaunch = 3,
    DriverDialog_CancelAndClose = 4,
};

// Whether the dialog can be seen: not headless, or a test hook keeps it open.
bool DriverDialogIsShown();
// What the dialog answers where nobody can see it ("Cancel & Close" when the start only
// configures, else "Cancel & Launch"); logs the answer.
DriverDialogResult DriverDialogUnseenAnswer(bool ConfigureOnly);
// Runs the dialog in engine frames (the driver must be up) until a button is pressed or the
// quit message is taken. Without an ImGui context it answers as where nobody sees it.
DriverDialogResult DoDriverDialog(kvEngine* Engine, kvCamera* Camera, HWND Window, DialogConfigValues& Values,
                                  bool ConfigureOnly);

// Test seam: while set the dialog runs even headless, and inside every dialog frame the hook
// is called with "" before the window is drawn, then after each control (ImGui's last item
// is that control) with its label or id: "##driver-combo", "##width", "Save & Launch", ...;
// the entries of an open display or resolution combo as "##driver-combo/<name>" and
// "##res-combo/<label>". It sees the values as the dialog holds them. An empty function
// removes it.
using DriverDialogTestHook = std::function<void(const std::string& Control, const DialogConfigValues& Values)>;
void SetDriverDialogTestHook(DriverDialogTestHook Hook);
// Called after each dialog frame has been shown, with the engine that drew it (a screenshot
// taken there holds the dialog). An empty function removes it.
using DriverDialogShownHook = std::function<void(kvEngine* Engine)>;
void SetDriverDialogShownHook(DriverDialogShownHook Hook);

// The window's styles, place and size for the mode; sizes are limited to the screen. Nothing
// without a window; an unknown mode gives an empty rectangle.
void ApplyWindowMode(HWND Window, const std::string& Mode, std::int32_t Width, std::int32_t Height);

// The detail record from the file (defaults where it or a key is missing); sets the gamma
// ramp (contrast 1.2, brightness 1.0) whatever the file says.
kvEngine_Detail ReadDetailSettings(HOSTCONTEXT* Context, GENMGR* Manager, const char* FileName);

// Only "NETSESSIONIP", "NETBASEIP", "WORLDFILE1" and "STARTTIME" survive, and only with values.
void CleanProductIni();
