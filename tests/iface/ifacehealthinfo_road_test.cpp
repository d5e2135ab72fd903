// The status block on the sample installation under a real HUD root, drawn on the
// headless device and read back: the pool bars' lengths and colours, the pale extension
// of a pending increase in the colours of where it lies, a maximum of 0 and a current
// value above the maximum, the spiritlight's colours, the marks, the hacking label and
// the tooltips with the real calendar's date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "gamebase/gamecalendar.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacehealthinfo.h"
#include "iface/sharedhudstate.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingplayercontroller.h"

namespace healthinforoad {

using testsupport::Rgb;

// Starts an installed HUD on a headless device, draws the status block alone and compares the
// frame's pixels with colours worked out from the live colour set. Values reach the block by two
// roads: health and the status marks through the shared HUD state, stamina and the spiritlight
// through a test controller that answers messages. The fixture sets up texts and calendar before
// the HUD root that uses them, and takes the root down first. Two plain tests need no device and
// check only the arithmetic behind bar lengths and mark strength.
constexpr int kWidth = 1024, kHeight = 768;
// The block's top left corner, here (797, 571), follows from its size of 227 x 197 in the bottom
// right corner. The pixel positions read below are offsets from it.
constexpr int kLeft = kWidth - 227, kTop = kHeight - 197;
constexpr std::uint32_t kPanel = 0x101820;  // the block's panel in the installed skin 901

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
// The colour drawn at alpha a over the panel.
Rgb Over(const IFACECOLOR& c, float a) {
    // A linear blend: alpha 255 gives the colour itself and 0 the panel. At alpha 100 the share is
    // 0.39, so a red channel of 200 over the panel's 16 comes out as 88.
    const Rgb panel = Channels(kPanel);
    const float s = a / 255.0f;
    return {int(c.R() * s + panel.r * (1 - s)), int(c.G() * s + panel.g * (1 - s)), int(c.B() * s + panel.b * (1 - s))};
}
// Compares channel by channel, so one channel that is off by more than the tolerance is enough to
// fail. The default of 6 leaves room for rounding in a blend.
bool Near(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    // No real pixel has a channel of -1, so a failed read shows up as such in the assertion's
    // message.
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
// The right and bottom edges are exclusive. The tolerance is far wider than that of Near, so that
// glyph pixels partly blended with the panel still count; callers that must tell similar tones
// apart pass a smaller one.
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 40) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}

// A controller that answers the pools (107), the pending increase (183 kind 19), the
// money (125) and the spiritlight (100) as the test sets them.
class PoolController : public testsupport::RecordingPlayerController {
public:
    struct Pool {
        std::uint16_t current = 0, maximum = 0;
        std::int32_t pending = 0;
    };
    // Messages answered here return before the base class sees them, so the base does not record
    // them. Other messages, and known ones of an unexpected size, fall through to the base.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 108 && data && size >= 8) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            // The first two bytes select the question. Values go in and out with memcpy because a
            // raw byte buffer promises no alignment.
            std::uint16_t sub = 0;
            std::memcpy(&sub, bytes, 2);
            if (sub == 107 && size == 8) {
                // Byte 2 holds the pool id; the remainder keeps the index inside the four pools.
                const Pool& pool = pools[bytes[2] % 4];
                std::memcpy(bytes + 4, &pool.current, 2);
                std::memcpy(bytes + 6, &pool.maximum, 2);
                return true;
            }
            if (sub == 183 && size == 24) {
                std::uint8_t* block = nullptr;
                // This question carries a pointer at offset 8. The block it points to holds the
                // pool id in its first four bytes and takes the answer in the next four, so the
                // message itself stays unchanged.
                std::memcpy(&block, bytes + 8, sizeof block);
                std::int32_t which = 0;
                std::memcpy(&which, block, 4);
                std::memcpy(block + 4, &pools[which % 4].pending, 4);
                return true;
            }
            if (sub == 125) {
                std::memcpy(bytes + 4, &money, 4);
                return true;
            }
            // {u16 100, i32 faction at 4, i16 sympathy out at 8}: faction 0 is the spiritlight.
            if (sub == 100 && size == 12) {
                std::int32_t faction = -1;
                std::memcpy(&faction, bytes + 4, 4);
                // A refusal, so that a block asking about the wrong faction gets no number to
                // draw.
                if (faction != 0) return false;
                std::memcpy(bytes + 8, &spiritlight, 2);
                return true;
            }
        }
        return RecordingPlayerController::Receive(id, size, data);
    }
    Pool pools[4];
    std::int32_t money = 0;
    std::int16_t spiritlight = 0;
};

