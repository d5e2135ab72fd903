// The effect column of the overlay window over the installed sample's definitions: the
// rows it asks the controller for, the timer and mail rows it adds, the entries it skips,
// what its rows write and the tooltip of the row under the pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/worldmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/sharedhudstate.h"
#include "host/configmanager.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingsound.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/ctrlactor.h"

namespace {

class ColumnActor : public BASEWORLDACTOR {
public:
    explicit ColumnActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) { SetId(10); }
};

// Answers the effect list (171) from its entries, the pending timer (124) and the GM level.
class ColumnController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // Stands in for the character system's answers. Each request is a raw block whose fields sit
    // at fixed byte offsets, and the size is checked before anything is written into it. Returning
    // false means "not answered", which the window has to cope with.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        auto* b = static_cast<std::uint8_t*>(data);
        if (id == 5106 && size >= 16) {
            // The answer is a pointer to gmLevel, not its value, with a 16-bit 1 at offset 8. The
            // pointer stays good because the controller is a member of the fixture, and a level
            // changed later is seen through it.
            const BYTE* answer = &gmLevel;
            const std::uint16_t answered = 1;
            std::memcpy(data, &answer, sizeof answer);
            std::memcpy(b + 8, &answered, sizeof answered);
            return true;
        }
        if (id != 108 || size < 16) return false;
        std::uint16_t sub = 0;
        std::memcpy(&sub, b, 2);
        // The list request is 24 bytes: the sub-command at 0, the caller's array at 8, its room in
        // bytes at 16 and the returned count at 18. With answersList off the request drops through
        // to the final return false.
        if (sub == 171 && size >= 24 && answersList) {
            AUXEFFECTENTRY* out = nullptr;
            std::uint16_t bytes = 0;
            std::memcpy(&out, b + 8, sizeof out);
            std::memcpy(&bytes, b + 16, 2);
            asked.push_back(bytes);
            // The room arrives in bytes and is turned into whole records, so the copy never runs
            // past the caller's array. With 256 bytes and 16-byte records, 16 of 20 entries are
            // copied.
            const std::size_t room = bytes / AUXEFFECTENTRY::Size;
            const std::size_t n = std::min(room, entries.size());
            for (std::size_t i = 0; i < n; ++i) out[i] = entries[i];
            // With overCount set, the count claims 65535 entries while only n were written, so a
            // test can see whether the caller trusts the number.
            const std::uint16_t count = overCount ? 0xFFFF : static_cast<std::uint16_t>(n);
            std::memcpy(b + 18, &count, 2);
            return true;
        }
        // The timer answer puts the active flag at byte 2, the total at 4 and the remaining
        // seconds at 8. It is given even for an idle timer; a flag of 0 then tells that there is
        // none.
        if (sub == 124) {
            b[2] = timerActive;
            std::memcpy(b + 4, &timerTotal, 4);
            std::memcpy(b + 8, &timerRemaining, 4);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override { return kind == 3 ? local : nullptr; }

    BASEWORLDACTOR* local = nullptr;
    BYTE gmLevel = 0;
    bool answersList = true;
    bool overCount = false;
    std::uint8_t timerActive = 0;
    float timerRemaining = 0.0f, timerTotal = 0.0f;
    std::vector<AUXEFFECTENTRY> entries;
    std::vector<std::uint16_t> asked;
};

// The defaults describe an effect half run down, 20 of 40, so tests that only care about rows need
// to give just the kind and the item.
AUXEFFECTENTRY Entry(std::uint16_t kind, std::uint16_t item, std::uint16_t remaining = 20, std::uint16_t total = 40,
                     std::uint16_t count = 1) {
    AUXEFFECTENTRY e;
    e.kind = kind;
    e.itemId = item;
    e.remaining = remaining;
    e.total = total;
    e.count = count;
    return e;
}

class EffectColumn : public testfiles::InstalledSampleSuite<> {
protected:
    // The order matters: the folders are set before the database is built from them, and the text
    // manager, the local actor and the controller's pointer to it are in place before BASEIFACE is
    // constructed with the context and the controller.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        // The screen size is global and outlives the test, so the old values are kept for
        // TearDown. The tests' row positions are worked out for 1024 by 768.
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 1024;
        ScreenHeight = 768;
        sound = std::make_unique<testsupport::RecordingSound>(context);
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        context.texts = texts.get();
        own = std::make_unique<ColumnActor>(&context);
        ASSERT_TRUE(sound->World()->AddActor(own.get()));
        controller.local = own.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        aux = hud->aux;
        ASSERT_NE(aux, nullptr);
    }
    // Takes things down in reverse: the interface goes first because it was built on the context
    // and the controller, the actor leaves the world before it is freed, and the context's text
    // pointer is cleared before the manager it points to goes.
    void TearDown() override {
        hud.reset();
        sound->World()->RemoveActor(own.get());
        own.reset();
        context.texts = nullptr;
        texts.reset();
        sound.reset();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        Def::DestroyDatabase();
    }
    void Fold(bool folded) { hud->GetSharedState()->beltFolded = folded ? 1 : 0; }
    std::string Tooltip(std::int32_t row) {
        // The middle of a row, right of the icons (the belt folded: q = 0).
        const std::int32_t x = ScreenWidth - 25 - 64;
        const std::int32_t y = ScreenHeight - 178 - 32 * row - 16;
        char buffer[128] = {};
        if (!aux->GetTooltip(x, y, sizeof buffer, buffer)) return "<none>";
        return buffer;
    }

    HOSTCONTEXT context{};
    std::unique_ptr<testsupport::RecordingSound> sound;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<ColumnActor> own;
    ColumnController controller;
    std::unique_ptr<BASEIFACE> hud;
    IFACEAUXWINDOW* aux = nullptr;
    std::int32_t savedWidth = 0, savedHeight = 0;
    testfiles::SavedFolders saved;
};

