/*
 * Types bytes into one edit line and compares the text, the cursor and the reports its receiver
 * gets with what is expected. The receiver is a recorder in the editing tests and a real text
 * buffer in the history and reply tests, because the buffer is what supplies the typed lines and
 * holds the marked line. Keys enter through OnKey, or through TypeString for whole strings. Edits
 * come back as change reports, while Enter hands over the finished line.
 */
#include "iface/ifacetextline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iface/ifacetextbuffer.h"

namespace {

// Keeps what the edit line reports.
class ifacetextline_test_Receiver : public IFACETEXTLINERECEIVER {
public:
    // The text is copied by its given length at the moment of the call, so the record does not
    // depend on what t points to afterwards.
    void OnLine(const char* t, std::int32_t length) override { lines.emplace_back(t, static_cast<std::size_t>(length)); }
    void OnTextChanged(const char* t, std::int32_t length) override {
        changes.emplace_back(t, static_cast<std::size_t>(length));
    }
    void OnBackspaceAtStart() override { ++backspacesAtStart; }

    std::vector<std::string> lines, changes;
    int backspacesAtStart = 0;
};

// Keys must have the type BYTE: the loop over a braced key list further down deduces one element
// type from all its entries, and a plain char among the key constants would not compile.
constexpr BYTE K(char c) { return static_cast<BYTE>(c); }

// Each case starts with a new line and a new receiver. The last column counts change reports, so
// it also shows which keys are silent: cursor moves, refused bytes and deletes that find nothing
// to remove.
TEST(IfaceTextLine, KeysEditTheTextAtTheCursor) {
    struct Case {
        const char* what;
        BYTE numeric;
        std::vector<BYTE> keys;
        const char* text;
        int cursor;
        int changes;
    };
    using L = IFACETEXTLINE;
    // Worked case for the ends: after a and b the cursor is 2, three lefts stop at 0, x gives
    // "xab" with cursor 1, three rights stop at 3, and y gives "xaby" with cursor 4. Four edits,
    // so four reports, although ten keys were sent.
    const Case cases[] = {
        {"typed characters", 0, {K('a'), K('b'), K('c')}, "abc", 3, 3},
        {"bytes 32 and 255 are text", 0, {32, 255, 128}, " \xff\x80", 3, 3},
        {"bytes below 32 are refused", 0, {K('a'), 1, 2, 3, 4, 9, 10, 16, 31}, "a", 1, 1},
        {"numeric takes digits", 1, {K('1'), K('a'), K('9'), K(' '), K('0')}, "190", 3, 3},
        {"delete at the cursor", 0, {K('a'), K('b'), K('c'), L::KeyHome, L::KeyDelete}, "bc", 0, 4},
        {"delete at the end does nothing", 0, {K('a'), L::KeyDelete}, "a", 1, 1},
        {"home then insert", 0, {K('b'), L::KeyHome, K('a')}, "ab", 1, 2},
        {"end", 0, {K('a'), K('b'), L::KeyHome, L::KeyEnd, K('c')}, "abc", 3, 3},
        {"left and right stop at the ends", 0,
         {K('a'), K('b'), L::KeyLeft, L::KeyLeft, L::KeyLeft, K('x'), L::KeyRight, L::KeyRight, L::KeyRight, K('y')},
         "xaby", 4, 4},
        {"backspace before the cursor", 0, {K('a'), K('b'), K('c'), L::KeyLeft, L::KeyBackspace}, "ac", 1, 4},
        {"backspace at 0 leaves the text", 0, {K('a'), L::KeyHome, L::KeyBackspace}, "a", 0, 1},
    };
    for (const Case& c : cases) {
        ifacetextline_test_Receiver receiver;
        IFACETEXTLINE line(&receiver, c.numeric);
        for (BYTE key : c.keys) line.OnKey(key);
        EXPECT_EQ(std::string(line.GetText()), c.text) << c.what;
        EXPECT_EQ(line.GetLength(), static_cast<int>(std::string(c.text).size())) << c.what;
        EXPECT_EQ(line.GetCursor(), c.cursor) << c.what;
        EXPECT_EQ(static_cast<int>(receiver.changes.size()), c.changes) << c.what;
        // The last report must already carry the final text, since keys after it can only have
        // moved the cursor or been refused. Calling back() on an empty vector is undefined, hence
        // the guard.
        if (!receiver.changes.empty()) {
            EXPECT_EQ(receiver.changes.back(), c.text) << c.what;
        }
    }
}

// The line holds 767 characters. Of the 800 typed, the last 33 are dropped without a report, so
// the number of reports equals the length. Removing one character makes room for exactly one more,
// which lands at index 766.
TEST(IfaceTextLine, The768thCharacterIsRefused) {
    ifacetextline_test_Receiver receiver;
    IFACETEXTLINE line(&receiver, 0);
    line.TypeString(std::string(800, 'q').c_str());
    EXPECT_EQ(line.GetLength(), 767);
    EXPECT_EQ(receiver.changes.size(), 767u);
    line.OnKey(IFACETEXTLINE::KeyBackspace);
    line.OnKey(K('z'));
    EXPECT_EQ(line.GetLength(), 767);
    EXPECT_EQ(line.GetText()[766], 'z');
}

TEST(IfaceTextLine, EnterHandsTheLineOnAndEmptiesIt) {
    ifacetextline_test_Receiver receiver;
    IFACETEXTLINE line(&receiver, 0);
    line.TypeString("hello");
    line.OnKey(IFACETEXTLINE::KeyEnter);
    ASSERT_EQ(receiver.lines, std::vector<std::string>{"hello"});
    EXPECT_STREQ(line.GetText(), "");
    EXPECT_EQ(line.GetCursor(), 0);
    EXPECT_EQ(receiver.changes.size(), 5u) << "emptying is not reported";
    // Enter on an empty line is still reported, as an empty string. If it were swallowed, the last
    // entry would still be "hello".
    line.OnKey(IFACETEXTLINE::KeyEnter);
    EXPECT_EQ(receiver.lines.back(), "");

    line.TypeString("ab");
    // The cursor is clamped to 0 and the length: -3 becomes 0, and 10 becomes 2 for "ab".
    line.SetCursor(-3);
    EXPECT_EQ(line.GetCursor(), 0);
    line.SetCursor(10);
    EXPECT_EQ(line.GetCursor(), 2);
    line.Clear();
    EXPECT_STREQ(line.GetText(), "");
    // Five reports from "hello" and two from "ab". Neither Enter nor Clear adds one.
    EXPECT_EQ(receiver.changes.size(), 7u) << "Clear tells nobody";

    // Without a receiver the keys that would call it must still work. The order matters: Home puts
    // the cursor at 0 so that Backspace takes the path that reports a backspace at the start.
    IFACETEXTLINE alone(nullptr, 0);
    for (BYTE key : {K('a'), IFACETEXTLINE::KeyHome, IFACETEXTLINE::KeyBackspace, IFACETEXTLINE::KeyHistoryBack,
                     IFACETEXTLINE::KeyHistoryForward, IFACETEXTLINE::KeyEnter})
        alone.OnKey(key);
    EXPECT_STREQ(alone.GetText(), "");
}

TEST(IfaceTextLine, HistoryNeedsAReceiverThatKeepsOne) {
    ifacetextline_test_Receiver receiver;  // history off
    IFACETEXTLINE line(&receiver, 0);
    line.TypeString("x");
    // The recorder does not override the history calls, so both keys meet the receiver's defaults.
    // The text stays and the single report is the one for typing x.
    line.OnKey(IFACETEXTLINE::KeyHistoryBack);
    line.OnKey(IFACETEXTLINE::KeyHistoryForward);
    EXPECT_STREQ(line.GetText(), "x");
    EXPECT_EQ(receiver.changes.size(), 1u);
}

// The chat history: the lines the player typed, among the others, in the buffer itself.
TEST(IfaceTextLine, HistoryWalksTheTypedLinesOfTheBuffer) {
    // Here the buffer itself is the receiver. The last argument of AddLine marks a line as typed,
    // and the walk skips those added with 0.
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    IFACETEXTLINE line(&buffer, 0);
    buffer.AddLine(0, "first typed", 1);
    buffer.AddLine(0, "from the server", 0);
    buffer.AddLine(0, "second typed", 1);
    buffer.AddLine(0, "system line", 0);
    buffer.AddLine(0, "third typed", 1);
    buffer.AddLine(0, "another", 0);

    // The draft is not kept: the first step back replaces it, and walking forward past the newest
    // line leaves an empty text, not "draft".
    line.TypeString("draft");
    struct Step {
        BYTE key;
        const char* text;
        bool cursorSet;
    };
    using L = IFACETEXTLINE;
    const Step steps[] = {
        {L::KeyHistoryBack, "third typed", true},
        {L::KeyHistoryBack, "second typed", true},
        {L::KeyHistoryBack, "first typed", true},
        {L::KeyHistoryBack, "first typed", true},  // the oldest: it stays
        {L::KeyHistoryForward, "second typed", true},
        {L::KeyHistoryForward, "third typed", true},
        {L::KeyHistoryForward, "", false},  // past the newest
        {L::KeyHistoryForward, "", false},  // nothing to walk from
        {L::KeyHistoryBack, "third typed", true},
    };
    for (const Step& s : steps) {
        line.OnKey(s.key);
        EXPECT_EQ(std::string(line.GetText()), s.text);
        EXPECT_EQ(line.GetCursor(), line.GetLength());
        EXPECT_EQ(buffer.GetHistoryCursor() != nullptr, s.cursorSet) << s.text;
        if (s.cursorSet) {
            EXPECT_EQ(std::string(buffer.GetHistoryCursor()->GetText()), s.text);
        }
    }

    // The parsed line ends the walk: the next one starts at the newest again.
    line.OnKey(L::KeyHistoryBack);
    // The table ends on "third typed", so the step back before this Enter shows "second typed".
    // Had Enter not reset the walk, the next step back would give "first typed" instead of the
    // newest line.
    line.OnKey(L::KeyEnter);
    EXPECT_EQ(buffer.GetHistoryCursor(), nullptr);
    line.OnKey(L::KeyHistoryBack);
    EXPECT_STREQ(line.GetText(), "third typed");
}

TEST(IfaceTextLine, HistoryBackWithoutTypedLinesKeepsTheText) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    IFACETEXTLINE line(&buffer, 0);
    // With no typed line there is nothing to step to, so the text must survive and the history
    // cursor must stay null.
    buffer.AddLine(0, "only the server", 0);
    line.TypeString("draft");
    line.OnKey(IFACETEXTLINE::KeyHistoryBack);
    EXPECT_STREQ(line.GetText(), "draft");
    EXPECT_EQ(buffer.GetHistoryCursor(), nullptr);
}

// The cursor at 0 decides, not an empty text. The first Backspace at cursor 2 removes the i and
// keeps the mark. After Home the second one drops the mark, leaving "h" untouched.
TEST(IfaceTextLine, BackspaceOnAnEmptyChatLineDropsTheReplyTarget) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    IFACETEXTLINE line(&buffer, 0);
    buffer.SetMarkedLine(4, 3, "Pilot");
    line.TypeString("hi");
    line.OnKey(IFACETEXTLINE::KeyBackspace);
    // The out pointers may be null when just the returned value is wanted: 4 as it was set, or -1
    // when no line is marked.
    EXPECT_EQ(buffer.GetMarkedLine(nullptr, nullptr, nullptr), 4) << "not at the start yet";
    line.OnKey(IFACETEXTLINE::KeyHome);
    line.OnKey(IFACETEXTLINE::KeyBackspace);
    EXPECT_EQ(buffer.GetMarkedLine(nullptr, nullptr, nullptr), -1);
    EXPECT_STREQ(line.GetText(), "h");
}

}  // namespace