class HealthInfoRoad : public testfiles::InstalledSampleSuite<> {
protected:
    // The order matters: the device comes first, then texts and calendar go into the context, and
    // only then is the root built on that context.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        hud.context.calendar = &calendar;
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        SetIFACEController(&controller);
        // Borrowed from the root, as is the shared state; neither pointer may be used once the
        // root is reset.
        health = root->healthInfo;
        ASSERT_NE(health, nullptr);
        shared = root->GetSharedState();
        ASSERT_NE(shared, nullptr);
    }
    // GoogleTest runs this even when SetUp stopped at a failed assertion, so each step must cope
    // with members that were never set. The root goes before the fonts and texts, and the device
    // goes last.
    void TearDown() override {
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        hud.context.calendar = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Two frames of the block alone; the second is read back.
    void DrawAlone() {
        // The time moves on by 0.1 with each frame, and goes on rising over several calls within
        // one test.
        hud.Frame([&] { return health->Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return health->Draw(time += 0.1f); }));
    }
    // What each of the 124 columns from the bar's left edge shows in the middle of a row.
    std::vector<Rgb> BarRow(int barTop) {
        // A full bar is 120 columns long, so the last four of the 124 show the panel even then and
        // reveal a bar drawn too long.
        std::vector<Rgb> out;
        for (std::uint32_t p : testsupport::ReadFramePixels(kLeft + 18, kTop + barTop + 5, 124, 1)) out.push_back(Channels(p));
        return out;
    }
    const IFACECOLORSET& Colors() const { return *GetIFACEColorSet(); }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    GAMECALENDAR calendar;
    std::unique_ptr<BASEIFACE> root;
    PoolController controller;
    IFACEHEALTHINFO* health = nullptr;
    SharedHudState* shared = nullptr;
    float time = 0.0f;
};

// Both lengths count from the bar's left edge, so the second is where the extension ends, not how
// long it is. With 30 of 100 and 50 to come, 30 x 120 / 100 gives 36 and 80 x 120 / 100 gives 96.
// An increase of 500 is cut to the missing 70 and ends at 120, a negative one adds nothing, and a
// maximum of 0 gives two zeros.
TEST(HealthInfo, BarLengthsCutThePendingIncreaseToWhatIsMissing) {
    struct Case {
        std::uint16_t current, maximum;
        std::int32_t pending;
        std::int32_t filled, extended;
    } const cases[] = {
        {30, 100, 0, 36, 36},     {30, 100, 50, 36, 96},    {30, 100, 500, 36, 120},  {0, 0, 50, 0, 0},
        {150, 100, 0, 120, 120},  {150, 100, 40, 120, 120}, {100, 100, 10, 120, 120}, {30, 100, -5, 36, 36},
        {65535, 65535, 9, 120, 120}, {1, 65535, 65534, 0, 120},
    };
    for (const Case& c : cases) {
        const IFACEHEALTHINFO::BAR bar = IFACEHEALTHINFO::Measure(c.current, c.maximum, c.pending);
        EXPECT_EQ(bar.filled, c.filled) << c.current << "/" << c.maximum << " +" << c.pending;
        EXPECT_EQ(bar.pending, c.extended) << c.current << "/" << c.maximum << " +" << c.pending;
    }
}

