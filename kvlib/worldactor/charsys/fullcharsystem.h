// The local player's complete character record: skills, pools, money, factions,
// containers, effects, builds and missions, with its life cycle and the offline
// character dump. The player's character-system share builds and owns it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/charguiactions.h"
#include "worldactor/charsys/charlists.h"
#include "worldactor/charsys/charsystem.h"
#include "worldactor/charsys/cs_cmdl.h"

class BASEPLAYER;
namespace charrecord {
class Reader;
class Writer;
}  // namespace charrecord
class CS_BASEITEMDATA;
class CS_CMDL;
class CS_MISSION;
class CS_TEMPEFFECT;
class OBJECTLOG;
struct HOSTCONTEXT;

namespace charsys {
constexpr std::int32_t GearSlotCount = 60;
constexpr std::int32_t VaultSlotCount = 40;
constexpr std::int32_t QuickSlotCount = 12;  // 0-9 quick slots, 10 and 11 hands
constexpr std::int32_t NoActiveSlot = 10;
constexpr std::int32_t MaxInventoryEntries = 1024;
constexpr std::int32_t ImplantSlot = 26;  // where the offline character's implant sits
constexpr std::int32_t OfflineProfession = 20;
constexpr std::uint16_t OfflineImplantType = 2300;
constexpr std::int32_t MaxMoney = 20000000;
// The first buffer a dump is saved into; it doubles up to the largest dump kept.
constexpr std::int32_t DumpLimit = 10000;
constexpr std::int32_t DumpMaxBytes = 1 << 20;
constexpr const char* DumpFileName = "Chartest.dat";
}  // namespace charsys

struct CS_SKILL {
    std::uint8_t level = 1;
    std::uint8_t levelCap = 1;
    std::uint8_t growth = 0;
    float value = 1.0f;  // what CalcSkillFactor reads
    std::uint32_t xp = 0;  // held at 1,999,999,999
    std::int32_t nextLevelXp = 0;
    float gainFactor = 1.0f;
    float xpSpan = 0.0f;  // the most experience one gain adds
    std::uint16_t points = 0;  // unspent points
};

struct CS_SUBSKILL {
    std::uint32_t points = 0;
    float value = 0.0f;
    std::uint8_t tier = 1;
    std::uint8_t bonus = 0;
};

// One position of the inventory or a trade list: the item (owned) and its grid place;
// 255, 255 = not placed.
struct CS_INVENTRY {
    CS_BASEITEMDATA* item = nullptr;
    std::uint8_t column = 255;
    std::uint8_t row = 255;
};

