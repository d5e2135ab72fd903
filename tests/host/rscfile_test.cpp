/*
 * These tests feed small index files to ReadResourceIndex and ReadTextIndex and check what reaches
 * the resource manager. A test writes its input into a temporary folder, passes a RecordingManager
 * that turns every hand-over into one line of text, and compares the joined lines with the
 * expected ones. Failures are checked through Thrown, which turns an EXCEPTION into its message,
 * so the exact wording of syntax errors is part of what is tested. The last test reads the sample
 * installation's files and compares the number of hand-overs with the number of entry lines.
 */
#include "host/rscfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/textrscmgr.h"
#include "host/exception.h"
#include "tests/support/buildpaths.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::LogFolder;
using testfiles::WriteFile;

namespace {

// Gives " index/bank" with a leading blank, so index 5 in bank 2 ends a line with " 5/2".
std::string Where(WORD index, WORD bank) { return " " + std::to_string(index) + "/" + std::to_string(bank); }

// The block as "count[p1 p2 ...]" with "-" for a value not given.
std::string Block(int count, const float* params) {
    // Runs over all ParamCount slots and not just the first count, so that values left behind past
    // the count become visible. The parameters 1 and 2.5 give "2[1 2.5 - - - - - - - -]".
    std::string out = std::to_string(count) + "[";
    for (int i = 0; i < BASERESOURCEMGR::ParamCount; ++i) {
        if (i) out += " ";
        if (params[i] == BASERESOURCEMGR::ParamNotGiven) {
            out += "-";
        } else {
            char text[32];
            // %g keeps six significant digits: 100030 is written out in full, while 1000300 would
            // turn into 1.0003e+06. Expected values in the tables have to stay within that.
            std::snprintf(text, sizeof text, "%g", params[i]);
            out += text;
        }
    }
    return out + "]";
}

// Writes down every hand-over as one line, copying the names as a manager must.
class RecordingManager : public TEXTRSCMGR {
public:
    RecordingManager() : TEXTRSCMGR(nullptr) {}
    std::vector<std::string> calls;

    // Every overload writes a prefix of its own, so an expected line also proves which overload
    // the reader chose for an entry, not just the values it passed.
    WORD AddFile(const char* name1, const char* name2, int count, const float* params, WORD index,
                 WORD bank) override {
        calls.push_back("AddTwoNamesParams " + std::string(name1) + "|" + name2 + " " + Block(count, params) +
                        Where(index, bank));
        return 0;
    }
    WORD AddFile(const char* name1, int count, const float* params, WORD index, WORD bank) override {
        calls.push_back("AddNameParams " + std::string(name1) + " " + Block(count, params) + Where(index, bank));
        return 0;
    }
    WORD AddFile(const char* name1, const char* name2, WORD index, WORD bank) override {
        calls.push_back("AddTwoNames " + std::string(name1) + "|" + name2 + Where(index, bank));
        return 0;
    }
    WORD AddFile(const char* name1, WORD index, WORD bank) override {
        calls.push_back("AddName " + std::string(name1) + Where(index, bank));
        return 0;
    }
    WORD AddText(int count, const char* const* texts, WORD index, WORD bank) override {
        std::string line = "AddTexts " + std::to_string(count) + "[";
        // The texts are joined with "|" and the count is written in front, so two texts give
        // "2[a|b]". With a count of 0 the array is not touched, which the Counting manager further
        // down relies on.
        for (int i = 0; i < count; ++i) line += (i ? "|" : "") + std::string(texts[i]);
        calls.push_back(line + "]" + Where(index, bank));
        return 0;
    }
};

// The text of the EXCEPTION the call throws, or "<no exception>".
std::string Thrown(const std::function<void()>& call) {
    // Only EXCEPTION is caught. Any other exception type passes through and fails the test by
    // itself.
    try {
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "<no exception>";
}

// One string for the whole list lets a failed comparison print every hand-over at once. Each line
// ends with a newline, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const auto& call : calls) out += call + "\n";
    return out;
}

// Each test reads from a folder of its own: it is the working folder (the error
// log lands in its "logs") and the base folder, with no search folders in front.
class IndexFileTest : public ::testing::Test {
protected:
    // Done in SetUp and not in a constructor because the fatal ASSERT macros need a function
    // returning void. If one fails here, the test body is skipped.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder_.path().string()));
    }

