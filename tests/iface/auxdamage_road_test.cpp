// Floating damage numbers on the sample installation, headless on the real device with the
// installed "DAMAGE" font and colours: the number is projected through the real camera,
// drawn in its colour from its first frame, rises along its path and fades out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "iface/hudfunctions.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace auxdamageroad {

using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte is ignored.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
// Each channel must be within the tolerance by itself: with 30, a difference of 31 in red alone is
// already another colour.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Where the pixels of one colour lie in the frame.
struct Found {
    int count = 0;
    // The bounds start inside out, so the first matching pixel sets all four. They mean something
    // only when count is above 0, which the tests check before using them.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    double centreY = 0.0;
};
Found FindColour(Rgb colour, int tolerance = 30) {
    Found found;
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    double sumY = 0.0;
    // An empty pixel list skips the scan, so a failed read gives a count of 0 instead of an access
    // out of range.
    for (int y = 0; y < kHeight && !pixels.empty(); ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!Near(Channels(pixels[static_cast<std::size_t>(y) * kWidth + x]), colour, tolerance)) continue;
            ++found.count;
            sumY += y;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            found.top = std::min(found.top, y);
            found.bottom = std::max(found.bottom, y);
        }
    if (found.count) found.centreY = sumY / found.count;
    return found;
}

class AuxDamageRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        // The text manager has to be in the context before BASEIFACE is built on that context.
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        hud.context.texts = texts.get();
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        aux = root->aux;
        ASSERT_NE(aux, nullptr);
        // A fixed seed makes whatever the numbers draw at random the same in each run.
        aux->SeedDamageRandom(5);
        colors = GetIFACEColorSet();
        ASSERT_NE(colors, nullptr);
        font = GetHudFont(HudFont::Damage).get();
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetBitmap(), nullptr);
        // The tests place their numbers along this camera's forward direction, so it is read here
        // once and kept.
        ASSERT_TRUE(hud.screen.manager->MakeCamera(kWidth, kHeight));
        kvTransform camera{};
        hud.screen.manager->GetCameraTransform(&camera);
        kvTransform_GetForward(&camera, &forward);
        // Draws once with nothing to show, so the first step a test takes is measured from a known
        // time.
        Frame(time);
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: the interface goes before the fonts and texts,
        // and the context's pointer is cleared before the text manager it points to is destroyed.
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // A point along the viewing direction, measured from the world's origin.
    kvVector3 Ahead(float distance) const { return {forward.X * distance, forward.Y * distance, forward.Z * distance}; }
    kvVector3 Project(kvVector3 world) const {
        kvVector3 screen{-1, -1, -1};
        EXPECT_TRUE(hud.screen.manager->ProjectPoint(&world, &screen));
        return screen;
    }
    // The sign of value picks the kind: negative is damage in the colour of its type, positive is
    // healing. A missed of 1 overrides both.
    void Add(std::int32_t value, std::uint8_t type, kvVector3 at, std::uint8_t missed = 0) {
        AUXDAMAGEINFO info;
        info.position = at;
        info.value = value;
        info.missed = missed;
        info.damageType = type;
        aux->AddDamageNumber(time, info);
    }
    // Frames of a second each (the longest step a frame counts) until every number is gone.
    void Expire() {
        for (int i = 0; i < 4; ++i) Frame(time + 1.0f);
    }
    // The life a number is drawn with in the next frame: what the frames before left it.
    float Life(std::size_t slot) const { return aux->GetDamageSlots()[slot].life; }
    // Callers pass time plus a step and this stores the result, so steps add up. The ASSERT ends
    // only this function, not the test that called it.
    void Frame(float at) {
        time = at;
        ASSERT_TRUE(hud.Frame([&] { return aux->Draw(time); }));
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    IFACEAUXWINDOW* aux = nullptr;
    IFACECOLORSET* colors = nullptr;
    IFACEFont* font = nullptr;
    kvVector3 forward{0, 0, 1};
    float time = 1.0f;
};

