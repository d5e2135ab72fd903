// The faction window on the sample installation (its Factions and FactionStandings rows)
// under a real HUD root, drawn on the headless device and read back: the header line and
// the rows with their colours, a faction whose queries fail taking no row, the last
// faction id reached, and the backgrounds held only while the window is open.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefactioninfowindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordinghost.h"
#include "tests/support/recordingplayercontroller.h"
#include "worldactor/charsys/factionlookups.h"

namespace factionwindowroad {

using testsupport::Rgb;

constexpr std::uint32_t kPanel = 0x16222e;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 30) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}

// The host's faction table is all the window asks of the host.
class FactionHost : public testsupport::RecordingHost {
public:
    // Kind 12 is answered with this object itself as an untyped pointer, other kinds with null.
    void* GetManager(int kind) override { return kind == 12 ? static_cast<void*>(this) : nullptr; }
};
FactionHost& TheFactionHost() {
    // Made on the first call and never deleted, so one host serves all tests of the process; a
    // test only sets or clears the context's pointer to it. g_ConstructingHost is cleared so that
    // it does not go on pointing here.
    static FactionHost* host = [] {
        auto* made = new FactionHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// Sympathy (100), the second value (188) and completion (183 kind 18) per faction; a
// faction missing from the map is not answered.
class SympathyController : public testsupport::RecordingPlayerController {
public:
    struct Standing {
        std::int16_t first = 0, second = 0;
        bool completed = false;
    };
    // Answers by writing into the sender's buffer. The 12-byte form has the sub id at 0, the
    // faction at 4 and takes 2 bytes at 8; the 24-byte form has a kind at 2 and at 8 a pointer to
    // a block, with the faction at 0 and the completed flag at 4. The rest goes to the recording
    // base.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // The size is checked before the sub id is read; the two forms below then ask for their
        // exact size, 12 or 24.
        if (id == 108 && data && size >= 12) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            std::uint16_t sub = 0;
            std::memcpy(&sub, bytes, 2);
            std::int32_t faction = 0;
            if ((sub == 100 || sub == 188) && size == 12) {
                std::memcpy(&faction, bytes + 4, 4);
                const auto found = standings.find(faction);
                // false is how a query fails here, and the buffer is left as it came; this is what
                // makes faction 4 take no row in the first window test.
                if (found == standings.end()) return false;
                std::memcpy(bytes + 8, sub == 100 ? &found->second.first : &found->second.second, 2);
                return true;
            }
            if (sub == 183 && size == 24) {
                std::uint16_t kind = 0;
                std::memcpy(&kind, bytes + 2, 2);
                std::uint8_t* block = nullptr;
                std::memcpy(&block, bytes + 8, sizeof block);
                if (kind != 18 || !block) return false;
                std::memcpy(&faction, block, 4);
                const auto found = standings.find(faction);
                if (found == standings.end()) return false;
                block[4] = found->second.completed ? 1 : 0;
                return true;
            }
        }
        return RecordingPlayerController::Receive(id, size, data);
    }
    std::map<std::int32_t, Standing> standings;
};

class FactionWindowRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 1024, 768);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        hud.context.host = &TheFactionHost();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        // The global controller is a member of this fixture, so TearDown has to unset it before
        // the fixture goes.
        SetIFACEController(&controller);
        // A window of its own, apart from any the root has, so DrawTwice shows nothing but this
        // one.
        window = std::make_unique<IFACEFACTIONINFOWINDOW>();
        shared = root->GetSharedState();
    }
    void TearDown() override {
        // First of all, while the controller, the root, the fonts and the database it uses are
        // still there.
        window.reset();
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    void DrawTwice() {
        hud.Frame([&] { return window->Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return window->Draw(time += 0.1f); }));
    }
    // The text origin of the window at (32, 160) and a row's top.
    static constexpr int kX = 32 + 9, kY = 160 + 7;
    // Rows are 13 pixels apart and the checks read 12, so they do not reach into the next row:
    // with kY 167, row 0 starts at 235 and row 3 at 274.
    static int RowTop(int row) { return kY + 68 + 13 * row; }
    const IFACECOLORSET& Colors() const { return *GetIFACEColorSet(); }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    SympathyController controller;
    std::unique_ptr<IFACEFACTIONINFOWINDOW> window;
    SharedHudState* shared = nullptr;
    float time = 0.0f;
};

TEST(FactionWindow, TheRelationTextFollowsTheStandingInTenths) {
    struct Case {
        std::int16_t standing;
        std::uint16_t text;
    } const cases[] = {{330, 132}, {329, 131}, {320, 131}, {0, 131}, {-321, 131}, {-329, 131}, {-330, 130},
                       {32767, 132}, {-32768, 130}};
    // The results are those of a division by 10 without its remainder, compared with 33: 330 gives
    // 33 and text 132, 329 gives 32 and text 131, -329 gives -32 and still 131, -330 gives -33 and
    // text 130.
    for (const Case& c : cases) EXPECT_EQ(IFACEFACTIONINFOWINDOW::RelationText(c.standing), c.text) << c.standing;
}

