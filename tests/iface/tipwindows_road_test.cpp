// The quick tip and tutorial tip windows on the sample installation, headless on the real
// device under a real HUD root: the installed texts, the layout file the root writes and
// reads at the next start, the windows read back as pixels, and the tip sounds pulled
// from the dummy sound output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacequicktipwindow.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetutorialwindow.h"
#include "platform/testing_sound.h"
#include "platform/win32/profile.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace tipwindowsroad {

namespace pt = platform::testing;
using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRate = 22050;
constexpr std::uint32_t kSmallSkinBody = 0x182838;  // the short plain window's body (gfx/pictures.txt)
constexpr std::uint32_t kPlainSkinBody = 0x101c2a;  // the tall one's
// Texts the tests add beside the installed ones (group 1 holds the installed tip 5).
constexpr std::uint16_t kThreePages = 900, kLongPage = 901, kPlain = 902, kMissingSound = 903, kHeldSound = 904,
                        kHeldSoundLower = 905, kPercent = 906;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
int CountNear(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance = 10) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), Channels(colour), tolerance);
    return count;
}
// Pixels of text drawn in white over a dark skin.
int Bright(int left, int top, int right, int bottom) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) {
        const Rgb c = Channels(p);
        count += c.r > 150 && c.g > 150 && c.b > 150;
    }
    return count;
}
// The rightmost column of the region with a bright pixel; -1 without one.
int RightmostBright(int left, int top, int right, int bottom) {
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(left, top, right - left, bottom - top);
    int last = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb c = Channels(pixels[i]);
        if (c.r > 150 && c.g > 150 && c.b > 150) last = std::max(last, left + int(i % std::size_t(right - left)));
    }
    return last;
}
double Energy(const std::vector<std::int16_t>& frames) {
    double sum = 0.0;
    for (std::int16_t s : frames) sum += double(s) * double(s);
    return sum;
}

// The buffer's lines that hold text.
std::vector<std::string> Lines(const IFACETEXTBUFFER& buffer) {
    std::vector<std::string> out;
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine(); line; line = line->GetNext())
        if (line->GetText()[0]) out.push_back(line->GetText());
    return out;
}

class TipWindowsRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(hud.screen.manager->StartSound(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2300))));
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        Add(kThreePages, "One.\\nTwo.\nThree.");
        long_ = "Long" + std::string(2995, 'x') + "end";
        Add(kLongPage, long_.c_str());
        Add(kPlain, "Plain.");
        Add(kMissingSound, "Plain.%SOUND(999,1)");
        Add(kHeldSound, "Plain.%SOUND(2,1)");
        Add(kHeldSoundLower, "Plain.%sound(2,1)");
        Add(kPercent, "50% of it, %SOUND(2 and \\rbelow");
        hud.context.texts = texts.get();
        sounds = std::make_unique<SOUNDRSCMGR>(&hud.context);
        ReadResourceIndex(nullptr, ".\\sound\\Sound.ini", RscKind::Sounds, sounds.get());
        hud.context.soundManager = sounds.get();
        // Each test starts from no layout: what one stores must not reach the next.
        std::filesystem::remove(installation->path() / "install/ini/iface.ini");
        Start();
    }
    void TearDown() override {
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.soundManager = nullptr;
        sounds.reset();
        hud.context.texts = nullptr;
        texts.reset();
        hud.screen.manager->StopSound();
        hud.Stop();
        pt::ResetSoundTesting();
    }
    void Add(std::uint16_t id, const char* text) {
        kept.push_back(std::make_unique<const char*>(text));
        texts->AddText(1, kept.back().get(), id, 1);
    }
    // A HUD root as a start makes it: it reads the layout file the last one wrote.
    void Start() {
        root.reset();
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        GetIFACEColorSet()->DarkText = {{255, 255, 255, 255}};  // the page line, readable over the skin
        root->SetHudMode(HudMode::Play);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Frame());
    }
    bool Frame(float at = -1.0f) {
        time = at >= 0.0f ? at : time + 0.1f;
        return hud.Frame([&] { return root->Draw(time, 1); });
    }
    // The sound of the next 0.6 s.
    std::vector<std::int16_t> Heard(double seconds = 0.6) {
        return pt::PullSoundFrames(static_cast<std::size_t>(seconds * kRate));
    }
    int TutorialX() const { return (ScreenWidth - 400) / 2; }
    int TutorialY() const { return ScreenHeight / 2 - 144; }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::vector<std::unique_ptr<const char*>> kept;
    std::string long_;
    std::unique_ptr<BASEIFACE> root;
    float time = 0.0f;
};

