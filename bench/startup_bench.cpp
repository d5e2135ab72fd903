// Start-up to the first presented frame: the installed client against a minimal SDL2
// program (bench/startup_reference.cpp) that opens a window and an OpenGL 3.3 core
// context the same way and presents once.
//
// Method: both run as child processes, spawned the same way from this process with the
// same environment (headless: SDL's offscreen driver, Mesa llvmpipe through EGL, the
// dummy audio driver). Each is timed from just before posix_spawn to its first
// SDL_GL_SwapWindow: a small library preloaded into both (bench/startup_presenthook.cpp)
// lets that swap run, waits for the frame's GL work (glFinish), sends CLOCK_MONOTONIC
// and the drawable's size over a pipe and ends the process there. So the figure holds
// the process start, the dynamic loading, everything up to and including the first
// frame, and nothing after it; the clock is the same on both sides of the pipe. The
// client runs as a player starts it: from another folder, on a copy of the sample
// installation that the installer makes once per run in a temporary folder (splash on,
// no stored display: the first frame is the splash's first black frame). The reference
// presents a frame of the size the client presented in the warm-up run.
//
// BM_FirstPresent_Client and BM_FirstPresent_Reference time one start per iteration
// (manual time). BM_FirstPresent_Pair starts both once per repetition, the order
// swapped at each repetition, and gives the pair's times and their ratio as counters:
// with --benchmark_repetitions=9 that is nine pairs. KELVARA_STARTUP_BENCH_CLIENT names
// another client executable to install instead of the build's (to time an earlier build
// against the same reference).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStampFd = 3;              // the hook's descriptor in the child
constexpr int kLimitMs = 60000;          // a start that shows nothing for this long has failed

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct FirstPresent {
    bool ok = false;
    double seconds = 0;  // from the spawn to the end of the first frame
    int width = 0, height = 0;
    std::string error;
};

// The environment of both children: this one's, headless, with the hook preloaded.
std::vector<std::string> ChildEnvironment() {
    const char* const replaced[] = {"KELVARA_HEADLESS=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "LD_PRELOAD=",
                                    "KELVARA_BENCH_PRESENT_FD="};
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool keep = true;
        for (const char* name : replaced) keep = keep && std::strncmp(*entry, name, std::strlen(name)) != 0;
        if (keep) out.emplace_back(*entry);
    }
    out.emplace_back("KELVARA_HEADLESS=1");
    out.emplace_back("SDL_VIDEODRIVER=offscreen");
    out.emplace_back("SDL_AUDIODRIVER=dummy");
    out.emplace_back("LD_PRELOAD=" + testfiles::BinaryDir() + "/" KV_STARTUP_PRESENT_HOOK);
    out.emplace_back("KELVARA_BENCH_PRESENT_FD=" + std::to_string(kStampFd));
    return out;
}

