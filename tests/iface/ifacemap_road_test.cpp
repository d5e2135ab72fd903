// The compass and the small map window of a real HUD root over the sample installation,
// drawn through the 2D layer on the headless device and read back: the installed skins,
// compass sheet, marker and map picture, the installed definitions (with test maps added
// beside the sample's row) and texts. The host answers the current world's id and a
// controller the player's position and heading.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/worldmgr.h"
#include "gamebase/gamecalendar.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacemap.h"
#include "iface/ifacemapwindow.h"
#include "iface/ifacetextbox.h"
#include "tests/support/bmpfile.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/worldidhost.h"
#include "tests/support/worldmgrworlds.h"
#include "worldactor/player/ctrlactor.h"

namespace ifacemap_road {

using testsupport::InstalledHud;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The player as the HUD asks it: its position (10) and its view angles (150).
class PlayerAnswers : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 10 && size == 12 && data && answersPosition) {
            std::memcpy(data, position.data(), 12);
            return true;
        }
        if (id == CtrlMessage::GetAngles && size == 12 && data && answersHeading) {
            const float angles[3] = {0.0f, heading, 0.0f};
            std::memcpy(data, angles, 12);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    float heading = 0.0f;
    bool answersPosition = true;
    bool answersHeading = true;
};

constexpr int kWidth = 1024, kHeight = 768;
// The test maps: pixel (x, y) of a map of side n shows map pixel (256 x / n, 256 y / n) as
// red and green, over a blue of 200 that nothing else on the screen has.
constexpr int kMapBlue = 200;
std::uint32_t GradientTexel(int x, int y, int side) {
    const std::uint32_t r = static_cast<std::uint32_t>(x * 256 / side), g = static_cast<std::uint32_t>(y * 256 / side);
    return (r << 16) | (g << 8) | kMapBlue;
}
// Worlds of the test maps (Maps rows 5..): bitmaps 2101 (256 wide), 2102 (512 wide),
// the 256-wide one at a scale of 0 and of infinity, and one unknown id.
constexpr std::int32_t kGradientWorld = 5, kWideWorld = 6, kFlatWorld = 7, kEndlessScaleWorld = 8, kUnknownBitmapWorld = 9,
                         kNoWidthWorld = 10;
constexpr std::int32_t kNoMapWorld = 2;  // the hall: a world without a Maps row
const char* const kTestMaps =
    "5,1,5,2101,128,128,0,0,1,0,0\n"
    "6,1,6,2102,128,128,0,0,1,0,0\n"
    "7,1,7,2101,128,128,0,0,0,0,0\n"
    "8,1,8,2101,128,128,0,0,inf,0,0\n"
    "9,1,9,3000,128,128,0,0,1,0,0\n"
    "10,1,10,2103,128,128,0,0,1,0,0\n";

class MapRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const auto install = installation->path() / "install";
        const std::string maps = testfiles::ReadFile(install / "definitions" / "Maps.csv");
        if (maps.find("\n5,1,5,") == std::string::npos)
            testfiles::WriteFile(install / "definitions" / "Maps.csv", maps + kTestMaps);
        testfiles::WriteFile(install / "gfx" / "testmap256.bmp",
                             testfiles::ColourBmp(256, 256, [](int x, int y) { return GradientTexel(x, y, 256); }));
        testfiles::WriteFile(install / "gfx" / "testmap0.bmp", testfiles::ColourBmp(0, 8, [](int, int) { return 0u; }));
        testfiles::WriteFile(install / "gfx" / "testmap512.bmp",
                             testfiles::ColourBmp(512, 512, [](int x, int y) { return GradientTexel(x, y, 512); }));

        const std::string error = hud.Start(install, kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        hud.textures->AddFile(".\\gfx\\testmap256.bmp", 2101, 3);
        hud.textures->AddFile(".\\gfx\\testmap512.bmp", 2102, 3);
        hud.textures->AddFile(".\\gfx\\testmap0.bmp", 2103, 3);
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = hud.context.englishTexts = texts.get();
        hud.context.calendar = &calendar;
        host().worldId = 1;
        hud.context.host = &host();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, &player);
        // Plain colours, so what is drawn reaches the screen as it is in the pictures.
        GetIFACEColorSet()->Default = {{255, 255, 255, 255}};
        GetIFACEColorSet()->DefaultText = {{255, 255, 255, 255}};
        compass = root->compass;
        map = root->map;
        ASSERT_NE(compass, nullptr);
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override {
        root.reset();
        Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = hud.context.englishTexts = nullptr;
        hud.context.calendar = nullptr;
        texts.reset();
        hud.Stop();
    }
    static testsupport::WorldIdHost& host() { return testsupport::TheWorldIdHost(); }

    // A frame as the HUD runs its two windows: update, then the compass and the map
    // drawn; twice the first time, as fetched textures reach the device a frame later.
    void Frame(float time = 1.0f) {
        for (int i = settled ? 1 : 2; i > 0; --i)
            hud.Frame([&] {
                map->Update(0.02f);
                compass->Draw(time);
                map->Draw(time);
                return true;
            });
        settled = true;
    }
    void ShowWorld(std::int32_t world) {
        host().worldId = world;
        map->ShowMap();
        Frame();
        Frame();
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        if (pixel.size() != 1) return {-1, -1, -1};
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }
    static int Count(int left, int top, int right, int bottom, bool (*match)(Rgb)) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
            count += match({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}) ? 1 : 0;
        return count;
    }
    // The map's blue, but not the grey of a text's edge.
    static bool MapPixel(Rgb p) {
        return std::abs(p.b - kMapBlue) <= 3 && (std::abs(p.r - p.b) > 6 || std::abs(p.g - p.b) > 6);
    }
    // The window's opening, through which the map is seen.
    int OpeningCount(bool (*match)(Rgb)) const {
        return Count(MapX + 25, MapY + 14, MapX + 139 - 15, MapY + 113 - 6, match);
    }
    // The map pixel (r, g) the view shows at a point of the window, for the full view.
    static Rgb ViewAt(int dx, int dy, int left = 64, int top = 64) {
        return {left + dx * 128 / 139, top + dy * 128 / 113, kMapBlue};
    }

    static constexpr int MapX = 143, MapY = 34;
    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    GAMECALENDAR calendar;
    PlayerAnswers player;
    std::unique_ptr<BASEIFACE> root;
    IFACECOMPASS* compass = nullptr;
    IFACEMAPWINDOW* map = nullptr;
    bool settled = false;
};

// --- the map record

TEST_F(MapRoad, TheRecordLoadsTheSampleWorldsRowOnceAndNothingWithoutAWorld) {
    IFACEMAP record(&hud.context);
    host().worldId.reset();
    EXPECT_FALSE(record.Load()) << "the host names no world";
    host().worldId = 0;
    EXPECT_FALSE(record.Load()) << "no world above 0";
    host().worldId = kNoMapWorld;
    EXPECT_FALSE(record.Load()) << "no Maps row";
    EXPECT_FALSE(record.HasMap());

    host().worldId = 1;
    ASSERT_TRUE(record.Load());
    EXPECT_TRUE(record.HasMap());
    EXPECT_EQ(record.GetWorldId(), 1);
    EXPECT_EQ(record.GetBitmapId(), 2100);
    EXPECT_FLOAT_EQ(record.GetTexelScale(), 1.0f);
    EXPECT_EQ(record.GetOriginPixelX(), 128);
    EXPECT_EQ(record.GetOriginPixelY(), 128);
    EXPECT_FLOAT_EQ(record.GetOriginX(), 128.0f);
    EXPECT_FLOAT_EQ(record.GetOriginZ(), 264.0f);
    EXPECT_FLOAT_EQ(record.GetScale(), 0.4f);
    ASSERT_EQ(record.GetMarkers().size(), 1u);
    EXPECT_EQ(record.GetMarkers()[0].id, 1);
    EXPECT_EQ(record.GetMarkers()[0].name, "Exit to the hall");
    const int asked = host().asked;
    EXPECT_FALSE(record.Load()) << "a loaded world returns at once";
    EXPECT_EQ(host().asked, asked);

    record.Release();
    EXPECT_FALSE(record.HasMap());
    EXPECT_EQ(record.GetWorldId(), IFACEMAP::NoWorld);
    EXPECT_TRUE(record.GetMarkers().empty());
    record.Reload();
    EXPECT_TRUE(record.HasMap());
}

