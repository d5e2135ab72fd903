// The demo recorder: events recorded, written to the demo file as bytes on disk, read back
// and picked by time window; damaged and missing files; and a walk of the controller
// recorded through its host context's flag and played back through the same positions.
#include "worldactor/player/basedemorec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian, low byte first, built by shifting so that the expected bytes do not depend on the
// machine's byte order: 0x0123 becomes 23 01.
void basedemorec_test_U16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
// Four bytes, low byte first: a count of 3 becomes 03 00 00 00. The same layout carries float bit
// patterns.
void basedemorec_test_U32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
}
// Floats are compared as bits, not as rounded text: 0.5f is 0x3F000000 and goes in as 00 00 00 3F.
void basedemorec_test_F32(Bytes& out, float v) { basedemorec_test_U32(out, std::bit_cast<std::uint32_t>(v)); }

// The file's header as the recorder writes it, for count events.
Bytes basedemorec_test_Header(std::uint32_t count) {
    // The first field counts the header bytes that follow it, not itself: 2 for the version, 2
    // reserved and 4 for the count make 8, so the whole header takes 10 bytes.
    Bytes out;
    basedemorec_test_U16(out, 8);
    basedemorec_test_U16(out, 1);
    basedemorec_test_U16(out, 0);
    basedemorec_test_U32(out, count);
    return out;
}
// A value event takes 12 bytes: type 3, id, time and a 32-bit field. Values are added as 16 bits,
// so the upper half of that field is the reserved part that must be zero.
void basedemorec_test_Value(Bytes& out, std::uint16_t id, float time, std::uint32_t value) {
    basedemorec_test_U16(out, 3);
    basedemorec_test_U16(out, id);
    basedemorec_test_F32(out, time);
    basedemorec_test_U32(out, value);
}

// Each test runs inside its own temporary folder, which is also the working folder. The recorder
// therefore opens bare names such as Demo1.dem, while the test reaches the same file through
// folder / name.
class DemoRecorder : public ::testing::Test {
protected:
    // The recorder says what it does through its context's console, so this must be set before a
    // test makes a recorder.
    DemoRecorder() : here(folder.path()) { context.console = &console; }

