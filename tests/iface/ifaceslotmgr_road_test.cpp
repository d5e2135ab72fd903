// The item slot grid inside a window on the sample installation, drawn through the real
// 2D layer on the headless device and read back: an item dragged to another cell drawn
// there, a tall item cell by cell, the load and stack numbers, the unusable tint, the
// upgrade outlines and the drop highlight; the slots keep their items through a relayout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/huddragdata.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifaceslotmgr.h"
#include "iface/ifacewindow.h"
#include "tests/support/driverscene.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/itemrecords.h"
#include "tests/support/recordingplayercontroller.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace slotmgr_road {

constexpr std::uint16_t kEnergyCell = 122;  // 1 x 1, icon 1: face #c0b020
constexpr std::uint16_t kRifle = 102;       // 2 x 3, icon 8: face #606020
constexpr std::uint32_t kCellFace = 0xc0b020, kRifleFace = 0x606020;
// With 10 columns and 8 shown rows the grid covers x 100 to 459 and y 100 to 387, well inside the
// 800 x 600 frame. Every expected pixel position in the tests is derived from these three numbers.
constexpr int kLeft = 100, kTop = 100, kCell = 36;

struct Rgb {
    int r, g, b;
};
// Lives in the same namespace as Rgb so that argument-dependent lookup finds it when a failed
// check streams a colour.
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// Works out the colour a texel should have after the grid multiplies it by a draw colour on a 0 to
// 255 scale. Each channel is cut, not rounded: red 192 under a colour channel of 128 gives 96.4,
// so 96. The alpha factor only scales the result and adds no background term, so it holds for
// drawing over black.
Rgb Tinted(std::uint32_t texel, const float* colour, float alpha = 255.0f) {
    const Rgb t = Channels(texel);
    const float a = alpha / 255.0f;
    return {int(t.r * colour[0] / 255.0f * a), int(t.g * colour[1] / 255.0f * a), int(t.b * colour[2] / 255.0f * a)};
}
// Compares channel by channel, with the tolerance itself still accepted: 96 against 100 passes at
// the default 4, 101 does not. The slack absorbs the rounding differences between Tinted and the
// device.
bool Near(Rgb a, Rgb b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The inventory the grid reads (53, 50) and whose stored positions it sets (51); items
// in the refused list are not usable (108).
class Inventory : public testsupport::RecordingPlayerController {
public:
    struct Entry {
        std::uint8_t column, row;
        CS_ITEMDATA* item;
    };
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // Recorded before any answer is decided, so messages that are refused below can still be
        // found later through Of(108). The base class's own answer is dropped.
        RecordingPlayerController::Receive(id, size, data);
        if (id != 108 || !data || size < 8) return id == 108;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        // The message is read by byte offset: the 16-bit sub-command at 0, a 32-bit index at 4,
        // column and row at 8 and 9, and the item pointer at 16. memcpy avoids reading through a
        // misaligned or wrongly typed pointer.
        std::memcpy(&sub, bytes, 2);
        std::int32_t index = 0;
        std::memcpy(&index, bytes + 4, 4);
        // Only sub-commands 50 and 51 depend on this. For 53 the same four bytes are where the
        // answer goes, and 108 carries its item pointer at offset 8 instead of an index.
        const bool known = index >= 0 && index < static_cast<std::int32_t>(entries.size());
        switch (sub) {
        case 53: {
            const auto count = static_cast<std::int32_t>(entries.size());
            std::memcpy(bytes + 4, &count, 4);
            return true;
        }
        case 50:
            // 24 bytes are the pointer's offset 16 plus an 8-byte pointer; a shorter buffer would
            // be written past its end.
            if (!known || size < 24) return false;
            bytes[8] = entries[static_cast<std::size_t>(index)].column;
            bytes[9] = entries[static_cast<std::size_t>(index)].row;
            std::memcpy(bytes + 16, &entries[static_cast<std::size_t>(index)].item, sizeof(CS_ITEMDATA*));
            return true;
        case 51:
            if (!known) return false;
            // The place is stored as given, with no test for overlap or range, so the next Refresh
            // reads back exactly what the grid sent.
            entries[static_cast<std::size_t>(index)].column = bytes[8];
            entries[static_cast<std::size_t>(index)].row = bytes[9];
            return true;
        case 108: {
            CS_ITEMDATA* item = nullptr;
            std::memcpy(&item, bytes + 8, sizeof item);
            // Items are compared by address, not by type, so one of two equal items can be refused
            // while the other stays usable.
            for (CS_ITEMDATA* refused : unusable)
                if (refused == item) return false;
            return true;
        }
        // Other sub-commands, such as the put 121, are accepted without touching the entries;
        // tests check them through the recorded bytes.
        default: return true;
        }
    }
    std::vector<Entry> entries;
    std::vector<CS_ITEMDATA*> unusable;
};