TEST_F(MapRoad, ABitmapTheTexturesDoNotKnowLeavesTheWorldUnloadedAndTheMarkersAreNotAddedUp) {
    IFACEMAP record(&hud.context);
    host().worldId = kUnknownBitmapWorld;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(record.Load()) << "the row is read";
        EXPECT_FALSE(record.HasMap());
        EXPECT_EQ(record.GetWorldId(), IFACEMAP::NoWorld) << "so the next call tries again";
        EXPECT_EQ(record.GetBitmapId(), IFACEMAP::NoBitmap);
        EXPECT_TRUE(record.GetMarkers().empty());
    }
}

TEST_F(MapRoad, ThePlacementTurnsWithTheCompassNorthAndStaysFiniteFarOut) {
    host().worldId = 1;
    IFACEMAP record(&hud.context);
    ASSERT_TRUE(record.Load());
    double h = 0, v = 0;
    // North 0: world z runs to the right, x upwards; the start of room 1 and change point 7.
    EXPECT_TRUE(record.WorldToMap(128.0f, 128.0f, 0, &h, &v));
    EXPECT_EQ(h, 74.0);
    EXPECT_EQ(v, 128.0);
    EXPECT_TRUE(record.WorldToMap(96.0f, 352.0f, 0, &h, &v));
    EXPECT_EQ(h, 163.0);
    EXPECT_EQ(v, 140.0);
    // North 90: x to the right, z downwards.
    EXPECT_TRUE(record.WorldToMap(178.0f, 264.0f, 90, &h, &v));
    EXPECT_EQ(h, 148.0);
    EXPECT_EQ(v, 128.0);
    // Far out of every 32-bit pixel: kept as it is, for the view to cut.
    EXPECT_TRUE(record.WorldToMap(0.0f, 3.0e38f, 0, &h, &v));
    EXPECT_GT(h, 1.0e37);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(record.WorldToMap(nan, 0.0f, 0, &h, &v));
    EXPECT_EQ(h, 128.0);
    EXPECT_EQ(v, 128.0);
}

// --- the map window

TEST_F(MapRoad, APlayerAtTheOriginSeesTheMiddleOfTheMapAtBothBitmapWidths) {
    for (std::int32_t world : {kGradientWorld, kWideWorld}) {
        SCOPED_TRACE(world);
        player.position = {0.0f, 0.0f, 0.0f};
        ShowWorld(world);
        ASSERT_TRUE(map->GetMap().HasMap());
        EXPECT_FLOAT_EQ(map->GetMap().GetTexelScale(), world == kWideWorld ? 0.5f : 1.0f);
        const RECT source = map->GetSourceDrawn();
        EXPECT_EQ(source.left, 64);
        EXPECT_EQ(source.top, 64);
        EXPECT_EQ(source.right, 192);
        EXPECT_EQ(source.bottom, 192);
        const RECT destination = map->GetDestinationDrawn();
        EXPECT_EQ(destination.left, MapX);
        EXPECT_EQ(destination.right, MapX + 139);
        // Map pixels as drawn: the same on both bitmaps, the 512 one read at twice the texels.
        for (auto [dx, dy] : {std::pair{30, 20}, std::pair{100, 90}, std::pair{45, 80}})
            EXPECT_TRUE(Near(PixelAt(MapX + dx, MapY + dy), ViewAt(dx, dy), 3))
                << dx << "," << dy << ": " << PixelAt(MapX + dx, MapY + dy) << " for " << ViewAt(dx, dy);
        // The opening's left edge, at x + 25, takes the column before it as every quad's edge does.
        EXPECT_EQ(Count(MapX, MapY, MapX + 24, MapY + 113, MapPixel), 0) << "nothing left of the opening";
        EXPECT_EQ(Count(MapX + 124, MapY, MapX + 139, MapY + 113, MapPixel), 0) << "nothing right of it";
        // The marker's disc at the view's middle, in its own colour.
        EXPECT_TRUE(Near(PixelAt(MapX + 57 + 12, MapY + 39 + 17), {255, 96, 32}, 8))
            << PixelAt(MapX + 57 + 12, MapY + 39 + 17);
    }
}

