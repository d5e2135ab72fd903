// Runs a program of the build as a child process, in a folder of the test's choosing,
// with a bounded wait that never sleeps.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

extern char** environ;

namespace testfiles {

struct ChildResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1000;  // the exit status, or -signal when a signal ended it
    std::string out;
    std::string err;
};

// This process's environment as "NAME=value" entries, without the names given, with
// the settings added (a name in both is replaced).
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings,
                                                const std::vector<std::string>& without = {}) {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string& drop : without) dropped = dropped || drop == name;
        for (const std::string& setting : settings) dropped = dropped || setting.substr(0, setting.find('=')) == name;
        if (!dropped) out.push_back(text);
    }
    out.insert(out.end(), settings.begin(), settings.end());
    return out;
}

// environment null: the child gets this process's own.
inline ChildResult RunChild(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                            std::chrono::milliseconds limit = std::chrono::seconds(60),
                            const std::vector<std::string>* environment = nullptr) {
    ChildResult result;
    TempFolder capture;
    const std::string outPath = (capture / "stdout").string();
    const std::string errPath = (capture / "stderr").string();
    const std::string workPath = workFolder.string();

    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workPath.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& entry : *environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    result.started = true;

    // A process descriptor becomes readable when the child ends: poll gives the bound.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd waitFor{pidfd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&waitFor, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        close(pidfd);
        if (ready == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = -WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace testfiles