// The strength is 255 x value / (maximum x share), held between 0 and 255. For 9 of 100 with share
// 0.45 that is 9 / 45 = 0.2, hence 51. A maximum of 0 must give 0 and not the result of a division
// by zero.
TEST(HealthInfo, MarkAlphaStaysWithinRangeForEveryMaximum) {
    EXPECT_FLOAT_EQ(IFACEHEALTHINFO::MarkAlpha(35, 100, 0.35f), 255.0f);
    EXPECT_NEAR(IFACEHEALTHINFO::MarkAlpha(9, 100, 0.45f), 51.0f, 0.01f);
    EXPECT_FLOAT_EQ(IFACEHEALTHINFO::MarkAlpha(1000, 100, 0.2f), 255.0f);
    EXPECT_FLOAT_EQ(IFACEHEALTHINFO::MarkAlpha(-20, 100, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(IFACEHEALTHINFO::MarkAlpha(20, 0, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(IFACEHEALTHINFO::MarkAlpha(0, 0, 0.35f), 0.0f);
}

TEST_F(HealthInfoRoad, TheBlockSitsAtTheBottomRightWithItsPools) {
    EXPECT_EQ(health->GetX(), kLeft);
    EXPECT_EQ(health->GetY(), kTop);
    EXPECT_EQ(health->GetWidth(), 227);
    EXPECT_EQ(health->GetHeight(), 197);
    EXPECT_EQ(health->GetPoolId(0), 0);
    // The second row shows pool 2 and the third pool 1, so row numbers and pool ids must not be
    // mixed up.
    EXPECT_EQ(health->GetPoolId(1), 2);
    EXPECT_EQ(health->GetPoolId(2), 1);
    health->SetVisible(0);
    ASSERT_TRUE(hud.Frame([&] { return health->Draw(4.5f); }));
    // The draw time is kept even while the block is hidden, and Draw still reports success.
    EXPECT_FLOAT_EQ(health->GetLastDrawTime(), 4.5f);
    EXPECT_EQ(CountNear(kLeft, kTop, kWidth, kHeight, Channels(kPanel), 4), 0) << "a hidden block draws nothing";
}

// Stamina (row 2, bar top 91) from the controller: the solid bar, then the pale pieces.
TEST_F(HealthInfoRoad, AStaminaBarAndItsPendingIncreaseAreDrawnInTheColoursOfWhereTheyLie) {
    const IFACECOLORSET& c = Colors();
    struct Case {
        const char* what;
        std::uint16_t current, maximum;
        std::int32_t pending;
        int solid;              // solid columns
        const IFACECOLOR* tone;  // of the solid bar
        int paleEnd;            // the pale extension's end
    } const cases[] = {
        {"30 of 100", 30, 100, 0, 36, &c.MediumHealth, 36},
        {"30 of 100, 50 to come", 30, 100, 50, 36, &c.MediumHealth, 96},
        {"30 of 100, 500 to come", 30, 100, 500, 36, &c.MediumHealth, 120},
        {"10 of 100, 50 to come", 10, 100, 50, 12, &c.BadHealth, 72},
        {"150 of 100", 150, 100, 80, 120, &c.GoodHealth, 120},
        {"0 of 0", 0, 0, 50, 0, nullptr, 0},
    };
    for (const Case& k : cases) {
        // Index 2 is the pool id of the second row, not the row number.
        controller.pools[2] = {k.current, k.maximum, k.pending};
        DrawAlone();
        const std::vector<Rgb> row = BarRow(91);
        ASSERT_EQ(row.size(), 124u);
        for (int i = 0; i < 124; ++i) {
            Rgb want = Channels(kPanel);
            if (i < k.solid) {
                // The tone pointer is null for 0 of 0, but there the solid length is 0 too, so
                // this branch is not entered.
                want = Of(*k.tone);
            } else if (i < k.paleEnd) {
                // The pale part changes colour at columns 18 and 46, while the solid bar has a
                // single tone. For 10 of 100 with 50 to come, columns 0 to 11 are solid, 12 to 17
                // pale bad, 18 to 45 pale medium and 46 to 71 pale good.
                const IFACECOLOR& piece = i < 18 ? c.BadHealth : i < 46 ? c.MediumHealth : c.GoodHealth;
                want = Over(piece, piece.A() - 155.0f);
            }
            ASSERT_TRUE(Near(row[static_cast<std::size_t>(i)], want)) << k.what << ": column " << i << " shows "
                                                                        << row[static_cast<std::size_t>(i)] << ", not " << want;
        }
    }
}

TEST_F(HealthInfoRoad, HealthComesFromTheSharedStateAndAZeroMaximumDrawsNoBarAndNoMarks) {
    const IFACECOLORSET& c = Colors();
    shared->health = 90;
    shared->maxHealth = 100;
    shared->statusValues = {35, 0, 0};
    DrawAlone();
    std::vector<Rgb> row = BarRow(60);
    EXPECT_TRUE(Near(row[0], Of(c.GoodHealth))) << row[0];
    // 90 of 100 fills 108 columns, so column 107 is the last coloured one and 108 the first to
    // show the panel.
    EXPECT_TRUE(Near(row[107], Of(c.GoodHealth))) << row[107];
    EXPECT_TRUE(Near(row[108], Channels(kPanel))) << row[108];
    // The first mark at full strength (35 / (100 x 0.35)), the others dark.
    EXPECT_TRUE(Near(PixelAt(kLeft + 160, kTop + 70), Of(c.GoodHealth))) << PixelAt(kLeft + 160, kTop + 70);
    EXPECT_TRUE(Near(PixelAt(kLeft + 160, kTop + 97), Channels(kPanel))) << PixelAt(kLeft + 160, kTop + 97);

    shared->health = 5;
    shared->maxHealth = 0;
    // A negative, an ordinary and the largest 16-bit value: with a maximum of 0 all three marks
    // must stay dark.
    shared->statusValues = {-300, 50, 32767};
    DrawAlone();
    row = BarRow(60);
    for (int i = 0; i < 124; ++i) ASSERT_TRUE(Near(row[static_cast<std::size_t>(i)], Channels(kPanel))) << i;
    for (int top : {70, 97, 125})
        EXPECT_TRUE(Near(PixelAt(kLeft + 160, kTop + top), Channels(kPanel))) << top << ": " << PixelAt(kLeft + 160, kTop + top);
    // "5", "/" and "0" are still written.
    EXPECT_GT(CountNear(kLeft + 60, kTop + 65, kLeft + 140, kTop + 80, Of(c.GoodHealth)), 0);
}

TEST_F(HealthInfoRoad, TheSpiritlightTakesItsColourFromItsSign) {
    const IFACECOLORSET& c = Colors();
    struct Case {
        std::int16_t value;
        const IFACECOLOR* tone;
    } const cases[] = {{-64, &c.BadSpiritlight}, {-63, &c.NeutralSpiritlight}, {0, &c.GoodSpiritlight}, {90, &c.GoodSpiritlight}};
    const IFACECOLOR* all[] = {&c.BadSpiritlight, &c.NeutralSpiritlight, &c.GoodSpiritlight};
    for (const Case& k : cases) {
        controller.spiritlight = k.value;
        DrawAlone();
        // The money's digits above may leave a stray edge pixel in the box; the number's
        // own colour must rule it.
        const int own = CountNear(kLeft + 130, kTop + 155, kLeft + 182, kTop + 172, Of(*k.tone), 12);
        EXPECT_GT(own, 8) << k.value;
        for (const IFACECOLOR* tone : all) {
            if (tone == k.tone) continue;
            // Each other tone must stay below a fifth of the own colour's count: with 10 own
            // pixels, one stray pixel passes and two fail.
            EXPECT_LT(5 * CountNear(kLeft + 130, kTop + 155, kLeft + 182, kTop + 172, Of(*tone), 12), own) << k.value;
        }
    }
}

TEST_F(HealthInfoRoad, ThePsiLabelReadsHckInHackingMode) {
    // The label is compared as raw pixels, since no text can be read back from the frame.
    auto label = [&] { return testsupport::ReadFramePixels(kLeft + 19, kTop + 127, 40, 16); };
    DrawAlone();
    const std::vector<std::uint32_t> psi = label();
    hud.context.renderMode = 3;
    DrawAlone();
    const std::vector<std::uint32_t> hck = label();
    hud.context.renderMode = 0;
    DrawAlone();
    EXPECT_NE(psi, hck);
    // Back in mode 0 the pixels must match the first reading exactly, which also shows that the
    // later draw times leave the label alone.
    EXPECT_EQ(psi, label());
}

TEST_F(HealthInfoRoad, TheTooltipsNameTheBarsAndSummariseThePlayerWithTheGameDate) {
    char text[256];
    // The position is relative to the block, not to the screen.
    ASSERT_TRUE(health->GetTooltip(30, 65, sizeof text, text));
    const char* hlt = texts->GetText(1063, 6);
    // A missing text counts as empty here, because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(std::string(text), hlt ? hlt : "");
    ASSERT_TRUE(health->GetTooltip(30, 95, sizeof text, text));
    const char* sta = texts->GetText(236, 3);
    EXPECT_EQ(std::string(text), sta ? sta : "");
    // Left of the bar the call still succeeds, but it has to overwrite the earlier tooltip with an
    // empty string.
    ASSERT_TRUE(health->GetTooltip(5, 65, sizeof text, text));
    EXPECT_STREQ(text, "");

    // Days count from 1 on the first of January, so day 45 less January's 31 gives the 14th.
    calendar.SetDate(2761, 45);  // 14 February
    shared->ownInfo.name = "Ilsa";
    shared->ownInfo.clanId = 0;
    ASSERT_TRUE(health->GetTooltip(160, 100, sizeof text, text));
    EXPECT_EQ(std::string(text), std::string("Ilsa :: 14 - ") + calendar.GetMonthName() + " - 2761");
    // Cut to the buffer given.
    char small[8];
    ASSERT_TRUE(health->GetTooltip(160, 100, sizeof small, small));
    // Seven characters and the closing zero fill the eight bytes exactly.
    EXPECT_STREQ(small, "Ilsa ::");
    shared->ownInfo.name = nullptr;
}

}  // namespace healthinforoad
