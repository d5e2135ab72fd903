#include "worldactor/charsys/charbuild.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charmoves.h"
#include "worldactor/charsys/cscmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"

namespace {
constexpr std::int32_t charbuild_GameModeNoBuild = 2;
constexpr std::int32_t charbuild_TypeSupplies = 2;
constexpr std::int32_t charbuild_TypeImplant = 4;
constexpr std::int32_t charbuild_TypeArmour = 9;
constexpr std::int32_t charbuild_TypeRepairTool = 12;
constexpr std::int32_t charbuild_SubSkillRepair = 15;
constexpr std::int32_t charbuild_FactorRepair = 20;
constexpr std::int32_t charbuild_FactorQuality = 23;
constexpr std::int32_t charbuild_SuppliesRepair = -1;
constexpr std::int32_t charbuild_TypeRecycler = 26;
constexpr std::int32_t charbuild_SubSkillRecycle = 16;
constexpr std::int32_t charbuild_FactorRecycle = 22;
constexpr std::int32_t charbuild_SuppliesRecycle = -5;
constexpr std::int32_t charbuild_MaxSalvaged = 12;
constexpr float charbuild_SalvageQuality = 80.0f;
constexpr float charbuild_MinTime = 2.0f;
constexpr std::int32_t charbuild_FlagNoWear = 1 << 2;
constexpr std::int32_t charbuild_FlagTripleWear = 1 << 4;

const Def::Item* charbuild_Def(const CS_BASEITEMDATA* item) { return item ? FindItemDef(item->GetType()) : nullptr; }
std::int32_t charbuild_Type(const CS_BASEITEMDATA* item) {
    const Def::Item* def = charbuild_Def(item);
    return def ? static_cast<std::int32_t>(def->Type) : -1;
}
std::int32_t charbuild_Tech(const CS_BASEITEMDATA* item) {
    const Def::Item* def = charbuild_Def(item);
    return def ? def->TechLevel : 0;
}
std::int32_t charbuild_Flags(const CS_BASEITEMDATA* item) {
    const Def::Item* def = charbuild_Def(item);
    return def ? static_cast<std::int32_t>(def->Flags) : 0;
}
// A build time from the data: negative or not a number takes the shortest time.
float charbuild_Time(double time) {
    return std::isfinite(time) && time >= 0.0 ? static_cast<float>(time) : charbuild_MinTime;
}
bool charbuild_IsWorkSlot(std::int32_t slot) { return slot >= charsys::WorkSlotFirst && slot <= charsys::WorkSlotLast; }
}  // namespace

bool FULLCHARSYSTEM::StartBuild(std::int32_t slot) {
    if (buildType != charbuild::TypeNone) return false;
    if (context && context->renderMode == charbuild_GameModeNoBuild) {
        ShowCharText(29, 6, nullptr, 0);
        return false;
    }
    if (slot < 0 || slot >= charsys::GearSlotCount) return false;
    std::int32_t first = slot;
    std::int32_t last = slot;
    if (slot == 0 || charbuild_IsWorkSlot(slot)) {
        first = charsys::WorkSlotFirst;
        last = charsys::WorkSlotLast;
    } else if (slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast) {
        return false;  // implant builds are not started here yet
    }
    for (std::int32_t s = first; s <= last && buildType == charbuild::TypeNone; ++s) {
        switch (charbuild_Type(gear[static_cast<std::size_t>(s)])) {
        case charbuild_TypeRepairTool: StartRepair(s); break;
        case charbuild_TypeRecycler: StartRecycling(s); break;
        default: break;
        }
    }
    if (buildType == charbuild::TypeNone) return false;
    BlockBuildSlots();
    charequip::PlayCharSound(context, charbuild::SoundStart);
    return true;
}

void FULLCHARSYSTEM::BlockBuildSlots() {
    if (buildType == charbuild::TypeNone) return;
    ApplyMovementFactor(speedFactor);
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 1;
    if ((buildType == 4 || buildType == 5) && buildTarget >= charsys::ImplantFirst && buildTarget <= charsys::ImplantLast)
        gearBlocked[buildTarget] = 1;
}

