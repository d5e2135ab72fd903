// Floating damage numbers on the sample installation, headless on the real device with the
// installed "DAMAGE" font and colours: the number is projected through the real camera,
// drawn in its colour from its first frame, rises along its path and fades out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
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

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Where the pixels of one colour lie in the frame.
struct Found {
    int count = 0;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    double centreY = 0.0;
};
Found FindColour(Rgb colour, int tolerance = 30) {
    Found found;
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    double sumY = 0.0;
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
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        hud.context.texts = texts.get();
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        aux = root->aux;
        ASSERT_NE(aux, nullptr);
        aux->SeedDamageRandom(5);
        colors = GetIFACEColorSet();
        ASSERT_NE(colors, nullptr);
        font = GetHudFont(HudFont::Damage).get();
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->GetBitmap(), nullptr);
        ASSERT_TRUE(hud.screen.manager->MakeCamera(kWidth, kHeight));
        kvTransform camera{};
        hud.screen.manager->GetCameraTransform(&camera);
        kvTransform_GetForward(&camera, &forward);
        Frame(time);
    }
    void TearDown() override {
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    kvVector3 Ahead(float distance) const { return {forward.X * distance, forward.Y * distance, forward.Z * distance}; }
    kvVector3 Project(kvVector3 world) const {
        kvVector3 screen{-1, -1, -1};
        EXPECT_TRUE(hud.screen.manager->ProjectPoint(&world, &screen));
        return screen;
    }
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
    ASSERT_FALSE(Near(fire, heal, 30));
    Add(-25, 3, Ahead(300));
    Frame(time + 0.001f);
    const Found damage = FindColour(fire, 4);
    EXPECT_GT(damage.count, 20) << "drawn at full alpha at once";
    EXPECT_EQ(FindColour(heal).count, 0);
    const kvVector3 at = Project(Ahead(300));
    EXPECT_NEAR((damage.left + damage.right) / 2.0, at.X, 4.0) << "centred on the projected point";
    EXPECT_NEAR(damage.right - damage.left + 1, font->GetBitmap()->GetTextWidth("25", 1.0f), 4);

    Expire();
    EXPECT_EQ(FindColour(fire).count, 0);
    Add(25, 3, Ahead(300));
    Frame(time + 0.001f);
    EXPECT_GT(FindColour(heal, 4).count, 20);
    EXPECT_EQ(FindColour(fire).count, 0) << "healing ignores the type";
}

TEST_F(AuxDamageRoad, TheSmallestValueIsDrawnByItsWholeMagnitudeAndMissesAsTheWord) {
    colors->DamageAnimationFlags = 0x800;
    Add(std::numeric_limits<std::int32_t>::min(), 0, Ahead(300));
    Frame(time + 0.001f);
    const Found number = FindColour(Of(colors->GetDamageTypeColor(0, 0)), 4);
    ASSERT_GT(number.count, 0);
    EXPECT_NEAR(number.right - number.left + 1, font->GetBitmap()->GetTextWidth("2147483648", 1.0f), 4);

    Expire();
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
    const float t = 1.0f - Life(0) / IFACEAUXWINDOW::DamageLife;
    ASSERT_GT(t, 0.3f);
    Frame(time + 0.001f);
    const Found later = FindColour(fire, 120);
    ASSERT_GT(later.count, 0);
    const kvVector3 raised = Project({start.X, start.Y + 120.0f * t, start.Z});
    const kvVector3 origin = Project(start);
    EXPECT_LT(raised.Y, origin.Y) << "up is up on the screen";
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
    const float a = Life(0) / IFACEAUXWINDOW::DamageLife;
    ASSERT_LT(a, 0.5f);
    Frame(time + 0.001f);
    const Found later = FindColour(fire, 160);
    ASSERT_GT(later.count, 0);
    EXPECT_NEAR(later.right - later.left, (first.right - first.left) * a, 4) << "the size follows the life left";

    Expire();
    const kvVector3 behind{-forward.X * 300, -forward.Y * 300, -forward.Z * 300};
    Add(-88, 3, behind);
    Frame(time + 0.001f);
    EXPECT_EQ(FindColour(fire).count, 0);
    Expire();
    int live = 0;
    for (const AUXDAMAGESLOT& slot : aux->GetDamageSlots()) live += slot.life >= 0.01f;
    EXPECT_EQ(live, 0) << "life runs out off screen too";
}

}  // namespace auxdamageroad
