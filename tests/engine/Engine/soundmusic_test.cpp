// Music through the sound system on the layer's real music graph: MP3 files decoded into
// the dummy output, their positions, end and volume, and the handles' life.
#include "engine/Engine/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/Engine/ram.h"
#include "platform/testing_sound.h"
#include "tests/support/musicgraph.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundwriter.h"

namespace soundmusictest {

namespace pt = platform::testing;
namespace sw = soundwriter;

// The tone is encoded at the same rate as the dummy output runs, so a stop position converts
// directly into the number of frames to pull.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
// Spelled with backslashes and a capital T, while SetUp writes music/tone.mp3, so each load
// through it also relies on the lookup accepting both differences.
const char* const kTrack = ".\\music\\Tone.mp3";

// A made-up non-null value: no window is created behind it, so it must not be used as a real one.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2200)); }

std::string ToneMp3(double seconds, double hz = 440.0) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
    return sw::EncodeMp3({kRate, 1, 64}, samples);
}

// Sums in double because the squares of 16-bit samples would soon overflow an int. An empty pull
// gives 0 instead of dividing by zero.
double Rms(const std::vector<std::int16_t>& frames) {
    double sum = 0;
    for (std::int16_t s : frames) sum += double(s) * s;
    return frames.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(frames.size()));
}

// Requires exact zeros, not just a low level; an empty pull counts as silent too.
bool Silent(const std::vector<std::int16_t>& frames) {
    for (std::int16_t s : frames)
        if (s != 0) return false;
    return true;
}

// A set of pointers compares graphs by the identity of their filters, whatever order the graph
// lists them in. The pointers serve only for comparing and counting.
std::set<IBaseFilter*> FiltersOf(kvSoundSystem* system) {
    const std::vector<IBaseFilter*> filters = testsupport::GraphFilters(system->GraphBuilder);
    return {filters.begin(), filters.end()};
}

// Gives each test a fresh sound system on the dummy output, with one real track and one bogus file
// in a temporary folder. Time advances only as a test pulls frames, so positions follow from frame
// counts and not from the clock.
class SoundMusic : public ::testing::Test {
protected:
    void SetUp() override {
        testfiles::WriteFile(folder / "music/tone.mp3", ToneMp3(1.0));
        // A run of 'x' bytes holds no 0xFF, with which every MPEG audio frame header begins, so
        // there is nothing to decode.
        testfiles::WriteFile(folder / "music/notmusic.mp3", std::string(4096, 'x'));
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
        system = kvSound_CreateSystem(FakeWindow());
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->MusicReady, 1);
    }
    // The live counts are read after the system is gone, so a test that keeps a music handle or
    // leaks a graph object fails here. A test that has already destroyed the system leaves null in
    // the pointer, and the destroy call gets that null.
    void TearDown() override {
        kvSound_DestroySystem(system);
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
        EXPECT_EQ(pt::LiveMusicObjects(), 0);
        EXPECT_EQ(pt::LiveMusicDecoders(), 0);
    }
    // In units of 100 nanoseconds, 10,000,000 to the second. The start value of -1 keeps a failed
    // query from looking like a real position.
    LONGLONG Position() {
        LONGLONG current = -1;
        EXPECT_TRUE(SUCCEEDED(system->MediaSeeking->GetCurrentPosition(&current)));
        return current;
    }
    // Same units as Position. A stop position of 10,000,000 is one second, which TrackFrames turns
    // into 22050 frames.
    LONGLONG StopPosition() {
        LONGLONG stop = -1;
        EXPECT_TRUE(SUCCEEDED(system->MediaSeeking->GetStopPosition(&stop)));
        return stop;
    }
    // Frames of the stop position at the output's rate (the same as the track's).
    std::size_t TrackFrames() { return static_cast<std::size_t>(StopPosition() * kRate / 10000000); }

    // Must stay declared before working, which is initialised from its path; members are destroyed
    // in reverse, so the folder also outlasts it.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder working{folder.path()};
    // Owned by the fixture. A test that destroys the system itself must set this to null, or
    // TearDown would destroy it a second time.
    kvSoundSystem* system = nullptr;
};

TEST_F(SoundMusic, AMissingFileAnOverlongNameOrAPathOutsideGivesNoHandle) {
    EXPECT_EQ(kvSound_LoadMusic(system, ".\\music\\missing.mp3"), nullptr);
    // The file exists, but its name does not fit the graph's 260 characters: refused, not cut.
    std::string deep = "music";
    // Each round adds a separator and 48 letters: 5 + 6 * 49 + 9 makes 308 characters, while every
    // single folder name stays short enough for the file system.
    for (int i = 0; i < 6; ++i) deep += "\\" + std::string(48, char('a' + i));
    deep += "\\tone.mp3";
    std::string host = deep;
    // The file is written through the host's own path, which needs forward slashes, while the
    // loader gets the backslash form.
    for (char& c : host)
        if (c == '\\') c = '/';
    testfiles::WriteFile(folder / host, ToneMp3(0.1));
    ASSERT_GT(deep.size(), 260u);
    EXPECT_EQ(kvSound_LoadMusic(system, deep.c_str()), nullptr);
    EXPECT_EQ(kvSound_LoadMusic(system, "..\\outside.mp3"), nullptr);
    EXPECT_EQ(system->CurrentMusic, nullptr);
}

