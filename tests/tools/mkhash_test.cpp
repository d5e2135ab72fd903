// The digest table writer, and the client's check of what the installer built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/filetable.h"
#include "host/vfile.h"
#include "platform/testing.h"
#include "platform/win32/user.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkhash/hashwriter.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

// Loads a folder's table the way the client does, from inside the folder.
class TableReader {
public:
    // The search and base folders are set before the file system is opened. They stay in force
    // while the reader lives, so code that depends on the current folder has to run inside its
    // scope.
    explicit TableReader(const fs::path& folder) : in_(folder) {
        SetSearchFolders({folder.string()});
        SetBaseFolder(folder.string());
        system_.reset(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                            VFileOpen::ReadOnly | VFileOpen::Directory));
    }

    std::vector<std::string> Listed() {
        FILETABLE table(system_.get());
        std::vector<std::string> names;
        // A failed load gives a list no test expects, so the comparison fails and shows the reason
        // in its output.
        if (!table.Load("ini\\hash.ini")) return {"<no table>"};
        table.SelectBuckets(0, 16);
        std::string name;
        SHA1DIGEST digest;
        while (table.NextFile(&name, &digest)) {
            // Besides being listed, each file is checked against its entry; a mismatch fails the
            // test but the listing goes on.
            EXPECT_TRUE(table.CheckFile(name.c_str())) << name;
            names.push_back(name);
        }
        // Sorted so that tests can compare with a fixed list. The order is by byte, which puts
        // capitals first: Ini\net.ini comes before bin\tool.dll.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // The order of these members matters: saved_ is built before the constructor body sets the
    // folders and destroyed last, after system_ and in_ are gone.
    testfiles::SavedFolders saved_;
    testfiles::WorkingFolder in_;
    testfiles::VFileHandle system_;
};

TEST(HashWriterTest, ListsEveryInstalledFileOfAKindExceptWhatTheClientWrites) {
    TempFolder dir;
    const fs::path root = dir / "install";
    for (const char* name : {"kelvara.exe", "bin/tool.dll", "Ini/net.ini", "scripts/main.lua", "gfx/iface/hud.dds",
                             "gfx/world/sky.dds", "docs/readme.txt", "readme.txt", "notes.md", "kelvara",
                             "Logs/error.txt", "Logs/old.ini", "KELVARA.yaml", "kelvara.ini", "Ini/hash.ini"})
        WriteFile(root / name, std::string("bytes of ") + name);

    // Six of the fifteen files count. The extension alone does not decide: docs/readme.txt is
    // listed but readme.txt at the top is not, and gfx/iface/hud.dds is but gfx/world/sky.dds is
    // not.
    EXPECT_EQ(hashwriter::WriteHashTable(root, hashwriter::kClientWritten), 6u);
    EXPECT_NE(ReadFile(root / "Ini/hash.ini"), "bytes of Ini/hash.ini");  // replaced in the folder that exists
    // Expects a file system that tells Ini from ini. The writer has to find the existing folder
    // whatever its letter case, not make a second one beside it.
    EXPECT_FALSE(fs::exists(root / "ini"));

    TableReader reader(root);
    // Names are stored with backslashes and keep the letter case they have on disk.
    EXPECT_EQ(reader.Listed(), (std::vector<std::string>{"Ini\\net.ini", "bin\\tool.dll", "docs\\readme.txt",
                                                          "gfx\\iface\\hud.dds", "kelvara.exe", "scripts\\main.lua"}));
}

TEST(HashWriterTest, AnInstallerListLeavesOtherFilesOutAndTakesEitherSlash) {
    TempFolder dir;
    for (const char* name : {"ini/net.ini", "ini/keys.ini", "gfx/gfx.ini", "kelvara.exe", "ini/hash.ini"})
        WriteFile(dir / name, std::string("bytes of ") + name);

    // Duplicates and the table itself are dropped; a name of no listed kind too.
    EXPECT_EQ(hashwriter::WriteHashTableOf(dir.path(), {"gfx/gfx.ini", "ini\\net.ini", "ini/net.ini", "ini/hash.ini",
                                                         "kelvara.exe"}),
              3u);
    TableReader reader(dir.path());
    // ini/keys.ini exists in the folder but was not in the list given, so it is absent. The two
    // spellings of ini/net.ini became one entry.
    EXPECT_EQ(reader.Listed(), (std::vector<std::string>{"gfx\\gfx.ini", "ini\\net.ini", "kelvara.exe"}));
    // A listed name without a file is an error; it is not skipped.
    EXPECT_THROW(hashwriter::WriteHashTableOf(dir.path(), {"ini/missing.ini"}), std::runtime_error);
}

