// The HUD's shared functions on the real paths: grouped numbers and rank symbols drawn on
// the headless device and read back from the frame; key names, channel names, script
// messages and the chat keywords of the sample installation's own files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/rscfile.h"
#include "iface/hudfunctions.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "iface/stringtreenode.h"
#include "tests/support/driverscene.h"
#include "tests/support/guiscreen.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/logfolder.h"
#include "tests/support/testfont.h"
#include "tests/support/vfiles.h"

namespace {

using testsupport::GuiScreen;
using testsupport::Rgb;

// ---- grouped numbers

class GroupedNumberDrawn : public ::testing::Test {
protected:
    // Right edge and top of the drawn number. The band read back runs from 4 rows above the top to
    // 30 below it, y 196 to 229, so it holds 34 rows.
    static constexpr int kRight = 700, kTop = 200;
    static constexpr int kBandTop = kTop - 4, kBandBottom = kTop + 30;

    // The order matters: the device must be up before the font, which is built on the GUI's
    // manager, and the cell width comes from the font. A cell is the character width plus 6, which
    // leaves a gap between neighbouring digits; InkRuns needs that gap to tell them apart.
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 16);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
        glyphs = font->Font()->GetBitmap();
        cell = font->CharWidth() + 6;
    }
    // The font goes before the device is stopped, because it was made from the manager of that
    // GUI. From here on the glyphs pointer no longer points at a living object.
    void TearDown() override {
        font.reset();
        gui.Stop();
    }

    // Two frames (the glyph sheet reaches the device with the first), then the band the
    // number lies in, read back.
    template <class Draw>
    std::vector<std::uint32_t> Drawn(Draw&& draw) {
        for (int frame = 0; frame < 2; ++frame) {
            // EXPECT and not ASSERT, because a fatal assertion can only stand in a function
            // returning void, and this one returns the pixels.
            EXPECT_TRUE(gui.BeginFrame());
            draw();
            gui.EndFrame();
        }
        // The full screen width is read, so the pixel (x, y) of the band lies at index y *
        // GuiScreen::Width + x.
        return testsupport::ReadFramePixels(0, kBandTop, GuiScreen::Width, kBandBottom - kBandTop);
    }
    // The characters one by one where the number's layout puts them: each digit centred
    // in its cell from the right, a "." before every third, the "-" last.
    void DrawByHand(const std::string& shown) {
        glyphs->Begin(IFACE_DrawFlags, nullptr);
        // Opaque with red 255, green 200, blue 0: the same colour the test hands to
        // DrawGroupedNumber as four floats.
        glyphs->SetColor(0xFFFFC800u);
        // x is the right edge of what is still to be drawn. It moves left by a full cell after a
        // digit, but just by the glyph's own width after a "." or a "-", so separators stand
        // closer than digits do.
        int x = kRight;
        for (auto c = shown.rbegin(); c != shown.rend(); ++c) {
            const char text[2] = {*c, '\0'};
            int left;
            if (*c >= '0' && *c <= '9') {
                // Half of the free width goes to the left of the digit, rounded down. A glyph as
                // wide as CharWidth() leaves 6 columns free and so starts 3 columns into its cell.
                left = x - cell + (cell - glyphs->GetCharWidth(*c, 1.0f)) / 2;
                x -= cell;
            } else {
                left = x - glyphs->GetCharWidth(*c, 1.0f);
                x -= glyphs->GetCharWidth(*c, 1.0f);
            }
            glyphs->DrawText(text, static_cast<float>(left), static_cast<float>(kTop), 1.0f, nullptr);
        }
        glyphs->End();
    }
    // Runs of columns holding ink, left to right: one per glyph when glyphs do not touch.
    static std::vector<std::pair<int, int>> InkRuns(const std::vector<std::uint32_t>& band) {
        // A column counts as ink when one of its pixels has a red value above 80, which leaves out
        // the faint blended edges. Red is enough to look at, as the colours drawn in these tests
        // have full red.
        const int height = kBandBottom - kBandTop;
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < GuiScreen::Width; ++x) {
            bool ink = false;
            for (int y = 0; y < height && !ink; ++y) ink = ((band[y * GuiScreen::Width + x] >> 16) & 0xFF) > 80;
            if (!ink) continue;
            // A run is stored as its first column and the one after its last, so a column extends
            // the run whose end equals it. Ink in columns 10, 11 and 13 gives {10, 12} and {13,
            // 14}.
            if (!runs.empty() && runs.back().second == x) runs.back().second = x + 1;
            else runs.push_back({x, x + 1});
        }
        return runs;
    }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    std::optional<testsupport::TestFont> font;
    // Borrowed from the font and valid while the font lives.
    FONTBITMAP* glyphs = nullptr;
    int cell = 0;
};

