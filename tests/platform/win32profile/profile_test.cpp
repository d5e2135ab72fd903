#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/profile.h"
#include "tests/support/tempfolder.h"

namespace {

using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WorkingFolder;
using testfiles::WriteFile;

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() : cwd(temp.path()) {}

    // The text read and the call's result; the buffer starts filled with '#'.
    struct Read {
        DWORD result;
        std::string text;
    };
    static Read Get(LPCSTR section, LPCSTR key, LPCSTR fallback, DWORD size = 128,
                    LPCSTR file = ".\\ini\\detail.ini") {
        std::vector<char> buffer(size + 1, '#');
        const DWORD result = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, file);
        return {result, size == 0 ? std::string(buffer.data(), 1) : std::string(buffer.data())};
    }

    // Names of everything in a folder, so stray temporary files show up.
    static std::set<std::string> Listing(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder temp;
    WorkingFolder cwd;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    struct Case {
        const char* content;  // null: no file
        const char* section;
        const char* key;
        const char* fallback;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "STATIC", "SkyDetail", "1.00", "1.00"},
        {"[MISC]\nBrightness=0.50\n", "STATIC", "Brightness", "1.00", "1.00"},
        {"[STATIC]\nSkyDetail=0.25\n", "STATIC", "FogDetail", "0.75", "0.75"},
        {"[STATIC]\nSkyDetail=0.25\n", "STATIC", "FogDetail", nullptr, ""},
        {"[STATIC]\nSkyDetail=0.25\n", "STATIC", "FogDetail", "0.75  \t", "0.75"},
        {"SkyDetail=0.25\n[STATIC]\n", "STATIC", "SkyDetail", "x", "x"},  // keys before any section belong to none
        {"[STATIC]\n;SkyDetail=0.25\n", "STATIC", "SkyDetail", "x", "x"},
        {"[STATIC]\nSkyDetail\n", "STATIC", "SkyDetail", "x", "x"},  // no '=' is no entry
        {"", "STATIC", "SkyDetail", "dflt", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "<no file>");
        std::filesystem::remove_all("ini");
        if (c.content != nullptr) WriteFile("ini/detail.ini", c.content);
        const Read read = Get(c.section, c.key, c.fallback);
        EXPECT_EQ(read.text, c.expected);
        EXPECT_EQ(read.result, c.expected.size());
    }
}

TEST_F(ProfileTest, NamesAndPathsIgnoreCase) {
    WriteFile("Ini/Detail.INI", "[Static]\nSkyDetail=0.25\n[misc]\nBRIGHTNESS=0.5\n");
    EXPECT_EQ(Get("STATIC", "skydetail", "x").text, "0.25");
    EXPECT_EQ(Get("MISC", "Brightness", "x").text, "0.5");
    EXPECT_EQ(Get(" misc ", " brightness ", "x").text, "0.5");
    EXPECT_EQ(Get("MISC", "Brightness", "x", 128, "ini\\detail.ini").text, "0.5");
    EXPECT_EQ(Get("MISC", "Brightness", "x", 128, ".\\INI\\.\\detail.ini").text, "0.5");
    EXPECT_EQ(Get("MISC", "Brightness", "x", 128, "ini/../ini/detail.ini").text, "0.5");

    // A write through another spelling updates the file that exists.
    ASSERT_TRUE(WritePrivateProfileStringA("misc", "brightness", "0.75", ".\\INI\\DETAIL.ini"));
    EXPECT_EQ(Listing("Ini"), (std::set<std::string>{"Detail.INI"}));
    EXPECT_EQ(ReadFile("Ini/Detail.INI"), "[Static]\nSkyDetail=0.25\n[misc]\nBRIGHTNESS=0.75\n");
}

TEST_F(ProfileTest, FirstOfRepeatedSectionsAndKeysWins) {
    WriteFile("ini/detail.ini", "[A]\nk=1\nk=2\n[B]\nk=3\n[a]\nk=4\nonly=5\n");
    EXPECT_EQ(Get("A", "k", "x").text, "1");
    EXPECT_EQ(Get("a", "only", "x").text, "x");
}

TEST_F(ProfileTest, TruncationAndReturnValues) {
    WriteFile("ini/detail.ini", "[MENU]\nTrack=.\\sound\\menu.mp3\n");
    const std::string full = ".\\sound\\menu.mp3";  // 16 characters
    struct Case {
        DWORD size;
        std::string text;
        DWORD result;
    };
    const Case cases[] = {
        {0, "#", 0},  // nothing is written at all
        {1, "", 0},
        {5, full.substr(0, 4), 4},
        {16, full.substr(0, 15), 15},
        {17, full, 16},
        {256, full, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Read read = Get("MENU", "Track", "", c.size);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.result, c.result);
    }
    // The default is cut the same way.
    const Read fallback = Get("MENU", "Credits", "abcdef", 4);
    EXPECT_EQ(fallback.text, "abc");
    EXPECT_EQ(fallback.result, 3u);
}

