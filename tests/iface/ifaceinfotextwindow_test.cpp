// The item information window on the sample installation, headless on the real device
// under a real HUD root: the value lines of a weapon, the requirement colours by the
// player's values, the unique id for gamemasters only, a long name cut to three lines,
// scrolling, and the name and values read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/huddragdata.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifaceslotmgr.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/itemrecords.h"
#include "tests/support/recordingplayercontroller.h"
#include "tests/support/testfont.h"
#include "worldactor/charsys/baseitemdata.h"

namespace infotextwindow {

// Checks the item window mainly through the list of draw operations that Layout returns, and only
// in one test through pixels. A test builds the window from an item, asks for the list and looks
// up entries by their text to compare position and colour. Layout asks the controller anew each
// time, so player values can change between two calls without a rebuild. The second half puts slot
// grids on top of the same fixture, with a controller that serves an inventory and keeps the
// requests the grids send. Items made by the fixture's helpers live until TearDown, after the
// grids of the test body are gone.
constexpr int kWidth = 1024, kHeight = 768;
constexpr std::uint16_t kLaserPistol = 120;  // Items Type 1, Grade 0, TechLevel 10, Weight 1.5

// Answers the skill and sub-skill questions with two fixed values.
class SkilledController : public testsupport::RecordingPlayerController {
public:
    // The base class runs first, so the question is recorded and its return value kept; only then
    // are the two numbers written over whatever it answered. They lie at offsets 8 and 12, hence
    // the minimum size of 16.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        const bool answer = RecordingPlayerController::Receive(id, size, data);
        if (id == 108 && data && size >= 16) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            if (sub == 12 || sub == 13) {
                std::memcpy(static_cast<std::uint8_t*>(data) + 8, &a, 4);
                std::memcpy(static_cast<std::uint8_t*>(data) + 12, &b, 4);
            }
        }
        return answer;
    }
    std::int32_t a = 0, b = 0;
};

class InfoTextWindow : public testfiles::InstalledSampleSuite<> {
protected:
    // Texts and the definitions database must be in place before the root, the items and the
    // window are made, as later steps draw on them.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        root->SetHudMode(HudMode::Cursor);
        SetIFACEController(&controller);
        window = std::make_unique<IFACEINFOTEXTWINDOW>(nullptr);
    }
    // The window goes before the items it was built from, and the items go while the definitions
    // still exist. The controller is unhooked before the root is destroyed, and the device is
    // stopped last.
    void TearDown() override {
        window.reset();
        for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // The item belongs to the fixture, which deletes it in TearDown; a test must not delete it.
    // The byte values run up to 255, which the window shows as 120%: 200 becomes 94% and 128
    // becomes 60%.
    CS_BASEITEMDATA* Weapon(std::initializer_list<std::uint8_t> values) {
        CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, kLaserPistol, values);
        items.push_back(item);
        return item;
    }
    // The op whose text is exactly this; null when none.
    static const ITEMINFODRAWOP* Find(const std::vector<ITEMINFODRAWOP>& ops, const std::string& text) {
        for (const ITEMINFODRAWOP& op : ops)
            if (op.kind == ITEMINFODRAWOP::Text && op.text == text) return &op;
        return nullptr;
    }
    // Finds the first text with this ending, in list order. The length is compared first, because
    // the subtraction would wrap around for a text shorter than the ending.
    static const ITEMINFODRAWOP* FindEnding(const std::vector<ITEMINFODRAWOP>& ops, const std::string& end) {
        for (const ITEMINFODRAWOP& op : ops)
            if (op.kind == ITEMINFODRAWOP::Text && op.text.size() >= end.size() &&
                op.text.compare(op.text.size() - end.size(), end.size(), end) == 0)
                return &op;
        return nullptr;
    }
    static std::int32_t Width(const std::string& text) {
        // Measured with the HUD font at scale 1, so that expected positions follow from the
        // installed font and not from fixed numbers.
        FONTBITMAP* font = GetHudFont(HudFont::Iface)->GetBitmap();
        return font->GetTextWidth(text.c_str(), 1.0f);
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    SkilledController controller;
    std::unique_ptr<IFACEINFOTEXTWINDOW> window;
    std::vector<CS_BASEITEMDATA*> items;
    float time = 0.0f;
};