TEST_F(AuxDamageRoad, ANewNumberIsOpaqueInItsFirstFrameInItsTypesColourOrInHeal) {
    colors->DamageAnimationFlags = 0x800;  // no offsets, full size, no shadow
    const Rgb fire = Of(colors->GetDamageTypeColor(3, 0));
    const Rgb heal = Of(colors->Heal);
    // The zero counts further down prove nothing unless the two colours are further apart than the
    // tolerance they are searched with.
    ASSERT_FALSE(Near(fire, heal, 30));
    Add(-25, 3, Ahead(300));
    Frame(time + 0.001f);
    const Found damage = FindColour(fire, 4);
    EXPECT_GT(damage.count, 20) << "drawn at full alpha at once";
    EXPECT_EQ(FindColour(heal).count, 0);
    const kvVector3 at = Project(Ahead(300));
    EXPECT_NEAR((damage.left + damage.right) / 2.0, at.X, 4.0) << "centred on the projected point";
    // The number is drawn without its sign, so -25 must be as wide as "25". The + 1 is there
    // because left and right are both lit columns.
    EXPECT_NEAR(damage.right - damage.left + 1, font->GetBitmap()->GetTextWidth("25", 1.0f), 4);

    // The first number has to be gone, or its pixels would still be counted when the healing
    // number is checked.
    Expire();
    EXPECT_EQ(FindColour(fire).count, 0);
    Add(25, 3, Ahead(300));
    Frame(time + 0.001f);
    EXPECT_GT(FindColour(heal, 4).count, 20);
    EXPECT_EQ(FindColour(fire).count, 0) << "healing ignores the type";
}

TEST_F(AuxDamageRoad, TheSmallestValueIsDrawnByItsWholeMagnitudeAndMissesAsTheWord) {
    colors->DamageAnimationFlags = 0x800;
    // -2147483648 has no positive counterpart in 32 bits, so a plain negation could not give its
    // magnitude. The width of all ten digits shows that it was worked out in a wider or unsigned
    // form.
    Add(std::numeric_limits<std::int32_t>::min(), 0, Ahead(300));
    Frame(time + 0.001f);
    const Found number = FindColour(Of(colors->GetDamageTypeColor(0, 0)), 4);
    ASSERT_GT(number.count, 0);
    EXPECT_NEAR(number.right - number.left + 1, font->GetBitmap()->GetTextWidth("2147483648", 1.0f), 4);

    Expire();
    // Value and type are those of ordinary damage, so only the missed flag can turn this into the
    // word in its own colour.
    Add(-9, 3, Ahead(300), 1);
    Frame(time + 0.001f);
    const Found missed = FindColour(Of(colors->Missed), 4);
    ASSERT_GT(missed.count, 0);
    EXPECT_NEAR(missed.right - missed.left + 1, font->GetBitmap()->GetTextWidth("MISSED", 1.0f), 4);
}

TEST_F(AuxDamageRoad, DriftBitElevenRaisesTheNumberOneHundredTwentyUnitsOverItsLife) {
    colors->DamageAnimationFlags = 0x800;
    const Rgb fire = Of(colors->GetDamageTypeColor(3, 0));
    const kvVector3 start = Ahead(600);
    Add(-7, 3, start);
    Frame(time + 0.001f);
    const Found first = FindColour(fire, 60);
    ASSERT_GT(first.count, 0);
    // A second later it has risen 120 t units, at the same size.
    Frame(time + 1.0f);
    // A frame draws with the life left by the frames before it, so t is taken here, ahead of the
    // frame that is measured. With a quarter of the life left it would be 0.75 and the rise 90
    // units.
    const float t = 1.0f - Life(0) / IFACEAUXWINDOW::DamageLife;
    ASSERT_GT(t, 0.3f);
    Frame(time + 0.001f);
    // The number has faded by now and blends with what is behind it, so its pixels are further
    // from the pure colour and need a wider tolerance than the first frame.
    const Found later = FindColour(fire, 120);
    ASSERT_GT(later.count, 0);
    const kvVector3 raised = Project({start.X, start.Y + 120.0f * t, start.Z});
    const kvVector3 origin = Project(start);
    EXPECT_LT(raised.Y, origin.Y) << "up is up on the screen";
    // Compares how far the centre moved and not where it lies, which cancels any constant offset
    // between the glyphs and the projected point.
    EXPECT_NEAR((later.top + later.bottom) / 2.0 - (first.top + first.bottom) / 2.0, raised.Y - origin.Y, 4.0);
    EXPECT_NEAR(later.right - later.left, first.right - first.left, 2) << "keeps its size";
}

