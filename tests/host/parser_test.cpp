#include "host/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/tokenizer.h"
#include "host/exception.h"
#include "tests/support/logfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr char kBindingSeparators[] = "\n\r \"";

// A chain as one readable line: "k1" keyword id 1, "i12", "f3.5", "t<text>".
std::string Describe(const TOKEN* token) {
    std::string out;
    for (; token; token = token->next) {
        if (!out.empty()) out += ' ';
        char buffer[64];
        if (token->kind >= TokenKind::Keyword) {
            std::snprintf(buffer, sizeof buffer, "k%d", token->kind - TokenKind::Keyword);
            out += buffer;
        } else if (token->kind == TokenKind::Integer) {
            out += "i" + std::to_string(token->value.integer);
        } else if (token->kind == TokenKind::Float) {
            std::snprintf(buffer, sizeof buffer, "f%g", token->value.number);
            out += buffer;
        } else if (token->kind == TokenKind::Text) {
            out += "t<" + std::string(token->value.text) + ">";
        } else {
            out += "?";
        }
    }
    return out;
}

// Parses, describes and frees.
std::string Describe(TOKEN* chain, bool) {
    std::string text = Describe(chain);
    if (chain) chain->DeleteChain();
    return text;
}

struct ClassifyCase {
    const char* text;
    const char* tokens;
};

class Classifying : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classifying, GivesTheTokens) {
    testfiles::LogFolder logs;
    PARSER parser;
    parser.AddKeyword("bind", 1, 0);
    parser.AddKeyword("Exact", 2, 1);
    EXPECT_EQ(Describe(parser.ParseString(GetParam().text, kBindingSeparators), true), GetParam().tokens)
        << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classifying,
    ::testing::Values(
        // Numbers.
        ClassifyCase{"12abc", "i12"}, ClassifyCase{"3.00001", "i3"}, ClassifyCase{"3.5", "f3.5"},
        ClassifyCase{".5", "f0.5"}, ClassifyCase{"0", "i0"}, ClassifyCase{"00", "i0"}, ClassifyCase{"0.0", "i0"},
        ClassifyCase{"-7", "i-7"}, ClassifyCase{"-2.25", "f-2.25"}, ClassifyCase{"1e3", "f1000"},
        ClassifyCase{"0abc", "i0"},
        // -0 is 0 but does not begin with the digit 0: it stays a word.
        ClassifyCase{"-0", "t<-0>"},
        // Numbers are read in decimal only: hex is not one, nor are the words inf and nan.
        ClassifyCase{"0x10", "i0"}, ClassifyCase{"info", "t<info>"}, ClassifyCase{"nan", "t<nan>"},
        ClassifyCase{"infinity", "t<infinity>"},
        // Keywords: flag 0 ignores letter case, a non-zero flag does not.
        ClassifyCase{"bind", "k1"}, ClassifyCase{"BIND", "k1"}, ClassifyCase{"bInD", "k1"},
        ClassifyCase{"Exact", "k2"}, ClassifyCase{"exact", "t<exact>"}, ClassifyCase{"binder", "t<binder>"},
        // Quoted texts: separators inside are kept, quoted numbers and keywords stay text.
        ClassifyCase{"bind \"MBUTTON 1\" \"Forward\"", "k1 t<MBUTTON 1> t<Forward>"},
        ClassifyCase{"\"12\" \"bind\"", "t<12> t<bind>"}, ClassifyCase{"\"\"", "t<>"},
        ClassifyCase{"\"a  b\"", "t<a  b>"},
        // Escapes at the start of a piece: \r and \n; any other pair and a lone backslash vanish.
        ClassifyCase{"\"one \\ntwo\"", "t<one \ntwo>"}, ClassifyCase{"\"\\r\\n\"", "t<\r\n>"},
        ClassifyCase{"\"a \\zb\"", "t<a b>"}, ClassifyCase{"\"x \\ \"", "t<x >"},
        // A backslash keeps the quote after it in its piece: that quote closes nothing.
        ClassifyCase{"\"x \\\"", ""}, ClassifyCase{"\"a\\\" b\" c", "t<a\\\" b> t<c>"},
        // A backslash inside a piece stays.
        ClassifyCase{"\"a\\nb\"", "t<a\\nb>"},
        // An unclosed quote makes no token; what came before stays.
        ClassifyCase{"first \"never closed", "t<first>"},
        // White space between tokens is dropped; line breaks are ordinary separators.
        ClassifyCase{"  a\r\n b\t", "t<a> t<b\t>"}, ClassifyCase{"", ""},
        // Comments and includes mean nothing in a string.
        ClassifyCase{"a // b", "t<a> t<//> t<b>"}, ClassifyCase{"#include \"x\"", "t<#include> t<x>"}));