TEST_F(EffectColumn, AFoldedBeltOnA768ScreenAsksSixteenRowsAndStopsAfterThem) {
    Fold(true);
    controller.entries.assign(20, Entry(4041, 0));
    aux->Draw(1.0f);
    ASSERT_EQ(controller.asked.size(), 1u);
    // The request is counted in bytes, 16 rows of 16 bytes each, so 256 here although 21 rows
    // would fit the height.
    EXPECT_EQ(controller.asked[0], 16 * 16) << "(768 - 75) / 32 = 21, at most 16";
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 16);

    Fold(false);
    ScreenHeight = 600;
    aux->Draw(2.0f);
    // An unfolded belt takes another 85 pixels: (600 - 75 - 85) / 32 is 13 in whole rows, so 208
    // bytes are asked for and the limit of 16 plays no part.
    EXPECT_EQ(controller.asked.back(), ((600 - 75 - 85) / 32) * 16);
}

TEST_F(EffectColumn, ACountAboveTheRowsAskedIsLimitedToThem) {
    Fold(true);
    controller.overCount = true;
    // Only three entries are really written while the count says 65535. The window brings that
    // down to the 16 it asked for.
    controller.entries.assign(3, Entry(4041, 0));
    aux->Draw(1.0f);
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 16) << "never more entries than the array holds";
}

TEST_F(EffectColumn, NoAnswerDrawsNoColumn) {
    controller.answersList = false;
    // Two waiting mails would normally add a row, so a count of 0 shows that an unanswered list
    // drops the whole column and not just the effects.
    aux->SetMailCount(2);
    aux->Draw(1.0f);
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 0);
    EXPECT_TRUE(aux->GetEffectTooltipRows().empty());
}

TEST_F(EffectColumn, AnItemWithoutAWeaponsRowTakesNoRow) {
    Fold(true);
    // Kind 5 names a weapon, which is looked up to find its item, while 4041 carries the item id
    // itself. Weapon 999 does not exist and its entry is skipped; weapon 3 leads to item 120, the
    // same item the last entry names.
    controller.entries = {Entry(5, 999), Entry(5, 3), Entry(4041, 120)};
    aux->Draw(1.0f);
    const auto& rows = aux->GetEffectTooltipRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, 120) << "weapon 3's item";
    EXPECT_EQ(rows[0].second, "Laser Pistol");
    EXPECT_EQ(rows[1].first, 120);
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 2);
    // The skipped entry leaves no gap: the second entry sits in row 0, the third in row 1, and row
    // 2 is empty.
    EXPECT_EQ(Tooltip(0), "Laser Pistol");
    EXPECT_EQ(Tooltip(2), "<none>");
    // Nothing is drawn between this change and the next tooltip, so the GM level must be read when
    // the tooltip is built and not when the row was drawn.
    controller.gmLevel = 1;
    EXPECT_EQ(Tooltip(1), "Laser Pistol - ITEM ID: 120");
}

TEST_F(EffectColumn, MailAndTimerRowsAndModeEightWithoutThem) {
    Fold(true);
    controller.entries = {Entry(4041, 0)};
    controller.timerActive = 1;
    controller.timerRemaining = 95.0f;
    controller.timerTotal = 200.0f;
    aux->SetMailCount(3);
    aux->Draw(1.0f);
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 3) << "the effect, the timer and the mail";
    // Draw takes the running time, and the mail row loses the difference between calls: 16 - 1 =
    // 15 after the first draw, 15 - 8 = 7 after this one, and -2 after the draw at 18.
    aux->Draw(9.0f);
    EXPECT_FLOAT_EQ(aux->GetMailTimeLeft(), 7.0f) << "16 s less the two frame times";
    aux->Draw(18.0f);
    EXPECT_LE(aux->GetMailTimeLeft(), 0.0f);
    aux->Draw(19.0f);
    EXPECT_EQ(aux->GetMailCount(), 0) << "once shown for 16 s the mail row goes";
    EXPECT_EQ(aux->GetEffectRowsDrawn(), 2);

    // A new mail would bring the mail row back and the timer is still active, so the single row
    // expected in mode 8 proves that both are left out.
    aux->SetMailCount(1);
    hud->SetHudMode(8);
    if (hud->GetHudMode() == 8) {
        aux->Draw(20.0f);
        EXPECT_EQ(aux->GetEffectRowsDrawn(), 1) << "mode 8 adds neither timer nor mail";
    }
}

