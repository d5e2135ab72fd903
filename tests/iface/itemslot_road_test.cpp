// Item slots on the sample installation, drawn through the real 2D layer on the headless
// device and read back: the installed icon sheet's icons at their own size and scaled
// into a small cell, the load number with its shadow, the tints of a locked, dragged and
// unusable item, the highlight, the laser pistol's animated overlay, and the texture
// references the slots and overlays take and give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "host/rscfile.h"
#include "engine/Bitmap/gfxutil.h"
#include "iface/huddragdata.h"
#include "iface/ifaceitemslot.h"
#include "tests/support/installedhud.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingplayercontroller.h"
#include "worldactor/charsys/baseitemdata.h"

namespace itemslot_road {

using testsupport::InstalledHud;

// The sample's items and their icons (gfx/pictures.txt, ITEM 10 and 11).
constexpr std::uint16_t kImplant = 2300;      // 1 x 1 at cell 0
constexpr std::uint16_t kEnergyCell = 122;    // 1 x 1 at cell 1
constexpr std::uint16_t kRifle = 102;         // 2 x 3 at cell 8
constexpr std::uint16_t kLaserPistol = 120;   // 2 x 1 at cell 4, with the overlay
constexpr std::uint16_t kIconSheet = 10, kOverlaySheet = 11, kItemGroup = 5;
constexpr std::uint32_t kImplantFrame = 0x60e060, kImplantFace = 0x20a040;
constexpr std::uint32_t kCellFace = 0xc0b020;
constexpr std::uint32_t kRifleFrame = 0xb0b070, kRifleFace = 0x606020;
constexpr std::uint32_t kLaserFace = 0xc02828;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// A texel drawn in a colour over black: each channel times colour / 255, times alpha / 255.
Rgb Tinted(std::uint32_t texel, const float* colour, float alpha = 255.0f) {
    const Rgb t = Channels(texel);
    const float a = alpha / 255.0f;
    return {int(t.r * colour[0] / 255.0f * a), int(t.g * colour[1] / 255.0f * a), int(t.b * colour[2] / 255.0f * a)};
}
bool Near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A slot whose highlight the test sets, as a drag passing over it would.
class TestSlot : public IFACEITEMSLOT {
public:
    using IFACEITEMSLOT::IFACEITEMSLOT;
    void Highlight() { highlight = 1; }
};

constexpr int kWidth = 800, kHeight = 600;

class ItemSlotRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_NO_THROW(Def::CreateDatabase());
        font = GetIFACEFont(hud.fonts.get(), "IFACE", -1);
        ASSERT_NE(font, nullptr);
        SetIFACEDefaultFont(font);
        SetIFACEController(&controller);
    }
    void TearDown() override {
        slots.clear();
        for (CS_ITEMDATA* item : items) DeleteItemData(item);
        SetIFACEController(nullptr);
        SetIFACEDefaultFont(nullptr);
        font.reset();
        Def::DestroyDatabase();
        hud.Stop();
    }
    CS_BASEITEMDATA* Item(std::uint16_t type, std::uint8_t load = 0) {
        auto* item = new CS_BASEITEMDATA(nullptr, type, itemrecord::SectionLoad, &load, 1);
        items.push_back(item);
        return item;
    }
    TestSlot* Slot(int left, int top, int size, std::int32_t container = 3, std::int32_t position = 0) {
        const RECT rect{left, top, left + size, top + size};
        slots.push_back(std::make_unique<TestSlot>(nullptr, &rect, container, position, nullptr, nullptr, nullptr));
        return slots.back().get();
    }
    // Two frames: textures fetched in the first reach the device at the start of the next.
    void Show(float time = 1.0f, bool settle = true) {
        if (settle) DrawAll(time);
        DrawAll(time);
    }
    void DrawAll(float time) {
        ASSERT_TRUE(hud.Frame([&] {
            for (const auto& slot : slots) slot->Draw(time);
            return true;
        }));
    }
    // A grey ground under the slot, so a black shadow shows.
    void GreyGround(int left, int top, int right, int bottom) {
        const float grey[4] = {96.0f, 96.0f, 96.0f, 255.0f};
        for (int y = top; y < bottom; ++y) hud.screen.gfx.DrawLine(left, y, 1.0f, right, y, 0, 0, grey, IFACE_DrawFlags);
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
    }
    static int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 8) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
            count += Near(Channels(p), colour, tolerance);
        return count;
    }
    // The box of the pixels brighter than level on some channel.
    static RECT BrightBox(int left, int top, int right, int bottom, int level = 24) {
        RECT box{-1, -1, -1, -1};
        const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(left, top, right - left, bottom - top);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Rgb c = Channels(pixels[i]);
            if (c.r <= level && c.g <= level && c.b <= level) continue;
            const int x = left + int(i) % (right - left), y = top + int(i) / (right - left);
            if (box.left < 0 || x < box.left) box.left = x;
            if (box.top < 0 || y < box.top) box.top = y;
            box.right = std::max<int>(box.right, x + 1);
            box.bottom = std::max<int>(box.bottom, y + 1);
        }
        return box;
    }
    int Refs(std::uint16_t id, std::uint16_t group) const {
        const RSCENTRY* entry = hud.textures->FindEntry(id, group);
        return entry ? entry->refCount : -1;
    }

    InstalledHud hud;
    IFACEFontPtr font;
    testsupport::RecordingPlayerController controller;
    std::vector<CS_ITEMDATA*> items;
    std::vector<std::unique_ptr<TestSlot>> slots;
};