void FULLCHARSYSTEM::ClearBuildState() {
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 0;
    if ((buildType == 4 || buildType == 5 || buildType == 9) && buildTarget >= charsys::ImplantFirst &&
        buildTarget <= charsys::ImplantLast)
        gearBlocked[buildTarget] = 0;
    buildType = charbuild::TypeNone;
    buildDuration = 0.0f;
    buildTimeLeft = 0.0f;
    buildTarget = 0;
    buildQuality = 0;
    buildExtra = 0;
    buildLevel = 0;
}

void FULLCHARSYSTEM::RollBuildQuality(std::int32_t techLevel, float& time, std::int32_t& quality) {
    // A test's fixed sequence is never reseeded.
    if (IsDefaultCsRandom()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        GetCsRandom().Seed(static_cast<std::uint32_t>(ms.count()));
    }
    const std::int32_t t = techLevel;
    const float b = SkillFactor(charbuild_FactorQuality, nullptr, static_cast<float>(t + 48), false);
    const std::int32_t t2 = t < 5 ? 4 : t;
    const float d = SkillFactor(charbuild_FactorQuality, nullptr, static_cast<float>(t2), false);
    const std::int32_t span = std::max(t2 / 2, 1);
    float e = (255.0f - static_cast<float>(GetCsRandom().Rand() % span)) * std::min(b, 1.5f);
    e = std::clamp(e, 8.0f, 220.0f);
    time = charbuild_Time(time * (2.0f - std::max(d, 0.8f)) * std::max(64.0f, 255.0f - e) / 255.0f);
    quality = std::min(static_cast<std::int32_t>(std::sqrt(255.0f * e)), 255);
}

bool FULLCHARSYSTEM::ConsumeBuildSupplies(std::int32_t kind, std::int32_t level) {
    if (level <= 0 || IsPureClient()) return true;
    std::int32_t needed = level * level / 2 + 1;
    // The smallest loads first, at most five items.
    std::vector<std::int32_t> entries;
    for (std::int32_t i = 0; i < inventoryCount && i < static_cast<std::int32_t>(inventory.size()); ++i) {
        const CS_BASEITEMDATA* item = inventory[static_cast<std::size_t>(i)].item;
        const Def::Item* def = charbuild_Def(item);
        if (def && static_cast<std::int32_t>(def->Type) == charbuild_TypeSupplies && def->Value1 == kind &&
            item->GetLoad() > 0)
            entries.push_back(i);
    }
    std::stable_sort(entries.begin(), entries.end(), [this](std::int32_t a, std::int32_t b) {
        return inventory[static_cast<std::size_t>(a)].item->GetLoad() < inventory[static_cast<std::size_t>(b)].item->GetLoad();
    });
    if (entries.size() > 5) entries.resize(5);
    std::int32_t available = 0;
    for (std::int32_t i : entries) available += inventory[static_cast<std::size_t>(i)].item->GetLoad();
    if (available < needed) return false;
    for (std::int32_t i : entries) {
        if (needed <= 0) break;
        CS_BASEITEMDATA* item = inventory[static_cast<std::size_t>(i)].item;
        const std::int32_t taken = std::min<std::int32_t>(item->GetLoad(), needed);
        UpdateLoad(item, nullptr, false);
        item->SetLoad(static_cast<std::uint8_t>(item->GetLoad() - taken));
        UpdateLoad(nullptr, item, true);
        needed -= taken;
        charmoves::QueueItemLoad(commands.get(), charsys::ContInventory, static_cast<std::uint16_t>(i), item->GetLoad());
    }
    return true;
}

