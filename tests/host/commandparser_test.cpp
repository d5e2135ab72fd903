/*
 * Feeds single command lines to a COMMANDPARSER and compares what comes out: the line printed, the
 * messages sent to the owner and the variables left behind. The fixture joins one parser to a
 * recording owner, and Run executes a line on it. Run forgets earlier printed lines but not
 * earlier messages, so a test compares its messages as one ordered list from its start. Variables
 * last from line to line within a test, while a new test begins with a new parser. Two tests need
 * no fixture: a parser without an owner, and the name hash.
 */
#include "host/commandparser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "host/console.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"

using testfiles::RecordingConsole;

namespace {

struct Message {
    int id;
    int size;
    std::string name;
    bool operator==(const Message&) const = default;
};

// Stands in for the host: records local messages, prints on the recording console.
class RecordingOwner : public COMMANDPARSER::Owner {
public:
    bool Receive(int id, int size, const void* data) override {
        // The data is read as a zero-terminated string whatever size says; the expected messages
        // carry size 0 beside a name. Null becomes "<null>" because a std::string cannot be built
        // from a null pointer.
        messages.push_back({id, size, data ? static_cast<const char*>(data) : "<null>"});
        return true;
    }
    CONSOLE* GetConsole() override { return &console; }

    RecordingConsole console;
    std::vector<Message> messages;
};

class CommandParser : public ::testing::Test {
protected:
    // The last line printed by one executed line, "" when it printed nothing.
    std::string Run(const char* line) {
        // Only the printed lines are cleared; messages stay, so the lists compared later cover all
        // lines run so far.
        owner_.console.lines.clear();
        EXPECT_TRUE(parser_.Execute(line));
        EXPECT_LE(owner_.console.lines.size(), 1u) << line;
        return owner_.console.lines.empty() ? "" : owner_.console.lines.back();
    }
    std::vector<Message> Changes(std::initializer_list<const char*> names) {
        std::vector<Message> expected;
        for (const char* name : names) expected.push_back({MSG_CONSOLEVARCHANGED, 0, name});
        return expected;
    }

    testfiles::LogFolder logs_;  // the console writes its log here
    RecordingOwner owner_;
    // Members are built in order and destroyed in reverse, so the owner behind this pointer exists
    // before the parser and outlives it. Keep it below owner_.
    COMMANDPARSER parser_{&owner_};
};

struct LineCase {
    const char* line;
    const char* printed;
};

class Evaluating : public CommandParser, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Evaluating, PrintsTheTopOfTheStack) {
    EXPECT_EQ(Run(GetParam().line), GetParam().printed) << "line: " << GetParam().line;
    EXPECT_TRUE(owner_.messages.empty());
}

// Operators come before their arguments: "* + 1 2 - 10 6" is (1 + 2) * (10 - 6) = 12. A missing
// argument counts as the left one, so "- 9" gives 0 - 9 = -9. In "+ 1 , 2" the comma ends the sum
// at 1, then 2 lands on top and is what gets printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Evaluating,
    ::testing::Values(
        LineCase{"+ 1 2", " 3.000000"}, LineCase{"- 5 3", " 2.000000"}, LineCase{"/ 1 4", " 0.250000"},
        LineCase{"* 2.5 4", " 10.000000"}, LineCase{"7", " 7"}, LineCase{"2.5", " 2.500000"},
        // Arguments may be commands themselves.
        LineCase{"* + 1 2 - 10 6", " 12.000000"},
        // Missing arguments and texts count as 0; float rules for division by zero.
        LineCase{"+ 1", " 1.000000"}, LineCase{"+ word 4", " 4.000000"}, LineCase{"/ 1 0", " inf"},
        // A separating keyword stops the collection and is then dropped.
        LineCase{"+ 1 , 2", " 2"}, LineCase{"- 9 ; /* */", " -9.000000"},
        // A word naming no variable prints nothing; so does an empty line.
        LineCase{"unknown", ""}, LineCase{"", ""}, LineCase{"[ ]", ""},
        // A quoted number is text.
        LineCase{"+ \"2\" 3", " 3.000000"}));

TEST_F(CommandParser, SetCreatesThenUpdatesOneVariableWithOneMessageEach) {
    EXPECT_EQ(Run("set speed 5"), " speed = 5.000000");
    EXPECT_EQ(owner_.messages, Changes({"speed"}));
    // Setting an unchanged value still sends a message, hence three names below for the values 5,
    // 5 and 6.5.
    EXPECT_EQ(Run("set speed 5"), " speed = 5.000000");
    EXPECT_EQ(Run("set speed 6.5"), " speed = 6.500000");
    EXPECT_EQ(owner_.messages, Changes({"speed", "speed", "speed"}));
    EXPECT_DOUBLE_EQ(parser_.GetVariable("speed"), 6.5);
    EXPECT_EQ(Run("speed"), " speed = 6.500000");
    EXPECT_EQ(owner_.messages.size(), 3u);  // reading announces nothing
}

