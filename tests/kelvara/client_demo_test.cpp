// The offline client's demo on the installed sample world with the real engine
// (headless): recording from the world entry to the world's leaving, written once, and
// playback of a good, a missing and a damaged demo file.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/World/kbsp.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/player/basedemorec.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

// At 16 ms a frame, frame i of a recording lies i × 0.016 s after the first: frame 25 at 0.40 s.
constexpr std::uint32_t client_demo_test_StepMs = 16;

// The using-declaration makes the base class's frame counter readable from the tests, which
// compare it with the number of recorded events.
class DemoTestClient : public CLIENT {
public:
    using CLIENT::CLIENT;
    using BASECLIENT::processedTotal;
};

// The demo file's bytes, little-endian.
class client_demo_test_File {
public:
    // Low byte first: 0x0102 is stored as 02 01. Returning the object lets a header and its events
    // be written as one chain.
    client_demo_test_File& U16(std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    client_demo_test_File& U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
        return *this;
    }
    client_demo_test_File& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    // Ten bytes: three 16-bit fields, then the event count at offset 6. The count is taken as
    // given and not checked against the events that follow, so a test can write a header that
    // lies.
    client_demo_test_File& Header(std::uint32_t count) { return U16(8).U16(1).U16(0).U32(count); }
    // One event is 28 bytes: two 16-bit fields, five floats and two more 16-bit fields. Time
    // therefore lies at offset 4 of an event, amount at 8, pitch at 12, yaw at 16 and state at 24.
    client_demo_test_File& Move(float time, float amount, std::uint16_t state, float pitch, float yaw) {
        return U16(2).U16(0).F32(time).F32(amount).F32(pitch).F32(yaw).F32(0).U16(state).U16(0);
    }
    std::string bytes;
};

// The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise extend to
// a negative int and set the upper bits of the result. Neither this reader nor the 32-bit one
// checks the length, so callers assert the file's size first.
std::uint16_t client_demo_test_U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Goes from the highest byte down, shifting what it has by eight each time: 1A 00 00 00 gives
// 0x1A, or 26.
std::uint32_t client_demo_test_U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

float client_demo_test_F32(const std::string& b, std::size_t at) {
    return std::bit_cast<float>(client_demo_test_U32(b, at));
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int client_demo_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Each test sets the demo flags on the context, makes the client with Offline(), steps it with
// Frames() or ChangeTo() and then drops it. The flags and the demo file must be in place before
// Offline(), because the demo starts while the client is being constructed.
class ClientDemoTest : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;

    ClientDemoTest() : SampleManagerTest("Kelvara Client Demo Test", Width, Height, Display::Plain, true) {}

    // The world list and the log folder are written before the base class starts the manager. The
    // content is loaded last because it takes the context, which must already hold the manager and
    // the console.
    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        // Two entries of the one sample world, so that a change can go to another id, and
    // one whose world is not there.
        testfiles::WriteFile(Install() / "worlds/worlds.ini",
                             "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\nset 2 \"worlds\\test.bsp\" ;\n"
                             "set 3 \"worlds\\missing.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
    }
    // The client goes first: its end can still write the demo file and print to the console, so
    // the context, content and manager must outlive it. Input state and the load callback are
    // global and would otherwise carry over into the next test.
    void TearDown() override {
        client.reset();
        GetInputState() = INPUTSTATE{};
        kvWorld_SetLoadProgressCallback(nullptr);
        content.Unload(context_);
        context_.console = nullptr;
        SampleManagerTest::TearDown();
    }

    // The HUD console starts with its echo off and the echo is switched on only after
    // construction. Lines printed while the client is being made therefore don't reach the
    // recording console, while later ones such as "Recording Stopped" do. An engine exception
    // becomes a test failure with its text.
    void Offline() {
        CLIENTOPTIONS options;
        options.worldFile = "worlds\\test.bsp";
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize, 0);
        try {
            client = std::make_unique<DemoTestClient>(&context_, nullptr, record.data(), false, options);
            testsupport::EchoHudConsole();  // the player's HUD console takes the lines
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
    }
    // The clock moves before the update, so the first frame already has a length of 16 ms.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.AdvanceMs(client_demo_test_StepMs);
            ASSERT_TRUE(client->Update(nullptr));
        }
    }
    // Only asks for the change; the next Update carries it out. The id goes into a single byte, so
    // it must stay within 0 to 255.
    bool ArmChange(std::int32_t world) {
        BYTE bytes[12] = {};
        bytes[0] = static_cast<BYTE>(world);
        bytes[4] = 1;  // kind 1
        return client->Receive(CLIENT::OfflineChangeMessage, sizeof bytes, bytes);
    }
    // The change takes a frame of its own, which a running recording counts like any other.
    bool ChangeTo(std::int32_t world) {
        if (!ArmChange(world)) return false;
        clock.AdvanceMs(client_demo_test_StepMs);
        return client->Update(nullptr);
    }
    BASEDEMOREC* Recorder() const { return client->GetContext()->demoRecorder; }
    // Null if the controlled actor is of another type.
    DMCTRLPLAYER* Player() const { return dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor); }
    std::filesystem::path DemoFile() const { return Install() / "Demo1.dem"; }
    std::string Demo() const { return testfiles::ReadFile(DemoFile()); }
    std::string InitLog() const { return testfiles::ReadFile(Install() / "logs/Init.Log"); }
    int Printed(const std::string& line) const {
        return testsupport::CountPrintedLines(console, line);
    }

    // Members are destroyed in reverse order, so the client, declared last, goes before the
    // content, console, clock and registry it works with.
    testsupport::ScopedRegistry registry{testclient::AllMakers};
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    std::unique_ptr<DemoTestClient> client;
};

