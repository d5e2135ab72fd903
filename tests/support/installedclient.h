// The installed client run as a child process for the main-road tests: a fresh sample
// installation, the client started in a thread with its test hooks, waits on the states
// its logs and files reach (woken by file writes, bounded), and readers for what it
// leaves behind: the logs, the screenshots and the character dump.
//
// A run's frame hooks (keys, controller messages, screenshots, closing) count from the
// moment the test opens them, so a test waits for a state (the world entered, a log line)
// and only then lets its script start; the run ends when the test closes it, or by the
// frame bound counted from the opening.
// Header only.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/childprocess.h"
#include "tests/support/installation.h"
#include "tests/support/quitanswer.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/tempfolder.h"
#include "worldactor/charsys/baseitemdata.h"

namespace installedclient {

namespace fs = std::filesystem;

// What a run is given. Frame numbers in the scripts count from the hooks' opening.
struct Options {
    std::vector<std::string> arguments{"-offline"};
    std::string keys;        // KELVARA_KEYS_AT_FRAMES
    long leaveAtFrame = -1;  // Escape and the quit question's yes from this frame: the world is left
    std::string messages;    // KELVARA_CONTROLLER_MESSAGES_AT_FRAMES
    std::string shots;       // KELVARA_SHOTS_AT_FRAMES
    long closeAfterFrames = 20000;  // the bound of a run whose test never closes it
    std::vector<std::string> environment;  // further "NAME=value" settings
    std::chrono::milliseconds limit = std::chrono::seconds(150);  // then the child is killed
    bool headless = true;  // false: the display this process has (KELVARA_HEADLESS and SDL_VIDEODRIVER unset)
};

// Blocks until a file below one of the folders is written or made, or the time is up;
// never sleeps longer than the bound.
class FolderWatch {
public:
    explicit FolderWatch(const std::vector<fs::path>& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const fs::path& folder : folders) Add(folder);
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    void Add(const fs::path& folder) {
        if (fd_ >= 0 && fs::exists(folder))
            inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    // True when something happened.
    bool Wait(std::chrono::milliseconds bound) {
        if (fd_ < 0) return false;
        pollfd in{fd_, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(bound.count()));
        if (ready <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        while (read(fd_, buffer, sizeof buffer) > 0) {
        }
        return true;
    }

private:
    int fd_;
};

// One run of the installed client; its destructor ends a run the test left open.
class ClientRun {
public:
    ClientRun(const fs::path& install, const fs::path& workFolder, Options options)
        : install_(install), gate_(install / ".hooks-open"), closer_(install / ".close-now"),
          watch_({install, install / "logs", install / "shots"}) {
        fs::remove(gate_);
        fs::remove(closer_);
        // The logs a run writes from the start: an earlier run's would answer the waits.
        fs::remove(install / "logs" / "Init.Log");
        fs::remove(install / "logs" / "console.log");
        fs::remove(install / "logs" / kControllerAnswersLog);
        fs::remove(install / "logs" / ".ended");
        fs::create_directories(install / "logs");
        fs::create_directories(install / "shots");
        watch_.Add(install / "logs");
        watch_.Add(install / "shots");
        std::vector<std::string> settings{
            std::string(kHooksAfterFileVariable) + "=" + gate_.string(),
            std::string(kCloseOnFileVariable) + "=" + closer_.string(),
            std::string(kCloseAfterFramesVariable) + "=" + std::to_string(options.closeAfterFrames),
            std::string(kKeysAtFramesVariable) + "=" + Keys(options),
            std::string(kControllerMessagesAtFramesVariable) + "=" + options.messages,
            std::string(kShotsAtFramesVariable) + "=" + options.shots,
        };
        if (options.headless) settings.push_back("KELVARA_HEADLESS=1");
        settings.insert(settings.end(), options.environment.begin(), options.environment.end());
        environment_ = options.headless ? testfiles::EnvironmentWith(settings)
                                        : testfiles::EnvironmentWith(settings, {"KELVARA_HEADLESS", "SDL_VIDEODRIVER"});
        std::vector<std::string> command{(install / "kelvara").string()};
        command.insert(command.end(), options.arguments.begin(), options.arguments.end());
        thread_ = std::thread([this, command, workFolder, limit = options.limit] {
            result_ = testfiles::RunChild(command, workFolder, limit, &environment_);
            ended_ = true;
            // Wakes a waiting test: the child is gone.
            testfiles::WriteFile(install_ / "logs" / ".ended", "");
        });
    }
    ~ClientRun() {
        if (thread_.joinable()) Finish();
    }
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // Waits until the state holds, the child ended or the bound passed; true when it holds.
    bool WaitFor(const std::function<bool()>& state, std::chrono::milliseconds bound = std::chrono::seconds(90)) {
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (state()) return true;
            if (ended_) return state();
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return false;
            // A write wakes the wait at once; the short bound only covers a write that
            // raced the check above.
            watch_.Wait(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - now),
                                 std::chrono::milliseconds(250)));
        }
    }
    // Waits for a text in the logs whose names start with prefix ("Init.Log", "error_",
    // "console.log").
    bool WaitForLog(const std::string& prefix, const std::string& text,
                    std::chrono::milliseconds bound = std::chrono::seconds(90)) {
        return WaitFor([&] { return Logs(install_ / "logs", prefix).find(text) != std::string::npos; }, bound);
    }
    // The world was left (the offline character's dump is written then).
    bool WaitForLeave(std::chrono::milliseconds bound = std::chrono::seconds(90)) {
        return WaitForLog("Init.Log", "WorldManager: Shutting down", bound);
    }
    // The offline world is played: the client made its world actor.
    bool WaitForWorld(std::chrono::milliseconds bound = std::chrono::seconds(90)) {
        return WaitForLog("Init.Log", "Client: Worldactor created!", bound);
    }
    bool WaitForShots(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(90)) {
        // A shot counts once the next one exists or the file is whole (its end marker).
        return WaitFor([&] { return WholeShots(install_).size() >= count; }, bound);
    }

