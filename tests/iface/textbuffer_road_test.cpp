// The text buffer on the real paths of the sample installation: markup macros named
// after the keys of the installed "ini\keys.def" through the real input manager, and a
// buffer's wrapped coloured lines drawn with an installed GUI font through the real 2D
// layer on the headless device, read back from the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "base/paths.h"
#include "host/basehost.h"
#include "iface/hudfunctions.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/driverscene.h"
#include "tests/support/guiscreen.h"
#include "tests/support/inifolder.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/vfiles.h"

namespace {

// A host with only its record, answering the input-manager query itself. Never
// deleted: its destructor ends the process.
class textbuffer_road_Host : public BASEHOST {
public:
    textbuffer_road_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

textbuffer_road_Host& textbuffer_road_TheHost() {
    static textbuffer_road_Host* host = [] {
        auto* made = new textbuffer_road_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

std::vector<std::string> textbuffer_road_Added(const IFACETEXTBUFFER& buffer) {
    std::vector<std::string> texts;
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine()->GetNext()->GetNext(); line; line = line->GetNext())
        texts.emplace_back(line->GetText());
    return texts;
}

class TextBufferMarkup : public ::testing::Test {
protected:
    void SetUp() override {
        folder.CopyInstalled("ini/keys.def");
        ASSERT_TRUE(SetSearchFolders({folder.path().string()}) && SetBaseFolder(folder.path().string()));
        context.host = &textbuffer_road_TheHost();
        SetIFACEContext(&context);
    }
    void TearDown() override {
        SetIFACEContext(nullptr);
        // It writes "ini\keys.ini" as it goes: while the folder is there.
        textbuffer_road_TheHost().inputMgr.reset();
    }
    void StartInput() { textbuffer_road_TheHost().inputMgr = std::make_unique<INPUTMGR>(&owner); }
    std::string Key(int code) const { return INPUTMGR::GetKeyName(code); }

    testfiles::SavedFolders savedFolders;
    testfiles::IniFolder folder;
    INPUTOWNER owner;
    HOSTCONTEXT context{};
};

TEST_F(TextBufferMarkup, ActionNamesAreFoundIgnoringCaseOnlyWithAnInputManager) {
    EXPECT_EQ(GetActionIdByName("Forward"), 0) << "no input manager yet";
    EXPECT_STREQ(GetActionKeyName(InputAction::Forward), "");
    StartInput();
    EXPECT_EQ(GetActionIdByName("Forward"), InputAction::Forward);
    EXPECT_EQ(GetActionIdByName("strafe LEFT"), InputAction::StrafeLeft);
    EXPECT_EQ(GetActionIdByName("Jump"), InputAction::Jump);
    EXPECT_EQ(GetActionIdByName("Nothing Like It"), 0);
    EXPECT_EQ(GetActionIdByName(""), 0);
    EXPECT_EQ(GetActionIdByName(INPUTMGR::GetActionName(-1)), 0) << "the placeholder of missing actions";
    EXPECT_EQ(GetActionIdByName(nullptr), 0);
}

TEST_F(TextBufferMarkup, KeyNamesComeFromTheInstalledBindings) {
    StartInput();
    // keys.def: Forward on "W" and "UP", Jump on "SPACE" alone; the lower key code first.
    EXPECT_EQ(std::string(GetActionKeyName(InputAction::Forward)), Key(0x26) + "/" + Key('W'));
    EXPECT_EQ(std::string(GetActionKeyName(InputAction::Forward)), "UP/W");
    EXPECT_EQ(std::string(GetActionKeyName(InputAction::Jump)), "SPACE");
    EXPECT_STREQ(GetActionKeyName(GetActionIdByName("Allow Trade")), "") << "unbound, and no text for it";
    EXPECT_STREQ(GetActionKeyName(InputAction::None), "") << "not every unbound key";
}

TEST_F(TextBufferMarkup, ActionMacrosBecomeTheBoundKeys) {
    StartInput();
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Press %ACTION(Forward) to walk", {"Press UP/W to walk"}},
        {"Press %action(jump)!", {"Press SPACE!"}},
        {"%ACTION(Nothing Like It)gone", {"gone"}},
        {"%ACTION(Allow Trade)unbound", {"unbound"}},
        {"%ACTION(Forward", {"Forward"}},
        {"a%b %SOUND(x)c", {"a%b c"}},
        {"%ACTION(Forward)\\n%ACTION(Jump)", {"UP/W", "SPACE"}},
    };
    for (const Case& c : cases) {
        IFACETEXTBUFFER buffer(&context, nullptr, 4096);
        buffer.AddMarkupText(c.text, 0);
        EXPECT_EQ(textbuffer_road_Added(buffer), c.lines) << c.text;
    }

    // A key name that would take the line past 1023 characters is left out.
    IFACETEXTBUFFER buffer(&context, nullptr, 0x20000);
    const std::string filled(1020, 'f');
    buffer.AddMarkupText((filled + "%ACTION(Forward)end").c_str(), 0);
    EXPECT_EQ(textbuffer_road_Added(buffer), std::vector<std::string>{filled + "end"});
    buffer.AddMarkupText((std::string(1019, 'f') + "%ACTION(Forward)").c_str(), 0);
    EXPECT_EQ(textbuffer_road_Added(buffer).back(), std::string(1019, 'f') + "UP/W");
}

// ---- drawn

using testsupport::InstalledHud;

struct textbuffer_road_Rgb {
    int r, g, b;
};

class TextBufferDrawn : public testfiles::InstalledSampleSuite<> {
protected:
    static constexpr int kWidth = 800, kHeight = 600;

    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        font = GetIFACEFont(hud.fonts.get(), "CHAT", -1);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        font.reset();
        hud.Stop();
    }

