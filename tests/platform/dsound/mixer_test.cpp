// The mix as it reaches the speakers: frames pulled from the dummy output compared with
// samples computed from volume, pan, frequency and format.
#include <algorithm>
#include <cmath>

#include "tests/platform/dsound/soundtest.h"

namespace pt = platform::testing;
using soundtest::Pcm;

namespace {

// Volumes are hundredths of a decibel, and the amplitude factor is 10^(mB / 2000): -600 gives
// about 0.501 and -2000 gives 0.1. The minimum, -10000, counts as true silence and not as the
// factor 0.00001 that the formula would give.
double Gain(LONG millibels) { return millibels <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, millibels / 2000.0); }

// Every sample within tol of what was expected.
void ExpectNear(const std::vector<std::int16_t>& got, const std::vector<double>& want, double tol = 2.0) {
    // Sizes are asserted first so that the loop cannot index past the end of want. A failure here
    // leaves this helper but not the test that called it.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "sample " << i << (i % 2 == 0 ? " (left)" : " (right)");
}

// Uses the fixture's default output rate of 22050 Hz, so a 22050 Hz buffer moves on exactly one
// frame per output frame, and expected values can be read straight off its samples.
class Mixer : public soundtest::SoundTest {};

// Compared exactly, with both 16-bit limits among the samples: at unity gain and equal rates the
// mix may neither round nor scale.
TEST_F(Mixer, AVoiceAtTheOutputRatePlaysItsSamplesUnchanged) {
    const std::vector<std::int16_t> samples = {1000, -1000, 32767, -32768, 12345, 7, -2, 0};
    auto* buffer = Make16(22050, 2, samples);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(4), samples);
}

// The buffer holds loud samples but is not played, so existing alone must not put it in the mix.
TEST_F(Mixer, NothingPlayingIsSilence) {
    Make16(22050, 2, {5000, 5000});
    const auto frames = pt::PullSoundFrames(64);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(Mixer, VolumeAndPanScaleEachSide) {
    struct Case {
        LONG volume;
        LONG pan;
    };
    // Positive pan lowers the left side and negative pan the right. The extremes silence one side
    // (pan 10000 or -10000) or both (volume -10000).
    const Case cases[] = {{0, 0},     {-600, 0},    {-2000, 0},    {0, -2000}, {0, 3000},
                          {-1000, -500}, {-300, 10000}, {0, -10000}, {-10000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        auto* buffer = Make16(22050, 2, {20000, -16000, -30000, 25000});
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        // Volume applies to both sides and pan to one of them on top. For volume -1000 and pan
        // -500, left is 0.316 and right is 0.316 * 0.562 = 0.178, so the first frame 20000, -16000
        // becomes about 6325, -2845.
        const double left = Gain(c.volume) * (c.pan > 0 ? Gain(-c.pan) : 1.0);
        const double right = Gain(c.volume) * (c.pan < 0 ? Gain(c.pan) : 1.0);
        // Three frames are pulled from a buffer of two. The third must be silent, and it shows
        // that the voice has ended; a voice still sounding would add itself to the next case, as
        // the buffers live until TearDown.
        ExpectNear(pt::PullSoundFrames(3), {20000 * left, -16000 * right, -30000 * left, 25000 * right, 0, 0});
        EXPECT_EQ(Status(buffer), 0u);
    }
}

TEST_F(Mixer, VoicesOfDifferentVolumePanAndFrequencyAddUp) {
    // A: 22050 Hz at unity; B: 11025 Hz, -600 mB, panned left; C: mono played at 44100 Hz.
    auto* a = Make16(22050, 2, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    auto* b = Make16(11025, 2, {8000, 8000, 16000, 16000, 0, 0});
    auto* c = Make16(22050, 1, {100, 200, 300, 400, 500, 600, 700, 800});
    ASSERT_EQ(b->SetVolume(-600), DS_OK);
    ASSERT_EQ(b->SetPan(-1500), DS_OK);
    ASSERT_EQ(c->SetFrequency(44100), DS_OK);
    for (auto* buffer : {a, b, c}) ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);

    // bl is about 0.501 and br about 0.501 * 0.178 = 0.089. The first output frame is then 1000 +
    // 8000 * 0.501 + 100, about 5110, on the left and 2000 + 8000 * 0.089 + 100, about 2813, on
    // the right.
    const double bl = Gain(-600), br = Gain(-600) * Gain(-1500);
    // B advances half a frame per output frame, with linear steps between its frames.
    const double bLeft[4] = {8000, 12000, 16000, 8000};
    // At twice the output rate C moves two frames per output frame and lands on every second
    // sample, so its eight frames last for four.
    const std::vector<double> cMono = {100, 300, 500, 700};
    const std::vector<double> aLeft = {1000, 3000, 5000, 7000}, aRight = {2000, 4000, 6000, 8000};
    std::vector<double> want;
    for (int i = 0; i < 4; ++i) {
        want.push_back(aLeft[i] + bLeft[i] * bl + cMono[i]);
        // The left samples of B serve for the right side too, because both channels of B hold
        // equal values; only the gain differs.
        want.push_back(aRight[i] + bLeft[i] * br + cMono[i]);
    }
    ExpectNear(pt::PullSoundFrames(4), want);
    EXPECT_EQ(Status(c), 0u) << "C ran out after four frames at twice its rate";
    // Four output frames move B on by two of its three frames, so it still has one to play.
    EXPECT_EQ(Status(b), DWORD{DSBSTATUS_PLAYING});
}

// The position carries over each change, fraction included. Two frames at the original rate reach
// frame 2; steps of 1.5 then read frames 2, 3.5 and 5 and stop at 6.5. Back at the original rate
// the next reads are 6.5 and 7.5, hence 650 and 750.
TEST_F(Mixer, FrequencyChangesTakeEffectBetweenPulls) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<std::int16_t>(i * 100));
    auto* buffer = Make16(22050, 1, ramp);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    auto first = pt::PullSoundFrames(2);
    EXPECT_EQ(first, (std::vector<std::int16_t>{0, 0, 100, 100}));
    ASSERT_EQ(buffer->SetFrequency(33075), DS_OK);  // 1.5 frames per output frame
    ExpectNear(pt::PullSoundFrames(3), {200, 200, 350, 350, 500, 500});
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    DWORD frequency = 0;
    ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    // The constant is a request for the rate of the buffer's own format; what is reported back is
    // that rate, not the constant.
    EXPECT_EQ(frequency, 22050u);
    ExpectNear(pt::PullSoundFrames(2), {650, 650, 750, 750});
}

