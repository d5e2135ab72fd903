// The drone HUD under a real HUD root on the sample installation, with the drone test
// actor as the host's controlled actor, drawn on the headless device and read back: the
// gauges' fills and colours with the guards for a maximum of 0, fractions above 1 and
// values that are no number, the slider marks, nothing outside mode 8 or without a
// controlled actor, and the narrow layout at 800 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacedronehud.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/dronetestactor.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace dronehudroad {

using testsupport::Rgb;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
bool Near(Rgb a, Rgb b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// A read that does not give exactly one pixel becomes -1 on all channels, which at the tolerance
// of 8 matches no colour with a channel above 7, so the check fails instead of passing.
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 30) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}

// The tests call Start themselves, since the layout depends on the screen size they choose. The
// root, the actor and the device last from Start to Stop, and the context holds only a raw pointer
// to the actor.
class DroneHudRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void TearDown() override { Stop(); }
    void Start(int width, int height) {
        Stop();
        const std::string error = hud.Start(installation->path() / "install", width, height);
        ASSERT_TRUE(error.empty()) << error;
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        drone = std::make_unique<testsupport::DroneTestActor>(&hud.context);
        hud.context.controlledActor = drone.get();
        droneHud = root->droneHud;
        ASSERT_NE(droneHud, nullptr);
        root->SetHudMode(HudMode::Drone);
        ASSERT_EQ(root->GetHudMode(), HudMode::Drone);
        started = true;
    }
    // May run twice, from a test's Start and from TearDown; started makes the second call do
    // nothing. The actor leaves the context before it is destroyed, and the fonts go while the
    // device is still up.
    void Stop() {
        if (!started) return;
        started = false;
        hud.context.controlledActor = nullptr;
        root.reset();
        drone.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.Stop();
    }
    // Draws the drone HUD directly, past the root, so what the root would add is not in the
    // picture. The clock moves 0.2 s per call.
    void DrawTwice() {
        hud.Frame([&] { return droneHud->Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return droneHud->Draw(time += 0.1f); }));
    }
    const IFACECOLORSET& Colors() const { return *GetIFACEColorSet(); }
    // The wide layout at 1024 x 768: the window's corner and g.
    static constexpr int kX = (1024 - 848) / 2 + 6, kY = (768 - 328) / 2, kG = 24;

    testsupport::InstalledHud hud;
    std::unique_ptr<BASEIFACE> root;
    std::unique_ptr<testsupport::DroneTestActor> drone;
    IFACEDRONEHUD* droneHud = nullptr;
    bool started = false;
    float time = 0.0f;
};

TEST(DroneHud, FractionsAreClampedAndGuarded) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, maximum, fraction;
    } const cases[] = {{50, 100, 0.5f}, {150, 100, 1.0f}, {-5, 100, 0.0f}, {50, 0, 0.0f},  {50, -10, 0.0f},
                       {nan, 100, 0.0f}, {50, nan, 0.0f},  {inf, 100, 0.0f}, {50, inf, 0.0f}, {1e-30f, 1e-38f, 1.0f}};
    // A maximum that is 0, negative or not finite gives 0, and so does an infinite value, which is
    // not clamped to 1. The last case has two tiny but valid numbers: 1e-30 / 1e-38 is about 1e8,
    // clamped to 1.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(IFACEDRONEHUD::Fraction(c.value, c.maximum), c.fraction) << c.value << "/" << c.maximum;
    EXPECT_EQ(IFACEDRONEHUD::TapeHeading(30.0f, 30), 90) << "heading at the reference";
    // The heading less the reference plus 90, wrapped into a full turn: 390 - 30 + 90 = 450, so
    // 90; below, -100 - 0 + 90 = -10, so 350.
    EXPECT_EQ(IFACEDRONEHUD::TapeHeading(390.0f, 30), 90) << "a full turn later";
    EXPECT_EQ(IFACEDRONEHUD::TapeHeading(-100.0f, 0), 350);
    EXPECT_EQ(IFACEDRONEHUD::TapeHeading(nan, 0), 90);
    // 3e9 lies past the range of a 32-bit int, so the angle has to be reduced before it becomes
    // one: 3e9 is 120 past a whole number of turns.
    EXPECT_EQ(IFACEDRONEHUD::TapeHeading(3e9f, 0), IFACEDRONEHUD::TapeHeading(std::fmod(3e9f, 360.0f), 0));
}

