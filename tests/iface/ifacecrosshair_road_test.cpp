// The crosshair on the sample installation, drawn on the headless device and read back:
// the mark without aim, the fixed mark alone at spread 0, the brackets, arc and arrows
// of an aiming weapon at their places and transparency, the 2D state given back as it
// was, and a missing crosshair texture refused with nothing held. Beside it the mouse
// cursor: its two shapes, a dragged sample item's icon centred on the cursor under the
// drag arrow in the usable and unusable tints, and the cursor sheet's references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecrosshair.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingplayercontroller.h"

namespace crosshairroad {

using testsupport::Rgb;

// The centre comes out at (512, 384), the same point that the layout test passes to Lay as
// literals.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kCx = kWidth / 2, kCy = kHeight / 2;

// The top byte is dropped and red is read from bits 16 to 23, so 0xb0b070 becomes {176, 176, 112}.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// A texel of grey level g drawn in the colour at alpha a over black.
Rgb Drawn(const IFACECOLOR& c, float a, int g = 255) {
    // Alpha and grey level multiply as fractions: a = 255 with g = 0x80 gives 0.502, so a channel
    // of 200 becomes 100 after truncation.
    const float s = a / 255.0f * g / 255.0f;
    return {int(c.R() * s), int(c.G() * s), int(c.B() * s)};
}
// The bound is inclusive and taken per channel, which leaves room for rounding differences between
// the device's blending and the truncation in Drawn.
bool Near(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb PixelAt(int x, int y) {
    // A read that does not return exactly one pixel yields -1 in the channels, a value Channels
    // cannot produce, so an exact comparison with a colour or with black fails.
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
// The right and bottom edges are exclusive, and the mask ignores the top byte, so an opaque black
// pixel counts as dark.
int Lit(int left, int top, int right, int bottom) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) count += (p & 0xFFFFFF) != 0;
    return count;
}

// The local player's actor, answering the aim spread (136) as the test sets it.
class AimingActor : public BASEWORLDACTOR {
public:
    explicit AimingActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Only a request with a 4-byte buffer is answered here; a wrong size or a null pointer
        // goes on to the base class like other messages.
        if (code == 136 && size == 4 && data) {
            std::memcpy(data, &spread, 4);
            // The counter lets a test prove that the crosshair asked its spread from the actor and
            // did not merely happen to draw the right picture.
            ++asked;
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    // A negative spread stands for a weapon that does not aim; the test of the mark without aim
    // sets the same value.
    float spread = -1.0f;
    int asked = 0;
};

// A texture manager that has no crosshair to give.
class NoCrosshairTextures : public TEXTURERSCMGR {
public:
    using TEXTURERSCMGR::TEXTURERSCMGR;
    void* GetRef(WORD index, WORD section) override {
        // Just this one index is refused. Other textures still go through the base class and take
        // real references, so a reference left behind by a failed constructor shows up in the
        // counts.
        if (index == IFACECROSSHAIR::Texture) return nullptr;
        return TEXTURERSCMGR::GetRef(index, section);
    }
};

// The fixture runs a full HUD on the sample installation and puts one aiming actor and one
// crosshair on it. Tests that count references or build their own crosshair release this one
// first.
class CrosshairRoad : public testfiles::InstalledSampleSuite<> {
protected:
    // The HUD must start first: the actor is built on its context, and the crosshair's constructor
    // takes a texture reference from that context's manager.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        GFXUTIL_ResetClipRect();  // the whole screen, as the HUD root draws
        actor = std::make_unique<AimingActor>(&hud.context);
        // The context gets a plain pointer while the unique_ptr keeps ownership, so TearDown has
        // to clear it before the actor is destroyed.
        hud.context.controlledActor = actor.get();
        crosshair = std::make_unique<IFACECROSSHAIR>();
    }
    void TearDown() override {
        // Teardown runs backwards: the crosshair gives its texture reference back while the
        // manager still exists, and the HUD stops after everything that uses its context is gone.
        crosshair.reset();
        hud.context.controlledActor = nullptr;
        actor.reset();
        hud.Stop();
    }
    void DrawAt(float spread) {
        actor->spread = spread;
        // The first frame's result is ignored because it may only request the textures; the second
        // frame is the one that must succeed and that the tests read back.
        hud.Frame([&] { return crosshair->Draw(0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return crosshair->Draw(0.2f); }));
    }
    std::int16_t Refs(std::uint16_t id) const {
        const RSCENTRY* entry = hud.textures->FindEntry(id, 3);
        // -1 marks an id without an entry, so a missing entry cannot pass for a texture with no
        // references.
        return entry ? entry->refCount : -1;
    }
    const IFACECOLORSET& Colors() const { return *GetIFACEColorSet(); }