TEST(Parser, EscapeFollowedByAQuoteClosesTheText) {
    testfiles::LogFolder logs;
    PARSER parser;
    // With only the space as separator the rest of the piece after the escape
    // is examined on its own: a quote there ends the text, and its piece goes.
    EXPECT_EQ(Describe(parser.ParseString("\" \\n\"gone y", " "), true), "t< \n> t<y>");
}

TEST(Parser, FirstOfTwoEqualKeywordsWins) {
    testfiles::LogFolder logs;
    PARSER parser;
    parser.AddKeyword("go", 7, 0);
    parser.AddKeyword("GO", 8, 1);
    EXPECT_EQ(Describe(parser.ParseString("GO go", " "), true), "k7 k7");
}

TEST(Parser, KeywordTextsAreNotCopied) {
    testfiles::LogFolder logs;
    char word[] = "old";
    PARSER parser;
    parser.AddKeyword(word, 1, 1);
    word[0] = 'n';  // the parser follows the caller's text
    EXPECT_EQ(Describe(parser.ParseString("old nld", " "), true), "t<old> k1");
}

TEST(Parser, QuotedTextStopsAt5998CharactersAndThePiecePastItIsLost) {
    testfiles::LogFolder logs;
    const std::string run(100, 'x');
    std::string line = "\"";
    for (int n = 0; n < 60; ++n) line += run + " ";
    line += "tail\"";
    // 59 runs and spaces make 5959 characters; the 60th run would pass 5998 and
    // is lost; the rest are ordinary pieces and the last quote opens a new text.
    PARSER parser;
    TOKEN* chain = parser.ParseString(line.c_str(), " \"");
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->kind, TokenKind::Text);
    EXPECT_EQ(std::string(chain->value.text).size(), 5959u);
    EXPECT_EQ(Describe(chain->next), "t<tail>");
    chain->DeleteChain();
}

TEST(Parser, TextCanBeTakenOutBeforeTheChainIsDeleted) {
    testfiles::LogFolder logs;
    PARSER parser;
    TOKEN* chain = parser.ParseString("keep 5", " ");
    ASSERT_NE(chain, nullptr);
    std::unique_ptr<char[]> text = chain->TakeText();
    EXPECT_EQ(chain->value.text, nullptr);
    EXPECT_EQ(chain->next->TakeText(), nullptr);  // an integer has no text to give
    chain->DeleteChain();
    EXPECT_STREQ(text.get(), "keep");
}

TEST(Parser, NullStringThrowsTheSplittersError) {
    testfiles::LogFolder logs;
    PARSER parser;
    try {
        parser.ParseString(nullptr, " ");
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& error) {
        EXPECT_STREQ(error.GetText(), "TOKENIZER : Bad Parameters");
    }
}

