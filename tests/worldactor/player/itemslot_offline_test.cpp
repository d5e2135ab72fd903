// Item slots in the offline client on the sample installation: the client's own player,
// its character record and its HUD, as a player meets them. A slot shows the offline
// character's implant from gear slot 26 with the installed icon, read back from the
// frame; drags of the character's items end in the real controller (message 134, the
// drop onto an item) and the record moves them. Kept in the players' area: a HUD made
// in a process leaves its font files registered for the run (the font manager keeps
// them), which the interface area's font tests would meet.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "iface/baseiface.h"
#include "iface/huddragdata.h"
#include "iface/ifaceitemslot.h"
#include "kelvara/client.h"
#include "tests/support/clientcontent.h"
#include "tests/support/driverscene.h"
#include "tests/support/guiscreen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/offlineclient.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"

namespace itemslot_offline {

constexpr std::uint16_t kImplant = 2300;  // the offline character's, in gear slot 26
constexpr std::int32_t kImplantSlot = 26;
constexpr std::uint16_t kEnergyCell = 122;
constexpr std::uint16_t kPistol = 101;
constexpr std::uint8_t kGear = 2, kInventory = 3;

class OfflineItemSlot : public testsupport::OfflineClientTest {
protected:
    OfflineItemSlot() : OfflineClientTest("Kelvara Item Slot Test", 640, 480) {}

    void TearDown() override {
        slots.clear();
        OfflineClientTest::TearDown();
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        cs = player->GetCharSystem();
        ASSERT_NE(cs, nullptr);
        ASSERT_EQ(GetIFACEController(), player->GetHud()->GetController()) << "the HUD set the slots' controller";
    }
    IFACEITEMSLOT* Slot(int left, int top, int size, std::int32_t container, std::int32_t position) {
        const RECT rect{left, top, left + size, top + size};
        slots.push_back(std::make_unique<IFACEITEMSLOT>(nullptr, &rect, container, position, nullptr, nullptr, nullptr));
        return slots.back().get();
    }
    // The slots over the client's last picture, in a frame of their own; twice, since a
    // texture fetched in a frame reaches the device at the next.
    void DrawSlots() {
        for (int i = 0; i < 2; ++i) {
            manager_->BeginFrame(nullptr, 0);
            ASSERT_EQ(manager_->GetFrameState(), GENMGR_FrameOpen);
            // On black, over what the client drew last.
            GFXUTIL gfx(&*manager_);
            const float black[4] = {0.0f, 0.0f, 0.0f, 255.0f};
            for (int y = 0; y < 480; ++y) gfx.DrawLine(0, y, 1.0f, 640, y, 0, 0, black, IFACE_DrawFlags);
            for (const auto& slot : slots) slot->Draw(1.0f);
            manager_->EndFrame();
        }
    }
    // A drag from one slot to another (null: outside every window), completed as the
    // split/move window completes it: the source first, then the target.
    static bool DragAndDrop(IFACEITEMSLOT* from, IFACEITEMSLOT* to) {
        HUDDRAGDATA drag;
        if (!from->BeginDrag(0, 0, &drag)) return false;
        drag.kind = 1;
        drag.sourceObject = from;
        drag.targetObject = to;
        from->Drop(0, 0, &drag);
        if (to) to->Drop(0, 0, &drag);
        return true;
    }
    std::int32_t InventoryIndexOf(const CS_ITEMDATA* item) const {
        for (std::size_t i = 0; i < cs->inventory.size(); ++i)
            if (cs->inventory[i].item == item) return static_cast<std::int32_t>(i);
        return -1;
    }

    FULLCHARSYSTEM* cs = nullptr;
    std::vector<std::unique_ptr<IFACEITEMSLOT>> slots;
};

TEST_F(OfflineItemSlot, ASlotShowsTheCharactersImplantWithItsInstalledIcon) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CS_BASEITEMDATA* implant = cs->gear[kImplantSlot];
    ASSERT_NE(implant, nullptr);
    ASSERT_EQ(implant->GetType(), kImplant);
    IFACEITEMSLOT* slot = Slot(200, 150, 64, kGear, kImplantSlot);
    EXPECT_EQ(slot->SetItem(implant, 0, 1), kImplant);
    ASSERT_NO_FATAL_FAILURE(DrawSlots());

