// One start-menu page holding every kind of control, on the engine manager and the real
// driver as the client starts them, played frame by frame as the menu's shell plays it:
// the mouse, the focus, the arrow keys and typed characters go in, and what reaches the
// back buffer is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/genmgr.h"
#include "host/configmanager.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_sound.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/testshell.h"
#include "tests/support/managerwindow.h"
#include "tests/support/menupictures.h"
#include "tests/support/realdisplay.h"

namespace menupage_test {

namespace pt = platform::testing;
using testsupport::TestShell;
using testsupport::MenuColour;
using testsupport::Rgb;

constexpr int kWidth = 800, kHeight = 600;
constexpr std::uint32_t kFrameMs = 50;

Rgb Of(MenuColour c) { return {c.r, c.g, c.b}; }
Rgb Of(const UIColour& c) { return {int(c.r), int(c.g), int(c.b)}; }
const Rgb kBlack{0, 0, 0};

// Every frame reaches the screen through the display ramp the engine manager sets at
// start (contrast 1.2 about the middle); expected colours go through it too.
int Ramp(int v) { return std::clamp(int(std::lround((v - 127.5) * 1.2 + 127.5)), 0, 255); }
Rgb Shown(Rgb c) { return {Ramp(c.r), Ramp(c.g), Ramp(c.b)}; }
Rgb Shown(MenuColour c) { return Shown(Of(c)); }

// The shell's part in a frame, as the menu's shell plays it: the primary button's press
// edge focuses the named control under the cursor that can take the focus and clicks the
// first clickable one; every named control gets its focus state before its draw, and
// only the dark box draws until its morph is done. Arrow keys step the focused control
// when it takes that axis, else the first fallback of the axis (this page has one on
// both axes, so the keys never move the focus); characters go to the focused control.
class PageShell {
public:
    explicit PageShell(TestShell& shell) : shell_(shell) {}

    void Frame(float dt) {
        const std::int32_t buttons = shell_.Buttons();
        const bool press = (buttons & 1) != 0 && lastButtons_ == 0;
        lastButtons_ = buttons;
        if (press) {
            const auto x = std::int32_t(shell_.cursorX), y = std::int32_t(shell_.cursorY);
            for (const auto& control : shell_.controls) {
                if (!control->HitTest(x, y)) continue;
                if (control->CanFocus() && control->GetName()) focus = control->GetName();
                if (control->IsClickable()) {
                    control->OnClick();
                    break;
                }
            }
        }
        for (const auto& control : shell_.controls) {
            const char* name = control->GetName();
            const bool always = name && (std::strcmp(name, "DarkBox") == 0 || std::strcmp(name, "Background") == 0);
            if (!always && CUIPBoxControl::GetMorphProgress() < 1.0f) continue;
            if (name && !always) control->SetFocus(focus == name);
            control->Draw(dt);
        }
    }

    void Key(std::uint8_t key) {
        const bool across = key == VK_LEFT || key == VK_RIGHT;
        const std::int32_t delta = key == VK_RIGHT || key == VK_DOWN ? 1 : -1;
        CUIControl* focused = Focused();
        if (focused && (across ? focused->TakesLeftRight() : focused->TakesUpDown())) {
            focused->Step(delta, false, false);
            return;
        }
        for (const auto& control : shell_.controls)
            if (across ? control->IsLeftRightFallback() : control->IsUpDownFallback()) {
                control->Step(delta, false, false);
                return;
            }
    }

    void Char(char character) {
        if (CUIControl* focused = Focused()) focused->OnChar(character);
    }

    CUIControl* Focused() const {
        for (const auto& control : shell_.controls)
            if (control->CanFocus() && control->GetName() && focus == control->GetName()) return control.get();
        return nullptr;
    }

    std::string focus = "invalid";

private:
    TestShell& shell_;
    std::int32_t lastButtons_ = 0;
};

// Where the page's controls are, in screen pixels.
struct Rect {
    int x0, y0, x1, y1;
};
constexpr Rect kDarkBox{20, 20, 780, 580};
constexpr int kUserX = 60, kPasswordX = 200, kInputY = 50, kInputCells = 12;
constexpr Rect kTextButton{360, 44, 520, 64};
constexpr int kImageButtonX = 560, kImageButtonY = 50;
constexpr int kBarX = 60, kBar2X = 260, kBarY = 110;
constexpr Rect kListener{50, 100, 220, 130};
constexpr Rect kScrollBar{450, 110, 600, 119};
constexpr int kListX = 60, kListY = 160, kListColumns = 10, kListRows = 8, kListHighlight = 5, kListItems = 10;
constexpr Rect kTextBox{200, 160, 380, 300};
constexpr Rect kShowCase{420, 160, 600, 260};
constexpr int kThumbX = 620, kThumbY = 160;
constexpr int kImageX = 60, kImageY = 330;
constexpr int kNumberX = 250, kTextX = 280, kTextY = 340;
constexpr Rect kTextPanel{400, 330, 600, 400};

const float kDark[4] = {0, 0, 0, 230};
const float kGrey51[4] = {51, 51, 51, 255};
const float kWhite[4] = {255, 255, 255, 255};
const float kPanelFill[4] = {40, 0, 80, 255};
const float kPanelFrame[4] = {120, 120, 0, 255};
const float kNormalFill[4] = {40, 40, 40, 255};
const float kHoverFill[4] = {0, 0, 120, 255};
const Rgb kLitCell{83, 83, 255};  // the cell image added over the focus quad (51, 51, 51)
const Rgb kHoverText{77, 177, 102};
const Rgb kTypedText{77, 177, 102};
const Rgb kIdleTypedText{57, 94, 66};

class MenuPageTest : public testsupport::ManagerWindowTest {
protected:
    MenuPageTest() : ManagerWindowTest("Kelvara Menu Page Test", kWidth, kHeight) {}

