/*
 * Drives an IFACETEXTBUFFER through its public calls and checks both the stored text and the
 * layout of the records in its fixed-size arena. Lines go in at the newest end, and when a record
 * has no room left the oldest lines give way, so many tests work with exact byte offsets. A record
 * takes 24 bytes plus the text and its terminator, rounded up to a multiple of four: an empty text
 * needs 28, eight characters need 36. Two helpers walk the linked records, one to collect the
 * texts and one to check links, sizes and overlaps. The wrap tests at the end need a running
 * screen and fonts, which their fixture sets up. The script tests share globals that the runner
 * callback writes.
 */
#include "iface/ifacetextbuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "host/exception.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextline.h"
#include "tests/support/countingnew.h"
#include "tests/support/guiscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/testfont.h"

namespace {

using testsupport::GuiScreen;

// Walks from the oldest line to the newest. A fresh or cleared buffer yields two empty strings for
// its starting records, so callers count or erase those two until the arena has wrapped over them.
std::vector<std::string> ifacetextbuffer_test_Texts(const IFACETEXTBUFFER& buffer) {
    std::vector<std::string> texts;
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine(); line; line = line->GetNext())
        texts.emplace_back(line->GetText());
    return texts;
}

// The lines read from the newest back must be the lines read from the oldest on, every
// record must lie inside the arena with room for its text, and no two may overlap.
::testing::AssertionResult ifacetextbuffer_test_Sound(const IFACETEXTBUFFER& buffer) {
    std::vector<const IFACETEXTLINEREC*> forward;
    const IFACETEXTLINEREC* first = buffer.GetFirstLine();
    if (!first) return ::testing::AssertionFailure() << "no lines";
    if (first->GetPrevious()) return ::testing::AssertionFailure() << "the first line has an older one";
    for (const IFACETEXTLINEREC* line = first; line; line = line->GetNext()) {
        // Bounds the walk so that a broken link fails instead of hanging. The limit is out of
        // reach for a good list: the largest arena, 0x20000 bytes, holds at most 4681 records of
        // the smallest size, 28.
        if (forward.size() > 100000) return ::testing::AssertionFailure() << "the lines run in a circle";
        // Checks the back link at each step, so the backward walk needs no second loop: if every
        // newer line points back to its older one, both directions give the same lines.
        if (line->GetNext() && line->GetNext()->GetPrevious() != line)
            return ::testing::AssertionFailure() << "a newer line does not point back";
        forward.push_back(line);
    }
    if (forward.back() != buffer.GetLastLine()) return ::testing::AssertionFailure() << "the walk ends off the last";
    std::set<std::pair<int, int>> spans;
    for (const IFACETEXTLINEREC* line : forward) {
        // Offsets must be multiples of four because each record starts with a header whose fields
        // need alignment. The end may equal the arena size, since a record can fill the arena to
        // its last byte.
        const int at = buffer.OffsetOf(line);
        const int size = line->size;
        if (at < 0 || at % 4 != 0 || at + size > buffer.GetArenaSize())
            return ::testing::AssertionFailure() << "a record at " << at << " of " << size << " bytes";
        // The bound stops the scan when a terminator has been overwritten. It is well above 1023,
        // the longest text a line keeps, so an overrun shows up as a size mismatch below.
        const std::size_t length = strnlen(line->GetText(), 2048);
        // The size must match the text exactly, not merely be large enough: 20 characters need 24
        // + 21 = 45 bytes, so only 48 passes.
        if (size != IFACETEXTLINEREC::SizeFor(static_cast<int>(length)))
            return ::testing::AssertionFailure() << "a record of " << size << " bytes holds " << length;
        // Compares half-open ranges, so records that touch, such as 0..28 and 28..56, do not count
        // as overlapping. The links alone would not reveal an old record that was overwritten but
        // left in the list.
        for (const auto& [from, to] : spans)
            if (at < to && from < at + size)
                return ::testing::AssertionFailure() << "records at " << from << " and " << at << " overlap";
        spans.emplace(at, at + size);
    }
    return ::testing::AssertionSuccess();
}

std::string ifacetextbuffer_test_Repeat(char c, std::size_t n) { return std::string(n, c); }

// ---- arena and lines