// Owns everything a grid needs to draw: the HUD on the device, the texts, the definitions, the
// interface root, a fake inventory and the grid. Tests fill inventory.entries, call Refresh so the
// grid reads them, then Show, and compare pixels of the finished frame.
class SlotGridRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 800, 600);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        root->SetHudMode(HudMode::Cursor);
        // From here on the grid's questions go to the fake inventory. It is a plain member of the
        // fixture, so it outlives the grid, and TearDown unsets it again.
        SetIFACEController(&inventory);
        info = std::make_unique<IFACEINFOTEXTWINDOW>(nullptr);
        grid = std::make_unique<IFACESLOTMGR>(1, 10, 8, 80, 80, 0, 0, 0, nullptr, nullptr, info.get());
    }
    // Takes things down against the direction of their use: the grid before the information window
    // it points to, and both before the items they may refer to. The context's text pointer is
    // cleared before the texts are destroyed, and the HUD, whose context the others were built on,
    // stops last. Resetting a pointer that a test has already emptied does nothing.
    void TearDown() override {
        grid.reset();
        info.reset();
        for (CS_ITEMDATA* item : items) DeleteItemData(item);
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Builds an item from a one-byte load section. The fixture keeps ownership through the items
    // list and deletes them in TearDown; inventory entries only borrow the pointer, so dropping an
    // entry never frees anything.
    CS_ITEMDATA* Item(std::uint16_t type, std::uint8_t load = 0) {
        auto* item = new CS_BASEITEMDATA(nullptr, type, itemrecord::SectionLoad, &load, 1);
        items.push_back(item);
        return item;
    }
    // Two frames: textures fetched in the first reach the device at the start of the next.
    void Show(float time = 0.0f, bool grey = false) {
        for (int settle = 0; settle < 2; ++settle)
            ASSERT_TRUE(hud.Frame([&] {
                if (grey) {
                    // The ground is laid line by line in the same frame and before the grid, so
                    // icons and numbers land on top of it. It covers the first four rows, 144
                    // lines from y 100.
                    const float ground[4] = {96.0f, 96.0f, 96.0f, 255.0f};
                    for (int y = kTop; y < kTop + 4 * kCell; ++y)
                        hud.screen.gfx.DrawLine(kLeft, y, 1.0f, kLeft + 10 * kCell, y, 0, 0, ground, IFACE_DrawFlags);
                }
                return grid->DrawGrid(time, kLeft, kTop, nullptr);
            }));
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
    }
    // Right and bottom are exclusive, since the size read is their difference: left 102 and right
    // 132 cover 30 columns. Each match adds one to the count.
    static int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 8) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
            count += Near(Channels(p), colour, tolerance);
        return count;
    }
    // The middle of a cell's icon face.
    static int CellX(int cell) { return kLeft + (cell % 10) * kCell + kCell / 2; }
    // Cell 12 is column 2, row 1, so its middle is x 100 + 72 + 18 = 190 and y 100 + 36 + 18 =
    // 154. This fits only while the grid is drawn at kLeft, kTop and not scrolled, because the
    // number is then both the cell and the shown slot.
    static int CellY(int cell) { return kTop + (cell / 10) * kCell + kCell / 2; }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    Inventory inventory;
    std::unique_ptr<IFACEINFOTEXTWINDOW> info;
    std::unique_ptr<IFACESLOTMGR> grid;
    std::vector<CS_ITEMDATA*> items;
};

