// The character record's chunks, the upgrade of older records and the offline dump.
#include "worldactor/charsys/charrecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <string_view>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/profile.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcreate.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

using charrecord::Reader;
using charrecord::Writer;

namespace {
// The 16-bit entry length also counts the bytes in front of the item, up to three in an inventory
// entry: 65531 + 3 = 65534 still fits.
constexpr std::int32_t charrecord_MaxItemRecord = 0xFFFF - 4;
constexpr std::size_t charrecord_EffectBytes = 900;     // effects kept in one record
constexpr std::size_t charrecord_EffectRoom = 10;       // below this no effect is started
constexpr std::int32_t charrecord_EffectBuffer = 2048;  // the largest effect buffer fits
constexpr std::int32_t charrecord_DumpSlack = 4096;     // more than any chunk leaves out for room
constexpr std::uint8_t charrecord_StatusMessage = 62;
constexpr BYTE charrecord_StatusChannel = 60;
// Records of a higher kind have their inventory, gear and storage chunks passed over by
// ReadChunkBody, so the items already held stay.
constexpr std::int32_t charrecord_ItemsUpToKind = 251;

// Clamped before the cast because converting an out-of-range float is undefined. The fraction is
// cut toward zero, so -3.7 gives -3.
std::int16_t charrecord_Trunc16(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

// A living health part never rounds down to nothing: any fraction rounds up.
std::int16_t charrecord_HealthPart(float value) {
    // At 0.01 or below the part counts as dead and is stored as 0, while 0.02 is stored as 1.
    // WritePoolChunk relies on this when it tests whether all three parts will read back as dead.
    if (!std::isfinite(value) || value <= 0.01f) return 0;
    return static_cast<std::int16_t>(std::min(std::ceil(value), 32767.0f));
}

// One item record from the body, owned by the caller; null when it does not parse.
std::unique_ptr<CS_BASEITEMDATA> charrecord_Item(HOSTCONTEXT* context, std::span<const std::uint8_t> record) {
    if (record.empty()) return nullptr;
    return std::unique_ptr<CS_BASEITEMDATA>(
        CS_BASEITEMDATA::CreateFromRecord(context, record.data(), static_cast<std::int32_t>(record.size())));
}

// Points a sub-skill value cost: 1 up to 50, 2 up to 75, 3 up to 100, 5 above.
std::int32_t charrecord_SubSkillCost(std::int32_t v) {
    // Each band is priced on its own: a value of 110 costs 50 + 2*25 + 3*25 + 5*10 = 225.
    // NormaliseRecord gives points back one at a time with the same steps, so the two must be
    // changed together.
    return std::min(v, 50) + 2 * std::max(std::min(v, 75) - 50, 0) + 3 * std::max(std::min(v, 100) - 75, 0) +
           5 * std::max(v - 100, 0);
}

// Takes the id out of contact list 0 of a record's contact bytes (list count, entry
// size, then per list a count byte and its ids); the number of entries taken out.
std::int32_t charrecord_DropOwnContact(std::vector<std::uint8_t>& bytes, std::int32_t own) {
    constexpr std::size_t first = charlists::ContactHeader;
    // Bytes that do not have the expected layout are returned untouched with 0, which leaves
    // judging them to the list's own reader.
    if (own <= 0 || bytes.size() <= first || bytes[0] == 0 || bytes[1] != charlists::ContactEntrySize) return 0;
    const std::size_t count = bytes[first];
    // The announced count is held against the bytes present before an entry is read. The size test
    // above guarantees that the subtraction cannot wrap.
    if (count * charlists::ContactEntrySize > bytes.size() - first - 1) return 0;
    std::vector<std::uint8_t> kept;
    std::int32_t dropped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = first + 1 + i * charlists::ContactEntrySize;
        std::int32_t id = 0;
        std::memcpy(&id, bytes.data() + at, sizeof id);
        if (id == own) {
            ++dropped;
            continue;
        }
        kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + charlists::ContactEntrySize));
    }
    if (dropped == 0) return 0;
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(first + 1);
    // List 0 is replaced by the ids kept, and the lists behind it move up. With own id 7 and
    // entries 7, 9, 7 the list becomes just 9, its count byte 1 and the result 2. The insert
    // position is computed afresh because erase invalidates iterators from the erased place on.
    bytes.erase(from, from + static_cast<std::ptrdiff_t>(count * charlists::ContactEntrySize));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(first + 1), kept.begin(), kept.end());
    bytes[first] = static_cast<std::uint8_t>(count - static_cast<std::size_t>(dropped));
    return dropped;
}

void charrecord_Log(HOSTCONTEXT* context, const char* text) {
    if (context && context->console) context->console->Printf("%s", text);
    LogMessage("@W%s", text);
}
}  // namespace

// --- writing

std::int32_t FULLCHARSYSTEM::WriteCharacterRecord(std::uint8_t* buffer, std::int32_t size) {
    // Returns the number of bytes used, or -1 when the record must not be kept. Chunks are laid
    // end to end, each offered only the room its predecessors left.
    if (!buffer || size <= 0) return -1;
    using namespace charrecord;
    // The order matters to the reader. Header comes first because its kind, version and character
    // id steer how later chunks are read, and Pools comes before Effects because effects add their
    // drug energy on top of the value the pool chunk sets.
    const std::uint8_t order[] = {Header, Pools, Skills, SubSkills, Inventory, Gear, Build,
                                  Storage, Misc, Factions, Effects, Missions, HeaderCopy};
    std::int32_t total = 0;
    for (std::size_t position = 0; position < std::size(order); ++position) {
        // A cut record would pass for a whole one (a dump written from it would lose
        // what came after): an exception fails the save instead.
        auto thrown = [this, position, total] {
            char line[128];
            std::snprintf(line, sizeof line, "CS : Fatal error in write to buffer : ID:%i S:%i",
                          static_cast<int>(position), total);
            charrecord_Log(context, line);
            return -1;
        };
        std::int32_t written = -1;
        try {
            written = WriteRecordChunk(order[position], buffer + total, size - total);
        } catch (const EXCEPTION&) {
            return thrown();
        } catch (const std::exception&) {
            return thrown();
        }
        if (written < 0) return -1;
        total += written;
        if (total > size) {
            if (context && context->console)
                context->console->Printf("CS : Fatal error in write to buffer, Size too big: ID:%i S:%i",
                                         static_cast<int>(position), total);
            LogMessage("@WCS : Fatal error in write to buffer, Size too big : ID:%i S:%i", static_cast<int>(position),
                       total);
            return -1;
        }
    }
    return total;
}

