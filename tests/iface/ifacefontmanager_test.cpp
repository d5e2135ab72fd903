// The interface's fonts made on the real engine manager and headless device from a real
// ".\ini\font.ini" and the installed font file: sharing per (section, size), scaled sizes,
// the fallback section, the file registrations, failures, the debugger traces, and text
// drawn into the back buffer without new fonts or glyph renderings after the first frame.
#include "iface/ifacefontmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Engine/genmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/profile.h"
#include "tests/support/debugoutput.h"
#include "tests/support/driverscene.h"
#include "tests/support/inifolder.h"
#include "tests/support/linearscreen.h"

namespace {

namespace gdit = platform::gdi::testing;

constexpr int kFontScreenWidth = 400;
constexpr int kFontScreenHeight = 300;
// The path is relative, so it leads to the copy in the test's own folder, and it is also the exact
// text the traces and log lines are compared with.
constexpr const char* kInstalledFile = ".\\fonts\\Kvgoth__.ttf";
// This is the face name stored inside the font file, which need not resemble the file's name; the
// SIZE and NAME lines of a section must match the file by this name.
constexpr const char* kInstalledFace = "Liberation Sans Bold";

std::string Section(const std::string& name, int size, const std::string& file = kInstalledFile,
                    const std::string& face = kInstalledFace) {
    // The text ends in a newline, so sections can be joined with +, as in Section("CHAT", 11) +
    // Section("IFACECHAT", 12).
    return "[" + name + "]\nFILE=" + file + "\nNAME=" + face + "\nSIZE=" + std::to_string(size) + "\n";
}

// The exception's text, or "<none>" when the call returned.
template <class Call>
std::string ThrownText(Call call) {
    // Only EXCEPTION is turned into text; an exception of another type leaves the helper and fails
    // the test.
    try {
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "<none>";
}

// Each test gets its own folder, screen and font manager. The manager sits in an optional so that
// a test can replace it with an empty one between cases.
class IfaceFontManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The font file is copied before a font can be asked for, as the table's path has to find
        // it.
        folder_.CopyInstalled("Fonts/Kvgoth__.ttf");
        const std::string error = screen_.Start(kFontScreenWidth, kFontScreenHeight);
        ASSERT_TRUE(error.empty()) << error;
        // The context has to hold the engine before fonts are requested; a test below shows that a
        // request without it throws.
        context_.engineManager = &*screen_.manager;
        manager_.emplace();
        manager_->SetContext(&context_);
        // Registrations belong to the process and may already exist, so the tests compare with
        // this number instead of assuming zero.
        filesBefore_ = gdit::RegisteredFontFileCount();
    }
    // The fonts go before the engine they are attached to.
    void TearDown() override {
        manager_.reset();
        screen_.Stop();
    }

    // The pointer is fetched anew for each use because emplace destroys the old manager.
    IFACEFontManager* Manager() { return &*manager_; }

    testfiles::IniFolder folder_;  // first in, last out: registrations are removed by relative path
    testsupport::LinearScreen screen_;
    HOSTCONTEXT context_{};
    // Declared after the screen and the context, the manager is also destroyed before them if
    // TearDown does not get to reset it.
    std::optional<IFACEFontManager> manager_;
    int filesBefore_ = 0;
};

