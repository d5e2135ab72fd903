// The large map of a real HUD root over the sample installation, drawn on the headless
// device and read back: the installed frame, arrow and icon sheet, the sample world's map
// and marker, with test maps beside the sample's row (a 512-pixel one among them). The
// host answers the current world's id and a controller the player's position.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacehelptextwindow.h"
#include "iface/ifacelargemapwindow.h"
#include "iface/ifacemap.h"
#include "tests/support/bmpfile.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/worldidhost.h"
#include "worldactor/player/ctrlactor.h"

namespace largemap_road {

using testsupport::InstalledHud;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The player's position as the maps ask it (message 10).
class PlayerAnswers : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 10 && size == 12 && data && answersPosition) {
            std::memcpy(data, position.data(), 12);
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

    std::array<float, 3> position{128.0f, 24.0f, 128.0f};
    bool answersPosition = true;
};

constexpr int kWidth = 1024, kHeight = 768;
// Test maps: pixel (x, y) of a map of side n shows map pixel (256 x / n, 256 y / n) as red
// and green over a blue of 200.
constexpr int kMapBlue = 200;
std::uint32_t GradientTexel(int x, int y, int side) {
    const std::uint32_t r = static_cast<std::uint32_t>(x * 256 / side), g = static_cast<std::uint32_t>(y * 256 / side);
    return (r << 16) | (g << 8) | kMapBlue;
}
constexpr std::int32_t kSampleWorld = 1, kNoMapWorld = 2, kGradientWorld = 5, kWideWorld = 6;
const char* const kTestMaps =
    "5,1,5,2101,128,128,0,0,1,0,0\n"
    "6,1,6,2102,128,128,0,0,1,0,0\n";

// The gradient world's markers: the sheet's first and last icon, and an id without one.
const char* const kTestLegends =
    "5,1,0,First\n"
    "5,1,7,Last\n"
    "5,1,9,Plain\n";

// The sample's colours (gfx/pictures.txt): the marker's disc, the frame and the map.
constexpr Rgb kArrow{255, 96, 32};
constexpr Rgb kHeaderBand{42, 68, 102}, kBody{14, 24, 36}, kBorder{96, 144, 192};
constexpr Rgb kRoomFloor{60, 70, 80};
constexpr Rgb kExitIcon{64, 224, 96};
// The text colour the tests give the HUD, unlike anything in the pictures.
constexpr Rgb kText{255, 255, 0};

class LargeMapRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const auto install = installation->path() / "install";
        const std::string maps = testfiles::ReadFile(install / "definitions" / "Maps.csv");
        if (maps.find("\n5,1,5,") == std::string::npos) {
            testfiles::WriteFile(install / "definitions" / "Maps.csv", maps + kTestMaps);
            const std::string legends = testfiles::ReadFile(install / "definitions" / "MapLegends.csv");
            testfiles::WriteFile(install / "definitions" / "MapLegends.csv", legends + kTestLegends);
        }
        testfiles::WriteFile(install / "gfx" / "testmap256.bmp",
                             testfiles::ColourBmp(256, 256, [](int x, int y) { return GradientTexel(x, y, 256); }));
        testfiles::WriteFile(install / "gfx" / "testmap512.bmp",
                             testfiles::ColourBmp(512, 512, [](int x, int y) { return GradientTexel(x, y, 512); }));

        const std::string error = hud.Start(install, kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        hud.textures->AddFile(".\\gfx\\testmap256.bmp", 2101, 3);
        hud.textures->AddFile(".\\gfx\\testmap512.bmp", 2102, 3);
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = hud.context.englishTexts = texts.get();
        host().worldId = kSampleWorld;
        hud.context.host = &host();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, &player);
        GetIFACEColorSet()->Default = {{255, 255, 255, 255}};
        GetIFACEColorSet()->DefaultText = {{float(kText.r), float(kText.g), float(kText.b), 255}};
        window = root->largeMap;
        compass = root->compass;
        ASSERT_NE(window, nullptr);
        X = window->GetX();
        Y = window->GetY();
    }
    void TearDown() override {
        // A window left open would be stored open in the suite's layout file.
        if (window) window->Close();
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }
    static testsupport::WorldIdHost& host() { return testsupport::TheWorldIdHost(); }

    // A frame as the HUD runs the window: update, then drawn (the compass first when it
    // is to know its zone); twice the first time, as fetched textures reach the device a
    // frame later.
    void Frame(float time, bool withCompass = true) {
        for (int i = settled ? 1 : 2; i > 0; --i)
            hud.Frame([&] {
                window->Update(0.02f);
                if (withCompass) compass->Draw(time);
                window->Draw(time);
                return true;
            });
        settled = true;
    }
    void Show(std::int32_t world, float time = 1.0f) {
        host().worldId = world;
        if (!window->IsOpen()) window->Open();
        Frame(time);
        Frame(time);
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        if (pixel.size() != 1) return {-1, -1, -1};
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }
    static int Count(int left, int top, int right, int bottom, Rgb colour, int tolerance) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
            count += Near({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}, colour, tolerance) ? 1 : 0;
        return count;
    }
    // Text in the test's text colour (its glyphs' cores).
    int TextIn(int left, int top, int right, int bottom) const {
        return Count(X + left, Y + top, X + right, Y + bottom, kText, 40);
    }
    int WhiteIn(int left, int top, int right, int bottom) const {
        return Count(X + left, Y + top, X + right, Y + bottom, {255, 255, 255}, 40);
    }
    // The map pixel the window shows at (dx, dy) of its map square.
    Rgb MapAt(int dx, int dy) const { return PixelAt(X + 32 + dx, Y + 64 + dy); }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    PlayerAnswers player;
    std::unique_ptr<BASEIFACE> root;
    IFACELARGEMAPWINDOW* window = nullptr;
    IFACECOMPASS* compass = nullptr;
    int X = 0, Y = 0;
    bool settled = false;
};