TEST_F(CommandParser, SetTakesACommandAsItsValue) {
    EXPECT_EQ(Run("set speed + 1 2"), " speed = 3.000000");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("speed"), 3.0);
    // The old value is read before the new one is stored: 3 * 2 = 6.
    EXPECT_EQ(Run("set speed * speed 2"), " speed = 6.000000");
}

TEST_F(CommandParser, SetFromAnotherVariableOrAWord) {
    parser_.SetVariable("b", 42.25);
    Run("set a b");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("a"), 42.25);
    EXPECT_EQ(parser_.GetVariableText("a"), nullptr);
    Run("set c nothing");
    EXPECT_STREQ(parser_.GetVariableText("c"), "nothing");
    // A text variable copied into another gives a copy of its text.
    Run("set d c");
    EXPECT_STREQ(parser_.GetVariableText("d"), "nothing");
    // Compares the pointers, not the characters: with one shared buffer, a change to either
    // variable would reach the other.
    EXPECT_NE(parser_.GetVariableText("d"), parser_.GetVariableText("c"));
}

TEST_F(CommandParser, NestedAssignmentsAnnounceEachOnce) {
    Run("set a set b 5");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("b"), 5.0);
    EXPECT_STREQ(parser_.GetVariableText("a"), "b");  // the inner set leaves the word b on the stack
    // The inner set completes first, so b is announced before a.
    EXPECT_EQ(owner_.messages, Changes({"b", "a"}));
}

TEST_F(CommandParser, SetWithoutANameAssignsNothing) {
    EXPECT_EQ(Run("set 5"), "");
    EXPECT_EQ(Run("set 3 4"), "");  // the number 3 is no name; it is taken off all the same
    EXPECT_TRUE(owner_.messages.empty());
}

TEST_F(CommandParser, AssignmentSwitchesKinds) {
    Run("set v \"two words\"");
    EXPECT_STREQ(parser_.GetVariableText("v"), "two words");
    Run("set v 3");
    EXPECT_EQ(parser_.GetVariableText("v"), nullptr);
    EXPECT_DOUBLE_EQ(parser_.GetVariable("v"), 3.0);
    parser_.SetVariableText("v", "again");
    EXPECT_STREQ(parser_.GetVariableText("v"), "again");
    // The argument points into the text being replaced, so the setter must not release the old
    // text before copying it. The call still sends the fourth message.
    parser_.SetVariableText("v", parser_.GetVariableText("v"));  // its own text
    EXPECT_STREQ(parser_.GetVariableText("v"), "again");
    EXPECT_EQ(owner_.messages, Changes({"v", "v", "v", "v"}));
}

TEST_F(CommandParser, TextVariableReadsAsItsLeadingNumber) {
    parser_.SetVariableText("fac", "2.5");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("fac"), 2.5);
    EXPECT_EQ(Run("fac"), " fac = 2.500000");
    parser_.SetVariableText("name", "Kel");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("name"), 0.0);
}

TEST_F(CommandParser, SetRgbPacksTheColourIntoTheFloatBits) {
    auto bits = [&](const char* name) {
        // The value is narrowed from double to float before its bits are taken; a float that was
        // widened to double comes back from this unchanged.
        return std::bit_cast<std::uint32_t>(static_cast<float>(parser_.GetVariable(name)));
    };
    Run("setrgb red 255 0 0");
    EXPECT_EQ(bits("red"), 0x00FF0000u);
    Run("setrgb mix 1 2 3");
    EXPECT_EQ(bits("mix"), 0x00010203u);
    Run("setrgba fog 16 32 48 64");
    // Alpha takes the top byte, then red, green and blue: 64 is 0x40, 16 is 0x10, 32 is 0x20 and
    // 48 is 0x30.
    EXPECT_EQ(bits("fog"), 0x40102030u);
    // An existing variable is named through its reference and printed.
    Run("setrgb red 0 255 0");
    EXPECT_EQ(bits("red"), 0x0000FF00u);
    EXPECT_EQ(owner_.messages, Changes({"red", "mix", "fog", "red"}));
}

