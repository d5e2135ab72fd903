// A repair on the main road: the installed client offline, run twice. The first run
// writes the profession's character, whose start items hold the training carbine and the
// repair kit; the test wears the carbine's condition in that dump. In the second run the
// carbine and the kit go into the first two work slots through the moves the build
// window's drop sends (controller message 134: the HUD hands a dragged item to the
// split/move window, which does not deliver drops yet), the menu bar's "Build" caption
// opens the window, and a click on "start" begins the repair. The shots show the bar
// running and, after the build time of the client's own clock, gone, and the carbine's
// information; the dump written at leave holds the carbine in the result slot with the
// maximum worn by the repair rule and its condition mended to it. The carbine's tech level
// of -1000 makes the repair 2^(1.2 - 5) x 75 = 5.4 s long: with a tech level of 0 or more
// it takes at least 43 s, the skill factor being at most 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "host/winmain.h"
#include "iface/baseiface.h"
#include "iface/ifacebuildwindow.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacemenubar.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedclientrun.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedlayout.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

namespace fs = std::filesystem;
using installedclient::Dump;

constexpr int repair_road_test_Carbine = 151, repair_road_test_Kit = 150;
// The wear the test gives the carbine: condition 90 of a maximum of 200.
constexpr int repair_road_test_Worn = 90, repair_road_test_Maximum = 200;
constexpr int repair_road_test_BuildButton = 6;

struct repair_road_test_Layout {
    int buildX = 0, buildY = 0;  // the bar's "Build" caption
    std::string caption;
    int windowX = 0, windowY = 0;  // the build window's screen place
    int startX = 0, startY = 0;    // its "start" button's centre
};

// Where the bar and the build window lay themselves out on the installation: from 1024
// pixels wide the bar is the same, and the window keeps its place.
bool repair_road_test_Measure(const fs::path& install, repair_road_test_Layout* layout) {
    return testsupport::LookAtInstalledHud(install, [&](BASEIFACE& root) {
        IFACETEXTBUTTON* build = root.menuBar->GetWindowButton(repair_road_test_BuildButton);
        IFACEBUILDWINDOW* window = root.build;
        if (!build || !window || !window->GetStartButton()) return false;
        layout->buildX = build->GetX() + build->GetWidth() / 2;
        layout->buildY = build->GetY() + build->GetHeight() / 2;
        layout->caption = build->GetText() ? build->GetText() : "";
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        window->AddScreenOffset(&x, &y);
        layout->windowX = x;
        layout->windowY = y;
        x = y = 0;
        IFACEOBJECT* start = window->GetStartButton();
        start->AddScreenOffset(&x, &y);
        start->GetSize(&w, &h);
        layout->startX = x + w / 2;
        layout->startY = y + h / 2;
        return true;
    });
}

// The item records of the dump's inventory (chunk 5) and gear (chunk 6), as (offset,
// length) into the file's bytes, by inventory index or gear slot.
struct repair_road_test_Record {
    std::size_t at = 0, length = 0;
};
std::optional<repair_road_test_Record> repair_road_test_Find(const std::string& bytes, int chunk, int key) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    for (std::size_t at = 0; at + 3 <= bytes.size();) {
        const std::size_t length = byte(at + 1) | (byte(at + 2) << 8);
        const std::size_t body = at + 3, end = body + length;
        if (end > bytes.size()) return std::nullopt;
        if (byte(at) == chunk && length >= 2) {
            // The inventory counts its entries in 16 bits, the gear in 8; an inventory
            // entry's record follows three bytes (place), a gear entry's two (slot).
            const bool inventory = chunk == 5;
            std::size_t entry = body + (inventory ? 2 : 1);
            const int count = inventory ? byte(body) | (byte(body + 1) << 8) : byte(body);
            for (int i = 0; i < count && entry + 2 <= end; ++i) {
                const std::size_t size = byte(entry) | (byte(entry + 1) << 8);
                const std::size_t head = inventory ? 3 : 2;
                if (entry + 2 + size > end) break;
                const int id = inventory ? i : byte(entry + 2);
                if (id == key && size > head) return repair_road_test_Record{entry + 2 + head, size - head};
                entry += 2 + size;
            }
        }
        at = end;
    }
    return std::nullopt;
}
std::unique_ptr<CS_BASEITEMDATA> repair_road_test_Item(const std::string& bytes, const repair_road_test_Record& r) {
    return std::unique_ptr<CS_BASEITEMDATA>(
        CS_BASEITEMDATA::CreateFromRecord(nullptr, bytes.data() + r.at, static_cast<std::int32_t>(r.length)));
}

