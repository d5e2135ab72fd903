// The plain windows and the overlay on the sample installation, headless on the real
// device, under a real HUD root: the skins counted by the installed texture manager while
// a window is open and given back when it closes, the skin's parts and title read back as
// pixels in the HUD's cursor mode, nothing at all outside it, and the overlay's textures
// given back also when its construction fails.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceplainwindow.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace plainwindowroad {

using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;
// Texels of the installed skins (gfx/pictures.txt).
constexpr std::uint32_t kPlainHead = 0x2a4466;
constexpr std::uint32_t kPlainStrip = 0x1c3048;
constexpr std::uint32_t kPlainBody = 0x101c2a;
constexpr std::uint32_t kPlainFoot = 0x0c1620;
constexpr std::uint32_t kSmallBody = 0x182838;
constexpr std::uint32_t kSmallHead = 0x305070;
constexpr std::uint32_t kDialogBody = 0x142436;

// Unpacks 0xRRGGBB and ignores the top byte: 0x2a4466 becomes {42, 68, 102}.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// The colour a skin texel should have on the screen: each channel times the set's colour over 255,
// so 102 under a colour channel of 127.5 becomes 51. The conversion to int cuts the fraction off,
// which is why the results are compared through Near and not for equality.
Rgb Tinted(std::uint32_t texel, const IFACECOLOR& colour) {
    const Rgb t = Channels(texel);
    return {int(t.r * colour.R() / 255.0f), int(t.g * colour.G() / 255.0f), int(t.b * colour.B() / 255.0f)};
}
// Each channel is judged by itself, with no sum or average: at the default tolerance a channel
// that is 3 off still passes, and one that is 4 off fails whatever the other two do.
bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// A read that does not give exactly one pixel answers -1 in all channels, which no unpacked pixel
// has, so an equality check against black fails on it instead of passing.
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
// Right and bottom are exclusive, as in a RECT. The default tolerance is much wider than Near's
// own, so a caller must first make sure that the colour sought and the background lie further
// apart than that.
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 40) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}
// Counts the pixels that are not black. The top byte is masked off, so 0xFF000000 counts as black
// too.
int Lit(int left, int top, int right, int bottom) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += (p & 0xFFFFFF) != 0;
    return count;
}

// A draw part's geometry copied by value, without its bitmap, so that expected lists can be
// written as plain numbers and stay valid when the window rebuilds or drops its own parts.
struct Part {
    std::int32_t x, y, width, height;
    RECT source;
    bool operator==(const Part& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && source.left == o.source.left &&
               source.top == o.source.top && source.right == o.source.right && source.bottom == o.source.bottom;
    }
};
// Lets a failed comparison print its parts readably: the first strip shows as {0,65 417x32 from
// 0,65-417,97}.
std::ostream& operator<<(std::ostream& out, const Part& p) {
    return out << "{" << p.x << "," << p.y << " " << p.width << "x" << p.height << " from " << p.source.left << ","
               << p.source.top << "-" << p.source.right << "," << p.source.bottom << "}";
}
// The list's first node is a head that carries no part, so the walk starts at the one after it and
// ends at null. List order is kept, which makes the comparisons check the order of the parts as
// well; a closed window gives an empty vector.
std::vector<Part> Parts(const IFACEOBJECT& object) {
    std::vector<Part> out;
    for (LIST* node = object.GetDrawParts()->next; node; node = node->next) {
        const auto* part = static_cast<const IFACEDRAWPART*>(node->data);
        out.push_back({part->x, part->y, part->width, part->height, part->sourceRect});
    }
    return out;
}

// A texture manager whose fetch of one id throws, as a bitmap the engine refuses does.
class FailingTextures : public TEXTURERSCMGR {
public:
    FailingTextures(HOSTCONTEXT* context, WORD failing) : TEXTURERSCMGR(context), failing(failing) {}
    // Throws before the base class is reached, so the failing entry is neither loaded nor counted.
    // The index alone decides, whatever the section.
    void* GetRef(WORD index, WORD section) override {
        if (index == failing) throw EXCEPTION("TEXTURERSCMGR : Bitmap Add To Engine Failed");
        return TEXTURERSCMGR::GetRef(index, section);
    }
    WORD failing;
};