TEST_F(ProfileTest, BlanksQuotesAndLineEnds) {
    struct Case {
        const char* line;
        std::string expected;
    };
    const Case cases[] = {
        {"Key=value", "value"},
        {"  Key  =   value with  inner blanks \t ", "value with  inner blanks"},
        {"Key=\"quoted\"", "quoted"},
        {"Key='single'", "single"},
        {"Key=  \" kept inside \"  ", " kept inside "},
        {"Key=\"mismatched'", "\"mismatched'"},
        {"Key=\"", "\""},
        {"Key=\"\"", ""},
        {"Key=a=b", "a=b"},
        {"Key=", ""},
        {"Key=x\r", "x"},
        {"\tKey=tabbed", "tabbed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile("ini/detail.ini", std::string("; comment\r\n[S]\r\n") + c.line + "\r\nOther=1\r\n");
        const Read read = Get("S", "Key", "default");
        EXPECT_EQ(read.text, c.expected);
        EXPECT_EQ(read.result, c.expected.size());
        EXPECT_EQ(Get("S", "Other", "").text, "1");
    }
}

TEST_F(ProfileTest, IntParsesTheLeadingNumber) {
    struct Case {
        const char* value;  // null: key missing
        INT fallback;
        UINT expected;
    };
    const Case cases[] = {
        {"42", 50, 42u},
        {"-7", 50, static_cast<UINT>(-7)},
        {"+5", 50, 5u},
        {"  12 ", 50, 12u},
        {"12abc", 50, 12u},
        {"3.9", 50, 3u},
        {"0x10", 50, 0u},
        {"\"77\"", 50, 77u},
        {"abc", 50, 50u},
        {"", 50, 50u},
        {"-", 50, 50u},
        {"- 4", 50, 50u},
        {nullptr, 50, 50u},
        {nullptr, -1, static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "<missing>");
        WriteFile("ini/bgmusic.ini",
                  std::string("[SET 3]\n") + (c.value ? std::string("ContinueOnEqualSet=") + c.value + "\n" : ""));
        EXPECT_EQ(GetPrivateProfileIntA("SET 3", "ContinueOnEqualSet", c.fallback, ".\\ini\\bgmusic.ini"),
                  c.expected);
    }
    EXPECT_EQ(GetPrivateProfileIntA("SET 3", "ContinueOnEqualSet", 9, ".\\ini\\missing.ini"), 9u);
}

TEST_F(ProfileTest, WriteCreatesTheFileAndSection) {
    std::filesystem::create_directory("ini");
    ASSERT_TRUE(WritePrivateProfileStringA("STATIC", "SkyDetail", "1.00", ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"), "[STATIC]\r\nSkyDetail=1.00\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("MISC", "Contrast", "1.00", ".\\ini\\detail.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("STATIC", "FogDetail", "0.50", ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"),
              "[STATIC]\r\nSkyDetail=1.00\r\nFogDetail=0.50\r\n[MISC]\r\nContrast=1.00\r\n");
    EXPECT_EQ(Get("MISC", "contrast", "x").text, "1.00");

    struct stat info {};
    ASSERT_EQ(stat("ini/detail.ini", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFails) {
    EXPECT_FALSE(WritePrivateProfileStringA("STATIC", "SkyDetail", "1.00", ".\\ini\\detail.ini"));
    EXPECT_TRUE(Listing(".").empty());
}

TEST_F(ProfileTest, UpdateKeepsEveryOtherLineInPlace) {
    const std::string original =
        "; detail settings\n"
        "[STATIC]\n"
        "SkyDetail = 0.25   ; old\n"
        "; textures below\n"
        "TexDetail=0.00\n"
        "\n"
        "[MISC]\n"
        "Contrast=1.20\n";
    WriteFile("ini/detail.ini", original);
    ASSERT_TRUE(WritePrivateProfileStringA("static", "skydetail", "1.00", ".\\ini\\detail.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("MISC", "Contrast", "1.00", ".\\ini\\detail.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("STATIC", "NewKey", "7", ".\\ini\\detail.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("DYNAMIC", "Lights", "2", ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"),
              "; detail settings\n"
              "[STATIC]\n"
              "SkyDetail=1.00\n"
              "; textures below\n"
              "TexDetail=0.00\n"
              "NewKey=7\n"
              "\n"
              "[MISC]\n"
              "Contrast=1.00\n"
              "[DYNAMIC]\n"
              "Lights=2\n");
}

TEST_F(ProfileTest, UpdateKeepsWindowsLineEndsAndAMissingLastLineEnd) {
    WriteFile("ini/detail.ini", "[A]\r\nx=1\r\n[B]\r\ny=2");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "x", "3", ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"), "[A]\r\nx=3\r\n[B]\r\ny=2");
    ASSERT_TRUE(WritePrivateProfileStringA("B", "z", "4", ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"), "[A]\r\nx=3\r\n[B]\r\ny=2\r\nz=4\r\n");
}

TEST_F(ProfileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    WriteFile("ini/detail.ini", "[A]\nx=1\ny=2\n\n[B]\nz=3\n; about B\n[C]\nw=4\n[b]\nv=5\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "X", nullptr, ".\\ini\\detail.ini"));
    EXPECT_EQ(Get("A", "x", "gone").text, "gone");
    ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"), "[A]\ny=2\n\n[C]\nw=4\n");

    // Deleting what is not there changes nothing and creates nothing.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "none", nullptr, ".\\ini\\detail.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("NONE", nullptr, nullptr, ".\\ini\\detail.ini"));
    EXPECT_EQ(ReadFile("ini/detail.ini"), "[A]\ny=2\n\n[C]\nw=4\n");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, ".\\ini\\other.ini"));
    EXPECT_FALSE(std::filesystem::exists("ini/other.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "x", "1", ".\\ini\\detail.ini"));
}

TEST_F(ProfileTest, EnumeratesSectionsAndKeys) {
    WriteFile("ini/detail.ini", "[STATIC]\nSky=1\nFog=2\n[MISC]\nContrast=1\n");
    const auto list = [](LPCSTR section, DWORD size, DWORD expectedResult) {
        std::vector<char> buffer(size, '#');
        EXPECT_EQ(GetPrivateProfileStringA(section, nullptr, "dflt", buffer.data(), size, ".\\ini\\detail.ini"),
                  expectedResult);
        return std::string(buffer.data(), size);
    };
    EXPECT_EQ(list(nullptr, 16, 12), std::string("STATIC\0MISC\0\0###", 16));
    EXPECT_EQ(list("static", 10, 8), std::string("Sky\0Fog\0\0#", 10));
    EXPECT_EQ(list("static", 6, 4), std::string("Sky\0\0\0", 6));  // cut: two zeros end it
    EXPECT_EQ(list("none", 4, 0), std::string("\0\0##", 4));
}

TEST_F(ProfileTest, PathsOutsideTheWorkingFolderAreRefused) {
    std::filesystem::create_directory("game");
    WriteFile("outside.ini", "[A]\nx=1\n");
    WorkingFolder inGame(temp / "game");
    for (const char* path : {"..\\outside.ini", ".\\ini\\..\\..\\outside.ini", "C:\\outside.ini", "\\outside.ini",
                             "/outside.ini", "", "."}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get("A", "x", "refused", 128, path).text, "refused");
        EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "2", path));
    }
    EXPECT_EQ(ReadFile(temp / "outside.ini"), "[A]\nx=1\n");
    EXPECT_TRUE(Listing(".").empty());
}

TEST_F(ProfileTest, WritesLeaveNoTemporaryFileAndKeepTheMode) {
    WriteFile("ini/detail.ini", "[A]\nx=1\n");
    ASSERT_EQ(chmod("ini/detail.ini", 0640), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringA("A", "x", std::to_string(i).c_str(), ".\\ini\\detail.ini"));
    }
    EXPECT_EQ(Listing("ini"), (std::set<std::string>{"detail.ini"}));
    struct stat info {};
    ASSERT_EQ(stat("ini/detail.ini", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, AFailedReplaceRemovesItsTemporaryFile) {
    // The rename over a folder that holds something fails after the data was written.
    WriteFile("ini/detail.ini/inner", "keep");
    EXPECT_FALSE(platform::ReplaceFileAtomically("ini/detail.ini", "[A]\nx=1\n", 0644));
    EXPECT_EQ(Listing("ini"), (std::set<std::string>{"detail.ini"}));
    EXPECT_EQ(ReadFile("ini/detail.ini/inner"), "keep");
    EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "1", ".\\ini\\detail.ini"));
    EXPECT_EQ(Listing("ini"), (std::set<std::string>{"detail.ini"}));
}

TEST_F(ProfileTest, ResolverMatchesCaseAndKeepsTheGivenCaseForNewNames) {
    std::filesystem::create_directories("GFX/MainMenu");
    struct Case {
        const char* client;
        const char* expected;
    };
    const Case cases[] = {
        {".\\gfx\\mainmenu\\new.ini", "GFX/MainMenu/new.ini"},
        {"gfx\\MISSING\\Sub.ini", "GFX/MISSING/Sub.ini"},
        {"GFX\\.\\MainMenu\\..\\x.ini", "GFX/x.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const auto resolved = platform::ResolveClientPath(c.client);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->string(), c.expected);
    }
}

}  // namespace
