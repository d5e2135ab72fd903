// The interface object base: its rectangle and visibility rules, the screen offset walk,
// the draw parts drawn through the 2D layer on the real device, and the small scroll and
// text models beside it.
#include "iface/ifaceobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/configmanager.h"
#include "tests/support/guiscreen.h"
#include "tests/support/logfolder.h"
#include "worldactor/player/ctrlactor.h"

namespace ifaceobjecttest {

using testsupport::GuiScreen;
using testsupport::Rgb;

// The arguments are edges, not a position and a size, so width is right minus left: Rect(30, 40,
// 90, 60) is 60 wide and 20 high.
RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

TEST(IfaceObject, WithoutARectangleItIsHiddenWithNoSizeAndReportsNone) {
    IFACEOBJECT object(nullptr, nullptr);
    EXPECT_EQ(object.IsVisible(), 0);
    EXPECT_EQ(object.GetX(), 0);
    EXPECT_EQ(object.GetY(), 0);
    EXPECT_EQ(object.GetWidth(), -1);
    EXPECT_EQ(object.GetHeight(), -1);
    // Both start at values no size in this test could produce, so a write of 0 or -1 by GetSize
    // would show up.
    std::int32_t w = 77, h = 88;
    EXPECT_EQ(object.GetSize(&w, &h), 0);
    EXPECT_EQ(w, 77) << "a hidden object writes nothing";
    EXPECT_EQ(h, 88);
    EXPECT_EQ(object.GetContextMask(0, 0), 0u);
    EXPECT_EQ(object.GetStackFlag(), 0);
}

TEST(IfaceObject, ARectangleGivesPositionSizeAndVisibility) {
    // Right and bottom are exclusive, with no extra pixel added: 110 - 10 gives 100 and 70 - 20
    // gives 50.
    const RECT r = Rect(10, 20, 110, 70);
    IFACEOBJECT object(nullptr, &r);
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(object.GetSize(&w, &h), 1);
    EXPECT_EQ(object.GetX(), 10);
    EXPECT_EQ(object.GetY(), 20);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

TEST(IfaceObject, SetSizeShowsExactlyWhenBothSidesArePositive) {
    struct Case {
        std::int32_t w, h;
        BYTE visible;
    } cases[] = {{0, 10, 0}, {10, 0, 0}, {-3, 5, 0}, {5, 5, 1}, {1, 1, 1}};
    // Each size is tried on an object that starts hidden and on one that starts shown, so SetSize
    // has to set the visibility in both directions and not merely leave it alone. For -3 x 5 the
    // second object ends up hidden, yet still reports a width of -3.
    for (const Case& c : cases) {
        IFACEOBJECT shown(nullptr, nullptr);  // starts hidden
        shown.SetSize(c.w, c.h);
        EXPECT_EQ(shown.IsVisible(), c.visible) << c.w << " x " << c.h;
        const RECT r = Rect(0, 0, 8, 8);
        IFACEOBJECT hidden(nullptr, &r);  // starts shown
        hidden.SetSize(c.w, c.h);
        EXPECT_EQ(hidden.IsVisible(), c.visible) << c.w << " x " << c.h;
        EXPECT_EQ(hidden.GetWidth(), c.w) << "the size is stored either way";
    }
}

TEST(IfaceObject, SetRectWithoutARectangleHidesInPlaceAndSetVisibleShowsItThere) {
    const RECT r = Rect(30, 40, 90, 60);
    IFACEOBJECT object(nullptr, &r);
    // Passing null only clears the visible state. The old rectangle stays stored, which is why
    // SetVisible alone brings back 30, 40 with size 60 x 20.
    object.SetRect(nullptr);
    EXPECT_EQ(object.IsVisible(), 0);
    object.SetVisible(1);
    std::int32_t w = 0, h = 0, x = 0, y = 0;
    EXPECT_EQ(object.GetSize(&w, &h), 1);
    EXPECT_EQ(object.AddScreenOffset(&x, &y), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 40, 60, 20}));