TEST_F(ClientDemoTest, WithoutAFlagNothingIsRecordedOrPlayed) {
    Offline();
    Frames(3);
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Off);
    EXPECT_EQ(Recorder()->GetEventCount(), 0u);
    client.reset();
    EXPECT_FALSE(std::filesystem::exists(DemoFile()));
    EXPECT_EQ(Printed("Recording Started : Demo1.dem"), 0);
    EXPECT_EQ(Printed("Playing Started : Demo1.dem"), 0);
}

TEST_F(ClientDemoTest, ARecordingRunsFromTheWorldEntryAndIsWrittenOnceWhenTheScreenGoes) {
    // The world's clock starts at 9 o'clock: the file's times still count from the
    // player's first frame.
    testfiles::WriteFile(Install() / "KELVARA.INI", "STARTTIME = \"9\"\n");
    // Set after the settings file is written and before the client is made, since the start time
    // is already in the recorder's base time when Offline() returns.
    context_.demoRecording = 1;
    Offline();
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Recording);
    EXPECT_TRUE(Recorder()->IsRecording());
    // The demo starts once the player and its HUD are made: the HUD console takes the
    // line with its echo still off, as every HUD console starts (the recorder's own tests
    // read the line).
    EXPECT_EQ(Printed("Recording Started : Demo1.dem"), 0);
    // 9 × 360000 / 1000 is 3240, which a float holds exactly, so an exact comparison works.
    EXPECT_EQ(Recorder()->GetBaseTime(), 9.0f * 360000.0f / 1000.0f) << "9 o'clock in the frames' seconds";
    // The smallest count that reaches the trace line: frames are numbered from 0, so the 26th is
    // frame 25.
    const int frames = 26;
    Frames(frames);
    ASSERT_EQ(client->processedTotal, static_cast<std::uint32_t>(frames));
    EXPECT_EQ(Recorder()->GetEventCount(), static_cast<std::uint32_t>(frames)) << "one move a frame";
    EXPECT_FALSE(std::filesystem::exists(DemoFile())) << "written only when the world is left";
    // A trace line every 25 frames, with the time since the start.
    const std::string log = InitLog();
    EXPECT_EQ(client_demo_test_Count(log, "CTRL Player demo frame "), 1) << log;
    EXPECT_NE(log.find("CTRL Player demo frame 25, 0.40 s: "), std::string::npos) << log;

    client.reset();
    EXPECT_EQ(Printed("Recording Stopped"), 1);
    EXPECT_EQ(client_demo_test_Count(InitLog(), "Client: Demo recorded, 26 events\n"), 1);
    const std::string file = Demo();
    // 10 + 26 × 28 = 738 bytes. This is an assert because the reads below index the string without
    // a check.
    ASSERT_EQ(file.size(), 10u + frames * 28u);
    EXPECT_EQ(client_demo_test_U16(file, 0), 8u);
    EXPECT_EQ(client_demo_test_U16(file, 2), 1u);
    EXPECT_EQ(client_demo_test_U32(file, 6), static_cast<std::uint32_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Skips the header and the events before this one: event 25 starts at 10 + 700 = 710, with
        // its time at 714.
        const std::size_t at = 10 + static_cast<std::size_t>(i) * 28;
        EXPECT_EQ(client_demo_test_U16(file, at), 2u) << i;
        EXPECT_EQ(client_demo_test_U16(file, at + 2), 0u) << i;
        // At the world clock's 3240 s a float keeps steps of 0.25 ms.
        EXPECT_NEAR(client_demo_test_F32(file, at + 4), static_cast<float>(i) * 0.016f, 0.0005f) << i;
        EXPECT_NEAR(client_demo_test_F32(file, at + 8), 0.016f, 0.0005f) << i;
    }
}

