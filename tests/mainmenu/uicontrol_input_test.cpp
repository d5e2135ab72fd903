// The start menu's interactive controls: the four-state buttons' states, repeat and hover
// sound, the power bars under the arrow keys and the mouse, the typing field's filter and
// scrolling, the drum list's selection, step limiter and key-list marks, and the
// thumbnail's label; what they draw on the recording driver and on the real device.
#include "mainmenu/uicontrol_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/sound.h"
#include "host/configmanager.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/vfile.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uigfxcatalogue.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_sound.h"
#include "platform/win32/keyboard.h"
#include "tests/support/driverscene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/testshell.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/menupictures.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tools/mksound/soundwriter.h"

// Named, so that a unity batch with the other control tests does not mix their helpers.
namespace uicontrol_input_test {

namespace pt = platform::testing;
using testsupport::TestShell;
using testsupport::MenuColour;

// All time-dependent expectations below count this step, so ten draws of a held arrow are 10/60 s
// and seven draws are about 0.117 s. Changing it shifts the frame counts in the repeat, power bar
// and fading tests.
constexpr float kFrame = 1.0f / 60.0f;

// Makes a writable copy because the text button and AddItem take the address of a char pointer,
// and the tests see that pointer come back null. Call it afresh for each control; a pointer that
// has been handed over can't be used again.
char* Text(const char* text) { return UICopyText(text); }

// Selection callbacks are plain functions: they count here.
int g_selectionCalls = 0;
// The counter is global because a plain function pointer carries no state of its own. Both
// fixtures that draw lists set it back to zero in SetUp, so counts don't carry over between tests.
void CountSelection() { ++g_selectionCalls; }

// Moves the clock to the given millisecond within its second (the caret blinks by it).
void ClockAtPhase(testsupport::FakeClock& clock, std::uint32_t phase) {
    // The added 1000 keeps the unsigned subtraction from wrapping when the wanted phase lies
    // behind the current one. At 1700 ms with phase 100 it advances (1100 - 700) % 1000 = 400 ms,
    // to 2100. When the clock already has that phase, the outer modulo turns 1000 into 0 and time
    // stands still.
    clock.AdvanceMs((1000 + phase - GetTimeMs() % 1000) % 1000);
}

// ---- controls without anything to draw with: their logic

class InputControls : public ::testing::Test {
protected:
    void SetUp() override { g_selectionCalls = 0; }
    // Held keys live in state shared by the whole test program. Without this reset an arrow left
    // down by one test would move the power bar of the next.
    void TearDown() override { pt::ResetKeyboard(); }

    // Hands the control to the shell and returns the same pointer with its concrete type, so tests
    // can go on calling members that CUIControl doesn't have.
    template <class Control>
    Control* Adopt(Control* control) {
        return shell.Adopt(control);
    }

    // Declared first, so the fake time is in place before the catalogue and shell are constructed
    // and stays until both are destroyed. The list relies on it at once: its step limiter starts
    // from the construction time.
    testsupport::FakeClock clock;
    CUIGfxCatalogue catalogue{nullptr, testsupport::MenuImageCount};
    // Declared after the catalogue and so destroyed before it; the controls in these tests are
    // constructed with that catalogue's address.
    TestShell shell;
};

// ---- four-state buttons

struct StateCase {
    // Printed when an expectation fails, since the row of flags alone would be hard to find again.
    const char* what;
    bool disabled, latched, focused, underline, over;
    // A bit mask of the held mouse buttons: bit 0 is the primary one, the only bit that turns
    // hover into pressed. Hence 3 gives pressed while 2 stays hover.
    std::int32_t buttons;
    std::int32_t imageState, textState;  // the text button knows no underline
};

// The table fixes an order of precedence: disabled beats latched, latched beats the cursor, and
// the focus counts only when the cursor is away. With the underline on, a focused image button
// away from the cursor goes back to normal, while the text button still shows hover.
TEST_F(InputControls, FourStateButtonsTakeTheStateOfCursorFocusAndLatch) {
    const StateCase cases[] = {
        {"away", false, false, false, false, false, 0, UIStateNormal, UIStateNormal},
        {"over", false, false, false, false, true, 0, UIStateHover, UIStateHover},
        {"over, primary down", false, false, false, false, true, 1, UIStatePressed, UIStatePressed},
        {"over, secondary down", false, false, false, false, true, 2, UIStateHover, UIStateHover},
        {"over, both down", false, false, false, false, true, 3, UIStatePressed, UIStatePressed},
        {"away, focused", false, false, true, false, false, 0, UIStateHover, UIStateHover},
        {"away, focused, underline", false, false, true, true, false, 0, UIStateNormal, UIStateHover},
        {"over, focused, underline", false, false, true, true, true, 0, UIStateHover, UIStateHover},
        {"away, latched", false, true, false, false, false, 0, UIStatePressed, UIStatePressed},
        {"over, latched", false, true, false, false, true, 0, UIStatePressed, UIStatePressed},
        {"away, latched, focused", false, true, true, false, false, 0, UIStatePressed, UIStatePressed},
        {"disabled, over, down", true, false, false, false, true, 1, UIStateDisabled, UIStateDisabled},
        {"disabled, away", true, false, false, false, false, 0, UIStateDisabled, UIStateDisabled},
        {"disabled, focused", true, false, true, false, false, 0, UIStateDisabled, UIStateDisabled},
        // Showing a latched button pressed must not enable a disabled one again.
        {"disabled, latched", true, true, false, false, true, 1, UIStateDisabled, UIStateDisabled},
    };
    for (const StateCase& c : cases) {
        // New controls per row, so a state or a latch from the previous row can't leak into the
        // next result.
        auto* image = Adopt(new CUIQuadStateImageControl(&catalogue, 74, 75, 80, 83, 100, 100, nullptr));
        // The same rectangle that the text button gets through its constructor, so one cursor
        // position hits or misses both: x 120 is inside 100..140 and x 300 is outside.
        image->SetHitRect(100, 100, 140, 112);
        char* label = Text("label");
        auto* text = Adopt(new CUIQuadStateTextControl(&catalogue, &label, 100, 100, 140, 112, nullptr, nullptr,
                                                       nullptr, nullptr, 0));
        // The casts give the two list entries one common type; without them the braced list of
        // different pointer types wouldn't compile.
        for (CUIControl* button : {static_cast<CUIControl*>(image), static_cast<CUIControl*>(text)}) {
            button->SetEnabled(!c.disabled);
            button->SetFocus(c.focused);
            button->SetFocusUnderline(c.underline);
        }
        image->latched = c.latched;
        text->latched = c.latched;
        shell.Move(c.over ? 120.0f : 300.0f, 105.0f);
        shell.SetButtons(c.buttons);
        // The cursor, buttons and latch are set before this because the state is worked out during
        // the draw; reading it earlier would return the result of the previous one.
        image->Draw(kFrame);
        text->Draw(kFrame);
        EXPECT_EQ(image->GetState(), c.imageState) << "image: " << c.what;
        EXPECT_EQ(text->GetState(), c.textState) << "text: " << c.what;
    }
}

TEST_F(InputControls, DisabledButtonKeepsItsStateUntilEnabledAndCannotTakeTheFocus) {
    auto* button = Adopt(new CUIQuadStateImageControl(&catalogue, 7, 8, 9, 10, 0, 0, nullptr));
    button->SetHitRect(0, 0, 50, 20);
    EXPECT_TRUE(button->CanFocus());
    // The setter returns the control itself, which is what lets other tests chain calls on a
    // freshly made button.
    EXPECT_EQ(button->SetEnabled(false), button);
    EXPECT_FALSE(button->CanFocus());
    // The first entry fixes the element type as a pair of float and int, and the bare braces after
    // it convert to that. The positions cover hover, press and leaving; x 90 is outside the
    // 50-pixel rectangle.
    for (auto [x, bits] : {std::pair{10.0f, 0}, {10.0f, 1}, {90.0f, 0}, {10.0f, 0}}) {
        shell.Move(x, 5.0f);
        shell.SetButtons(bits);
        button->Draw(kFrame);
        EXPECT_EQ(button->GetState(), UIStateDisabled) << x << "/" << bits;
    }
    button->SetEnabled(true);
    // Enabling puts the state back to normal at once, without a draw, even though the cursor rests
    // on the button at x 10. The hover appears with the next draw.
    EXPECT_EQ(button->GetState(), UIStateNormal);
    EXPECT_TRUE(button->CanFocus());
    button->Draw(kFrame);
    EXPECT_EQ(button->GetState(), UIStateHover) << "the mouse reaches it again";
    // A second enable must not run the same reset, or a caller that enables the button repeatedly
    // would knock it out of hover until the following draw.
    button->SetEnabled(true);
    EXPECT_EQ(button->GetState(), UIStateHover) << "enabling an enabled button changes nothing";

    // Being focusable is a flag separate from being enabled: the button is enabled here and still
    // refuses the focus.
    EXPECT_FALSE(button->SetFocusable(false)->CanFocus());
}

TEST_F(InputControls, AutoRepeatClicksEveryFrameAfterTheFirstElevenHundredths) {
    auto* button = Adopt(new CUIQuadStateImageControl(&catalogue, 22, -1, 23, 24, 591, 318, nullptr));
    button->SetHitRect(585, 313, 605, 330)->SetName("scrollup");
    // The repeat sends the button's name as its action, the same text that is expected at the
    // front of the shell's action list below.
    button->SetAutoRepeat(true)->SetFocusable(false);
    shell.Move(590.0f, 320.0f);
    shell.SetButtons(1);

    // Held for 0.3 s at 60 frames a second: nothing in the first six frames (0.1 s),
    // then one click in each of the twelve frames after 0.11 s.
    std::vector<std::size_t> clicksAfter;
    for (int frame = 1; frame <= 18; ++frame) {
        button->Draw(kFrame);
        clicksAfter.push_back(shell.actions.size());
    }
    // Six draws add up to 0.100 s and the seventh to about 0.117 s, the first total past 0.11.
    // From there each draw adds one click, so frame 18 ends at 18 - 6 = 12.
    EXPECT_EQ(clicksAfter, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(shell.actions.front(), "scrollup");

    // Released for one frame: the delay starts again.
    shell.SetButtons(0);
    // One draw with the button up is enough to clear the held time; the repeat learns of the
    // release through drawing, not through an event.
    button->Draw(kFrame);
    shell.SetButtons(1);
    for (int frame = 1; frame <= 6; ++frame) button->Draw(kFrame);
    EXPECT_EQ(shell.actions.size(), 12u);
    // This is the seventh draw since the new press, again at about 0.117 s, so it brings exactly
    // the thirteenth click.
    button->Draw(kFrame);
    EXPECT_EQ(shell.actions.size(), 13u);

    // Moved off while held: no clicks, and back on it waits the delay again.
    shell.Move(700.0f, 320.0f);
    for (int frame = 1; frame <= 10; ++frame) button->Draw(kFrame);
    EXPECT_EQ(shell.actions.size(), 13u);
    shell.Move(590.0f, 320.0f);
    // Had the time held before or during the absence been kept, the first of these six draws would
    // already click.
    for (int frame = 1; frame <= 6; ++frame) button->Draw(kFrame);
    EXPECT_EQ(shell.actions.size(), 13u);

    // Without auto-repeat the button's draw never clicks; the shell does that.
    auto* plain = Adopt(new CUIQuadStateImageControl(&catalogue, 22, -1, 23, 24, 591, 318, nullptr));
    // Same rectangle, with the cursor still on it and the button still down, so the missing
    // auto-repeat is the one thing that stops the clicks. Sixty draws are a full second, far past
    // the delay.
    plain->SetHitRect(585, 313, 605, 330)->SetName("plain");
    for (int frame = 1; frame <= 60; ++frame) plain->Draw(kFrame);
    EXPECT_EQ(shell.actions.size(), 13u);
}

TEST_F(InputControls, FocusListenersFollowTheButtonsAndBars) {
    const float grey[4] = {51, 51, 51, 255};
    CUIBoxControl box(&catalogue, 0, 0, 10, 10, grey);
    auto* button = Adopt(new CUIQuadStateImageControl(&catalogue, 7, 8, 9, 10, 0, 0, nullptr));
    auto* bar = Adopt(new CUIPowerBarControl(&catalogue, 0, 0));
    for (CUIControl* control : {static_cast<CUIControl*>(button), static_cast<CUIControl*>(bar)}) {
        // Both controls drive the same box one after the other. The first leaves it in the
        // no-focus colour, so the second has to change it again to pass.
        control->AddFocusListener(&box);
        control->SetFocus(true);
        // The colours are checked after a draw, so the test holds whether a control tells its
        // listeners in SetFocus or while drawing.
        control->Draw(kFrame);
        EXPECT_EQ(box.GetColour(), UIFocusColour);
        control->SetFocus(false);
        control->Draw(kFrame);
        EXPECT_EQ(box.GetColour(), UINoFocusColour);
    }
}

// ---- power bars

TEST_F(InputControls, PowerBarMovesWithTheHeldArrowsAtOnePointFourPerSecond) {
    auto* bar = Adopt(new CUIPowerBarControl(&catalogue, 270, 249));
    // A bar without a setting starts in the middle of its range, which runs from 0 to 1.
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f);
    EXPECT_TRUE(bar->TakesLeftRight());

    // The key goes down before the focus arrives. The bar samples the held state in each draw, so
    // no new key press is needed once it is focused.
    pt::SetKeyDown(VK_RIGHT, true);
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f) << "only while focused";