    const RECT moved = Rect(1, 2, 4, 8);
    object.SetRect(&moved);
    EXPECT_EQ((std::vector<int>{object.GetX(), object.GetY(), object.GetWidth(), object.GetHeight()}),
              (std::vector<int>{1, 2, 3, 6}));
}

TEST(IfaceObject, TheScreenOffsetStopsAtTheFirstHiddenAncestor) {
    // The three origins differ in every digit place, so the sum tells which levels were added: 100
    // + 10 + 1 = 111 and 200 + 20 + 2 = 222.
    const RECT top = Rect(100, 200, 700, 500), middle = Rect(10, 20, 300, 200), leaf = Rect(1, 2, 5, 5);
    IFACEOBJECT window(nullptr, &top);
    IFACEOBJECT group(&window, &middle);
    IFACEOBJECT child(&group, &leaf);

    std::int32_t x = 0, y = 0;
    EXPECT_EQ(child.AddScreenOffset(&x, &y), 1);
    EXPECT_EQ(x, 111);
    EXPECT_EQ(y, 222);

    // The window above the group is still visible, yet its 100, 200 must not be added either: the
    // walk stops at the group instead of skipping over it.
    group.SetVisible(0);
    x = y = 0;
    EXPECT_EQ(child.AddScreenOffset(&x, &y), 1) << "the child itself is visible";
    EXPECT_EQ(x, 1) << "a hidden parent adds nothing and ends the walk";
    EXPECT_EQ(y, 2);

    child.SetVisible(0);
    // AddScreenOffset adds to whatever the caller passes in, so a start of 5 shows that a hidden
    // object returns 0 without adding its own 1, 2 or clearing the values.
    x = y = 5;
    EXPECT_EQ(child.AddScreenOffset(&x, &y), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
}

// Records what reaches it from its children.
class ifaceobjecttest_Window : public IFACEOBJECT {
public:
    using IFACEOBJECT::IFACEOBJECT;
    // The base is not called, so the request ends here and the list holds exactly what arrived
    // from below.
    void BringChildToFront(IFACEOBJECT* child) override { asked.push_back(child); }
    std::vector<IFACEOBJECT*> asked;
};

TEST(IfaceObject, BringChildToFrontPassesTheSameObjectUpTheChain) {
    const RECT r = Rect(0, 0, 10, 10);
    ifaceobjecttest_Window window(nullptr, &r);
    IFACEOBJECT group(&window, &r);
    IFACEOBJECT child(&group, &r);
    // The group is a plain IFACEOBJECT, so its base version does the forwarding. The window must
    // be asked once and with the child, not with the group that passed the request on.
    child.BringChildToFront(&child);
    EXPECT_EQ(window.asked, std::vector<IFACEOBJECT*>{&child});
    IFACEOBJECT orphan(nullptr, &r);
    orphan.BringChildToFront(&orphan);  // nothing to pass it to
}

// A derived class that overrides none of these inherits these answers. Press, release and click
// return true while double click, wheel, key and context command return false, and AcceptsDrop
// says yes although Drop itself returns false.
TEST(IfaceObject, TheBaseOperationsAnswerTheirDefaults) {
    const RECT r = Rect(0, 0, 10, 10);
    IFACEOBJECT o(nullptr, &r);
    EXPECT_TRUE(o.Update(0.1f));
    EXPECT_FALSE(o.HandleEvent(1, 0, nullptr));
    EXPECT_TRUE(o.OnPress(1, 1));
    EXPECT_TRUE(o.OnRelease(1, 1));
    EXPECT_TRUE(o.OnClick(1, 1));
    EXPECT_FALSE(o.OnDoubleClick(1, 1)) << "unhandled: the HUD sends a click after it";
    EXPECT_FALSE(o.OnWheelUp(1, 1));
    EXPECT_FALSE(o.OnWheelDown(1, 1));
    EXPECT_FALSE(o.BeginDrag(1, 1, nullptr));
    EXPECT_FALSE(o.Drop(1, 1, nullptr));
    EXPECT_TRUE(o.AcceptsDrop(1, 1, nullptr));
    EXPECT_FALSE(o.OnKey(13));
    EXPECT_FALSE(o.OnContextCommand(1, 1, 4));
    char buffer[8] = "x";
    EXPECT_FALSE(o.GetTooltip(1, 1, sizeof buffer, buffer));
    o.SetContextMask(0x15);
    EXPECT_EQ(o.GetContextMask(3, 4), 0x15u);
    // This relies on no controller being left set by another test, since the controller is shared
    // by the whole process.
    EXPECT_EQ(o.QueryPlayer(), 0) << "no controller";
}

// Answers the gamemaster query as the test says.
class ifaceobjecttest_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // Answers a 16-byte block with the level pointer at offset 0 and a 16-bit answered flag at
    // offset 8. The id is recorded before it is checked, so an unexpected message also shows in
    // ids. A wrong id or size is refused before anything is written to data.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        ids.push_back(id);
        if (id != 5106 || size != 16) return false;
        std::uint16_t flag = answered;
        std::memcpy(data, &answer, sizeof answer);
        std::memcpy(static_cast<char*>(data) + 8, &flag, sizeof flag);
        return answered != 0;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    // Not owned: it points at a level in the test, which has to outlive the query.
    const BYTE* answer = nullptr;
    std::uint16_t answered = 0;
    std::vector<std::uint32_t> ids;
};

