// Drawing item slots allocates nothing once every item type shown has its overlay phase:
// the phase map is looked up once per slot and draw. Its own executable, since it counts
// through a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "iface/ifaceitemslot.h"
#include "tests/support/countingnew.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/ctrlactor.h"

namespace itemslotalloc {

// Answers every question yes and keeps nothing, so what is counted is the slots' own.
class YesController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // Returns true without touching the block, so whatever a caller reads back from it is what it
    // put there itself.
    bool Receive(std::uint32_t, std::int32_t, void*) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    // The one exception to answering yes: there is no interface to hand out, so callers get null.
    void* QueryInterface(std::uint32_t) override { return nullptr; }
};

using countingnew::Allocations;

TEST(ItemOverlayAllocations, ThousandFramesOfEightyOverlaysAllocateNothingAfterTheFirst) {
    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetSearchFolders({}));
    ASSERT_TRUE(SetBaseFolder(logs.path().string()));
    // The bare tables come first, so that the rows written below for Items.csv and
    // ItemOverlays.csv have the last word.
    testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    std::vector<testfiles::DefinitionRow> items, overlays;
    // Eighty items, each with an overlay of the same id. Eight frames at 12 a second make a loop
    // of 40 drawn frames at 60 a second, so the thousand frames go round it 25 times.
    for (int id = 600; id < 680; ++id) {
        items.push_back({{"EntryId", std::to_string(id)}, {"BitmapSizeX", "2"}, {"BitmapSizeY", "1"}});
        overlays.push_back({{"EntryId", std::to_string(id)}, {"BitmapId", "11"}, {"Size", "256"}, {"Frames", "8"},
                            {"Fps", "12"}});
    }
    testfiles::WriteFile(logs / "definitions/Items.csv", testfiles::DefinitionRows("Items.csv", items));
    testfiles::WriteFile(logs / "definitions/ItemOverlays.csv", testfiles::DefinitionRows("ItemOverlays.csv", overlays));
    ASSERT_NO_THROW(Def::CreateDatabase());
    std::vector<const Def::Item*> definitions;
    // Looked up before anything is counted, so the search is not part of the result. The pointers
    // are used only while the database exists.
    for (int id = 600; id < 680; ++id) definitions.push_back(FindItemDef(id));
    auto frame = [&](int n) {
        for (const Def::Item* definition : definitions) {
            ITEMOVERLAYFRAME record;
            GetItemOverlayFrame(&record, nullptr, definition, static_cast<float>(n) / 60.0f, 32);
            ReleaseItemOverlay(&record);
        }
    };
    // This also shows that the counter works: if it counted nothing, the 0 expected below would
    // prove nothing.
    EXPECT_GT(Allocations([&] { frame(0); }), 0) << "the first frame makes the phases";
    EXPECT_EQ(Allocations([&] {
                  for (int n = 1; n < 1000; ++n) frame(n);
              }),
              0);
    Def::DestroyDatabase();
}

// Gives the tests a suite name of their own; the installation they start from comes from the base
// class.
class ItemSlotGridAllocations : public testfiles::InstalledSampleSuite<> {};

// The slots of a 10 x 8 grid on the real device: once the first frames have fetched
// what they draw, the next hundred frames of icons, overlays and load numbers allocate
// nothing in the slots.
TEST_F(ItemSlotGridAllocations, DrawingAGridOfSlotsAllocatesNothingOnceTheFirstFramesAreDrawn) {
    testsupport::InstalledHud hud;
    const std::string error = hud.Start(installation->path() / "install", 800, 600);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_NO_THROW(Def::CreateDatabase());
    IFACEFontPtr font = GetIFACEFont(hud.fonts.get(), "IFACE", -1);
    ASSERT_NE(font, nullptr);
    SetIFACEDefaultFont(font);
    YesController controller;
    // The global keeps the address of a local, so it is set back to null before the function ends.
    SetIFACEController(&controller);
    std::vector<CS_BASEITEMDATA*> items;
    std::vector<std::unique_ptr<IFACEITEMSLOT>> slots;
    const std::uint16_t types[] = {120, 122, 2300, 101};
    for (int i = 0; i < 80; ++i) {
        // Loads run from 1 to 80, so none is zero and each fits the single byte passed on.
        const std::uint8_t load = static_cast<std::uint8_t>(i + 1);
        items.push_back(new CS_BASEITEMDATA(nullptr, types[i % 4], itemrecord::SectionLoad, &load, 1));
        // Squares of 64 pixels, 70 apart. The last slot, i = 79, is column 9 and row 7: left 640,
        // top 500, right 704, bottom 564, still inside the 800 x 600 window.
        const RECT rect{10 + (i % 10) * 70, 10 + (i / 10) * 70, 74 + (i % 10) * 70, 74 + (i / 10) * 70};
        slots.push_back(std::make_unique<IFACEITEMSLOT>(nullptr, &rect, 3, i, nullptr, nullptr, nullptr));
        slots.back()->SetItem(items.back(), 0, 1);
    }
    long drawing = 0;
    for (int n = 0; n < 102; ++n) {
        ASSERT_TRUE(hud.Frame([&] {
            // Only the Draw calls are counted; what the surrounding frame allocates for itself
            // stays out.
            const long made = Allocations([&] {
                for (const auto& slot : slots) slot->Draw(static_cast<float>(n) / 60.0f);
            });
            // Frames 0 and 1 may still fetch what they draw; frames 2 to 101 are the hundred that
            // count.
            if (n >= 2) drawing += made;
            return true;
        }));
    }
    EXPECT_EQ(drawing, 0);
    // The slots go before the items they were given, and the items are deleted by hand because the
    // slots do not own them. The font is released before the HUD whose fonts it came from is
    // stopped.
    slots.clear();
    for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
    SetIFACEController(nullptr);
    SetIFACEDefaultFont(nullptr);
    font.reset();
    Def::DestroyDatabase();
    hud.Stop();
}

}  // namespace itemslotalloc