TEST_F(GroupedNumberDrawn, DigitsAreGroupedByThreeFromTheRightWithTheSignInFront) {
    const float colour[4] = {255.0f, 200.0f, 0.0f, 255.0f};
    // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied. It is also the value whose magnitude has no positive 32-bit
    // counterpart, so a plain negation while drawing would overflow.
    struct Case {
        std::int32_t value;
        std::string shown;
    } cases[] = {
        {1234567, "1.234.567"}, {0, "0"}, {-1000, "-1.000"}, {-2147483647 - 1, "-2.147.483.648"},
        {999, "999"},           {2147483647, "2.147.483.647"},
    };
    for (const Case& c : cases) {
        // Both pictures take the same way through Drawn, so blending and glyph filtering are the
        // same in them and a difference can come from placing or colour alone.
        const std::vector<std::uint32_t> drawn = Drawn([&] { DrawGroupedNumber(c.value, cell, kRight, kTop, colour, glyphs); });
        const std::vector<std::uint32_t> byHand = Drawn([&] { DrawByHand(c.shown); });

        const auto runs = InkRuns(drawn);
        // Fatal, because runs.back() below needs at least one run. "1.234.567" has 9 characters
        // and must give 9 runs, so glyphs that touch or are missing show here first.
        ASSERT_EQ(runs.size(), c.shown.size()) << c.shown << ": one glyph each";
        EXPECT_LE(runs.back().second, kRight) << c.shown << ": right-aligned at x";
        EXPECT_GE(runs.back().second, kRight - cell) << c.shown;
        // Counts pixels, not channels: the break leaves the channel loop at the first one that is
        // off by more than 2. Smaller differences pass as rounding.
        int differing = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const std::uint32_t a = drawn[i], b = byHand[i];
            for (int shift : {16, 8, 0}) {
                const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
                if (d > 2 || d < -2) {
                    ++differing;
                    break;
                }
            }
        }
        EXPECT_EQ(differing, 0) << c.shown << ": the glyphs where the layout puts them";
        // The text colour: the brightest ink, brought up to full red, is the colour given
        // (the glyphs' edges are blended with the black behind them).
        Rgb brightest{0, 0, 0};
        for (std::uint32_t p : drawn) {
            if (int((p >> 16) & 0xFF) < brightest.r) continue;
            brightest = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        }
        // Keeps the division below away from zero and from ink so dark that scaling it up would
        // magnify rounding errors.
        ASSERT_GT(brightest.r, 128) << c.shown;
        // Undoes the blending with black, which scales the channels alike. A brightest pixel of
        // 204, 160, 0 gives a green of 160 * 255 / 204 = 200.
        const Rgb full{255, brightest.g * 255 / brightest.r, brightest.b * 255 / brightest.r};
        EXPECT_TRUE(std::abs(full.g - 200) <= 8 && full.b <= 4) << c.shown << ": " << brightest;
    }
}