TEST_F(SlotGridRoad, AnItemDraggedToCellFiveIsDrawnThere) {
    inventory.entries = {{0, 0, Item(kEnergyCell)}};
    ASSERT_TRUE(grid->Refresh());
    Show();
    const Rgb face = Tinted(kCellFace, hud.colors.Item);
    EXPECT_TRUE(Near(PixelAt(CellX(0), CellY(0)), face)) << PixelAt(CellX(0), CellY(0));
    EXPECT_TRUE(Near(PixelAt(CellX(5), CellY(5)), {0, 0, 0})) << PixelAt(CellX(5), CellY(5));

    // The same record has to go through both calls: BeginDrag fills in what is being moved and
    // Drop reads it back to know which item goes to cell 5.
    HUDDRAGDATA drag;
    ASSERT_TRUE(grid->BeginDrag(0, &drag));
    ASSERT_TRUE(grid->Drop(5, &drag));
    EXPECT_EQ(inventory.entries[0].column, 5) << "the new place went to the character system";
    // Drop has only changed the inventory's stored position at this point; the grid reads the
    // item's new cell from there.
    ASSERT_TRUE(grid->Refresh());
    Show();
    EXPECT_TRUE(Near(PixelAt(CellX(5), CellY(5)), face)) << PixelAt(CellX(5), CellY(5));
    EXPECT_TRUE(Near(PixelAt(CellX(0), CellY(0)), {0, 0, 0})) << PixelAt(CellX(0), CellY(0));
    EXPECT_EQ(grid->GetSlots()[5]->GetItem(), inventory.entries[0].item);
    EXPECT_EQ(grid->GetSlots()[0]->GetItem(), nullptr);
}

TEST_F(SlotGridRoad, ATallItemIsDrawnCellByCellAndAnUnusableOneInItsTint) {
    CS_ITEMDATA* rifle = Item(kRifle);
    CS_ITEMDATA* cell = Item(kEnergyCell);
    // The rifle's top left is column 2, row 0, so with 2 x 3 cells it takes 2, 3, 12, 13, 22 and
    // 23. The energy cell at column 6 stands clear of it.
    inventory.entries = {{2, 0, rifle}, {6, 0, cell}};
    inventory.unusable = {cell};
    ASSERT_TRUE(grid->Refresh());
    Show();
    // Each of the six cells shows its own 32 x 32 part at its own size: the face runs on
    // from cell to cell without a gap but the four-texel frame at the icon's edge.
    const Rgb face = Tinted(kRifleFace, hud.colors.Item);
    for (int c : {2, 3, 12, 13, 22, 23}) EXPECT_TRUE(Near(PixelAt(CellX(c), CellY(c)), face, 6)) << "cell " << c;
    // The seam is at x 208, so the pixel tested is x 205 in cell 12. The middle row is used
    // because the icon's own frame at top and bottom does not reach it.
    const int seamX = kLeft + 3 * kCell;  // between cells 2 and 3
    EXPECT_TRUE(Near(PixelAt(seamX - 3, CellY(12)), face, 6)) << PixelAt(seamX - 3, CellY(12));
    EXPECT_TRUE(Near(PixelAt(CellX(32), CellY(32)), {0, 0, 0})) << "nothing below its three rows";
    EXPECT_TRUE(Near(PixelAt(CellX(6), CellY(6)), Tinted(kCellFace, hud.colors.ItemNotUsable), 6))
        << PixelAt(CellX(6), CellY(6));
}

TEST_F(SlotGridRoad, LoadAndStackNumbersAreWrittenInTheItemsBottomLeftCell) {
    // Made by a helper instead of Item, so it has to be added to the items list by hand to be
    // freed in TearDown.
    CS_BASEITEMDATA* stack = testsupport::ConditionItem(nullptr, kEnergyCell, {200}, 7);
    items.push_back(stack);
    inventory.entries = {{0, 0, Item(kEnergyCell, 50)}, {4, 0, stack}, {8, 0, Item(kEnergyCell)}};
    ASSERT_TRUE(grid->Refresh());
    Show(0.0f, true);
    const Rgb text{int(hud.colors.DefaultText.R()), int(hud.colors.DefaultText.G()), int(hud.colors.DefaultText.B())};
    const std::int32_t lineHeight = GetHudFont(HudFont::MainMenu)->GetLineHeight();
    // Counts pixels close to the text colour in a strip 30 wide and one font line high, starting
    // two pixels inside the cell. For cell 4 that is x 246 to 275. The wide tolerance of 24 also
    // takes in softened glyph edges.
    auto textPixels = [&](int cell, int y) {
        const int left = kLeft + (cell % 10) * kCell + 2;
        return CountNear(left, y, left + 30, y + lineHeight, text, 24);
    };
    // A few matching pixels are enough to show that a number is there, without tying the test to
    // the exact shape of the glyphs.
    EXPECT_GE(textPixels(0, kTop + 24), 4) << "\"50\" at the bottom of the cell";
    EXPECT_GE(textPixels(4, kTop + 24), 4) << "\"x7\"";
    // Also the control for the two checks above: the same icon on the same ground gives no match
    // by itself, so the pixels counted there can only come from the numbers.
    EXPECT_EQ(textPixels(8, kTop + 24), 0) << "no load, no stack: no number";
}