    bar->SetFocus(true);
    for (int frame = 1; frame <= 10; ++frame) bar->Draw(kFrame);
    // Ten frames add 1.4 * 10 / 60 = 0.2333, giving 0.7333. The tolerance allows for the rounding
    // of ten separate float additions.
    EXPECT_NEAR(bar->GetFloatValue(), 0.5f + 1.4f * 10 / 60, 1e-4f);
    // Sixty frames would add 1.4 in total and reach 1.9 if nothing limited the value.
    for (int frame = 11; frame <= 60; ++frame) bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 1.0f) << "one second from 0.5 reaches 1 and stops";

    pt::SetKeyDown(VK_RIGHT, false);
    pt::SetKeyDown(VK_LEFT, true);
    // A single draw covering half a second moves the bar by 0.7, from 1.0 to 0.3. The next one
    // would land on -0.4 and is stopped at 0.
    bar->Draw(0.5f);
    EXPECT_NEAR(bar->GetFloatValue(), 0.3f, 1e-5f);
    bar->Draw(0.5f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
    pt::SetKeyDown(VK_LEFT, false);
    bar->Draw(0.5f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f);
    EXPECT_TRUE(shell.actions.empty()) << "keys send no action";
}

TEST_F(InputControls, PowerBarDragSendsItsNameAtThePressAndAtTheRelease) {
    // The origin is added when a control is constructed. It is set back right after, and the bar
    // stays at 80 + 270 = 350 and 60 + 249 = 309, as the hit rectangle at the end of the test
    // shows.
    catalogue.SetOrigin(80, 60);
    auto* bar = Adopt(new CUIPowerBarControl(&catalogue, 270, 249));
    catalogue.SetOrigin(0, 0);
    bar->SetName("fxvolume");
    const float left = 80 + 270 + 5;  // value 0 at the bar's x + 5, 1 at 140 pixels on

    shell.Move(left + 35.0f, 315.0f);
    shell.SetButtons(1);
    // The press does three things in the one call: it moves the value to the cursor, 35 / 140 =
    // 0.25, starts the drag and sends the name. No draw is needed for any of them.
    bar->OnClick();
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.25f);
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_EQ(shell.actions, (std::vector<std::string>{"fxvolume"}));

    // One frame of the drag each: the expected value is the distance from the start over 140, so
    // 105 pixels give 0.75, and positions beyond either end stop at 0 or 1.
    struct Move {
        float x;
        std::int32_t buttons;
        float value;
    } moves[] = {
        {left + 105.0f, 1, 0.75f},
        {left + 400.0f, 1, 1.0f},  // past the end
        {left - 60.0f, 1, 0.0f},   // before the start
        {left + 70.0f, 2, 0.5f},   // any button keeps the drag
    };
    for (const Move& m : moves) {
        shell.Move(m.x, 500.0f);  // the drag follows x wherever the cursor is
        shell.SetButtons(m.buttons);
        bar->Draw(kFrame);
        EXPECT_FLOAT_EQ(bar->GetFloatValue(), m.value) << m.x;
        // Still the single action from the press. A listener hears the start and the end of a
        // drag, not the values in between.
        EXPECT_EQ(shell.actions.size(), 1u);
    }
    shell.SetButtons(0);
    // The release is noticed in the draw, which ends the drag and sends the second action; until
    // then the bar still counts as dragging.
    bar->Draw(kFrame);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(shell.actions, (std::vector<std::string>{"fxvolume", "fxvolume"}));

    // This position would mean value 0, so an unchanged 0.5 shows that a held button alone doesn't
    // restart the drag. That takes another OnClick.
    shell.Move(left, 500.0f);
    shell.SetButtons(1);
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f) << "after the release the mouse no longer moves it";
    EXPECT_EQ(shell.actions.size(), 2u);

    std::int32_t x0, y0, x1, y1;
    bar->GetHitRect(&x0, &y0, &x1, &y1);
    // With the origin the bar stands at 350, 309. The rectangle starts three pixels above it and
    // is 150 wide and 16 high, a little longer than the 140 pixels that span the values.
    EXPECT_EQ((std::vector<std::int32_t>{x0, y0, x1, y1}), (std::vector<std::int32_t>{350, 306, 500, 322}));
}

// Puts a setting's text back after the test.
class SavedSetting {
public:
    // The text is copied into a string of its own, so the later changes to the setting can't reach
    // the saved value.
    explicit SavedSetting(const char* key)
        : setting_(GetConfigManager()->FindOrRegisterString(key)), text_(*setting_->GetValueText()) {}
    // Running in the destructor also covers a failed ASSERT, which returns early from the test
    // body; the setting is shared by the whole program and would otherwise stay changed.
    ~SavedSetting() { setting_->SetText(text_); }
    ConfigImpl* get() const { return setting_; }

private:
    // Must stay declared before text_, because members are initialised in declaration order and
    // text_ is read through this pointer.
    ConfigImpl* setting_;
    std::string text_;
};

TEST_F(InputControls, SettingsBarStandsForGammaAndWritesItBackEveryFrame) {
    SavedSetting gamma("engine.gamma");
    ASSERT_FLOAT_EQ(gamma.get()->GetMin(), 0.25f);
    ASSERT_FLOAT_EQ(gamma.get()->GetMax(), 4.0f);
    // Set before the bar is constructed, because the bar takes its starting position from the
    // setting there: (2.125 - 0.25) / (4 - 0.25) = 0.5.
    gamma.get()->SetFloat(2.125f);

    auto* bar = Adopt(new CUIPowerBarControl2(&catalogue, 413, 221, "engine.gamma"));
    EXPECT_EQ(bar->GetSetting(), gamma.get());
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.5f);

    // Position 0.2 stands for 0.25 + 3.75 * 0.2 = 1.0. The setting is written by the draw that
    // follows, not by the setter.
    bar->SetFloatValue(0.2f);
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(*gamma.get()->GetValueFloat(), 1.0f);

    // The value goes out before this frame's keys move it: the setting follows a frame later.
    bar->SetFocus(true);
    pt::SetKeyDown(VK_RIGHT, true);
    // Half a second on the arrow lifts the bar by 0.7 to 0.9, but the 0.2 from before was already
    // written out in this same draw.
    bar->Draw(0.5f);
    EXPECT_FLOAT_EQ(*gamma.get()->GetValueFloat(), 1.0f);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.9f);
    pt::SetKeyDown(VK_RIGHT, false);
    // The key is up, so this draw leaves the bar at 0.9 and writes 0.25 + 3.75 * 0.9 = 3.625.
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(*gamma.get()->GetValueFloat(), 0.25f + 3.75f * 0.9f);

    // Something else changing the setting is overwritten by the bar's next frame.
    gamma.get()->SetFloat(3.0f);
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(*gamma.get()->GetValueFloat(), 0.25f + 3.75f * 0.9f);
}

