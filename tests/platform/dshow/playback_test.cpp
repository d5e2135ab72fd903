// What a built graph plays: frames pulled from the dummy output against libmpg123's
// own decode of the same file, volume, positions through to the end, seeking, stopping.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/dshow/musictest.h"

namespace pt = platform::testing;
using namespace musictest;

namespace {

// Plays a generated one-second MP3 through a built graph and compares what the dummy output hands
// over with a direct decode of the same file. Each test calls Build, starts the graph with Run
// where it needs sound, and then moves time forward by pulling frames. Positions are therefore
// exact functions of the frames pulled, with kUnits standing for one second. Pulled data is
// interleaved stereo, so a vector holds two samples per frame. The fixture writes the file with a
// forward slash while this name uses a backslash, and both must reach the same file.
constexpr const char* kTone = "music\\tone.mp3";

class MusicPlayback : public MusicTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on this rate,
    // channel count and length. They compare against fixed offsets into decoded_, the furthest
    // seek reading up to frame 22050 + 4000 = 26050.
    void SetUp() override {
        MusicTest::SetUp();
        file_ = Write("music/tone.mp3", ToneMp3(44100, 2, 1.0));
        decoded_ = DecodeDirect(file_);
        ASSERT_EQ(decoded_.rate, 44100);
        ASSERT_EQ(decoded_.channels, 2);
        ASSERT_GT(decoded_.Frames(), 40000u);
    }

    std::filesystem::path file_;
    Decoded decoded_;
};

TEST_F(MusicPlayback, PlaysTheSamplesTheDecoderGives) {
    // A fatal assertion inside Build only leaves Build itself; this wrapper makes the test stop
    // too, before it uses an interface pointer that was not set.
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    EXPECT_TRUE(pt::PullSoundFrames(64).empty()) << "no output before the graph runs";
    ASSERT_EQ(g.control->Run(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    // In uneven chunks, so that mixes end anywhere in the ring.
    std::vector<std::int16_t> played;
    // The chunks add up to 41308 frames. The single frame and the odd sizes check that no sample
    // is lost or repeated between two pulls.
    for (std::size_t chunk : {1u, 511u, 700u, 4096u, 33000u, 3000u}) {
        const auto frames = pt::PullSoundFrames(chunk);
        played.insert(played.end(), frames.begin(), frames.end());
    }
    const std::size_t count = played.size() / 2;
    // The rates are equal and the volume is untouched, so nothing may alter the samples and the
    // allowed difference is zero.
    EXPECT_EQ(MaxDifference(played, AsStereo(decoded_, 0, count)), 0);
    EXPECT_EQ(Current(), static_cast<LONGLONG>(count) * kUnits / 44100);
}

TEST_F(MusicPlayback, VolumeInHundredthsOfADecibelScalesTheSamples) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    EXPECT_EQ(g.audio->put_Volume(-693), S_OK);  // the client's 0.5
    LONG volume = 0;
    EXPECT_EQ(g.audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -693);
    ASSERT_EQ(g.control->Run(), S_OK);
    const auto played = pt::PullSoundFrames(8000);
    const auto full = AsStereo(decoded_, 0, 8000);
    // Dividing by 2000 turns hundredths of a decibel into decibels (100) and then into an
    // amplitude exponent (20): 10^(-0.3465) is about 0.450.
    const double gain = std::pow(10.0, -693 / 2000.0);
    EXPECT_NEAR(gain, 0.45, 0.005);
    int worst = 0;
    for (std::size_t i = 0; i < full.size(); ++i)
        worst = std::max(worst, std::abs(played[i] - static_cast<int>(std::lround(full[i] * gain))));
    // One step is allowed because the mixer may round a scaled sample differently from lround.
    EXPECT_LE(worst, 1);

    // Changed while playing, and silence at the bottom.
    EXPECT_EQ(g.audio->put_Volume(-10000), S_OK);
    // Silent frames still use up the stream: 8000 + 2000 frames are gone by now, which is why the
    // comparison after the volume returns starts at frame 10000.
    EXPECT_TRUE(Silent(pt::PullSoundFrames(2000)));
    EXPECT_EQ(g.audio->put_Volume(0), S_OK);
    EXPECT_EQ(MaxDifference(pt::PullSoundFrames(1000), AsStereo(decoded_, 10000, 1000)), 0);
    // The accepted range is -10000 to 0, so these are the first values outside it on either side.
    for (LONG bad : {1, -10001}) EXPECT_EQ(g.audio->put_Volume(bad), E_INVALIDARG) << bad;
}

TEST_F(MusicPlayback, PositionsRunToTheStopAndThenTheOutputIsSilent) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    const std::size_t length = decoded_.Frames();
    const LONGLONG stop = static_cast<LONGLONG>(length) * kUnits / 44100;
    EXPECT_EQ(Stop(), stop) << "known once the chain is connected";
    LONGLONG duration = 0;
    EXPECT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, stop);
    EXPECT_EQ(Current(), 0);
    ASSERT_EQ(g.control->Run(), S_OK);

    // The client's test of "playing": below 99.5 % of the stop position.
    const auto playing = [&] { return Stop() != 0 && Current() * 1000 / Stop() < 995; };
    std::vector<std::int16_t> played;
    LONGLONG last = 0;
    while (played.size() / 2 + 2000 < length) {  // stops 1000 to 2000 frames short of the end
        const auto frames = pt::PullSoundFrames(1000);
        played.insert(played.end(), frames.begin(), frames.end());
        EXPECT_GT(Current(), last);
        last = Current();
        // The expected position is computed from the total each time, not by adding up steps, so
        // the rounding of the division cannot accumulate.
        EXPECT_EQ(last, static_cast<LONGLONG>(played.size() / 2) * kUnits / 44100);
    }
    EXPECT_TRUE(playing());
    // At most 2000 frames are left after the loop, so 3000 crosses the end inside one pull and
    // brings at least 1000 frames of padding with it.
    const auto tail = pt::PullSoundFrames(3000);  // runs past the end
    played.insert(played.end(), tail.begin(), tail.end());
    EXPECT_EQ(Current(), stop);
    EXPECT_FALSE(playing());
    // Iterators count samples, not frames, hence 2 * length as the border between music and
    // padding.
    EXPECT_EQ(MaxDifference(std::vector<std::int16_t>(played.begin(), played.begin() + 2 * length),
                            AsStereo(decoded_, 0, length)),
              0);
    EXPECT_TRUE(Silent(std::vector<std::int16_t>(played.begin() + 2 * length, played.end())));
    EXPECT_TRUE(Silent(pt::PullSoundFrames(5000)));
    EXPECT_EQ(Current(), stop);
}

