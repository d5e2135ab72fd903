// The life of a music graph: the client's whole sequence from set-up to tear-down,
// releasing in any order while music plays, the SDL output, and the end of a process
// with a graph still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/platform/dshow/musictest.h"
#include "tests/support/childprocess.h"
#include "tests/support/scoped_env.h"

namespace pt = platform::testing;
using namespace musictest;
using platformtest::ScopedEnv;

namespace {

constexpr const char* kChildVariable = "KELVARA_MUSIC_END_OF_RUN";

class MusicLife : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        Write("music/tone.mp3", ToneMp3(44100, 2, 0.5));
        Write("music/other.mp3", ToneMp3(22050, 1, 0.5, 64));
    }

    // Removes and releases every filter, as the client empties its graph.
    void Empty() {
        IEnumFilters* filters = nullptr;
        ASSERT_EQ(g.builder->EnumFilters(&filters), S_OK);
        IBaseFilter* filter = nullptr;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
            EXPECT_EQ(g.builder->RemoveFilter(filter), S_OK);
            filter->Release();
        }
        filters->Release();
    }
};

TEST_F(MusicLife, TheClientsSequenceFromSetUpToTearDown) {
    // Set-up, then a source per file, each loaded by its own reader.
    ASSERT_NO_FATAL_FAILURE(MakeGraph(g));
    IBaseFilter* tone = Create(CLSID_AsyncReader);
    IBaseFilter* other = Create(CLSID_AsyncReader);
    ASSERT_EQ(LoadReader(tone, "music\\tone.mp3"), S_OK);
    ASSERT_EQ(LoadReader(other, "music\\other.mp3"), S_OK);

    const auto play = [&](IBaseFilter* source) {
        ASSERT_EQ(g.control->Stop(), S_OK);
        Empty();
        g.builder->AddFilter(source, u"Source");
        IBaseFilter* splitter = Create(CLSID_MPEG1Splitter);
        ASSERT_EQ(g.builder->AddFilter(splitter, u"Splitter"), S_OK);
        ASSERT_EQ(Connect(g.builder, source, splitter), S_OK);
        IBaseFilter* wrapper = Create(CLSID_DMOWrapperFilter);
        IDMOWrapperFilter* dmo = nullptr;
        ASSERT_EQ(wrapper->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&dmo)), S_OK);
        ASSERT_EQ(dmo->Init(CLSID_MP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER), S_OK);
        dmo->Release();
        ASSERT_EQ(g.builder->AddFilter(wrapper, u"Decoder"), S_OK);
        ASSERT_EQ(Connect(g.builder, splitter, wrapper), S_OK);
        IBaseFilter* renderer = Create(CLSID_DSoundRender);
        ASSERT_EQ(g.builder->AddFilter(renderer, u"Renderer"), S_OK);
        ASSERT_EQ(Connect(g.builder, wrapper, renderer), S_OK);
        splitter->Release();
        wrapper->Release();
        renderer->Release();
        ASSERT_EQ(g.control->Run(), S_OK);
        ASSERT_EQ(SeekTo(0), S_OK);
    };
    const auto playing = [&] { return Stop() != 0 && Current() * 1000 / Stop() < 995; };

    ASSERT_NO_FATAL_FAILURE(play(tone));
    EXPECT_FALSE(Silent(pt::PullSoundFrames(4000)));
    EXPECT_TRUE(playing());
    EXPECT_EQ(g.audio->put_Volume(-693), S_OK);
    EXPECT_EQ(pt::LiveMusicDecoders(), 1);

    // Another track: the old chain goes, its reader stays with the client.
    ASSERT_NO_FATAL_FAILURE(play(other));
    EXPECT_EQ(pt::LiveMusicDecoders(), 1);
    EXPECT_EQ(Stop(), static_cast<LONGLONG>(DecodeDirect(folder_ / "music/other.mp3").Frames()) * kUnits / 22050);
    LONG volume = -1;
    EXPECT_EQ(g.audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, 0) << "a new renderer starts at full volume";
    pt::PullSoundFrames(44100);
    EXPECT_FALSE(playing());
    EXPECT_TRUE(Silent(pt::PullSoundFrames(100)));
    // The current music again: run and back to the start.
    ASSERT_EQ(g.control->Run(), S_OK);
    ASSERT_EQ(SeekTo(0), S_OK);
    EXPECT_TRUE(playing());
    EXPECT_FALSE(Silent(pt::PullSoundFrames(2000)));

    // Tear-down: stop, empty, release the sources and the interfaces.
    ASSERT_EQ(g.control->Stop(), S_OK);
    Empty();
    EXPECT_EQ(pt::LiveSoundBuffers(), 0);
    EXPECT_EQ(pt::LiveMusicDecoders(), 0);
    tone->Release();
    other->Release();
}

TEST_F(MusicLife, EverythingGoesInAnyOrderWhilePlaying) {
    // The graph's four interfaces and the four filters, released in rotating and
    // reversed orders, with the music running.
    int runs = 0;
    for (int shift = 0; shift < 8; ++shift) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << (reversed ? " reversed" : ""));
            Graph built;
            ASSERT_NO_FATAL_FAILURE(Build(built, "music\\tone.mp3"));
            ASSERT_EQ(built.control->Run(), S_OK);
            pt::PullSoundFrames(3000);
            std::vector<IUnknown*> all = {built.builder, built.control, built.seeking,  built.audio,
                                          built.reader,  built.splitter, built.wrapper, built.renderer};
            std::rotate(all.begin(), all.begin() + shift, all.end());
            if (reversed) std::reverse(all.begin(), all.end());
            for (std::size_t i = 0; i < all.size(); ++i) {
                all[i]->Release();
                // What is left still plays or stays quiet, but never reads freed memory.
                if (i + 1 < all.size()) pt::PullSoundFrames(700);
            }
            EXPECT_EQ(pt::LiveMusicObjects(), 0);
            EXPECT_EQ(pt::LiveMusicDecoders(), 0);
            EXPECT_EQ(pt::LiveSoundBuffers(), 0);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 16);
}

