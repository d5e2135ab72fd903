// The build window on the sample installation, headless on the real device under a real
// HUD root: its frame, the progress bar and percentage read back as pixels while the
// controller reports a build, the moves a drop sends, the buttons, and a repair run on an
// offline character record from the drops to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/huddragdata.h"
#include "iface/ifacebuildwindow.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingplayercontroller.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace buildwindowroad {

using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;
// The build frame's bar strips (gfx/pictures.txt): empty and full.
constexpr std::uint32_t kBarEmpty = 0x283440, kBarFull = 0x40d070;
constexpr std::uint16_t kPistol = 101, kRepairKit = 150;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A controller that reports a build state and work slots as told, or (with a record)
// answers from an offline character record and applies the moves to it.
class BuildController : public testsupport::RecordingPlayerController {
public:
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (record) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            messages.push_back({id, p ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>{}});
            if (id == 108 && data && size >= 2) {
                std::uint16_t sub = 0;
                std::memcpy(&sub, data, sizeof sub);
                return record->ReceiveLocalMessage(sub, size, data);
            }
            if (id == 134 && data && size == sizeof(HUDMOVEREQUEST)) {
                HUDMOVEREQUEST move{};
                std::memcpy(&move, data, sizeof move);
                return record->MoveItem(move.sourceContainer, move.sourcePosition, move.targetContainer,
                                        move.targetPosition, move.amount);
            }
            return true;
        }
        const bool answered = RecordingPlayerController::Receive(id, size, data);
        if (id != 108 || !data || size < 2) return answered;
        auto* block = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, block, sizeof sub);
        if (sub == 124 && size >= 16) {
            if (!state) return false;
            block[2] = state->running ? 1 : 0;
            std::memcpy(block + 8, &state->left, sizeof state->left);
            return true;
        }
        if (sub == 20 && size >= 24) {
            std::int32_t slot = 0;
            std::memcpy(&slot, block + 4, sizeof slot);
            CS_ITEMDATA* item = filled.count(slot) ? filler : nullptr;
            std::memcpy(block + 8, &item, sizeof item);
            const std::int32_t value = item ? slot : 0;
            std::memcpy(block + 16, &value, sizeof value);
            return true;
        }
        return answered;
    }
    int Asked(std::uint16_t sub) const {
        int n = 0;
        for (const Message& m : messages) n += m.id == 108 && testsupport::Get<std::uint16_t>(m.bytes, 0) == sub;
        return n;
    }
    struct State {
        bool running;
        float left;
    };
    std::optional<State> state;
    std::set<std::int32_t> filled;  // gear slots reported as holding the filler
    CS_ITEMDATA* filler = nullptr;
    FULLCHARSYSTEM* record = nullptr;
};

class BuildWindowRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_NO_THROW(Def::CreateDatabase());
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        root->SetHudMode(HudMode::Cursor);
        window = root->build;
        ASSERT_NE(window, nullptr);
        // Whatever the layout restored, each test starts from a closed window.
        window->Close();
    }
    void TearDown() override {
        root.reset();
        record.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
        hud.Stop();
    }
    // One HUD frame: the windows' update, then the drawn frame.
    bool Frame() {
        time += 0.1f;
        root->UpdateWindows(0.1f);
        return hud.Frame([&] { return root->Draw(time, 1); });
    }
    void Show() {
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
    }
    // The bar's screen origin: the window's place + (25, 5) + (28, 135).
    void BarOrigin(int* x, int* y) const {
        std::int32_t wx = 0, wy = 0;
        window->AddScreenOffset(&wx, &wy);
        *x = wx + 53;
        *y = wy + 140;
    }
    Rgb Tinted(std::uint32_t texel) const {
        const Rgb t = Channels(texel);
        const float* c = hud.colors.Default;
        return {int(t.r * c[0] / 255.0f), int(t.g * c[1] / 255.0f), int(t.b * c[2] / 255.0f)};
    }
    // Pixels of one bar row near the colour.
    int BarPixels(std::uint32_t texel) const {
        int x = 0, y = 0;
        BarOrigin(&x, &y);
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(x, y + 4, 203, 1)) count += Near(Channels(p), Tinted(texel), 6);
        return count;
    }

    // The texts the information window lays out, one a line.
    std::string Texts() {
        std::string out;
        for (const ITEMINFODRAWOP& op : root->infoText->Layout())
            if (op.kind == ITEMINFODRAWOP::Text) out += op.text + "\n";
        return out;
    }
    bool Shows(const std::string& text) { return ("\n" + Texts()).find("\n" + text + "\n") != std::string::npos; }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    BuildController controller;
    std::unique_ptr<BASEIFACE> root;
    std::unique_ptr<FULLCHARSYSTEM> record;
    IFACEBUILDWINDOW* window = nullptr;
    float time = 0.0f;
};