// Writes the body first, behind a gap for the head, and fills the head in once the length is
// known. Returns head plus body, or -1 if the body failed or outgrew its 16-bit length.
std::int32_t FULLCHARSYSTEM::WriteRecordChunk(std::uint8_t id, std::uint8_t* buffer, std::int32_t room) {
    using namespace charrecord;
    auto overflow = [this, id, room] {
        if (context && context->console)
            context->console->Printf("CS : Fatal error in chunk write to buffer , size overflow: ID:%i S:%i", id, room);
        LogMessage("@WCS : Fatal error in chunk write to buffer, size overflow : ID:%i S:%i", id, room);
        return -1;
    };
    if (!buffer || room < HeaderSize) return overflow();
    Writer out(std::span<std::uint8_t>(buffer + HeaderSize, static_cast<std::size_t>(room - HeaderSize)));
    // Chunks that hold back room leave it for the ones after them.
    const std::size_t held = (id == Inventory || id == Storage || id == Misc || id == Effects) ? HeldBack
                             : id == Missions                                             ? HeldBack + 1
                                                                                          : 0;
    // An id outside the known range writes no body and yields a chunk that is only a head.
    if (id >= Header && id <= HeaderCopy && !WriteChunkBody(id, out, held)) return overflow();
    if (out.Failed() || out.Used() > 0xFFFF) return overflow();
    const auto body = static_cast<std::uint16_t>(out.Used());
    buffer[0] = id;
    // Low byte first: a body of 517 bytes is stored as 5 and 2, which ReadRecordChunk puts
    // together again as 5 + 2*256.
    buffer[1] = static_cast<std::uint8_t>(body & 0xFF);
    buffer[2] = static_cast<std::uint8_t>(body >> 8);
    return HeaderSize + body;
}

// The four pools are mandatory; what follows them is a tail that may stop early when room runs
// out. ReadPoolChunk tests for each part in the same order, so a new field can go only at the end.
bool FULLCHARSYSTEM::WritePoolChunk(Writer& out) {
    const float current[4] = {health, psi, stamina, fourthPool};
    const float base[4] = {baseHealth, basePsi, baseStamina, baseFourthPool};
    out.U8(4);
    out.U8(4);
    for (int i = 0; i < 4; ++i) {
        // Current values are held at 0 or more because the reader takes them as unsigned: a stored
        // -1 would come back as 65535.
        out.I16(std::max<std::int16_t>(charrecord_Trunc16(current[i]), 0));
        out.I16(charrecord_Trunc16(base[i]));
    }
    if (out.Failed()) return false;
    float* parts[3] = {&healthHead, &healthTorso, &healthLegs};
    for (float* part : parts) {
        // Written as a negated test so that NaN is caught as well as negative values. The pointers
        // lead to the character's own fields, so saving also corrects the live health parts.
        if (!(*part > 0.0f)) *part = 0.0f;
        if (!out.Fits(3)) return true;  // the rest only while a byte is left after it
        out.I16(charrecord_HealthPart(*part));
    }
    if (!out.Fits(2)) return true;
    out.U8(static_cast<std::uint8_t>(std::clamp(bodyStatePercent, 0.0f, 100.0f)));
    if (!out.Fits(2)) return true;
    // The effects running now add their share again when they are read back and
    // switched on, so the record carries the energy without it.
    float energy = drugEnergy + DrugEnergyPenalty();
    if (!std::isfinite(energy)) energy = 0.0f;
    // Parts that read back as dead carry no drug energy, so a record read and written
    // again stays the same.
    if (charrecord_HealthPart(healthHead) + charrecord_HealthPart(healthTorso) + charrecord_HealthPart(healthLegs) <= 0)
        energy = 0.0f;
    // Stored with an offset of 128 to keep the sign in one byte: -20 becomes 108 and reads back as
    // 108 - 128 = -20. Energy outside -128 to 127 is cut to that range.
    out.U8(static_cast<std::uint8_t>(std::clamp(128.0f + energy, 0.0f, 255.0f)));
    if (!out.Fits(3)) return true;
    out.I16(charrecord_Trunc16(healAccumulator));
    return true;
}

// An entry is a length, a zero byte, column, row and the item's record. Empty positions are
// written as length 0 and not left out, because the index of an entry is its position in the list.
// Running out of room fails the chunk; no shorter list is written.
bool FULLCHARSYSTEM::WriteInventoryChunk(Writer& out, std::size_t heldBack) {
    const std::size_t count = std::min<std::size_t>(inventory.size(), charsys::MaxInventoryEntries);
    out.U16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.Fits(8 + heldBack)) return false;
        const CS_INVENTRY& entry = inventory[i];
        if (!entry.item) {
            out.U16(0);
            continue;
        }
        std::vector<std::uint8_t> record;
        try {
            // Serialised before a byte of the entry is written, so an item that throws leaves
            // nothing half done in the output.
            record = entry.item->Serialize();
        } catch (...) {
            char line[128];
            std::snprintf(line, sizeof line, "CS : Fatal error write inv: N:%i, IN:%i, S:%i", static_cast<int>(i),
                          static_cast<int>(count), static_cast<int>(out.Used()));
            charrecord_Log(context, line);
            out.U16(0);  // the position stays, so the later ones keep their index
            continue;
        }
        // The five bytes are the length field and the three-byte head. A 40-byte record is
        // announced as 43 and takes 45 bytes in all.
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

// The groups have no tags and are known only by their order, so none may be skipped once a later
// one is written. A chunk cut short still counts as written, and ReadMiscChunk leaves the fields
// it does not find as they were.
bool FULLCHARSYSTEM::WriteMiscChunk(Writer& out, std::size_t heldBack) {
    if (out.Left() <= heldBack) return false;
    // Each group only while it fits the room less what is held back; the chunk ends at
    // the first that does not.
    const std::size_t room = out.Left() - heldBack;
    // The budget was measured before the first byte of this chunk, so it is compared with all
    // bytes used so far and not with what is left.
    auto fits = [&out, room](std::size_t bytes) { return out.Used() + bytes <= room; };
    out.U8(static_cast<std::uint8_t>(std::clamp(activeSlot, 0, 255)));
    if (!fits(4)) return true;
    out.I32(money);
    const std::int32_t points = respawnPoints ? respawnPoints->Count() : 0;
    if (!fits(static_cast<std::size_t>(charlists::RespawnHeader + charlists::RespawnEntrySize * points))) return true;
    {
        std::array<std::uint8_t, 3> empty{0, 0, charlists::RespawnEntrySize};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(charlists::RespawnHeader + charlists::RespawnEntrySize * points));
        std::int32_t n = respawnPoints ? respawnPoints->Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) : 0;
        // Without respawn points an empty header is still written, since the contact lists can be
        // found only by reading past this group.
        if (n <= 0) out.Bytes(empty);
        else out.Bytes(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n)));
    }
    {
        std::vector<std::uint8_t> bytes(room - out.Used());
        const std::int32_t n =
            contactLists ? contactLists->Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) : 0;
        // With no contact bytes the chunk has to end here: the reader would take whatever came
        // next for contact lists.
        if (n <= 0) return true;
        out.Bytes(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n)));
    }
    if (!fits(2)) return true;
    out.U16(characterValue);
    if (!fits(8)) return true;
    out.Bytes(charFlags);
    if (!fits(5)) return true;
    out.U16(modelParts[0]);
    out.Bytes(modelBytes);
    if (!fits(1)) return true;
    out.U8(combatRank);
    if (!fits(4)) return true;
    out.I32(boundWorldId);
    if (!fits(1)) return true;
    out.U8(statusFlag & 1);
    if (!fits(2)) return true;
    out.U16(modelParts[1]);
    if (!fits(2)) return true;
    out.U16(modelParts[2]);
    return !out.Failed();
}