// The unanswered case still hands over a valid pointer to 3 and expects 0, so the flag must be
// checked as well as the pointer. The answered case with a null pointer must give 0 without
// reading through it.
TEST(IfaceObject, QueryPlayerReadsTheLevelOnlyFromAnAnsweredQueryWithAPointer) {
    const BYTE level = 3;
    struct Case {
        const char* what;
        const BYTE* answer;
        std::uint16_t answered;
        BYTE expected;
    } cases[] = {
        {"answered with a level", &level, 1, 3},
        {"not answered", &level, 0, 0},
        {"answered without a pointer", nullptr, 1, 0},
    };
    const RECT r = Rect(0, 0, 10, 10);
    IFACEOBJECT o(nullptr, &r);
    for (const Case& c : cases) {
        // A new controller for each case starts with empty ids, so the comparison below also
        // proves that QueryPlayer sends exactly one query.
        ifaceobjecttest_Controller controller;
        controller.answer = c.answer;
        controller.answered = c.answered;
        SetIFACEController(&controller);
        EXPECT_EQ(o.QueryPlayer(), c.expected) << c.what;
        EXPECT_EQ(controller.ids, std::vector<std::uint32_t>{5106}) << c.what;
        // The controller dies at the end of this loop pass, so the shared pointer has to be
        // cleared first or it would dangle.
        SetIFACEController(nullptr);
    }
}

