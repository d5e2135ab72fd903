/*
 * Lists the displays the engine's drivers offer, lets the player edit the graphics settings in an
 * ImGui dialog, and applies a window mode, the detail file and the INI clean-up. BuildDisplayList
 * makes the list, DialogConfigValues loads the settings and points into that list, and
 * DoDriverDialog edits the record frame by frame until a button gives a result. The dialog does
 * not store anything itself: the edits reach the settings only through a call of Save. The two
 * hooks and the pointer to the running dialog's values are shared state of this file, and tests
 * use them to follow the controls.
 */
#include "engine/Engine/gfxsettings.h"

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/paths.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/genworldmgr.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/inifile.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace {

// A static inside a function is built on first use, so a hook can be set even while other files'
// statics are still being initialised.
DriverDialogTestHook& TestHook() {
    static DriverDialogTestHook hook;
    return hook;
}

DriverDialogShownHook& ShownHook() {
    static DriverDialogShownHook hook;
    return hook;
}

// The values the running dialog edits, for the test hook.
const DialogConfigValues* g_dialogValues = nullptr;

// Must come directly after the control it names, because the hook may ask ImGui about the last
// item. Outside a dialog frame g_dialogValues is null and nothing is called.
void Probe(const std::string& control) {
    if (TestHook() && g_dialogValues) TestHook()(control, *g_dialogValues);
}

// A key that is not registered yet is registered as a string setting, which lets the callers chain
// on the result.
Kv::IConfig* Setting(ConfigManagerImpl* config, const char* key) {
    if (Kv::IConfig* setting = config->Find(key)) return setting;
    return config->FindOrRegisterString(key);
}

bool ReadBool(ConfigManagerImpl* config, const char* key) { return *Setting(config, key)->GetValueBool(); }

// The same rule the window layer uses for its offscreen video.
bool Headless() {
    // Exactly "1" forces headless. Any other value, "0" included, leaves the decision to the
    // display variables, where an empty one counts as unset and either of the two is enough to be
    // seen.
    const char* headless = std::getenv("KELVARA_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0');
}

const char* ResultName(DriverDialogResult result) {
    switch (result) {
        case DriverDialog_SaveAndLaunch: return "Save & Launch";
        case DriverDialog_SaveAndClose: return "Save & Close";
        case DriverDialog_CancelAndLaunch: return "Cancel & Launch";
        case DriverDialog_CancelAndClose: return "Cancel & Close";
        default: return "none";
    }
}

void Heading(const char* text) {
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// ImGui edits a bool while the record holds bytes, so the value goes through a copy. Any nonzero
// byte shows as ticked, and the byte is rewritten as 0 or 1 only when the player clicks.
bool Checkbox(const char* label, std::uint8_t& flag) {
    bool value = flag != 0;
    const bool changed = ImGui::Checkbox(label, &value);
    if (changed) flag = value ? 1 : 0;
    Probe(label);
    return changed;
}

void DisplayColumn(DialogConfigValues& values) {
    ImGui::TextUnformatted("Select Display");
    const char* preview = values.SelectedDisplay ? values.SelectedDisplay->Name.c_str() : "";
    if (ImGui::BeginCombo("##driver-combo", preview)) {
        for (const Display& display : *values.Displays) {
            // The index keeps the ImGui ids apart when two displays carry the same name.
            ImGui::PushID(display.Index);
            // Compared by address, which works because SelectedDisplay points into this same
            // vector.
            const bool selected = &display == values.SelectedDisplay;
            if (ImGui::Selectable(display.Name.c_str(), selected)) {
                values.SelectedDisplay = &display;
                // Needs a display with at least one resolution, which BuildDisplayList ensures.
                // Picking a display, even the current one again, resets the size to its first
                // resolution and the mode to borderless fullscreen, so a custom size is lost.
                values.SelectedResolution = &display.Resolutions.front();
                values.Width = values.SelectedResolution->Width;
                values.Height = values.SelectedResolution->Height;
                values.WindowMode = "borderless-fullscreen";
            }
            Probe("##driver-combo/" + display.Name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    Probe("##driver-combo");

    if (values.SelectedDisplay) {
        const Display& display = *values.SelectedDisplay;
        ImGui::TextUnformatted("Select Display Mode");
        const std::string* mode = &values.WindowMode;
        // The pointer starts at the current text. The record takes a copy only when the combo
        // reports a change and the pointer is not null.
        if (ComboFromStrings("##mode-combo", values.WindowModeChoices, &mode) && mode) values.WindowMode = *mode;
        Probe("##mode-combo");

        ImGui::TextUnformatted("Select Resolution");
        const char* label = values.SelectedResolution ? values.SelectedResolution->Label.c_str() : "";
        if (ImGui::BeginCombo("##res-combo", label)) {
            for (std::size_t i = 0; i < display.Resolutions.size(); ++i) {
                const DisplayResolution& resolution = display.Resolutions[i];
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(resolution.Label.c_str(), &resolution == values.SelectedResolution)) {
                    values.SelectedResolution = &resolution;
                    values.Width = resolution.Width;
                    values.Height = resolution.Height;
                }
                Probe("##res-combo/" + resolution.Label);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        Probe("##res-combo");

        ImGui::TextUnformatted("Or Custom Resolution");
        ImGui::TextUnformatted("Width:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(75.0f);
        // A step of 0 makes ImGui leave out the plus and minus buttons, so the size is typed.
        const bool widthEdited = ImGui::InputInt("##width", &values.Width, 0, 100);
        Probe("##width");
        ImGui::SameLine();
        ImGui::TextUnformatted("Height:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(75.0f);
        const bool heightEdited = ImGui::InputInt("##height", &values.Height, 0, 100);
        Probe("##height");
        // Typing 1920 and 1080 selects the listed "1920x1080" if the display has it. A size not in
        // the list leaves the resolution combo blank, but Width and Height keep what was typed.
        if (widthEdited || heightEdited) values.MatchResolution();
    }

    ImGui::TextUnformatted("Anisotropy Filtering");
    const std::string* filter = &values.TextureFilter;
    if (ComboFromStrings("##anisotropy-combo", values.TextureFilterChoices, &filter) && filter)
        values.TextureFilter = *filter;
    Probe("##anisotropy-combo");
}

// Each label is also the ImGui id and the name the test hook receives, so rewording one changes
// what tests must look for.
void OptionsColumn(DialogConfigValues& values) {
    Checkbox("Shot Lights Cast Shadows", values.ShotLightsCastShadows);
    Checkbox("Big Shot Lights", values.BigShotLights);
    Checkbox("Show Environment Map", values.ShowEnvMap);
    Checkbox("Dynamic NPC Lights", values.ShowNpcLights);
    Checkbox("No Splash", values.NoSplash);
    Checkbox("No Extro", values.NoExtro);
}

bool Button(const char* label) {
    const bool pressed = ImGui::Button(label);
    Probe(label);
    return pressed;
}

// One frame's window; the pressed button's result, or none.
DriverDialogResult DrawDialog(HWND window, DialogConfigValues& values) {
    // The dialog fills the window's client area. Without a window, or with an empty client area,
    // it falls back to ImGui's display size.
    RECT client{0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    ImVec2 size(static_cast<float>(client.right - client.left), static_cast<float>(client.bottom - client.top));
    if (size.x <= 0 || size.y <= 0) size = ImGui::GetIO().DisplaySize;
    // ImGui works in the window's client coordinates here: its origin is the main viewport's.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->Pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
    DriverDialogResult result = DriverDialog_None;
    if (ImGui::Begin("Kelvara Graphics Configuration", nullptr, kFlags)) {
        if (ImGui::BeginTable("options-table", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
            // The headings get a row of their own, so that they line up whatever the
            // column before left as its last line.
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            Heading("Display Settings");
            ImGui::TableSetColumnIndex(1);
            Heading("Options");
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            DisplayColumn(values);
            ImGui::TableSetColumnIndex(1);
            OptionsColumn(values);
            ImGui::EndTable();
        }
        // The buttons sit on the window's last line.
        const ImGuiStyle& style = ImGui::GetStyle();
        // Height kept free for the separator and the button row: one frame, two item gaps and one
        // pixel for the line. With a frame of 19 and a gap of 4 that is 28, so 400 pixels of free
        // space get a filler of 372.
        const float below = ImGui::GetFrameHeight() + 2.0f * style.ItemSpacing.y + 1.0f;
        const float space = ImGui::GetContentRegionAvail().y - below;
        if (space > 0) ImGui::Dummy(ImVec2(0.0f, space));
        ImGui::Separator();
        // Saving needs a display and a positive size but no listed resolution, so custom sizes can
        // be saved. Otherwise the save buttons are not drawn at all and only the cancel buttons
        // remain.
        const bool canSave = values.SelectedDisplay && values.Width > 0 && values.Height > 0;
        if (canSave) {
            if (Button("Save & Launch")) result = DriverDialog_SaveAndLaunch;
            ImGui::SameLine();
            if (Button("Save & Close")) result = DriverDialog_SaveAndClose;
            ImGui::SameLine();
        }
        if (Button("Cancel & Launch")) result = DriverDialog_CancelAndLaunch;
        ImGui::SameLine();
        if (Button("Cancel & Close")) result = DriverDialog_CancelAndClose;
    }
    // End must match Begin even when Begin returned false, unlike EndTable and EndCombo, which are
    // called only after their begin call returned true.
    ImGui::End();
    return result;
}

// An ImGui frame the driver opened at the begin of the scene, to draw into.
bool ImGuiFrameOpen() {
    // WithinFrameScope comes from ImGui's internal header and is true between NewFrame and the end
    // of the frame. Drawing widgets outside that span is an error in ImGui.
    ImGuiContext* context = ImGui::GetCurrentContext();
    return context != nullptr && context->WithinFrameScope;
}

}  // namespace

std::vector<Display> BuildDisplayList(kvEngine* Engine, bool EffectsOn) {
    std::vector<Display> displays;
    kvEngine* system = kvEngine_GetDriverSystem(Engine);
    if (!system) return displays;
    // Passing null asks for the first driver and passing the previous one asks for the next; the
    // mode loop below walks the same way.
    for (kvEngine_SubDriver* driver = kvDriverSystem_GetNextDriver(system, nullptr); driver;
         driver = kvDriverSystem_GetNextDriver(system, driver)) {
        const std::string name = driver->Name;
        if (name.empty()) continue;
        // A server-only driver draws nothing.
        if (EffectsOn && name.size() >= 6 && name.find("SRVDRV") != std::string::npos) continue;
        Display display;
        display.Driver = driver;
        display.Name = name;
        // Taken just before the display is appended, and drivers that are skipped use up no
        // number, so the index equals the position in the list.
        display.Index = static_cast<std::int32_t>(displays.size());
        // The driver lists one mode per refresh rate, so repeats come in runs.
        std::int32_t lastWidth = 0, lastHeight = 0;
        for (const DRV_ModeInfo* mode = kvDriver_GetNextMode(driver, nullptr); mode;
             mode = kvDriver_GetNextMode(driver, mode)) {
            // Only the previous mode is compared: 1920x1080 at two refresh rates and then 1280x720
            // gives two entries, while a size that comes back after another one is listed again.
            if (mode->Width == lastWidth && mode->Height == lastHeight) continue;
            lastWidth = mode->Width;
            lastHeight = mode->Height;
            display.Resolutions.push_back(
                {mode->Width, mode->Height, std::to_string(mode->Width) + "x" + std::to_string(mode->Height)});
        }
        // Keeps the rule that every listed display has a first resolution, which the display combo
        // takes without checking.
        if (display.Resolutions.empty()) continue;
        displays.push_back(std::move(display));
    }
    return displays;
}

// For a list made by BuildDisplayList this is the same as asking whether the list is not empty.
bool HasAnyResolution(const std::vector<Display>& Displays) {
    return std::any_of(Displays.begin(), Displays.end(), [](const Display& d) { return !d.Resolutions.empty(); });
}

// The record keeps pointers to elements of the list, so the list must not grow, shrink or be
// reordered while the record is in use. Load runs last because it relies on the members set before
// it.
DialogConfigValues::DialogConfigValues(ConfigManagerImpl* Config, const std::vector<Display>* Displays)
    : Config(Config), Displays(Displays) {
    TextureFilterChoices = Setting(Config, "engine.texfil")->GetChoices();
    WindowModeChoices = Setting(Config, "engine.window.mode")->GetChoices();
    Load();
}

// Clears the selection first, so a size without a match ends with none selected. Width and Height
// are not touched.
void DialogConfigValues::MatchResolution() {
    SelectedResolution = nullptr;
    if (!SelectedDisplay) return;
    for (const DisplayResolution& resolution : SelectedDisplay->Resolutions) {
        if (resolution.Width == Width && resolution.Height == Height) {
            SelectedResolution = &resolution;
            return;
        }
    }
}

// The display and the size must be read before MatchResolution, which compares them. A stored name
// that matches no display leaves none selected, and the dialog then offers no save buttons until
// the player picks one.
void DialogConfigValues::Load() {
    const std::string name = *Setting(Config, "engine.window.display")->GetValueText();
    Width = *Setting(Config, "engine.window.width")->GetValueInt();
    Height = *Setting(Config, "engine.window.height")->GetValueInt();
    SelectedDisplay = nullptr;
    if (Displays) {
        for (const Display& display : *Displays) {
            if (display.Name == name) {
                SelectedDisplay = &display;
                break;
            }
        }
    }
    MatchResolution();
    ShotLightsCastShadows = ReadBool(Config, "game.misc.shot-lights-cast-shadows");
    ShowEnvMap = ReadBool(Config, "game.misc.show-env-map");
    ShowNpcLights = ReadBool(Config, "game.misc.show-npc-lights");
    BigShotLights = ReadBool(Config, "game.misc.bigshotlights");
    VSync = ReadBool(Config, "engine.vsync");
    SRGB = ReadBool(Config, "engine.srgb");
    AssignedCore = *Setting(Config, "game.misc.assigned-core")->GetValueInt();
    WindowMode = *Setting(Config, "engine.window.mode")->GetValueText();
    TextureFilter = *Setting(Config, "engine.texfil")->GetValueText();
    NoSplash = ReadBool(Config, "game.no-splash");
    NoExtro = ReadBool(Config, "game.no-extro");
}

// No selected display is stored as an empty name. VSync, SRGB and AssignedCore have no control in
// the dialog, so it hands them back as they were loaded. The file is written once, after all
// values are set.
void DialogConfigValues::Save() {
    Setting(Config, "engine.window.display")->SetText(SelectedDisplay ? SelectedDisplay->Name : "");
    Setting(Config, "engine.window.width")->SetInt(Width);
    Setting(Config, "engine.window.height")->SetInt(Height);
    Setting(Config, "engine.window.mode")->SetText(WindowMode);
    Setting(Config, "game.misc.shot-lights-cast-shadows")->SetInt(ShotLightsCastShadows != 0);
    Setting(Config, "game.misc.show-env-map")->SetInt(ShowEnvMap != 0);
    Setting(Config, "game.misc.show-npc-lights")->SetInt(ShowNpcLights != 0);
    Setting(Config, "game.misc.bigshotlights")->SetInt(BigShotLights != 0);
    Setting(Config, "engine.vsync")->SetInt(VSync != 0);
    Setting(Config, "engine.srgb")->SetInt(SRGB != 0);
    Setting(Config, "game.misc.assigned-core")->SetInt(AssignedCore);
    Setting(Config, "engine.texfil")->SetText(TextureFilter);
    Setting(Config, "game.no-splash")->SetInt(NoSplash != 0);
    Setting(Config, "game.no-extro")->SetInt(NoExtro != 0);
    SaveConfigFile();
}

void SetDriverDialogTestHook(DriverDialogTestHook Hook) { TestHook() = std::move(Hook); }
void SetDriverDialogShownHook(DriverDialogShownHook Hook) { ShownHook() = std::move(Hook); }

bool DriverDialogIsShown() { return TestHook() || !Headless(); }

DriverDialogResult DriverDialogUnseenAnswer(bool ConfigureOnly) {
    const DriverDialogResult result = ConfigureOnly ? DriverDialog_CancelAndClose : DriverDialog_CancelAndLaunch;
    LogMessage("GENMGR : the graphics settings dialog cannot be seen here; answering \"%s\"", ResultName(result));
    return result;
}

// Each pass empties the message queue, begins a frame, draws, ends the frame and then looks at the
// result. Whichever button was pressed, Values holds the edits; the caller decides from the result
// whether to save them.
DriverDialogResult DoDriverDialog(kvEngine* Engine, kvCamera* Camera, HWND Window, DialogConfigValues& Values,
                                  bool ConfigureOnly) {
    if (ImGui::GetCurrentContext() == nullptr) {
        LogMessage("GENMGR : the driver has no ImGui for the graphics settings dialog");
        return DriverDialogUnseenAnswer(ConfigureOnly);
    }
    // The dialog keeps no window state between runs.
    ImGui::GetIO().IniFilename = nullptr;
    // Switched on before the first beginFrame, because the driver opens the ImGui frame when the
    // scene begins.
    D3D9_SetImGuiFrame(true);
    // Off again however the dialog ends, so that later scenes draw no ImGui frame.
    struct FramesOff {
        ~FramesOff() { D3D9_SetImGuiFrame(false); }
    } framesOff;
    MSG message{};
    for (;;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE has taken the quit message off the queue and it is not posted again, so
            // DriverDialog_None is how the caller learns that the program should end.
            if (message.message == WM_QUIT) {
                LogMessage("GENMGR : the graphics settings dialog ended with the quit message");
                return DriverDialog_None;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // While the device is lost the loop goes back to the message queue, so the window still
        // reacts and the quit message still ends the dialog.
        if (!Engine::beginFrame(Engine, nullptr, Camera, 0.0f)) {
            // A lost device only skips this frame; a driver that cannot draw at all would
            // leave a dialog nobody sees.
            if (kvEngine_IsDeviceLost(Engine)) continue;
            LogMessage("GENMGR : the graphics settings dialog cannot begin a frame");
            return DriverDialogUnseenAnswer(ConfigureOnly);
        }
        // The engine frame has already begun at this point, so it must be ended before leaving.
        if (!ImGuiFrameOpen()) {
            // The driver's ImGui could not be set up: nobody will ever see the dialog.
            kvEngine_EndFrame(Engine);
            LogMessage("GENMGR : the driver draws no ImGui frames for the graphics settings dialog");
            return DriverDialogUnseenAnswer(ConfigureOnly);
        }
        // Set only while the dialog is drawn, so no pointer to the caller's record remains after
        // the function returns.
        g_dialogValues = &Values;
        Probe("");
        const DriverDialogResult result = DrawDialog(Window, Values);
        g_dialogValues = nullptr;
        kvEngine_EndFrame(Engine);
        // Runs before the result is looked at, so the frame in which a button was pressed reaches
        // the hook too.
        if (ShownHook()) ShownHook()(Engine);
        if (result != DriverDialog_None) {
            LogMessage("GENMGR : graphics settings dialog: \"%s\"", ResultName(result));
            return result;
        }
    }
}

void ApplyWindowMode(HWND Window, const std::string& Mode, std::int32_t Width, std::int32_t Height) {
    if (!Window) return;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A size of 2560x1440 on a 1920x1080 screen becomes 1920x1080. A metric of 0 means the screen
    // size is unknown and leaves the size as given.
    if (screenWidth > 0) Width = std::min(Width, screenWidth);
    if (screenHeight > 0) Height = std::min(Height, screenHeight);
    LONG_PTR style = GetWindowLongPtrA(Window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(Window, GWL_EXSTYLE);
    RECT rect{0, 0, 0, 0};
    if (Mode == "windowed") {
        // Width and Height mean the client area here. AdjustWindowRectEx grows the rectangle by
        // the frame of the window's current style, so the outer corner ends up above and left of
        // 100, 100 when there is a frame; FALSE says there is no menu bar.
        rect = {100, 100, 100 + Width, 100 + Height};
        AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
    } else if (Mode == "borderless" || Mode == "borderless-fullscreen") {
        // Replaces the whole style, the visible bit included; the ShowWindow call below makes the
        // window visible again.
        style = static_cast<LONG_PTR>(WS_POPUP);
        rect = {0, 0, Width, Height};
    }
    // The styles go in before SetWindowPos, because SWP_FRAMECHANGED makes Windows work out the
    // frame anew from the style set at that moment.
    SetWindowLongPtrA(Window, GWL_STYLE, style);
    SetWindowLongPtrA(Window, GWL_EXSTYLE, exStyle);
    SetWindowPos(Window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Only borderless fullscreen is maximised; the other modes keep the rectangle set above.
    ShowWindow(Window, Mode == "borderless-fullscreen" ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    InvalidateRect(Window, nullptr, TRUE);
    UpdateWindow(Window);
}

kvEngine_Detail ReadDetailSettings(HOSTCONTEXT* Context, GENMGR* Manager, const char* FileName) {
    (void)Context;
    kvEngine_Detail detail{0, {1, 32}, 0, 0, 0, 0};
    struct Key {
        const char* section;
        const char* name;
        double fallback;
    };
    // The dynamic keys are known but never read.
    static const Key kKeys[] = {
        {"STATIC", "SkyDetail", 1.0},          {"STATIC", "MaxDynamicLights", 1.0},
        {"STATIC", "WorldTextureDetail", 0.0}, {"STATIC", "LightMapDetail", 0.0},
        {"STATIC", "ObjectTextureDetail", 0.0}, {"STATIC", "MiscTextureDetail", 0.0},
        {"MISC", "Brightness", 1.0},           {"MISC", "Contrast", 1.2},
    };
    const char* file = FileName ? FileName : ".\\ini\\detail.ini";
    for (const Key& key : kKeys) {
        char fallback[32];
        // The profile call takes its default as text, so 1.2 goes in as "1.20" and a missing key
        // passes through the same parsing as one from the file.
        std::snprintf(fallback, sizeof(fallback), "%.2f", key.fallback);
        char text[128];
        GetPrivateProfileStringA(key.section, key.name, fallback, text, sizeof(text), file);
        // 0.0 to 1.0 gives 0 to 3; what the file gives outside a byte's range (or no number
        // at all) is held inside it rather than converted past it.
        const double scaled = std::atof(text) * 3.0;
        // "0.5" scales to 1.5 and is cut to 1, "1.0" gives 3, and "100" scales to 300 and is held
        // at 255. Negative numbers and text without a number give 0.
        const auto level =
            static_cast<std::uint8_t>(scaled >= 0.0 ? static_cast<int>(std::min(scaled, 255.0)) : 0);
        // MiscTextureDetail goes into BitmapLoadDetail despite the different name. The other
        // fields keep the values they were initialised with.
        if (std::strcmp(key.name, "ObjectTextureDetail") == 0) detail.ObjectTextureDetail = level;
        if (std::strcmp(key.name, "MiscTextureDetail") == 0) detail.BitmapLoadDetail = level;
    }
    kvEngine_SetGammaRamp(Manager ? Manager->GetEngine() : nullptr, 1.0f, 1.2f, 1.0f);
    return detail;
}

void CleanProductIni() {
    static const char* const kKeys[] = {"NETSESSIONIP", "NETBASEIP", "WORLDFILE1", "STARTTIME"};
    std::string values[4];
    // The values must be read before the file is emptied, or there would be nothing left to write
    // back.
    for (int i = 0; i < 4; ++i) values[i] = GetIniValue(kKeys[i]);
    if (const auto path = ResolveDiskPath(GetBaseFolder(), "KELVARA.INI")) {
        // Opening with trunc is what empties the file. The stream closes at the end of this block,
        // before SetIniValue writes the kept values. If the path cannot be resolved, nothing is
        // emptied but the values are still set.
        std::ofstream truncate(*path, std::ios::binary | std::ios::trunc);
        if (!truncate) LogMessage("GENMGR : cannot empty KELVARA.INI");
    }
    for (int i = 0; i < 4; ++i)
        if (!values[i].empty()) SetIniValue(kKeys[i], values[i]);
}