bool FULLCHARSYSTEM::StartRepair(std::int32_t s) {
    CS_BASEITEMDATA* tool = gear[static_cast<std::size_t>(s)];
    if (!tool || !CanUseItemRecord(tool)) return false;
    std::int32_t i = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !i; ++w)
        if (w != s && gear[static_cast<std::size_t>(w)]) i = w;
    if (!i) return false;
    CS_BASEITEMDATA* target = gear[static_cast<std::size_t>(i)];
    const std::int32_t t = charbuild_Tech(target);
    const float half = static_cast<float>(t) / 2.0f;
    const float skill = charbuild_SubSkillRepair < static_cast<std::int32_t>(subSkills.size())
                            ? subSkills[charbuild_SubSkillRepair].value
                            : 0.0f;
    if (skill < half) {
        ShowCharText(50, 6, nullptr, 0);
        return false;
    }
    if (static_cast<float>(charbuild_Tech(tool)) < half) {
        ShowCharText(406, 6, nullptr, 0);
        return false;
    }
    const double h = SkillFactor(charbuild_FactorRepair, nullptr, 75.0f, false) - t / 200.0;
    const std::int32_t count = target->GetConditionCount();
    const std::int32_t c = count > 0 ? target->GetCondition(0) : 0;
    const double g = std::min(h * 128.0 + c + 128.0, 255.0);
    const std::int32_t kind = charbuild_Type(target);
    const bool wearable = kind == charbuild_TypeArmour || kind == charbuild_TypeImplant;
    if ((count < 2 && !wearable) || c >= g) {
        ShowCharText(52, 6, nullptr, 0);
        return false;
    }
    if (wearable && count == 0) {
        // Worn gear without condition values is exchanged for a fresh one, no build.
        CS_BASEITEMDATA* fresh = CS_BASEITEMDATA::CreateNewItem(context, target->GetType(), 0.0f, 0.5f, 0);
        if (!fresh) return false;
        if (fresh->GetConditionCount() >= 2) {
            fresh->SetCondition(0, 255);
            fresh->SetCondition(1, 255);
        }
        if (commands) commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, fresh);
        HandBackItem(fresh);
        if (commands) commands->AddDeleteItem(charsys::ContGear, static_cast<std::uint16_t>(i));
        delete RemoveGearItem(i);
        return false;
    }
    std::int32_t maximum = count >= 2 ? target->GetCondition(count - 1) : 0;
    if (count == 5 || maximum == 0) {
        ShowCharText(149, 6, nullptr, 0);
        return false;
    }
    maximum = std::min(maximum, static_cast<std::int32_t>(g));
    if (maximum == c) {
        ShowCharText(52, 6, nullptr, 0);
        return false;
    }
    if (!ConsumeBuildSupplies(charbuild_SuppliesRepair, (t - 15) / 10)) {
        ShowCharText(145, 6, nullptr, 0);
        return false;
    }
    std::uint8_t keep[charbuild::KeepSlots] = {};
    keep[s - charsys::WorkSlotFirst] = 1;
    keep[i - charsys::WorkSlotFirst] = 1;
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRepair;
    buildLevel = static_cast<std::uint8_t>(std::clamp(t, 0, 255));
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(i);
    buildQuality = static_cast<std::uint8_t>(std::clamp(maximum, 0, 255));
    buildDuration = buildTimeLeft = charbuild_Time(std::pow(2.0, 1.2 - h) * 75.0);
    return true;
}

void FULLCHARSYSTEM::UpdateBuild(float dt) {
    if (buildType == charbuild::TypeNone) return;
    if (context && context->renderMode == charbuild_GameModeNoBuild) return;
    if (std::isfinite(dt) && dt > 0.0f) buildTimeLeft -= dt;
    if (buildTimeLeft >= 0.0f) return;
    if (IsPureClient()) {
        // The server ends it.
        buildTimeLeft = 0.1f;
        return;
    }
    bool finished = false;
    switch (buildType) {
    case charbuild::TypeRepair: finished = FinishRepair(); break;
    case charbuild::TypeRecycle: finished = FinishRecycling(); break;
    default: break;
    }
    if (!finished) {
        StopBuild();
        return;
    }
    RecountLoad();
    charequip::PlayCharSound(context, charbuild::SoundStart);
}

void FULLCHARSYSTEM::StopBuild() {
    if (commands) commands->AddStopBuild();
    ClearBuildState();
}

