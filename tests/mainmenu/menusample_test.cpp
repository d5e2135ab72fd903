// The start menu's content in the sample installation, as the installer makes it: every
// picture of the graphics catalogue loads into a catalogue by the name the menu opens,
// at its size, with its alpha; every part of a sheet lies inside it, and the buttons'
// states are labelled and tell apart; the menu's ini files read back with the values
// meant; every text the pages ask for is there, and the hints with their count. The
// character creation's content: the professions, classes, skills and factions the
// pages offer, and every model and texture the appearance choices name, loaded by the
// engine out of the installation with the motion and bones the preview uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/gameplaysettingdefs.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/motion.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/commandline.h"
#include "host/diskpath.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "platform/win32/profile.h"
#include "tests/support/installation.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/sampleresourcestest.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace menusample_test {

namespace fs = std::filesystem;

// One installation for the suite: the tests only read it.
class MenuSampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testfiles::TempFolder();
        const testfiles::ChildResult run = testfiles::RunInstaller(Install(), folder_->path());
        installed_ = run.exitCode == 0;
        if (!installed_) installError_ = new std::string(run.err);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << (installError_ ? *installError_ : std::string()); }
    static fs::path Install() { return folder_->path() / "install"; }

    static inline testfiles::TempFolder* folder_ = nullptr;
    static inline bool installed_ = false;
    static inline std::string* installError_ = nullptr;
};

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// The bitmap's pixels, top row first.
std::vector<Rgba> PixelsOf(kvBitmap* bitmap) {
    std::vector<Rgba> out;
    kvBitmap* lock = nullptr;
    if (!bitmap || !kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_ARGB32, 0, 0)) return out;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < lock->Info.Height; ++y)
        for (int x = 0; x < lock->Info.Width; ++x) {
            std::uint8_t* at = bits + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * 4;  // the read moves it on
            Rgba p;
            kvPixelFormat_DecomposePixel(kvPixelFormat_ARGB32, kvPixelFormat_GetPixel(kvPixelFormat_ARGB32, at), p.r, p.g,
                                         p.b, p.a);
            out.push_back(p);
        }
    kvBitmap_UnLockArray(&lock, 1);
    return out;
}

// A rectangle of a sheet, as the catalogue cuts it.
struct Part {
    std::int32_t image;
    std::int32_t sheet;
    int x, y, w, h;
};

// Every cut of the catalogue's three button sheets and the thumbnail sheet.
std::vector<Part> CataloguePart() {
    std::vector<Part> parts;
    const auto add = [&](std::int32_t image, std::int32_t sheet, int x, int y, int w, int h) {
        parts.push_back({image, sheet, x, y, w, h});
    };
    for (int i = 0; i < 8; ++i) add(3 + i, 2, 0, 13 * i, 96, 12);
    for (int i = 0; i < 4; ++i) add(11 + i, 2, 0, 104 + 13 * i, 74, 12);
    const int y3[3] = {157, 169, 181};
    for (int k = 0; k < 3; ++k) {
        add(15 + k, 2, 0, y3[k], 64, 12);
        add(153 + k, 2, 174, 25 + 12 * k, 82, 12);
        add(18 + k, 2, 64, y3[k], 86, 12);
        add(36 + k, 2, 97, 59 + 10 * k, 55, 11);
        add(39 + k, 2, 129, 195 + 10 * k, 127, 11);
        add(42 + k, 2, 58, 225 + 10 * k, 198, 11);
        add(48 + k, 2, 97, 26 + 11 * k, 74, 11);
        add(51 + k, 2, 224, 158 + 11 * k, 32, 11);
    }
    const int x3[3] = {105, 94, 116};
    for (int k = 0; k < 3; ++k) {
        add(22 + k, 2, x3[k], 196, 8, 12);
        add(25 + k, 2, x3[k], 213, 8, 12);
    }
    add(21, 2, 0, 223, 9, 16);
    add(32, 2, 153, 157, 27, 12), add(31, 2, 153, 169, 27, 12), add(33, 2, 153, 181, 27, 12);
    add(29, 2, 179, 157, 39, 12), add(28, 2, 179, 169, 39, 12), add(30, 2, 179, 181, 39, 12);
    add(34, 2, 11, 223, 38, 5), add(35, 2, 11, 232, 38, 5);
    add(45, 2, 75, 147, 74, 8), add(46, 2, 108, 13, 148, 10), add(47, 2, 108, 0, 148, 10);
    add(54, 2, 92, 107, 98, 8), add(56, 2, 92, 117, 98, 8), add(55, 2, 192, 107, 64, 8), add(57, 2, 192, 117, 64, 8);
    add(58, 2, 92, 127, 53, 8), add(61, 2, 92, 137, 53, 8), add(59, 2, 147, 127, 53, 8), add(62, 2, 147, 137, 53, 8);
    add(60, 2, 202, 127, 54, 8), add(63, 2, 202, 137, 54, 8);
    add(64, 2, 0, 240, 24, 16), add(65, 2, 31, 240, 24, 16);
    const int frames[5] = {97, 128, 159, 191, 223};
    for (int k = 0; k < 5; ++k) add(66 + k, 2, frames[k], 91, 31, 16);
    add(71, 2, 159, 76, 31, 16);

    add(74, 73, 40, 1, 38, 4), add(75, 73, 40, 5, 38, 4);
    for (int k = 0; k < 3; ++k) {
        add(76 + k, 73, 1, 1 + 11 * k, 18, 11);
        add(80 + k, 73, 160, 1 + 11 * k, 62, 11);
        add(83 + k, 73, 223, 2 + 11 * k, 32, 11);
        add(86 + k, 73, 0, 213 + 14 * k, 19, 15);
        add(89 + k, 73, 9, 213 + 14 * k, 19, 15);
    }
    add(79, 73, 20, 0, 18, 11), add(92, 73, 30, 1, 9, 10), add(93, 73, 20, 11, 5, 5), add(94, 73, 1, 33, 17, 11);
    add(95, 73, 101, 1, 58, 11);
    const int plus[8][2] = {{83, 49}, {127, 59}, {105, 49}, {127, 49}, {94, 49}, {138, 59}, {116, 49}, {138, 49}};
    for (int k = 0; k < 8; ++k) add(96 + k, 73, plus[k][0], plus[k][1], 11, 11);
    add(104, 73, 194, 187, 7, 7), add(105, 73, 194, 180, 7, 7);

    for (int r = 0; r < 3; ++r) {
        add(109 + 4 * r, 106, 0, 77 * r, 32, 78), add(108 + 4 * r, 106, 32, 77 * r, 32, 78);
        add(107 + 4 * r, 106, 64, 77 * r, 32, 78), add(110 + 4 * r, 106, 96, 77 * r, 32, 78);
    }
    const int femaleRow[3][4] = {{121, 120, 119, 122}, {125, 124, 123, 126}, {129, 128, 127, 130}};
    const int femaleX[4] = {128, 192, 160, 224};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) add(femaleRow[r][k], 106, femaleX[k], 77 * r, 32, 78);
    for (int i = 0; i < 4; ++i) add(134 + i, 106, 252, 0, 4, 70 - 19 * i);
    add(132, 106, 81, 244, 81, 12), add(133, 106, 163, 244, 81, 12), add(131, 106, 0, 244, 81, 12);
    add(139, 138, 0, 0, 96, 82);
    return parts;
}