    // The installed icon (gfx/pictures.txt): a green face in a lighter frame, 32 x 32,
    // centred in the 64 x 64 slot on the frame's black.
    const testsupport::GuiScreen::Box box = testsupport::GuiScreen::BrightBox(180, 130, 290, 240, 24);
    EXPECT_EQ(box.left, 216);
    EXPECT_EQ(box.top, 166);
    EXPECT_EQ(box.right, 248);
    EXPECT_EQ(box.bottom, 198);
    const std::vector<std::uint32_t> centre = testsupport::ReadFramePixels(232, 182, 1, 1);
    ASSERT_EQ(centre.size(), 1u);
    const int r = (centre[0] >> 16) & 0xFF, g = (centre[0] >> 8) & 0xFF, b = centre[0] & 0xFF;
    EXPECT_GT(g, r + 30) << "the implant's green face: " << r << "," << g << "," << b;
    EXPECT_GT(g, b + 30);
}

TEST_F(OfflineItemSlot, DragsEndInTheControllerAndTheRecordMovesTheItems) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The start inventory's pistol and energy cell.
    CS_BASEITEMDATA* pistol = nullptr;
    CS_BASEITEMDATA* cell = nullptr;
    for (const CS_INVENTRY& entry : cs->inventory) {
        if (entry.item && entry.item->GetType() == kPistol) pistol = entry.item;
        if (entry.item && entry.item->GetType() == kEnergyCell) cell = entry.item;
    }
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(cell, nullptr);

    // The pistol onto an empty place of the inventory (row 2, column 3).
    IFACEITEMSLOT* from = Slot(10, 10, 32, kInventory, InventoryIndexOf(pistol));
    IFACEITEMSLOT* place = Slot(50, 10, 32, kInventory, 0x0203);
    from->SetItem(pistol, 0, 1);
    ASSERT_TRUE(DragAndDrop(from, place));
    EXPECT_TRUE(from->IsEmpty()) << "the source empties at once";
    const std::int32_t moved = InventoryIndexOf(pistol);
    ASSERT_GE(moved, 0) << "still in the inventory";
    EXPECT_EQ(cs->inventory[moved].column, 3);
    EXPECT_EQ(cs->inventory[moved].row, 2);
    const std::int32_t cellIndex = InventoryIndexOf(cell), pistolIndex = InventoryIndexOf(pistol);

    // The cell onto the pistol: the drop onto an item (108, 121), which cannot combine
    // them; both stay where they are.
    IFACEITEMSLOT* cellSlot = Slot(10, 50, 32, kInventory, cellIndex);
    IFACEITEMSLOT* pistolSlot = Slot(50, 50, 32, kInventory, pistolIndex);
    cellSlot->SetItem(cell, 0, 1);
    pistolSlot->SetItem(pistol, 0, 1);
    ASSERT_TRUE(DragAndDrop(cellSlot, pistolSlot));
    EXPECT_EQ(InventoryIndexOf(cell), cellIndex);
    EXPECT_EQ(InventoryIndexOf(pistol), pistolIndex);

    // A drop of a slot onto itself sends nothing and keeps the item.
    pistolSlot->SetItem(pistol, 0, 1);
    HUDDRAGDATA self;
    ASSERT_TRUE(pistolSlot->BeginDrag(0, 0, &self));
    self.sourceObject = self.targetObject = pistolSlot;
    EXPECT_FALSE(pistolSlot->Drop(0, 0, &self));
    EXPECT_EQ(pistolSlot->GetItem(), pistol);
    EXPECT_EQ(InventoryIndexOf(pistol), pistolIndex);

    // The pistol dropped outside every window: thrown into the world in front of the player.
    ASSERT_TRUE(DragAndDrop(pistolSlot, nullptr));
    EXPECT_TRUE(pistolSlot->IsEmpty());
    EXPECT_EQ(InventoryIndexOf(pistol), -1) << "out of the inventory";
    ASSERT_NO_FATAL_FAILURE(Frame());
    int thrown = 0;
    client->GetWorld()->ForEachActor([&](BASEWORLDACTOR* actor) {
        if (auto* item = dynamic_cast<WORLDITEM_SRV*>(actor)) thrown += item->GetItem() == pistol;
    });
    EXPECT_EQ(thrown, 1) << "a world item holds the pistol";
}

}  // namespace itemslot_offline