TEST(IfaceDrawPart, InitCopiesTheSourceRectangleOnlyWhenGiven) {
    IFACEDRAWPART part;
    // A marker value: it must survive the first call, which passes no source rectangle.
    part.sourceRect = Rect(9, 9, 9, 9);
    auto* bitmap = reinterpret_cast<kvBitmap*>(&part);  // only stored
    EXPECT_EQ(InitIFACEDrawPart(&part, 1, 2, 3, 4, bitmap, nullptr), &part);
    EXPECT_EQ(part.hasSourceRect, 0);
    EXPECT_EQ(part.sourceRect.left, 9) << "left as it was";
    EXPECT_EQ(part.bitmap, bitmap);
    const RECT source = Rect(5, 6, 7, 8);
    // The same part is initialised again, so hasSourceRect must change from 0 to 1 and the marker
    // must be replaced.
    InitIFACEDrawPart(&part, 1, 2, 3, 4, bitmap, &source);
    EXPECT_EQ(part.hasSourceRect, 1);
    EXPECT_EQ((std::vector<int>{part.x, part.y, part.width, part.height, part.sourceRect.left, part.sourceRect.top,
                                part.sourceRect.right, part.sourceRect.bottom}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(IfaceDrawPart, ABitmapPartTakesItsSizeFromTheSourceUnlessGivenAndNeedsABitmap) {
    const RECT rect = Rect(0, 0, 100, 100);
    IFACEOBJECT object(nullptr, &rect);
    object.AppendBitmapPart(nullptr, Rect(0, 0, 8, 8), 1, 1);
    // GetDrawParts returns the head of the list, which carries no part of its own. The first real
    // part is head->next, so null there means an empty list.
    EXPECT_EQ(object.GetDrawParts()->next, nullptr) << "no bitmap, no part";
    IFACEDRAWPART stand;
    auto* bitmap = reinterpret_cast<kvBitmap*>(&stand);  // only stored
    // Without a width and height the part takes the size of the source: 513 - 163 = 350 and 226 -
    // 10 = 216.
    object.AppendBitmapPart(bitmap, Rect(163, 10, 513, 226), 4, 5);
    // Here the given size wins. The source is 417 x 235 (300 - 65), but the part is 417 x 300, so
    // it is stretched in height only.
    object.AppendBitmapPart(bitmap, Rect(0, 65, 417, 300), 0, 97, 417, 300);
    // These two checks are fatal because the lines below read through both nodes. Parts are kept
    // in the order they were appended.
    ASSERT_NE(object.GetDrawParts()->next, nullptr);
    ASSERT_NE(object.GetDrawParts()->next->next, nullptr);
    const auto* sized = static_cast<IFACEDRAWPART*>(object.GetDrawParts()->next->data);
    const auto* stretched = static_cast<IFACEDRAWPART*>(object.GetDrawParts()->next->next->data);
    EXPECT_EQ((std::vector<int>{sized->x, sized->y, sized->width, sized->height, sized->hasSourceRect,
                                sized->sourceRect.left, sized->sourceRect.bottom}),
              (std::vector<int>{4, 5, 350, 216, 1, 163, 226}));
    EXPECT_EQ((std::vector<int>{stretched->y, stretched->width, stretched->height, stretched->sourceRect.top}),
              (std::vector<int>{97, 417, 300, 65}));
    EXPECT_EQ(stretched->bitmap, bitmap);
}

// --- drawing on the real device

class IfaceObjectDraw : public ::testing::Test {
protected:
    // Start returns an error text, empty on success. A fatal failure here makes gtest skip the
    // test body but still run TearDown, so Stop is also called after a failed Start.
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
    }
    void TearDown() override { gui.Stop(); }

    // InitIFACEDrawPart returns the pointer it was given, so the new part can be passed straight
    // to AppendDrawPart. The tests keep no pointer to it and never delete it.
    static IFACEDRAWPART* Part(int x, int y, int w, int h, kvBitmap* bitmap, const RECT* source) {
        return InitIFACEDrawPart(new IFACEDRAWPART, x, y, w, h, bitmap, source);
    }

    // Declared before gui, so it is built first and destroyed last, and the log folder exists for
    // the whole life of the screen.
    testfiles::GameLogFolder logs;
    GuiScreen gui;
};

const Rgb kBlack{0, 0, 0};
// One colour per corner of the sheet, so a flipped, swapped or wrongly cut source gives a visibly
// different pixel.
const Rgb kTL{200, 40, 40}, kTR{40, 200, 40}, kBL{40, 40, 200}, kBR{200, 200, 40};

TEST_F(IfaceObjectDraw, PartsDrawAtTheObjectsScreenPlaceStretchedOrCutFromTheirSource) {
    kvBitmap* sheet = gui.InEngine(testsupport::Quadrants(64, 64, 32, 32, {kTL, kTR, kBL, kBR}));
    ASSERT_NE(sheet, nullptr);
    const RECT windowRect = Rect(100, 50, 700, 550), objectRect = Rect(20, 30, 420, 330);
    IFACEOBJECT window(nullptr, &windowRect);
    IFACEOBJECT object(&window, &objectRect);  // at (120, 80) on screen
    // The whole sheet stretched to 128 x 64; the bottom-right quadrant onto 100 x 40.
    object.AppendDrawPart(Part(0, 0, 128, 64, sheet, nullptr));
    const RECT quadrant = Rect(32, 32, 64, 64);
    // Lands at 120 + 200 = 320 and 80 + 100 = 180, covering x 320 to 419 and y 180 to 219. Its 32
    // x 32 source is stretched by different factors across and down.
    object.AppendDrawPart(Part(200, 100, 100, 40, sheet, &quadrant));

    ASSERT_TRUE(gui.BeginFrame());
    // A non-fatal check, so that EndFrame still runs and closes the frame when Draw fails.
    EXPECT_TRUE(object.Draw(0.0f));
    gui.EndFrame();

    // The points are written as part origin plus offset. Those outside lie 4 pixels past an edge,
    // such as 132 against a width of 128, which catches a part drawn too large. Those inside the
    // stretched part stay well away from the colour change at 64, 32.
    struct Case {
        const char* what;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"stretched, top left", 120 + 10, 80 + 5, kTL},
        {"stretched, top right", 120 + 118, 80 + 5, kTR},
        {"stretched, bottom left", 120 + 10, 80 + 58, kBL},
        {"stretched, bottom right", 120 + 118, 80 + 58, kBR},
        {"right of the stretched part", 120 + 132, 80 + 30, kBlack},
        {"below the stretched part", 120 + 60, 80 + 68, kBlack},
        {"cut part, top left corner", 320 + 2, 180 + 2, kBR},
        {"cut part, bottom right corner", 320 + 97, 180 + 37, kBR},
        {"right of the cut part", 320 + 104, 180 + 20, kBlack},
        {"below the cut part", 320 + 50, 180 + 44, kBlack},
    };
    for (const Case& c : cases) {
        const Rgb got = GuiScreen::PixelAt(c.x, c.y);
        EXPECT_TRUE(GuiScreen::Near(got, c.expected)) << c.what << ": " << got << " at " << c.x << "," << c.y;
    }
}

TEST_F(IfaceObjectDraw, PartsAreTintedWithTheDefaultColourOfTheSet) {
    kvBitmap* white = gui.InEngine(testsupport::Filled(16, 16, {255, 255, 255}));
    const RECT r = Rect(300, 300, 400, 400);
    IFACEOBJECT object(nullptr, &r);
    object.AppendDrawPart(Part(0, 0, 50, 50, white, nullptr));
    // Components run from 0 to 255. On a white bitmap the tint itself becomes the pixel, so 200,
    // 100, 50 is expected unchanged. It is set after the part was appended, so the colour has to
    // be read when drawing and not stored in the part.
    gui.colors.Default = IFACECOLOR{{200.0f, 100.0f, 50.0f, 255.0f}};
    gui.colors.DefaultText = IFACECOLOR{{0.0f, 255.0f, 0.0f, 255.0f}};  // not this one

    ASSERT_TRUE(gui.BeginFrame());
    EXPECT_TRUE(object.Draw(0.0f));
    gui.EndFrame();
    const Rgb got = GuiScreen::PixelAt(325, 325);
    EXPECT_TRUE(GuiScreen::Near(got, {200, 100, 50})) << got;
}

TEST_F(IfaceObjectDraw, AFailedBlitEndsTheDrawWithFalseAndDrawsNothingAfterIt) {
    kvBitmap* white = gui.InEngine(testsupport::Filled(16, 16, {255, 255, 255}));
    // Never given to the engine, so never on the driver: its blit fails.
    kvBitmap* loose = testsupport::Filled(16, 16, {255, 0, 0});
    ASSERT_NE(loose, nullptr);
    const RECT r = Rect(100, 100, 400, 200);
    IFACEOBJECT object(nullptr, &r);
    // The parts start at screen x 100, 200 and 300 and are 40 wide, so the samples at 120, 220 and
    // 320 fall in the middle of each. The failing one sits between two good ones to show both what
    // is kept and what is skipped.
    object.AppendDrawPart(Part(0, 0, 40, 40, white, nullptr));
    object.AppendDrawPart(Part(100, 0, 40, 40, loose, nullptr));
    object.AppendDrawPart(Part(200, 0, 40, 40, white, nullptr));

    ASSERT_TRUE(gui.BeginFrame());
    EXPECT_FALSE(object.Draw(0.0f));
    gui.EndFrame();
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(120, 120), {255, 255, 255})) << "the part before is drawn";
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(220, 120), kBlack));
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(320, 120), kBlack)) << "the part after is not";
    // The engine never took this bitmap over, so the test has to free it. The object still holds a
    // part pointing at it and must not be drawn after this.
    kvBitmap_Destroy(&loose);
}

