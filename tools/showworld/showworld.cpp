// showworld [--install DIR] [--frames N]
//
// Opens the sample world (worlds\test.bsp of the installation in DIR, the current
// folder by default) through the engine manager in a window and flies the camera
// along a fixed path: through room 1 while the door slides open by its motion, through
// the doorway, then turning towards room 2's window. Room 1's sky gets the sample sky
// faces and its cloud overlay where the installation has them. After the last of N
// frames (240 by default) a screenshot is written into .\shots\ of DIR and its file
// name printed: "shot shots/shot0000.jpg", exit 0. Closing the window ends the flight
// early; the screenshot is still taken. Headless (KELVARA_HEADLESS=1) the window exists
// but is never seen. The sample's player figure walks across room 1 in front of the
// door while the camera looks on.
//
// The settings come from DIR's kelvara.yaml; without a stored display the first one is
// taken for this run only, and nothing is written back.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/motion.h"
#include "host/vfile.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/win32/window.h"
#include "tools/viewer/viewer.h"

namespace {

constexpr const char* kUsage = "usage: showworld [--install DIR] [--frames N]\n";
constexpr const char* kClassName = "KelvaraShowWorld";
constexpr const char* kTitle = "Kelvara Meridian";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr std::uint32_t kFrameMs = 33;
constexpr float kDoorOpenSeconds = 2.0f;  // the door's motion ends there

// The sky faces in the order the sky box takes them (top, bottom, then the sides on its
// -x, +x, -z and +z axes), then the cloud overlay. A face that is missing falls back to
// the world's own sky texture.
constexpr const char* kSkyFaces[6] = {
    ".\\gfx\\sky\\sample_up.bmp",   ".\\gfx\\sky\\sample_down.bmp",  ".\\gfx\\sky\\sample_west.bmp",
    ".\\gfx\\sky\\sample_east.bmp", ".\\gfx\\sky\\sample_north.bmp", ".\\gfx\\sky\\sample_south.bmp",
};
constexpr const char* kSkyFallback = ".\\gfx\\worlds\\test\\sky.bmp";
constexpr const char* kCloudOverlay = ".\\gfx\\sky\\clouds.bmp";

bool g_closed = false;

LRESULT CALLBACK_ShowWorld(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        g_closed = true;  // the loop ends and lets the manager go before the window
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool ParseArguments(int argc, char** argv, std::string& install, int& frames, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        if (arg != "--frames" && arg != "--install") {
            std::fprintf(stderr, "showworld: unexpected argument '%s'\n%s", arg.c_str(), kUsage);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "showworld: %s needs a value\n%s", arg.c_str(), kUsage);
            return false;
        }
        const char* text = argv[++i];
        if (arg == "--install") {
            install = text;
            continue;
        }
        if (!viewer::ParseFrames("showworld", text, &frames)) return false;
    }
    return true;
}

HWND OpenWindow() {
    return viewer::OpenWindow("showworld", CALLBACK_ShowWorld, kClassName, kTitle, kWidth, kHeight);
}

// Without a stored display the settings dialog would stop the flight: this run takes
// the first display, windowed at the tool's size. Nothing is saved.
bool ChooseDisplay() {
    LoadConfigFile();
    ConfigManagerImpl* config = GetConfigManager();
    Kv::IConfig* display = config->Find("engine.window.display");
    if (display == nullptr) return false;
    if (!display->GetValueText()->empty()) return true;
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    if (engine == nullptr) return false;
    kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(kvEngine_GetDriverSystem(engine), nullptr);
    const std::string name = first != nullptr ? first->Name : "";
    kvEngine_Free(engine);
    if (name.empty()) return false;
    display->SetText(name);
    config->Find("engine.window.width")->SetInt(kWidth);
    config->Find("engine.window.height")->SetInt(kHeight);
    config->Find("engine.window.mode")->SetText("windowed");
    return true;
}

kvBitmap* LoadOptionalBitmap(GENMGR& manager, const char* name) {
    try {
        return manager.LoadBitmap(name);
    } catch (const EXCEPTION& e) {
        std::fprintf(stderr, "showworld: %s skipped: %s\n", name, e.GetText());
        return nullptr;
    }
}

void SetSampleSky(GENMGR& manager, kvWorld* world) {
    kvBitmap* fallback = LoadOptionalBitmap(manager, kSkyFallback);
    kvWorld_SkyLayer layer{{255.0f, 255.0f, 255.0f, 255.0f}, {}};
    for (int face = 0; face < 6; ++face) {
        kvBitmap* bitmap = LoadOptionalBitmap(manager, kSkyFaces[face]);
        layer.Faces[face] = bitmap != nullptr ? bitmap : fallback;
    }
    kvWorld_SetSkyLayer(world, 0, &layer);
    kvBitmap* clouds = LoadOptionalBitmap(manager, kCloudOverlay);
    if (clouds != nullptr) {
        const kvWorld_SkyOverlay overlay{{255.0f, 255.0f, 255.0f, 160.0f}, clouds};
        kvWorld_SetSkyOverlay(world, &overlay);
    }
}