    void Write(const std::string& name, const Bytes& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before the recorder opens the file. Binary mode keeps a byte of value 10 from being
        // changed on Windows.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read(const std::string& name) {
        // A file that does not exist gives an empty result instead of an error, so comparing with
        // the expected bytes still fails cleanly.
        std::ifstream in(folder / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Matches the whole line, including the carriage return that starts each of the recorder's
    // messages.
    bool Printed(const std::string& line) const {
        for (const std::string& l : console.lines)
            if (l == line) return true;
        return false;
    }
    // The times of the events the window picks, in order.
    static std::vector<float> Times(const DEMOEVENTS& events) {
        std::vector<float> times;
        for (const DEMOEVENT* e : events) times.push_back(e->time);
        return times;
    }

    // The order of these members matters: the folder is made before it becomes the working folder,
    // and the working folder is given up before the folder itself is destroyed.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder here;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
};

// --- writing and reading

TEST_F(DemoRecorder, ThreeValueEventsMakeTheFortySixByteFileAndPlayFromTheStartTime) {
    {
        BASEDEMOREC demo(&context, "Demo1.dem");
        // 10 becomes the base time. Value events are stored relative to it, so 10.5, 11 and 12
        // reach the file as 0.5, 1 and 2.
        EXPECT_TRUE(demo.StartRecording(10.0f));
        EXPECT_TRUE(demo.AddValueEvent(7, 10.5f, 0x0123));
        EXPECT_TRUE(demo.AddValueEvent(7, 11.0f, 0xFFFF));
        EXPECT_TRUE(demo.AddValueEvent(2, 12.0f, 0));
        EXPECT_EQ(demo.GetEventCount(), 3u);
        EXPECT_TRUE(demo.StopRecording());
        EXPECT_EQ(demo.GetEventCount(), 0u) << "the written events are dropped";
    }
    // The header's 10 bytes and three value events of 12 make 46. The bytes are put together by
    // hand, so a change in the recorder's layout shows here even if it still reads back its own
    // files.
    Bytes expected = basedemorec_test_Header(3);
    basedemorec_test_Value(expected, 7, 0.5f, 0x0123);
    basedemorec_test_Value(expected, 7, 1.0f, 0xFFFF);
    basedemorec_test_Value(expected, 2, 2.0f, 0);
    ASSERT_EQ(expected.size(), 46u);
    EXPECT_EQ(Read("Demo1.dem"), expected) << "with the reserved bytes zero";
    // The recorder writes under the .part name first; nothing of that name may be left once the
    // demo has its final name.
    EXPECT_FALSE(std::filesystem::exists(folder / "Demo1.dem.part"));

    BASEDEMOREC player(&context, "Demo1.dem");
    // Playing adds its own start time to what the file holds: 0.5 + 100 gives 100.5, whatever the
    // clock was while recording.
    EXPECT_TRUE(player.StartPlaying(100.0f));
    ASSERT_EQ(player.GetEventCount(), 3u);
    const DEMOEVENTS events = player.GetEvents(DEMOEVENT::Value, 100.0f, 5.0f, BASEDEMOREC::AnyId);
    EXPECT_EQ(Times(events), (std::vector<float>{100.5f, 101.0f, 102.0f}));
    std::uint32_t timeBits = 0;
    std::uint16_t value = 0;
    // GetValue hands the time out as the bits of a float in an integer, which is why the
    // comparison below goes through bit_cast.
    ASSERT_TRUE(DEMOEVENT::GetValue(events.At(1), &timeBits, &value));
    EXPECT_EQ(timeBits, std::bit_cast<std::uint32_t>(101.0f));
    EXPECT_EQ(value, 0xFFFF);
    // A value event does not answer as a move, here with null given for every output.
    EXPECT_FALSE(DEMOEVENT::GetMove(events.At(1), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(events.At(2)->id, 2);

    EXPECT_TRUE(player.StopPlaying());
    EXPECT_EQ(player.GetEventCount(), 0u);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"\rRecording Started : Demo1.dem", "\rRecording Stopped",
                                                         "\rPlaying Started : Demo1.dem", "\rPlaying Stopped"}));
}

TEST_F(DemoRecorder, MoveAndVectorPairEventsAreWrittenWithTheirBlocks) {
    BASEDEMOREC demo(&context, "Demo1.dem");
    demo.StartRecording(2.0f);
    // The arguments give the state before the vector, but in the file the vector comes first and
    // the state follows it, padded with two zero bytes. The time is stored as 2.25 - 2 = 0.25.
    demo.AddMoveEvent(0, 2.25f, 0.02f, 0x0460, kvVector3{-12.5f, 270.0f, 3.0f});
    demo.AddVectorPairEvent(9, 2.5f, kvVector3{1, 2, 3}, kvVector3{-4, -5, -6});
    demo.StopRecording();

    Bytes expected = basedemorec_test_Header(2);
    basedemorec_test_U16(expected, 2);
    basedemorec_test_U16(expected, 0);
    basedemorec_test_F32(expected, 0.25f);
    // Amount and vector are four floats in a row. With type, id and time before them and state and
    // padding behind, a move takes 2 + 2 + 4 + 16 + 2 + 2 = 28 bytes.
    for (float f : {0.02f, -12.5f, 270.0f, 3.0f}) basedemorec_test_F32(expected, f);
    basedemorec_test_U16(expected, 0x0460);
    basedemorec_test_U16(expected, 0);
    basedemorec_test_U16(expected, 1);
    basedemorec_test_U16(expected, 9);
    basedemorec_test_F32(expected, 2.5f);  // its own clock: not moved by the base time
    for (float f : {1.0f, 2.0f, 3.0f, -4.0f, -5.0f, -6.0f}) basedemorec_test_F32(expected, f);
    ASSERT_EQ(expected.size(), 10u + 28u + 32u);
    EXPECT_EQ(Read("Demo1.dem"), expected);

    // The same recorder can play what it has just written, because StopRecording dropped its
    // events and the file is read afresh.
    demo.StartPlaying(50.0f);
    const DEMOEVENTS moves = demo.GetEvents(DEMOEVENT::Move, 50.0f, 1.0f, 0);
    ASSERT_EQ(moves.Count(), 1u);
    float time = 0, amount = 0;
    kvVector3 vector{};
    std::uint16_t state = 0;
    ASSERT_TRUE(DEMOEVENT::GetMove(moves.At(0), &time, &amount, &vector, &state));
    EXPECT_FLOAT_EQ(time, 50.25f);
    EXPECT_FLOAT_EQ(amount, 0.02f);
    EXPECT_FLOAT_EQ(vector.X, -12.5f);
    EXPECT_FLOAT_EQ(vector.Y, 270.0f);
    EXPECT_FLOAT_EQ(vector.Z, 3.0f);
    EXPECT_EQ(state, 0x0460);
    // The pair was written with its time of 2.5 unchanged, and playing still adds the start of 50,
    // so it lies at 52.5 and the window from 52 to 53 finds it.
    const DEMOEVENTS pairs = demo.GetEvents(DEMOEVENT::VectorPair, 52.0f, 1.0f, 9);
    ASSERT_EQ(pairs.Count(), 1u);
    EXPECT_FLOAT_EQ(pairs.At(0)->pair.second.Y, -5.0f);
}

TEST_F(DemoRecorder, ALongerHeaderIsSkippedAndAShortOneReadsAsNoEvents) {
    // The size field of 12 covers the usual 8 bytes and 4 more. Events begin where that size says,
    // not at a fixed offset of 10.
    Bytes twelve;
    basedemorec_test_U16(twelve, 12);
    basedemorec_test_U16(twelve, 4);  // any version
    basedemorec_test_U16(twelve, 0xBEEF);
    basedemorec_test_U32(twelve, 2);
    basedemorec_test_U32(twelve, 0x03030303);  // the extra bytes: they would read as an event's start
    basedemorec_test_Value(twelve, 1, 1.0f, 11);
    basedemorec_test_Value(twelve, 1, 2.0f, 22);
    Write("Long.dem", twelve);
    BASEDEMOREC demo(&context, "Long.dem");
    demo.StartPlaying(0.0f);
    const DEMOEVENTS events = demo.GetEvents(DEMOEVENT::Value, 0.0f, 10.0f, 1);
    ASSERT_EQ(events.Count(), 2u);
    EXPECT_EQ(events.At(0)->value, 11u);
    EXPECT_EQ(events.At(1)->value, 22u);

    // A header of 4 bytes leaves the count unread, so nothing follows it.
    Bytes four;
    basedemorec_test_U16(four, 4);
    basedemorec_test_U32(four, 0x00090001);
    basedemorec_test_Value(four, 1, 1.0f, 11);
    Write("Short.dem", four);
    BASEDEMOREC shortHeader(&context, "Short.dem");
    shortHeader.StartPlaying(0.0f);
    // The file does hold a complete value event, but without a count the reader takes none of it.
    EXPECT_EQ(shortHeader.GetEventCount(), 0u);
}

TEST_F(DemoRecorder, AnEventOfAnUnknownTypeHasNoPayloadAndOnlyItsTypeFindsIt) {
    Bytes file = basedemorec_test_Header(3);
    // Type 5 stands for a type the recorder has no payload for. Its event is the common eight
    // bytes of type, id and time, and the next event starts right behind them.
    basedemorec_test_U16(file, 5);
    basedemorec_test_U16(file, 4);
    basedemorec_test_F32(file, 1.0f);
    basedemorec_test_Value(file, 4, 1.0f, 77);  // right behind the eight bytes of type 5
    basedemorec_test_U16(file, 5);
    basedemorec_test_U16(file, 4);
    basedemorec_test_F32(file, 3.0f);
    Write("Five.dem", file);
    BASEDEMOREC demo(&context, "Five.dem");
    demo.StartPlaying(0.0f);
    ASSERT_EQ(demo.GetEventCount(), 3u);
    EXPECT_EQ(Times(demo.GetEvents(5, 0.0f, 10.0f, BASEDEMOREC::AnyId)), (std::vector<float>{1.0f, 3.0f}));
    const DEMOEVENTS values = demo.GetEvents(DEMOEVENT::Value, 0.0f, 10.0f, BASEDEMOREC::AnyId);
    ASSERT_EQ(values.Count(), 1u);
    EXPECT_EQ(values.At(0)->value, 77u);
    // The type must match exactly. Neither the types with a payload nor the other unknown ones may
    // pick up a type 5 event.
    for (std::uint16_t type : {1, 2, 4, 6})
        EXPECT_EQ(demo.GetEvents(type, 0.0f, 10.0f, BASEDEMOREC::AnyId).Count(), 0u) << type;

    // Written again (the start time was 0), each type 5 keeps its eight bytes.
    demo.StartRecording(0.0f);
    // StartRecording keeps the events that playing loaded, so this writes all three again, and the
    // file comes out byte for byte as it was read.
    demo.StopRecording();
    EXPECT_EQ(Read("Five.dem"), file);
}

TEST_F(DemoRecorder, AFileCutAnywhereKeepsTheEventsReadBeforeTheCut) {
    Bytes whole = basedemorec_test_Header(3);
    for (int i = 0; i < 3; ++i) basedemorec_test_Value(whole, 1, static_cast<float>(i), static_cast<std::uint32_t>(i));
    ASSERT_EQ(whole.size(), 46u);
    // Tries each length from 0 to 45 bytes, so the cut falls once at each place in the header and
    // in each event. The complete file is not among them.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        Write("Cut.dem", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        console.lines.clear();
        BASEDEMOREC demo(&context, "Cut.dem");
        demo.StartPlaying(0.0f);
        // An event counts when all its 12 bytes are there: 33 bytes leave 23 behind the header and
        // give 1 event, 34 leave 24 and give 2. Sizes below 10 are taken first, as the unsigned
        // subtraction would wrap.
        const std::uint32_t complete = size < 10 ? 0 : static_cast<std::uint32_t>((size - 10) / 12);
        ASSERT_EQ(demo.GetEventCount(), complete) << size << " bytes";
        const DEMOEVENTS events = demo.GetEvents(DEMOEVENT::Value, 0.0f, 5.0f, 1);
        for (std::uint32_t i = 0; i < complete; ++i) EXPECT_EQ(events.At(i)->value, i) << size << " bytes";
        const std::string said = size < 10
                                     ? "\rDemo file Cut.dem ends within its header"
                                     : "\rDemo file Cut.dem ends after " + std::to_string(complete) + " of 3 events";
        // The message about the cut is the last one StartPlaying prints; the lines were cleared
        // before this length was tried.
        EXPECT_EQ(console.lines.back(), said) << size << " bytes";
    }
    // A count far beyond the file reads what is there.
    Bytes huge = basedemorec_test_Header(0xFFFFFFFF);
    // One event stands behind a count of 4294967295. The reader has to stop at the end of the
    // data; making room by the count alone would ask for tens of gigabytes.
    basedemorec_test_Value(huge, 1, 0.5f, 9);
    Write("Huge.dem", huge);
    BASEDEMOREC demo(&context, "Huge.dem");
    demo.StartPlaying(0.0f);
    EXPECT_EQ(demo.GetEventCount(), 1u);
    EXPECT_TRUE(Printed("\rDemo file Huge.dem ends after 1 of 4294967295 events"));
}