TEST_F(InputControls, SettingsBarWithoutARangeOrAKeyStaysInsideTheBar) {
    // The minimum equals the maximum, so turning the setting into a bar position would divide by
    // zero. Position 0 is expected instead, and writing back 2 + 0 * 0 leaves the setting at 2.
    Kv::IConfig* flat = GetConfigManager()->RegisterFloat("uitest.flatbar", 2.0f, 2.0f, 2.0f, "test bar", "flatbar");
    auto* bar = Adopt(new CUIPowerBarControl2(&catalogue, 0, 0, "uitest.flatbar"));
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 0.0f) << "no division by an empty range";
    bar->Draw(kFrame);
    EXPECT_FLOAT_EQ(*flat->GetValueFloat(), 2.0f);

    // No key: an empty text setting of its own, whose range is 0..1.
    auto* full = Adopt(new CUIPowerBarControl2(&catalogue, 0, 0, nullptr));
    // Just the limits are checked, not an exact start value, as this bar has no known setting
    // behind it.
    EXPECT_GE(full->GetFloatValue(), 0.0f);
    EXPECT_LE(full->GetFloatValue(), 1.0f);
    // Comparisons with NaN are false, so a plain pair of limit checks can let it through. The bar
    // has to turn it into 0, or it would go on into the drawing and the setting.
    full->SetFloatValue(std::nanf(""));
    EXPECT_FLOAT_EQ(full->GetFloatValue(), 0.0f);
    full->SetFloatValue(7.0f);
    EXPECT_FLOAT_EQ(full->GetFloatValue(), 1.0f);
}

// ---- input

TEST_F(InputControls, InputTakesPrintableCharactersUpToCapacityLessOne) {
    // The accepted set is narrower than printable ASCII: backslash, the bar, the braces and the
    // tilde are refused. The last entry is a negative number where char is signed, so a filter
    // testing only an upper limit would take it.
    struct CharCase {
        char c;
        bool taken;
    } cases[] = {
        {' ', true},   {'!', true},    {'0', true},   {'A', true},  {'z', true},  {'_', true},
        {'[', true},   {']', true},    {'|', false},  {'{', false}, {'}', false}, {'~', false},
        {'\\', false}, {'\x1f', false}, {'\t', false}, {'\n', false}, {'\x7f', false},
        {static_cast<char>(0xE4), false},
    };
    for (const CharCase& c : cases) {
        // Built on the stack and starting with two characters, so a refused character shows as an
        // unchanged "ab" and the next entry begins afresh.
        CUIInputControl field(&catalogue, "ab", 32, 21, 0, 0, false);
        field.OnChar(c.c);
        // The code is printed as a number because several of these characters are control
        // characters that would garble the message.
        EXPECT_EQ(std::string(field.GetText()), c.taken ? std::string("ab") + c.c : "ab") << int(c.c);
    }

    CUIInputControl field(&catalogue, nullptr, 32, 21, 0, 0, false);
    EXPECT_STREQ(field.GetText(), "");
    field.OnChar('\b');  // nothing to remove
    EXPECT_STREQ(field.GetText(), "");
    // Forty attempts against a capacity of 32, one place of which belongs to the terminator. The
    // letters run a to z and then a to e, which makes 31; the other nine are dropped.
    for (int i = 0; i < 40; ++i) field.OnChar(static_cast<char>('a' + i % 26));
    EXPECT_EQ(std::strlen(field.GetText()), 31u) << "the 32nd character is refused";
    field.OnChar('\b');
    field.OnChar('\b');
    // Two characters came off the end, leaving 29, and the field accepts input again now that it
    // is below its limit.
    EXPECT_EQ(std::string(field.GetText()), "abcdefghijklmnopqrstuvwxyzabc");
    field.OnChar('Q');
    EXPECT_EQ(std::string(field.GetText()), "abcdefghijklmnopqrstuvwxyzabcQ");

    // Capacity 8 keeps seven characters of the initial text: "a", a space, "very" and the space
    // after it. The cut follows the length and doesn't look for word ends.
    CUIInputControl cut(&catalogue, "a very long initial text indeed", 8, 5, 0, 0, false);
    EXPECT_STREQ(cut.GetText(), "a very ");
    // A capacity of 1 has room for just the terminator. Zero and negative values must behave
    // alike, holding an empty string and refusing input instead of writing outside the text.
    for (std::int32_t capacity : {1, 0, -5}) {
        CUIInputControl none(&catalogue, "text", capacity, 5, 0, 0, false);
        none.OnChar('x');
        EXPECT_STREQ(none.GetText(), "") << capacity;
    }
}

TEST_F(InputControls, InputHitRectangleCoversItsCells) {
    catalogue.SetOrigin(80, 60);
    CUIInputControl field(&catalogue, "", 20, 21, 395, 320, false);
    catalogue.SetOrigin(0, 0);
    std::int32_t x0, y0, x1, y1;
    field.GetHitRect(&x0, &y0, &x1, &y1);
    // The cells are 9 pixels wide, so 21 of them make 189. With the origin the field stands at
    // 475, 380; the rectangle starts two pixels above that and is 18 high.
    EXPECT_EQ((std::vector<std::int32_t>{x0, y0, x1, y1}), (std::vector<std::int32_t>{475, 378, 475 + 189, 396}));
    EXPECT_TRUE(field.CanFocus());
    // The field can take the focus although it reports itself as not clickable: the two properties
    // are independent.
    EXPECT_FALSE(field.IsClickable());
}

// ---- list

CUIListControl* FilledList(CUIGfxCatalogue* catalogue, std::int32_t count, std::int32_t rows = 15,
                           std::int32_t highlight = 12) {
    // Returned without an owner, so the caller has to adopt it. The fixed place, x 100, y 50 and
    // ten columns, is what the row and pixel arithmetic in the later tests is based on.
    auto* list = new CUIListControl(catalogue, 100, 50, 10, rows, highlight);
    for (std::int32_t i = 0; i < count; ++i) {
        char name[16];
        // Two digits give each name its index and the same length, so a drawn row can be told by
        // its text and the glyphs can be counted.
        std::snprintf(name, sizeof(name), "%02d", static_cast<int>(i));
        char* item = Text(name);
        list->AddItem(&item);
        // AddItem takes the string over and clears the caller's pointer, which keeps the caller
        // from using or freeing it again.
        EXPECT_EQ(item, nullptr);
    }
    return list;
}