TEST_F(IfaceFontManagerTest, OneFontPerSectionAndRequestedSize) {
    folder_.WriteFontIni(Section("IFACE", 10));
    // -1 asks for the size given in the table, here 10.
    IFACEFontPtr nominal = GetIFACEFont(Manager(), "IFACE", -1);
    IFACEFontPtr again = GetIFACEFont(Manager(), "IFACE", -1);
    IFACEFontPtr asked = GetIFACEFont(Manager(), "IFACE", 10);
    ASSERT_TRUE(nominal && asked);
    EXPECT_EQ(nominal.get(), again.get());
    EXPECT_NE(nominal.get(), asked.get());  // keyed by the size as asked
    // The requests -1 and 10 lead to the same height but are separate keys, so two fonts exist;
    // the repeated -1 request adds none.
    EXPECT_EQ(Manager()->FontCount(), 2u);
    for (const IFACEFontPtr& font : {nominal, asked}) {
        EXPECT_EQ(font->GetSection(), "IFACE");
        EXPECT_EQ(font->GetSize(), 10);
        EXPECT_EQ(font->GetNominalSize(), 10);
        EXPECT_EQ(font->GetLineHeight(), 10);
        ASSERT_NE(font->GetBitmap(), nullptr);
        EXPECT_TRUE(font->GetBitmap()->Attached);
        EXPECT_EQ(font->GetBitmap()->FontSize, 10);
        EXPECT_EQ(font->GetBitmap()->Name, "IFACE");
        EXPECT_EQ(font->GetEngineFont()->Height, 10);
    }
    // One registration for the section, shared by both.
    ASSERT_TRUE(nominal->GetFontResource());
    // The registration is keyed by section and not by size, so both fonts hold the same object and
    // the file is added once.
    EXPECT_EQ(nominal->GetFontResource(), asked->GetFontResource());
    EXPECT_EQ(Manager()->FontResourceCount(), 1u);
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + 1);
}

TEST_F(IfaceFontManagerTest, ScaledSizesTruncateTowardZero) {
    const struct {
        int size;
        float scale;
        int expected;
    } cases[] = {
        {11, 1.5f, 16},    // 16.5
        {11, 0.5f, 5},     // 5.5
        {11, 1.0f, 11},
        {10, 0.05f, 10},   // 0: the nominal size
        {11, -2.0f, 11},   // below 1: the nominal size
        {11, std::nanf(""), 11},
        {20, 1e30f, 255},  // no cell holds more
    };
    // Converting a NaN or a float outside the range of int is undefined in C++, so the NaN row and
    // 20 x 1e30 need their bounds applied before the cast. The table also fixes that 16.5 becomes
    // 16 and not 17.
    for (const auto& c : cases) {
        // A fresh manager is needed for each row: the old one would still have fonts cached from
        // the previous table.
        manager_.emplace();
        manager_->SetContext(&context_);
        // The table has to be rewritten before the request, because the section is read when its
        // font is made.
        folder_.WriteFontIni(Section("DIALOG", c.size));
        IFACEFontPtr font = Manager()->GetScaledFont("DIALOG", c.scale);
        ASSERT_TRUE(font) << c.scale;
        EXPECT_EQ(font->GetSize(), c.expected) << c.size << " x " << c.scale;
        // The size is checked at three levels, the interface font, its bitmap and the engine font,
        // so a scaled size cannot get lost between them.
        EXPECT_EQ(font->GetBitmap()->FontSize, c.expected) << c.size << " x " << c.scale;
        EXPECT_EQ(font->GetEngineFont()->Height, c.expected) << c.size << " x " << c.scale;
    }
}

TEST_F(IfaceFontManagerTest, OneFileInTwoSectionsIsRegisteredAndRemovedTwice) {
    folder_.WriteFontIni(Section("CHAT", 11) + Section("IFACECHAT", 12));
    // The recorder is created before the first request, so it sees the whole life of both
    // registrations.
    testsupport::DebugOutputRecorder debug;
    IFACEFontPtr chat = GetIFACEFont(Manager(), "CHAT", -1);
    IFACEFontPtr ifaceChat = GetIFACEFont(Manager(), "IFACECHAT", -1);
    ASSERT_TRUE(chat->GetFontResource() && ifaceChat->GetFontResource());
    // Two sections mean two registration objects, even when they name the same file.
    EXPECT_NE(chat->GetFontResource(), ifaceChat->GetFontResource());
    // The counter counts distinct files, not additions, so it rises by 1 although the file was
    // added twice.
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + 1);  // one file, added twice

    // The caches let go; the windows' references keep both registrations.
    Manager()->ClearFonts();
    Manager()->ClearFontResources();
    EXPECT_EQ(Manager()->FontCount(), 0u);
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + 1);
    chat.reset();
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + 1);  // the second addition holds it
    ifaceChat.reset();
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_);

    const std::vector<std::string> lines = debug.Lines();
    // One trace per section shows that the removals match the additions; a single removal would
    // leave the file registered.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UnloadFontResource: Unloading file: .\\fonts\\Kvgoth__.ttf"), 2);
}