bool FULLCHARSYSTEM::FinishRepair() {
    if (!charbuild_IsWorkSlot(buildExtra)) return false;
    CS_BASEITEMDATA* item = gear[buildExtra];
    if (!item) return false;
    const std::int32_t a = charbuild_Tech(item) / 2;
    const std::int32_t s = charbuild_SubSkillRepair < static_cast<std::int32_t>(subSkills.size())
                               ? static_cast<std::int32_t>(subSkills[charbuild_SubSkillRepair].value)
                               : 0;
    const std::int32_t r = GetCsRandom().Rand() % 4;
    float k = GetCharSetting(charbuild::SettingRepairWear, 1.0f);
    // A factor of 0 or less would mend the maximum upward; it takes the default.
    if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f;
    std::int32_t w = static_cast<std::int32_t>((r - std::min((s - a) / 10, 6) + 10) * k);
    const std::int32_t flags = charbuild_Flags(item);
    if (flags & charbuild_FlagTripleWear) w *= 3;
    const std::int32_t count = item->GetConditionCount();
    if (count == 2 || count == 6) {
        const std::int32_t at = count == 2 ? 1 : 5;
        const std::int32_t old = item->GetCondition(at);
        std::int32_t fresh = old;
        if (!(flags & charbuild_FlagNoWear)) fresh = std::clamp(w >= old ? 0 : old - w, 0, old);
        item->SetCondition(at, static_cast<std::uint8_t>(fresh));
        item->SetCondition(0, static_cast<std::uint8_t>(std::min<std::int32_t>(buildQuality, fresh)));
        if (fresh == 0) ShowCharText(149, 6, nullptr, 0);
    } else {
        ShowCharText(149, 6, nullptr, 0);
    }
    gear[buildExtra] = nullptr;
    UpdateLoad(item, nullptr, false);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    for (std::int32_t w2 = charsys::WorkSlotFirst; w2 <= charsys::WorkSlotLast; ++w2)
        if (charbuild_Type(gear[static_cast<std::size_t>(w2)]) == charbuild_TypeRepairTool)
            keep[kept++] = static_cast<std::uint8_t>(w2 - charsys::WorkSlotFirst);
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, item);
    return true;
}

void FULLCHARSYSTEM::EndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                              std::uint16_t position, CS_BASEITEMDATA* result) {
    if (commands)
        commands->AddEndBuild(buildType, static_cast<std::uint8_t>(std::clamp(keepCount, 0, charbuild::KeepSlots)), keep,
                              container, position, result);
    ApplyEndBuild(keepCount, keep, container, position, result);
}

void FULLCHARSYSTEM::ApplyEndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                                   std::uint16_t position, CS_BASEITEMDATA* result) {
    bool kept[charbuild::KeepSlots] = {};
    if (keep)
        for (std::int32_t i = 0; i < std::clamp(keepCount, 0, charbuild::KeepSlots); ++i)
            if (keep[i] < charbuild::KeepSlots) kept[keep[i]] = true;  // other offsets are ignored
    for (std::int32_t i = 0; i < charbuild::KeepSlots; ++i) {
        if (kept[i]) continue;
        CS_BASEITEMDATA*& item = gear[static_cast<std::size_t>(charsys::WorkSlotFirst + i)];
        if (!item) continue;
        UpdateLoad(item, nullptr, false);
        delete item;
        item = nullptr;
    }
    const std::uint8_t type = buildType;
    const float time = buildDuration;
    const std::int32_t tech = buildLevel;
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 0;
    const std::uint16_t resultType = result ? result->GetType() : 0;
    if (result) {
        if (container == charsys::ContGear && position < charsys::GearSlotCount) {
            if (CS_BASEITEMDATA* former = gear[position]) {
                gear[position] = nullptr;
                UpdateLoad(former, nullptr, false);
                HandBackItem(former);
            }
            gear[position] = result;
            UpdateLoad(nullptr, result, true);
        } else {
            // The inventory, and any place outside the containers: never lost.
            HandBackItem(result);
        }
    }
    float xp = GetCharSetting(charbuild::SettingBuildXp, 0.0f) * time *
               (std::pow(static_cast<float>(tech) / 10.0f, 2.0f) / 60.0f + 0.2f);
    if (!result || resultType == 1501) xp = 0.1f;
    if (resultType == 2300) xp = 0.0f;
    std::int32_t action = 24;
    float factor = 6.0f;
    switch (type) {
    case 1:
    case 11: action = 20, factor = 7.5f; break;
    case 2: action = 20, factor = 4.5f; break;
    case 3: action = 20, factor = 3.75f; break;
    case 4: action = 23, factor = 7.5f; break;
    case 7: action = 21, factor = 3.0f; break;
    case 8:
    case 10: action = 22, factor = 6.0f; break;
    default: break;
    }
    if (type != 5 && type != 9 && std::isfinite(xp)) IncActionFromCharAction(action, xp, factor);
    ClearBuildState();
}

void FULLCHARSYSTEM::ApplyEndBuildCommand(std::uint8_t type, std::int32_t keepCount, const std::uint8_t* keep,
                                          std::uint8_t container, std::uint16_t position, CS_BASEITEMDATA* result) {
    if (type != buildType && logLevel > 1) LogMessage("CHARSYSTEM : Wrong build type to finalize build");
    buildType = type;
    ApplyEndBuild(keepCount, keep, container, position, result);
    charequip::PlayCharSound(context, charbuild::SoundEnd);
}