TEST_F(DroneHudRoad, TheEnergyGaugeFillsInItsColourAndAnEmptyOrBrokenOneShowsZero) {
    Start(1024, 768);
    const IFACECOLORSET& c = Colors();
    // With kX 94, kY 220 and kG 24 the gauge spans x 266 to 345 and ends at y 352: 79 columns, and
    // 127 rows when full.
    const int left = kX + kG + 148, right = kX + kG + 227, bottom = kY + 132;
    struct Case {
        const char* what;
        float energy, maximum;
        // A fraction of 127 without its remainder: 40 % is 50.8, so 50 rows, and 20 % is 25.4, so
        // 25. The check allows two rows either way.
        int filled;                  // rows from the bottom
        const IFACECOLOR* colour;
    } const cases[] = {
        {"full", 100, 100, 127, &c.FullEnergy},
        {"above the maximum", 300, 100, 127, &c.FullEnergy},
        {"40 %", 40, 100, 50, &c.MediumEnergy},
        {"20 %", 20, 100, 25, &c.LowEnergy},
        {"none", 0, 100, 0, nullptr},
        {"maximum 0", 50, 0, 0, nullptr},
        {"no number", std::numeric_limits<float>::quiet_NaN(), 100, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        drone->state.energy = k.energy;
        drone->state.maxEnergy = k.maximum;
        DrawTwice();
        const int mid = (left + right) / 2;
        // All three tones are counted, so a gauge in the right colour with leftovers of another
        // fails too; without a colour in the case, all three must be absent.
        for (const IFACECOLOR* tone : {&c.FullEnergy, &c.MediumEnergy, &c.LowEnergy}) {
            const int shown = CountNear(left, bottom - 127, right, bottom, Of(*tone), 12);
            if (tone == k.colour)
                EXPECT_NEAR(shown, 79 * k.filled, 79 * 2) << "rows of " << k.filled;
            else
                EXPECT_EQ(shown, 0);
        }
        if (k.filled > 0) {
            EXPECT_TRUE(Near(PixelAt(mid, bottom - 1), Of(*k.colour))) << PixelAt(mid, bottom - 1);
        }
        // The percentage above the window in DroneBase: "0%" is narrower than "100%".
        const int text = CountNear(kX + kG + 252, kY - 7, kX + kG + 330, kY + 8, Of(c.DroneBase), 40);
        EXPECT_GT(text, 0);
    }
}

TEST_F(DroneHudRoad, SupplyDistanceAndSlidersWithTheirGuards) {
    Start(1024, 768);
    const IFACECOLORSET& c = Colors();
    drone->state.supply = 9;
    drone->state.maxSupply = 0;
    drone->state.maxRange = 100.0f;
    drone->state.position[0] = 80.0f;  // 80 % of the range from the control point
    drone->state.secondSliderMax = 0.0f;
    drone->state.secondSlider = 5.0f;
    drone->state.firstSliderMax = 0.0f;
    drone->state.firstSlider = 5.0f;
    DrawTwice();
    const int sl = kX + kG + 562, sr = kX + kG + 641;
    for (const IFACECOLOR* tone : {&c.FullEnergy, &c.MediumEnergy, &c.LowEnergy})
        EXPECT_EQ(CountNear(sl, kY + 5, sr, kY + 132, Of(*tone), 12), 0) << "a maximum supply of 0 is empty";
    // 80 % of 127 rows is 101, counted down from kY + 197: row 50 is inside, row 110 below is past
    // the end. This far from the control point the gauge is in the low colour.
    EXPECT_TRUE(Near(PixelAt((sl + sr) / 2, kY + 197 + 50), Of(c.LowEnergy))) << PixelAt((sl + sr) / 2, kY + 247);
    EXPECT_FALSE(Near(PixelAt((sl + sr) / 2, kY + 197 + 110), Of(c.LowEnergy))) << "101 rows only";
    // Maxima of 0: both marks at their value-0 places.
    EXPECT_TRUE(Near(PixelAt(kX + 140 + 48 + 5, kY + 165), Of(c.DroneBase))) << PixelAt(kX + 193, kY + 165);
    EXPECT_TRUE(Near(PixelAt(kX + 639 + 5, kY + 165), Of(c.DroneBase))) << PixelAt(kX + 644, kY + 165);

    // At the control point the distance gauge is empty.
    drone->state.position[0] = 0.0f;
    // Now the other way round: the supply is full and the distance gauge empty, so the gauges are
    // seen to keep their own values.
    drone->state.maxSupply = 10;
    drone->state.supply = 10;
    DrawTwice();
    for (const IFACECOLOR* tone : {&c.FullEnergy, &c.MediumEnergy, &c.LowEnergy})
        EXPECT_EQ(CountNear(sl, kY + 197, sr, kY + 197 + 127, Of(*tone), 12), 0);
    EXPECT_TRUE(Near(PixelAt((sl + sr) / 2, kY + 100), Of(c.FullEnergy))) << "a full supply";
}

TEST_F(DroneHudRoad, NothingOutsideModeEightOrWithoutAControlledActor) {
    Start(1024, 768);
    const IFACECOLORSET& c = Colors();
    drone->state.energy = 100;
    drone->state.maxEnergy = 100;
    DrawTwice();
    const int frame = CountNear(kX, kY - 10, kX + 848, kY + 328, Of(c.DroneBase), 20);
    EXPECT_GT(frame, 500) << "the frame in mode 8";
    EXPECT_GT(drone->stateAsked, 0);

    root->SetHudMode(HudMode::Countdown);
    // Cleared after the draws in mode 8, so the sum below counts just the two frames in the other
    // mode.
    drone->stateAsked = drone->headingAsked = 0;
    DrawTwice();
    EXPECT_EQ(CountNear(kX, kY - 10, kX + 848, kY + 328, Of(c.DroneBase), 20), 0);
    EXPECT_EQ(drone->stateAsked + drone->headingAsked, 0) << "nothing asked outside mode 8";

    root->SetHudMode(HudMode::Drone);
    hud.context.controlledActor = nullptr;
    DrawTwice();
    EXPECT_EQ(CountNear(kX, kY - 10, kX + 848, kY + 328, Of(c.DroneBase), 20), 0) << "no drone, nothing drawn";
    EXPECT_EQ(CountNear(kX, kY - 10, kX + 848, kY + 328, Of(c.FullEnergy), 20), 0);
}

// The HUD root's own frame in mode 8 (entered through its drone request) draws it.
TEST_F(DroneHudRoad, TheHudRootDrawsItInTheDroneMode) {
    Start(1024, 768);
    root->SetHudMode(HudMode::Play);
    std::uint8_t on = 1;
    ASSERT_TRUE(root->HandleMessage(HUDREQ_DRONEMODE, sizeof on, &on));
    drone->state.energy = 100;
    drone->state.maxEnergy = 100;
    // The mode asked for is entered while the root draws, so the loop gives it up to four frames;
    // the assertion after it stops the test if that was not enough.
    for (int frame = 0; frame < 4 && root->GetEnteredMode() != HudMode::Drone; ++frame)
        hud.Frame([&] { return root->Draw(time += 0.1f, 1); });
    ASSERT_EQ(root->GetEnteredMode(), HudMode::Drone);
    ASSERT_TRUE(hud.Frame([&] { return root->Draw(time += 0.1f, 1); }));
    const IFACECOLORSET& c = Colors();
    EXPECT_TRUE(Near(PixelAt(kX + kG + 180, kY + 100), Of(c.FullEnergy))) << PixelAt(kX + kG + 180, kY + 100);
    EXPECT_GT(drone->stateAsked, 0);
}

// Without a world the compass reference is 0: a heading of 0 is c = 90.
TEST_F(DroneHudRoad, TheCompassTapeTurnsWithTheHeadingAndAFullTurnBringsItBack) {
    Start(1024, 768);
    // Reads a strip of 200 by 12 pixels. The clock moves on with each call, so two equal strips
    // also show that the tape does not depend on the time.
    const auto band = [&](float heading) {
        drone->heading.heading = heading;
        DrawTwice();
        return testsupport::ReadFramePixels(kX + 319, kY + 316, 200, 12);
    };
    const std::vector<std::uint32_t> ahead = band(0.0f);
    const IFACECOLORSET& c = Colors();
    int lit = 0;
    // The wide tolerance of 90 takes in softened edges; the test for 0 keeps plain black from
    // counting.
    for (std::uint32_t p : ahead) lit += Near(Channels(p), Of(c.DroneBase), 90) && (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 50) << "the tape and its labels in the HUD's colour";
    EXPECT_EQ(band(0.0f), ahead) << "the same heading, the same tape";
    EXPECT_EQ(band(360.0f), ahead) << "a full turn";
    EXPECT_NE(band(45.0f), ahead);
    EXPECT_NE(band(7.0f), ahead) << "the tape moves between the labels too";
    // The actor still has a heading of 0 but no longer answers for it, and the strip must be
    // wholly black.
    drone->answersHeading = false;
    const std::vector<std::uint32_t> none = band(0.0f);
    int drawn = 0;
    for (std::uint32_t p : none) drawn += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(drawn, 0) << "no heading, no tape";
}

TEST_F(DroneHudRoad, EightHundredPixelsWideUsesTheNarrowLayout) {
    Start(800, 600);
    EXPECT_TRUE(IFACEDRONEHUD::IsNarrow());
    const int x = 6, y = (600 - 328) / 2;
    EXPECT_EQ(droneHud->GetX(), x);
    EXPECT_EQ(droneHud->GetY(), y);
    EXPECT_EQ(droneHud->GetWidth(), 800);
    drone->state.energy = 100;
    drone->state.maxEnergy = 100;
    DrawTwice();
    const IFACECOLORSET& c = Colors();
    // Here the gauge runs from x + 148 to x + 227. With kG it would run from x + 172 to x + 251,
    // and the second pixel at x + 240 would be lit.
    EXPECT_TRUE(Near(PixelAt(x + 190, y + 100), Of(c.FullEnergy))) << PixelAt(x + 190, y + 100);
    EXPECT_FALSE(Near(PixelAt(x + 240, y + 100), Of(c.FullEnergy))) << "no g in the narrow layout";
}

}  // namespace dronehudroad
