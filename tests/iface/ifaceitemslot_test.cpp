// The item slot's own logic, with a controller that records what it is asked: what the
// slot shows after each change, which drags start, what a drop sends (message 134, the
// drop onto an item, the parent's share), the context entries and the tooltip; and the
// overlay frames of animated items over a definitions folder of the test's own (frames
// per row, the one-second step, rows the client must not divide by).
#include "iface/ifaceitemslot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "iface/huddragdata.h"
#include "iface/ifacewindow.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingplayercontroller.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/ctrlactor.h"

namespace ifaceitemslot_test {

using testfiles::DefinitionRows;

// The item types of the test's tables.
constexpr std::uint16_t kImplant = 501;   // 1 x 1, kind 4: the inventory offers "use"
constexpr std::uint16_t kWeapon = 502;    // 2 x 1, an overlay of 8 frames at 4 a second, 4 to a row
constexpr std::uint16_t kFlat = 503;      // size 0 x 0 (counts as 1 x 1), the same overlay sheet
constexpr std::uint16_t kNoFrames = 504;  // overlay of 0 frames
constexpr std::uint16_t kNoFps = 505;     // overlay at 0 frames a second
// Four cells of 32 pixels make a frame 128 pixels wide, so 64 / 128 leaves 0 frames to a row. That
// 0 is the divisor this row is here to provoke.
constexpr std::uint16_t kWide = 506;      // 4 x 1 on a sheet 64 pixels wide: no frame fits
constexpr std::uint16_t kHuge = 507;      // 20 x 20 (counts as 8 x 8)
constexpr std::uint16_t kUnknown = 999;   // no row

using testsupport::Get;

using RecordingController = testsupport::RecordingPlayerController;

// A parent window that records the drops handed to it.
class DropWindow : public IFACEWINDOW {
public:
    // The base class gets the address of a static rectangle because it is constructed before this
    // class's own members. A plain member would not have been initialised yet at that point.
    DropWindow() : IFACEWINDOW(nullptr, &kRect, "dropwindow") {}
    // The request is copied out of the drag, so later changes to the drag do not alter what a test
    // reads from the list. Returning true reports the drop as taken.
    bool Drop(std::int32_t, std::int32_t, HUDDRAGDATA* drag) override {
        drops.push_back(drag->move);
        return true;
    }
    static constexpr RECT kRect{0, 0, 400, 300};
    std::vector<HUDMOVEREQUEST> drops;
};

// Both callback interfaces write into one list, so a test can check the order of events across
// them. Slot() hands this object over as the notifier; its listener half is connected only when a
// test calls SetListener.
class Notifier : public IFACEMOUSENOTIFIER, public IFACEBUTTONLISTENER {
public:
    void OnSlotHover(IFACEOBJECT*, BYTE down) override { heard.push_back(down ? "hover down" : "hover"); }
    void OnSlotClick(IFACEOBJECT*, std::int32_t, std::int32_t) override { heard.push_back("click"); }
    void OnSlotDoubleClick(IFACEOBJECT*, std::int32_t, std::int32_t) override { heard.push_back("double"); }
    void OnSlotDragMove(IFACEOBJECT*, std::int32_t, std::int32_t) override { heard.push_back("drag"); }
    void OnSlotContextCommand(IFACEOBJECT*, std::uint32_t entry) override {
        heard.push_back("context " + std::to_string(entry));
    }
    void OnButtonDoubleClick(IFACEOBJECT*) override { heard.push_back("listener double"); }
    std::vector<std::string> heard;
};

// Each test gets its own definitions folder, database, host context and controller. The context
// and the controller are members that the interface code reaches through global pointers, so they
// are installed in SetUp and taken out again in TearDown before the members are destroyed.
class ItemSlot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        // This has to run before the two Write calls below, which put the real rows into files of
        // the same folder.
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        // Only the id, the size in cells and the kind differ between items. The name is built from
        // the id, which is where the tooltip test's "Thing 501" comes from.
        auto item = [](std::uint16_t id, int w, int h, int type) {
            return testfiles::DefinitionRow{{"EntryId", std::to_string(id)},
                                            {"Name", "Thing " + std::to_string(id)},
                                            {"BitmapId", "10"},
                                            {"BitmapSubId", "0"},
                                            {"BitmapSizeX", std::to_string(w)},
                                            {"BitmapSizeY", std::to_string(h)},
                                            {"Type", std::to_string(type)}};
        };
        Write("Items.csv", {item(kImplant, 1, 1, 4), item(kWeapon, 2, 1, 1), item(kFlat, 0, 0, 0),
                            item(kNoFrames, 1, 1, 0), item(kNoFps, 1, 1, 0), item(kWide, 4, 1, 0),
                            item(kHuge, 20, 20, 0)});
        // The size is the width of the overlay sheet in pixels, not in cells: 256 holds four
        // frames of a 2 x 1 item, at 64 pixels each.
        auto overlay = [](std::uint16_t id, int size, int frames, int fps) {
            return testfiles::DefinitionRow{{"EntryId", std::to_string(id)}, {"BitmapId", "11"},
                                            {"Size", std::to_string(size)},   {"Frames", std::to_string(frames)},
                                            {"Fps", std::to_string(fps)},     {"BlendMode", "1"}};
        };
        Write("ItemOverlays.csv", {overlay(kWeapon, 256, 8, 4), overlay(kFlat, 256, 8, 4), overlay(kNoFrames, 256, 0, 4),
                                   overlay(kNoFps, 256, 8, 0), overlay(kWide, 64, 8, 4), overlay(kHuge, 256, 8, 4)});
        // The database is built from the files written above, so rows added after this line would
        // not be found. A throw is turned into a fatal failure, which keeps the test body from
        // running without definitions.
        ASSERT_NO_THROW(Def::CreateDatabase());
        // Change times are read from this clock in milliseconds, so the first SetItem of a test is
        // stamped 12500 unless the test moves the time.
        context.time = 12.5f;
        SetIFACEContext(&context);
        SetIFACEController(&controller);
    }
    // The slots are locals of the test bodies, so they are already gone here. The global pointers
    // are cleared first, then the items are deleted while the definitions still exist, and the
    // database goes last.
    void TearDown() override {
        SetIFACEController(nullptr);
        SetIFACEContext(nullptr);
        // The fixture owns the items and the slots only point at them. One item may therefore sit
        // in two slots at once, as in the range test, and is still deleted exactly once.
        for (CS_ITEMDATA* item : items) DeleteItemData(item);
        Def::DestroyDatabase();
    }
    void Write(const char* file, const std::vector<testfiles::DefinitionRow>& rows) {
        testfiles::WriteFile(logs / "definitions" / file, DefinitionRows(file, rows));
    }
    // The one-byte section handed to the constructor is this function's own parameter, so its
    // address is valid only until the call returns. Every item made here is recorded for TearDown;
    // a test must not delete it itself.
    CS_BASEITEMDATA* Item(std::uint16_t type, std::uint8_t load = 0) {
        auto* item = new CS_BASEITEMDATA(nullptr, type, itemrecord::SectionLoad, &load, 1);
        items.push_back(item);
        return item;
    }
    // The default rectangle is 32 x 32 pixels, one icon cell. The caller's unique_ptr has to end
    // with the test body, because the slot refers to the notifier and to items that the fixture
    // gives up afterwards.
    std::unique_ptr<IFACEITEMSLOT> Slot(IFACEOBJECT* parent, std::int32_t container, std::int32_t position,
                                        RECT rect = RECT{10, 10, 42, 42}) {
        return std::make_unique<IFACEITEMSLOT>(parent, &rect, container, position, &notifier, nullptr, nullptr);
    }

    testfiles::LogFolder logs;
    // As a member it is constructed before SetUp changes the folders, and because members are
    // destroyed in reverse order it goes before the log folder does.
    testfiles::SavedFolders saved;
    // Value-initialised, and the tests count on what that leaves out: without a HUD a hover does
    // not highlight, and without a texture manager an overlay frame has no bitmap.
    HOSTCONTEXT context{};
    RecordingController controller;
    Notifier notifier;
    std::vector<CS_ITEMDATA*> items;
};