TEST(HashWriterTest, SameFilesGiveTheSameTable) {
    TempFolder dir;
    for (const char* name : {"b/z.ini", "a/y.ini", "c.exe", "d/e/f.csv"}) WriteFile(dir / name, name);
    const std::string first = hashwriter::BuildHashTable(dir.path(), {});
    EXPECT_EQ(hashwriter::BuildHashTable(dir.path(), {}), first);
    // The names stay the same and only the bytes of one file differ, which must be enough to
    // change the table.
    WriteFile(dir / "a/y.ini", "changed");
    EXPECT_NE(hashwriter::BuildHashTable(dir.path(), {}), first);
    EXPECT_THROW(hashwriter::BuildHashTable(dir / "missing", {}), std::runtime_error);
}

// Puts the file-table keys of the process's settings back as they were.
class SavedTableKeys {
public:
    SavedTableKeys() {
        GetFileTableKeys();  // registers them
        for (int i = 0; i < 3; ++i) saved_[i] = *Setting(i)->GetValueInt();
    }
    // Runs also when an ASSERT leaves the test early, so changed keys do not reach later tests in
    // the same process.
    ~SavedTableKeys() {
        for (int i = 0; i < 3; ++i) Setting(i)->SetInt(saved_[i]);
    }
    // The index counts from 0 and the setting names from 1: Setting(1) is game.hash.key2.
    static ConfigImpl* Setting(int i) { return GetConfigManager()->Find("game.hash.key" + std::to_string(i + 1)); }

private:
    std::int32_t saved_[3];
};

// Both checks of the client, run in the current folder: the quiet one's result
// and whether the start-up one passed.
std::pair<bool, bool> RunBothChecks() {
    // Answers a message box with OK at once, so a failing check does not wait for a person.
    platform::testing::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned int) { return IDOK; });
    std::string bad;
    const bool quiet = CheckInstalledFilesQuiet(bad);
    bool startup = true;
    try {
        CheckInstalledFiles();
    } catch (const EXCEPTION&) {
        startup = false;
    }
    // Reached after a failed check too, since the exception was caught above.
    platform::testing::SetMessageBoxHandler(nullptr);
    return {quiet, startup};
}

TEST(HashWriterTest, TheTableIsWrittenWithTheKeysOfTheFoldersSettings) {
    // Declared first so that it is destroyed last, after the reader and the folder.
    SavedTableKeys savedKeys;
    TempFolder dir;
    for (const char* name : {"kelvara.exe", "ini/net.ini"}) WriteFile(dir / name, std::string("bytes of ") + name);
    WriteFile(dir / "Kelvara.yaml", "game:\n  hash:\n    key1: 17\n    key2: 201\n    key3: 99\n");
    ASSERT_EQ(hashwriter::WriteHashTable(dir.path(), hashwriter::kClientWritten), 2u);
    const std::string stored = ReadFile(dir / "ini/hash.ini");
    // Guards the three indexes below.
    ASSERT_GE(stored.size(), 3u);
    // The table starts with the name's length in two bytes, low byte first, then the name, each
    // byte XORed with a key. The length 11 is stored as 11 ^ 17 = 26, the high byte 0 as 17, and
    // the letter i (105) as 105 ^ 201 = 160. The casts matter for 160, which a signed char would
    // hold as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 11u ^ 17u);  // "ini\net.ini" comes first
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0u ^ 17u);
    EXPECT_EQ(static_cast<unsigned char>(stored[2]), static_cast<unsigned char>('i') ^ 201u);

    TableReader reader(dir.path());
    // Has to follow the reader, which makes this folder the current one, and precede Listed, which
    // needs the keys to decode the table.
    LoadStartupSettings();  // as the client starts: the folder's settings give the keys
    EXPECT_EQ(reader.Listed(), (std::vector<std::string>{"ini\\net.ini", "kelvara.exe"}));
    EXPECT_EQ(RunBothChecks(), std::make_pair(true, true));

    // Changes key2 from 201 to 200 in the settings while the table on disk stays as written, so
    // both checks must fail.
    SavedTableKeys::Setting(1)->SetInt(200);  // one key off
    EXPECT_EQ(RunBothChecks(), std::make_pair(false, false));
}

// The real installer and the real client, started from another folder.
class InstalledCheckTest : public testfiles::InstallationTest {};

