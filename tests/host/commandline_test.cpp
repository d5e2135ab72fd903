#include "host/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "host/configmanager.h"
#include "host/inifile.h"
#include "host/logfile.h"
#include "net/addresses.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// 127.0.0.1 as the socket layer keeps it: network order in memory.
constexpr std::uint32_t commandline_test_Loopback = 0x0100007Fu;

// Each test works in a fresh folder that is also the only search folder and the
// base folder, so "ini\updater.ini", "KELVARA.INI" and "logs" all live there.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({work_.path().string()}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        g_UpdaterAddress = false;
        token_ = GetConfigManager()->Find("game.launcher.token");
        savedToken_ = token_ ? *token_->GetValueText() : std::string();
    }
    void TearDown() override {
        if (token_) token_->SetText(savedToken_);
        g_UpdaterAddress = false;
    }

    void WriteUpdaterIni(const std::string& text) { WriteFile(work_ / "ini" / "updater.ini", text); }

    // Parses a copy, as the process hands over a writable buffer.
    bool Parse(const std::string& line) {
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        return ParseCommandLine(buffer.data());
    }

    std::string Token() { return GetLauncherToken(); }
    std::string Upper(std::string text) {
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    }

    testfiles::LogFolder work_;
    testfiles::SavedFolders savedFolders_;
    Kv::IConfig* token_ = nullptr;
    std::string savedToken_;
};

TEST_F(CommandLineTest, MissingUpdaterFileKeepsTheDefaults) {
    UPDATERSETTINGS settings;
    EXPECT_FALSE(ReadUpdaterIni(settings));
    EXPECT_FALSE(settings.fileFound);
    EXPECT_EQ(settings.gameServerPort, 7000);
    EXPECT_TRUE(settings.retailVersion);

    CreateLogFile("Init.Log");
    const std::string logBefore = ReadFile(work_ / "logs" / "Init.Log");
    EXPECT_FALSE(ApplyUpdaterIni());
    EXPECT_FALSE(g_UpdaterAddress);
    EXPECT_FALSE(fs::exists(work_ / "KELVARA.INI"));
    EXPECT_EQ(ReadFile(work_ / "logs" / "Init.Log"), logBefore);
}

TEST_F(CommandLineTest, ReadsEveryField) {
    WriteUpdaterIni(
        "PATCHPREFIX=kv_\r\nSERVERIP=patch.example\r\nGAMESERVERIP=10.1.2.3\r\nPORT=8080\r\n"
        "GAMESERVERPORT=7100\r\nEXEFILE=client.exe\r\nHOMEURL=http://home=page\r\nFTPSERVER=ftp.example\r\n"
        "TESTPATCHDIR=test\\\r\nRETAILPATCHDIR=retail\\\r\nISRETAILVERSION=0\r\nUSELOCALPORT=1\r\n"
        "LOCALPORT=7001\r\nnoise without a sign\r\n");
    UPDATERSETTINGS settings;
    ASSERT_TRUE(ReadUpdaterIni(settings));
    EXPECT_TRUE(settings.fileFound);
    EXPECT_EQ(settings.patchPrefix, "kv_");
    EXPECT_EQ(settings.serverAddress, "patch.example");
    EXPECT_EQ(settings.gameServerAddress, "10.1.2.3");
    EXPECT_EQ(settings.port, 8080);
    EXPECT_EQ(settings.gameServerPort, 7100);
    EXPECT_EQ(settings.executable, "client.exe");
    EXPECT_EQ(settings.homeUrl, "http://home=page");  // only the first '=' separates
    EXPECT_EQ(settings.ftpServer, "ftp.example");
    EXPECT_EQ(settings.testPatchFolder, "test\\");
    EXPECT_EQ(settings.retailPatchFolder, "retail\\");
    EXPECT_FALSE(settings.retailVersion);
    EXPECT_TRUE(settings.useLocalPort);
    EXPECT_EQ(settings.localPort, 7001);
}

TEST_F(CommandLineTest, KeysAreMatchedWithExactCase) {
    WriteUpdaterIni("gameserverip=1.1.1.1\nport=99\n");
    UPDATERSETTINGS settings;
    ASSERT_TRUE(ReadUpdaterIni(settings));
    EXPECT_EQ(settings.gameServerAddress, "");
    EXPECT_EQ(settings.port, 0);
}

