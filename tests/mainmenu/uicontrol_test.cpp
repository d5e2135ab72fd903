// The start-menu control base: the hit rectangle and the origin it is shifted by, the
// click that sends the name, the hint it owns, the mouse it reads through the shell and
// the focus colours it hands its listeners.
#include "mainmenu/uicontrol.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uigfxcatalogue.h"
#include "tests/support/testshell.h"

namespace uicontroltest {

// A control whose focus the test sets, as the focusable controls mirror the shell's.
class FocusedControl : public CUIControl {
public:
    using CUIControl::CUIControl;
    // NotifyFocusListeners picks its colour through this override, so a test drives it by setting
    // the plain field below.
    bool HasFocus() override { return focus; }
    bool focus = false;
};

// GoogleTest builds a fresh fixture for each test, so an origin, button state or recorded action
// set in one test does not reach the next.
class UIControlBase : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the catalogue is still alive while the shell is
    // torn down.
    CUIGfxCatalogue catalogue{nullptr, 4};
    testsupport::TestShell shell;
};

TEST_F(UIControlBase, WithoutHitRectangleNothingHits) {
    CUIControl control(&catalogue);
    // The point (0, 0) matters most: a test that counted the far edges as inside would hit an
    // all-zero rectangle there.
    for (auto [x, y] : {std::pair{0, 0}, {-1, -1}, {1, 1}}) EXPECT_FALSE(control.HitTest(x, y)) << x << "," << y;
}

TEST_F(UIControlBase, HitRectangleIsHalfOpenAndShiftedByTheOriginAtTheCall) {
    catalogue.SetOrigin(80, 60);
    CUIControl control(&catalogue);
    // The arguments are two corners, not a corner and a size: 10+80=90 and 20+60=80 give the near
    // corner, 30+80=110 and 40+60=100 the far one.
    control.SetHitRect(10, 20, 30, 40);
    catalogue.SetOrigin(0, 0);  // a later origin does not move it

    std::int32_t x0, y0, x1, y1;
    control.GetHitRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 90);
    EXPECT_EQ(y0, 80);
    EXPECT_EQ(x1, 110);
    EXPECT_EQ(y1, 100);
    // The near edges belong to the rectangle and the far ones do not, so (109, 99) is the last
    // point inside. The miss at (10, 20) shows that the unshifted corner no longer counts.
    struct Case {
        std::int32_t x, y;
        bool hit;
    } cases[] = {
        {90, 80, true},    {109, 99, true},  {110, 80, false}, {90, 100, false},
        {89, 90, false},   {100, 79, false}, {10, 20, false},  {100, 90, true},
    };
    for (const Case& c : cases) EXPECT_EQ(control.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(UIControlBase, ClickSendsTheNameOnlyWhenThereIsOneAndAShell) {
    auto* named = shell.Adopt(new CUIControl(&catalogue));
    named->SetName("login");
    auto* unnamed = shell.Adopt(new CUIControl(&catalogue));
    CUIControl orphan(&catalogue);
    orphan.SetName("orphan");

    named->OnClick();
    unnamed->OnClick();
    orphan.OnClick();  // no shell yet: nothing to send to, and no crash
    // Comparing the whole list also proves that the unnamed control and the orphan added no entry,
    // not even an empty one.
    EXPECT_EQ(shell.actions, (std::vector<std::string>{"login"}));
}

TEST_F(UIControlBase, HintIsTakenOverAndReplaced) {
    CUIControl control(&catalogue);
    EXPECT_STREQ(control.GetHint(), "");
    char* first = UICopyText("first hint");
    // SetHint takes the address of the pointer so that it can null it: the buffer then belongs to
    // the control and the caller must not delete it.
    EXPECT_EQ(control.SetHint(&first), &control);
    EXPECT_EQ(first, nullptr);
    EXPECT_STREQ(control.GetHint(), "first hint");
    char* second = UICopyText("second");
    control.SetHint(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_STREQ(control.GetHint(), "second");
    control.SetHint(nullptr);  // nothing to take
    EXPECT_STREQ(control.GetHint(), "second");
}

TEST_F(UIControlBase, CopyTextIsAnOwnCopy) {
    // Null stays null and does not become an empty string.
    EXPECT_EQ(UICopyText(nullptr), nullptr);
    char source[] = "abc";
    char* copy = UICopyText(source);
    source[0] = 'x';
    EXPECT_STREQ(copy, "abc");
    // The copy belongs to the caller and is an array, hence delete[].
    delete[] copy;
}

TEST_F(UIControlBase, MouseComesFromTheShellAndIsZeroWithoutOne) {
    auto* control = shell.Adopt(new CUIControl(&catalogue));
    shell.Move(123.5f, 45.0f);
    shell.SetButtons(3);
    float x = -1, y = -1;
    std::int32_t buttons = -1;
    control->GetMouseState(&x, &y, &buttons);
    EXPECT_FLOAT_EQ(x, 123.5f);
    EXPECT_FLOAT_EQ(y, 45.0f);
    EXPECT_EQ(buttons, 3);

    // The shell still has buttons 3 set, yet in this mode the control reports none.
    shell.inputMode = 1;
    control->GetMouseState(&x, &y, &buttons);
    EXPECT_EQ(buttons, 0);

    CUIControl orphan(&catalogue);
    orphan.GetMouseState(&x, &y, &buttons);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(buttons, 0);
}

TEST_F(UIControlBase, ListenersTakeTheFocusColourOfTheControl) {
    const float start[4] = {1, 2, 3, 4};
    CUIBoxControl first(&catalogue, 0, 0, 10, 10, start);
    CUIBoxControl second(&catalogue, 0, 0, 10, 10, start);
    FocusedControl control(&catalogue);
    EXPECT_EQ(control.AddFocusListener(&first)->AddFocusListener(&second), &control);
    control.AddFocusListener(nullptr);  // ignored rather than called later

    control.focus = true;
    // Setting the field tells nobody; listeners change colour only on this call.
    control.NotifyFocusListeners();
    EXPECT_EQ(first.GetColour(), (UIColour{57, 94, 66, 255}));
    EXPECT_EQ(second.GetColour(), (UIColour{57, 94, 66, 255}));
    control.focus = false;
    control.NotifyFocusListeners();
    EXPECT_EQ(first.GetColour(), (UIColour{51, 51, 51, 255}));
    EXPECT_EQ(second.GetColour(), (UIColour{51, 51, 51, 255}));
}

TEST_F(UIControlBase, CentringStaysWhenTheAlignmentChangesAgain) {
    CUIControl control(&catalogue);
    EXPECT_EQ(control.GetAlignment(), 0);
    EXPECT_FALSE(control.IsCentred());
    control.AlignCenter();
    EXPECT_EQ(control.GetAlignment(), 1);
    control.AlignRight();
    EXPECT_EQ(control.GetAlignment(), 2);
    control.AlignLeft();
    EXPECT_EQ(control.GetAlignment(), 0);
    // Centring is kept apart from the alignment value, so IsCentred cannot be replaced by a check
    // for alignment 1: here the alignment is back at 0.
    EXPECT_TRUE(control.IsCentred());
}

}  // namespace uicontroltest