    // Members are destroyed in reverse order, so the HUD, declared first, outlives the actor and
    // the crosshair even without TearDown's resets.
    testsupport::InstalledHud hud;
    std::unique_ptr<AimingActor> actor;
    std::unique_ptr<IFACECROSSHAIR> crosshair;
};

// Lay is called without an object and takes the centre as arguments, so the geometry is checked
// here with no device or installation.
TEST(Crosshair, TheAimingPartsFollowTheSpread) {
    const IFACECROSSHAIR::LAYOUT wide = IFACECROSSHAIR::Lay(100.0f, 512, 384);
    EXPECT_FLOAT_EQ(wide.alpha, 32.0f);
    EXPECT_EQ(wide.leftBracket.left, 512 - 150);
    EXPECT_EQ(wide.rightBracket.left, 512 + 150);
    EXPECT_EQ(wide.leftBracket.right - wide.leftBracket.left, 123);
    // The right bracket is a mirrored rectangle whose left edge is the outer one: left is 662 and
    // right is 539, hence the operands stand the other way round than for the left bracket.
    EXPECT_EQ(wide.rightBracket.left - wide.rightBracket.right, 123);
    EXPECT_EQ(wide.leftBracket.bottom - wide.leftBracket.top, 196);
    EXPECT_FALSE(wide.arrowsAtRest);
    const IFACECROSSHAIR::LAYOUT rest = IFACECROSSHAIR::Lay(5.0f, 512, 384);
    EXPECT_FLOAT_EQ(rest.arrowAngle, 0.0f);
    EXPECT_TRUE(rest.arrowsAtRest);
    // 192 * 0.143 is 27.456, so the alpha at spread 5 is about 227.54, fainter than the full 255
    // but far above the 32 of spread 100.
    EXPECT_NEAR(rest.alpha, 255.0f - 192.0f * 0.143f, 0.01f);
    // A spread just 0.02 higher already counts as moving, so the rest state must not be widened
    // into a loose range around 5.
    EXPECT_FALSE(IFACECROSSHAIR::Lay(5.02f, 512, 384).arrowsAtRest);
}

TEST_F(CrosshairRoad, WithoutAnAimingWeaponOnlyTheMarkWithoutAimShows) {
    const IFACECOLOR& c = Colors().Crosshair;
    DrawAt(-1.0f);
    EXPECT_GT(actor->asked, 0);
    EXPECT_TRUE(Near(PixelAt(kCx, kCy), Drawn(c, c.A()))) << PixelAt(kCx, kCy);
    // This band covers the ten rows from 16 to 7 pixels above the centre, where parts of a larger
    // mark would show.
    EXPECT_EQ(Lit(kCx - 16, kCy - 16, kCx + 16, kCy - 6), 0);
    // The count over the whole frame pins the mark's size and also rules out brackets, arc or
    // arrows elsewhere on the screen.
    EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 64);
}

TEST_F(CrosshairRoad, AtSpreadZeroOnlyTheFixedMarkShows) {
    const IFACECOLOR& c = Colors().Crosshair;
    DrawAt(0.0f);
    // The fixed mark reaches out to 15 pixels left of the centre while its middle stays empty,
    // which tells it apart from the mark without aim.
    EXPECT_TRUE(Near(PixelAt(kCx - 15, kCy), Drawn(c, c.A()))) << PixelAt(kCx - 15, kCy);
    EXPECT_EQ(Lit(kCx - 8, kCy - 8, kCx + 8, kCy + 8), 0) << "no dot";
    // Equal counts for the screen and the 32 x 32 box mean nothing is lit outside the box, without
    // fixing how many pixels the mark itself has.
    EXPECT_EQ(Lit(0, 0, kWidth, kHeight), Lit(kCx - 16, kCy - 16, kCx + 16, kCy + 16));
}