bool FULLCHARSYSTEM::ApplyBuildCommand(LISTCOMMANDKIND kind, const std::uint8_t* bytes, std::int32_t size) {
    if (!bytes) size = 0;
    std::int32_t at = 0;
    auto fits = [&](std::int32_t n) { return n >= 0 && at + n <= size; };
    auto u8 = [&]() { return bytes[at++]; };
    auto u16 = [&]() {
        const auto v = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    };
    switch (kind) {
    case LISTCOMMANDKIND::StartBuild: {
        if (!fits(7)) return false;
        const std::uint16_t slot = u16();
        float time = 0.0f;
        std::memcpy(&time, bytes + at, 4);
        at += 4;
        const std::uint8_t type = u8();
        if (type == 0 || type > 13 || slot >= charsys::GearSlotCount || !std::isfinite(time) || time < 0.0f ||
            buildType != charbuild::TypeNone)
            return false;
        buildType = type;
        buildTarget = slot;
        buildDuration = buildTimeLeft = time;
        buildQuality = 128;
        BlockBuildSlots();
        return true;
    }
    case LISTCOMMANDKIND::StopBuild:
        ClearBuildState();
        return true;
    case LISTCOMMANDKIND::EndBuild: {
        if (!fits(2)) return false;
        const std::uint8_t type = u8();
        const std::uint8_t keepCount = u8();
        if (keepCount > charbuild::KeepSlots || !fits(keepCount + 5)) return false;
        const std::uint8_t* keep = bytes + at;
        at += keepCount;
        const std::uint8_t container = u8();
        const std::uint16_t position = u16();
        const std::uint16_t length = u16();
        if (!fits(length)) return false;
        CS_BASEITEMDATA* result = length ? CS_BASEITEMDATA::CreateFromRecord(context, bytes + at, length) : nullptr;
        if (length && !result) return false;
        if (type == 0 || type > 13) {
            LogMessage("@WCHARSYSTEM : end of build type %d refused", static_cast<int>(type));
            if (result) HandBackItem(result);
            return false;
        }
        ApplyEndBuildCommand(type, keepCount, keep, container, position, result);
        return true;
    }
    default:
        return false;
    }
}

bool FULLCHARSYSTEM::StartBuildAndTell(std::int32_t slot) {
    if (!StartBuild(slot)) return false;
    if (commands) commands->AddStartBuild(buildTarget, buildDuration, buildType);
    return true;
}

bool FULLCHARSYSTEM::ReceiveBuildMessage(std::int32_t id, std::int32_t size, void* data, bool& answer) {
    switch (id) {
    case 120:
        // A client asks the server, which starts the build and says so.
        if (IsPureClient()) {
            SendCharNetMessage(1, nullptr, 0);
            answer = true;
        } else {
            answer = StartBuildAndTell(0);
        }
        return true;
    case 173:
        if (IsPureClient()) {
            SendCharNetMessage(3, nullptr, 0);
        } else if (buildType != charbuild::TypeNone) {
            StopBuild();
        }
        answer = true;
        return true;
    case 124: {
        // Also the effect column's pending timer; the block is 16 bytes.
        answer = false;
        if (!data || size < 16) return true;
        auto* bytes = static_cast<std::uint8_t*>(data);
        bytes[2] = buildType != charbuild::TypeNone ? 1 : 0;
        std::memcpy(bytes + 4, &buildTimeLeft, 4);
        std::memcpy(bytes + 8, &buildDuration, 4);
        answer = true;
        return true;
    }
    default:
        return false;
    }
}

namespace {
// What an item type is built from (the item property query of pieces); count 0 when none.
ITEMQUERY_PIECES charbuild_Pieces(HOSTCONTEXT* context, std::int32_t type) {
    ITEMQUERY_PIECES query{};
    query.type = type;
    if (!GetItemProperty(context, ITEMPROPERTY_PIECES, sizeof query, &query)) query.count = 0;
    query.count = std::min<BYTE>(query.count, 10);
    return query;
}
}  // namespace

