// The scroll bar, text box, text field and text list on the sample installation, drawn
// through the real 2D layer on the headless device: the bar's thumb from the installed
// texture 652, the text in the installed GUI font and colours, read back from the
// frame. Input goes through the objects' own operations in the order the HUD delivers it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextfield.h"
#include "iface/ifacetextlist.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace textcontrols_road {

using testsupport::InstalledHud;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// A texel drawn in a colour of the set.
Rgb Tinted(std::uint32_t texel, const IFACECOLOR& colour) {
    const Rgb t = Channels(texel);
    return {int(t.r * colour.R() / 255.0f), int(t.g * colour.G() / 255.0f), int(t.b * colour.B() / 255.0f)};
}
// A colour of the set blended by its alpha over black.
Rgb OverBlack(const IFACECOLOR& colour) {
    const float a = colour.A() / 255.0f;
    return {int(colour.R() * a), int(colour.G() * a), int(colour.B() * a)};
}
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.empty() ? Rgb{-1, -1, -1} : Channels(pixel[0]);
}
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 3) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}
// Rows of a column, from the top, whose pixel is lit.
std::vector<int> LitRows(int x, int top, int bottom) {
    std::vector<int> rows;
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(x, top, 1, bottom - top);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb c = Channels(pixels[i]);
        if (c.r + c.g + c.b > 30) rows.push_back(top + int(i));
    }
    return rows;
}

// The installed bar texture: the thumb's caps and the middle's inner part (gfx/pictures.txt).
constexpr std::uint32_t kCapRgb = 0x9cc4ec;
constexpr std::uint32_t kMiddleInnerRgb = 0x6a98c8;
constexpr std::uint32_t kRed = 0xFFFF0000u;

class TextControlsRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 800, 600);
        ASSERT_TRUE(error.empty()) << error;
        font = GetIFACEFont(hud.fonts.get(), "IFACE", -1);
        ASSERT_NE(font, nullptr);
        SetIFACEDefaultFont(font);
        SetIFACEHudMode(0);
    }
    void TearDown() override {
        SetIFACEHudMode(0);
        font.reset();
        hud.Stop();
    }

    InstalledHud hud;
    IFACEFontPtr font;
};

TEST_F(TextControlsRoad, TheScrollBarShowsAndMovesTheTextBoxItIsBoundTo) {
    const RECT windowRect{100, 100, 400, 320};
    IFACEOBJECT window(nullptr, &windowRect);
    IFACETEXTBUFFER buffer(&hud.context, nullptr, 8192);
    for (int i = 0; i < 40; ++i) buffer.AddText(("line " + std::to_string(i)).c_str(), 0);
    buffer.AddLine(kRed, "the newest line", 0);
    const RECT boxRect{10, 10, 250, 210};
    IFACETEXTBOX box(&window, &boxRect, &buffer, nullptr, 1);
    IFACESCROLLBAR bar(&window, IFACESCROLLBAR::Vertical, 260, 10, 210, &box);  // x 360, y 110..310
    auto frame = [&] {
        return hud.Frame([&] {
            box.Update(0.02f);
            bar.Update(0.02f);
            return box.Draw(1.0f) && bar.Draw(1.0f);
        });
    };
    ASSERT_TRUE(frame());  // the texture reaches the device at the next frame's start
    ASSERT_TRUE(frame());

    const int h = font->GetLineHeight();
    const int shown = (200 - h) / h, rows = 2 + 41;
    ASSERT_FLOAT_EQ(box.GetVisibleFraction(), float(shown) / float(rows));
    const int length = std::max(13, int(200 * box.GetVisibleFraction()));
    auto expectThumbAt = [&](int top, const char* what) {
        const std::vector<int> lit = LitRows(365, 100, 330);
        ASSERT_FALSE(lit.empty()) << what;
        EXPECT_NEAR(lit.front(), top, 1) << what;
        EXPECT_NEAR(lit.back() + 1 - lit.front(), length, 1) << what;
        EXPECT_TRUE(Near(PixelAt(365, top + 1), Tinted(kCapRgb, hud.colors.Default))) << what << PixelAt(365, top + 1);
        EXPECT_TRUE(Near(PixelAt(365, top + length / 2), Tinted(kMiddleInnerRgb, hud.colors.Default)))
            << what << PixelAt(365, top + length / 2);
        EXPECT_TRUE(LitRows(358, 100, 330).empty()) << what << ": nothing left of the bar";
    };
    expectThumbAt(110, "the oldest lines shown");
    EXPECT_EQ(CountNear(110, 110, 350, 310, {255, 0, 0}, 40), 0) << "the newest line is not shown yet";

    // A press at the track's end and held still: the first frame jumps there.
    bar.OnHover(365, 312, 1);
    bar.OnPress(365, 312);
    bar.OnDragMove(365, 312);
    ASSERT_TRUE(frame());
    bar.OnRelease(365, 312);
    EXPECT_EQ(box.GetPosition(), 1.0f);
    expectThumbAt(310 - length, "the newest lines shown");
    EXPECT_GT(CountNear(110, 110, 350, 310, {255, 0, 0}, 40), 10) << "the newest line shows";

    // The wheel over the text box turns one page back; the thumb follows on the next draw.
    EXPECT_TRUE(box.OnWheelUp(200, 200));
    ASSERT_TRUE(frame());
    const float at = box.GetPosition();
    EXPECT_NEAR(at, 1.0f - float(shown) / float(rows), 1e-5);
    expectThumbAt(110 + int(200 * at) - int(length * at), "a page back");
    EXPECT_EQ(CountNear(110, 110, 350, 310, {255, 0, 0}, 40), 0);

    // The wheel over the bar: a hundredth of the track.
    EXPECT_TRUE(bar.OnWheelDown(365, 200));
    EXPECT_NEAR(box.GetPosition(), at + 0.01f, 1e-5);
}