TEST_F(MapRoad, NearAnEdgeTheSourceAndTheDestinationShrinkTogether) {
    // z -108 puts the player at map pixel 20 across: 44 pixels of the view lie off the map.
    player.position = {0.0f, 0.0f, -108.0f};
    ShowWorld(kGradientWorld);
    const RECT source = map->GetSourceDrawn();
    EXPECT_EQ(source.left, 0);
    EXPECT_EQ(source.right, 84);
    EXPECT_EQ(source.top, 64);
    const RECT destination = map->GetDestinationDrawn();
    EXPECT_EQ(destination.left, MapX + 44);
    EXPECT_EQ(destination.right, MapX + 139);
    EXPECT_FALSE(MapPixel(PixelAt(MapX + 40, MapY + 50))) << "off the map: the frame's opening";
    const Rgb inside = PixelAt(MapX + 60, MapY + 50);
    EXPECT_TRUE(MapPixel(inside)) << inside;
    EXPECT_NEAR(inside.r, 16 * 84 / 95, 3) << "the shrunk part stretched alike";

    // Far off every side: nothing of the map, no integer overflow.
    for (std::array<float, 3> far : {std::array<float, 3>{0.0f, 0.0f, 1.0e9f}, std::array<float, 3>{-3.0e38f, 0.0f, 0.0f},
                                     std::array<float, 3>{0.0f, 0.0f, 200.0f}}) {
        player.position = far;
        Frame();
        EXPECT_EQ(map->GetSourceDrawn().right - map->GetSourceDrawn().left, 0) << far[0] << "," << far[2];
        EXPECT_EQ(OpeningCount(MapPixel), 0);
    }
}

// The window (139 x 113) is shorter than the 128-pixel view, so near the map's top or
// left a part of the map can be in view while nothing of it reaches the window, or the
// cut is thinner than a pixel: such a view is none, with both rectangles empty.
TEST(MapView, AViewThatReachesNoPixelOfTheWindowOrTheMapIsNone) {
    struct Case {
        double h, v;
        bool shown;
    } const cases[] = {
        {128.0, 128.0, true},   // the middle
        {128.0, -60.0, false},  // 4 map rows in view, all above the window's bottom
        {-63.5, 128.0, false},  // half a map pixel across
        {128.0, -63.9, false},  // a tenth of a map pixel down
        {128.0, -40.0, true},   // 24 map rows, the lowest 11 of them in the window
        {319.0, 128.0, true},   // the map's last pixel column
    };
    for (const Case& c : cases) {
        RECT source{1, 1, 1, 1}, destination{1, 1, 1, 1};
        const bool shown = IFACEMAPWINDOW::ViewOf(c.h, c.v, 139, 113, &source, &destination);
        EXPECT_EQ(shown, c.shown) << c.h << "," << c.v;
        if (shown) {
            EXPECT_GT(source.right, source.left) << c.h << "," << c.v;
            EXPECT_GT(source.bottom, source.top) << c.h << "," << c.v;
            EXPECT_GT(destination.right, destination.left) << c.h << "," << c.v;
            EXPECT_GT(destination.bottom, destination.top) << c.h << "," << c.v;
        } else {
            EXPECT_EQ(source.right - source.left, 0) << c.h << "," << c.v;
            EXPECT_EQ(source.bottom - source.top, 0) << c.h << "," << c.v;
            EXPECT_EQ(destination.right - destination.left, 0) << c.h << "," << c.v;
        }
    }
}

TEST_F(MapRoad, APositionThatIsNoNumberKeepsTheLastGoodPlace) {
    player.position = {-20.0f, 0.0f, 30.0f};
    ShowWorld(kGradientWorld);
    const RECT good = map->GetSourceDrawn();
    EXPECT_EQ(good.left, 128 + 30 - 64);
    EXPECT_EQ(good.top, 128 + 20 - 64);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        player.position = {bad, 0.0f, bad};
        Frame();
        EXPECT_EQ(map->GetSourceDrawn().left, good.left);
        EXPECT_EQ(map->GetSourceDrawn().top, good.top);
    }
}