// --- the quick tip window

TEST_F(TipWindowsRoad, TheQuickTipNumbersItsTipsNextWrapsToTheFirstAndItDrawsInEveryMode) {
    IFACEQUICKTIPWINDOW* tip = root->quickTip;
    const std::uint16_t asked = 0xFFFF;
    ASSERT_TRUE(root->HandleMessage(HUDREQ_HELP, sizeof asked, const_cast<std::uint16_t*>(&asked)));
    ASSERT_TRUE(tip->IsOpen());
    EXPECT_EQ(tip->GetCurrentTip(), 4000);
    EXPECT_EQ(Lines(*tip->GetTextBuffer()).at(0), "Tip #1");
    EXPECT_EQ(root->Windows().front(), static_cast<IFACEWINDOW*>(tip));
    for (int n = 2; n <= 5; ++n) {
        tip->OnButtonClick(tip->GetNextButton());
        EXPECT_EQ(Lines(*tip->GetTextBuffer()).at(0), "Tip #" + std::to_string(n));
    }
    EXPECT_EQ(tip->GetCurrentTip(), 4004);
    tip->OnButtonClick(tip->GetNextButton());
    EXPECT_EQ(tip->GetCurrentTip(), 4000) << "no text 4005: the first tip again";
    EXPECT_EQ(Lines(*tip->GetTextBuffer()).at(0), "Tip #1");
    // The heading, a blank, the tip's text with its macros expanded, a blank.
    const std::vector<std::string> shown = Lines(*tip->GetTextBuffer());
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1], " ");
    EXPECT_EQ(shown[2].rfind("Press ", 0), 0u) << shown[2];
    EXPECT_NE(shown[2].find(" to jump."), std::string::npos);
    EXPECT_EQ(shown[2].find("%ACTION"), std::string::npos);
    EXPECT_EQ(shown[3], " ");

    // Drawn by itself in play as in cursor mode: its skin at the screen's centre.
    const int x = (kWidth - 417) / 2, y = (kHeight - 365) / 2;
    hud.Frame([&] { return tip->Draw(time); });
    ASSERT_TRUE(hud.Frame([&] { return tip->Draw(time); }));
    EXPECT_GT(CountNear(x, y + 100, x + 417, y + 300, kPlainSkinBody), 417 * 200 / 4);
}

TEST_F(TipWindowsRoad, WithoutTheFirstTipsTextTheHeadingStillNumbersIt) {
    hud.context.texts = nullptr;
    ASSERT_TRUE(root->quickTip->Show(0));
    hud.context.texts = texts.get();
    EXPECT_EQ(Lines(*root->quickTip->GetTextBuffer()).at(0), "Tip #1");
    EXPECT_EQ(root->quickTip->GetCurrentTip(), 4000);
}

// The choice is bit 16 of the stored state; turned back on, it must not come back at the
// next start (the state kept from the load still held the bit).
TEST_F(TipWindowsRoad, TheShowTipsChoiceIsBitSixteenOfTheStoredStateAndSurvivesARestart) {
    const char* layout = BASEIFACE::LayoutFile;
    IFACEQUICKTIPWINDOW* tip = root->quickTip;
    ASSERT_TRUE(tip->ShowsTips());
    tip->Show(0);
    EXPECT_STREQ(tip->GetShowTipsButton()->GetText(), texts->GetText(227, 3));
    tip->OnButtonClick(tip->GetShowTipsButton());
    EXPECT_FALSE(tip->ShowsTips());
    EXPECT_STREQ(tip->GetShowTipsButton()->GetText(), texts->GetText(228, 3));
    root->WriteSettings(true);
    EXPECT_NE(GetPrivateProfileIntA("qtip", "State", 0, layout) & IFACEQUICKTIPWINDOW::StateHideTips, 0u);

    ASSERT_NO_FATAL_FAILURE(Start());
    tip = root->quickTip;
    EXPECT_FALSE(tip->ShowsTips());
    tip->Show(0);
    EXPECT_STREQ(tip->GetShowTipsButton()->GetText(), texts->GetText(228, 3));

    tip->OnButtonClick(tip->GetShowTipsButton());
    EXPECT_TRUE(tip->ShowsTips());
    ASSERT_NO_FATAL_FAILURE(Start());  // the old root writes the layout as it goes
    EXPECT_EQ(GetPrivateProfileIntA("qtip", "State", 0, layout) & IFACEQUICKTIPWINDOW::StateHideTips, 0u);
    EXPECT_TRUE(root->quickTip->ShowsTips()) << "turned back on, it stays on";
}