TEST(IfaceTextBuffer, AnEmptyBufferHoldsTwoEmptyRecordsAndClearPutsThemBack) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    // Used before and after Clear, so both states are held to the same layout. An ASSERT in here
    // leaves only the lambda; the test itself goes on.
    auto expectEmpty = [&] {
        const IFACETEXTLINEREC* first = buffer.GetFirstLine();
        const IFACETEXTLINEREC* last = buffer.GetLastLine();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(buffer.OffsetOf(first), 0);
        EXPECT_EQ(buffer.OffsetOf(last), 28);
        EXPECT_EQ(first->GetNext(), last);
        for (const IFACETEXTLINEREC* line : {first, last}) {
            EXPECT_EQ(line->size, 28);
            EXPECT_EQ(line->rows, 0);
            EXPECT_EQ(line->own, 0);
            EXPECT_EQ(line->colour, 0u);
            EXPECT_STREQ(line->GetText(), "");
        }
    };
    expectEmpty();
    // Each record takes 44 bytes, 13200 in all against an arena of 4096, so the buffer has wrapped
    // several times and its first line is no longer at offset 0 by way of the starting records
    // when Clear runs.
    for (int i = 0; i < 300; ++i) buffer.AddLine(0xFF112233u, "some line of text", 1);
    buffer.SetMarkedLine(3, 2, "Pilot");
    const IFACETEXTLINEREC* first = buffer.Clear();
    EXPECT_EQ(first, buffer.GetFirstLine());
    expectEmpty();
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer).size(), 2u);
    EXPECT_EQ(buffer.GetMarkedLine(nullptr, nullptr, nullptr), 3) << "the marked line stays";
}

// Sizes above 0x20000 are lowered to it, sizes below the minimum, negative ones included, are
// raised to it, and a size in between such as 512 is taken as it is.
TEST(IfaceTextBuffer, ArenaSizesAreKeptWithinTheirBounds) {
    EXPECT_EQ(IFACETEXTBUFFER(nullptr, nullptr, 0x40000).GetArenaSize(), 0x20000);
    EXPECT_EQ(IFACETEXTBUFFER(nullptr, nullptr, 0x20000).GetArenaSize(), 0x20000);
    EXPECT_EQ(IFACETEXTBUFFER(nullptr, nullptr, 512).GetArenaSize(), 512);
    // Too small for the two empty records and a line: the least that holds them.
    IFACETEXTBUFFER tiny(nullptr, nullptr, 10);
    EXPECT_EQ(tiny.GetArenaSize(), IFACETEXTBUFFER::MinArenaSize);
    // Beside the two empty records the smallest arena leaves room for a 28-byte record, which
    // holds three characters. Six characters do not fit, and the ellipsis alone uses up the room.
    tiny.AddLine(0, "abcdef", 0);
    EXPECT_TRUE(ifacetextbuffer_test_Sound(tiny));
    EXPECT_EQ(std::string(tiny.GetLastLine()->GetText()), "...");
    IFACETEXTBUFFER negative(nullptr, nullptr, -5);
    EXPECT_EQ(negative.GetArenaSize(), IFACETEXTBUFFER::MinArenaSize);
}

TEST(IfaceTextBuffer, ALineLongerThan1023CharactersKeeps1020AndAnEllipsis) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 0x20000);
    std::string text;
    // Letters that change with the position make a cut at the wrong place visible, which a run of
    // one letter would hide.
    for (int i = 0; i < 1200; ++i) text += static_cast<char>('a' + i % 26);
    buffer.AddLine(0, text.c_str(), 0);
    const IFACETEXTLINEREC* line = buffer.GetLastLine();
    EXPECT_EQ(std::string(line->GetText()), text.substr(0, 1020) + "...");
    // 1020 characters and three dots make 1023, and with the terminator and the 24-byte header
    // that is 1048.
    EXPECT_EQ(line->size, 1048);
    // 1023 characters are kept as they are.
    buffer.AddLine(0, text.substr(0, 1023).c_str(), 0);
    EXPECT_EQ(std::string(buffer.GetLastLine()->GetText()), text.substr(0, 1023));
    EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer));
}

TEST(IfaceTextBuffer, FormattedLinesAreBoundedTo1023Characters) {
    testfiles::LogFolder logs;  // an overflowing format is logged
    IFACETEXTBUFFER buffer(nullptr, nullptr, 0x20000);
    buffer.AddLineF(0xFF445566u, "%s has %d credits", "Pilot", 1200);
    EXPECT_EQ(std::string(buffer.GetLastLine()->GetText()), "Pilot has 1200 credits");
    EXPECT_EQ(buffer.GetLastLine()->colour, 0xFF445566u);
    EXPECT_EQ(buffer.GetLastLine()->own, 0);
    // The formatted text is cut at 1023 characters before it is stored as a line. It then no
    // longer counts as too long, so it gets no ellipsis, unlike an overlong text given to AddLine.
    buffer.PrintF("%s|%s", ifacetextbuffer_test_Repeat('a', 1500).c_str(), "tail");
    EXPECT_EQ(std::string(buffer.GetLastLine()->GetText()), ifacetextbuffer_test_Repeat('a', 1023));
    EXPECT_EQ(buffer.GetLastLine()->colour, 0u);
    // Formatted text passes through the same splitting as plain text, so the last line holds just
    // the part after the break.
    buffer.PrintF("two\nlines");
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer).back(), "lines");
}