// At spread 60: h = 0.836, alpha 94.5, the brackets 93 pixels out, 76 x 122; the arc
// 140 x 33 from (cx - 70, cy + 59). (From spread 73 on the alpha falls under the
// device's alpha test of 64 and the aiming parts no longer show.)
TEST_F(CrosshairRoad, AnAimingWeaponsBracketsAndArcStandWhereTheSpreadPutsThem) {
    const IFACECOLORSET& colors = Colors();
    DrawAt(60.0f);
    // This gives about 94.5, so the faded parts reach roughly 37 % of the crosshair colour over
    // black.
    const float alpha = 255.0f - 192.0f * 0.836f;
    const Rgb faded = Drawn(colors.Crosshair, alpha);
    // The left bracket's first column is 512 - 93 = 419. On the right the outer edge, 605, is
    // exclusive, so the last lit column is 604, which is why the next check uses 92.
    EXPECT_TRUE(Near(PixelAt(kCx - 93, kCy), faded, 5)) << PixelAt(kCx - 93, kCy) << " not " << faded;
    EXPECT_TRUE(Near(PixelAt(kCx + 92, kCy), faded, 5)) << PixelAt(kCx + 92, kCy) << " not " << faded;
    // The strip covers columns 412 to 417 and leaves 418 as slack for filtering at the bracket's
    // edge; the strip on the right leaves column 605 in the same way.
    EXPECT_EQ(Lit(kCx - 100, kCy - 60, kCx - 94, kCy + 20), 0);
    EXPECT_EQ(Lit(kCx + 94, kCy - 60, kCx + 100, kCy + 20), 0);
    // The arc covers rows cy + 59 to cy + 91, so cy + 75 lies near its middle, and the empty check
    // below starts two rows past its end.
    EXPECT_TRUE(Near(PixelAt(kCx, kCy + 75), faded, 5)) << PixelAt(kCx, kCy + 75);
    EXPECT_EQ(Lit(kCx - 20, kCy + 94, kCx + 20, kCy + 100), 0) << "nothing below the arc";
    // The first arrow 55 % of a turn on, at full strength.
    const float a = 55.0f / 100.0f * 6.2831855f;
    // Angle 0 points straight up and grows clockwise, and screen y grows downwards, hence the
    // minus. At 198 degrees the offsets round to -7 and -21, giving the pixel (505, 405).
    const int ax = kCx + int(std::lround(22 * std::sin(a))), ay = kCy - int(std::lround(22 * std::cos(a)));
    // The arrow is compared at its own colour's alpha, not at the faded one: the spread dims the
    // brackets and the arc but not the arrows.
    EXPECT_TRUE(Near(PixelAt(ax, ay), Drawn(colors.AimingArrow, colors.AimingArrow.A()), 10)) << PixelAt(ax, ay);
}

TEST_F(CrosshairRoad, AtSpreadFiveTheArrowsRestStraightUpAndAThirdOfATurnApart) {
    const IFACECOLORSET& colors = Colors();
    DrawAt(5.0f);
    // Resting arrows are expected at grey level 0x80, about half the brightness of the moving
    // arrow in the spread 60 test.
    const Rgb rest = Drawn(colors.AimingArrow, colors.AimingArrow.A(), 0x80);
    EXPECT_TRUE(Near(PixelAt(kCx, kCy - 22), rest, 8)) << PixelAt(kCx, kCy - 22);
    // 2.0943952 is a third of a turn in radians. The offsets round to 19 and -11, so the lower
    // arrows are sought at (531, 395) and (493, 395).
    const int dx = int(std::lround(22 * std::sin(2.0943952))), dy = int(std::lround(22 * std::cos(2.0943952)));
    EXPECT_TRUE(Near(PixelAt(kCx + dx, kCy - dy), rest, 8)) << PixelAt(kCx + dx, kCy - dy);
    EXPECT_TRUE(Near(PixelAt(kCx - dx, kCy - dy), rest, 8)) << PixelAt(kCx - dx, kCy - dy);
    // The box surrounds the point 22 pixels below the centre; it would light up if the arrows were
    // turned upside down.
    EXPECT_EQ(Lit(kCx - 4, kCy + 18, kCx + 4, kCy + 26), 0) << "no arrow straight down";
}

TEST_F(CrosshairRoad, TheDrawStateIsGivenBackAndAQuadDrawnAfterIsUntouched) {
    actor->spread = 50.0f;
    // The state is copied by value because GetState hands out a pointer; keeping the pointer would
    // compare the live state with itself.
    const kvDraw_State before = *kvDraw_GetState();
    const float blue[4] = {0.0f, 0.0f, 255.0f, 255.0f};
    ASSERT_TRUE(hud.Frame([&] {
        // The crosshair's own result is dropped, so the frame reports whether the quad was drawn.
        crosshair->Draw(0.1f);
        const kvDraw_State after = *kvDraw_GetState();
        // The comparison is bytewise over the whole structure, so a field that Draw changes and
        // does not restore fails here even if it has no visible effect.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        GFXUTIL gfx(hud.context.engineManager);
        return gfx.DrawFrame(20, 20, 1.0f, 30, 30, blue, IFACE_DrawFlags);
    }));
    // The quad is 30 wide from x = 20, so columns 20 and 49 are its first and last. A rotation,
    // texture or transparency left over from the crosshair would change one of them.
    EXPECT_EQ(PixelAt(20, 30), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelAt(49, 30), (Rgb{0, 0, 255}));
}

