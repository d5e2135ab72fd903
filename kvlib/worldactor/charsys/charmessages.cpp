/*
 * Answers the messages sent to a character record: queries and changes of skills, pools, health,
 * factions, respawn points, contact lists and effects. Find looks an id up in the message tables,
 * SizeFits compares the sender's byte count with the row's rule, and the row's function then works
 * on the record. The size test has to come before the call, because the typed wrapper copies a
 * whole block without seeing the size. Handlers write their results into the block or the record,
 * and the bool they return is a separate answer that can be false although values were filled in.
 * Checks on the machine's role decide whether a handler changes the record, reports to the other
 * side or leaves it alone.
 */
#include "worldactor/charsys/charmessages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "definitions/definitions.h"
#include "host/commandparser.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charoperations.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

// Named, not anonymous: the build joins files, and these names are common ones.
namespace charmessages::skillmessages {

// ---- the blocks, one per layout; every block begins with the message id

struct SKILLQUERY {  // 5
    // The offsets asserted below are what senders rely on, so a field may not move or change width
    // without every sender of the message changing too.
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t skill;
    std::int32_t level;
    std::int32_t value;
    std::int32_t cap;
};
static_assert(offsetof(SKILLQUERY, skill) == 4 && offsetof(SKILLQUERY, level) == 8 &&
              offsetof(SKILLQUERY, value) == 12 && offsetof(SKILLQUERY, cap) == 16 && sizeof(SKILLQUERY) == 20);

// The count is one byte wide, so the handlers hold it at 255 instead of letting it wrap.
struct COUNTQUERY {  // 6, 7
    std::uint16_t id;
    std::uint8_t count;
    std::uint8_t pad;
};
static_assert(offsetof(COUNTQUERY, count) == 2 && sizeof(COUNTQUERY) == 4);

struct ACTIONFACTOR {  // 11
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t action;
    float factor;
};
static_assert(offsetof(ACTIONFACTOR, action) == 4 && offsetof(ACTIONFACTOR, factor) == 8 && sizeof(ACTIONFACTOR) == 12);

struct SKILLDETAIL {  // 12
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t skill;
    // The level, value, cap, xp and point fields are outputs; skill is the one input and has to be
    // a valid index, or the block comes back as it was sent.
    std::int32_t level;
    std::int32_t value;
    std::int32_t cap;
    std::int32_t xp;
    std::int32_t levelXp;
    std::int32_t nextLevelXp;
    std::int32_t points;
};
static_assert(offsetof(SKILLDETAIL, skill) == 4 && offsetof(SKILLDETAIL, level) == 8 &&
              offsetof(SKILLDETAIL, value) == 12 && offsetof(SKILLDETAIL, cap) == 16 && offsetof(SKILLDETAIL, xp) == 20 &&
              offsetof(SKILLDETAIL, levelXp) == 24 && offsetof(SKILLDETAIL, nextLevelXp) == 28 &&
              offsetof(SKILLDETAIL, points) == 32 && sizeof(SKILLDETAIL) == 36);

struct SUBSKILLQUERY {  // 13
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t subSkill;
    // Filled from the sub-skill's points, not from its value; the scaled value goes into effective
    // and the tier into bonus.
    std::int32_t value;
    std::int32_t effective;
    std::int32_t bonus;
};
static_assert(offsetof(SUBSKILLQUERY, subSkill) == 4 && offsetof(SUBSKILLQUERY, value) == 8 &&
              offsetof(SUBSKILLQUERY, effective) == 12 && offsetof(SUBSKILLQUERY, bonus) == 16 &&
              sizeof(SUBSKILLQUERY) == 20);

struct SUBSKILLRAISE {  // 14
    std::uint16_t id;
    std::uint16_t pad;
    // Sixteen bits wide, unlike the 32-bit index of the query above, and copied unchanged into the
    // network request.
    std::uint16_t subSkill;
    std::uint16_t pad2;
    std::int32_t points;
};
static_assert(offsetof(SUBSKILLRAISE, subSkill) == 4 && offsetof(SUBSKILLRAISE, points) == 8 &&
              sizeof(SUBSKILLRAISE) == 12);

struct ACTIONXP {  // 10
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t kind;
    std::int32_t subKind;
    float amount;
};
static_assert(offsetof(ACTIONXP, kind) == 4 && offsetof(ACTIONXP, subKind) == 8 && offsetof(ACTIONXP, amount) == 12 &&
              sizeof(ACTIONXP) == 16);

struct SKILLGRANT {  // 137
    std::uint16_t id;
    std::uint16_t pad;
    // 0 addresses the whole range of skills from 1 upward; other values name one skill.
    std::int32_t skill;
    // Signed: a negative amount takes experience away, down to 0 at the lowest.
    std::int32_t xp;
};
static_assert(offsetof(SKILLGRANT, skill) == 4 && offsetof(SKILLGRANT, xp) == 8 && sizeof(SKILLGRANT) == 12);

struct ITEMFACTOR {  // 138
    std::uint16_t id;
    std::uint16_t action;
    std::uint32_t pad;
    // A pointer of this process, handed straight to the factor calculation. It also fixes the
    // layout to 8-byte pointers, as the asserted size of 24 shows.
    CS_BASEITEMDATA* item;
    float factor;
    std::uint32_t pad2;
};
static_assert(offsetof(ITEMFACTOR, action) == 2 && offsetof(ITEMFACTOR, item) == 8 && offsetof(ITEMFACTOR, factor) == 16 &&
              sizeof(ITEMFACTOR) == 24);

struct FLOATQUERY {  // 105, 106, 172
    std::uint16_t id;
    std::uint16_t pad;
    float value;
};
static_assert(offsetof(FLOATQUERY, value) == 4 && sizeof(FLOATQUERY) == 8);

struct INTQUERY {  // 101, 102, 125, 169, 176
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t value;
};
static_assert(offsetof(INTQUERY, value) == 4 && sizeof(INTQUERY) == 8);

struct GROUPXP {  // 174
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t group;
    float factor;
    float amount;
};
static_assert(offsetof(GROUPXP, group) == 4 && offsetof(GROUPXP, factor) == 8 && offsetof(GROUPXP, amount) == 12 &&
              sizeof(GROUPXP) == 16);

// The block is the answer byte alone, with no message id in front, so a sender reads the result at
// offset 0.
struct CAPABILITY {  // 195, 199, 202
    std::uint8_t able;
};
static_assert(sizeof(CAPABILITY) == 1);

struct WOCQUERY {  // 212
    std::uint16_t id;
    std::uint16_t pad;
    std::uint8_t skill;
    std::uint8_t level;
};
static_assert(offsetof(WOCQUERY, skill) == 4 && offsetof(WOCQUERY, level) == 5 && sizeof(WOCQUERY) == 6);

struct RANKVALUES {  // 214
    std::uint16_t id;
    std::uint8_t pad[6];
    // first and end bound the sender's own array, with end one past the last element. The results
    // are written through first, so they do not travel in the block.
    std::int32_t* first;
    std::int32_t* end;
};
static_assert(offsetof(RANKVALUES, first) == 8 && offsetof(RANKVALUES, end) == 16 && sizeof(RANKVALUES) == 24);

struct POOLCHANGE {  // 104
    std::uint16_t id;
    // 0 health, 1 psi, 2 stamina, 3 the fourth pool; a higher number is refused.
    std::uint8_t pool;
    std::uint8_t pad;
    std::int32_t delta;
    // Output: the pool after the change and after the limits were applied, cut to a whole number.
    std::int32_t current;
};
static_assert(offsetof(POOLCHANGE, pool) == 2 && offsetof(POOLCHANGE, delta) == 4 && offsetof(POOLCHANGE, current) == 8 &&
              sizeof(POOLCHANGE) == 12);

struct POOLQUERY {  // 107
    std::uint16_t id;
    std::uint8_t pool;
    std::uint8_t pad;
    std::int16_t current;
    std::int16_t maximum;
};
static_assert(offsetof(POOLQUERY, pool) == 2 && offsetof(POOLQUERY, current) == 4 && offsetof(POOLQUERY, maximum) == 6 &&
              sizeof(POOLQUERY) == 8);

struct DAMAGE {  // 147
    std::uint16_t id;
    std::uint16_t pad;
    float damage[3];
    std::uint8_t kinds[3];
    std::uint8_t protection;
};
static_assert(offsetof(DAMAGE, damage) == 4 && offsetof(DAMAGE, kinds) == 16 && offsetof(DAMAGE, protection) == 19 &&
              sizeof(DAMAGE) == 20);

// Carries no message id: the first four bytes are already the maximum.
struct HEALTHSET {  // 194
    float maximum;
    float current;
    float parts[3];
};
static_assert(offsetof(HEALTHSET, current) == 4 && offsetof(HEALTHSET, parts) == 8 && sizeof(HEALTHSET) == 20);

struct SYMPATHY {  // 100, 188, 197
    std::uint16_t id;
    std::uint16_t pad;
    // Must lie from 0 to below the faction count, for reading and for setting alike.
    std::int32_t faction;
    // The displayed scale, about -1024 to 1024 when read, while the record stores a signed square
    // of it.
    std::int16_t sympathy;
    std::uint16_t pad2;
};
static_assert(offsetof(SYMPATHY, faction) == 4 && offsetof(SYMPATHY, sympathy) == 8 && sizeof(SYMPATHY) == 12);

struct FACTIONACTION {  // 103
    std::uint16_t id;
    std::uint16_t action;
    std::int32_t faction;
    std::uint16_t change;
    std::uint16_t pad;
    std::uint16_t level;
    std::uint16_t pad2;
};
static_assert(offsetof(FACTIONACTION, action) == 2 && offsetof(FACTIONACTION, faction) == 4 &&
              offsetof(FACTIONACTION, change) == 8 && offsetof(FACTIONACTION, level) == 12 &&
              sizeof(FACTIONACTION) == 16);

struct MISSIONVALUE {  // 133
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t mission;
    std::int32_t value;
};
static_assert(offsetof(MISSIONVALUE, mission) == 4 && offsetof(MISSIONVALUE, value) == 8 && sizeof(MISSIONVALUE) == 12);

struct RESPAWNADD {  // 143
    std::uint16_t id;
    // Station comes before world here, whereas CS_RESPAWNPOINTS::Add takes the world first;
    // swapping the two still compiles, as both are 16 bits.
    std::uint16_t station;
    std::uint16_t world;
};
static_assert(offsetof(RESPAWNADD, station) == 2 && offsetof(RESPAWNADD, world) == 4 && sizeof(RESPAWNADD) == 6);

struct RESPAWNINDEX {  // 144 (the count), 189, 190, 203
    std::uint16_t id;
    // A position for the two moves, but the number of stations in the answer to 144.
    std::uint16_t index;
};
static_assert(offsetof(RESPAWNINDEX, index) == 2 && sizeof(RESPAWNINDEX) == 4);

struct RESPAWNENTRY {  // 145
    std::uint16_t id;
    std::uint16_t index;
    std::uint16_t station;
    std::uint16_t world;
};
static_assert(offsetof(RESPAWNENTRY, index) == 2 && offsetof(RESPAWNENTRY, station) == 4 &&
              offsetof(RESPAWNENTRY, world) == 6 && sizeof(RESPAWNENTRY) == 8);

struct CONTACTENTRY {  // 149
    std::uint16_t id;
    std::uint8_t list;
    std::uint8_t position;
    std::uint32_t pad;
    std::int32_t character;
    std::uint32_t pad2;
    void* pointer;
};
static_assert(offsetof(CONTACTENTRY, list) == 2 && offsetof(CONTACTENTRY, position) == 3 &&
              offsetof(CONTACTENTRY, character) == 8 && offsetof(CONTACTENTRY, pointer) == 16 &&
              sizeof(CONTACTENTRY) == 24);

struct CONTACTCHANGE {  // 150, 151
    std::uint16_t id;
    std::uint8_t list;
    std::uint8_t pad;
    std::int32_t character;
};
static_assert(offsetof(CONTACTCHANGE, list) == 2 && offsetof(CONTACTCHANGE, character) == 4 &&
              sizeof(CONTACTCHANGE) == 8);

struct CONTACTCOUNT {  // 167
    std::uint16_t id;
    std::uint8_t list;
    std::uint8_t count;
};
static_assert(offsetof(CONTACTCOUNT, list) == 2 && offsetof(CONTACTCOUNT, count) == 3 && sizeof(CONTACTCOUNT) == 4);

struct CONTACTFIND {  // 168
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t character;
    void* pointer;
};
static_assert(offsetof(CONTACTFIND, character) == 4 && offsetof(CONTACTFIND, pointer) == 8 && sizeof(CONTACTFIND) == 16);

struct EFFECTRANGE {  // 159
    std::uint16_t id;
    // lowest and highest are both inclusive and are compared with the effect's id, not with the
    // targets of its entries.
    std::int16_t lowest;
    std::int16_t highest;
    std::uint16_t pad;
    // The room at out in bytes, not in entries; written is in bytes too.
    std::int32_t capacity;
    std::int32_t written;
    std::uint8_t* out;
};
static_assert(offsetof(EFFECTRANGE, lowest) == 2 && offsetof(EFFECTRANGE, highest) == 4 &&
              offsetof(EFFECTRANGE, capacity) == 8 && offsetof(EFFECTRANGE, written) == 12 &&
              offsetof(EFFECTRANGE, out) == 16 && sizeof(EFFECTRANGE) == 24);

struct EFFECTAPPLY {  // 160
    std::uint16_t id;
    std::uint16_t pad;
    std::int32_t effect;
    float strength;
    float length;
    std::int32_t caster;
    std::uint16_t source;
    std::uint16_t pad2;
    float sixth;
};
static_assert(offsetof(EFFECTAPPLY, effect) == 4 && offsetof(EFFECTAPPLY, strength) == 8 &&
              offsetof(EFFECTAPPLY, length) == 12 && offsetof(EFFECTAPPLY, caster) == 16 &&
              offsetof(EFFECTAPPLY, source) == 20 && offsetof(EFFECTAPPLY, sixth) == 24 && sizeof(EFFECTAPPLY) == 28);

struct EFFECTLIST {  // 171
    std::uint16_t id;
    std::uint8_t pad[6];
    std::uint8_t* out;
    // Input: the room at out in bytes. The handler fills count and leaves this field as sent.
    std::uint16_t bytes;
    std::uint16_t count;
    std::uint32_t pad2;
};
static_assert(offsetof(EFFECTLIST, out) == 8 && offsetof(EFFECTLIST, bytes) == 16 && offsetof(EFFECTLIST, count) == 18 &&
              sizeof(EFFECTLIST) == 24);

// No handler here takes this type; it supplies the exact size, 24 bytes, that row 183 demands
// before the raw pointer is passed on.
struct OPERATIONBLOCK {  // 183, read by charoperations::Receive
    std::uint16_t id;
    std::uint16_t operation;
    std::uint32_t pad;
    void* block;
    std::uint32_t size;
    std::uint32_t pad2;
};
static_assert(offsetof(OPERATIONBLOCK, operation) == 2 && offsetof(OPERATIONBLOCK, block) == 8 &&
              offsetof(OPERATIONBLOCK, size) == 16 && sizeof(OPERATIONBLOCK) == 24);

struct HANDLING {  // 1412
    std::uint16_t id;
    std::uint8_t pad[14];
    float values[6];
};
static_assert(offsetof(HANDLING, values) == 16 && sizeof(HANDLING) == 40);

struct VERBOSITY {  // 6100
    std::uint8_t level;
};
static_assert(sizeof(VERBOSITY) == 1);

// A block is copied in, handled as its view and copied back: the sender's bytes need
// not be aligned.
template <class Block, bool (*Handle)(FULLCHARSYSTEM&, Block&)>
bool charmessages_Typed(FULLCHARSYSTEM& record, std::int32_t, void* data) {
    // memcpy is defined for trivially copyable types alone, and the offsetof checks need standard
    // layout, so a block with a constructor or a std::string is turned away at compile time.
    static_assert(std::is_trivially_copyable_v<Block> && std::is_standard_layout_v<Block>);
    if (!data) return false;
    Block block;
    std::memcpy(&block, data, sizeof block);
    const bool answer = Handle(record, block);
    // Done whatever the answer was: handlers such as charmessages_Load answer false and still
    // deliver a value this way. Pointers inside a block are copied as they are, so what they point
    // to is written directly.
    std::memcpy(data, &block, sizeof block);
    return answer;
}

// Builds a table row whose accepted size is the size of the block, so the row and the copy in
// charmessages_Typed cannot disagree. Handle is a template argument, which gives each handler a
// plain function of the table's signature.
template <class Block, bool (*Handle)(FULLCHARSYSTEM&, Block&)>
constexpr ENTRY charmessages_Row(std::int32_t id) {
    return {id, Rule::Exactly, static_cast<std::int32_t>(sizeof(Block)), &charmessages_Typed<Block, Handle>};
}

// A message without a block.
template <bool (*Handle)(FULLCHARSYSTEM&)>
bool charmessages_Bare(FULLCHARSYSTEM& record, std::int32_t, void*) {
    return Handle(record);
}

// The rule accepts whatever size the sender gives, because the wrapper reads neither size nor
// data.
template <bool (*Handle)(FULLCHARSYSTEM&)>
constexpr ENTRY charmessages_BareRow(std::int32_t id) {
    return {id, Rule::AnySize, 0, &charmessages_Bare<Handle>};
}

// Cuts toward zero, so 37.9 gives 37 and -2.7 gives -2. Converting a double outside the int range
// is undefined in C++, hence the limits: 3000000000.0 gives 2147483647. An infinity counts as not
// finite and gives 0, not a limit.
std::int32_t charmessages_Trunc(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Held within 16 bits after the cut, so 40000.5 gives 32767 instead of wrapping to a negative
// number.
std::int16_t charmessages_Trunc16(float value) {
    return static_cast<std::int16_t>(std::clamp(charmessages_Trunc(value), -32768, 32767));
}

// Index 0 is not a skill, and skillCount includes that unused place: a count of 8 allows 1 to 7.
// The vector's size is tested as well, since the count is a separate field and the callers index
// straight after this check.
bool charmessages_IsSkill(const FULLCHARSYSTEM& r, std::int32_t index) {
    return index >= 1 && index < r.skillCount && static_cast<std::size_t>(index) < r.skills.size();
}

// The same rule as for skills: 1 up to, but not including, the count, and inside the vector.
bool charmessages_IsSubSkill(const FULLCHARSYSTEM& r, std::int32_t index) {
    return index >= 1 && index < r.subSkillCount && static_cast<std::size_t>(index) < r.subSkills.size();
}

// Every reported effective value is scaled by the skill multiplier.
std::int32_t charmessages_Effective(const FULLCHARSYSTEM& r, float value) {
    // Multiplied as doubles and then cut: a value of 45 at a multiplier of 0.5 is 22.5 and is
    // reported as 22.
    return charmessages_Trunc(static_cast<double>(value) * static_cast<double>(r.skillFactorScale));
}

// The stored value without the multiplier. An invalid index reads as 0, which makes the capability
// checks fail instead of reading past the vector.
float charmessages_SkillValue(const FULLCHARSYSTEM& r, std::int32_t skill) {
    return charmessages_IsSkill(r, skill) ? r.skills[static_cast<std::size_t>(skill)].value : 0.0f;
}

float charmessages_SubSkillValue(const FULLCHARSYSTEM& r, std::int32_t sub) {
    return charmessages_IsSubSkill(r, sub) ? r.subSkills[static_cast<std::size_t>(sub)].value : 0.0f;
}

// Null when no slot is active, when the slot number is out of range or when the slot is empty.
// NoActiveSlot is tested by itself, so the result does not depend on whether that value lies
// inside the slot range.
CS_BASEITEMDATA* charmessages_ItemInHand(const FULLCHARSYSTEM& r) {
    if (r.activeSlot < 0 || r.activeSlot >= charsys::GearSlotCount || r.activeSlot == charsys::NoActiveSlot)
        return nullptr;
    return r.gear[static_cast<std::size_t>(r.activeSlot)];
}

// A missing context counts as the setting being off. Each refusal is logged with the name of what
// was asked, so callers should ask just before the act they guard.
bool charmessages_CheatsOn(const FULLCHARSYSTEM& r, const char* what) {
    const HOSTCONTEXT* context = r.GetContext();
    if (context && context->charCheats) return true;
    LogMessage("@WCHARSYS : %s refused: the developer setting dev.charcheats is off", what);
    return false;
}

// The activity upkeep's entry: takes the amount gathered of one activity kind.
void charmessages_HandOverActivity(FULLCHARSYSTEM& r, std::int32_t kind, float amount) { r.ApplyActivity(kind, amount); }

// The revive of the effects and the body once the authority has settled the body state.
void charmessages_Revive(FULLCHARSYSTEM& r) { r.Revive(); }

// ---- skills

bool charmessages_Skill(FULLCHARSYSTEM& r, SKILLQUERY& b) {
    if (!charmessages_IsSkill(r, b.skill)) return false;
    const CS_SKILL& skill = r.skills[static_cast<std::size_t>(b.skill)];
    b.level = skill.level;
    // level is reported as stored, while value is scaled; a lowered multiplier therefore shows
    // here but not in the level.
    b.value = charmessages_Effective(r, skill.value);
    b.cap = skill.levelCap;
    return true;
}

bool charmessages_SkillCount(FULLCHARSYSTEM& r, COUNTQUERY& b) {
    // Slot 0 is counted too, so an answer of 8 means that 7 is the highest index the skill queries
    // accept.
    b.count = static_cast<std::uint8_t>(std::clamp(r.skillCount, 0, 255));
    return true;
}

bool charmessages_SubSkillCount(FULLCHARSYSTEM& r, COUNTQUERY& b) {
    b.count = static_cast<std::uint8_t>(std::clamp(r.subSkillCount, 0, 255));
    return true;
}

// Rates an action with the item now in the character's hand, which may be none;
// charmessages_ItemFactor is the same calculation for an item the sender names.
bool charmessages_ActionFactor(FULLCHARSYSTEM& r, ACTIONFACTOR& b) {
    b.factor = r.CalcSkillFactor(b.action, charmessages_ItemInHand(r), 75.0f);
    return true;
}

bool charmessages_SkillDetail(FULLCHARSYSTEM& r, SKILLDETAIL& b) {
    if (!charmessages_IsSkill(r, b.skill)) return false;
    const CS_SKILL& skill = r.skills[static_cast<std::size_t>(b.skill)];
    b.level = skill.level;
    b.value = charmessages_Effective(r, skill.value);
    b.cap = skill.levelCap;
    // The stored experience is unsigned and the block's field signed, so it is cut to MaxStoredXp
    // before the conversion.
    b.xp = static_cast<std::int32_t>(std::min(skill.xp, MaxStoredXp));
    b.levelXp = XpForLevelSigned(skill.level);
    b.nextLevelXp = skill.nextLevelXp;
    b.points = skill.points;
    return true;
}

bool charmessages_SubSkill(FULLCHARSYSTEM& r, SUBSKILLQUERY& b) {
    if (!charmessages_IsSubSkill(r, b.subSkill)) return false;
    const CS_SUBSKILL& sub = r.subSkills[static_cast<std::size_t>(b.subSkill)];
    // Points are unsigned: 3000000000 would turn negative in the signed field, so it is reported
    // as 2147483647.
    b.value = static_cast<std::int32_t>(std::min<std::uint32_t>(sub.points, 0x7FFFFFFF));
    b.effective = std::max(charmessages_Effective(r, sub.value), 0);
    b.bonus = sub.tier;
    return true;
}

// Online, the request goes out over the network first, and a pure client stops there and leaves
// its own record unchanged. Otherwise the raises are made here one point at a time, so that a
// refusal part way keeps the points already raised. The answer is false in each case and says
// nothing about success.
bool charmessages_RaiseSubSkill(FULLCHARSYSTEM& r, SUBSKILLRAISE& b) {
    // Offline the message would come straight back and raise once more than asked.
    if (!r.IsOffline()) {
        std::uint8_t request[4] = {};
        const std::uint16_t tag = 1024;
        // The four bytes are the sub-skill's index followed by the tag, both 16 bits, in the
        // machine's byte order.
        std::memcpy(request, &b.subSkill, 2);
        std::memcpy(request + 2, &tag, 2);
        r.SendCharNetMessage(4, request, sizeof request);
    }
    if (r.IsPureClient()) return false;
    // The count comes from the caller: the first refused raise ends it, or a huge count
    // would spin through refusals.
    for (std::int32_t i = 0; i < b.points; ++i)
        if (!r.RaiseSubSkill(b.subSkill)) break;
    // Once after the loop instead of per point; it also runs when no raise was made.
    r.RecalcCharacter();
    return false;
}

// Off the server this shows the text of the gain and changes no experience. On the server the
// amount is added to one skill or, for skill 0, to each valid skill. An unknown skill is passed
// over there, and the answer is still true.
bool charmessages_GrantSkillXp(FULLCHARSYSTEM& r, SKILLGRANT& b) {
    if (!r.IsServer()) {
        if (b.skill == 0) {
            r.ShowCharText(5, 6, nullptr, b.xp);
        } else {
            // The definition can be missing for the number sent, so the name falls back to a fixed
            // text instead of reading through null.
            const Def::Skill* def = FindSkillDef(b.skill);
            r.ShowCharText(13, 6, def ? def->Name.c_str() : "(null)", b.xp);
        }
        return true;
    }
    auto grant = [&r, &b](std::int32_t skill) {
        CS_SKILL& s = r.skills[static_cast<std::size_t>(skill)];
        // Summed wide and held within the stored range: a loss cannot wrap into the cap.
        const std::int64_t sum = static_cast<std::int64_t>(s.xp) + b.xp;
        // With 100 stored and -250 granted the sum is -150, which is held at 0; in unsigned
        // arithmetic it would have become a number above four billion.
        s.xp = static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, 0, MaxStoredXp));
        // Called with an amount of 0, after the new experience is stored, so that IncAction works
        // on the updated total.
        r.IncAction(skill, 0.0f);
    };
    if (b.skill == 0) {
        // Starts at 1 and ends at the first index the check refuses, so it needs no count of its
        // own.
        for (std::int32_t skill = 1; charmessages_IsSkill(r, skill); ++skill) grant(skill);
    } else if (charmessages_IsSkill(r, b.skill)) {
        grant(b.skill);
    }
    return true;
}