TEST_F(DemoRecorder, AFileThatCannotBeOpenedIsSaidOnTheConsole) {
    BASEDEMOREC missing(&context, "Missing.dem");
    // StartPlaying answers true even when the file cannot be opened. The console line and the
    // event count of 0 are what tell the difference.
    EXPECT_TRUE(missing.StartPlaying(1.0f));
    EXPECT_EQ(missing.GetEventCount(), 0u);
    EXPECT_TRUE(Printed("\rDemo file Missing.dem cannot be opened"));

    // A name that leaves the installation folder is not opened either.
    BASEDEMOREC outside(&context, "..\\Outside.dem");
    outside.StartPlaying(1.0f);
    EXPECT_TRUE(Printed("\rDemo file ..\\Outside.dem cannot be opened"));
    // A null name is taken as an empty one, which leaves the two spaces in the message.
    BASEDEMOREC unnamed(&context, nullptr);
    unnamed.StartPlaying(1.0f);
    EXPECT_TRUE(Printed("\rDemo file  cannot be opened"));
}

TEST_F(DemoRecorder, AFileThatCannotBeWrittenKeepsTheLastDemoAndTheEvents) {
    Bytes old = basedemorec_test_Header(1);
    basedemorec_test_Value(old, 1, 0.5f, 9);
    Write("Demo1.dem", old);
    // A directory of that name keeps the recorder from creating its .part file, so writing fails
    // before the old demo is touched.
    std::filesystem::create_directory(folder / "Demo1.dem.part");  // in the way of the new file

    BASEDEMOREC demo(&context, "Demo1.dem");
    demo.StartRecording(0.0f);
    demo.AddValueEvent(1, 1.0f, 2);
    // As with playing, the result does not report the failure: StopRecording answers true, and the
    // console line and the kept event show it.
    EXPECT_TRUE(demo.StopRecording());
    EXPECT_TRUE(Printed("\rDemo file Demo1.dem cannot be written"));
    EXPECT_EQ(Read("Demo1.dem"), old);
    EXPECT_EQ(demo.GetEventCount(), 1u) << "kept for another try";

    std::filesystem::remove(folder / "Demo1.dem.part");
    // A second StopRecording without a new StartRecording writes the events kept from the first,
    // still with base time 0, so the event stays at 1.0.
    demo.StopRecording();
    Bytes now = basedemorec_test_Header(1);
    basedemorec_test_Value(now, 1, 1.0f, 2);
    EXPECT_EQ(Read("Demo1.dem"), now);

    BASEDEMOREC unnamed(&context, "");
    unnamed.StartRecording(0.0f);
    unnamed.AddValueEvent(1, 1.0f, 2);
    unnamed.StopRecording();
    EXPECT_TRUE(Printed("\rDemo file  cannot be written"));
    // Counts the folder's entries: neither a .part file nor a file made for the empty name may be
    // there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "only Demo1.dem";
}