TEST(IfaceTextBuffer, LineBreaksSplitTheTextIntoLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Each \r and each \n ends a line by itself. A \r\n pair therefore leaves an empty line
    // between its neighbours, and a break at the end of the text adds an empty last line.
    const Case cases[] = {
        {"a\r\nb", {"a", "", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"\r\r", {"", "", ""}},
        {"one", {"one"}},
        {"", {""}},
        {"end\n", {"end", ""}},
    };
    for (const Case& c : cases) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
        buffer.AddLine(0xFF00FF00u, c.text, 1);
        std::vector<std::string> lines = ifacetextbuffer_test_Texts(buffer);
        lines.erase(lines.begin(), lines.begin() + 2);  // the empty records
        EXPECT_EQ(lines, c.lines) << c.text;
        // Skips the two starting records. Every piece of a split text must carry the colour and
        // the own flag given for the whole.
        for (const IFACETEXTLINEREC* line = buffer.GetFirstLine()->GetNext()->GetNext(); line; line = line->GetNext()) {
            EXPECT_EQ(line->colour, 0xFF00FF00u);
            EXPECT_EQ(line->own, 1);
        }
    }
}

TEST(IfaceTextBuffer, EveryByteIsStoredAndOneBecomesAPercentSign) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    std::string text;
    // Leaves out the two line breaks, which would split the text, and zero, which would end it.
    // That makes 253 bytes, including those above 127, which are negative where char is signed.
    for (int b = 1; b <= 255; ++b)
        if (b != '\r' && b != '\n') text += static_cast<char>(b);
    buffer.AddLine(0, text.c_str(), 0);
    std::string want = text;
    // The loop starts at 1, so index 0 holds the byte that is stored as a percent sign.
    want[0] = '%';
    EXPECT_EQ(std::string(buffer.GetLastLine()->GetText()), want);
    // Two starting records and one line: none of the other control bytes may act as a break.
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer).size(), 3u);
}

// Follows the write position through an arena of 200 bytes. A record goes right behind the newest
// one, or to offset 0 when it would pass the end, and the old records it touches are dropped.
TEST(IfaceTextBuffer, ASmallArenaDropsTheOldestLinesAndWrapsToOffsetZero) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 200);
    const std::string twenty = ifacetextbuffer_test_Repeat('t', 20);  // a 48-byte record
    buffer.AddLine(0, "line one", 0);          // 36 bytes at 56
    buffer.AddLine(0, twenty.c_str(), 0);      // at 92
    buffer.AddLine(0, "second", 0);            // 32 bytes at 140
    EXPECT_EQ(buffer.OffsetOf(buffer.GetLastLine()), 140);
    EXPECT_EQ(buffer.OffsetOf(buffer.GetFirstLine()), 0);

    // 172 + 48 passes the end: the record goes to offset 0 and drops the two empty
    // records there, nothing more.
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('u', 20).c_str(), 0);
    EXPECT_EQ(buffer.OffsetOf(buffer.GetLastLine()), 0);
    EXPECT_EQ(buffer.OffsetOf(buffer.GetFirstLine()), 56);
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer), (std::vector<std::string>{"line one", twenty, "second", ifacetextbuffer_test_Repeat('u', 20)}));
    // The new oldest line must lose its link to the dropped one, whose bytes now belong to another
    // record.
    EXPECT_EQ(buffer.GetFirstLine()->GetPrevious(), nullptr);

    // Behind it at 48: "line one" (56) and the line at 92 are in the way.
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('v', 20).c_str(), 0);
    // The record spans 48..96, which cuts into 56..92 and 92..140. A line is dropped whole even if
    // only its first four bytes are needed, as happens to the one at 92.
    EXPECT_EQ(buffer.OffsetOf(buffer.GetLastLine()), 48);
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer), (std::vector<std::string>{"second", ifacetextbuffer_test_Repeat('u', 20), ifacetextbuffer_test_Repeat('v', 20)}));
    EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer));

    // Wrapped again with the first line above: everything to the arena's end goes and
    // the line at 0 leads, then what the new record covers there.
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('w', 20).c_str(), 0);  // 96..144: drops "second" at 140
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer), (std::vector<std::string>{ifacetextbuffer_test_Repeat('u', 20), ifacetextbuffer_test_Repeat('v', 20), ifacetextbuffer_test_Repeat('w', 20)}));
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('x', 60).c_str(), 0);  // 88 bytes: 144 + 88 > 200, to offset 0
    // The new record spans 0..88 and so covers the lines at 0 and 48. The line at 96 lies beyond
    // it and becomes the oldest.
    EXPECT_EQ(buffer.OffsetOf(buffer.GetLastLine()), 0);
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer), (std::vector<std::string>{ifacetextbuffer_test_Repeat('w', 20), ifacetextbuffer_test_Repeat('x', 60)}));
    EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer));
}