bool FULLCHARSYSTEM::StartRecycling(std::int32_t s) {
    CS_BASEITEMDATA* tool = gear[static_cast<std::size_t>(s)];
    if (!tool || !CanUseItemRecord(tool)) return false;
    std::int32_t i = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !i; ++w) {
        const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w != s && item && charbuild_Type(item) != charbuild_TypeSupplies) i = w;
    }
    if (!i) return false;
    CS_BASEITEMDATA* target = gear[static_cast<std::size_t>(i)];
    if (!(charbuild_Flags(target) & 1)) {
        ShowCharText(39, 6, nullptr, 0);
        return false;
    }
    const std::int32_t t = charbuild_Tech(target);
    const float skill = charbuild_SubSkillRecycle < static_cast<std::int32_t>(subSkills.size())
                            ? subSkills[charbuild_SubSkillRecycle].value
                            : 0.0f;
    if (skill < static_cast<float>(t)) {
        ShowCharText(48, 6, nullptr, 0);
        return false;
    }
    if (charbuild_Tech(tool) < t) {
        ShowCharText(406, 6, nullptr, 0);
        return false;
    }
    if (!ConsumeBuildSupplies(charbuild_SuppliesRecycle, (t - 15) / 10)) {
        ShowCharText(148, 6, nullptr, 0);
        return false;
    }
    const double f = SkillFactor(charbuild_FactorRecycle, nullptr, 75.0f, false) - t / 200.0;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    keep[s - charsys::WorkSlotFirst] = 1;
    keep[i - charsys::WorkSlotFirst] = 1;
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRecycle;
    buildLevel = static_cast<std::uint8_t>(std::clamp(t, 0, 255));
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(i);
    const double result = std::min(f * 200.0, 255.0);
    buildQuality = static_cast<std::uint8_t>(std::isfinite(result) ? std::clamp(result, 0.0, 255.0) : 0.0);
    buildDuration = buildTimeLeft = charbuild_Time(std::pow(3.0, 1.2 - f) * 75.0);
    return true;
}

bool FULLCHARSYSTEM::FinishRecycling() {
    if (!charbuild_IsWorkSlot(buildExtra) || !gear[buildExtra]) return false;
    const ITEMQUERY_PIECES parts = charbuild_Pieces(context, gear[buildExtra]->GetType());
    const std::int32_t n = parts.count;
    const std::int32_t q = buildQuality;
    const std::int32_t broken = n - n * q / 256;  // parts taken apart further
    std::vector<std::uint32_t> salvaged;
    if (q >= 129)
        for (std::int32_t left = n; left > broken && static_cast<std::int32_t>(salvaged.size()) < charbuild_MaxSalvaged; --left)
            salvaged.push_back(parts.ids[left - 1]);
    for (std::int32_t p = 0; p < broken && p < n; ++p) {
        const ITEMQUERY_PIECES inner = charbuild_Pieces(context, static_cast<std::int32_t>(parts.ids[p]));
        const std::int32_t k = inner.count;
        if (q * k < 256) continue;
        for (std::int32_t e = 0; e < std::min(q * k / 256, k); ++e)
            if (static_cast<std::int32_t>(salvaged.size()) < charbuild_MaxSalvaged) salvaged.push_back(inner.ids[e]);
    }
    std::vector<CS_BASEITEMDATA*> made;
    for (std::uint32_t id : salvaged)
        if (id <= 0xFFFF)
            if (CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(id), 0.0f,
                                                                        charbuild_SalvageQuality, 0))
                made.push_back(item);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w)
        if (charbuild_Type(gear[static_cast<std::size_t>(w)]) == charbuild_TypeRecycler)
            keep[kept++] = static_cast<std::uint8_t>(w - charsys::WorkSlotFirst);
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, made.empty() ? nullptr : made.front());
    for (std::size_t m = 1; m < made.size(); ++m) {
        CS_BASEITEMDATA* item = made[m];
        std::int32_t slot = 0;
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !slot; ++w)
            if (!gear[static_cast<std::size_t>(w)]) slot = w;
        if (slot) {
            if (commands) commands->AddNewItem(charsys::ContGear, static_cast<std::uint16_t>(slot), item);
            gear[static_cast<std::size_t>(slot)] = item;
            UpdateLoad(nullptr, item, true);
        } else {
            // A full set of work slots: the item goes to the inventory, never lost.
            if (commands) commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, item);
            HandBackItem(item);
        }
    }
    return true;
}
