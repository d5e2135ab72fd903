// What "make run" does around the client (tools/run-client): kvpeer is started on the
// login port before the client and stopped after it, whatever way the client ends,
// Ctrl-C included; a port that already answers is used as it is and its owner left
// alone. A stand-in client, a small script, tells what it found listening.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

// A socket listening on a free port of 127.0.0.1; closed with the object.
class runclient_test_Listener {
public:
    runclient_test_Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~runclient_test_Listener() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Whether the kernel lists a listener on the port of 127.0.0.1.
bool runclient_test_Listening(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string local, remote, state, slot;
    std::string line;
    std::getline(table, line);
    while (table >> slot >> local >> remote >> state) {
        std::getline(table, line);
        if (local == std::string("0100007F") + hex && state == "0A") return true;
    }
    return false;
}

class RunClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "build/tools");
        fs::create_directories(dir_ / "build/install");
        fs::create_symlink(testfiles::BinaryDir() + "/tools/kvpeer", dir_ / "build/tools/kvpeer");
        // The stand-in: where it runs, whether the login port listens, then the ending asked for.
        std::ofstream client(dir_ / "client");
        client << "#!/bin/sh\n"
                  "pwd > \"$0.where\"\n"
                  "awk -v p=\"$1\" 'NR > 1 { split($2, a, \":\"); if (a[2] == p && $4 == \"0A\") n = 1 }"
                  " END { print n ? \"listening\" : \"silent\" }' /proc/net/tcp > \"$0.saw\"\n"
                  "case \"$2\" in interrupt) kill -INT 0 ;; esac\n"
                  "exit 3\n";
        client.close();
        fs::permissions(dir_ / "client", fs::perms::owner_all);
    }

    // The script with the stand-in as the client, its first argument the port in hex.
    testfiles::ChildResult Run(int port, const std::string& ending = "end") {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", port);
        const std::vector<std::string> environment = testfiles::EnvironmentWith(
            {"KVPEER_PORT=" + std::to_string(port), "KVPEER_NETHOST_PORT=0", "KELVARA_CLIENT=" + (dir_ / "client").string()});
        // A session of its own, so that the stand-in's Ctrl-C reaches only the script's group.
        return testfiles::RunChild({"/usr/bin/setsid", "--wait", "/bin/bash", testfiles::SourceDir() + "/tools/run-client",
                                    (dir_ / "build").string(), hex, ending},
                                   dir_.path(), std::chrono::seconds(60), &environment);
    }
    std::string Read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    testfiles::TempFolder dir_;
};

TEST_F(RunClientTest, KvpeerListensWhileTheClientRunsAndStopsAfterIt) {
    runclient_test_Listener probe;
    const int port = probe.Port();
    ASSERT_NE(port, 0);
    probe.Close();  // free again for kvpeer

    const testfiles::ChildResult run = Run(port);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3) << "the client's own status\n" << run.out << run.err;
    EXPECT_EQ(Read(dir_ / "client.saw"), "listening\n") << run.out << run.err;
    EXPECT_EQ(fs::path(Read(dir_ / "client.where")).filename(), "install\n") << "run in the installation";
    EXPECT_NE(run.out.find("log in as pilot"), std::string::npos) << run.out;
    EXPECT_FALSE(runclient_test_Listening(port)) << "kvpeer ended with the client";
    const std::string log = Read(dir_ / "build/kvpeer.log");
    EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("kvpeer: stopped"), std::string::npos) << log;
}

TEST_F(RunClientTest, CtrlCEndsTheClientAndKvpeer) {
    runclient_test_Listener probe;
    const int port = probe.Port();
    ASSERT_NE(port, 0);
    probe.Close();

    const testfiles::ChildResult run = Run(port, "interrupt");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_EQ(Read(dir_ / "client.saw"), "listening\n");
    EXPECT_FALSE(runclient_test_Listening(port));
    EXPECT_NE(Read(dir_ / "build/kvpeer.log").find("kvpeer: stopped"), std::string::npos);
}

TEST_F(RunClientTest, APortThatAlreadyAnswersIsUsedAndLeftAlone) {
    runclient_test_Listener other;
    ASSERT_NE(other.Port(), 0);

    const testfiles::ChildResult run = Run(other.Port());
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_EQ(Read(dir_ / "client.saw"), "listening\n");
    EXPECT_NE(run.out.find("already answers"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir_ / "build/kvpeer.log")) << "no kvpeer of its own";
    EXPECT_TRUE(runclient_test_Listening(other.Port())) << "the other listener is untouched";
}

}  // namespace