TEST_F(AuxDamageRoad, ModeZeroShrinksTheNumberAndANumberOutsideTheViewIsNotDrawnButAges) {
    colors->DamageAnimationFlags = 0;
    const Rgb fire = Of(colors->GetDamageTypeColor(3, 0));
    Add(-88, 3, Ahead(2000));
    Frame(time + 0.001f);
    const Found first = FindColour(fire, 60);
    ASSERT_GT(first.count, 0);
    Frame(time + 1.0f);
    Frame(time + 0.8f);
    // The share of life still left, again read before the frame that draws with it. The two long
    // steps above bring it under a half, so the shrinking is clearly larger than the 4-pixel
    // tolerance.
    const float a = Life(0) / IFACEAUXWINDOW::DamageLife;
    ASSERT_LT(a, 0.5f);
    Frame(time + 0.001f);
    const Found later = FindColour(fire, 160);
    ASSERT_GT(later.count, 0);
    EXPECT_NEAR(later.right - later.left, (first.right - first.left) * a, 4) << "the size follows the life left";

    Expire();
    // The mirror image of Ahead(300). Nothing is drawn for it, but it must still age, or such
    // numbers would hold their slots for good.
    const kvVector3 behind{-forward.X * 300, -forward.Y * 300, -forward.Z * 300};
    Add(-88, 3, behind);
    Frame(time + 0.001f);
    EXPECT_EQ(FindColour(fire).count, 0);
    Expire();
    int live = 0;
    for (const AUXDAMAGESLOT& slot : aux->GetDamageSlots()) live += slot.life >= 0.01f;
    EXPECT_EQ(live, 0) << "life runs out off screen too";
}

// ---- the target billboard

// A target that answers its box (26) and, when given one, its name (1001); no record (1013).
class BoxActor : public BASEWORLDACTOR {
public:
    BoxActor(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at, float half, const char* name)
        : BASEWORLDACTOR(context), at(at), half(half), name(name) {
        SetId(id);
        SetPosition(at);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The size check keeps the copy of six floats, 24 bytes, within the caller's buffer. The
        // low corner comes first, and both corners share one Z, so the box is flat.
        if (code == IFACEAUXWINDOW::MsgBounds && size >= 24) {
            const float box[6] = {at.X - half, at.Y - half, at.Z, at.X + half, at.Y + half, at.Z};
            std::memcpy(data, box, sizeof box);
            return 1;
        }
        if (code == IFACEAUXWINDOW::MsgName && name && size >= 8) {
            // Copies the pointer and not the text, hence the 8 bytes. The text must outlive the
            // actor, which the string literals used here do.
            std::memcpy(data, &name, sizeof name);
            return 1;
        }
        return 0;
    }
    kvVector3 at;
    float half;
    const char* name;
};

// A controller that answers the local player's GM level (5106) and nothing else.
class GmController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id != 5106 || size < 16) return false;
        // The answer holds the address of gmLevel at 0 and a 16-bit 1 at 8. As the address is that
        // of the member, a test changes the level just by assigning it.
        const BYTE* answer = &gmLevel;
        const std::uint16_t answered = 1;
        std::memcpy(data, &answer, sizeof answer);
        std::memcpy(static_cast<std::uint8_t*>(data) + 8, &answered, sizeof answered);
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    BYTE gmLevel = 0;
};

