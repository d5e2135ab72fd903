// The NPC dialogue window on the sample installation, headless on the real device, under
// a real HUD root: answers cut and wrapped into lines with the installed font, the
// speaker's heading, pointing and choosing, the voices held from the installed sound
// index, the fades by the HUD clock, and the background, heading, answers and scroll
// markers read back as pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifacetextbox.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace dialoguewindowroad {

using testsupport::Rgb;

constexpr int kWidth = 800, kHeight = 600;
constexpr std::int32_t kVoice = 1;  // VOX 1 of the installed sound index
// Texels of the installed pictures (gfx/pictures.txt).
constexpr std::uint32_t kBackground = 0x102030;
constexpr std::uint32_t kMarker = 0xc0e0ff;
constexpr std::uint32_t kLogSkin = 0x141e2c;

// Unpacks a 0xRRGGBB pixel and drops the top byte, so alpha never matters in a comparison: kMarker
// 0xc0e0ff becomes 192, 224, 255.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// The tolerance is inclusive and holds per channel, not as a sum: at 12, one channel off by 13 is
// enough to fail.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
int CountNear(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance = 12) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), Channels(colour), tolerance);
    return count;
}
// Pixels brighter than the background on every channel: text drawn over it.
int Bright(int left, int top, int right, int bottom, int above = 70) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) {
        const Rgb c = Channels(p);
        // The comparison is strict and needs all three channels. kBackground is 16, 32, 48, so it
        // stays out at the default 70 and also at 40, where its blue alone would pass.
        count += c.r > above && c.g > above && c.b > above;
    }
    return count;
}

// The managers, the HUD root and the device live for one test. The context holds raw pointers to
// objects the fixture owns, so the order in SetUp and its reverse in TearDown matter.
class DialogueRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(ScreenWidth, kWidth);
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        sounds = std::make_unique<SOUNDRSCMGR>(&hud.context);
        ReadResourceIndex(nullptr, ".\\sound\\Sound.ini", RscKind::Sounds, sounds.get());
        hud.context.soundManager = sounds.get();
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        dialog = root->dialog;
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->GetAnswerFont(), nullptr) << "the installed IFACECHAT font";
    }
    // GoogleTest runs this even when an assertion in SetUp stopped it half way, so members may
    // still be empty; reset() on an empty unique_ptr does nothing.
    void TearDown() override {
        root.reset();
        // After the root, whose windows use these fonts, and before hud.Stop() takes the device
        // down.
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.soundManager = nullptr;
        sounds.reset();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    // Two frames of the window alone (textures reach the device with the first); the
    // second is read back.
    void Draw(float step = 0.05f) {
        // The clock moves inside the frame callback, so one Draw(step) advances it by two steps:
        // Draw(0.125f) is a quarter second. The result of the first frame is not checked, that of
        // the second is.
        hud.Frame([&] { return dialog->Draw(time += step); });
        ASSERT_TRUE(hud.Frame([&] { return dialog->Draw(time += step); }));
    }
    // A missing index entry gives -1 rather than 0, so a check for 0 also proves that the voice
    // was found in the index.
    std::int16_t VoiceRefs() const {
        const RSCENTRY* entry = sounds->FindEntry(kVoice, IFACEDIALOGWINDOW::VoiceGroup);
        return entry ? entry->refCount : -1;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < dialog->GetLineCount(); ++i) out.push_back(dialog->GetLine(i).text);
        return out;
    }
    // The y of the middle of answer line i of the view.
    std::int32_t LineY(std::int32_t i) { return dialog->GetAnswerTop() + i * dialog->GetLineStep() + 2; }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::unique_ptr<BASEIFACE> root;
    IFACEDIALOGWINDOW* dialog = nullptr;
    float time = 0.0f;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(DialogueRoad, AnswersAreCutAtLineBreaksAndTheirEscapesKeptOrDropped) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    // In the escape cases the doubled backslash of the source is one backslash character followed
    // by a letter, while the CR and LF of the first cases are real control characters.
    const Case cases[] = {
        {"CR LF gives two lines, the second indented", "A\r\nB", {"A", "        B"}},
        {"a lone line feed likewise", "A\nB", {"A", "        B"}},
        {"empty segments add nothing", "\r\n\r\n", {}},
        {"backslash n is one blank", "go\\nnow", {"go now"}},
        {"another escape drops both", "go\\xnow", {"gonow"}},
        {"a trailing backslash drops alone", "end\\", {"end"}},
        {"separators stay with their word", "yes, well. no;", {"yes, well. no;"}},
    };
    for (const Case& c : cases) {
        dialog->BeginDialogue();
        dialog->SetNpcText("", "", 0, 0, 0, true);
        dialog->AddAnswer(3, c.text, 0);
        EXPECT_EQ(Lines(), c.lines) << c.name;
    }
}