// Each test gets a HUD root in cursor mode over the installed textures and texts. The windows
// under test are not children of that root: most are made without a parent and drawn by the test
// itself.
class PlainWindowRoad : public testfiles::InstalledSampleSuite<> {
protected:
    // The root comes last because it is built on the context that the earlier steps fill. A failed
    // ASSERT here skips the test body but not TearDown, which therefore has to cope with a root or
    // texts never made.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        EnterMode(HudMode::Cursor);
    }
    void TearDown() override {
        // The root goes first, while the context it was built on still has its texts and textures.
        root.reset();
        // The HUD registered the installed font file with the process's font manager; it is
        // given back here, inside the installation, so that no later test finds the face
        // in a folder that is gone.
        IFACEFontManager::Get()->ClearFontResources();
        // The context holds a plain pointer, so it is cleared before the manager behind it is
        // destroyed.
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Sets the mode and draws the root twice, then checks that the mode survived those frames. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    void EnterMode(std::int32_t mode) {
        root->SetHudMode(mode);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(hud.Frame([&] { return root->Draw(time += 0.1f, 1); }));
        ASSERT_EQ(root->GetHudMode(), mode);
    }
    // References held on a texture of section 3. An id without an entry answers -1, which keeps it
    // apart from an installed texture that nobody holds, 0.
    std::int16_t Refs(std::uint16_t id) const {
        const RSCENTRY* entry = hud.textures->FindEntry(id, 3);
        return entry ? entry->refCount : -1;
    }
    // Two frames of the window alone: a skin fetched at open reaches the device with the
    // first. The second is the one read back.
    void DrawAlone(IFACEWINDOW& window) {
        // The result of this frame is dropped; only the next one, whose pixels are read, has to
        // succeed.
        hud.Frame([&] { return window.Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return window.Draw(time += 0.1f); }));
    }
    // Read from the loaded colour set rather than written as a number, so the expected pixels
    // follow the installed colours.
    const IFACECOLOR& Skin() const { return GetIFACEColorSet()->Default; }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    // One clock for the root and the windows; it only grows, so no frame is drawn at an earlier
    // time than the one before.
    float time = 0.0f;
};

TEST_F(PlainWindowRoad, APlainWindowHoldsItsSkinOnceWhileOpenAndGivesItBackWhenClosed) {
    // The plain counts below, 1 and 2, mean something only because nobody else holds the skin at
    // the start.
    ASSERT_EQ(Refs(921), 0) << "nothing of the HUD holds the skin";
    {
        IFACEPLAINWINDOW window(nullptr, 2, nullptr);
        EXPECT_EQ(Refs(921), 0) << "a closed window holds no texture";
        ASSERT_TRUE(window.Open());
        EXPECT_EQ(Refs(921), 1);
        ASSERT_NE(window.GetBackground(), nullptr);
        // Two strips were asked for. The head takes 65 rows, the strips stand at 65 and 65 + 32 =
        // 97 and share the same source rows, and the body follows at 65 + 2 * 32 = 129. It
        // stretches the 235 source rows from 65 to 300 over 300 rows, so the window ends at row
        // 429.
        const std::vector<Part> parts = {{0, 0, 417, 65, {0, 0, 417, 65}},
                                         {0, 65, 417, 32, {0, 65, 417, 97}},
                                         {0, 97, 417, 32, {0, 65, 417, 97}},
                                         {0, 129, 417, 300, {0, 65, 417, 300}}};
        EXPECT_EQ(Parts(window), parts);
        ASSERT_TRUE(window.Open());
        EXPECT_EQ(Refs(921), 1) << "a second open rebuilds, it does not stack";
        EXPECT_EQ(Parts(window), parts);
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(Refs(921), 0);
        EXPECT_TRUE(Parts(window).empty());
        EXPECT_EQ(window.GetBackground(), nullptr);
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(Refs(921), 0) << "closing twice gives back nothing more";
        // Left open, so that the end of the scope runs the destructor while the skin is still
        // held.
        window.Open();
    }
    EXPECT_EQ(Refs(921), 0) << "deleted while open";

    // With no strips the skin is a single part, drawn at its own size of 417 x 365.
    IFACEPLAINWINDOW tall(nullptr, 0, nullptr);
    tall.Open();
    EXPECT_EQ(Parts(tall), (std::vector<Part>{{0, 0, 417, 365, {0, 0, 417, 365}}}));
    IFACESMALLPLAINWINDOW small(nullptr, nullptr);
    small.Open();
    // The small window cuts rows 368 to 512 out of the same sheet as the tall one, so the two open
    // windows hold one reference each.
    EXPECT_EQ(Refs(921), 2);
    EXPECT_EQ(Parts(small), (std::vector<Part>{{0, 0, 400, 144, {0, 368, 400, 512}}}));
    IFACESMALLDIALOGWINDOW dialog(nullptr, nullptr);
    // Unlike 921, this sheet is not assumed to be unheld, so the checks compare with the count
    // found here.
    const std::int16_t dialogBefore = Refs(922);
    dialog.Open();
    dialog.Open();
    EXPECT_EQ(Refs(922), dialogBefore + 1);
    EXPECT_EQ(Parts(dialog), (std::vector<Part>{{0, 0, 207, 71, {0, 98, 207, 169}}}));
    small.Close();
    dialog.Close();
    tall.Close();
    EXPECT_EQ(Refs(921), 0);
    EXPECT_EQ(Refs(922), dialogBefore);
}