    void SetUp() override {
        setUp_ = true;
        ManagerWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ShowWindow(window_, SW_SHOW);
        testsupport::WriteMenuPictures(logs_.path());
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, 22050);
        const std::string display = FirstDisplay();
        ASSERT_FALSE(display.empty());
        // The post-process hands the frame on as drawn (no gamma, sRGB, HDR or emissive
        // scale); the display ramp the manager sets on the device stays, as Shown has it.
        for (const char* key : {"engine.gamma", "engine.srgb", "engine.hdr", "engine.emi"})
            if (ConfigImpl* setting = GetConfigManager()->Find(key))
                savedSettings_.emplace_back(setting, *setting->GetValueText());
        testfiles::WriteFile(logs_ / "kelvara.yaml",
                             "engine:\n  gamma: 1.0\n  srgb: false\n  hdr: 0\n  emi: 1\n  window:\n    display: \"" +
                                 display + "\"\n    width: " + std::to_string(kWidth) +
                                 "\n    height: " + std::to_string(kHeight) + "\n    mode: windowed\n");
        BYTE flag = 0;
        manager_.emplace(window_, &context_, &flag);
        ASSERT_EQ(flag, 0);
        ASSERT_EQ(ScreenWidth, kWidth);
        ASSERT_EQ(ScreenHeight, kHeight);
        while (kvDraw_PopState()) {
        }
        GFXUTIL_ResetClipRect();
        context_.engineManager = &*manager_;
        catalogue_ = std::make_unique<CUIGfxCatalogue>(&context_, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue_);
        BuildPage();
    }
    void TearDown() override {
        if (!setUp_) return;  // skipped before anything was made
        shell_.controls.clear();
        catalogue_.reset();
        manager_.reset();
        for (const auto& [setting, text] : savedSettings_) setting->SetText(text);
        if (detail_) detail_->SetText(detailText_);
        pt::ResetKeyboard();
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
        ManagerWindowTest::TearDown();
        pt::ResetSoundTesting();
    }

    // The page: the dark box first, as every page has it, then one of each other kind.
    void BuildPage() {
        CUIGfxCatalogue* c = catalogue_.get();
        CUIPBoxControl::ResetMorph();
        shell_.Adopt(new CUIPBoxControl(c, kDarkBox.x0, kDarkBox.y0, kDarkBox.x1, kDarkBox.y1, kDark))
            ->SetName("DarkBox");

        shell_.Adopt(new CUIInputControl(c, "kel", 32, kInputCells, kUserX, kInputY, false))->SetName("userid");
        shell_.Adopt(new CUIInputControl(c, "", 32, kInputCells, kPasswordX, kInputY, true))->SetName("password");

        char* label = UICopyText("SAVE LOGIN");
        const UICOLOUR fills[4] = {kNormalFill, nullptr, kHoverFill, nullptr};
        shell_.Adopt(new CUIQuadStateTextControl(c, &label, kTextButton.x0, kTextButton.y0, kTextButton.x1,
                                                 kTextButton.y1, nullptr, fills, nullptr, nullptr, 0))
            ->SetName("savelogin");
        shell_.Adopt(new CUIQuadStateImageControl(c, 74, 75, 80, 83, kImageButtonX, kImageButtonY, nullptr))
            ->SetHitRect(kImageButtonX, kImageButtonY, kImageButtonX + 62, kImageButtonY + 11)
            ->SetName("enter");

        // The listener after its bar, as the option pages add them.
        auto* bar = shell_.Adopt(new CUIPowerBarControl(c, kBarX, kBarY));
        bar->SetName("fxvolume");
        bar->AddFocusListener(
            shell_.Adopt(new CUIBoxControl(c, kListener.x0, kListener.y0, kListener.x1, kListener.y1, kGrey51)));
        detail_ = GetConfigManager()->RegisterFloat("menupagetest.detail", 0.0f, 4.0f, 1.0f, "menu page test bar",
                                                    "detail");
        detailText_ = *detail_->GetValueText();
        detail_->SetFloat(3.0f);  // three quarters of the bar
        shell_.Adopt(new CUIPowerBarControl2(c, kBar2X, kBarY, "menupagetest.detail"))->SetName("detail");

        // Before the scroll bar: the first left/right fallback of the page.
        shell_.Adopt(new CUIShowCaseControl(c, kShowCase.x0, kShowCase.y0, kShowCase.x1, kShowCase.y1, 5))
            ->SetName("showcase");
        shell_.Adopt(new CUIScrollBarControl(c, kScrollBar.x0, kScrollBar.y0, kScrollBar.x1, kScrollBar.y1, 10))
            ->SetName("scroll");

        auto* list = shell_.Adopt(new CUIListControl(c, kListX, kListY, kListColumns, kListRows, kListHighlight));
        list->SetName("serverlist");
        // Item i holds i + 1 letters, so the cells a row inks tell which item it shows.
        for (int i = 0; i < kListItems; ++i) {
            char* item = UICopyText(std::string(std::size_t(i + 1), 'H').c_str());
            list->AddItem(&item);
        }
        // Twenty lines, only the first one wide: where it is shows how far the text scrolled.
        std::string lines = "MMMMMMMMMMMM\n";
        for (int i = 1; i < 20; ++i) lines += "x\n";
        shell_.Adopt(new CUITextBoxControl(c, kTextBox.x0, kTextBox.y0, kTextBox.x1, kTextBox.y1, lines.c_str()))
            ->SetName("info");
        shell_.Adopt(new CUICharacterThumbnailControl(c, kThumbX, kThumbY, false, nullptr, 0))->SetName("slot0");

        shell_.Adopt(new CUIImageControl(c, 139, kImageX, kImageY));
        shell_.Adopt(new CUINumberViewControl(c, 1, 42, kNumberX, kTextY, kWhite, false));
        char* text = UICopyText("HELLO");
        shell_.Adopt(new CUIStaticTextControl(c, 1, &text, kTextX, kTextY, kWhite, false));
        shell_.Adopt(new CUIStaticTextBoxControl(c, kTextPanel.x0, kTextPanel.y0, kTextPanel.x1, kTextPanel.y1,
                                                 "a few words of text", kPanelFill, kPanelFrame, nullptr, 1));
    }