    LogFolder folder_;

private:
    // Being a member, it exists before SetUp changes the folders. Being declared after folder_, it
    // is destroyed first, so the settings are back before the temporary folder object goes.
    testfiles::SavedFolders saved_;  // puts the folders back
};
// The two empty fixtures just give the tests for the two readers separate suite names, which lets
// both have a test called Grammar.
class ResourceIndex : public IndexFileTest {};
class TextIndex : public IndexFileTest {};

// One input file with the hand-overs it must cause, in order. The field what is the label printed
// on failure, and kind selects the row of bank words the reader uses.
struct GrammarCase {
    const char* what;
    int kind;
    const char* input;
    std::vector<std::string> expected;
};

// The same word can mean different banks in different kinds: STATIC is bank 1 for models and 3 for
// sounds. A word missing from the kind's row is skipped like any other stray token, so DECALS in a
// models file leaves the bank at 0.
TEST_F(ResourceIndex, Grammar) {
    // The leftover case traced: entry 1 fills slots 0 to 5 with 1 to 6, then slots 0 to 3 are
    // cleared. Entry 2 writes 7 into slot 0, so 5 and 6 still stand in slots 4 and 5 although the
    // count is 1. Entry 4 overwrites slot 4 with 12 and the 6 remains. A manager must therefore go
    // by the count. In the 16-bit case 65537 becomes 65537 - 65536 = 1, and -1 becomes 65535.
    const std::vector<GrammarCase> cases = {
        {"one quoted name after DECALS goes to bank 2", RscKind::Textures,
         "DECALS\nset 5 \"gfx\\decals\\hole.bmp\" ;\n",
         {"AddName gfx\\decals\\hole.bmp 5/2"}},
        {"the bank starts at 0 and holds until the next bank word", RscKind::Textures,
         "set 1 \"a\" ;\nPARTICLES\nset 2 \"b\" ;\nset 3 \"c\" ;\nITEM set 4 \"d\" ;\nFREE set 5 \"e\" ;\n",
         {"AddName a 1/0", "AddName b 2/1", "AddName c 3/1", "AddName d 4/5", "AddName e 5/0"}},
        {"a bank word inside a comment has no effect", RscKind::Textures,
         "/* DECALS set 9 \"hidden\" ; */\nset 1 \"a\" ;\n",
         {"AddName a 1/0"}},
        {"a comment may span lines and hold any token", RscKind::Textures,
         "MISC /* first\nset 2 \"x\" , 1 ;\nWEAPONS\n*/ set 3 \"b\" ;\n",
         {"AddName b 3/3"}},
        {"bank words compare with exact case", RscKind::Textures,
         "decals set 1 \"a\" ; Decals set 2 \"b\" ;\n",
         {"AddName a 1/0", "AddName b 2/0"}},
        {"each kind has its own row of bank words", RscKind::Models,
         "DECALS set 1 \"a\" ; STATIC set 2 \"b\" ; ITEM set 3 \"c\" ;\n",
         {"AddName a 1/0", "AddName b 2/1", "AddName c 3/5"}},
        {"sound banks", RscKind::Sounds,
         "HIT set 1 \"h.wav\" ; VOX set 2 \"v.wav\" ; STATIC set 3 \"s.wav\" ;\n",
         {"AddName h.wav 1/6", "AddName v.wav 2/3", "AddName s.wav 3/3"}},
        {"text banks through the resource grammar", RscKind::Texts,
         "LUA set 1 \"a\" ; HINTOFTHEDAY set 2 \"b\" ;\n",
         {"AddName a 1/10", "AddName b 2/9"}},
        {"other tokens between entries are ignored", RscKind::Textures,
         "hello 42 3.5 \"quoted words\" ; , */ [x] set 1 \"a\" ;\n",
         {"AddName a 1/0"}},
        {"an unquoted word is a name; a quoted name keeps its blanks", RscKind::Textures,
         "set 1 plain.bmp ; set 2 \"two words.bmp\" ;\n",
         {"AddName plain.bmp 1/0", "AddName two words.bmp 2/0"}},
        {"two names", RscKind::Textures,
         "set 1 \"a.bmp\" , \"a_alpha.bmp\" ;\n",
         {"AddTwoNames a.bmp|a_alpha.bmp 1/0"}},
        {"a further name replaces the second", RscKind::Textures,
         "set 1 \"a\" , \"b\" , \"c\" ;\n",
         {"AddTwoNames a|c 1/0"}},
        {"name and the parameters 1 and 2.5", RscKind::Textures,
         "set 1 \"a\" , 1 , 2.5 ;\n",
         {"AddNameParams a 2[1 2.5 - - - - - - - -] 1/0"}},
        {"two names and parameters", RscKind::Models,
         "PLAYER set 4 \"m.act\" , \"skin\" , 100030 , -1 , 0.25 ;\n",
         {"AddTwoNamesParams m.act|skin 3[100030 -1 0.25 - - - - - - -] 4/3"}},
        {"ten parameters are accepted", RscKind::Textures,
         "set 1 \"a\" , 1,2,3,4,5,6,7,8,9,10 ;\n",
         {"AddNameParams a 10[1 2 3 4 5 6 7 8 9 10] 1/0"}},
        {"after parameters only the first four go back to not given", RscKind::Textures,
         "set 1 \"a\" , 1,2,3,4,5,6 ;\nset 2 \"b\" , 7 ;\nset 3 \"c\" ;\nset 4 \"d\" , 8,9,10,11,12 ;\n",
         {"AddNameParams a 6[1 2 3 4 5 6 - - - -] 1/0", "AddNameParams b 1[7 - - - 5 6 - - - -] 2/0",
          "AddName c 3/0", "AddNameParams d 5[8 9 10 11 12 6 - - - -] 4/0"}},
        {"index and bank are passed as 16-bit values", RscKind::Textures,
         "set 65537 \"a\" ; set -1 \"b\" ;\n",
         {"AddName a 1/0", "AddName b 65535/0"}},
        {"an entry still open at the end of the file is dropped", RscKind::Textures,
         "set 1 \"a\" ;\nset 2 \"b\" , 3\n",
         {"AddName a 1/0"}},
        {"a line comment hides an entry", RscKind::Textures,
         "set 1 \"a\" ; // set 2 \"b\" ;\n",
         {"AddName a 1/0"}},
        {"an empty file hands over nothing", RscKind::Textures, "", {}},
    };
    // All cases reuse one file name but get a fresh manager, so no line spills over. Bank and
    // parameter block must start afresh with every read too: the case with ten parameters is
    // followed by one that expects its last four slots not given.
    for (const auto& c : cases) {
        WriteFile(folder_ / "index.ini", c.input);
        RecordingManager manager;
        // Starts as false, so a read that throws cannot pass for a successful one.
        bool result = false;
        EXPECT_EQ(Thrown([&] { result = ReadResourceIndex(nullptr, "index.ini", c.kind, &manager); }),
                  "<no exception>")
            << c.what;
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(Joined(manager.calls), Joined(c.expected)) << c.what;
    }
}