// Walks one slot through its three states: empty, showing an item record, and showing a bare type
// without a record. The previous item and the change time are checked at each step, so the order
// of the calls matters.
TEST_F(ItemSlot, SetClearAndResetKeepTheShownAndThePreviousItem) {
    auto slot = Slot(nullptr, 3, 0x0102);
    EXPECT_TRUE(slot->IsEmpty());
    EXPECT_EQ(slot->IsActive(), 1);
    EXPECT_EQ(slot->GetContextMask(0, 0), 0u) << "an empty slot offers nothing";

    CS_BASEITEMDATA* first = Item(kImplant);
    CS_BASEITEMDATA* second = Item(kWeapon);
    // The second argument is the lock, read back below by IsLocked. The return value is the type
    // now shown, which is why passing null at the end of the test gives 0.
    EXPECT_EQ(slot->SetItem(first, 1, 0), kImplant);
    EXPECT_EQ(slot->GetItem(), first);
    EXPECT_EQ(slot->IsLocked(), 1);
    EXPECT_EQ(slot->GetChangeTime(), 12500) << "the host's time in milliseconds";

    context.time = 13.0f;
    EXPECT_EQ(slot->SetItem(second, 0, 1), kWeapon);
    EXPECT_EQ(slot->GetPreviousItem(), first);
    EXPECT_EQ(slot->GetChangeTime(), 13000);
    context.time = 14.0f;
    // Going back to the item shown just before keeps the old stamp, 13000 instead of 14000, yet
    // the previous item still changes over to the second one.
    slot->SetItem(first, 0, 1);
    EXPECT_EQ(slot->GetChangeTime(), 13000) << "the item shown before is no change";
    EXPECT_EQ(slot->GetPreviousItem(), second);

    slot->ResetItem();
    EXPECT_EQ(slot->GetChangeTime(), 0) << "with an item the change is forgotten";

    slot->ClearItem(kWeapon);
    EXPECT_EQ(slot->GetItem(), nullptr) << "a cleared slot has no record";
    EXPECT_FALSE(slot->IsEmpty()) << "and keeps showing the type";
    EXPECT_EQ(slot->GetType(), kWeapon);
    EXPECT_EQ(slot->GetPreviousItem(), first);
    // ResetItem depends on the state. With a record present it zeroed the change time above; here,
    // with only a type left, it drops the previous item.
    slot->ResetItem();
    EXPECT_EQ(slot->GetPreviousItem(), nullptr) << "without an item the previous one is forgotten";
    // Type 0 stands for nothing shown, so this is the call that really empties a slot. The other
    // tests use it to start from an empty one.
    slot->ClearItem(0);
    EXPECT_TRUE(slot->IsEmpty());
    EXPECT_EQ(slot->SetItem(nullptr, 0, 1), 0);
}