// Covers the case where the record the new line would be linked behind is itself overwritten. The
// list must then restart with the new line, with no link in either direction.
TEST(IfaceTextBuffer, ARecordAtOffsetZeroThatCoversTheLastLineBecomesTheOnlyLine) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 200);
    // The longest text that fits 200 bytes beside the two empty records: a 144-byte record.
    const std::string longest = ifacetextbuffer_test_Repeat('l', 119);
    buffer.AddLine(0, longest.c_str(), 0);  // 56..200
    EXPECT_EQ(buffer.OffsetOf(buffer.GetLastLine()), 56);
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('m', 119).c_str(), 0);  // to 0, covering 0, 28 and the last at 56
    const IFACETEXTLINEREC* only = buffer.GetLastLine();
    EXPECT_EQ(buffer.GetFirstLine(), only);
    EXPECT_EQ(only->GetPrevious(), nullptr);
    EXPECT_EQ(only->GetNext(), nullptr);
    EXPECT_EQ(buffer.OffsetOf(only), 0);
    EXPECT_EQ(std::string(only->GetText()), ifacetextbuffer_test_Repeat('m', 119));
    // Goes to offset 144, right behind the only record, and shows that the list can grow again
    // from a single line.
    buffer.AddLine(0, "after", 0);
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer), (std::vector<std::string>{ifacetextbuffer_test_Repeat('m', 119), "after"}));
    EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer));
}

// The room for a text is the arena less 56 bytes for the empty records, less the header and
// terminator, with the record rounded down to a multiple of four. An arena of 200 leaves 144
// bytes, so 119 characters. An arena of 1103 leaves 1047, usable as 1044, so 1019; one byte more
// leaves 1048 and the full 1023.
TEST(IfaceTextBuffer, ALineTooLongForTheArenaIsCutToFitWithAnEllipsis) {
    struct Case {
        int arena;
        std::size_t kept;  // characters stored of a 1,023-character line
    };
    // The record fits the arena minus the two empty records.
    const Case cases[] = {{200, 119}, {512, 431}, {1024, 943}, {1103, 1019}, {1104, 1023}, {2048, 1023}};
    for (const Case& c : cases) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, c.arena);
        buffer.AddLine(0, "before", 0);
        // Repeats the line so that it also lands on its own predecessor. In the arena of 200 it
        // goes to offset 0 in every round and replaces the only line left.
        for (int round = 0; round < 3; ++round) {
            std::string text = ifacetextbuffer_test_Repeat('p', 1023);
            buffer.AddLine(0xFFABCDEFu, text.c_str(), 0);
            const std::string stored = buffer.GetLastLine()->GetText();
            ASSERT_EQ(stored.size(), c.kept) << c.arena;
            if (c.kept < 1023) {
                EXPECT_EQ(stored, ifacetextbuffer_test_Repeat('p', c.kept - 3) + "...") << c.arena;
            }
            // The limit holds even after the empty records are gone, so the length kept does not
            // depend on what the arena holds at the moment.
            EXPECT_LE(buffer.GetLastLine()->size, c.arena - 56);
            EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer)) << c.arena;
        }
        buffer.AddLine(0, "after", 0);
        EXPECT_EQ(ifacetextbuffer_test_Texts(buffer).back(), "after");
        EXPECT_TRUE(ifacetextbuffer_test_Sound(buffer)) << c.arena;
    }
}

// Checks the whole list after each line, so a failure names the very line that broke it. The sizes
// include 84, where little more than the empty records fits, and 333, which is not a multiple of
// four.
TEST(IfaceTextBuffer, ManyLinesOfEveryLengthKeepEveryArenaSound) {
    std::uint32_t seed = 12345;
    // A fixed seed and 32-bit unsigned wraparound give the same sequence on every run, so a
    // failing arena and line number can be reproduced.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int arena : {84, 200, 333, 512, 1024, 2048, 5000}) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, arena);
        std::string newest;
        for (int i = 0; i < 3000; ++i) {
            // Lengths run from 0 to 1399, so empty lines and lines beyond the limit of 1023 both
            // occur.
            const std::size_t length = next() % 1400;
            std::string text(length, 'a');
            for (char& c : text) c = static_cast<char>('a' + next() % 26);
            buffer.AddLine(0, text.c_str(), static_cast<BYTE>(i & 1));
            ASSERT_TRUE(ifacetextbuffer_test_Sound(buffer)) << "arena " << arena << " line " << i;
            // From 1104 bytes on, 1104 - 56 = 1048 holds the longest record, so the arena never
            // shortens a line and the expected text depends on its length alone.
            if (arena >= 1104) {
                ASSERT_EQ(std::string(buffer.GetLastLine()->GetText()),
                          length > 1023 ? text.substr(0, 1020) + "..." : text);
            }
        }
    }
}