// False from Draw is reserved for a failed blit, so having nothing to draw must count as success.
// Otherwise a caller could not tell a hidden object from a broken one.
TEST_F(IfaceObjectDraw, HiddenOrClearedObjectsDrawNothingAndSucceed) {
    kvBitmap* white = gui.InEngine(testsupport::Filled(16, 16, {255, 255, 255}));
    const RECT r1 = Rect(100, 100, 200, 200), r2 = Rect(300, 100, 400, 200);
    IFACEOBJECT hidden(nullptr, &r1), cleared(nullptr, &r2);
    hidden.AppendDrawPart(Part(0, 0, 40, 40, white, nullptr));
    hidden.SetVisible(0);
    cleared.AppendDrawPart(Part(0, 0, 40, 40, white, nullptr));
    cleared.AppendDrawPart(Part(50, 0, 40, 40, white, nullptr));
    cleared.ClearDrawParts();
    EXPECT_EQ(cleared.GetDrawParts()->next, nullptr);
    // Placed at 350, 150 on screen, clear of both removed parts, so the white pixel at 355, 155
    // can only come from this one.
    cleared.AppendDrawPart(Part(50, 50, 10, 10, white, nullptr));  // the head still takes parts

    ASSERT_TRUE(gui.BeginFrame());
    EXPECT_TRUE(hidden.Draw(0.0f));
    EXPECT_TRUE(cleared.Draw(0.0f));
    gui.EndFrame();
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(120, 120), kBlack));
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(320, 120), kBlack));
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(355, 155), {255, 255, 255}));
}

