// The kind sections of the item information window over the sample installation, with a
// few rows the sample lacks (damage rows, a psi weapon, a vehicle, a plan needing one part
// twice) appended to the installed tables: a table of items whose lines are read back
// with their places and the height each section reports.
#include <gtest/gtest.h>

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
#include "iface/ifaceinfotextwindow.h"
#include "iface/iteminfosections.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/itemrecords.h"
#include "tests/support/recordingplayercontroller.h"
#include "worldactor/charsys/baseitemdata.h"

namespace iteminfosections_test {

// Entry ids of the rows that SetUpTestSuite appends to Items.csv. The rows spell the same numbers
// as strings, so an id changed here has to be changed there too.
constexpr std::uint16_t kPsiWeapon = 9101, kAmmoWeapon = 9102, kWeakWeapon = 9103, kDrug = 9104, kPlan = 9105,
                        kVehicle = 9106, kModification = 9107, kAmmo = 9108, kToyGun = 9109;
constexpr std::uint16_t kCircuitBoard = 141;

// The rows after the header line of a table made by DefinitionRows.
std::string Rows(const char* file, const std::vector<testfiles::DefinitionRow>& rows) {
    // DefinitionRows puts the header line first, and the installed table already has one, so the
    // text is cut after the first newline. With no newline at all, npos + 1 wraps to 0 and the
    // whole text is returned.
    const std::string text = testfiles::DefinitionRows(file, rows);
    return text.substr(text.find('\n') + 1);
}

void Append(const std::filesystem::path& definitions, const char* file,
            const std::vector<testfiles::DefinitionRow>& rows) {
    std::string text = testfiles::ReadFile(definitions / file);
    // Without this newline the first new row would be glued to the last row of a table that lacks
    // a final line break.
    if (!text.empty() && text.back() != '\n') text += '\n';
    testfiles::WriteFile(definitions / file, text + Rows(file, rows));
}

// Answers the inventory questions with one circuit board.
class InventoryController : public testsupport::RecordingPlayerController {
public:
    // Records every message through the base class first, then answers number 108 for two
    // sub-requests, read as 16 bits at offset 0. Number 53 writes a 32-bit count at offset 4;
    // number 50 reads an index at offset 4 and writes the item pointer at offset 16. False means
    // unanswered. The fields are copied with memcpy, so the buffer needs no particular alignment.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        RecordingPlayerController::Receive(id, size, data);
        // Eight bytes cover the sub-request number and the 32-bit field at offset 4, which both
        // branches use.
        if (id != 108 || !data || size < 8) return false;
        std::uint16_t sub = 0;
        std::memcpy(&sub, data, sizeof sub);
        auto* bytes = static_cast<std::uint8_t*>(data);
        if (sub == 53) {
            const std::int32_t count = board ? 1 : 0;
            std::memcpy(bytes + 4, &count, sizeof count);
            return true;
        }
        // The pointer goes to offset 16, so an eight-byte pointer ends exactly at 24.
        if (sub == 50 && size >= 24) {
            std::int32_t index = 0;
            std::memcpy(&index, bytes + 4, sizeof index);
            if (index != 0 || !board) return false;
            CS_ITEMDATA* item = board;
            std::memcpy(bytes + 16, &item, sizeof item);
            return true;
        }
        return false;
    }
    // Borrowed, not owned: the test keeps the item in the fixture's items list, which frees it.
    // Null stands for an empty inventory, with a count of 0 and index 0 refused.
    CS_ITEMDATA* board = nullptr;
};

// An expected text with its offset from the origin handed to the section, not its position on the
// screen.
struct Line {
    std::string text;
    std::int32_t dx, dy;
};

// One row of the table test. The height is the section's return value, which does not include the
// origin. An empty list of lines demands that nothing at all is drawn.
struct Case {
    const char* what;
    std::uint16_t type;
    std::uint8_t activeAmmo;
    float quality;
    std::int32_t height;
    std::vector<Line> lines;
};