// One faulty input and the complete message it must raise.
struct ErrorCase {
    const char* input;
    const char* message;
};

// The Name1 message also carries index and bank: "7 2" is index 7 after DECALS, "7 0" is index 7
// in the starting bank. The messages show the grammar's states as well. After the first name a
// further name or a number may follow a comma, but once a number has been read only numbers may,
// so a name there is an error.
TEST_F(ResourceIndex, SyntaxErrorsNameTheFile) {
    const std::vector<ErrorCase> cases = {
        {"set \"a\" ;", "RSCFILE : Bad token, Index expected. File:index.ini"},
        {"set 1.5 \"a\" ;", "RSCFILE : Bad token, Index expected. File:index.ini"},
        {"set set 1 \"a\" ;", "RSCFILE : Bad token, Index expected. File:index.ini"},
        {"DECALS set 7 , \"a\" ;", "RSCFILE : Bad token, Name1 expected, 7 2. File:index.ini"},
        {"set 7 12 ;", "RSCFILE : Bad token, Name1 expected, 7 0. File:index.ini"},
        {"set 7 /* \"a\" ; */", "RSCFILE : Bad token, Name1 expected, 7 0. File:index.ini"},
        {"set 1 \"a\" \"b\" ;", "RSCFILE : Bad token, ; or , expected. File:index.ini"},
        {"set 1 \"a\" , \"b\" 3 ;", "RSCFILE : Bad token, ; or , expected. File:index.ini"},
        {"set 1 \"a\" , ;", "RSCFILE : Bad token, Name2 or float expected. File:index.ini"},
        {"set 1 \"a\" , set ;", "RSCFILE : Bad token, Name2 or float expected. File:index.ini"},
        {"set 1 \"a\" , 1 \"b\" ;", "RSCFILE : Bad token, ; or , expected. File:index.ini"},
        {"set 1 \"a\" , 1 , ;", "RSCFILE : Bad token, int or float expected. File:index.ini"},
        {"set 1 \"a\" , 1 , \"b\" ;", "RSCFILE : Bad token, int or float expected. File:index.ini"},
        {"set 1 \"a\" , 1,2,3,4,5,6,7,8,9,10,11 ;",
         "RSCFILE : Bad token, ; expected (too many parameters?). File:index.ini"},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "index.ini", c.input);
        RecordingManager manager;
        EXPECT_EQ(Thrown([&] { ReadResourceIndex(nullptr, "index.ini", RscKind::Textures, &manager); }), c.message)
            << c.input;
        // The fault comes before the first entry's closing semicolon in every case, so nothing may
        // have been handed over.
        EXPECT_TRUE(manager.calls.empty()) << c.input;
    }
}