TEST(Parser, LeadingDecimalReadsOnlyDecimalNumbers) {
    EXPECT_DOUBLE_EQ(LeadingDecimal("2.5kg"), 2.5);
    EXPECT_DOUBLE_EQ(LeadingDecimal("  -1.5e2x"), -150.0);
    EXPECT_DOUBLE_EQ(LeadingDecimal("+.25"), 0.25);
    EXPECT_DOUBLE_EQ(LeadingDecimal("7e"), 7.0);
    EXPECT_DOUBLE_EQ(LeadingDecimal("0x1f"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingDecimal("inf"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingDecimal("."), 0.0);
    EXPECT_DOUBLE_EQ(LeadingDecimal(nullptr), 0.0);
    EXPECT_EQ(LeadingDecimal("1e999"), HUGE_VAL);
    EXPECT_EQ(LeadingDecimal("1e-999"), 0.0);
}

// Files are read through the virtual file system from a base folder of the
// test's own; the error log lands in the working folder's "logs".
class ParserFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& folder : GetSearchFolders()) savedSearch_.push_back(folder.string());
        savedBase_ = GetBaseFolder();
        fs::create_directory(logs_ / "data");
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((logs_ / "data").string()));
        parser_.AddKeyword("bind", 1, 0);
    }
    void TearDown() override {
        SetSearchFolders(savedSearch_);
        if (!savedBase_.empty()) SetBaseFolder(savedBase_.string());
    }

    void Write(const std::string& name, const std::string& bytes) { WriteFile(logs_ / "data" / name, bytes); }
    std::string Parse(const char* name) { return Describe(parser_.ParseFile(name, kBindingSeparators), true); }
    std::string ErrorText(const char* name) {
        try {
            TOKEN* chain = parser_.ParseFile(name, kBindingSeparators);
            if (chain) chain->DeleteChain();
        } catch (const EXCEPTION& error) {
            return error.GetText();
        }
        return "<no exception>";
    }
    std::string ErrorLog() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(logs_ / "logs"))
            if (entry.path().filename().string().starts_with("error_")) text += ReadFile(entry.path());
        return text;
    }

    testfiles::LogFolder logs_;
    PARSER parser_;

private:
    std::vector<std::string> savedSearch_;
    fs::path savedBase_;
};

TEST_F(ParserFiles, CommentsRunFromTwoSlashesToTheEndOfTheLine) {
    Write("c.txt",
          "word // not this\n"
          "// only a comment\n"
          "bind \"http://x\" tail\n"  // the comment starts inside the quotes: the text is unclosed
          "last\n");
    EXPECT_EQ(Parse("c.txt"), "t<word> k1 t<last>");
}

TEST_F(ParserFiles, EachLineIsSplitByItself) {
    // CR, LF and CR LF all end lines; a quote cannot run over a line end, so
    // each of the last two lines holds an unclosed text.
    Write("l.txt", "one\r\ntwo\rthree\n\"open\nclose\" four");
    EXPECT_EQ(Parse("l.txt"), "t<one> t<two> t<three> t<close>");
}

TEST_F(ParserFiles, WordAcrossAReadBlockStaysWhole) {
    Write("b.txt", std::string(4090, ' ') + "straddling word\n");
    EXPECT_EQ(Parse("b.txt"), "t<straddling> t<word>");
}

TEST_F(ParserFiles, LongLineIsCutTo5999Characters) {
    std::string line;
    for (int n = 0; n < 3500; ++n) line += "w ";  // 7000 characters
    Write("long.txt", line + "\nend\n");
    TOKEN* chain = parser_.ParseFile("long.txt", kBindingSeparators);
    int count = 0;
    const TOKEN* last = nullptr;
    for (const TOKEN* t = chain; t; t = t->next, ++count) last = t;
    EXPECT_EQ(count, 3001);  // the words in the first 5999 characters, then "end"
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->value.text, "end");
    chain->DeleteChain();
    EXPECT_NE(ErrorLog().find("long.txt: line cut to 5999 characters"), std::string::npos);
}