TEST_F(InputControls, AddItemSelectsTheHighlightRowOrTheLastItem) {
    auto* list = Adopt(new CUIListControl(&catalogue, 100, 50, 10, 15, 12));
    // An empty list reports 0, the same value as a list on its first item, so a value of 0 doesn't
    // prove that there is an item.
    EXPECT_EQ(list->GetValue(), 0);
    for (std::int32_t n = 1; n <= 20; ++n) {
        char* item = Text("item");
        list->AddItem(&item);
        // The selection follows the newest item until the highlight row is reached and then stays:
        // five items select 4, thirteen select 12, and twenty still select 12.
        const std::int32_t expected = n - 1 < 12 ? n - 1 : 12;
        EXPECT_EQ(list->GetValue(), expected) << n;
        // The shown position moves along with the value while filling, so a freshly filled list
        // has no turn left to make in its first draw.
        EXPECT_EQ(list->GetShownPosition(), expected) << n;
    }
    list->AddItem(nullptr);  // an empty item rather than a crash
    EXPECT_STREQ(list->GetItem(20), "");
    EXPECT_EQ(list->GetItem(21), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
}

// This catalogue has no fonts: the drum turns all the same, only its items go unshown.
TEST_F(InputControls, DrumTurnsOneItemPerFrameAndCallsBackOnArrival) {
    auto* list = Adopt(FilledList(&catalogue, 20));
    // Set after the filling, so the count starts with the turns made by the test itself.
    list->selectionCallback = CountSelection;
    // The last argument makes the step immediate, past the time limiter. The selection jumps from
    // 12 to 19 at once, while the drum follows by one item for each draw.
    list->Step(7, false, true);
    EXPECT_EQ(list->GetValue(), 19);
    EXPECT_EQ(list->GetShownPosition(), 12);
    for (std::int32_t frame = 1; frame <= 7; ++frame) {
        list->Draw(kFrame);
        EXPECT_EQ(list->GetShownPosition(), 12 + frame);
        // The callback waits for the arrival: a turn of seven items makes one call on the seventh
        // draw, not seven calls.
        EXPECT_EQ(g_selectionCalls, frame == 7 ? 1 : 0) << "frame " << frame;
    }
    for (int frame = 0; frame < 5; ++frame) list->Draw(kFrame);
    EXPECT_EQ(g_selectionCalls, 1) << "once settled, no further calls";

    // Turned back, then sent to where the drum stands mid-turn: it stops there without a
    // call; the next turn calls on its arrival.
    list->Step(-10, false, true);
    list->Draw(kFrame);
    list->Draw(kFrame);
    EXPECT_EQ(list->GetShownPosition(), 17);
    // A step counts from the selected value, not from the shown position: 9 + 8 = 17.
    list->Step(8, false, true);  // to 17, where the drum stands
    list->Draw(kFrame);
    EXPECT_EQ(g_selectionCalls, 1) << "already there: no move, no call";
    list->Step(-2, false, true);
    list->Draw(kFrame);
    list->Draw(kFrame);
    EXPECT_EQ(list->GetShownPosition(), 15);
    EXPECT_EQ(g_selectionCalls, 2);
}

TEST_F(InputControls, ArrowStepsComeAtMostEvery125Milliseconds) {
    auto* list = Adopt(FilledList(&catalogue, 20));
    list->Step(1, false, false);
    // The clock hasn't moved since the constructor, so no time has passed and the step is dropped.
    EXPECT_EQ(list->GetValue(), 12) << "the construction time counts as the last step";
    // Exactly 125 ms is long enough; the limit is inclusive.
    clock.AdvanceMs(125);
    list->Step(1, false, false);
    EXPECT_EQ(list->GetValue(), 13);
    clock.AdvanceMs(100);
    list->Step(1, false, false);
    EXPECT_EQ(list->GetValue(), 13) << "100 ms after the last step: ignored";
    // The clock is now 124 ms after the last accepted step. The dropped attempt at 100 ms didn't
    // count, or the step one millisecond later would be refused as well.
    clock.AdvanceMs(24);
    list->Step(1, false, false);
    EXPECT_EQ(list->GetValue(), 13) << "124 ms";
    clock.AdvanceMs(1);
    list->Step(1, false, false);
    EXPECT_EQ(list->GetValue(), 14) << "an ignored step does not restart the wait";

    // Three steps without any time between them take the value from 14 to 17.
    for (int i = 0; i < 3; ++i) list->Step(1, false, true);
    EXPECT_EQ(list->GetValue(), 17) << "immediate steps are never ignored";
    list->Step(1, false, false);
    EXPECT_EQ(list->GetValue(), 17) << "and count as steps for the limiter";

    // Moves far past either end stop at the first and the last item, 0 and 19, so a caller can
    // jump to an end without knowing the count.
    list->Step(-255, true, true);
    EXPECT_EQ(list->GetValue(), 0);
    list->Step(255, true, true);
    EXPECT_EQ(list->GetValue(), 19) << "limited, never wrapped";
    list->Step(1, true, true);
    EXPECT_EQ(list->GetValue(), 19);

    auto* empty = Adopt(new CUIListControl(&catalogue, 0, 0, 5, 5, 2));
    empty->Step(1, false, true);
    // With no items the last index is 0 - 1 = -1, and the step is limited to that. Code that uses
    // the value as an index must therefore allow for -1, as Activate and Draw do in the next two
    // calls.
    EXPECT_EQ(empty->GetValue(), -1);
    empty->Activate(0);  // no item to mark
    empty->Draw(kFrame);
}

TEST_F(InputControls, SetValueOutsideTheItemsDoesNothing) {
    auto* list = Adopt(FilledList(&catalogue, 20));
    list->selectionCallback = CountSelection;
    // Covers both sides of the valid range 0 to 19, with 20 as the first index past the end. Such
    // values are ignored, not moved to the nearest item, unlike a large step.
    for (std::int32_t value : {-1, 20, 21, 1000, -255}) {
        list->SetValue(value);
        EXPECT_EQ(list->GetValue(), 12) << value;
        EXPECT_EQ(list->GetShownPosition(), 12) << value;
    }
    EXPECT_EQ(g_selectionCalls, 0);
    list->SetValue(19);
    EXPECT_EQ(list->GetValue(), 19);
    EXPECT_EQ(list->GetShownPosition(), 19) << "no turning: it stands there at once";
    // Here the callback runs inside SetValue because the drum is placed directly. The draw
    // afterwards finds nothing to turn and must not call a second time.
    EXPECT_EQ(g_selectionCalls, 1);
    list->Draw(kFrame);
    EXPECT_EQ(g_selectionCalls, 1);
}

struct MarkCase {
    // The length alone decides whether an item may be marked: from 27 characters on it is changed,
    // below that it is left as it was.
    std::size_t length;
    std::int32_t mode;
    std::string expected;  // "" : unchanged
};

TEST_F(InputControls, ActivateMarksTheSelectedKeyListLine) {
    // The characters are all different, so a mark written one column too early or too late shows
    // up in the comparison.
    const std::string base = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Mode 0 writes its 13 characters from column 15, filling columns 15 to 27, so a 28-character
    // item just holds the whole mark. Mode 1 blanks everything from column 6 to the end. Other
    // modes change nothing.
    const MarkCase cases[] = {
        {30, 0, base.substr(0, 15) + "[hit new key]" + base.substr(28, 2)},
        {28, 0, base.substr(0, 15) + "[hit new key]"},
        // 27 characters pass the length test but have no room for the last bracket: the
        // terminator stays where it is.
        {27, 0, base.substr(0, 15) + "[hit new key"},
        {26, 0, ""},
        {2, 0, ""},
        {30, 1, base.substr(0, 6) + std::string(24, ' ')},
        {27, 1, base.substr(0, 6) + std::string(21, ' ')},
        {26, 1, ""},
        {30, 2, ""},
        {30, -1, ""},
    };
    for (const MarkCase& c : cases) {
        auto* list = Adopt(new CUIListControl(&catalogue, 0, 0, 28, 8, 5));
        const std::string original = base.substr(0, c.length);
        char* item = Text(original.c_str());
        list->AddItem(&item);
        list->Activate(c.mode);
        const std::string got = list->GetItem(0);
        EXPECT_EQ(got, c.expected.empty() ? original : c.expected) << c.length << " mode " << c.mode;
        // Marking happens in place and must keep the length. A terminator written too early would
        // shorten the text, and one written too late would run past the item's memory.
        EXPECT_EQ(got.size(), c.length);
    }
}

TEST_F(InputControls, ClickSelectsTheRowUnderTheCursor) {
    auto* list = Adopt(FilledList(&catalogue, 20));  // rows from y 50, 14 pixels each
    list->SetName("keylist");
    // Three pixels into the row, clear of the border between two rows.
    auto rowY = [](std::int32_t row) { return 50.0f + 14.0f * static_cast<float>(row) + 3.0f; };

    shell.SetButtons(1);
    shell.Move(120.0f, rowY(14));
    list->OnClick();
    // The drum shows item 12 in row 12, so a row stands for item shown + row - 12; row 14 gives
    // 14.
    EXPECT_EQ(list->GetValue(), 14);
    EXPECT_EQ(shell.actions, (std::vector<std::string>{"keylist"}));
    EXPECT_EQ(list->GetShownPosition(), 12) << "the drum turns in the draws";

    // The row of the item the drum shows selects nothing, even while it turns to another.
    shell.Move(120.0f, rowY(12));
    // Item 12 is still the shown one because no draw has run since the first click. The click is
    // compared with the shown item, so it neither returns the selection to 12 nor sends an action.
    list->OnClick();
    EXPECT_EQ(list->GetValue(), 14);
    EXPECT_EQ(shell.actions.size(), 1u);

    // Puts both the value and the shown position at 12 again, which ends the pending turn and
    // makes row 0 stand for item 0.
    list->SetValue(12);
    shell.Move(120.0f, rowY(0));
    list->OnClick();
    EXPECT_EQ(list->GetValue(), 0);
    EXPECT_EQ(shell.actions.size(), 2u);

    list->SetValue(19);  // row 12 shows item 19: rows 13 and 14 hold nothing
    shell.Move(120.0f, rowY(14));
    list->OnClick();
    // Row 14 would be item 19 + 14 - 12 = 21. That is limited to 19, the item already shown, so it
    // counts as no selection and sends nothing.
    EXPECT_EQ(list->GetValue(), 19) << "below the last item: the last, which is shown";
    EXPECT_EQ(shell.actions.size(), 2u);
    shell.Move(120.0f, rowY(10));
    list->OnClick();
    // 19 + 10 - 12 = 17.
    EXPECT_EQ(list->GetValue(), 17) << "rows count from the shown item";
    EXPECT_EQ(shell.actions.size(), 3u);

    shell.SetButtons(0);
    shell.Move(120.0f, rowY(3));
    list->OnClick();
    EXPECT_EQ(list->GetValue(), 17) << "no button down";
    shell.SetButtons(1);
    // Ten columns of 9 pixels end at x 190, so 300 misses the list although the height fits a row.
    shell.Move(300.0f, rowY(3));
    list->OnClick();
    EXPECT_EQ(list->GetValue(), 17) << "beside the list";
    EXPECT_EQ(shell.actions.size(), 3u);

    // With no items there is nothing to pick, so the value stays at its initial 0 and no action
    // goes out even for a click inside the rectangle.
    auto* empty = Adopt(new CUIListControl(&catalogue, 100, 50, 10, 15, 12));
    empty->SetName("empty");
    shell.Move(120.0f, rowY(3));
    empty->OnClick();
    EXPECT_EQ(empty->GetValue(), 0);
    EXPECT_EQ(shell.actions.size(), 3u);
}

// ---- hover sound

HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2100)); }

// An engine manager with a sound system on the dummy output.
class SoundGenMgr : public testsupport::TestGenMgr {
public:
    SoundGenMgr() { SoundSystem = kvSound_CreateSystem(FakeWindow()); }
    ~SoundGenMgr() override {
        // This body runs before the base class destructor, which then finds the pointer already
        // null.
        kvSound_DestroySystem(SoundSystem);
        SoundSystem = nullptr;
    }
    kvSoundSystem* System() const { return SoundSystem; }
};

class ButtonHoverSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(manager->System(), nullptr);
        std::string pcm;
        // 2000 samples of two bytes each, mono at 22050 Hz, so roughly 91 ms of sound. The
        // explicit length of 2 fixes the byte count independently of the string's terminator.
        for (int i = 0; i < 2000; ++i) pcm += std::string("\x10\x20", 2);
        const std::string wave = soundwriter::EncodeWav(soundwriter::PcmFormat{22050, 16, 1}, pcm);
        sound = kvSound_LoadSound(manager->System(), testfiles::MemoryVFile(wave).handle);
        ASSERT_NE(sound, 0u);
        // The catalogue was given the context's address while this member was still null. It is
        // filled in here, before any button is drawn.
        context.engineManager = &*manager;
    }
    // The manager goes before the sound testing is reset, because its destructor still shuts down
    // a sound system that was created on the dummy output.
    void TearDown() override {
        catalogue.reset();
        manager.reset();
        pt::ResetSoundTesting();
    }

    // Plays of the sound and all its voices so far, checking each voice's values.
    int Plays() {
        int plays = 0;
        for (SoundBuffer* voice = DSound_Find(manager->System()->Core, sound); voice; voice = voice->NextVoice) {
            const pt::SoundBufferRecord record = pt::SoundBufferRecordOf(voice->Buffer);
            plays += record.calls.play;
            if (record.calls.play == 0) continue;
            EXPECT_FLOAT_EQ(voice->Volume, 0.9f);
            EXPECT_FLOAT_EQ(voice->Pan, 0.0f);
            EXPECT_EQ(record.playFlags & DSBPLAY_LOOPING, 0u) << "played once, not looped";
        }
        return plays;
    }

    // An initialiser instead of a line in SetUp, because members are constructed in declaration
    // order and the manager below creates its sound system in its constructor. Moved beneath it,
    // the dummy output would be chosen too late.
    bool dummy = (pt::ResetSoundTesting(), pt::UseDummySoundOutput(true, 22050), true);
    // Optional so that TearDown can destroy it at a chosen moment, before the sound testing is
    // reset.
    std::optional<SoundGenMgr> manager{std::in_place};
    HOSTCONTEXT context{};
    std::unique_ptr<CUIGfxCatalogue> catalogue = std::make_unique<CUIGfxCatalogue>(&context, 4);
    TestShell shell;
    std::uint32_t sound = 0;
};