// Camera to world for an eye looking at a point, world Z up; camera space looks down -Z.
kvTransform LookAt(const kvVector3& eye, const kvVector3& target) {
    kvVector3 d{target.X - eye.X, target.Y - eye.Y, target.Z - eye.Z};
    const float length = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
    d = {d.X / length, d.Y / length, d.Z / length};
    // Right = d x up, normalised; up' = back x right with back = -d.
    kvVector3 right{d.Y, -d.X, 0.0f};
    const float across = std::sqrt(right.X * right.X + right.Y * right.Y);
    right = {right.X / across, right.Y / across, 0.0f};
    const kvVector3 back{-d.X, -d.Y, -d.Z};
    const kvVector3 up{back.Y * right.Z - back.Z * right.Y, back.Z * right.X - back.X * right.Z,
                       back.X * right.Y - back.Y * right.X};
    kvTransform t{};
    t.AX = right.X, t.AY = up.X, t.AZ = back.X;
    t.BX = right.Y, t.BY = up.Y, t.BZ = back.Y;
    t.CX = right.Z, t.CY = up.Z, t.CZ = back.Z;
    t.Translation = eye;
    return t;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// The flight at t in 0..1: the first half in room 1 facing the door while it opens,
// the second through the doorway into room 2, turning towards the window.
kvTransform CameraAt(float t) {
    if (t < 0.5f) {
        const float s = t / 0.5f;
        const kvVector3 eye{Mix(48.0f, 180.0f, s), 128.0f, 48.0f};
        return LookAt(eye, {eye.X + 100.0f, 128.0f, Mix(64.0f, 40.0f, s)});
    }
    const float s = (t - 0.5f) / 0.5f;
    const kvVector3 eye{Mix(180.0f, 330.0f, s), 128.0f, 48.0f};
    const float yaw = Mix(0.0f, 0.9f, s);
    return LookAt(eye, {eye.X + 100.0f * std::cos(yaw), 128.0f + 100.0f * std::sin(yaw), 56.0f});
}

void MoveDoor(kvWorld* world, kvWorld_Model* door, float seconds, bool& opened) {
    if (door == nullptr) return;
    if (!opened && seconds > 0.0f) {
        kvWorld_SetModelAreaConnection(world, door, 1);
        opened = true;
    }
    kvMotion* motion = kvWorld_ModelGetMotion(door);
    if (motion == nullptr) return;
    kvTransform place;
    kvMotion_GetTransform(motion, 0, std::min(seconds, kDoorOpenSeconds), &place);
    kvWorld_SetModelTransform(door, &place);
}

// The walking figure of room 1: its definition, registered with the engine, and its actor
// in the world. Missing pieces leave the flight without it.
struct Figure {
    kvActor_Def* def = nullptr;
    kvActor* actor = nullptr;
    kvMotion* walk = nullptr;
};

constexpr const char* kFigureFile = "models\\player\\male.act";
constexpr float kFigureSpeed = 28.0f;  // units a second, about what its stride covers

Figure AddFigure(GENMGR& manager, kvWorld* world) {
    Figure figure;
    kvVFile* file = kvVFile_Open(manager.GetFileSystem(), kFigureFile, VFileOpen::ReadOnly);
    if (file == nullptr) {
        std::fprintf(stderr, "showworld: no %s, the room stays empty\n", kFigureFile);
        return figure;
    }
    figure.def = kvActor_DefCreateFromFile(file, 1);
    kvVFile_Close(file);
    if (figure.def == nullptr || !kvEngine_AddActorDef(manager.GetEngine(), figure.def)) {
        std::fprintf(stderr, "showworld: %s did not load\n", kFigureFile);
        return figure;
    }
    figure.actor = kvActor_Create(figure.def);
    if (figure.actor != nullptr && !kvWorld_AddActor(world, figure.actor, 1, 0)) kvActor_Destroy(&figure.actor);
    // Its light sample keeps its first colours for now, which are dim: drawn full bright.
    if (figure.actor != nullptr) kvActor_SetLightingOptions(figure.actor, 0, 0);
    figure.walk = kvActor_GetMotionByName(figure.def, "walk");
    return figure;
}

// Across room 1 along +x, 200 into it and clear of the camera's line through the doorway,
// facing where it goes.
void WalkFigure(Figure& figure, float seconds) {
    if (figure.actor == nullptr || figure.walk == nullptr) return;
    kvTransform root;
    kvTransform_SetRotationY(&root, -1.5707964f);  // from facing -z to facing +x
    root.Translation = {20.0f + std::fmod(seconds * kFigureSpeed, 80.0f), 0.0f, 200.0f};
    kvActor_SetPose(figure.actor, figure.walk, std::fmod(seconds, 1.0f), &root);
}

void RemoveFigure(GENMGR& manager, kvWorld* world, Figure& figure) {
    if (figure.actor != nullptr) kvWorld_RemoveActor(world, figure.actor);
    kvActor_Destroy(&figure.actor);
    if (figure.def != nullptr) kvEngine_RemoveActorDef(manager.GetEngine(), figure.def);
    kvActor_DefDestroy(&figure.def);
}

std::set<std::filesystem::path> ShotFiles() {
    std::set<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("shots", error))
        if (entry.is_regular_file()) files.insert(entry.path().filename());
    return files;
}