class BillboardRoad : public AuxDamageRoad {
protected:
    void SetUp() override {
        AuxDamageRoad::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        world = std::make_unique<WORLDMGR>(&hud.context, nullptr);
        hud.context.worldManager = world.get();
        // The interface is built a second time, now with the controller and with the world manager
        // in the context. The old aux pointer died with the old root, so it is fetched again.
        root.reset();
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        aux = root->aux;
        ASSERT_NE(aux, nullptr);
        colors = GetIFACEColorSet();
        Frame(time);
    }
    void TearDown() override {
        if (world) {
            // Actors leave the world while it and they still exist. The interface goes next, then
            // the world, and the actors themselves last.
            for (auto& actor : actors) world->RemoveActor(actor.get());
            root.reset();
            world.reset();
            hud.context.worldManager = nullptr;
        }
        actors.clear();
        AuxDamageRoad::TearDown();
    }
    BoxActor* Place(std::uint32_t id, kvVector3 at, float half, const char* name) {
        actors.push_back(std::make_unique<BoxActor>(&hud.context, id, at, half, name));
        EXPECT_TRUE(world->AddActor(actors.back().get()));
        // The plain pointer stays valid when the vector grows, since only the owning pointers move
        // and not the actors.
        return actors.back().get();
    }
    void Target(std::uint32_t id, const char* name) {
        AUXTARGETINFO record;
        record.actorId = static_cast<std::int32_t>(id);
        record.name = name;
        // Typing of the name counts from this time, so a target set now begins with its text still
        // incomplete.
        record.time = time;
        record.health = 30;
        record.maxHealth = 60;
        aux->SetTargetInfo(record);
    }
    GmController controller;
    std::unique_ptr<WORLDMGR> world;
    std::vector<std::unique_ptr<BoxActor>> actors;
};

TEST_F(BillboardRoad, BracketsAndTheFullNameOfANonPlayerTargetAreDrawnInTheGoodSpiritlightColourAfterTheTyping) {
    BoxActor* actor = Place(301, Ahead(300), 40.0f, "Sentry Drone of the Deep");
    // The record carries another name than the actor answers with. The width measured below fits
    // the actor's name, so its answer must win.
    Target(301, "asked name");
    IFACECOLOR good;
    GetSpiritlightColor(0, &good);
    ASSERT_EQ(Of(good), Of(colors->BBGoodSL));
    // The box on screen.
    const kvVector3 a = Project({actor->at.X - 40, actor->at.Y + 40, actor->at.Z});
    // Opposite corners of the box. The minimum and maximum below put them in order whichever way
    // the projection turns the axes.
    const kvVector3 b = Project({actor->at.X + 40, actor->at.Y - 40, actor->at.Z});
    const int left = int(std::min(a.X, b.X)), right = int(std::max(a.X, b.X));
    const int top = int(std::min(a.Y, b.Y)), bottom = int(std::max(a.Y, b.Y));
    // The box must be wide enough for a clear space between the brackets and narrow enough to stay
    // well inside the frame, or the pixel checks below would mean little.
    ASSERT_GT(right - left, 60);
    ASSERT_LT(right - left, 300);

    Frame(time + 0.1f);
    EXPECT_TRUE(aux->IsTyping());
    // A second after the target was set the 24-byte name is all there.
    for (int i = 0; i < 10; ++i) Frame(time + 0.1f);
    EXPECT_FALSE(aux->IsTyping());
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    auto lit = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        // Clamps to the frame so that a box near its edge cannot index outside the pixels; the
        // right and bottom limits are exclusive.
        for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
                count += Near(Channels(pixels[static_cast<std::size_t>(y) * kWidth + x]), Of(good), 40);
        return count;
    };
    const int e = BracketSize(right - left, bottom - top);
    EXPECT_GT(lit(left, top, left + e, top + e), 0) << "top-left bracket";
    EXPECT_GT(lit(right - e, bottom - e, right, bottom), 0) << "bottom-right bracket";
    EXPECT_EQ(lit(left + e + 2, top + e + 2, right - e - 2, bottom - e - 2), 0) << "the inside stays clear";
    // The name line above the box, as wide as the name.
    const int h = GetHudFont(HudFont::NamePlate)->GetLineHeight();
    FONTBITMAP* glyphs = GetHudFont(HudFont::NamePlate)->GetBitmap();
    const int width = glyphs->GetTextWidth("Sentry Drone of the Deep", 1.0f);
    // Two text lines and two pixels lie above the box. The name is the upper one, so only the
    // first h rows of this block are searched for it.
    const int block = 2 * h + 2;
    EXPECT_GT(lit(left, top - block, left + width, top - block + h), 30) << "the name";
    EXPECT_GT(lit(left + width - glyphs->GetTextWidth("Deep", 1.0f), top - block, left + width + 2,
                  top - block + h),
              5)
        << "the last word is typed out";
}

