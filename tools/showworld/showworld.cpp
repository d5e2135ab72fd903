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
// but is never seen. A player of the sample's player model 0 walks a square in room 1
// beside the camera's path while the camera looks on.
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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "platform/win32/window.h"
#include "tools/showworld/squarewalk.h"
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

// Camera to world for an eye looking at a point, world Y up; camera space looks down -Z.
kvTransform LookAt(const kvVector3& eye, const kvVector3& target) {
    kvVector3 d{target.X - eye.X, target.Y - eye.Y, target.Z - eye.Z};
    const float length = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
    d = {d.X / length, d.Y / length, d.Z / length};
    // Right = d x up with up = +y, normalised; up' = back x right with back = -d.
    kvVector3 right{-d.Z, 0.0f, d.X};
    const float across = std::sqrt(right.X * right.X + right.Z * right.Z);
    right = {right.X / across, 0.0f, right.Z / across};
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

// The flight at t in 0..1, 48 above the floor: the first half in room 1 facing the door
// (along +z) while it opens, the second through the doorway into room 2, turning
// towards the window (along +x).
kvTransform CameraAt(float t) {
    if (t < 0.5f) {
        const float s = t / 0.5f;
        const kvVector3 eye{128.0f, 48.0f, Mix(48.0f, 180.0f, s)};
        return LookAt(eye, {128.0f, Mix(64.0f, 40.0f, s), eye.Z + 100.0f});
    }
    const float s = (t - 0.5f) / 0.5f;
    const kvVector3 eye{128.0f, 48.0f, Mix(180.0f, 330.0f, s)};
    const float yaw = Mix(0.0f, 0.9f, s);
    return LookAt(eye, {128.0f + 100.0f * std::sin(yaw), 56.0f, eye.Z + 100.0f * std::cos(yaw)});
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

// The resource managers the player's body and sprite come from, read from the
// installation's index files; false (and said why) when one does not read.
struct Resources {
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
};

bool ReadResources(HOSTCONTEXT& context, Resources& resources) {
    try {
        resources.textures = std::make_unique<TEXTURERSCMGR>(&context);
        ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, resources.textures.get());
        resources.actors = std::make_unique<ACTORRSCMGR>(&context);
        ReadResourceIndex(nullptr, ".\\models\\models.ini", RscKind::Models, resources.actors.get());
        resources.sounds = std::make_unique<SOUNDRSCMGR>(&context);
        ReadResourceIndex(nullptr, ".\\sound\\Sound.ini", RscKind::Sounds, resources.sounds.get());
    } catch (const EXCEPTION& e) {
        std::fprintf(stderr, "showworld: %s, the room stays empty\n", e.GetText());
        return false;
    }
    context.textureManager = resources.textures.get();
    context.actorManager = resources.actors.get();
    context.soundManager = resources.sounds.get();
    return true;
}

std::set<std::filesystem::path> ShotFiles() {
    std::set<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("shots", error))
        if (entry.is_regular_file()) files.insert(entry.path().filename());
    return files;
}

// Draws the flight; the number of frames drawn.
int Fly(GENMGR& manager, kvWorld* world, showworld::SquareWalk& walk, int frames) {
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
        const std::uint32_t ms = static_cast<std::uint32_t>(frame) * kFrameMs;
        const kvTransform camera = CameraAt(t);
        manager.SetCameraTransform(&camera);
        walk.Frame(ms);
        manager.BeginFrame(world, ms);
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
    context.engineManager = &*manager;
    Resources resources;
    const bool withPlayer = ReadResources(context, resources);
    int status = 0;
    std::unique_ptr<WORLDMGR> worldManager;
    try {
        // Without its description the world is as it was built: the flight moves the door.
        worldManager = std::make_unique<WORLDMGR>(&context, "worlds\\test.bsp", nullptr, WORLDMGR::OptionNoDescription);
        kvWorld* world = worldManager->GetEngineWorld();
        SetSampleSky(*manager, world);
        // The game gives the light styles their patterns (without one a style is dark) and
        // the world its fog; a sky without fog takes the fog colour, here a far haze.
        kvWorld_SetLightStyle(world, 0, "z");
        kvWorld_SetLightStyle(world, 1, "z");
        const kvVector3 haze{150.0f, 170.0f, 200.0f};
        kvWorld_SetFog(world, 1, &haze, 1600.0f, 30000.0f);
        showworld::SquareWalk walk(&context, showworld::SquareWalk::Corner, showworld::SquareWalk::StartYaw);
        if (withPlayer && !walk.IsPlaced()) std::fprintf(stderr, "showworld: no player model 0, the room stays empty\n");
        const int drawn = Fly(*manager, world, walk, frames);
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
    // The world's actors give their models and textures back before the managers go.
    worldManager.reset();
    context.textureManager = nullptr;
    context.actorManager = nullptr;
    context.soundManager = nullptr;
    resources = Resources{};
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