    // One frame of the page between the engine manager's begin and end, ms later than the last.
    void Frame(std::uint32_t ms = kFrameMs) {
        clock_.AdvanceMs(ms);
        manager_->BeginFrame(nullptr, 0);
        ASSERT_EQ(manager_->GetFrameState(), GENMGR_FrameOpen);
        page_.Frame(float(ms) / 1000.0f);
        manager_->EndFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Past the morph and the quarter second in which focused cells light up.
    void Settle() { Frames(6); }

    void MoveTo(int x, int y) { shell_.Move(float(x), float(y)); }
    // A press and a release of the primary button over (x, y), a frame each.
    void Click(int x, int y) {
        MoveTo(x, y);
        shell_.SetButtons(1);
        Frame();
        shell_.SetButtons(0);
        Frame();
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) page_.Char(*p);
    }
    // A key pressed and let go again, with a frame while it is held.
    void Tap(std::uint8_t key) {
        pt::SetKeyDown(key, true);
        page_.Key(key);
        Frame();
        pt::SetKeyDown(key, false);
    }
    // The next frame at this millisecond of the clock's second (the caret blinks by it).
    void NextFrameAtPhase(std::uint32_t phase) {
        clock_.AdvanceMs((1000 + phase - kFrameMs - GetTimeMs() % 1000) % 1000);
    }

    static Rgb Pixel(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
        return Split(pixel.empty() ? 0 : pixel[0]);
    }
    static Rgb Split(std::uint32_t p) { return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }
    static std::vector<Rgb> Pixels(int x, int y, int width, int height) {
        std::vector<Rgb> out;
        for (std::uint32_t p : testsupport::ReadFramePixels(x, y, width, height)) out.push_back(Split(p));
        EXPECT_EQ(out.size(), std::size_t(width * height)) << x << "," << y;
        return out;
    }
    static bool Near(Rgb a, Rgb b, int tolerance = 3) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    static void ExpectPixel(int x, int y, Rgb want, const std::string& what) {
        const Rgb got = Pixel(x, y);
        EXPECT_TRUE(Near(got, want)) << what << " at " << x << "," << y << ": " << got << ", want " << want;
    }
    // Pixels of a rectangle that differ from its ground by more than the tolerance.
    static int Inked(int x, int y, int width, int height, Rgb ground, int tolerance = 24) {
        int count = 0;
        for (const Rgb& p : Pixels(x, y, width, height)) count += !Near(p, ground, tolerance);
        return count;
    }
    // Pixels of text in colour t over the ground g: g + a (t - g) for a clear coverage a.
    static int TextPixels(int x, int y, int width, int height, Rgb ground, Rgb text) {
        const float d[3] = {float(text.r - ground.r), float(text.g - ground.g), float(text.b - ground.b)};
        const float length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        int count = 0;
        for (const Rgb& p : Pixels(x, y, width, height)) {
            const float v[3] = {float(p.r - ground.r), float(p.g - ground.g), float(p.b - ground.b)};
            const float a = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length;
            bool along = a >= 0.4f && a <= 1.1f;
            for (int k = 0; k < 3; ++k) along = along && std::abs(v[k] - a * d[k]) <= 12.0f;
            count += along;
        }
        return count;
    }