// The result is the first line at which the running sum of rows reaches the wanted row. With rows
// 1, 2 and 3 the sums are 1, 3 and 6, so rows 2 and 3 give b and rows 4 to 6 give c.
TEST(IfaceTextBuffer, FindLineByRowWalksTheSummedRows) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    EXPECT_EQ(buffer.GetWrappedLineCount(), 0);
    buffer.AddLine(0, "a", 0);
    buffer.AddLine(0, "b", 0);
    buffer.AddLine(0, "c", 0);
    IFACETEXTLINEREC* a = buffer.GetFirstLine()->GetNext()->GetNext();
    IFACETEXTLINEREC* b = a->GetNext();
    IFACETEXTLINEREC* c = b->GetNext();
    // Without a wrap font the counts stay 0, so they are set by hand here. The two empty records
    // keep 0 rows, which is why row 0 already matches the first line.
    a->rows = 1;
    b->rows = 2;
    c->rows = 3;
    EXPECT_EQ(buffer.GetWrappedLineCount(), 6);
    EXPECT_EQ(buffer.FindLineByRow(0), buffer.GetFirstLine());
    EXPECT_EQ(buffer.FindLineByRow(1), a);
    EXPECT_EQ(buffer.FindLineByRow(2), b);
    EXPECT_EQ(buffer.FindLineByRow(3), b);
    EXPECT_EQ(buffer.FindLineByRow(4), c);
    EXPECT_EQ(buffer.FindLineByRow(6), c);
    EXPECT_EQ(buffer.FindLineByRow(7), c) << "never reached: the newest";
}

TEST(IfaceTextBuffer, TheMarkedLineKeepsItsOwnCopyOfTheName) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 512);
    // Start values that no expected result uses, so the checks below show that the call writes its
    // outputs even when nothing is marked.
    std::int32_t index = 5, kind = 5;
    const char* text = "x";
    EXPECT_EQ(buffer.GetMarkedLine(&index, &kind, &text), -1);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(text, nullptr);

    std::string name(200, 'n');
    buffer.SetMarkedLine(7, 3, name.c_str());
    // Overwrites the characters with the same length, so a buffer that had kept the caller's
    // pointer would now return z instead of n.
    name.assign(200, 'z');
    EXPECT_EQ(buffer.GetMarkedLine(&index, &kind, &text), 7);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(std::string(text), std::string(200, 'n'));
    EXPECT_EQ(buffer.GetMarkedLine(nullptr, nullptr, nullptr), 7) << "outs may be left out";

    // A negative index removes the mark, and the kind and name that come with it are not kept: the
    // kind reads -1, not 9.
    buffer.SetMarkedLine(-1, 9, "ignored");
    EXPECT_EQ(buffer.GetMarkedLine(&index, &kind, &text), -1);
    EXPECT_EQ(kind, -1);
    buffer.SetMarkedLine(2, 1, "Pilot");
    buffer.OnBackspaceAtStart();
    EXPECT_EQ(buffer.GetMarkedLine(nullptr, nullptr, nullptr), -1);
}

// One call of the runner. The path is kept as a string of its own, so a later change of the
// pending path cannot alter what the test compares.
struct ifacetextbuffer_test_Run {
    std::string path;
    std::int32_t line;
    HOSTCONTEXT* context;
    IFACETEXTBUFFER* buffer;
};
std::vector<ifacetextbuffer_test_Run> ifacetextbuffer_test_Runs;
bool ifacetextbuffer_test_Repend = false;

// Records the call first and only then sets the script pending again, since the path it was handed
// may be the buffer's own storage. Moving the line on by 3 tells the new pending line from the old
// one.
void ifacetextbuffer_test_Runner(const char* path, std::int32_t line, HOSTCONTEXT* context, IFACETEXTBUFFER* buffer) {
    ifacetextbuffer_test_Runs.push_back({path, line, context, buffer});
    if (ifacetextbuffer_test_Repend) buffer->SetPendingScript(path, line + 3);
}

TEST(IfaceTextBuffer, APendingScriptResumesOnceFromItsLine) {
    ifacetextbuffer_test_Runs.clear();
    ifacetextbuffer_test_Repend = false;
    SetIFACEChatScriptRunner(ifacetextbuffer_test_Runner);
    HOSTCONTEXT context{};
    IFACETEXTBUFFER buffer(&context, nullptr, 512);
    buffer.ResumeChatScript();
    EXPECT_TRUE(ifacetextbuffer_test_Runs.empty()) << "nothing pending";

    const std::string path = "scripts\\" + ifacetextbuffer_test_Repeat('s', 40) + ".txt";
    buffer.SetPendingScript(path.c_str(), 4);
    // 31 characters of the path are kept: the eight of the folder part and 23 of the 40 letters,
    // so the extension is lost.
    EXPECT_EQ(std::string(buffer.GetPendingScriptPath()), path.substr(0, 31));
    buffer.ResumeChatScript();
    // The second call must find nothing pending. Resuming uses up the pending line, which then
    // reads -1.
    buffer.ResumeChatScript();
    ASSERT_EQ(ifacetextbuffer_test_Runs.size(), 1u);
    EXPECT_EQ(ifacetextbuffer_test_Runs[0].path, path.substr(0, 31));
    EXPECT_EQ(ifacetextbuffer_test_Runs[0].line, 4);
    EXPECT_EQ(ifacetextbuffer_test_Runs[0].context, &context);
    EXPECT_EQ(ifacetextbuffer_test_Runs[0].buffer, &buffer);
    EXPECT_EQ(buffer.GetPendingScriptLine(), -1);

    // A script that waits again while it runs stays pending.
    ifacetextbuffer_test_Repend = true;
    buffer.SetPendingScript("a.txt", 0);
    buffer.ResumeChatScript();
    EXPECT_EQ(buffer.GetPendingScriptLine(), 3);
    // The runner is set for all buffers, not for one, so it is taken out again for the tests that
    // follow.
    SetIFACEChatScriptRunner(nullptr);
    ifacetextbuffer_test_Repend = false;
}

