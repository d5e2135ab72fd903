// The music stream player's own rules: which stream stops, what a new load does to the
// slot and the graph, and the object layer's set-up balanced across two players.
#include "mainmenu/musicplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/testing_sound.h"
#include "tests/support/logfolder.h"
#include "tests/support/musicgraph.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundwriter.h"

namespace musicplayertest {

namespace pt = platform::testing;

std::string Track(double hz) {
    std::vector<float> samples(11025);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(6.283185307179586 * hz * static_cast<double>(i) / 22050.0));
    return soundwriter::EncodeMp3({22050, 1, 32}, samples);
}

// Tells whether a stream is in the graph: the tests expect 4 filters while one is in it and 0 once
// it has been taken out.
std::size_t FilterCount(kvSoundSystem* system) { return testsupport::GraphFilters(system->GraphBuilder).size(); }

class MusicPlayer : public ::testing::Test {
protected:
    // The two tracks have to be on disk before a test loads them. The sound testing state is reset
    // first and the dummy output chosen after it, so that the player is created on that output.
    void SetUp() override {
        testfiles::WriteFile(folder / "a.mp3", Track(440));
        testfiles::WriteFile(folder / "b.mp3", Track(330));
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, 22050);
        ASSERT_TRUE(SUCCEEDED(MusicPlayer_Create(&system)));
    }
    // Runs even when an ASSERT in SetUp failed. A test that ends with a source still in a slot
    // fails here on the count of live music objects, so each test frees its slots or leaves them
    // empty.
    void TearDown() override {
        MusicPlayer_Destroy(&system);
        EXPECT_EQ(system.GraphBuilder, nullptr);
        EXPECT_EQ(system.CurrentMusic, nullptr);
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveMusicObjects(), 0) << "every source and filter was let go";
    }
    // The order of these members matters: the working folder is entered from the path of the
    // temporary one, and being destroyed in reverse order it is left before that folder goes. The
    // tests' names such as ".\a.mp3" are relative to it.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder working{folder.path()};
    kvSoundSystem system{};
};

// Stop tells three cases apart: no slot or an empty one is S_OK with nothing to do, a loaded slot
// that is not current is E_FAIL, and the current one is really stopped.
TEST_F(MusicPlayer, OnlyTheCurrentStreamStops) {
    kvSoundMusic a{}, b{};
    EXPECT_EQ(MusicPlayer_Stop(&system, nullptr), S_OK);
    EXPECT_EQ(MusicPlayer_Stop(&system, &a), S_OK) << "an empty slot";
    ASSERT_EQ(MusicPlayer_Load(&system, &a, ".\\a.mp3"), S_OK);
    // The file on disk is "b.mp3", so this load also shows that the case of a name does not
    // matter.
    ASSERT_EQ(MusicPlayer_Load(&system, &b, ".\\B.MP3"), S_OK);
    EXPECT_EQ(MusicPlayer_Stop(&system, &a), E_FAIL) << "nothing is current yet";
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &a)));
    // Slot b is loaded but a is playing; stopping b must not touch a, which the next line still
    // stops with success.
    EXPECT_EQ(MusicPlayer_Stop(&system, &b), E_FAIL);
    EXPECT_TRUE(SUCCEEDED(MusicPlayer_Stop(&system, &a)));
    MusicPlayer_Free(&system, &a);
    MusicPlayer_Free(&system, &b);
    EXPECT_EQ(a.Source, nullptr);
}

TEST_F(MusicPlayer, LoadingIntoTheCurrentSlotTakesTheOldStreamOutOfTheGraph) {
    kvSoundMusic slot{};
    ASSERT_EQ(MusicPlayer_Load(&system, &slot, ".\\a.mp3"), S_OK);
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
    EXPECT_EQ(FilterCount(&system), 4u);
    // The slot's old source is the one playing, so Load has to take its filters out of the graph
    // before letting it go. The new source is only held by the slot: nothing is current until the
    // next Play.
    ASSERT_EQ(MusicPlayer_Load(&system, &slot, ".\\b.mp3"), S_OK);
    ASSERT_NE(slot.Source, nullptr);
    EXPECT_EQ(FilterCount(&system), 0u);
    EXPECT_EQ(system.CurrentMusic, nullptr);
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
    EXPECT_EQ(system.CurrentMusic, slot.Source);
    // The old stream is given up even though no new one can be opened. That leaves the slot empty,
    // and so this test needs no Free at its end.
    EXPECT_EQ(MusicPlayer_Load(&system, &slot, ".\\missing.mp3"), E_FAIL);
    EXPECT_EQ(slot.Source, nullptr) << "a failed load leaves the slot empty";
    EXPECT_EQ(FilterCount(&system), 0u);
}