TEST_F(InfoTextWindow, AWeaponsFirstRowShowsItsConditionAndMaximumAndTheModuleComesSecond) {
    // The three bytes appear as condition, module value and maximum, in that order.
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    ASSERT_TRUE(window->IsOpen());
    ASSERT_EQ(window->GetItemType(), kLaserPistol);
    const std::vector<ITEMINFODRAWOP> ops = window->Layout();
    // The columns of the layout count from five pixels left of the window's own x, while rows
    // count from its y.
    const std::int32_t x0 = window->GetX() - 5, y0 = window->GetY();

    const ITEMINFODRAWOP* first = Find(ops, "94%");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, x0 + 100);
    EXPECT_EQ(first->y, y0 + 111);
    const ITEMINFODRAWOP* maximum = Find(ops, " / 120%");
    ASSERT_NE(maximum, nullptr);
    // The maximum is an entry of its own that starts where the condition's text ends, so its place
    // depends on the width of "94%".
    EXPECT_EQ(maximum->x, x0 + 100 + Width("94%"));
    EXPECT_EQ(maximum->y, y0 + 111);

    const ITEMINFODRAWOP* module = FindEnding(ops, "(60%)");
    ASSERT_NE(module, nullptr) << "the module value on the second row";
    EXPECT_EQ(module->x, x0 + 100);
    // Rows are 12 pixels apart: 111 for the first and 123 for the second.
    EXPECT_EQ(module->y, y0 + 123);
    EXPECT_EQ(FindEnding(ops, "(120%)"), nullptr) << "the maximum is not listed again";

    // Kind, tech level and weight beside the picture.
    EXPECT_NE(Find(ops, "Weapon"), nullptr);
    const ITEMINFODRAWOP* tech = Find(ops, "10");
    ASSERT_NE(tech, nullptr);
    EXPECT_EQ(tech->x, x0 + 170);
    EXPECT_EQ(tech->y, y0 + 67);
    EXPECT_NE(Find(ops, "1.50"), nullptr);
}

TEST_F(InfoTextWindow, ASingleValueIsItsConditionTextWithThePercentInParentheses) {
    CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, 122, {128});  // an energy cell, not a weapon
    // The Weapon helper makes only the laser pistol, so this item is entered by hand to be deleted
    // with the others.
    items.push_back(item);
    window->BuildItemInfoText(item, true);
    const std::vector<ITEMINFODRAWOP> ops = window->Layout();
    const ITEMINFODRAWOP* value = FindEnding(ops, "(60%)");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->y, window->GetY() + 111);
    // The first text with a percentage in parentheses must be this very entry, so no other value
    // row comes before it.
    EXPECT_EQ(FindEnding(ops, "%)") , value);
    const std::string label = std::string(texts->GetText(1000, 6)) + ": ";
    EXPECT_NE(Find(ops, label), nullptr) << "label (1000, 6)";
}

