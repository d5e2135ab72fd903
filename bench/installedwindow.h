// What the frame benchmarks over the sample installation set up alike: the installation,
// built once per run, and the engine manager on a window of its own over it with the
// installed resource managers, the English texts and the definitions. The owner makes
// what it times on top and takes that down before the window goes; the window puts back
// the base folder, the working folder, the settings file and the sound output.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/paths.h"
#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/configfile.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "platform/testing_sound.h"
#include "platform/win32/window.h"
#include "tests/support/installation.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/tempfolder.h"

namespace benchstage {

// The sample installation, built once per run; null with *error set when the installer failed.
inline const std::filesystem::path* Installation(std::string* error) {
    static testfiles::TempFolder folder;
    static std::optional<std::filesystem::path> made;
    static std::string failure;
    if (!made && failure.empty()) {
        const auto run = testfiles::RunInstaller(folder / "install", folder.path());
        if (run.exitCode == 0)
            made = folder / "install";
        else
            failure = "the sample installation was not built: " + run.err;
    }
    if (!made) *error = failure;
    return made ? &*made : nullptr;
}

// The first display the engine lists, for a settings file that starts without the dialog.
inline std::string FirstDisplay() {
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    if (!engine) return {};
    const kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(kvEngine_GetDriverSystem(engine), nullptr);
    const std::string name = first ? first->Name : "";
    kvEngine_Free(engine);
    return name;
}

class InstalledWindow {
public:
    InstalledWindow(const char* windowClass, int width, int height)
        : windowClass_(windowClass), width_(width), height_(height) {}
    ~InstalledWindow() {
        if (database_) Def::DestroyDatabase();
        std::memset(&context, 0, sizeof context);
        texts.reset();
        textures.reset();
        actors.reset();
        sounds.reset();
        manager.reset();
        D3D9_Shutdown();
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        if (registered_) UnregisterClassA(windowClass_, nullptr);
        working_.reset();
        ResetConfigFile();
        if (!oldBase_.empty()) SetBaseFolder(oldBase_.string());
        platform::testing::ResetSoundTesting();
    }
    InstalledWindow(const InstalledWindow&) = delete;
    InstalledWindow& operator=(const InstalledWindow&) = delete;

    // False with the reason when any part does not start; what names the owner's stage in
    // the reason an exception gives. effects: the world's textures and lightmaps are loaded.
    bool Start(std::string* error, bool effects, const char* what) {
        const std::filesystem::path* install = Installation(error);
        if (!install) return false;
        oldBase_ = GetBaseFolder();
        if (!SetBaseFolder(install->string())) return Fail(error, "the installation cannot be the base folder");
        working_.emplace(*install);
        std::filesystem::create_directories(*install / "logs");
        platform::testing::ResetSoundTesting();
        platform::testing::UseDummySoundOutput(true, 22050);
        const std::string display = FirstDisplay();
        if (display.empty()) return Fail(error, "the engine lists no display");
        testfiles::WriteFile(*install / "kelvara.yaml", "engine:\n  window:\n    display: \"" + display +
                                                            "\"\n    width: " + std::to_string(width_) +
                                                            "\n    height: " + std::to_string(height_) +
                                                            "\n    mode: windowed\n");
        ResetConfigFile();
        std::memset(&context, 0, sizeof context);
        if (effects) context.effectsOn = 1;

        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = windowClass_;
        registered_ = RegisterClassA(&windowClass) != 0;
        if (!registered_) return Fail(error, "the window class was not registered");
        window_ = CreateWindowExA(0, windowClass_, "Kelvara", WS_POPUP | WS_VISIBLE, 0, 0, width_, height_, nullptr,
                                  nullptr, nullptr, nullptr);
        if (!window_) return Fail(error, "no window");
        try {
            BYTE flag = 0;
            manager.emplace(window_, &context, &flag);
            context.engineManager = &*manager;
            testsupport::ReadInstalledResourceManagers(&context, textures, actors, sounds);
            context.textureManager = textures.get();
            context.actorManager = actors.get();
            context.soundManager = sounds.get();
            texts = std::make_unique<TEXTRSCMGR>(&context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts))
                return Fail(error, "the texts were not read");
            context.texts = context.englishTexts = texts.get();
            Def::CreateDatabase();
            database_ = true;
            GFXUTIL_ResetClipRect();
        } catch (const EXCEPTION& e) {
            return Fail(error, std::string(what) + " did not start: " + e.GetText());
        }
        return true;
    }

    HOSTCONTEXT context{};
    std::optional<GENMGR> manager;
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::unique_ptr<TEXTRSCMGR> texts;

private:
    static bool Fail(std::string* error, const std::string& what) {
        *error = what;
        return false;
    }

    const char* windowClass_;
    int width_, height_;
    std::filesystem::path oldBase_;
    std::optional<testfiles::WorkingFolder> working_;
    bool registered_ = false;
    HWND window_ = nullptr;
    bool database_ = false;
};

}  // namespace benchstage