TEST(IfaceTextBuffer, ClearForgetsTheHistoryCursor) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 512);
    IFACETEXTLINE edit(&buffer, 0);
    // The last argument marks the line as the user's own. The history keys stop at such lines and
    // pass over the others.
    buffer.AddLine(0, "typed", 1);
    edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
    ASSERT_NE(buffer.GetHistoryCursor(), nullptr);
    buffer.Clear();
    EXPECT_EQ(buffer.GetHistoryCursor(), nullptr);
    // The arena is reused: a walk from a stale cursor would read text as pointers.
    buffer.AddLine(0, ifacetextbuffer_test_Repeat('q', 300).c_str(), 0);
    edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
    EXPECT_EQ(buffer.GetHistoryCursor(), nullptr);
}

// The cursor is a plain pointer into the arena, so dropping the line it points to has to move it
// as well. Otherwise the next history key would follow links out of overwritten bytes.
TEST(IfaceTextBuffer, TheHistoryCursorMovesToTheFirstLineWhenItsLineIsDropped) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 200);
    IFACETEXTLINE edit(&buffer, 0);
    const std::string twenty = ifacetextbuffer_test_Repeat('o', 20);  // 48-byte records
    buffer.AddLine(0, "typed", 1);  // 56..88
    buffer.AddLine(0, twenty.c_str(), 0);  // 88..136
    buffer.AddLine(0, twenty.c_str(), 0);  // 136..184
    edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
    ASSERT_EQ(std::string(edit.GetText()), "typed");
    const IFACETEXTLINEREC* typed = buffer.GetHistoryCursor();
    buffer.AddLine(0, twenty.c_str(), 0);  // to 0: drops the records at 0 and 28
    EXPECT_EQ(buffer.GetHistoryCursor(), typed) << "still there";
    buffer.AddLine(0, twenty.c_str(), 0);  // 48..96: drops "typed" and the line at 88
    ASSERT_NE(std::string(buffer.GetFirstLine()->GetText()), "typed");
    EXPECT_EQ(buffer.GetHistoryCursor(), buffer.GetFirstLine());
    // The walk goes on from there without the dropped line.
    edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
    // No own line is left, so going back finds nothing and the cursor stays where the drop put it.
    // Going forward then leaves the history and empties the edit line.
    EXPECT_EQ(buffer.GetHistoryCursor(), buffer.GetFirstLine());
    edit.OnKey(IFACETEXTLINE::KeyHistoryForward);
    EXPECT_EQ(buffer.GetHistoryCursor(), nullptr);
    EXPECT_STREQ(edit.GetText(), "");

    // When the drop takes every line, the cursor lands on the new one.
    IFACETEXTBUFFER small(nullptr, nullptr, 200);
    IFACETEXTLINE line(&small, 0);
    small.AddLine(0, ifacetextbuffer_test_Repeat('l', 119).c_str(), 1);
    line.OnKey(IFACETEXTLINE::KeyHistoryBack);
    ASSERT_NE(small.GetHistoryCursor(), nullptr);
    // The record spans 0..144 and covers the empty records and the line at 56, so no old line is
    // left to move the cursor to.
    small.AddLine(0, ifacetextbuffer_test_Repeat('m', 119).c_str(), 0);
    EXPECT_EQ(small.GetHistoryCursor(), small.GetFirstLine());
    EXPECT_EQ(small.GetFirstLine(), small.GetLastLine());
}

// The text is built and the history cursor set before counting starts, so only the adding is
// measured. Each long line alone stores 1048 + 28 + 328 bytes, which over 5000 rounds fills the
// arena more than fifty times, so dropping and wrapping are measured too.
TEST(IfaceTextBuffer, AddingLinesAllocatesNothing) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 0x20000);
    IFACETEXTLINE edit(&buffer, 0);
    const std::string longLine = ifacetextbuffer_test_Repeat('k', 1500) + "\r\n" + ifacetextbuffer_test_Repeat('j', 300);
    buffer.AddLine(0, "typed", 1);
    edit.OnKey(IFACETEXTLINE::KeyHistoryBack);
    EXPECT_EQ(countingnew::Allocations([&] {
                  for (int i = 0; i < 5000; ++i) {
                      buffer.AddLine(0, longLine.c_str(), static_cast<BYTE>(i & 1));
                      buffer.AddText("short", 0);
                      buffer.AddMarkup(0xFF00FF00u, "with %SOUND(beep) a sound\\nand a break", 0);
                      buffer.PrintF("line %d", i);
                  }
              }),
              0);
    EXPECT_EQ(ifacetextbuffer_test_Texts(buffer).back(), "line 4999");
}