TEST_F(GroupedNumberDrawn, NothingWithoutAFont) {
    // Colour and font are both null here. The second picture has a null colour too and still shows
    // its two digits, so it is the missing font that stops the first.
    const std::vector<std::uint32_t> drawn = Drawn([&] { DrawGroupedNumber(42, cell, kRight, kTop, nullptr, nullptr); });
    EXPECT_TRUE(InkRuns(drawn).empty());
    const auto white = Drawn([&] { DrawGroupedNumber(42, cell, kRight, kTop, nullptr, glyphs); });
    EXPECT_EQ(InkRuns(white).size(), 2u) << "no colour: white";
}

// ---- rank symbols

// A sheet whose texel (x, y) is (x, y, 77): what is read back tells where it came from.
kvBitmap* hudfunctions_road_Sheet() {
    kvBitmap* sheet = kvBitmap_Create(256, 256, 1, kvPixelFormat_XRGB32);
    kvBitmap* lock = nullptr;
    // On a failed creation or lock the sheet is returned as it is. The caller checks for null, and
    // an unfilled sheet would show up in the colour probes.
    if (!sheet || !kvBitmap_LockForWrite(sheet, &lock, 0, 0)) return sheet;
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    // The stride is counted in texels, as it indexes a pointer to 32-bit values. The texel (82,
    // 170), for example, becomes 0xFF52AA4D.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) bits[y * lock->Info.Stride + x] = 0xFF000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 77u;
    kvBitmap_UnLock(lock);
    return sheet;
}

TEST(RankSymbolsDrawn, TheValueChoosesTheRowWidthAndCountOfTheSymbols) {
    testfiles::GameLogFolder logs;
    GuiScreen gui;
    const std::string error = gui.Start();
    ASSERT_TRUE(error.empty()) << error;
    kvBitmap* sheet = gui.InEngine(hudfunctions_road_Sheet());
    ASSERT_NE(sheet, nullptr);

    constexpr int kRight = 400, kTop = 300;
    // The cases sit on both sides of the borders: up to 15 the first row is used with symbols 8
    // wide, from 16 to 45 the second with 9, from 46 the third with 10. The span is that width
    // times the count, so 22 gives two symbols of 9, which is 18, and 15 gives four of 8, which is
    // 32. Above 100 the span stays at 30.
    struct Case {
        std::int32_t value;
        int row, span;  // symbol row, width x count
    } cases[] = {
        {22, 1, 18}, {-7, 0, 8},  {5, 0, 8},   {6, 0, 16},  {15, 0, 32}, {16, 1, 9},
        {45, 1, 36}, {46, 2, 10}, {100, 2, 30}, {101, 2, 30}, {100000, 2, 30},
    };
    const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    for (const Case& c : cases) {
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(gui.BeginFrame());
            DrawRankSymbols(kRight, kTop, c.value, &gui.context, sheet, white);
            gui.EndFrame();
        }
        // The symbols of a row lie side by side in the sheet from x 82, and the rows are 14 texels
        // apart from y 170. For 22 the strip starts at screen x 400 - 18 = 382 and at sheet y 170
        // + 14 = 184, so its top corners must read {82, 184, 77} and {99, 184, 77}.
        const int left = kRight - c.span, sourceTop = 170 + 14 * c.row;
        // Four corners of a strip 10 rows high, then one pixel just outside each side. The outer
        // four must stay black, which catches a strip that is a pixel too wide, too high or
        // shifted.
        struct Probe {
            int x, y;
            Rgb expected;
        } probes[] = {
            {left, kTop, {82, sourceTop, 77}},
            {kRight - 1, kTop, {82 + c.span - 1, sourceTop, 77}},
            {left, kTop + 9, {82, sourceTop + 9, 77}},
            {kRight - 1, kTop + 9, {82 + c.span - 1, sourceTop + 9, 77}},
            {left - 1, kTop + 5, {0, 0, 0}},
            {kRight, kTop + 5, {0, 0, 0}},
            {left + 2, kTop - 1, {0, 0, 0}},
            {left + 2, kTop + 10, {0, 0, 0}},
        };
        for (const Probe& p : probes) {
            const Rgb got = GuiScreen::PixelAt(p.x, p.y);
            EXPECT_TRUE(GuiScreen::Near(got, p.expected))
                << "value " << c.value << " at " << p.x << "," << p.y << ": " << got << " not " << p.expected;
        }
    }

    // In the colour given.
    const float tint[4] = {255.0f, 127.5f, 0.0f, 255.0f};
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(gui.BeginFrame());
        DrawRankSymbols(kRight, kTop, 22, &gui.context, sheet, tint);
        gui.EndFrame();
    }
    // The tint multiplies the texel (82, 184, 77): red by 1, green by 127.5 / 255 to 92, blue by
    // 0.
    const Rgb tinted = GuiScreen::PixelAt(kRight - 18, kTop);
    EXPECT_TRUE(GuiScreen::Near(tinted, {82, 92, 0})) << tinted;

    // Nothing without a sheet or a context.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(gui.BeginFrame());
        // Two calls, each lacking one thing, in the same frame. The pixel probed afterwards was
        // lit in the pictures before, so black there means that neither call drew.
        DrawRankSymbols(kRight, kTop, 22, &gui.context, nullptr, white);
        DrawRankSymbols(kRight, kTop, 22, nullptr, sheet, white);
        gui.EndFrame();
    }
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(kRight - 18, kTop), {0, 0, 0}));
}