    // The cells of a typing field that hold a character (inside each cell's outermost
    // pixels, which the filtered cell image mixes with the sheet around it).
    std::vector<bool> InputCells(int x, Rgb ground) {
        std::vector<bool> inked;
        for (int cell = 0; cell < kInputCells; ++cell)
            inked.push_back(Inked(x + 9 * cell + 1, kInputY + 1, 7, 14, ground) > 2);
        return inked;
    }
    // The cells of a list row that hold a character.
    int ListRowCells(int row, Rgb ground) {
        int count = 0;
        for (int cell = 0; cell < kListColumns; ++cell)
            count += Inked(kListX + 9 * cell + 1, kListY + 14 * row + 2, 7, 12, ground) > 2;
        return count;
    }

    testsupport::FakeClock clock_;
    TestShell shell_;
    PageShell page_{shell_};
    std::optional<GENMGR> manager_;
    std::unique_ptr<CUIGfxCatalogue> catalogue_;

private:
    bool setUp_ = false;
    ConfigImpl* detail_ = nullptr;
    std::string detailText_;
    std::vector<std::pair<ConfigImpl*, std::string>> savedSettings_;
};

// ---- the checks, run headless and again on a shown window

// A pixel of a control in its colour.
struct Probe {
    const char* what;
    int x, y;
    Rgb colour;
};
// A rectangle in which a control's text puts at least `least` pixels off the ground.
struct TextArea {
    const char* what;
    int x, y, width, height;
    Rgb ground;
    int least;
};

class MenuPage : public MenuPageTest {
protected:
    // One pixel of each control kind, inside its outermost pixels (the filtered sheets mix
    // those with their neighbours), for the page as built.
    static std::vector<Probe> PageProbes() {
        return {
            {"dark box frame", 400, kDarkBox.y0 + 1, Shown(Rgb{90, 90, 90})},
            {"input cell", kUserX + 9 * 8 + 4, kInputY + 8, Shown(testsupport::MenuImage21)},
            {"masked input cell", kPasswordX + 4, kInputY + 8, Shown(testsupport::MenuImage21)},
            {"text button fill", kTextButton.x1 - 10, kTextButton.y1 - 5, Shown(Rgb{40, 40, 40})},
            {"text button frame", kTextButton.x0 + 80, kTextButton.y1 - 1, Shown(Rgb{51, 51, 51})},
            {"image button", kImageButtonX + 19, kImageButtonY + 2, Shown(testsupport::MenuImage74)},
            {"power bar, filled half", kBarX + 30, kBarY + 5, Shown(testsupport::MenuPowerBarBack)},
            {"power bar, empty half", kBarX + 110, kBarY + 5, Shown(testsupport::MenuPowerBarFront)},
            {"its listener box", kListener.x0 + 80, kListener.y0, Shown(Rgb{51, 51, 51})},
            {"settings bar, filled three quarters", kBar2X + 105, kBarY + 5, Shown(testsupport::MenuPowerBarBack)},
            {"settings bar, empty quarter", kBar2X + 120, kBarY + 5, Shown(testsupport::MenuPowerBarFront)},
            {"scroll bar slider", kScrollBar.x0 + 80, kScrollBar.y0, Shown(Rgb{51, 51, 51})},
            {"scroll bar thumb", kScrollBar.x0 + 4, kScrollBar.y0 + 4, Shown(testsupport::MenuImage93)},
            {"list highlight cell", kListX + 4, kListY + 14 * kListHighlight + 8, Shown(testsupport::MenuImage21)},
            {"list row above the highlight", kListX + 4, kListY + 14 * (kListHighlight - 1) + 8, kBlack},
            {"text box frame", kTextBox.x0 + 100, kTextBox.y1 - 1, Shown(Rgb{51, 51, 51})},
            {"text box corner", kTextBox.x0 + 30, kTextBox.y0 + 5, Shown(testsupport::MenuImage80)},
            {"text box end", kTextBox.x1 - 16, kTextBox.y1 - 5, Shown(testsupport::MenuImage83)},
            {"text box strip top", kTextBox.x1 - 5, kTextBox.y0 + 5, Shown(testsupport::MenuImage92)},
            {"text box thumb", kTextBox.x1 - 5, kTextBox.y0 + 13, Shown(testsupport::MenuImage93)},
            {"show-case frame", kShowCase.x0 + 100, kShowCase.y0, Shown(Rgb{51, 51, 51})},
            {"show-case corner", kShowCase.x0 + 19, kShowCase.y0 + 2, Shown(testsupport::MenuImage74)},
            {"show-case thumb", kShowCase.x0 + 4, kShowCase.y1 + 4, Shown(testsupport::MenuImage93)},
            {"thumbnail, empty slot", kThumbX + 20, kThumbY + 3, Shown(testsupport::MenuImage74)},
            {"thumbnail frame", kThumbX + 60, kThumbY + 1, Shown(Rgb{51, 51, 51})},
            {"image", kImageX + 48, kImageY + 41, Shown(testsupport::MenuImage139)},
            {"text panel fill", kTextPanel.x1 - 10, kTextPanel.y1 - 10, Shown(Rgb{40, 0, 80})},
            {"text panel frame", kTextPanel.x0 + 100, kTextPanel.y0 + 1, Shown(Rgb{120, 120, 0})},
        };
    }
    static std::vector<TextArea> PageTexts() {
        const Rgb cell = Shown(testsupport::MenuImage21);
        return {
            {"input text", kUserX + 1, kInputY + 1, 25, 14, cell, 10},
            {"text button label", kTextButton.x0 + 4, kTextButton.y0 + 1, 80, 10, Shown(Rgb{40, 40, 40}), 10},
            {"list item in the highlight row", kListX + 1, kListY + 14 * kListHighlight + 1, 88, 13, cell, 20},
            {"list item above it", kListX, kListY + 14 * (kListHighlight - 1), 90, 14, kBlack, 10},
            {"text box lines", kTextBox.x0 + 5, kTextBox.y0 + 12, 140, 40, kBlack, 40},
            {"thumbnail label", kThumbX, kThumbY + 84, 98, 14, kBlack, 10},
            {"number", kNumberX - 25, kTextY - 2, 25, 18, kBlack, 10},
            {"static text", kTextX, kTextY - 2, 50, 18, kBlack, 10},
            {"text panel text", kTextPanel.x0 + 2, kTextPanel.y0 + 2, 150, 14, Shown(Rgb{40, 0, 80}), 10},
        };
    }