TEST_F(MusicLife, AFilterLeftWithTheClientOutlivesItsGraph) {
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tone.mp3"));
    ASSERT_EQ(g.control->Run(), S_OK);
    SafeRelease(g.audio);
    SafeRelease(g.seeking);
    SafeRelease(g.control);
    SafeRelease(g.builder);  // the graph goes: its connections and its music with it
    EXPECT_EQ(pt::LiveSoundBuffers(), 0);
    EXPECT_TRUE(pt::PullSoundFrames(100).empty()) << "the output closed with the last buffer";
    IPin* in = nullptr;
    ASSERT_EQ(g.renderer->FindPin(u"Input", &in), S_OK);
    IPin* peer = nullptr;
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    in->Release();
    // A fresh graph takes the old filters again.
    ASSERT_NO_FATAL_FAILURE(MakeGraph(g));
    ASSERT_EQ(g.builder->AddFilter(g.reader, u"Source"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(g.splitter, u"Splitter"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(g.wrapper, u"Decoder"), S_OK);
    ASSERT_EQ(g.builder->AddFilter(g.renderer, u"Renderer"), S_OK);
    ASSERT_EQ(Connect(g.builder, g.reader, g.splitter), S_OK);
    ASSERT_EQ(Connect(g.builder, g.splitter, g.wrapper), S_OK);
    ASSERT_EQ(Connect(g.builder, g.wrapper, g.renderer), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_FALSE(Silent(pt::PullSoundFrames(1000)));
}

TEST_F(MusicLife, ARefusedSoundOutputFailsTheRun) {
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tone.mp3"));
    pt::FailSoundCall(pt::SoundCall::DirectSoundCreate, DSERR_NODRIVER);
    EXPECT_EQ(g.control->Run(), VFW_E_NO_AUDIO_HARDWARE);
    pt::FailSoundCall(pt::SoundCall::CreateSoundBuffer, DSERR_OUTOFMEMORY);
    EXPECT_EQ(g.control->Run(), DSERR_OUTOFMEMORY);
    pt::FailSoundCall(pt::SoundCall::Play, DSERR_INVALIDCALL);
    EXPECT_EQ(g.control->Run(), DSERR_INVALIDCALL);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(g.control->Run(), S_OK);
    EXPECT_FALSE(Silent(pt::PullSoundFrames(1000)));
}

// The SDL back end on its dummy driver mixes on SDL's own thread.
class MusicOnSdl : public ::testing::Test {
protected:
    void SetUp() override {
        pt::ResetSoundTesting();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        testfiles::WriteFile(folder_ / "music/tone.mp3", ToneMp3(22050, 2, 2.0, 64));
    }
    void TearDown() override {
        g.ReleaseAll();
        CoUninitialize();
        EXPECT_EQ(pt::LiveMusicObjects(), 0);
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_FALSE(pt::SoundOutput().open);
    }
    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder cwd_{folder_.path()};
    Graph g;
};

TEST_F(MusicOnSdl, AGraphRunsAndIsTornDownCleanly) {
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tone.mp3"));
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_FALSE(pt::SoundOutput().dummy);
    EXPECT_EQ(pt::SoundOutput().driver, "dummy");
    // Seeking and volume while SDL's thread feeds the stream.
    for (int i = 0; i < 50; ++i) {
        LONGLONG at = (i % 5) * kUnits / 10;
        EXPECT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
        EXPECT_EQ(g.audio->put_Volume(-100 * i), S_OK);
        LONGLONG current = -1;
        EXPECT_EQ(g.seeking->GetCurrentPosition(&current), S_OK);
        EXPECT_GE(current, 0);
    }
    ASSERT_EQ(g.control->Stop(), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    g.ReleaseAll();
}

// Run in a child process by the test below: the process ends with the music playing.
TEST(MusicEndOfRunChild, EndsWithMusicPlaying) {
    const char* scenario = std::getenv(kChildVariable);
    if (scenario == nullptr) GTEST_SKIP() << "only in the child process of MusicEndOfRun";
    const std::string which = scenario;
    if (which == "dummy-output") pt::UseDummySoundOutput(true, 44100);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    testfiles::WriteFile("music/tone.mp3", ToneMp3(22050, 2, 1.0, 64));
    // Held where the client holds its sound system: reachable until the process is gone.
    static Graph& g = *new Graph;
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tone.mp3"));
    ASSERT_EQ(g.control->Run(), S_OK);
    if (which == "dummy-output") pt::PullSoundFrames(5000);
    if (which == "filters-released") {
        SafeRelease(g.reader);
        SafeRelease(g.splitter);
        SafeRelease(g.wrapper);
        SafeRelease(g.renderer);
    }
    // Everything else is left for the end of the process.
}

TEST(MusicEndOfRun, TheProcessEndsCleanlyWhileMusicPlays) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    for (const char* scenario : {"nothing-released", "filters-released", "dummy-output"}) {
        SCOPED_TRACE(scenario);
        ScopedEnv child(kChildVariable, scenario);
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        testfiles::TempFolder folder;
        const auto run = testfiles::RunChild({self.string(), "--gtest_filter=MusicEndOfRunChild.*"}, folder.path(),
                                             std::chrono::seconds(30));
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    }
}

}  // namespace