TEST_F(BuildWindowRoad, TheBarRunsFromTheFirstRemainingTimeSeenAndShowsItsPercentage) {
    window->Open();
    controller.state = BuildController::State{true, 60.0f};
    Show();
    EXPECT_EQ(window->GetTotalTime(), 60.0f);
    EXPECT_EQ(window->GetProgress(), 0);
    EXPECT_EQ(BarPixels(kBarFull), 0);
    EXPECT_GT(BarPixels(kBarEmpty), 200) << "the empty bar runs the whole width";

    controller.state = BuildController::State{true, 15.0f};
    Show();
    EXPECT_EQ(window->GetProgress(), 152);
    EXPECT_STREQ(window->GetPercentText(), "75%");
    EXPECT_EQ(BarPixels(kBarFull), 152);
    EXPECT_GE(BarPixels(kBarEmpty), 49);
    // The percentage stands right of the bar, centred on x + 250.
    int x = 0, y = 0;
    BarOrigin(&x, &y);
    int bright = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(x + 200, y - 5, 45, 20)) {
        const Rgb c = Channels(p);
        bright += c.r + c.g + c.b > 300;
    }
    EXPECT_GT(bright, 5) << "the percentage is drawn";

    // The build ends: the next one's first time is its total again.
    controller.state = BuildController::State{false, 0.0f};
    Show();
    EXPECT_EQ(window->GetTotalTime(), -1.0f);
    EXPECT_EQ(BarPixels(kBarFull), 0);
}

TEST_F(BuildWindowRoad, ABuildFirstSeenWithNothingLeftDrawsNoProgress) {
    window->Open();
    struct Step {
        bool running;
        float left;
        float total;
        int progress;
    } steps[] = {
        {true, 0.0f, 0.0f, 0},     // first seen at 0 s: no division by zero
        {true, 0.0f, 0.0f, 0},     // and it stays at 0 %
        {false, 0.0f, -1.0f, 0},
        {true, 10.0f, 10.0f, 0},
        {true, 40.0f, 40.0f, 0},   // a new build between two updates: a new total, no negative bar
        {true, 20.0f, 40.0f, 101},
        {true, -5.0f, 40.0f, 203},  // past the end: held at the full bar
    };
    for (const Step& s : steps) {
        controller.state = BuildController::State{s.running, s.left};
        Show();
        EXPECT_EQ(window->GetTotalTime(), s.total) << s.left;
        EXPECT_EQ(window->GetProgress(), s.progress) << s.left;
        EXPECT_LE(BarPixels(kBarFull), 203);
    }
    controller.state = BuildController::State{true, 0.0f};
    controller.state.reset();
    Show();
    EXPECT_EQ(window->GetProgress(), 0) << "unanswered: no progress";
}

