/*
 * Tests OBJECTLOG, a log that is opened by name, writes printf-style lines and keeps older files
 * as numbered generations. Open checks the name, shifts the existing generations up by one and
 * starts number 0 with a banner; Write then opens the file anew for each line. The tests follow
 * the open flag and the return values along with the files on disk, because a log can count as
 * open while a write to it fails. The error log shares the same folder, which lets refused names
 * be checked there.
 */
#include "host/objectlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// A successful Open leaves generation 0 with exactly this text, blank line included, so expected
// contents are built by appending to it.
const std::string kBanner = "Object 'OBJECTLOG' successfully created - waiting for content ...\n\n";

class ObjectLogTest : public ::testing::Test {
protected:
    // The zero before the number is fixed text, so n must be a single digit: 0 for Damage gives
    // logs/Damage_00.log.
    fs::path Generation(const char* name, int n) const {
        return dir_ / "logs" / (std::string(name) + "_0" + std::to_string(n) + ".log");
    }

    testfiles::LogFolder dir_;  // overflow reports land in it too
};

TEST_F(ObjectLogTest, StartsClosed) {
    OBJECTLOG log;
    EXPECT_FALSE(log.open);
    EXPECT_STREQ(log.path, "");
    EXPECT_EQ(log.file, nullptr);
    EXPECT_FALSE(log.Write(false, "nothing"));
}

TEST_F(ObjectLogTest, OpenWritesTheBannerAndWriteAppendsLines) {
    OBJECTLOG log;
    ASSERT_TRUE(log.Open("Damage"));
    EXPECT_TRUE(log.open);
    EXPECT_STREQ(log.path, ".\\logs\\Damage_00.log");
    EXPECT_EQ(ReadFile(Generation("Damage", 0)), kBanner);

    EXPECT_TRUE(log.Write(false, "DAMAGEINFO - Log object successfully created!"));
    // Write adds the line end itself; the format strings carry none.
    EXPECT_TRUE(log.Write(false, "hit %d for %.1f", 7, 2.5));
    EXPECT_EQ(log.file, nullptr);  // not kept open between calls
    EXPECT_EQ(ReadFile(Generation("Damage", 0)),
              kBanner + "DAMAGEINFO - Log object successfully created!\nhit 7 for 2.5\n");

    log.Close();
    EXPECT_FALSE(log.open);
    EXPECT_FALSE(log.Write(false, "after close"));
    EXPECT_EQ(ReadFile(Generation("Damage", 0)).find("after close"), std::string::npos);
}

TEST_F(ObjectLogTest, OpenKeepsSixGenerations) {
    // Each file holds its own old number, so the shift can be read from the contents: gen0 must
    // turn up in _01 and gen4 in _05, while gen5 drops out.
    for (int n = 0; n <= 5; ++n) WriteFile(Generation("Offline Character", n), "gen" + std::to_string(n));
    OBJECTLOG log;
    ASSERT_TRUE(log.Open("Offline Character"));
    EXPECT_EQ(ReadFile(Generation("Offline Character", 0)), kBanner);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(ReadFile(Generation("Offline Character", n)), "gen" + std::to_string(n - 1)) << "_0" << n;
    EXPECT_FALSE(fs::exists(Generation("Offline Character", 6)));
}

TEST_F(ObjectLogTest, RotationSkipsMissingGenerations) {
    WriteFile(Generation("Gaps", 0), "gen0");
    WriteFile(Generation("Gaps", 2), "gen2");
    OBJECTLOG log;
    ASSERT_TRUE(log.Open("Gaps"));
    EXPECT_EQ(ReadFile(Generation("Gaps", 1)), "gen0");
    // Files move by number and gaps are not closed: 0 goes to 1 and 2 goes to 3, which leaves 2
    // empty because there was no 1 to move there.
    EXPECT_FALSE(fs::exists(Generation("Gaps", 2)));
    EXPECT_EQ(ReadFile(Generation("Gaps", 3)), "gen2");
}

TEST_F(ObjectLogTest, OpenFailsWithoutTheLogsFolder) {
    fs::remove(dir_ / "logs");
    OBJECTLOG log;
    EXPECT_FALSE(log.Open("Damage"));
    EXPECT_FALSE(log.open);
    EXPECT_FALSE(log.Write(false, "lost"));
}

TEST_F(ObjectLogTest, WriteAnswersFalseWhenTheFileCannotBeOpened) {
    OBJECTLOG log;
    ASSERT_TRUE(log.Open("Damage"));
    // The folder holds the log by now, and plain remove fails on a folder that isn't empty.
    fs::remove_all(dir_ / "logs");
    EXPECT_FALSE(log.Write(false, "lost"));
    // A failed write does not close the log; only the return value tells the caller that the line
    // was lost.
    EXPECT_TRUE(log.open);
}