TEST_F(MusicPlayer, AnEmptySlotPlaysNothingAndClearsTheCurrentStream) {
    kvSoundMusic slot{}, empty{};
    ASSERT_EQ(MusicPlayer_Load(&system, &slot, ".\\a.mp3"), S_OK);
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
    // Playing an empty slot succeeds and works as a way to silence the music: the stream of the
    // other slot leaves the graph, but that slot keeps its source and still has to be freed.
    EXPECT_EQ(MusicPlayer_Play(&system, &empty), S_OK);
    EXPECT_EQ(system.CurrentMusic, nullptr);
    EXPECT_EQ(FilterCount(&system), 0u);
    MusicPlayer_Free(&system, &slot);
}

// Set-up and shut-down of the object layer are counted per thread, so the second player may undo
// only its own set-up. One shut-down too many would make the first player's later Load or Play
// fail.
TEST_F(MusicPlayer, ASecondPlayerOnTheSameThreadBalancesTheObjectLayer) {
    kvSoundSystem second{};
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Create(&second)));
    kvSoundMusic slot{};
    ASSERT_EQ(MusicPlayer_Load(&second, &slot, ".\\a.mp3"), S_OK);
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&second, &slot)));
    MusicPlayer_Free(&second, &slot);
    MusicPlayer_Destroy(&second);
    // The first player still makes objects after the second one ended.
    kvSoundMusic other{};
    ASSERT_EQ(MusicPlayer_Load(&system, &other, ".\\b.mp3"), S_OK);
    EXPECT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &other)));
    MusicPlayer_Free(&system, &other);
}

TEST_F(MusicPlayer, PlayingTheCurrentStreamAgainRestartsItWithoutRebuildingTheGraph) {
    kvSoundMusic slot{};
    ASSERT_EQ(MusicPlayer_Load(&system, &slot, ".\\a.mp3"), S_OK);
    ASSERT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
    // The filters' addresses are kept, since a rebuilt graph would also have four filters and the
    // count alone would not show the difference.
    const std::vector<IBaseFilter*> built = testsupport::GraphFilters(system.GraphBuilder);
    ASSERT_EQ(built.size(), 4u);
    // Pulls 4096 frames, fewer than the 11025 samples of the track, so the stream has moved on but
    // not ended. Without the check for a position above 0, the later check for 0 would show
    // nothing.
    pt::PullSoundFrames(4096);
    LONGLONG position = 0;
    ASSERT_TRUE(SUCCEEDED(system.MediaSeeking->GetCurrentPosition(&position)));
    ASSERT_GT(position, 0);
    EXPECT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
    EXPECT_EQ(testsupport::GraphFilters(system.GraphBuilder), built) << "the same filters";
    ASSERT_TRUE(SUCCEEDED(system.MediaSeeking->GetCurrentPosition(&position)));
    EXPECT_EQ(position, 0) << "from the beginning";
    EXPECT_EQ(system.CurrentMusic, slot.Source);
    MusicPlayer_Free(&system, &slot);
}

// The graph's control, answering that running is still pending: Run with the code
// given, GetState with the intermediate state the given number of times.
class PendingControl : public IMediaControl {
public:
    PendingControl(IMediaControl* real, HRESULT runAnswer, int intermediate)
        : real(real), runAnswer(runAnswer), intermediate(intermediate) {}
    HRESULT QueryInterface(REFIID id, void** object) override { return real->QueryInterface(id, object); }
    // The object lives on the test's stack, so the counts are fixed answers and Release never
    // deletes it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Run() override {
        // The real graph is started as well, so only the answer is changed; a real failure is
        // passed on as it is.
        const HRESULT hr = real->Run();
        return FAILED(hr) ? hr : runAnswer;
    }
    HRESULT Pause() override { return real->Pause(); }
    HRESULT Stop() override { return real->Stop(); }
    HRESULT GetState(LONG timeout, OAFilterState* state) override {
        ++queries;
        timeouts.push_back(timeout);
        // An intermediate answer leaves the state unwritten. With 2 intermediate answers the third
        // query is the first to reach the real control, which makes 3 queries in all.
        if (intermediate-- > 0) return VFW_S_STATE_INTERMEDIATE;
        return real->GetState(timeout, state);
    }
    IMediaControl* real;
    HRESULT runAnswer;
    int intermediate;
    int queries = 0;
    std::vector<LONG> timeouts;
};

