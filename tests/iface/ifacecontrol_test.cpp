// Controls: the one focused control of the HUD, tooltips from the text resources, and
// the GUI sound by its console variable, heard on the HUD's sound road.
#include "iface/ifacecontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingsound.h"

namespace ifacecontroltest {

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// A control that may take the focus, as text fields do, and counts its losses.
class ifacecontroltest_Field : public IFACECONTROL {
public:
    // The base constructor receives the rectangle's address before this class's own members exist,
    // so rect has to be static.
    ifacecontroltest_Field(bool focusable) : IFACECONTROL(nullptr, &rect) { canFocus = focusable ? 1 : 0; }
    void KillFocus() override {
        // Counted before the base class acts, so a call shows up here even when this control did
        // not hold the focus.
        ++kills;
        IFACECONTROL::KillFocus();
    }
    int kills = 0;

private:
    static inline const RECT rect{0, 0, 10, 10};
};

// The focused control and the HUD mode are global, so they are reset around each test; otherwise a
// control destroyed with one test could affect the next.
class IfaceControlFocus : public ::testing::Test {
protected:
    void SetUp() override { SetFocusedControl(nullptr); }
    void TearDown() override {
        SetFocusedControl(nullptr);
        SetIFACEHudMode(0);
    }
};

TEST_F(IfaceControlFocus, AFocusableControlTakesTheFocusFromTheHolder) {
    ifacecontroltest_Field a(true), b(true);
    a.SetFocus();
    EXPECT_EQ(GetFocusedControl(), &a);
    EXPECT_EQ(a.IsFocused(), 1);
    b.SetFocus();
    EXPECT_EQ(GetFocusedControl(), &b);
    EXPECT_EQ(a.IsFocused(), 0);
    EXPECT_EQ(a.kills, 1);
    // The holder asked again loses it and takes it back.
    b.SetFocus();
    EXPECT_EQ(b.kills, 1);
    EXPECT_EQ(GetFocusedControl(), &b);
    EXPECT_EQ(b.IsFocused(), 1);
}

// SetFocus first takes the focus from the holder and only then asks whether the new control may
// have it. A label therefore clears the focus instead of leaving it with the field.
TEST_F(IfaceControlFocus, SetFocusOnAControlThatCannotTakeItLeavesNoneFocused) {
    ifacecontroltest_Field field(true), label(false);
    field.SetFocus();
    label.SetFocus();
    EXPECT_EQ(GetFocusedControl(), nullptr);
    EXPECT_EQ(field.IsFocused(), 0);
    EXPECT_EQ(label.IsFocused(), 0);
    EXPECT_EQ(field.kills, 1);
}

TEST_F(IfaceControlFocus, KillFocusOnAControlNotHoldingItLeavesTheHolder) {
    ifacecontroltest_Field a(true), b(true);
    a.SetFocus();
    b.KillFocus();
    EXPECT_EQ(GetFocusedControl(), &a);
    a.KillFocus();
    EXPECT_EQ(GetFocusedControl(), nullptr);
}

TEST_F(IfaceControlFocus, AReleaseFocusesAPlainControl) {
    ifacecontroltest_Field field(true);
    EXPECT_TRUE(field.OnRelease(3, 3));
    EXPECT_EQ(GetFocusedControl(), &field);
}

TEST_F(IfaceControlFocus, DestroyingTheFocusedControlClearsTheFocus) {
    ifacecontroltest_Field other(true);
    {
        // Held by pointer so that it is destroyed at the end of the block, while other is still
        // there to take the focus afterwards.
        auto focused = std::make_unique<ifacecontroltest_Field>(true);
        focused->SetFocus();
        ASSERT_EQ(GetFocusedControl(), focused.get());
    }
    EXPECT_EQ(GetFocusedControl(), nullptr);
    // And the next SetFocus has nothing stale to call.
    other.SetFocus();
    EXPECT_EQ(GetFocusedControl(), &other);
    {
        ifacecontroltest_Field bystander(true);
    }
    EXPECT_EQ(GetFocusedControl(), &other) << "destroying another control leaves the focus alone";
}

TEST_F(IfaceControlFocus, TextFocusNeedsTheFocusAndCursorMode) {
    ifacecontroltest_Field field(true);
    struct Case {
        bool focused;
        std::int32_t mode;
        // Both conditions are needed: among the modes tried, 2 counts as cursor mode while 0 and 3
        // do not, and mode 2 without the focus is not enough.
        bool expected;
    } cases[] = {{true, 2, true}, {true, 0, false}, {true, 3, false}, {false, 2, false}};
    for (const Case& c : cases) {
        if (c.focused)
            field.SetFocus();
        else
            field.KillFocus();
        SetIFACEHudMode(c.mode);
        EXPECT_EQ(field.HasTextFocus(), c.expected) << c.focused << " in mode " << c.mode;
    }
}

TEST(IfaceControl, StartsWithoutValueFocusOrTooltipAndKeepsItsValue) {
    const RECT r = Rect(0, 0, 4, 4);
    IFACECONTROL control(nullptr, &r);
    EXPECT_EQ(control.IsFocused(), 0);
    EXPECT_EQ(control.CanFocus(), 0);
    EXPECT_EQ(control.GetValue(), 0);
    control.SetValue(7);
    EXPECT_EQ(control.GetValue(), 7);
    char buffer[16] = "";
    EXPECT_FALSE(control.GetTooltip(0, 0, sizeof buffer, buffer));
}

class IfaceControlTooltip : public ::testing::Test {
protected:
    void SetUp() override {
        texts = std::make_unique<TEXTRSCMGR>(&context);
        const char* const tip[] = {"Close the window"};
        // Registers the text under id 12 in group 3, the pair the tests pass to SetTextId.
        texts->AddText(1, tip, 12, 3);
        texts->SetLastInChain();
        context.texts = texts.get();
        SetIFACEContext(&context);
    }
    // The context was registered by address and is a member of the fixture, so it is withdrawn
    // before the members are destroyed.
    void TearDown() override { SetIFACEContext(nullptr); }

    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
};

TEST_F(IfaceControlTooltip, TheTextIsCopiedAndCutToTheBuffer) {
    const RECT r = Rect(0, 0, 4, 4);
    IFACECONTROL control(nullptr, &r);
    control.SetTextId(12, 3);
    char buffer[64];
    ASSERT_TRUE(control.GetTooltip(1, 1, sizeof buffer, buffer));
    EXPECT_STREQ(buffer, "Close the window");
    char small[6];
    // Prefilled with 'x' so that a missing terminator would be noticed: six bytes hold "Close" and
    // the zero.
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(control.GetTooltip(1, 1, sizeof small, small));
    EXPECT_STREQ(small, "Close") << "size - 1 characters and the terminator";
    EXPECT_FALSE(control.GetTooltip(1, 1, 0, small)) << "no room at all";
}

TEST_F(IfaceControlTooltip, NoIdOrNoGroupMeansNoTooltip) {
    const RECT r = Rect(0, 0, 4, 4);
    IFACECONTROL control(nullptr, &r);
    char buffer[64] = "";
    // 0xFFFF in either half means no text. Each pair keeps the other half valid, so each half is
    // tested by itself.
    for (auto [id, group] : {std::pair<std::uint16_t, std::uint16_t>{0xFFFF, 3}, {12, 0xFFFF}}) {
        control.SetTextId(id, group);
        EXPECT_FALSE(control.GetTooltip(1, 1, sizeof buffer, buffer)) << id << "," << group;
    }
}

// --- GUI sound

class IfaceHudSound : public ::testing::Test {
protected:
    void SetUp() override {
        sound.emplace(context);
        SetIFACEContext(&context);
    }
    void TearDown() override {
        SetIFACEContext(nullptr);
        sound.reset();
    }
    // Writes through the context's parser, which an empty HOSTCONTEXT lacks, so sound has to be
    // emplaced on the context before this is called.
    void Level(double value) { context.commandParser->SetVariable("ctrl_hudsfx", value); }

    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::optional<testsupport::RecordingSound> sound;
};

TEST_F(IfaceHudSound, TheLevelIsTheIntegerPartOfTheVariableNudgedUp) {
    struct Case {
        double value;
        std::int32_t level;
    } cases[] = {{0.0, 0}, {1.0, 1}, {0.995, 1}, {0.98, 0}, {2.4, 2}, {-1.0, 0}, {-3.5, -3}, {1e12, INT32_MAX}};
    // The value is nudged up and then cut toward zero: 0.995 reaches 1 while 0.98 does not, which
    // puts the nudge between 0.005 and 0.02. Cutting toward zero also explains -1.0 giving 0 and
    // -3.5 giving -3. Values too large for the type stop at INT32_MAX.
    for (const Case& c : cases) {
        Level(c.value);
        EXPECT_EQ(GetHudSfxSetting(), c.level) << c.value;
    }
}

TEST_F(IfaceHudSound, ASoundPlaysFromItsMinimumLevelAndGoesToTheWorld) {
    struct Case {
        double level;
        std::vector<std::uint16_t> heard;
    } cases[] = {{0, {}}, {1, {44, 43}}, {2, {44, 43, 40, 42}}};
    // The last argument of PlayHudSound is the lowest level at which the sound is heard. Level 0
    // plays nothing, level 1 the first two, and level 2 all four, in the order of the calls.
    for (const Case& c : cases) {
        sound->Clear();
        Level(c.level);
        PlayHudSound(IFACE_SoundPress, 100.0f, 1);
        PlayHudSound(IFACE_SoundEnter, 100.0f, 1);
        PlayHudSound(IFACE_SoundCursorOn, 100.0f, 2);
        PlayHudSound(IFACE_SoundCursorOff, 100.0f, 2);
        EXPECT_EQ(sound->Ids(), c.heard) << "ctrl_hudsfx " << c.level;
    }
    // Clear empties the list of heard ids but not the world, so the total over the three rounds is
    // 0 + 2 + 4.
    EXPECT_EQ(sound->SoundsInWorld(), 2 + 4) << "the world keeps what it took";
}

TEST_F(IfaceHudSound, TheHudSoundIsAPlainSoundOfGroupOneAtTheGivenVolume) {
    Level(1);
    PlayHudSound(44, 100.0f, 1);
    ASSERT_EQ(sound->Sounds().size(), 1u);
    const testsupport::RecordedSound& s = sound->Sounds()[0];
    EXPECT_EQ(s.id, 44);
    EXPECT_EQ(s.group, 1);
    EXPECT_EQ(s.positional, 0);
    EXPECT_EQ(s.loop, 0);
    EXPECT_FLOAT_EQ(s.range, 100.0f);
    EXPECT_FLOAT_EQ(s.volume, 1.0f);
    EXPECT_FLOAT_EQ(s.pitch, 1.0f);
}

TEST_F(IfaceHudSound, WithoutAWorldTheSoundIsMadeAndDroppedAtOnce) {
    Level(1);
    WORLDMGR* world = context.worldManager;
    // Only the world is taken away; the context and the level stay valid, so the sound is still
    // created and recorded. The pointer is put back before the counts are read.
    context.worldManager = nullptr;
    PlayHudSound(44, 100.0f, 1);
    context.worldManager = world;
    EXPECT_EQ(sound->Ids(), std::vector<std::uint16_t>{44});
    EXPECT_EQ(sound->SoundsInWorld(), 0) << "nothing left behind";
}

TEST(IfaceHudSoundWithoutContext, NothingPlaysAndTheLevelIsZero) {
    SetIFACEContext(nullptr);
    EXPECT_EQ(GetHudSfxSetting(), 0);
    // Level 0 meets the minimum of 0, so the level does not hold this sound back; the missing
    // context does.
    PlayHudSound(44, 100.0f, 0);  // no context to play in: nothing happens
}

}  // namespace ifacecontroltest