TEST_F(ClientDemoTest, LeavingTheWorldWritesTheRecordingAndTheScreensEndDoesNotWriteItAgain) {
    context_.demoRecording = 1;
    Offline();
    Frames(4);
    // A move within the world is no leaving.
    ASSERT_TRUE(ChangeTo(1));
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Recording);
    EXPECT_FALSE(std::filesystem::exists(DemoFile()));

    // World 2 names the same bsp file as world 1, so it is the change of id that ends the
    // recording.
    ASSERT_TRUE(ChangeTo(2));
    ASSERT_EQ(client->GetCurrentWorldId(), 2);
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Ended);
    EXPECT_FALSE(Recorder()->IsRecording());
    EXPECT_EQ(Recorder()->GetEventCount(), 0u);
    const std::string file = Demo();
    ASSERT_GE(file.size(), 10u);
    const std::uint32_t count = client_demo_test_U32(file, 6);
    // Compared with the client's own counter, so the frames that carried out the two changes are
    // included.
    EXPECT_EQ(count, client->processedTotal) << "every frame in the first world";
    EXPECT_EQ(file.size(), 10u + count * 28u);

    // The next world is not recorded, and the end of the screen leaves the file alone.
    Frames(30);
    EXPECT_EQ(Recorder()->GetEventCount(), 0u) << "nothing piles up in the recorder";
    EXPECT_EQ(client->GetContext()->demoRecording, 0);
    // The first world ended before frame 25, and the 30 frames since would have passed it had the
    // recording gone on.
    EXPECT_EQ(client_demo_test_Count(InitLog(), "CTRL Player demo frame "), 0);
    client.reset();
    // Compares the whole contents, so a second write with an emptied recorder would show up as a
    // bare header.
    EXPECT_EQ(Demo(), file);
    EXPECT_EQ(Printed("Recording Stopped"), 1);
    EXPECT_EQ(Printed("Recording Started : Demo1.dem"), 0) << "taken by the HUD console while its echo was off";
}

TEST_F(ClientDemoTest, ANextWorldThatFailsToLoadStillLeavesTheRecordingToTheScreensEnd) {
    context_.demoRecording = 1;
    Offline();
    Frames(3);
    // Armed and updated by hand instead of through ChangeTo(), so that the expected exception can
    // only come from the update.
    ASSERT_TRUE(ArmChange(3));
    clock.AdvanceMs(client_demo_test_StepMs);
    EXPECT_THROW(client->Update(nullptr), EXCEPTION);
    // The failed load comes before any writing, so the events are still in the recorder and the
    // client's destruction has to save them.
    EXPECT_FALSE(std::filesystem::exists(DemoFile()));
    client.reset();  // the host drops the screen
    const std::string file = Demo();
    ASSERT_GE(file.size(), 10u);
    // Three frames plus the one that threw: its move was recorded before the load failed. The file
    // is 10 + 4 × 28 = 122 bytes.
    EXPECT_EQ(client_demo_test_U32(file, 6), 4u) << "the frames before the change and the change's own";
    EXPECT_EQ(file.size(), 10u + 4u * 28u);
}