TEST_F(PlainWindowRoad, TheSkinsPartsAndTheTitleAreDrawnInCursorMode) {
    IFACEPLAINWINDOW window(nullptr, 2, nullptr);
    window.Open();
    DrawAlone(window);
    const int left = window.GetX(), top = window.GetY();
    // The place is pinned because the later reads rely on it, also those of the tall window, which
    // are taken at this same left and top.
    ASSERT_EQ(left, 100);
    ASSERT_EQ(top, 120);
    // The rows read fall into the parts one by one: 40 in the head (0 to 64), 80 in the first
    // strip (65 to 96), 112 in the second (97 to 128), 300 and 420 in the body (129 to 428). Row
    // 420 comes from source row 65 + 291 * 235 / 300, about 293, which is still body; the foot
    // band lies further down the sheet.
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 40), Tinted(kPlainHead, Skin()))) << PixelAt(left + 200, top + 40);
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 80), Tinted(kPlainStrip, Skin()))) << "first strip";
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 112), Tinted(kPlainStrip, Skin()))) << "second strip";
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 300), Tinted(kPlainBody, Skin()))) << "the stretched body";
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 420), Tinted(kPlainBody, Skin())))
        << "a window with strips has no foot band: " << PixelAt(left + 200, top + 420);
    EXPECT_EQ(PixelAt(left - 2, top + 200), (Rgb{0, 0, 0})) << "nothing left of it";
    EXPECT_EQ(PixelAt(left + 200, top + 431), (Rgb{0, 0, 0})) << "nothing below its 429 rows";

    // "INFO" in the text colour at (left + 20, top), over the head band.
    const Rgb text{int(GetIFACEColorSet()->DefaultText.R()), int(GetIFACEColorSet()->DefaultText.G()),
                   int(GetIFACEColorSet()->DefaultText.B())};
    // More than 60 apart in some channel, while the counts below accept 40, so bare head pixels
    // cannot be taken for text.
    ASSERT_FALSE(Near(text, Tinted(kPlainHead, Skin()), 60)) << "the text must stand out";
    EXPECT_GE(CountNear(left + 20, top, left + 90, top + 20, text), 8) << "the title's pixels";
    EXPECT_EQ(CountNear(left + 120, top + 2, left + 300, top + 20, text), 0) << "nothing else of it";

    // A title pair of the texts shows that text instead, the same place.
    window.titleId = 500;
    // The pair is changed on the open window and drawn without opening it again. One frame is
    // enough, since no new skin has to reach the device.
    window.titleGroup = 3;
    ASSERT_TRUE(hud.Frame([&] { return window.Draw(time += 0.1f); }));
    const int close = CountNear(left + 20, top, left + 90, top + 20, text);
    EXPECT_GE(close, 8);

    // The window without strips ends in its foot band.
    IFACEPLAINWINDOW tall(nullptr, 0, nullptr);
    tall.Open();
    DrawAlone(tall);
    // This window is not stretched, so row 330 of the screen part is source row 330, inside the
    // foot band.
    EXPECT_TRUE(Near(PixelAt(left + 200, top + 330), Tinted(kPlainFoot, Skin()))) << PixelAt(left + 200, top + 330);

    // The small plain window, centred, and the small dialog.
    IFACESMALLPLAINWINDOW small(nullptr, nullptr);
    small.Open();
    DrawAlone(small);
    // The part starts at source row 368, so row 8 shows source row 376 in the head and row 100
    // shows 468 in the body.
    EXPECT_TRUE(Near(PixelAt(small.GetX() + 200, small.GetY() + 8), Tinted(kSmallHead, Skin())));
    EXPECT_TRUE(Near(PixelAt(small.GetX() + 200, small.GetY() + 100), Tinted(kSmallBody, Skin())));
    IFACESMALLDIALOGWINDOW dialog(nullptr, nullptr);
    dialog.Open();
    DrawAlone(dialog);
    EXPECT_TRUE(Near(PixelAt(dialog.GetX() + 100, dialog.GetY() + 50), Tinted(kDialogBody, Skin())));
}