TEST_F(CrosshairRoad, AMissingTextureIsRefusedWithNothingHeld) {
    // The fixture's crosshair holds a reference of its own and has to go before the count can
    // start from 0.
    crosshair.reset();
    EXPECT_EQ(Refs(IFACECROSSHAIR::Texture), 0);
    {
        IFACECROSSHAIR held;
        EXPECT_EQ(Refs(IFACECROSSHAIR::Texture), 1);
    }
    EXPECT_EQ(Refs(IFACECROSSHAIR::Texture), 0);

    NoCrosshairTextures textures(&hud.context);
    // The substitute manager reads the same index into its own entries, so its reference counts
    // are separate from those of the installed one.
    ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &textures);
    TEXTURERSCMGR* installed = hud.context.textureManager;
    // The context now points at a local object; the installed manager has to be put back before
    // this function ends, because TearDown still works with the context.
    hud.context.textureManager = &textures;
    std::string text;
    try {
        // A constructor that throws gets no destructor call, so references it took before failing
        // must be released on the way out. If nothing is thrown, text stays empty and the
        // comparison below fails.
        IFACECROSSHAIR refused;
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    hud.context.textureManager = installed;
    EXPECT_EQ(text, "IFACECROSSHAIR : GetConstRef Failed.");
    for (WORD id : {WORD(0), IFACECROSSHAIR::Texture}) {
        const RSCENTRY* entry = textures.FindEntry(id, 3);
        // An id that the index does not list has no count to check.
        if (!entry) continue;
        EXPECT_EQ(entry->refCount, 0) << id;
    }
}

// With effects off the texture manager serves nothing, and the HUD is still built.
TEST_F(CrosshairRoad, WithEffectsOffNothingIsMissing) {
    // The fixture's crosshair is released while effects are still on, so its reference goes back
    // under the same conditions it was taken.
    crosshair.reset();
    hud.context.effectsOn = 0;
    // The object is built and destroyed inside the statement, so the destructor too has to cope
    // with a texture it did not get.
    EXPECT_NO_THROW({ IFACECROSSHAIR quiet; });
    EXPECT_NO_THROW({ IFACEMOUSECURSOR quiet; });
    hud.context.effectsOn = 1;
}

// ---- the mouse cursor

// The sample's rifle (ITEM 10, cell 8): 2 x 3 cells, a 4-pixel frame round its face.
constexpr std::uint16_t kRifle = 102;
// Both are 0xRRGGBB texels: the frame is (176, 176, 112) and the face (96, 96, 32), different
// enough to tell an edge pixel from an inner one.
constexpr std::uint32_t kRifleFrame = 0xb0b070, kRifleFace = 0x606020;
constexpr int kCursorX = 300, kCursorY = 200;

Rgb Tinted(std::uint32_t texel, const IFACECOLOR& c) {
    const Rgb t = Channels(texel);
    // The texel is first multiplied by the tint and then faded over black: a channel of 96 under a
    // tint of 128 at full alpha becomes 48.
    const float a = c.A() / 255.0f;
    return {int(t.r * c.R() / 255.0f * a), int(t.g * c.G() / 255.0f * a), int(t.b * c.B() / 255.0f * a)};
}

// A texture manager without the cursor sheet.
class NoCursorTextures : public TEXTURERSCMGR {
public:
    using TEXTURERSCMGR::TEXTURERSCMGR;
    void* GetRef(WORD index, WORD section) override {
        if (index == IFACEMOUSECURSOR::Texture) return nullptr;
        return TEXTURERSCMGR::GetRef(index, section);
    }
};