bool charmessages_ItemFactor(FULLCHARSYSTEM& r, ITEMFACTOR& b) {
    // The item comes from the sender, not from the character's hand, and has to be a live object
    // of this process or null as far as CalcSkillFactor accepts it.
    b.factor = r.CalcSkillFactor(b.action, b.item, 75.0f);
    return false;
}

bool charmessages_SkillMultiplier(FULLCHARSYSTEM& r, FLOATQUERY& b) {
    b.value = r.skillFactorScale;
    return true;
}

bool charmessages_GroupXp(FULLCHARSYSTEM& r, GROUPXP& b) {
    r.IncActionFromCharAction(b.group, b.factor, b.amount);
    return true;
}

// The experience group of a weapon or tool action's sub-kind; 0 gives nothing.
std::int32_t charmessages_ActionGroup(std::int32_t subKind) {
    // The tests run in rising order and each leans on the one before: 9 passes the first four, is
    // at most 10 and gives group 6. 12, 13 and anything above 15 reach the end and give 0.
    if (subKind < 0) return 0;
    if (subKind <= 1) return 1;
    if (subKind <= 3) return 2;
    if (subKind <= 5) return 3;
    if (subKind <= 7) return 4;
    if (subKind <= 10) return 6;
    if (subKind == 11) return 42;
    if (subKind == 14 || subKind == 15) return 7;
    return 0;
}

