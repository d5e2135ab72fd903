// Item commands from a server and item requests from the interface with hostile
// container ids, positions, slots and counts. Byte 0 picks the role (bit 0 server, bit 1
// offline, else a client); then steps of 8 bytes {u8 op, u8 container, u16 index,
// u8 container, u16 position, u8 count}: op % 16 below 9 is an item command of that kind
// applied with the step's bytes (an add carries a record of the step's type), above it a
// move, combine, transfer, equip, removal, compaction or mission take. Every step leaves
// each item in one place only, the lists within their bounds and the load a number; the
// commands the server queued apply to a client's record without a fault.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "tests/support/charcommands.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// The old command numbers of the steps, as wire types.
constexpr std::uint8_t charmoves_fuzz_Wire[9] = {listcommands::ActivateSlot,  listcommands::AddItem,
                                                 listcommands::RemoveItem,    listcommands::DeleteItem,
                                                 listcommands::MoveItem,      listcommands::MoveItemCnt,
                                                 listcommands::SwapItemCnt,   listcommands::SetItemGroupSize,
                                                 listcommands::SetItemLoad};

void charmoves_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "103,1,Clip,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "104,1,Jacket,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "130,1,Vest,0,1,0,0,0,0,3,0,0,0,0,0,0,0,0,0,0,0,,0,0,9,0,0\n"
                        "150,1,Kit,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,12,0,0\n"
                        "170,1,Light,0,1,0,0,1,0,0.05,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "171,1,Heavy,0,2,0,0,1,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "172,1,Carbine,0,9,0,0,0,0,3,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "2300,1,Implant,0,1,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n");
        fuzz::WriteFile("definitions/Weapons.csv", "EntryId,Enabled,Name,ItemId,Level,DamageModifier,ShotCount,ShotTime,ShotGap,ClipSize,AmmoUse,StaminaUse,PsiUse,AimingSpeed,MinTarget,MaxTarget,Range,Recoil,IsAggressive,IsDiscardable,AmmoIndex,MunitionActorId,MunitionDropTime,FpsModelId,FpsPos,AttachmentModelId,AttachmentPosition,AttachmentAngle,AttachmentDelta,AttachmentAdjustment,ColorId,FxColorRed,FxColorGreen,FxColorBlue,FireEffect,UseDynamicLights,DynamicLightingTime,SoundId,ReloadSoundId,ItemModId,ItemModFlag,RareFxId,FamilyId,Accuracy,OnTargetAccuracy,MinimalHitChance,MaximalHitChance,Type,BaseComponent,CustomComponent,HoldType,AttachmentFlags,DroneType,AmmoIds\n"
                        "9,1,Twin Carbine,172,0,0,0,0,0,30,0,0,0,0,0,0,0,0,1,0,3,0,0,0,\"0,0,0\",2,\"0,0,0\",\"0,0,0\",\"1,0,0\",0.5,0,0,0,0,,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,1,1,0,\"1,2\"\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::uint16_t charmoves_fuzz_Types[] = {101, 103, 104, 130, 150, 170, 171, 172, 2300, 999};

// Every item the record holds, once each, and the lists within their bounds.
void charmoves_fuzz_Check(const FULLCHARSYSTEM& r) {
    std::set<const CS_BASEITEMDATA*> seen;
    const auto once = [&seen](const CS_BASEITEMDATA* item) {
        if (item) FUZZ_CHECK(seen.insert(item).second);
    };
    FUZZ_CHECK(r.inventoryCount == static_cast<std::int32_t>(r.inventory.size()));
    FUZZ_CHECK(r.inventoryCount < charsys::MaxInventoryEntries);
    FUZZ_CHECK(r.tradeCount == static_cast<std::int32_t>(r.trade.size()) && r.tradeCount <= charsys::TradeListEntries);
    FUZZ_CHECK(r.tradePartnerCount == static_cast<std::int32_t>(r.tradePartner.size()) &&
               r.tradePartnerCount <= charsys::TradeListEntries);
    for (const CS_INVENTRY& e : r.inventory) once(e.item);
    for (const CS_INVENTRY& e : r.trade) {
        FUZZ_CHECK(e.item);
        once(e.item);
    }
    for (const CS_INVENTRY& e : r.tradePartner) {
        FUZZ_CHECK(e.item);
        once(e.item);
    }
    for (const CS_BASEITEMDATA* item : r.gear) once(item);
    for (const CS_BASEITEMDATA* item : r.vault) once(item);
    FUZZ_CHECK(!std::isnan(r.load));
    FUZZ_CHECK(r.speedFactor >= 0.0f && r.speedFactor <= 1.0f);
}

CS_BASEITEMDATA* charmoves_fuzz_Item(HOSTCONTEXT* context, std::uint8_t pick, std::uint8_t count) {
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(
        context, charmoves_fuzz_Types[pick % std::size(charmoves_fuzz_Types)], static_cast<float>(count), 100.0f, 0);
    if (item && item->IsStackable() && count > 1) item->SetStackCount(count % 40 + 1);
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charmoves_fuzz_Install();
    if (size < 1) return 0;
    size = std::min<std::size_t>(size, 8 * 400 + 1);
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    // Offline records read and write the dump; the scratch folder holds it.
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->ClearGearAndInventory();
    record->maxLoad = static_cast<float>(data[0] >> 2);
    charcmdtest::COMMANDTAP tap(*record);
    for (std::size_t at = 1; at + 8 <= size; at += 8) {
        const std::uint8_t* s = data + at;
        const std::uint8_t op = s[0] % 16;
        const std::uint8_t from = s[1];
        std::uint16_t index = 0, position = 0;
        std::memcpy(&index, s + 2, 2);
        const std::uint8_t to = s[4];
        std::memcpy(&position, s + 5, 2);
        const std::uint8_t count = s[7];
        FULLCHARSYSTEM& r = *record;
        if (op < 9) {
            std::vector<std::uint8_t> bytes(s + 1, s + 8);
            if (op == 1) {
                // An add: container, position, then the record of an item.
                CS_BASEITEMDATA* item = charmoves_fuzz_Item(&context, s[4], count);
                std::vector<std::uint8_t> record = item ? item->Serialize() : std::vector<std::uint8_t>{};
                delete item;
                bytes = {from, s[2], s[3], static_cast<std::uint8_t>(record.size() & 0xFF),
                         static_cast<std::uint8_t>(record.size() >> 8)};
                bytes.insert(bytes.end(), record.begin(), record.end());
                if (count & 1) bytes.resize(bytes.size() / 2);  // cut short
            }
            charcmdtest::ApplyFields(r, charmoves_fuzz_Wire[op], bytes.data(), bytes.size());
        } else if (op == 9) {
            r.MoveItem(from, index, to, position, count % 8);
        } else if (op == 10) {
            r.HandleCombineRequest(from, index, to, position);
        } else if (op == 11) {
            CS_BASEITEMDATA* item = (count & 1) ? charmoves_fuzz_Item(&context, to, count) : nullptr;
            delete r.TransferItem(from % 5, index, item, count % 4);
        } else if (op == 12) {
            r.EquipItem(static_cast<std::int16_t>(index) % 64, (count & 1) ? charmoves_fuzz_Item(&context, to, count) : nullptr);
        } else if (op == 13) {
            delete r.RemoveInventoryItem(static_cast<std::int16_t>(index), count % 4);
            delete r.RemoveGearItem(static_cast<std::int16_t>(position));
        } else if (op == 14) {
            if (count & 1) r.CompactInventory();
            CS_BASEITEMDATA* found = nullptr;
            r.TakeMatchingItem(charmoves_fuzz_Types[to % std::size(charmoves_fuzz_Types)], nullptr, &found);
            if (context.isServer && !context.isClient) delete found;
        } else {
            r.gearBlocked[index % charsys::GearSlotCount] = count & 1;
            r.PutVaultKeeperItem(static_cast<std::int16_t>(position), charmoves_fuzz_Item(&context, to, count));
            delete r.TakeVaultKeeperItem(static_cast<std::int16_t>(index), count % 3);
        }
        charmoves_fuzz_Check(r);
    }
    // What the server queued applies to a client's record.
    if (context.isServer) {
        HOSTCONTEXT clientContext{};
        clientContext.isClient = 1;
        FULLCHARSYSTEM client(&clientContext, nullptr);
        tap.ApplyTo(client);
        charmoves_fuzz_Check(client);
    }
    return 0;
}