// Deriving from the crosshair fixture reuses its HUD, colours and reference counting; its
// crosshair exists but is not drawn by Show.
class CursorRoad : public CrosshairRoad {
protected:
    void SetUp() override {
        CrosshairRoad::SetUp();
        // Item types such as kRifle are looked up in the definitions, so the database is made
        // before the cursor draws.
        ASSERT_NO_THROW(Def::CreateDatabase());
        SetIFACEController(&controller);
        cursor = std::make_unique<IFACEMOUSECURSOR>();
        cursor->SetPosition(kCursorX, kCursorY);
    }
    void TearDown() override {
        // The cursor goes first, while the controller, the definitions and the texture manager are
        // still there; the base class stops the HUD last.
        cursor.reset();
        SetIFACEController(nullptr);
        Def::DestroyDatabase();
        CrosshairRoad::TearDown();
    }
    // Two frames: a texture fetched in the first reaches the device at the next.
    void Show() {
        hud.Frame([&] { return cursor->Draw(0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return cursor->Draw(0.2f); }));
    }

    testsupport::RecordingPlayerController controller;
    std::unique_ptr<IFACEMOUSECURSOR> cursor;
};

TEST_F(CursorRoad, EachShapeIsItsCellOfTheCursorSheetAtTheCursor) {
    const Rgb white = Drawn(Colors().Default, Colors().Default.A());
    struct Case {
        std::int32_t shape;
        int litX, litY, darkX, darkY;
    };
    // Shape 0: the pointer fills the cell's top left; shape 1: a ring at the cell's edge.
    for (const Case& c : {Case{0, 5, 5, 22, 22}, Case{1, 22, 22, 5, 5}}) {
        cursor->SetShape(c.shape);
        // An ASSERT inside Show only leaves Show; this wrapper also ends the test, so no pixels
        // are judged after a failed frame.
        ASSERT_NO_FATAL_FAILURE(Show());
        EXPECT_TRUE(Near(PixelAt(kCursorX + c.litX, kCursorY + c.litY), white))
            << c.shape << ": " << PixelAt(kCursorX + c.litX, kCursorY + c.litY);
        EXPECT_EQ(PixelAt(kCursorX + c.darkX, kCursorY + c.darkY), (Rgb{0, 0, 0})) << c.shape;
        EXPECT_EQ(Lit(kCursorX - 30, kCursorY - 30, kCursorX, kCursorY + 30), 0) << c.shape << ": nothing left of it";
        EXPECT_EQ(Lit(kCursorX + 24, kCursorY, kCursorX + 60, kCursorY + 24), 0) << c.shape << ": one cell wide";
    }
}

TEST_F(CursorRoad, ADraggedItemsIconIsCentredOnTheCursorUnderTheDragArrow) {
    cursor->SetShape(1);
    cursor->SetDraggedItem(kRifle);
    ASSERT_NO_FATAL_FAILURE(Show());
    // 64 x 96 from (x - 32, y - 48), the 4-pixel frame at its edges, in the derived white.
    const int left = kCursorX - 32, top = kCursorY - 48;
    // With left = 268 and top = 152 these four points lie on the icon's outermost columns, 268 and
    // 331, and rows, 152 and 247. Exact equality also shows that a usable item is not tinted.
    EXPECT_EQ(PixelAt(left, top + 40), Channels(kRifleFrame)) << PixelAt(left, top + 40);
    EXPECT_EQ(PixelAt(left + 63, top + 40), Channels(kRifleFrame));
    EXPECT_EQ(PixelAt(left + 20, top), Channels(kRifleFrame));
    EXPECT_EQ(PixelAt(left + 20, top + 95), Channels(kRifleFrame));
    // Ten pixels in from the corner is past the 4-pixel frame, so the face colour must show.
    EXPECT_EQ(PixelAt(left + 10, top + 10), Channels(kRifleFace));
    EXPECT_EQ(Lit(left - 6, top, left, top + 96), 0);
    EXPECT_EQ(Lit(left, top + 96, left + 64, top + 102), 0);
    // The drag arrow's point lands on the cursor point, in "Default".
    const Rgb white = Drawn(Colors().Default, Colors().Default.A());
    EXPECT_TRUE(Near(PixelAt(kCursorX + 1, kCursorY), white)) << PixelAt(kCursorX + 1, kCursorY);
    EXPECT_TRUE(Near(PixelAt(kCursorX, kCursorY + 4), white)) << PixelAt(kCursorX, kCursorY + 4);
    EXPECT_TRUE(Near(PixelAt(kCursorX + 7, kCursorY + 7), white)) << PixelAt(kCursorX + 7, kCursorY + 7);
    // No shape while dragging: shape 1's ring would light (x + 20, y + 20).
    EXPECT_EQ(PixelAt(kCursorX + 20, kCursorY + 20), Channels(kRifleFace));
    const auto asked = controller.Of(108);
    ASSERT_FALSE(asked.empty()) << "the usability of the type is asked";

    // Type 0 ends the drag. The point checked afterwards lies left of and above the cursor, where
    // the shapes draw nothing, so it must be black again.
    cursor->SetDraggedItem(0);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(PixelAt(left + 10, top + 10), (Rgb{0, 0, 0})) << "the drag ended";
}