// Stores the running effects with a length in front of each. It stops quietly when room gets short
// or an effect writes nothing, so later effects may be left out while the chunk stays valid.
bool FULLCHARSYSTEM::WriteEffectChunk(Writer& out, std::size_t heldBack) {
    const std::int32_t self = owner ? static_cast<std::int32_t>(owner->GetActorId()) : -1;
    std::array<std::uint8_t, charrecord_EffectBuffer> bytes{};
    const std::size_t start = out.Used();
    for (CS_TEMPEFFECT* effect : tempEffects) {
        if (!effect || tempeffect::IsPermanent(effect->GetKind())) continue;
        // The byte limit is tested before each effect, so the last one may carry the total past
        // it.
        if (out.Left() < heldBack + charrecord_EffectRoom || out.Used() - start > charrecord_EffectBytes) break;
        // Two bytes are set aside for the length that goes in front of the effect.
        const std::size_t room = std::min<std::size_t>(out.Left() - heldBack - 2, bytes.size());
        // The applier travels as the CharID when it is this character, else as nobody.
        const std::int32_t applier = effect->GetCasterId();
        // The effect is changed only for the duration of Write and gets its real applier back
        // right after, because it goes on running. ReadEffectChunk turns the character id into the
        // current actor id again.
        effect->SetApplier(applier == self && self >= 0 ? charId : tempeffect::NoApplier);
        const std::int32_t n = effect->Write(bytes.data(), static_cast<std::int32_t>(room));
        effect->SetApplier(applier);
        if (n <= 0) break;
        out.U16(static_cast<std::uint16_t>(n));
        out.Bytes(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n)));
    }
    return !out.Failed();
}