// Lines are read 255 characters at a time; the rest of a longer line is tested
// as a line of its own.
TEST_F(CommandLineTest, OverlongLinesAreReadInPieces) {
    WriteUpdaterIni("X=" + std::string(253, 'a') + "PORT=77\nGAMESERVERIP=" + std::string(300, 'b') + "\n");
    UPDATERSETTINGS settings;
    ASSERT_TRUE(ReadUpdaterIni(settings));
    EXPECT_EQ(settings.port, 77);
    EXPECT_EQ(settings.gameServerAddress, std::string(255 - 13, 'b'));
}

TEST_F(CommandLineTest, PortValuesReadLikePercentI) {
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"8080", 8080}, {"0x1F90", 8080}, {"0X1f90", 8080}, {"017620", 8080}, {"0", 0},
        {"-12", -12},   {"  42", 42},     {"12abc", 12},    {"abc", 5},       {"", 5},
        {"09", 0},  // octal stops at the 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteUpdaterIni(std::string("PORT=") + c.value + "\r\n");
        UPDATERSETTINGS settings;
        settings.port = 5;
        ASSERT_TRUE(ReadUpdaterIni(settings));
        EXPECT_EQ(settings.port, c.expected);
    }
}

TEST_F(CommandLineTest, YesNoKeysIgnoreMinusOne) {
    struct Case {
        const char* value;
        bool startsAs;
        bool expected;
    };
    const Case cases[] = {
        {"-1", true, true},  {"-1", false, false}, {"0", true, false}, {"1", false, true},
        {"2", false, true},  {"0x0", true, false}, {"x", true, true},  {"x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.startsAs ? " from true" : " from false"));
        WriteUpdaterIni(std::string("ISRETAILVERSION=") + c.value + "\nUSELOCALPORT=" + c.value + "\n");
        UPDATERSETTINGS settings;
        settings.retailVersion = c.startsAs;
        settings.useLocalPort = c.startsAs;
        ASSERT_TRUE(ReadUpdaterIni(settings));
        EXPECT_EQ(settings.retailVersion, c.expected);
        EXPECT_EQ(settings.useLocalPort, c.expected);
    }
}

TEST_F(CommandLineTest, GameServerAddressLosesTrailingBlanksAndAlwaysGetsPort7000) {
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"GAMESERVERIP=10.0.0.5   \r\nGAMESERVERPORT=9000\r\n", "10.0.0.5:7000"},
        {"GAMESERVERIP=game.example\n", "game.example:7000"},
        {"GAMESERVERPORT=1234\nGAMESERVERIP=10.0.0.6 \n", "10.0.0.6:7000"},
        {"SERVERIP=patch.example\n", ":7000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteUpdaterIni(c.file);
        CreateLogFile("Init.Log");
        g_UpdaterAddress = false;
        ASSERT_TRUE(ApplyUpdaterIni());
        EXPECT_TRUE(g_UpdaterAddress);
        EXPECT_EQ(GetIniValue("NETBASEIP"), c.expected);
        const std::string log = ReadFile(work_ / "logs" / "Init.Log");
        EXPECT_NE(log.find(std::string("WinMain: Current server connection: ") + c.expected + "\n\n"),
                  std::string::npos)
            << log;
    }
}