// Both values below the requirement give the critical colour, one of the two gives the warning
// colour, and both met give the default text colour.
TEST_F(InfoTextWindow, RequirementsAreColouredByThePlayersTwoValues) {
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    const IFACECOLORSET* colours = GetIFACEColorSet();
    // The requirement line: every entry at dy 161.
    auto requirements = [&] {
        std::vector<ITEMINFODRAWOP> line;
        // The entries are copied, because the list returned by Layout lasts only for this loop.
        for (const ITEMINFODRAWOP& op : window->Layout())
            if (op.kind == ITEMINFODRAWOP::Text && op.y == window->GetY() + 161) line.push_back(op);
        return line;
    };
    controller.a = controller.b = 0;
    std::vector<ITEMINFODRAWOP> line = requirements();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front().x, window->GetX() - 5 + 30);
    for (std::size_t i = 1; i < line.size(); ++i)
        EXPECT_EQ(line[i].x, line[i - 1].x + Width(line[i - 1].text) + 10) << "entries ten pixels apart";
    // Skill rows read "name: value"; with both values at 0 they are all unmet.
    std::vector<std::size_t> skillRows;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The last colon counts, so a name that holds a colon itself is still split at its value.
        // Entries without a positive number are passed over, since a value of 0 would already be
        // met.
        const std::size_t colon = line[i].text.rfind(": ");
        if (colon == std::string::npos) continue;
        if (std::atoi(line[i].text.c_str() + colon + 2) > 0) skillRows.push_back(i);
    }
    ASSERT_FALSE(skillRows.empty()) << "the laser pistol needs skills";
    // The indices are used again for the later lists, which relies on the line keeping its entries
    // and their order whatever the player's values are.
    for (std::size_t i : skillRows) EXPECT_EQ(line[i].argb, colours->CharSysCritical.Packed()) << line[i].text;

    controller.a = 0;
    controller.b = 1000;  // one value meets every requirement, the other none
    // The window is not built again here; the new colours come from Layout putting its questions
    // to the controller once more.
    line = requirements();
    for (std::size_t i : skillRows) EXPECT_EQ(line[i].argb, colours->CharSysWarning.Packed()) << line[i].text;
    controller.a = 1000;
    line = requirements();
    for (std::size_t i : skillRows) EXPECT_EQ(line[i].argb, colours->DefaultText.Packed()) << line[i].text;
}

TEST_F(InfoTextWindow, TheUniqueIdIsShownToAGamemasterOnlyInFixedWidthFields) {
    CS_BASEITEMDATA* item = Weapon({200, 128, 255});
    // Twelve bytes only; the identifier has sixteen, so its last four print as zeros.
    const std::uint32_t words[3] = {0x89ABCDEFu, 0x22221111u, 0x44332211u};
    item->SetGuid(words);
    window->BuildItemInfoText(item, true);
    controller.gmLevel = 0;
    EXPECT_EQ(Find(window->Layout(), "Item UID:"), nullptr);
    controller.gmLevel = 1;
    const std::vector<ITEMINFODRAWOP> ops = window->Layout();
    const ITEMINFODRAWOP* label = Find(ops, "Item UID:");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->argb, GetIFACEColorSet()->CharSysCritical.Packed());
    // Under the weapon section: its one damage row (264 + 12).
    std::vector<ITEMINFODRAWOP> section;
    // Only the returned height matters, the list is thrown away. It gives the row below the
    // section, from which the label follows at 276 + 22 = 298 and the id at 310.
    EXPECT_EQ(DrawItemInfoSection(section, window->SectionFields(), 0, 0), 276);
    EXPECT_EQ(label->y, window->GetY() + 276 + 22);
    // The second word prints its low half first, so 0x22221111 reads 1111-2222. The third prints
    // byte by byte from the lowest, so 0x44332211 reads 1122-3344.
    const ITEMINFODRAWOP* id = Find(ops, "89ABCDEF-1111-2222-1122-334400000000");
    ASSERT_NE(id, nullptr) << "32, 16 and 16 bits, then eight bytes";
    EXPECT_EQ(id->y, label->y + 12);
}