bool FULLCHARSYSTEM::WriteChunkBody(std::uint8_t id, Writer& out, std::size_t heldBack) {
    using namespace charrecord;
    switch (id) {
    case Header:
    case HeaderCopy:
        out.U8(RecordKind);
        out.U8(static_cast<std::uint8_t>(charClass));
        out.U16(characterValue);
        out.I32(charId);
        // The copy at the end of the record has no version. The reader skips that copy by its
        // length, so only the first header sets kind, version and id.
        if (id == Header) out.U16(RecordVersion);
        return !out.Failed();
    case Pools:
        return WritePoolChunk(out);
    case Skills: {
        // The count is a single byte, so more skills than that could not be announced truthfully.
        if (skills.size() > 255) return false;
        out.U8(static_cast<std::uint8_t>(skills.size()));
        // Size of one entry: level 1, points 2, experience 4, growth 1 and cap 1 make 9.
        // ReadSkillChunk refuses anything smaller, so the number must follow the fields below.
        out.U8(9);
        for (const CS_SKILL& skill : skills) {
            out.U8(skill.level);
            out.U16(skill.points);
            // Capped before it is stored as signed, because a negative experience tells the reader
            // to derive it from the level.
            out.I32(static_cast<std::int32_t>(std::min(skill.xp, MaxStoredXp)));
            out.U8(skill.growth);
            out.U8(skill.levelCap);
        }
        out.U8(wocLevel);
        out.U8(wocSkill);
        out.U16(static_cast<std::uint16_t>(std::isfinite(specialStatus) ? std::clamp(specialStatus, 0.0f, 65535.0f) : 0.0f));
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
    case Inventory:
        return WriteInventoryChunk(out, heldBack);
    case Gear: {
        // The count is not known until the loop has run, since empty slots are skipped and the
        // loop may end early. A placeholder is written here and patched afterwards.
        const std::size_t countAt = out.Used();
        out.U8(0);
        std::uint8_t written = 0;
        for (std::size_t slot = 0; slot < gear.size(); ++slot) {
            if (!gear[slot]) continue;
            // Fewer than ten bytes left ends the list with what it has, whereas an item too large
            // for the remaining room fails the whole chunk.
            if (!out.Fits(10)) break;
            const std::vector<std::uint8_t> record = gear[slot]->Serialize();
            if (record.size() > static_cast<std::size_t>(charrecord_MaxItemRecord) || !out.Fits(4 + record.size()))
                return false;
            // The length counts the slot byte and the zero byte along with the record, but not
            // itself.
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
        // A running build needs 1 + 4 + 2 + 1 + 2 + 1 = 11 bytes, and the time left adds four when
        // they fit.
        if (!out.Fits(11)) return true;  // an empty body
        out.U8(buildType);
        // With nothing being built the type byte is the whole body. The reader finds fewer than
        // eight bytes and clears its build state.
        if (buildType == 0) return true;
        out.F32(buildDuration);
        out.U16(buildTarget);
        out.U8(buildQuality);
        out.U16(buildExtra);
        out.U8(buildLevel);
        if (out.Fits(4)) out.F32(buildTimeLeft);
        return !out.Failed();
    case Storage: {
        if (out.Left() <= heldBack) return false;
        const std::size_t countAt = out.Used();
        out.U8(0);
        std::uint8_t written = 0;
        for (std::size_t slot = 0; slot < vault.size(); ++slot) {
            if (!vault[slot]) continue;
            const std::vector<std::uint8_t> record = vault[slot]->Serialize();
            // Three bytes are the length and the slot; the minimum of ten keeps a margin even for
            // a tiny record.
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
        return WriteMiscChunk(out, heldBack);
    case Factions: {
        if (factionValues.size() > static_cast<std::size_t>(MaxFactionValues)) return false;
        // Saving also moves the high-water mark of faction 0, which is kept in the character and
        // written behind the values.
        if (!factionValues.empty() && factionValues[0] > highestFaction0) highestFaction0 = factionValues[0];
        out.U16(static_cast<std::uint16_t>(factionValues.size()));
        // The faction is written here and again as the last byte. The reader takes the last byte
        // when it is there and uses this one only as its starting point when it is not.
        out.U16(factionId);
        out.U8(4);
        for (float value : factionValues) out.F32(value);
        out.F32(highestFaction0);
        out.U32(factionFlags);
        out.U8(factionId);
        return !out.Failed();
    }
    case Effects:
        return WriteEffectChunk(out, heldBack);
    case Missions:
        return WriteMissionChunk(out, heldBack);
    default:
        return true;
    }
}

// --- reading

std::int32_t FULLCHARSYSTEM::ReadCharacterRecord(const std::uint8_t* bytes, std::int32_t length) {
    // Returns how many bytes were consumed. Chunks take effect as they are read, so a record that
    // breaks off leaves the earlier ones applied.
    if (!bytes || length <= 0) return 0;
    recordReceived = true;
    recalcNow = 1;
    std::int32_t at = 0;
    // A chunk that is accepted for framing advances by at least its head, so the loop always ends.
    while (at < length) {
        const std::int32_t used = ReadRecordChunk(bytes + at, length - at);
        // What was read stays; the upgrade steps need the whole record.
        if (used < 0) return at;
        at += used;
    }
    // For this kind the values just read are thrown away and EnsureFactionValues fills the list
    // again.
    if (recordKind == 254) {
        factionValues.clear();
        factionValueCount = 0;
        EnsureFactionValues();
    }
    // UpgradeFlags has to run before the record is normalised, as it also applies the profession's
    // growth and caps that the later steps use. The added 0x40 puts experience back in range on
    // each complete read, whatever the version; offline neither step runs.
    if (!IsOffline()) NormaliseRecord(UpgradeFlags() | 0x40);
    return at;
}

// Separates damaged framing from damaged content. A head or length that does not fit gives -1 and
// ends the record, while a body that is refused still returns its full length so that the next
// chunk is found.
std::int32_t FULLCHARSYSTEM::ReadRecordChunk(const std::uint8_t* buffer, std::int32_t left) {
    using namespace charrecord;
    if (!buffer || left < HeaderSize) {
        LogMessage("@WCharacter System: record ends inside a chunk head (%i bytes left)", left);
        return -1;
    }
    const std::uint8_t id = buffer[0];
    const std::int32_t bodyLength = buffer[1] | (buffer[2] << 8);
    if (bodyLength > left - HeaderSize) {
        LogMessage("@WCharacter System: record chunk %i claims %i bytes, %i left; the rest is not read", id, bodyLength,
                   left - HeaderSize);
        return -1;
    }
    // The reader sees only this chunk's body, so a wrong count inside it cannot reach into the
    // next chunk.
    Reader body(std::span<const std::uint8_t>(buffer + HeaderSize, static_cast<std::size_t>(bodyLength)));
    bool taken = false;
    try {
        taken = ReadChunkBody(id, body);
    } catch (const EXCEPTION& error) {
        // Nothing of a record's bytes may end the program: the chunk is refused.
        LogMessage("@WCharacter System: record chunk %i: %s", id, error.GetText());
    } catch (const std::exception& error) {
        LogMessage("@WCharacter System: record chunk %i: %s", id, error.what());
    }
    if (!taken)
        LogMessage("@WCharacter System: record chunk %i refused (%i bytes); that part of the character is kept", id,
                   bodyLength);
    return HeaderSize + bodyLength;
}

// Everything is collected in locals and assigned only when the whole chunk has been read, so a
// refused chunk leaves the pools alone. The tail behind the pools is optional, and a missing part
// keeps its present value.
bool FULLCHARSYSTEM::ReadPoolChunk(Reader& in) {
    const std::uint8_t count = in.U8();
    const std::uint8_t entrySize = in.U8();
    if (in.Failed() || entrySize < 4) return false;
    float current[4] = {health, psi, stamina, fourthPool};
    float base[4] = {baseHealth, basePsi, baseStamina, baseFourthPool};
    // Four pools: further entries are passed over by their size.
    for (std::uint8_t i = 0; i < count; ++i) {
        // Each entry gets its own reader, so larger entries are accepted and their extra bytes
        // ignored.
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
    health = current[0], psi = current[1], stamina = current[2], fourthPool = current[3];
    // What the maximum holds above the base has to be taken before the bases are replaced. With
    // base 100, maximum 130 and a recorded base of 120, the bonus of 30 gives a new maximum of
    // 150.
    const float bonus[4] = {maxHealth - baseHealth, maxPsi - basePsi, maxStamina - baseStamina,
                            maxFourthPool - baseFourthPool};
    baseHealth = base[0], basePsi = base[1], baseStamina = base[2], baseFourthPool = base[3];
    maxHealth = baseHealth + std::max(bonus[0], 0.0f);
    maxPsi = basePsi + std::max(bonus[1], 0.0f);
    maxStamina = baseStamina + std::max(bonus[2], 0.0f);
    maxFourthPool = baseFourthPool + std::max(bonus[3], 0.0f);
    if (partsRead) {
        healthHead = parts[0], healthTorso = parts[1], healthLegs = parts[2];
        // The writer rounds every living part up to at least 1, so a sum this small means that all
        // three were stored as 0.
        if (healthHead + healthTorso + healthLegs < 0.1f) {
            dead = 1;
            energy = 0.0f;
        }
    }
    // One percentage feeds three fields that must agree: 80 is stored as 80, as the factor 0.8 and
    // as 80 again.
    bodyStatePercent = percent;
    skillFactorScale = percent / 100.0f;
    skillScalePercent = percent;
    drugEnergy = energy;
    healAccumulator = accumulated;
    return true;
}

// Works on a copy of the skills and swaps it in at the end, so an entry cut off halfway changes
// nothing.
bool FULLCHARSYSTEM::ReadSkillChunk(Reader& in) {
    const std::uint8_t count = in.U8();
    const std::uint8_t entrySize = in.U8();
    if (in.Failed()) return false;
    if (entrySize < 9) {
        char line[64];
        std::snprintf(line, sizeof line, "CHARSYS : WRONG CHAR SKILL READ SIZE %i", entrySize);
        charrecord_Log(context, line);
        return false;
    }
    std::vector<CS_SKILL> read = skills;
    const float rate = GetCharSetting(2, 1.0f);
    for (std::uint8_t i = 0; i < count; ++i) {
        Reader entry(in.Bytes(entrySize));
        if (in.Failed()) return false;
        // Surplus entries are still consumed, because the values behind the list are found only
        // after all of them.
        if (i >= read.size()) continue;
        CS_SKILL& skill = read[i];
        skill.level = entry.U8();
        skill.points = entry.U16();
        std::int32_t xp = 0;
        // Before version 15 experience was stored as a float. It is clamped before the cast, and a
        // value that is not finite becomes -1, which the next step replaces by the level's own
        // experience.
        if (recordVersion < 15) {
            const float old = entry.F32();
            xp = std::isfinite(old) ? static_cast<std::int32_t>(std::clamp(old, -1.0f, 1999999999.0f)) : -1;
        } else {
            xp = entry.I32();
        }
        // A negative value stands for unknown: the skill then starts at the experience its level
        // requires. Both cases are held at MaxStoredXp.
        skill.xp = xp < 0 ? std::min(XpForLevel(skill.level), MaxStoredXp) : std::min(static_cast<std::uint32_t>(xp), MaxStoredXp);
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
    // From here on nothing can fail, so skills and the values behind them change together.
    skills = std::move(read);
    wocLevel = level;
    wocSkill = skill;
    specialStatus = status;
    return true;
}

// Unlike the pool and skill chunks, each group is applied as soon as it is read. A short chunk is
// accepted, and the fields behind its end keep their values.
bool FULLCHARSYSTEM::ReadMiscChunk(Reader& in) {
    if (!in.Has(1)) return true;
    const std::uint8_t slot = in.U8();
    // One slot number past NoActiveSlot is accepted as well; anything higher falls back to no
    // active slot.
    activeSlot = slot <= charsys::NoActiveSlot + 1 ? slot : charsys::NoActiveSlot;
    if (!in.Has(4)) return true;
    money = std::clamp(in.I32(), 0, charsys::MaxMoney);  // held to what the money messages keep
    if (in.Has(charlists::RespawnHeader) && respawnPoints) {
        const std::size_t left = in.Left();
        const std::span<const std::uint8_t> rest = in.Bytes(left);
        // The length of this group is known only to the list itself, so it is given all remaining
        // bytes and reports how many it used. That count is held between 0 and the size before the
        // reader is moved.
        const std::int32_t used = respawnPoints->Read(rest.data(), static_cast<std::int32_t>(rest.size()));
        // Back to what the list did not take.
        in = Reader(rest.subspan(std::min<std::size_t>(static_cast<std::size_t>(std::max(used, 0)), rest.size())));
        // Without a valid end of this group the start of the next is unknown, so reading stops
        // here and the remaining fields stay.
        if (used <= 0) return true;
    } else {
        return true;
    }
    if (contactLists) {
        const std::span<const std::uint8_t> rest = in.Bytes(in.Left());
        // The character is no contact of its own: its id leaves list 0 before the player
        // actor is asked to resolve the ids (it may answer later), and after.
        std::vector<std::uint8_t> lists(rest.begin(), rest.end());
        const std::int32_t dropped = charrecord_DropOwnContact(lists, charId);
        std::int32_t used = contactLists->Read(lists.data(), static_cast<std::int32_t>(lists.size()));
        if (charId > 0) contactLists->Remove(0, charId);
        // The list counted bytes of the shortened copy, while the reader continues in the
        // original. Two ids taken out therefore add two entry sizes; otherwise the following
        // fields would be read too early.
        if (used > 0) used += dropped * charlists::ContactEntrySize;
        in = Reader(rest.subspan(std::min<std::size_t>(static_cast<std::size_t>(std::max(used, 0)), rest.size())));
        if (used <= 0) return true;
    }
    if (!in.Has(2)) return true;
    characterValue = in.U16();
    if (!in.Has(8)) return true;
    const auto flags = in.Bytes(8);
    std::copy(flags.begin(), flags.end(), charFlags.begin());
    if (!in.Has(2)) return true;
    modelParts[0] = in.U16();
    // Records this old have their profession derived from the first model part: part 2 gives 30
    // and part 6 gives 1. The test for less than 13 also keeps the table lookup in bounds.
    if (recordKind >= 250 && recordVersion < 3 && modelParts[0] < 13) {
        static constexpr std::uint8_t professions[13] = {10, 10, 30, 30, 20, 20, 1, 1, 10, 10, 10, 10, 10};
        charClass = professions[modelParts[0]];
    }
    if (!in.Has(2)) return true;
    modelBytes[0] = in.U8();
    modelBytes[1] = in.U8();
    if (!in.Has(1)) return true;
    modelBytes[2] = in.U8();
    if (!in.Has(1)) return true;
    combatRank = in.U8();
    if (!in.Has(4)) return true;
    boundWorldId = in.I32();
    if (!in.Has(1)) return true;
    // Only the lowest bit counts. It has to be stored before the call below, which sends the field
    // and not an argument.
    statusFlag = in.U8() & 1;
    SendStatusFlag();
    if (!in.Has(2)) return true;
    modelParts[1] = in.U16();
    if (!in.Has(2)) return true;
    modelParts[2] = in.U16();
    return true;
}

void FULLCHARSYSTEM::SendStatusFlag() {
    // Only a client has a server to tell; offline no session exists.
    if (!context || !context->isClient || !context->sessionManager) return;
    const std::uint32_t actor = owner ? owner->GetActorId() : 0;
    // Nine bytes: the low ten bits of the actor id are put at offset 1, the full id at offset 4
    // and the flag at 8. For actor 1029 the short form is 5, since 1029 & 0x3FF drops the 1024.
    BYTE bytes[9] = {21, 0, 0, charrecord_StatusMessage, 0, 0, 0, 0, statusFlag};
    const std::uint16_t low = static_cast<std::uint16_t>(actor & 0x3FF);
    std::memcpy(bytes + 1, &low, 2);
    std::memcpy(bytes + 4, &actor, 4);
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, 255};
    context->sessionManager->SendToStation(255, &message, charrecord_StatusChannel, NETMSGFLAG_GUARANTEED);
}

// Values are read into a copy and taken over once the head has proved valid. A list that ends
// early is accepted; the factions it does not reach keep what they had.
bool FULLCHARSYSTEM::ReadFactionChunk(Reader& in) {
    using namespace charrecord;
    if (!in.Has(4)) return false;
    const std::uint16_t count = in.U16();
    const std::uint16_t faction = in.U16();
    // Such a count is skipped without being reported as refused.
    if (count > MaxFactionValues) return true;  // left untouched
    if (!in.Has(1)) return false;
    const std::uint8_t entrySize = in.U8();
    if (entrySize < 4) return false;
    std::vector<float> read;
    try {
        read = factionValues;
        // The list only grows: a record with fewer factions than the character has does not cut
        // the others off.
        if (read.size() < count) read.resize(count, 0.0f);
    } catch (const std::bad_alloc&) {
        charrecord_Log(context, "CHARSYSTEM : Not enough memory for fractionvalues");
        return false;
    }
    for (std::uint16_t i = 0; i < count && in.Has(entrySize); ++i) {
        Reader entry(in.Bytes(entrySize));
        const float value = entry.F32();
        // A value that is not finite is ignored and the faction keeps its old one.
        if (std::isfinite(value)) read[i] = value;
    }
    float highest = highestFaction0;
    // Missing flags count as none set, whereas a missing high-water mark keeps the present one.
    std::uint32_t flags = 0;
    if (in.Has(4)) {
        const float value = in.F32();
        if (std::isfinite(value)) highest = value;
    }
    if (in.Has(4)) flags = in.U32();
    factionValues = std::move(read);
    factionReference = factionValues;  // what the record holds is what both sides hold
    factionValueCount = static_cast<std::int32_t>(factionValues.size());
    highestFaction0 = highest;
    factionFlags = flags;
    // A forced faction wins over anything the record says.
    if (forcedFaction) {
        factionId = forcedFaction;
    } else if (in.Has(1)) {
        factionId = in.U8();
    } else {
        factionId = static_cast<std::uint8_t>(faction & 0xFF);
        // No faction byte: the eligible faction with the highest value above 1000.
        float best = 1000.0f;
        // Starts at 1 so that faction 0 is never picked, and ends at 255 because the id has to fit
        // a byte. Only a strictly higher value replaces the best: exactly 1000 does not qualify,
        // and of two equal values the lower id stays.
        for (std::size_t i = 1; i < factionValues.size() && i < 256; ++i) {
            BYTE eligible = 0;
            std::uint32_t start = 0;
            if (!GetFactionAttributes(static_cast<std::int32_t>(i), &eligible, &start) || !eligible) continue;
            if (factionValues[i] > best) {
                best = factionValues[i];
                factionId = static_cast<std::uint8_t>(i);
            }
        }
    }
    if (recordKind == 253 && !factionValues.empty()) factionValues[0] = 0.0f;
    // Records before version 2 have their first sixteen values raised to at least 10000: 2500
    // becomes 10000, while 12000 stays.
    if (recordVersion < 2)
        for (std::size_t i = 0; i < factionValues.size() && i < 16; ++i)
            factionValues[i] = std::max(factionValues[i], 10000.0f);
    return true;
}

bool FULLCHARSYSTEM::ReadEffectChunk(Reader& in) {
    // The effects the record keeps come off first; the permanent ones belong to the
    // worn items. Their switch-off leaves the drug energy the pool chunk set.
    const float energy = drugEnergy;
    // Walked from the back, so taking an entry out does not shift those still to be visited.
    for (std::size_t i = tempEffects.size(); i-- > 0;) {
        CS_TEMPEFFECT* effect = tempEffects[i];
        if (effect && tempeffect::IsPermanent(effect->GetKind())) continue;
        DeleteTempEffect(effect);
    }
    // Restored before the recorded effects are switched on, because each of them adds its own
    // share to this value.
    drugEnergy = energy;
    const std::int32_t self = owner ? static_cast<std::int32_t>(owner->GetActorId()) : tempeffect::NoApplier;
    while (in.Has(2)) {
        const std::uint16_t length = in.U16();
        if (!in.Has(length)) break;  // an entry past the chunk ends it
        const std::span<const std::uint8_t> bytes = in.Bytes(length);
        std::unique_ptr<CS_TEMPEFFECT> effect(
            CS_TEMPEFFECT::CreateFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())));
        // An effect that does not parse ends the list, but those already switched on stay and the
        // chunk counts as read.
        if (!effect || effect->ReadFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())) <= 0) break;
        // Worn items make their own effects again; a record never carries them.
        if (tempeffect::IsPermanent(effect->GetKind())) continue;
        const std::int32_t applier = effect->GetCasterId();
        // Relies on the header chunk having set the character id. An effect that this character
        // applied is tied to its present actor, and any other applier is cleared.
        if (applier == charId && charId >= 0) effect->SetApplier(self);
        else if (applier != tempeffect::NoApplier) effect->SetApplier(tempeffect::NoApplier);
        // Running again with the time it had left; switching it on adds its energy share.
        CS_TEMPEFFECT* kept = effect.release();
        // From here tempEffects owns the effect. It is entered in the list before being switched
        // on.
        tempEffects.push_back(kept);
        SetTempEffectActive(kept, true);
    }
    return true;
}

// Dispatches one body by chunk id. False means refused, which the caller only logs; unknown ids
// return true, so a record with additional chunks can still be read.
bool FULLCHARSYSTEM::ReadChunkBody(std::uint8_t id, Reader& in) {
    using namespace charrecord;
    const bool itemsAccepted = recordKind <= charrecord_ItemsUpToKind;
    switch (id) {
    case Header: {
        if (!in.Has(1)) return false;
        recordKind = in.U8();
        if (in.Has(1)) charClass = in.U8();
        if (in.Has(2)) in.U16();  // the character value comes with the miscellaneous chunk
        std::int32_t read = 0;
        const bool hasId = in.Has(4);
        if (hasId) read = in.I32();
        // Kinds from 252 up never bring their own id and ask for one instead. A lower kind keeps
        // the recorded id, but asks as well when that id is missing, zero or negative.
        if (recordKind < 252 && hasId) charId = read;
        if (recordKind >= 252 || read <= 0) AskCharId();
        // A header without a version counts as version 0, which makes UpgradeFlags treat the
        // record as the oldest.
        recordVersion = in.Has(2) ? in.U16() : 0;
        return true;
    }
    case Pools:
        return ReadPoolChunk(in);
    case Skills:
        return ReadSkillChunk(in);
    case SubSkills: {
        const std::uint8_t count = in.U8();
        const std::uint8_t entrySize = in.U8();
        if (in.Failed() || entrySize < 1) return false;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> read;
        for (std::uint8_t i = 0; i < count && in.Has(1); ++i) {
            // The last entry may be shorter than announced; its reader is then limited to the
            // bytes that remain.
            Reader entry(in.Bytes(std::min<std::size_t>(entrySize, in.Left())));
            const std::uint8_t value = entry.U8();
            const std::uint8_t bonus = entrySize > 1 && entry.Has(1) ? entry.U8() : 0;
            read.emplace_back(value, bonus);
        }
        // The character's own number of sub-skills; further entries are passed over.
        for (std::size_t i = 0; i < read.size() && i < subSkills.size(); ++i) {
            SetSubSkill(static_cast<std::int32_t>(i), read[i].first);
            // One-byte entries carry no bonus, so the present bonus is left alone and not set to
            // 0.
            if (entrySize > 1) subSkills[i].bonus = read[i].second;
        }
        return true;
    }
    case Inventory: {
        if (!itemsAccepted) return true;
        const std::uint16_t count = in.U16();
        if (in.Failed() || count > charsys::MaxInventoryEntries) return false;
        std::vector<CS_INVENTRY> read;
        // Until the swap below, the items in this list belong to nobody else and are held by plain
        // pointers, so every refusal has to go through here to free them. The old inventory is
        // still complete at that point.
        auto drop = [&read] {
            for (CS_INVENTRY& entry : read) delete entry.item;
            return false;
        };
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t entryLength = in.U16();
            if (in.Failed()) return drop();
            CS_INVENTRY entry;
            if (entryLength > 0) {
                Reader body(in.Bytes(entryLength));
                if (in.Failed()) return drop();
                // Shorter than its own head: an empty position, skipped by its length.
                if (entryLength >= 3) {
                    body.U8();
                    entry.column = body.U8();
                    entry.row = body.U8();
                    auto item = charrecord_Item(context, body.Bytes(body.Left()));
                    if (!item) return drop();
                    entry.item = item.release();
                }
                // Empty positions are kept with coordinates 255, 255 so that the entries behind
                // them keep their index.
                if (!entry.item) entry.column = entry.row = 255;
            }
            read.push_back(entry);
        }
        // Reached only when every entry parsed. The old items are freed, the new list takes over,
        // and counter and load are brought in line with it.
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
        // Owning pointers free whatever was read when an entry is refused, and the worn gear is
        // not touched before all entries have passed.
        std::array<std::unique_ptr<CS_BASEITEMDATA>, charsys::GearSlotCount> read{};
        for (std::uint8_t i = 0; i < count && in.Has(3); ++i) {
            const std::uint16_t entryLength = in.U16();
            Reader body(in.Bytes(entryLength));
            if (in.Failed()) return false;
            if (entryLength < 2) continue;  // shorter than its own head: skipped by its length
            const std::uint8_t slot = body.U8();
            body.U8();
            if (slot >= charsys::GearSlotCount) continue;
            auto item = charrecord_Item(context, body.Bytes(body.Left()));
            if (!item) return false;
            // If a slot occurs twice the later item wins and the earlier one is freed by the
            // assignment.
            read[slot] = std::move(item);
        }
        // All slots are replaced, so a slot the record does not mention ends up empty.
        for (std::size_t slot = 0; slot < gear.size(); ++slot) {
            delete gear[slot];
            gear[slot] = read[slot].release();
        }
        RecountLoad();
        return true;
    }
    case Build: {
        // Eight bytes are the type, duration, target and quality, the least that describes a
        // build. Extra, level and time left may be missing and get defaults below.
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
        // Without a recorded rest the build starts again with its full duration.
        buildTimeLeft = in.Has(4) ? in.F32() : buildDuration;
        // A time that is not finite cancels the build and refuses the chunk.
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
            // Tested before the bytes are taken, so a length past the end refuses the chunk and
            // leaves the stored items as they were.
            if (!in.Has(entryLength)) return false;
            Reader body(in.Bytes(entryLength));
            if (entryLength < 1) continue;  // no slot byte: skipped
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
    case Misc:
        return ReadMiscChunk(in);
    case Factions:
        return ReadFactionChunk(in);
    case Effects:
        return ReadEffectChunk(in);
    case Missions:
        return ReadMissionChunk(in);
    case 255:
    case 254: {
        // A set-up shorter than its header is ignored.
        const std::span<const std::uint8_t> header = in.Bytes(in.Left());
        const auto size = static_cast<std::int32_t>(header.size());
        if (id == 255 && size >= 8) SetUpCharacter(header.data(), size);
        if (id == 254 && size >= 11) SetUpCharacterChecked(header.data(), size);
        return true;
    }
    default:
        // The header copy and ids this record does not know are skipped by their length.
        return true;
    }
}

// --- set-up and upgrade

void FULLCHARSYSTEM::ApplyCharacterType() {
    // Sets growth, gain factor and level cap of the main skills from the character's profession.
    // An unknown profession is logged and changes nothing.
    const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass));
    if (!profession) {
        if (logLevel != 0 && context && context->console)
            context->console->Printf("Character Type not found %i", static_cast<int>(charClass));
        LogMessage("@WCharacter Type not found %i", static_cast<int>(charClass));
        return;
    }
    // For this class sub-skills 40 to 44 are cleared and their cost is split between main skills 2
    // and 4, after which skill 5 is emptied. A single value of 60 cost 70 points, so each of the
    // two gets 35. UpgradeFlags may call this several times for one record; a second pass finds a
    // sum of 0 and refunds nothing.
    if (static_cast<std::int32_t>(profession->CharacterClass) == 2) {
        std::int32_t sum = 0;
        for (std::int32_t sub = 40; sub <= 44 && sub < subSkillCount; ++sub) {
            sum += charrecord_SubSkillCost(static_cast<std::int32_t>(subSkills[static_cast<std::size_t>(sub)].points));
            SetSubSkill(sub, 0);
            subSkills[static_cast<std::size_t>(sub)].bonus = 0;
        }
        if (sum > 0) {
            for (std::int32_t main : {2, 4})
                if (main < skillCount) {
                    CS_SKILL& skill = skills[static_cast<std::size_t>(main)];
                    skill.points = static_cast<std::uint16_t>(std::min<std::int32_t>(skill.points + sum / 2, 0xFFFF));
                }
            if (skillCount > 5) {
                CS_SKILL& fifth = skills[5];
                fifth.level = 0;
                fifth.value = 0.0f;
                fifth.xp = 0;
                fifth.points = 0;
            }
        }
    }
    for (const Def::Detail::ProfessionMainSkillStatsRow* row : profession->MainSkillStats) {
        if (!row || row->Id < 0 || row->Id >= skillCount) continue;
        CS_SKILL& skill = skills[static_cast<std::size_t>(row->Id)];
        const std::int32_t growth = ClampDefinitionByte(row->Grow);
        skill.growth = static_cast<std::uint8_t>(growth);
        skill.gainFactor = GainFactorForGrowth(growth);
        skill.levelCap = static_cast<std::uint8_t>(ClampDefinitionByte(row->Max));
    }
}

