#include <gtest/gtest.h>

#include "definitions/soundrscmgr.h"
#include "tests/definitions/rscmgrfixture.h"

namespace {

// Without a sound device every sound is held as no sound: what is tested here is
// which entry is loaded, counted and released.
class Sounds : public rscmgrtest::Fixture {
protected:
    const RSCENTRY& Entry(WORD index, WORD section) { return *sounds.FindEntry(index, section); }

    SOUNDRSCMGR sounds{&context};
};

TEST_F(Sounds, AMissingIndexFallsBackToIndex0OfSection1) {
    sounds.AddFile(".\\sound\\SFX\\zero.wav", 0, 1);
    sounds.AddFile(".\\sound\\LOP\\zero.wav", 0, 2);
    sounds.GetRef(4, 2);
    EXPECT_TRUE(Logged("SOUNDRSCMGR: Get Ref Failed : Index not found I:4 S:2"));
    EXPECT_TRUE(Entry(0, 1).loaded);
    EXPECT_EQ(Entry(0, 1).refCount, 1);
    EXPECT_FALSE(Entry(0, 2).loaded);
    // A sound that does not open is logged and held as no sound, not tried on every request.
    EXPECT_TRUE(Logged("SOUNDMGR : Sound File Open failed:.\\sound\\SFX\\zero.wav"));
    EXPECT_EQ(sounds.GetRef(0, 1), nullptr);
    EXPECT_EQ(Entry(0, 1).refCount, 2);
}

// Content sounds with no fallback used to end the world screen.
TEST_F(Sounds, AMissingFallbackIsLoggedAndAnswersNull) {
    sounds.AddFile("a.wav", 3, 3);
    EXPECT_EQ(rscmgrtest::Thrown([&] { EXPECT_EQ(sounds.GetRef(4, 3), nullptr); }), "");
    EXPECT_EQ(rscmgrtest::Thrown([&] { EXPECT_EQ(sounds.Peek(4, 3), nullptr); }), "");
    EXPECT_TRUE(Logged("SOUNDRSCMGR: Get Ref Failed : Index not found I:0 S:1"));
}

TEST_F(Sounds, WithEffectsOffTheReleaseGoesToTheFallback) {
    sounds.AddFile("zero.wav", 0, 1);
    sounds.AddFile("a.wav", 2, 4);
    sounds.GetRef(2, 4);
    EXPECT_EQ(Entry(2, 4).refCount, 1);
    context.effectsOn = 0;
    EXPECT_EQ(sounds.GetRef(2, 4), nullptr);
    EXPECT_TRUE(sounds.ReleaseRef(2, 4));
    EXPECT_EQ(Entry(2, 4).refCount, 1);
    EXPECT_EQ(Entry(0, 1).refCount, 0);
    EXPECT_EQ(sounds.IdleCount(), 1u);
}

TEST_F(Sounds, ANullWorldUnloadsEverySoundAndIdleOnesGoAfter30000Ms) {
    sounds.AddFile("a.wav", 1, 1);
    sounds.AddFile("b.wav", 2, 1);
    sounds.GetRef(1, 1);
    sounds.Peek(2, 1);
    sounds.SetWorld(reinterpret_cast<kvWorld*>(&context));  // any world: nothing happens
    EXPECT_TRUE(Entry(1, 1).loaded);
    sounds.SetWorld(nullptr);
    EXPECT_FALSE(Entry(1, 1).loaded);
    EXPECT_FALSE(Entry(2, 1).loaded);
    EXPECT_EQ(Entry(1, 1).refCount, 1);  // the users keep their counts
    EXPECT_EQ(sounds.IdleCount(), 0u);
    sounds.GetRef(2, 1);
    sounds.ReleaseRef(2, 1);
    clock.AdvanceMs(30000);
    sounds.ReleaseRef(1, 1);
    EXPECT_FALSE(Entry(2, 1).loaded);
}

}  // namespace