constexpr const char* kBackdrops[4] = {
    ".\\GFX\\MainMenu\\MenuBackdrop_800x600.bmp", ".\\GFX\\MainMenu\\MenuBackdrop_1024x768.bmp",
    ".\\GFX\\MainMenu\\MenuBackdrop_1280x1024.bmp", ".\\GFX\\MainMenu\\MenuBackdrop_1600x1200.bmp"};
constexpr int kBackdropSizes[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr const char* kLogos[12] = {"01", "02", "03", "04", "05", "06", "08", "09", "10", "11", "13", "15"};

// A catalogue on the installation, filled with every file of the menu's list. The three
// backdrops the screen width does not choose go into spare image numbers.
class MenuCatalogueTest : public MenuSampleTest {
protected:
    static constexpr std::int32_t kSpareBackdrops = 156;

    void SetUp() override {
        MenuSampleTest::SetUp();
        if (HasFatalFailure()) return;
        client_ = std::make_unique<testfiles::ClientFolder>(Install());
        ASSERT_TRUE(client_->ok());
        ASSERT_TRUE(manager_.engine().ok());
        ASSERT_TRUE(manager_.OpenFileSystem());
        context_.engineManager = &manager_;
        catalogue_ = std::make_unique<CUIGfxCatalogue>(&context_, 159);
        const float white[4] = {255, 255, 255, 255};
        CUIGfxCatalogue& c = *catalogue_;
        ASSERT_NO_THROW({
            c.LoadImageWithAlpha(0, ".\\GFX\\MainMenu\\mmCursor.bmp", ".\\GFX\\MainMenu\\mmCursor_alpha.bmp");
            c.LoadTiledImage(1, kBackdrops[0], 128);
            for (int i = 1; i < 4; ++i) c.LoadTiledImage(kSpareBackdrops + i - 1, kBackdrops[i], 128);
            c.LoadImage(2, ".\\GFX\\MainMenu\\mmbuttons1.bmp");
            c.LoadImageWithAlpha(73, ".\\GFX\\MainMenu\\mmbuttons2.bmp", ".\\GFX\\MainMenu\\mmbuttons2a.bmp");
            c.LoadImage(106, ".\\GFX\\MainMenu\\mmbuttons3.bmp");
            c.LoadImage(138, ".\\GFX\\MainMenu\\mmfahndung3.bmp");
            for (int i = 0; i < 12; ++i)
                c.LoadImage(140 + i, (std::string(".\\GFX\\MainMenu\\factionlogos\\faction") + kLogos[i] + ".bmp").c_str());
            c.AddFont(".\\Fonts\\KVLOGI18.ttf", "kvloginreg", 9, white);
            c.AddFont(".\\Fonts\\arial.ttf", "arial", 10, white);
        });
    }
    void TearDown() override { catalogue_.reset(); }

    kvBitmap* Sheet(std::int32_t n) { return catalogue_->GetEntry(n)->bitmap; }

    std::unique_ptr<testfiles::ClientFolder> client_;
    testsupport::RecordingDriver driver_;
    testsupport::TestGenMgr manager_{&driver_};
    HOSTCONTEXT context_{};
    std::unique_ptr<CUIGfxCatalogue> catalogue_;
};

TEST_F(MenuCatalogueTest, EveryPictureLoadsAtItsSizeWithItsAlpha) {
    ASSERT_NE(Sheet(0), nullptr);
    EXPECT_EQ(kvBitmap_Width(Sheet(0)), 32);
    const std::vector<Rgba> cursor = PixelsOf(Sheet(0));
    ASSERT_EQ(cursor.size(), 32u * 32u);
    EXPECT_EQ(cursor[1 * 32 + 0].a, 255) << "the arrow's tip";
    EXPECT_EQ(cursor[30 * 32 + 30].a, 0) << "clear beside the arrow";

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kBackdrops[i]);
        const CUIGfxCatalogue::Entry* entry = catalogue_->GetEntry(i == 0 ? 1 : kSpareBackdrops + i - 1);
        ASSERT_NE(entry->tiled, nullptr);
        EXPECT_EQ(entry->width, kBackdropSizes[i][0]);
        EXPECT_EQ(entry->height, kBackdropSizes[i][1]);
        EXPECT_EQ(entry->tileSize, 128);
    }
    for (std::int32_t sheet : {2, 73, 106}) {
        ASSERT_NE(Sheet(sheet), nullptr) << sheet;
        EXPECT_EQ(kvBitmap_Width(Sheet(sheet)), 256) << sheet;
        EXPECT_EQ(kvBitmap_Height(Sheet(sheet)), 256) << sheet;
    }
    ASSERT_NE(Sheet(138), nullptr);
    EXPECT_GE(kvBitmap_Height(Sheet(138)), 82);
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(Sheet(140 + i), nullptr) << kLogos[i];
        EXPECT_EQ(kvBitmap_Width(Sheet(140 + i)), 128) << kLogos[i];
    }
    EXPECT_EQ(catalogue_->GetFontCount(), 2);

    // The second sheet's alpha keeps its parts and clears the ground between them.
    const std::vector<Rgba> sheet73 = PixelsOf(Sheet(73));
    ASSERT_EQ(sheet73.size(), 256u * 256u);
    EXPECT_EQ(sheet73[6 * 256 + 10].a, 255) << "inside part 76";
    EXPECT_EQ(sheet73[120 * 256 + 120].a, 0) << "the ground";
}