TEST_F(FactionWindowRoad, RowsTheirRelationsAndTheHeaderLine) {
    // The sample: factions 1-5 affected, 6 not; ids run from 1, so the last is 6 = the count.
    ASSERT_EQ(GetFactionCount(), 6);
    EXPECT_EQ(IFACEFACTIONINFOWINDOW::LastFactionId(), 6);
    shared->ownInfo.faction = 6;
    shared->ownInfo.extraFaction = 0;
    // The values are first, second, completed. Faction 1 differs in its two, so both appear as 40
    // (25); 3 sits at 0, and 4 is left out so that its queries fail.
    controller.standings = {{1, {40, 25, false}}, {2, {-50, -50, true}}, {3, {0, 0, false}},
                            {5, {10, 10, false}}, {6, {70, 70, false}}};  // 4 is not answered
    ASSERT_TRUE(window->Open());
    EXPECT_TRUE(window->HoldsBackgrounds());
    DrawTwice();
    EXPECT_EQ(window->GetRowCount(), 4) << "1, 2, 3 and 5; 4 failed and the own faction is on the header";
    const IFACECOLORSET& c = Colors();
    // The header: the own faction (not affected, yet shown) with its value in the good colour.
    EXPECT_GT(CountNear(kX + 30, kY + 52, kX + 160, kY + 64, Of(c.DefaultText)), 20) << "the own faction's name";
    EXPECT_GT(CountNear(kX + 250, kY + 52, kX + 290, kY + 64, Of(c.FWGoodSympathy)), 5) << "70";
    // Row 0, faction 1: "40 (25)" in the good colour; its relation to faction 6 is neutral.
    EXPECT_GT(CountNear(kX + 235, RowTop(0), kX + 305, RowTop(0) + 12, Of(c.FWGoodSympathy)), 10);
    EXPECT_GT(CountNear(kX + 30, RowTop(0), kX + 90, RowTop(0) + 12, Of(c.FWNeutralSympathy)), 10);
    // Row 1, faction 2: bad sympathy, completed.
    EXPECT_GT(CountNear(kX + 250, RowTop(1), kX + 290, RowTop(1) + 12, Of(c.FWBadSympathy)), 5);
    // Text hides panel pixels, so the word is found by their loss: fewer of them on the completed
    // row than on the same stretch of row 0. The tolerance of 3 leaves out the blended edges of
    // letters.
    const int completedPanel = CountNear(kX + 305, RowTop(1), kX + 370, RowTop(1) + 12, Channels(kPanel), 3);
    const int quietPanel = CountNear(kX + 305, RowTop(0), kX + 370, RowTop(0) + 12, Channels(kPanel), 3);
    EXPECT_LT(completedPanel, quietPanel) << "\"Completed\" is written on the completed row only";
    // Row 3 is faction 5 (moved up past 4), row 4 is empty.
    EXPECT_GT(CountNear(kX + 104, RowTop(3), kX + 200, RowTop(3) + 12, Of(c.DefaultText)), 10);
    // Faction 5 closed up to row 3; a gap kept for faction 4 would have put it here.
    EXPECT_EQ(CountNear(kX + 20, RowTop(4), kX + 400, RowTop(4) + 12, Of(c.DefaultText), 40), 0);
    EXPECT_EQ(CountNear(kX + 20, RowTop(4), kX + 400, RowTop(4) + 12, Of(c.FWNeutralSympathy), 40), 0);

    window->Close();
    // The backgrounds are let go by Close itself, before another frame; the row count is checked
    // after a draw.
    EXPECT_FALSE(window->HoldsBackgrounds());
    DrawTwice();
    EXPECT_EQ(window->GetRowCount(), 0);
    EXPECT_EQ(CountNear(32, 160, 32 + 419, 160 + 239, Channels(kPanel), 3), 0) << "a closed window draws nothing";
}

TEST_F(FactionWindowRoad, AnOwnFactionPastTheCountOfLessOneIsStillShownAndNoHostMeansNothing) {
    shared->ownInfo.faction = 6;
    // Only faction 6 is answered, so the queries for 1 to 5 all fail and no row is left, while the
    // header needs just this one.
    controller.standings = {{6, {5, 5, true}}};
    ASSERT_TRUE(window->Open());
    DrawTwice();
    const IFACECOLORSET& c = Colors();
    EXPECT_GT(CountNear(kX + 30, kY + 52, kX + 160, kY + 64, Of(c.DefaultText)), 20);
    EXPECT_EQ(window->GetRowCount(), 0);
    // Taken away with the window still open: the next draw must look for the table again and do
    // without the name.
    hud.context.host = nullptr;
    DrawTwice();
    EXPECT_EQ(CountNear(kX + 30, kY + 52, kX + 160, kY + 64, Of(c.DefaultText)), 0) << "without a faction table";
}

}  // namespace factionwindowroad