// More than a query: for records before version 17 it also calls ApplyCharacterType, so it should
// run once per read. The bits are those NormaliseRecord tests. Version 15 gives 0x30, version 8
// gives 0xB0 and version 4 gives 0xBF. A kind above RecordKind gets 31, a lower one nothing.
std::uint32_t FULLCHARSYSTEM::UpgradeFlags() {
    if (recordKind > charrecord::RecordKind) return 31;
    if (recordKind != charrecord::RecordKind) return 0;
    const std::uint16_t v = recordVersion;
    std::uint32_t flags = v < 5 ? 31 : 0;
    if (v < 7) ApplyCharacterType(), flags |= 0x20;
    if (v < 9) ApplyCharacterType(), flags |= 0xA0;
    if (v < 10) ApplyCharacterType(), flags |= 0xA0;
    else if (v < 13) flags |= 0x20;
    if (v < 14) ApplyCharacterType(), flags |= 0x20;
    if (v < 16) ApplyCharacterType(), flags |= 0x20;
    if (v < 17) ApplyCharacterType(), flags |= 0x30;
    return flags;
}

// Carries out the upgrade steps chosen by the bits, and their order counts. Money is cleared
// before the grant is added, and sub-skills are refunded before the points are worked out anew.
// That last step replaces the points of main skills from 1 up, refunds included.
void FULLCHARSYSTEM::NormaliseRecord(std::uint32_t flags) {
    auto refund = [this](std::int32_t sub) {
        if (sub < 0 || sub >= subSkillCount) return;
        CS_SUBSKILL& entry = subSkills[static_cast<std::size_t>(sub)];
        const std::int32_t main = GetSkillOfSubSkill(sub);
        if (main >= 0 && main < skillCount) {
            CS_SKILL& skill = skills[static_cast<std::size_t>(main)];
            // The cost has to be taken while the sub-skill still has its value; the reset follows
            // below.
            const std::int32_t cost = charrecord_SubSkillCost(static_cast<std::int32_t>(entry.points));
            skill.points = static_cast<std::uint16_t>(std::min<std::int32_t>(skill.points + cost, 0xFFFF));
        }
        SetSubSkill(sub, 0);
        entry.bonus = 0;
    };
    if (flags & 0x01) money = 0;
    if (flags & 0x02) {
        for (std::size_t slot = 0; slot < gear.size(); ++slot) {
            // With 0x04 set the gear in slots 26 to 46 survives the clearing. UpgradeFlags sets
            // both bits together through 31.
            if (!gear[slot] || ((flags & 0x04) && slot >= 26 && slot <= 46)) continue;
            // The load is lowered while the item still exists. Vault items are deleted below
            // without this step.
            UpdateLoad(gear[slot], nullptr, false);
            delete gear[slot];
            gear[slot] = nullptr;
        }
        for (CS_INVENTRY& entry : inventory) {
            if (entry.item) UpdateLoad(entry.item, nullptr, false);
            delete entry.item;
        }
        inventory.clear();
        inventoryCount = 0;
        for (CS_BASEITEMDATA*& item : vault) {
            delete item;
            item = nullptr;
        }
    }
    if (flags & 0x08) {
        std::int64_t levels = 0;
        for (std::int32_t i = 0; i <= 5 && i < skillCount; ++i) levels += skills[static_cast<std::size_t>(i)].level;
        // Level sum 100 over skills 0 to 5 gives (20 + 5) * 2000 = 50000. The best of the five
        // sub-skills below adds its cost times 1000, so a value of 60 brings another 70000.
        std::int64_t gain = (levels / 5 + 5) * 2000;
        std::int32_t m = 0;
        // Only the highest of these sub-skills counts, not their sum.
        for (std::int32_t sub : {35, 36, 34, 15, 16})
            if (sub < subSkillCount) m = std::max<std::int32_t>(m, static_cast<std::int32_t>(subSkills[static_cast<std::size_t>(sub)].points));
        gain += static_cast<std::int64_t>(std::clamp(m, 0, 50) + 2 * std::max(std::min(m, 75) - 50, 0) +
                                          3 * std::max(std::min(m, 100) - 75, 0) + 5 * std::max(m - 100, 0)) *
                1000;
        // Money stays within its range.
        money = static_cast<std::int32_t>(std::clamp<std::int64_t>(money + gain, 0, 20000000));
    }
    if (flags & 0x80)
        for (std::int32_t sub : {40, 41, 42, 43, 44, 32}) refund(sub);
    if (flags & 0x10)
        for (std::int32_t sub = 1; sub < subSkillCount; ++sub) refund(sub);
    if (flags & 0x20) {
        if (const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass))) {
            // Free points per main skill: the default values of its sub-skills, plus 5 for each
            // level above the default, minus what the sub-skills cost now. With defaults of 10,
            // level 20 over a default of 5 and a cost of 60, that is 10 + 75 - 60 = 25.
            std::vector<std::int64_t> budget(static_cast<std::size_t>(skillCount), 0);
            for (const Def::Detail::ProfessionSubSkillStatsRow* row : profession->SubSkillStats) {
                if (!row || row->Id <= 0 || row->Id >= subSkillCount) continue;
                const std::int32_t main = GetSkillOfSubSkill(row->Id);
                if (main >= 0 && main < skillCount) budget[static_cast<std::size_t>(main)] += row->DefaultValue;
            }
            for (const Def::Detail::ProfessionMainSkillStatsRow* row : profession->MainSkillStats) {
                if (!row || row->Id < 0 || row->Id >= skillCount) continue;
                CS_SKILL& skill = skills[static_cast<std::size_t>(row->Id)];
                const std::int32_t cap = ClampDefinitionByte(row->Max);
                // Cut to the cap before the levels are counted, so levels beyond it earn no
                // points.
                if (skill.level > cap) skill.level = static_cast<std::uint8_t>(cap);
                budget[static_cast<std::size_t>(row->Id)] += 5 * (skill.level - row->DefaultValue);
            }
            for (std::int32_t sub = 0; sub < subSkillCount; ++sub) {
                const std::int32_t main = GetSkillOfSubSkill(sub);
                if (main < 0 || main >= skillCount) continue;
                budget[static_cast<std::size_t>(main)] -=
                    charrecord_SubSkillCost(static_cast<std::int32_t>(subSkills[static_cast<std::size_t>(sub)].points));
            }
            for (std::int32_t sub = 0; sub < subSkillCount; ++sub) {
                const std::int32_t main = GetSkillOfSubSkill(sub);
                if (main < 0 || main >= skillCount) continue;
                std::int64_t& left = budget[static_cast<std::size_t>(main)];
                CS_SUBSKILL& entry = subSkills[static_cast<std::size_t>(sub)];
                std::uint32_t v = entry.points;
                // An overspent budget is repaid by lowering the sub-skills in index order, each
                // step returning what that point had cost. With -4 left and a value of 102, one
                // step returns 5: the value becomes 101 and 1 point remains.
                while (left < 0 && v > 0) {
                    left += v > 100 ? 5 : v > 75 ? 3 : v > 50 ? 2 : 1;
                    --v;
                }
                if (v != entry.points) SetSubSkill(sub, v);
            }
            // Skill 0 is left out, so its points stay as they were.
            for (std::int32_t main = 1; main < skillCount; ++main)
                skills[static_cast<std::size_t>(main)].points =
                    static_cast<std::uint16_t>(std::clamp<std::int64_t>(budget[static_cast<std::size_t>(main)], 0, 0xFFFF));
        }
    }
    if (flags & 0x40) {
        // The experience back inside its level's window.
        for (std::size_t i = 1; i < skills.size(); ++i) {
            CS_SKILL& skill = skills[i];
            // A skill at its cap or above is not held to a window.
            if (skill.level >= skill.levelCap) continue;
            const std::uint32_t here = XpForLevel(skill.level);
            const std::uint32_t next = XpForLevel(skill.level + 1);
            // Moved just inside the nearer edge: in a window from 1000 to 1500, experience of 1600
            // becomes 1497 and 900 becomes 1003.
            if (skill.xp >= next) skill.xp = next - 3;
            else if (skill.xp < here) skill.xp = std::min(here + 3, MaxStoredXp);
        }
    }
}