TEST_F(SlotGridRoad, TheHighlightShowsWhereTheItemWouldLandUntilTheNextUpdate) {
    inventory.entries = {};
    ASSERT_TRUE(grid->Refresh());
    // A rifle over cell 12: 2 x 3 cells, accepted, white at alpha 207 (time 0).
    EXPECT_EQ(grid->SetHighlight(12, -1, -1, kRifle, 1), 1);
    Show(0.0f);
    // White at alpha 207 over the black ground is 255 x 207 / 255 = 207 in each channel.
    const Rgb white{207, 207, 207};
    for (int c : {12, 13, 22, 23, 32, 33}) EXPECT_TRUE(Near(PixelAt(CellX(c), CellY(c)), white, 6)) << "cell " << c;
    EXPECT_TRUE(Near(PixelAt(CellX(14), CellY(14)), {0, 0, 0})) << "beside it nothing";
    EXPECT_TRUE(Near(PixelAt(CellX(42), CellY(42)), {0, 0, 0})) << "below it nothing";

    // Refused at the right edge: red, and only the cells inside the columns.
    grid->Update(0.0f);
    EXPECT_EQ(grid->GetHighlightCell(), -1);
    EXPECT_EQ(grid->SetHighlight(19, 2, 1, kRifle, 0), 0);
    Show(0.0f);
    EXPECT_TRUE(Near(PixelAt(CellX(19), CellY(19)), {207, 0, 0}, 6)) << PixelAt(CellX(19), CellY(19));
    // Cell 19 is the last column of row 1. Adding one for the item's second column would give cell
    // 20, which is column 0 of the row below, so the columns have to be clipped before cell
    // numbers are formed.
    EXPECT_TRUE(Near(PixelAt(CellX(20), CellY(20)), {0, 0, 0})) << "not wrapped onto the next row";

    grid->Update(0.0f);
    Show(0.0f);
    EXPECT_TRUE(Near(PixelAt(CellX(19), CellY(19)), {0, 0, 0})) << "gone after the update";
    EXPECT_EQ(grid->SetHighlight(0, -1, -1, 9999, 1), 0) << "no definition";
}

TEST_F(SlotGridRoad, UpgradeSlotsAreOutlinedInTheTopRightCellAndTheUsedOnesFilled) {
    // One of two upgrade slots used.
    const std::uint8_t bytes[] = {1, 2, 0x2C, 0x01, 0, 0};
    auto* pistol = new CS_BASEITEMDATA(nullptr, 101, itemrecord::SectionSlots, bytes, sizeof bytes);
    items.push_back(pistol);
    // Makes sure the section bytes were read as two slots, since all the pixel positions below
    // rest on that.
    ASSERT_EQ(pistol->GetSlotCapacity(), 2);
    inventory.entries = {{0, 0, pistol}};
    ASSERT_TRUE(grid->Refresh());
    Show();
    // The pistol covers cells 0 and 1; its outlines start at the second cell's
    // x + ceil(0.8 x 36) - 1 = 28, from y 1, 5 x 5 each, 6 apart.
    const int x = kLeft + kCell + 28, y = kTop + 1;
    const Rgb item{int(hud.colors.Item.R()), int(hud.colors.Item.G()), int(hud.colors.Item.B())};
    EXPECT_TRUE(Near(PixelAt(x, y), item, 6)) << PixelAt(x, y);
    EXPECT_TRUE(Near(PixelAt(x, y + 6), item, 6)) << PixelAt(x, y + 6);
    // One pixel right and two down lies inside the 5 x 5 outline, so it is coloured only when the
    // slot has its inner outline too. The next check makes the same step into the second square.
    EXPECT_TRUE(Near(PixelAt(x + 1, y + 2), item, 6)) << "the used slot's inner outline " << PixelAt(x + 1, y + 2);
    EXPECT_FALSE(Near(PixelAt(x + 1, y + 6 + 2), item, 6)) << "the free slot is hollow";
}

