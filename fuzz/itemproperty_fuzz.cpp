// The item property queries over an item record from outside: input byte 0 is the size
// of the name buffer, the rest an item record as the server sends it. Every query code
// is asked for the item and, without the item, for its type. The name never passes its
// buffer (an allocation of exactly that size) and is closed inside it, prices are
// finite and never negative, and piece and requirement counts stay within their arrays.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "definitions/definitions.h"
#include "definitions/masterlist.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

// Names the 27 columns that each row below must fill in the same order. In the Pistol row the 4th
// field, 10, is TechLevel, the 10th, 1.5, is Weight, and the empty field is ShortName.
const char* const kItemsHeader =
    "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,"
    "TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,"
    "BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n";

// The static's initialiser runs on the first call only, so the tables are written and loaded once
// and later inputs query the same database. The CSV files must be on disk before
// Def::CreateDatabase is called.
void itemproperty_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        // A weapon, ammunition, armour, a graded rifle, materials and types 18, 25 and 27.
        fuzz::WriteFile("definitions/Items.csv",
                        std::string(kItemsHeader) +
                            "1,1,Pistol,10,3,0,0,0,0,1.5,0,0,3,7,0,15,0,0,0,0,0,,0,0,1,1,0\n"
                            "2,1,Cell,5,0,50,0,1,0,0.1,0,0,3,7,2,0,0,0,0,0,0,,0,0,2,0,0\n"
                            "3,1,Vest,20,1,0,0,0,0,3,0,0,5,0,0,0,0,0,0,0,0,,0,0,9,0,0\n"
                            "4,1,Rifle,60,3,0,0,0,0,4,0,0,0,0,0,31,0,0,0,0,0,,2,0,1,1,0\n"
                            "5,1,Wire,0,0,0,0,1,0,0.2,150,0,5,7,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                            "6,1,Plan,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,18,0,0\n"
                            "7,1,Named,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,25,0,0\n"
                            "8,1,Kit,3,0,0,0,0,0,0,0,0,0,0,5,0,0,0,0,0,0,,0,0,27,0,0\n");
        // ItemType 1 is the Type of both the Pistol and the Rifle row.
        fuzz::WriteFile("definitions/ItemModifiers.csv",
                        "EntryId,Enabled,ItemType,BaseBuildTime,NamePrefix,ModIconId\n1,1,1,0,\"keen\",0\n");
        // The quotes keep each id list in one field despite its commas. Ids 5 and 2 are rows of
        // the items table; 9 has no row there, so a list with an unknown item is covered too.
        fuzz::WriteFile("definitions/BlueprintPieces.csv", "EntryId,Enabled,ItemIds\n1,1,\"{5, 2, 9}\"\n27,1,\"{5}\"\n");
        fuzz::WriteFile("definitions/Factions.csv", "EntryId,Enabled,Name,StartValue,Affected\n1,1,\"Guard\",0,1\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    itemproperty_Install();
    HOSTCONTEXT context{};
    const std::size_t bufferSize = data[0];
    const std::size_t length = size - 1;
    // Exactly the record's length, so a read past the record leaves its heap block. An empty
    // record still gets one byte, which keeps the pointer valid.
    auto record = std::make_unique<std::uint8_t[]>(length ? length : 1);
    if (length) std::memcpy(record.get(), data + 1, length);
    // A null item is fine here, as unique_ptr does not call its deleter on null.
    std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)> item(
        CS_BASEITEMDATA::CreateFromRecord(&context, record.get(), static_cast<std::int32_t>(length)), &DeleteItemData);
    // The low byte comes first: bytes 0x2C 0x01 give 300. A record under two bytes asks for type
    // 0.
    const std::int32_t type = length >= 2 ? record[0] | record[1] << 8 : 0;

    // The second pass has only the type to go by. If the record gave no item, both passes run that
    // way.
    for (const CS_ITEMDATA* asked : {static_cast<const CS_ITEMDATA*>(item.get()), static_cast<const CS_ITEMDATA*>(nullptr)}) {
        auto buffer = std::make_unique<char[]>(bufferSize ? bufferSize : 1);
        // Size 0 goes with a null pointer, though one byte is allocated; the largest size, 255,
        // fits the 16-bit field.
        ITEMQUERY_NAME name{type, asked, static_cast<std::uint16_t>(bufferSize), bufferSize ? buffer.get() : nullptr};
        FUZZ_CHECK(GetItemProperty(&context, ITEMPROPERTY_NAME, sizeof name, &name));
        // Fails when the name fills every byte, such as four characters in a buffer of four.
        if (bufferSize) FUZZ_CHECK(std::memchr(buffer.get(), 0, bufferSize) != nullptr);

        ITEMQUERY_PRICE price{asked, type, 100, 0.0f};
        FUZZ_CHECK(GetItemProperty(&context, ITEMPROPERTY_PRICE, sizeof price, &price));
        FUZZ_CHECK(std::isfinite(price.result) && price.result >= 0.0f);

        ITEMQUERY_COLOR color{type, asked, 0, 0, 0};
        FUZZ_CHECK(GetItemProperty(&context, ITEMPROPERTY_NAMECOLOR, sizeof color, &color));
        FUZZ_CHECK(color.red >= 0 && color.red <= 255 && color.blue >= 0 && color.blue <= 255);

        ITEMQUERY_PIECES pieces{};
        pieces.type = type;
        pieces.item = asked;
        // The result is not checked, since a type may have no pieces; the count starts at zero and
        // must hold either way.
        GetItemProperty(&context, ITEMPROPERTY_PIECES, sizeof pieces, &pieces);
        FUZZ_CHECK(pieces.count <= 10);

        ITEMQUERY_REQUIREMENTS needs{};
        needs.type = type;
        needs.item = asked;
        GetItemProperty(&context, ITEMPROPERTY_REQUIREMENTS, sizeof needs, &needs);
        FUZZ_CHECK(needs.count <= 6);
        // The structure is reused, so the count is cleared to make the next check judge this query
        // alone.
        needs.count = 0;
        GetItemProperty(&context, ITEMPROPERTY_WEAPONREQ, sizeof needs, &needs);
        FUZZ_CHECK(needs.count <= 6);

        ITEMQUERY_WEIGHT weight{asked, 0.0f};
        // The query may refuse, but it must not succeed without an item.
        if (GetItemProperty(&context, ITEMPROPERTY_WEIGHT, sizeof weight, &weight)) FUZZ_CHECK(asked != nullptr);
        ITEMQUERY_MAXLOAD load{type, 0};
        GetItemProperty(&context, ITEMPROPERTY_MAXLOAD, sizeof load, &load);
    }
    return 0;
}
