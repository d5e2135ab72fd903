// The installed client run as a child process for a main-road test that waits for states
// rather than counting frames blindly: the client starts with its frame hooks (keys,
// controller messages, screenshots) held back until the test opens them, the test waits
// (bounded) for what the client writes (a log line, a screenshot file), and the client is
// asked to close once the test has what it needs. Beside it, the hook entry of an item
// move and the screenshots read back as pixels. Header only.
#pragma once


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace testsupport {

// The controller-message hook's bytes of an item move (message 134, HUDMOVEREQUEST):
// from a container's index to another container's position.
inline std::string MoveRequestHex(int fromContainer, int fromIndex, int toContainer, int toPosition) {
    char hex[21];
    std::snprintf(hex, sizeof hex, "%02x00%02x%02x%02x00%02x%02x0000", fromContainer & 0xFF, fromIndex & 0xFF,
                  (fromIndex >> 8) & 0xFF, toContainer & 0xFF, toPosition & 0xFF, (toPosition >> 8) & 0xFF);
    return hex;
}

// A screenshot of the client, as RGB.
struct ShotPicture : RgbPicture {
    static ShotPicture Load(const std::filesystem::path& file) { return LoadRgb<ShotPicture>(file); }
    // Packed 0xRRGGBB; 0xFF000000 outside the picture.
    std::uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return (std::uint32_t(rgb[at]) << 16) | (std::uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
    }
    // Whether the pixel is within tolerance of the colour in every channel (JPEG blurs).
    bool Near(int x, int y, std::uint32_t colour, int tolerance = 24) const {
        const std::uint32_t p = At(x, y);
        if (p & 0xFF000000u) return false;
        for (int shift : {16, 8, 0})
            if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }
    // The pixels of the rectangle that differ from the other picture by more than 60 in sum.
    long Changed(const ShotPicture& other, int left, int top, int right, int bottom) const {
        long changed = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const std::uint32_t a = At(x, y), b = other.At(x, y);
                if ((a | b) & 0xFF000000u) continue;
                int difference = 0;
                for (int shift : {16, 8, 0}) difference += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                changed += difference > 60;
            }
        return changed;
    }
};

// One run of the installed client. The frame hooks the caller set in the environment
// wait for OpenHooks and count their frames from there; Finish asks the client to close
// and waits for it. The run is bounded by limit; a run still going when the object goes
// is closed first.
class InstalledClientRun {
public:
    InstalledClientRun(const std::filesystem::path& install, const std::filesystem::path& workFolder,
                       std::vector<std::string> arguments, std::chrono::seconds limit)
        : hooksFile_(control_ / "hooks-open"),
          closeFile_(control_ / "close-now"),
          headless_("KELVARA_HEADLESS", "1"),
          // Only a bound: the test closes the client when it has what it waits for.
          closeAfter_(kCloseAfterFramesVariable, "20000"),
          hooks_(kHooksAfterFileVariable, hooksFile_.string().c_str()),
          closeOnFile_(kCloseOnFileVariable, closeFile_.string().c_str()),
          until_(std::chrono::steady_clock::now() + limit) {
        thread_ = std::thread([this, install, workFolder, arguments, limit] {
            testfiles::ChildResult run = testfiles::StartInstalledClient(install, workFolder, arguments, limit);
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = std::move(run);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~InstalledClientRun() {
        if (thread_.joinable()) Finish();
    }
    InstalledClientRun(const InstalledClientRun&) = delete;
    InstalledClientRun& operator=(const InstalledClientRun&) = delete;

    // Waits until the state holds; false when the client ended first or the run's time is up.
    bool WaitUntil(const std::function<bool()>& state) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            lock.unlock();
            const bool holds = state();
            lock.lock();
            if (holds) return true;
            if (ended_ || std::chrono::steady_clock::now() >= until_) return false;
            // Woken at once when the client ends; otherwise the state is looked at again.
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    bool WaitForFile(const std::filesystem::path& file) {
        return WaitUntil([&] { return std::filesystem::exists(file); });
    }
    bool WaitForText(const std::filesystem::path& file, const std::string& text) {
        return WaitUntil([&] {
            std::error_code error;
            return std::filesystem::exists(file, error) && testfiles::ReadFile(file).find(text) != std::string::npos;
        });
    }
    void OpenHooks() { testfiles::WriteFile(hooksFile_, ""); }
    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    // Asks the client to close (as a player closing its window) and waits for its end.
    testfiles::ChildResult Finish() {
        testfiles::WriteFile(closeFile_, "");
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    testfiles::TempFolder control_;
    std::filesystem::path hooksFile_, closeFile_;
    platformtest::ScopedEnv headless_, closeAfter_, hooks_, closeOnFile_;
    std::chrono::steady_clock::time_point until_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    testfiles::ChildResult result_;
    std::thread thread_;
};

}  // namespace testsupport
