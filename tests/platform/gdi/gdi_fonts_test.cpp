/*
 * Checks which font file a face name leads to, and how GDI objects are counted, selected and
 * deleted. The font tests create a font, ask FontFilePath for the file behind it and compare
 * paths, so registering or removing a file shows in the next lookup. PrivateFonts works on renamed
 * copies of the Liberation fonts in a temporary working folder; its tests must remove what they
 * register, because the count of registered files is shared and TearDown compares it with the
 * start. The object tests likewise bring LiveObjectCount back to where it began. The Liberation
 * fonts have to be installed on the system.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/win32/kernel.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using platform::gdi::testing::FontFilePath;
using platform::gdi::testing::LiveObjectCount;
using platform::gdi::testing::RegisteredFontFileCount;

namespace {

fs::path LiberationFile(const std::string& name) {
    // With an error code a missing font folder gives an empty listing instead of an exception, so
    // the search ends in the failure message below.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/share/fonts/truetype", ec)) {
        // The folder is matched by the start of its name, so a name with a suffix, such as
        // liberation2, is accepted too. The first such folder that has the file is taken.
        if (entry.path().filename().string().rfind("liberation", 0) == 0 && fs::exists(entry.path() / name))
            return entry.path() / name;
    }
    ADD_FAILURE() << "no Liberation font " << name << " under /usr/share/fonts/truetype";
    // The empty path makes copy_file in SetUp throw, so no test runs with a font missing.
    return {};
}

// A negative height asks for the size of the characters themselves, without the internal leading
// that a positive height includes.
HFONT MakeFont(const char* face, int weight = FW_NORMAL, int height = -16) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
}

// The file a face name resolves to now; the font made to find it is deleted again.
std::string ResolvedFile(const char* face, int weight = FW_NORMAL) {
    HFONT font = MakeFont(face, weight);
    EXPECT_NE(font, nullptr) << face;
    // The path must be read before the font is deleted, as the handle is refused afterwards.
    std::string path = FontFilePath(font);
    EXPECT_TRUE(DeleteObject(font));
    return path;
}

// Resolves links and dots so that two spellings of one file compare equal. A path that does not
// exist gives an empty string, not an exception.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    return fs::canonical(path, ec).string();
}

class PrivateFonts : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_ / "Fonts");
        // The copy's new name says nothing of Liberation, so a lookup by face can find it only
        // through the names stored inside the font.
        fs::copy_file(LiberationFile("LiberationSerif-Regular.ttf"), temp_ / "Fonts" / "MySerif.TTF");
        fs::copy_file(LiberationFile("LiberationSans-Regular.ttf"), temp_ / "Fonts" / "sans.ttf");
        fs::copy_file(LiberationFile("LiberationSans-Bold.ttf"), temp_ / "Fonts" / "sansbd.ttf");
        // Has the extension of a font but not the content, for the test of refused files.
        testfiles::WriteFile(temp_ / "notafont.ttf", "this is not a font file at all");
        // Read and not taken to be zero, so files registered before the test do not disturb the
        // comparison.
        baseline_ = RegisteredFontFileCount();
    }
    void TearDown() override { EXPECT_EQ(RegisteredFontFileCount(), baseline_) << "a test left a file registered"; }

    // Wants the name exactly as it is on disk; unlike Canonical it throws when the file is
    // missing.
    std::string Copy(const char* name) { return fs::canonical(temp_ / "Fonts" / name).string(); }

    // Must stay declared before cwd_, which is built from its path. Members are destroyed in
    // reverse order, so cwd_ goes first and the folder after it.
    testfiles::TempFolder temp_;
    testfiles::WorkingFolder cwd_{temp_.path()};
    int baseline_ = 0;
};

TEST_F(PrivateFonts, RegisteredFileWinsOverTheSystemCopyOfItsFamily) {
    // The answer before anything is registered, kept to show that removal brings back the very
    // same file.
    const std::string system = Canonical(ResolvedFile("Liberation Serif"));
    ASSERT_NE(system, Copy("MySerif.TTF"));

    // Client spelling: backslashes and another case than on disk.
    ASSERT_EQ(AddFontResourceExA(".\\fonts\\myserif.ttf", FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(Canonical(ResolvedFile("Liberation Serif")), Copy("MySerif.TTF"));
    // Face names match without regard to case, for registered files as well.
    EXPECT_EQ(Canonical(ResolvedFile("LIBERATION SERIF")), Copy("MySerif.TTF"));

    ASSERT_TRUE(RemoveFontResourceExA(".\\fonts\\myserif.ttf", FR_PRIVATE, nullptr));
    // The face must be looked up anew: an answer remembered from before the removal would still
    // name the private copy.
    EXPECT_EQ(Canonical(ResolvedFile("Liberation Serif")), system);
}

TEST_F(PrivateFonts, WeightAndFullNameChooseAmongRegisteredStyles) {
    ASSERT_EQ(AddFontResourceExA("fonts\\sans.ttf", FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(AddFontResourceExA("fonts\\sansbd.ttf", FR_PRIVATE, nullptr), 1);
    struct Case {
        const char* face;
        int weight;
        const char* file;
    };
    // A family name leaves the choice to the weight, and 255 lies nearer to regular (400) than to
    // bold (700). A full name that states the style wins over the weight: "liberation sans bold"
    // gives the bold file at FW_NORMAL, and "Liberation Sans Regular" the regular one at FW_BOLD.
    for (const Case& c : {Case{"Liberation Sans", FW_NORMAL, "sans.ttf"}, Case{"Liberation Sans", FW_BOLD, "sansbd.ttf"},
                          Case{"Liberation Sans", 255, "sans.ttf"}, Case{"liberation sans bold", FW_NORMAL, "sansbd.ttf"},
                          Case{"Liberation Sans Regular", FW_BOLD, "sans.ttf"}}) {
        EXPECT_EQ(Canonical(ResolvedFile(c.face, c.weight)), Copy(c.file)) << c.face << " " << c.weight;
    }
    EXPECT_TRUE(RemoveFontResourceExA("fonts\\sans.ttf", FR_PRIVATE, nullptr));
    EXPECT_TRUE(RemoveFontResourceExA("fonts\\sansbd.ttf", FR_PRIVATE, nullptr));
}

TEST_F(PrivateFonts, EachAdditionNeedsItsOwnRemoval) {
    ASSERT_EQ(AddFontResourceExA("fonts\\MySerif.TTF", FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(AddFontResourceA("FONTS\\myserif.ttf"), 1);  // the same file under another spelling
    // Two additions make one registered file with two uses. Spellings must be reduced to the same
    // file before they are counted.
    EXPECT_EQ(RegisteredFontFileCount(), baseline_ + 1);

    // The plain call takes back one use of a file first added through the Ex call, so both forms
    // work on the same registry. One use is left, and the face still resolves to the copy.
    EXPECT_TRUE(RemoveFontResourceA("fonts\\MySerif.TTF"));
    EXPECT_EQ(Canonical(ResolvedFile("Liberation Serif")), Copy("MySerif.TTF"));
    EXPECT_TRUE(RemoveFontResourceExA("fonts\\MySerif.TTF", FR_PRIVATE, nullptr));
    EXPECT_EQ(RegisteredFontFileCount(), baseline_);
    SetLastError(0);
    // Both uses are gone, so a third removal has nothing to take back and must report it without
    // changing the count.
    EXPECT_FALSE(RemoveFontResourceExA("fonts\\MySerif.TTF", FR_PRIVATE, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrivateFonts, BadFilesAreRefusedWithAReason) {
    struct Case {
        const char* file;
        DWORD error;
    };
    // A file that is not there and a file or name that cannot be used give different errors. The
    // path with a drive letter must not be cut down to fonts\sans.ttf, which does exist in the
    // folder.
    for (const Case& c : {Case{"fonts\\missing.ttf", ERROR_FILE_NOT_FOUND}, Case{"C:\\fonts\\sans.ttf", ERROR_FILE_NOT_FOUND},
                          Case{"notafont.ttf", ERROR_INVALID_PARAMETER}, Case{"", ERROR_INVALID_PARAMETER},
                          Case{nullptr, ERROR_INVALID_PARAMETER}}) {
        SetLastError(0);
        // The result is the number of fonts added, so 0 is the failure.
        EXPECT_EQ(AddFontResourceExA(c.file, FR_PRIVATE, nullptr), 0) << (c.file ? c.file : "null");
        EXPECT_EQ(GetLastError(), c.error) << (c.file ? c.file : "null");
    }
    EXPECT_EQ(RegisteredFontFileCount(), baseline_);
}

TEST_F(PrivateFonts, FontMadeBeforeRemovalKeepsWorking) {
    ASSERT_EQ(AddFontResourceExA("fonts\\MySerif.TTF", FR_PRIVATE, nullptr), 1);
    HFONT font = MakeFont("Liberation Serif");
    // The font is made but not yet used when its file is unregistered. Measuring text below has to
    // work without looking the face up again.
    ASSERT_TRUE(RemoveFontResourceExA("fonts\\MySerif.TTF", FR_PRIVATE, nullptr));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, "abc", 3, &size));
    EXPECT_GT(size.cx, 0);
    // The font must be out of the context before it is deleted, since deleting a selected font
    // fails.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(DeleteObject(font));
}

TEST(SystemFonts, UnknownFacesFallBackThroughFontconfig) {
    struct Case {
        const char* face;
        int weight;
        const char* fileContains;
    };
    // None of these families is registered, so fontconfig's substitutes decide. Only part of the
    // file name is compared, as folders differ between systems, and weight and style words must
    // survive the substitution.
    for (const Case& c : {Case{"Arial", FW_NORMAL, "LiberationSans-Regular"}, Case{"arial", 255, "LiberationSans-Regular"},
                          Case{"Arial", FW_BOLD, "LiberationSans-Bold"}, Case{"arial bold", FW_NORMAL, "LiberationSans-Bold"},
                          Case{"courier new", FW_NORMAL, "LiberationMono"}, Case{"Times New Roman", FW_NORMAL, "LiberationSerif"}}) {
        EXPECT_NE(ResolvedFile(c.face, c.weight).find(c.fileContains), std::string::npos) << c.face << " " << c.weight;
    }
    // A face no one has still gets a usable font, as GDI's mapper gives one.
    EXPECT_FALSE(ResolvedFile("No Such Face 4711").empty());
    // An empty or null face name leaves the choice to the mapper and is not an error.
    EXPECT_FALSE(ResolvedFile("").empty());
    EXPECT_FALSE(ResolvedFile(nullptr).empty());
}

TEST(GdiObjects, EveryCreatedObjectIsCountedUntilDeleted) {
    const int before = LiveObjectCount();
    HFONT font = MakeFont("Arial");
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    LOGPALETTE pal{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&pal);
    // BITMAPINFO declares a single colour, so this struct provides the room for the full table of
    // 256 that follows the header of an 8-bit bitmap.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    // Eight by eight pixels at 8 bits; the negative height puts the top row first in memory.
    info.header = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(font && screen && memory && palette && bitmap);
    // The five are the font, the screen context, the memory context, the palette and the bitmap:
    // contexts count as objects too.
    EXPECT_EQ(LiveObjectCount(), before + 5);

    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(palette));
    // A context from CreateCompatibleDC ends with DeleteDC and one from GetDC with ReleaseDC.
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(GdiObjects, SelectedObjectsCannotBeDeletedAndStaleHandlesAreRefused) {
    const int before = LiveObjectCount();
    HFONT font = MakeFont("Arial");
    HDC dc = GetDC(nullptr);
    // The first selection answers the stock font the context started with. It is needed below to
    // get the new font out again.
    HGDIOBJ stock = SelectObject(dc, font);
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(DeleteObject(font));               // still selected
    EXPECT_EQ(SelectObject(dc, stock), font);       // answers the previous font
    EXPECT_TRUE(DeleteObject(stock));               // stock objects survive deletion
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));               // already gone
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    SIZE size{};
    // A released context is refused like a deleted font, here with a plain failure and no size.
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "a", 1, &size));
    // Deleting the stock font reported success but must not have lowered the count.
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(GdiObjects, ABitmapLivesInOneMemoryContextOnly) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    // Two colours are declared as used, so no more than the two entries present in this struct are
    // read, although 8-bit pixels could index 256.
    info.header = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    LOGPALETTE pal{0x300, 1, {{0, 0, 0, 0}}};
    HPALETTE palette = CreatePalette(&pal);

    // A non-null answer is the bitmap the new context held before, which means that the exchange
    // took place.
    HGDIOBJ stock = SelectObject(first, bitmap);
    EXPECT_NE(stock, nullptr);
    // The bitmap is still in the first context. The refusal must leave it there, as the failed
    // deletion below shows.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);   // no surface to swap
    EXPECT_EQ(SelectObject(first, palette), nullptr);   // palettes are not selected this way
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(ReleaseDC(nullptr, first), 0);            // a memory context is deleted, not released
    EXPECT_TRUE(DeleteDC(first));                       // deleting the context frees the bitmap
    // The same call that failed above now succeeds, because the bitmap no longer belongs to a
    // context.
    EXPECT_NE(SelectObject(second, bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

}  // namespace