TEST_F(SoundMusic, ATrackPlaysToItsEndAndTheOutputFallsSilent) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 0) << "nothing built yet: no stop position";
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    // The system remembers the track by its source filter, not by the handle.
    EXPECT_EQ(system->CurrentMusic, music->Source);
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 1);
    // Can only be read after playing has built the graph; before that there is no stop position.
    const std::size_t frames = TrackFrames();
    EXPECT_NEAR(double(frames), kRate * 1.0, kRate * 0.1) << "the stop position is the track's length";

    std::vector<std::int16_t> heard;
    std::size_t pulled = 0;
    // The cap of three seconds of frames turns a track that never ends into a failed check instead
    // of a hang.
    while (kvSound_IsMusicPlaying(system, music) && pulled < 3u * kRate) {
        const auto chunk = pt::PullSoundFrames(1024);
        heard.insert(heard.end(), chunk.begin(), chunk.end());
        pulled += 1024;
    }
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 0);
    // A track counts as finished from 99.5 per cent of its length, for 22050 frames from 21939.
    // The loop only looks between chunks of 1024, hence one chunk of slack below and two above.
    EXPECT_GE(pulled + 1024, frames * 995 / 1000);
    EXPECT_LE(pulled, frames + 2048);
    // A 0.5 sine has an RMS of about 0.35 of full scale in each channel.
    EXPECT_NEAR(Rms(heard) / 32768.0, 0.35, 0.06);
    // The first pull drains what was still buffered when the track ended; only the second one has
    // to be silent.
    pt::PullSoundFrames(4096);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(2048))) << "nothing plays after the end";
    kvSound_FreeMusic(system, music);
}

TEST_F(SoundMusic, TheLastHalfPerCentCountsAsFinished) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    const std::size_t frames = TrackFrames();
    // The two stops straddle the 99.5 per cent mark. For 22050 frames they are 21829 and 21983,
    // with the mark at 21939 between them.
    const std::size_t before = frames * 990 / 1000;
    for (std::size_t done = 0; done < before;) {
        // The last chunk is shortened so that exactly the wanted number of frames is pulled;
        // overshooting could cross the mark too early.
        const std::size_t n = std::min<std::size_t>(1000, before - done);
        pt::PullSoundFrames(n);
        done += n;
    }
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 1);
    pt::PullSoundFrames(frames * 997 / 1000 - before);
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 0);
    kvSound_FreeMusic(system, music);
}

TEST_F(SoundMusic, PlayingTheCurrentTrackAgainRestartsItWithoutRebuildingTheGraph) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    const auto filters = FiltersOf(system);
    EXPECT_EQ(filters.size(), 4u) << "source, splitter, decoder, renderer";
    // Half a second is 5,000,000 units; the check asks for 4,000,000 to leave room for buffering.
    // After the restart the position must be below 0.05 seconds.
    pt::PullSoundFrames(kRate / 2);
    EXPECT_GT(Position(), 4000000);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    EXPECT_LT(Position(), 500000);
    // Equal pointers, not just an equal count, show that the filters were kept.
    EXPECT_EQ(FiltersOf(system), filters);
    kvSound_FreeMusic(system, music);
    EXPECT_TRUE(FiltersOf(system).empty()) << "freeing the current track empties the graph";
    EXPECT_EQ(system->CurrentMusic, nullptr);
}

TEST_F(SoundMusic, AnotherTrackReplacesTheCurrentOne) {
    testfiles::WriteFile(folder / "music/low.mp3", ToneMp3(0.5, 220.0));
    kvSoundMusic* first = kvSound_LoadMusic(system, kTrack);
    kvSoundMusic* second = kvSound_LoadMusic(system, ".\\music\\low.mp3");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(kvSound_PlayMusic(system, first), 1);
    pt::PullSoundFrames(2048);
    ASSERT_EQ(kvSound_PlayMusic(system, second), 1);
    EXPECT_EQ(system->CurrentMusic, second->Source);
    // Still four, so the first track's filters were removed and not joined by the second's.
    EXPECT_EQ(FiltersOf(system).size(), 4u);
    EXPECT_EQ(kvSound_StopMusic(system, first), 0) << "only the current track stops";
    EXPECT_EQ(kvSound_StopMusic(system, second), 1);
    // As after a track's end, one pull lets buffered sound run out before silence is expected.
    pt::PullSoundFrames(2048);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(2048)));
    kvSound_FreeMusic(system, first);
    EXPECT_EQ(FiltersOf(system).size(), 4u) << "freeing another track leaves the graph";
    kvSound_FreeMusic(system, second);
}

