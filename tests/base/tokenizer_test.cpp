#include "base/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/exception.h"
#include "tests/support/logfolder.h"

namespace {

std::vector<std::string> Pieces(const char* text, const char* separators) {
    TOKENIZER splitter(text, separators);
    std::vector<std::string> pieces;
    while (const char* piece = splitter.Next()) pieces.emplace_back(piece);
    return pieces;
}

struct SplitCase {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
};

class Splitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, GivesThePieces) {
    testfiles::LogFolder logs;
    EXPECT_EQ(Pieces(GetParam().text, GetParam().separators), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Splitting,
    ::testing::Values(
        SplitCase{"", " ", {}},
        SplitCase{"word", " ", {"word"}},
        // Every separator is a piece by itself, runs of them too.
        SplitCase{"a  b", " ", {"a", " ", " ", "b"}},
        SplitCase{" a ", " ", {" ", "a", " "}},
        SplitCase{"bind \"MBUTTON 1\"", " \"", {"bind", " ", "\"", "MBUTTON", " ", "1", "\""}},
        // A backslash keeps the separator after it inside the piece, and stays itself.
        SplitCase{"a\\ b c", " ", {"a\\ b", " ", "c"}},
        SplitCase{"x\\\"y\"", "\"", {"x\\\"y", "\""}},
        // A backslash before an ordinary character changes nothing.
        SplitCase{"a\\b c", " ", {"a\\b", " ", "c"}},
        SplitCase{"[1,2];", "[],;", {"[", "1", ",", "2", "]", ";"}},
        SplitCase{"line1\nline2\r", "\n\r", {"line1", "\n", "line2", "\r"}},
        // An empty separator set leaves the text whole.
        SplitCase{"a b c", "", {"a b c"}}));

TEST(Tokenizer, NullTextOrSeparatorsThrow) {
    testfiles::LogFolder logs;
    for (auto [text, separators] : {std::pair<const char*, const char*>{nullptr, " "}, {"text", nullptr}}) {
        try {
            TOKENIZER splitter(text, separators);
            ADD_FAILURE() << "no exception";
        } catch (const EXCEPTION& error) {
            EXPECT_STREQ(error.GetText(), "TOKENIZER : Bad Parameters");
        }
    }
}

TEST(Tokenizer, KeepsItsOwnCopyOfTheText) {
    testfiles::LogFolder logs;
    std::string text = "one two";
    std::string separators = " ";
    TOKENIZER splitter(text.c_str(), separators.c_str());
    text.assign("XXXXXXX");
    separators.assign("X");
    EXPECT_STREQ(splitter.Next(), "one");
    EXPECT_STREQ(splitter.Next(), " ");
    EXPECT_STREQ(splitter.Next(), "two");
    EXPECT_EQ(splitter.Next(), nullptr);
    EXPECT_EQ(splitter.Next(), nullptr);
}

TEST(Tokenizer, PieceLongerThan255IsCutAndTheRestOfItsRunSkipped) {
    testfiles::LogFolder logs;
    const std::string longWord = std::string(255, 'a') + std::string(45, 'b');
    const std::string text = longWord + " next";
    const std::vector<std::string> pieces = Pieces(text.c_str(), " ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(255, 'a'));
    EXPECT_EQ(pieces[1], " ");
    EXPECT_EQ(pieces[2], "next");
}

TEST(Tokenizer, PieceOfExactly255IsKeptWhole) {
    testfiles::LogFolder logs;
    const std::string word(255, 'z');
    EXPECT_EQ(Pieces(word.c_str(), " "), std::vector<std::string>{word});
}

}  // namespace