    void ExpectPageDrawn() {
        for (const Probe& p : PageProbes()) ExpectPixel(p.x, p.y, p.colour, p.what);
        for (const TextArea& t : PageTexts())
            EXPECT_GE(Inked(t.x, t.y, t.width, t.height, t.ground), t.least) << t.what;
    }

    // ---- the dark box morphs first; the others come when it is done

    void OnlyTheDarkBoxDrawsUntilItsMorphIsDone() {
        Frames(2);  // 0.1 s: half way from the point (500, 350) to its rectangle
        const Rect half{260, 185, 640, 465};
        ExpectPixel(450, half.y0 + 1, Shown(Rgb{90, 90, 90}), "the dark box's frame half way");
        ExpectPixel(half.x0 + 1, 300, Shown(Rgb{90, 90, 90}), "the dark box's frame half way");
        ExpectPixel(400, kDarkBox.y0 + 1, kBlack, "not yet at its place");
        // Nothing else on the whole screen: every lit pixel is on the frame's lines.
        const std::vector<Rgb> screen = Pixels(0, 0, kWidth, kHeight);
        int frame = 0, stray = 0;
        for (int y = 0; y < kHeight && !screen.empty(); ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (screen[std::size_t(y * kWidth + x)] == kBlack) continue;
                const bool onFrame = x >= half.x0 && x < half.x1 && y >= half.y0 && y < half.y1 &&
                                     (std::abs(x - (half.x0 + 1)) <= 1 || std::abs(x - (half.x1 - 2)) <= 1 ||
                                      std::abs(y - (half.y0 + 1)) <= 1 || std::abs(y - (half.y1 - 2)) <= 1);
                (onFrame ? frame : stray) += 1;
            }
        EXPECT_GT(frame, 2 * ((half.x1 - half.x0) + (half.y1 - half.y0)) - 16);
        EXPECT_EQ(stray, 0) << "pixels off the dark box's frame at 0.1 s";

        Frames(2);  // 0.2 s: the morph is done, and the other controls draw in this frame
        ExpectPageDrawn();
    }

    // ---- focus colours

    void FocusShowsInTheListenerTheFieldAndTheThumbnail() {
        Settle();
        const Rgb cell = Shown(testsupport::MenuImage21);
        const Rgb grey = Shown(Rgb{51, 51, 51}), green = Shown(Of(UIFocusColour));
        const int listenerX = kListener.x0 + 80, fieldCells = 25;
        ExpectPixel(listenerX, kListener.y0, grey, "listener, nothing focused");
        ExpectPixel(kThumbX + 60, kThumbY + 1, grey, "thumbnail, not focused");
        EXPECT_GE(TextPixels(kUserX + 1, kInputY + 1, fieldCells, 14, cell, Shown(kIdleTypedText)), 10);
        EXPECT_EQ(TextPixels(kUserX + 1, kInputY + 1, fieldCells, 14, cell, Shown(kTypedText)), 0);

        // A click on the bar: its listener takes the focus colour.
        Click(kBarX + 75, kBarY + 5);
        EXPECT_EQ(page_.focus, "fxvolume");
        ExpectPixel(listenerX, kListener.y0, green, "listener of the focused bar");
        ExpectPixel(listenerX, kListener.y1 - 1, green, "listener of the focused bar");

        // On the field: the bar lets go, the field's cells light up and its text turns green.
        Click(kUserX + 20, kInputY + 5);
        Settle();
        EXPECT_EQ(page_.focus, "userid");
        ExpectPixel(listenerX, kListener.y0, grey, "listener once the bar lost the focus");
        const Rgb lit = Shown(kLitCell);
        ExpectPixel(kUserX + 9 * 8 + 4, kInputY + 8, lit, "a lit cell of the focused field");
        ExpectPixel(kUserX + 9 * 8 + 8, kInputY + 8, cell, "between two lit cells");
        EXPECT_GE(TextPixels(kUserX + 1, kInputY + 1, fieldCells, 14, lit, Shown(kTypedText)), 10);
        EXPECT_EQ(TextPixels(kUserX + 1, kInputY + 1, fieldCells, 14, lit, Shown(kIdleTypedText)), 0);

        Click(kThumbX + 50, kThumbY + 40);
        Frame();
        EXPECT_EQ(page_.focus, "slot0");
        ExpectPixel(kThumbX + 60, kThumbY + 1, green, "thumbnail, focused");
        ExpectPixel(kUserX + 9 * 8 + 4, kInputY + 8, cell, "the field's cells once it lost the focus");
        EXPECT_GE(TextPixels(kUserX + 1, kInputY + 1, fieldCells, 14, cell, Shown(kIdleTypedText)), 10);
        EXPECT_EQ(shell_.actions, (std::vector<std::string>{"fxvolume", "fxvolume", "slot0"}))
            << "the bar sends its name at the press and the release, the thumbnail at the press";
    }