TEST_F(MapRoad, AScaleOfZeroOrInfinityShowsTheMapWithoutMoving) {
    for (std::int32_t world : {kFlatWorld, kEndlessScaleWorld}) {
        SCOPED_TRACE(world);
        for (std::array<float, 3> at : {std::array<float, 3>{0.0f, 0.0f, 0.0f}, std::array<float, 3>{50.0f, 0.0f, 1.0e10f}}) {
            player.position = at;
            ShowWorld(world);
            ASSERT_NE(FindMapDef(world), nullptr);
            EXPECT_TRUE(map->GetMap().HasMap()) << map->GetMap().GetWorldId() << " " << FindMapDef(world)->Scale;
            EXPECT_EQ(map->GetSourceDrawn().left, 64);
            EXPECT_EQ(map->GetSourceDrawn().top, 64);
            EXPECT_GT(OpeningCount(MapPixel), 5000);
        }
    }
}

TEST_F(MapRoad, AMapBitmapOfNoWidthIsRefusedAndSaysThereIsNoMap) {
    ShowWorld(kNoWidthWorld);
    EXPECT_FALSE(map->GetMap().HasMap());
    EXPECT_EQ(map->GetMap().GetBitmap(), nullptr) << "not the textures' picture 0 in its place";
    EXPECT_EQ(map->GetMap().GetWorldId(), kNoWidthWorld) << "not read again each frame";
    auto light = [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; };
    EXPECT_GT(OpeningCount(light), 10) << "No map available";
}

TEST_F(MapRoad, AWorldWithoutAMapSaysSoAndTheMapIsHiddenWhenFoldedInModeTwoOrHidden) {
    ShowWorld(kNoMapWorld);
    EXPECT_FALSE(map->GetMap().HasMap());
    auto light = [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; };
    EXPECT_GT(OpeningCount(light), 10) << "No map available";
    EXPECT_EQ(OpeningCount(MapPixel), 0);

    ShowWorld(kGradientWorld);
    ASSERT_GT(OpeningCount(MapPixel), 5000);
    hud.context.renderMode = 2;
    Frame();
    EXPECT_EQ(OpeningCount(MapPixel), 0) << "render mode 2";
    hud.context.renderMode = 0;
    compass->OnButtonClick(compass->GetCollapseButton());
    ASSERT_TRUE(compass->IsCollapsed());
    Frame();
    EXPECT_EQ(OpeningCount(MapPixel), 0) << "folded compass";
    compass->OnButtonClick(compass->GetCollapseButton());
    Frame();
    EXPECT_GT(OpeningCount(MapPixel), 5000) << "unfolded";
    map->HideMap();
    EXPECT_FALSE(map->IsMapShown());
    EXPECT_EQ(map->GetMarker(), nullptr) << "the marker is held only while shown";
    Frame();
    EXPECT_EQ(OpeningCount(MapPixel), 0) << "hidden";
}

TEST_F(MapRoad, EnteringAWorldReleasesTheMapAndTheNextUpdateLoadsTheNewOne) {
    ShowWorld(kGradientWorld);
    ASSERT_EQ(map->GetMap().GetWorldId(), kGradientWorld);
    host().worldId = kWideWorld;
    std::uint8_t block[8] = {};
    EXPECT_TRUE(root->HandleMessage(HUDEVT_WORLDENTER, sizeof block, block));
    EXPECT_EQ(map->GetMap().GetWorldId(), IFACEMAP::NoWorld);
    Frame();
    EXPECT_EQ(map->GetMap().GetWorldId(), kWideWorld);
    EXPECT_FLOAT_EQ(map->GetMap().GetTexelScale(), 0.5f);
    // A world change the compass sees first also reloads, without the event.
    host().worldId = kGradientWorld;
    Frame();
    Frame();
    EXPECT_EQ(map->GetMap().GetWorldId(), kGradientWorld);
}

// --- the compass