// Every part lies inside its sheet and shows something: the menu draws no blank piece.
TEST_F(MenuCatalogueTest, EveryPartLiesInItsSheetAndIsDrawn) {
    std::set<std::int32_t> numbers;
    for (const Part& part : CataloguePart()) {
        SCOPED_TRACE("image " + std::to_string(part.image));
        EXPECT_TRUE(numbers.insert(part.image).second) << "listed twice";
        kvBitmap* sheet = Sheet(part.sheet);
        ASSERT_NE(sheet, nullptr);
        const int width = kvBitmap_Width(sheet), height = kvBitmap_Height(sheet);
        EXPECT_LE(part.x + part.w, width);
        EXPECT_LE(part.y + part.h, height);
        const std::vector<Rgba> pixels = PixelsOf(sheet);
        bool drawn = false;
        for (int y = part.y; y < std::min(part.y + part.h, height); ++y)
            for (int x = part.x; x < std::min(part.x + part.w, width); ++x) {
                const Rgba& p = pixels[static_cast<std::size_t>(y) * width + x];
                drawn = drawn || p.r + p.g + p.b > 60;
            }
        EXPECT_TRUE(drawn);
        catalogue_->SetSubImage(part.image, part.sheet, part.x, part.y, part.w, part.h);
    }
    // Images 3 to 155 but the sheets and the animation: a cut for each.
    for (std::int32_t n = 3; n <= 155; ++n) {
        if (n == 72 || n == 73 || n == 106 || n == 138 || (n >= 140 && n <= 152)) continue;
        EXPECT_EQ(numbers.count(n), 1u) << "image " << n << " has no cut";
    }
}

struct Button {
    const char* name;
    std::int32_t normal, hover, pressed, disabled;  // -1: none
};

// The buttons of the pages with their images (normal, disabled, hover, pressed as the
// pages give them).
const Button kButtons[] = {
    {"next", 3, 5, 6, 4},         {"back", 7, 9, 10, 8},        {"exit", 11, 13, 14, 12},
    {"enter", 16, 15, 17, -1},    {"quickenter", 154, 153, 155, -1}, {"options", 19, 18, 20, -1},
    {"credits", 132, 131, 133, -1}, {"yes", 28, 29, 30, -1},    {"no", 31, 32, 33, -1},
    {"scrollup", 22, 23, 24, -1}, {"scrolldn", 25, 26, 27, -1}, {"close", 51, 52, 53, -1},
    {"default", 48, 49, 50, -1},  {"sound", 37, 38, 36, -1},    {"controls", 40, 41, 39, -1},
    {"video", 43, 44, 42, -1},    {"delchar", 76, 77, 78, -1},  {"details", 80, 81, 82, -1},
    {"details right", 83, 84, 85, -1}, {"xx", 86, 87, 88, -1},  {"xy", 89, 90, 91, -1},
    {"plus", 96, 98, 99, 97},     {"minus", 100, 102, 103, 101}, {"scout male", 107, 111, 115, -1},
    {"tank female", 121, 125, 129, -1},
};