    static textbuffer_road_Rgb Of(const float* c) { return {int(c[0]), int(c[1]), int(c[2])}; }
    static textbuffer_road_Rgb Unpacked(std::uint32_t argb) {
        return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    }
    // A glyph pixel of the colour: the font's edges are blended, so a pixel counts when
    // it is bright enough and, brought up to the colour's brightness, is that colour.
    static bool Near(std::uint32_t p, textbuffer_road_Rgb c) {
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        const int top = std::max({r, g, b}), want = std::max({c.r, c.g, c.b});
        if (want == 0) return top == 0;
        if (top < want / 2) return false;
        const float up = float(want) / float(top);
        return std::abs(r * up - c.r) <= 12 && std::abs(g * up - c.g) <= 12 && std::abs(b * up - c.b) <= 12;
    }
    static int CountNear(int left, int top, int right, int bottom, textbuffer_road_Rgb c) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) count += Near(p, c);
        return count;
    }

    // As the chat output draws a buffer: wrapped to the rectangle's width, the newest
    // row at the bottom, upwards until the rectangle is full.
    void DrawBuffer(IFACETEXTBUFFER& buffer, const RECT& area) {
        FONTBITMAP* glyphs = font->GetBitmap();
        const int lineHeight = font->GetLineHeight();
        buffer.WrapLines(glyphs, area.right - area.left);
        glyphs->Begin(IFACE_DrawFlags, &area);
        int y = area.bottom - lineHeight;
        for (const IFACETEXTLINEREC* line = buffer.GetLastLine(); line && y >= area.top; line = line->GetPrevious()) {
            float colour[4];
            if (line->colour == 0) {
                for (int i = 0; i < 4; ++i) colour[i] = hud.colors.DefaultText.c[i];
            } else {
                colour[0] = float((line->colour >> 16) & 0xFF);
                colour[1] = float((line->colour >> 8) & 0xFF);
                colour[2] = float(line->colour & 0xFF);
                colour[3] = float(line->colour >> 24);
            }
            for (int row = line->rows - 1; row >= 0 && y >= area.top; --row, y -= lineHeight) {
                char text[IFACETEXTBUFFER::MaxLineLength + 1];
                buffer.GetWrappedRow(line->GetText(), text, sizeof text, row);
                glyphs->SetColor(PackIFACEColor(colour));
                glyphs->DrawText(text, float(area.left), float(y), 1.0f, nullptr);
            }
        }
        glyphs->End();
    }

    InstalledHud hud;
    IFACEFontPtr font;
};

TEST_F(TextBufferDrawn, TheNewestLineIsAtTheBottomInItsColourAndColourZeroIsDefaultText) {
    const textbuffer_road_Rgb text = Of(hud.colors.DefaultText);
    constexpr std::uint32_t kRed = 0xFFFF2020u, kGreen = 0xFF20FF20u;
    ASSERT_GT(std::abs(text.g - 255) + std::abs(text.r - 32), 60) << "the installed text colour must stand out";
    ASSERT_GT(std::abs(text.r - 255) + std::abs(text.g - 32), 60);

    const int lineHeight = font->GetLineHeight();
    ASSERT_GT(lineHeight, 4);
    FONTBITMAP* glyphs = font->GetBitmap();
    const int width = glyphs->GetTextWidth("HHHH HHHH ", 1.0f);
    const RECT area{100, 100, 100 + width, 100 + 6 * lineHeight};

    IFACETEXTBUFFER buffer(&hud.context, nullptr, 0x20000);
    buffer.AddLine(kRed, "HHH", 0);
    buffer.AddText("HHHH HHHH HHHH", 0);  // colour 0, two rows
    buffer.AddLine(kGreen, "HHHHHH", 0);
    // The glyph sheet reaches the device at the start of the frame after it was made.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(hud.Frame([&] {
            DrawBuffer(buffer, area);
            return true;
        }));
    }
    ASSERT_EQ(buffer.GetLastLine()->GetPrevious()->rows, 2) << "wrapped to the rectangle";

    // Bands of one row each, from the bottom: the newest, the two rows of the colour-0
    // line, the red line, then the two empty records and nothing.
    auto band = [&](int fromBottom) { return area.bottom - (fromBottom + 1) * lineHeight; };
    const textbuffer_road_Rgb green = Unpacked(kGreen), red = Unpacked(kRed);
    auto count = [&](int row, textbuffer_road_Rgb c) {
        return CountNear(area.left, band(row), area.right, band(row) + lineHeight, c);
    };
    EXPECT_GE(count(0, green), 6) << "the newest line at the bottom";
    EXPECT_EQ(count(0, text), 0);
    EXPECT_EQ(count(0, red), 0);
    for (int row : {1, 2}) {
        EXPECT_GE(count(row, text), 6) << "colour 0 is the colour set's DefaultText, row " << row;
        EXPECT_EQ(count(row, green), 0);
    }
    EXPECT_GE(count(3, red), 3);
    EXPECT_EQ(count(3, text), 0);
    for (int row : {4, 5}) {
        EXPECT_EQ(CountNear(area.left, band(row), area.right, band(row) + lineHeight, {0, 0, 0}), width * lineHeight)
            << "an empty record draws nothing";
    }
    // The rows of the colour-0 line: "HHHH HHHH" above "HHHH", so the lower is narrower.
    const testsupport::GuiScreen::Box upper =
        testsupport::GuiScreen::BrightBox(area.left, band(2), area.right, band(2) + lineHeight, 100);
    const testsupport::GuiScreen::Box lower =
        testsupport::GuiScreen::BrightBox(area.left, band(1), area.right, band(1) + lineHeight, 100);
    EXPECT_GT(upper.right - upper.left, lower.right - lower.left + glyphs->GetTextWidth("HHH", 1.0f));
}

}  // namespace