// --- the offline dump

std::string FULLCHARSYSTEM::DumpPath() {
    // An empty string means that no path could be resolved; ReadDump and WriteDump both give up on
    // it.
    const auto path = platform::ResolveClientPath(charsys::DumpFileName);
    return path ? path->string() : std::string();
}

bool FULLCHARSYSTEM::ReadDump() {
    const std::string path = DumpPath();
    if (path.empty()) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;  // no character kept yet
    std::vector<std::uint8_t> bytes(charsys::DumpMaxBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), charsys::DumpMaxBytes);
    // The file is usually shorter than the buffer, which puts the stream in a failed state, so the
    // number of bytes read decides and not the state.
    const auto read = static_cast<std::int32_t>(file.gcount());
    if (read <= 0) return false;
    // The result is not checked: a dump that breaks off still leaves its readable chunks in the
    // character, and the effects are worked out from those.
    ReadCharacterRecord(bytes.data(), read);
    RecalculateEffects();
    return true;
}

bool FULLCHARSYSTEM::WriteDump() {
    // A large character needs more than the first buffer: it grows until the record fits.
    std::vector<std::uint8_t> buffer;
    std::int32_t length = -1;
    // Each round writes the whole record again into a larger, zeroed buffer. A failed write, with
    // length -1, also leads to another round until the maximum size is reached.
    std::int32_t capacity = charsys::DumpLimit;
    for (;;) {
        buffer.assign(static_cast<std::size_t>(capacity), 0);
        length = WriteCharacterRecord(buffer.data(), capacity);
        // A chunk short of room leaves its rest out (the effects, the misc groups) and
        // the record still counts as written: only one that left clearly more room than
        // any such cut is kept, else the buffer grows.
        if (capacity >= charsys::DumpMaxBytes) break;
        // A record of 10000 bytes is accepted from a capacity of 14096 up, since the slack is
        // 4096.
        if (length > 0 && length + charrecord_DumpSlack <= capacity) break;
        capacity = std::min(capacity * 2, charsys::DumpMaxBytes);
    }
    if (length <= 0) {
        char line[96];
        std::snprintf(line, sizeof line, "CS : character dump too large (%i bytes), not written", capacity);
        charrecord_Log(context, line);
        return false;
    }
    const std::string path = DumpPath();
    if (path.empty()) return false;
    // A failed write leaves the character of the last run.
    const bool written = platform::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length)), 0644);
    if (!written) LogMessage("@WCharacter System: \"%s\" could not be written; the last one is kept", path.c_str());
    return written;
}