TEST_F(DialogueRoad, LongAnswersWrapOnLinesOfEightBlanksAndAWordWiderThanALineIsBroken) {
    dialog->BeginDialogue();
    dialog->SetNpcText("", "", 0, 0, 0, true);
    std::string words;
    // Each word keeps a blank behind it, the last one too: ten words of 6 characters and thirty of
    // 7 make 270. The joined lines must give back these blanks exactly.
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    dialog->AddAnswer(1, words.c_str(), 0);
    ASSERT_GT(dialog->GetLineCount(), 1);
    std::string joined;
    FONTBITMAP* glyphs = dialog->GetAnswerFont()->GetBitmap();
    const double available = kWidth - 6.1 * dialog->GetSideMargin();
    for (std::int32_t i = 0; i < dialog->GetLineCount(); ++i) {
        const std::string line = dialog->GetLine(i).text;
        if (i > 0) {
            EXPECT_EQ(line.compare(0, 8, "        "), 0) << i;
            joined += line.substr(8);
        } else {
            joined += line;
        }
        EXPECT_LT(glyphs->GetTextWidth(line.c_str(), 1.0f), available) << i;
        EXPECT_EQ(dialog->GetLine(i).answerId, 1);
    }
    EXPECT_EQ(joined, words) << "every word once, in order";

    // One word of 300 letters: it ends, in lines of at most 255 characters holding it all.
    const std::string word(300, 'm');
    // The long word is tried alone and after a word already on the line. Neither "say" nor "end"
    // holds an m, so the count below sees the long word alone.
    for (const std::string& text : {word, "say " + word + " end"}) {
        dialog->SetNpcText("", "", 0, 0, 0, true);
        dialog->AddAnswer(2, text.c_str(), 0);
        std::string letters;
        for (std::int32_t i = 0; i < dialog->GetLineCount(); ++i) {
            const std::string line = dialog->GetLine(i).text;
            EXPECT_LE(line.size(), 255u);
            // A line of a broken word may pass the limit by less than one m; the bound is looser
            // here than for the whole words above.
            EXPECT_LT(glyphs->GetTextWidth(line.c_str(), 1.0f), available + glyphs->GetCharWidth('m', 1.0f));
            for (char c : line) letters += c == 'm' ? "m" : "";
        }
        EXPECT_EQ(letters.size(), 300u) << text.substr(0, 5);
    }

    // Past the first fifteen lines the array grows and keeps the earlier ones.
    dialog->SetNpcText("", "", 0, 0, 0, true);
    for (int i = 0; i < 40; ++i) dialog->AddAnswer(i, ("answer " + std::to_string(i)).c_str(), 0);
    ASSERT_EQ(dialog->GetLineCount(), 40);
    EXPECT_STREQ(dialog->GetLine(0).text, "answer 0");
    EXPECT_STREQ(dialog->GetLine(39).text, "answer 39");
}

TEST_F(DialogueRoad, TheSpeakerShowsEachBackslashAndItsFollowerAsADash) {
    struct Case {
        const char* speaker;
        const char* heading;
    } cases[] = {
        {"Name\\xTitle", "Name - Title"},
        {"A\\1B\\2C", "A - B - C"},
        {"Trailing\\", "Trailing - "},
        {"\\\\", " - "},
        {"Plain", "Plain"},
        {"", ""},
    };
    // The two characters are replaced as a pair: in the case of two backslashes the second is the
    // follower of the first, so one dash results, not two. A backslash at the end has no follower
    // and still gives its dash.
    for (const Case& c : cases) {
        dialog->SetNpcText("text", c.speaker, 0, 0, 0, true);
        EXPECT_EQ(dialog->GetHeading(), c.heading) << c.speaker;
    }
    dialog->SetNpcText("text", nullptr, 0, 0, 0, true);
    EXPECT_EQ(dialog->GetHeading(), "");
}