TEST_F(SlotGridRoad, ARelayoutLeavesEverySlotWithItsItemInTheSameFrame) {
    // An item in row 7 makes the grid taller than its 80 slots: scrolling moves it up.
    inventory.entries = {{0, 7, Item(kEnergyCell)}};
    ASSERT_TRUE(grid->Refresh());
    // 100 cells in 10 columns are 10 rows, two more than the 8 shown, which gives the scrollbar
    // something to move.
    ASSERT_EQ(grid->GetUsedCells(), 100);
    // The qualified name picks the scrollbar listener's SetPosition and calls it without virtual
    // dispatch. Position 1 is the lower end of the scroll range and 0 the top.
    grid->IFACESCROLLBARLISTENER::SetPosition(1.0f);
    // A single draw with no Refresh after the scroll: the slots must be refilled inside this very
    // call, or the moved rows would show their old items for a frame.
    ASSERT_TRUE(grid->DrawGrid(0.0f, kLeft, kTop, nullptr));
    const std::int32_t first = grid->GetFirstShown();
    ASSERT_GT(first, 0);
    // The item is in cell 70, row 7 times 10 columns. A slot's index counts from the first shown
    // cell, so with 20 cells scrolled away it would be in slot 50.
    EXPECT_EQ(grid->GetSlots()[static_cast<std::size_t>(70 - first)]->GetItem(), inventory.entries[0].item)
        << "filled in the frame the rows moved";
    grid->IFACESCROLLBARLISTENER::SetPosition(0.0f);
    Show();
    EXPECT_EQ(grid->GetFirstShown(), 0);
    EXPECT_EQ(grid->GetSlots()[70]->GetItem(), inventory.entries[0].item);
    // The slot that held the item while scrolled must be emptied again, or the item would show
    // twice.
    EXPECT_EQ(grid->GetSlots()[static_cast<std::size_t>(70 - first)]->GetItem(), nullptr);
    EXPECT_TRUE(Near(PixelAt(CellX(70), CellY(70)), Tinted(kCellFace, hud.colors.Item)));
}

TEST_F(SlotGridRoad, TooltipsAndTheInformationWindowGoThroughTheSlotUnderThePoint) {
    CS_ITEMDATA* cell = Item(kEnergyCell);
    inventory.entries = {{3, 1, cell}};
    ASSERT_TRUE(grid->Refresh());
    Show();
    // Five pixels into column 3 and row 1, so the slot expected is 1 x 10 + 3 = 13.
    const int x = kLeft + 3 * kCell + 5, y = kTop + kCell + 5;
    IFACEITEMSLOT* slot = grid->GetSlotAt(x, y);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(grid->IndexOfSlot(slot), 13);
    char tip[256] = {};
    EXPECT_EQ(grid->GetTooltip(x, y, sizeof tip, tip), slot->GetTooltip(x, y, sizeof tip, tip));
    char none[256] = {};
    EXPECT_FALSE(grid->GetTooltip(kLeft + 9 * kCell + 5, kTop + 5, sizeof none, none)) << "no slot there";
    // Both calls return the slot's index; with 0 the information window stays closed, with 2 it
    // opens on the slot's item.
    EXPECT_EQ(grid->SlotInfo(slot, 0), 13);
    EXPECT_FALSE(info->IsOpen());
    EXPECT_EQ(grid->SlotInfo(slot, 2), 13);
    EXPECT_TRUE(info->IsOpen());
    EXPECT_EQ(info->GetItemType(), kEnergyCell);
    // The grid has 80 slots with indices 0 to 79, so 80 is one past the end and serves as the
    // answer for not found.
    EXPECT_EQ(grid->SlotInfo(nullptr, 2), 80) << "not one of the grid's slots";
}