class ItemInfoSections : public testfiles::InstalledSampleSuite<> {
protected:
    // Runs once, before SetUp first loads the database, so the tables are complete when they are
    // read. Appending in SetUp instead would add the same rows again for every test. The base call
    // comes first because it provides the installation whose path is used next.
    static void SetUpTestSuite() {
        testfiles::InstalledSampleSuite<>::SetUpTestSuite();
        const auto definitions = installation->path() / "install" / "definitions";
        // Value1 leads to the row in the table of the item's kind: 9101 to weapon 91, 9104 to drug
        // 493, 9105 to plan 2394. The vehicle and the ammunition both use 95 without a clash,
        // since they look in different tables.
        Append(definitions, "Items.csv",
               {{{"EntryId", "9101"}, {"Name", "\"Psi Staff\""}, {"Type", "1"}, {"Value1", "91"}},
                {{"EntryId", "9102"}, {"Name", "\"Acid Gun\""}, {"Type", "1"}, {"Value1", "92"}},
                {{"EntryId", "9103"}, {"Name", "\"Cap Gun\""}, {"Type", "1"}, {"Value1", "93"}},
                {{"EntryId", "9104"}, {"Name", "\"Rifle Tonic\""}, {"Type", "5"}, {"Value1", "493"}},
                {{"EntryId", "9105"}, {"Name", "\"Pistol Plan\""}, {"Type", "8"}, {"Value1", "2394"}},
                {{"EntryId", "9106"}, {"Name", "\"Buggy\""}, {"Type", "22"}, {"Value1", "95"}},
                {{"EntryId", "9107"}, {"Name", "\"Scope Kit\""}, {"Type", "6"}, {"Value1", "1"}},
                {{"EntryId", "9108"}, {"Name", "\"Acid Rounds\""}, {"Type", "2"}, {"Value1", "95"}},
                {{"EntryId", "9109"}, {"Name", "\"Toy Gun\""}, {"Type", "1"}, {"Value1", "94"}}});
        // A negative ammunition id names a damage entry by its magnitude, so -1831 reaches damage
        // 1831 without a row in Ammo.csv. In row 92 it stands first in the list, which is the
        // place that activeAmmo 0 selects.
        Append(definitions, "Weapons.csv",
               {{{"EntryId", "91"}, {"Type", "11"}, {"DamageModifier", "1"}, {"AmmoUse", "1"}, {"Recoil", "12"},
                 {"StaminaUse", "7"}, {"PsiUse", "2.5"}, {"ClipSize", "5"}, {"AmmoIds", "\"-1831\""}},
                {{"EntryId", "92"}, {"Type", "2"}, {"DamageModifier", "2"}, {"AmmoIds", "\"-1831,1\""}},
                {{"EntryId", "93"}, {"Type", "2"}, {"DamageModifier", "0.05"}},
                {{"EntryId", "94"}, {"Type", "1"}, {"DamageModifier", "0"}}});
        Append(definitions, "Ammo.csv", {{{"EntryId", "95"}, {"DamageId", "1831"}}});
        Append(definitions, "Damage.csv", {{{"EntryId", "1831"}}});
        // Both instants and the over-time row below share entry 1831. With weapon 92 the value 20
        // is doubled by its modifier to 40, and quality 0.5 brings it back to 20, hence the
        // expected "20 (40)".
        Append(definitions, "DamageInstants.csv",
               {{{"EntryId", "1831"}, {"Value", "20"}, {"Type", "1"}}, {{"EntryId", "1831"}, {"Value", "10"}, {"Type", "3"}}});
        Append(definitions, "DamageDots.csv",
               {{{"EntryId", "1831"}, {"DotType", "4101"}, {"Value", "4"}, {"Length", "6"}, {"Type", "2"}}});
        Append(definitions, "Drugs.csv", {{{"EntryId", "493"}}});
        // The value 0.3 of the first target is shown as "+ 1.00", while the 2 of the second is
        // scaled by 0.75 to "+ 1.50".
        Append(definitions, "DrugModifiers.csv",
               {{{"EntryId", "493"}, {"Target", "12"}, {"Value", "0.3"}},
                {{"EntryId", "493"}, {"Target", "1002"}, {"Value", "2"}}});
        Append(definitions, "ItemPlans.csv", {{{"EntryId", "2394"}, {"TargetItemId", "120"}}});
        // The same part is listed in two rows, and each row becomes a line of its own in the
        // section.
        Append(definitions, "ItemPlanItems.csv",
               {{{"EntryId", "2394"}, {"ItemId", "141"}}, {{"EntryId", "2394"}, {"ItemId", "141"}}});
        // The order of the seat ids is the order of the lines: 96 gives "Gunner:" and 97 gives
        // "Driver:" one line below.
        Append(definitions, "Vehicles.csv", {{{"EntryId", "95"}, {"SeatIds", "\"96,97\""}}});
        // Vector columns shared by both seats. The inner quotes keep the commas of a vector inside
        // one CSV field.
        const testfiles::DefinitionRow vectors{{"BasePosition", "\"0,0,0\""},
                                               {"BaseAngle", "\"0,0,0\""},
                                               {"LeavePosition", "\"0,0,0\""},
                                               {"LeaveAngle", "\"0,0,0\""},
                                               {"FirePosition", "\"0,0,0\""}};
        testfiles::DefinitionRow gunner = vectors, driver = vectors;
        gunner.insert({{"EntryId", "96"}, {"Description", "Gunner"}, {"Type", "3"}, {"TechLevel", "30"}, {"WeaponId", "3"}});
        driver.insert({{"EntryId", "97"}, {"Description", "Driver"}, {"Type", "2"}, {"TechLevel", "10"}});
        Append(definitions, "VehicleSeats.csv", {gunner, driver});
        // The three rows cover the three ways a qualifier is shown: a scale as "x 1.25", an
        // addition as a signed percentage, and a row with neither as "+- 0%".
        Append(definitions, "ItemModifierQualifiers.csv",
               {{{"EntryId", "1"}, {"QualifierId", "2"}, {"QualifierAdd", "0"}, {"QualifierScale", "1.25"}},
                {{"EntryId", "1"}, {"QualifierId", "3"}, {"QualifierAdd", "51"}},
                {{"EntryId", "1"}, {"QualifierId", "0"}}});
    }