TEST_F(BillboardRoad, ABoxOfNoWidthDrawsNothing) {
    // With a half size of 0 the left and right edges project to the same column. The actor still
    // answers both messages, so the missing width alone stops the drawing.
    Place(302, Ahead(300), 0.0f, "Flat");
    Target(302, "Flat");
    for (int i = 0; i < 3; ++i) Frame(time + 0.5f);
    EXPECT_EQ(FindColour(Of(colors->BBGoodSL), 40).count, 0);
}

TEST_F(BillboardRoad, OnlyAGameMasterSeesTheIdAndHealthLinesBesideTheBox) {
    BoxActor* actor = Place(303, Ahead(300), 40.0f, "Guard");
    const kvVector3 a = Project({actor->at.X + 40, actor->at.Y + 40, actor->at.Z});
    const int right = int(a.X), top = int(a.Y);
    auto white = [&] {
        int count = 0;
        // A patch of 120 by 30 pixels just right of the box's upper right corner, clear of the
        // brackets, which are not white.
        for (std::uint32_t p : testsupport::ReadFramePixels(right + 2, top + 5, 120, 30))
            count += Near(Channels(p), Rgb{255, 255, 255}, 30);
        return count;
    };
    for (const BYTE level : {BYTE{0}, BYTE{2}}) {
        controller.gmLevel = level;
        Target(303, "Guard");
        for (int i = 0; i < 3; ++i) Frame(time + 0.5f);
        if (level)
            EXPECT_GT(white(), 20) << "\"GID:\" and \"HP:\" for a GM";
        else
            EXPECT_EQ(white(), 0) << "nothing beside the box for a player";
        // An actor id of -1 clears the target, so the second round starts from none and shows
        // nothing left over from the first.
        aux->SetTargetInfo([] { AUXTARGETINFO off; off.actorId = -1; return off; }());
    }
}

TEST(BillboardText, NamesWithManyBreaksGrowTheTextAndNoColourByteIsZero) {
    IFACECOLOR dark{{0.0f, 0.2f, 300.0f, 255.0f}};
    const std::string many = [] {
        std::string s;
        // Each break is two characters, a backslash and an n, so the 800 characters are cut to
        // 255: 127 whole breaks and one character over. With the colour bytes and the second line
        // the sum below is 650.
        for (int i = 0; i < 400; ++i) s += "\\n";
        return s;
    }();
    const std::string text = ComposeBillboardText(many, dark, "Clan", "", dark);
    // 255 characters of the name line hold 127 breaks, each followed by three colour bytes.
    EXPECT_EQ(text.size(), 3u + 255u + 127u * 3u + 2u + 3u + 6u);
    // A zero byte would end the text early for code that reads it as a C string, so channel values
    // below 1 are raised to 1; those above 255, like the 300 here, are capped.
    for (char c : text) EXPECT_NE(c, '\0');
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 1);
    EXPECT_EQ(static_cast<unsigned char>(text[2]), 255);
    const std::string thousand(1000, 'x');
    EXPECT_EQ(ComposeBillboardText(thousand, dark, "", "", dark).size(), 3u + 255u);
    EXPECT_EQ(BracketSize(100, 100), 13);
    EXPECT_EQ(BracketSize(248, 248), 32);
    // The same answer as for 248 by 248, so the longer side does not enlarge the brackets.
    EXPECT_EQ(BracketSize(1000, 248), 32);
    EXPECT_EQ(BracketSize(1000, 40), 6);
}

}  // namespace auxdamageroad