    // ---- the list's highlight row

    void ListShowsTheSelectedItemInItsHighlightRow() {
        Settle();
        const Rgb cell = Shown(testsupport::MenuImage21), lit = Shown(kLitCell);
        const int highlightY = kListY + 14 * kListHighlight;
        // Item i has i + 1 letters: the highlight row shows the selected item 5.
        EXPECT_EQ(ListRowCells(kListHighlight, cell), 6);
        EXPECT_EQ(ListRowCells(kListHighlight - 1, kBlack), 5);
        EXPECT_EQ(ListRowCells(kListHighlight + 1, kBlack), 7);
        for (int k = 0; k < 4; ++k)
            ExpectPixel(kListX + 9 * k + 4, highlightY + 8, cell, "an empty cell of the highlight row");
        ExpectPixel(kListX + 4, highlightY - 6, kBlack, "no cell above the highlight row");
        ExpectPixel(kListX + 4, highlightY + 20, kBlack, "no cell below the highlight row");
        // The selected item at full strength, the others faded.
        auto greenest = [&](int row) {
            int best = 0;
            for (const Rgb& p : Pixels(kListX, kListY + 14 * row, 9 * kListColumns, 14)) best = std::max(best, p.g);
            return best;
        };
        EXPECT_GT(greenest(kListHighlight), greenest(kListHighlight - 1) + 40);
        EXPECT_GT(greenest(kListHighlight), greenest(kListHighlight + 1) + 40);

        // Focused by a click in its highlight row (which selects nothing new): the focus
        // quads light up under the cell images, eight pixels of each nine.
        Click(kListX + 10, highlightY + 7);
        Settle();
        EXPECT_EQ(page_.focus, "serverlist");
        EXPECT_TRUE(shell_.actions.empty());
        for (int k = 0; k < 4; ++k) ExpectPixel(kListX + 9 * k + 4, highlightY + 8, lit, "a lit cell");
        ExpectPixel(kListX + 8, highlightY + 8, cell, "between two lit cells");
        EXPECT_EQ(ListRowCells(kListHighlight, lit), 6);

        // A click two rows lower selects item 7: the drum turns one item a frame.
        Click(kListX + 10, highlightY + 2 * 14 + 7);
        EXPECT_EQ(shell_.actions, (std::vector<std::string>{"serverlist"}));
        Frames(2);
        Settle();  // the cells light up again once the drum stands
        EXPECT_EQ(ListRowCells(kListHighlight, lit), 8) << "item 7 in the highlight row";
        EXPECT_EQ(ListRowCells(kListHighlight - 1, kBlack), 7);
    }

    // ---- the cursor