class FULLCHARSYSTEM : public BASECHARSYSTEM {
public:
    FULLCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner);
    ~FULLCHARSYSTEM() override;
    FULLCHARSYSTEM(const FULLCHARSYSTEM&) = delete;
    FULLCHARSYSTEM& operator=(const FULLCHARSYSTEM&) = delete;

    // Builds one (through the installed maker while a test sets one); null when
    // construction fails.
    static FULLCHARSYSTEM* Create(HOSTCONTEXT* context, BASEPLAYER* owner);
    using MAKER = std::function<FULLCHARSYSTEM*(HOSTCONTEXT*, BASEPLAYER*)>;
    static void SetMaker(MAKER maker);

    // The entry points.
    bool ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) override;
    void Update(float dt) override;
    // The character-system message: its type byte, then the body; taken by the role and
    // length its type's row asks for (charnet.cpp).
    void ReceiveNetData(const void* data, std::int32_t size) override;
    // One command-list packet to the player actor (message 205), even with no entry.
    void SendCommandList();
    void SetObjectLog(std::shared_ptr<OBJECTLOG> log) override;
    float GetProfessionFactor(std::int32_t index) override;

    // Operations the rules share.
    // --- character-system messages and texts (charnet.cpp)
    // Elsewhere called ShowInfoText: the server sends the text to its client (type 21),
    // elsewhere it goes to the HUD when effects are on. "%s" takes the word, "%i" the
    // value (also the argument byte the message carries).
    void ShowCharText(std::int32_t textId, std::int32_t group, const char* argument, std::int32_t value);
    // Elsewhere called SendNetMessage: to the peer, or offline straight back into this
    // record's own receiver.
    void SendCharNetMessage(std::uint8_t subType, const void* payload, std::int32_t length);
    // Without the server role the build display is emptied (HUD text 4011).
    void ClearBuildDisplay();
    // The inventory position's grid place (a client tells the server first); nothing
    // for a position past the count or without an item.
    void SetItemPos(std::uint16_t position, std::uint8_t column, std::uint8_t row);
    // Elsewhere called AddToInventory: a new inventory entry at the end (place = row x
    // 256 + column, 0xFFFF unplaced) with its add command queued; a full inventory
    // queues nothing and drops the item near the player (text 412). False when dropped.
    bool AddInventoryItem(CS_BASEITEMDATA* item, std::uint16_t place);
    // The money, held within 0-20,000,000, with the gain or loss shown; the old money.
    std::int32_t SetMoney(std::int32_t value);
    // Every inventory, then gear item with a money record turns into money (held at
    // 20,000,000; one that would wrap the money stays); true when any did.
    bool CashInItems();
    bool CashInItem(CS_BASEITEMDATA* item);
    // The owner records of special items: false when the record is missing or its
    // first id is not the one given.
    bool SetItemApartment(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next);
    bool SetItemInscription(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next);
    // The clan part is elsewhere called UseFactionItem.
    bool SetItemClan(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t clan, std::int32_t apartment);
    bool SetItemVehicleOwner(CS_BASEITEMDATA* item, std::int32_t vehicle, std::int32_t newOwner);
    bool SetItemVehicle(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next, std::int32_t newOwner);
    // Logs "CHARSYS : type %i not built yet" once for the type.
    void NoteNotBuilt(std::uint8_t type);
    std::array<std::uint8_t, 8> flagTable{};
    std::array<std::uint8_t, 2> statusBytes{};
    bool weaponValuesReceived = false;
    std::array<bool, 256> notBuiltTold{};
    // The last info text shown: the HUD message carries a pointer to it.
    std::string infoText;
    // --- end of character-system messages and texts
    // Elsewhere called UpdateHealthParts.
    void UpdateHealth();
    // The pools (message 133, one a pool) and the five health values (message 183) to
    // the player, as they stand.
    void TellPools();
    void TellHealth();
    // Set while the player has not heard the record's health: offline the record is made
    // and derived while its player is still being built, which cannot take messages yet.
    bool healthUntold = false;
    // Elsewhere called RebuildFactionValues: grown to the faction table, each new
    // faction at its default sympathy.
    void EnsureFactionValues();
    // Elsewhere called SetSubSkillLevel: the points, and the value and tier from them.
    void SetSubSkill(std::int32_t index, std::uint32_t points);
    // The inventory's new unplaced entry or one at a grid place; false when it is full.
    bool PutInventoryItem(std::int32_t index, std::uint8_t column, std::uint8_t row, CS_BASEITEMDATA* item,
                          bool adjustLoad);
    void ClearGearAndInventory();
    // The character id the player writes (message 147); false when it wrote none.
    bool AskCharId();
    // Elsewhere called RecalculateAll: everything derived again after the record
    // changed whole (charderived.cpp).
    void RecalculateEffects();
    // Elsewhere called RecalculateLoad: the weight of every gear and inventory item; the
    // movement follows when it moved by more than 3 and the capacity is known.
    void RecountLoad();
    std::int32_t CreateCharFromTable(std::int32_t professionId, std::int32_t secondId);

    // The record chunks (charrecord.cpp). LoadRecord: the bytes consumed (a chunk that
    // claims more than is left ends the load there, without the upgrade steps).
    std::int32_t ReadCharacterRecord(const std::uint8_t* bytes, std::int32_t length);
    // SaveRecord: the length written, or -1 when a chunk did not fit.
    std::int32_t WriteCharacterRecord(std::uint8_t* buffer, std::int32_t size);
    // One chunk: its length + 3, or -1 when its declared length exceeds what is left.
    std::int32_t ReadRecordChunk(const std::uint8_t* buffer, std::int32_t left);
    // One chunk with its head: the bytes written, or -1; ids outside 1-13 get an empty body.
    std::int32_t WriteRecordChunk(std::uint8_t id, std::uint8_t* buffer, std::int32_t room);
    // The upgrade and reset steps of a loaded record, selected by flag bits.
    void NormaliseRecord(std::uint32_t flags);
    // Every main skill's growth and level cap again from the profession's row.
    void ApplyCharacterType();
    // A character set-up from the server (chunks 255 and 254); built with the set-up rules.
    void SetUpCharacter(const std::uint8_t* header, std::int32_t length);
    void SetUpCharacterChecked(const std::uint8_t* header, std::int32_t length);
    // The offline dump: read at construction, written at destruction.
    bool ReadDump();
    bool WriteDump();
    // Where the dump lives: "Chartest.dat" through the installation's path resolver.
    static std::string DumpPath();

    BASEPLAYER* GetOwner() const { return owner; }
    const std::shared_ptr<OBJECTLOG>& GetObjectLog() const { return objectLog; }
    CS_CMDL* GetCommands() const { return commands.get(); }
    bool IsOffline() const;
    bool IsPureClient() const;
    bool IsServer() const;

    // --- values (charvalues.cpp, weaponstats.cpp)
    float CalcSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) override;
    float CalcMovementSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement);
    void RecalcHealthPool();
    void RecalcPsiPool();
    void RecalcStaminaPool();
    // Elsewhere called RecalcDerived.
    void RecalcCharacter();
    // UpdateMovement with the current load factor.
    void UpdateMovementValues();
    void UpdateSkillLevel();
    void UpdateCombatRank();
    void UpdateSpiritlight();
    void MaxAllSkills();
    // Elsewhere called UpdateLoadFactor.
    void UpdateSpeedFactor();
    // Elsewhere called UpdateMovement.
    void ApplyMovementFactor(float factor);
    // The rating record of a weapon type (or of the item's weapon): the count of values
    // filled, 6, or 0 for a type without a rating. The damage part is CalcWeaponRating
    // (weaponstats.h).
    std::int32_t GetWeaponStats(std::int32_t weaponType, float record[8], CS_BASEITEMDATA* item);
    // Both skill factors: the plain curve, or the movement curve.
    float SkillFactor(std::int32_t modifierId, const CS_BASEITEMDATA* item, float requirement, bool movement) const;
    // --- end of values

    // --- containers and moves (charcontainers.cpp, charmoves.cpp)
    // Weights in and out of `load`; with the flag the speed factor follows once the load
    // moved by more than 3 since it was last computed.
    void UpdateLoad(const CS_BASEITEMDATA* removed, const CS_BASEITEMDATA* added, bool recompute);
    CS_BASEITEMDATA* TakeGearItem(std::int32_t slot);
    // False when the slot does not take the item; the item is never lost: what the slot
    // refuses goes back to the inventory (or the world when that is full).
    bool PutGearItem(std::int32_t slot, CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* TakeInventoryItem(std::int32_t index, std::int32_t count);
    // An unplaced new inventory entry with the load adjusted; when the inventory cannot
    // take it the item is dropped into the world near the player (message 141).
    void HandBackItem(CS_BASEITEMDATA* item);
    void DropItemToWorld(CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* TakeTradeItem(std::int32_t index);
    CS_BASEITEMDATA* TakeTradePartnerItem(std::int32_t index);
    bool PutTradeItem(std::uint16_t position, CS_BASEITEMDATA* item);
    bool PutTradePartnerItem(std::uint16_t position, CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* TakeVaultKeeperItem(std::int32_t slot, std::int32_t count);
    bool PutVaultKeeperItem(std::int32_t slot, CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* TakeWorldContainerItem(std::int32_t index, std::int32_t count);
    bool PutWorldContainerItem(std::int32_t index, CS_BASEITEMDATA* item);
    void CompactInventory();
    static std::int32_t QuickSlotWeaponId(const CS_BASEITEMDATA* item);
    // Elsewhere called QuickSlotChanged (and UpdateSlotWeapon): the quick slot's weapon
    // id again after its item changed; a changed active slot is drawn again.
    void NoteQuickSlotChange(std::int32_t slot);
    // The item at a container place, or null (the world container holds none here).
    CS_BASEITEMDATA* ItemAt(std::uint8_t container, std::int32_t index) const;

    // Elsewhere called MoveToContainer.
    bool MoveItem(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                  std::uint16_t target, std::int32_t count);
    void ExecuteMove(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                     std::uint16_t target, std::int32_t count);
    // Elsewhere called MoveItem.
    void ApplyMoveCommand(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                          std::uint16_t target, std::int32_t count, std::uint8_t flags);
    CS_BASEITEMDATA* RemoveInventoryItem(std::int32_t index, std::int32_t count);
    CS_BASEITEMDATA* RemoveGearItem(std::int32_t slot);
    bool EquipItem(std::int32_t slot, CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* TransferItem(std::int32_t listCode, std::uint16_t indexOrPosition, CS_BASEITEMDATA* item,
                                  std::int32_t count);
    // Elsewhere called CombineItem.
    void CombineItems(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                      std::int32_t targetIndex);
    void HandleCombineRequest(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                              std::int32_t targetIndex);
    // The apply of a swap command: with flag bit 0 the places' forced mode (implants may
    // leave their slots) holds for the swap.
    void SwapItem(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                  std::int32_t targetIndex, std::int32_t count, std::uint8_t flags);
    // The two places exchange their items (count of a source stack, 0 all); a target
    // without an item takes the source's. Elsewhere called SwapItemLocal.
    void SwapGearItems(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                       std::int32_t targetIndex, std::int32_t count);
    // Elsewhere called DeleteItem.
    void DeleteGearItem(std::uint8_t container, std::int32_t slot);
    void DeleteMissionItems(std::uint32_t missionId);
    bool TakeTaggedItem(std::uint16_t typeId, std::uint32_t missionId, CS_BASEITEMDATA** item);
    bool TakeMatchingItem(std::uint16_t typeId, const std::uint8_t* filter, CS_BASEITEMDATA** item);
    std::int32_t FetchItemToWorkSlot(std::uint16_t typeId);
    std::int32_t FetchKindToWorkSlot(std::int32_t kind);
    void ReturnWorkSlotItems(const std::uint8_t keep[13]);
    // The client's halves of the item commands (the record follows the server's with
    // these); false when refused. The removal takes the place's item out and deletes it.
    // Elsewhere called RemoveItem.
    bool ApplyRemoveItemCommand(std::uint8_t container, std::uint16_t position, std::uint16_t count);
    bool ApplyGroupSizeCommand(std::uint8_t container, std::uint16_t position, std::uint16_t size);
    // Elsewhere called SetItemLoad; the queuing form is charmoves_SetItemLoad. The
    // active slot's new load is shown (message 132).
    void ApplyItemLoadCommand(std::uint8_t container, std::uint16_t position, std::uint8_t load);
    // Elsewhere called SetItemLoadLocal: the load of a gear or inventory item without a
    // command; at 0 the item (one of a stack) is gone.
    void ApplyItemLoad(std::uint8_t container, std::int32_t index, std::uint8_t load);
    bool ApplyActiveAmmoCommand(std::uint8_t container, std::uint16_t position, std::uint8_t ammoType);

    std::array<std::uint8_t, charsys::GearSlotCount> gearBlocked{};
    std::uint8_t factionChosen = 0;
    // --- end of containers and moves

    // --- equipment and effects (charequip.cpp, chareffects.cpp)
    // Whether the character may use an item of the type (the item itself when given).
    bool CanUseItem(std::int32_t typeId, const CS_BASEITEMDATA* item);
    bool CanUseItemRecord(const CS_BASEITEMDATA* item);
    // Every (id, value) requirement met; the first failure ends the walk.
    bool MeetsRequirements(std::int32_t count, const std::uint32_t* ids, const std::uint16_t* values, bool strict);
    // Armour dropped on an armour slot goes to the slot of its type; false leaves the item
    // with the caller.
    bool PutArmour(std::int32_t slot, CS_BASEITEMDATA* item);
    void RefreshImplantEffect(std::int32_t slot);
    void RefreshArmourEffect(std::int32_t slot);
    void RefreshAllImplantEffects();
    void RemoveImplantEffect(std::int32_t slot);
    void RemoveArmourEffect(std::int32_t slot);
    void RecheckImplants();
    void RecheckArmour();
    // The effect list: a new effect is switched on and filed in order; switching one off
    // takes its entries back.
    void ApplyTempEffect(std::int32_t effectId, float strength, float length, std::int32_t casterId,
                         std::int16_t sourceId);
    void InsertTempEffect(CS_TEMPEFFECT* effect);
    // Elsewhere called SwitchEffect (charmodifiers.cpp).
    void SetTempEffectActive(CS_TEMPEFFECT* effect, bool on);
    // Switches the listed effect off, takes it off the list and deletes it.
    void DeleteTempEffect(CS_TEMPEFFECT* effect);
    void ToggleWeaponMod(std::int32_t index);
    // Elsewhere called SelectActiveSlot.
    bool ActivateSlot(std::int32_t slot);
    // Elsewhere called ActivateSlot.
    void ApplyActivateSlotCommand(std::int32_t slot);
    // Elsewhere called AddItemAt.
    bool ApplyAddItemCommand(std::int32_t container, std::uint16_t position, CS_BASEITEMDATA* item,
                             std::int32_t extra);
    // Elsewhere called SelectSlot.
    bool ActivateQuickSlot(std::int32_t slot);
    // Elsewhere called UpdateWeaponValues.
    void ReevaluateWeapon();
    // Elsewhere called UseItem.
    void UseDrug(std::int32_t container, std::int32_t index);
    void HealZones(float amount);
    // --- end of equipment and effects

    // --- builds (charbuild.cpp, charbuildstart.cpp, charbuildfinish.cpp)
    // The dispatcher: the work slots (slot 0 or 12-24), an implant slot (removal, or
    // implanting from work slot 12) or the one slot named; true when a build now runs.
    bool StartBuild(std::int32_t slot);
    // One start rule per kind; each true when its build is set up.
    bool StartConstruction(std::int32_t slot);
    bool StartModInstall(std::int32_t slot);
    bool StartWeaponMod(std::int32_t slot);
    bool StartImplanting(std::int32_t source, std::int32_t target, std::int32_t implantType, std::int32_t implantId);
    bool StartImplantRemoval(std::int32_t slot);
    bool StartRecipe(std::int32_t slot);
    bool StartProduction(std::int32_t slot, std::int32_t material);
    bool StartRepair(std::int32_t slot);
    bool StartResearch(std::int32_t slot);
    bool StartDataResearch(std::int32_t slot, std::int32_t dataSlot);
    bool StartPartAssembly(std::int32_t slot);
    bool StartRecycling(std::int32_t slot);
    // The implanting another character asked for (skill value, skill factor); the code
    // for the requester, the tech level written only when the build starts.
    std::int32_t StartRemoteImplanting(float skill, float factor, std::int32_t& techLevel);
    // A received forced start: only type 9, with an implant in the work slots and no
    // build running; false when refused.
    // Elsewhere called ForceStartBuild.
    bool ApplyForceStartBuild(std::uint16_t slot, float time, std::uint8_t type);
    void BlockBuildSlots();
    // Shortens the time by the character's skill and rolls the result quality.
    void RollBuildQuality(std::int32_t techLevel, float& time, std::int32_t& quality);
    // Takes level^2 / 2 + 1 load of supplies of the kind, one item per pick, the
    // smallest load first, at most five picks; true without cost at level 0 or less and
    // on a pure client.
    bool ConsumeBuildSupplies(std::int32_t kind, std::int32_t level);
    void UpdateBuild(float dt);
    bool FinishConstruction();
    bool FinishModInstall();
    bool FinishWeaponMod();
    bool FinishImplanting();
    bool FinishImplantRemoval();
    bool FinishRecipe();
    bool FinishProduction();
    bool FinishRepair();
    bool FinishResearch();
    bool FinishDataResearch();
    bool FinishPartAssembly();
    bool FinishRecycling();
    // A made item into the work slot (a free one when 0 or taken), else the inventory,
    // else the world: never lost. Tells the client where it went.
    void PlaceMadeItem(CS_BASEITEMDATA* item, std::int32_t slot);
    // Queues the end (the whole keep list of offsets 0-12) and applies it here.
    void EndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container, std::uint16_t position,
                  CS_BASEITEMDATA* result);
    // Consumes what is not kept, places the result (never losing it), awards the build
    // experience and clears the build state. The result is the callee's.
    void ApplyEndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                       std::uint16_t position, CS_BASEITEMDATA* result);
    // Elsewhere called FinishBuild.
    void ApplyEndBuildCommand(std::uint8_t type, std::int32_t keepCount, const std::uint8_t* keep,
                              std::uint8_t container, std::uint16_t position, CS_BASEITEMDATA* result);
    void StopBuild();
    void ClearBuildState();
    // Starts a build on the slot and, when one runs, tells the client (the start command).
    bool StartBuildAndTell(std::int32_t slot);
    // The item windows' questions (chargridanswers.cpp): trade entries 54, 55, 58, 59, usability 108
    // and 162, weapon quality 141, WoC 213, vault-keeper storage 184-186.
    // The item windows' trade-entry places (chargridanswers.cpp): 55 and 59.
    bool ReceiveGridMessage(std::int32_t id, std::int32_t size, void* data, bool& answer);
    // The client's half of a build start; false when refused.
    bool ApplyStartBuildCommand(std::uint16_t slot, float time, std::uint8_t type);
    // The client's end of a build (elsewhere FinishBuild): a type outside the kinds is
    // refused with its item handed back; false then.
    bool ApplyEndBuildCommandChecked(std::uint8_t type, std::int32_t keepCount, const std::uint8_t* keep,
                                     std::uint8_t container, std::uint16_t position, CS_BASEITEMDATA* result);
    // --- end of builds

    // --- missions (charmissions.cpp)
    // A mission whose id is listed already is released; else the list takes it over,
    // starts it and tells the player.
    void AddMission(CS_MISSION* mission);
    void UpdateMissions();
    std::int32_t CountMissions() const;
    CS_MISSION* GetMission(std::int32_t index) const;
    bool WriteMissionChunk(charrecord::Writer& out, std::size_t heldBack);
    bool ReadMissionChunk(charrecord::Reader& in);
    // --- end of missions
    // --- factions and effect summaries (charfactions.cpp)
    // Elsewhere called SetSympathy: clamped to the value range and stored; the client
    // hears of it once it moved more than 100 since it last did.
    void SetFactionValue(std::int32_t index, float value);
    void SetFactionReason(std::uint8_t kind, float amount);
    void ProcessFractionAction(std::int32_t action, std::int32_t faction, std::int32_t change, std::int32_t spare,
                               std::uint8_t level, std::int32_t worldFlags);
    // The world the client stands in (0 when it does not say).
    std::int32_t AskWorldId();
    // The record's faction index is written back as it was used.
    void ApplyKillConsequence(charfactions::KILLRECORD& record);
    void ApplyKillInWorld(charfactions::KILLRECORD& record, std::int32_t worldId);
    void ApplyMissionFailure(CS_MISSION* mission);
    void ApplyMissionSuccess(CS_MISSION* mission);
    void DriftFactionValues(float time);
    // The effect list of the interface: entries written (whole ones that fit the
    // buffer), with the bytes used.
    std::int32_t ListEffectIcons(std::uint8_t* buffer, std::int32_t size, std::int32_t* used);
    void RaiseEffectStrength(std::uint8_t kind, std::uint16_t id, float strength);
    float DrugEnergyPenalty() const;
    // Sub-command 132: true when the id is it.
    bool ReceiveFactionMessage(std::int32_t id, std::int32_t size, void* data, bool& answer);
    // --- end of factions and effect summaries
    // --- respawn points and contact lists (charlists.cpp)
    CS_RESPAWNPOINTS* GetRespawnPoints() const { return respawnPoints.get(); }
    CS_CONTACTLISTS* GetContactLists() const { return contactLists.get(); }
    // Tells the player actor contact list 0 (server role only); after every change of it.
    void SendContactList();
    // --- end of respawn points and contact lists
    // --- experience, damage, death and trade (charexperience.cpp, chardamage.cpp,
    // chardeath.cpp, chartrade.cpp)
    // Experience from play, and the same without gain factors or the span limit.
    void IncAction(std::int32_t skill, float amount);
    void IncActionDirect(std::int32_t skill, float amount);
    // Elsewhere called GainExperience: every (skill, weight) of the CharActions row
    // gains strength x scale x weight.
    void IncActionFromCharAction(std::int32_t action, float strength, float scale);
    // Elsewhere called SetMainSkill.
    void SetSkillLevel(std::int32_t skill, std::int32_t level, std::uint16_t points);
    // False when the index is no sub-skill of the record or the points do not cover the cost.
    bool RaiseSubSkill(std::int32_t index);
    // Elsewhere called ModifySubSkill.
    bool ApplySubSkillCommand(std::int32_t index, std::uint32_t points, std::uint16_t skillPoints);
    void RecoverSkillScale(float time);
    std::int32_t GetProfessionClass() const;
    bool ProfessionAllowsWocKind(std::int32_t kind) const;
    std::uint32_t WocXpThreshold(std::int32_t level) const;
    struct WOCKIND {
        std::int32_t kind;
        std::uint8_t allowed;
        std::uint32_t threshold;
        std::int32_t level;
    };
    std::array<WOCKIND, 5> ListWocKinds() const;

    // Damage per zone (head, torso, legs) with its kind bits; false when refused.
    bool TakeDamage(const float damage[3], const std::uint8_t kinds[3], std::uint8_t protection);
    void WearArmour();
    void WearImplants();
    void ChangePsi(float amount);
    void DrainStamina(float amount);
    void GainStamina(float amount);

    void LoseArmour(std::int32_t first, std::int32_t end);
    void LoseImplants(std::int32_t first, std::int32_t end);
    void DropArmour(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container);
    void DropImplants(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container);
    void DropGearRange(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container);
    bool DropOnDeath(CS_BASEITEMDATA* container, std::int32_t count, std::int32_t kind);
    // Elsewhere called ClearEffects (charmodifiers.cpp): all but the worn items' effects.
    void ClearTemporaryEffects();
    // Appends a dropped item to the container (without one it is deleted); what the
    // container refuses goes into the world near the player. The item is the callee's.
    void PutIntoCorpse(CS_BASEITEMDATA* container, CS_BASEITEMDATA* item);

    // Money in or out with its reason; false (nothing changed) when it would leave the range.
    bool ChangeMoney(std::int32_t amount, std::int32_t reason);
    void CompleteTrade();
    // The client's half of the item-quality command: condition value `first` becomes
    // `second` in the gear or the inventory (the active slot shows text 54); false when
    // the item or the value is not there.
    bool ApplyItemQualityCommand(std::uint8_t container, std::uint16_t position, std::uint8_t first,
                                 std::uint8_t second);

    float lastReportedScale = 1.0f;
    float lastReportedPercent = 100.0f;
    // --- end of experience, damage, death and trade

    // The record. Fields in the record's order; names left open are the record's own.
    std::uint8_t recordKind = 0;
    std::uint16_t recordVersion = 0;
    std::uint8_t logLevel = 2;
    std::shared_ptr<OBJECTLOG> objectLog;
    BASEPLAYER* owner;
    std::int32_t charId = -1;
    std::uint32_t charClass = 0;
    std::uint32_t gender = 0;
    std::int32_t money = 0;
    std::int32_t moneyTransferSum = 0;
    float karmaRegenLimit = 1000.0f;
    float gpsFactor32 = 1.0f;
    float gpsFactor33 = 1.0f;
    std::uint8_t spiritlight = 255;
    std::int32_t spareValue = -1;
    std::uint8_t factionId = 0;
    std::int32_t sympathy = 0;
    std::int32_t factionValueCount = 0;
    std::vector<float> factionValues;
    std::uint8_t malusEnabled = 0;
    std::uint8_t recalcNow = 1;
    std::int32_t skillCount = 0;
    std::int32_t subSkillCount = 0;
    std::vector<CS_SKILL> skills;
    std::vector<CS_SUBSKILL> subSkills;
    std::uint8_t skillValue = 0;
    std::uint8_t combatRank = 0;
    std::uint8_t skillLevel = 0;
    float xpFactor = 1.0f;
    std::vector<CS_TEMPEFFECT*> tempEffects;  // owned, sorted
    std::uint8_t wocSkill = 0;
    std::uint8_t wocLevel = 0;
    float requirement2020Value = 0.0f;
    std::int32_t skillIncreaseSum = 0;
    std::uint32_t createdAt = 0;
    std::uint8_t dead = 0;
    std::uint8_t recalcPending = 0;
    std::uint8_t exhausted = 0;
    float healthHead = 100.0f;
    float healthTorso = 100.0f;
    float healthLegs = 100.0f;
    float healAccumulator = 0.0f;
    float regenValue = 0.0f;
    float health = 100.0f;
    float psi = 100.0f;
    float stamina = 200.0f;
    float fourthPool = 255.0f;
    float baseHealth = 150.0f;
    float basePsi = 150.0f;
    float baseStamina = 200.0f;
    float baseFourthPool = 255.0f;
    float maxHealth = 150.0f;
    float maxPsi = 150.0f;
    float maxStamina = 200.0f;
    float maxFourthPool = 150.0f;
    float staminaGain = 1.0f;
    float skillFactorScale = 1.0f;
    float spareFactor = 1.0f;
    float skillScalePercent = 100.0f;
    float gpsFactor31 = 1.0f;
    float spareLimit = 2000.0f;
    float drugEnergy = 0.0f;
    std::uint8_t stat3501Value = 0;
    std::uint8_t psiReportCounter = 0;
    std::uint8_t psiShield = 0;
    float psiGain = 0.0f;
    float psiAuxValue = 0.0f;
    float load = 0.0f;
    float speedFactor = 1.0f;
    float speedFactorLoad = -1000.0f;
    float maxLoad = 0.0f;
    float armour[3][10] = {};  // hit zone x damage kind
    float healthCeiling = 0.0f;  // 1.2 x maxHealth
    float wearDamage = 0.0f;
    std::uint8_t tradeBusy = 0;
    std::uint8_t moveFlag = 0;
    // Containers.
    std::int32_t inventoryCount = 0;
    std::int32_t tradeCount = 0;
    std::int32_t tradePartnerCount = 0;
    std::vector<CS_INVENTRY> inventory;
    std::vector<CS_INVENTRY> trade;
    std::vector<CS_INVENTRY> tradePartner;
    std::uint32_t tradePartnerId = 1023;
    std::array<CS_BASEITEMDATA*, charsys::GearSlotCount> gear{};   // owned
    std::array<CS_BASEITEMDATA*, charsys::VaultSlotCount> vault{};  // owned
    std::int32_t tradeMoney = 0;
    std::int32_t tradePartnerMoney = 0;
    std::uint8_t tradeAccepted = 0;
    std::uint8_t tradePartnerAccepted = 0;
    std::uint8_t weaponLockCount = 0;
    std::uint8_t forcedCombatRank = 0;
    std::array<std::int32_t, charsys::QuickSlotCount> slotWeaponIds{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    std::array<std::int32_t, 10> spareSlotValues{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t activeSlot = charsys::NoActiveSlot;
    std::int32_t previousActiveSlot = charsys::NoActiveSlot;
    std::int32_t activeWeaponType = 0;
    std::uint8_t weaponModsActive = 0;
    std::uint8_t weaponModsAvailable = 0;
    std::array<float, 7> spareFactors{0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
    float factionRegenTimer = 0.0f;
    // Build state.
    std::uint8_t buildType = 0;
    float buildDuration = 0.0f;
    float buildTimeLeft = 0.0f;
    std::uint16_t buildTarget = 0;
    std::uint8_t buildQuality = 0;
    std::uint16_t buildExtra = 0;
    std::uint8_t buildLevel = 1;
    std::unique_ptr<CS_CMDL> commands;
    // The frame update's: the last experience report (multimedia clock) and its sum, and
    // the countdown to the next command-list packet.
    std::uint32_t xpReportTime = 0;
    std::int64_t xpReportSum = 0;
    float sendCountdown = 0.0f;
    std::vector<CS_MISSION*> missions;
    CS_MISSION* activeMission = nullptr;
    std::unique_ptr<CS_RESPAWNPOINTS> respawnPoints;
    std::unique_ptr<CS_CONTACTLISTS> contactLists;
    std::uint8_t factionChangeReason[2] = {0, 0};
    bool recordReceived = false;  // a record was read into this one
    // Carried by the record chunks.
    std::uint16_t characterValue = 0;
    float specialStatus = 0.0f;
    float bodyStatePercent = 100.0f;
    float highestFaction0 = 1000.0f;
    std::uint32_t factionFlags = 0;
    std::array<std::uint8_t, 8> charFlags{};  // the 64 character flag bits
    std::array<std::uint16_t, 3> modelParts{};
    std::array<std::uint8_t, 3> modelBytes{};
    std::int32_t boundWorldId = -1;  // -1: none
    std::uint8_t statusFlag = 0;
    std::uint8_t forcedFaction = 0;  // 0: the record's faction stands

    // Thresholds of the skill's level: the next level's experience and the most one
    // gain adds, with the experience rate given.
    static void SetSkillThresholds(CS_SKILL& skill, float rate);
    static float ItemWeight(const CS_BASEITEMDATA* item);

    // --- derived values (charderived.cpp)
    // Experience of a CharActions row's skills up to the next threshold, summed in 64
    // bits and held at 1,999,999,999.
    void GrantSkillReward(std::int32_t group, float factor, float amount);
    // Tells the player actor the drug energy once it moved by more than 2.
    void UpdateDrugEnergy();
    // The kind-6 effects again from the zone influences the world client reports.
    void RebuildZoneEffects();
    std::uint16_t activeAmmoType = 0;
    float weaponLevel = 0.0f;
    std::int32_t wearChance = 60;  // one shot in this many wears the weapon in hand (0: never)
    float actionSpeedFactor = 1.0f;  // 0.75 with the mode flag
    float lastDrugEnergy = 0.0f;     // the last one the player actor was told
    float movementLegs = 100.0f;     // the legs' health at the last movement update
    // --- end of derived values
    // --- upkeep, missions, set-up and reload (charupkeep.cpp)
    // Activity time of one mode (6, 13, 14, 15, 55): regeneration, build progress, effect
    // ageing and the mode's further upkeep. Other modes do nothing.
    void ApplyActivity(std::int32_t mode, float amount);
    // At most once per 6,000 ms of the multimedia clock; never on a pure client.
    void MissionUpkeep();
    // The apply of the mission-action command: (-1, 0) ends every mission and adds the
    // one the payload describes; any other first value is a mission id.
    void MissionAction(std::int32_t first, std::uint16_t second, std::int32_t length, const std::uint8_t* payload);
    // The mission data for one mission (network type 10); false when no mission has the id.
    bool UpdateMission(std::uint32_t missionId, std::int32_t kind, std::int32_t length, const std::uint8_t* data);
    bool SendMissionMessage(std::uint32_t missionId, std::int32_t value, std::int32_t value2);
    // With `carryOut` false only tells whether a reload would load anything.
    bool ReloadWeapon(bool carryOut);
    // Elsewhere called RemoveFromContainer: the item taken out whole (not deleted) with
    // its removal queued; null on a pure client or with nothing there.
    CS_BASEITEMDATA* TakeContainerItem(std::uint8_t container, std::int32_t position);
    // The apply of the restore command; without bytes nothing changes.
    void RestoreChar(const std::uint8_t* bytes, std::int32_t length);
    // A character request (the block of local message 177, charupkeep::CHARREQUEST);
    // kinds 2 and 3 wait for the action value and skill reward operations.
    void HandleCharRequest(std::uint8_t kind, std::int32_t length, void* request);
    // The item type of the rounds the drawn weapon's chosen kind names; 0 for none.
    std::uint16_t SuppliedAmmoItem() const;
    // Both acceptances cleared; with the flag also both trade money values.
    void ResetTradeState(bool alsoMoney);
    // The four welcome mails to the server (channel 15, guaranteed); a client's only.
    void SendWelcomeMails(std::int32_t characterId, std::int32_t faction);
    void ShowHudText(const char* text);
    void ShowHudTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::uint32_t missionUpkeepTime = 0;
    std::uint8_t missionUpkeepRuns = 0;
    std::string hudText;
    // --- end of upkeep, missions, set-up and reload
    // --- record transfer, money and mission messages (chartransfermsgs.cpp)
    // A mission handed over and not confirmed yet (owned), when it came (multimedia
    // clock, ms) and its counter.
    CS_MISSION* pendingMission = nullptr;
    std::uint32_t pendingMissionTime = 0;
    std::uint32_t pendingMissionCounter = 0;
    // --- end of record transfer, money and mission messages
    // --- item, slot, container and trade messages (charitemmsgs.cpp)
    // The item message 196 set aside from its quick slot (the slot is spareValue, -1 =
    // none); the next accumulating action deletes it.
    std::unique_ptr<CS_BASEITEMDATA> setAsideItem;
    // The status flag to the server (a client only).
    void SendStatusFlag();
    // --- end of item, slot, container and trade messages
    // --- character operations and faction values (charoperations.cpp)
    // While set, `sympathy` is the forced sympathy the faction answers give.
    bool sympathyForced = false;
    // The faction values as the client last heard them: a value is sent once it moved
    // more than 100 from here.
    std::vector<float> factionReference;
    std::int32_t genderOverride = -1;  // -1: the model decides
    // Elsewhere called SetFractionValue: the client's apply of a commanded value, with
    // the change shown when it is large enough to see.
    void ApplyFactionValueCommand(std::int32_t faction, float value);
    // The own faction's track and whether all tracks are done, to the player actor.
    void SendFactionFlags();
    // From the override, else from the rows that list model part 1.
    void UpdateGender();
    // --- end of character operations and faction values
    // --- GUI actions and faction actions (charguiactions.cpp, charfactionactions.cpp)
    // An action of the interface (character message 24 from the network, or a local
    // caller): its exact body length, privileged actions only with the flag, and no
    // pointer taken from a network body. True when it was carried out.
    bool ProcessGUIAction(std::uint8_t kind, std::int32_t length, const std::uint8_t* block, bool privileged,
                          charguiactions::SOURCE source = charguiactions::SOURCE::Local);
    // The client's half of the faction-action command: the zone flags from the current
    // world's WorldInfo row, then the faction rule as the authority ran it.
    void ApplyFractionAction(std::uint8_t action, std::uint8_t faction, std::uint16_t value);
    // --- end of GUI actions and faction actions
    // --- skill, pool, faction and list messages (charmessages.cpp)
    // (The forced sympathy's flag is `sympathyForced` above.)
    // Activity amounts gathered by message 10 until they are handed on: the kind and the sum.
    std::int32_t activityKind = 0;
    float activitySum = 0.0f;
    // --- end of skill, pool, faction and list messages
    // --- modifiers and temporary effects (charmodifiers.cpp)
    // A modifier put on (apply) or taken off again; the source value, source id and
    // remaining time are the effect's, for what the player actor is shown.
    void ApplyModifier(std::uint8_t operation, float value, std::uint16_t target, bool apply,
                       std::int32_t sourceValue, std::int16_t sourceId, float remaining);
    // A one-off hit of the server (character message type 7).
    void ApplyEffectHit(std::uint8_t operation, float value, std::uint16_t target);
    // Up to count entries {u8 operation, f32 value, u16 target}, as far as length goes.
    void ApplyEffectList(std::int32_t count, const std::uint8_t* entries, std::int32_t length);
    void AgeEffects(float seconds);
    // The first count effects whose first modifier has the target run out at the next ageing.
    void EndEffects(std::int32_t target, std::int32_t count);
    void CureEffects(std::int32_t target, std::int32_t count);
    void SendAppearance();
    void Revive();
    // The client's half of LC_COMMANDACTION: 1 revives, 2 compacts the inventory.
    void CommandAction(std::int32_t action);
    std::uint8_t stat3504Value = 0;
    std::uint8_t revived = 0;  // set while a revival recalculates
    std::uint8_t switchingListed = 0;  // an effect on the list is being switched
    std::uint8_t recalculatingEffects = 0;  // the drug energy is pushed once, at the end
    // --- end of modifiers and temporary effects

private:
    // One chunk's body: false when it is refused or, when writing, does not fit the
    // room less what it holds back.
    bool ReadChunkBody(std::uint8_t id, charrecord::Reader& in);
    bool WriteChunkBody(std::uint8_t id, charrecord::Writer& out, std::size_t heldBack);
    bool ReadPoolChunk(charrecord::Reader& in);
    bool ReadSkillChunk(charrecord::Reader& in);
    bool ReadFactionChunk(charrecord::Reader& in);
    bool ReadMiscChunk(charrecord::Reader& in);
    bool ReadEffectChunk(charrecord::Reader& in);
    bool WritePoolChunk(charrecord::Writer& out);
    bool WriteInventoryChunk(charrecord::Writer& out, std::size_t heldBack);
    bool WriteMiscChunk(charrecord::Writer& out, std::size_t heldBack);
    bool WriteEffectChunk(charrecord::Writer& out, std::size_t heldBack);
    // The post-processing flags of a loaded record, by its kind and version.
    std::uint32_t UpgradeFlags();
    void DeleteContents();
};

// A gameplay setting's value, or the fallback when the row is missing or not a number.
float GetCharSetting(std::int32_t index, float fallback);

// --- values (charvalues.cpp, weaponstats.cpp)
// The money malus of a reward: the caller multiplies the reward by (1 - factor).
float CalcMoneyMalus(float value, bool enabled);
// --- end of values
