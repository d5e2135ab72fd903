/*
 * Checks a list of timed events, in which each key pairs a time with an offset into one shared
 * buffer of zero-terminated strings. The keys sit in a TKArray sorted by time and the strings lie
 * in the buffer in the same order, so inserting or deleting an event adjusts both. Events are read
 * in two steps: kvTKEvents_SetupIterator sets a time window, then kvTKEvents_GetNextEvent is
 * called until it answers false, and a change to the list ends the iteration.
 * kvTKEvents_CreateFromFile reads a binary form tagged TKEB and a text form tagged TKEV.
 */
#include "engine/Actor/tkevents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/tkarray.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace tkevents_test {

using animfiles::F32;
using animfiles::U32;

struct List {
    kvTKEvents* list = kvTKEvents_Create();
    List() = default;
    // Takes over l without creating a list of its own; l is null when a read was refused.
    explicit List(kvTKEvents* l) : list(l) {}
    ~List() { kvTKEvents_Destroy(&list); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

using Events = std::vector<std::pair<float, std::string>>;

// Collects the events of one window and copies their strings, so the result does not depend on
// later changes to the list.
Events Window(kvTKEvents* list, float start, float end) {
    kvTKEvents_SetupIterator(list, start, end);
    Events out;
    float time = -1;
    const char* string = nullptr;
    while (out.size() < 100 && kvTKEvents_GetNextEvent(list, &time, &string)) out.emplace_back(time, string);
    // The call that answers false also clears both outputs. If the loop stops at its limit of 100
    // instead, string still points at an event and the next check fails, so an iteration that does
    // not end shows up as a failure and not as a hang.
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(string, nullptr);
    return out;
}

// Every event with its string, in key order.
Events All(kvTKEvents* list) { return Window(list, -1e30f, 1e30f); }

// A key is 8 bytes, the float time and then the 32-bit offset at byte 4. memcpy reads the offset
// without treating the raw element as another type.
std::vector<std::uint32_t> Offsets(const kvTKEvents* list) {
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; i < list->Keys->count; ++i) {
        std::uint32_t offset;
        std::memcpy(&offset, static_cast<const char*>(kvTKArray_Element(list->Keys, i)) + 4, 4);
        out.push_back(offset);
    }
    return out;
}

// The length is passed because the buffer has zero bytes between its strings. Data is null in a
// list without events, and a std::string cannot be built from that.
std::string DataOf(const kvTKEvents* list) { return list->Data ? std::string(list->Data, list->DataSize) : ""; }

std::string Binary(const kvTKEvents* list) {
    bool ok = false;
    const std::string bytes =
        animfiles::Written([&](kvVFile* f) { return kvTKEvents_WriteToBinaryFile(list, f); }, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

kvTKEvents* Read(const std::string& bytes) {
    animfiles::Reader file(bytes);
    return kvTKEvents_CreateFromFile(file.get());
}

// The binary form of a list with the data and (time, offset) keys given.
std::string BinaryOf(const std::string& data, const std::vector<std::pair<float, std::uint32_t>>& keys,
                     std::uint32_t elementSize = 8) {
    // Layout: tag, version, data size and the string data, followed by the key array in its own
    // binary form of count, element size and elements. A differing elementSize changes only the
    // number written; the keys stay 8 bytes long, which lets a test build an image that
    // contradicts itself.
    std::string out = "TKEB" + U32(0xF0) + U32(static_cast<std::uint32_t>(data.size())) + data;
    out += U32(static_cast<std::uint32_t>(keys.size())) + U32(elementSize);
    for (const auto& [time, offset] : keys) out += F32(time) + U32(offset);
    return out;
}

class TKEventsTest : public ::testing::Test {
protected:
    // a at 1.0 and b at 2.0.
    void MakeAB() {
        // The later time goes in first, so the list has to place "a" ahead of "b" in both the keys
        // and the data.
        ASSERT_TRUE(kvTKEvents_Insert(ab_.list, 2.0f, "b"));
        ASSERT_TRUE(kvTKEvents_Insert(ab_.list, 1.0f, "a"));
    }

    testfiles::TempFolder folder_;
    testfiles::WorkingFolder cwd_{folder_.path()};
    testfiles::ClientFolder client_{folder_.path()};
    testsupport::EngineErrors errors_;
    List ab_;
};

TEST_F(TKEventsTest, NewListHasNoIteration) {
    List l;
    ASSERT_NE(l.list, nullptr);
    EXPECT_EQ(kvTKEvents_GetCount(l.list), 0);
    EXPECT_EQ(l.list->DataSize, 0u);
    EXPECT_EQ(l.list->Data, nullptr);
    float time = 5;
    const char* string = "x";
    // Asking without a window set up answers false and still clears both outputs.
    EXPECT_FALSE(kvTKEvents_GetNextEvent(l.list, &time, &string));
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(Window(l.list, 0, 10), Events{});
}

TEST_F(TKEventsTest, WindowsIncludeTheirStartAndNotTheirEnd) {
    MakeAB();
    EXPECT_EQ(DataOf(ab_.list), std::string("a\0b\0", 4));
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0, 2}));
    // Both bounds are shifted by the same small tolerance. A start of 1.000005 still takes the
    // event at 1.0, while 1.00002 is too far past it. In the same way an end of 1.00001 does not
    // yet reach that event, but 2.00002 does reach the one at 2.0. Equal or reversed bounds give
    // nothing.
    const struct {
        float start, end;
        Events events;
    } cases[] = {
        {1.0f, 2.0f, {{1.0f, "a"}}},
        {0.0f, 2.5f, {{1.0f, "a"}, {2.0f, "b"}}},
        {2.0f, 2.0f, {}},
        {2.0f, 2.1f, {{2.0f, "b"}}},
        {1.000005f, 1.5f, {{1.0f, "a"}}},  // within the tolerance of the start
        {1.00002f, 2.00002f, {{2.0f, "b"}}},
        {0.0f, 1.00001f, {}},  // the end must lie more than the tolerance past an event
        {3.0f, 1.0f, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Window(ab_.list, c.start, c.end), c.events) << c.start << " " << c.end;
}

// The shared tolerance is what makes windows join up: an event left out at the end of one window
// is taken at the start of the next.
TEST_F(TKEventsTest, ConsecutiveWindowsReportEveryEventOnce) {
    List l;
    const float times[] = {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.6f};
    for (float t : times) ASSERT_TRUE(kvTKEvents_Insert(l.list, t, ("e" + std::to_string(t)).c_str()));
    std::vector<float> seen;
    float previous = 0;
    for (int frame = 1; frame <= 40; ++frame) {
        const float now = frame * 0.05f;
        for (const auto& e : Window(l.list, previous, now)) seen.push_back(e.first);
        // The very same float ends one window and starts the next. Computing the start again by
        // other arithmetic could round differently and lose or repeat an event on the boundary,
        // such as those near 0.25, 0.5 and 1.0.
        previous = now;
    }
    EXPECT_EQ(seen, std::vector<float>(std::begin(times), std::end(times)));
}

TEST_F(TKEventsTest, InsertionAndDeletionKeepStringsInKeyOrder) {
    MakeAB();
    ASSERT_TRUE(kvTKEvents_Insert(ab_.list, 1.5f, "c"));
    EXPECT_EQ(DataOf(ab_.list), std::string("a\0c\0b\0", 6));
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(ab_.list->DataSize, 6u);
    ASSERT_TRUE(kvTKEvents_Insert(ab_.list, 0.5f, "long"));
    EXPECT_EQ(DataOf(ab_.list), std::string("long\0a\0c\0b\0", 11));
    // "long" takes 5 bytes with its zero, so the older offsets 0, 2 and 4 each move up by 5.
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0, 5, 7, 9}));

    // Refused: an event at the time or just before it.
    EXPECT_FALSE(kvTKEvents_Insert(ab_.list, 1.5f, "x"));
    EXPECT_FALSE(kvTKEvents_Insert(ab_.list, 1.000005f, "x"));
    // A refused insertion must leave the string buffer alone as well as the keys.
    EXPECT_EQ(DataOf(ab_.list), std::string("long\0a\0c\0b\0", 11));

    // The time is a little past 1.5 and still finds "c". Its 2 bytes go, so "b" moves from 9 to 7.
    ASSERT_TRUE(kvTKEvents_Delete(ab_.list, 1.500005f));
    EXPECT_EQ(DataOf(ab_.list), std::string("long\0a\0b\0", 9));
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0, 5, 7}));
    ASSERT_TRUE(kvTKEvents_Delete(ab_.list, 0.5f));
    EXPECT_EQ(DataOf(ab_.list), std::string("a\0b\0", 4));
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(All(ab_.list), (Events{{1.0f, "a"}, {2.0f, "b"}}));
}