TEST_F(InstalledCheckTest, TheInstallerTablePassesAndSurvivesWhatTheClientWrites) {
    {
        // The block ends the reader, and with it the open file system and the changed folder,
        // before the client is started.
        TableReader reader(Install());
        const std::vector<std::string> listed = reader.Listed();
        EXPECT_NE(std::find(listed.begin(), listed.end(), "gfx\\gfx.ini"), listed.end());
        // The table cannot hold a digest of itself, as writing it would change the bytes.
        EXPECT_EQ(std::find(listed.begin(), listed.end(), "ini\\hash.ini"), listed.end());
    }
    // Without the splash pictures, which would hold each start for seconds.
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    for (int run = 0; run < 2; ++run) {  // the second start sees the first one's logs and settings
        const auto result = StartClient();
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The log is searched as well as the exit code, so a failed check is seen by its message.
        EXPECT_EQ(ReadFile(Install() / "logs/Init.Log").find("File System Check failed"), std::string::npos);
    }
    WriteFile(Install() / "KELVARA.INI", "[Kelvara]\r\n");
    // Files of a kind the table lists, written by the client beside the installed ones.
    WriteFile(Install() / "ini/keys.ini", "[Keys]\r\n");
    WriteFile(Install() / "ini/options.ini", "[Detail]\r\n");
    // Installs again over a folder the client has used. The table is written anew while the files
    // above exist, so this is where they could slip into it.
    const auto rerun = testfiles::RunInstaller(Install(), dir_.path());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    {
        TableReader reader(Install());
        for (const std::string& name : reader.Listed()) {
            // rfind with position 0 matches only at the start, so this refuses names that begin
            // with logs.
            EXPECT_NE(name.rfind("logs", 0), 0u) << name;
            EXPECT_NE(name, "KELVARA.INI");
            EXPECT_NE(name, "ini\\keys.ini");
            EXPECT_NE(name, "ini\\options.ini");
        }
    }
    // The player's next start, with the player's own files changed again, still passes.
    WriteFile(Install() / "ini/keys.ini", "[Keys]\r\nchanged\r\n");
    // ini/keys.ini has changed since the table was written. Had it been listed, its digest would
    // no longer match and this start would fail.
    const auto next = StartClient();
    ASSERT_FALSE(next.timedOut);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(ReadFile(Install() / "logs/Init.Log").find("File System Check failed"), std::string::npos);
}

TEST_F(InstalledCheckTest, AChangedFileStopsTheClient) {
    // Appends to the file, so it is still present but its digest differs from the table's.
    WriteFile(Install() / "gfx/gfx.ini", ReadFile(Install() / "gfx/gfx.ini") + "; edited\n");

    const auto result = StartClient();
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    const std::string log = ReadFile(Install() / "logs/Init.Log");
    // Compared byte for byte, with the mix of LF and CRLF as logged. It also fixes the order: the
    // failed check comes after the window messages.
    EXPECT_NE(log.find("WinMain: Creating window . . .\n\nWinMain: Current server connection: 127.0.0.1:7000\n\n"
                       "WinMain: Window creation failed!\r\nFile System Check failed."),
              std::string::npos)
        << log;
    // Headless, the message box goes to standard error.
    EXPECT_NE(result.err.find("File System Check failed: 1 file(s) corrupt or missing:\n\ngfx\\gfx.ini\n\n"
                              "The application will now shutdown."),
              std::string::npos)
        << result.err;
    // This test does not write kelvara.yaml, so finding one would mean the client had gone on to
    // its settings.
    EXPECT_FALSE(fs::exists(Install() / "kelvara.yaml")) << "settings were loaded after a failed check";
}

TEST_F(InstalledCheckTest, TheSettingsDialogRunSkipsTheCheck) {
    // The same edit that stops a normal start, so exit code 0 below shows that the check did not
    // run.
    WriteFile(Install() / "gfx/gfx.ini", ReadFile(Install() / "gfx/gfx.ini") + "; edited\n");
    const auto result = StartClient({"-SYSCONFIG"});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(Install() / "logs/Init.Log").find("File System Check failed"), std::string::npos);
    // Without the dialog the run ends as after "Cancel & Close", which saves nothing.
    EXPECT_FALSE(fs::exists(Install() / "kelvara.yaml"));
}

TEST_F(InstalledCheckTest, AMissingTableStopsTheClient) {
    fs::remove(Install() / "ini/hash.ini");
    const auto result = StartClient();
    ASSERT_FALSE(result.timedOut);
    // A table that cannot be loaded has its own message, unlike a mismatch, which gives a count
    // and the file names.
    EXPECT_NE(result.err.find("File System Check failed: could not load file table"), std::string::npos) << result.err;
    EXPECT_NE(ReadFile(Install() / "logs/Init.Log").find("File System Check failed."), std::string::npos);
}

}  // namespace