// ---- markup without an input manager

TEST(IfaceTextBuffer, MarkupMacrosAndEscapes) {
    struct Case {
        const char* text;
        BYTE escapes;
        std::vector<std::string> lines;
    };
    // A macro argument may have up to 31 characters. With 32, or without a closing parenthesis,
    // only the name and the opening parenthesis vanish and the rest stays as text. A percent sign
    // that starts no macro is kept. A backslash followed by n or r breaks the line only in escape
    // mode, a real line break in both modes.
    const Case cases[] = {
        {"a%b", 1, {"a%b"}},
        {"100% sure", 1, {"100% sure"}},
        {"x%SOUND(beep)y", 1, {"xy"}},
        {"x%sound(Beep)y", 1, {"xy"}},
        {"x%SOUND(beep", 1, {"xbeep"}},
        {"x%ACTION(Forward", 1, {"xForward"}},
        {"x%ACTION()y", 1, {"xy"}},
        {"x%ACTION(Forward)y", 1, {"xy"}},  // no input manager: the macro goes
        {"x%SOUND(0123456789012345678901234567890)y", 1, {"xy"}},
        {"x%SOUND(01234567890123456789012345678901)y", 1, {"x01234567890123456789012345678901)y"}},
        {"one\\ntwo\\rthree", 1, {"one", "two", "three"}},
        {"one\\ntwo", 0, {"one\\ntwo"}},
        {"a\nb", 1, {"a", "b"}},
        {"a\nb", 0, {"a", "b"}},
        {"", 1, {""}},
        {"end\\n", 1, {"end", ""}},
    };
    for (const Case& c : cases) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
        buffer.SetEscapeMode(c.escapes);
        buffer.AddMarkup(0xFF0000FFu, c.text, 0);
        std::vector<std::string> lines = ifacetextbuffer_test_Texts(buffer);
        lines.erase(lines.begin(), lines.begin() + 2);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(buffer.GetLastLine()->colour, 0xFF0000FFu);
    }
}

// The line keeps the 1000 a and 23 of the b. The other 77 are skipped rather than carried over to
// a new line, and reading goes on, so the break behind them still starts the next line.
TEST(IfaceTextBuffer, AMarkupLineStopsAt1023Characters) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 0x20000);
    const std::string text = ifacetextbuffer_test_Repeat('a', 1000) + ifacetextbuffer_test_Repeat('b', 100);
    buffer.AddMarkupText((text + "\\nnext").c_str(), 1);
    std::vector<std::string> lines = ifacetextbuffer_test_Texts(buffer);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], text.substr(0, 1023)) << "cut without an ellipsis";
    EXPECT_EQ(lines[3], "next");
    EXPECT_EQ(buffer.GetLastLine()->own, 1);
}

// ---- word wrap with the fixed-width test font on the device

class IfaceTextBufferWrap : public ::testing::Test {
protected:
    // The screen has to run before the fonts, which are made on its manager. If an ASSERT fails
    // here, the test body is skipped but TearDown still runs, and resetting an empty optional does
    // nothing.
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 16);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
        other.emplace(&*gui.screen.manager, 24, "TESTFONT2");
        ASSERT_TRUE(other->Ok());
        cw = font->CharWidth();
    }
    void TearDown() override {
        // The fonts go before the screen they were created on is stopped.
        font.reset();
        other.reset();
        gui.Stop();
    }
    FONTBITMAP* Glyphs() const { return font->Font()->GetBitmap(); }
    // Asks for the count first and then for each row separately, so a disagreement between the two
    // calls shows up as a missing or empty row.
    std::vector<std::string> Rows(IFACETEXTBUFFER& buffer, const char* text) {
        std::vector<std::string> rows;
        const int count = buffer.CountWrappedRows(text);
        for (int r = 0; r < count; ++r) {
            char row[1024];
            buffer.GetWrappedRow(text, row, sizeof row, r);
            rows.emplace_back(row);
        }
        return rows;
    }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    std::optional<testsupport::TestFont> font, other;
    int cw = 0;
};

// Widths are given as a text that just fits, so the cases do not depend on the font's size. With
// room for five characters, "ab cdefghijklmn" overflows at the e and breaks after the space. The
// rest has no space and is cut every five characters. The space at a break is not part of either
// row.
TEST_F(IfaceTextBufferWrap, RowsBreakAfterTheLastSpaceOrAtTheOverflowingCharacter) {
    struct Case {
        const char* text;
        const char* fits;  // the width is this text's
        BYTE escapes;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"short", "short", 1, {"short"}},
        {"aaaa bbbb cccc", "aaaa bbbb ", 1, {"aaaa bbbb", "cccc"}},
        {"aaaa bbbbb cccc", "aaaa bbbbb", 1, {"aaaa bbbbb", "cccc"}},  // the overflowing character is the space
        {"abcdefghijklmnop", "abcdefghij", 1, {"abcdefghij", "klmnop"}},
        {"ab cdefghijklmn", "cdefg", 1, {"ab", "cdefg", "hijkl", "mn"}},
        {"ab\\ncd", "abcdefghij", 1, {"ab", "cd"}},
        {"ab\\ncd", "abcdefghij", 0, {"ab\\ncd"}},
        {"ab\\n", "abcdefghij", 1, {"ab", ""}},
        {"", "abcdefghij", 1, {""}},
    };
    for (const Case& c : cases) {
        IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
        buffer.SetEscapeMode(c.escapes);
        buffer.WrapLines(Glyphs(), font->TextWidth(c.fits));
        EXPECT_EQ(Rows(buffer, c.text), c.rows) << c.text;
    }
}