// An entry is handed over as soon as its semicolon is read, so entry 1 has already arrived when
// the eleventh parameter of entry 2 raises the error. Nothing is taken back, and entry 3 is not
// reached. A caller that catches the exception is left with a partly filled manager.
TEST_F(ResourceIndex, ErrorStopsTheReadAfterEarlierEntries) {
    WriteFile(folder_ / "index.ini", "set 1 \"a\" ;\nset 2 \"b\" , 1,2,3,4,5,6,7,8,9,10,11 ;\nset 3 \"c\" ;\n");
    RecordingManager manager;
    EXPECT_EQ(Thrown([&] { ReadResourceIndex(nullptr, "index.ini", RscKind::Textures, &manager); }),
              "RSCFILE : Bad token, ; expected (too many parameters?). File:index.ini");
    EXPECT_EQ(Joined(manager.calls), "AddName a 1/0\n");
}

TEST_F(ResourceIndex, MissingFileThrowsTheTokenizerFailure) {
    RecordingManager manager;
    const std::string text =
        Thrown([&] { ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &manager); });
    // rfind with position 0 is a prefix test. The rest of the message is left open apart from the
    // file name, which the next check looks for.
    EXPECT_EQ(text.rfind("PARSER : File not found", 0), 0u) << text;
    EXPECT_NE(text.find("gfx.ini"), std::string::npos) << text;
}

TEST_F(ResourceIndex, UnknownKindOrNoManagerReadsNothing) {
    WriteFile(folder_ / "index.ini", "set 1 \"a\" ;\n");
    RecordingManager manager;
    // Values on both sides of the valid kinds: 4 is also used as an unknown kind in the text index
    // tests, and -1 covers a negative number.
    for (int kind : {4, 100, -1}) {
        // Starts as true, so the false checked below must come from the call.
        bool result = true;
        EXPECT_EQ(Thrown([&] { result = ReadResourceIndex(nullptr, "index.ini", kind, &manager); }),
                  "<no exception>");
        EXPECT_FALSE(result) << kind;
        // Not even an unreadable file is looked at.
        EXPECT_EQ(Thrown([&] { result = ReadResourceIndex(nullptr, "missing.ini", kind, &manager); }),
                  "<no exception>");
        EXPECT_FALSE(result) << kind;
    }
    // Without a manager the answer is false as well, even though the kind is valid and the file
    // exists.
    EXPECT_FALSE(ReadResourceIndex(nullptr, "index.ini", RscKind::Textures, nullptr));
    EXPECT_TRUE(manager.calls.empty());
}