// Turns a finished action into experience. Kinds 1, 2, 5 and 56 are credited at once to a group,
// while the activity kinds are summed up in the record first. A dead character gains nothing, and
// unknown kinds are ignored. The answer is false throughout.
bool charmessages_ActionXp(FULLCHARSYSTEM& r, ACTIONXP& b) {
    if (r.dead) return false;
    // A NaN added to activitySum would stay there, and as every comparison with NaN is false the
    // test against 3 would no longer see the sum as full.
    if (!std::isfinite(b.amount)) {
        LogMessage("@WCHARSYS : action experience of kind %d refused (not a number)", static_cast<int>(b.kind));
        return false;
    }
    switch (b.kind) {
    case 1:
    case 2: {
        const std::int32_t group = charmessages_ActionGroup(b.subKind);
        // Kind 2 counts four times: an amount of 1.5 is credited as 6. Group 0 means the sub-kind
        // earns nothing.
        if (group != 0) r.IncActionFromCharAction(group, 1.0f, b.kind == 2 ? b.amount * 4.0f : b.amount);
        break;
    }
    case 5:
        // This kind also costs 4 stamina, whatever the amount of experience.
        r.DrainStamina(4.0f);
        r.IncActionFromCharAction(10, 1.0f, b.amount);
        break;
    case 56:
        // The group follows the tens of the class number: class 23 gives 2 + 45, group 47.
        r.IncActionFromCharAction(static_cast<std::int32_t>(r.charClass / 10) + 45, 1.0f, b.amount);
        break;
    case 6:
    case 13:
    case 14:
    case 15:
    case 55:
        // The server gathers one kind until it passes 3; elsewhere each amount goes on at once.
        if (b.kind != r.activityKind || r.activitySum > 3.0f || !r.IsServer()) {
            charmessages_HandOverActivity(r, r.activityKind, r.activitySum);
            r.activitySum = 0.0f;
        }
        r.activitySum += b.amount;
        // Set after the hand-over, which still needs the previous kind.
        r.activityKind = b.kind;
        break;
    default: break;
    }
    return false;
}