TEST_F(ClientDemoTest, APlayedDemoDrivesThePlayerUntilTheWorldIsLeft) {
    // Forward held for 20 frames, looking along yaw 90, then standing looking along 30.
    client_demo_test_File demo;
    // Must match the number of moves the loop writes, or the file would count as damaged.
    demo.Header(40);
    for (int i = 0; i < 40; ++i)
        demo.Move(static_cast<float>(i) * 0.016f, 0.016f, i < 20 ? MOVECTRL_FORWARD : 0, 0.0f, i < 20 ? 90.0f : 30.0f);
    testfiles::WriteFile(DemoFile(), demo.bytes);
    // Both flags: playing wins, so the file is not written over.
    context_.demoPlaying = 1;
    context_.demoRecording = 1;
    Offline();
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Playing);
    EXPECT_EQ(Printed("Playing Started : Demo1.dem"), 0) << "taken by the HUD console while its echo was off";
    EXPECT_EQ(Recorder()->GetEventCount(), 40u);
    EXPECT_FALSE(Recorder()->IsRecording());
    EXPECT_NE(InitLog().find("Client: Demo playing, 40 events\n"), std::string::npos);

    Frames(5);  // the player drops to the ground first
    const kvVector3 start = client->GetContext()->controlledActor->GetPosition();
    // With the 5 frames before, this makes 20, so the last event played is number 19, still
    // walking at yaw 90.
    Frames(15);
    const kvVector3 walked = client->GetContext()->controlledActor->GetPosition();
    EXPECT_FLOAT_EQ(Player()->GetYaw(), 90.0f);
    // Yaw 90 looks along -X.
    EXPECT_LT(walked.X, start.X - 5.0f) << "forward, the way it looks";
    EXPECT_NEAR(walked.Z, start.Z, 1.0f);
    // Twenty frames play the remaining events and twenty more run past the end of the demo.
    Frames(40);
    EXPECT_FLOAT_EQ(Player()->GetYaw(), 30.0f) << "the last event's view";
    const kvVector3 stood = client->GetContext()->controlledActor->GetPosition();
    Frames(10);
    const kvVector3 still = client->GetContext()->controlledActor->GetPosition();
    EXPECT_NEAR(still.X, stood.X, 0.01f) << "after the demo it stands as the demo left it";
    EXPECT_NEAR(still.Z, stood.Z, 0.01f);

    ASSERT_TRUE(ChangeTo(2));
    EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Ended);
    EXPECT_EQ(Printed("Playing Stopped"), 1);
    EXPECT_EQ(Recorder()->GetEventCount(), 0u);
    EXPECT_EQ(client->GetContext()->demoPlaying, 0) << "the player's own input drives it again";
    client.reset();
    EXPECT_EQ(Printed("Playing Stopped"), 1) << "once";
    EXPECT_EQ(Printed("Recording Stopped"), 0);
    EXPECT_EQ(Demo(), demo.bytes) << "played, not written";
}

TEST_F(ClientDemoTest, AMissingOrDamagedDemoPlaysWhatItHolds) {
    // The third event has 12 of its 28 bytes: both 16-bit fields, the time and the amount.
    client_demo_test_File cut;  // says 5 events, holds 2 and half of a third
    cut.Header(5).Move(0.0f, 0.016f, MOVECTRL_FORWARD, 0.0f, 45.0f).Move(0.016f, 0.016f, MOVECTRL_FORWARD, 0.0f, 45.0f);
    cut.U16(2).U16(0).F32(0.032f).F32(0.016f);
    client_demo_test_File nonsense;  // a count far beyond the file
    // Shows that reading is bounded by the bytes present and not by the count: only 4 bytes follow
    // the header, less than one event.
    nonsense.Header(0xFFFFFFFFu).U16(2).U16(0);
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        const char* line;
        std::uint32_t events;
    };
    // The "header cut" row passes its length of 3 explicitly because the bytes contain a zero, at
    // which a plain C string would end after the first byte.
    const Case cases[] = {
        {"missing", false, "", "Demo file Demo1.dem cannot be opened", 0},
        {"empty", true, "", "Demo file Demo1.dem ends within its header", 0},
        {"header cut", true, std::string("\x08\x00\x01", 3), "Demo file Demo1.dem ends within its header", 0},
        {"events cut", true, cut.bytes, "Demo file Demo1.dem ends after 2 of 5 events", 2},
        {"count beyond", true, nonsense.bytes, "Demo file Demo1.dem ends after 0 of 4294967295 events", 0},
    };
    // The rounds share one fixture, so the file, the printed lines and the flag are set anew each
    // time. Without the clearing, the "Playing Stopped" count would grow from round to round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(DemoFile());
        if (c.present) testfiles::WriteFile(DemoFile(), c.bytes);
        testsupport::ClearPrinted(console);
        context_.demoPlaying = 1;
        Offline();
        // Offline() reports a failed construction but returns normally to the test, so the pointer
        // is checked before it is used.
        ASSERT_TRUE(client);
        EXPECT_EQ(client->GetDemoState(), CLIENT::DemoState::Playing);
        // Read as the demo starts, after the HUD is made: its console takes the line with
        // the echo still off (the recorder's own tests read the line).
        EXPECT_EQ(Printed(c.line), 0);
        EXPECT_EQ(Recorder()->GetEventCount(), c.events);
        Frames(5);
        // With no events read there is no recorded view to compare. In the "events cut" row both
        // whole events look along 45, and the five frames run past them.
        if (c.events) {
            EXPECT_FLOAT_EQ(Player()->GetYaw(), 45.0f) << "what was read is played";
        }
        client.reset();
        EXPECT_EQ(Printed("Playing Stopped"), 1);
        // A missing demo must not be created by playing it.
        EXPECT_EQ(std::filesystem::exists(DemoFile()), c.present);
        if (c.present) {
            EXPECT_EQ(Demo(), c.bytes) << "left as it was";
        }
    }
}

}  // namespace