TEST_F(MusicPlayback, SeekingToTheStartPlaysAgainAfterTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    ASSERT_EQ(g.control->Run(), S_OK);
    // The extra 100 frames make sure the end has been passed; the position must then rest at the
    // stop and not run beyond it.
    pt::PullSoundFrames(decoded_.Frames() + 100);
    ASSERT_EQ(Current(), Stop());
    // As the client plays the current music again: run, then back to position 0.
    ASSERT_EQ(g.control->Run(), S_OK);
    // The graph is already running, so the seek alone has to bring the sound back; no further Run
    // follows.
    ASSERT_EQ(SeekTo(0), S_OK);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(MaxDifference(pt::PullSoundFrames(5000), AsStereo(decoded_, 0, 5000)), 0);
    EXPECT_EQ(Current(), 5000 * kUnits / 44100);
}

TEST_F(MusicPlayback, SeekingWhilePlayingMovesTheDecode) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    ASSERT_EQ(g.control->Run(), S_OK);
    pt::PullSoundFrames(3000);
    ASSERT_EQ(SeekTo(kUnits / 2), S_OK);  // half a second: frame 22050
    EXPECT_EQ(Current(), kUnits / 2);
    const auto played = pt::PullSoundFrames(4000);
    // Seeking restarts the decoder a few frames early for its bit reservoir, so the
    // samples may differ by rounding only.
    EXPECT_LE(MaxDifference(played, AsStereo(decoded_, 22050, 4000)), 2);
    EXPECT_EQ(Current(), kUnits / 2 + 4000 * kUnits / 44100);
    // A relative move back, and a stop position short of the end.
    LONGLONG back = -kUnits / 4;
    LONGLONG stop = kUnits * 3 / 4;
    // Each position has its own flag, so one call can mix both kinds. The current position goes
    // from about 0.591 s back to 0.341 s, while the stop is set to 0.75 s from the start of the
    // file.
    ASSERT_EQ(g.seeking->SetPositions(&back, AM_SEEKING_RelativePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(Stop(), stop);
    const LONGLONG from = Current();
    // A full second is more than the roughly 0.41 s left before the new stop, so playback must end
    // there although the file has more sound.
    pt::PullSoundFrames(44100);
    EXPECT_EQ(Current(), stop);
    EXPECT_GT(stop, from);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(1000)));
}