bool charmessages_CapabilityC(FULLCHARSYSTEM& r, CAPABILITY& b) {
    // The skill is cut to a whole number and compared with at least, the sub-skills are compared
    // as they are with above: 36.9 fails against 37, and exactly 86 fails against 86. The values
    // are unscaled, so the skill multiplier has no influence.
    b.able = r.GetProfessionClass() == 3 && charmessages_Trunc(charmessages_SkillValue(r, 5)) >= 37 &&
                     charmessages_SubSkillValue(r, 40) > 86.0f && charmessages_SubSkillValue(r, 42) > 45.0f
                 ? 1
                 : 0;
    return true;
}

bool charmessages_CapabilityA(FULLCHARSYSTEM& r, CAPABILITY& b) {
    // Unlike the other two capabilities, this one does not ask for a profession class.
    b.able = charmessages_Trunc(charmessages_SkillValue(r, 4)) >= 33 && charmessages_SubSkillValue(r, 17) > 110.0f &&
                     charmessages_SubSkillValue(r, 45) > 70.0f
                 ? 1
                 : 0;
    return true;
}

bool charmessages_CapabilityB(FULLCHARSYSTEM& r, CAPABILITY& b) {
    // The same thresholds as charmessages_CapabilityC, but for profession class 0 instead of 3.
    b.able = r.GetProfessionClass() == 0 && charmessages_Trunc(charmessages_SkillValue(r, 5)) >= 37 &&
                     charmessages_SubSkillValue(r, 40) > 86.0f && charmessages_SubSkillValue(r, 42) > 45.0f
                 ? 1
                 : 0;
    return true;
}