TEST_F(BuildWindowRoad, ADropOfSeveralItemsFillsEachEmptyWorkSlotOnce) {
    window->Open();
    CS_BASEITEMDATA filler(nullptr, kPistol, 0, nullptr, 0);
    controller.filler = &filler;
    for (std::int32_t slot = 12; slot <= 24; ++slot)
        if (slot != 14 && slot != 20) controller.filled.insert(slot);
    HUDDRAGDATA drag;
    drag.kind = 1;
    drag.itemType = kPistol;
    drag.amount = 3;
    drag.move.sourceContainer = 3;
    drag.move.sourcePosition = 4;
    drag.targetWindow = window;
    controller.messages.clear();
    EXPECT_TRUE(window->Drop(0, 0, &drag));
    const auto moves = controller.Of(134);
    ASSERT_EQ(moves.size(), 2u) << "two empty work slots take one item each";
    std::set<std::uint16_t> targets;
    for (const auto& m : moves) {
        ASSERT_EQ(m.bytes.size(), sizeof(HUDMOVEREQUEST));
        HUDMOVEREQUEST request{};
        std::memcpy(&request, m.bytes.data(), sizeof request);
        EXPECT_EQ(request.sourceContainer, 3);
        EXPECT_EQ(request.sourcePosition, 4);
        EXPECT_EQ(request.targetContainer, 2);
        EXPECT_EQ(request.amount, 1);
        targets.insert(request.targetPosition);
    }
    EXPECT_EQ(targets, (std::set<std::uint16_t>{14, 20}));

    // A drop meant for another window sends nothing.
    controller.messages.clear();
    drag.targetWindow = nullptr;
    EXPECT_TRUE(window->Drop(0, 0, &drag));
    EXPECT_TRUE(controller.Of(134).empty());
}

TEST_F(BuildWindowRoad, TheButtonsSendTheBuildCommandsAndXOpensAClosedWindowOnTop) {
    ASSERT_FALSE(window->IsOpen());
    window->OnButtonClick(window->GetCloseTextButton());
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(root->Windows().front(), window) << "opened and raised";
    Show();
    int x = 0, y = 0;
    BarOrigin(&x, &y);
    EXPECT_GT(BarPixels(kBarEmpty), 200) << "the open window draws its frame";

    controller.messages.clear();
    window->OnButtonClick(window->GetStartButton());
    window->OnButtonClick(window->GetStopButton());
    std::vector<std::uint16_t> subs;
    for (const auto& m : controller.Of(108)) subs.push_back(testsupport::Get<std::uint16_t>(m.bytes, 0));
    EXPECT_EQ(subs, (std::vector<std::uint16_t>{120, 173}));

    window->OnButtonClick(window->GetCloseTextButton());
    EXPECT_FALSE(window->IsOpen());
    EXPECT_NE(root->Windows().front(), window);
    Show();
    EXPECT_EQ(BarPixels(kBarEmpty), 0) << "closed, nothing is drawn";
}

TEST_F(BuildWindowRoad, AClosedBuildWindowAsksForNoSlots) {
    ASSERT_FALSE(window->IsOpen());
    // The belt asks for its gear slots every frame it is unfolded.
    root->quickAccess->SetExpanded(false);
    controller.messages.clear();
    Show();
    EXPECT_EQ(controller.Asked(20), 0);
    window->Open();
    controller.messages.clear();
    ASSERT_TRUE(Frame());
    EXPECT_GE(controller.Asked(20), 13) << "open, the thirteen work slots are refreshed";
}

