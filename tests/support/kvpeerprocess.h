// kvpeer run as a child process of a test, its standard output read as it comes.
// Header only; every wait is bounded in real time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"
#include "tests/support/buildpaths.h"

extern char** environ;

namespace testsupport {

class KvPeerProcess {
public:
    explicit KvPeerProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        read_ = fds[0];
        std::vector<char*> argv;
        const std::string program = testfiles::BinaryDir() + "/tools/kvpeer";
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }
    ~KvPeerProcess() {
        if (started_ && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (read_ >= 0) close(read_);
    }

    bool Started() const { return started_; }
    // Reads output until it holds the text or the time is up.
    bool WaitOutput(const std::string& text, int timeoutMs = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd wait{read_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            const ssize_t count = read(read_, buffer, sizeof buffer);
            if (count <= 0) return out_.find(text) != std::string::npos;
            out_.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    // Sends the signal and waits (bounded) for the exit status; -1000 when it did not end.
    int Stop(int signal, int timeoutMs = 3000) {
        kill(pid_, signal);
        WaitOutput("\x01never", timeoutMs);  // reads to the end of the output
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::yield();
        }
        return -1000;
    }
    const std::string& Output() const { return out_; }

private:
    pid_t pid_ = 0;
    int read_ = -1;
    bool started_ = false;
    bool ended_ = false;
    std::string out_;
};

// The port of the first line holding the marker; 0 without one.
inline WORD ListenedPort(const std::string& out, const std::string& marker = "listening on 127.0.0.1:") {
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) return 0;
    return static_cast<WORD>(std::stoi(out.substr(at + marker.size())));
}

}  // namespace testsupport
