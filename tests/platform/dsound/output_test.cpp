// The SDL output: opened by the first device object, mixed on SDL's own thread, closed
// with the last object, in whatever order the objects go, and at the end of a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"
#include "tests/platform/dsound/soundtest.h"
#include "tests/support/childprocess.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace pt = platform::testing;
using platformtest::ScopedEnv;

namespace {

constexpr const char* kChildVariable = "KELVARA_SOUND_END_OF_RUN";

struct Objects {
    LPDIRECTSOUND ds = nullptr;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUNDBUFFER effect = nullptr;
    LPDIRECTSOUNDBUFFER voice = nullptr;  // a duplicate of the effect
};

// A device as the sound system sets it up, with a looping effect and a playing voice.
void Create(Objects& o) {
    ASSERT_EQ(DirectSoundCreate(nullptr, &o.ds, nullptr), DS_OK);
    ASSERT_EQ(o.ds->SetCooperativeLevel(soundtest::FakeWindow(), DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    ASSERT_EQ(o.ds->CreateSoundBuffer(&primary, &o.primary, nullptr), DS_OK);
    WAVEFORMATEX output = soundtest::Pcm(22050, 16, 2);
    ASSERT_EQ(o.primary->SetFormat(&output), DS_OK);
    WAVEFORMATEX format = soundtest::Pcm(22050, 16, 1);
    DSBUFFERDESC effect{sizeof(DSBUFFERDESC), soundtest::kEffectFlags, 4410, 0, &format, {}};
    ASSERT_EQ(o.ds->CreateSoundBuffer(&effect, &o.effect, nullptr), DS_OK);
    ASSERT_EQ(o.effect->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(o.ds->DuplicateSoundBuffer(o.effect, &o.voice), DS_OK);
    ASSERT_EQ(o.voice->SetFrequency(44100), DS_OK);
    ASSERT_EQ(o.voice->Play(0, 0, 0), DS_OK);
}

class SdlOutput : public ::testing::Test {
protected:
    void SetUp() override { pt::ResetSoundTesting(); }
    void TearDown() override {
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
        EXPECT_FALSE(pt::SoundOutput().open);
    }
    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(SdlOutput, TheFirstObjectOpensTheDeviceAndTheLastClosesIt) {
    Objects o;
    ASSERT_NO_FATAL_FAILURE(Create(o));
    const auto state = pt::SoundOutput();
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.dummy);
    EXPECT_EQ(state.driver, "dummy");
    EXPECT_GT(state.rate, 0);
    EXPECT_TRUE(pt::PullSoundFrames(16).empty()) << "SDL's thread mixes, not the test";
    o.voice->Release();
    o.effect->Release();
    o.primary->Release();
    EXPECT_TRUE(pt::SoundOutput().open);
    o.ds->Release();
}

TEST_F(SdlOutput, ObjectsGoInAnyOrder) {
    // Each order of releasing the device object, primary, effect and voice.
    int order[4] = {0, 1, 2, 3};
    int runs = 0;
    do {
        SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2] << order[3]);
        Objects o;
        ASSERT_NO_FATAL_FAILURE(Create(o));
        IDirectSoundUnknown* all[4] = {o.ds, o.primary, o.effect, o.voice};
        for (int i = 0; i < 4; ++i) {
            // What is left still answers.
            if (o.effect != nullptr && all[order[i]] != o.effect) {
                DWORD status = 0;
                EXPECT_EQ(o.effect->GetStatus(&status), DS_OK);
            }
            EXPECT_EQ(all[order[i]]->Release(), 0u);
            if (all[order[i]] == o.effect) o.effect = nullptr;
            EXPECT_EQ(pt::SoundOutput().open, i < 3);
        }
        ++runs;
    } while (std::next_permutation(order, order + 4));
    EXPECT_EQ(runs, 24);
}

TEST_F(SdlOutput, SdlsThreadMovesThePlayCursor) {
    Objects o;
    ASSERT_NO_FATAL_FAILURE(Create(o));
    // Bounded in time: the device's thread runs on its own clock.
    DWORD play = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (play == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(o.effect->GetCurrentPosition(&play, nullptr), DS_OK);
        std::this_thread::yield();
    }
    EXPECT_NE(play, 0u);
    DWORD write = 0;
    ASSERT_EQ(o.effect->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_NE(write, play) << "a device period lies between the cursors";
    o.voice->Release();
    o.effect->Release();
    o.primary->Release();
    o.ds->Release();
}

TEST_F(SdlOutput, NoDeviceMeansNoDirectSound) {
    ScopedEnv missing("SDL_AUDIODRIVER", "no-such-driver");
    LPDIRECTSOUND ds = reinterpret_cast<LPDIRECTSOUND>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

TEST_F(SdlOutput, HeadlessRunsPickSdlsDummyDriver) {
    ScopedEnv unset("SDL_AUDIODRIVER", nullptr);
    ScopedEnv headless("KELVARA_HEADLESS", "1");
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(pt::SoundOutput().driver, "dummy");
    ds->Release();
}

// Run in a child process by the test below: the process ends with the device still open
// and buffers still playing.
TEST(SoundEndOfRunChild, EndsWithSoundPlaying) {
    const char* scenario = std::getenv(kChildVariable);
    if (scenario == nullptr) GTEST_SKIP() << "only in the child process of SoundEndOfRun";
    Objects o;
    ASSERT_NO_FATAL_FAILURE(Create(o));
    const std::string which = scenario;
    if (which == "device-released") o.ds->Release();  // buffers outlive their device object
    if (which == "voices-released") {
        o.voice->Release();
        o.effect->Release();
    }
    // Everything else is left for the end of the process.
}

TEST(SoundEndOfRun, TheProcessEndsCleanlyWhileSoundPlays) {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    for (const char* scenario : {"nothing-released", "device-released", "voices-released"}) {
        SCOPED_TRACE(scenario);
        ScopedEnv child(kChildVariable, scenario);
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        testfiles::TempFolder folder;
        const auto run = testfiles::RunChild({self.string(), "--gtest_filter=SoundEndOfRunChild.*"}, folder.path(),
                                             std::chrono::seconds(30));
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    }
}

}  // namespace