TEST_F(TextControlsRoad, ATextFieldAndATextListDrawInTheInstalledFontAndColours) {
    const RECT windowRect{100, 100, 500, 400};
    IFACEOBJECT window(nullptr, &windowRect);
    const RECT fieldRect{20, 20, 220, 40};
    IFACETEXTFIELD field(&window, &fieldRect, 0, nullptr, nullptr);
    field.SetText("Typed words");
    const RECT listRect{20, 60, 200, 160};
    IFACETEXTLIST list(&window, &listRect, 8, nullptr);
    list.AddLine("Short row");
    list.AddLine("A row much too wide for the list it stands in, so it is cut");
    list.OnRelease(130, 160 + 1);  // the first row
    auto frame = [&] {
        return hud.Frame([&] {
            list.Update(0.02f);
            return field.Draw(1.0f) && list.Draw(1.0f);
        });
    };
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(list.GetSelection(), 0);

    const Rgb text{int(hud.colors.DefaultText.R()), int(hud.colors.DefaultText.G()), int(hud.colors.DefaultText.B())};
    EXPECT_GT(CountNear(120, 120, 320, 140, text, 12), 10) << "the field's text in the installed text colour";
    const std::vector<std::uint32_t> right = testsupport::ReadFramePixels(320, 110, 100, 40);
    int lit = 0;
    for (std::uint32_t p : right) lit += (Channels(p).r + Channels(p).g + Channels(p).b) > 30;
    EXPECT_EQ(lit, 0) << "nothing past the field";

    const int h = list.GetLineHeight();
    EXPECT_EQ(h, font->GetLineHeight());
    EXPECT_TRUE(Near(PixelAt(300 - 3, 160 + 2), OverBlack(hud.colors.HighlightBackground), 4))
        << "the selected row's box" << PixelAt(300 - 3, 160 + 2);
    EXPECT_TRUE(Near(PixelAt(300 - 3, 160 + h + 2), {0, 0, 0})) << "not under the second row";
    // The cut row keeps inside the list and shows its whole text as a tooltip.
    int past = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(300, 160 + h, 60, h))
        past += (Channels(p).r + Channels(p).g + Channels(p).b) > 30;
    EXPECT_EQ(past, 0) << "the cut row ends inside the list";
    EXPECT_GT(CountNear(120, 160 + h, 300, 160 + 2 * h, text, 12), 10) << "the cut row is drawn";
    char tip[256];
    ASSERT_TRUE(list.GetTooltip(130, 160 + h + 1, sizeof tip, tip));
    EXPECT_STREQ(tip, "A row much too wide for the list it stands in, so it is cut");
    EXPECT_FALSE(list.GetTooltip(130, 160 + 1, sizeof tip, tip));
}

}  // namespace textcontrols_road
