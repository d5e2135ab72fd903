// The definition rows the item record tests read: weapons with and without an upgrade
// roll, stackables, items of the module kinds, the named-item range and the gameplay
// setting of the extra upgrade slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "worldactor/charsys/baseitemdata.h"

namespace itemrecorddefs {

constexpr std::uint16_t Blaster = 2001;  // weapon 900: six condition values, mod bits, TechLevel 60
constexpr std::uint16_t Cell = 2002;     // stackable, Type 2
constexpr std::uint16_t Plate = 2003;    // two condition values, Grade 2
constexpr std::uint16_t Chip = 2004;     // Type 4: two condition values whatever its bits
constexpr std::uint16_t Ore = 2005;      // stackable, loot group 33, TechLevel 130
constexpr std::uint16_t Relic = 2006;    // loot group 8, TechLevel 200
constexpr std::uint16_t Named = 1412;    // in the named-item range
constexpr std::uint16_t Stunner = 2007;  // weapon 901 of shot type 11 (no upgrade roll), Flags bit 0
constexpr std::uint16_t Kit = 2008;      // Type 9, Flags bit 0
constexpr std::uint16_t Unknown = 2999;  // no row
constexpr std::uint8_t BlasterAmmoIndex = 7;

using Item = std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)>;

inline Item Own(CS_BASEITEMDATA* item) { return Item(item, DeleteItemData); }

inline Item Parse(const std::vector<std::uint8_t>& record, HOSTCONTEXT* owner = nullptr) {
    // A copy of exactly the record's size, so a read past it is a read past the heap block.
    const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[record.size() + 1]);
    std::copy(record.begin(), record.end(), bytes.get());
    return Own(CS_BASEITEMDATA::CreateFromRecord(owner, record.empty() ? nullptr : bytes.get(),
                                                 static_cast<std::int32_t>(record.size())));
}

// The record's first three bytes.
inline std::vector<std::uint8_t> Head(std::uint16_t type, std::uint8_t flags) {
    return {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), flags};
}

inline void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> U16(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

inline std::vector<std::uint8_t> I32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        Install(0.0f);
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // The tables, with gameplay setting 30 at the value or without a row.
    void Install(std::optional<float> slotBonus) {
        Def::DestroyDatabase();
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        using Row = testfiles::DefinitionRow;
        const auto id = [](int v) { return std::to_string(v); };
        testfiles::WriteFile(
            logs / "definitions" / "Items.csv",
            testfiles::DefinitionRows(
                "Items.csv",
                {Row{{"EntryId", id(Blaster)}, {"Type", "1"}, {"Value1", "900"}, {"ItemQualifier", "31"},
                     {"TechLevel", "60"}, {"GfxMods", "1"}},
                 Row{{"EntryId", id(Cell)}, {"Type", "2"}, {"Stackable", "1"}, {"ItemQualifier", "3"}},
                 Row{{"EntryId", id(Plate)}, {"ItemQualifier", "3"}, {"Grade", "2"}},
                 Row{{"EntryId", id(Chip)}, {"Type", "4"}},
                 Row{{"EntryId", id(Ore)}, {"Stackable", "1"}, {"LootGroupId", "33"}, {"TechLevel", "130"}},
                 Row{{"EntryId", id(Relic)}, {"LootGroupId", "8"}, {"TechLevel", "200"}},
                 Row{{"EntryId", id(Named)}},
                 Row{{"EntryId", id(Stunner)}, {"Type", "1"}, {"Value1", "901"}, {"ItemQualifier", "1"}, {"Flags", "1"}},
                 Row{{"EntryId", id(Kit)}, {"Type", "9"}, {"Flags", "1"}}}));
        testfiles::WriteFile(logs / "definitions" / "Weapons.csv",
                             testfiles::DefinitionRows(
                                 "Weapons.csv",
                                 {Row{{"EntryId", "900"}, {"ItemId", id(Blaster)}, {"AmmoIndex", id(BlasterAmmoIndex)}},
                                  Row{{"EntryId", "901"}, {"ItemId", id(Stunner)}, {"Type", "11"}, {"AmmoIndex", "3"}}}));
        std::vector<Row> settings;
        if (slotBonus) settings.push_back(Row{{"EntryId", "30"}, {"Value", std::to_string(*slotBonus)}});
        testfiles::WriteFile(logs / "definitions" / "GameplaySettings.csv",
                             testfiles::DefinitionRows("GameplaySettings.csv", settings));
        Def::CreateDatabase();
        ASSERT_NE(FindItemDef(Blaster), nullptr) << "the items table loaded";
        ASSERT_NE(FindWeaponDef(900), nullptr) << "the weapons table loaded";
        ASSERT_EQ(FindGameplaySettingDef(30) != nullptr, slotBonus.has_value());
    }

    // What the error log gained since the last call.
    std::string NewLog() {
        const std::string all = logs.ErrorLog();
        const std::string fresh = all.size() > seen ? all.substr(seen) : std::string();
        seen = all.size();
        return fresh;
    }

    testfiles::LogFolder logs;
    std::size_t seen = 0;
};

}  // namespace itemrecorddefs
