// A popup window of the in-game interface on the sample installation, drawn through the
// real 2D layer on the headless device: its skin, the caption of a text button and a
// bitmap button come from the installed textures, font.ini and ifacecolor.ini, and are
// read back from the frame. Input goes through the object operations in the order the
// HUD delivers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "host/configmanager.h"
#include "platform/gdi/gdi.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace popup_road {

using testsupport::InstalledHud;
using testsupport::SamplePopup;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// A texel as drawn in a colour of the set: each channel times colour / 255.
Rgb Tinted(std::uint32_t texel, const IFACECOLOR& colour) {
    const Rgb t = Channels(texel);
    return {int(t.r * colour.R() / 255.0f), int(t.g * colour.G() / 255.0f), int(t.b * colour.B() / 255.0f)};
}
Rgb Of(const IFACECOLOR& colour) { return {int(colour.R()), int(colour.G()), int(colour.B())}; }
bool Near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Counts the clicks the popup's buttons report, by button.
class ClickCounter : public IFACEBUTTONLISTENER {
public:
    void OnButtonClick(IFACEOBJECT* button) override { clicks.push_back(button); }
    int Of(IFACEOBJECT* button) const { return int(std::count(clicks.begin(), clicks.end(), button)); }
    std::vector<IFACEOBJECT*> clicks;
};

constexpr int kWidth = 1024, kHeight = 768;
constexpr RECT kPlace{100, 100, 400, 260};  // 300 x 160

class PopupRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        // The font the windows' captions such as "X" and "?" use; its strokes are wide
        // enough for solid pixels, so the caption's colour shows as it is.
        font = GetIFACEFont(hud.fonts.get(), "IFACEBIG", -1);
        ASSERT_NE(font, nullptr);
        slim = GetConfigManager()->Find("iface.slimhud");
        ASSERT_NE(slim, nullptr);
        slim->SetInt(0);
    }
    void TearDown() override {
        popup.reset();
        font.reset();
        if (slim) slim->SetInt(0);
        hud.Stop();
    }
    void MakePopup(const std::vector<std::string>& captions) {
        popup = std::make_unique<SamplePopup>(&hud.context, kPlace, captions, font, &listener);
        popup->Open();
        // As a window takes its skin when it opens: bitmaps reach the device at the next
        // frame's start.
        ASSERT_NE(popup->skin.Get(), nullptr);
    }
    // The frame a newly fetched texture first shows in: the one after it was fetched.
    void SettleFrame() {
        hud.Frame([&] { return popup->Draw(1.0f); });
    }
    bool DrawFrame() {
        return hud.Frame([&] {
            popup->Update(0.02f);
            return popup->Draw(1.0f);
        });
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
        return pixel.empty() ? Rgb{-1, -1, -1} : Channels(pixel[0]);
    }
    // The pixels of a screen rectangle near the colour.
    static int CountNear(const RECT& area, Rgb colour, int tolerance = 3) {
        const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(
            area.left, area.top, area.right - area.left, area.bottom - area.top);
        int count = 0;
        for (std::uint32_t p : pixels) count += Near(Channels(p), colour, tolerance);
        return count;
    }
    // The button's rectangle on the screen now.
    static RECT ScreenRect(IFACEOBJECT* object) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        object->AddScreenOffset(&x, &y);
        object->GetSize(&w, &h);
        return RECT{x, y, x + w, y + h};
    }
    // A press and release at the point, as the HUD delivers them to the object under
    // the cursor: hover with the button down, press, held moves, release, click, hover.
    static void PressAndRelease(IFACEOBJECT* object, std::int32_t x, std::int32_t y) {
        object->OnHover(x, y, 1);
        object->OnPress(x, y);
        object->BeginDrag(x, y, nullptr);
        object->OnDragMove(x, y);
        object->OnRelease(x, y);
        if (!object->OnDoubleClick(x, y)) object->OnClick(x, y);
        object->OnHover(x, y, 0);
    }

    InstalledHud hud;
    IFACEFontPtr font;
    ConfigImpl* slim = nullptr;
    ClickCounter listener;
    std::unique_ptr<SamplePopup> popup;
};