    // The scripts start counting frames from now.
    void OpenHooks() { testfiles::WriteFile(gate_, ""); }
    // The window closes a few frames later, as a player closing it would.
    void Close() {
        OpenHooks();
        testfiles::WriteFile(closer_, "");
    }
    // Waits for the child's end (closing it first when asked) and answers its result.
    const testfiles::ChildResult& Finish(bool close = true) {
        if (close) Close();
        if (thread_.joinable()) thread_.join();
        return result_;
    }
    bool Ended() const { return ended_; }

    static std::string Logs(const fs::path& logs, const std::string& prefix) {
        std::string text;
        if (!fs::exists(logs)) return text;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(logs))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) text += testfiles::ReadFile(file);
        return text;
    }

    // The screenshots written whole, in order.
    static std::vector<fs::path> WholeShots(const fs::path& install) {
        std::vector<fs::path> whole;
        for (const fs::path& shot : testsupport::ShotFiles(install)) {
            const std::string bytes = testfiles::ReadFile(shot);
            if (bytes.size() < 4 || static_cast<unsigned char>(bytes[bytes.size() - 2]) != 0xFF ||
                static_cast<unsigned char>(bytes[bytes.size() - 1]) != 0xD9)
                break;
            whole.push_back(shot);
        }
        return whole;
    }

private:
    static std::string Keys(const Options& options) {
        if (options.leaveAtFrame < 0) return options.keys;
        return options.keys + (options.keys.empty() ? "" : ",") + testsupport::QuitThroughYes(options.leaveAtFrame);
    }

    fs::path install_, gate_, closer_;
    FolderWatch watch_;
    std::vector<std::string> environment_;
    testfiles::ChildResult result_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// A fresh installation per test, with the splash screen off and the runs' helpers.
class InstalledClientTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteSettings("");
    }
    // kelvara.yaml with the given lines below "game:" (indented by the caller).
    void WriteSettings(const std::string& gameLines) {
        testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n" + gameLines);
    }
    std::unique_ptr<ClientRun> Start(Options options) {
        return std::make_unique<ClientRun>(Install(), dir_ / "elsewhere", std::move(options));
    }
    std::string Log(const std::string& prefix) const { return ClientRun::Logs(Logs(), prefix); }
    std::vector<fs::path> Shots() const { return ClientRun::WholeShots(Install()); }
};

// A screenshot as RGB bytes.
struct Picture : testsupport::RgbPicture {

    std::array<int, 3> At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The points of the rectangle (clipped to the picture) for which test holds.
    template <typename Test>
    long Count(int left, int top, int right, int bottom, Test test) const {
        long n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // Points of the rectangle whose colour differs from the other picture's by more than 60.
    long Differing(const Picture& other, int left, int top, int right, int bottom) const {
        if (other.width != width || other.height != height) return -1;
        long n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
                const auto p = At(x, y), q = other.At(x, y);
                n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
            }
        return n;
    }
};

inline Picture LoadPicture(const fs::path& file) { return testsupport::LoadRgb<Picture>(file); }

// "<frame>@112:..." for the controller hook: the dialogue start record (40 bytes) with no
// NPC and no mission, naming the dialog script.
inline std::string DialogueStartEntry(long frame, const std::string& script) {
    const std::string zeros(16, '0');
    return std::to_string(frame) + "@112:" + zeros + zeros + zeros + "'" + script + "'" + zeros;
}

// What the controller answered to a scripted message and the block it left, as the
// loop's answer log ("logs/Hooks.Log") keeps them.
struct HookAnswer {
    bool answer = false;
    std::vector<std::uint8_t> bytes;