TEST_F(IfaceFontManagerTest, TheRegisteredFileIsRemovedEvenWhenTheTableChanged) {
    folder_.WriteFontIni(Section("IFACE", 11));
    IFACEFontPtr font = GetIFACEFont(Manager(), "IFACE", -1);
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + 1);
    // The table now names another file while the font is still alive. Removal must use the path
    // remembered at load time; reading the table again would leave the first file registered.
    folder_.WriteFontIni(Section("IFACE", 11, ".\\fonts\\other.ttf"));
    // The font is held both here and in the manager's cache, so both have to go before the count
    // can fall.
    font.reset();
    manager_.reset();
    EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_);
}

TEST_F(IfaceFontManagerTest, FontOrDefaultTakesTheFallbackForAMissingOrEmptySection) {
    const struct {
        const char* what;
        std::string ini;
        const char* section;
        int size;
    } cases[] = {
        {"no section", Section("IFACEBIG", 14), "IFACEBIG", 14},
        {"an empty section", Section("IFACEBIG", 14) + "[NAMEPLATE]\n", "IFACEBIG", 14},
        {"its own section", Section("IFACEBIG", 14) + Section("NAMEPLATE", 12), "NAMEPLATE", 12},
    };
    // In the second row the section header exists but has no keys, which is treated like a missing
    // section and leads to the fallback.
    for (const auto& c : cases) {
        manager_.emplace();
        manager_->SetContext(&context_);
        folder_.WriteFontIni(c.ini);
        IFACEFontPtr font = Manager()->GetFontOrDefault("NAMEPLATE", "IFACEBIG");
        ASSERT_TRUE(font) << c.what;
        EXPECT_EQ(font->GetSection(), c.section) << c.what;
        EXPECT_EQ(font->GetSize(), c.size) << c.what;
        // The same pointer comes back from a direct request, so a fallback font is cached under
        // the section it was really made from and not as a second copy under NAMEPLATE.
        EXPECT_EQ(font.get(), GetIFACEFont(Manager(), c.section, -1).get()) << c.what;
    }
}

TEST_F(IfaceFontManagerTest, AMissingFileOrFaceIsLoggedAndTheFontStillMade) {
    const struct {
        const char* what;
        std::string ini;
        bool registered;
    } cases[] = {
        {"missing file", Section("IFACE", 12, ".\\fonts\\missing.ttf"), false},
        {"not a font file", Section("IFACE", 12, ".\\ini\\font.ini"), false},
        {"unknown face", Section("IFACE", 12, kInstalledFile, "No Such Face"), true},
        {"no section at all: the defaults", "[OTHER]\nSIZE=3\n", true},
    };
    // Two rows fail to register a file and two succeed. An unknown face still counts as registered
    // because its file loads, and a missing section uses defaults that lead to a loadable file.
    for (const auto& c : cases) {
        manager_.emplace();
        manager_->SetContext(&context_);
        folder_.WriteFontIni(c.ini);
        IFACEFontPtr font = GetIFACEFont(Manager(), "IFACE", -1);
        ASSERT_TRUE(font) << c.what;
        ASSERT_NE(font->GetBitmap(), nullptr) << c.what;
        // A positive width shows that the font has usable glyphs even when the requested face
        // could not be had.
        EXPECT_GT(font->GetBitmap()->GetTextWidth("Kelvara", 1.0f), 0) << c.what;
        EXPECT_EQ(static_cast<bool>(font->GetFontResource()), c.registered) << c.what;
        // The resource count is 1 in the failing rows as well, so a bad file is not tried again
        // for each font of the section.
        EXPECT_EQ(Manager()->FontResourceCount(), 1u) << c.what;  // a failure is cached too
        EXPECT_EQ(gdit::RegisteredFontFileCount(), filesBefore_ + (c.registered ? 1 : 0)) << c.what;
    }
    // The log gathers the lines of all four rows, so it is read once after the loop.
    const std::string log = folder_.ErrorLog();
    // Error 2 is the Win32 code for a file that cannot be found. For a file that exists but is not
    // a font, the next check leaves the number open.
    EXPECT_NE(log.find("@IFACEFontManager : Font Load Failed (.\\fonts\\missing.ttf, Liberation Sans Bold), "
                       "LastError=2"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("@IFACEFontManager : Font Load Failed (.\\ini\\font.ini, Liberation Sans Bold), LastError="),
              std::string::npos)
        << log;
    // No load failure may be logged for the installed file, which covers the row with the unknown
    // face: a wrong face name is not a failed load.
    EXPECT_EQ(log.find("Font Load Failed (.\\fonts\\Kvgoth__.ttf"), std::string::npos) << log;
}

TEST_F(IfaceFontManagerTest, ADamagedSizeFallsBackToTheDefaultSize) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"0", 10}, {"-7", 10}, {"abc", 10}, {"100000", 10}, {"255", 255}, {"12px", 12}};
    // A size above 255 gives the default 10 and is not cut to 255 as a scaled size is. Leading
    // digits count, so "12px" is 12, while "abc" has none and gives the default.
    for (const auto& c : cases) {
        manager_.emplace();
        manager_->SetContext(&context_);
        // The section is written by hand here because Section takes the size as a number and could
        // not produce values such as "abc".
        folder_.WriteFontIni(std::string("[IFACE]\nFILE=.\\fonts\\Kvgoth__.ttf\nNAME=Liberation Sans Bold\nSIZE=") +
                             c.value + "\n");
        IFACEFontPtr font = GetIFACEFont(Manager(), "IFACE", -1);
        EXPECT_EQ(font->GetSize(), c.expected) << c.value;
    }
}