TEST_F(SlotGridRoad, ADragBegunOnAGridSlotIsTheGridsAndADropOnAnotherItemPutsItOnto) {
    // The HUD root begins a drag on the object under the cursor: here a grid slot.
    inventory.entries = {{3, 0, Item(kEnergyCell)}, {7, 2, Item(kEnergyCell)}};
    ASSERT_TRUE(grid->Refresh());
    Show();
    IFACEITEMSLOT* source = grid->GetSlotAt(kLeft + 7 * kCell + 5, kTop + 2 * kCell + 5);
    IFACEITEMSLOT* target = grid->GetSlotAt(kLeft + 3 * kCell + 5, kTop + 5);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    HUDDRAGDATA drag;
    ASSERT_TRUE(source->BeginDrag(0, 0, &drag));
    EXPECT_EQ(grid->GetDraggedCell(), 27);
    EXPECT_EQ(drag.move.sourceContainer, 3);
    EXPECT_EQ(drag.move.sourcePosition, 1) << "the item's index in the inventory";
    EXPECT_EQ(drag.itemType, kEnergyCell);
    // BeginDrag leaves these to the caller, so the test sets the kind and the two slots itself
    // before the drop.
    drag.kind = 1;
    drag.sourceObject = source;
    drag.targetObject = target;
    // Clears the log of what Refresh, drawing and BeginDrag sent, so the checks below see only the
    // messages of the drop.
    inventory.messages.clear();
    // The drop is delivered to the slot the drag came from; the slot under the cursor is known
    // only through targetObject.
    ASSERT_TRUE(source->Drop(0, 0, &drag));
    // Run on the spot to give a constant list: the payloads of all 108 messages whose first two
    // bytes, low byte first, make sub-command 121.
    const auto puts = [&] {
        std::vector<std::vector<std::uint8_t>> found;
        for (const auto& m : inventory.Of(108))
            if (m.bytes.size() >= 2 && (m.bytes[0] | m.bytes[1] << 8) == 121) found.push_back(m.bytes);
        return found;
    }();
    ASSERT_EQ(puts.size(), 1u);
    ASSERT_EQ(puts[0].size(), 12u);
    EXPECT_EQ(puts[0][2], 3) << "source container";
    EXPECT_EQ(puts[0][4] | puts[0][5] << 8, 1) << "source index";
    EXPECT_EQ(puts[0][6], 3) << "target container";
    EXPECT_EQ(puts[0][8] | puts[0][9] << 8, 0) << "the index of the item under it";
    EXPECT_EQ(grid->GetDraggedCell(), -1);
    EXPECT_TRUE(inventory.Of(134).empty()) << "no move out of the grid";

    // A slot with no item starts nothing.
    HUDDRAGDATA none;
    EXPECT_FALSE(grid->GetSlots()[0]->BeginDrag(0, 0, &none));
    EXPECT_EQ(grid->GetDraggedCell(), -1);
}

TEST_F(SlotGridRoad, AWindowOwningTheGridHandsItDragsAndDropsByThePointUnderTheCursor) {
    // The window at (200, 150); the grid drawn at screen (220, 180), so at (20, 30) in it.
    const RECT place{200, 150, 600, 500};
    IFACEWINDOW window(nullptr, &place, "gridowner");
    IFACESLOTMGR owned(1, 10, 8, 80, 80, 0, 0, 0, &window, nullptr, nullptr);
    CS_ITEMDATA* rifle = Item(kRifle);
    inventory.entries = {{0, 0, Item(kEnergyCell)}, {4, 1, rifle}};
    ASSERT_TRUE(owned.Refresh());
    // The grid's screen origin is given only to DrawGrid, so the hit tests below need this draw
    // first. One frame is enough because no pixels are read.
    ASSERT_TRUE(hud.Frame([&] { return owned.DrawGrid(0.0f, 220, 180, nullptr); }));
    EXPECT_EQ(owned.CellAt(20 + 5, 30 + 5), 0);
    // Points are relative to the window: column 5 and row 2 make 2 x 10 + 5 = 25. The grid spans x
    // 20 to 379 and y 30 to 317 here, so the three points below lie just outside it.
    EXPECT_EQ(owned.CellAt(20 + 5 * kCell + 5, 30 + 2 * kCell + 5), 25);
    EXPECT_EQ(owned.CellAt(19, 30), -1) << "left of the grid";
    EXPECT_EQ(owned.CellAt(20 + 10 * kCell, 30), -1) << "right of it";
    EXPECT_EQ(owned.CellAt(20, 30 + 8 * kCell), -1) << "below the shown rows";

    // A press on the rifle's lowest right cell drags the rifle.
    HUDDRAGDATA drag;
    // The rifle at column 4, row 1 covers rows 1 to 3, and the press is on cell 35. The grid goes
    // from there to the cell's owner, the item's top left cell 14, and drags that.
    ASSERT_TRUE(owned.BeginDragAt(20 + 5 * kCell + 5, 30 + 3 * kCell + 5, &drag));
    EXPECT_EQ(owned.GetDraggedCell(), 14);
    EXPECT_EQ(drag.move.sourcePosition, 1);
    EXPECT_EQ(drag.itemType, kRifle);
    HUDDRAGDATA nothing;
    EXPECT_FALSE(owned.BeginDragAt(20 + 9 * kCell + 5, 30 + 5, &nothing)) << "an empty cell";

    // Released over cell 7: the rifle's new place goes to the character system.
    drag.kind = 1;
    // The item's top left goes to the cell under the point, with no allowance for having been
    // grabbed at its lower right cell.
    ASSERT_TRUE(owned.DropAt(20 + 7 * kCell + 5, 30 + 5, &drag));
    EXPECT_EQ(inventory.entries[1].column, 7);
    EXPECT_EQ(inventory.entries[1].row, 0);
    EXPECT_EQ(owned.GetDraggedCell(), -1);
    ASSERT_TRUE(owned.Refresh());
    // A cell's owner is the top left cell of the item covering it and -1 when free, so the rifle's
    // first cell owns itself.
    EXPECT_EQ(owned.GetCells()[7].owner, 7);
    EXPECT_EQ(owned.GetCells()[14].owner, -1);
}