TEST_F(CursorRoad, AnItemThePlayerCannotUseIsTinted) {
    // The answer is set before the item is drawn, since the tint depends on what the controller
    // says about the type.
    controller.usable = false;
    cursor->SetDraggedItem(kRifle);
    ASSERT_NO_FATAL_FAILURE(Show());
    const int left = kCursorX - 32, top = kCursorY - 48;
    const Rgb expected = Tinted(kRifleFace, Colors().ItemNotUsable);
    EXPECT_TRUE(Near(PixelAt(left + 10, top + 10), expected, 3)) << PixelAt(left + 10, top + 10) << " not " << expected;
    // This guards the check above: a tint close to white would otherwise pass within the tolerance
    // without changing the icon.
    EXPECT_NE(PixelAt(left + 10, top + 10), Channels(kRifleFace));
}

TEST_F(CursorRoad, AnUnknownItemTypeDrawsNothing) {
    cursor->SetDraggedItem(65000);
    ASSERT_NO_FATAL_FAILURE(Show());
    // The count covers the whole screen, so neither the drag arrow nor the current shape may
    // appear in place of the missing icon.
    EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0);
}

TEST_F(CursorRoad, TheCursorSheetIsHeldWhileTheCursorLivesAndAMissingOneIsRefused) {
    EXPECT_EQ(Refs(IFACEMOUSECURSOR::Texture), 1);
    cursor.reset();
    EXPECT_EQ(Refs(IFACEMOUSECURSOR::Texture), 0);
    // The caller owns what the factory returns; deleting it gives the reference back, as the next
    // count shows.
    IFACEMOUSECURSOR* made = CreateIFACEMouseCursor(&hud.context);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Refs(IFACEMOUSECURSOR::Texture), 1);
    delete made;
    EXPECT_EQ(Refs(IFACEMOUSECURSOR::Texture), 0);

    NoCursorTextures textures(&hud.context);
    ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &textures);
    TEXTURERSCMGR* installed = hud.context.textureManager;
    hud.context.textureManager = &textures;
    std::string text;
    try {
        IFACEMOUSECURSOR refused;
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    // The factory reports the same failure as a null pointer instead of an exception. It has to be
    // called before the installed manager is put back.
    EXPECT_EQ(CreateIFACEMouseCursor(&hud.context), nullptr);
    hud.context.textureManager = installed;
    EXPECT_EQ(text, "MOUSECURSOR : Not a Valid Background image");
    // The counts are read after both failed attempts, so a reference leaked by either the
    // constructor or the factory shows.
    for (WORD id : {WORD(0), IFACEMOUSECURSOR::Texture}) {
        const RSCENTRY* entry = textures.FindEntry(id, 3);
        if (!entry) continue;
        EXPECT_EQ(entry->refCount, 0) << id;
    }
}

TEST_F(CursorRoad, ACursorSetsTheProcessWideContextOnlyWhenNoneIsSetAndClearsWhatItSet) {
    cursor.reset();
    HOSTCONTEXT own{};
    {
        IFACEMOUSECURSOR kept(nullptr, &own);
        // The cursor keeps the context it was given even though the process-wide one is a
        // different object and stays as it was.
        EXPECT_EQ(kept.GetContext(), &own);
        EXPECT_EQ(GetIFACEContext(), &hud.context) << "one was set already";
    }
    EXPECT_EQ(GetIFACEContext(), &hud.context);
    // Clearing the process-wide context opens the other branch, in which the cursor installs its
    // own.
    SetIFACEContext(nullptr);
    {
        IFACEMOUSECURSOR first(nullptr, &own);
        EXPECT_EQ(GetIFACEContext(), &own);
    }
    EXPECT_EQ(GetIFACEContext(), nullptr) << "the cursor clears what it set";
    // The HUD's context is put back for the cursor below, which is given none and takes the
    // process-wide one, and for the fixture's teardown.
    SetIFACEContext(&hud.context);
    IFACEMOUSECURSOR shared;
    EXPECT_EQ(shared.GetContext(), &hud.context);
}

}  // namespace crosshairroad
