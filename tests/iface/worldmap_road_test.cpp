// The world map on the sample installation under a real HUD root, drawn on the headless
// device and read back: its place and terrain picture by screen size, the current world's
// blinking marker, the ownership overlay from an outpost list (ties, majorities, the edge
// pieces of neighbouring squares, the city classes), and a terrain picture that is missing
// or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/errorlog_local.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceworldmapwindow.h"
#include "kelvara/baseclient.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordinghost.h"
#include "tests/support/tempfolder.h"
#include "worldactor/charsys/factionlookups.h"

namespace worldmaproad {

namespace fs = std::filesystem;
using testsupport::Rgb;
using Window = IFACEWORLDMAPWINDOW;

// The sample terrain's water and grid lines (gfx/pictures.txt).
constexpr Rgb kWater{0x1a, 0x4a, 0x80};
constexpr Rgb kGridLine{0xc8, 0xd0, 0xd8};

// The frame's pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The top byte
// is dropped, so alpha never takes part in a comparison.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// Reads one pixel back from the frame last drawn. If the read returns nothing, at(0) throws and
// the test fails there, instead of going on with an invented colour.
Rgb At(int x, int y) { return Channels(testsupport::ReadFramePixels(x, y, 1, 1).at(0)); }
// The tolerance is per channel and inclusive. The tests use a small one, 6 to 30, to accept
// scaling and rounding, and 40 under EXPECT_FALSE to show that a pixel is clearly something else.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// A colour of the table as the overlay piece draws it: the piece's texel times the colour.
Rgb Tinted(const IFACECOLOR& c, int texel) {
    // Integer division rounds down: a channel of 255 under texel 0xa0 gives 160, and texel 0xff
    // leaves the colour as it is.
    return {int(c.R()) * texel / 255, int(c.G()) * texel / 255, int(c.B()) * texel / 255};
}

// The world id, the outpost list (kind 7) and a faction table: what the map asks the host.
class WorldMapHost : public testsupport::RecordingHost {
public:
    // Each message is recognised by id and exact size together. The right id with another size,
    // like any other message, falls through to RecordingHost.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == HostMessage::ClientWorldId && data && size == 4) {
            std::memcpy(data, &world, 4);
            return true;
        }
        if (id == ClientMessage::CacheLookup && data && size == sizeof(CLIENTCACHELOOKUP)) {
            auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
            // Counted before the kind and the list are checked, so a refused request counts too.
            // The tests without a list rely on this to see that the map keeps asking.
            ++lookups;
            if (lookup->category != Window::OutpostListKind || !listed) return false;
            // The caller gets a pointer into the vector, not a copy, so it holds only until Set or
            // the fixture changes outposts. The length is in bytes, three for each record.
            lookup->data = outposts.data();
            lookup->length = static_cast<WORD>(outposts.size());
            return true;
        }
        return RecordingHost::Receive(id, size, data);
    }
    // The host serves as its own manager of kind 12; for other kinds there is none.
    void* GetManager(int kind) override { return kind == 12 ? static_cast<void*>(this) : nullptr; }

    // Packs each record into three bytes: the outpost id low byte first, then the status. 3001 is
    // 0x0BB9, so {3001, 8} becomes B9 0B 08. An empty argument still sets listed, because an empty
    // list is an answer while no list is a refusal.
    void Set(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& records) {
        outposts.clear();
        for (const auto& [outpost, status] : records) {
            outposts.push_back(static_cast<std::uint8_t>(outpost));
            outposts.push_back(static_cast<std::uint8_t>(outpost >> 8));
            outposts.push_back(status);
        }
        listed = true;
    }

    // The id given to the map when it asks for the current world. World 1 has a map row in the
    // sample, 77 has none.
    std::int32_t world = 1;
    bool listed = false;
    std::vector<std::uint8_t> outposts;
    int lookups = 0;
};
// One host is made on first use and never deleted, so it is shared by all tests that ask for it.
// Its fields carry over from test to test unless SetUp resets them.
WorldMapHost& TheHost() {
    static WorldMapHost* host = [] {
        auto* made = new WorldMapHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The same three-byte packing as WorldMapHost::Set, for the tests that call ComputeOwnership
// directly without a host.
std::vector<std::uint8_t> Records(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& records) {
    std::vector<std::uint8_t> out;
    for (const auto& [outpost, status] : records) {
        out.push_back(static_cast<std::uint8_t>(outpost));
        out.push_back(static_cast<std::uint8_t>(outpost >> 8));
        out.push_back(status);
    }
    return out;
}

// The screen rectangle of square (c, r) on the window at (x, y) of size w x h.
RECT Square(int c, int r, int x, int y, int w, int h) {
    // Squares are laid out on an 800 x 600 design, the first at (28, 33) with a pitch of 43 x 44,
    // then scaled and only then moved. Square (3, 2) on the 1024 x 768 window at (64, 48): left
    // 157 * 1024 / 800 = 200, plus 64 is 264; top 121 * 768 / 600 = 154, plus 48 is 202; right and
    // bottom come to 320 and 259.
    const int left = 28 + 43 * c, top = 33 + 44 * r;
    return {left * w / 800 + x, top * h / 600 + y, (left + 43) * w / 800 + x, (top + 44) * h / 600 + y};
}

// The sizes are 800, 1024, 1280 and 1600 wide at 4:3, and both sides have to fit: 1280 x 1024
// takes 1280 x 960 with 32 rows free above, and 1023 x 768 falls back to 800 x 600 at (223 / 2,
// 168 / 2) = (111, 84). Nothing is smaller than 800 x 600, so on 640 x 480 the window hangs over
// every side and its origin is negative.
TEST(WorldMapPlace, TheWindowCoversAnExactScreenOrTheLargestSizeThatFitsCentred) {
    struct Case {
        int w, h;
        RECT place;
    } const cases[] = {
        {800, 600, {0, 0, 800, 600}},        {1024, 768, {0, 0, 1024, 768}},
        {1280, 960, {0, 0, 1280, 960}},      {1600, 1200, {0, 0, 1600, 1200}},
        {1152, 864, {64, 48, 1088, 816}},    {1920, 1080, {320, 60, 1600, 1020}},
        {1920, 1200, {160, 0, 1760, 1200}},  {1280, 1024, {0, 32, 1280, 992}},
        {1023, 768, {111, 84, 911, 684}},    {640, 480, {-80, -60, 720, 540}},
    };
    for (const Case& c : cases) {
        const RECT got = Window::PlaceFor(c.w, c.h);
        EXPECT_EQ(got.left, c.place.left) << c.w << "x" << c.h;
        EXPECT_EQ(got.top, c.place.top) << c.w << "x" << c.h;
        EXPECT_EQ(got.right, c.place.right) << c.w << "x" << c.h;
        EXPECT_EQ(got.bottom, c.place.bottom) << c.w << "x" << c.h;
    }
}

// One row or column too few drops the picture a class: 1600 x 1199 gets the 1280 file. 1920 x 1080
// is wide enough for 1600 but too low for its 1200 rows. Screens below 800 x 600 still get the
// smallest picture.
TEST(WorldMapPlace, TheTerrainPictureIsTheLargestClassBothSidesReach) {
    struct Case {
        int w, h;
        const char* file;
        int mapWidth;
    } const cases[] = {
        {1152, 864, ".\\gfx\\maps\\terrain_1024.bmp", 1024}, {1600, 1200, ".\\gfx\\maps\\terrain_1600.bmp", 1600},
        {1600, 1199, ".\\gfx\\maps\\terrain_1280.bmp", 1280}, {1920, 1080, ".\\gfx\\maps\\terrain_1280.bmp", 1280},
        {1280, 959, ".\\gfx\\maps\\terrain_1024.bmp", 1024},  {1024, 767, ".\\gfx\\maps\\terrain_800.bmp", 800},
        {640, 480, ".\\gfx\\maps\\terrain_800.bmp", 800},
    };
    for (const Case& c : cases) {
        const Window::Terrain terrain = Window::TerrainFor(c.w, c.h);
        EXPECT_STREQ(terrain.file, c.file) << c.w << "x" << c.h;
        EXPECT_EQ(terrain.width, c.mapWidth) << c.w << "x" << c.h;
        EXPECT_EQ(terrain.height, c.mapWidth * 3 / 4) << c.w << "x" << c.h;
    }
}

TEST(WorldMapOwnership, TheValueHeldByMoreOutpostsThanAnyOtherWinsATieLeavesTheSquareEmpty) {
    // Five outposts bear on column 3, row 2, and a sixth on the square to its right. AddInfluence
    // takes the column first, while the grid is indexed by row first, hence grid[2][3] below.
    Window::Influence squares{};
    for (std::uint16_t id = 3001; id <= 3005; ++id) Window::AddInfluence(squares, id, 3, 2);
    Window::AddInfluence(squares, 3006, 4, 2);
    struct Case {
        const char* what;
        // Pairs of outpost id and status byte. The owner is the low four bits: 0x53 and 0x13 both
        // count for 3 and 0xF8 for 8, so 3 wins by two to one. For a repeated outpost the last
        // record counts: with 3001 left at 3, it would tie with 3002's 8 and the square would stay
        // 0.
        std::vector<std::pair<std::uint16_t, std::uint8_t>> records;
        // With cities set, the votes are counted by CityClass and the square holds the class, not
        // the owner. Owners 1 and 9 fall into classes 1 and 2, one vote each, so the square stays
        // 0.
        bool cities;
        std::uint8_t square, neighbour;
    } const cases[] = {
        {"twice 3, twice 8: a tie", {{3001, 3}, {3002, 3}, {3003, 8}, {3004, 8}}, false, 0, 0},
        {"one more of 8", {{3001, 3}, {3002, 3}, {3003, 8}, {3004, 8}, {3005, 8}}, false, 8, 0},
        {"the upper bits are the sector", {{3001, 0x53}, {3002, 0x13}, {3003, 0xF8}}, false, 3, 0},
        {"a later record of an outpost replaces the earlier", {{3001, 3}, {3002, 8}, {3001, 8}}, false, 8, 0},
        {"unlisted outposts do not count", {{3003, 8}, {9999, 3}, {3006, 2}}, false, 8, 2},
        {"cities: 1 and 9 are one of each side", {{3001, 1}, {3002, 9}}, true, 0, 0},
        {"cities: twice 2 and once 11 is for the city", {{3001, 2}, {3002, 2}, {3003, 11}}, true, 1, 0},
        {"cities: 8 is against", {{3001, 8}, {3006, 15}}, true, 2, 2},
        {"no list", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = Records(c.records);
        const Window::Grid grid = Window::ComputeOwnership(bytes, squares, c.cities);
        EXPECT_EQ(int(grid[2][3]), int(c.square)) << c.what;
        EXPECT_EQ(int(grid[2][4]), int(c.neighbour)) << c.what;
        // Counts coloured squares other than the two under test, so a swapped row and column or a
        // record for the unknown outpost 9999 would show up.
        int others = 0;
        for (int r = 0; r < Window::Rows; ++r)
            for (int col = 0; col < Window::Columns; ++col) others += (r != 2 || (col != 3 && col != 4)) && grid[r][col];
        EXPECT_EQ(others, 0) << c.what;
    }
    // A broken last record is not read.
    std::vector<std::uint8_t> cut = Records({{3001, 8}, {3002, 3}});
    cut.pop_back();
    EXPECT_EQ(int(Window::ComputeOwnership(std::span(cut).first(3), squares, false)[2][3]), 8);
}

// The grid has 17 columns and 12 rows, so (16, 11) is the last square kept. Column and row need
// separate checks: (17, 0) would be a valid position in a flattened grid. The lowest int is
// written as -2147483647 - 1 because 2147483648 does not fit an int literal.
TEST(WorldMapOwnership, InfluenceRowsOutsideTheGridNegativeOnesIncludedAreIgnored) {
    Window::Influence squares{};
    struct Case {
        int column, row;
        bool kept;
    } const cases[] = {{0, 0, true},   {16, 11, true}, {17, 0, false}, {0, 12, false}, {-1, 0, false},
                       {0, -1, false}, {-17, -12, false}, {2147483647, 5, false}, {-2147483647 - 1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Window::AddInfluence(squares, 2001, c.column, c.row), c.kept) << c.column << "," << c.row;
    // Outpost 2001 was already kept at (0, 0) by the first case, so adding it again is refused and
    // the square still lists it once. A second entry would give one outpost two votes.
    EXPECT_FALSE(Window::AddInfluence(squares, 2001, 0, 0)) << "an outpost is listed once per square";
    EXPECT_EQ(squares[0][0].size(), 1u);
    EXPECT_EQ(squares[11][16].size(), 1u);
}

// EdgeBits takes column then row. A neighbour with the same value adds 1 if it is above, 2 if it
// is to the right and 4 if it is below. In the column of three, the top square gets 4, the middle
// one 1 + 4 = 5 and the bottom one 1.
TEST(WorldMapOwnership, EdgeBitsNameTheNeighboursHeldAlike) {
    Window::Grid grid{};
    grid[3][5] = grid[4][5] = grid[5][5] = 8;
    EXPECT_EQ(Window::EdgeBits(grid, 5, 3), 4);
    EXPECT_EQ(Window::EdgeBits(grid, 5, 4), 5);
    EXPECT_EQ(Window::EdgeBits(grid, 5, 5), 1);
    grid[4][6] = 8;
    // A neighbour held by someone else adds nothing: the 8 on the right raises 5 to 7, and the 9
    // on the left leaves it there.
    grid[4][4] = 9;
    EXPECT_EQ(Window::EdgeBits(grid, 5, 4), 7);
    // Squares outside the grid never match, whatever the edge square holds.
    grid[0][0] = 2;
    EXPECT_EQ(Window::EdgeBits(grid, 0, 0), 0);
    grid[11][16] = 3;
    grid[10][16] = 3;
    EXPECT_EQ(Window::EdgeBits(grid, 16, 11), 1);
}

TEST(WorldMapOwnership, CityClassesFollowTheOwnersTable) {
    // Indexed by owner, 0 to 15: owners 1 to 7 are class 1, owners 8 to 15 are class 2 except 11,
    // and 0 and 11 belong to neither.
    const int expected[16] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0, 2, 2, 2, 2};
    for (int owner = 0; owner < 16; ++owner) EXPECT_EQ(int(Window::CityClass(std::uint8_t(owner))), expected[owner]);
}

class WorldMapRoad : public testfiles::InstalledSampleSuite<> {
protected:
    // This screen matches none of the window's sizes, so the map is 1024 x 768 at (64, 48) with a
    // margin round it where the tests can see that nothing is drawn.
    static constexpr int kWidth = 1152, kHeight = 864;
    static constexpr int kX = 64, kY = 48, kW = 1024, kH = 768;

    void SetUp() override {
        const std::string error = hud.Start(Install(), kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        // The host outlives each test, so whatever an earlier test set has to be cleared before
        // the window can ask for it.
        host().world = 1;
        host().listed = false;
        host().outposts.clear();
        host().lookups = 0;
        hud.context.host = &host();
        ASSERT_NO_THROW(Def::CreateDatabase());
        // The root is built after the texts, the host and the database are in place. It brings its
        // own world map; the window made below is a separate one that most tests open and draw
        // alone.
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        window = std::make_unique<Window>();
    }
    void TearDown() override {
        // Taken down in reverse: the windows go before the fonts, database and texts, and the
        // context's pointers are cleared before what they point to is freed or the device stops.
        // GoogleTest runs this even when an ASSERT in SetUp failed, so resets of empty pointers
        // have to be harmless, as they are.
        window.reset();
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
        // The installation is shared by the suite's tests, so a picture left aside would be
        // missing for the ones that follow.
        for (const auto& [saved, original] : moved) fs::rename(saved, original);
        moved.clear();
        ResetErrorLog();
    }
    static fs::path Install() { return installation->path() / "install"; }
    static WorldMapHost& host() { return TheHost(); }
    bool Frame(float at) {
        return hud.Frame([&] { return window->Draw(at); });
    }
    // What the first frame fetches reaches the device with the second, so only the second is
    // checked and read back. The ASSERT leaves this helper alone: the failure is recorded, but the
    // calling test runs on.
    void DrawTwice(float at) {
        Frame(at);
        ASSERT_TRUE(Frame(at));
    }
    // The picture is put back by the tear-down.
    void MoveAside(const fs::path& file) {
        const fs::path saved = file.string() + ".saved";
        // Recorded only after the rename succeeded; if it throws, the tear-down does not try to
        // put back a file that never moved.
        fs::rename(file, saved);
        moved.push_back({saved, file});
    }
    // The error log lines written from now on are in the installation's logs.
    void StartLog() {
        fs::create_directories(Install() / "logs");
        for (const auto& entry : fs::directory_iterator(Install() / "logs")) fs::remove(entry.path());
        ResetErrorLog();
    }
    // Counts occurrences of the text over all files in the logs folder, not lines or files. The
    // total runs from the last StartLog, which empties the folder.
    int LogCount(const std::string& text) {
        ResetErrorLog();
        int n = 0;
        for (const auto& entry : fs::directory_iterator(Install() / "logs")) {
            const std::string all = testfiles::ReadFile(entry.path());
            for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        }
        return n;
    }
    // Calls the window's handler directly, so these tests do not depend on where the buttons lie.
    void Click(IFACETEXTBUTTON* button) { window->OnButtonClick(button); }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    std::unique_ptr<Window> window;
    std::vector<std::pair<fs::path, fs::path>> moved;
};

TEST_F(WorldMapRoad, A1152By864ScreenShowsThe1024TerrainCentredWithTheWorldMarkedEveryOtherSecond) {
    EXPECT_EQ(window->GetX(), kX);
    EXPECT_EQ(window->GetY(), kY);
    EXPECT_EQ(window->GetWidth(), kW);
    EXPECT_EQ(window->GetHeight(), kH);
    EXPECT_EQ(window->GetName(), nullptr) << "no layout section";
    EXPECT_TRUE(window->TestState(IFACEWINDOW::StateKeepClosed));
    EXPECT_FALSE(window->IsOpen());
    ASSERT_TRUE(window->Open());
    EXPECT_EQ(window->GetTerrainFile(), ".\\gfx\\maps\\terrain_1024.bmp");
    ASSERT_TRUE(window->HasTerrain());
    EXPECT_EQ(window->GetMapWidth(), 1024);
    // The sample world's row places it at (400, 200) of 640 x 480.
    EXPECT_EQ(window->GetMarkerX(), 400);
    EXPECT_EQ(window->GetMarkerY(), 200);

    DrawTwice(0.25f);
    // The terrain from (64, 48): water in its corner, the first grid line at 28 / 800 of it.
    EXPECT_TRUE(Near(At(kX + 10, kY + 10), kWater, 12)) << At(kX + 10, kY + 10);
    EXPECT_FALSE(Near(At(kX - 20, kY + 10), kWater, 40)) << "nothing left of the map";
    EXPECT_FALSE(Near(At(kX + 10, kY - 20), kWater, 40)) << "nothing above the map";
    // The first line lies at 28 * 1024 / 800 = 35.84, so five columns round it are searched and
    // one match is enough. Six pixels further right it is water again.
    int grid = 0;
    for (int x = kX + 34; x <= kX + 38; ++x) grid += Near(At(x, kY + 100), kGridLine, 24);
    EXPECT_GE(grid, 1) << "the square grid's first column line";
    EXPECT_TRUE(Near(At(kX + 42, kY + 100), kWater, 12));
    // The marker at (64 + 400 x 1024 / 640, 48 + 200 x 768 / 480), 32 x 32 round it.
    const int mx = kX + 640, my = kY + 320;
    const Rgb on = At(mx + 6, my + 6);  // in the red disc, off its white cross
    EXPECT_GT(on.r, 180) << on;
    EXPECT_LT(on.g, 110) << on;
    // The marker goes by the time handed to Draw: shown at 0.25, hidden at 1.25. The tests that
    // look for it therefore draw within the first second.
    DrawTwice(1.25f);
    const Rgb off = At(mx + 6, my + 6);
    EXPECT_LT(off.r, 120) << off << ": the marker blinks";
    // The buttons' frames in "Default" one pixel above their row.
    EXPECT_TRUE(Near(At(kX + 60, kY + kH - 21), Rgb{255, 255, 255}, 30)) << At(kX + 60, kY + kH - 21);
    EXPECT_EQ(host().lookups, 0) << "no overlay asks for no outpost list";

    window->Close();
    EXPECT_FALSE(window->HasTerrain());
    DrawTwice(0.25f);
    EXPECT_FALSE(Near(At(kX + 10, kY + 10), kWater, 40)) << "a closed map draws nothing";
}

TEST_F(WorldMapRoad, HudMode9OpensTheRootsMapInFrontAndLeavingItClosesIt) {
    // The root owns the map tested here, so the fixture's separate window is dropped first.
    window.reset();
    Window* map = root->worldMap;
    ASSERT_NE(map, nullptr);
    const auto frame = [&](float at) {
        // Updates first and draws only if that succeeded, so a false result stands for a failure
        // of either.
        return hud.Frame([&] { return root->UpdateWindows(0.016f) && root->Draw(at, 1); });
    };
    root->SetHudMode(HudMode::WorldMap);
    // The mode is entered while frames run, not by SetHudMode itself. The limit of ten frames
    // makes a mode that is never entered fail the assertion below instead of hanging the test.
    for (int i = 0; i < 10 && root->GetEnteredMode() != HudMode::WorldMap; ++i) frame(0.25f);
    ASSERT_EQ(root->GetEnteredMode(), HudMode::WorldMap);
    EXPECT_TRUE(map->IsOpen());
    EXPECT_EQ(root->Windows().front(), static_cast<IFACEWINDOW*>(map));
    frame(0.25f);
    ASSERT_TRUE(frame(0.25f));
    EXPECT_TRUE(Near(At(kX + 10, kY + 10), kWater, 12)) << At(kX + 10, kY + 10);
    // (646, 326) from the map's corner is the marker's centre (640, 320) plus 6 each way, inside
    // the red disc and off the white cross.
    EXPECT_GT(At(kX + 646, kY + 326).r, 180) << "the sample world marked";
    // Cursor mode opens the windows that were open; the map is never among them.
    root->SetHudMode(HudMode::EnterCursor);
    // EnterCursor is the mode asked for and Cursor the one that is reached, so the loop waits for
    // the second.
    for (int i = 0; i < 10 && root->GetEnteredMode() != HudMode::Cursor; ++i) frame(0.25f);
    EXPECT_EQ(root->GetEnteredMode(), HudMode::Cursor);
    EXPECT_FALSE(map->IsOpen());
    EXPECT_FALSE(map->HasTerrain());
}

TEST_F(WorldMapRoad, AWorldWithoutAMapRowIsNotMarked) {
    host().world = 77;
    ASSERT_TRUE(window->Open());
    EXPECT_EQ(window->GetMarkerX(), -1);
    DrawTwice(0.25f);
    // The same point that is red above 180 when world 1 is marked.
    EXPECT_FALSE(At(kX + 646, kY + 326).r > 180);
}

TEST_F(WorldMapRoad, ATieStaysUncolouredAndOneMoreOfFaction8ColoursTheSquareWithEntry8) {
    Window::Influence squares{};
    for (std::uint16_t id = 3001; id <= 3005; ++id) Window::AddInfluence(squares, id, 3, 2);
    // Replaces the window's own squares, so the result depends only on the five outposts above.
    // They all bear on one square, which leaves its neighbours empty and all four of its sides
    // open.
    window->SetInfluence(squares);
    ASSERT_TRUE(window->Open());
    const RECT square = Square(3, 2, kX, kY, kW, kH);
    const int cx = (square.left + square.right) / 2, cy = (square.top + square.bottom) / 2;
    DrawTwice(0.25f);
    // Read before any overlay is on, as the reference for the tie and for switching factions off
    // again.
    const Rgb terrain = At(cx, cy);

    host().Set({{3001, 3}, {3002, 3}, {3003, 8}, {3004, 8}});
    Click(window->GetFactionsButton());
    EXPECT_TRUE(window->FactionsOn());
    DrawTwice(0.25f);
    EXPECT_GT(host().lookups, 0);
    EXPECT_EQ(int(window->GetGrid()[2][3]), 0);
    EXPECT_TRUE(Near(At(cx, cy), terrain, 6)) << At(cx, cy) << " " << terrain;

    // The grid is worked out again on the next opening.
    host().Set({{3001, 3}, {3002, 3}, {3003, 8}, {3004, 8}, {3005, 8}});
    window->Close();
    ASSERT_TRUE(window->Open());
    DrawTwice(0.25f);
    EXPECT_EQ(int(window->GetGrid()[2][3]), 8);
    // The overlay piece has texel 0xa0 in its inside and 0xff on its border, so the centre shows
    // the colour at 160 / 255 and the border the full colour.
    const Rgb tinted = Tinted(window->GetColour(8), 0xa0);
    EXPECT_TRUE(Near(At(cx, cy), tinted, 16)) << At(cx, cy) << " " << tinted;
    // The piece's border on its four open sides, in the full colour.
    const Rgb full = Tinted(window->GetColour(8), 0xff);
    EXPECT_TRUE(Near(At(cx, square.top + 1), full, 16)) << At(cx, square.top + 1);
    EXPECT_TRUE(Near(At(square.left + 1, cy), full, 16)) << At(square.left + 1, cy);
    // The legend: a black box with a line per affected faction at the bottom left, framed.
    int affected = 0;
    // Counts the factions the legend lists: those that exist and whose first attribute is set. The
    // box's height follows from this number, so it is worked out from the data and not fixed here.
    for (int f = 0; f < 16; ++f) {
        BYTE on = 0;
        affected += GetFactionAttributes(f, &on, nullptr) && on;
    }
    ASSERT_GT(affected, 0);
    // Each faction takes a line of 16 pixels and the box ends 48 above the map's bottom. With
    // three factions the top would be at 48 + 768 - 48 - 48 = 720.
    const int boxTop = kY + kH - 16 * affected - 48;
    EXPECT_TRUE(Near(At(kX + 176, boxTop + 3), Rgb{0, 0, 0}, 10)) << At(kX + 176, boxTop + 3);
    const IFACECOLOR& text = GetIFACEColorSet()->DefaultText;
    EXPECT_TRUE(Near(At(kX + 100, boxTop), Rgb{int(text.R()), int(text.G()), int(text.B())}, 16)) << At(kX + 100, boxTop);
    // The first faction's swatch in its colour.
    int first = 0;
    for (int f = 0; f < 16; ++f) {
        BYTE on = 0;
        if (GetFactionAttributes(f, &on, nullptr) && on) {
            first = f;
            break;
        }
    }
    const IFACECOLOR& swatch = window->GetColour(first);
    // Seven rows below the box's top is inside the first 16-pixel line, so the swatch there
    // belongs to the lowest-numbered faction listed.
    EXPECT_TRUE(Near(At(kX + 48, boxTop + 2 + 5), Rgb{int(swatch.R()), int(swatch.G()), int(swatch.B())}, 16))
        << first << " " << At(kX + 48, boxTop + 7);

    // Factions off: the terrain again.
    Click(window->GetFactionsButton());
    DrawTwice(0.25f);
    EXPECT_TRUE(Near(At(cx, cy), terrain, 6));
}

TEST_F(WorldMapRoad, AColumnOfThreeSquaresUsesTheEdgePieces4_5And1) {
    Window::Influence squares{};
    Window::AddInfluence(squares, 3101, 5, 3);
    Window::AddInfluence(squares, 3102, 5, 4);
    Window::AddInfluence(squares, 3103, 5, 5);
    window->SetInfluence(squares);
    host().Set({{3101, 8}, {3102, 8}, {3103, 8}});
    ASSERT_TRUE(window->Open());
    Click(window->GetFactionsButton());
    DrawTwice(0.25f);
    // A side shared with a square of the same holder has no border, so the inside colour runs
    // through to the edge; the open sides show the full colour.
    const Rgb border = Tinted(window->GetColour(8), 0xff), inside = Tinted(window->GetColour(8), 0xa0);
    struct Case {
        int row;
        bool topBorder, bottomBorder;
    } const cases[] = {{3, true, false}, {4, false, false}, {5, false, true}};
    for (const Case& c : cases) {
        const RECT s = Square(5, c.row, kX, kY, kW, kH);
        const int cx = (s.left + s.right) / 2;
        EXPECT_TRUE(Near(At(cx, s.top + 1), c.topBorder ? border : inside, 16)) << c.row << " " << At(cx, s.top + 1);
        // The rectangle's bottom and right are exclusive, so the last row is bottom - 1 and this
        // reads one pixel further in, matching top + 1 on the other side.
        EXPECT_TRUE(Near(At(cx, s.bottom - 2), c.bottomBorder ? border : inside, 16))
            << c.row << " " << At(cx, s.bottom - 2);
        EXPECT_TRUE(Near(At(s.left + 1, (s.top + s.bottom) / 2), border, 16)) << c.row << ": left is open";
        EXPECT_TRUE(Near(At(s.right - 2, (s.top + s.bottom) / 2), border, 16)) << c.row << ": right is open";
    }
}

TEST_F(WorldMapRoad, CitiesModeColoursBySideAndTheButtonsExcludeEachOther) {
    Window::Influence squares{};
    Window::AddInfluence(squares, 3201, 7, 6);
    Window::AddInfluence(squares, 3202, 7, 6);
    Window::AddInfluence(squares, 3203, 7, 6);
    Window::AddInfluence(squares, 3204, 8, 6);
    Window::AddInfluence(squares, 3205, 8, 6);
    window->SetInfluence(squares);
    // Square (7, 6) gets two votes for class 1 from owner 2. Square (8, 6) gets one for class 1
    // from owner 1 and one for class 2 from owner 9, which is a tie.
    host().Set({{3201, 2}, {3202, 2}, {3203, 11}, {3204, 1}, {3205, 9}});
    ASSERT_TRUE(window->Open());
    Click(window->GetFactionsButton());
    Click(window->GetCitiesButton());
    EXPECT_FALSE(window->FactionsOn());
    EXPECT_TRUE(window->CitiesOn());
    DrawTwice(0.25f);
    EXPECT_EQ(int(window->GetGrid()[6][7]), 1) << "two of 2 and one of 11";
    EXPECT_EQ(int(window->GetGrid()[6][8]), 0) << "one of 1 and one of 9";
    const RECT s = Square(7, 6, kX, kY, kW, kH);
    // In cities mode the grid holds the class, so the class is also the index of the colour: entry
    // 1 for a square that is for the city.
    const Rgb tinted = Tinted(window->GetColour(1), 0xa0);
    EXPECT_TRUE(Near(At((s.left + s.right) / 2, (s.top + s.bottom) / 2), tinted, 16));
    Click(window->GetFactionsButton());
    EXPECT_FALSE(window->CitiesOn());
    EXPECT_TRUE(window->FactionsOn());
}

TEST_F(WorldMapRoad, SectorNamesAreWrittenCentredOnTheirOutpostsPoint) {
    // Outpost 2021: column 1, row 12 - 1 of the sector grid; its label is text 1920 + 3.
    host().Set({{2021, 0x35}});
    ASSERT_TRUE(window->Open());
    const IFACECOLOR& text = GetIFACEColorSet()->DefaultText;
    const Rgb ink{int(text.R()), int(text.G()), int(text.B())};
    // The status 0x35 carries sector 3 in its upper four bits, which picks the label, and owner 5
    // in the lower. The point is computed on the 800 x 600 design, scaled and cut to whole pixels:
    // 49.88 * 1024 / 800 gives 63, so px = 127, and 500.25 * 768 / 600 gives 640, so py = 688.
    const int px = kX + int((1 * 43.764706 + 28 - 21.882353) * kW / 800);
    const int py = kY + int((11 * 44.5 + 33 - 22.25) * kH / 600);
    const auto inked = [&] {
        int n = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(px - 60, py - 10, 120, 20)) n += Near(Channels(p), ink, 30);
        return n;
    };
    DrawTwice(0.25f);
    // The band may already hold pixels near the text colour, so the label is judged by what it
    // adds to this count.
    const int before = inked();
    Click(window->GetSectorsButton());
    EXPECT_TRUE(window->SectorsOn());
    DrawTwice(0.25f);
    const int written = inked();
    EXPECT_GT(written, before + 20) << "\"" << texts->GetText(1923, 6) << "\" round (" << px << ", " << py << ")";
    // Centred: as much ink left of the point as right of it, roughly.
    int left = 0, right = 0;
    const std::vector<std::uint32_t> band = testsupport::ReadFramePixels(px - 60, py - 10, 120, 20);
    // The pixels come row by row, 120 to a row, so i % 120 is the column, and columns below 60 lie
    // left of the point.
    for (int i = 0; i < int(band.size()); ++i) (i % 120 < 60 ? left : right) += Near(Channels(band[i]), ink, 30);
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
    EXPECT_EQ(int(window->GetGrid()[0][0]), 0) << "sectors alone colour no square";
}

TEST_F(WorldMapRoad, WithoutAnOutpostListOnlyTheTerrainAndTheMarkerAreDrawnAndTheListIsAskedAgain) {
    ASSERT_TRUE(window->Open());
    Click(window->GetFactionsButton());
    Click(window->GetSectorsButton());
    DrawTwice(0.25f);
    // SetUp left the host without a list, so each request is refused but counted. The further
    // frame below has to raise the count again, which shows that a refusal is not remembered.
    const int asked = host().lookups;
    EXPECT_GE(asked, 2);
    Frame(0.3f);
    EXPECT_GT(host().lookups, asked) << "every frame";
    EXPECT_TRUE(Near(At(kX + 10, kY + 10), kWater, 12));
    EXPECT_GT(At(kX + 646, kY + 326).r, 180);
}

TEST_F(WorldMapRoad, AMissingTerrainPictureOpensTheMapWithoutItAndIsLoggedOncePerOpening) {
    MoveAside(Install() / "gfx/maps/terrain_1024.bmp");
    StartLog();
    ASSERT_TRUE(window->Open());
    EXPECT_TRUE(window->IsOpen());
    EXPECT_FALSE(window->HasTerrain());
    DrawTwice(0.25f);
    DrawTwice(0.75f);
    EXPECT_FALSE(Near(At(kX + 10, kY + 10), kWater, 40));
    EXPECT_GT(At(kX + 646, kY + 326).r, 180) << "the marker still shows";
    // Four frames have been drawn by now, so a single line shows that the picture is tried on
    // opening and not on each draw. The log is not restarted before the second opening, hence the
    // total of 2 below.
    EXPECT_EQ(LogCount("terrain_1024.bmp is missing"), 1);
    window->Close();
    ASSERT_TRUE(window->Open());
    DrawTwice(0.25f);
    EXPECT_EQ(LogCount("terrain_1024.bmp is missing"), 2);
}

TEST_F(WorldMapRoad, ADamagedTerrainPictureOpensTheMapWithoutIt) {
    const fs::path file = Install() / "gfx/maps/terrain_1024.bmp";
    MoveAside(file);
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. The 14 bytes start with a bitmap's "BM" mark and are as long as its file header, but no
    // picture follows.
    testfiles::WriteFile(file, std::string("BM\x10\x00\x00\x00garbage", 14));
    StartLog();
    ASSERT_TRUE(window->Open());
    EXPECT_TRUE(window->IsOpen());
    EXPECT_FALSE(window->HasTerrain());
    DrawTwice(0.25f);
    EXPECT_EQ(LogCount("terrain_1024.bmp cannot be read"), 1);
    window->Close();
    fs::remove(file);
}

}  // namespace worldmaproad
