// The installed client against kvpeer with its second player, as the other-player road
// runs it: the peer started on free ports, the client on its nethost port in a thread of
// its own with headless settings, frame hooks that wait for a file the test opens when
// the peer has reached a step, and a close file that ends the run. All bounded by the
// run limit.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace testsupport {

class SecondPlayerClient {
public:
    // The pilot's login and the player trace in the client's settings; a config folder
    // of its own.
    static void Prepare(const std::filesystem::path& install, const std::filesystem::path& dir) {
        testfiles::WriteFile(install / "kelvara.yaml",
                             "game:\n  no-splash: true\ndev:\n  nethostuser: pilot\n  nethostpassword: pilot\n"
                             "  traceplayers: true\n");
        std::filesystem::create_directories(dir / "config");
    }

    // The peer on free ports, with any further arguments of its own.
    SecondPlayerClient(const std::filesystem::path& dir, std::chrono::seconds limit,
                       const std::vector<std::string>& peerArguments = {})
        : dir_(dir), limit_(limit), peer_(PeerArguments(peerArguments)) {}
    ~SecondPlayerClient() {
        if (client_.joinable()) Finish();
    }

    // Empty when the peer is up and the client started; what failed otherwise.
    std::string Start(const std::filesystem::path& install) {
        if (!peer_.Started()) return "kvpeer did not start";
        if (!peer_.WaitOutput("enter the sample world with")) return "kvpeer: " + peer_.Output();
        const WORD port = ListenedPort(peer_.Output(), "nethost listening on 127.0.0.1:");
        if (port == 0) return "no nethost port: " + peer_.Output();
        env_.push_back(std::make_unique<platformtest::ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string().c_str()));
        env_.push_back(std::make_unique<platformtest::ScopedEnv>("KELVARA_HEADLESS", "1"));
        // A bound for a run whose peer never gets that far; it counts from the hooks' file.
        env_.push_back(std::make_unique<platformtest::ScopedEnv>(kCloseAfterFramesVariable, "30000"));
        env_.push_back(std::make_unique<platformtest::ScopedEnv>(kCloseOnFileVariable, (dir_ / "close-now").string().c_str()));
        env_.push_back(std::make_unique<platformtest::ScopedEnv>(kHooksAfterFileVariable, (dir_ / "hooks-open").string().c_str()));
        until_ = std::chrono::steady_clock::now() + limit_ - std::chrono::seconds(30);
        client_ = std::thread([this, install, port] {
            run_ = testfiles::StartInstalledClient(install, dir_ / "elsewhere",
                                                   {"-nethost", "127.0.0.1:" + std::to_string(port)}, limit_);
            ended_ = true;
        });
        return {};
    }
    // Waits (bounded) for a line of the peer's output.
    bool WaitPeer(const std::string& line) {
        bool seen = false;
        while (!seen && !ended_ && std::chrono::steady_clock::now() < until_) seen = peer_.WaitOutput(line, 200);
        return seen;
    }
    // The frame hooks start counting.
    void OpenHooks() { testfiles::WriteFile(dir_ / "hooks-open", ""); }
    bool Ended() const { return ended_; }
    bool InTime() const { return std::chrono::steady_clock::now() < until_; }
    // Closes the client, waits for it and stops the peer; the peer's exit code.
    int Finish() {
        testfiles::WriteFile(dir_ / "close-now", "");
        if (client_.joinable()) client_.join();
        return peer_.Stop(SIGTERM);
    }
    const testfiles::ChildResult& Run() const { return run_; }
    KvPeerProcess& Peer() { return peer_; }

private:
    static std::vector<std::string> PeerArguments(const std::vector<std::string>& more) {
        std::vector<std::string> all{"--port", "0", "--nethost-port", "0"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    std::filesystem::path dir_;
    std::chrono::seconds limit_;
    KvPeerProcess peer_;
    std::vector<std::unique_ptr<platformtest::ScopedEnv>> env_;
    std::thread client_;
    testfiles::ChildResult run_;
    std::atomic<bool> ended_{false};
    std::chrono::steady_clock::time_point until_{};
};

}  // namespace testsupport