    // The text store is parsed and placed in the context before the database and the root
    // interface are created. A failed ASSERT here skips the test body, but GoogleTest still calls
    // TearDown.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 1024, 768);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        ASSERT_NO_THROW(Def::CreateDatabase());
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        SetIFACEController(&controller);
    }
    // Undoes SetUp roughly in reverse. Items go first, while the database and the texts still
    // exist, and the context lets go of the text store before the store is destroyed, so no
    // dangling pointer stays behind.
    void TearDown() override {
        for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }

    // Builds section input without a real item. One quality value fills all the factors, so 1.0
    // leaves the table values as they are. The ammunition default of 255 is replaced in just one
    // case, the one with loaded ammunition.
    static ITEMINFOFIELDS Fields(std::uint16_t type, std::uint8_t activeAmmo = 255, float quality = 1.0f) {
        ITEMINFOFIELDS fields;
        fields.itemType = type;
        fields.activeAmmo = activeAmmo;
        fields.qualityFactors.fill(quality);
        return fields;
    }
    // Returns the first text operation that matches exactly, or null. The pointer leads into the
    // vector passed in, so it is invalid once that vector is cleared, grows or goes out of scope.
    static const ITEMINFODRAWOP* Find(const std::vector<ITEMINFODRAWOP>& ops, const std::string& text) {
        for (const ITEMINFODRAWOP& op : ops)
            if (op.kind == ITEMINFODRAWOP::Text && op.text == text) return &op;
        return nullptr;
    }
    // For texts drawn more than once, such as "None" or a part needed twice. The matches keep the
    // drawing order, and the pointers are bound to the vector as in Find.
    static std::vector<const ITEMINFODRAWOP*> FindAll(const std::vector<ITEMINFODRAWOP>& ops, const std::string& text) {
        std::vector<const ITEMINFODRAWOP*> found;
        for (const ITEMINFODRAWOP& op : ops)
            if (op.kind == ITEMINFODRAWOP::Text && op.text == text) found.push_back(&op);
        return found;
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<BASEIFACE> root;
    InventoryController controller;
    // Items pushed here belong to the fixture and are deleted in TearDown, also when a test stops
    // early at a failed ASSERT.
    std::vector<CS_BASEITEMDATA*> items;
};