TEST_F(MusicPlayback, StopKeepsQuietAndRunGoesOnFromTheSamePlace) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    ASSERT_EQ(g.control->Run(), S_OK);
    pt::PullSoundFrames(6000);
    ASSERT_EQ(g.control->Stop(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // Pulling while stopped returns silent frames but uses up no music, so the position stays at
    // frame 6000.
    EXPECT_TRUE(Silent(pt::PullSoundFrames(4000)));
    EXPECT_EQ(Current(), 6000 * kUnits / 44100);
    ASSERT_EQ(g.control->Pause(), S_OK);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(1000)));
    ASSERT_EQ(g.control->Run(), S_OK);
    // Starting at frame 6000 also proves that the 1000 frames pulled during the pause did not move
    // the stream.
    EXPECT_EQ(MaxDifference(pt::PullSoundFrames(2000), AsStereo(decoded_, 6000, 2000)), 0);
}

// The flag decides whether a pointer is looked at: null is an error only where positioning is
// asked for, and a value given with AM_SEEKING_NoPositioning is ignored.
TEST_F(MusicPlayback, SeekingArgumentsAreChecked) {
    ASSERT_NO_FATAL_FAILURE(Build(g, kTone));
    LONGLONG at = 1000;
    LONGLONG negative = -1;
    const struct {
        LONGLONG* current;
        DWORD currentFlags;
        LONGLONG* stop;
        DWORD stopFlags;
        HRESULT result;
    } cases[] = {
        {nullptr, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning, E_POINTER},
        {&at, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_AbsolutePositioning, E_POINTER},
        {&negative, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning, E_INVALIDARG},
        {&negative, AM_SEEKING_RelativePositioning, nullptr, AM_SEEKING_NoPositioning, E_INVALIDARG},  // before 0
        {&at, AM_SEEKING_PositioningBitsMask, nullptr, AM_SEEKING_NoPositioning, E_INVALIDARG},
        {nullptr, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning, S_OK},
    };
    // The graph is shared by all rows, so the positions are checked after each one; a refused call
    // must leave both as they were.
    for (const auto& c : cases) {
        EXPECT_EQ(g.seeking->SetPositions(c.current, c.currentFlags, c.stop, c.stopFlags), c.result);
        EXPECT_EQ(Current(), 0);
        EXPECT_EQ(Stop(), static_cast<LONGLONG>(decoded_.Frames()) * kUnits / 44100);
    }
    // Past the end is the end.
    LONGLONG far = 1000 * kUnits;
    ASSERT_EQ(g.seeking->SetPositions(&far, AM_SEEKING_AbsolutePositioning, &far, AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(Stop(), static_cast<LONGLONG>(decoded_.Frames()) * kUnits / 44100);
    EXPECT_EQ(Current(), Stop());
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(1000)));
    EXPECT_EQ(g.seeking->GetCurrentPosition(nullptr), E_POINTER);
    EXPECT_EQ(g.seeking->GetStopPosition(nullptr), E_POINTER);
    EXPECT_EQ(g.audio->get_Volume(nullptr), E_POINTER);
}

// A stream at a rate of its own: the mixer resamples it to the output's.
class MusicResampled : public MusicTest {
protected:
    // Twice the 22050 Hz of the test's stream, so one source frame lasts exactly two output
    // frames.
    MusicResampled() : MusicTest(44100) {}
};

TEST_F(MusicResampled, AMonoStreamAtHalfTheRateIsInterpolated) {
    const auto file = Write("music/low.mp3", ToneMp3(22050, 1, 0.5, 64));
    const Decoded decoded = DecodeDirect(file);
    ASSERT_EQ(decoded.rate, 22050);
    ASSERT_EQ(decoded.channels, 1);
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\low.mp3"));
    ASSERT_EQ(g.control->Run(), S_OK);
    const auto played = pt::PullSoundFrames(8000);
    int worst = 0;
    // Output frame 5, for example, gives f = 2 and expects the mean of source samples 2 and 3. The
    // mono sample must appear on both sides, so left and right are checked against the same value.
    for (std::size_t i = 0; i < 8000; ++i) {
        // Even output frames fall on source frames; odd ones halfway to the next.
        const std::size_t f = i / 2;
        const int a = decoded.samples[f];
        const int b = decoded.samples[f + 1];
        const int expected = i % 2 == 0 ? a : (a + b) / 2;
        worst = std::max({worst, std::abs(played[2 * i] - expected), std::abs(played[2 * i + 1] - expected)});
    }
    EXPECT_LE(worst, 1);
    // Positions follow the stream's own rate: 8000 output frames consumed 4000 source frames.
    EXPECT_EQ(Current(), 4000 * kUnits / 22050);
    // This many output frames would cover the whole stream from its start, so from the middle it
    // surely passes the end.
    pt::PullSoundFrames(2 * decoded.Frames());
    EXPECT_EQ(Current(), Stop());
    EXPECT_EQ(Stop(), static_cast<LONGLONG>(decoded.Frames()) * kUnits / 22050);
    EXPECT_TRUE(Silent(pt::PullSoundFrames(500)));
}

}  // namespace