bool charmessages_Woc(FULLCHARSYSTEM& r, WOCQUERY& b) {
    // Both values are delivered through the copied block, although the answer is false.
    b.skill = r.wocSkill;
    b.level = r.wocLevel;
    return false;
}

bool charmessages_RankValues(FULLCHARSYSTEM& r, RANKVALUES& b) {
    // The array must hold exactly five values, since the loop below writes five without a further
    // check.
    if (!b.first || !b.end || b.end - b.first != 5) return false;
    for (std::int32_t i = 1; i <= 5; ++i) {
        const std::uint32_t value = r.WocXpThreshold(i);
        const auto clamped = static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
        // Thresholds 1 to 5 go to positions 0 to 4. memcpy is used because the sender's array need
        // not be aligned.
        std::memcpy(b.first + (i - 1), &clamped, sizeof clamped);
    }
    return true;
}

// ---- pools

float* charmessages_PoolCurrent(FULLCHARSYSTEM& r, std::uint8_t pool) {
    switch (pool) {
    case 0: return &r.health;
    case 1: return &r.psi;
    case 2: return &r.stamina;
    case 3: return &r.fourthPool;
    default: return nullptr;
    }
}

float charmessages_PoolMaximum(const FULLCHARSYSTEM& r, std::uint8_t pool) {
    switch (pool) {
    case 0: return r.maxHealth;
    case 1: return r.maxPsi;
    case 2: return r.maxStamina;
    // Covers pool 3 and also any unknown number, so a caller has to have had the pool accepted by
    // charmessages_PoolCurrent first.
    default: return r.maxFourthPool;
    }
}

bool charmessages_ChangePool(FULLCHARSYSTEM& r, POOLCHANGE& b) {
    float* current = charmessages_PoolCurrent(r, b.pool);
    if (!current) return false;
    // The change is summed as a float and then held between 0 and the maximum: 30 with a delta of
    // -50 ends at 0, and 90 with 50 at a maximum of 100 ends at 100.
    const float next = *current + static_cast<float>(b.delta);
    *current = std::min(std::max(next, 0.0f), charmessages_PoolMaximum(r, b.pool));
    b.current = charmessages_Trunc(*current);
    return false;
}

bool charmessages_Load(FULLCHARSYSTEM& r, FLOATQUERY& b) {
    b.value = r.load;
    return false;
}

bool charmessages_MaxLoad(FULLCHARSYSTEM& r, FLOATQUERY& b) {
    b.value = r.maxLoad;
    return false;
}

bool charmessages_Pool(FULLCHARSYSTEM& r, POOLQUERY& b) {
    const float* current = charmessages_PoolCurrent(r, b.pool);
    if (!current) return false;
    // Pools are floats in the record; both numbers are cut toward zero, so 0.9 health is reported
    // as 0.
    b.current = charmessages_Trunc16(*current);
    b.maximum = charmessages_Trunc16(charmessages_PoolMaximum(r, b.pool));
    return true;
}

// A refused hit (a value that is not a number) answers false rather than taken.
bool charmessages_Damage(FULLCHARSYSTEM& r, DAMAGE& b) { return r.TakeDamage(b.damage, b.kinds, b.protection); }