TEST_F(ButtonHoverSound, PlaysOncePerHover) {
    auto* image = shell.Adopt(new CUIQuadStateImageControl(catalogue.get(), 3, 4, 5, 6, 0, 0, &sound));
    image->SetHitRect(0, 0, 50, 20);
    char* label = Text("next");
    auto* text = shell.Adopt(new CUIQuadStateTextControl(catalogue.get(), &label, 100, 0, 150, 20, nullptr, nullptr,
                                                         nullptr, &sound, 0));
    for (CUIControl* button : {static_cast<CUIControl*>(image), static_cast<CUIControl*>(text)}) {
        // Both buttons play the same sound, so the second one is measured against what the first
        // has already played.
        const int before = Plays();
        std::int32_t x0, y0, x1, y1;
        button->GetHitRect(&x0, &y0, &x1, &y1);
        const float over = static_cast<float>(x0 + 5);
        // The steps show a flag that leaving sets and a play uses up. Pressing doesn't set it
        // again, so frame 4 stays silent. Arriving with the button down doesn't use it up either,
        // so the play comes in frame 7, once the button is released.
        struct Frame {
            float x;
            std::int32_t buttons;
            int plays;
        } frames[] = {
            {300.0f, 0, 0},  // away
            {over, 0, 1},    // hover: one play
            {over, 0, 1},    // still hovering
            {over, 1, 1},    // pressed
            {over, 0, 1},    // hover again without leaving: no second play
            {300.0f, 0, 1},  // away re-arms
            {over, 1, 1},    // arriving pressed is no hover
            {over, 0, 2},    // hover after leaving: the second play
        };
        int index = 0;
        for (const Frame& f : frames) {
            shell.Move(f.x, 5.0f);
            shell.SetButtons(f.buttons);
            button->Draw(kFrame);
            EXPECT_EQ(Plays() - before, f.plays) << "frame " << index;
            ++index;
        }
    }

    // Without a sound, hovering plays nothing.
    auto* quiet = shell.Adopt(new CUIQuadStateImageControl(catalogue.get(), 3, 4, 5, 6, 0, 0, nullptr));
    quiet->SetHitRect(0, 100, 50, 120);
    const int before = Plays();
    shell.Move(5.0f, 105.0f);
    quiet->Draw(kFrame);
    // Confirms that the cursor did reach the button, so the unchanged count below is due to the
    // missing sound and not to a missed hover.
    EXPECT_EQ(quiet->GetState(), UIStateHover);
    EXPECT_EQ(Plays(), before);
}

// ---- what reaches the recording driver

struct Quad {
    float left, top, right, bottom;
    // Texture coordinates of the top-left corner; they tell which part of a sheet was drawn.
    float u, v;
    // The recording driver's number for the texture; 0 stands for a plain coloured rectangle.
    int texture;
    UIColour colour;
};

// The driver's screen polygons as rectangles: two triangles each, top-left, top-right and
// bottom-left first.
std::vector<Quad> Quads(const testsupport::RecordingDriver& driver) {
    // Reads just the first triangle of each pair: corner 0 gives left and top, corner 1 the right
    // edge and corner 2 the bottom. This depends on the drawing coming as pairs; a lone triangle
    // in between would shift the pairing of what follows.
    std::vector<Quad> out;
    const auto& polygons = driver.ScreenPolygons();
    for (std::size_t i = 0; i + 1 < polygons.size(); i += 2) {
        const auto& v = polygons[i].Vertices;
        if (v.size() < 3) continue;
        out.push_back({v[0].x, v[0].y, v[1].x, v[2].y, v[0].u, v[0].v, polygons[i].Texture,
                       UIColour(v[0].r, v[0].g, v[0].b, v[0].a)});
    }
    return out;
}

struct Glyph {
    char c;
    float x, y;
    UIColour colour;
};

// The characters drawn from a font's sheet, told by their cell of the 16 x 16 sheet.
std::vector<Glyph> Glyphs(const testsupport::RecordingDriver& driver, FONTBITMAP* font) {
    std::vector<Glyph> out;
    const int sheet = driver.HandleId(kvBitmap_GetTHandle(font->Sheet));
    for (const Quad& q : Quads(driver)) {
        if (q.texture != sheet) continue;
        // Finds the cell from the top-left coordinates; the added half rounds to the nearest cell.
        // For 'A', code 65, u is 1/16 and v is 4/16, which gives 1 + 16 * 4 = 65.
        const int c = static_cast<int>(q.u * 16 + 0.5f) + 16 * static_cast<int>(q.v * 16 + 0.5f);
        out.push_back({static_cast<char>(c), q.left, q.top, q.colour});
    }
    return out;
}

std::string TextOf(const std::vector<Glyph>& glyphs) {
    // The characters come in drawing order, not sorted by position, so a match also fixes the
    // order in which they were drawn.
    std::string text;
    for (const Glyph& g : glyphs) text += g.c;
    return text;
}