TEST_F(ItemSlotRoad, AnInstalledIconIsDrawnAtItsOwnSizeCentredInALargeSlot) {
    TestSlot* slot = Slot(100, 100, 64);
    slot->SetItem(Item(kImplant), 0, 1);
    Show();
    const float* item = hud.colors.Item;
    const RECT box = BrightBox(90, 90, 180, 180);
    EXPECT_EQ(box.left, 116);
    EXPECT_EQ(box.top, 116);
    EXPECT_EQ(box.right, 148);
    EXPECT_EQ(box.bottom, 148);
    EXPECT_TRUE(Near(PixelAt(132, 132), Tinted(kImplantFace, item))) << PixelAt(132, 132);
    EXPECT_TRUE(Near(PixelAt(117, 117), Tinted(kImplantFrame, item))) << PixelAt(117, 117);
}

TEST_F(ItemSlotRoad, ATallItemIsScaledIntoASmallSlotAndCentred) {
    // 2 x 3 cells (64 x 96) into 36 x 36: min(36/64, 36/96) = 0.375, so 24 x 36.
    TestSlot* slot = Slot(300, 100, 36);
    slot->SetItem(Item(kRifle), 0, 1);
    Show();
    const RECT box = BrightBox(290, 90, 350, 150);
    EXPECT_EQ(box.left, 306);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.right, 330);
    EXPECT_EQ(box.bottom, 136);
    EXPECT_TRUE(Near(PixelAt(318, 118), Tinted(kRifleFace, hud.colors.Item), 6)) << PixelAt(318, 118);
    (void)kRifleFrame;
}

TEST_F(ItemSlotRoad, TheLoadNumberIsWrittenWithItsShadowAtTheSlotsCorner) {
    TestSlot* loaded = Slot(100, 300, 64);
    loaded->SetItem(Item(kEnergyCell, 50), 0, 1);
    TestSlot* hidden = Slot(300, 300, 64);
    hidden->SetItem(Item(kEnergyCell, 50), 0, 0);
    TestSlot* empty = Slot(500, 300, 64);
    empty->SetItem(Item(kEnergyCell, 0), 0, 1);
    for (int settle = 0; settle < 2; ++settle) {
        ASSERT_TRUE(hud.Frame([&] {
            for (int left : {100, 300, 500}) GreyGround(left - 4, 290, left + 70, 320);
            for (const auto& slot : slots) slot->Draw(1.0f);
            return true;
        }));
    }
    const Rgb text{int(hud.colors.DefaultText.R()), int(hud.colors.DefaultText.G()), int(hud.colors.DefaultText.B())};
    EXPECT_GE(CountNear(100, 296, 130, 316, text), 6) << "\"50\" in the text colour";
    EXPECT_GE(CountNear(100, 296, 132, 318, Rgb{0, 0, 0}, 4), 4) << "and its shadow, one down and right";
    EXPECT_TRUE(Near(PixelAt(132, 332), Tinted(kCellFace, hud.colors.Item))) << "the icon below it";
    for (int left : {300, 500}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(CountNear(left, 296, left + 30, 316, text), 0) << "no number: not shown, or a load of 0";
        EXPECT_EQ(CountNear(left, 296, left + 32, 318, Rgb{0, 0, 0}, 4), 0);
    }
}