// --- the tutorial tip window

TEST_F(TipWindowsRoad, TheSameTipTwiceShowsOnceOnAClientAndEveryTimeOfflineWithItsSound) {
    ASSERT_LT(Energy(Heard()), 1.0) << "silence before";
    IFACETUTORIALWINDOW* tutorial = root->tutorial;
    hud.context.isClient = 1;
    tutorial->AddTip(5, 1);
    EXPECT_EQ(tutorial->GetPageCount(), 2);
    EXPECT_TRUE(tutorial->IsOpen());
    EXPECT_EQ(tutorial->GetSeenTip(0), 65536 + 5);
    EXPECT_GT(Energy(Heard()), 1e6) << "the tip sound";
    tutorial->AddTip(5, 1);
    EXPECT_EQ(tutorial->GetPageCount(), 2) << "seen on this client";
    EXPECT_LT(Energy(Heard()), 1.0) << "and not heard again";
    tutorial->AddTip(4, 1);
    EXPECT_EQ(tutorial->GetPageCount(), 2) << "no such text";

    hud.context.isClient = 0;
    tutorial->AddTip(kPlain, 1);
    tutorial->AddTip(kPlain, 1);
    EXPECT_EQ(tutorial->GetPageCount(), 4);
    EXPECT_EQ(tutorial->GetSeenTip(1), 0) << "offline nothing is remembered";

    // Remembered in the layout section: the next start suppresses it, a client or not.
    hud.context.isClient = 1;
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(GetPrivateProfileIntA("tutorial", "Tip0", 0, BASEIFACE::LayoutFile), 65541u);
    root->tutorial->AddTip(5, 1);
    EXPECT_EQ(root->tutorial->GetPageCount(), 0);
    hud.context.isClient = 0;
}

TEST_F(TipWindowsRoad, ALayoutsTipThreeSuppressesItsTipAndGarbageReadsAsNothing) {
    root.reset();
    WritePrivateProfileStringA("tutorial", "Tip3", "65541", BASEIFACE::LayoutFile);
    WritePrivateProfileStringA("tutorial", "Tip4", "junk", BASEIFACE::LayoutFile);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(root->tutorial->GetSeenTip(3), 65541);
    EXPECT_EQ(root->tutorial->GetSeenTip(4), 0);
    root->tutorial->AddTip(5, 1);
    EXPECT_EQ(root->tutorial->GetPageCount(), 0);
}

TEST_F(TipWindowsRoad, ThreePagesCountDownBlinkingAndTheLastPageClosesAtTheNextRelease) {
    IFACETUTORIALWINDOW* tutorial = root->tutorial;
    tutorial->AddTip(kThreePages, 1);
    ASSERT_EQ(tutorial->GetPageCount(), 3);
    const int x = TutorialX(), y = TutorialY();
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    ASSERT_NE(font, nullptr);
    FONTBITMAP* glyphs = font->GetBitmap();
    const int line = font->GetLineHeight();
    // The page line's end, and the count's region right of it.
    const auto lineEnd = [&] { return RightmostBright(x + 150, y + 128, x + 300, y + 128 + line); };
    const auto count = [&] { return Bright(x + 300, y + 128, x + 362, y + 128 + line); };

    ASSERT_TRUE(Frame(10.6f));  // (int)(now x 2) odd: the count is up
    ASSERT_TRUE(Frame(10.7f));
    EXPECT_GT(CountNear(x, y + 20, x + 400, y + 120, kSmallSkinBody), 400 * 100 / 3) << "the window above the middle";
    EXPECT_GT(count(), 5) << "\"2 >>\"";
    EXPECT_NEAR(lineEnd(), x + 162 + glyphs->GetTextWidth(texts->GetText(17, 3), 1.0f), 4);
    ASSERT_TRUE(Frame(11.1f));
    EXPECT_EQ(count(), 0) << "it blinks";
    EXPECT_EQ(Lines(*tutorial->GetTextBuffer()), std::vector<std::string>{"One."});

    tutorial->NextPage();
    tutorial->NextPage();
    ASSERT_EQ(tutorial->GetPageCount(), 1);
    ASSERT_TRUE(Frame(12.6f));
    ASSERT_TRUE(Frame(12.7f));
    EXPECT_EQ(Lines(*tutorial->GetTextBuffer()), std::vector<std::string>{"Three."});
    EXPECT_EQ(count(), 0) << "no count on the last page";
    EXPECT_NEAR(lineEnd(), x + 162 + glyphs->GetTextWidth(texts->GetText(18, 3), 1.0f), 4);

    tutorial->NextPage();
    EXPECT_FALSE(tutorial->IsOpen());
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_LT(CountNear(x, y + 20, x + 400, y + 120, kSmallSkinBody), 100) << "gone from the screen";
}