TEST_F(BuildWindowRoad, ARepairRunsFromTheDropsToTheEndOnTheRecord) {
    // An offline record with the sample's repair kit and a damaged pistol in its inventory.
    hud.context.isServer = hud.context.isClient = 0;
    record = std::make_unique<FULLCHARSYSTEM>(&hud.context, nullptr);
    record->ClearGearAndInventory();
    if (record->subSkills.size() < 40) record->subSkills.resize(40);
    record->subSkillCount = std::max(record->subSkillCount, 40);
    record->subSkills[15].value = 60.0f;
    CS_BASEITEMDATA* kit = CS_BASEITEMDATA::CreateNewItem(&hud.context, kRepairKit, 0.0f, 100.0f, 0);
    const std::uint8_t pistolBytes[] = {kPistol & 0xFF, kPistol >> 8, 0x02, 2, 90, 200};
    CS_BASEITEMDATA* pistol = CS_BASEITEMDATA::CreateFromRecord(&hud.context, pistolBytes, sizeof pistolBytes);
    ASSERT_TRUE(kit && pistol);
    ASSERT_TRUE(record->PutInventoryItem(0, 255, 255, pistol, true));
    ASSERT_TRUE(record->PutInventoryItem(1, 255, 255, kit, true));
    controller.record = record.get();
    CS_SEQUENCERANDOM rolls({2});
    CS_RANDOMSCOPE scope(rolls);

    window->Open();
    Show();
    auto drop = [&](std::uint16_t type) {
        std::int32_t index = -1;
        for (std::size_t i = 0; i < record->inventory.size(); ++i)
            if (record->inventory[i].item && record->inventory[i].item->GetType() == type) index = static_cast<std::int32_t>(i);
        ASSERT_GE(index, 0);
        HUDDRAGDATA drag;
        drag.kind = 1;
        drag.itemType = type;
        drag.amount = 1;
        drag.move.sourceContainer = 3;
        drag.move.sourcePosition = static_cast<std::uint16_t>(index);
        drag.targetWindow = window;
        window->Drop(0, 0, &drag);
    };
    drop(kPistol);
    drop(kRepairKit);
    ASSERT_NE(record->gear[12], nullptr);
    ASSERT_NE(record->gear[13], nullptr);
    Show();
    EXPECT_EQ(window->GetSlot(0)->GetType(), kPistol);
    EXPECT_EQ(window->GetSlot(1)->GetType(), kRepairKit);
    // A click on the pistol's slot shows it in the information window: its maximum of
    // 200 as 94%.
    window->OnSlotClick(window->GetSlot(0), 0, 0);
    ASSERT_TRUE(root->infoText->IsOpen());
    EXPECT_EQ(root->infoText->GetItemType(), kPistol);
    EXPECT_TRUE(Shows(" / 94%")) << Texts();
    root->infoText->Close();  // it would stand over the bar

    if (record->buildType == 0) window->OnButtonClick(window->GetStartButton());
    ASSERT_EQ(record->buildType, 7) << "the repair runs";
    const float total = record->buildDuration;
    const std::int32_t decided = record->buildQuality;
    ASSERT_GT(total, 2.0f);
    Show();
    EXPECT_EQ(window->GetTotalTime(), total);
    // Half the time: half the bar. A build runs with the character's activity; seated
    // (kind 15) it moves by the whole amount.
    record->ApplyActivity(15, total / 2.0f);
    Show();
    EXPECT_NEAR(window->GetProgress(), 101, 1);
    EXPECT_NEAR(BarPixels(kBarFull), 101, 1);
    for (int step = 0; step < 100 && record->buildType != 0; ++step) record->ApplyActivity(15, 1.0f);
    ASSERT_EQ(record->buildType, 0) << "the repair ended";
    Show();
    EXPECT_EQ(BarPixels(kBarFull), 0) << "the bar is gone";
    // The pistol (tech 0, sub-skill 60, rand 2): wear 2 - 6 + 10 = 6 off the maximum 200,
    // and its condition is what the start decided, held to the new maximum.
    CS_BASEITEMDATA* repaired = record->gear[24];
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(repaired->GetType(), kPistol);
    EXPECT_EQ(repaired->GetCondition(1), 194);
    EXPECT_EQ(repaired->GetCondition(0), std::min(decided, 194));
    EXPECT_GT(repaired->GetCondition(0), 90);
    EXPECT_EQ(window->GetSlot(12)->GetType(), kPistol);
    EXPECT_NE(record->gear[13], nullptr) << "the kit is kept";
    // The information window shows the new maximum: 194 is 91%.
    window->OnSlotClick(window->GetSlot(12), 0, 0);
    EXPECT_EQ(root->infoText->GetItemType(), kPistol);
    EXPECT_TRUE(Shows(" / 91%")) << Texts();
}

}  // namespace buildwindowroad
