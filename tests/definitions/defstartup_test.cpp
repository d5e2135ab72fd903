// The installed client builds its definitions database from the sample's
// "definitions" files at start-up, and a malformed one stops the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tools/mkdefs/defheaders.h"
#include "tools/mkhash/hashwriter.h"
#include "tools/mkpak/pakwriter.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// Each test starts the client in an installation prepared by the base fixture and judges the run
// from its exit code, its error output and the log files left behind.
class DefinitionsStartupTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\nloglevel:\n  definitions: INFO\n");
    }

    // After the test changed installed files: the digest table as the installer writes it.
    void Rehash() { hashwriter::WriteHashTable(Install(), hashwriter::kClientWritten); }

    // The game log's lines, whatever day names it.
    std::string GameLog() const {
        std::string text;
        // Iterating a folder that does not exist would throw, so a run that left no log folder
        // gives an empty text and fails in the expectations instead.
        if (!fs::is_directory(Logs())) return text;
        // The order of the iteration is unspecified, so with several game logs the text is good
        // for finding single lines, not for comparing their order.
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("game_", 0) == 0) text += ReadFile(entry.path());
        return text;
    }
};

// The time taken is matched as any number of digits, so the speed of the machine does not matter.
// The pattern serves both ways: a good start must log this line, a stopped one must not.
const std::regex kDoneLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{5} I Definition data initialization done in: \d+ms\n)");

TEST_F(DefinitionsStartupTest, TheSampleDefinitionsLoadAtStartUp) {
    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_search(GameLog(), kDoneLine)) << GameLog();
    EXPECT_NE(ReadFile(Logs() / "Init.Log").find("Host: Shutting down complete!"), std::string::npos);
}

TEST_F(DefinitionsStartupTest, DefinitionsInTheirArchiveLoadToo) {
    // The members are read into memory first, because the folder they come from is removed before
    // the archive is written.
    std::vector<pakwriter::PakRecord> members;
    for (const auto& entry : fs::directory_iterator(Install() / "definitions"))
        members.push_back(pakwriter::PackMember(entry.path().filename().string(), ReadFile(entry.path())));
    // A wrong count ends the test here, before the loose files are deleted.
    ASSERT_EQ(members.size(), 74u);
    // With the loose files gone, the rows can come from the archive alone.
    fs::remove_all(Install() / "definitions");
    WriteFile(Install() / "definitions.pak", pakwriter::EncodeArchive(members));
    Rehash();

    const auto run = StartClient();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_search(GameLog(), kDoneLine)) << GameLog();
}

TEST_F(DefinitionsStartupTest, AMalformedFileStopsTheStartNamingFileRowAndColumn) {
    // Two rows under the full header, the second with an id that is no number.
    for (const defheaders::TableHeader& table : defheaders::Headers())
        if (table.file == "Items.csv")
            WriteFile(Install() / "definitions/Items.csv", defheaders::Rewrite(table, "EntryId,Enabled\n7,1\nabc,1\n"));
    // The digest table has to be written after the last change to an installed file, so that it
    // describes the files the client will find.
    Rehash();

    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 255) << run.err;
    EXPECT_NE(run.err.find("A fatal run-time error occured.\nFatal: You don't exist. Go away!\n"), std::string::npos)
        << run.err;
    const std::string log = GameLog();
    // The header is row 0, so "7,1" is row 1 and "abc,1" is row 2; the bad value stands in
    // EntryId, column 0.
    EXPECT_NE(log.find(" P Unable to parse value[abc] | row[2] | column[0] | in definition[Items.csv]\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::regex_search(log, kDoneLine)) << log;
    // The window line shows how far the start got before it stopped. Lines in Init.Log end in
    // \r\n, those in the game log in \n.
    EXPECT_NE(ReadFile(Logs() / "Init.Log").find("WinMain: Window created!\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(Logs() / "Init.Log").find(" -> TextureManager"), std::string::npos)
        << "nothing after the definitions was started";
}

}  // namespace
