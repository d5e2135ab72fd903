/*
 * Registers events in a TRIGGERLIST, fires texts at it and checks which entries answered. Results
 * show up in two places: lines the built-in dummies write to the recording console, reached
 * through the fixture's context, and strings the test's own event appends to a vector. The text
 * must begin with the full name, ended by a blank or the end of the text; the remainder goes to
 * the event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamebase/triggerlist.h"
#include "host/hostcontext.h"
#include "tests/support/recordingconsole.h"

namespace {

// Only borrows the vector, so the vector has to be alive whenever the event is fired.
class triggerlist_test_Event : public EVENT {
public:
    explicit triggerlist_test_Event(std::vector<std::string>* fired) : fired(fired) {}
    bool Fire(HOSTCONTEXT*, float time, BASEWORLDACTOR*, const char* argument) override {
        // Joins argument and time into one string, with the time cut to a whole number: " x" fired
        // at 3 is kept as " x@3".
        fired->push_back(std::string(argument) + "@" + std::to_string(static_cast<int>(time)));
        return true;
    }
    std::vector<std::string>* fired;
};

class TriggerListTest : public ::testing::Test {
protected:
    TriggerListTest() { context.console = &console; }
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
};

TEST_F(TriggerListTest, TheTwoDummiesAreRegisteredInOrder) {
    TRIGGERLIST list(&context);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetName(0), "DUMMY");
    EXPECT_EQ(list.GetName(1), "DUMMY_2");
}

TEST_F(TriggerListTest, ANameFollowedByABlankFiresOnlyThatEntry) {
    TRIGGERLIST list(&context);
    EXPECT_EQ(list.Fire(0, nullptr, "DUMMY_2 x"), 1);
    EXPECT_EQ(console.lines, std::vector<std::string>{"Trigger: Dummy #2 "});
}

TEST_F(TriggerListTest, TheRestOfTheTextIsPassedFromItsBlank) {
    TRIGGERLIST list(&context);
    std::vector<std::string> fired;
    ASSERT_TRUE(list.Register("door_open", new triggerlist_test_Event(&fired)));
    EXPECT_EQ(list.GetName(2), "DOOR_OPEN") << "kept in upper case";
    struct Case {
        const char* text;
        int count;
        const char* argument;
    };
    // The blank stays in the argument, so both blanks of "DOOR_OPEN  two words" arrive. A tab does
    // not end a name.
    const Case cases[] = {
        {"DOOR_OPEN x", 1, " x@3"},
        {"DOOR_OPEN", 1, "@3"},
        {"DOOR_OPEN  two words", 1, "  two words@3"},
        {"door_open x", 0, nullptr},  // case-sensitive against the upper-case name
        {"DOOR_OPENED", 0, nullptr},
        {"DOOR_OPEN\tx", 0, nullptr},
        {"DOOR", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fired.clear();
        EXPECT_EQ(list.Fire(3, nullptr, c.text), c.count);
        if (c.argument) {
            ASSERT_EQ(fired.size(), 1u);
            EXPECT_EQ(fired[0], c.argument);
        } else {
            EXPECT_TRUE(fired.empty());
        }
    }
    EXPECT_TRUE(console.lines.empty()) << "no dummy fired";
    EXPECT_EQ(list.Fire(0, nullptr, nullptr), 0);
}

TEST_F(TriggerListTest, EveryMatchingEntryFires) {
    TRIGGERLIST list(&context);
    std::vector<std::string> fired;
    list.Register("DUMMY", new triggerlist_test_Event(&fired));
    // Two entries share the name: the built-in one prints, the added one records. DUMMY_2 stays
    // quiet because an underscore follows the matching letters.
    EXPECT_EQ(list.Fire(1, nullptr, "DUMMY go"), 2);
    EXPECT_EQ(console.lines, std::vector<std::string>{"Trigger: Dummy #1 "});
    EXPECT_EQ(fired, std::vector<std::string>{" go@1"});
}

TEST_F(TriggerListTest, ANullNameOrEventIsRefused) {
    TRIGGERLIST list(&context);
    std::vector<std::string> fired;
    EXPECT_FALSE(list.Register(nullptr, new triggerlist_test_Event(&fired)));  // the event is freed
    EXPECT_FALSE(list.Register("X", nullptr));
    EXPECT_EQ(list.GetCount(), 2u);
    TRIGGERLIST silent(nullptr);  // no context: the dummies print nowhere
    EXPECT_EQ(silent.Fire(0, nullptr, "DUMMY"), 1);
}

}  // namespace