TEST_F(InfoTextWindow, TheModificationWordsAreCapitalisedInTheTextStoreOnce) {
    // Text (1051, 6) lower-cased where it is stored, as a language file may hold it.
    char* stored = static_cast<char*>(texts->Peek(1051, 6));
    ASSERT_STREQ(stored, "Reinforced");
    stored[0] = 'r';
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    // An unchanged address shows that the letter was replaced in the existing memory, so pointers
    // held elsewhere stay good.
    EXPECT_EQ(static_cast<char*>(texts->Peek(1051, 6)), stored) << "rewritten where it is";
    EXPECT_STREQ(stored, "Reinforced");
    // A second build must leave the capital as it is.
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    EXPECT_STREQ(stored, "Reinforced");
    EXPECT_NE(std::string(window->GetName()).find("Laser Pistol"), std::string::npos) << window->GetName();
}

// Fields are padded with zeros to 8, 4 and 4 digits. The first two of the eight bytes form the
// fourth group and the other six the last, so 4 to 11 print as 0405-060708090A0B.
TEST(ItemGuidFormat, EachFieldHasItsOwnWidth) {
    struct Case {
        std::uint32_t a;
        std::uint16_t b, c;
        std::array<std::uint8_t, 8> d;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, {}, "00000000-0000-0000-0000-000000000000"},
        {0xFFFFFFFFu, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}, "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
        {0x1u, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}, "00000001-0002-0003-0405-060708090A0B"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatItemGuid(c.a, c.b, c.c, c.d), c.text);
}

TEST_F(InfoTextWindow, ALongNameIsCutToThreeLinesEndingInDots) {
    testsupport::TestFont font(&*hud.screen.manager);
    ASSERT_TRUE(font.Ok());
    FONTBITMAP* glyphs = font.Font()->GetBitmap();
    // Room for 20 characters. "alpha beta gamma" takes 16 and another " delta" would make 22, so
    // the line breaks there.
    const std::int32_t width = 20 * font.CharWidth();
    const std::vector<std::string> lines =
        WrapNameLines("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu", 3, width, glyphs);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "alpha beta gamma");
    EXPECT_EQ(lines[1], "delta epsilon zeta");
    // Searching backwards from position 0 tests whether the line starts with these words. What
    // stands between them and the dots is left open.
    EXPECT_EQ(lines[2].rfind("eta theta iota", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "...") << lines[2];
    // Every line must be strictly narrower than the limit, with the dots counted in.
    for (const std::string& line : lines) EXPECT_LT(glyphs->GetTextWidth(line.c_str(), 1.0f), width) << line;
    // An empty name still gives one line, a placeholder, and never an empty list.
    EXPECT_EQ(WrapNameLines("", 3, width, glyphs), std::vector<std::string>{"Unkown Item"});
    EXPECT_EQ(WrapNameLines("short", 3, width, glyphs), std::vector<std::string>{"short"});
    // A word wider than the line on the last line: the dots still fit.
    const std::vector<std::string> wide = WrapNameLines("a b c " + std::string(40, 'x'), 1, width, glyphs);
    // The long word alone would take 40 of the 20 characters, so it has to be cut or dropped to
    // make room for the dots.
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_LT(glyphs->GetTextWidth(wide[0].c_str(), 1.0f), width);
}

TEST_F(InfoTextWindow, ScrollingToTheEndShiftsTheContentBy600Pixels) {
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    const std::vector<ITEMINFODRAWOP> top = window->Layout();
    // The qualified name picks the scroll listener's SetPosition and turns off virtual dispatch
    // for the call. Position 1.0 is the end of the bar and stands for 600 pixels.
    window->IFACESCROLLBARLISTENER::SetPosition(1.0f);
    EXPECT_EQ(window->ScrollOffset(), 600);
    const std::vector<ITEMINFODRAWOP> scrolled = window->Layout();
    // The list keeps its full length when scrolled: entries outside the visible part are moved,
    // not left out, so both lists can be compared one by one.
    ASSERT_EQ(top.size(), scrolled.size());
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(scrolled[i].y, top[i].y - 600) << top[i].text;
        EXPECT_EQ(scrolled[i].x, top[i].x);
    }
}