TEST_F(ItemSlot, ADragStartsOnlyFromAnUnlockedShownItemWithOneOfOne) {
    auto slot = Slot(nullptr, 3, 5);
    HUDDRAGDATA drag;
    EXPECT_FALSE(slot->BeginDrag(0, 0, &drag)) << "empty";
    slot->SetItem(Item(kImplant), 1, 1);
    EXPECT_FALSE(slot->BeginDrag(0, 0, &drag)) << "locked";
    slot->SetItem(Item(kImplant), 0, 1);
    // The slot was unlocked just before and still shows a type, so the refusal that follows can
    // only come from the missing record.
    slot->ClearItem(kImplant);
    EXPECT_FALSE(slot->BeginDrag(0, 0, &drag)) << "cleared with a type: shown, but no record to move";
    // A refused drag must leave no trace: the slot is not marked as dragging and the drag record
    // keeps its initial type of 0.
    EXPECT_EQ(slot->IsDragging(), 0);
    EXPECT_EQ(drag.itemType, 0);

    slot->SetItem(Item(kWeapon), 0, 1);
    ASSERT_TRUE(slot->BeginDrag(0, 0, &drag));
    EXPECT_EQ(drag.itemType, kWeapon);
    EXPECT_EQ(drag.amount, 1u);
    EXPECT_EQ(drag.maxAmount, 1u);
    EXPECT_EQ(slot->IsDragging(), 1);
}

