// The controller hook's script as the loop reads it from its environment setting: hex
// bytes, texts and blocks handed over as addresses of copies that live as long as the
// script, commas inside a text or block kept, and every malformed entry refusing the
// whole script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/winmain.h"

namespace controllerhooktest {

class ControllerHook : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(kControllerMessagesAtFramesVariable); }
    CONTROLLERHOOKSCRIPT Read(const std::string& value) {
        setenv(kControllerMessagesAtFramesVariable, value.c_str(), 1);
        return ReadControllerMessageScript();
    }
    static const BYTE* AddressAt(const std::vector<BYTE>& bytes, std::size_t at) {
        const BYTE* address = nullptr;
        if (at + sizeof address <= bytes.size()) std::memcpy(&address, bytes.data() + at, sizeof address);
        return address;
    }
};

TEST_F(ControllerHook, TextsAndBlocksBecomeAddressesOfCopiesBesideTheHexBytes) {
    CONTROLLERHOOKSCRIPT script = Read("300@116:'Hello, you.'0100[0a0B],310@112:,320@115:ff'x'");
    ASSERT_EQ(script.messages.size(), 3u);
    const CONTROLLERHOOKMESSAGE& text = script.messages[0];
    EXPECT_EQ(text.frame, 300);
    EXPECT_EQ(text.id, 116u);
    ASSERT_EQ(text.bytes.size(), 2 * sizeof(void*) + 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(AddressAt(text.bytes, 0)), "Hello, you.");
    EXPECT_EQ(text.bytes[sizeof(void*)], 0x01);
    EXPECT_EQ(text.bytes[sizeof(void*) + 1], 0x00);
    const BYTE* block = AddressAt(text.bytes, sizeof(void*) + 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0x0a);
    EXPECT_EQ(block[1], 0x0b);
    EXPECT_TRUE(script.messages[1].bytes.empty());
    ASSERT_EQ(script.messages[2].bytes.size(), 1 + sizeof(void*));
    EXPECT_STREQ(reinterpret_cast<const char*>(AddressAt(script.messages[2].bytes, 1)), "x");
    EXPECT_EQ(script.kept.size(), 3u);

    // The copies stay where they are when the script is moved, as the loop keeps it.
    const CONTROLLERHOOKSCRIPT moved = std::move(script);
    EXPECT_STREQ(reinterpret_cast<const char*>(AddressAt(moved.messages[0].bytes, 0)), "Hello, you.");
}

TEST_F(ControllerHook, AMalformedEntryRefusesTheWholeScript) {
    const std::string longText(257, 't');
    const char* const bad[] = {
        "5@116:'open",      "5@116:[0a",     "5@116:[0g]", "5@116:[0]",  "5@116:'a'0",
        "5@116:'a',x@1:00", "-5@116:00",     "5@116",      "@116:00",
    };
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        const CONTROLLERHOOKSCRIPT script = Read(value);
        EXPECT_TRUE(script.messages.empty());
        EXPECT_TRUE(script.kept.empty()) << "nothing kept of a refused script";
    }
    EXPECT_TRUE(Read("5@116:'" + longText + "'").messages.empty()) << "a text of more than 256 characters";
    // 32 addresses are 256 bytes; one byte more is too many.
    std::string full = "5@116:";
    for (std::size_t i = 0; i < 256 / sizeof(void*); ++i) full += "''";
    EXPECT_EQ(Read(full).messages.size(), 1u);
    EXPECT_TRUE(Read(full + "00").messages.empty());
}

}  // namespace controllerhooktest

namespace controllerhooktest {

// The line a test in another process reads a scripted message's answer from: the bytes as
// the controller left them, whatever it answered.
TEST(ControllerHookReport, TheAnswerAndTheBytesAfterTheCallMakeOneLine) {
    struct Case {
        CONTROLLERHOOKMESSAGE message;
        bool answer;
        std::string line;
    };
    const Case cases[] = {
        {{30, 108, {0x6b, 0x00, 0x00, 0x00, 0x64, 0x00, 0x96, 0x00}}, true,
         "message 108 at frame 30 answered 1: 6b00000064009600\n"},
        {{0, 173, {}}, false, "message 173 at frame 0 answered 0:\n"},
        {{12345, 4294967295u, {0xff, 0x0a}}, false, "message 4294967295 at frame 12345 answered 0: ff0a\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ControllerMessageReport(c.message, c.answer), c.line);
}

}  // namespace controllerhooktest