TEST_F(ItemInfoSections, EachKindDrawsItsLinesWhereTheWindowExpectsThem) {
    // The two origins are different and not zero, so a section that ignores or swaps them fails.
    constexpr std::int32_t x0 = 40, y0 = 10;
    // Heights are a fixed part for the kind plus 12 for each variable line. The psi weapon has
    // damage lines at 283 and 295, so 264 + 12 * 2 = 288; the loaded weapon has a heading and
    // three rows, from 283 to 319, so 264 + 12 * 4 = 312.
    const std::vector<Case> cases = {
        {"psi weapon: three extra statistics on the right, the clip line and its shot's damage",
         kPsiWeapon, 255, 1.0f, 264 + 12 * 2,
         {{"Weapon type:", 30, 187}, {"Psi module", 105, 187}, {"Psi: low", 105, 199}, {"Clip:", 30, 271},
          {"5", 105, 271}, {"Energy use:", 210, 247}, {"7 EP", 285, 247}, {"Reach:", 210, 259}, {"12 M.", 285, 259},
          {"Psi use:", 210, 271}, {"2.50", 285, 271}, {"0", 105, 247}, {"Impact:", 30, 283},
          {"Force 20 (20)", 105, 283}, {"Fire 10 (10)", 105, 295}, {"Effect:  (4 - 6 sec.)", 210, 283},
          {"Masterwork:", 210, 187}, {"None", 285, 187}}},
        {"loaded ammunition of a negative entry: the damage row of its magnitude", kAmmoWeapon, 0, 0.5f,
         264 + 12 * 4,
         {{"Impact:", 30, 283}, {"* Force:", 30, 295}, {"20 (40)", 105, 295}, {"* Fire:", 30, 307},
          {"10 (20)", 105, 307}, {"* DoT:", 30, 319}, {" 4 (8) - 6 sec. Total: 12", 105, 319},
          {"None", 105, 271}, {"0 m.", 105, 259}}},
        {"no damage: 0 %", kToyGun, 255, 1.0f, 264 + 12, {{"0 % (= 0 % x 100 %)", 105, 211}, {"None", 105, 283}}},
        {"a small damage is raised to 0.1", kWeakWeapon, 255, 1.0f, 264 + 12, {{"10 % (= 10 % x 100 %)", 105, 211}}},
        {"drug: a sub-skill's 0.3 shows as 1, a skill scaled by 0.75", kDrug, 255, 1.0f, 168 + 12 * 2,
         {{"Rifles", 30, 187}, {"+ 1.00", 190, 187}, {"Dexterity", 30, 199}, {"+ 1.50", 190, 199}}},
        {"ammunition: instants and the over-time row", kAmmo, 255, 1.0f, 180 + 12 * 3,
         {{"Force (20)", 30, 187}, {"Fire (10)", 30, 199}, {"Effect:  (4 - 6 sec.)", 30, 211}}},
        {"modification: added, scaled and neutral qualifiers", kModification, 255, 1.0f, 180 + 12 * 3,
         {{"Ammunition", 30, 187}, {"x 1.25", 190, 187}, {"Armour", 30, 199}, {"+ 24%", 190, 199},
          {"Gift", 30, 211}, {"+- 0%", 190, 211}}},
        {"vehicle: a seat without requirements", kVehicle, 255, 1.0f, 168 + 12 * 2,
         {{"Gunner:", 30, 187}, {"Driver:", 30, 199}, {"No requirements", 130, 199}}},
        {"implant: its modifiers", 2300, 255, 1.0f, 168 + 12 * 2, {{"+ 2.00", 190, 187}, {"+ 3.00", 190, 199}}},
        {"misc item: no section", 100, 255, 1.0f, 180, {}},
        {"repair kit (kind 12): no section", 150, 255, 1.0f, 180, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ITEMINFODRAWOP> ops;
        EXPECT_EQ(DrawItemInfoSection(ops, Fields(c.type, c.activeAmmo, c.quality), x0, y0), c.height);
        if (c.lines.empty()) {
            EXPECT_TRUE(ops.empty());
        }
        for (const Line& line : c.lines) {
            const ITEMINFODRAWOP* op = nullptr;
            // The same text can be drawn at several places, so all matches are tried for the
            // expected position. Drawn lines that the case does not list are not reported.
            for (const ITEMINFODRAWOP* candidate : FindAll(ops, line.text))
                if (candidate->x == x0 + line.dx && candidate->y == y0 + line.dy) op = candidate;
            EXPECT_NE(op, nullptr) << "\"" << line.text << "\" at (" << line.dx << ", " << line.dy << ")";
        }
    }
}

TEST_F(ItemInfoSections, TheRecoilDifferenceIsCentredBesideItsValue) {
    std::vector<ITEMINFODRAWOP> ops;
    // The line starts at x 30: the value sits 75 to the right, at 105, and the difference is
    // centred on 30 + 153 = 183, so half its width is taken off.
    DrawLabelValueLine(ops, 215, "9", -3, 30, 100, 0xFF00FF00u);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].text, "Recoil:");
    EXPECT_EQ(ops[1].x, 105);
    EXPECT_EQ(ops[2].text, "( - 3 )");
    FONTBITMAP* font = GetHudFont(HudFont::Iface)->GetBitmap();
    EXPECT_EQ(ops[2].x, 30 + 153 - font->GetTextWidth("( - 3 )", 1.0f) / 2);
    ops.clear();
    // The two signs are spaced differently: "( - 3 )" for a negative difference, "( +4 )" for a
    // positive one.
    DrawLabelValueLine(ops, 215, "9", 4, 30, 100, 0xFF00FF00u);
    EXPECT_EQ(ops.back().text, "( +4 )");
    ops.clear();
    // NoDifference leaves out the third operation, so just the label and the value remain.
    DrawLabelValueLine(ops, 215, "9", iteminfosections::NoDifference, 30, 100, 0xFF00FF00u);
    EXPECT_EQ(ops.size(), 2u);
}