TEST_F(SoundMusic, VolumeIsInHundredthsOfADecibel) {
    // The graph's volume is its renderer's, so a track must be playing.
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    // The expected values match 1000 times the natural logarithm, cut toward zero: ln 0.1 is
    // -2.3026, giving -2302. For 0.00005 that would be about -9903, but the answer is -10000, the
    // interface's value for silence.
    struct Case {
        float value;
        LONG volume;
    };
    for (const Case& c : {Case{1.0f, 0}, Case{0.5f, -693}, Case{0.00005f, -10000}, Case{0.1f, -2302}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(kvSound_MusicVolumeOf(c.value), c.volume);
        ASSERT_EQ(kvSound_SetMusicVolume(system, c.value), 1);
        // Starts at 1, above the interface's maximum of 0, so a value that was never written
        // cannot match a case.
        LONG volume = 1;
        ASSERT_TRUE(SUCCEEDED(system->BasicAudio->get_Volume(&volume)));
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(system->MusicVolume, c.value);
    }
    kvSound_FreeMusic(system, music);
}

TEST_F(SoundMusic, HalfVolumeReachesTheOutputAtItsGain) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_SetMusicVolume(system, 1.0f), 1);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    pt::PullSoundFrames(2048);  // past the decoder's start
    const double full = Rms(pt::PullSoundFrames(8192));
    // Playing the current track again rewinds it, so both measurements cover the same frames, 2048
    // to 10239, and differ only in volume.
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);  // the same stretch again
    ASSERT_EQ(kvSound_SetMusicVolume(system, 0.5f), 1);
    pt::PullSoundFrames(2048);
    const double half = Rms(pt::PullSoundFrames(8192));
    // Guards the division below: a nearly silent first measurement would make the ratio
    // meaningless. The tone should give about 11,600.
    ASSERT_GT(full, 1000.0);
    // -693 hundredths of a decibel is a factor of 10^(-0.3465), about 0.45, so the setting 0.5
    // does not halve the amplitude exactly.
    EXPECT_NEAR(half / full, std::pow(10.0, -693 / 2000.0), 0.01);
    kvSound_FreeMusic(system, music);
}

TEST_F(SoundMusic, AFileThatIsNotMusicFailsToPlayAndLeavesTheGraphEmpty) {
    kvSoundMusic* bad = kvSound_LoadMusic(system, ".\\music\\notmusic.mp3");
    // The bogus file may be refused at loading or only at playing; both are accepted, but a failed
    // play must leave no filters and no current track.
    if (bad) {
        EXPECT_EQ(kvSound_PlayMusic(system, bad), 0);
        EXPECT_TRUE(FiltersOf(system).empty());
        EXPECT_EQ(system->CurrentMusic, nullptr);
        kvSound_FreeMusic(system, bad);
    }
    kvSoundMusic* good = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(kvSound_PlayMusic(system, good), 1) << "the graph still works after a failure";
    kvSound_FreeMusic(system, good);
}

TEST_F(SoundMusic, MusicSwitchedOffLoadsAndPlaysNothingButLetsAPlayingTrackGoOn) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    ASSERT_EQ(kvSound_EnableMusic(system, 0), 1);
    EXPECT_EQ(kvSound_LoadMusic(system, kTrack), nullptr);
    EXPECT_EQ(kvSound_PlayMusic(system, music), 0);
    // Answers 0 because music is switched off, although the track can still be heard, as the next
    // pulls show.
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 0);
    pt::PullSoundFrames(2048);
    EXPECT_FALSE(Silent(pt::PullSoundFrames(2048))) << "the track goes on";
    kvSound_EnableMusic(system, 1);
    kvSound_FreeMusic(system, music);
}

TEST_F(SoundMusic, DestroyingTheSystemWhilePlayingLeavesNothingBehind) {
    kvSoundMusic* music = kvSound_LoadMusic(system, kTrack);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    pt::PullSoundFrames(1024);
    // The handle outlives the system here, as a host that forgot it would leave it.
    kvSound_DestroySystem(system);
    // Keeps TearDown from destroying the system twice.
    system = nullptr;
    EXPECT_EQ(pt::LiveSoundBuffers(), 0) << "the renderer's stream went with the graph";
    EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
    EXPECT_EQ(pt::LiveMusicObjects(), 1) << "only the handle's source";
    // With the system gone, the handle is taken apart by hand: first its reference to the source,
    // then the memory that holds the pointer.
    music->Source->Release();
    Ram_Free(music);
}

}  // namespace soundmusictest