TEST(CompassTape, LabelsSitOneDegreeAPixelAndSixAreInReach) {
    struct Case {
        float heading;
        std::int32_t north, step;
    };
    for (const Case& c : {Case{-90.0f, 0, 0}, Case{0.0f, 0, 90}, Case{270.0f, 0, 0}, Case{359.9f, 0, 89},
                          Case{-450.5f, 0, 0}, Case{45.0f, 90, 45}, Case{10.0f, 370, 90}})
        EXPECT_EQ(IFACECOMPASS::HeadingStep(c.heading, c.north), c.step) << c.heading << " " << c.north;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e9f})
        EXPECT_EQ(IFACECOMPASS::HeadingStep(bad, 0), -1) << bad;
    std::int32_t p = 0;
    EXPECT_TRUE(IFACECOMPASS::LabelOffset(0, 0, &p));
    EXPECT_EQ(p, 43);
    EXPECT_TRUE(IFACECOMPASS::LabelOffset(0, 7, &p));
    EXPECT_EQ(p, 88);
    EXPECT_FALSE(IFACECOMPASS::LabelOffset(0, 2, &p));
    for (std::int32_t c = 0; c < 360; ++c) {
        int inReach = 0;
        for (std::int32_t k = 0; k < 8; ++k) inReach += IFACECOMPASS::LabelOffset(c, k, nullptr) ? 1 : 0;
        EXPECT_GE(inReach, 5) << c;
        EXPECT_LE(inReach, 6) << c;
    }
    EXPECT_EQ(IFACECOMPASS::TapeShift(0), 0);
    EXPECT_EQ(IFACECOMPASS::TapeShift(44), 9);
    EXPECT_EQ(IFACECOMPASS::TapeShift(45), 0);
}

// The labels' lettering (gfx/pictures.txt) and the tape's ticks.
bool LabelPixel(Rgb p) { return p.r > 200 && p.g > 180 && p.b > 110 && p.b < 190; }

TEST_F(MapRoad, TheTapeShowsLabelZeroAndSevenAtTheirPlacesAndTurnsWithTheHeading) {
    player.heading = -90.0f;  // c = 0
    Frame();
    EXPECT_EQ(compass->GetHeadingStepDrawn(), 0);
    // Label 0 ("E") at x + 78, its letter 13 pixels in; label 7 ("SE") at x + 123, 10 in.
    EXPECT_GT(Count(78 + 13, 128, 78 + 18, 135, LabelPixel), 3) << "label 0";
    EXPECT_EQ(Count(78 + 19, 128, 123 + 9, 140, LabelPixel), 0) << "nothing between them";
    EXPECT_GT(Count(123 + 10, 128, 123 + 21, 135, LabelPixel), 3) << "label 7";
    EXPECT_EQ(Count(146, 120, 200, 140, LabelPixel), 0) << "clipped at x + 146";

    // Twenty degrees on: every label twenty pixels to the right.
    player.heading = -70.0f;
    Frame();
    EXPECT_EQ(compass->GetHeadingStepDrawn(), 20);
    EXPECT_GT(Count(98 + 13, 128, 98 + 18, 135, LabelPixel), 3);
    EXPECT_EQ(Count(78 + 13, 128, 78 + 18, 135, LabelPixel), 0);
    // A heading that is no number leaves the tape where it was.
    player.heading = std::numeric_limits<float>::quiet_NaN();
    Frame();
    EXPECT_EQ(compass->GetHeadingStepDrawn(), 20);
    EXPECT_GT(Count(98 + 13, 128, 98 + 18, 135, LabelPixel), 3);
}

TEST_F(MapRoad, TheZoneNameComesFromTheWorldInfoOrTheFallbackTexts) {
    struct Case {
        std::int32_t world;
        std::string name;
    };
    for (const Case& c : {Case{1, "test"}, Case{99999, "None"}, Case{100000, "Private Sector"},
                          Case{1, "test"}}) {
        host().worldId = c.world;
        Frame();
        EXPECT_EQ(compass->GetLastWorldId(), c.world);
        EXPECT_EQ(compass->GetZoneName(), c.name) << c.world;
    }
    // Drawn in the text box at (40, 28).
    auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    EXPECT_GT(Count(40, 28, 140, 60, white), 10);
}