TEST_F(InfoTextWindow, NoItemEmptiesTheWindowWhichClosesAtItsNextDraw) {
    window->BuildItemInfoText(Weapon({200, 128, 255}), true);
    ASSERT_TRUE(window->IsOpen());
    // A null item clears the content at once, but the window stays open until it is drawn again.
    window->BuildItemInfoText(nullptr, false);
    EXPECT_EQ(window->GetItemType(), 0);
    EXPECT_TRUE(window->Layout().empty());
    ASSERT_TRUE(hud.Frame([&] { return window->Draw(time += 0.1f); }));
    EXPECT_FALSE(window->IsOpen());
    // A closed window asked not to show anything stays empty.
    window->BuildItemInfoText(Weapon({10}), false);
    EXPECT_EQ(window->GetItemType(), 0);
}

TEST_F(InfoTextWindow, TheNameAndTheFirstValueAreReadBackInTheirColours) {
    CS_BASEITEMDATA* item = Weapon({200, 128, 255});
    window->BuildItemInfoText(item, true);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(hud.Frame([&] { return window->Draw(time += 0.1f); }));
    const std::vector<ITEMINFODRAWOP> ops = window->Layout();
    const ITEMINFODRAWOP* name = Find(ops, window->GetName());
    ASSERT_NE(name, nullptr) << window->GetName();
    const std::int32_t lineHeight = GetHudFont(HudFont::Iface)->GetLineHeight();
    // Counts the pixels in the entry's box that lie within 12 of its colour on each channel. The
    // alpha byte is ignored.
    auto count = [&](const ITEMINFODRAWOP& op, std::uint32_t argb) {
        const int w = Width(op.text);
        int n = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(op.x, op.y, w, lineHeight)) {
            const int dr = int((p >> 16) & 0xFF) - int((argb >> 16) & 0xFF);
            const int dg = int((p >> 8) & 0xFF) - int((argb >> 8) & 0xFF);
            const int db = int(p & 0xFF) - int(argb & 0xFF);
            n += std::abs(dr) <= 12 && std::abs(dg) <= 12 && std::abs(db) <= 12;
        }
        return n;
    };
    EXPECT_GE(count(*name, name->argb), 10) << "the name in its quality colour";
    const ITEMINFODRAWOP* first = Find(ops, "94%");
    ASSERT_NE(first, nullptr);
    EXPECT_GE(count(*first, first->argb), 5) << "the condition in its colour";
    // Scrolled to the end the name leaves the clip: nothing of it above the clip's top.
    window->IFACESCROLLBARLISTENER::SetPosition(1.0f);
    ASSERT_TRUE(hud.Frame([&] { return window->Draw(time += 0.1f); }));
    // The entry still comes from the list made before scrolling, so this reads the place where the
    // name used to be.
    EXPECT_EQ(count(*name, name->argb), 0);
}

// An inventory the grid reads through message 108: count (53) and entries (50); the
// position (51) and move (134) requests are kept.
class InventoryController : public testsupport::RecordingPlayerController {
public:
    struct Entry {
        std::uint8_t column, row;
        CS_ITEMDATA* item;
    };
    // The base class records every message first and its answer is dropped. The reply is true
    // except for an entry index out of range, so requests to move something are accepted while the
    // entries stay as the test set them.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        RecordingPlayerController::Receive(id, size, data);
        if (id != 108 || !data || size < 8) return true;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, bytes, 2);
        // The index is read before the count may be written, since both use offset 4.
        std::int32_t index = 0;
        std::memcpy(&index, bytes + 4, 4);
        if (sub == 53) {
            const auto count = static_cast<std::int32_t>(entries.size());
            std::memcpy(bytes + 4, &count, 4);
        } else if (sub == 50 && size >= 24) {
            if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) return false;
            // The reply holds the column in byte 8, the row in byte 9 and the item pointer from
            // byte 16, which is why at least 24 bytes are needed. The pointer is lent; the fixture
            // still owns the item.
            bytes[8] = entries[static_cast<std::size_t>(index)].column;
            bytes[9] = entries[static_cast<std::size_t>(index)].row;
            std::memcpy(bytes + 16, &entries[static_cast<std::size_t>(index)].item, sizeof(CS_ITEMDATA*));
        }
        return true;
    }
    std::vector<Entry> entries;
};