std::string repair_road_test_Move(int dx, int dy) { return "~" + std::to_string(dx) + "/" + std::to_string(dy); }

// The client's screen as its display log line says, else the picture's own size.
void repair_road_test_Screen(const std::string& log, int* width, int* height) {
    const std::size_t at = log.find(" without saving it");
    if (at == std::string::npos) return;
    const std::size_t from = log.rfind(' ', at - 1);
    int w = 0, h = 0;
    if (from != std::string::npos && std::sscanf(log.c_str() + from + 1, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

class RepairRoadTest : public installedclient::InstalledClientTest {};

TEST_F(RepairRoadTest, TheBuildWindowRepairsAWornWeaponInTheOfflineWorld) {
    repair_road_test_Layout layout;
    ASSERT_TRUE(repair_road_test_Measure(Install(), &layout));
    EXPECT_EQ(layout.caption, "Build");

    {
        installedclient::Options options;
        options.leaveAtFrame = 20;
        auto first = Start(options);
        ASSERT_TRUE(first->WaitForWorld()) << Log("Init.Log");
        first->OpenHooks();
        ASSERT_TRUE(first->WaitForLeave()) << Log("Init.Log");
        ASSERT_EQ(first->Finish().exitCode, 0);
    }
    // The profession's start items: where the carbine and the kit lie; the carbine is
    // made whole (two condition values at 255), and the test wears it.
    std::string bytes = testfiles::ReadFile(Install() / "Chartest.dat");
    int carbine = -1, kit = -1;
    const auto inventory = Dump(bytes).Inventory();
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        if (inventory[i].type == repair_road_test_Carbine) carbine = static_cast<int>(i);
        if (inventory[i].type == repair_road_test_Kit) kit = static_cast<int>(i);
    }
    ASSERT_GE(carbine, 0) << "the carbine is a start item";
    ASSERT_GE(kit, 0) << "the repair kit is a start item";
    {
        const auto record = repair_road_test_Find(bytes, 5, carbine);
        ASSERT_TRUE(record);
        auto item = repair_road_test_Item(bytes, *record);
        ASSERT_TRUE(item);
        ASSERT_EQ(item->GetConditionCount(), 2);
        EXPECT_EQ(item->GetCondition(0), 255);
        EXPECT_EQ(item->GetCondition(1), 255);
        item->SetCondition(0, repair_road_test_Worn);
        item->SetCondition(1, repair_road_test_Maximum);
        std::string written(record->length + 16, '\0');
        ASSERT_EQ(item->WriteRecord(written.data(), static_cast<std::int32_t>(written.size())),
                  static_cast<std::int32_t>(record->length));
        bytes.replace(record->at, record->length, written.data(), record->length);
        testfiles::WriteFile(Install() / "Chartest.dat", bytes);
    }

    // The screen the HUD lays out on, as the display log line of the first run says.
    int width = 0, height = 0;
    repair_road_test_Screen(Log(""), &width, &height);
    ASSERT_GE(width, 1024) << "the display log line";

    // Frames from the world's entry: the two moves the window's drop sends (the later
    // entry first, so the earlier keeps its index), TAB, the cursor to the top-left corner
    // and onto "Build", a click, a shot of the window; then onto "start", a click; four
    // frames on, a shot of the running bar (standing still, the repair's 5.4 s run at eight
    // times the clock: a frame of up to 0.16 s leaves it running), hold 12 s, a shot; a
    // click on the result slot, a shot of its
    // information; back to play, Escape, and yes on the quit question at the centre (the
    // cursor stays where cursor mode left it).
    const int first = std::max(carbine, kit), second = std::min(carbine, kit);
    const auto target = [&](int index) { return index == carbine ? 12 : 13; };
    const int resultX = layout.windowX + 353, resultY = layout.windowY + 90;
    installedclient::Options options;
    options.messages = "5@134:" + testsupport::MoveRequestHex(3, first, 2, target(first)) + ",6@134:" +
                       testsupport::MoveRequestHex(3, second, 2, target(second));
    const std::string corner = repair_road_test_Move(-5000, -5000);
    options.keys = "10=TAB,20" + corner + ",25" + repair_road_test_Move(layout.buildX, layout.buildY) +
                   ",35+LMB,39-LMB,65" + corner + ",70" + repair_road_test_Move(layout.startX, layout.startY) +
                   ",80+LMB,84-LMB,94" + corner + ",96" + repair_road_test_Move(resultX, resultY) +
                   ",100+LMB,104-LMB,120=TAB,140=ESC,150" + corner + ",155" +
                   repair_road_test_Move(width / 2 - 36, height / 2 + 27) + ",170+LMB,174-LMB";
    options.shots = "60,88,92,115";
    options.environment.push_back(std::string(kHooksWaitAtFramesVariable) + "=90?+12000");
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log");
    run->OpenHooks();
    const bool shots = run->WaitForShots(4, std::chrono::seconds(120));
    const bool left = shots && run->WaitForLeave();
    const auto& result = run->Finish();
    ASSERT_TRUE(shots) << Log("Init.Log") << Log("error_");
    ASSERT_TRUE(left) << Log("Init.Log");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    // The dump: the carbine in the result slot (24), the kit kept in its work slot, the
    // carbine's slot empty. Its maximum lost the wear of tech level -1000 with no repair
    // sub-skill (rand % 4 - min((0 + 500) / 10, 6) + 10: 4 to 7), and its condition was
    // mended to the new maximum (the start held 200).
    const std::string after = testfiles::ReadFile(Install() / "Chartest.dat");
    const auto gear = Dump(after).Gear();
    ASSERT_EQ(gear.count(24), 1u) << "the result slot";
    EXPECT_EQ(gear.at(24), repair_road_test_Carbine);
    EXPECT_EQ(gear.count(12), 0u);
    ASSERT_EQ(gear.count(13), 1u);
    EXPECT_EQ(gear.at(13), repair_road_test_Kit) << "the tool is kept";
    const auto repairedAt = repair_road_test_Find(after, 6, 24);
    ASSERT_TRUE(repairedAt);
    auto repaired = repair_road_test_Item(after, *repairedAt);
    ASSERT_TRUE(repaired);
    ASSERT_EQ(repaired->GetConditionCount(), 2);
    const int maximum = repaired->GetCondition(1);
    EXPECT_GE(maximum, repair_road_test_Maximum - 7);
    EXPECT_LE(maximum, repair_road_test_Maximum - 4);
    EXPECT_EQ(repaired->GetCondition(0), maximum);

    // The pictures are the back buffer, which may be smaller than the screen the HUD lays
    // out on.
    const auto pictures = Shots();
    ASSERT_GE(pictures.size(), 4u);
    const auto before = installedclient::LoadPicture(pictures[0]);
    const auto running = installedclient::LoadPicture(pictures[1]);
    const auto ended = installedclient::LoadPicture(pictures[2]);
    const auto information = installedclient::LoadPicture(pictures[3]);
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(running.width, before.width);
    ASSERT_EQ(ended.width, before.width);
    const auto X = [&](int x) { return x * before.width / width; };
    const auto Y = [&](int y) { return y * before.height / height; };
    // The bar: the window's place + (53, 140), 203 wide and 9 high; the percentage stands
    // right of it, centred 222 pixels right of its start.
    const int barX = layout.windowX + 53, barY = layout.windowY + 140;
    const long barArea = (X(barX + 203) - X(barX)) * (Y(barY + 8) - Y(barY + 1));
    const long runningBar = running.Differing(before, X(barX), Y(barY + 1), X(barX + 203), Y(barY + 8));
    const long endedBar = ended.Differing(before, X(barX), Y(barY + 1), X(barX + 203), Y(barY + 8));
    EXPECT_GT(runningBar, 0) << "the bar runs";
    EXPECT_LT(runningBar, barArea) << "but has not run through";
    EXPECT_LE(endedBar, barArea / 20) << "the bar is gone: the empty strip as before the start";
    const long runningText = running.Differing(before, X(barX + 205), Y(barY - 5), X(barX + 245), Y(barY + 15));
    const long endedText = ended.Differing(before, X(barX + 205), Y(barY - 5), X(barX + 245), Y(barY + 15));
    EXPECT_GT(runningText, 3) << "the percentage is written";
    EXPECT_LE(endedText, 3) << "and gone with the bar";
    // The carbine shows in the result slot, no longer in the first work slot.
    const int slotX = layout.windowX + 44, slotY = layout.windowY + 54;
    EXPECT_GT(ended.Differing(before, X(resultX - 30), Y(resultY - 30), X(resultX + 30), Y(resultY + 30)), 50);
    EXPECT_GT(ended.Differing(before, X(slotX), Y(slotY), X(slotX + 32), Y(slotY + 32)), 20);
    // A click on it opens its information window (at 100, 120, over the build window).
    EXPECT_GT(information.Differing(ended, X(110), Y(122), X(500), Y(182)), (X(500) - X(110)) * (Y(182) - Y(122)) / 4)
        << "the information window";
}

}  // namespace