TEST_F(DemoRecorder, ARecordingStillRunningIsWrittenWhenTheRecorderGoes) {
    {
        // Leaving this scope without StopRecording makes the destructor write the file. The event
        // at 5 with base time 4 is stored as 1.
        BASEDEMOREC demo(&context, "Demo1.dem");
        demo.StartRecording(4.0f);
        demo.AddValueEvent(3, 5.0f, 6);
    }
    Bytes expected = basedemorec_test_Header(1);
    basedemorec_test_Value(expected, 3, 1.0f, 6);
    EXPECT_EQ(Read("Demo1.dem"), expected);

    // One that was stopped is not written again.
    std::filesystem::remove(folder / "Demo1.dem");
    {
        BASEDEMOREC demo(&context, "Demo1.dem");
        demo.StartRecording(4.0f);
        demo.StopRecording();
        // Takes away what StopRecording may have written, so a file found after the scope could
        // come only from the destructor. The event added below belongs to no recording and must
        // not cause one.
        std::filesystem::remove(folder / "Demo1.dem");
        demo.AddValueEvent(3, 5.0f, 6);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Demo1.dem"));
}

TEST_F(DemoRecorder, AnHourOfFramesGoesToTheFileAndBackInOrder) {
    constexpr std::uint32_t frames = 108000;  // 30 a second
    BASEDEMOREC demo(&context, "Demo1.dem");
    demo.StartRecording(1.0f);
    // The state is the frame number cut to 16 bits, so it starts again after 65536 frames; frame
    // 70000 carries 4464. The yaw repeats every 360 frames.
    for (std::uint32_t i = 0; i < frames; ++i)
        demo.AddMoveEvent(0, 1.0f + static_cast<float>(i) / 30.0f, 1.0f / 30.0f, static_cast<std::uint16_t>(i),
                          kvVector3{0, static_cast<float>(i % 360), 0});
    demo.StopRecording();
    EXPECT_EQ(Read("Demo1.dem").size(), 10u + frames * 28u);

    demo.StartPlaying(0.0f);
    ASSERT_EQ(demo.GetEventCount(), frames);
    const DEMOEVENTS all = demo.GetEvents(DEMOEVENT::Move, 0.0f, 4000.0f, 0);
    ASSERT_EQ(all.Count(), frames);
    std::uint32_t i = 0;
    for (const DEMOEVENT* e : all) {
        // Stops at the first event out of place, so a failure names that frame once instead of
        // reporting thousands of them.
        if (e->move.state != static_cast<std::uint16_t>(i) || e->move.vector.Y != static_cast<float>(i % 360)) break;
        ++i;
    }
    EXPECT_EQ(i, frames) << "in recording order";
    // Frame 3000 lies at 100 seconds. The window reaches half a frame further, to about 100.017,
    // and its neighbours at 99.967 and 100.033 stay outside even with the millisecond of margin.
    const DEMOEVENTS frame = demo.GetEvents(DEMOEVENT::Move, 3000.0f / 30.0f, 0.5f / 30.0f, 0);
    ASSERT_EQ(frame.Count(), 1u);
    EXPECT_EQ(frame.At(0)->move.state, static_cast<std::uint16_t>(3000));
}

// --- picking events

TEST_F(DemoRecorder, AWindowTakesBothEdgesWithinAMillisecondAndAnyIdFor1023) {
    BASEDEMOREC demo(&context, "Demo1.dem");
    // Recorded with base time 0, so the times stay as given.
    struct Event {
        std::uint16_t id;
        float time;
    };
    // The last one is deliberately earlier than the first, which lets the cases tell recording
    // order from time order.
    const Event recorded[] = {{0, 1.0f}, {1, 1.0005f}, {0, 1.02f}, {2, 1.04f}, {0, 1.0415f}, {0, 0.9985f}};
    for (const Event& e : recorded) demo.AddMoveEvent(e.id, e.time, 0.02f, 0, kvVector3{0, 0, 0});
    demo.AddValueEvent(0, 1.01f, 5);  // another type: never in a move window
    demo.AddMoveEvent(0, std::nanf(""), 0.02f, 0, kvVector3{0, 0, 0});  // in no window

    struct Case {
        float from;
        float length;
        std::uint16_t id;
        std::vector<float> times;
    };
    // An event is taken from a millisecond before the window to a millisecond after it. From 1.02
    // for 0.02 the far limit is 1.041, so 1.0415 is out; from 0.9992 for 0 the near limit is
    // 0.9982, so 0.9985 is in.
    const Case cases[] = {
        {1.0f, 0.02f, 0, {1.0f, 1.02f}},                   // both edges
        {1.02f, 0.02f, 0, {1.02f}},                         // 1.0415 is past the far edge's millisecond
        {1.02f, 0.02f, BASEDEMOREC::AnyId, {1.02f, 1.04f}}, // any id
        {1.02f, 0.02f, 2, {1.04f}},
        {1.0f, 0.0f, BASEDEMOREC::AnyId, {1.0f, 1.0005f}},  // an empty window still has its margin
        {0.9992f, 0.0f, 0, {1.0f, 0.9985f}},
        {1.0f, 0.02f, 1022, {}},                            // no such id
        {2.0f, 1.0f, BASEDEMOREC::AnyId, {}},
        {0.0f, 5.0f, 0, {1.0f, 1.02f, 1.0415f, 0.9985f}},   // in recording order, not time order
    };
    for (const Case& c : cases)
        EXPECT_EQ(Times(demo.GetEvents(DEMOEVENT::Move, c.from, c.length, c.id)), c.times)
            << c.from << " + " << c.length << " id " << c.id;
    // The six moves, the value event and the move whose time is not a number, which is stored
    // although no window finds it.
    EXPECT_EQ(demo.GetEventCount(), 8u) << "picking takes nothing away";
}

// --- a walk of the controller

// The controller as a client screen holds it, with its view turnable.
class basedemorec_test_Player : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it with the
    // context itself.
    explicit basedemorec_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {
        stamina = 100;  // rested, or the share would make it walk
        healthHead = healthTorso = healthLegs = 100;
    }
    void Turn(float yaw) { viewYaw = yaw; }
};