    template <typename T>
    std::optional<T> At(std::size_t offset) const {
        if (offset + sizeof(T) > bytes.size()) return std::nullopt;
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
};

// The answers of the log by frame.
inline std::map<long, HookAnswer> HookAnswers(const std::string& log) {
    std::map<long, HookAnswer> answers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        unsigned id = 0;
        long frame = 0;
        int answer = 0, read = 0;
        if (std::sscanf(line.c_str(), "message %u at frame %ld answered %d:%n", &id, &frame, &answer, &read) < 3) continue;
        HookAnswer entry;
        entry.answer = answer != 0;
        for (std::size_t at = static_cast<std::size_t>(read) + 1; at + 1 < line.size(); at += 2)
            entry.bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(at, 2), nullptr, 16)));
        answers[frame] = std::move(entry);
    }
    return answers;
}

// The character dump ("Chartest.dat"): chunks of [id][u16 length][body].
class Dump {
public:
    explicit Dump(std::string bytes) : bytes_(std::move(bytes)) {
        for (std::size_t at = 0; at + 3 <= bytes_.size();) {
            const std::size_t length = Byte(at + 1) | (Byte(at + 2) << 8);
            if (at + 3 + length > bytes_.size()) break;
            chunks_.emplace(Byte(at), std::pair<std::size_t, std::size_t>{at + 3, length});
            at += 3 + length;
        }
    }
    static Dump Read(const fs::path& file) { return Dump(testfiles::ReadFile(file)); }

    bool Has(int chunk) const { return chunks_.count(chunk) != 0; }
    // A value of a chunk's body at an offset; nullopt past the chunk.
    template <typename T>
    std::optional<T> Value(int chunk, std::size_t offset) const {
        const auto found = chunks_.find(chunk);
        if (found == chunks_.end() || offset + sizeof(T) > found->second.second) return std::nullopt;
        T value{};
        std::memcpy(&value, bytes_.data() + found->second.first + offset, sizeof value);
        return value;
    }
    // The pools chunk: health at 2 (of four pairs of current and base values), the head,
    // torso and legs after them.
    std::optional<std::int16_t> Health() const { return Value<std::int16_t>(2, 2); }
    std::optional<std::int16_t> Zone(int zone) const { return Value<std::int16_t>(2, 18 + 2 * zone); }
    // A skill's level and experience (skills chunk: two count bytes, entries of 9 bytes).
    std::optional<std::uint8_t> SkillLevel(int skill) const { return Value<std::uint8_t>(3, 2 + 9 * skill); }
    std::optional<std::int32_t> SkillXp(int skill) const { return Value<std::int32_t>(3, 2 + 9 * skill + 3); }
    std::optional<std::int32_t> Money() const { return Value<std::int32_t>(8, 1); }

    struct Entry {
        int type = 0, column = 255, row = 255, stack = 1;
    };
    // The inventory chunk's items (type 0 for a hole).
    std::vector<Entry> Inventory() const {
        std::vector<Entry> entries;
        const auto found = chunks_.find(5);
        if (found == chunks_.end() || found->second.second < 2) return entries;
        const std::size_t end = found->second.first + found->second.second;
        std::size_t at = found->second.first;
        const int count = Byte(at) | (Byte(at + 1) << 8);
        at += 2;
        for (int i = 0; i < count && at + 2 <= end; ++i) {
            const std::size_t length = Byte(at) | (Byte(at + 1) << 8);
            at += 2;
            Entry entry;
            if (length >= 5 && at + length <= end) {
                entry.column = Byte(at + 1);
                entry.row = Byte(at + 2);
                entry.type = Byte(at + 3) | (Byte(at + 4) << 8);
                entry.stack = ItemStack(at + 3, length - 3);
            }
            entries.push_back(entry);
            at += length;
        }
        return entries;
    }
    // The gear chunk's item types by slot.
    std::map<int, int> Gear() const {
        std::map<int, int> gear;
        const auto found = chunks_.find(6);
        if (found == chunks_.end() || found->second.second < 1) return gear;
        const std::size_t end = found->second.first + found->second.second;
        std::size_t at = found->second.first + 1;
        for (int i = 0; i < Byte(found->second.first) && at + 2 <= end; ++i) {
            const std::size_t length = Byte(at) | (Byte(at + 1) << 8);
            at += 2;
            if (length >= 4 && at + length <= end) gear[Byte(at)] = Byte(at + 2) | (Byte(at + 3) << 8);
            at += length;
        }
        return gear;
    }
    // The whole count of an item type in the inventory and the gear.
    int Count(int type) const {
        int n = 0;
        for (const Entry& entry : Inventory()) n += entry.type == type ? entry.stack : 0;
        for (const auto& [slot, gearType] : Gear()) n += gearType == type ? 1 : 0;
        return n;
    }

private:
    int Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
    // An item record's stack count, read by the client's own record reader.
    int ItemStack(std::size_t at, std::size_t length) const {
        std::unique_ptr<CS_BASEITEMDATA> item(
            CS_BASEITEMDATA::CreateFromRecord(nullptr, bytes_.data() + at, static_cast<std::int32_t>(length)));
        return item ? item->GetStackCount() : 1;
    }

    std::string bytes_;
    std::map<int, std::pair<std::size_t, std::size_t>> chunks_;
};

}  // namespace installedclient