TEST_F(ParserFiles, BinaryOrEmptyFilesYieldNothingWithoutError) {
    Write("bom.txt", "\xEF\xBB\xBFword\n");
    Write("zero.txt", std::string("\0word\n", 6));
    Write("ctrl.txt", "\x01word\n");
    Write("empty.txt", "");
    Write("tab.txt", "\t\nword\n");  // a TAB first is text
    for (const char* name : {"bom.txt", "zero.txt", "ctrl.txt", "empty.txt"}) EXPECT_EQ(Parse(name), "") << name;
    EXPECT_EQ(Parse("tab.txt"), "t<word>");
}

TEST_F(ParserFiles, MissingFileThrowsWithItsName) { EXPECT_EQ(ErrorText("nothere.txt"), "PARSER : File not found nothere.txt"); }

TEST_F(ParserFiles, IncludedTokensStandInPlace) {
    Write("main.txt", "first\n  #include \"Sub\\inc.txt\" ignored words\nlast\n");
    Write("sub/inc.txt", "middle 2\n");
    EXPECT_EQ(Parse("main.txt"), "t<first> t<middle> i2 t<last>");
}

TEST_F(ParserFiles, SameFileIncludedTwiceInARowIsNoCycle) {
    Write("main.txt", "#include \"part.txt\"\n#include \"part.txt\"\n");
    Write("part.txt", "p\n");
    EXPECT_EQ(Parse("main.txt"), "t<p> t<p>");
    EXPECT_EQ(ErrorLog().find("already being read"), std::string::npos);
}

TEST_F(ParserFiles, IncludeErrors) {
    Write("missing.txt", "a\n#include \"gone.txt\"\n");
    Write("noquote.txt", "#include gone.txt\n");
    Write("unclosed.txt", "#include \"gone.txt\n");
    Write("deep.txt", "#include \"missing.txt\"\n");
    Write("longname.txt", "#include \"" + std::string(128, 'n') + "\"\n");
    EXPECT_EQ(ErrorText("missing.txt"), "PARSER : File not found gone.txt");
    EXPECT_EQ(ErrorText("noquote.txt"), "PARSER : Error parsing '#include' command");
    EXPECT_EQ(ErrorText("unclosed.txt"), "PARSER : Error parsing '#include' command");
    EXPECT_EQ(ErrorText("deep.txt"), "PARSER : File not found gone.txt");  // ends the whole call
    EXPECT_EQ(ErrorText("longname.txt"), "PARSER : Error parsing '#include' command");
}

TEST_F(ParserFiles, IncludeCycleThroughTwoFilesIsLoggedAndSkipped) {
    // The second file names the first in another spelling and case.
    Write("a.txt", "a1\n#include \"B.TXT\"\na2\n");
    Write("b.txt", "b1\n#include \".\\A.TXT\"\nb2\n");
    EXPECT_EQ(Parse("a.txt"), "t<a1> t<b1> t<b2> t<a2>");
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("'#include' of .\\A.TXT skipped: the file is already being read"), std::string::npos)
        << log;
    // The chain of files being read is empty again: the next call reads a.txt afresh.
    EXPECT_EQ(Parse("a.txt"), "t<a1> t<b1> t<b2> t<a2>");
}

TEST_F(ParserFiles, FileIncludingItselfIsSkipped) {
    Write("self.txt", "x\n#include \"self.txt\"\ny\n");
    EXPECT_EQ(Parse("self.txt"), "t<x> t<y>");
    EXPECT_NE(ErrorLog().find("'#include' of self.txt skipped"), std::string::npos);
}

TEST_F(ParserFiles, ChainOfFilesIsClearedAfterAnException) {
    Write("bad.txt", "#include \"gone.txt\"\n");
    Write("good.txt", "#include \"bad.txt\"\n");
    EXPECT_EQ(ErrorText("good.txt"), "PARSER : File not found gone.txt");
    Write("bad.txt", "fine\n");
    EXPECT_EQ(Parse("good.txt"), "t<fine>");
}

}  // namespace
