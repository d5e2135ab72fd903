// The road into the online world from the command line: the installed client started
// headless with "-nethost", once with an address it refuses and once with a NetHost
// that is not there, so that the world client starts, fails and leaves the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/winsock/winsock.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

class NetHostRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml",
                  "game:\n  no-splash: true\ndev:\n  nethostuser: tester\n  nethostpassword: s3cret-word\n");
    }
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }
    // Every error log of the run.
    std::string ErrorLog() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) text += ReadFile(entry.path());
        return text;
    }
    // Everything the run wrote into its logs folder.
    std::string AllLogs() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.is_regular_file()) text += ReadFile(entry.path());
        return text;
    }
};

TEST_F(NetHostRoadTest, ARefusedAddressIsLoggedAndTheClientStartsWithoutIt) {
    const auto run = StartClient({"-nethost", "127.0.0.1"});
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("-nethost \"127.0.0.1\" refused: no port"), std::string::npos) << errors;
    EXPECT_EQ(InitLog().find("WorldClient"), std::string::npos) << InitLog();
}

// A TCP port of 127.0.0.1 that is bound but not listening: a connection is refused at once.
TEST_F(NetHostRoadTest, ANetHostThatIsNotThereEndsTheWorldClientAndTheMenuIsBack) {
    WSADATA started{};
    ASSERT_EQ(WSAStartup(0x0202, &started), 0);
    SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(closed, INVALID_SOCKET);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    ASSERT_EQ(bind(closed, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));

    const auto run = StartClient({"-nethost", address});
    closesocket(closed);
    WSACleanup();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    const std::size_t initialised = log.find("WorldClient: Initialization . . .");
    const std::size_t connecting = log.find("WorldClient: Connecting to NetHost", initialised);
    const std::size_t hostGone = log.find("Host: Starting shutdown procedure");
    ASSERT_NE(initialised, std::string::npos) << log;
    ASSERT_NE(connecting, std::string::npos) << log;
    ASSERT_NE(hostGone, std::string::npos) << log;
    EXPECT_LT(connecting, hostGone) << "the world client went before the host: back on the main menu first";
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("MAINMENU : the online world failed: WORLDCLIENT : connection to nethost failed"),
              std::string::npos)
        << errors;
    EXPECT_EQ(AllLogs().find("s3cret"), std::string::npos) << "the password is never logged";
}

}  // namespace