// In this grammar an entry is an index followed by one or more texts, which arrive together in a
// single AddText call. Quoting decides the meaning: "set" and "LUA" in quotes are texts and
// neither open an entry nor change the bank, and "42" in quotes is not a number. An unquoted word
// is accepted as a text too.
TEST_F(TextIndex, Grammar) {
    const std::vector<GrammarCase> cases = {
        {"two quoted texts are two variants in the current bank", RscKind::Texts,
         "DIALOG\nset 7 \"Hello there.\" , \"Good day, stranger.\" ;\n",
         {"AddTexts 2[Hello there.|Good day, stranger.] 7/1"}},
        {"several entries and banks; quoted numbers and keywords stay text", RscKind::Texts,
         "set 1 \"no text\" ;\nMENU set 3001 \"Forward\" ;\nset 3002 \"42\" , \"set\" , \"LUA\" ;\n"
         "LUA set 5 word ;\n",
         {"AddTexts 1[no text] 1/0", "AddTexts 1[Forward] 3001/5", "AddTexts 3[42|set|LUA] 3002/5",
          "AddTexts 1[word] 5/10"}},
        {"a bank word inside a comment has no effect", RscKind::Texts,
         "/* GUI\nset 1 \"hidden\" ;\n*/ set 2 \"shown\" ;\n",
         {"AddTexts 1[shown] 2/0"}},
        {"an entry still open at the end of the file is dropped", RscKind::Texts,
         "set 1 \"a\" ;\nset 2 \"b\" , \"c\"\n",
         {"AddTexts 1[a] 1/0"}},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "Text.ini", c.input);
        RecordingManager manager;
        bool result = false;
        // The fallback path names a file that does not exist, so a reader that opened it although
        // the first file was readable would raise an exception here.
        EXPECT_EQ(Thrown([&] { result = ReadTextIndex(nullptr, "Text.ini", "missing.ini", c.kind, &manager); }),
                  "<no exception>")
            << c.what;
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(Joined(manager.calls), Joined(c.expected)) << c.what;
    }
}

// Unlike the resource messages, these end with the index of the entry being read. It is 0 when the
// fault comes before any index, as in "set ;". A bare number is refused where a text is due, both
// as the first text and after a comma.
TEST_F(TextIndex, SyntaxErrorsNameTheFileAndIndex) {
    const std::vector<ErrorCase> cases = {
        {"set ;", "RSCFILE : Bad token, Index expected Text.ini Index 0"},
        {"set 5 ;", "RSCFILE : Bad token, Name1 expected Text.ini Index 5"},
        {"set 5 3 ;", "RSCFILE : Bad token, Name1 expected Text.ini Index 5"},
        {"set 5 \"a\" , 3 ;", "RSCFILE : Bad token, String expected Text.ini Index 5"},
        {"set 5 \"a\" , , \"b\" ;", "RSCFILE : Bad token, String expected Text.ini Index 5"},
        {"set 5 \"a\" \"b\" ;", "RSCFILE : Bad token, ; or , expected Text.ini Index 5"},
        {"set 5 \"a\" 2.5 ;", "RSCFILE : Bad token, ; or , expected Text.ini Index 5"},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "Text.ini", c.input);
        RecordingManager manager;
        EXPECT_EQ(Thrown([&] { ReadTextIndex(nullptr, "Text.ini", nullptr, RscKind::Texts, &manager); }), c.message)
            << c.input;
        EXPECT_TRUE(manager.calls.empty()) << c.input;
    }
}

// The first path does not exist, and its failure must stay inside the reader: the call is not
// wrapped in Thrown, so an exception getting out would fail the test. GUI is bank 3 for texts,
// hence 1/3 in the expected line.
TEST_F(TextIndex, FallsBackWhenTheFirstFileCannotBeRead) {
    WriteFile(folder_ / "Language" / "en" / "Text.ini", "GUI set 1 \"Inventory\" ;\n");
    RecordingManager manager;
    EXPECT_TRUE(ReadTextIndex(nullptr, ".\\Language\\ENG\\Text.ini", ".\\Language\\en\\Text.ini", RscKind::Texts,
                              &manager));
    EXPECT_EQ(Joined(manager.calls), "AddTexts 1[Inventory] 1/3\n");
}