TEST_F(PlainWindowRoad, OutsideCursorModeAPlainWindowDrawsNothingNotEvenItsChildren) {
    IFACEPLAINWINDOW window(nullptr, 0, nullptr);
    IFACESMALLPLAINWINDOW small(nullptr, nullptr);
    window.Open();
    small.Open();
    DrawAlone(window);
    // Proves that the window does draw in cursor mode; without this the black frame below could
    // come from a window that never drew at all.
    ASSERT_GT(Lit(window.GetX(), window.GetY(), window.GetX() + 417, window.GetY() + 365), 1000);
    EnterMode(HudMode::Play);
    // Drawing nothing still counts as success: both calls must answer true, and the second is made
    // only if the first did.
    ASSERT_TRUE(hud.Frame([&] { return window.Draw(time += 0.1f) && small.Draw(time); }));
    // The root was drawn in the frames of EnterMode but not in this one, so the whole screen can
    // be required to be black.
    EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0) << "the frame stays black";
    // The mode hides the window and does not close it.
    EXPECT_TRUE(window.IsOpen());
}

TEST_F(PlainWindowRoad, TheOverlayHoldsItsFourTexturesForItsLifeAndGivesThemBackWhenItsConstructionFails) {
    const std::uint16_t ids[] = {IFACEAUXWINDOW::MarkerTexture, IFACEAUXWINDOW::HeldTexture,
                                 IFACEAUXWINDOW::EffectIconTexture, IFACEAUXWINDOW::PanelTexture};
    // The HUD root may hold some of these sheets already, so only the change against these counts
    // is checked.
    std::vector<std::int16_t> before;
    for (std::uint16_t id : ids) before.push_back(Refs(id));
    // The count of id 0 must not move while the overlay is built; a rise would mean it was handed
    // out in place of a sheet that is missing.
    const std::int16_t fallback = Refs(0);
    // Made with new so that the counts can be read between its construction and its deletion.
    auto* window = new IFACEAUXWINDOW(root.get(), nullptr);
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(Refs(ids[i]), before[i] + 1) << ids[i];
        EXPECT_NE(window->GetTexture(ids[i]), nullptr) << ids[i];
    }
    EXPECT_EQ(Refs(0), fallback) << "every sheet is installed";
    delete window;
    for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(Refs(ids[i]), before[i]) << ids[i];

    // The third fetch throws: what the first two took goes back, and the exception passes on.
    FailingTextures failing(&hud.context, IFACEAUXWINDOW::EffectIconTexture);
    // A second manager with entries and counts of its own, filled from the same installed index.
    // The overlay is its only user, so its counts are expected at plain 0 and not against a
    // baseline.
    ASSERT_TRUE(ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &failing));
    TEXTURERSCMGR* saved = hud.context.textureManager;
    hud.context.textureManager = &failing;
    // An object whose constructor throws never has its own destructor run, so the references
    // already taken must be given back while the construction unwinds.
    EXPECT_THROW(IFACEAUXWINDOW(root.get(), nullptr), EXCEPTION);
    for (std::uint16_t id : {IFACEAUXWINDOW::MarkerTexture, IFACEAUXWINDOW::HeldTexture}) {
        ASSERT_NE(failing.FindEntry(id, 3), nullptr) << id;
        // A count of 0 alone would also fit a texture that was never fetched; together with the
        // loaded flag below it shows one taken and given back.
        EXPECT_EQ(failing.FindEntry(id, 3)->refCount, 0) << id << " went back";
        EXPECT_TRUE(failing.FindEntry(id, 3)->loaded) << id << " was taken before the throw";
    }
    EXPECT_FALSE(failing.FindEntry(IFACEAUXWINDOW::PanelTexture, 3)->loaded) << "never reached";
    // The context must have its own manager back before the local one is destroyed at the end of
    // the test, as TearDown goes on working with that context.
    hud.context.textureManager = saved;
}

}  // namespace plainwindowroad
