/*
 * Checks how single quoted settings are written to and read from KELVARA.INI, and the two stream
 * helpers underneath, FindIniKey and GetFileSize. The file tests run in the fixture's temporary
 * folders: a test puts exact bytes into the base folder, calls SetIniValue or GetIniValue, and
 * compares the whole file or the value afterwards. Three tables drive the parameterised suites,
 * where each row names itself. Message boxes and process exit go through handlers that a test
 * installs before the call and TearDown removes.
 */
#include "host/inifile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32/user.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// Thrown by the exit handler in place of ending the process, so a test can catch it and look at
// the code.
struct ExitCalled {
    unsigned int code;
};

// One message box as the code under test asked for it, kept so that text, caption and button type
// can be checked after the call.
struct BoxSeen {
    std::string text;
    std::string caption;
    unsigned int type;
};

// The INI file lives in the base folder C of the fixture.
class IniFileTest : public testfiles::SearchFolderTest {
protected:
    // The upper-case name. One test relies on a file system that tells it apart from kelvara.ini.
    fs::path Ini() const { return C() / "KELVARA.INI"; }

    // Records each box and answers at once with the given button id. The lambda holds this, so it
    // must be taken out again before the fixture goes away; TearDown does that.
    void AnswerBoxesWith(int answer) {
        platform::testing::SetMessageBoxHandler(
            [this, answer](const std::string& text, const std::string& caption, unsigned int type) {
                boxes_.push_back({text, caption, type});
                return answer;
            });
    }

    // The handlers are installed through free functions and not held by the fixture, so they are
    // cleared here to keep one test's answers out of the next.
    void TearDown() override {
        platform::testing::SetMessageBoxHandler(nullptr);
        platform::testing::SetExitHandler(nullptr);
    }

    std::vector<BoxSeen> boxes_;
};

TEST_F(IniFileTest, SetOnAMissingFileCreatesItWithTheHeaderLine) {
    SetIniValue("NETBASEIP", "10.0.0.1:7000");
    EXPECT_EQ(ReadFile(Ini()), "//kelvara INIFILE \r\nNETBASEIP = \"10.0.0.1:7000\"");
    EXPECT_EQ(GetIniValue("NETBASEIP"), "10.0.0.1:7000");
}

// An existing file, even one of zero bytes, gets no header line. The setting goes through the
// append path, which writes its line break first, so the file starts with \r\n.
TEST_F(IniFileTest, SetOnAnEmptyFileAppendsAfterALineBreak) {
    WriteFile(Ini(), "");
    SetIniValue("STARTTIME", "1200");
    EXPECT_EQ(ReadFile(Ini()), "\r\nSTARTTIME = \"1200\"");
}

// A row of the rewrite table: the file's bytes before, the call's key and value, and the exact
// bytes expected after. The name becomes part of the test's name, so it must be unique and hold
// just letters, digits or underscores.
struct SetCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

class IniSetCases : public IniFileTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(IniSetCases, RewritesTheFile) {
    const SetCase& c = GetParam();
    WriteFile(Ini(), c.before);
    SetIniValue(c.key, c.value);
    EXPECT_EQ(ReadFile(Ini()), c.after);
    // The new content passes through a temporary file beside the INI file; none may be left behind
    // after a successful write.
    EXPECT_FALSE(fs::exists(C() / "KELVARA.INI.tmp"));
}

// The header a newly created file gets, 20 characters with the space before the line break and the
// break itself.
const std::string kHead = "//kelvara INIFILE \r\n";