TEST_F(LargeMapRoad, TheHudRootMakesItClosedAtTheScreensMiddleAndItHoldsItsTexturesOnlyWhileOpen) {
    EXPECT_EQ(X, (kWidth - 320) / 2);
    EXPECT_EQ(Y, kHeight / 4);
    EXPECT_EQ(window->GetWidth(), 320);
    EXPECT_EQ(window->GetHeight(), 416);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(window->HoldsTextures());
    EXPECT_EQ(window->GetCompass(), compass);
    Show(kSampleWorld);
    EXPECT_TRUE(window->HoldsTextures());
    EXPECT_TRUE(window->GetMap().HasMap());
    window->Close();
    EXPECT_FALSE(window->HoldsTextures());
    EXPECT_FALSE(window->GetMap().HasMap()) << "the map goes with the window";
    Frame(1.0f);
    EXPECT_EQ(window->GetMap().GetWorldId(), IFACEMAP::NoWorld) << "a closed window loads nothing";
    EXPECT_EQ(Count(X, Y, X + 320, Y + 416, kHeaderBand, 6), 0) << "nothing drawn while closed";
}

TEST_F(LargeMapRoad, TheFrameIsCutFromTheSkinIntoBandsThatFillTheWindow) {
    Show(kSampleWorld);
    // The top band's header, the body and the left border of a middle band, the right
    // piece's border and the bottom band's.
    EXPECT_TRUE(Near(PixelAt(X + 100, Y + 5), kHeaderBand, 6)) << PixelAt(X + 100, Y + 5);
    EXPECT_TRUE(Near(PixelAt(X + 200, Y + 5), kHeaderBand, 6)) << "a repeated middle column";
    EXPECT_TRUE(Near(PixelAt(X + 10, Y + 200), kBody, 6)) << PixelAt(X + 10, Y + 200);
    EXPECT_TRUE(Near(PixelAt(X + 300, Y + 250), kBody, 6)) << PixelAt(X + 300, Y + 250);
    EXPECT_TRUE(Near(PixelAt(X + 1, Y + 200), kBorder, 6)) << PixelAt(X + 1, Y + 200);
    EXPECT_TRUE(Near(PixelAt(X + 318, Y + 200), kBorder, 6)) << PixelAt(X + 318, Y + 200);
    EXPECT_TRUE(Near(PixelAt(X + 100, Y + 415), kBorder, 6)) << PixelAt(X + 100, Y + 415);
    EXPECT_FALSE(Near(PixelAt(X + 100, Y + 417), kBorder, 6)) << "the window ends at its height";
}