// --- scroll and text models

TEST(IfaceScrollModel, PositionAndFractionAreClampedToZeroToOne) {
    IFACESCROLLBARLISTENER model;
    EXPECT_FLOAT_EQ(model.GetPosition(), 0.0f);
    EXPECT_FLOAT_EQ(model.GetVisibleFraction(), 1.0f);
    struct Case {
        // Every comparison with NaN is false, so a clamp that only tests for below 0 and above 1
        // would let it through. It has to come out as 0.
        float in, out;
    } cases[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.0f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        model.SetPosition(c.in);
        EXPECT_FLOAT_EQ(model.GetPosition(), c.out) << c.in;
        model.SetVisibleFraction(c.in);
        EXPECT_FLOAT_EQ(model.GetVisibleFraction(), c.out) << c.in;
    }
}

TEST(IfaceScrollModel, TheSettingModelMapsThePositionOntoTheSettingsRange) {
    ConfigImpl* setting = GetConfigManager()->Find("iface.targetinfoy");
    ASSERT_NE(setting, nullptr);
    // A copy of the text, not the pointer, because the slider is about to change the setting
    // itself. The setting is shared with the rest of the process and is put back at the end.
    const std::string saved = *setting->GetValueText();
    const float low = setting->GetMin(), high = setting->GetMax();
    // Also protects the division by high - low below.
    ASSERT_LT(low, high);
    IFACESCROLLBARLISTENER2 slider("iface.targetinfoy");
    EXPECT_EQ(slider.GetSetting(), setting);
    slider.SetPosition(0.5f);
    // A whole unit of tolerance allows for a setting that keeps only whole numbers. Read back as a
    // position, the same unit is 1 / (high - low): with a range of 200 that would be 0.005.
    EXPECT_NEAR(*setting->GetValueFloat(), low + 0.5f * (high - low), 1.0f);
    EXPECT_NEAR(slider.GetPosition(), 0.5f, 1.0f / (high - low));
    slider.SetPosition(1.0f);
    EXPECT_FLOAT_EQ(slider.GetPosition(), 1.0f);
    setting->SetText(saved);
}