TEST_F(MapRoad, TheColonBlinksOnOddHalfSecondsBesideTheCalendarsClock) {
    calendar.SetTimeOfDay(13 * 360000 + 7 * 6000);  // 13:07
    auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    Frame(0.5f);  // int(1.0): odd
    const int hoursAndColon = Count(100, 91, 148, 112, white);
    const int colonOn = Count(122, 91, 127, 112, white);
    Frame(1.0f);  // int(2.0): even
    const int colonOff = Count(122, 91, 127, 112, white);
    EXPECT_GT(hoursAndColon, 20) << "the hour and the minute";
    EXPECT_GT(colonOn, colonOff) << "the colon";
    EXPECT_GT(Count(100, 91, 122, 112, white), 5) << "13";
    EXPECT_GT(Count(127, 91, 148, 112, white), 5) << "07";
}

TEST_F(MapRoad, FoldingHidesZoneClockAndTapeAndSwapsTheButtonsPictures) {
    player.heading = -90.0f;
    Frame(0.5f);
    auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    ASSERT_GT(Count(78 + 13, 128, 78 + 18, 135, LabelPixel), 3);
    ASSERT_GT(Count(40, 28, 140, 112, white), 20);
    IFACEGFXBUTTON2* button = compass->GetCollapseButton();
    EXPECT_EQ(button->GetImage().stateRects[0].left, 473);
    compass->OnButtonClick(button);
    EXPECT_TRUE(compass->IsCollapsed());
    EXPECT_EQ(button->GetImage().stateRects[0].left, 483);
    EXPECT_EQ(button->GetImage().stateRects[1].left, 503);
    Frame(0.5f);
    EXPECT_FALSE(compass->GetZoneTextBox()->IsVisible());
    EXPECT_EQ(Count(0, 120, 160, 140, LabelPixel), 0) << "no tape";
    EXPECT_EQ(Count(40, 28, 160, 112, white), 0) << "no zone name, no clock";
    compass->OnButtonClick(button);
    EXPECT_EQ(button->GetImage().stateRects[0].left, 473);
    Frame(0.5f);
    EXPECT_GT(Count(78 + 13, 128, 78 + 18, 135, LabelPixel), 3);
}

TEST_F(MapRoad, AnUnansweredHeadingShowsNoTape) {
    player.heading = -90.0f;
    Frame();
    EXPECT_TRUE(compass->ShowsHeading());
    player.answersHeading = false;
    Frame();
    EXPECT_EQ(Count(0, 120, 160, 140, LabelPixel), 0) << "the heading unanswered";
}

}  // namespace ifacemap_road

namespace ifacemap_road {

// Entering a world takes its compass north: a Compass entity's, or none.
TEST_F(MapRoad, EnteringAWorldTakesItsCompassNorthForTheTape) {
    using worldmgrworlds::Entity;
    const Entity type = worldmgrworlds::TypeDef(
        "Compass", {{"origin", "point"}, {"a", "int"}, {"north", "float"}, {"b", "int"}, {"result", "int"}});
    struct Case {
        const char* north;
        const char* result;
        BYTE shows;
        std::int32_t offset;
    };
    for (const Case& c : {Case{"90.75", "1", 1, 90}, Case{"-12.5", "0", 0, -12}}) {
        SCOPED_TRACE(c.north);
        const auto file = installation->path() / "install" / "worlds" / "compass.bsp";
        testfiles::WriteFile(file, worldmgrworlds::WorldBytes(
                                       {type, {{"classname", "Compass"}, {"origin", "0 0 0"}, {"north", c.north},
                                               {"result", c.result}}}));
        auto world = std::make_unique<WORLDMGR>(&hud.context, "worlds\\compass.bsp");
        hud.context.worldManager = world.get();
        std::uint8_t block[8] = {};
        root->HandleMessage(HUDEVT_WORLDENTER, sizeof block, block);
        hud.context.worldManager = nullptr;
        EXPECT_EQ(compass->ShowsHeading(), c.shows);
        EXPECT_EQ(compass->GetNorthOffset(), c.offset);
        // North 90 and a heading of 0: c = 0, label 0 at x + 78.
        player.heading = 0.0f;
        Frame();
        if (c.shows) {
            EXPECT_EQ(compass->GetHeadingStepDrawn(), 0);
            EXPECT_GT(Count(78 + 13, 128, 78 + 18, 135, LabelPixel), 3);
        } else {
            EXPECT_EQ(Count(0, 120, 160, 140, LabelPixel), 0) << "a world without a north shows no tape";
        }
        world.reset();
    }
}

}  // namespace ifacemap_road