TEST_F(ItemSlotRoad, LockedDraggedAndUnusableItemsAreTinted) {
    TestSlot* locked = Slot(100, 100, 64);
    locked->SetItem(Item(kImplant), 1, 1);
    TestSlot* dragged = Slot(200, 100, 64);
    dragged->SetItem(Item(kImplant), 0, 1);
    HUDDRAGDATA drag;
    ASSERT_TRUE(dragged->BeginDrag(0, 0, &drag));
    Show();
    EXPECT_TRUE(Near(PixelAt(132, 132), Tinted(kImplantFace, hud.colors.Item, hud.colors.Item.A() * 0.375f)))
        << PixelAt(132, 132);
    EXPECT_TRUE(Near(PixelAt(232, 132), Tinted(kImplantFace, hud.colors.ItemDisabled, hud.colors.ItemDisabled.A())))
        << PixelAt(232, 132);

    controller.usable = false;
    Show(1.0f, false);
    EXPECT_TRUE(Near(PixelAt(232, 132), Tinted(kImplantFace, hud.colors.ItemNotUsable))) << PixelAt(232, 132);
    EXPECT_TRUE(Near(PixelAt(132, 132),
                     Tinted(kImplantFace, hud.colors.ItemNotUsable, hud.colors.ItemNotUsable.A() * 0.375f)))
        << "locked and not usable: " << PixelAt(132, 132);
}

TEST_F(ItemSlotRoad, AClearedSlotKeepsItsIconButHasNothingToDrag) {
    TestSlot* slot = Slot(100, 100, 64);
    slot->SetItem(Item(kImplant, 0), 0, 1);
    slot->ClearItem(kImplant);
    Show();
    EXPECT_TRUE(Near(PixelAt(132, 132), Tinted(kImplantFace, hud.colors.Item))) << PixelAt(132, 132);
    EXPECT_EQ(slot->GetItem(), nullptr);
    HUDDRAGDATA drag;
    EXPECT_FALSE(slot->BeginDrag(0, 0, &drag));
    ASSERT_FALSE(controller.Of(108).empty());
    EXPECT_EQ(testsupport::Get<std::uint16_t>(controller.Of(108).back().bytes, 0), 162) << "asked by type";
}

TEST_F(ItemSlotRoad, TheHighlightIsTheBonusColourOverAnEmptySlotAndCriticalOverAFullOne) {
    TestSlot* empty = Slot(100, 100, 40);
    TestSlot* full = Slot(200, 100, 40);
    full->SetItem(Item(kRifle), 0, 1);
    EXPECT_EQ(Refs(IFACEITEMSLOT::HighlightTexture, IFACEITEMSLOT::HighlightGroup), 2) << "one per slot";
    ASSERT_NE(empty->GetHighlightBitmap(), nullptr);
    const RECT source = empty->GetHighlightSource();
    EXPECT_EQ(source.left, 0);
    EXPECT_EQ(source.top, 256 - 40);
    EXPECT_EQ(source.right, 40);
    EXPECT_EQ(source.bottom, 256);
    for (int frame = 0; frame < 2; ++frame) {
        empty->Highlight();
        full->Highlight();
        DrawAll(1.0f);
    }
    EXPECT_TRUE(Near(PixelAt(120, 120), Tinted(0xffffff, hud.colors.CharSysBonus, 64.0f))) << PixelAt(120, 120);
    // Over the rifle's face: the face, then the critical colour at a quarter on top.
    const Rgb face = Tinted(kRifleFace, hud.colors.Item);
    const Rgb tint = Tinted(0xffffff, hud.colors.CharSysCritical, 64.0f);
    const float keep = 1.0f - 64.0f / 255.0f;
    const Rgb over{int(face.r * keep) + tint.r, int(face.g * keep) + tint.g, int(face.b * keep) + tint.b};
    EXPECT_TRUE(Near(PixelAt(220, 120), over, 6)) << PixelAt(220, 120) << " want " << over;

    // Update clears it: the next frame shows no highlight.
    empty->Update(0.02f);
    DrawAll(1.0f);
    EXPECT_EQ(PixelAt(120, 120), (Rgb{0, 0, 0}));
    slots.clear();
    EXPECT_EQ(Refs(IFACEITEMSLOT::HighlightTexture, IFACEITEMSLOT::HighlightGroup), 0) << "given back";
}