TEST_F(DialogueRoad, OnlyTheFirstTextPlaysItsVoiceAndAChoiceHoldsTheChosenAnswersVoice) {
    ASSERT_EQ(VoiceRefs(), 0);
    dialog->BeginDialogue();
    dialog->SetNpcText("Hello", "Vera", kVoice, 0, 0, true);
    EXPECT_EQ(VoiceRefs(), 1) << "the first text's voice";
    dialog->SetNpcText("Again", "Vera", kVoice, 0, 0, true);
    EXPECT_EQ(VoiceRefs(), 1) << "a later text plays nothing new";
    // Voice 0 stands for silence: playing it lets go of the voice held so far and takes no other.
    dialog->PlayVoice(0);
    EXPECT_EQ(VoiceRefs(), 0) << "given back";

    // One answer with a voice, one without and a hint line; the hint's id -1 is the same value the
    // window returns for no answer.
    dialog->AddAnswer(4, "Yes", kVoice);
    dialog->AddAnswer(5, "No", 0);
    dialog->AddAnswer(-1, "(click)", 0);
    Draw();
    dialog->UpdateHover(LineY(1));
    EXPECT_EQ(dialog->GetHoverId(), 5);
    dialog->UpdateHover(LineY(7));
    EXPECT_EQ(dialog->GetHoverId(), -1) << "below the lines";
    EXPECT_EQ(dialog->SelectAt(LineY(2)), -1) << "the hint is no answer";
    EXPECT_EQ(dialog->GetLineCount(), 3);

    // The choice returns the answer's id, but the line that stays changes its id to Chosen, so
    // pointing at it again is told apart from a first choice.
    EXPECT_EQ(dialog->SelectAt(LineY(0)), 4);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Yes"});
    EXPECT_EQ(dialog->GetLine(0).answerId, DIALOGLINE::Chosen);
    EXPECT_EQ(dialog->GetPending(), 1);
    EXPECT_EQ(VoiceRefs(), 1) << "the chosen answer's voice";
    EXPECT_TRUE(dialog->IsBusy(time)) << "the showing time";
    EXPECT_FALSE(dialog->IsBusy(time + 1.1f));

    // The chosen line again: -2, its voice and its second anew.
    time += 0.5f;
    Draw(0.0f);
    EXPECT_EQ(dialog->SelectAt(LineY(0)), DIALOGLINE::Chosen);
    EXPECT_EQ(VoiceRefs(), 1);
    // The first choice was at t and this one at t + 0.5, so the time asked is t + 1.4; the check
    // above had the first showing over by t + 1.1.
    EXPECT_TRUE(dialog->IsBusy(time + 0.9f)) << "restarted";

    // A text while the choice is pending drops the chosen lines and plays nothing.
    dialog->PlayVoice(0);
    // The text names a voice, yet the count stays 0: leaving the pending choice takes the place of
    // playing it.
    dialog->SetNpcText("Next", "Vera", kVoice, 0, 0, true);
    EXPECT_EQ(dialog->GetLineCount(), 0);
    EXPECT_EQ(dialog->GetPending(), 0);
    EXPECT_EQ(VoiceRefs(), 0);
}

TEST_F(DialogueRoad, BackgroundHeadingAnswersAndMarkersReachTheScreenAndFadeByTheHudClock) {
    ASSERT_TRUE(root->HandleMessage(HUDEVT_DIALOGSTART, 0, nullptr));
    dialog->SetNpcText("Welcome, traveller.", "Vera\\xGuard", 0, 0, 0, true);
    // Sixteen capital I's put many upright strokes into the row measured below; the id -1 makes it
    // a hint.
    dialog->AddAnswer(-1, "IIIIIIIIIIIIIIII", 0);
    for (int i = 0; i < 2; ++i) dialog->AddAnswer(i, ("Answer " + std::to_string(i)).c_str(), 0);

    const int right = kWidth - 5 * dialog->GetSideMargin(), bottom = kHeight - dialog->GetTopMargin();
    const int top = dialog->GetTopMargin();
    // The first frames: the background shows at once, the answers are still faded out.
    Draw(0.0f);
    EXPECT_GT(CountNear(dialog->GetSideMargin() + 20, top + 20, right - 20, bottom - 20, kBackground), 1000);
    EXPECT_EQ(CountNear(0, 0, dialog->GetSideMargin() - 2, kHeight, kBackground), 0) << "left of the background";
    const int lineTop = dialog->GetAnswerTop();
    const int step = dialog->GetLineStep();
    EXPECT_EQ(Bright(60, lineTop, right, lineTop + step), 0) << "faded out";

    // A quarter second in, half way; after the fade and the answers' own, full.
    Draw(0.125f);
    // The lower level of 40 catches half-faded text, and full uses the same level: brighter text
    // shows as more pixels over it, since Bright counts pixels and does not average.
    const int half = Bright(60, lineTop, right, lineTop + step, 40);
    EXPECT_GT(half, 0);
    Draw(0.5f);
    const int full = Bright(60, lineTop, right, lineTop + step, 40);
    EXPECT_GT(full, half) << "brighter when faded in";
    EXPECT_GT(Bright(60, top, right, top + 40, 60), 0) << "the heading";

    // Three lines draw no lower marker; five do.
    EXPECT_EQ(CountNear(right - 16, bottom - 16, right - 8, bottom - 8, kMarker, 40), 0);
    for (int i = 2; i < 4; ++i) dialog->AddAnswer(i, ("Answer " + std::to_string(i)).c_str(), 0);
    Draw(0.5f);
    // The patch is 8 by 8, so more than 20 of 64 pixels must be close to the marker.
    EXPECT_GT(CountNear(right - 16, bottom - 16, right - 8, bottom - 8, kMarker, 60), 20);

    // The close runs once: a second BeginClose restarts nothing.
    dialog->BeginClose();
    Draw(0.1f);  // the fade-out starts with the first of the two frames
    dialog->BeginClose();
    Draw(0.15f);
    EXPECT_FALSE(dialog->IsClosed()) << "0.4 s in";
    EXPECT_EQ(dialog->GetLineCount(), 5);
    // With the first BeginClose at t, the frames fall at t + 0.1, 0.2, 0.35 and 0.5, and the fade
    // counts from 0.1. This single frame at t + 0.6 completes the 0.5 s; a fade restarted by the
    // second BeginClose would be only 0.25 s in.
    ASSERT_TRUE(hud.Frame([&] { return dialog->Draw(time += 0.1f); }));
    EXPECT_TRUE(dialog->IsClosed()) << "0.5 s after the close began, not restarted by the second";
    // The lines go when the fade-out ends, not when it begins: there were still five of them one
    // frame earlier.
    EXPECT_EQ(dialog->GetLineCount(), 0);
}