// Draws the flight; the number of frames drawn.
int Fly(GENMGR& manager, kvWorld* world, Figure& figure, int frames) {
    kvWorld_Model* door = kvWorld_GetNextModel(world, kvWorld_GetNextModel(world, nullptr));
    bool opened = false;
    int drawn = 0;
    for (int frame = 0; frame < frames && !g_closed; ++frame) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) g_closed = true;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (g_closed) break;
        const float t = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 1.0f;
        // The door takes the first half of the flight to open.
        MoveDoor(world, door, t * 2.0f * kDoorOpenSeconds, opened);
        WalkFigure(figure, static_cast<float>(frame * kFrameMs) / 1000.0f);
        const kvTransform camera = CameraAt(t);
        manager.SetCameraTransform(&camera);
        manager.BeginFrame(world, static_cast<std::uint32_t>(frame) * kFrameMs);
        manager.EndFrame();
        ++drawn;
    }
    return drawn;
}

int Run(HWND window, int frames) {
    HOSTCONTEXT context{};
    context.effectsOn = 1;  // the world's textures are loaded
    BYTE configureOnly = 0;
    std::optional<GENMGR> manager;
    try {
        manager.emplace(window, &context, &configureOnly);
    } catch (const EXCEPTION& e) {
        std::fprintf(stderr, "showworld: the engine did not start: %s\n", e.GetText());
        return 1;
    }
    int status = 0;
    kvWorld* world = nullptr;
    Figure figure;
    try {
        world = manager->LoadWorld(".\\worlds\\test.bsp", 1);
        SetSampleSky(*manager, world);
        // The game gives the light styles their patterns (without one a style is dark) and
        // the world its fog; a sky without fog takes the fog colour, here a far haze.
        kvWorld_SetLightStyle(world, 0, "z");
        kvWorld_SetLightStyle(world, 1, "z");
        const kvVector3 haze{150.0f, 170.0f, 200.0f};
        kvWorld_SetFog(world, 1, &haze, 1600.0f, 30000.0f);
        figure = AddFigure(*manager, world);
        const int drawn = Fly(*manager, world, figure, frames);
        if (g_closed) std::printf("window closed after %d frames\n", drawn);
        const std::set<std::filesystem::path> before = ShotFiles();
        manager->TakeScreenshot(nullptr);
        std::filesystem::path shot;
        for (const std::filesystem::path& name : ShotFiles())
            if (!before.count(name)) shot = name;
        if (shot.empty()) {
            std::fprintf(stderr, "showworld: no screenshot was written into shots\n");
            status = 1;
        } else {
            std::printf("shot shots/%s\n", shot.string().c_str());
        }
    } catch (const EXCEPTION& e) {
        std::fprintf(stderr, "showworld: %s\n", e.GetText());
        status = 1;
    }
    if (world != nullptr) {
        RemoveFigure(*manager, world, figure);
        manager->RemoveWorld(world);
    }
    manager.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string install = ".";
    int frames = 240;
    bool help = false;
    if (!ParseArguments(argc, argv, install, frames, help)) return 2;
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(install, error);
    if (error || !std::filesystem::is_regular_file(folder / "worlds" / "test.bsp", error)) {
        std::fprintf(stderr, "showworld: %s holds no worlds/test.bsp\n", install.c_str());
        return 1;
    }
    // The game's files and its shots folder are the installation's.
    std::filesystem::current_path(folder, error);
    if (error || !SetBaseFolder(folder.string())) {
        std::fprintf(stderr, "showworld: cannot work in %s\n", install.c_str());
        return 1;
    }
    if (!ChooseDisplay()) {
        std::fprintf(stderr, "showworld: no display to draw on\n");
        return 1;
    }

    HWND window = OpenWindow();
    if (window == nullptr) return 1;
    const int status = Run(window, frames);
    if (IsWindow(window)) DestroyWindow(window);
    UnregisterClassA(kClassName, nullptr);
    return status;
}
