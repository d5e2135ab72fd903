// The character record's chunks and the offline dump.
#include "worldactor/charsys/charrecord.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <fstream>
#include <memory>
#include <string_view>

#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "platform/win32/profile.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcreate.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

using charrecord::Reader;
using charrecord::Writer;

namespace {
constexpr std::int32_t charrecord_MaxItemRecord = 0xFFFF - 4;

std::int16_t charrecord_Trunc16(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

// A living health part never rounds down to nothing: any fraction rounds up.
std::int16_t charrecord_HealthPart(float value) {
    if (!std::isfinite(value) || value <= 0.01f) return 0;
    return static_cast<std::int16_t>(std::min(std::ceil(value), 32767.0f));
}

// One item record from the body, owned by the caller; null when it does not parse.
std::unique_ptr<CS_BASEITEMDATA> charrecord_Item(HOSTCONTEXT* context, std::span<const std::uint8_t> record) {
    if (record.empty()) return nullptr;
    return std::unique_ptr<CS_BASEITEMDATA>(
        CS_BASEITEMDATA::CreateFromRecord(context, record.data(), static_cast<std::int32_t>(record.size())));
}
}  // namespace

// --- writing

std::int32_t FULLCHARSYSTEM::WriteCharacterRecord(std::uint8_t* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return -1;
    Writer out(std::span<std::uint8_t>(buffer, static_cast<std::size_t>(size)));
    using namespace charrecord;
    const std::uint8_t order[] = {Header, Pools, Skills, SubSkills, Inventory, Gear, Build,
                                  Storage, Misc, Factions, Effects, Missions, HeaderCopy};
    for (std::uint8_t id : order) {
        if (!out.Fits(HeaderSize)) return -1;
        const std::size_t start = out.Used();
        out.U8(id);
        out.U16(0);
        // Chunks that hold back room leave it for the ones after them.
        const std::size_t held = (id == Inventory || id == Storage || id == Misc || id == Effects) ? HeldBack
                                 : id == Missions                                             ? HeldBack + 1
                                                                                              : 0;
        if (!WriteRecordChunk(id, out, held)) {
            if (context && context->console)
                context->console->Printf("CS : Fatal error in chunk write to buffer , size overflow: ID:%i S:%i", id,
                                         static_cast<int>(out.Used()));
            LogMessage("@WCS : Fatal error in chunk write to buffer, size overflow : ID:%i S:%i", id,
                       static_cast<int>(out.Used()));
            return -1;
        }
        const std::size_t body = out.Used() - start - HeaderSize;
        if (body > 0xFFFF) return -1;
        out.PatchU16(start + 1, static_cast<std::uint16_t>(body));
    }
    if (out.Failed() || out.Used() > 0xFFFF) return -1;
    return static_cast<std::int32_t>(out.Used());
}

bool FULLCHARSYSTEM::WriteRecordChunk(std::uint8_t id, Writer& out, std::size_t heldBack) {
    using namespace charrecord;
    switch (id) {
    case Header:
    case HeaderCopy:
        out.U8(RecordKind);
        out.U8(static_cast<std::uint8_t>(charClass));
        out.U16(characterValue);
        out.I32(charId);
        if (id == Header) out.U16(RecordVersion);
        return !out.Failed();
    case Pools: {
        const float current[4] = {health, psi, stamina, fourthPool};
        const float base[4] = {baseHealth, basePsi, baseStamina, baseFourthPool};
        out.U8(4);
        out.U8(4);
        for (int i = 0; i < 4; ++i) {
            out.I16(std::max<std::int16_t>(charrecord_Trunc16(current[i]), 0));
            out.I16(charrecord_Trunc16(base[i]));
        }
        if (out.Failed()) return false;
        const float parts[3] = {healthHead, healthTorso, healthLegs};
        for (float part : parts) {
            if (!out.Fits(3)) return true;  // the rest only while a byte is left after it
            out.I16(charrecord_HealthPart(part));
        }
        if (!out.Fits(2)) return true;
        out.U8(static_cast<std::uint8_t>(std::clamp(bodyStatePercent, 0.0f, 100.0f)));
        if (!out.Fits(2)) return true;
        float energy = drugEnergy;
        if (!std::isfinite(energy)) energy = 0.0f;
        // Parts that read back as dead carry no drug energy, so a record read and written
        // again stays the same.
        if (charrecord_HealthPart(healthHead) + charrecord_HealthPart(healthTorso) + charrecord_HealthPart(healthLegs) <= 0)
            energy = 0.0f;
        out.U8(static_cast<std::uint8_t>(std::clamp(128.0f + energy, 0.0f, 255.0f)));
        if (!out.Fits(3)) return true;
        out.I16(charrecord_Trunc16(healAccumulator));
        return true;
    }
    case Skills: {
        if (skills.size() > 255) return false;
        out.U8(static_cast<std::uint8_t>(skills.size()));
        out.U8(9);
        for (const CS_SKILL& skill : skills) {
            out.U8(skill.level);
            out.U16(skill.points);
            out.I32(static_cast<std::int32_t>(std::min(skill.xp, MaxStoredXp)));
            out.U8(skill.growth);
            out.U8(skill.levelCap);
        }
        out.U8(wocLevel);
        out.U8(wocSkill);
        out.U16(static_cast<std::uint16_t>(std::clamp(specialStatus, 0.0f, 65535.0f)));
        return !out.Failed();
    }
    case SubSkills: {
        if (subSkills.size() > 255) return false;
        out.U8(static_cast<std::uint8_t>(subSkills.size()));
        out.U8(2);
        for (const CS_SUBSKILL& sub : subSkills) {
            out.U8(static_cast<std::uint8_t>(std::min<std::uint32_t>(sub.points, 255)));
            out.U8(sub.bonus);
        }
        return !out.Failed();
    }
    case Inventory: {
        const std::size_t count = std::min<std::size_t>(inventory.size(), charsys::MaxInventoryEntries);
        out.U16(static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            if (!out.Fits(8 + heldBack)) return false;
            const CS_INVENTRY& entry = inventory[i];
            if (!entry.item) {
                out.U16(0);
                continue;
            }
            const std::vector<std::uint8_t> record = entry.item->Serialize();
            if (record.size() > static_cast<std::size_t>(charrecord_MaxItemRecord) || !out.Fits(5 + record.size() + heldBack))
                return false;
            out.U16(static_cast<std::uint16_t>(record.size() + 3));
            out.U8(0);
            out.U8(entry.column);
            out.U8(entry.row);
            out.Bytes(record);
        }
        return !out.Failed();
    }
    case Gear: {
        const std::size_t countAt = out.Used();
        out.U8(0);
        std::uint8_t written = 0;
        for (std::size_t slot = 0; slot < gear.size(); ++slot) {
            if (!gear[slot]) continue;
            if (!out.Fits(10)) break;
            const std::vector<std::uint8_t> record = gear[slot]->Serialize();
            if (record.size() > static_cast<std::size_t>(charrecord_MaxItemRecord) || !out.Fits(4 + record.size()))
                return false;
            out.U16(static_cast<std::uint16_t>(record.size() + 2));
            out.U8(static_cast<std::uint8_t>(slot));
            out.U8(0);
            out.Bytes(record);
            ++written;
        }
        out.PatchU8(countAt, written);
        return !out.Failed();
    }
    case Build:
        if (!out.Fits(11)) return true;  // an empty body
        out.U8(buildType);
        if (buildType == 0) return true;
        out.F32(buildDuration);
        out.U16(buildTarget);
        out.U8(buildQuality);
        out.U16(buildExtra);
        out.U8(buildLevel);
        out.F32(buildTimeLeft);
        return !out.Failed();
    case Storage: {
        if (out.Left() <= heldBack) return false;
        const std::size_t countAt = out.Used();
        out.U8(0);
        std::uint8_t written = 0;
        for (std::size_t slot = 0; slot < vault.size(); ++slot) {
            if (!vault[slot]) continue;
            const std::vector<std::uint8_t> record = vault[slot]->Serialize();
            if (record.size() > static_cast<std::size_t>(charrecord_MaxItemRecord) ||
                !out.Fits(std::max<std::size_t>(10, 3 + record.size()) + heldBack))
                return false;
            out.U16(static_cast<std::uint16_t>(record.size() + 1));
            out.U8(static_cast<std::uint8_t>(slot));
            out.Bytes(record);
            ++written;
        }
        out.PatchU8(countAt, written);
        return !out.Failed();
    }
    case Misc:
        // Active slot, money and an empty respawn list; the contact lists, flags and
        // model parts are not kept by this record.
        if (!out.Fits(1)) return false;
        out.U8(static_cast<std::uint8_t>(std::clamp(activeSlot, 0, 255)));
        if (!out.Fits(4)) return true;
        out.I32(money);
        if (!out.Fits(3)) return true;
        out.U16(0);
        out.U8(4);
        return true;
    case Factions: {
        if (factionValues.size() > static_cast<std::size_t>(MaxFactionValues)) return false;
        if (!factionValues.empty() && factionValues[0] > highestFaction0) highestFaction0 = factionValues[0];
        out.U16(static_cast<std::uint16_t>(factionValues.size()));
        out.U16(factionId);
        out.U8(4);
        for (float value : factionValues) out.F32(value);
        out.F32(highestFaction0);
        out.U32(factionFlags);
        out.U8(factionId);
        return !out.Failed();
    }
    case Effects:
        return true;  // the temporary effects are not kept yet: an empty chunk
    case Missions:
        return WriteMissionChunk(out, heldBack);
    default:
        return true;
    }
}

// --- reading

std::int32_t FULLCHARSYSTEM::ReadCharacterRecord(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length <= 0) return 0;
    recordReceived = true;
    Reader in(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
    while (in.Left() > 0) {
        const std::size_t start = in.Offset();
        if (!in.Has(charrecord::HeaderSize)) {
            LogMessage("@WCharacter System: record ends inside a chunk head at %i", static_cast<int>(start));
            break;
        }
        const std::uint8_t id = in.U8();
        const std::uint16_t bodyLength = in.U16();
        if (!in.Has(bodyLength)) {
            LogMessage("@WCharacter System: record chunk %i claims %i bytes, %i left; the rest is not read", id,
                       bodyLength, static_cast<int>(in.Left()));
            recalcNow = 1;
            return static_cast<std::int32_t>(start);
        }
        Reader body(in.Bytes(bodyLength));
        if (!ReadRecordChunk(id, body)) {
            LogMessage("@WCharacter System: record chunk %i refused (%i bytes); that part of the character is kept", id,
                       bodyLength);
        }
    }
    recalcNow = 1;
    return length;
}

bool FULLCHARSYSTEM::ReadRecordChunk(std::uint8_t id, Reader& in) {
    using namespace charrecord;
    const bool itemsAccepted = recordKind <= 251;
    switch (id) {
    case Header: {
        if (!in.Has(1)) return false;
        recordKind = in.U8();
        if (in.Has(1)) charClass = in.U8();
        if (in.Has(2)) in.U16();  // the character value comes with the miscellaneous chunk
        std::int32_t read = 0;
        const bool hasId = in.Has(4);
        if (hasId) read = in.I32();
        if (recordKind < 252 && hasId) charId = read;
        if (recordKind >= 252 || read <= 0) AskCharId();
        recordVersion = in.Has(2) ? in.U16() : 0;
        return true;
    }
    case Pools: {
        const std::uint8_t count = in.U8();
        const std::uint8_t entrySize = in.U8();
        if (in.Failed() || entrySize < 4) return false;
        float current[4] = {health, psi, stamina, fourthPool};
        float base[4] = {baseHealth, basePsi, baseStamina, baseFourthPool};
        for (std::uint8_t i = 0; i < count; ++i) {
            Reader entry(in.Bytes(entrySize));
            if (in.Failed()) return false;
            const std::uint16_t now = entry.U16();
            const std::uint16_t top = entry.U16();
            if (i < 4) {
                current[i] = now;
                base[i] = top;
            }
        }
        float parts[3] = {healthHead, healthTorso, healthLegs};
        bool partsRead = false;
        if (in.Has(6)) {
            for (float& part : parts) part = in.U16();
            partsRead = true;
        }
        float percent = bodyStatePercent;
        if (in.Has(1)) percent = std::min<float>(in.U8(), 100.0f);
        float energy = drugEnergy;
        if (in.Has(1)) energy = static_cast<float>(in.U8()) - 128.0f;
        float accumulated = healAccumulator;
        if (in.Has(2)) accumulated = in.U16();
        // Whole: apply.
        health = current[0], psi = current[1], stamina = current[2], fourthPool = current[3];
        const float bonus[4] = {maxHealth - baseHealth, maxPsi - basePsi, maxStamina - baseStamina,
                                maxFourthPool - baseFourthPool};
        baseHealth = base[0], basePsi = base[1], baseStamina = base[2], baseFourthPool = base[3];
        maxHealth = baseHealth + std::max(bonus[0], 0.0f);
        maxPsi = basePsi + std::max(bonus[1], 0.0f);
        maxStamina = baseStamina + std::max(bonus[2], 0.0f);
        maxFourthPool = baseFourthPool + std::max(bonus[3], 0.0f);
        if (partsRead) {
            healthHead = parts[0], healthTorso = parts[1], healthLegs = parts[2];
            if (healthHead + healthTorso + healthLegs < 0.1f) {
                dead = 1;
                energy = 0.0f;
            }
        }
        bodyStatePercent = percent;
        drugEnergy = energy;
        healAccumulator = accumulated;
        return true;
    }
    case Skills: {
        const std::uint8_t count = in.U8();
        const std::uint8_t entrySize = in.U8();
        if (in.Failed() || entrySize < 9) return false;
        std::vector<CS_SKILL> read = skills;
        const float rate = GetCharSetting(2, 1.0f);
        for (std::uint8_t i = 0; i < count; ++i) {
            Reader entry(in.Bytes(entrySize));
            if (in.Failed()) return false;
            if (i >= read.size()) continue;
            CS_SKILL& skill = read[i];
            skill.level = entry.U8();
            skill.points = entry.U16();
            std::int32_t xp = 0;
            if (recordVersion < 15) {
                const float old = entry.F32();
                xp = std::isfinite(old) ? static_cast<std::int32_t>(std::clamp(old, -1.0f, 1999999999.0f)) : 0;
            } else {
                xp = entry.I32();
            }
            skill.xp = xp < 0 ? XpForLevel(skill.level) : std::min(static_cast<std::uint32_t>(xp), MaxStoredXp);
            skill.growth = entry.U8();
            skill.gainFactor = GainFactorForGrowth(skill.growth);
            skill.levelCap = entry.U8();
            SetSkillThresholds(skill, rate);
        }
        std::uint8_t level = wocLevel, skill = wocSkill;
        float status = specialStatus;
        if (in.Has(4)) {
            level = in.U8();
            skill = in.U8();
            status = in.U16();
        }
        skills = std::move(read);
        wocLevel = level;
        wocSkill = skill;
        specialStatus = status;
        return true;
    }
    case SubSkills: {
        const std::uint8_t count = in.U8();
        const std::uint8_t entrySize = in.U8();
        if (in.Failed() || entrySize < 1) return false;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> read;
        for (std::uint8_t i = 0; i < count && in.Has(1); ++i) {
            Reader entry(in.Bytes(std::min<std::size_t>(entrySize, in.Left())));
            const std::uint8_t value = entry.U8();
            const std::uint8_t bonus = entrySize > 1 && entry.Has(1) ? entry.U8() : 0;
            read.emplace_back(value, bonus);
        }
        for (std::size_t i = 0; i < read.size() && i < subSkills.size(); ++i) {
            SetSubSkill(static_cast<std::int32_t>(i), read[i].first);
            if (entrySize > 1) subSkills[i].bonus = read[i].second;
        }
        return true;
    }
    case Inventory: {
        if (!itemsAccepted) return true;
        const std::uint16_t count = in.U16();
        if (in.Failed() || count > charsys::MaxInventoryEntries) return false;
        std::vector<CS_INVENTRY> read;
        auto drop = [&read] {
            for (CS_INVENTRY& entry : read) delete entry.item;
            return false;
        };
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t entryLength = in.U16();
            if (in.Failed()) return drop();
            CS_INVENTRY entry;
            if (entryLength > 0) {
                if (entryLength < 3) return drop();
                Reader body(in.Bytes(entryLength));
                if (in.Failed()) return drop();
                body.U8();
                entry.column = body.U8();
                entry.row = body.U8();
                auto item = charrecord_Item(context, body.Bytes(body.Left()));
                if (!item) return drop();
                entry.item = item.release();
            }
            read.push_back(entry);
        }
        for (CS_INVENTRY& old : inventory) delete old.item;
        inventory = std::move(read);
        inventoryCount = static_cast<std::int32_t>(inventory.size());
        RecountLoad();
        return true;
    }
    case Gear: {
        if (!itemsAccepted) return true;
        const std::uint8_t count = in.U8();
        if (in.Failed()) return false;
        std::array<std::unique_ptr<CS_BASEITEMDATA>, charsys::GearSlotCount> read{};
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint16_t entryLength = in.U16();
            if (in.Failed() || entryLength < 2) return false;
            Reader body(in.Bytes(entryLength));
            if (in.Failed()) return false;
            const std::uint8_t slot = body.U8();
            body.U8();
            if (slot >= charsys::GearSlotCount) continue;  // skipped by its length
            auto item = charrecord_Item(context, body.Bytes(body.Left()));
            if (!item) return false;
            read[slot] = std::move(item);
        }
        for (std::size_t slot = 0; slot < gear.size(); ++slot) {
            delete gear[slot];
            gear[slot] = read[slot].release();
        }
        RecountLoad();
        return true;
    }
    case Build: {
        if (!in.Has(8)) {
            buildType = 0;
            return true;
        }
        const std::uint8_t kind = in.U8();
        if (kind == 0) {
            buildType = 0;
            return true;
        }
        buildType = kind;
        buildDuration = in.F32();
        buildTarget = in.U16();
        buildQuality = in.U8();
        buildExtra = in.Has(2) ? in.U16() : 0;
        buildLevel = in.Has(1) ? in.U8() : 1;
        buildTimeLeft = in.Has(4) ? in.F32() : buildDuration;
        if (!std::isfinite(buildDuration) || !std::isfinite(buildTimeLeft)) {
            buildType = 0;
            return false;
        }
        return true;
    }
    case Storage: {
        if (!itemsAccepted) return true;
        const std::uint8_t count = in.U8();
        if (in.Failed()) return false;
        std::array<std::unique_ptr<CS_BASEITEMDATA>, charsys::VaultSlotCount> read{};
        for (std::uint8_t i = 0; i < count && in.Has(2); ++i) {
            const std::uint16_t entryLength = in.U16();
            if (entryLength < 1 || !in.Has(entryLength)) return false;
            Reader body(in.Bytes(entryLength));
            const std::uint8_t slot = body.U8();
            if (slot >= charsys::VaultSlotCount) continue;
            auto item = charrecord_Item(context, body.Bytes(body.Left()));
            if (!item) return false;
            read[slot] = std::move(item);
        }
        for (std::size_t slot = 0; slot < vault.size(); ++slot) {
            delete vault[slot];
            vault[slot] = read[slot].release();
        }
        return true;
    }
    case Misc: {
        if (!in.Has(1)) return true;
        const std::uint8_t slot = in.U8();
        if (slot > charsys::NoActiveSlot + 1) return false;
        activeSlot = slot;
        if (in.Has(4)) money = in.I32();
        // The respawn list, contact lists, flags and model parts are not kept here.
        return true;
    }
    case Factions: {
        const std::uint16_t count = in.U16();
        const std::uint16_t faction = in.U16();
        if (in.Failed()) return false;
        if (count > MaxFactionValues) return true;  // left untouched
        if (!in.Has(1)) return false;
        const std::uint8_t entrySize = in.U8();
        if (entrySize < 4) return false;
        std::vector<float> read = factionValues;
        if (read.size() < count) read.resize(count, 0.0f);
        for (std::uint16_t i = 0; i < count && in.Has(entrySize); ++i) {
            Reader entry(in.Bytes(entrySize));
            const float value = entry.F32();
            if (std::isfinite(value)) read[i] = value;
        }
        float highest = highestFaction0;
        std::uint32_t flags = 0;
        if (in.Has(4)) {
            const float value = in.F32();
            if (std::isfinite(value)) highest = value;
        }
        if (in.Has(4)) flags = in.U32();
        std::uint8_t chosen = static_cast<std::uint8_t>(faction & 0xFF);
        if (in.Has(1)) chosen = in.U8();
        factionValues = std::move(read);
        factionValueCount = static_cast<std::int32_t>(factionValues.size());
        highestFaction0 = highest;
        factionFlags = flags;
        factionId = chosen;
        if (recordKind == 253 && !factionValues.empty()) factionValues[0] = 0.0f;
        return true;
    }
    case Missions:
        return ReadMissionChunk(in);
    default:
        // Effects and the header copy are not kept by this record; other
        // ids are skipped by their length.
        return true;
    }
}

// --- the offline dump

std::string FULLCHARSYSTEM::DumpPath() {
    const auto path = platform::ResolveClientPath(charsys::DumpFileName);
    return path ? path->string() : std::string();
}

bool FULLCHARSYSTEM::ReadDump() {
    const std::string path = DumpPath();
    if (path.empty()) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;  // no character kept yet
    std::vector<std::uint8_t> bytes(charsys::DumpLimit);
    file.read(reinterpret_cast<char*>(bytes.data()), charsys::DumpLimit);
    const auto read = static_cast<std::int32_t>(file.gcount());
    if (read <= 0) return false;
    ReadCharacterRecord(bytes.data(), read);
    RecalculateEffects();
    return true;
}

bool FULLCHARSYSTEM::WriteDump() {
    std::vector<std::uint8_t> buffer(charsys::DumpLimit);
    const std::int32_t length = WriteCharacterRecord(buffer.data(), charsys::DumpLimit);
    if (length <= 0) {
        LogMessage("@WCharacter System: the character does not fit its dump; \"%s\" is left as it was",
                   charsys::DumpFileName);
        return false;
    }
    const std::string path = DumpPath();
    if (path.empty()) return false;
    // A failed write leaves the character of the last run.
    return platform::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length)), 0644);
}