TEST_F(IfaceFontManagerTest, OnlyAFailedFallbackThrowsAndNothingIsCached) {
    folder_.WriteFontIni(Section("IFACE", 11));
    // A context without an engine makes font creation fail although the table and the file are in
    // order.
    HOSTCONTEXT noEngine{};
    Manager()->SetContext(&noEngine);
    EXPECT_EQ(ThrownText([&] { GetIFACEFont(Manager(), "IFACE", -1); }), "HUDSYSTEM: CreateFont failed");
    // The failed request must leave no entry behind, or the later request with a working engine
    // would get the failure from the cache.
    EXPECT_EQ(Manager()->FontCount(), 0u);
    // A missing manager and a missing section name end in the same exception as a failed creation,
    // so callers have one failure to handle.
    EXPECT_EQ(ThrownText([&] { GetIFACEFont(nullptr, "IFACE", -1); }), "HUDSYSTEM: CreateFont failed");
    EXPECT_EQ(ThrownText([&] { GetIFACEFont(Manager(), nullptr, -1); }), "HUDSYSTEM: CreateFont failed");

    // With the engine back the same request makes its font.
    Manager()->SetContext(&context_);
    EXPECT_TRUE(GetIFACEFont(Manager(), "IFACE", -1));
    // The returned font was dropped at once, yet the count is 1: the cache holds a reference of
    // its own.
    EXPECT_EQ(Manager()->FontCount(), 1u);
}

TEST_F(IfaceFontManagerTest, DebuggerTracesInOrder) {
    folder_.WriteFontIni(Section("IFACE", 11));
    testsupport::DebugOutputRecorder debug;
    IFACEFontPtr font = GetIFACEFont(Manager(), "IFACE", -1);
    // The order shows the nesting: the font is looked up, then made, and making it loads the
    // section's file and face.
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                                 "GetIFACEFont: Getting Font: IFACE",
                                 "InitializeIFACEFont: Loading Font: IFACE",
                                 "GetFontResource: IFACE",
                                 "InitializeFontResource: Loading file: .\\fonts\\Kvgoth__.ttf",
                                 "InitializeFontResource: Loading name: Liberation Sans Bold",
                             }));
    debug.Clear();
    // A cached request leaves only the lookup trace, which proves that neither the font nor the
    // file is loaded again.
    GetIFACEFont(Manager(), "IFACE", -1);
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"GetIFACEFont: Getting Font: IFACE"}));

    debug.Clear();
    // Both caches are emptied while the local pointer still holds the font; after font.reset() the
    // font's traces come before those of its resource, since the font needs the registration as
    // long as it lives.
    Manager()->ClearFonts();
    Manager()->ClearFontResources();
    font.reset();
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                                 "Unloading Font: IFACE",
                                 "UnloadIFACEFont: Unloading Font: IFACE",
                                 "Unloading FontResource: IFACE",
                                 "UnloadFontResource: Unloading file: .\\fonts\\Kvgoth__.ttf",
                                 "UnloadFontResource: Unloading name: Liberation Sans Bold",
                             }));

    debug.Clear();
    // The wrapper in the next line was not loaded. Its destructor must trace that and leave the
    // registered files alone, so the count is taken before and compared after.
    const int files = gdit::RegisteredFontFileCount();
    { FontResourceWrapper unloaded("", "", ""); }
    EXPECT_EQ(debug.Lines(),
              (std::vector<std::string>{"Unloading FontResource: Error, font resource already unloaded!"}));
    EXPECT_EQ(gdit::RegisteredFontFileCount(), files);
}