TEST_F(LargeMapRoad, TheSampleMapShowsTheArrowBlinkingAtThePlayersPlace) {
    // The start in room 1, (128, 24, 128): map pixel (74, 128) of the sample's placement;
    // the arrow's corner half its size above and left of it, its disc 12 and 17 in.
    Show(kSampleWorld, 1.0f);
    ASSERT_TRUE(window->GetMap().HasMap());
    EXPECT_EQ(window->GetMap().GetBitmapId(), 2100);
    ASSERT_TRUE(window->ArrowDrawn()) << "trunc(2 x 1.0) is even";
    EXPECT_EQ(window->GetArrowX(), X + 74 + 16);
    EXPECT_EQ(window->GetArrowY(), Y + 128 + 48);
    const int discX = X + 32 + 74 - 16 + 12, discY = Y + 64 + 128 - 16 + 17;
    EXPECT_TRUE(Near(PixelAt(discX, discY), kArrow, 10)) << PixelAt(discX, discY);
    // The rest of the plan as the picture draws it: room 1's floor and wall, room 2's door.
    EXPECT_TRUE(Near(MapAt(50, 100), kRoomFloor, 6)) << MapAt(50, 100);
    EXPECT_TRUE(Near(MapAt(21, 100), {160, 168, 176}, 6)) << MapAt(21, 100);
    EXPECT_TRUE(Near(MapAt(127, 130), {122, 74, 40}, 6)) << MapAt(127, 130);

    // Off on odd half seconds: the floor under it.
    Frame(1.5f);
    EXPECT_FALSE(window->ArrowDrawn());
    EXPECT_TRUE(Near(PixelAt(discX, discY), kRoomFloor, 6)) << PixelAt(discX, discY);
    Frame(2.25f);
    EXPECT_TRUE(window->ArrowDrawn());
    EXPECT_TRUE(Near(PixelAt(discX, discY), kArrow, 10));

    // Walked to change point 7 in room 2: map pixel (163, 140).
    player.position = {96.0f, 24.0f, 352.0f};
    Frame(3.0f);
    EXPECT_EQ(window->GetArrowX(), X + 163 + 16);
    EXPECT_EQ(window->GetArrowY(), Y + 140 + 48);
    EXPECT_TRUE(Near(PixelAt(X + 32 + 163 - 4, Y + 64 + 140 + 1), kArrow, 10));
    EXPECT_TRUE(Near(PixelAt(discX, discY), kRoomFloor, 6)) << "not at the old place";

    // A place that is no number, or no answer: no arrow, the map still there.
    for (bool answers : {true, false}) {
        player.position = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
        player.answersPosition = answers;
        Frame(3.0f);
        EXPECT_FALSE(window->ArrowDrawn()) << answers;
        EXPECT_TRUE(Near(MapAt(50, 100), kRoomFloor, 6));
    }
}

TEST_F(LargeMapRoad, TheZoneAndTheMarkersWithTheirIconsAreWritten) {
    Show(kSampleWorld);
    ASSERT_EQ(compass->GetZoneName(), "test");
    EXPECT_GT(WhiteIn(25, 15, 200, 28), 10) << "Current Sector: in Default";
    EXPECT_GT(TextIn(25, 39, 120, 52), 5) << "the zone name in DefaultText";
    // The sample's one marker, icon 1 of the sheet, and its name beside it; the heading
    // (900, 3) over them.
    EXPECT_TRUE(Near(PixelAt(X + 45, Y + 337), kExitIcon, 8)) << PixelAt(X + 45, Y + 337);
    EXPECT_EQ(Count(X + 40, Y + 343, X + 52, Y + 360, kExitIcon, 8), 0) << "one marker, one icon";
    EXPECT_GT(TextIn(60, 332, 200, 343), 10) << "Exit to the hall";
    EXPECT_EQ(TextIn(60, 344, 200, 360), 0) << "no second line";
    EXPECT_GT(TextIn(32, 320, 100, 331), 5) << "Markers:";
}

TEST_F(LargeMapRoad, MarkersTakeALineEachAndOnlyIdsOfTheSheetAnIcon) {
    Show(kGradientWorld);
    ASSERT_EQ(window->GetMap().GetMarkers().size(), 3u);
    const auto icon = [&](int line) { return PixelAt(X + 45, Y + 332 + 11 * line + 5); };
    EXPECT_TRUE(Near(icon(0), {224, 64, 64}, 8)) << icon(0);
    EXPECT_TRUE(Near(icon(1), {160, 160, 160}, 8)) << icon(1);
    EXPECT_TRUE(Near(icon(2), kBody, 6)) << "id 9 has no icon: " << icon(2);
    for (int line = 0; line < 3; ++line)
        EXPECT_GT(TextIn(60, 332 + 11 * line, 200, 343 + 11 * line), 5) << "the name of marker " << line;
    RECT source{};
    EXPECT_TRUE(IFACELARGEMAPWINDOW::IconSource(7, &source));
    EXPECT_EQ(source.top, 78);
    EXPECT_EQ(source.bottom, 88);
    for (std::int32_t id : {-1, 8, std::numeric_limits<std::int32_t>::max()})
        EXPECT_FALSE(IFACELARGEMAPWINDOW::IconSource(id, &source)) << id;
}