// Each state of a button is labelled (its part holds lettering: more than two colours
// or a light mark on its ground) and looks unlike the others.
TEST_F(MenuCatalogueTest, ButtonStatesAreLabelledAndDistinct) {
    std::vector<Part> parts = CataloguePart();
    const auto find = [&](std::int32_t image) {
        return std::find_if(parts.begin(), parts.end(), [image](const Part& p) { return p.image == image; });
    };
    struct Look {
        double r = 0, g = 0, b = 0;
        int colours = 0;
    };
    const auto look = [&](std::int32_t image) {
        Look out;
        const auto part = find(image);
        EXPECT_NE(part, parts.end()) << image;
        if (part == parts.end()) return out;
        kvBitmap* sheet = Sheet(part->sheet);
        const int width = kvBitmap_Width(sheet);
        const std::vector<Rgba> pixels = PixelsOf(sheet);
        std::set<int> seen;
        // The inside, away from an overlapping neighbour's edge.
        for (int y = part->y + 1; y < part->y + part->h - 1; ++y)
            for (int x = part->x + 1; x < part->x + part->w - 1; ++x) {
                const Rgba& p = pixels[static_cast<std::size_t>(y) * width + x];
                out.r += p.r, out.g += p.g, out.b += p.b;
                seen.insert(p.r << 16 | p.g << 8 | p.b);
            }
        const double n = static_cast<double>((part->w - 2) * (part->h - 2));
        out.r /= n, out.g /= n, out.b /= n;
        out.colours = static_cast<int>(seen.size());
        return out;
    };
    const auto apart = [](const Look& a, const Look& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    for (const Button& button : kButtons) {
        SCOPED_TRACE(button.name);
        const Look normal = look(button.normal), hover = look(button.hover), pressed = look(button.pressed);
        for (const Look* state : {&normal, &hover, &pressed}) EXPECT_GE(state->colours, 2) << "no label";
        EXPECT_GT(apart(normal, hover), 20.0);
        EXPECT_GT(apart(normal, pressed), 20.0);
        EXPECT_GT(apart(hover, pressed), 20.0);
        if (button.disabled >= 0) {
            const Look disabled = look(button.disabled);
            EXPECT_GT(apart(normal, disabled), 20.0);
        }
    }
}

// The menu's ini files, read as the menu reads them, from the installation's folder.
TEST_F(MenuSampleTest, TheMenuIniFilesHoldTheValuesMeant) {
    testfiles::WorkingFolder in(Install());
    testfiles::ClientFolder client(Install());
    ASSERT_TRUE(client.ok());
    const auto text = [](const char* file, const char* section, const char* key) {
        char out[512] = {};
        GetPrivateProfileString(section, key, "missing", out, sizeof out, file);
        return std::string(out);
    };
    const char* iface = ".\\ini\\iface.ini";
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "R", -1, iface), 150u);
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "G", -1, iface), 210u);
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "B", -1, iface), 255u);
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "A", -1, iface), 230u);
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "FixedBox", -1, iface), 1u);
    const double top = std::atof(text(iface, "HINTOFTHEDAY", "Top").c_str());
    const double bottom = std::atof(text(iface, "HINTOFTHEDAY", "Bottom").c_str());
    const double left = std::atof(text(iface, "HINTOFTHEDAY", "Left").c_str());
    const double right = std::atof(text(iface, "HINTOFTHEDAY", "Right").c_str());
    EXPECT_GT(top + bottom + left + right, 0.1) << "the box is the file's";
    EXPECT_LT(top, bottom);
    EXPECT_LT(left, right);
    EXPECT_LE(bottom, 1.0);
    EXPECT_LE(right, 1.0);

    const char* font = ".\\ini\\font.ini";
    EXPECT_EQ(GetPrivateProfileInt("HINTOFTHEDAY", "SIZE", -1, font), 13u);
    const std::string hintFont = text(font, "HINTOFTHEDAY", "FILE");
    EXPECT_EQ(hintFont, ".\\Fonts\\ARIBLK.ttf");
    for (const std::string& file : {hintFont, std::string(".\\Fonts\\KVLOGI18.ttf"), std::string(".\\Fonts\\arial.ttf")})
        EXPECT_TRUE(ResolveDiskPath(Install(), file).has_value() && fs::is_regular_file(*ResolveDiskPath(Install(), file)))
            << file;

    const std::string track = text(".\\ini\\bgmusic.ini", "MENU", "Track");
    ASSERT_NE(track, "missing");
    EXPECT_TRUE(ResolveDiskPath(Install(), track).has_value() && fs::is_regular_file(*ResolveDiskPath(Install(), track)))
        << track;
    const char* sample = ".\\sound\\VOX\\COP\\copwarning1-Rep.wav";
    EXPECT_TRUE(ResolveDiskPath(Install(), sample).has_value() && fs::is_regular_file(*ResolveDiskPath(Install(), sample)));

    UPDATERSETTINGS updater;
    ASSERT_TRUE(ReadUpdaterIni(updater));
    EXPECT_EQ(updater.gameServerAddress, "127.0.0.1") << "where make run's kvpeer listens";
}

