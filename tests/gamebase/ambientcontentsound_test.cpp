/*
 * Drives one ambient sound object through numbered Control messages and explicit Update times,
 * then checks its playing, pending and announced indexes and the volumes and counters of its
 * scripts. Message 9 gives a zone its script and message 4 starts a change to a zone, both
 * carrying the zone number shifted left by 18. Update takes an absolute time and moves the
 * crossfade on, so the times within a test have to grow. PlayZone1 brings the object to one
 * settled zone, from which four of the tests start.
 */
#include "gamebase/ambientcontentsound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/hostcontext.h"
#include "tests/support/logfolder.h"

namespace {

// A sound-script record: volume at byte 32, fade time at byte 36.
struct ambientcontentsound_test_Record {
    unsigned char bytes[40]{};
    ambientcontentsound_test_Record(float volume, float fade) {
        std::memcpy(bytes + 32, &volume, 4);
        std::memcpy(bytes + 36, &fade, 4);
    }
};

class AmbientContentSound : public ::testing::Test {
protected:
    // Zone 2 travels as 2 << 18 = 524288. ASSERT_TRUE leaves just this helper on failure, so a
    // test body goes on after a refused message.
    void SetScript(int zone, const ambientcontentsound_test_Record& record) {
        AMBIENTCONTENTSOUND::RecordBlock block{static_cast<std::uint32_t>(zone) << 18, record.bytes};
        ASSERT_TRUE(sound->Control(9, sizeof block, &block));
    }
    void Enter(float time, int zone) {
        AMBIENTCONTENTSOUND::ChangeBlock block{time, static_cast<std::uint32_t>(zone) << 18};
        ASSERT_TRUE(sound->Control(4, sizeof block, &block));
    }
    SOUNDSCRIPT* Script(int zone) { return sound->GetEntry(zone).script.get(); }
    // Zone 1 playing alone from time 1.
    void PlayZone1() {
        SetScript(1, one);
        SetScript(2, two);
        sound->Update(0.0f);
        Enter(0.0f, 1);
        // A change takes 0.6 s, so the one entered at 0.0 is still running at 0.1 and over at 0.7.
        // The step at 1.0 leaves the object with a last time of 1.0, from which the tests count
        // on.
        sound->Update(0.1f);
        sound->Update(0.7f);
        sound->Update(1.0f);
        ASSERT_EQ(sound->GetPlayingIndex(), 1);
        ASSERT_EQ(sound->GetPendingIndex(), AMBIENTCONTENTSOUND::None);
    }

