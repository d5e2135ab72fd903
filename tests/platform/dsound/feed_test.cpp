// The layer's streaming hook: a feed writes a looping voice's ring just before each mix,
// may let the voice mix fewer frames at the end of its stream, and may stop it.
#include <gtest/gtest.h>

#include "platform/dsound/dsound_local.h"
#include "tests/platform/dsound/soundtest.h"

namespace pt = platform::testing;
namespace ds = platform::dsound;

namespace {

// Writes the frame numbers 1, 2, 3 ... as samples ahead of the voice, up to `total`.
class CountingFeed final : public ds::VoiceFeed {
public:
    std::size_t BeforeMix(ds::Voice& voice, int, std::size_t frames) override {
        ++calls;
        auto* samples = reinterpret_cast<std::int16_t*>(voice.data->data());
        const std::uint64_t ring = voice.frames;
        const std::uint64_t at = voice.position >> 32;
        for (std::uint64_t k = 0; k < frames && played + k < total; ++k)
            samples[(at + k) % ring] = static_cast<std::int16_t>(played + k + 1);
        return static_cast<std::size_t>(std::min<std::uint64_t>(frames, total - played));
    }
    void AfterMix(ds::Voice& voice) override {
        const std::uint64_t at = voice.position >> 32;
        played += (at + voice.frames - last) % voice.frames;
        last = at;
        if (played >= total) voice.playing = false;
    }

    std::uint64_t total = 0;
    std::uint64_t played = 0;
    std::uint64_t last = 0;
    int calls = 0;
};

class Feed : public soundtest::SoundTest {
protected:
    Feed() : SoundTest(22050) {}
};

TEST_F(Feed, TheRingIsWrittenBeforeEachMixAndTheStreamEndsMidChunk) {
    // A ring of two mix chunks, smaller than the stream: it wraps.
    LPDIRECTSOUNDBUFFER buffer = Make16(22050, 1, std::vector<std::int16_t>(1024, 0));
    CountingFeed feed;
    feed.total = 1500;  // ends inside the third chunk of 512
    ds::SetVoiceFeed(buffer, &feed);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto out = pt::PullSoundFrames(2000);
    ASSERT_EQ(out.size(), 4000u);
    for (std::size_t f = 0; f < 2000; ++f) {
        const std::int16_t expected = f < 1500 ? static_cast<std::int16_t>(f + 1) : 0;
        ASSERT_EQ(out[2 * f], expected) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], expected) << "frame " << f;
    }
    EXPECT_EQ(feed.played, 1500u);
    EXPECT_EQ(Status(buffer) & DSBSTATUS_PLAYING, 0u) << "the feed stopped it";
    const int calls = feed.calls;
    EXPECT_TRUE(pt::PullSoundFrames(600) == std::vector<std::int16_t>(1200, 0));
    EXPECT_EQ(feed.calls, calls) << "a stopped voice is not fed";
}

TEST_F(Feed, ADetachedFeedIsNeverCalledAgain) {
    LPDIRECTSOUNDBUFFER buffer = Make16(22050, 1, std::vector<std::int16_t>(256, 7));
    CountingFeed feed;
    feed.total = 1u << 30;
    ds::SetVoiceFeed(buffer, &feed);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    pt::PullSoundFrames(100);
    EXPECT_EQ(feed.calls, 1);
    ds::SetVoiceFeed(buffer, nullptr);
    // The ring plays on as an ordinary looping buffer.
    const auto out = pt::PullSoundFrames(1000);
    EXPECT_EQ(feed.calls, 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2 * 156], 1) << "round the ring to what the feed wrote";
    EXPECT_EQ(Status(buffer) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
}

}  // namespace