// One world with the player standing in it and a recorder on its context.
class basedemorec_test_Walk {
public:
    explicit basedemorec_test_Walk(float start) : now(start) {
        // The input state is shared by the whole process. It is cleared here and again in the
        // destructor, so no key held in one walk reaches another.
        GetInputState() = INPUTSTATE{};
        world.context.sessionManager = &sender;
        world.context.isClient = 0;
        // The controller finds the recorder through the context; the demoRecording and demoPlaying
        // flags that a test sets later decide whether it is used.
        world.context.demoRecorder = &demo;
        player = new basedemorec_test_Player(&world.context);
        player->SetId(0x1405);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        player->SetLastValidPosition(kvVector3{-300, 0.5f, 0});
        if (!player->GetAppState()) player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->Init(0, 0, PLAYERAPPEARANCE{});
        player->SetTypeMask(static_cast<std::uint16_t>(player->GetTypeMask() | WATYPE_PLAYER | WATYPE_LOCAL));
        player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
        added = world.world->AddActor(player);
        // Thirty frames without keys, 0.6 seconds, bring the player to rest before a test begins.
        // A walk started at 1.0 therefore begins recording at about 1.6.
        for (int i = 0; i < 30; ++i) Frame({});
    }
    ~basedemorec_test_Walk() { GetInputState() = INPUTSTATE{}; }