TEST_F(TipWindowsRoad, ATipAskedDuringAnotherPutsItsPagesFirstAndTheCrosshairWaitsForTheEnd) {
    IFACETUTORIALWINDOW* tutorial = root->tutorial;
    const int cx = kWidth / 2, cy = kHeight / 2;
    const auto crosshair = [&] {
        int lit = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(cx - 24, cy + 1, 48, 24)) lit += (p & 0xFFFFFF) != 0;
        return lit;
    };
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    const int alone = crosshair();
    ASSERT_GT(alone, 0) << "the crosshair without tips";

    tutorial->AddTip(kThreePages, 1);
    tutorial->NextPage();
    tutorial->AddTip(5, 1);
    const std::vector<std::string> pages(tutorial->GetPages().begin(), tutorial->GetPages().end());
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].rfind("Press ", 0), 0u);
    EXPECT_EQ(pages[1].rfind("Hold ", 0), 0u);
    EXPECT_EQ(pages[2], "Two.");
    EXPECT_EQ(pages[3], "Three.");
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(crosshair(), 0) << "no crosshair while pages wait";
    while (tutorial->GetPageCount() > 0) tutorial->NextPage();
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(crosshair(), alone);
}

// A page goes into the 1,024-byte buffer once (not each frame), cut there; the page
// itself keeps at most 2,047 characters.
TEST_F(TipWindowsRoad, APageGoesIntoTheBufferOnceAndALongPageIsCut) {
    IFACETUTORIALWINDOW* tutorial = root->tutorial;
    tutorial->AddTip(kLongPage, 1);
    tutorial->AddTip(kPlain, 1);
    ASSERT_EQ(tutorial->GetPageCount(), 2);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(tutorial->GetPageAdds(), 1);
    tutorial->NextPage();
    ASSERT_EQ(tutorial->GetPages().front().size(), IFACETUTORIALWINDOW::MaxPage);
    EXPECT_EQ(tutorial->GetPages().front().rfind("Longxxx", 0), 0u);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Frame());
    EXPECT_EQ(tutorial->GetPageAdds(), 2);
    const std::vector<std::string> shown = Lines(*tutorial->GetTextBuffer());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LT(shown[0].size(), std::size_t(IFACETUTORIALWINDOW::ArenaSize));
    EXPECT_EQ(shown[0].substr(shown[0].size() - 3), "...");
}

// "%SOUND(" plays what the sound tables hold, in any case; an index they lack plays
// nothing (the manager would serve its fallback sound for it).
TEST_F(TipWindowsRoad, SoundMarkupPlaysOnlyWhatTheTablesHoldAndOtherPercentsStay) {
    IFACETUTORIALWINDOW* tutorial = root->tutorial;
    tutorial->AddTip(kPlain, 1);
    const std::vector<std::int16_t> plain = Heard();
    ASSERT_GT(Energy(plain), 1e6);
    struct Case {
        std::uint16_t id;
        bool more;
    };
    for (const Case& c : {Case{kMissingSound, false}, Case{kHeldSound, true}, Case{kHeldSoundLower, true}}) {
        SCOPED_TRACE(c.id);
        tutorial->AddTip(c.id, 1);
        const std::vector<std::int16_t> heard = Heard();
        // After the tip sound's 0.3 s only a second sound is still heard.
        const std::vector<std::int16_t> late(heard.begin() + 2 * kRate * 35 / 100, heard.end());
        if (c.more)
            EXPECT_GT(Energy(late), 1e5);
        else
            EXPECT_NEAR(Energy(heard), Energy(plain), Energy(plain) * 0.02);
        EXPECT_EQ(tutorial->GetPages().front(), "Plain.");
    }
    tutorial->AddTip(kPercent, 1);
    EXPECT_EQ(tutorial->GetPages().front(), "50% of it, 2 and \\nbelow")
        << "a percent that starts no markup stays; a cut one drops its keyword";
}

}  // namespace tipwindowsroad
