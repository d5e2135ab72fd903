#include "worldactor/charsys/fullcharsystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charmessages.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

namespace {
// A function's own static, so a maker installed before this file's statics start stays.
FULLCHARSYSTEM::MAKER& fullcharsystem_Maker() {
    static FULLCHARSYSTEM::MAKER maker;
    return maker;
}

constexpr std::uint32_t fullcharsystem_AskCharId = 147;   // to the owner: {u32 id out}
constexpr std::uint8_t fullcharsystem_ControlMessage = 21;
constexpr std::uint8_t fullcharsystem_CharNetMessage = 37;
constexpr std::uint8_t fullcharsystem_XpReport = 25;  // five u32 experience values
constexpr DWORD fullcharsystem_XpReportMs = 3000;
constexpr float fullcharsystem_SendAgain = 0.3f;   // after a packet that left commands behind
constexpr float fullcharsystem_SendGather = 0.6f;  // after a packet that emptied the list

template <class T>
T fullcharsystem_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void fullcharsystem_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

}  // namespace

float GetCharSetting(std::int32_t index, float fallback) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    if (!row) return fallback;
    const float value = Def::GetGameplaySettingValue(*row);
    return std::isfinite(value) ? value : fallback;
}

FULLCHARSYSTEM::FULLCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner) : BASECHARSYSTEM(context), owner(owner) {
    // Base parts: the command list and the empty containers (the members start empty).
    commands = std::make_unique<CS_CMDL>();
    respawnPoints = std::make_unique<CS_RESPAWNPOINTS>(context);
    contactLists = std::make_unique<CS_CONTACTLISTS>(context, owner);
    EnsureFactionValues();
    commands->Init(context, this);

    skillCount = std::max(GetSkillCount(), 1);
    subSkillCount = std::max(GetSubSkillCount(), 0);
    skills.assign(static_cast<std::size_t>(skillCount), CS_SKILL{});
    const float rate = GetCharSetting(2, 1.0f);
    for (CS_SKILL& skill : skills) {
        // A new skill starts at level 1 with cap 1 and value 1.0.
        skill.level = 1;
        skill.levelCap = 1;
        skill.value = 1.0f;
        skill.xp = 0;
        skill.points = 0;
        skill.gainFactor = 1.0f;
        SetSkillThresholds(skill, rate);
    }
    subSkills.assign(static_cast<std::size_t>(subSkillCount), CS_SUBSKILL{});

    RecalcHealthPool();
    RecalcPsiPool();
    RecalcStaminaPool();
    load = 0.0f;
    speedFactorLoad = -1000.0f;
    maxLoad = 0.0f;
    buildType = 0;
    weaponModsActive = 0;

    if (IsOffline()) {
        CreateCharFromTable(charsys::OfflineProfession, 0);
        charClass = charsys::OfflineProfession;
        delete gear[charsys::ImplantSlot];
        gear[charsys::ImplantSlot] = CS_BASEITEMDATA::CreateNewItem(context, charsys::OfflineImplantType, 0.0f, 20.0f, 0);
        // Carried like every worn item: a record read back counts it, so a new one must too.
        UpdateLoad(nullptr, gear[charsys::ImplantSlot], false);
        RefreshImplantEffect(charsys::ImplantSlot);
        AskCharId();
    }
    recalcPending = 0;
    recalcNow = 1;
    if (IsOffline()) RecalculateEffects();

    spareValue = -1;
    tradeMoney = 0;
    tradePartnerMoney = 0;
    tradeAccepted = 0;
    tradePartnerAccepted = 0;

    if (IsOffline()) ReadDump();
    // Online the record comes later and tells its player then; offline nothing else will.
    healthUntold = IsOffline();

    createdAt = timeGetTime();
    moveFlag = 0;
    gpsFactor31 = GetCharSetting(31, 1.0f);
    gpsFactor32 = GetCharSetting(32, 1.0f);
    gpsFactor33 = GetCharSetting(33, 1.0f);
}

FULLCHARSYSTEM::~FULLCHARSYSTEM() {
    // The last of the queue still goes to the client.
    if (IsServer() && commands && commands->IsPending()) SendCommandList();
    // Offline the character outlives the run in its dump.
    if (IsOffline()) WriteDump();
    DeleteContents();
    for (CS_MISSION* mission : missions)
        if (mission) mission->Release();
    missions.clear();
    if (activeMission) activeMission->Release();
    activeMission = nullptr;
    if (pendingMission) pendingMission->Release();
    pendingMission = nullptr;
    for (CS_TEMPEFFECT* effect : tempEffects) delete effect;
    tempEffects.clear();
    commands.reset();
    objectLog.reset();
    RemoveAllObservers();
}