// Takes over health values on machines that are not the server; the server ignores the block and
// keeps its own. The answer is true in each case, also for refused values.
bool charmessages_SetHealth(FULLCHARSYSTEM& r, HEALTHSET& b) {
    if (r.IsServer()) return true;
    const float values[5] = {b.maximum, b.current, b.parts[0], b.parts[1], b.parts[2]};
    // The five values are tested before the first is stored, so a refused block leaves the record
    // as it was instead of half changed.
    for (float value : values)
        if (!std::isfinite(value)) {
            LogMessage("@WCHARSYS : health values refused (not a number)");
            return true;
        }
    r.maxHealth = b.maximum;
    r.health = b.current;
    r.healthHead = b.parts[0];
    r.healthTorso = b.parts[1];
    r.healthLegs = b.parts[2];
    return true;
}

// Empties the health and everything that would go on working for a living character: healing, drug
// energy, the item in hand, temporary effects and a running build. With dead set,
// charmessages_ActionXp gives no more experience.
bool charmessages_Died(FULLCHARSYSTEM& r) {
    r.healthHead = r.healthTorso = r.healthLegs = 0.0f;
    r.health = 0.0f;
    r.healAccumulator = 0.0f;
    r.drugEnergy = 0.0f;
    r.activeSlot = charsys::NoActiveSlot;
    r.previousActiveSlot = charsys::NoActiveSlot;
    r.activeWeaponType = 0;
    r.ClearTemporaryEffects();
    if (r.buildType != 0) r.StopBuild();
    r.dead = 1;
    return true;
}

bool charmessages_Revived(FULLCHARSYSTEM& r) {
    if (r.IsPureClient()) return false;
    const HOSTCONTEXT* context = r.GetContext();
    // The penalty falls on the server alone, and not when the context's render mode is 2.
    if (r.IsServer() && !(context && context->renderMode == 2)) {
        // Part of the body state is lost with each revive: 80 percent becomes 80 x 0.625 - 5 = 45,
        // and 8 percent or less ends at 0.
        r.bodyStatePercent = std::max(r.bodyStatePercent * 0.625f - 5.0f, 0.0f);
        r.skillScalePercent = r.bodyStatePercent;
        // The percentage becomes the multiplier used for effective values, so 45 percent gives
        // 0.45. The lines above and this one keep the three fields in step.
        r.skillFactorScale = r.bodyStatePercent / 100.0f;
        r.healAccumulator = 0.0f;
    }
    if (r.GetCommands()) r.GetCommands()->AddCommandAction(1);
    charmessages_Revive(r);
    return false;
}

// ---- factions

// The displayed sympathy of a stored signed square.
std::int16_t charmessages_Sympathy(double v) {
    const double sign = v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0;
    // The root is taken of the magnitude and the sign put back: a stored 250000 has the root 500
    // and shows as 50, and -250000 shows as -50. The limit of 1024 keeps the later cut to 16 bits
    // in range.
    const double shown = std::clamp(sign * std::sqrt(std::fabs(v)) * 0.1, -1024.0, 1024.0);
    return static_cast<std::int16_t>(shown);
}

// The two variants differ for the character's own faction: with Forced, and with sympathyForced
// set in the record, the record's separate sympathy replaces the stored faction value. Other
// factions read the same in both.
template <bool Forced>
bool charmessages_SympathyOf(FULLCHARSYSTEM& r, SYMPATHY& b) {
    const std::int32_t count = GetFactionCount();
    if (b.faction < 0 || b.faction >= count) return false;
    // The vector can be shorter than the faction count, so it is brought up to date before
    // reading; if it is still too short, the value stays 0.
    if (static_cast<std::size_t>(b.faction) >= r.factionValues.size()) r.EnsureFactionValues();
    double v = 0.0;
    if (Forced && r.sympathyForced && b.faction == r.factionId) {
        v = r.sympathy;
    } else if (static_cast<std::size_t>(b.faction) < r.factionValues.size()) {
        v = r.factionValues[static_cast<std::size_t>(b.faction)];
    }
    b.sympathy = std::isfinite(v) ? charmessages_Sympathy(v) : 0;
    return true;
}

bool charmessages_FactionId(FULLCHARSYSTEM& r, INTQUERY& b) {
    b.value = r.factionId;
    return true;
}

bool charmessages_FactionAction(FULLCHARSYSTEM& r, FACTIONACTION& b) {
    // A pure client leaves the change to the authority but still answers true.
    if (r.IsPureClient()) return true;
    // The world's row carries no faction value of its own here.
    r.ProcessFractionAction(b.action, b.faction, b.change, 0, static_cast<std::uint8_t>(b.level), 0);
    return true;
}

bool charmessages_SetSympathy(FULLCHARSYSTEM& r, SYMPATHY& b) {
    // An unknown faction is ignored with the answer true, whereas the query refuses it with false.
    if (b.faction < 0 || b.faction >= GetFactionCount()) return true;
    if (static_cast<std::size_t>(b.faction) >= r.factionValues.size()) r.EnsureFactionValues();
    // The reverse of charmessages_Sympathy: 50 becomes a root of 500 and is stored as 250000.
    const double root = static_cast<double>(b.sympathy) / 0.1;
    // Squaring loses the sign, so it is put back: -20 gives a root of -200 and is stored as
    // -40000.
    const double square = b.sympathy < 0 ? -root * root : root * root;
    // Held within the range every other path keeps.
    r.SetFactionValue(b.faction, static_cast<float>(square));
    return true;
}

// Passes a value to the mission with the given id as its event 2, with the id and the value first
// and four zeros after them. Empty places in the list are skipped, and the search ends at the
// first match. The answer is false whether or not a mission was found.
bool charmessages_MissionValue(FULLCHARSYSTEM& r, MISSIONVALUE& b) {
    for (CS_MISSION* mission : r.missions) {
        if (!mission || mission->GetId() != static_cast<std::uint32_t>(b.mission)) continue;
        std::int32_t message[6] = {b.mission, b.value, 0, 0, 0, 0};
        mission->OnEvent(2, sizeof message, message);
        break;
    }
    return false;
}

// ---- respawn points and contact lists

bool charmessages_AddRespawn(FULLCHARSYSTEM& r, RESPAWNADD& b) {
    // Add refuses unknown and already listed stations, but its result is dropped: the sender gets
    // true in either case.
    if (CS_RESPAWNPOINTS* points = r.GetRespawnPoints()) points->Add(b.world, b.station);
    return true;
}

// Without a respawn list the count is 0, and the answer is still true.
bool charmessages_RespawnCount(FULLCHARSYSTEM& r, RESPAWNINDEX& b) {
    const CS_RESPAWNPOINTS* points = r.GetRespawnPoints();
    b.index = static_cast<std::uint16_t>(points ? std::clamp(points->Count(), 0, 0xFFFF) : 0);
    return true;
}

bool charmessages_Respawn(FULLCHARSYSTEM& r, RESPAWNENTRY& b) {
    const CS_RESPAWNPOINTS* points = r.GetRespawnPoints();
    // An index at or beyond the count gives station 0 and world 0, with the answer true; a sender
    // has to look at the values or ask for the count first.
    const bool inside = points && b.index < points->Count();
    b.station = inside ? points->GetStation(b.index) : 0;
    b.world = inside ? points->GetWorld(b.index) : 0;
    return true;
}