    // Declared before the sound object because members are built in order: the log folder must be
    // there when the constructor logs, and the context must outlive the object that is given its
    // address.
    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::unique_ptr<AMBIENTCONTENTSOUND> sound = std::make_unique<AMBIENTCONTENTSOUND>(&context, nullptr);
    const ambientcontentsound_test_Record one{0.8f, 1.0f};
    const ambientcontentsound_test_Record two{0.5f, 1.0f};
};

TEST_F(AmbientContentSound, AZoneChangeKeepsBothSoundsUntilD03ThenOnlyTheNewOne) {
    PlayZone1();
    EXPECT_TRUE(Script(1)->IsActive());
    EXPECT_FLOAT_EQ(Script(1)->GetVolume(), 0.8f);
    Enter(1.0f, 2);
    EXPECT_TRUE(Script(2)->IsActive());
    EXPECT_FLOAT_EQ(Script(2)->GetVolume(), 0.0f);
    EXPECT_EQ(sound->GetPendingIndex(), 2);

    sound->Update(1.3f);  // d = 0.15
    EXPECT_EQ(sound->GetAnnouncedIndex(), 2);
    // Both scripts are scaled by 1 - d: 0.85 * 0.8 = 0.68 and 0.85 * 0.5 = 0.425.
    EXPECT_NEAR(Script(1)->GetVolume(), 0.85f * 0.8f, 1e-4f);
    EXPECT_NEAR(Script(2)->GetVolume(), 0.85f * 0.5f, 1e-4f);
    // The change began at 1.0 and d is half the time since then: 1.59 gives 0.295, just under the
    // limit of 0.3, and 1.61 gives 0.305, just over it.
    sound->Update(1.59f);
    EXPECT_TRUE(Script(1)->IsActive());
    EXPECT_TRUE(Script(2)->IsActive());

    sound->Update(1.61f);  // past 0.6 s
    EXPECT_FALSE(Script(1)->IsActive());
    EXPECT_TRUE(Script(2)->IsActive());
    EXPECT_EQ(sound->GetPlayingIndex(), 2);
    EXPECT_EQ(sound->GetPendingIndex(), AMBIENTCONTENTSOUND::None);
    EXPECT_FLOAT_EQ(Script(2)->GetVolume(), 0.5f);

    // Without a crossfade only the playing script steps.
    const int updates = Script(2)->GetUpdateCount();
    sound->Update(1.7f);
    EXPECT_EQ(Script(2)->GetUpdateCount(), updates + 1);
    EXPECT_NEAR(Script(2)->GetLastUpdateStep(), 0.09f, 1e-4f);
}

TEST_F(AmbientContentSound, TheAnnouncedZoneAgainChangesNothing) {
    PlayZone1();
    const int starts = Script(1)->GetStartCount();
    Enter(1.0f, 1);
    sound->Update(1.5f);
    EXPECT_EQ(Script(1)->GetStartCount(), starts);
    EXPECT_EQ(sound->GetPendingIndex(), AMBIENTCONTENTSOUND::None);
    EXPECT_TRUE(Script(1)->IsActive());
    EXPECT_FLOAT_EQ(Script(1)->GetVolume(), 0.8f);
}

TEST_F(AmbientContentSound, MutedUpdatesChangeNoVolumeButKeepTheTime) {
    PlayZone1();
    Enter(1.0f, 2);
    const BYTE mute = 1;
    ASSERT_TRUE(sound->Control(8, 1, const_cast<BYTE*>(&mute)));
    sound->Update(1.3f);
    EXPECT_FLOAT_EQ(Script(1)->GetVolume(), 0.8f);
    EXPECT_FLOAT_EQ(Script(2)->GetVolume(), 0.0f);
    EXPECT_EQ(sound->GetPendingIndex(), 2);
    const BYTE unmute = 0;
    ASSERT_TRUE(sound->Control(8, 1, const_cast<BYTE*>(&unmute)));
    sound->Update(1.4f);
    // The step is 1.4 - 1.3, not 1.4 - 1.0: the muted update at 1.3 moved the stored time on, so
    // no long step follows the unmuting.
    EXPECT_NEAR(Script(2)->GetLastUpdateStep(), 0.1f, 1e-4f);
}

TEST_F(AmbientContentSound, AVolumeChangeAloneKeepsThePlayingLoop) {
    PlayZone1();
    AMBIENTCONTENTSOUND::VolumeBlock block{0, 0.25f};
    ASSERT_TRUE(sound->Control(6, sizeof block, &block));
    sound->Update(1.1f);
    EXPECT_TRUE(Script(1)->IsActive());
    EXPECT_EQ(sound->GetPlayingIndex(), 1);
    EXPECT_FLOAT_EQ(Script(1)->GetVolume(), 0.25f);
}

TEST_F(AmbientContentSound, AMissingSoundResourceIsLogged) {
    // No message has been sent yet, so this line comes from building the object in the fixture.
    EXPECT_NE(logs.ErrorLog().find("AMBIENTCONTENTSOUND : Sound Ressource not valid : 0, 2"), std::string::npos);
    unsigned char record[24]{};
    // In this 24-byte layout the id sits at byte 12, the volume at 16 and the fade at 20. One byte
    // is enough for 7 because the others are zero and the low byte comes first.
    record[12] = 7;
    const float volume = 0.6f;
    const float fade = 2.0f;
    std::memcpy(record + 16, &volume, 4);
    std::memcpy(record + 20, &fade, 4);
    AMBIENTCONTENTSOUND::RecordBlock block{3u << 18, record};
    EXPECT_TRUE(sound->Control(3, sizeof block, &block));
    EXPECT_NE(logs.ErrorLog().find("AMBIENTCONTENTSOUND : Sound Ressource not valid : 7, 2"), std::string::npos);
    const AMBIENTCONTENTSOUND::Entry& entry = sound->GetEntry(3);
    EXPECT_EQ(entry.kind, AMBIENTCONTENTSOUND::KindSound);
    EXPECT_EQ(entry.handle, 0u);
    EXPECT_EQ(entry.id, 7);
    EXPECT_FLOAT_EQ(entry.volume, 0.6f);
    EXPECT_FLOAT_EQ(entry.fade, 2.0f);
    // Entering the zone plays nothing and breaks nothing.
    Enter(0.0f, 3);
    sound->Update(5.0f);
    EXPECT_EQ(sound->GetPlayingIndex(), 3);
    EXPECT_EQ(sound->GetPlayingVoice(), 0u);
}

TEST_F(AmbientContentSound, AScriptKeepsItsNameAfterTheRecordAndTheTextAreGone) {
    // The record and the name it points to are the sender's, on the heap here so that
    // they can be changed and freed once the message was handled.
    auto name = std::make_unique<std::string>("AMB_CANYON_with_a_name_longer_than_any_small_string");
    const std::string expected = *name;
    auto record = std::make_unique<ambientcontentsound_test_Record>(0.8f, 1.0f);
    const char* text = name->c_str();
    std::memcpy(record->bytes + 16, &text, sizeof text);
    SetScript(4, *record);
    ASSERT_NE(Script(4), nullptr);
    EXPECT_EQ(Script(4)->GetName(), expected);

    // Overwritten before it is freed, because freed memory often still holds the old text and a
    // script that kept the pointer could then pass.
    name->assign(expected.size(), 'x');
    std::memset(record->bytes, 0xAB, sizeof record->bytes);
    name.reset();
    record.reset();
    EXPECT_EQ(Script(4)->GetName(), expected);
    EXPECT_FLOAT_EQ(sound->GetEntry(4).volume, 0.8f);
    // And it goes on playing for the zone.
    Enter(0.0f, 4);
    sound->Update(0.7f);
    sound->Update(1.5f);
    EXPECT_EQ(sound->GetPlayingIndex(), 4);
    EXPECT_TRUE(Script(4)->IsActive());
    EXPECT_EQ(Script(4)->GetName(), expected);

    // A record without a name pointer gives a script without a name.
    SetScript(5, one);
    EXPECT_EQ(Script(5)->GetName(), "");
}

TEST_F(AmbientContentSound, TheUnderwaterScriptIsEntry8AndMessagesAreChecked) {
    ASSERT_NE(Script(8), nullptr);
    EXPECT_EQ(Script(8)->GetName(), "AMB_UWATER");
    EXPECT_FLOAT_EQ(sound->GetEntry(8).volume, 1.0f);
    std::uint32_t wide[4]{};
    EXPECT_TRUE(sound->Control(1, 0, nullptr));
    // Refused for their sizes: message 4 wants a whole ChangeBlock and message 8 a single byte.
    // Message 9 below has the right size but a null record.
    EXPECT_FALSE(sound->Control(4, 4, wide));
    EXPECT_FALSE(sound->Control(8, 4, wide));
    AMBIENTCONTENTSOUND::RecordBlock empty{0, nullptr};
    EXPECT_FALSE(sound->Control(9, sizeof empty, &empty));
    EXPECT_FALSE(sound->Control(7, 0, nullptr));
}

}  // namespace