    void CursorHoversTheTextButtonAndClicksTheImageButton() {
        Settle();
        const int labelX = kTextButton.x0 + 4, labelY = kTextButton.y0 + 1, labelWidth = 80, labelHeight = 10;
        const Rgb normalFill = Shown(Rgb{40, 40, 40}), hoverFill = Shown(Rgb{0, 0, 120});
        ExpectPixel(kTextButton.x1 - 10, kTextButton.y1 - 5, normalFill, "text button, normal");
        EXPECT_GE(TextPixels(labelX, labelY, labelWidth, labelHeight, normalFill, Shown(Rgb{80, 80, 80})), 10);

        MoveTo(kTextButton.x0 + 80, kTextButton.y0 + 10);
        Frame();
        ExpectPixel(kTextButton.x1 - 10, kTextButton.y1 - 5, hoverFill, "text button under the cursor");
        EXPECT_GE(TextPixels(labelX, labelY, labelWidth, labelHeight, hoverFill, Shown(kHoverText)), 10);
        EXPECT_EQ(TextPixels(labelX, labelY, labelWidth, labelHeight, hoverFill, Shown(Rgb{80, 80, 80})), 0);

        // The image button: hover, pressed while the button is down, hover again, normal away.
        const int x = kImageButtonX, y = kImageButtonY;
        MoveTo(x + 20, y + 5);
        Frame();
        ExpectPixel(x + 30, y + 5, Shown(testsupport::MenuImage80), "image button, hover");
        ExpectPixel(kTextButton.x1 - 10, kTextButton.y1 - 5, normalFill, "text button once the cursor left");
        shell_.SetButtons(1);
        Frame();
        ExpectPixel(x + 16, y + 5, Shown(testsupport::MenuImage83), "image button, pressed");
        EXPECT_EQ(shell_.actions, (std::vector<std::string>{"enter"}));
        for (int frame = 0; frame < 10; ++frame) Frame();
        EXPECT_EQ(shell_.actions.size(), 1u) << "held, it does not click again";
        shell_.SetButtons(0);
        Frame();
        ExpectPixel(x + 30, y + 5, Shown(testsupport::MenuImage80), "image button, released");
        // Away from it, the focus the click gave it still shows as hover; once the focus
        // is elsewhere it is normal.
        MoveTo(kWidth / 2, kHeight - 10);
        Frame();
        EXPECT_EQ(page_.focus, "enter");
        ExpectPixel(x + 30, y + 5, Shown(testsupport::MenuImage80), "image button, away but focused");
        Click(kUserX + 20, kInputY + 5);
        ExpectPixel(x + 19, y + 2, Shown(testsupport::MenuImage74), "image button, normal");
        ExpectPixel(x + 30, y + 7, kBlack, "the normal image is four pixels high");
        EXPECT_EQ(shell_.actions, (std::vector<std::string>{"enter"}));
    }

    // ---- the arrow keys

    void ArrowKeysStepTheFocusedControlOrTheFallback() {
        Settle();
        const Rgb back = Shown(testsupport::MenuPowerBarBack), front = Shown(testsupport::MenuPowerBarFront);
        const Rgb thumb = Shown(testsupport::MenuImage93);

        // The bar at 0.5, held right for a quarter of a second: 0.85 of its 148 pixels.
        Click(kBarX + 75, kBarY + 5);
        ExpectPixel(kBarX + 110, kBarY + 5, front, "bar before the key");
        pt::SetKeyDown(VK_RIGHT, true);
        page_.Key(VK_RIGHT);
        Frames(5);
        pt::SetKeyDown(VK_RIGHT, false);
        Frame();
        ExpectPixel(kBarX + 110, kBarY + 5, back, "bar moved by the held key");
        ExpectPixel(kBarX + 122, kBarY + 5, back, "bar moved by the held key");
        ExpectPixel(kBarX + 128, kBarY + 5, front, "bar stops at 0.85");
        ExpectPixel(kBar2X + 120, kBarY + 5, front, "the other bar is not focused");

        // The scroll bar, focused: three steps of its ten entries.
        Click(kScrollBar.x0 + 60, kScrollBar.y0 + 4);
        EXPECT_EQ(page_.focus, "scroll");
        ExpectPixel(kScrollBar.x0 + 80, kScrollBar.y0, Shown(Rgb{102, 102, 102}), "focused slider");
        for (int step = 0; step < 3; ++step) Tap(VK_RIGHT);
        const int thumbX = kScrollBar.x0 + (kScrollBar.x1 - kScrollBar.x0 - 9) * 3 / 9 + 2;
        ExpectPixel(thumbX + 2, kScrollBar.y0 + 4, thumb, "scroll bar thumb at entry 3");
        ExpectPixel(kScrollBar.x0 + 4, kScrollBar.y0 + 4, kBlack, "scroll bar thumb gone from entry 0");

        // The list, focused: Down brings item 6 into the highlight row.
        Click(kListX + 10, kListY + 14 * kListHighlight + 7);
        Tap(VK_DOWN);
        Settle();
        EXPECT_EQ(ListRowCells(kListHighlight, Shown(kLitCell)), 7) << "item 6 in the highlight row";
        EXPECT_EQ(ListRowCells(kListHighlight - 1, kBlack), 6);

        // The field takes neither axis: Right goes to the show-case, Down to the text box.
        Click(kUserX + 20, kInputY + 5);
        Tap(VK_RIGHT);
        const int caseX = kShowCase.x0 + (kShowCase.x1 - kShowCase.x0 - 9) / 4 + 2;
        ExpectPixel(caseX + 2, kShowCase.y1 + 4, thumb, "show-case thumb at entry 1 of 5");
        ExpectPixel(kShowCase.x0 + 4, kShowCase.y1 + 4, kBlack, "show-case thumb gone from entry 0");
        // The wide first line, right of the corner image; the others are one letter.
        auto firstLine = [&] { return Inked(kTextBox.x0 + 65, kTextBox.y0 + 10, 40, 20, kBlack); };
        EXPECT_GT(firstLine(), 20);
        Tap(VK_DOWN);
        // 20 lines of 10 pixels in a window of 129: one step is 10 of the 71 to scroll.
        const int thumbY = kTextBox.y0 + 11 + (kTextBox.y1 - kTextBox.y0 - 28) * 10 / 71;
        ExpectPixel(kTextBox.x1 - 5, thumbY + 2, thumb, "text box thumb one step down");
        ExpectPixel(kTextBox.x1 - 5, kTextBox.y0 + 13, kBlack, "text box thumb gone from the top");
        EXPECT_EQ(firstLine(), 0) << "the first line scrolled out of the window";
    }