TEST_F(PopupRoad, SkinCaptionAndBitmapButtonComeFromTheInstallation) {
    MakePopup({"CLOSE WINDOW"});
    ASSERT_TRUE(DrawFrame());

    const IFACECOLOR& skinColour = hud.colors.Default;
    EXPECT_TRUE(Near(PixelAt(200, 110), Tinted(testsupport::kSkinHeaderRgb, skinColour))) << PixelAt(200, 110);
    EXPECT_TRUE(Near(PixelAt(200, 240), Tinted(testsupport::kSkinBodyRgb, skinColour))) << PixelAt(200, 240);
    EXPECT_EQ(PixelAt(99, 180), (Rgb{0, 0, 0})) << "nothing left of the popup";
    EXPECT_EQ(PixelAt(400, 180), (Rgb{0, 0, 0})) << "nothing right of it";

    // The caption: its solid pixels are the installed "DefaultText", inside the button.
    const Rgb text = Of(hud.colors.DefaultText);
    ASSERT_FALSE(Near(text, Tinted(testsupport::kSkinBodyRgb, skinColour), 30)) << "text must stand out";
    const RECT caption = ScreenRect(popup->textButtons[0]);
    EXPECT_GE(CountNear(caption, text), 4) << "caption pixels in " << text;
    const RECT below{caption.left, caption.bottom + 2, caption.right, caption.bottom + 40};
    EXPECT_EQ(CountNear(below, text, 40), 0) << "no text outside the caption's button";

    // Another theme of the installed file changes the caption's colour.
    LoadIFACEColorSet(&hud.colors, "USER1");
    const Rgb themed = Of(hud.colors.DefaultText);
    ASSERT_FALSE(Near(themed, text, 30));
    ASSERT_TRUE(DrawFrame());
    EXPECT_GE(CountNear(caption, themed), 4) << "caption pixels in " << themed;
    EXPECT_EQ(CountNear(caption, text), 0);
    LoadDefaultIFACEColorSet(&hud.colors);

    // The bitmap button's normal face, tinted by "DefaultButton".
    const RECT button = ScreenRect(popup->bitmapButton);
    EXPECT_EQ(button.right - button.left, 64);
    const Rgb normal = Tinted(testsupport::kSheetNormalFaceRgb, hud.colors.DefaultButton);
    EXPECT_TRUE(Near(PixelAt(button.left + 32, button.top + 8), normal)) << PixelAt(button.left + 32, button.top + 8);
}

TEST_F(PopupRoad, APressAndReleaseReportOneClickAndShowThePressedFace) {
    MakePopup({"OK"});
    IFACEGFXBUTTON2* button = popup->bitmapButton;
    const RECT place = ScreenRect(button);
    const std::int32_t x = place.left + 20, y = place.top + 8;
    ASSERT_EQ(popup->ChildAt(float(x), float(y)), button) << "the hit test finds the button";

    // Held down: the pressed face is drawn.
    button->OnHover(x, y, 1);
    button->OnPress(x, y);
    ASSERT_TRUE(DrawFrame());
    const Rgb pressed = Tinted(testsupport::kSheetPressedFaceRgb, hud.colors.DefaultButton);
    EXPECT_TRUE(Near(PixelAt(x, y), pressed)) << PixelAt(x, y);
    EXPECT_TRUE(listener.clicks.empty()) << "no click before the release";
    button->OnRelease(x, y);
    if (!button->OnDoubleClick(x, y)) button->OnClick(x, y);
    EXPECT_EQ(listener.Of(button), 1);
    EXPECT_EQ(listener.clicks.size(), 1u);

    // Hovered after the release: the hover face.
    button->OnHover(x, y, 0);
    ASSERT_TRUE(hud.Frame([&] { return popup->Draw(1.0f); }));
    const Rgb hover = Tinted(testsupport::kSheetHoverFaceRgb, hud.colors.DefaultButton);
    EXPECT_TRUE(Near(PixelAt(x, y), hover)) << PixelAt(x, y);

    // The text button the same way: one click of its own.
    listener.clicks.clear();
    IFACETEXTBUTTON* text = popup->textButtons[0];
    const RECT textPlace = ScreenRect(text);
    PressAndRelease(text, textPlace.left + 5, textPlace.top + 5);
    EXPECT_EQ(listener.Of(text), 1);
    EXPECT_EQ(listener.clicks.size(), 1u);
}

TEST_F(PopupRoad, TheHeaderBarMovesThePopupAndTheScreenEdgeStopsIt) {
    MakePopup({"OK"});
    IFACEHEADERBAR* header = popup->headerBar;
    ASSERT_EQ(popup->ChildAt(110.0f, 105.0f), header);

    // As the HUD drives a drag: the press, then the held cursor every frame.
    header->OnHover(110, 105, 1);
    header->OnPress(110, 105);
    header->OnDragMove(160, 125);
    EXPECT_EQ(popup->GetX(), 150);
    EXPECT_EQ(popup->GetY(), 120);
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(160, 250), Tinted(testsupport::kSkinBodyRgb, hud.colors.Default)));
    EXPECT_EQ(PixelAt(120, 250), (Rgb{0, 0, 0})) << "the old place is left";

    // On past the right and bottom edges: stopped with the window on them.
    header->OnDragMove(2000, 2000);
    header->OnRelease(2000, 2000);
    EXPECT_EQ(popup->GetX(), kWidth - 300);
    EXPECT_EQ(popup->GetY(), kHeight - 160);
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(kWidth - 10, kHeight - 10), Tinted(testsupport::kSkinBodyRgb, hud.colors.Default)));
    EXPECT_EQ(PixelAt(kWidth - 301, kHeight - 10), (Rgb{0, 0, 0}));

    // And back past the left and top edges.
    header->OnPress(800, 620);
    header->OnDragMove(-500, -500);
    EXPECT_EQ(popup->GetX(), 0);
    EXPECT_EQ(popup->GetY(), 0);
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(1, 100), Tinted(0x5a80a8, hud.colors.Default))) << "the skin's frame at x 0";
}