TEST_F(ObjectLogTest, EchoGoesToTheDebuggerOutputEvenWhenTheFileFails) {
    const char* before = std::getenv("KELVARA_DEBUG_OUTPUT");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards the
    // pointer serves only to tell whether the variable was set at all.
    const std::string saved = before ? before : "";
    setenv("KELVARA_DEBUG_OUTPUT", "1", 1);
    OBJECTLOG log;
    // Opened before the capture starts, so the captured text can come only from the Write calls.
    ASSERT_TRUE(log.Open("Echo"));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(log.Write(true, "seen %d", 1));
    EXPECT_TRUE(log.Write(false, "not echoed"));
    fs::remove_all(dir_ / "logs");
    EXPECT_FALSE(log.Write(true, "seen without a file"));
    const std::string echoed = ::testing::internal::GetCapturedStderr();

    if (before)
        setenv("KELVARA_DEBUG_OUTPUT", saved.c_str(), 1);
    else
        unsetenv("KELVARA_DEBUG_OUTPUT");
    // The echo gets a line end like the file does, and the second line appears although its Write
    // returned false.
    EXPECT_EQ(echoed, "seen 1\nseen without a file\n");
}

TEST_F(ObjectLogTest, NameMustFitThePath) {
    // ".\logs\" + name + "_00.log" has to fit in 127 characters.
    const std::string longest(113, 'n');
    OBJECTLOG fits;
    EXPECT_TRUE(fits.Open(longest.c_str()));
    // 7 characters of folder, 113 of name and 7 of suffix make 127; one more letter in the name is
    // refused.
    EXPECT_EQ(std::string(fits.path).size(), 127u);

    OBJECTLOG tooLong;
    EXPECT_FALSE(tooLong.Open((longest + "n").c_str()));
    EXPECT_FALSE(tooLong.open);
    EXPECT_FALSE(tooLong.Write(false, "x"));
}

TEST_F(ObjectLogTest, NameLeavingTheLogsFolderIsRefused) {
    OBJECTLOG log;
    EXPECT_FALSE(log.Open("..\\..\\outside"));
    EXPECT_FALSE(log.open);
}

// Names come from objects, a player's character name among them.
TEST_F(ObjectLogTest, NamesWithSeparatorsOrDotDotOpenNothing) {
    // Files the refused names would have rotated or created.
    WriteFile(dir_ / "victim_00.log", "outside");
    fs::create_directories(dir_ / "logs/sub");
    WriteFile(dir_ / "logs/sub/x_00.log", "nested");

    // Both kinds of slash at the start, in the middle and at the end, and two dots alone or inside
    // a name. Even "a..b", which would stay in the folder, is refused.
    const char* const refused[] = {"..\\victim", "../victim", "sub/x", "sub\\x", "..", "a..b", "/tmp/x", "\\x",
                                   "x/", "x\\"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        OBJECTLOG log;
        ASSERT_TRUE(log.Open("Before"));  // an open log that fails to reopen is closed
        EXPECT_FALSE(log.Open(name));
        EXPECT_FALSE(log.open);
        EXPECT_FALSE(log.Write(false, "nothing"));
        // The closing quote belongs to the search: without it, the entry for "..\victim" would
        // also satisfy the search for "..".
        EXPECT_NE(dir_.ErrorLog().find(std::string("OBJECTLOG: refused the log name \"") + name + "\""),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFile(dir_ / "victim_00.log"), "outside");
    EXPECT_FALSE(fs::exists(dir_ / "victim_01.log"));
    EXPECT_EQ(ReadFile(dir_ / "logs/sub/x_00.log"), "nested");
    EXPECT_FALSE(fs::exists(dir_ / "logs/sub/x_01.log"));
    // Sweeps the whole folder, so a file created under an unexpected name fails as well. Allowed
    // are the two planted files, the generations of Before and the error logs.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.is_directory() || name.rfind("Before_0", 0) == 0 || name.rfind("error_", 0) == 0 ||
                    name == "victim_00.log" || name == "x_00.log")
            << entry.path();
    }

    // Dots and blanks that stay inside the folder are fine.
    for (const char* name : {"Offline Character", "Damage", "a.b", ".hidden", "end."}) {
        SCOPED_TRACE(name);
        OBJECTLOG log;
        EXPECT_TRUE(log.Open(name));
        // The suffix follows the name with its dots untouched: "end." becomes "end._00.log".
        EXPECT_EQ(ReadFile(dir_ / "logs" / (std::string(name) + "_00.log")), kBanner);
    }
}

TEST_F(ObjectLogTest, LongLinesAreCut) {
    OBJECTLOG log;
    ASSERT_TRUE(log.Open("Long"));
    std::string text(2000, 'y');
    // Cutting is not an error, so Write still answers true. The line end is added after the cut:
    // 1022 letters and the line end survive of the 2000.
    EXPECT_TRUE(log.Write(false, "%s", text.c_str()));
    EXPECT_EQ(ReadFile(Generation("Long", 0)), kBanner + std::string(1022, 'y') + "\n");
}

}  // namespace
