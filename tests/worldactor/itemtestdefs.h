// The item rows the item record and container tests read: a stackable type, one that
// is not, and a type without a row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace itemtestdefs {

constexpr std::uint16_t Ammo = 500;    // stackable, base price 40
constexpr std::uint16_t Rifle = 501;   // not stackable, base price 1000, three condition values
constexpr std::uint16_t Unknown = 777; // no row

// qualifier: the ItemQualifier module bits, one condition value each.
inline std::string Row(int id, bool stackable, int price, int qualifier = 0) {
    return std::to_string(id) + ",1,item" + std::to_string(id) + ",0,0,0,0," + (stackable ? "1" : "0") + ",0,0," +
           std::to_string(price) + ",0,0,0,0," + std::to_string(qualifier) + ",0,0,0,0,0,,0,0,2,0,0\n";
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        testfiles::WriteFile(logs / "definitions" / "Items.csv",
                             "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,"
                             "DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,"
                             "BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,"
                             "Flags\n" +
                                 Row(Ammo, true, 40) + Row(Rifle, false, 1000, 0x07));
        Def::CreateDatabase();
        ASSERT_NE(FindItemDef(Ammo), nullptr) << "the items table loaded";
    }
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::LogFolder logs;
};

}  // namespace itemtestdefs