TEST_F(PopupRoad, TheSlimSettingSwitchesTheSkinWhileShownAndGivesTheOldOneBack) {
    MakePopup({"OK"});
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(200, 240), Tinted(testsupport::kSkinBodyRgb, hud.colors.Default)));
    ASSERT_NE(hud.textures->FindEntry(900, 3), nullptr);
    ASSERT_NE(hud.textures->FindEntry(850, 3), nullptr);
    EXPECT_EQ(hud.textures->FindEntry(900, 3)->refCount, 1);

    slim->SetInt(1);
    SettleFrame();
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(200, 240), Tinted(testsupport::kSlimSkinBodyRgb, hud.colors.Default)))
        << PixelAt(200, 240);
    EXPECT_EQ(hud.textures->FindEntry(900, 3)->refCount, 0);
    EXPECT_EQ(hud.textures->FindEntry(850, 3)->refCount, 1);

    slim->SetInt(0);
    SettleFrame();
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(Near(PixelAt(200, 240), Tinted(testsupport::kSkinBodyRgb, hud.colors.Default)));
    EXPECT_EQ(hud.textures->FindEntry(850, 3)->refCount, 0);
    popup.reset();
    EXPECT_EQ(hud.textures->FindEntry(900, 3)->refCount, 0) << "the closed window gave its skin back";
    EXPECT_EQ(hud.textures->FindEntry(980, 3)->refCount, 0) << "and its button its sheet";
}

TEST_F(PopupRoad, AClosedPopupDrawsNothing) {
    MakePopup({"OK"});
    popup->Close();
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(CountNear(kPlace, Rgb{0, 0, 0}, 0), 300 * 160);
}

// A window whose own part fails to blit answers false and draws no child over it.
TEST_F(PopupRoad, AFailedSkinBlitDrawsNoChild) {
    const RECT place{100, 100, 300, 200};
    IFACEWINDOW window(nullptr, &place, nullptr);
    // Never given to the engine, so never on the device: its blit fails.
    kvBitmap* loose = kvBitmap_Create(16, 16, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(loose, nullptr);
    window.AppendDrawPart(InitIFACEDrawPart(new IFACEDRAWPART, 0, 0, 200, 100, loose, nullptr));
    const RECT inside{10, 10, 74, 26};
    auto* button = new IFACEGFXBUTTON2(&window, &inside, &listener, nullptr);
    button->SetTexture(testsupport::kHudButtonSheet, testsupport::kHudSkinGroup);
    button->SetStateRect(0, 0, 0, 64, 16);
    window.AddChild(button);
    const Rgb face = Tinted(testsupport::kSheetNormalFaceRgb, hud.colors.DefaultButton);

    EXPECT_FALSE(hud.Frame([&] { return window.Draw(1.0f); }));
    EXPECT_EQ(PixelAt(142, 118), (Rgb{0, 0, 0})) << "the button is not drawn";
    window.ClearDrawParts();
    EXPECT_TRUE(hud.Frame([&] { return window.Draw(1.0f); }));
    EXPECT_TRUE(Near(PixelAt(142, 118), face)) << PixelAt(142, 118);
    kvBitmap_Destroy(&loose);
}

// The caption's font is made and rasterised once: drawing it frame after frame makes no
// platform font and renders no glyph.
TEST_F(PopupRoad, AThousandFramesRasteriseTheCaptionFontOnce) {
    MakePopup({"CLOSE WINDOW"});
    ASSERT_TRUE(DrawFrame());
    const int fontsMade = platform::gdi::testing::CreateFontCalls();
    const int glyphsRendered = platform::gdi::testing::GlyphOutlineCalls();
    const RECT caption = ScreenRect(popup->textButtons[0]);
    const Rgb text = Of(hud.colors.DefaultText);
    const int firstCount = CountNear(caption, text);
    ASSERT_GE(firstCount, 4);
    for (int frame = 1; frame < 1000; ++frame) {
        ASSERT_TRUE(DrawFrame()) << frame;
        // The same caption again, as a later window would ask for it.
        if (frame % 250 == 0) {
            EXPECT_EQ(GetIFACEFont(hud.fonts.get(), "IFACEBIG", -1), font);
        }
    }
    EXPECT_EQ(platform::gdi::testing::CreateFontCalls(), fontsMade);
    EXPECT_EQ(platform::gdi::testing::GlyphOutlineCalls(), glyphsRendered);
    EXPECT_EQ(CountNear(caption, text), firstCount) << "the last frame still shows the caption";
}

}  // namespace popup_road