TEST_F(ItemInfoSections, APlanNeedingOnePartTwiceWithOneOwnedShowsTheSecondAsMissing) {
    CS_BASEITEMDATA* board = testsupport::ConditionItem(nullptr, kCircuitBoard, {200});
    items.push_back(board);
    // From here the controller reports a count of one and hands out this board for index 0.
    controller.board = board;
    const IFACECOLORSET* colours = GetIFACEColorSet();
    std::vector<ITEMINFODRAWOP> ops;
    EXPECT_EQ(DrawItemInfoSection(ops, Fields(kPlan), 0, 0), 228 + 12 * 2);
    const auto parts = FindAll(ops, "Circuit Board");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->y, 247);
    // The one board owned is used up by the first row, which gets the bonus colour. The second row
    // asks for the same part, finds none left and gets the critical colour.
    EXPECT_EQ(parts[0]->argb, colours->CharSysBonus.Packed());
    EXPECT_EQ(parts[1]->y, 259);
    EXPECT_EQ(parts[1]->argb, colours->CharSysCritical.Packed());
    ASSERT_NE(Find(ops, "Laser Pistol"), nullptr) << "the product";
    EXPECT_NE(Find(ops, "10"), nullptr) << "its tech level";

    controller.board = nullptr;
    // Drawing appends to the vector, so the lines of the first pass have to go before the second
    // is examined.
    ops.clear();
    DrawItemInfoSection(ops, Fields(kPlan), 0, 0);
    for (const ITEMINFODRAWOP* part : FindAll(ops, "Circuit Board"))
        EXPECT_EQ(part->argb, colours->CharSysCritical.Packed()) << "none owned";
}

TEST_F(ItemInfoSections, AGunnersSeatNeedsAgilityByTheLevelFormulaThenTheWeapons) {
    // Tech level 30: x = 90, 63 + (90 - 76) / 3 = 67.
    std::vector<ITEMINFODRAWOP> ops;
    DrawItemInfoSection(ops, Fields(kVehicle), 0, 0);
    const ITEMINFODRAWOP* line = nullptr;
    // The origin is 0, 0 here, so 130, 187 is the requirements column of the first seat, the
    // gunner's.
    for (const ITEMINFODRAWOP& op : ops)
        if (op.x == 130 && op.y == 187) line = &op;
    ASSERT_NE(line, nullptr);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix.
    EXPECT_EQ(line->text.rfind("AGL: 67", 0), 0u) << line->text;
    EXPECT_GT(line->text.size(), std::string("AGL: 67").size()) << "the laser pistol's requirements follow";
    // "AGL: 67" is seven characters long, so the separator before the weapon's requirements starts
    // at index 7.
    EXPECT_EQ(line->text.compare(7, 2, ", "), 0) << line->text;

    // Values on both sides of each bend, with x three times the tech level. Up to 16 the level is
    // x itself (48), and -5 gives -15, so nothing is clamped at zero. 17 has x = 51 but gives 50.
    // 33 has x = 99 and gives 63 + 23 / 3 = 70 with the fraction dropped. At 40 that formula would
    // give 77, but 75 is expected, so the curve flattens again.
    const std::pair<std::int32_t, std::int32_t> levels[] = {{0, 0},   {16, 48},  {17, 50}, {25, 62},
                                                            {26, 63}, {30, 67},  {33, 70}, {34, 71},
                                                            {40, 75}, {-5, -15}};
    for (const auto& [tech, level] : levels) EXPECT_EQ(VehicleSeatLevel(tech), level) << "tech level " << tech;
}