TEST_F(EffectColumn, RemainingValuesAsWritten) {
    struct Case {
        std::int32_t remaining;
        // Values up to 10 are shown as they are and larger ones are rounded up to the next ten, so
        // 11 becomes 20 and 998 becomes 1000. Zero, negative values and anything from 999 on give
        // an empty text.
        const char* shown;
    } cases[] = {{37, "40"}, {5, "5"}, {10, "10"}, {11, "20"}, {0, ""}, {999, ""}, {5000, ""}, {-3, ""}, {998, "1000"}};
    for (const Case& c : cases) EXPECT_EQ(FormatEffectRemaining(c.remaining), c.shown) << c.remaining;
}

// The column drawn on the headless device over the installed pictures and read back: the
// sample's effect sheet has a lit top edge, so an icon's first line and the gauge's frame
// show where a row is drawn.
namespace effectcolumnroad {

constexpr int kWidth = 1024, kHeight = 768;

// Counts the pixels that are not black in the last frame. The alpha byte is masked off, and right
// and bottom are exclusive, so a height of one line is written as top, top + 1.
int Lit(int left, int top, int right, int bottom) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += (p & 0xFFFFFF) != 0;
    return count;
}

class EffectColumnRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_NO_THROW(Def::CreateDatabase());
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        hud.context.texts = texts.get();
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        root->GetSharedState()->beltFolded = 1;
        // The setting belongs to the configuration manager and not to the fixture, so TearDown
        // puts it back to 0; otherwise a slim column would carry over into the next test.
        slim = GetConfigManager()->Find("iface.slimeffects");
        ASSERT_NE(slim, nullptr);
    }
    void TearDown() override {
        if (slim) slim->SetInt(0);
        root.reset();
        // The font resources are dropped after the interface that draws with them and before
        // hud.Stop ends the device.
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
        hud.Stop();
    }
    // Draws two frames 0.1 s apart, so the clock only moves forward, and requires success of the
    // second, which is the one read back. The assertion leaves only this function; the test itself
    // goes on.
    void DrawColumn() {
        hud.Frame([&] { return root->aux->Draw(time += 0.1f); });
        ASSERT_TRUE(hud.Frame([&] { return root->aux->Draw(time += 0.1f); }));
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    ColumnController controller;
    std::unique_ptr<BASEIFACE> root;
    ConfigImpl* slim = nullptr;
    float time = 0.0f;
};

TEST_F(EffectColumnRoad, RowsGrowUpwardAndStopAfterTheSixteenth) {
    controller.entries.assign(20, Entry(4041, 0));
    DrawColumn();
    ASSERT_EQ(root->aux->GetEffectRowsDrawn(), 16);
    const int iconX = kWidth - 10 - 153;
    for (int r : {0, 1, 15}) {
        // Row 0 has its icon line at y = 558 and each further row lies 32 higher, so row 15 is at
        // 78. A 17th row would start at 46, which is still on the screen and so can be checked for
        // being empty.
        const int top = kHeight - 32 * r - 210;
        EXPECT_GT(Lit(iconX, top, iconX + 32, top + 1), 16) << "the icon's lit edge of row " << r;
        const int a = kWidth - 10 - 121, b = kHeight - 32 * r - 196;
        EXPECT_GT(Lit(a - 1, b - 1, a + 95, b), 40) << "the gauge frame of row " << r;
    }
    const int above = kHeight - 32 * 16 - 210;
    EXPECT_EQ(Lit(iconX, above, iconX + 32, above + 1), 0) << "no 17th row";
}

TEST_F(EffectColumnRoad, SlimEffectsMoveTheColumn) {
    controller.entries = {Entry(5, 0)};
    DrawColumn();
    const int top = kHeight - 210;
    const int wide = kWidth - 10 - 153, slimX = kWidth - 28 - 58;
    EXPECT_GT(Lit(wide, top, wide + 32, top + 1), 16);
    // The wide row's gauge spans these columns too, but its frame starts 13 lines lower, at y =
    // 571, so this single line at 558 stays dark until the icon moves here.
    EXPECT_EQ(Lit(slimX + 8, top, slimX + 32, top + 1), 0);
    // The interface is not rebuilt: the changed setting has to take effect with the next draw.
    slim->SetInt(1);
    DrawColumn();
    EXPECT_EQ(Lit(wide, top, wide + 32, top + 1), 0) << "the wide place is left";
    EXPECT_GT(Lit(slimX, top, slimX + 32, top + 1), 16) << "the icon at the slim place";
}

}  // namespace effectcolumnroad

}  // namespace