// Every interface font of the shipped table comes from the installed file: its NAME is the
// face of that file, found among the registered files while the section's font lives.
TEST_F(IfaceFontManagerTest, TheInstalledTableNamesTheInstalledFace) {
    folder_.CopyInstalled("ini/font.ini");
    // The path is made canonical because the table spells it relatively and in a different case;
    // the comparison further down uses its last component.
    const std::string installedPath = std::filesystem::weakly_canonical(folder_ / "Fonts/Kvgoth__.ttf").string();
    std::vector<IFACEFontPtr> fonts;
    for (const char* section : {"TERMINAL", "MAINMENU", "CHAT", "IFACE", "IFACEBIG", "IFACECHAT", "DAMAGE"})
        fonts.push_back(GetIFACEFont(Manager(), section, -1));
    // NAMEPLATE is asked with a fallback, unlike the other sections; the check after the loop
    // makes sure that the shipped table has the section itself.
    fonts.push_back(Manager()->GetFontOrDefault("NAMEPLATE", "IFACEBIG"));
    for (const IFACEFontPtr& font : fonts) {
        const std::string& section = font->GetSection();
        EXPECT_TRUE(font->GetFontResource()) << section;
        char face[64] = {};
        // The face and size are read straight from the table, past the font manager, so the
        // manager's result is compared with an independent reading.
        GetPrivateProfileStringA(section.c_str(), "NAME", "", face, sizeof face, IFACEFontManager::DefaultFontTable);
        EXPECT_EQ(std::string(face), kInstalledFace) << section;
        const int size = static_cast<int>(
            GetPrivateProfileIntA(section.c_str(), "SIZE", 0, IFACEFontManager::DefaultFontTable));
        EXPECT_GE(size, 10) << section;
        EXPECT_EQ(font->GetSize(), size) << section;
        // A negative height asks GDI for a character height instead of a cell height, and the
        // TrueType-only precision keeps a raster font from being chosen for the face.
        HFONT probe = CreateFontA(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
        // Leaving here is possible only without a handle; the checks after it do not return early,
        // so a created font reaches DeleteObject.
        ASSERT_NE(probe, nullptr) << section;
        // The shipped file, wherever it was registered from: an installed HUD made earlier in
        // this process keeps its copy registered for the life of the process.
        EXPECT_EQ(std::filesystem::path(gdit::FontFilePath(probe)).filename(),
                  std::filesystem::path(installedPath).filename())
            << section;
        DeleteObject(probe);
    }
    EXPECT_EQ(fonts.back()->GetSection(), "NAMEPLATE");
    // An empty search result means none of the shipped sections fell back after a failed load.
    EXPECT_EQ(folder_.ErrorLog().find("Font Load Failed"), std::string::npos) << folder_.ErrorLog();
}

// Text of an installed font drawn in the installed "DefaultText" colour reaches the back
// buffer in that colour; drawing and measuring it frame after frame makes no GDI font and
// renders no glyph once the font exists.
TEST_F(IfaceFontManagerTest, TextIsDrawnInItsColourWithoutRasterisingAgain) {
    folder_.CopyInstalled("ini/font.ini");
    folder_.CopyInstalled("ini/ifacecolor.ini");
    IFACECOLORSET colours;
    LoadDefaultIFACEColorSet(&colours);  // the screen runs with engine.srgb off
    Manager()->SetColorSet(&colours);
    // The counters belong to the process, so the work of making this font is measured as a
    // difference.
    const int fontsBefore = gdit::CreateFontCalls();
    const int glyphsBefore = gdit::GlyphOutlineCalls();
    IFACEFontPtr font = GetIFACEFont(Manager(), "IFACEBIG", -1);
    ASSERT_TRUE(font);
    const int fontsMade = gdit::CreateFontCalls();
    const int glyphsRendered = gdit::GlyphOutlineCalls();
    // Making the font is what the counters see.
    EXPECT_GT(fontsMade, fontsBefore);
    EXPECT_GE(glyphsRendered - glyphsBefore, 224);

    constexpr int kFrames = 1000;
    constexpr float kX = 40.0f, kY = 60.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        screen_.manager->BeginFrame(nullptr, 0);
        // The drawing below needs an open frame; otherwise the loop would count no glyph
        // renderings simply because nothing was drawn.
        ASSERT_EQ(screen_.manager->GetFrameState(), GENMGR_FrameOpen);
        // The font is asked for again in each frame, as a window might do, so the cache lookup is
        // covered by the counters too.
        FONTBITMAP* text = GetIFACEFont(Manager(), "IFACEBIG", -1)->GetBitmap();
        // DrawText has to stand between Begin and End; measuring the width needs no such pair and
        // follows after End.
        text->Begin(0x20042, nullptr);
        text->DrawText("Kelvara HUD", kX, kY, 1.0f, colours.DefaultText);
        text->End();
        EXPECT_GT(text->GetTextWidth("Kelvara HUD", 1.0f), 0);
        // The last frame stays open until the counters have been compared, and is ended below
        // before its pixels are read.
        if (frame + 1 < kFrames) screen_.manager->EndFrame();
    }
    // The values are compared with those taken right after the font was made, so a single extra
    // font or glyph in 1000 frames fails.
    EXPECT_EQ(gdit::CreateFontCalls(), fontsMade);
    EXPECT_EQ(gdit::GlyphOutlineCalls(), glyphsRendered);
    EXPECT_EQ(Manager()->FontCount(), 1u);

    screen_.manager->EndFrame();
    const int width = font->GetBitmap()->GetTextWidth("Kelvara HUD", 1.0f);
    // Two line heights leave room below the baseline, so strokes that reach under it are inside
    // the rectangle.
    const int height = font->GetLineHeight() * 2;
    const std::vector<std::uint32_t> pixels =
        testsupport::ReadFramePixels(static_cast<int>(kX), static_cast<int>(kY), width, height);
    const int want[3] = {static_cast<int>(colours.DefaultText.R()), static_cast<int>(colours.DefaultText.G()),
                         static_cast<int>(colours.DefaultText.B())};
    // The two counters differ in kind: inColour counts pixels, while brighter counts channels and
    // can rise by three for one pixel.
    int inColour = 0, brighter = 0;
    for (std::uint32_t pixel : pixels) {
        const int got[3] = {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
        bool near = true;
        for (int i = 0; i < 3; ++i) {
            near = near && std::abs(got[i] - want[i]) <= 12;  // the glyph alpha tops out a little below 255
            // Blending the text colour over black cannot exceed that colour, so a channel more
            // than 3 above it means untinted glyphs; the 3 allows for rounding.
            brighter += got[i] > want[i] + 3;
        }
        // A pixel counts only when its three channels are all within 12 of the colour, which
        // leaves out the dimmer, blended edges of the glyphs.
        inColour += near;
    }
    EXPECT_GT(inColour, 25);  // the glyphs' solid cores
    EXPECT_EQ(brighter, 0);   // tinted, not white
    // Nothing beside the text.
    for (std::uint32_t pixel : testsupport::ReadFramePixels(static_cast<int>(kX) + width + 20, static_cast<int>(kY), 60,
                                                            height))
        EXPECT_EQ(pixel & 0xFFFFFFu, 0u);
}

}  // namespace