// The value replaced is whatever stands between the next two quotes after the first match of the
// key. In KeyInsideAValue the match ends just before the closing quote of "STARTTIME", so the
// blank between that quote and the one opening "x" is replaced by 9. With no quote after the key,
// the quoted value is inserted directly behind the key; with a single quote, it takes that quote's
// place and the old text stays behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSetCases,
    ::testing::Values(
        SetCase{"Replace", kHead + "NETBASEIP = \"old\"\r\nSTARTTIME = \"5\"", "NETBASEIP", "new.host",
                kHead + "NETBASEIP = \"new.host\"\r\nSTARTTIME = \"5\""},
        SetCase{"ReplaceByEmpty", kHead + "WORLDFILE1 = \"worlds\\a.wld\"", "WORLDFILE1", "",
                kHead + "WORLDFILE1 = \"\""},
        SetCase{"KeyCaseIgnored", kHead + "netbaseip = \"old\"", "NETBASEIP", "x", kHead + "netbaseip = \"x\""},
        SetCase{"Append", kHead + "NETBASEIP = \"a\"", "STARTTIME", "77",
                kHead + "NETBASEIP = \"a\"\r\nSTARTTIME = \"77\""},
        // Plain text search: "IP" is found inside "NETBASEIP", and its value is the one replaced.
        SetCase{"KeyInsideAnotherKey", kHead + "NETBASEIP = \"a\"", "IP", "b", kHead + "NETBASEIP = \"b\""},
        SetCase{"KeyInsideAValue", kHead + "WORLDFILE1 = \"STARTTIME\" \"x\"", "STARTTIME", "9",
                kHead + "WORLDFILE1 = \"STARTTIME\"9\"x\""},
        SetCase{"NoQuotesAfterKey", kHead + "NETBASEIP = old", "NETBASEIP", "new",
                kHead + "NETBASEIP\"new\" = old"},
        SetCase{"NoClosingQuote", kHead + "NETBASEIP = \"old", "NETBASEIP", "new",
                kHead + "NETBASEIP = \"new\"old"},
        // The next quote may be on a later line.
        SetCase{"QuoteOnALaterLine", "STARTTIME =\r\nNETBASEIP = \"a\"", "STARTTIME", "3",
                "STARTTIME =\r\nNETBASEIP = \"3\""}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// The lookup of the file ignores case, so the lower-case file is rewritten under its own name and
// no second, upper-case file appears.
TEST_F(IniFileTest, AnExistingFileOfOtherCaseIsUpdatedInPlace) {
    WriteFile(C() / "kelvara.ini", "STARTTIME = \"1\"");
    SetIniValue("STARTTIME", "2");
    EXPECT_EQ(ReadFile(C() / "kelvara.ini"), "STARTTIME = \"2\"");
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(IniFileTest, NewSettingsAreCutToTheirBufferSizes) {
    const std::string longValue(300, 'v');
    SetIniValue("WORLDFILE1", longValue);
    std::string created = ReadFile(Ini());
    // Header 20 characters, then WORLDFILE1 = and the opening quote 14, which leaves room for 215
    // of the 300 v's. The cut also drops the closing quote.
    EXPECT_EQ(created.size(), 249u);
    EXPECT_EQ(created, (kHead + "WORLDFILE1 = \"" + longValue).substr(0, 249));

    // An appended setting has a smaller limit, 149 characters with its leading line break: 15 for
    // the break, key and opening quote, then 134 v's.
    SetIniValue("STARTTIME", longValue);
    EXPECT_EQ(ReadFile(Ini()), created + ("\r\nSTARTTIME = \"" + longValue).substr(0, 149));
}

// Both sides of the limit: 120 characters come back as 99, and a value of exactly 99 comes back
// whole.
TEST_F(IniFileTest, GetKeepsTheFirst99Characters) {
    const std::string value(120, 'a');
    WriteFile(Ini(), kHead + "NETSESSIONIP = \"" + value + "\"");
    EXPECT_EQ(GetIniValue("NETSESSIONIP"), value.substr(0, 99));
    WriteFile(Ini(), kHead + "NETSESSIONIP = \"" + value.substr(0, 99) + "\"");
    EXPECT_EQ(GetIniValue("NETSESSIONIP"), value.substr(0, 99));
}

struct GetCase {
    const char* name;
    std::string content;
    const char* key;
    std::string expected;
};

class IniGetCases : public IniFileTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(IniGetCases, ReadsTheQuotedValue) {
    const GetCase& c = GetParam();
    WriteFile(Ini(), c.content);
    EXPECT_EQ(GetIniValue(c.key), c.expected);
}

// Reading uses the same plain search as writing. In FirstOccurrenceWins the key is first met
// inside X's value, so the next quote is the one closing that value, and the result is the text
// from there to the quote before h. A missing key and a missing quote both give an empty string,
// the same as an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniGetCases,
    ::testing::Values(GetCase{"Found", kHead + "A = \"1\"\r\nNETBASEIP = \"h:1\"", "NETBASEIP", "h:1"},
                      GetCase{"CaseIgnored", "netBaseIp = \"h\"", "NETBASEIP", "h"},
                      GetCase{"MissingKey", kHead + "A = \"1\"", "NETBASEIP", ""},
                      GetCase{"NoQuote", "NETBASEIP = h", "NETBASEIP", ""},
                      GetCase{"NoClosingQuote", "NETBASEIP = \"h", "NETBASEIP", ""},
                      GetCase{"FirstOccurrenceWins", "X = \"NETBASEIP\" NETBASEIP = \"h\"", "NETBASEIP", " NETBASEIP = "},
                      GetCase{"EmptyFile", "", "NETBASEIP", ""}),
    [](const ::testing::TestParamInfo<GetCase>& info) { return info.param.name; });

// Reading must not create the file as a side effect.
TEST_F(IniFileTest, GetOnAMissingFileIsEmpty) {
    EXPECT_EQ(GetIniValue("NETBASEIP"), "");
    EXPECT_FALSE(fs::exists(Ini()));
}

// Only the installation folder's file counts, not one in a search folder.
TEST_F(IniFileTest, OnlyTheBaseFolderIsRead) {
    // A is one of the search folders; its copy must be neither read nor changed.
    WriteFile(A() / "KELVARA.INI", "NETBASEIP = \"search\"");
    EXPECT_EQ(GetIniValue("NETBASEIP"), "");
    SetIniValue("NETBASEIP", "base");
    EXPECT_EQ(ReadFile(A() / "KELVARA.INI"), "NETBASEIP = \"search\"");
    EXPECT_EQ(GetIniValue("NETBASEIP"), "base");
}

// Something in the way of the temporary file makes the write fail even for root.
TEST_F(IniFileTest, UnwritableFileAsksAndOkKeepsTheOldFile) {
    WriteFile(Ini(), "NETBASEIP = \"old\"");
    // A folder holding the temporary file's name keeps that file from being opened.
    fs::create_directory(C() / "KELVARA.INI.tmp");
    AnswerBoxesWith(IDOK);
    SetIniValue("NETBASEIP", "new");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Unable to modify KELVARA.INI.\nPlease make sure it is writeable.");
    EXPECT_EQ(boxes_[0].caption, "File access error");
    // The low four bits of a message box type select its buttons; masking leaves icon and other
    // flags out of the comparison.
    EXPECT_EQ(boxes_[0].type & 0xFu, MB_OKCANCEL);
    EXPECT_EQ(ReadFile(Ini()), "NETBASEIP = \"old\"");
    EXPECT_NE(ErrorLog().find("KELVARA.INI"), std::string::npos);
}

TEST_F(IniFileTest, UnwritableFileCancelEndsTheProcessWithMinusOne) {
    fs::create_directory(C() / "KELVARA.INI.tmp");
    AnswerBoxesWith(IDCANCEL);
    // Throwing carries control out of SetIniValue, which would otherwise run on after an exit that
    // did not happen.
    platform::testing::SetExitHandler([](unsigned int code) { throw ExitCalled{code}; });
    try {
        SetIniValue("NETBASEIP", "new");
        FAIL() << "Cancel did not end the process";
    } catch (const ExitCalled& exit) {
        // The exit code is unsigned, so -1 arrives as 0xFFFFFFFF.
        EXPECT_EQ(exit.code, static_cast<unsigned int>(-1));
    }
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(fs::exists(Ini()));
}

// A row for FindIniKey: the stream is placed at from, and expected is the offset just behind the
// match counted from the start of the stream, or -1 when there is none.
struct FindCase {
    const char* name;
    std::string content;
    std::streamoff from;
    const char* key;
    std::int64_t expected;
};

class FindIniKeyCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindIniKeyCases, GivesTheOffsetAfterTheMatch) {
    const FindCase& c = GetParam();
    std::istringstream file(c.content);
    file.seekg(c.from);
    EXPECT_EQ(FindIniKey(file, c.key), c.expected);
}