TEST_F(ItemInfoSections, TheWindowPlacesItsFooterBelowTheSection) {
    CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, kPsiWeapon, {200, 255});
    items.push_back(item);
    IFACEINFOTEXTWINDOW window(nullptr);
    window.BuildItemInfoText(item, true);
    const std::vector<ITEMINFODRAWOP> ops = window.Layout();
    const ITEMINFODRAWOP* rule = Find(ops, texts->GetText(204, 3));
    ASSERT_NE(rule, nullptr);
    // The footer starts 21 below the end of the section, whose height of 288 is the one the table
    // test expects for the same weapon. A section reporting a wrong height would therefore move
    // the footer.
    EXPECT_EQ(rule->y, window.GetY() + 264 + 12 * 2 + 21);
    EXPECT_NE(Find(ops, "Energy use:"), nullptr);
}

TEST_F(ItemInfoSections, AMissingKindWordLeavesTheTextStoreAlone) {
    // A language file without (1051, 6) whose MISC group has a fallback text (0, 6): the
    // store answers a missing id with the fallback, which must be neither capitalised in
    // place nor shown as a modification line.
    const auto language = installation->path() / "install" / "Language" / "en";
    std::string text = testfiles::ReadFile(language / "Text.ini");
    const std::size_t kindWord = text.find("set 1051 ");
    ASSERT_NE(kindWord, std::string::npos);
    // Removes the entry together with its line break. Were it the last line without a break, the
    // count would wrap to a huge number and erase would stop at the end of the text.
    text.erase(kindWord, text.find('\n', kindWord) + 1 - kindWord);
    const std::size_t misc = text.find("\nMISC\n");
    ASSERT_NE(misc, std::string::npos);
    // "\nMISC\n" is six characters long, so the fallback becomes the first entry under the
    // heading. The position was looked up after the erase, which would otherwise have shifted it.
    text.insert(misc + 6, "set 0 \"lost text\" ;\n");
    // Written under a name of its own, because SetUp parses Text.ini again for the other tests of
    // the suite.
    testfiles::WriteFile(language / "TextNoKind.ini", text);
    TEXTRSCMGR alternative(&hud.context);
    alternative.SetLastInChain();
    ASSERT_TRUE(alternative.ParseTextFile(".\\Language\\en\\TextNoKind.ini", nullptr, RscKind::Texts));
    // The window's texts now come from the local store. It dies with this test, so the context is
    // pointed back to the fixture's store at the end.
    hud.context.texts = &alternative;
    ASSERT_FALSE(alternative.HasEntry(1051, 6));
    ASSERT_STREQ(alternative.GetText(1051, 6), "lost text") << "the fallback answers";

    CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, 120, {200, 128, 255});
    items.push_back(item);
    {
        // The inner scope ends the window while the alternative store is still the one in the
        // context.
        IFACEINFOTEXTWINDOW window(nullptr);
        window.BuildItemInfoText(item, true);
        const std::vector<ITEMINFODRAWOP> ops = window.Layout();
        EXPECT_NE(std::string(window.GetName()).find("Laser Pistol"), std::string::npos) << window.GetName();
        EXPECT_EQ(Find(ops, "lost text:"), nullptr) << "no modification line for the missing word";
        EXPECT_NE(Find(ops, "Masterwork:"), nullptr);
        EXPECT_NE(Find(ops, "Lightweight:"), nullptr);
    }
    // The window has been built and laid out by now. A capital letter here would mean that a
    // caller had written into the store's own string.
    EXPECT_STREQ(alternative.GetText(0, 6), "lost text");
    hud.context.texts = texts.get();
}

}  // namespace iteminfosections_test