TEST_F(MusicPlayer, APendingRunIsWaitedForAtMostTenTimesASecond) {
    // S_OK from Run needs no waiting, so its 5 intermediate answers are never asked for. S_FALSE
    // and the intermediate code both lead to queries, which end at the first settled answer or
    // after ten: with 100 intermediate answers Play gives up at 10 and still succeeds.
    struct Case {
        HRESULT run;
        int intermediate;
        int queries;
    } cases[] = {{S_OK, 5, 0}, {S_FALSE, 2, 3}, {VFW_S_STATE_INTERMEDIATE, 0, 1}, {S_FALSE, 100, 10}};
    IMediaControl* real = system.MediaControl;
    for (const Case& c : cases) {
        PendingControl pending(real, c.run, c.intermediate);
        system.MediaControl = &pending;
        kvSoundMusic slot{};
        ASSERT_EQ(MusicPlayer_Load(&system, &slot, ".\\a.mp3"), S_OK);
        EXPECT_TRUE(SUCCEEDED(MusicPlayer_Play(&system, &slot)));
        EXPECT_EQ(pending.queries, c.queries) << "run answered " << c.run << ", " << c.intermediate << " intermediate";
        // Each query may wait 1000 milliseconds, so ten of them hold Play up for about ten seconds
        // at the longest.
        for (LONG timeout : pending.timeouts) EXPECT_EQ(timeout, 1000);
        EXPECT_EQ(system.CurrentMusic, slot.Source) << "current once it runs";
        MusicPlayer_Free(&system, &slot);
        // The real control goes back before pending leaves its scope, because the player uses this
        // pointer again in the next round and when it is destroyed.
        system.MediaControl = real;
    }
}

// A name of 260 characters or more would be cut by the conversion to the name of
// another file: it is refused, even when that other file is there.
TEST_F(MusicPlayer, ANameOfMoreThan259CharactersIsRefusedAndLogged) {
    testfiles::LogFolder logs;
    const std::string d(100, 'd'), e(100, 'e');
    // The fixed parts take 2 + 100 + 1 + 100 + 1 = 204 characters and ".mp3" another 4, so a
    // length of 259 gives 51 letters f and 260 gives 52. The length must be at least 208, or the
    // unsigned subtraction wraps round.
    const auto name = [&](std::size_t length) {  // ".\d...\e...\f...mp3" of that length
        return ".\\" + d + "\\" + e + "\\" + std::string(length - 204 - 4, 'f') + ".mp3";
    };
    const auto onDisk = [&](const std::string& client) {
        std::string path = client.substr(2);
        for (char& c : path)
            if (c == '\\') c = '/';
        return logs.path() / path;
    };
    const std::string fits = name(259), tooLong = name(260);
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    testfiles::WriteFile(onDisk(fits), Track(440));
    testfiles::WriteFile(onDisk(tooLong), Track(330));
    // The file that a cut name would reach, ending in ".mp", really exists. A Load that cut the
    // name would therefore succeed and be noticed below.
    testfiles::WriteFile(onDisk(tooLong.substr(0, 259)), Track(330));

    kvSoundMusic slot{};
    EXPECT_EQ(MusicPlayer_Load(&system, &slot, fits.c_str()), S_OK);
    EXPECT_NE(slot.Source, nullptr);
    EXPECT_EQ(logs.ErrorLog().find("longer than"), std::string::npos);
    EXPECT_EQ(MusicPlayer_Load(&system, &slot, tooLong.c_str()), E_FAIL);
    EXPECT_EQ(slot.Source, nullptr) << "the slot is empty, not holding the shorter name's file";
    EXPECT_NE(logs.ErrorLog().find("longer than 259 characters"), std::string::npos) << logs.ErrorLog();
    // At 3260 characters the name is far beyond the limit, not just one over it, and has to be
    // refused in the same way.
    const std::string longer = tooLong + std::string(3000, 'g');
    EXPECT_EQ(MusicPlayer_Load(&system, &slot, longer.c_str()), E_FAIL);
    MusicPlayer_Free(&system, &slot);
}

}  // namespace musicplayertest