// Both files define index 1 with different texts, so the recorded line tells which was read, and a
// second line would show that both were.
TEST_F(TextIndex, FallbackIsNotReadWhenTheFirstFileIsThere) {
    WriteFile(folder_ / "first.ini", "set 1 \"first\" ;\n");
    WriteFile(folder_ / "fallback.ini", "set 1 \"fallback\" ;\n");
    RecordingManager manager;
    EXPECT_TRUE(ReadTextIndex(nullptr, "first.ini", "fallback.ini", RscKind::Texts, &manager));
    EXPECT_EQ(Joined(manager.calls), "AddTexts 1[first] 1/0\n");
}

// The message keeps the first path even though the faulty entry, index 9, stands in the fallback.
// Whoever looks into such an error has to check both files.
TEST_F(TextIndex, ErrorsInTheFallbackNameTheFirstPath) {
    WriteFile(folder_ / "fallback.ini", "set 9 \"a\" , ;\n");
    RecordingManager manager;
    EXPECT_EQ(Thrown([&] { ReadTextIndex(nullptr, "first.ini", "fallback.ini", RscKind::Texts, &manager); }),
              "RSCFILE : Bad token, String expected first.ini Index 9");
}

// With both files missing, the exception that gets out is the one for the fallback, so its name is
// expected in the text. A null fallback means there is no second try, and the first file's own
// failure comes through.
TEST_F(TextIndex, FailureOfTheFallbackIsThrownOn) {
    RecordingManager manager;
    const std::string text =
        Thrown([&] { ReadTextIndex(nullptr, "first.ini", "fallback.ini", RscKind::Texts, &manager); });
    EXPECT_EQ(text.rfind("PARSER : File not found", 0), 0u) << text;
    EXPECT_NE(text.find("fallback.ini"), std::string::npos) << text;
    // With no fallback the first failure is thrown.
    const std::string alone = Thrown([&] { ReadTextIndex(nullptr, "first.ini", nullptr, RscKind::Texts, &manager); });
    EXPECT_NE(alone.find("first.ini"), std::string::npos) << alone;
    EXPECT_TRUE(manager.calls.empty());
}

TEST_F(TextIndex, KeepsAtMost200TextsOfOneEntry) {
    std::string input = "set 1 \"t0\"";
    // Gives 205 texts, t0 to t204, in one entry, five more than are kept.
    for (int i = 1; i < 205; ++i) input += " , \"t" + std::to_string(i) + "\"";
    input += " ;\nset 2 \"next\" ;\n";
    WriteFile(folder_ / "Text.ini", input);

    // Keeps the texts as separate strings, so they can be counted and compared by position. They
    // are copied during the call because the pointers belong to the reader. The base class gets a
    // count of 0, so its line does not repeat 200 texts.
    struct Counting : RecordingManager {
        std::vector<std::vector<std::string>> entries;
        WORD AddText(int count, const char* const* texts, WORD index, WORD bank) override {
            entries.emplace_back(texts, texts + count);
            return RecordingManager::AddText(0, texts, index, bank);
        }
    } manager;
    EXPECT_TRUE(ReadTextIndex(nullptr, "Text.ini", nullptr, RscKind::Texts, &manager));
    // Two entries prove that the surplus texts t200 to t204 are read and dropped without an error,
    // and that reading goes on behind them.
    ASSERT_EQ(manager.entries.size(), 2u);
    ASSERT_EQ(manager.entries[0].size(), 200u);
    EXPECT_EQ(manager.entries[0].front(), "t0");
    EXPECT_EQ(manager.entries[0].back(), "t199");
    // The text count starts again for the next entry, so nothing of the long one shows up here.
    EXPECT_EQ(manager.entries[1], std::vector<std::string>{"next"});
}