TEST_F(ItemSlotRoad, TheOverlayAdvancesOneSecondsFramesAfterAGapAndGivesItsTextureBack) {
    TestSlot* slot = Slot(100, 100, 64);
    slot->SetItem(Item(kLaserPistol, 0), 0, 1);
    // The icon (64 x 32) sits at (100, 116); frame n of the overlay lights (2 + 7n, 2) of it.
    auto litFrames = [&] {
        std::vector<int> lit;
        for (int n = 0; n < 8; ++n) {
            const Rgb c = PixelAt(100 + 2 + 7 * n + 3, 116 + 2 + 3);
            if (c.r > 240 && c.g > 200 && c.b > 200) lit.push_back(n);
        }
        return lit;
    };
    const float start = 5000.0f;
    Show(start);  // the second frame steps no time
    const std::vector<int> first = litFrames();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(Near(PixelAt(100 + 40, 116 + 20), Tinted(kLaserFace, hud.colors.Item))) << "the icon under it";
    Show(start + 5.0f, false);  // 5 s later: 4 frames a second, at most one second's worth
    const std::vector<int> after = litFrames();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], (first[0] + 4) % 8);
    Show(start + 5.25f, false);
    ASSERT_EQ(litFrames().size(), 1u);
    EXPECT_EQ(litFrames()[0], (first[0] + 5) % 8);
    EXPECT_EQ(Refs(kOverlaySheet, kItemGroup), 0) << "each draw gives the overlay's reference back";
    EXPECT_EQ(Refs(kIconSheet, kItemGroup), 0) << "the icon sheet is only peeked";
}

// Rows of the test's own over the installed sheet: sizes below 1 count as one cell; an
// icon outside its sheet, a sheet the index lacks, a negative icon and a type without a
// row draw nothing and break nothing.
TEST_F(ItemSlotRoad, BadIconRowsDrawNothingAndSizesBelowOneCountAsOneCell) {
    testfiles::LogFolder definitions;
    Def::DestroyDatabase();
    ASSERT_TRUE(SetSearchFolders({}));
    ASSERT_TRUE(SetBaseFolder(definitions.path().string()));
    testfiles::WriteHeaderOnlyDefinitions(definitions / "definitions");
    auto row = [](int id, int sheet, int sub, int w, int h) {
        return testfiles::DefinitionRow{{"EntryId", std::to_string(id)}, {"BitmapId", std::to_string(sheet)},
                                        {"BitmapSubId", std::to_string(sub)}, {"BitmapSizeX", std::to_string(w)},
                                        {"BitmapSizeY", std::to_string(h)}};
    };
    testfiles::WriteFile(definitions / "definitions/Items.csv",
                         testfiles::DefinitionRows("Items.csv", {row(701, 10, 0, 0, -3), row(702, 10, 7, 2, 1),
                                                                 row(703, 10, 56, 2, 3), row(704, 99, 0, 1, 1),
                                                                 row(705, 10, -1, 1, 1), row(706, 10, 0, 9, 1)}));
    ASSERT_NO_THROW(Def::CreateDatabase());
    ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
    ASSERT_TRUE(SetSearchFolders({(installation->path() / "install").string()}));

    const std::uint16_t types[] = {701, 702, 703, 704, 705, 999, 706};
    for (int i = 0; i < 7; ++i) Slot(20 + i * 100, 100, 64)->ClearItem(types[i]);
    Show();
    // 701: the implant's icon at one cell, centred.
    EXPECT_TRUE(Near(PixelAt(52, 132), Tinted(kImplantFace, hud.colors.Item))) << PixelAt(52, 132);
    const RECT first = BrightBox(10, 90, 110, 180);
    EXPECT_EQ(first.right - first.left, 32);
    EXPECT_EQ(first.bottom - first.top, 32);
    for (int i = 1; i < 6; ++i) {
        SCOPED_TRACE(types[i]);
        const RECT box = BrightBox(20 + i * 100, 100, 84 + i * 100, 164);
        EXPECT_EQ(box.left, -1) << "nothing drawn";
    }
    // 706: nine cells wide counts as eight, which the sheet's row holds: scaled into the slot.
    // 256 x 32 scaled by a quarter, at the slot's left; the row's last cell is empty.
    const RECT wide = BrightBox(610, 90, 700, 180);
    EXPECT_EQ(wide.left, 620);
    EXPECT_EQ(wide.right - wide.left, 56);
    EXPECT_EQ(wide.bottom - wide.top, 8);
}