TEST(IfaceScrollModel, AMissingSettingIsRegisteredAsTextAndStillGivesAPositionInRange) {
    // Constructing the slider is what registers the name. Nothing here removes it again, so the
    // name must be one that no other test uses, or the empty text expected below would not hold.
    IFACESCROLLBARLISTENER2 slider("ifaceobjecttest.nosuchslider");
    ASSERT_NE(slider.GetSetting(), nullptr);
    EXPECT_EQ(GetConfigManager()->Find("ifaceobjecttest.nosuchslider"), slider.GetSetting());
    EXPECT_EQ(*slider.GetSetting()->GetValueText(), "");
    // One position inside the range and one beyond it. Only the bounds are checked, not the exact
    // value, because a setting registered this way was given no range by the test.
    for (float p : {0.7f, 2.0f}) {
        slider.SetPosition(p);
        const float got = slider.GetPosition();
        EXPECT_FALSE(std::isnan(got)) << p;
        EXPECT_GE(got, 0.0f) << p;
        EXPECT_LE(got, 1.0f) << p;
    }
}

TEST(IfaceTextFieldListener, SetTextCopiesAtMostTheGivenLengthAndNeverPastTheText) {
    IFACETEXTFIELDLISTENER listener;
    EXPECT_EQ(listener.GetText(), nullptr);
    listener.SetText("hello world", 5);
    EXPECT_STREQ(listener.GetText(), "hello");
    // A claimed length past the terminator stops at the terminator.
    const char shortText[] = "ab";
    // The array holds three bytes, so copying by the claimed 4096 would read far beyond it.
    listener.SetText(shortText, 4096);
    EXPECT_STREQ(listener.GetText(), "ab");
    // Null text and length 0 are different requests: the first leaves the copy alone, the second
    // drops it, and GetText then returns null rather than an empty string.
    listener.SetText(nullptr, 3);
    EXPECT_STREQ(listener.GetText(), "ab") << "nothing to copy: the copy stays";
    listener.SetText("abc", 0);
    EXPECT_EQ(listener.GetText(), nullptr) << "length 0 drops the copy";
}

TEST(IfaceTextLineReceiver, TheHistoryCursorShowsOnlyWithHistoryEnabled) {
    struct Receiver : IFACETEXTLINERECEIVER {
        void Enable(IFACETEXTLINEREC* at) {
            historyEnabled = 1;
            historyCursor = at;
        }
        // Leaves historyCursor set, so the null expected afterwards can only come from the flag.
        void Disable() { historyEnabled = 0; }
    } receiver;
    auto* line = reinterpret_cast<IFACETEXTLINEREC*>(&receiver);  // only handed back
    EXPECT_EQ(receiver.GetHistoryCursor(), nullptr);
    receiver.Enable(line);
    EXPECT_EQ(receiver.GetHistoryCursor(), line);
    receiver.Disable();
    EXPECT_EQ(receiver.GetHistoryCursor(), nullptr);
    // No line was ever added, and setting the history cursor must not make one appear at either
    // end of the list.
    EXPECT_EQ(receiver.GetFirstLine(), nullptr);
    EXPECT_EQ(receiver.GetLastLine(), nullptr);
}

}  // namespace ifaceobjecttest