// The ids of the start menu's text group that its pages, option pages, key list and
// creation pages show; 697 (the empty detail row) and 830 (no fault) are not shown.
std::vector<WORD> MenuTextIds() {
    std::vector<WORD> ids = {400, 401, 402, 450, 451, 452, 500, 501, 502, 550, 551, 552, 606, 607, 608, 609, 610, 611,
                             616, 620, 621, 622, 623};
    for (WORD id = 640; id <= 646; ++id) ids.push_back(id);
    for (WORD id = 648; id <= 677; ++id) ids.push_back(id);
    for (WORD id : {680, 681, 682, 683, 684, 685, 686, 687, 688, 689, 690, 691, 692, 693, 694, 695, 696, 698, 699, 700,
                    701, 705, 706, 707, 708, 709, 710, 711, 713, 714, 715, 716, 717, 718, 722, 723, 725, 726, 727, 728,
                    729, 730, 731, 732, 737, 738, 744, 745, 746, 751, 752, 753, 756, 757, 758, 759, 760, 761, 762, 763,
                    764})
        ids.push_back(static_cast<WORD>(id));
    for (WORD id = 800; id <= 829; ++id)
        if (id != 816) ids.push_back(id);  // the skill page's box reads 815 on while the ids last
    for (WORD id : {831, 832, 833, 835, 836, 837, 838, 839, 840}) ids.push_back(id);  // 830 + each name-check result
    for (WORD id = 856; id <= 863; ++id) ids.push_back(id);
    return ids;
}