void FULLCHARSYSTEM::DeleteContents() {
    factionValues.clear();
    factionReference.clear();
    factionValueCount = 0;
    for (CS_BASEITEMDATA*& item : gear) {
        delete item;
        item = nullptr;
    }
    for (auto* list : {&inventory, &trade, &tradePartner}) {
        for (CS_INVENTRY& entry : *list) delete entry.item;
        list->clear();
    }
    inventoryCount = tradeCount = tradePartnerCount = 0;
    for (CS_BASEITEMDATA*& item : vault) {
        if (!item) continue;
        load -= ItemWeight(item) * static_cast<float>(std::max(item->GetStackCount(), 1));
        delete item;
        item = nullptr;
    }
    skills.clear();
    subSkills.clear();
}

FULLCHARSYSTEM* FULLCHARSYSTEM::Create(HOSTCONTEXT* context, BASEPLAYER* owner) {
    try {
        if (const MAKER& maker = fullcharsystem_Maker()) return maker(context, owner);
        return new FULLCHARSYSTEM(context, owner);
    } catch (const std::exception& error) {
        LogMessage("@WCharacter System: creation failed: %s", error.what());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

void FULLCHARSYSTEM::SetMaker(MAKER maker) { fullcharsystem_Maker() = std::move(maker); }

bool FULLCHARSYSTEM::IsOffline() const { return !context || (!context->isServer && !context->isClient); }
bool FULLCHARSYSTEM::IsPureClient() const { return context && context->isClient && !context->isServer; }
bool FULLCHARSYSTEM::IsServer() const { return context && context->isServer; }

void FULLCHARSYSTEM::SetSkillThresholds(CS_SKILL& skill, float rate) {
    const std::uint32_t here = XpForLevel(skill.level);
    const std::uint32_t next = XpForLevel(skill.level + 1);
    skill.nextLevelXp = XpForLevelSigned(skill.level + 1);
    skill.xpSpan = static_cast<float>(next - here) * 0.05f * 2.0f * rate;
}

float FULLCHARSYSTEM::ItemWeight(const CS_BASEITEMDATA* item) {
    if (!item) return 0.0f;
    const Def::Item* def = FindItemDef(item->GetType());
    return def ? def->Weight : 0.0f;
}

void FULLCHARSYSTEM::EnsureFactionValues() {
    factionReference.resize(factionValues.size(), 0.0f);
    const std::int32_t count = std::max(GetFactionCount(), 0);
    for (auto faction = static_cast<std::int32_t>(factionValues.size()); faction < count; ++faction) {
        // A new faction starts at its default sympathy, stored as its signed square and
        // held in the range every value keeps.
        float value = 0.0f;
        BYTE affected = 0;
        std::uint32_t start = 0;
        if (GetFactionAttributes(faction, &affected, &start)) {
            const double shown = static_cast<double>(static_cast<std::int32_t>(start)) / 0.1;
            const double square = std::min(shown * shown, static_cast<double>(charfactions::ValueLimit));
            value = static_cast<float>(shown < 0.0 ? -square : square);
        }
        factionValues.push_back(value);
        factionReference.push_back(value);
    }
    factionValueCount = static_cast<std::int32_t>(factionValues.size());
}

bool FULLCHARSYSTEM::PutInventoryItem(std::int32_t index, std::uint8_t column, std::uint8_t row,
                                      CS_BASEITEMDATA* item, bool adjustLoad) {
    // A full list takes nothing: the caller still owns the item and must place it.
    if (index < 0 || index >= charsys::MaxInventoryEntries - 1) return false;
    if (static_cast<std::int32_t>(inventory.size()) >= charsys::MaxInventoryEntries - 1) return false;
    if (item) {
        for (CS_INVENTRY& held : inventory) {
            if (!held.item || held.item == item || !held.item->CanMerge(item)) continue;
            if (!held.item->MergeStack(item)) continue;
            if (adjustLoad) UpdateLoad(nullptr, item, true);
            delete item;
            return true;
        }
        std::int32_t items = 0;
        for (const CS_INVENTRY& held : inventory) items += held.item ? 1 : 0;
        if (items >= 128) ShowCharText(410, 6, nullptr, 0);
    }
    if (static_cast<std::int32_t>(inventory.size()) <= index) inventory.resize(static_cast<std::size_t>(index) + 1);
    CS_INVENTRY& entry = inventory[static_cast<std::size_t>(index)];
    if (adjustLoad && entry.item) UpdateLoad(entry.item, nullptr, false);
    delete entry.item;
    entry.item = item;
    entry.column = item ? column : 255;
    entry.row = item ? row : 255;
    if (adjustLoad && item) UpdateLoad(nullptr, item, true);
    inventoryCount = static_cast<std::int32_t>(inventory.size());
    if (item && adjustLoad && !IsPureClient() && maxLoad > 0.0f && maxLoad - load < -200.0f) {
        // Overloaded: the item goes to the ground beside the player, and the client is
        // told it left (a client leaves this to the authority's commands).
        if (commands) commands->AddRemoveItem(3, static_cast<std::uint16_t>(index), 0);
        entry.item = nullptr;
        entry.column = entry.row = 255;
        UpdateLoad(item, nullptr, true);
        if (item->GetStackCount() > 1) {
            if (CS_BASEITEMDATA* half = item->SplitStack(item->GetStackCount() / 2)) DropItemToWorld(half);
        }
        DropItemToWorld(item);
        ShowCharText(412, 6, nullptr, 0);
    }
    return true;
}

void FULLCHARSYSTEM::ClearGearAndInventory() {
    for (CS_BASEITEMDATA*& item : gear) {
        delete item;
        item = nullptr;
    }
    for (CS_INVENTRY& entry : inventory) delete entry.item;
    inventory.clear();
    inventoryCount = 0;
    load = 0.0f;
    speedFactorLoad = 0.0f;
    activeSlot = charsys::NoActiveSlot;
    previousActiveSlot = charsys::NoActiveSlot;
}

bool FULLCHARSYSTEM::AskCharId() {
    if (!owner) return false;
    // Preset to none: a player that writes its number is taken even when it says no.
    std::int32_t asked = -1;
    std::uint8_t ask[4] = {};
    std::memcpy(ask, &asked, sizeof ask);
    const bool answered = owner->ProcessMessage(fullcharsystem_AskCharId, sizeof ask, ask) != 0;
    std::memcpy(&asked, ask, sizeof asked);
    if (asked < 0) return false;
    if (!answered && asked == 0) return false;
    charId = asked;
    return true;
}

void FULLCHARSYSTEM::Update(float dt) {
    // The record is built while its player is still being made, before the player
    // can say its number; offline it asks again until it has one.
    if (charId < 0 && IsOffline()) AskCharId();
    if (healthUntold) {
        healthUntold = false;
        TellPools();
        TellHealth();
    }
    UpdateMissions();
    // A build runs with the character's activity (the upkeep), not with the frames.
    // The rest is the authority's: a client mirrors, an offline world has nobody to tell.
    if (!IsServer()) return;

    const DWORD now = timeGetTime();
    if (now - xpReportTime > fullcharsystem_XpReportMs) {
        std::uint8_t body[20] = {};
        std::int64_t sum = 0;
        for (std::size_t i = 1; i <= 5; ++i) {
            const std::uint32_t xp = i < skills.size() ? skills[i].xp : 0;
            sum += xp;
            fullcharsystem_Put<std::uint32_t>(body, static_cast<std::int32_t>((i - 1) * 4), xp);
        }
        // An unchanged sum leaves the time alone, so a change is told in the frame it is seen.
        if (sum != xpReportSum) {
            xpReportSum = sum;
            SendCharNetMessage(fullcharsystem_XpReport, body, sizeof body);
            xpReportTime = now;
        }
    }

    sendCountdown -= dt;
    if (!commands || !commands->IsPending() || !(sendCountdown < 0.0f)) return;
    if (logLevel > 2 && context->console) context->console->Printf("CHARSYS: commandlist send");
    if (owner && owner->ProcessMessage(cmdl::SendMessage, 0, nullptr)) SendCommandList();
    sendCountdown = commands->IsPending() ? fullcharsystem_SendAgain : fullcharsystem_SendGather;
}

void FULLCHARSYSTEM::SendCommandList() {
    if (!commands || !owner) return;
    std::array<std::uint8_t, 1000> packet{};
    packet[0] = fullcharsystem_ControlMessage;
    fullcharsystem_Put<std::uint16_t>(packet.data(), 1, static_cast<std::uint16_t>(owner->GetActorId() & 0x3FF));
    packet[3] = fullcharsystem_CharNetMessage;
    packet[4] = cmdl::PacketType;
    std::uint16_t lastId = 0;
    const std::uint16_t written = commands->WriteCommands(packet.data() + cmdl::HeaderSize, cmdl::EntriesLimit, &lastId);
    // {i32 packet length, packet pointer}
    std::uint8_t descriptor[16] = {};
    fullcharsystem_Put<std::int32_t>(descriptor, 0, written + cmdl::HeaderSize);
    fullcharsystem_Put<std::uint8_t*>(descriptor, 8, packet.data());
    // {u16 entries length, entries pointer at 8, u16 last id at 16, descriptor pointer at 24}
    std::uint8_t block[32] = {};
    fullcharsystem_Put<std::uint16_t>(block, 0, written);
    fullcharsystem_Put<std::uint8_t*>(block, 8, packet.data() + cmdl::HeaderSize);
    fullcharsystem_Put<std::uint16_t>(block, 16, lastId);
    fullcharsystem_Put<std::uint8_t*>(block, 24, descriptor);
    owner->ProcessMessage(cmdl::SendMessage, sizeof block, block);
}

bool FULLCHARSYSTEM::ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) {
    // A client's record is the server's: until a record has come there is nothing to
    // derive (an empty record would stop the player and report no health).
    if (recalcNow && (!IsPureClient() || recordReceived)) RecalcCharacter();
    if (const charmessages::ENTRY* entry = charmessages::Find(id)) {
        if (!charmessages::SizeFits(*entry, size)) return false;
        return entry->handler(*this, size, data);
    }
    if (!data) return false;
    if (bool answer = false; ReceiveFactionMessage(id, size, data, answer)) return answer;
    if (bool answer = false; ReceiveGridMessage(id, size, data, answer)) return answer;
    return false;
}