class SlotGrid : public InfoTextWindow {
protected:
    // Replaces the skill controller the base fixture has just set. The base TearDown unhooks this
    // one too, before the fixture and its members are destroyed.
    void SetUp() override {
        InfoTextWindow::SetUp();
        SetIFACEController(&inventory);
    }
    CS_BASEITEMDATA* Item(std::uint16_t type) {
        CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, type, {100});
        items.push_back(item);
        return item;
    }
    // The second number matters only for message 108, where it is compared with the first two
    // bytes, low byte first. For other messages it is ignored, and the calls below pass 0.
    std::vector<testsupport::RecordingPlayerController::Message> Sent(std::uint32_t id, std::uint16_t sub) const {
        std::vector<testsupport::RecordingPlayerController::Message> out;
        for (const auto& m : inventory.Of(id))
            if (id != 108 || (m.bytes.size() >= 2 && (m.bytes[0] | m.bytes[1] << 8) == sub)) out.push_back(m);
        return out;
    }
    InventoryController inventory;
};

constexpr std::uint16_t kRifle = 102;       // 2 x 3
constexpr std::uint16_t kEnergyCell = 122;  // 1 x 1

TEST_F(SlotGrid, ItemsArePlacedByTheirSizesAndNewPositionsAreSentBack) {
    // Ten columns and eight rows make 80 cells. Cell numbers run row by row, so column 0 in row 4
    // is cell 40.
    IFACESLOTMGR grid(1, 10, 8, 80, 80, 0, 0, 0, nullptr, nullptr, window.get());
    inventory.entries = {{9, 0, Item(kRifle)}, {0, 4, Item(kEnergyCell)}};
    ASSERT_TRUE(grid.Refresh());
    const std::vector<SLOTCELL>& cells = grid.GetCells();
    // The rifle would cross the right edge at column 9: it goes to the first free place.
    EXPECT_EQ(cells[0].owner, 0);
    EXPECT_EQ(cells[0].width, 2);
    EXPECT_EQ(cells[0].height, 3);
    EXPECT_EQ(cells[21].owner, 0) << "its last cell";
    EXPECT_EQ(cells[40].owner, 40) << "the cell stays where it was stored";
    const auto moves = Sent(108, 51);
    ASSERT_EQ(moves.size(), 1u) << "only the rifle moved";
    EXPECT_EQ(moves[0].bytes[4], 0) << "index";
    EXPECT_EQ(moves[0].bytes[8], 0);
    EXPECT_EQ(moves[0].bytes[9], 0);
    // The lowest item lies in row 4, so five rows are taken; with the two spare ones that makes 70
    // cells.
    EXPECT_EQ(grid.GetUsedCells(), (4 + 1 + 2) * 10) << "two empty rows below the lowest item";
}

TEST_F(SlotGrid, AnItemWiderThanTheGridIsLeftOutWithoutGrowingIt) {
    // A single column of eight cells, one too narrow for the rifle in any row.
    IFACESLOTMGR grid(1, 1, 8, 8, 8, 0, 0, 0, nullptr, nullptr, window.get());
    inventory.entries = {{255, 255, Item(kRifle)}};
    ASSERT_TRUE(grid.Refresh());
    // Neither the stored place (255, 255) nor the item's width may make the grid longer, or a
    // search for space could go on without end.
    EXPECT_EQ(grid.GetCellCount(), 8);
    for (const SLOTCELL& cell : grid.GetCells()) EXPECT_EQ(cell.owner, -1);
    EXPECT_EQ(grid.FindDropPlace(-1, -1, kRifle), -1);
}