// FromCurrentPosition starts at offset 1, inside the first KEY, so the second one at 4 to 6
// matches and gives 7. NonLettersExact shows that just letters are folded: a_b is passed over for
// A-B, and a-b at 4 to 6 gives 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindIniKeyCases,
    ::testing::Values(FindCase{"AtStart", "KEY = 1", 0, "KEY", 3},
                      FindCase{"OtherCase", "xx key", 0, "KEY", 6},
                      // After the partial "aab" fails, the search resumes at the second 'a'.
                      FindCase{"OverlappingRestart", "aaab", 0, "aab", 4},
                      FindCase{"FromCurrentPosition", "KEY KEY", 1, "KEY", 7},
                      FindCase{"Missing", "KEY", 0, "KEYS", -1},
                      FindCase{"PartialAtEnd", "abc KE", 0, "KEY", -1},
                      FindCase{"NonLettersExact", "a_b a-b", 0, "A-B", 7}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// The size is found without disturbing the caller: the read position is 4 before and after, and
// the next byte read is still '4'.
TEST(GetFileSize, GivesTheSizeAndRestoresThePosition) {
    std::istringstream file("0123456789");
    file.seekg(4);
    EXPECT_EQ(GetFileSize(file), 10);
    EXPECT_EQ(file.tellg(), 4);
    EXPECT_EQ(file.get(), '4');
}

}  // namespace
