// The real driver (headless) under an engine manager, set up so that 2D drawing reaches the
// back buffer unchanged: linear programs, no emissive scaling, no gamma, no HDR. The
// settings it changes are put back when it stops.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Driver/d3d9driver.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"
#include "tests/support/testgenmgr.h"

namespace testsupport {

class LinearScreen {
public:
    LinearScreen() = default;
    LinearScreen(const LinearScreen&) = delete;
    LinearScreen& operator=(const LinearScreen&) = delete;
    ~LinearScreen() { Stop(); }

    // Empty when the screen is up, what failed otherwise.
    std::string Start(int width, int height) {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        for (const char* key : {"engine.srgb", "engine.emi", "engine.gamma", "engine.hdr"})
            saved_.emplace_back(key, *GetConfigManager()->Find(key)->GetValueText());
        Set("engine.srgb", "false");  // linear programs: vertex colours reach the target unchanged
        Set("engine.emi", "1");       // the screen pass scales by the emissive factor
        Set("engine.gamma", "1");     // and the post-process hands the frame on as it is
        Set("engine.hdr", "0");
        while (kvDraw_PopState()) {
        }
        mode_ = DRV_ModeInfo{width, height, 60, 0, 0, 0};
        std::string error;
        driver = StartRealDriver(&mode_, &error);
        if (driver == nullptr) return error.empty() ? "the driver did not start" : error;
        manager.emplace(driver);
        if (!manager->engine().ok()) return "the engine did not start";
        manager->GetEngine()->BitmapGamma = 1.0f;
        gfx = GFXUTIL(&*manager);
        ScreenWidth = width;
        ScreenHeight = height;
        GFXUTIL_ResetClipRect();
        return {};
    }

    // Whatever the test made on the manager must be gone first.
    void Stop() {
        manager.reset();
        if (driver) driver->Shutdown();
        driver = nullptr;
        ScreenWidth = ScreenHeight = 0;
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
        for (const auto& [key, value] : saved_) Set(key, value);
        saved_.clear();
    }

    DRV_Driver* driver = nullptr;
    std::optional<TestGenMgr> manager;
    GFXUTIL gfx{nullptr};

private:
    static void Set(const std::string& key, const std::string& value) {
        GetConfigManager()->Find(key)->SetText(value);
    }

    std::vector<std::pair<std::string, std::string>> saved_;
    DRV_ModeInfo mode_{};
};

}  // namespace testsupport