TEST_F(IfaceTextBufferWrap, ACharacterWiderThanTheWidthStaysInItsRow) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    // One pixel less than a character, so nothing fits. Each row must still take one character, or
    // the wrapping would never move on.
    buffer.WrapLines(Glyphs(), cw - 1);
    EXPECT_EQ(Rows(buffer, "abc"), (std::vector<std::string>{"a", "b", "c"}));
    // One character per row would give 1000 rows, but the count stops at 255.
    buffer.WrapLines(Glyphs(), 0);
    EXPECT_EQ(buffer.CountWrappedRows(ifacetextbuffer_test_Repeat('w', 1000).c_str()), 255) << "a byte's worth";
}

TEST_F(IfaceTextBufferWrap, ARowPastTheLastIsEmpty) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    buffer.WrapLines(Glyphs(), font->TextWidth("aaaa bbbb "));
    char row[64];
    // The text has rows 0 and 1, so 2 is the first row past the end. The buffer still gets a
    // terminator and does not keep its old content.
    buffer.GetWrappedRow("aaaa bbbb cccc", row, sizeof row, 2);
    EXPECT_STREQ(row, "");
    buffer.GetWrappedRow("aaaa bbbb cccc", row, sizeof row, 1000);
    EXPECT_STREQ(row, "");
    // A row is cut to the buffer's room.
    char small[4];
    buffer.GetWrappedRow("aaaa bbbb cccc", small, sizeof small, 0);
    EXPECT_STREQ(small, "aaa");
}

// The count of each line is stored in its record and redone only when the font or the width
// changes. Lines added later are counted as they come in.
TEST_F(IfaceTextBufferWrap, RowCountsAreCachedForOneFontAndWidth) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    buffer.AddLine(0, "aaaa bbbb cccc", 0);
    EXPECT_EQ(buffer.GetLastLine()->rows, 0) << "no font yet";
    buffer.WrapLines(Glyphs(), font->TextWidth("aaaa bbbb "));
    // This pointer stays good through the next AddLine, because the arena of 4096 bytes is far
    // from full and no record is dropped or moved.
    IFACETEXTLINEREC* line = buffer.GetLastLine();
    EXPECT_EQ(line->rows, 2);
    EXPECT_EQ(buffer.GetWrappedLineCount(), 4) << "the empty records are a row each";
    buffer.AddLine(0, "dddd eeee ffff gggg", 0);
    EXPECT_EQ(buffer.GetLastLine()->rows, 2) << "counted as it is added";

    // The same font and width leave the counts alone (a changed count shows it).
    line->rows = 99;
    buffer.WrapLines(Glyphs(), font->TextWidth("aaaa bbbb "));
    EXPECT_EQ(line->rows, 99);
    buffer.WrapLines(Glyphs(), font->TextWidth("aaaa "));
    EXPECT_EQ(line->rows, 3);
    line->rows = 99;
    const int wide = other->CharWidth();
    // Changes the font alone and keeps the width, so a cache that compared just the width would
    // leave the 99 in place.
    buffer.WrapLines(other->Font()->GetBitmap(), font->TextWidth("aaaa "));
    EXPECT_EQ(line->rows, buffer.CountWrappedRows("aaaa bbbb cccc"));
    EXPECT_NE(line->rows, 99);
    EXPECT_GT(wide, cw);
    EXPECT_EQ(buffer.GetWrapFont(), other->Font()->GetBitmap());
    // Clear keeps the cache.
    buffer.Clear();
    EXPECT_EQ(buffer.GetWrapWidth(), font->TextWidth("aaaa "));
}

// The 3000 lines take 212 bytes each, over four times the arena, so counting the rows and dropping
// old lines are both part of what is measured.
TEST_F(IfaceTextBufferWrap, AddingWithACachedWrapFontAllocatesNothing) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 0x20000);
    buffer.WrapLines(Glyphs(), 300);
    const std::string text = "a line of words that wraps over several rows of the chat output, " + ifacetextbuffer_test_Repeat('z', 120);
    buffer.AddLine(0, text.c_str(), 0);  // the font's glyph table is made by now
    EXPECT_EQ(countingnew::Allocations([&] {
                  for (int i = 0; i < 3000; ++i) buffer.AddLine(0, text.c_str(), 0);
              }),
              0);
    EXPECT_GT(buffer.GetLastLine()->rows, 1);
}

}  // namespace