// The controller's part of message 108: the sub-command goes to the character record as
// its message id, the record's answer is the message's.
class RecordController : public testsupport::RecordingPlayerController {
public:
    explicit RecordController(FULLCHARSYSTEM& record) : record(record) {}
    // Passes the whole message on unchanged, header included, because the record reads its
    // arguments at the same offsets as the controller would.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        RecordingPlayerController::Receive(id, size, data);
        if (id != 108 || !data || size < 2) return false;
        std::uint16_t sub = 0;
        std::memcpy(&sub, data, sizeof sub);
        return record.ReceiveLocalMessage(sub, size, data);
    }
    // Held by reference, so the record must outlive the controller; the test declares the record
    // first, which destroys it last.
    FULLCHARSYSTEM& record;
};

TEST_F(SlotGridRoad, OnTheRealRecordUsableItemsKeepTheirColourAndALockedWeaponIsGreyedOut) {
    InitSkillTables(&hud.context);
    FULLCHARSYSTEM record(&hud.context, nullptr);
    record.ClearGearAndInventory();
    RecordController controller(record);
    SetIFACEController(&controller);
    // Hands a new item to the record with sub-command 52, laid out like the answer to 50: column
    // at 8, row at 9, item pointer at 16. These items are not added to the fixture's list, so
    // TearDown does not delete them.
    auto add = [&](std::uint16_t type, std::uint8_t column, std::uint8_t row) {
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&hud.context, type, 0.0f, 100.0f, 0);
        ASSERT_NE(item, nullptr);
        std::uint8_t block[24] = {};
        const std::uint16_t sub = 52;
        std::memcpy(block, &sub, sizeof sub);
        block[8] = column;
        block[9] = row;
        std::memcpy(block + 16, &item, sizeof item);
        ASSERT_TRUE(record.ReceiveLocalMessage(52, sizeof block, block));
    };
    add(kEnergyCell, 1, 0);
    add(120, 4, 0);  // the laser pistol, 2 x 1 at icon 4: face #c02828
    ASSERT_TRUE(grid->Refresh());
    ASSERT_EQ(grid->GetCells()[1].owner, 1);
    ASSERT_EQ(grid->GetCells()[4].owner, 4);
    Show();
    const Rgb cellFace = PixelAt(CellX(1), CellY(1));
    EXPECT_TRUE(Near(cellFace, Tinted(kCellFace, hud.colors.Item), 6)) << cellFace;
    // Shows that the two tints really differ for this icon; otherwise the check above would pass
    // for an unusable item as well.
    EXPECT_FALSE(Near(cellFace, Tinted(kCellFace, hud.colors.ItemNotUsable), 6));

    // There is no Refresh before the next Show, so the new tint proves that drawing picks up the
    // lock without the items being read again.
    record.weaponLockCount = 1;
    Show();
    EXPECT_TRUE(Near(PixelAt(CellX(1), CellY(1)), cellFace, 2)) << "ammunition stays usable";
    EXPECT_TRUE(Near(PixelAt(CellX(4) + 10, CellY(4)), Tinted(0xc02828, hud.colors.ItemNotUsable), 6))
        << PixelAt(CellX(4) + 10, CellY(4));
    // The record and its controller are locals and are gone before TearDown runs. The interface is
    // pointed back at the fixture's inventory, and the grid and window are dropped while the
    // record's items still exist.
    SetIFACEController(&inventory);
    grid.reset();
    info.reset();
}

}  // namespace slotmgr_road