bool charmessages_RespawnUp(FULLCHARSYSTEM& r, RESPAWNINDEX& b) {
    if (CS_RESPAWNPOINTS* points = r.GetRespawnPoints()) points->MoveUp(b.index);
    return false;
}

bool charmessages_RespawnDown(FULLCHARSYSTEM& r, RESPAWNINDEX& b) {
    if (CS_RESPAWNPOINTS* points = r.GetRespawnPoints()) points->MoveDown(b.index);
    return false;
}

bool charmessages_RespawnSort(FULLCHARSYSTEM& r) {
    if (CS_RESPAWNPOINTS* points = r.GetRespawnPoints()) points->SortByName();
    return false;
}

bool charmessages_Contact(FULLCHARSYSTEM& r, CONTACTENTRY& b) {
    const CS_CONTACTLISTS* lists = r.GetContactLists();
    if (!lists) return false;
    // Get gives 0 for a position beyond the list, so a true answer with character 0 means there
    // was no entry.
    b.character = lists->Get(b.list, b.position);
    b.pointer = nullptr;
    return true;
}

bool charmessages_AddContact(FULLCHARSYSTEM& r, CONTACTCHANGE& b) {
    CS_CONTACTLISTS* lists = r.GetContactLists();
    if (!lists) return false;
    const bool added = lists->Add(b.list, b.character);
    // List 0 is sent out again after the attempt even if the id was refused or already listed.
    if (b.list == 0) r.SendContactList();
    return added;
}

bool charmessages_RemoveContact(FULLCHARSYSTEM& r, CONTACTCHANGE& b) {
    CS_CONTACTLISTS* lists = r.GetContactLists();
    if (!lists) return false;
    // Takes out every occurrence and fills the gap with the last id, so positions a sender
    // remembers are not valid afterwards.
    lists->Remove(b.list, b.character);
    if (b.list == 0) r.SendContactList();
    return true;
}

bool charmessages_ContactCount(FULLCHARSYSTEM& r, CONTACTCOUNT& b) {
    const CS_CONTACTLISTS* lists = r.GetContactLists();
    if (!lists) return false;
    // List 4 gives the number of category texts here, not the length of a contact list.
    b.count = static_cast<std::uint8_t>(std::clamp(lists->Count(b.list), 0, 255));
    return true;
}

// Looks for a character in list 0 by sending the record the count and entry messages, so it goes
// by the same answers an outside sender would get. Positive ids are compared by id. At most 8
// positions are visited, which is the limit of that list.
bool charmessages_FindContact(FULLCHARSYSTEM& r, CONTACTFIND& b) {
    CONTACTCOUNT count{167, 0, 0};
    if (!r.ReceiveLocalMessage(167, sizeof count, &count)) return false;
    for (std::uint8_t i = 0; i < std::min<std::uint8_t>(count.count, 8); ++i) {
        CONTACTENTRY entry{149, 0, i, 0, 0, 0, nullptr};
        if (!r.ReceiveLocalMessage(149, sizeof entry, &entry)) continue;
        if (entry.character > 0 ? entry.character == b.character : entry.pointer == b.pointer) return true;
    }
    return false;
}

// ---- effects and other values

bool charmessages_EffectEntries(FULLCHARSYSTEM& r, EFFECTRANGE& b) {
    // Eight bytes go to one entry and a remainder is left alone: a capacity of 20 gives room for
    // 2. A null out or a capacity of 0 or less gives no room, so nothing is written.
    const std::int32_t room = b.out && b.capacity > 0 ? b.capacity / 8 : 0;
    std::int32_t n = 0;
    for (const CS_TEMPEFFECT* effect : r.tempEffects) {
        if (!effect) continue;
        const std::int32_t target = effect->GetEffectId();
        if (target < b.lowest || target > b.highest) continue;
        for (const CS_TEMPEFFECTENTRY& entry : effect->Entries()) {
            // Ends this effect's entries; for later effects n is still at the limit, so they add
            // nothing either.
            if (n >= room) break;
            std::uint8_t* out = b.out + static_cast<std::ptrdiff_t>(n) * 8;
            // The layout of one entry: target in bytes 0 and 1, operation in 2, a zero in 3 and
            // the value in 4 to 7. It is copied bytewise, as out need not be aligned.
            std::memcpy(out, &entry.target, 2);
            out[2] = entry.operation;
            out[3] = 0;
            std::memcpy(out + 4, &entry.value, 4);
            ++n;
        }
    }
    // Bytes, so 2 entries report 16. A full buffer looks the same as an exact fit, because entries
    // left out are not counted.
    b.written = n * 8;
    return true;
}

bool charmessages_ApplyEffect(FULLCHARSYSTEM& r, EFFECTAPPLY& b) {
    // Strength and length are tested before the effect is applied; a refused effect is logged and
    // still answered with true.
    if (!std::isfinite(b.strength) || !std::isfinite(b.length)) {
        LogMessage("@WCHARSYS : effect %d refused (not a number)", static_cast<int>(b.effect));
        return true;
    }
    // source is reinterpreted as a signed number, so 0xFFFF arrives as -1.
    r.ApplyTempEffect(b.effect, b.strength, b.length, b.caster, static_cast<std::int16_t>(b.source));
    return true;
}

bool charmessages_EffectList(FULLCHARSYSTEM& r, EFFECTLIST& b) {
    std::int32_t used = 0;
    // With a null out the room is given as 0, whatever the sender put in bytes.
    const std::int32_t n = r.ListEffectIcons(b.out, b.out ? b.bytes : 0, &used);
    b.count = static_cast<std::uint16_t>(n);
    return true;
}

bool charmessages_Money(FULLCHARSYSTEM& r, INTQUERY& b) {
    b.value = r.money;
    return true;
}

bool charmessages_CharId(FULLCHARSYSTEM& r, INTQUERY& b) {
    b.value = r.charId;
    return true;
}

bool charmessages_CharacterValue(FULLCHARSYSTEM& r, INTQUERY& b) {
    b.value = r.characterValue;
    return true;
}

bool charmessages_Handling(FULLCHARSYSTEM& r, HANDLING& b) {
    // The values start at offset 16; the bytes between the id and them go back as they were sent.
    for (std::size_t i = 0; i < 6; ++i) b.values[i] = r.spareFactors[i];
    return false;
}

bool charmessages_Verbosity(FULLCHARSYSTEM& r, VERBOSITY& b) {
    r.logLevel = b.level;
    return false;
}

// Reacts to one console variable and answers true to anything that does not concern it. When
// ctrl_giveammo is not zero, the item in hand is loaded to 255; false is returned only when the
// developer setting refuses it.
bool charmessages_ConsoleVariable(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    // The name must end inside the block; size 0 is the parser's own announcement.
    if (!data) return true;
    const char* name = static_cast<const char*>(data);
    // Must come before strcmp, which would otherwise read on past the end of a block without a
    // terminator.
    if (size > 0 && !std::memchr(name, 0, static_cast<std::size_t>(size))) return true;
    if (std::strcmp(name, "ctrl_giveammo") != 0) return true;
    HOSTCONTEXT* context = r.GetContext();
    if (!context || !context->commandParser || context->commandParser->GetVariable(name) == 0.0) return true;
    CS_BASEITEMDATA* item = charmessages_ItemInHand(r);
    if (!item) return true;
    // Asked last, once it is certain that the item would be loaded, so the refusal is not logged
    // for unrelated variables or an empty hand.
    if (!charmessages_CheatsOn(r, "ctrl_giveammo")) return false;
    item->SetLoad(255);
    // The server also queues the new load as a command. activeSlot fits the cast here because an
    // item was found in that slot.
    if (r.IsServer() && r.GetCommands())
        r.GetCommands()->AddSetItemLoad(2, static_cast<std::uint16_t>(r.activeSlot), 255);
    return true;
}