// The summary's lines: the name, the load and the weight down the left, the mods and
// the condition values in columns from x + 120.
TEST_F(ItemSlotRoad, TheSummaryWritesNameLoadWeightModsAndConditionsInTheirPlaces) {
    TEXTRSCMGR texts(&hud.context);
    texts.SetLastInChain();
    ASSERT_TRUE(texts.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    hud.context.texts = &texts;
    // Load 50, three condition values, mods 0 and 2.
    const std::uint8_t bytes[] = {50, 3, 80, 60, 255, 0x05};
    auto* modded = new CS_BASEITEMDATA(&hud.context, kLaserPistol,
                                       itemrecord::SectionLoad | itemrecord::SectionCondition | itemrecord::SectionModBits,
                                       bytes, sizeof bytes);
    items.push_back(modded);
    ASSERT_EQ(modded->GetConditionCount(), 3);
    TestSlot* slot = Slot(10, 10, 64);
    slot->SetItem(modded, 0, 1);
    TestSlot* plain = Slot(10, 200, 64);
    plain->SetItem(Item(kImplant), 0, 1);
    TestSlot* cleared = Slot(10, 300, 64);
    cleared->ClearItem(kImplant);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(hud.Frame([&] {
            slot->DrawItemSummary(100, 400);
            plain->DrawItemSummary(100, 480);
            cleared->DrawItemSummary(100, 540);
            return true;
        }));
    }
    auto lit = [](int left, int top, int right, int bottom) {
        int n = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) {
            const Rgb c = Channels(p);
            n += c.r > 100 || c.g > 100 || c.b > 100;
        }
        return n;
    };
    EXPECT_GT(lit(100, 400, 210, 411), 20) << "the name";
    EXPECT_GT(lit(100, 412, 210, 423), 10) << "the load";
    EXPECT_GT(lit(100, 424, 210, 435), 10) << "the weight";
    EXPECT_GT(lit(220, 400, 400, 411), 10) << "the mods";
    EXPECT_GT(lit(220, 412, 298, 423), 10) << "condition 0";
    EXPECT_GT(lit(220, 424, 298, 435), 10) << "condition 1";
    EXPECT_GT(lit(300, 412, 378, 423), 10) << "condition 2";
    EXPECT_EQ(lit(300, 424, 378, 436), 0) << "no condition 3";
    EXPECT_GT(lit(100, 480, 210, 491), 20) << "the implant's name";
    EXPECT_EQ(lit(220, 480, 400, 491), 0) << "an item without mods lists none";
    EXPECT_EQ(lit(100, 540, 400, 580), 0) << "a slot without a record writes nothing";
    hud.context.texts = nullptr;
}

}  // namespace itemslot_road