TEST_F(CommandLineTest, FlagsAndTokenAcrossWords) {
    struct Case {
        std::string line;
        bool idle;
        bool token;
        bool sysconfig;
        bool precache;
    };
    const std::string t = Token();
    const Case cases[] = {
        {"", true, false, false, false},
        {"   ", true, false, false, false},
        {"-sysconfig", true, false, true, false},
        {"-SysConfig", true, false, true, false},
        {"-precache", true, false, false, true},
        {"   -precache     -sysconfig   ", true, false, true, true},
        {"\t-precache\t", true, false, false, true},
        {"-sysconfigx -pre", true, false, false, false},
        {t + " 1.2.3.4:7000 -precache", true, true, false, true},
        {t, false, true, false, false},
        {"-sysconfig " + t, false, true, true, false},
        {Upper(t) + " 1.2.3.4", true, true, false, false},
        {t + " -sysconfig", true, true, false, false},  // the word after the token is its address
        {t + "x", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line: [" + c.line + "]");
        g_StartTokenGiven = g_SettingsDialog = g_PreCache = true;  // cleared by every parse
        EXPECT_EQ(Parse(c.line), c.idle);
        EXPECT_EQ(g_StartTokenGiven, c.token);
        EXPECT_EQ(g_SettingsDialog, c.sysconfig);
        EXPECT_EQ(g_PreCache, c.precache);
    }
}

TEST_F(CommandLineTest, OfflineStartWithAndWithoutAWorldFile) {
    struct Case {
        std::string line;
        bool idle;
        bool offline;
        const char* world;
        bool precache;
    };
    const std::string t = Token();
    const Case cases[] = {
        {"", true, false, "", false},
        {"-offline", true, true, "", false},
        {"-OFFLINE", true, true, "", false},
        {"-offline .\\worlds\\hall.bsp", true, true, ".\\worlds\\hall.bsp", false},
        {"  -offline   worlds\\test.bsp  -precache", true, true, "worlds\\test.bsp", true},
        {"-offline -precache", true, true, "", true},  // a switch is no world file
        {"-precache -offline", true, true, "", true},
        {"-offline a.bsp b.bsp", true, true, "a.bsp", false},  // one word only
        {"-offline a.bsp -offline", true, true, "", false},    // the last switch counts
        {"-offline -offline b.bsp", true, true, "b.bsp", false},
        {"-offlinex a.bsp", true, false, "", false},
        {"a.bsp -offline", true, true, "", false},
        {"-offline " + t + " 1.2.3.4", true, true, t.c_str(), false},  // the word after the switch is its file
        {t + " -offline", true, false, "", false},                     // the word after the token is its address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line: [" + c.line + "]");
        g_OfflineStart = g_PreCache = true;  // cleared by every parse
        g_OfflineWorld = "left over";
        EXPECT_EQ(Parse(c.line), c.idle);
        EXPECT_EQ(g_OfflineStart, c.offline);
        EXPECT_EQ(g_OfflineWorld, c.world);
        EXPECT_EQ(g_PreCache, c.precache);
    }
    EXPECT_TRUE(ParseCommandLine(nullptr));
    EXPECT_FALSE(g_OfflineStart);
}

TEST_F(CommandLineTest, NetHostTakesAnAddressAndPortAndRefusesAnythingElseWithALogLine) {
    struct Case {
        std::string line;
        bool start;
        std::uint32_t port;  // of 127.0.0.1 when started
        const char* refusal;  // what the error log says, or null for no line
        bool precache = false;
    };
    const std::string t = Token();
    const Case cases[] = {
        {"", false, 0, nullptr},
        {"-nethost 127.0.0.1:9000", true, 9000, nullptr},
        {"-NetHost 127.0.0.1:1", true, 1, nullptr},
        {"  -nethost   127.0.0.1:65535  -precache", true, 65535, nullptr, true},
        {"-nethost localhost:9001", true, 9001, nullptr},
        {"-nethost 127.0.0.1:09002", true, 9002, nullptr},
        {"-nethost 127.0.0.1", false, 0, "no port"},
        {"-nethost 127.0.0.1:", false, 0, "no port"},
        {"-nethost :9000", false, 0, "no address"},
        {"-nethost 127.0.0.1:0", false, 0, "out of range"},
        {"-nethost 127.0.0.1:65536", false, 0, "out of range"},
        {"-nethost 127.0.0.1:99999999999999999999", false, 0, "out of range"},
        {"-nethost 127.0.0.1:port", false, 0, "not a number"},
        {"-nethost 127.0.0.1:-90", false, 0, "not a number"},
        {"-nethost 127.0.0.1:90x", false, 0, "extra text"},
        {"-nethost 127.0.0.1:9000:1", false, 0, "extra text"},
        {"-nethost nosuchhost.invalid:9000", false, 0, "does not resolve"},
        {"-nethost", false, 0, "no address at the end"},
        {"-nethost -precache", false, 0, "no address before the next switch", true},
        {"-nethost 127.0.0.1:9000 -nethost 127.0.0.1", false, 0, "no port"},  // the last one counts
        {"-nethost 127.0.0.1 -nethost 127.0.0.1:9003", true, 9003, "no port"},
        {"-nethostx 127.0.0.1:9000", false, 0, nullptr},
        {t + " -nethost 127.0.0.1:9000", false, 0, nullptr},  // the word after the token is its address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line: [" + c.line + "]");
        g_NetHostStart = true;  // cleared by every parse
        g_NetHostAddress = 77;
        g_PreCache = !c.precache;
        const std::size_t logged = work_.ErrorLog().size();
        Parse(c.line);
        EXPECT_EQ(g_NetHostStart, c.start);
        EXPECT_EQ(g_NetHostAddress, c.start ? MakeAddressValue(commandline_test_Loopback, c.port) : 0u);
        EXPECT_EQ(g_PreCache, c.precache) << "the parse goes on past -nethost";
        const std::string log = work_.ErrorLog().substr(logged);
        if (c.refusal) {
            EXPECT_NE(log.find("-nethost"), std::string::npos) << log;
            EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
            EXPECT_NE(log.find("starting without it"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
    EXPECT_TRUE(ParseCommandLine(nullptr));
    EXPECT_FALSE(g_NetHostStart);
    EXPECT_EQ(g_NetHostAddress, 0u);
}

TEST_F(CommandLineTest, NetHostBesideOfflineKeepsBoth) {
    EXPECT_TRUE(Parse("-offline hall.bsp -nethost 127.0.0.1:9000"));
    EXPECT_TRUE(g_OfflineStart);
    EXPECT_EQ(g_OfflineWorld, "hall.bsp");
    EXPECT_TRUE(g_NetHostStart);
    EXPECT_TRUE(Parse("-offline -nethost 127.0.0.1:9000"));
    EXPECT_EQ(g_OfflineWorld, "") << "a switch is no world file";
    EXPECT_TRUE(g_NetHostStart);
}

TEST_F(CommandLineTest, AddressAfterTheTokenAgainstTheUpdaterAddress) {
    struct Case {
        bool updaterFile;
        std::string words;
        const char* expected;
    };
    const std::string t = Token();
    const Case cases[] = {
        {true, t + " 9.9.9.9", "10.0.0.5:7000"},
        {true, t + " 9.9.9.9:7100", "9.9.9.9:7100"},
        {true, Upper(t) + "   9.9.9.9:7100  ", "9.9.9.9:7100"},
        {true, t, "10.0.0.5:7000"},
        {true, "9.9.9.9:7100", "10.0.0.5:7000"},  // no token, no address word
        {false, t + " 9.9.9.9", "9.9.9.9"},
        {false, t, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.updaterFile ? "with updater file: " : "without: ") + c.words);
        fs::remove(work_ / "KELVARA.INI");
        fs::remove(work_ / "ini" / "updater.ini");
        if (c.updaterFile) WriteUpdaterIni("GAMESERVERIP=10.0.0.5  \r\n");
        EXPECT_EQ(ApplyUpdaterIni(), c.updaterFile);
        Parse(c.words);
        EXPECT_EQ(GetIniValue("NETBASEIP"), c.expected);
    }
}

TEST_F(CommandLineTest, TokenComesFromTheSetting) {
    const std::string builtIn = Token();
    EXPECT_EQ(builtIn.size(), 18u);
    for (char c : builtIn) EXPECT_TRUE(c >= 'a' && c <= 'z') << builtIn;

    ASSERT_NE(GetConfigManager()->Find("game.launcher.token"), nullptr);
    token_ = GetConfigManager()->Find("game.launcher.token");
    savedToken_ = builtIn;
    token_->SetText("otherlauncherwords");
    EXPECT_TRUE(Parse(builtIn + " 1.1.1.1"));
    EXPECT_FALSE(g_StartTokenGiven);
    EXPECT_EQ(GetIniValue("NETBASEIP"), "");

    EXPECT_TRUE(Parse("OtherLauncherWords 1.1.1.1"));
    EXPECT_TRUE(g_StartTokenGiven);
    EXPECT_EQ(GetIniValue("NETBASEIP"), "1.1.1.1");
}

TEST_F(CommandLineTest, TheTokenOfTheSettingsFileCountsFromTheStart) {
    const std::string builtIn = Token();
    token_ = GetConfigManager()->Find("game.launcher.token");
    ASSERT_NE(token_, nullptr);
    savedToken_ = builtIn;

    LoadStartupSettings();  // no settings file: the built-in word stands
    EXPECT_EQ(Token(), builtIn);

    WriteFile(work_ / "kelvara.yaml", "game:\n  launcher:\n    token: otherlauncherwords\n");
    LoadStartupSettings();
    EXPECT_TRUE(Parse("OTHERLAUNCHERWORDS 2.2.2.2:7100"));
    EXPECT_TRUE(g_StartTokenGiven);
    EXPECT_EQ(GetIniValue("NETBASEIP"), "2.2.2.2:7100");
    EXPECT_TRUE(Parse(builtIn + " 3.3.3.3:7100"));
    EXPECT_FALSE(g_StartTokenGiven);
    EXPECT_EQ(GetIniValue("NETBASEIP"), "2.2.2.2:7100");
}

TEST_F(CommandLineTest, SplitsTheLineInPlace) {
    char line[] = "-precache  -sysconfig";
    EXPECT_TRUE(ParseCommandLine(line));
    EXPECT_STREQ(line, "-precache");
    EXPECT_TRUE(ParseCommandLine(nullptr));
    EXPECT_FALSE(g_PreCache);
}

}  // namespace