// ---- the sample installation's texts, keys and keywords

// A host with only its record, answering the input-manager query itself. Never
// deleted: its destructor ends the process.
class hudfunctions_road_Host : public BASEHOST {
public:
    hudfunctions_road_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// Built on the first call and shared by the tests after it, so a test must take back what it hangs
// on the host, as TearDown does with the input manager. g_ConstructingHost is set back to null
// before the host is handed out.
hudfunctions_road_Host& hudfunctions_road_TheHost() {
    static hudfunctions_road_Host* host = [] {
        auto* made = new hudfunctions_road_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class hudfunctions_road_Actor : public BASEWORLDACTOR {
public:
    hudfunctions_road_Actor() : BASEWORLDACTOR(nullptr) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // A 16-byte message starts with a pointer to the animation's name. The name is copied into
        // a string, so the record does not depend on the sender's memory. Messages of another size
        // are not recorded.
        if (code == 120 && size == 16) {
            const char* name = nullptr;
            std::memcpy(&name, data, sizeof name);
            animations.emplace_back(name ? name : "");
        }
        return 0;
    }
    std::vector<std::string> animations;
};

class SampleHudTexts : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::filesystem::path install = installation->path() / "install";
        working.emplace(install);
        // The folders come before the text file, whose path is relative and has to be found under
        // the installation.
        ASSERT_TRUE(SetSearchFolders({install.string()}) && SetBaseFolder(install.string()));
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        // One text manager serves as the current and the English texts alike.
        context.texts = context.englishTexts = texts.get();
        context.host = &hudfunctions_road_TheHost();
        SetIFACEContext(&context);
        // The input manager keeps to the fixture's owner, so it has to be gone before the fixture
        // is; TearDown resets it by hand because the host outlives the test.
        hudfunctions_road_TheHost().inputMgr = std::make_unique<INPUTMGR>(&owner);
    }
    void TearDown() override {
        hudfunctions_road_TheHost().inputMgr.reset();  // writes "ini\keys.ini" while the folder is there
        SetIFACEContext(nullptr);
        // A database exists just in the test that creates one, hence the question first.
        if (Def::HasDatabase()) Def::DestroyDatabase();
        texts.reset();
        working.reset();
    }

    testfiles::SavedFolders savedFolders;
    std::optional<testfiles::WorkingFolder> working;
    INPUTOWNER owner;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
};

