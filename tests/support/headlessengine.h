// For benches that drive the engine on the real device without a window: a scratch
// folder of their own as the search and base folder, the offscreen video driver unless
// the caller chose one, and the engine started on the first driver at a mode. The engine
// is freed and the folder removed when this goes, after its owner has let go of what it
// made with them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"
#include "platform/d3d9/d3d9.h"

namespace testsupport {

// Reads one back-buffer pixel, so a timed frame includes the device finishing it.
inline bool ReadOnePixel() {
    std::vector<std::uint32_t> pixel;
    Direct3DDevice* device = Direct3DDevice_Current();
    return device != nullptr && platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, 1, 1, pixel);
}

class HeadlessEngine {
public:
    // The folder is "kelvara-<name>-<pid>" under the system's temporary folder.
    HeadlessEngine(const std::string& name, std::int32_t width, std::int32_t height)
        : mode_{width, height, 60, 0, 0, 0} {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
        folder_ = std::filesystem::temp_directory_path() / ("kelvara-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // The engine opens names inside the base folder.
        SetSearchFolders({folder_.string()});
        SetBaseFolder(folder_.string());
    }
    ~HeadlessEngine() {
        if (engine_) kvEngine_Free(engine_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    kvEngine* engine() const { return engine_; }

    // The engine, statistics off, on its first driver; false with the reason in error
    // when it does not start (the engine may then stand without a driver).
    bool Start(std::string* error) {
        engine_ = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
        if (!engine_) {
            *error = "kvEngine_Create failed";
            return false;
        }
        kvEngine_EnableStatistics(engine_, 0);
        kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(engine_, nullptr);
        if (!first || !kvEngine_SetDriverAndMode(engine_, first, &mode_, nullptr)) {
            *error = "the driver did not start";
            return false;
        }
        return true;
    }

private:
    DRV_ModeInfo mode_;
    std::filesystem::path folder_;
    kvEngine* engine_ = nullptr;
};

}  // namespace testsupport