TEST_F(MenuSampleTest, EveryTextThePagesAskForIsThere) {
    testfiles::ClientFolder client(Install());
    ASSERT_TRUE(client.ok());
    HOSTCONTEXT context{};
    TEXTRSCMGR texts(&context);
    ASSERT_TRUE(texts.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    constexpr WORD kMenu = 5, kHints = 9;
    // A missing text reads as its section's text 0, or the marker without one.
    const auto has = [&](WORD id, WORD group) {
        const char* text = texts.GetText(id, group);
        return std::strcmp(text, TEXTRSCMGR::NoText) != 0 && (id == 0 || std::strcmp(text, texts.GetText(0, group)) != 0);
    };
    for (WORD id : MenuTextIds()) {
        const char* text = texts.GetText(id, kMenu);
        ASSERT_TRUE(has(id, kMenu)) << "text " << id;
        EXPECT_GT(std::strlen(text), 0u) << "text " << id;
        EXPECT_LT(std::strlen(text), 200u) << "text " << id;
    }
    // The three lines of each class's description end where the next id is missing; so
    // does the skill page's one line at 815, before the labels from 817 on.
    for (WORD first : {400, 450, 500, 550}) EXPECT_FALSE(has(static_cast<WORD>(first + 3), kMenu));
    EXPECT_FALSE(has(816, kMenu));

    ASSERT_TRUE(has(0, kHints));
    const int hints = std::atoi(texts.GetText(0, kHints));
    EXPECT_GE(hints, 1);
    for (int i = 1; i <= hints; ++i) EXPECT_TRUE(has(static_cast<WORD>(i), kHints)) << "hint " << i;
    EXPECT_FALSE(has(static_cast<WORD>(hints + 1), kHints)) << "the count is the number of hints";
}


// The engine, the resource managers, the definitions and the texts of the installation,
// as the start menu has them when the creation pages run.
class MenuCreationSampleTest : public testsupport::SampleResourcesTest {
protected:
    MenuCreationSampleTest() : SampleResourcesTest("Kelvara Creation Sample Test") {}
    void StartManager() override {
        SampleResourcesTest::StartManager();
        if (HasFatalFailure()) return;
        Def::CreateDatabase();
        texts_ = std::make_unique<TEXTRSCMGR>(&context_);
        ASSERT_TRUE(texts_->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    }
    void TearDown() override {
        texts_.reset();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        SampleResourcesTest::TearDown();
    }
    // A text of the menu's group, or empty when the id has none (a missing text reads as
    // the section's text 0 or the marker).
    std::string MenuText(std::int32_t id) const {
        if (id < 0 || id > 0xFFFF) return {};
        const char* text = texts_->GetText(static_cast<WORD>(id), kMenu);
        if (std::strcmp(text, TEXTRSCMGR::NoText) == 0 || std::strcmp(text, texts_->GetText(0, kMenu)) == 0) return {};
        return text;
    }
    // The lines of a text block: consecutive ids from the first while they have a text.
    std::vector<std::string> Block(std::int32_t first) const {
        std::vector<std::string> lines;
        for (std::int32_t id = first; !MenuText(id).empty(); ++id) lines.push_back(MenuText(id));
        return lines;
    }

    static constexpr WORD kMenu = 5, kModels = 3, kTextures = 5;
    std::unique_ptr<TEXTRSCMGR> texts_;
};

// Pages 15, 16 and 18: one profession per position 0-3 with its name and description,
// every class offered by some profession, a profession offering more than one class and
// one leaving a class out; every row a class column finds has its five main-skill start
// values and sub-skill start values of sub-skills the skills list, with names.
TEST_F(MenuCreationSampleTest, TheProfessionsClassesAndSkillsThePagesOfferAreThere) {
    const std::vector<const Def::Profession*> offered = CUIShell::CollectOfferedProfessions(100);
    ASSERT_EQ(offered.size(), 4u);
    std::set<int> classesOffered;
    int multiClass = 0, leavingOut = 0;
    for (std::int32_t position = 0; position < 4; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const auto first = std::find_if(offered.begin(), offered.end(),
                                        [&](const Def::Profession* row) { return row->BaseProfessionId == position; });
        ASSERT_NE(first, offered.end()) << "the list would skip the position";
        EXPECT_FALSE((*first)->Name.empty());
        EXPECT_GT(MenuText((*first)->DescriptionId).size(), 20u) << "description " << (*first)->DescriptionId;
        int classes = 0;
        for (int c = 0; c < 4; ++c) {
            const Def::Profession* row = CUIShell::IsClassAllowed(c, position);
            if (!row) continue;
            ++classes;
            classesOffered.insert(c);
            SCOPED_TRACE("profession row " + std::to_string(row->EntryId));
            EXPECT_EQ(static_cast<int>(row->CharacterClass), c);
            ASSERT_EQ(row->MainSkillStats.size(), 5u) << "the skill page's five headings";
            for (std::size_t k = 0; k < 5; ++k) {
                EXPECT_EQ(row->MainSkillStats[k]->Id, static_cast<std::int32_t>(k + 1));
                EXPECT_GT(row->MainSkillStats[k]->DefaultValue, 0);
            }
            const Def::ProfessionSubSkillStats* stats = CUIShell::FindProfessionSubSkillStats(row->EntryId);
            ASSERT_NE(stats, nullptr);
            EXPECT_FALSE(stats->Rows.empty());
            for (const auto& stat : stats->Rows) {
                bool listed = false;
                for (const Def::Skill* skill : GetAllSkillDefs())
                    listed = listed || std::count(skill->SubSkillIds.begin(), skill->SubSkillIds.end(), stat.Id) > 0;
                EXPECT_TRUE(listed) << "sub-skill " << stat.Id << " is on no skill's list";
                EXPECT_GT(stat.DefaultValue, 0);
            }
        }
        EXPECT_GE(classes, 1) << "nobody could take this profession";
        multiClass += classes > 1;
        leavingOut += classes < 4;
    }
    EXPECT_EQ(classesOffered, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GE(multiClass, 1);
    EXPECT_GE(leavingOut, 1) << "text 821 shows somewhere";

    // Skills 1-5 are the skill page's tabs; their sub-skills its rows (ids below 60, at
    // most nine so that the create request carries every one).
    for (std::int32_t id = 1; id <= 5; ++id) {
        const Def::Skill* skill = FindSkillDef(id);
        ASSERT_NE(skill, nullptr) << id;
        EXPECT_FALSE(skill->Name.empty());
        EXPECT_FALSE(skill->SubSkillIds.empty());
        EXPECT_LE(skill->SubSkillIds.size(), 9u);
        for (std::int32_t sub : skill->SubSkillIds) {
            EXPECT_GE(sub, 1);
            EXPECT_LT(sub, 60);
            const Def::SubSkill* row = Def::GetSubSkills().Find(sub);
            ASSERT_NE(row, nullptr) << "sub-skill " << sub;
            EXPECT_FALSE(row->Name.empty());
        }
    }
}

// Page 17: for every class and gender the model choices of head, body and legs and the
// hair and facial-hair choices; every model loads out of models.pak, animates itself or
// names a model that does, has "OIDLE" (the body parts) and the materials the textures
// go on; every head has "HAIR" above "GLASSES"; every texture choice loads.
TEST_F(MenuCreationSampleTest, EveryAppearanceChoiceLoadsWithItsMotionBonesAndTextures) {
    std::set<std::int32_t> parts[5];
    for (int c = 0; c < 4; ++c)
        for (int g = 0; g < 2; ++g) {
            SCOPED_TRACE("class " + std::to_string(c) + " gender " + std::to_string(g));
            const Def::ModelTexture* models = FindModelTextureDef(2000 + 2 * c + g);
            const Def::ModelTexture* extras = FindModelTextureDef(1000 + 2 * c + g);
            ASSERT_NE(models, nullptr);
            ASSERT_NE(extras, nullptr);
            const std::vector<std::int32_t>* lists[5] = {&models->HeadTexturesOrModels, &models->TorsoTexturesOrModels,
                                                        &models->LegTexturesOrModels, &extras->HeadTexturesOrModels,
                                                        &extras->TorsoTexturesOrModels};
            for (int part = 0; part < 5; ++part) {
                EXPECT_FALSE(lists[part]->empty()) << "part " << part;
                parts[part].insert(lists[part]->begin(), lists[part]->end());
            }
        }
    // The three body parts of a model id and its textures; the id must not be one of the
    // choice rows.
    for (int part = 0; part < 5; ++part)
        for (std::int32_t id : parts[part]) {
            SCOPED_TRACE("part " + std::to_string(part) + " model " + std::to_string(id));
            EXPECT_TRUE(id > 0 && (id < 1000 || id > 1007) && (id < 2000 || id > 2007));
            ASSERT_NE(actors->FindEntry(static_cast<WORD>(id), kModels), nullptr) << "not in models.ini";
            auto* def = static_cast<kvActor_Def*>(actors->GetRef(static_cast<WORD>(id), kModels));
            ASSERT_NE(def, nullptr);
            EXPECT_NE(def, actors->Peek(0, kModels)) << "the section's fallback, not the model";
            kvActor* actor = kvActor_Create(def);
            ASSERT_NE(actor, nullptr);
            if (part < 3) {
                std::int32_t answer[2] = {id | kModels << 16, -1};
                ASSERT_TRUE(actors->OnLocalMessage(ACTORRSCMGR::MsgMotionSource, sizeof answer, answer));
                const kvActor_Def* animation = def;
                if (answer[1] != -1) {
                    ASSERT_NE(actors->FindEntry(static_cast<WORD>(answer[1]), kModels), nullptr) << answer[1];
                    animation = static_cast<kvActor_Def*>(actors->Peek(static_cast<WORD>(answer[1]), kModels));
                }
                kvMotion* idle = kvActor_GetMotionByName(animation, "OIDLE");
                ASSERT_NE(idle, nullptr) << "the preview plays it";
                float start = 0, end = 0;
                ASSERT_TRUE(kvMotion_GetTimeExtents(idle, &start, &end));
                EXPECT_GT(end, start);
                // Texture 0 goes on material 0 of head and body and material 1 of the body.
                EXPECT_GE(kvBody_GetMaterialCount(def->Body), part == 1 ? 2 : 1);
                const Def::ModelTexture* row = FindModelTextureDef(id);
                ASSERT_NE(row, nullptr) << "the model's texture choices";
                EXPECT_FALSE(row->HeadTexturesOrModels.empty());
                for (std::int32_t texture : row->HeadTexturesOrModels) {
                    ASSERT_NE(textures->FindEntry(static_cast<WORD>(texture), kTextures), nullptr) << texture;
                    auto* bitmap = static_cast<kvBitmap*>(textures->Peek(static_cast<WORD>(texture), kTextures));
                    ASSERT_NE(bitmap, nullptr) << texture;
                    EXPECT_EQ(kvBitmap_Width(bitmap), 64) << texture;
                }
            }
            if (part == 0) {
                kvTransform root;
                kvTransform_SetIdentity(&root);
                kvActor_ClearPose(actor, &root);
                kvTransform hair{}, glasses{};
                ASSERT_TRUE(kvActor_GetBoneTransform(actor, "HAIR", &hair));
                ASSERT_TRUE(kvActor_GetBoneTransform(actor, "GLASSES", &glasses));
                // Stood along +z, as player models are.
                EXPECT_GT(hair.Translation.Z, glasses.Translation.Z);
                EXPECT_GT(glasses.Translation.Z, 0.0f);
            }
            kvActor_Destroy(&actor);
            actors->ReleaseRef(static_cast<WORD>(id), kModels);
        }
}

// The parts make one figure when posed at one root, stood up as the preview stands
// them (-90 degrees about x): legs from the floor, the body on them, the head on the
// body, no gap between them and none wider than a figure; hair and facial hair at the
// head's bones lie on the head.
TEST_F(MenuCreationSampleTest, ThePartsPosedAtOneRootStackIntoOneFigure) {
    kvTransform root;
    kvTransform_SetIdentity(&root);
    kvTransform_RotateX(&root, -3.14159265f / 2.0f);
    const auto posed = [&](std::int32_t id, const kvTransform& at, kvExtBox& box) {
        auto* def = static_cast<kvActor_Def*>(actors->GetRef(static_cast<WORD>(id), kModels));
        EXPECT_NE(def, nullptr) << id;
        if (!def) return static_cast<kvActor*>(nullptr);
        kvActor* actor = kvActor_Create(def);
        kvActor_ClearPose(actor, &at);
        EXPECT_TRUE(kvActor_GetDynamicAABoundingBox(actor, &box)) << id;
        return actor;
    };
    std::vector<kvActor*> made;
    const float unit = 30.769231f;  // the players' file size over their drawn size
    for (std::int32_t head : {100, 101, 102})
        for (std::int32_t body : {110, 111, 112})
            for (std::int32_t legs : {120, 121}) {
                SCOPED_TRACE("head " + std::to_string(head) + " body " + std::to_string(body) + " legs " +
                             std::to_string(legs));
                kvExtBox h, b, l;
                kvActor* headActor = posed(head, root, h);
                made.push_back(headActor);
                made.push_back(posed(body, root, b));
                made.push_back(posed(legs, root, l));
                ASSERT_NE(headActor, nullptr);
                // The shared frame: feet at 0, the waist at 34, the neck at 57, 66 tall, all
                // lifted by 52 over the root, where the preview views frame a figure.
                const float lift = 52.0f * unit;
                EXPECT_NEAR(l.Mins.Y, lift, 0.5f * unit) << "feet on the lifted floor";
                EXPECT_NEAR(l.Maxs.Y, lift + 34.0f * unit, 2.0f * unit) << "the legs end at the waist";
                EXPECT_GT(b.Mins.Y, lift + 20.0f * unit) << "the hands hang no lower than the thighs";
                EXPECT_LT(b.Mins.Y, l.Maxs.Y);
                EXPECT_NEAR(b.Maxs.Y, h.Mins.Y, 1.5f * unit) << "the neck meets the head";
                EXPECT_NEAR(h.Maxs.Y, lift + 66.0f * unit, 2.0f * unit);
                for (const kvExtBox* box : {&h, &b, &l}) {
                    EXPECT_LT(box->Maxs.X - box->Mins.X, 32.0f * unit);
                    EXPECT_LT(box->Maxs.Z - box->Mins.Z, 16.0f * unit);
                }
                for (const auto& [bone, ids] :
                     {std::pair<const char*, std::vector<std::int32_t>>{"HAIR", {130, 131, 132}},
                      std::pair<const char*, std::vector<std::int32_t>>{"GLASSES", {140, 141}}})
                    for (std::int32_t id : ids) {
                        SCOPED_TRACE(std::string(bone) + " " + std::to_string(id));
                        kvTransform at;
                        ASSERT_TRUE(kvActor_GetBoneTransform(headActor, bone, &at));
                        if (std::string(bone) == "GLASSES") {
                            EXPECT_GT(at.Translation.Z, 0.5f * (h.Mins.Z + h.Maxs.Z) + 2.0f * unit)
                                << "the face looks to +z, as the players' models do, so the page's turn shows it";
                        }
                        kvExtBox a;
                        made.push_back(posed(id, at, a));
                        EXPECT_GT(a.Maxs.Y, h.Mins.Y + 2.0f * unit);
                        EXPECT_GT(a.Mins.Y, h.Mins.Y - 6.0f * unit) << "hangs below the shoulders";
                        EXPECT_LT(a.Mins.Y, h.Maxs.Y + 1.0f * unit) << "floats above the head";
                        EXPECT_LT(a.Mins.X, h.Maxs.X);
                        EXPECT_GT(a.Maxs.X, h.Mins.X);
                        EXPECT_LT(a.Mins.Z, h.Maxs.Z);
                        EXPECT_GT(a.Maxs.Z, h.Mins.Z);
                        // Turned with the head: nothing reaches far before the face or behind the skull.
                        EXPECT_GT(a.Mins.Z, h.Mins.Z - 2.0f * unit);
                        EXPECT_LT(a.Maxs.Z, h.Maxs.Z + 2.0f * unit);
                        EXPECT_LT(a.Maxs.X - a.Mins.X, 14.0f * unit);
                    }
            }
    for (kvActor* actor : made)
        if (actor) kvActor_Destroy(&actor);
}

// Page 19: selectable factions (a name, affected, a start value) with a logo, the four
// information tabs' lines and their start text; the page is not passed over.
TEST_F(MenuCreationSampleTest, TheFactionsThePageOffersHaveTheirTextsAndThePageShows) {
    std::vector<std::int32_t> selectable;
    bool leftOut = false;
    for (const Def::Faction& row : Def::GetFactions()) {
        if (!row.Name.empty() && row.Affected && row.StartValue > 0)
            selectable.push_back(row.EntryId);
        else
            leftOut = true;
    }
    ASSERT_GE(selectable.size(), 2u);
    ASSERT_LE(selectable.size(), 12u) << "a logo for each";
    // The list's lines are the host's faction names.
    FACTIONTABLE table(&context_);
    for (std::int32_t id : selectable) EXPECT_STREQ(table.GetName(id), Def::GetFactions().Find(id)->Name.c_str()) << id;
    EXPECT_TRUE(leftOut) << "the list's filter has something to leave out";
    for (std::size_t n = 0; n < selectable.size(); ++n) {
        SCOPED_TRACE("faction position " + std::to_string(n));
        for (std::int32_t tab = 0; tab < 4; ++tab) {
            const std::int32_t first = ((static_cast<std::int32_t>(n) + 9) * 5 + tab) * 20;
            const std::vector<std::string> lines = Block(first);
            EXPECT_GE(lines.size(), 1u) << "tab " << tab << " at " << first;
            EXPECT_LT(lines.size(), 20u) << "runs into the next tab";
        }
        const std::int32_t f = selectable[n];
        const std::int32_t start = f >= 1 && f <= 3 ? 857 : f >= 4 && f <= 6 ? 858 : f == 8 || f == 9 ? 859
                                   : f == 10 ? 861 : f == 11 ? 860 : f == 14 ? 862 : f == 15 ? 863 : 857;
        EXPECT_FALSE(MenuText(start).empty());
    }
    const Def::GameplaySetting* skip = FindGameplaySettingDef(255);
    EXPECT_TRUE(skip == nullptr || static_cast<int>(Def::GetGameplaySettingValue(*skip)) != 2);
}

}  // namespace menusample_test