TEST_F(Mixer, ALoopingBufferWrapsAndKeepsPlaying) {
    auto* buffer = Make16(22050, 1, {10, 20, 30, 40});
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto frames = pt::PullSoundFrames(10);
    const std::int16_t want[10] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frames[2 * i], want[i]) << "frame " << i;
    EXPECT_EQ(Status(buffer), DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING});
    DWORD play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // Cursors count bytes: ten frames in a ring of four leave frame 2, and a mono 16-bit frame
    // takes two bytes.
    EXPECT_EQ(play, 4u) << "two frames into the third round";
}

TEST_F(Mixer, ALoopingBufferInterpolatesAcrossItsWrap) {
    // At half the output rate the voice stops between frames. At position 3.5 the partner of frame
    // 3 is frame 0, which gives (3000 + 0) / 2 = 1500.
    auto* buffer = Make16(11025, 1, {0, 1000, 2000, 3000});
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto frames = pt::PullSoundFrames(10);
    // Half-way between the last frame and the first again.
    const double want[10] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(frames[2 * i], want[i], 2) << "frame " << i;
}

TEST_F(Mixer, ANonLoopingBufferEndsAndReportsStopped) {
    auto* buffer = Make16(22050, 1, {10, 20, 30, 40});
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(buffer), DWORD{DSBSTATUS_PLAYING});
    const auto frames = pt::PullSoundFrames(6);
    EXPECT_EQ(frames, (std::vector<std::int16_t>{10, 10, 20, 20, 30, 30, 40, 40, 0, 0, 0, 0}));
    EXPECT_EQ(Status(buffer), 0u);
    // Played again from where it was put, it sounds again.
    ASSERT_EQ(buffer->SetCurrentPosition(4), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(3), (std::vector<std::int16_t>{30, 30, 40, 40, 0, 0}));
}

TEST_F(Mixer, AStoppedBufferKeepsItsPosition) {
    auto* buffer = Make16(22050, 1, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    pt::PullSoundFrames(2);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // Pulling while the buffer is stopped gives silence and must not move its cursor; otherwise
    // the second Play would start after sample 3.
    EXPECT_EQ(pt::PullSoundFrames(2), (std::vector<std::int16_t>{0, 0, 0, 0}));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(2), (std::vector<std::int16_t>{3, 3, 4, 4}));
}

TEST_F(Mixer, TheSumSaturatesAtBothRails) {
    auto* high = Make16(22050, 2, {30000, -30000, 20000, 1000});
    auto* more = Make16(22050, 2, {30000, -30000, 20000, -500});
    ASSERT_EQ(high->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(more->Play(0, 0, 0), DS_OK);
    // 30000 + 30000 is held at 32767 and the negative sum at -32768, while 1000 - 500 stays within
    // range and comes out as it is.
    EXPECT_EQ(pt::PullSoundFrames(2), (std::vector<std::int16_t>{32767, -32768, 32767, 500}));
}

TEST_F(Mixer, SaturationAppliesToTheWholeSumNotEachStep) {
    // +30000 +30000 -30000 is 30000, not the rail.
    auto* a = Make16(22050, 1, {30000, 0});
    auto* b = Make16(22050, 1, {30000, 0});
    auto* c = Make16(22050, 1, {-30000, 0});
    for (auto* buffer : {a, b, c}) ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{30000, 30000}));
}