TEST_F(LargeMapRoad, ALargeMapWhoseCompassHasNoZoneNameWritesNoSectorLine) {
    // The compass has not yet drawn, so it has seen no world and names no zone.
    host().worldId = kSampleWorld;
    window->Open();
    Frame(1.0f, false);
    Frame(1.0f, false);
    ASSERT_TRUE(compass->GetZoneName().empty());
    ASSERT_TRUE(window->GetMap().HasMap());
    EXPECT_EQ(WhiteIn(20, 10, 220, 60), 0) << "no Current Sector:";
    EXPECT_EQ(TextIn(20, 10, 220, 60), 0) << "no name";
    EXPECT_TRUE(Near(MapAt(50, 100), kRoomFloor, 6)) << "the map is drawn all the same";
    // Once it names one, both lines are there.
    Frame(1.0f, true);
    EXPECT_GT(WhiteIn(20, 10, 220, 60), 10);
    EXPECT_GT(TextIn(20, 10, 220, 60), 5);
}

TEST_F(LargeMapRoad, A512PixelMapIsDrawnWholeAsA256PixelOneIs) {
    for (std::int32_t world : {kGradientWorld, kWideWorld}) {
        SCOPED_TRACE(world);
        Show(world);
        ASSERT_TRUE(window->GetMap().HasMap());
        const int side = world == kWideWorld ? 512 : 256;
        EXPECT_EQ(window->GetMapSourceDrawn().right, side) << "the bitmap's own pixels";
        EXPECT_EQ(window->GetMapSourceDrawn().bottom, side);
        // Map pixel (dx, dy) at (dx, dy) of the map square, the far corner included: an
        // unscaled source would show the 512 map's top-left quarter.
        for (auto [dx, dy] : {std::pair{30, 40}, std::pair{200, 220}, std::pair{250, 10}, std::pair{10, 250}})
            EXPECT_TRUE(Near(MapAt(dx, dy), {dx, dy, kMapBlue}, 4)) << dx << "," << dy << ": " << MapAt(dx, dy);
        // Nothing of it outside the square, though the clip runs on below it.
        int below = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(X + 32, Y + 322, 256, 8))
            below += std::abs(int(p & 0xFF) - kMapBlue) <= 3 ? 1 : 0;
        EXPECT_EQ(below, 0);
        host().worldId = kSampleWorld;
        std::uint8_t block[8] = {};
        root->HandleMessage(HUDEVT_WORLDENTER, sizeof block, block);
    }
}

TEST_F(LargeMapRoad, AWorldWithoutAMapSaysSoAndAWorldChangeLoadsTheNextOne) {
    Show(kNoMapWorld);
    EXPECT_FALSE(window->GetMap().HasMap());
    EXPECT_FALSE(window->ArrowDrawn());
    EXPECT_GT(TextIn(100, 200, 220, 220), 10) << "No map available, in the middle";
    EXPECT_EQ(TextIn(32, 320, 100, 331), 0) << "nothing more";
    EXPECT_FALSE(Near(MapAt(50, 100), kRoomFloor, 6));

    // The map record stays as it was until the world entered is announced.
    host().worldId = kSampleWorld;
    Frame(1.0f);
    std::uint8_t block[8] = {};
    EXPECT_TRUE(root->HandleMessage(HUDEVT_WORLDENTER, sizeof block, block));
    EXPECT_EQ(window->GetMap().GetWorldId(), IFACEMAP::NoWorld);
    EXPECT_TRUE(window->GetMap().GetMarkers().empty());
    Frame(1.0f);
    EXPECT_EQ(window->GetMap().GetWorldId(), kSampleWorld);
    EXPECT_EQ(window->GetMap().GetMarkers().size(), 1u);
    EXPECT_TRUE(Near(MapAt(50, 100), kRoomFloor, 6));
}

TEST_F(LargeMapRoad, HelpAsksForItsPageAndCloseTogglesTheWindow) {
    Show(kSampleWorld);
    EXPECT_EQ(window->GetHelpTopic(), IFACELARGEMAPWINDOW::HelpTopic);
    window->OnButtonClick(window->GetHelpButtonOwn());
    EXPECT_TRUE(root->helpText->IsOpen());
    EXPECT_TRUE(window->IsOpen()) << "help leaves the window open";
    window->OnButtonClick(window->GetCloseButtonOwn());
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(window->HoldsTextures());
    window->OnButtonClick(window->GetCloseButtonOwn());
    EXPECT_TRUE(window->IsOpen());
    EXPECT_TRUE(window->HoldsTextures());
}

}  // namespace largemap_road