bool charmessages_DeveloperGrant(FULLCHARSYSTEM& r) {
    // The check stands before the money and the skills are touched. The answer is false both ways,
    // so it does not tell the sender whether the grant was made.
    if (!charmessages_CheatsOn(r, "developer grant")) return false;
    r.ChangeMoney(2000, 1);
    r.MaxAllSkills();
    return false;
}

// The order of rows matters only for a repeated id, where the first one is used. Typed rows take
// their size from the block type, so changing a struct also changes the size senders must give.
// Several ids may share a handler, as 101 and 102 do, and rows written out by hand pass the raw
// pointer on, so their functions do their own checks.
constexpr ENTRY Table[] = {
    // skills
    charmessages_Row<SKILLQUERY, charmessages_Skill>(5),
    charmessages_Row<COUNTQUERY, charmessages_SkillCount>(6),
    charmessages_Row<COUNTQUERY, charmessages_SubSkillCount>(7),
    charmessages_Row<ACTIONXP, charmessages_ActionXp>(10),
    charmessages_Row<ACTIONFACTOR, charmessages_ActionFactor>(11),
    charmessages_Row<SKILLDETAIL, charmessages_SkillDetail>(12),
    charmessages_Row<SUBSKILLQUERY, charmessages_SubSkill>(13),
    charmessages_Row<SUBSKILLRAISE, charmessages_RaiseSubSkill>(14),
    charmessages_Row<SKILLGRANT, charmessages_GrantSkillXp>(137),
    charmessages_Row<ITEMFACTOR, charmessages_ItemFactor>(138),
    charmessages_Row<FLOATQUERY, charmessages_SkillMultiplier>(172),
    charmessages_Row<GROUPXP, charmessages_GroupXp>(174),
    charmessages_Row<CAPABILITY, charmessages_CapabilityC>(195),
    charmessages_Row<CAPABILITY, charmessages_CapabilityA>(199),
    charmessages_Row<CAPABILITY, charmessages_CapabilityB>(202),
    charmessages_Row<WOCQUERY, charmessages_Woc>(212),
    charmessages_Row<RANKVALUES, charmessages_RankValues>(214),
    // pools, damage and death
    charmessages_Row<POOLCHANGE, charmessages_ChangePool>(104),
    charmessages_Row<FLOATQUERY, charmessages_Load>(105),
    charmessages_Row<FLOATQUERY, charmessages_MaxLoad>(106),
    charmessages_Row<POOLQUERY, charmessages_Pool>(107),
    charmessages_Row<DAMAGE, charmessages_Damage>(147),
    charmessages_Row<HEALTHSET, charmessages_SetHealth>(194),
    charmessages_BareRow<charmessages_Died>(161),
    charmessages_BareRow<charmessages_Revived>(142),
    // factions
    charmessages_Row<SYMPATHY, charmessages_SympathyOf<true>>(100),
    charmessages_Row<SYMPATHY, charmessages_SympathyOf<false>>(188),
    charmessages_Row<INTQUERY, charmessages_FactionId>(101),
    charmessages_Row<INTQUERY, charmessages_FactionId>(102),
    charmessages_Row<FACTIONACTION, charmessages_FactionAction>(103),
    charmessages_Row<SYMPATHY, charmessages_SetSympathy>(197),
    charmessages_Row<MISSIONVALUE, charmessages_MissionValue>(133),
    // respawn points and contact lists
    charmessages_Row<RESPAWNADD, charmessages_AddRespawn>(143),
    charmessages_Row<RESPAWNINDEX, charmessages_RespawnCount>(144),
    charmessages_Row<RESPAWNENTRY, charmessages_Respawn>(145),
    charmessages_Row<RESPAWNINDEX, charmessages_RespawnUp>(189),
    charmessages_Row<RESPAWNINDEX, charmessages_RespawnDown>(190),
    charmessages_BareRow<charmessages_RespawnSort>(203),
    charmessages_Row<CONTACTENTRY, charmessages_Contact>(149),
    charmessages_Row<CONTACTCHANGE, charmessages_AddContact>(150),
    charmessages_Row<CONTACTCHANGE, charmessages_RemoveContact>(151),
    charmessages_Row<CONTACTCOUNT, charmessages_ContactCount>(167),
    charmessages_Row<CONTACTFIND, charmessages_FindContact>(168),
    // effects and other values
    charmessages_Row<EFFECTRANGE, charmessages_EffectEntries>(159),
    charmessages_Row<EFFECTAPPLY, charmessages_ApplyEffect>(160),
    charmessages_Row<EFFECTLIST, charmessages_EffectList>(171),
    charmessages_Row<INTQUERY, charmessages_Money>(125),
    charmessages_Row<INTQUERY, charmessages_CharId>(169),
    charmessages_Row<INTQUERY, charmessages_CharacterValue>(176),
    {183, Rule::Exactly, static_cast<std::int32_t>(sizeof(OPERATIONBLOCK)), &charoperations::Receive},
    charmessages_Row<HANDLING, charmessages_Handling>(1412),
    charmessages_Row<VERBOSITY, charmessages_Verbosity>(6100),
    {10001, Rule::AnySize, 0, &charmessages_ConsoleVariable},
    charmessages_BareRow<charmessages_DeveloperGrant>(111),
};

}  // namespace charmessages::skillmessages

namespace charmessages {

// A view of the constant table, not a copy.
std::span<const ENTRY> SkillMessages() { return skillmessages::Table; }

// Searches the three tables one after another, so an id added to the skill messages hides the same
// id in the item or transfer messages. The result points at the row in its table; an unknown id
// gives null, which the caller has to test before using SizeFits or the handler.
const ENTRY* Find(std::int32_t id) {
    for (std::span<const ENTRY> table : {SkillMessages(), ItemMessages(), TransferMessages()})
        for (const ENTRY& entry : table)
            if (entry.id == id) return &entry;
    return nullptr;
}

// For a typed row the size has to match to the byte: 20 is right for message 5, while 19 and 24
// are refused. AnySize accepts even 0, so such a handler may not assume that there is data to
// read.
bool SizeFits(const ENTRY& entry, std::int32_t size) {
    switch (entry.rule) {
    case Rule::Exactly: return size == entry.size;
    case Rule::AtLeast: return size >= entry.size;
    case Rule::AnySize: return true;
    }
    // Reached when rule holds a value outside the three; the message is then refused.
    return false;
}

}  // namespace charmessages