TEST_F(CommandParser, ReadingMissingVariables) {
    EXPECT_EQ(parser_.GetVariable("none"), 0.0);
    EXPECT_EQ(parser_.GetVariableInt("none"), 0);
    EXPECT_EQ(parser_.GetVariableText("none"), nullptr);
    parser_.SetVariable("number", 1);
    EXPECT_EQ(parser_.GetVariableText("number"), nullptr);
    EXPECT_EQ(parser_.GetVariable("Number"), 0.0);  // names are case-sensitive
}

TEST_F(CommandParser, GetVariableIntTruncatesAndClamps) {
    // The smallest value is written as -2147483647 - 1 because 2147483648 alone does not fit an
    // int.
    const std::pair<double, std::int32_t> cases[] = {
        {3000000000.0, 2147483647}, {-3000000000.0, -2147483647 - 1}, {-2.7, -2}, {2.7, 2},
        {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1}, {0.0, 0},
    };
    for (const auto& [value, expected] : cases) {
        parser_.SetVariable("x", value);
        EXPECT_EQ(parser_.GetVariableInt("x"), expected) << value;
    }
}

TEST_F(CommandParser, BracketsAreWordsOfTheirOwn) {
    Run("set [ 4");
    EXPECT_DOUBLE_EQ(parser_.GetVariable("["), 4.0);
    EXPECT_EQ(Run("+ [ 1"), " 5.000000");
    EXPECT_EQ(Run("+ [ 1 ]"), "");  // the closing word names nothing and ends up on top
}

TEST_F(CommandParser, LongNameIsOneVariableFoundAgain) {
    const std::string name(40, 'n');
    const std::string stored(31, 'n');
    const std::string line = "set " + name + " 1";
    EXPECT_EQ(Run(line.c_str()), " " + stored + " = 1.000000");
    // The second assignment updates the same variable: the reference path prints it.
    const std::string again = "set " + name + " 2";
    EXPECT_EQ(Run(again.c_str()), " " + stored + " = 2.000000");
    EXPECT_DOUBLE_EQ(parser_.GetVariable(name.c_str()), 2.0);
    EXPECT_DOUBLE_EQ(parser_.GetVariable(stored.c_str()), 2.0);
    EXPECT_EQ(parser_.FindVariable(name.c_str()), parser_.FindVariable(stored.c_str()));
    // Names count up to 31 characters, for storing and for looking up alike, so this longer name
    // still reaches the same variable.
    parser_.SetVariable((name + "different tail").c_str(), 3);
    EXPECT_DOUBLE_EQ(parser_.GetVariable(name.c_str()), 3.0);
    EXPECT_EQ(owner_.messages, Changes({stored.c_str(), stored.c_str(), stored.c_str()}));
}

TEST_F(CommandParser, NameOf31CharactersIsKeptWhole) {
    const std::string name(31, 'q');
    parser_.SetVariable(name.c_str(), 9);
    EXPECT_STREQ(parser_.FindVariable(name.c_str())->name, name.c_str());
    // A name one character shorter is a different variable: the whole name must match, not just
    // its beginning.
    EXPECT_EQ(parser_.GetVariable(std::string(30, 'q').c_str()), 0.0);
}

TEST(CommandParserOwner, WithoutAnOwnerNothingIsSentOrPrinted) {
    testfiles::LogFolder logs;
    COMMANDPARSER parser(nullptr);
    EXPECT_TRUE(parser.Execute("set alone 5"));
    EXPECT_TRUE(parser.Execute(nullptr));
    EXPECT_DOUBLE_EQ(parser.GetVariable("alone"), 5.0);
}

TEST(VariableNameHash, SumsShiftedSignedCharacters) {
    EXPECT_EQ(VariableNameHash(""), 0);
    EXPECT_EQ(VariableNameHash("a"), 97);
    EXPECT_EQ(VariableNameHash("ab"), 97 + (98 << 1));
    EXPECT_EQ(VariableNameHash("\xff"), -1);  // characters are signed
    // The character at index i is shifted left by i: -1 at index 0 and -2 at index 1.
    EXPECT_EQ(VariableNameHash("\xff\xff"), -1 - 2);
    // The shift starts again at index 32; the sum wraps in 32 bits.
    std::string name33(32, 'b');
    name33 += 'a';
    std::uint32_t expected = 0;
    // Unsigned arithmetic makes the wrap well defined. The 32 terms add up to 98 * (2^32 - 1),
    // which wraps to -98; the last 'a', unshifted, adds 97 and leaves -1.
    for (int i = 0; i < 32; ++i) expected += 98u << i;
    expected += 97u;
    EXPECT_EQ(VariableNameHash(name33.c_str()), static_cast<std::int32_t>(expected));
}

}  // namespace