class RecordedInputControls : public ::testing::Test {
protected:
    void SetUp() override {
        g_selectionCalls = 0;
        ASSERT_TRUE(manager.engine().ok());
        // Removes drawing states left on the shared stack until the pop reports that none remains,
        // so the recorded drawing starts from the base state.
        while (kvDraw_PopState()) {
        }
        ScreenWidth = 640;
        ScreenHeight = 480;
        GFXUTIL_ResetClipRect();
        // The pictures have to exist on disk before the folders are searched and the file system
        // is opened, and the file system before the catalogue is filled from it.
        testsupport::WriteMenuPictures(folder.path());
        ASSERT_TRUE(SetSearchFolders({folder.path().string()}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        ASSERT_TRUE(manager.OpenFileSystem());
        context.engineManager = &manager;
        catalogue = std::make_unique<CUIGfxCatalogue>(&context, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue);
        // Comes after the filling, because it attaches the bitmaps in the engine's list at this
        // moment, and those of the catalogue must be among them.
        ASSERT_EQ(BitmapList_AttachAll(manager.GetEngine()->Bitmaps, &driver, 1.0f), 1);
        // Drops what the setup made the driver record, so a test that draws at once sees nothing
        // but its own calls.
        driver.ClearCalls();
    }
    void TearDown() override {
        // The controls hold on to the catalogue, so they go first. The screen size and clip
        // rectangle are globals and are cleared for the tests that run afterwards.
        shell.controls.clear();
        catalogue.reset();
        ScreenWidth = ScreenHeight = 0;
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
    }

    FONTBITMAP* Font(std::int32_t n) { return catalogue->GetFont(n); }
    // Characters of a font drawn in a colour (the list's shadows have their own).
    std::vector<Glyph> GlyphsIn(std::int32_t font, const UIColour& colour) {
        std::vector<Glyph> out;
        for (const Glyph& g : Glyphs(driver, Font(font)))
            if (g.colour == colour) out.push_back(g);
        return out;
    }
    // Untextured rectangles: the fills and frame sides, without glyphs and images.
    std::vector<Quad> Plain() {
        std::vector<Quad> out;
        for (const Quad& q : Quads(driver))
            if (q.texture == 0) out.push_back(q);
        return out;
    }

    testsupport::FakeClock clock;
    testfiles::LogFolder folder;
    testfiles::SavedFolders savedFolders;
    testsupport::RecordingDriver driver;
    // Declared after the driver whose address it takes, and so destroyed before it.
    testsupport::TestGenMgr manager{&driver};
    HOSTCONTEXT context{};
    std::unique_ptr<CUIGfxCatalogue> catalogue;
    TestShell shell;
};

TEST_F(RecordedInputControls, TextButtonColoursAndTextFollowStateAndAlignment) {
    catalogue->SetOrigin(80, 60);
    char* label = Text("Save login");
    auto* button = shell.Adopt(new CUIQuadStateTextControl(catalogue.get(), &label, 340, 320, 520, 331, nullptr,
                                                           nullptr, nullptr, nullptr, 0));
    catalogue->SetOrigin(0, 0);
    EXPECT_EQ(label, nullptr);
    const std::int32_t x0 = 420, y0 = 380, x1 = 600, y1 = 391;
    // Measured from the font itself, so the alignment checks hold whatever the test font's
    // character widths are.
    const std::int32_t width = Font(0)->GetTextWidth("Save login", 1.0f);
    // Indexed by state, in the order normal, disabled, hover, pressed; that is also the order in
    // which the image button takes its image numbers.
    const UIColour text[4] = {{80, 80, 80, 255}, {50, 50, 50, 255}, {77, 177, 102, 255}, {0, 0, 0, 255}};
    const UIColour fill[4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {77, 177, 102, 255}};

    struct Case {
        std::int32_t state;
        std::int32_t align;  // 0 left, 1 centre, 2 right
        std::int32_t textX;
    } cases[] = {
        {UIStateNormal, 0, x0 + 5},
        {UIStateHover, 1, x0 + (x1 - x0) / 2 - width / 2},
        {UIStatePressed, 2, x1 - width - 5},
        {UIStateDisabled, 0, x0 + 5},
    };
    // One button goes through all the cases, so each one also checks that the previous alignment
    // and state are fully replaced.
    for (const Case& c : cases) {
        if (c.align == 0) button->AlignLeft();
        if (c.align == 1) button->AlignCenter();
        if (c.align == 2) button->AlignRight();
        button->SetEnabled(c.state != UIStateDisabled);
        shell.Move(c.state == UIStateHover || c.state == UIStatePressed ? 500.0f : 10.0f, 385.0f);
        shell.SetButtons(c.state == UIStatePressed ? 1 : 0);
        driver.ClearCalls();
        button->Draw(kFrame);
        // Stops the test on a mismatch, as the colours below are looked up for the state that was
        // meant.
        ASSERT_EQ(button->GetState(), c.state);

        const std::vector<Quad> plain = Plain();
        ASSERT_EQ(plain.size(), 5u) << "the fill and the four sides of the frame";
        EXPECT_EQ((std::vector<float>{plain[0].left, plain[0].top, plain[0].right, plain[0].bottom}),
                  (std::vector<float>{x0, y0, x1, y1}));
        EXPECT_EQ(plain[0].colour, fill[c.state]) << c.state;
        EXPECT_EQ(plain[1].colour, (UIColour{51, 51, 51, 255}));
        EXPECT_EQ((std::vector<float>{plain[1].left, plain[1].top, plain[1].right}),
                  (std::vector<float>{x0, y0, x1}));

        const std::vector<Glyph> glyphs = Glyphs(driver, Font(0));
        EXPECT_EQ(TextOf(glyphs), "Save login");
        ASSERT_FALSE(glyphs.empty());
        // The button spans 420 to 600. Left-aligned text starts at 425, centred text at 510 less
        // half its width, and right-aligned text ends at 595.
        EXPECT_FLOAT_EQ(glyphs[0].x, static_cast<float>(c.textX)) << c.state;
        EXPECT_FLOAT_EQ(glyphs[0].y, static_cast<float>(y0 - 1));
        EXPECT_EQ(glyphs[0].colour, text[c.state]) << c.state;
    }

    // Given colours by state, one left null for its default; a clear frame.
    const float grey170[4] = {170, 170, 170, 255}, grey51[4] = {51, 51, 51, 255}, clear[4] = {0, 0, 0, 0};
    // A null entry asks for the built-in colour of that one state; the others keep the given ones.
    // The disabled entry is the null one here, and it comes out as 50, 50, 50.
    const UICOLOUR texts[4] = {grey170, nullptr, grey51, grey170};
    const UICOLOUR fills[4] = {grey51, grey51, grey170, grey51};
    char* next = Text(">");
    auto* picker = shell.Adopt(
        new CUIQuadStateTextControl(catalogue.get(), &next, 165, 100, 215, 111, texts, fills, clear, nullptr, 0));
    shell.Move(0.0f, 0.0f);
    driver.ClearCalls();
    picker->Draw(kFrame);
    EXPECT_EQ(Plain()[0].colour, (UIColour{51, 51, 51, 255}));
    EXPECT_EQ(Plain()[1].colour, (UIColour{0, 0, 0, 0}));
    EXPECT_EQ(Glyphs(driver, Font(0)).at(0).colour, (UIColour{170, 170, 170, 255}));
    picker->SetEnabled(false);
    driver.ClearCalls();
    picker->Draw(kFrame);
    EXPECT_EQ(Glyphs(driver, Font(0)).at(0).colour, (UIColour{50, 50, 50, 255})) << "the default of the null one";

    // A missing font: the box without its text.
    char* gone = Text("gone");
    auto* fontless = shell.Adopt(new CUIQuadStateTextControl(catalogue.get(), &gone, 0, 0, 50, 10, nullptr, nullptr,
                                                             nullptr, nullptr, 7));
    driver.ClearCalls();
    fontless->Draw(kFrame);
    // The fill and the four frame sides are still drawn. Both known fonts are checked for glyphs,
    // so falling back to another font would be noticed.
    EXPECT_EQ(Plain().size(), 5u);
    EXPECT_TRUE(Glyphs(driver, Font(0)).empty());
    EXPECT_TRUE(Glyphs(driver, Font(1)).empty());
}

TEST_F(RecordedInputControls, ImageButtonShowsItsFocusAsAnUnderlineWhenAsked) {
    auto* button = shell.Adopt(new CUIQuadStateImageControl(catalogue.get(), 74, 75, 80, 83, 100, 200, nullptr));
    button->SetHitRect(98, 196, 164, 212);
    button->SetFocus(true);
    // Away from the button, so that the focus alone can be the cause of the hover state.
    shell.Move(400.0f, 400.0f);

    button->Draw(kFrame);
    EXPECT_EQ(button->GetState(), UIStateHover) << "without the underline the focus shows as hover";
    EXPECT_TRUE(Plain().empty());

    button->SetFocusUnderline(1);
    driver.ClearCalls();
    button->Draw(kFrame);
    EXPECT_EQ(button->GetState(), UIStateNormal);
    const std::vector<Quad> sides = Plain();
    // A frame one pixel high still consists of four sides, all lying in the same pixel row. That
    // row starts two pixels below the hit rectangle's bottom, 212 + 2 = 214.
    ASSERT_EQ(sides.size(), 4u) << "a one-pixel-high frame";
    for (const Quad& q : sides) {
        EXPECT_EQ(q.colour, (UIColour{100, 100, 100, 255}));
        EXPECT_FLOAT_EQ(q.top, 214.0f);
        EXPECT_FLOAT_EQ(q.bottom, 215.0f);
        EXPECT_GE(q.left, 98.0f);
        EXPECT_LE(q.right, 98.0f + 61.0f);
    }
    EXPECT_FLOAT_EQ(sides[0].left, 98.0f);
    // The line ends five pixels short of the hit rectangle's right edge at 164.
    EXPECT_FLOAT_EQ(sides[0].right, 159.0f);

    button->SetFocus(false);
    driver.ClearCalls();
    button->Draw(kFrame);
    EXPECT_TRUE(Plain().empty()) << "no underline without the focus";
}

TEST_F(RecordedInputControls, PowerBarDrawsItsTwoHalvesOfTheSheet) {
    auto* bar = shell.Adopt(new CUIPowerBarControl(catalogue.get(), 270, 249));
    bar->Draw(kFrame);
    std::vector<Quad> quads = Quads(driver);
    ASSERT_EQ(quads.size(), 2u);
    // w = int(0.5 * 148) = 74: (108, 0)-(182, 10) at the bar, (182, 13)-(256, 23) after it.
    const Quad& filled = quads[0];
    const Quad& empty = quads[1];
    EXPECT_EQ((std::vector<float>{filled.left, filled.top, filled.right, filled.bottom}),
              (std::vector<float>{270, 249, 344, 259}));
    EXPECT_FLOAT_EQ(filled.u, 108.0f / 256);
    EXPECT_FLOAT_EQ(filled.v, 0.0f);
    EXPECT_EQ((std::vector<float>{empty.left, empty.top, empty.right, empty.bottom}),
              (std::vector<float>{344, 249, 418, 259}));
    // The empty part starts at sheet column 108 + 74 = 182, the column where the filled part
    // ended. The two halves join as one picture wherever the split is.
    EXPECT_FLOAT_EQ(empty.u, 182.0f / 256);
    EXPECT_FLOAT_EQ(empty.v, 13.0f / 256);
}

TEST_F(RecordedInputControls, InputShowsTheEndOfItsTextAndTheCaretCell) {
    catalogue->SetOrigin(80, 60);
    auto* field = shell.Adopt(new CUIInputControl(catalogue.get(), "abc", 32, 5, 20, 30, false));
    catalogue->SetOrigin(0, 0);
    const std::int32_t x = 100, y = 90;
    FONTBITMAP* font = Font(1);
    const std::int32_t xWidth = font->GetCharWidth('x', 1.0f);
    // Centres a character in its 9-pixel cell relative to the width of 'x'. A character as wide as
    // 'x' in cell 2 lands at 100 + 18 + 2 = 120. The halving is done in integers, so odd
    // differences lose half a pixel.
    auto cellX = [&](std::int32_t cell, char c) {
        const std::int32_t nudge = c == 'i' ? 4 : 2;
        return static_cast<float>(x + 9 * cell + nudge + (xWidth - font->GetCharWidth(c, 1.0f)) / 2);
    };
    const UIColour idle{57, 94, 66, 255}, typing{77, 177, 102, 255};

    struct Case {
        const char* text;
        bool focused, masked;
        // The limit itself is excluded: at 500 ms the caret is hidden, at 501 ms it shows.
        std::uint32_t phase;  // ms within the second: the caret shows above 500
        std::string shown;    // one character a cell, from cell 0
    } cases[] = {
        {"abc", false, false, 900, "abc"},
        {"abc", true, false, 900, "abc_"},
        {"abc", true, false, 500, "abc"},
        {"abcd", true, false, 501, "abcd_"},
        {"abcde", true, false, 900, "bcde_"},  // the caret cell pushes the first one out
        {"abcdefgh", false, false, 900, "defgh"},
        {"abcdefgh", true, false, 900, "efgh_"},
        {"pin", false, true, 900, "***"},
        {"pin", true, true, 900, "***_"},
        {"", true, false, 900, "_"},
        {"", false, false, 900, ""},
    };
    for (const Case& c : cases) {
        // A new field per case, at the coordinates the first one got through the origin, so the
        // same cell arithmetic fits both.
        auto* probe = shell.Adopt(new CUIInputControl(catalogue.get(), c.text, 32, 5, 100, 90, c.masked));
        probe->SetFocus(c.focused);
        // Sets the time just before the draw, because the caret depends on the clock and not on
        // the frame time passed to Draw.
        ClockAtPhase(clock, c.phase);
        driver.ClearCalls();
        probe->Draw(kFrame);
        const std::vector<Glyph> glyphs = Glyphs(driver, font);
        // The caret is an ordinary underscore glyph in the cell after the text, so it appears in
        // the compared string. Five cells hold "defgh" of the long text without the focus, and
        // "efgh" plus the caret with it.
        EXPECT_EQ(TextOf(glyphs), c.shown) << c.text << (c.focused ? " focused" : "");
        for (std::size_t cell = 0; cell < glyphs.size(); ++cell) {
            EXPECT_FLOAT_EQ(glyphs[cell].x, cellX(static_cast<std::int32_t>(cell), glyphs[cell].c)) << c.text << cell;
            EXPECT_FLOAT_EQ(glyphs[cell].y, static_cast<float>(y + 2));
            EXPECT_EQ(glyphs[cell].colour, c.focused ? typing : idle);
        }
    }

    // 'i' sits two pixels further right in its cell.
    auto* narrow = shell.Adopt(new CUIInputControl(catalogue.get(), "wiw", 32, 5, 100, 90, false));
    driver.ClearCalls();
    narrow->Draw(kFrame);
    const std::vector<Glyph> glyphs = Glyphs(driver, font);
    ASSERT_EQ(TextOf(glyphs), "wiw");
    EXPECT_FLOAT_EQ(glyphs[1].x, cellX(1, 'i'));

    // The cells light up from the left over a quarter of a second of focus.
    field->SetFocus(true);
    std::vector<std::size_t> lit;
    for (int frame = 0; frame < 5; ++frame) {
        driver.ClearCalls();
        field->Draw(0.05f);
        std::size_t filled = 0;
        // Counts rectangles by colour and by their width of 8, so other untextured drawing would
        // not be taken for a lit cell.
        for (const Quad& q : Plain()) filled += q.colour == (UIColour{51, 51, 51, 255}) && q.right - q.left == 8;
        lit.push_back(filled);
    }
    EXPECT_EQ(lit, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    field->SetFocus(false);
    // A draw without the focus lies between losing it and getting it back. Had the lighting time
    // survived, the last draw would show the cells still lit.
    field->Draw(kFrame);
    field->SetFocus(true);
    driver.ClearCalls();
    field->Draw(kFrame);
    EXPECT_TRUE(Plain().empty()) << "losing the focus puts the cells out";
}

TEST_F(RecordedInputControls, FreshListShowsItsFirstItemsInTheirOwnRowsFading) {
    auto* list = shell.Adopt(FilledList(catalogue.get(), 20));  // x 100, y 50, 10 columns, 15 rows, row 12
    list->Draw(kFrame);
    const std::vector<Glyph> glyphs = Glyphs(driver, Font(0));
    // The shown position equals the highlight row, so item r stands in row r. Each character is
    // drawn five times, which makes 15 * 2 * 5 = 150 glyphs.
    EXPECT_EQ(glyphs.size(), 15u * 2 * 5) << "rows 0 to 14, two characters, four shadows each";
    // Fade: 1 - 0.8 d / span, span 12 above the highlight row and 3 below, and 0.7 of it
    // off the shown item. Items 15 to 19 lie below the last row.
    for (int r = 0; r < 15; ++r) {
        const float span = r < 12 ? 12.0f : 3.0f;
        // Row 0 gives (1 - 0.8) * 0.7 = 0.14, an alpha of 35.7. Row 11 gives 0.933 * 0.7 = 0.653,
        // an alpha of 166.6. Row 14, two of three steps below, gives 0.467 * 0.7 = 0.327, an alpha
        // of 83.3.
        const float fade = (1.0f - 0.8f * static_cast<float>(std::abs(r - 12)) / span) * (r == 12 ? 1.0f : 0.7f);
        char expected[16];
        std::snprintf(expected, sizeof(expected), "%02d", r);
        std::string text;
        // Selecting by alpha as well as height keeps the shadows out, since those beside the text
        // share its y.
        for (const Glyph& g : glyphs)
            if (std::fabs(g.colour.a - 255.0f * fade) < 0.01f && g.y == 52.0f + 14.0f * static_cast<float>(r))
                text += g.c;
        EXPECT_EQ(text, expected) << "row " << r << " at alpha " << 255.0f * fade;
    }

    // Right-aligned in 9-pixel cells: the last character's cell ends at x + 90; shadows
    // a pixel off each side at 30 % of the text's alpha.
    const std::vector<Glyph> top = GlyphsIn(0, UIColour{77, 177, 102, 255.0f});
    ASSERT_EQ(TextOf(top), "12");
    // Two characters in ten columns take cells 8 and 9, giving x 173 and 182.
    EXPECT_FLOAT_EQ(top[0].x, 100.0f - 1 + 9 * 8 + 2);
    EXPECT_FLOAT_EQ(top[1].x, 100.0f - 1 + 9 * 9 + 2);
    const std::vector<Glyph> shadows = GlyphsIn(0, UIColour{77, 177, 102, 255.0f * 0.3f});
    // Four shadows for each of two characters. The first four belong to the first character, in
    // the order below, above, left, right.
    ASSERT_EQ(shadows.size(), 8u);
    EXPECT_FLOAT_EQ(shadows[0].y, 52.0f + 14 * 12 + 1);
    EXPECT_FLOAT_EQ(shadows[1].y, 52.0f + 14 * 12 - 1);
    EXPECT_FLOAT_EQ(shadows[2].x, top[0].x - 1);
    EXPECT_FLOAT_EQ(shadows[3].x, top[0].x + 1);

    // The highlight row's cells: image 21 in each of the ten columns, no fill while unfocused.
    std::size_t cells = 0;
    for (const Quad& q : Quads(driver))
        if (q.texture != 0 && q.top == 50.0f + 14 * 12 && q.right - q.left == 9) ++cells;
    EXPECT_EQ(cells, 10u);
    EXPECT_TRUE(Plain().empty());
}

TEST_F(RecordedInputControls, EmptyListDrawsOnlyItsHighlightRow) {
    auto* list = shell.Adopt(new CUIListControl(catalogue.get(), 100, 50, 6, 8, 5));
    list->SetFocus(true);
    // Twenty frames are a third of a second, long enough for the focus to light the whole row
    // before the recorded draw.
    for (int frame = 0; frame < 20; ++frame) list->Draw(kFrame);
    driver.ClearCalls();
    list->Draw(kFrame);
    EXPECT_TRUE(Glyphs(driver, Font(0)).empty());
    std::size_t images = 0, fills = 0;
    for (const Quad& q : Quads(driver)) {
        // The cell images start at the top of row 5, y 50 + 70 = 120, and the fills lie one pixel
        // lower. Anything drawn in another row would fail here.
        EXPECT_FLOAT_EQ(q.top, q.texture == 0 ? 50.0f + 14 * 5 + 1 : 50.0f + 14 * 5);
        (q.texture == 0 ? fills : images) += 1;
    }
    EXPECT_EQ(images, 6u);
    EXPECT_EQ(fills, 6u);
}

TEST_F(RecordedInputControls, ThumbnailCutsALongNameBelow84PixelsWithOneFullStop) {
    FONTBITMAP* font = Font(1);
    // The name is lengthened until the font measures 100 pixels or more, so the cut is certain to
    // happen whatever the font's widths are.
    std::string name = "Wilhelmina";
    while (font->GetTextWidth(name.c_str(), 1.0f) < 100) name += "m";
    ASSERT_GE(font->GetTextWidth(name.c_str(), 1.0f), 100);
    std::string cut = name;
    while (font->GetTextWidth(cut.c_str(), 1.0f) >= 84) cut.pop_back();

    struct Case {
        std::string name;
        bool marked;
        std::string label;
        std::int32_t width;  // what the label's place is measured with
    } cases[] = {
        {name, true, cut + ".", font->GetTextWidth(cut.c_str(), 1.0f)},
        {"Bob", false, "Bob", font->GetTextWidth("Bob", 1.0f)},
        {"", false, "", 0},  // no character: the offer to create one, measured below
        {std::string(300, 'i'), false, "", 0},
    };
    std::string create = "<<< create new";
    std::int32_t createWidth = font->GetTextWidth(create.c_str(), 1.0f);
    // The offer's text passes through the same limit as a name, so the expected label is cut in
    // the same way if this font makes it too wide.
    if (createWidth >= 84) {
        while (font->GetTextWidth(create.c_str(), 1.0f) >= 84) create.pop_back();
        createWidth = font->GetTextWidth(create.c_str(), 1.0f);
        create += ".";
    }
    // Filled in afterwards because these labels depend on measurements that the table's
    // initialiser doesn't have yet.
    cases[2].label = create;
    cases[2].width = createWidth;
    // Starts from 127 letters although the name has 300. Once 127 of them measure 84 pixels or
    // more, cutting back from either length ends at the same place.
    std::string eyes(127, 'i');
    while (font->GetTextWidth(eyes.c_str(), 1.0f) >= 84) eyes.pop_back();
    cases[3].label = eyes + ".";
    cases[3].width = font->GetTextWidth(eyes.c_str(), 1.0f);

    for (const Case& c : cases) {
        catalogue->SetOrigin(125, 215);
        auto* thumb = shell.Adopt(
            new CUICharacterThumbnailControl(catalogue.get(), 0, 0, c.marked, c.name.c_str(), 2));
        catalogue->SetOrigin(0, 0);
        EXPECT_EQ(thumb->GetSlot(), 2);
        driver.ClearCalls();
        thumb->Draw(kFrame);
        const std::vector<Glyph> glyphs = Glyphs(driver, font);
        EXPECT_EQ(TextOf(glyphs), c.label) << c.name;
        ASSERT_FALSE(glyphs.empty());
        // Right-aligned to the frame's right edge less 3, measured without the full stop.
        EXPECT_FLOAT_EQ(glyphs[0].x, static_cast<float>(125 + 98 - c.width - 3)) << c.name;
        EXPECT_FLOAT_EQ(glyphs[0].y, static_cast<float>(215 + 84));
        EXPECT_EQ(glyphs[0].colour, c.marked ? (UIColour{57, 94, 66, 255}) : (UIColour{80, 80, 80, 255}));
        // An empty name is reported as no name at all, so callers can tell an empty slot by the
        // null pointer.
        EXPECT_EQ(c.name.empty(), thumb->GetCharacterName() == nullptr);
    }

    // The frame: one pixel below the hit rectangle's top, in the focus colour while focused.
    auto* thumb = shell.Adopt(new CUICharacterThumbnailControl(catalogue.get(), 45, 145, false, "Bob", 0));
    thumb->SetFocus(true);
    driver.ClearCalls();
    thumb->Draw(kFrame);
    const std::vector<Quad> frame = Plain();
    ASSERT_EQ(frame.size(), 4u);
    // The thumbnail is 98 pixels wide, so from x 45 the frame reaches 143. Its top is at 146, one
    // below the control's own y.
    EXPECT_EQ((std::vector<float>{frame[0].left, frame[0].top, frame[0].right}), (std::vector<float>{45, 146, 143}));
    EXPECT_FLOAT_EQ(frame[1].bottom, 145.0f + 84);
    EXPECT_EQ(frame[0].colour, UIFocusColour);
    thumb->SetFocus(false);
    driver.ClearCalls();
    thumb->Draw(kFrame);
    EXPECT_EQ(Plain().at(0).colour, UINoFocusColour);
}

// ---- on the real device

constexpr int kScreenWidth = 640, kScreenHeight = 480;

class DeviceInputControls : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = screen.Start(kScreenWidth, kScreenHeight);
        // An empty string means the device started. The assertion ends SetUp here otherwise,
        // before the lines that use the screen's manager.
        ASSERT_TRUE(error.empty()) << error;
        testsupport::WriteMenuPictures(logs.path());
        ASSERT_TRUE(SetSearchFolders({logs.path().string()}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        ASSERT_TRUE(screen.manager->OpenFileSystem());
        context.engineManager = &*screen.manager;
        catalogue = std::make_unique<CUIGfxCatalogue>(&context, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue);
    }
    void TearDown() override {
        // Undoes the setup in reverse: the controls use the catalogue, and the catalogue's context
        // points to the manager owned by the screen, so the screen stops last.
        shell.controls.clear();
        catalogue.reset();
        screen.Stop();
        pt::ResetKeyboard();
    }

    // One frame with the controls drawn, then its pixels.
    std::vector<std::uint32_t> Frame(int x, int y, int width, int height) {
        screen.manager->BeginFrame(nullptr, 0);
        EXPECT_EQ(screen.manager->GetFrameState(), GENMGR_FrameOpen);
        shell.DrawAll(kFrame);
        screen.manager->EndFrame();
        return testsupport::ReadFramePixels(x, y, width, height);
    }
    // Reads from the frame drawn last without drawing a new one, so Frame has to come first. An
    // empty read gives 0 instead of indexing an empty vector.
    std::uint32_t Pixel(int x, int y) {
        const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(x, y, 1, 1);
        return pixels.empty() ? 0 : pixels[0];
    }
    // Takes the channels from the pixel as red, green and blue from the higher bits to the lower,
    // and ignores the top byte. The tolerance allows for small rounding differences.
    static bool Near(std::uint32_t pixel, int r, int g, int b, int tolerance = 3) {
        return std::abs(int((pixel >> 16) & 0xFF) - r) <= tolerance &&
               std::abs(int((pixel >> 8) & 0xFF) - g) <= tolerance && std::abs(int(pixel & 0xFF) - b) <= tolerance;
    }
    static bool Near(std::uint32_t pixel, MenuColour c) { return Near(pixel, c.r, c.g, c.b); }
    // The colour at some strength over black: each channel in the same proportion.
    static bool HueOf(std::uint32_t pixel, int r, int g, int b) {
        // Green sets the strength, so g must not be 0. For 77, 177, 102 and a pixel with green 88
        // the factor is about 0.5: red should be near 38, give or take 11.7, and blue near 51,
        // give or take 14.2.
        const float k = float((pixel >> 8) & 0xFF) / float(g);
        return std::abs(float((pixel >> 16) & 0xFF) - k * float(r)) <= 4 + 0.1f * float(r) &&
               std::abs(float(pixel & 0xFF) - k * float(b)) <= 4 + 0.1f * float(b);
    }
    void ExpectColour(int x, int y, MenuColour c, const std::string& what) {
        const std::uint32_t pixel = Pixel(x, y);
        EXPECT_TRUE(Near(pixel, c)) << what << " at " << x << "," << y << ": " << std::hex << pixel;
    }

    testsupport::FakeClock clock;
    testfiles::GameLogFolder logs;
    testfiles::SavedFolders savedFolders;
    testsupport::LinearScreen screen;
    HOSTCONTEXT context{};
    std::unique_ptr<CUIGfxCatalogue> catalogue;
    TestShell shell;
};

TEST_F(DeviceInputControls, PowerBarSplitsAtItsValue) {
    auto* bar = shell.Adopt(new CUIPowerBarControl(catalogue.get(), 100, 100));
    // Draws the bar at its starting value of 0.5; the checks that follow read this same frame.
    Frame(0, 0, 1, 1);
    // 74 pixels of the filled half, then the empty half to 148. The filtered texture mixes
    // the outermost pixel of each half with the sheet around it: the test looks one in.
    ExpectColour(101, 104, testsupport::MenuPowerBarBack, "filled start");
    // The filled half covers x 100 to 173 and the empty half 174 to 247, so 172 and 175 are each
    // one pixel in from the split.
    ExpectColour(172, 104, testsupport::MenuPowerBarBack, "filled end");
    ExpectColour(175, 104, testsupport::MenuPowerBarFront, "empty start");
    ExpectColour(246, 104, testsupport::MenuPowerBarFront, "empty end");
    EXPECT_TRUE(Near(Pixel(248, 104), 0, 0, 0)) << "the bar is 148 pixels long";

    bar->SetFocus(true);
    pt::SetKeyDown(VK_RIGHT, true);
    // From 0.5 the bar needs 0.5 / 1.4 s, about 22 frames, to fill; the remaining frames show that
    // it stays at 1.
    for (int frame = 0; frame < 60; ++frame) Frame(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(bar->GetFloatValue(), 1.0f);
    ExpectColour(246, 104, testsupport::MenuPowerBarBack, "full");
}

TEST_F(DeviceInputControls, ImageButtonShowsTheImageOfItsState) {
    auto* button = shell.Adopt(new CUIQuadStateImageControl(catalogue.get(), 74, 75, 80, 83, 100, 100, nullptr));
    button->SetHitRect(100, 100, 132, 111);
    struct Case {
        const char* what;
        bool over, down, latched, disabled;
        MenuColour colour;
    } cases[] = {
        {"normal", false, false, false, false, testsupport::MenuImage74},
        {"hover", true, false, false, false, testsupport::MenuImage80},
        {"pressed", true, true, false, false, testsupport::MenuImage83},
        {"latched, away", false, false, true, false, testsupport::MenuImage83},
        {"disabled, over", true, true, false, true, testsupport::MenuImage75},
    };
    for (const Case& c : cases) {
        // The same button is reused, so every property is set in each pass; otherwise the latch of
        // the fourth row would carry over into the fifth.
        button->SetEnabled(!c.disabled);
        button->latched = c.latched;
        shell.Move(c.over ? 110.0f : 400.0f, 105.0f);
        shell.SetButtons(c.down ? 1 : 0);
        Frame(0, 0, 1, 1);
        ExpectColour(102, 102, c.colour, c.what);
    }

    // The image with a missing number draws nothing: the disabled look of the nav "next".
    auto* close = shell.Adopt(new CUIQuadStateImageControl(catalogue.get(), 51, -1, 52, 53, 300, 100, nullptr));
    // The button has -1 as its disabled image, so this state has no picture and the screen stays
    // black.
    close->SetEnabled(false);
    Frame(0, 0, 1, 1);
    EXPECT_TRUE(Near(Pixel(305, 103), 0, 0, 0));
}

TEST_F(DeviceInputControls, TextButtonFillsItsBoxInTheStateColour) {
    char* label = Text("HHHH");
    auto* button = shell.Adopt(new CUIQuadStateTextControl(catalogue.get(), &label, 100, 100, 200, 120, nullptr,
                                                           nullptr, nullptr, nullptr, 0));
    // The latch gives the pressed look without placing the cursor, so the text stays clear of
    // mouse state in this first frame.
    button->latched = 1;
    Frame(0, 0, 1, 1);
    EXPECT_TRUE(Near(Pixel(190, 115), 77, 177, 102)) << "pressed fill";
    EXPECT_TRUE(Near(Pixel(100, 110), 51, 51, 51)) << "frame";
    button->latched = 0;
    shell.Move(150.0f, 110.0f);
    // The area inside the frame line, which keeps the frame's grey out of the pixels searched for
    // text.
    const std::vector<std::uint32_t> box = Frame(101, 101, 98, 18);
    EXPECT_TRUE(Near(Pixel(190, 115), 0, 0, 0)) << "hover fill is black";
    // Black would pass HueOf too, as the strength becomes 0, so the count also asks for a green
    // above 40.
    int green = 0;
    // The small font's strokes are partly covered pixels: the hover green at part strength.
    for (std::uint32_t pixel : box) green += HueOf(pixel, 77, 177, 102) && ((pixel >> 8) & 0xFF) > 40;
    EXPECT_GT(green, 10) << "the text in the hover colour";
}

TEST_F(DeviceInputControls, InputStarsAndListFadeReachTheScreen) {
    auto* field = shell.Adopt(new CUIInputControl(catalogue.get(), "abc", 32, 6, 100, 100, true));
    field->SetFocus(true);
    ClockAtPhase(clock, 100);  // no caret
    // A single short frame: the first draw after gaining the focus lights no cell yet, so the
    // empty cells still show the plain cell image they are compared with.
    Frame(0, 0, 1, 1);
    // A cell holds text where its pixels differ from the cell image beneath (inside its
    // outermost pixels, which the filtered texture mixes with the sheet around it).
    auto inked = [&](int cell) {
        int count = 0;
        for (std::uint32_t pixel : testsupport::ReadFramePixels(100 + 9 * cell + 1, 101, 7, 14))
            count += !Near(pixel, testsupport::MenuImage21);
        return count;
    };
    for (int cell = 0; cell < 3; ++cell) EXPECT_GT(inked(cell), 2) << "star in cell " << cell;
    for (int cell = 3; cell < 6; ++cell) EXPECT_EQ(inked(cell), 0) << "empty cell " << cell;

    // Frame draws whatever the shell holds, so the field has to go before the list is put on
    // screen.
    shell.controls.clear();
    auto* list = shell.Adopt(FilledList(catalogue.get(), 20));  // x 100, y 50, row 12 highlighted
    (void)list;
    Frame(0, 0, 1, 1);
    // Uses the brightest green in a row as the measure of the text's strength, skipping pixels
    // that match the cell image, which lies under the highlight row.
    auto brightest = [&](int row) {
        int best = 0;
        for (std::uint32_t pixel : testsupport::ReadFramePixels(100, 50 + 14 * row, 90, 14))
            if (!Near(pixel, testsupport::MenuImage21)) best = std::max(best, int((pixel >> 8) & 0xFF));
        return best;
    };
    // The text's green is 177 at full strength. By the fade rule row 11 reaches about 116 and row
    // 0 about 25, so 140 separates the selected row from its neighbour with room for the
    // filtering.
    EXPECT_GT(brightest(12), 140) << "the selected item at full strength";
    EXPECT_GT(brightest(0), 5) << "the far items still show";
    EXPECT_LT(brightest(0), brightest(11));
    EXPECT_LT(brightest(11), brightest(12));
    EXPECT_GT(brightest(14), 0);
}

TEST_F(DeviceInputControls, ThumbnailShowsPortraitOrEmptySlotInItsFrame) {
    shell.Adopt(new CUICharacterThumbnailControl(catalogue.get(), 100, 100, false, "Bob", 0))->SetFocus(true);
    // One empty slot comes from a null name and the next from an empty string; both show a slot
    // picture, and the marked flag picks which.
    shell.Adopt(new CUICharacterThumbnailControl(catalogue.get(), 300, 100, false, nullptr, 1));
    shell.Adopt(new CUICharacterThumbnailControl(catalogue.get(), 450, 100, true, "", 2));
    Frame(0, 0, 1, 1);
    ExpectColour(150, 140, testsupport::MenuImage139, "portrait");
    ExpectColour(310, 102, testsupport::MenuImage74, "empty slot");
    ExpectColour(460, 102, testsupport::MenuImage75, "marked empty slot");
    EXPECT_TRUE(Near(Pixel(150, 101), 57, 94, 66)) << "focused frame";
    EXPECT_TRUE(Near(Pixel(350, 101), 51, 51, 51)) << "unfocused frame";
    int label = 0;
    // The mask removes the top byte, so a black pixel counts as empty whatever its alpha is. The
    // strip starts at the label's height, 100 + 84 = 184.
    for (std::uint32_t pixel : testsupport::ReadFramePixels(100, 184, 98, 12)) label += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(label, 5) << "the name below the frame";
}

}  // namespace uicontrol_input_test