// Starts the program and waits for its first presented frame (or its end, or the limit).
FirstPresent TimeFirstPresent(const std::vector<std::string>& args, const fs::path& workFolder) {
    FirstPresent result;
    static const std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0) {
        result.error = "no pipe";
        return result;
    }
    const std::string work = workFolder.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stamp[1], kStampFd);
    pid_t pid = 0;
    const std::int64_t start = MonotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(stamp[1]);
    if (spawned != 0) {
        close(stamp[0]);
        result.error = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return result;
    }

    std::string line;
    const std::int64_t deadline = start + std::int64_t(kLimitMs) * 1000000;
    for (;;) {
        const std::int64_t left = (deadline - MonotonicNs()) / 1000000;
        pollfd wait{stamp[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            kill(pid, SIGKILL);
            result.error = args[0] + " presented nothing within the limit";
            break;
        }
        char buffer[64];
        const ssize_t got = read(stamp[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        line.append(buffer, std::size_t(got));
    }
    close(stamp[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long long at = 0;
    if (result.error.empty() &&
        std::sscanf(line.c_str(), "%lld %d %d", &at, &result.width, &result.height) == 3 && at > start) {
        result.ok = true;
        result.seconds = double(at - start) * 1e-9;
    } else if (result.error.empty()) {
        result.error = args[0] + " ended without presenting a frame (status " + std::to_string(status) + ")";
    }
    return result;
}

// The installation, the folder to start from, and the warm-up run's frame size; made
// once per run. Null with *error set when any of it failed.
struct Setup {
    testfiles::TempFolder folder;
    fs::path install;
    fs::path elsewhere;
    int width = 0, height = 0;
};

const Setup* StartupSetup(std::string* error) {
    static std::optional<Setup> setup;
    static std::string failure;
    if (setup || !failure.empty()) {
        if (!setup) *error = failure;
        return setup ? &*setup : nullptr;
    }
    Setup& s = setup.emplace();
    s.install = s.folder / "install";
    s.elsewhere = s.folder / "elsewhere";
    fs::create_directories(s.elsewhere);
    const char* other = std::getenv("KELVARA_STARTUP_BENCH_CLIENT");
    const std::string client = other && *other ? other : testfiles::BinaryDir() + "/app/kelvara/kelvara";
    const auto made = testfiles::RunChild({testfiles::BinaryDir() + "/tools/mkinstall", "--data",
                                           testfiles::SourceDir() + "/data", "--exe", client, "--out",
                                           s.install.string()},
                                          s.folder.path());
    // The warm-up runs fill the page cache and the font cache, as any earlier start would.
    FirstPresent warm;
    if (made.exitCode != 0) {
        failure = "the sample installation was not built: " + made.err;
    } else if (warm = TimeFirstPresent({(s.install / "kelvara").string()}, s.elsewhere); !warm.ok) {
        failure = warm.error;
    } else {
        s.width = warm.width;
        s.height = warm.height;
        const FirstPresent reference =
            TimeFirstPresent({testfiles::BinaryDir() + "/" KV_STARTUP_REFERENCE, std::to_string(s.width), std::to_string(s.height)}, s.elsewhere);
        if (!reference.ok) failure = reference.error;
        else if (reference.width != s.width || reference.height != s.height)
            failure = "the reference presented " + std::to_string(reference.width) + " x " +
                      std::to_string(reference.height) + ", the client " + std::to_string(s.width) + " x " +
                      std::to_string(s.height);
    }
    if (!failure.empty()) {
        setup.reset();
        *error = failure;
        return nullptr;
    }
    return &s;
}

FirstPresent StartClient(const Setup& s) { return TimeFirstPresent({(s.install / "kelvara").string()}, s.elsewhere); }

FirstPresent StartReference(const Setup& s) {
    return TimeFirstPresent({testfiles::BinaryDir() + "/" KV_STARTUP_REFERENCE, std::to_string(s.width), std::to_string(s.height)}, s.elsewhere);
}

void RunStarts(benchmark::State& state, FirstPresent (*start)(const Setup&)) {
    std::string error;
    const Setup* s = StartupSetup(&error);
    if (!s) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const FirstPresent run = start(*s);
        if (!run.ok) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    state.SetLabel(std::to_string(s->width) + "x" + std::to_string(s->height));
}

void BM_FirstPresent_Client(benchmark::State& state) { RunStarts(state, StartClient); }
BENCHMARK(BM_FirstPresent_Client)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstPresent_Reference(benchmark::State& state) { RunStarts(state, StartReference); }
BENCHMARK(BM_FirstPresent_Reference)->UseManualTime()->Unit(benchmark::kMillisecond);

// One pair per repetition; the client goes first at every other one.
void BM_FirstPresent_Pair(benchmark::State& state) {
    std::string error;
    const Setup* s = StartupSetup(&error);
    if (!s) {
        state.SkipWithError(error.c_str());
        return;
    }
    static int pairs = 0;
    const bool clientFirst = pairs++ % 2 == 0;
    FirstPresent client, reference;
    for (auto _ : state) {
        if (clientFirst) client = StartClient(*s);
        reference = StartReference(*s);
        if (!clientFirst) client = StartClient(*s);
        if (!client.ok || !reference.ok) {
            state.SkipWithError((client.ok ? reference.error : client.error).c_str());
            return;
        }
        state.SetIterationTime(client.seconds);
    }
    state.counters["client_ms"] = client.seconds * 1e3;
    state.counters["reference_ms"] = reference.seconds * 1e3;
    state.counters["ratio"] = client.seconds / reference.seconds;
    state.SetLabel(clientFirst ? "client first" : "reference first");
}
BENCHMARK(BM_FirstPresent_Pair)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