    // One frame in its fixed order: keys down, input read, the player updated at the current time,
    // and then the clock moved on. Recording and replay both go through here, so their frames line
    // up one to one.
    void Frame(const std::vector<int>& actions) {
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        player->OnInput();
        player->Update(now, Dt);
        now += Dt;
    }

    static constexpr float Dt = 0.02f;
    waterworld::World world;
    testsupport::RecordingSender sender;
    // Declared after the world because it takes the world's context, and destroyed before it,
    // while that context can still be used.
    BASEDEMOREC demo{&world.context, "Demo1.dem"};
    basedemorec_test_Player* player = nullptr;  // the world's
    bool added = false;
    float now;
};

TEST_F(DemoRecorder, AWalkRecordedWithTheFlagPlaysBackThroughTheSamePositions) {
    struct Step {
        std::vector<int> actions;
        float yaw;
        int frames;
        std::uint16_t weapon;  // changed to at the step's first frame; 0: none
    };
    // 91 frames in all, with two weapon changes. The steps mix running, strafing, a jump,
    // crouching, turns and standing still, so the replay has to reproduce more than a straight
    // walk.
    const Step steps[] = {
        {{InputAction::Forward}, 0.0f, 20, 0},
        {{InputAction::Forward, InputAction::Run}, 90.0f, 15, 0x0123},
        {{InputAction::StrafeLeft}, 90.0f, 10, 0},
        {{InputAction::Jump, InputAction::Forward}, 200.0f, 1, 0},
        {{InputAction::Back, InputAction::Crouch}, 200.0f, 25, 0x0042},
        {{}, 200.0f, 20, 0},
    };
    std::vector<kvVector3> walked;
    std::vector<std::uint16_t> weapons;
    Bytes file;  // each world runs in a folder of its own
    {
        basedemorec_test_Walk walk(1.0f);
        ASSERT_TRUE(walk.added);
        walk.world.context.demoRecording = 1;
        // Sets the base time to the first recorded frame. The flag above makes the controller add
        // its moves; both are needed for a demo that starts at 0.
        walk.demo.StartRecording(walk.now);
        for (const Step& s : steps) {
            for (int i = 0; i < s.frames; ++i) {
                if (i == 0 && s.weapon) walk.player->ChangeWeapon(s.weapon, walk.now);
                walk.player->Turn(s.yaw);
                walk.Frame(s.actions);
                // Taken after the frame, so entry i is where frame i ended; the replay compares at
                // the same point.
                walked.push_back(walk.player->GetPosition());
                weapons.push_back(walk.player->GetWeaponId());
            }
        }
        walk.demo.StopRecording();
        walk.world.context.demoRecording = 0;
        std::ifstream in("Demo1.dem", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    const kvVector3 first = walked.front();
    const kvVector3 last = walked.back();
    // Guards against a test that passes because neither player moved.
    ASSERT_GT(std::hypot(last.X - first.X, last.Z - first.Z), 100.0f) << "the player went somewhere";
    ASSERT_EQ(file.size(), 10u + walked.size() * 28u + 2u * 12u) << "a move a frame and two weapons";

    // Played in another world at another time, with no keys down.
    basedemorec_test_Walk replay(7.0f);
    ASSERT_TRUE(replay.added);
    // Written after the second world is made, because that world brings its own working folder and
    // the bare name must land there.
    std::ofstream("Demo1.dem", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    replay.world.context.demoPlaying = 1;
    replay.demo.StartPlaying(replay.now);
    // Compared frame by frame, so the first frame that drifts is named. The small tolerance leaves
    // room for rounding, as the event times are rebuilt on a clock that starts elsewhere.
    for (std::size_t i = 0; i < walked.size(); ++i) {
        replay.Frame({});
        const kvVector3 at = replay.player->GetPosition();
        ASSERT_NEAR(at.X, walked[i].X, 0.05f) << "frame " << i;
        ASSERT_NEAR(at.Y, walked[i].Y, 0.05f) << "frame " << i;
        ASSERT_NEAR(at.Z, walked[i].Z, 0.05f) << "frame " << i;
        ASSERT_EQ(replay.player->GetWeaponId(), weapons[i]) << "frame " << i;
    }
    EXPECT_EQ(replay.demo.GetEventCount(), walked.size() + 2) << "nothing recorded into the demo being played";
}

TEST_F(DemoRecorder, AMoveThatIsNoNumberIsNotPlayed) {
    basedemorec_test_Walk replay(3.0f);
    ASSERT_TRUE(replay.added);
    const kvVector3 start = replay.player->GetPosition();
    BASEDEMOREC& demo = replay.demo;
    // No recording was started, so the base time is 0 and the times stay as given: one good move
    // at 0, two bad vectors at 0.02 and a bad amount at 0.04, for three frames of replay.
    demo.AddMoveEvent(0, 0.0f, basedemorec_test_Walk::Dt, 0x60, kvVector3{0, 90.0f, 0});
    for (const kvVector3 bad : {kvVector3{0, std::nanf(""), 0}, kvVector3{INFINITY, 0, 0}})
        demo.AddMoveEvent(0, basedemorec_test_Walk::Dt, basedemorec_test_Walk::Dt, 0x60, bad);
    demo.AddMoveEvent(0, 2.0f * basedemorec_test_Walk::Dt, std::nanf(""), 0x60, kvVector3{0, 90.0f, 0});
    demo.StopRecording();  // the file to play
    replay.world.context.demoPlaying = 1;
    demo.StartPlaying(replay.now);
    for (int i = 0; i < 3; ++i) {
        replay.Frame({});
        // The first frame sets the yaw to 90. In the next two the bad moves must leave the control
        // record as it was, so the angle stays 90 and the end time stays finite.
        EXPECT_FLOAT_EQ(replay.player->GetControlRecord().angles.Y, 90.0f) << "frame " << i;
        EXPECT_TRUE(std::isfinite(replay.player->GetControlRecord().endTime)) << "frame " << i;
    }
    const kvVector3 at = replay.player->GetPosition();
    EXPECT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z));
    EXPECT_GT(std::hypot(at.X - start.X, at.Z - start.Z), 1.0f) << "the first frame's walk";
}

}  // namespace