TEST_F(TextIndex, UnknownKindOrNoManagerReadsNothing) {
    WriteFile(folder_ / "Text.ini", "set 1 \"a\" ;\n");
    RecordingManager manager;
    EXPECT_FALSE(ReadTextIndex(nullptr, "Text.ini", nullptr, 4, &manager));
    // The kind is checked before a file is opened: a missing file with no fallback would otherwise
    // throw, as FailureOfTheFallbackIsThrownOn shows.
    EXPECT_FALSE(ReadTextIndex(nullptr, "missing.ini", nullptr, 4, &manager));
    EXPECT_FALSE(ReadTextIndex(nullptr, "Text.ini", nullptr, RscKind::Texts, nullptr));
    EXPECT_TRUE(manager.calls.empty());
}

// Lines of a sample file that start an entry: the sample keeps one entry a line,
// so each must reach the manager.
std::size_t EntryLines(std::string client) {
    // The paths are given as the client writes them, with backslashes, but std::ifstream gets them
    // directly, so they are turned into forward slashes, which work on every platform. The
    // parameter is a copy, so the caller's text is unchanged.
    for (char& c : client) if (c == '\\') c = '/';
    std::ifstream in(client);
    std::size_t count = 0;
    // Adds 1 for a line that begins with "set ". An entry behind a bank word on the same line,
    // such as "ITEM set 4", would not be counted, so the sample files must start each entry on a
    // new line. A file that cannot be opened gives 0.
    for (std::string line; std::getline(in, line);) count += line.rfind("set ", 0) == 0;
    return count;
}

// The sample installation's index files, read where the client opens them.
TEST_F(ResourceIndex, SampleFilesParse) {
    // The copy puts the sample data under the test's own working and base folder, so the client's
    // relative paths find it and the source tree is not written to.
    fs::copy(fs::path(testfiles::SourceDir()) / "data", folder_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    struct Source {
        const char* path;
        int kind;
    };
    for (const Source& s : {Source{".\\gfx\\gfx.ini", RscKind::Textures}, Source{".\\models\\models.ini", RscKind::Models},
                            Source{".\\sound\\Sound.ini", RscKind::Sounds}}) {
        RecordingManager manager;
        bool result = false;
        EXPECT_EQ(Thrown([&] { result = ReadResourceIndex(nullptr, s.path, s.kind, &manager); }), "<no exception>")
            << s.path;
        EXPECT_TRUE(result) << s.path;
        // Needed beside the count below, which would also hold as 0 == 0 if neither side had read
        // anything.
        EXPECT_FALSE(manager.calls.empty()) << s.path;
        EXPECT_EQ(manager.calls.size(), EntryLines(s.path)) << s.path << "\n" << Joined(manager.calls);
    }

    // The localised files are missing for ENG, so the English ones are read.
    RecordingManager texts;
    EXPECT_EQ(Thrown([&] {
                  ReadTextIndex(nullptr, ".\\Language\\ENG\\Text.ini", ".\\Language\\en\\Text.ini", RscKind::Texts,
                                &texts);
              }),
              "<no exception>");
    // One known entry, menu text 3001 in bank 5, is looked for by its full line. The newline at
    // the end of the search text makes sure that the bank is 5 and not a longer number.
    EXPECT_NE(Joined(texts.calls).find("AddTexts 1[Forward] 3001/5\n"), std::string::npos) << Joined(texts.calls);

    // The script index goes through the same text reader and the same kind as the texts, but into
    // a manager of its own, so the two counts stay apart.
    RecordingManager scripts;
    EXPECT_EQ(Thrown([&] {
                  ReadTextIndex(nullptr, ".\\Language\\ENG\\LuaRsc.ini", ".\\Language\\en\\LuaRsc.ini",
                                RscKind::Texts, &scripts);
              }),
              "<no exception>");
    EXPECT_FALSE(scripts.calls.empty());
    // Counted in the English files, since those are the ones the fallback read.
    EXPECT_EQ(texts.calls.size(), EntryLines(".\\Language\\en\\Text.ini")) << Joined(texts.calls);
    EXPECT_EQ(scripts.calls.size(), EntryLines(".\\Language\\en\\LuaRsc.ini")) << Joined(scripts.calls);
}

}  // namespace