    // ---- typed characters

    void TypedCharactersGoToTheFocusedFieldAndMaskedOnesShowStars() {
        Click(kUserX + 20, kInputY + 5);
        Type("va");
        Settle();
        NextFrameAtPhase(100);  // the caret is off
        Frame();
        const Rgb lit = Shown(kLitCell), cell = Shown(testsupport::MenuImage21);
        std::vector<bool> kelva(kInputCells, false);
        for (int k = 0; k < 5; ++k) kelva[std::size_t(k)] = true;
        EXPECT_EQ(InputCells(kUserX, lit), kelva);
        NextFrameAtPhase(700);  // the caret is on, in the cell after the text
        Frame();
        std::vector<bool> caret = kelva;
        caret[5] = true;
        EXPECT_EQ(InputCells(kUserX, lit), caret);

        // The masked field: four different characters as four equal stars, above the line
        // on which the letters of the other field stand.
        Click(kPasswordX + 20, kInputY + 5);
        Type("pA9x");
        Settle();
        NextFrameAtPhase(100);
        Frame();
        std::vector<bool> four(kInputCells, false);
        for (int k = 0; k < 4; ++k) four[std::size_t(k)] = true;
        EXPECT_EQ(InputCells(kPasswordX, lit), four);
        EXPECT_EQ(InputCells(kUserX, cell), kelva) << "the other field keeps its text and loses its caret";
        const std::vector<Rgb> star = Pixels(kPasswordX + 1, kInputY + 1, 7, 14);
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(Pixels(kPasswordX + 9 * k + 1, kInputY + 1, 7, 14), star) << "star in cell " << k;
        EXPECT_NE(Pixels(kUserX + 1, kInputY + 1, 7, 14), Pixels(kUserX + 10, kInputY + 1, 7, 14))
            << "letters differ";
        const int baseline = kInputY + 10;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Inked(kPasswordX + 9 * k + 1, baseline, 7, 4, lit), 0) << "star " << k << " above the line";
            EXPECT_GT(Inked(kUserX + 9 * k + 1, baseline, 7, 4, cell), 0) << "letter " << k << " on the line";
        }
    }
};

TEST_F(MenuPage, OnlyTheDarkBoxDrawsUntilItsMorphIsDone) { OnlyTheDarkBoxDrawsUntilItsMorphIsDone(); }
TEST_F(MenuPage, FocusShowsInTheListenerTheFieldAndTheThumbnail) {
    FocusShowsInTheListenerTheFieldAndTheThumbnail();
}
TEST_F(MenuPage, ListShowsTheSelectedItemInItsHighlightRow) { ListShowsTheSelectedItemInItsHighlightRow(); }
TEST_F(MenuPage, CursorHoversTheTextButtonAndClicksTheImageButton) {
    CursorHoversTheTextButtonAndClicksTheImageButton();
}
TEST_F(MenuPage, ArrowKeysStepTheFocusedControlOrTheFallback) { ArrowKeysStepTheFocusedControlOrTheFallback(); }
TEST_F(MenuPage, TypedCharactersGoToTheFocusedFieldAndMaskedOnesShowStars) {
    TypedCharactersGoToTheFocusedFieldAndMaskedOnesShowStars();
}

// The same page on a real window of an X display.
class MenuPageWindowed : public MenuPage {
protected:
    void SetUp() override {
        if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs an X display";
        MenuPage::SetUp();
    }
};

TEST_F(MenuPageWindowed, OnlyTheDarkBoxDrawsUntilItsMorphIsDone) { OnlyTheDarkBoxDrawsUntilItsMorphIsDone(); }
TEST_F(MenuPageWindowed, FocusShowsInTheListenerTheFieldAndTheThumbnail) {
    FocusShowsInTheListenerTheFieldAndTheThumbnail();
}
TEST_F(MenuPageWindowed, ListShowsTheSelectedItemInItsHighlightRow) { ListShowsTheSelectedItemInItsHighlightRow(); }
TEST_F(MenuPageWindowed, CursorHoversTheTextButtonAndClicksTheImageButton) {
    CursorHoversTheTextButtonAndClicksTheImageButton();
}
TEST_F(MenuPageWindowed, ArrowKeysStepTheFocusedControlOrTheFallback) {
    ArrowKeysStepTheFocusedControlOrTheFallback();
}
TEST_F(MenuPageWindowed, TypedCharactersGoToTheFocusedFieldAndMaskedOnesShowStars) {
    TypedCharactersGoToTheFocusedFieldAndMaskedOnesShowStars();
}

}  // namespace menupage_test
