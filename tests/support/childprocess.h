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

inline ChildResult RunChild(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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