TEST_F(SlotGrid, DropsFromAnotherContainerGoToTheCellOrTheFirstFreePlace) {
    IFACESLOTMGR grid(1, 10, 8, 80, 80, 0, 0, 0, nullptr, nullptr, window.get());
    inventory.entries = {{0, 0, Item(kEnergyCell)}};
    ASSERT_TRUE(grid.Refresh());
    HUDDRAGDATA drag;
    drag.itemType = kEnergyCell;
    // The grid's own container is 3, so a source of 1 makes this a move between containers.
    drag.move.sourceContainer = 1;
    drag.amount = 1;
    ASSERT_TRUE(grid.Drop(23, &drag));
    auto moves = Sent(134, 0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].bytes[4], 3) << "target container";
    // The target place is packed with the row in the high byte and the column in the low one: cell
    // 23 is row 2, column 3.
    EXPECT_EQ(moves[0].bytes[6] | moves[0].bytes[7] << 8, 2 * 256 + 3);
    // On the occupied cell 0 the item lands on the first free place, cell 1.
    ASSERT_TRUE(grid.Drop(0, &drag));
    moves = Sent(134, 0);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].bytes[6] | moves[1].bytes[7] << 8, 1);
}

TEST_F(SlotGrid, ADropOnAGridWithoutContainerIdIsRefusedAndSendsNothing) {
    IFACESLOTMGR grid(3, 10, 8, 80, 80, 0, 0, 0, nullptr, nullptr, window.get());
    HUDDRAGDATA drag;
    drag.itemType = kEnergyCell;
    drag.move.sourceContainer = 3;
    drag.amount = 1;
    // Counts messages of every kind, so a mere question sent by the refused drop would show as
    // well.
    const std::size_t before = inventory.messages.size();
    EXPECT_FALSE(grid.Drop(5, &drag));
    EXPECT_EQ(inventory.messages.size(), before);
}

TEST_F(SlotGrid, ADraggedItemRecordsItsSourceAndTheGridDrawsItInItsSlot) {
    IFACESLOTMGR grid(1, 10, 8, 80, 80, 0, 0, 0, nullptr, nullptr, window.get());
    inventory.entries = {{2, 1, Item(kRifle)}};
    ASSERT_TRUE(grid.Refresh());
    HUDDRAGDATA drag;
    EXPECT_FALSE(grid.BeginDrag(0, &drag)) << "an empty cell";
    // Column 2 in row 1 is cell 12, the rifle's top left cell.
    ASSERT_TRUE(grid.BeginDrag(12, &drag));
    EXPECT_EQ(drag.move.sourceContainer, 3);
    // The position is the item's index in the inventory, not its cell, which the grid keeps for
    // itself as the dragged cell.
    EXPECT_EQ(drag.move.sourcePosition, 0);
    EXPECT_EQ(drag.itemType, kRifle);
    EXPECT_EQ(grid.GetDraggedCell(), 12);
    ASSERT_TRUE(grid.DrawGrid(0.0f, 100, 50, nullptr));
    IFACEITEMSLOT* slot = grid.GetSlots()[12];
    // Cells are 36 pixels wide and high, counted from the origin (100, 50) given to DrawGrid. The
    // slot therefore starts at (172, 86) and measures 72 x 108 for two by three cells.
    EXPECT_EQ(slot->GetX(), 100 + 2 * 36);
    EXPECT_EQ(slot->GetY(), 50 + 36);
    EXPECT_EQ(slot->GetWidth(), 72);
    EXPECT_EQ(slot->GetHeight(), 108);
    // The point (177, 90) lies just inside the slot's top left corner. The search uses the places
    // set by the last DrawGrid.
    EXPECT_EQ(grid.GetSlotAt(100 + 2 * 36 + 5, 50 + 40), slot);
}

}  // namespace infotextwindow