// Both ends of a drag get a Drop call, and between them they may send only one message. Each case
// therefore runs the whole exchange and counts what has arrived after both calls.
TEST_F(ItemSlot, DropsSendTheMoveTheDropOnAnItemOrHandTheDragToTheWindow) {
    DropWindow window;
    auto source = Slot(&window, 3, 0x0201);
    auto target = Slot(&window, 2, 7);
    CS_BASEITEMDATA* moved = Item(kImplant);

    struct Case {
        const char* name;
        bool onTarget;        // dropped on the target slot, else outside every window
        bool targetHolds;     // the target slot shows an item
        std::uint32_t amount;
        std::uint32_t message;  // what the controller gets; 0 none
    };
    const Case cases[] = {
        {"outside every window", false, false, 1, 134},
        {"on an empty slot", true, false, 1, 134},
        {"on an occupied slot", true, true, 1, 108},
        {"more than one, to the window", true, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller and the window outlive a case, so their records are emptied here;
        // otherwise the counts of one below would include earlier cases.
        controller.messages.clear();
        window.drops.clear();
        // The source emptied itself in the case before and needs its item again. Clearing the
        // target removes the weapon left by the occupied case, so the last case really meets an
        // empty slot.
        source->SetItem(moved, 0, 1);
        target->ClearItem(0);
        if (c.targetHolds) target->SetItem(Item(kWeapon), 0, 1);
        HUDDRAGDATA drag;
        ASSERT_TRUE(source->BeginDrag(0, 0, &drag));
        // BeginDrag always set 1 of 1 for these items, so a larger amount has to be written in
        // afterwards to reach the path that hands the drag to the window.
        drag.amount = c.amount;
        drag.kind = 1;
        drag.sourceObject = source.get();
        drag.sourceWindow = &window;
        if (c.onTarget) {
            drag.targetObject = target.get();
            drag.targetWindow = &window;
        }
        // As the split/move window completes it: the source first, then the target.
        EXPECT_TRUE(source->Drop(0, 0, &drag));
        EXPECT_EQ(source->IsDragging(), 0);
        EXPECT_TRUE(source->IsEmpty()) << "the source empties itself at once";
        EXPECT_EQ(source->GetItem(), nullptr);
        if (c.onTarget) {
            EXPECT_TRUE(target->Drop(0, 0, &drag));
        }

        // Message 108 also carries questions that have nothing to do with drops, told apart by the
        // 16-bit number at its start. Only number 121 is the drop onto an item, so the others must
        // not be counted.
        std::vector<testsupport::RecordingPlayerController::Message> sent;
        for (const auto& m : controller.messages)
            if (m.id == 134 || (m.id == 108 && Get<std::uint16_t>(m.bytes, 0) == 121)) sent.push_back(m);
        if (c.message == 0) {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(window.drops.size(), 1u);
            // The request handed to the window names the target slot's container, 2, but position
            // 0 and not the slot's own 7.
            EXPECT_EQ(window.drops[0].targetContainer, 2);
            EXPECT_EQ(window.drops[0].targetPosition, 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        const auto& bytes = sent[0].bytes;
        EXPECT_EQ(sent[0].id, c.message);
        // Layout of the move record: source container in byte 0, source position at 2, target
        // container in byte 4, target position at 6, amount at 8. Positions and amount take 16
        // bits. A drop outside every window is written as container 1, position 0.
        if (c.message == 134) {
            ASSERT_EQ(bytes.size(), 10u);
            EXPECT_EQ(bytes[0], 3);
            EXPECT_EQ(Get<std::uint16_t>(bytes, 2), 0x0201);
            EXPECT_EQ(bytes[4], c.onTarget ? 2 : 1);
            EXPECT_EQ(Get<std::uint16_t>(bytes, 6), c.onTarget ? 7 : 0);
            EXPECT_EQ(Get<std::uint16_t>(bytes, 8), 1);
        } else {
            // The same four fields as in the move record, shifted by two bytes because the number
            // 121 comes first. The checks here cover no amount.
            ASSERT_EQ(bytes.size(), 12u);
            EXPECT_EQ(bytes[2], 3);
            EXPECT_EQ(Get<std::uint16_t>(bytes, 4), 0x0201);
            EXPECT_EQ(bytes[6], 2);
            EXPECT_EQ(Get<std::uint16_t>(bytes, 8), 7);
        }
    }
}

TEST_F(ItemSlot, ADropOnItselfDoesNothing) {
    auto slot = Slot(nullptr, 3, 4);
    CS_BASEITEMDATA* item = Item(kImplant);
    slot->SetItem(item, 0, 1);
    HUDDRAGDATA drag;
    ASSERT_TRUE(slot->BeginDrag(0, 0, &drag));
    // Source and target are the same object, which is how the slot can tell this case. It must end
    // the drag, keep its item and report the drop as not taken.
    drag.sourceObject = drag.targetObject = slot.get();
    EXPECT_FALSE(slot->Drop(0, 0, &drag));
    EXPECT_EQ(slot->GetItem(), item);
    EXPECT_EQ(slot->IsDragging(), 0);
    EXPECT_TRUE(controller.Of(134).empty());
}

// The record holds a container in one byte and a position in 16 bits. Cut to size, container 256
// would become 0 and -1 would become 255, while position 65536 would become 0 and -2 would become
// 65534: each a valid-looking place that the player never chose.
TEST_F(ItemSlot, AContainerOrPositionTheMoveRecordCannotHoldIsNeverSent) {
    for (auto [container, position] : {std::pair{256, 0}, std::pair{-1, 0}, std::pair{3, 65536}, std::pair{3, -2}}) {
        SCOPED_TRACE(std::to_string(container) + "/" + std::to_string(position));
        controller.messages.clear();
        auto wide = Slot(nullptr, container, position);
        auto fine = Slot(nullptr, 3, 1);
        CS_BASEITEMDATA* item = Item(kImplant);
        // From the wide slot outward.
        wide->SetItem(item, 0, 1);
        HUDDRAGDATA out;
        // Picking the item up still works from such a slot; the refusal comes at the drop.
        ASSERT_TRUE(wide->BeginDrag(0, 0, &out));
        out.sourceObject = wide.get();
        wide->Drop(0, 0, &out);
        EXPECT_EQ(wide->GetItem(), item) << "nothing moved, so the slot keeps it";
        // From a good slot onto the wide one.
        fine->SetItem(item, 0, 1);
        HUDDRAGDATA in;
        ASSERT_TRUE(fine->BeginDrag(0, 0, &in));
        in.sourceObject = fine.get();
        in.targetObject = wide.get();
        fine->Drop(0, 0, &in);
        // The wide slot still holds the item from the first half. It is emptied so that the drop
        // takes the path for an empty slot, the one that would send message 134.
        wide->ClearItem(0);
        wide->Drop(0, 0, &in);
        EXPECT_TRUE(controller.Of(134).empty());
    }
    // Checked once after the loop, so it shows that a refusal was logged, not that every case
    // logged one.
    EXPECT_NE(logs.ErrorLog().find("refused"), std::string::npos);
}

TEST_F(ItemSlot, TheInventoryOffersUseForItsKindsAndUseSendsTheRequest) {
    auto inventory = Slot(nullptr, 3, 9);
    auto gear = Slot(nullptr, 2, 9);
    inventory->SetItem(Item(kImplant), 0, 1);
    gear->SetItem(Item(kImplant), 0, 1);
    // Bit n of the mask stands for entry n, so 3 is entries 0 and 1 and 2 is entry 1 alone. Entry
    // 0 needs both container 3 and a suitable kind: the same implant in container 2 does not get
    // it.
    EXPECT_EQ(inventory->GetContextMask(0, 0), 3u) << "entries 0 and 1";
    EXPECT_EQ(gear->GetContextMask(0, 0), 2u);
    inventory->SetItem(Item(kWeapon), 0, 1);
    EXPECT_EQ(inventory->GetContextMask(0, 0), 2u) << "a weapon is not used from here";

    // Commands count from 1 while mask bits count from 0, so command 1 is the "use" of bit 0 and
    // command 2 is bit 1. Only the first sends a request; both are passed on to the notifier.
    EXPECT_TRUE(inventory->OnContextCommand(0, 0, 1));
    const auto requests = controller.Of(203);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].bytes.size(), 8u);
    EXPECT_EQ(Get<std::int32_t>(requests[0].bytes, 0), 6);
    // The second number of the request is the slot's position, 9 in this test.
    EXPECT_EQ(Get<std::int32_t>(requests[0].bytes, 4), 9);
    EXPECT_TRUE(inventory->OnContextCommand(0, 0, 2));
    EXPECT_EQ(controller.Of(203).size(), 1u) << "entry 1 is the owner's";
    EXPECT_EQ(notifier.heard, (std::vector<std::string>{"context 1", "context 2"}));
}

TEST_F(ItemSlot, MouseEventsGoToTheNotifierAndADoubleClickIsFollowedByAClick) {
    auto slot = Slot(nullptr, 3, 0);
    // The same object now also hears the button listener's events. One double click therefore
    // leaves two entries, the notifier's "double" first and the listener's after it.
    slot->SetListener(&notifier);
    EXPECT_TRUE(slot->OnHover(1, 1, 1));
    EXPECT_EQ(slot->IsHighlighted(), 0) << "no drag pending without a HUD";
    EXPECT_TRUE(slot->OnClick(1, 1));
    // Unlike the other mouse events this one answers false, although both receivers were told.
    EXPECT_FALSE(slot->OnDoubleClick(1, 1));
    EXPECT_TRUE(slot->OnDragMove(1, 1));
    EXPECT_EQ(notifier.heard,
              (std::vector<std::string>{"hover down", "click", "double", "listener double", "drag"}));
}

TEST_F(ItemSlot, TheTooltipNamesTheTypeAndAGamemasterSeesItsId) {
    auto slot = Slot(nullptr, 3, 0);
    char buffer[64] = "untouched";
    EXPECT_FALSE(slot->GetTooltip(0, 0, sizeof buffer, buffer)) << "empty";
    slot->SetItem(Item(kWeapon), 0, 1);
    // Leaves the slot with a type and no record, so the name below has to come from the
    // definitions.
    slot->ClearItem(kImplant);
    ASSERT_TRUE(slot->GetTooltip(0, 0, sizeof buffer, buffer));
    EXPECT_STREQ(buffer, "Thing 501") << "the type's name, without a record";
    controller.gmLevel = 2;
    ASSERT_TRUE(slot->GetTooltip(0, 0, sizeof buffer, buffer));
    EXPECT_STREQ(buffer, "Thing 501 - ITEM ID: 501");
    // Twelve bytes hold eleven characters and the terminator: "Thing 501" is nine, and the space
    // and the dash fill the rest.
    char small[12];
    ASSERT_TRUE(slot->GetTooltip(0, 0, sizeof small, small));
    EXPECT_STREQ(small, "Thing 501 -") << "cut to the buffer";
}

TEST_F(ItemSlot, TheUsabilityQuestionNamesTheItemOrTheType) {
    auto slot = Slot(nullptr, 3, 0);
    CS_BASEITEMDATA* item = Item(kImplant);
    slot->SetItem(item, 0, 1);
    // Each Draw asks the controller once, so drawing in both states gives the two messages
    // compared below: one with a record, one with only a type.
    slot->Draw(1.0f);
    slot->ClearItem(kWeapon);
    slot->Draw(1.0f);
    const auto asked = controller.Of(108);
    ASSERT_EQ(asked.size(), 2u);
    // The sizes are asserted before anything is read, since the reads below go to offset 8 and
    // take a whole pointer there.
    for (const auto& m : asked) ASSERT_EQ(m.bytes.size(), 16u);
    EXPECT_EQ(Get<std::uint16_t>(asked[0].bytes, 0), 108);
    EXPECT_EQ(Get<CS_ITEMDATA*>(asked[0].bytes, 8), item);
    // Without a record the question has another number, 162 instead of 108, and the field at
    // offset 8 holds the type id in place of the item pointer.
    EXPECT_EQ(Get<std::uint16_t>(asked[1].bytes, 0), 162);
    EXPECT_EQ(Get<std::uint16_t>(asked[1].bytes, 8), kWeapon);
}

// --- overlay frames

TEST_F(ItemSlot, OverlayFramesStepAtMostOneSecondAndWalkTheSheetRowByRow) {
    const Def::Item* weapon = FindItemDef(kWeapon);
    ASSERT_NE(weapon, nullptr);
    // One record serves the whole walk. Each expected frame builds on the one before, so the steps
    // cannot be reordered or tested singly.
    ITEMOVERLAYFRAME frame;
    struct Step {
        float time;
        std::int32_t column, row;
    };
    // 4 frames a second, 8 frames, a 2 x 1 item: 256 / 64 = 4 frames to a row.
    const Step steps[] = {
        {100.0f, 0, 1},   // the first call steps by min(100, 1) s: frame 4
        {100.25f, 1, 1},  // + 1
        {100.5f, 2, 1},
        {105.5f, 2, 0},   // a 5-second gap steps 4 frames only: 6 + 4 = 10 mod 8
        {105.75f, 3, 0},
        {105.0f, 3, 0},   // a clock that went back: no step
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        GetItemOverlayFrame(&frame, nullptr, weapon, step.time, 32);
        EXPECT_EQ(frame.column, step.column);
        EXPECT_EQ(frame.row, step.row);
        // Worked through for frame 6: column 6 mod 4 = 2 and row 6 / 4 = 1, so the source runs
        // from 128 to 192 across and from 32 to 64 down.
        EXPECT_EQ(frame.source.left, step.column * 64);
        EXPECT_EQ(frame.source.top, step.row * 32);
        EXPECT_EQ(frame.source.right, step.column * 64 + 64);
        EXPECT_EQ(frame.source.bottom, step.row * 32 + 32);
        EXPECT_EQ(frame.flags, 0x20062u) << "additive";
        EXPECT_EQ(frame.bitmap, nullptr) << "no texture manager";
        // Released after every step, yet the next step carries on from the frame reached: a
        // release must not restart the animation.
        ReleaseItemOverlay(&frame);
    }
}

TEST_F(ItemSlot, RowsWithoutFramesOrWithSizesBelowOneNeverDivideByZero) {
    struct Case {
        const char* name;
        std::int32_t type;
        bool frame;      // a source rectangle
        std::int32_t w;  // its width when there is one
    };
    const Case cases[] = {
        {"size 0 counts as one cell", kFlat, true, 32},
        {"no frames", kNoFrames, false, 0},
        {"no frames a second", kNoFps, false, 0},
        {"a sheet narrower than one frame", kWide, false, 0},
        {"sizes above 8 count as 8", kHuge, false, 0},  // 256 / (32 x 8) = 1 to a row
        {"no overlay row", kImplant, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Def::Item* definition = FindItemDef(c.type);
        ASSERT_NE(definition, nullptr);
        ITEMOVERLAYFRAME frame;
        // Two calls with a growing time, so each row goes through a first step and a following
        // one.
        GetItemOverlayFrame(&frame, nullptr, definition, 0.3f, 32);
        GetItemOverlayFrame(&frame, nullptr, definition, 0.6f, 32);
        // Twenty cells are cut to 8, and 8 x 32 = 256 in both directions, which just fills the
        // sheet's width.
        if (c.type == kHuge) {
            EXPECT_EQ(frame.source.right - frame.source.left, 256);
            EXPECT_EQ(frame.source.bottom - frame.source.top, 256);
            continue;
        }
        EXPECT_EQ(frame.source.right - frame.source.left, c.w);
        // This holds for the size 0 item too, although its source is 32 pixels wide: a rectangle
        // alone does not make a frame.
        EXPECT_FALSE(frame.HasFrame());
    }
    EXPECT_EQ(ItemIconCellsX(*FindItemDef(kFlat)), 1);
    EXPECT_EQ(ItemIconCellsY(*FindItemDef(kHuge)), 8);
    ITEMOVERLAYFRAME none;
    // With a null definition the call must return normally and leave the record without a frame,
    // since looking up an unknown type gives null, as the last check shows.
    GetItemOverlayFrame(&none, nullptr, nullptr, 1.0f, 32);
    EXPECT_FALSE(none.HasFrame()) << "an unknown type has no definition to ask for";
    EXPECT_EQ(FindItemDef(kUnknown), nullptr);
}

}  // namespace ifaceitemslot_test
