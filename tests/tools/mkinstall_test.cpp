#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/diskpath.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::RunChild;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

const std::string kMkinstall = KELVARA_BINARY_DIR "/tools/mkinstall";

class MkinstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "data/ini/net.ini", "[net]\r\nport=7000\r\n");
        WriteFile(dir_ / "data/Language/en/Text.ini", "text\n");
        WriteFile(dir_ / "data/definitions/items.csv", "id;name\n1;knife\n");
        WriteFile(dir_ / "game.bin", "not really a program");
    }

    testfiles::ChildResult Install() {
        return RunChild({kMkinstall, "--data", Data().string(), "--exe", (dir_ / "game.bin").string(), "--out",
                         Out().string()},
                        dir_.path());
    }

    fs::path Data() const { return dir_ / "data"; }
    fs::path Out() const { return dir_ / "install"; }

    TempFolder dir_;
};

TEST_F(MkinstallTest, CopiesDataTreeAndExecutable) {
    const auto run = Install();
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(ReadFile(Out() / "ini/net.ini"), "[net]\r\nport=7000\r\n");
    EXPECT_EQ(ReadFile(Out() / "Language/en/Text.ini"), "text\n");
    EXPECT_EQ(ReadFile(Out() / "definitions/items.csv"), "id;name\n1;knife\n");
    EXPECT_EQ(ReadFile(Out() / "kelvara"), "not really a program");
    const auto perms = fs::status(Out() / "kelvara").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

// The client finds its fonts through the disk resolver under these spellings.
TEST_F(MkinstallTest, InstallsFontsWhereTheClientOpensThem) {
    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    for (const char* clientPath : {".\\Fonts\\ARIBLK.ttf", ".\\Fonts\\arial.ttf", ".\\Fonts\\KVLOGI18.ttf",
                                   ".\\fonts\\kvlogi18.ttf", ".\\fonts\\Kvgoth__.ttf", "courbd.ttf"}) {
        SCOPED_TRACE(clientPath);
        const auto path = ResolveDiskPath(Out(), clientPath);
        ASSERT_TRUE(path.has_value());
        const std::string bytes = ReadFile(*path);
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x01\x00\x00", 4)) << "not a TrueType file";
    }
}

TEST_F(MkinstallTest, SecondRunReplacesItsOwnFilesAndKeepsThePlayers) {
    WriteFile(Data() / "kelvara.yaml", "defaults: true\n");
    WriteFile(Data() / "worlds/keep/.placeholder", "");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "kelvara.yaml"), "defaults: true\n");

    // What the player's runs write.
    WriteFile(Out() / "logs/Init.Log", "old log");
    WriteFile(Out() / "kelvara.yaml", "player: settings\n");
    WriteFile(Out() / "KELVARA.INI", "//kelvara INIFILE \r\nNETBASEIP = \"1.2.3.4:7000\"");
    WriteFile(Out() / "shots/shot0000.jpg", "picture");
    // The sources change between the runs.
    WriteFile(Data() / "ini/net.ini", "[net]\r\nport=7001\r\n");
    fs::remove_all(Data() / "definitions");
    fs::remove(Data() / "worlds/keep/.placeholder");
    WriteFile(Data() / "ini/control.ini", "new\n");

    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(ReadFile(Out() / "logs/Init.Log"), "old log");
    EXPECT_EQ(ReadFile(Out() / "kelvara.yaml"), "player: settings\n");
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"), "//kelvara INIFILE \r\nNETBASEIP = \"1.2.3.4:7000\"");
    EXPECT_EQ(ReadFile(Out() / "shots/shot0000.jpg"), "picture");

    EXPECT_EQ(ReadFile(Out() / "ini/net.ini"), "[net]\r\nport=7001\r\n");
    EXPECT_EQ(ReadFile(Out() / "ini/control.ini"), "new\n");
    EXPECT_FALSE(fs::exists(Out() / "definitions")) << "a folder the sources dropped stays behind";
    EXPECT_FALSE(fs::exists(Out() / "worlds/keep/.placeholder"));
    EXPECT_TRUE(fs::is_directory(Out() / "worlds/keep")) << "an empty source folder is still installed";
    EXPECT_TRUE(fs::exists(ResolveDiskPath(Out(), ".\\Fonts\\arial.ttf").value()));
    EXPECT_EQ(ReadFile(Out() / "kelvara"), "not really a program");
}

// Player files are matched as the client matches names: without regard to case.
TEST_F(MkinstallTest, KeepsPlayerFilesWhateverTheirCase) {
    WriteFile(Data() / "Kelvara.ini", "shipped");
    ASSERT_EQ(Install().exitCode, 0);
    WriteFile(Out() / "Kelvara.ini", "written by the client");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "Kelvara.ini"), "written by the client");
}

struct BadCall {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    const char* message;            // part of what stderr must say
};

class MkinstallBadCallTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(MkinstallBadCallTest, FailsClearlyAndInstallsNothing) {
    TempFolder dir;
    WriteFile(dir / "data/ini/net.ini", "x");
    WriteFile(dir / "game.bin", "exe");
    WriteFile(dir / "afile", "in the way");

    std::vector<std::string> args{kMkinstall};
    for (std::string arg : GetParam().args) {
        if (arg.rfind('@', 0) == 0) arg = dir.path().string() + arg.substr(1);
        args.push_back(arg);
    }
    const auto run = RunChild(args, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_GT(run.exitCode, 0);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "data/out"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, MkinstallBadCallTest,
    ::testing::Values(
        BadCall{"NoExe", {"--data", "@/data", "--out", "@/out"}, "missing --exe"},
        BadCall{"MissingExe", {"--data", "@/data", "--exe", "@/nothere", "--out", "@/out"}, "/nothere"},
        BadCall{"ExeIsFolder", {"--data", "@/data", "--exe", "@/data", "--out", "@/out"}, "is no file"},
        BadCall{"MissingData", {"--data", "@/nodata", "--exe", "@/game.bin", "--out", "@/out"}, "/nodata"},
        BadCall{"NoValue", {"--data", "@/data", "--exe", "@/game.bin", "--out"}, "--out needs a value"},
        BadCall{"Twice", {"--data", "@/data", "--data", "@/data", "--exe", "@/game.bin", "--out", "@/out"},
                "--data given twice"},
        BadCall{"Unknown", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/out", "--fast"},
                "unknown argument '--fast'"},
        BadCall{"OutIsFile", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/afile"}, "is no folder"},
        BadCall{"OutInsideData", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/data/out"},
                "must not contain"}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

}  // namespace