TEST_F(DialogueRoad, ANewScreenHeightFetchesTheFontsAtTheirNewSize) {
    const std::int32_t before = dialog->GetHeadingFont()->GetSize();
    // Twice the 600 of the device, hence twice the nominal size below. Only the global changes;
    // the fonts are fetched anew while drawing.
    ScreenHeight = 1200;
    Draw();
    EXPECT_EQ(dialog->GetHeadingFont()->GetSize(), dialog->GetHeadingFont()->GetNominalSize() * 2);
    EXPECT_NE(dialog->GetHeadingFont()->GetSize(), before);
    EXPECT_EQ(dialog->GetTextBox()->GetFont()->GetSize(), dialog->GetHeadingFont()->GetSize()) << "the box's too";
    EXPECT_EQ(dialog->GetAnswerFont()->GetSize(), dialog->GetHeadingFont()->GetSize()) << "one size for all three";
    // Put back at once, as TearDown restores the height only after hud.Stop().
    ScreenHeight = kHeight;
}

// The mission log under the HUD root in cursor mode: its skin from the installed sheet,
// and without a mission the installed no-mission text over it.
TEST_F(DialogueRoad, TheMissionLogWithoutAMissionShowsItsSkinAndTheNoMissionText) {
    IFACEMISSIONINFOWINDOW* log = root->missionInfo;
    ASSERT_NE(log, nullptr);
    root->SetHudMode(HudMode::Cursor);
    // Frames of the root, not of one window: they let the mode take hold before the log is
    // requested.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(hud.Frame([&] { return root->Draw(time += 0.1f, 1); }));
    ASSERT_TRUE(root->HandleMessage(HUDREQ_MISSIONINFO, 0, nullptr));
    ASSERT_TRUE(log->IsOpen());
    log->Update(100.0f);
    EXPECT_EQ(log->GetText(), "You have no mission at the moment.");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(hud.Frame([&] { return root->Draw(time += 0.1f, 1); }));
    const int left = log->GetX(), top = log->GetY();
    // The body is 374 by 370, 138380 pixels, so 10000 leaves ample room for text and controls
    // drawn over the skin.
    EXPECT_GT(CountNear(left + 41, top + 48, left + 415, top + 418, kLogSkin), 10000) << "the skin's body";
    // At a level of 120 the skin, 20, 30, 44, does not count, so what is found is text.
    EXPECT_GT(Bright(left + 41, top + 48, left + 415, top + 48 + 20, 120), 0) << "the text's first row";
    EXPECT_EQ(Bright(left + 41, top + 200, left + 415, top + 400, 120), 0) << "one line only";
    EXPECT_FALSE(log->GetGiveUpButton()->IsVisible());
    EXPECT_GT(hud.textures->FindEntry(IFACEMISSIONINFOWINDOW::SkinTexture, 3)->refCount, 0);
    log->Close();
}

}  // namespace dialoguewindowroad