TEST_F(SampleHudTexts, KeyNamesOfTheInstalledBindingsAndTheTextForNone) {
    // keys.def: Forward on "W" and "UP" (the lower code first), Jump on "SPACE" alone.
    EXPECT_STREQ(GetActionKeyName(InputAction::Forward), "UP/W");
    EXPECT_STREQ(GetActionKeyName(InputAction::Jump), "SPACE");
    // The same text answers three different gaps: an action that has no key bound, no action at
    // all and, further down, a host without an input manager.
    EXPECT_STREQ(GetActionKeyName(GetActionIdByName("Allow Trade")), "(no key)");
    EXPECT_STREQ(GetActionKeyName(InputAction::None), "(no key)");
    hudfunctions_road_TheHost().inputMgr.reset();
    EXPECT_STREQ(GetActionKeyName(InputAction::Forward), "(no key)") << "no input manager";
}

TEST_F(SampleHudTexts, ChannelNames) {
    // A null buffer of size 0 says that no separate name for a custom channel is wanted.
    EXPECT_STREQ(GetChatChannelName(4, 0, nullptr, 0), "Direct");
    EXPECT_STREQ(GetChatChannelName(253, 0, nullptr, 0), "GM");
    EXPECT_STREQ(GetChatChannelName(128, 0, nullptr, 0), "Admin");
    const char* const expected[] = {"Buddy", "Local", "Clan", "Team", "Direct", "Custom"};
    for (int channel = 0; channel <= 5; ++channel)
        EXPECT_STREQ(GetChatChannelName(channel, 0, nullptr, 0), expected[channel]) << channel;
    EXPECT_STREQ(GetChatChannelName(254, 0, nullptr, 0), "GM Admin");
}

TEST_F(SampleHudTexts, ScriptMessagesAreTheInstalledTexts) {
    testfiles::WriteFile(installation->path() / "install/ini/hudscript.txt", "/exec x\n");
    IFACETEXTBUFFER buffer(&context, nullptr, 0x8000);
    RunChatScript("ini\\none.txt", 0, &context, &buffer);
    RunChatScript("ini\\hudscript.txt", 0, &context, &buffer);
    std::vector<std::string> printed;
    // The first two records are stepped over because the printed lines come after them; both must
    // exist, or the chain of GetNext() would go through null.
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine()->GetNext()->GetNext(); line; line = line->GetNext())
        printed.emplace_back(line->GetText());
    EXPECT_EQ(printed, (std::vector<std::string>{"Cannot open the chat script ini\\none.txt.",
                                                 "A chat script cannot run another script."}));
    // The other tests of the suite work on the same installation, so the script is taken out
    // again.
    std::filesystem::remove(installation->path() / "install/ini/hudscript.txt");
}

TEST_F(SampleHudTexts, TheChatKeywordsOfTheDefinitionsStartTheirAnimations) {
    ASSERT_NO_THROW(Def::CreateDatabase());
    const std::vector<const Def::CustomAnimString*> rows = ListCustomAnimStrings();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Def::CustomAnimString* row : rows) pairs.emplace_back(row->ChatString, row->AnimationName);
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"wave", "OSHOTHAND"}, {"laugh", "O_PSI_IDLE"}}));

    // As the HUD root builds its keyword trie.
    STRINGTREENODE* keywords = STRINGTREENODE::Create();
    for (const Def::CustomAnimString* row : rows)
        STRINGTREENODE::Insert(keywords, row->ChatString.c_str(), row->AnimationName.c_str());
    hudfunctions_road_Actor actor;
    // "Laughs" and "WAVES" are longer words than the keywords and do not count. The first
    // whole-word match is "laugh", and the "wave" after it starts nothing, so this call adds a
    // single animation.
    TriggerChatEmote("Hello all, *Laughs* and WAVES... laugh, wave", keywords, &actor);
    TriggerChatEmote("I wave", keywords, &actor);
    EXPECT_EQ(actor.animations, (std::vector<std::string>{"O_PSI_IDLE", "OSHOTHAND"}));
    STRINGTREENODE::Free(keywords);
}

}  // namespace
