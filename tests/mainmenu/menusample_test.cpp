// The start menu's content in the sample installation, as the installer makes it: every
// picture of the graphics catalogue loads into a catalogue by the name the menu opens,
// at its size, with its alpha; every part of a sheet lies inside it, and the buttons'
// states are labelled and tell apart; the menu's ini files read back with the values
// meant; every text the pages ask for is there, and the hints with their count.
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

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/commandline.h"
#include "host/diskpath.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "mainmenu/uigfxcatalogue.h"
#include "platform/win32/profile.h"
#include "tests/support/installation.h"
#include "tests/support/recordingdriver.h"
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
    for (WORD id = 800; id <= 829; ++id) ids.push_back(id);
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
    // The three lines of each class's description end where the next id is missing.
    for (WORD first : {400, 450, 500, 550}) EXPECT_FALSE(has(static_cast<WORD>(first + 3), kMenu));

    ASSERT_TRUE(has(0, kHints));
    const int hints = std::atoi(texts.GetText(0, kHints));
    EXPECT_GE(hints, 1);
    for (int i = 1; i <= hints; ++i) EXPECT_TRUE(has(static_cast<WORD>(i), kHints)) << "hint " << i;
    EXPECT_FALSE(has(static_cast<WORD>(hints + 1), kHints)) << "the count is the number of hints";
}

}  // namespace menusample_test