TEST_F(TKEventsTest, DeletionTakesOnlyAnEventAtOrJustBeforeTheTime) {
    MakeAB();
    // An event just after the given time is not taken, however near; the one at 1.0 is found only
    // from 1.0 onwards within the tolerance.
    EXPECT_FALSE(kvTKEvents_Delete(ab_.list, 0.999995f));
    EXPECT_FALSE(kvTKEvents_Delete(ab_.list, 1.5f));
    EXPECT_EQ(kvTKEvents_GetCount(ab_.list), 2);
    EXPECT_TRUE(kvTKEvents_Delete(ab_.list, 1.000005f));
    EXPECT_EQ(All(ab_.list), (Events{{2.0f, "b"}}));
    EXPECT_EQ(Offsets(ab_.list), (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(kvTKEvents_Delete(ab_.list, 2.0f));
    EXPECT_EQ(ab_.list->DataSize, 0u);
    // With the last event gone the list is back in the state of a new one, its data pointer null
    // and not an empty buffer.
    EXPECT_EQ(ab_.list->Data, nullptr);
    EXPECT_EQ(kvTKEvents_GetCount(ab_.list), 0);
    EXPECT_FALSE(kvTKEvents_Delete(ab_.list, 2.0f));
}

TEST_F(TKEventsTest, ChangesEndARunningIteration) {
    MakeAB();
    kvTKEvents_SetupIterator(ab_.list, 0, 3);
    float time;
    const char* string;
    ASSERT_TRUE(kvTKEvents_GetNextEvent(ab_.list, &time, &string));
    ASSERT_TRUE(kvTKEvents_Insert(ab_.list, 2.5f, "c"));
    // "b" at 2.0 would have been next and the new event lies behind it, yet the iteration is over.
    // Code that edits the list while walking it has to set up the window again.
    EXPECT_FALSE(kvTKEvents_GetNextEvent(ab_.list, &time, &string));
    kvTKEvents_SetupIterator(ab_.list, 0, 3);
    ASSERT_TRUE(kvTKEvents_GetNextEvent(ab_.list, &time, &string));
    ASSERT_TRUE(kvTKEvents_Delete(ab_.list, 2.5f));
    EXPECT_FALSE(kvTKEvents_GetNextEvent(ab_.list, &time, &string));
    // Asking on past the end keeps answering no.
    kvTKEvents_SetupIterator(ab_.list, 0, 3);
    // The window holds two events by now, so the last three of these calls already run past the
    // end.
    for (int i = 0; i < 5; ++i) kvTKEvents_GetNextEvent(ab_.list, &time, &string);
    EXPECT_FALSE(kvTKEvents_GetNextEvent(ab_.list, &time, &string));
}

TEST_F(TKEventsTest, BinaryFormRoundTrips) {
    MakeAB();
    const std::string bytes = Binary(ab_.list);
    EXPECT_EQ(bytes, BinaryOf(std::string("a\0b\0", 4), {{1.0f, 0}, {2.0f, 2}}));
    List back(Read(bytes));
    ASSERT_NE(back.list, nullptr);
    EXPECT_EQ(All(back.list), All(ab_.list));
    // What was read can still be changed.
    ASSERT_TRUE(kvTKEvents_Insert(back.list, 1.5f, "c"));
    // A list built by the reader shifts keys and strings just like one built by insertion.
    EXPECT_EQ(DataOf(back.list), std::string("a\0c\0b\0", 6));

    List empty;
    // An empty list still writes an element size of 8 for its keys.
    EXPECT_EQ(Binary(empty.list), BinaryOf("", {}));
    List emptyBack(Read(Binary(empty.list)));
    ASSERT_NE(emptyBack.list, nullptr);
    EXPECT_EQ(kvTKEvents_GetCount(emptyBack.list), 0);
}

TEST_F(TKEventsTest, BinaryWrittenToDiskReadsBack) {
    MakeAB();
    const std::string bytes =
        animfiles::WrittenToDisk("events.tke", [&](kvVFile* f) { return kvTKEvents_WriteToBinaryFile(ab_.list, f); });
    EXPECT_EQ(bytes, Binary(ab_.list));
    kvVFile* file = animfiles::OpenOnDisk("events.tke", VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr);
    List back(kvTKEvents_CreateFromFile(file));
    // The file is closed before the list is used, so the strings must have been taken into the
    // list's own memory.
    kvVFile_Close(file);
    ASSERT_NE(back.list, nullptr);
    EXPECT_EQ(All(back.list), All(ab_.list));
}

TEST_F(TKEventsTest, FailedWritesAreReported) {
    MakeAB();
    errors_.Mark();
    EXPECT_FALSE(animfiles::AnswerOnFailedFile([&](kvVFile* f) { return kvTKEvents_WriteToBinaryFile(ab_.list, f); }));
    EXPECT_FALSE(kvTKEvents_WriteToBinaryFile(ab_.list, nullptr));
    EXPECT_GE(errors_.Count(), 2);
}

TEST_F(TKEventsTest, BinaryWhoseStringsLeaveTheDataIsRefused) {
    const std::string ab("a\0b\0", 4);
    // Each string has to end inside the data and start behind the one before it. In "strings
    // overlapping" offset 1 points at the "b" of "ab". The 12-byte row adds 4 bytes so that its
    // single key is complete and only the element size is wrong. 0x40000000 × 8 is 2^33, which is
    // 0 in 32-bit arithmetic, so that count must not pass as an empty array.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"offset past the data", BinaryOf(ab, {{1.0f, 0}, {2.0f, 4}})},
        {"offset far past the data", BinaryOf(ab, {{1.0f, 0xFFFFFFF0u}})},
        {"string without its zero", BinaryOf(std::string("a\0bc", 4), {{1.0f, 0}, {2.0f, 2}})},
        {"offsets out of key order", BinaryOf(ab, {{1.0f, 2}, {2.0f, 0}})},
        {"strings overlapping", BinaryOf(std::string("ab\0", 3), {{1.0f, 0}, {2.0f, 1}})},
        {"events without data", BinaryOf("", {{1.0f, 0}})},
        {"keys of 4 bytes", "TKEB" + U32(0xF0) + U32(2) + std::string("a\0", 2) + U32(1) + U32(4) + F32(1.0f)},
        {"keys of 12 bytes", BinaryOf(ab, {{1.0f, 0}}, 12) + U32(0)},
        {"keys of 3 bytes", "TKEB" + U32(0xF0) + U32(0) + U32(1) + U32(3) + "abc"},
        {"key count overflowing", "TKEB" + U32(0xF0) + U32(0) + U32(0x40000000) + U32(8)},
        {"huge data size", "TKEB" + U32(0xF0) + U32(0xFFFFFFF0u) + "a"},
        {"unknown tag", "TKEX" + U32(0xF0)},
    };
    for (const auto& c : cases) {
        errors_.Mark();
        List l(Read(c.bytes));
        EXPECT_EQ(l.list, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
    errors_.Mark();
    // A binary version below 0xF0 is refused with a message of its own, before any keys are
    // needed.
    List wrong(Read("TKEB" + U32(0xEF) + U32(0)));
    EXPECT_EQ(wrong.list, nullptr);
    EXPECT_TRUE(errors_.Has("Failure to recognize TKEvents file version"));
}

TEST_F(TKEventsTest, EveryCutOfABinaryListIsRefused) {
    MakeAB();
    const std::string bytes = Binary(ab_.list);
    // Each prefix is refused, including those that end exactly between the string data and the key
    // array.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        List l(Read(bytes.substr(0, cut)));
        EXPECT_EQ(l.list, nullptr) << cut;
    }
}

TEST_F(TKEventsTest, TextFormPlacesStringsAtTheirOffsets) {
    List l(Read("TKEV 0.F0\nDataSize 8\nTimeKeys 3\n0.5 0\r\nstep\r\n1.25 5\nhit\n2 9\n\n"));
    ASSERT_EQ(l.list, nullptr);  // "hit" ends at 8, the empty string at 9 lies outside 8 bytes

    // Each key is a line with time and offset, followed by a line with its string. "step" fills
    // bytes 0 to 4 and "hit" 5 to 8, so the empty string at 9 needs one more byte for its zero,
    // which makes 10. The blank last line is that empty string.
    List ok(Read("TKEV 0.f0\ndatasize 10\ntimekeys 3\n0.5 0\r\nstep\r\n1.25 5\nhit\n2 9\n\n"));
    ASSERT_NE(ok.list, nullptr);
    EXPECT_EQ(All(ok.list), (Events{{0.5f, "step"}, {1.25f, "hit"}, {2.0f, ""}}));
    EXPECT_EQ(ok.list->DataSize, 10u);
    EXPECT_EQ(Offsets(ok.list), (std::vector<std::uint32_t>{0, 5, 9}));

    // Its binary form reads back to the same events.
    List back(Read(Binary(ok.list)));
    ASSERT_NE(back.list, nullptr);
    EXPECT_EQ(All(back.list), All(ok.list));
}

TEST_F(TKEventsTest, TextDataSizeIsAtMost255) {
    const auto text = [](int size) {
        return "TKEV 0.F0\nDataSize " + std::to_string(size) + "\nTimeKeys 1\n1.0 0\nfire\n";
    };
    List at255(Read(text(255)));
    ASSERT_NE(at255.list, nullptr);
    // "fire" uses 5 of the 255 bytes, so the data may be larger than its strings need.
    EXPECT_EQ(All(at255.list), (Events{{1.0f, "fire"}}));
    List at256(Read(text(256)));
    EXPECT_EQ(at256.list, nullptr);
}

TEST_F(TKEventsTest, TextStringIsCutToTheDataSize) {
    // A buffer of DataSize + 1 bytes keeps 5 characters of the line; the last one goes
    // as the line end, so 4 remain and fit with their zero byte.
    List l(Read("TKEV 0.F0\nDataSize 5\nTimeKeys 1\n1 0\nabcdefgh\n"));
    ASSERT_NE(l.list, nullptr);
    EXPECT_EQ(All(l.list), (Events{{1.0f, "abcd"}}));
    // The same four characters placed at offset 2 would need 2 + 4 + 1 = 7 bytes, more than the 5
    // available, so this file is refused.
    List late(Read("TKEV 0.F0\nDataSize 5\nTimeKeys 1\n1 2\nabcdefgh\n"));
    EXPECT_EQ(late.list, nullptr);
}

TEST_F(TKEventsTest, MalformedTextIsRefused) {
    // Text is held to the same order as binary: in "offsets against time order" sorting by time
    // gives the offsets 2 and 0, and in "overlapping strings" offset 1 falls inside "ab". Versions
    // above 0.F0 are refused too, and a file that ends early gives no list at all, where the
    // string block would keep what it had read.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"old version", "TKEV 0.EF\nDataSize 2\nTimeKeys 0\n"},
        {"newer version", "TKEV 1.0\nDataSize 2\nTimeKeys 0\n"},
        {"no version", "TKEV\nDataSize 2\nTimeKeys 0\n"},
        {"no data size", "TKEV 0.F0\nTimeKeys 0\n"},
        {"negative data size", "TKEV 0.F0\nDataSize -1\nTimeKeys 0\n"},
        {"no key count", "TKEV 0.F0\nDataSize 2\nTimeKeys\n"},
        {"negative key count", "TKEV 0.F0\nDataSize 2\nTimeKeys -1\n"},
        {"keys missing", "TKEV 0.F0\nDataSize 4\nTimeKeys 2\n1 0\na\n"},
        {"string missing", "TKEV 0.F0\nDataSize 4\nTimeKeys 1\n1 0\n"},
        {"time not a number", "TKEV 0.F0\nDataSize 4\nTimeKeys 1\nx 0\na\n"},
        {"offset missing", "TKEV 0.F0\nDataSize 4\nTimeKeys 1\n1\na\n"},
        {"negative offset", "TKEV 0.F0\nDataSize 4\nTimeKeys 1\n1 -1\na\n"},
        {"repeated time", "TKEV 0.F0\nDataSize 4\nTimeKeys 2\n1 0\na\n1 2\nb\n"},
        {"offsets against time order", "TKEV 0.F0\nDataSize 4\nTimeKeys 2\n2 0\nb\n1 2\na\n"},
        {"overlapping strings", "TKEV 0.F0\nDataSize 4\nTimeKeys 2\n1 0\nab\n2 1\nc\n"},
    };
    for (const auto& c : cases) {
        errors_.Mark();
        List l(Read(c.text));
        EXPECT_EQ(l.list, nullptr) << c.name;
        EXPECT_GE(errors_.Count(), 1) << c.name;
    }
}

}  // namespace tkevents_test