TEST_F(Mixer, EightBitSourcesAreUnsignedAroundTheMiddle) {
    // An 8-bit sample s becomes (s - 128) * 256: 0x80 is silence, 0xFF gives 127 * 256 = 32512,
    // 0x00 gives -32768 and 0x40 gives -16384. The positive side thus stops short of 32767.
    auto* mono = Make(Pcm(22050, 8, 1), {0x80, 0xFF, 0x00, 0x40});
    ASSERT_EQ(mono->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(4),
              (std::vector<std::int16_t>{0, 0, 32512, 32512, -32768, -32768, -16384, -16384}));
    // The mono buffer has used up its four frames by now, so the stereo one is heard alone.
    auto* stereo = Make(Pcm(22050, 8, 2), {0x90, 0x70, 0xC0, 0x80});
    ASSERT_EQ(stereo->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(2), (std::vector<std::int16_t>{4096, -4096, 16384, 0}));
}

TEST_F(Mixer, AFreshEightBitBufferIsSilent) {
    // Built by hand because Make would overwrite the content under test. The new memory has to
    // hold 0x80, as zero bytes would play as -32768.
    DSBUFFERDESC desc{};
    WAVEFORMATEX format = Pcm(22050, 8, 1);
    desc.dwSize = sizeof desc;
    desc.dwFlags = soundtest::kEffectFlags;
    desc.dwBufferBytes = 32;
    desc.lpwfxFormat = &format;
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    // Passes the buffer to the fixture, which releases it in TearDown.
    Keep(buffer);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    const auto frames = pt::PullSoundFrames(32);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(Mixer, MonoSourcesFeedBothSidesAndPanStillApplies) {
    auto* buffer = Make16(22050, 1, {10000, -20000});
    ASSERT_EQ(buffer->SetPan(2000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // Pan 2000 scales the left side by 0.1 and leaves the right alone: 10000 becomes 1000 and
    // 10000.
    ExpectNear(pt::PullSoundFrames(2), {1000, 10000, -2000, -20000});
}

TEST_F(Mixer, AReleasedBufferLeavesTheMix) {
    auto* a = Make16(22050, 1, {100, 100, 100, 100});
    LPDIRECTSOUNDBUFFER b = nullptr;
    // The duplicate is a voice with a play state of its own. It is not handed to Keep, because the
    // test releases it itself and TearDown would release it a second time.
    ASSERT_EQ(ds->DuplicateSoundBuffer(a, &b), DS_OK);
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{200, 200}));
    // Zero means that the last reference is gone. The voice was looping and had not been stopped,
    // so the release itself has to take it out of the mix.
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{100, 100}));
}

TEST_F(Mixer, LongPullsSpanManyVoicesAndChunks) {
    // 40 looping voices of a 3-frame pattern over 2000 frames: every frame the same sum.
    std::vector<LPDIRECTSOUNDBUFFER> voices;
    for (int i = 0; i < 40; ++i) {
        auto* v = Make16(22050, 1, {10, 20, 30});
        ASSERT_EQ(v->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    const auto frames = pt::PullSoundFrames(2000);
    // The sums are 400, 800 and 1200 in turn. Three does not divide the power-of-two chunks of the
    // mix, so a voice that lost its place between chunks would shift the pattern and fail here.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(frames[2 * i], 400 * (i % 3 + 1)) << "frame " << i;
}

class Mixer44k : public soundtest::SoundTest {
protected:
    // Doubles the output rate, so that a 22050 Hz buffer moves on half a frame per output frame.
    Mixer44k() : SoundTest(44100) {}
};

// Positions run 0, 0.5, 1, 1.5, 2, 2.5. At 2.5 there is no next frame, and since the buffer does
// not loop, its first frame must not be blended in as it would be in a ring.
TEST_F(Mixer44k, A22kVoiceIsInterpolatedToTheOutputRate) {
    auto* buffer = Make16(22050, 2, {0, 1000, 4000, -3000, 8000, -1000});
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // The last frame is held for its second half; then the buffer ends.
    ExpectNear(pt::PullSoundFrames(7),
               {0, 1000, 2000, -1000, 4000, -3000, 6000, -2000, 8000, -1000, 8000, -1000, 0, 0});
    EXPECT_EQ(Status(buffer), 0u);
    EXPECT_EQ(pt::SoundOutput().rate, 44100);
}

}  // namespace
