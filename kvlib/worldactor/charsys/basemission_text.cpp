// The mission's texts: descriptions, the "%" commands inside them, NPC and world
// names and the time left.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/npcdefs.h"
#include "definitions/worlddefs.h"
#include "platform/win32/kernel.h"
#include "scripts/npcname.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/factionlookups.h"

namespace {
// Group for the text numbers below. Days and Hours serve counts of two or more, Day and Hour a
// count of one; TimeLeft picks between them.
constexpr std::int32_t basemission_text_Group = 1;
constexpr std::int32_t basemission_text_Limit = 10012;
constexpr std::int32_t basemission_text_Days = 10015;
constexpr std::int32_t basemission_text_Day = 10016;
constexpr std::int32_t basemission_text_Hours = 10017;
constexpr std::int32_t basemission_text_Hour = 10018;
constexpr std::int32_t basemission_text_Open = 10020;
constexpr std::int32_t basemission_text_Touched = 10021;
constexpr std::int32_t basemission_text_Done = 10022;
// The longest command word, SHOWONTARGETSUCCESS, has exactly 19 characters; a smaller value would
// cut it and it would no longer match.
constexpr std::size_t basemission_text_WordLength = 19;
constexpr std::size_t basemission_text_Digits = 19;
constexpr std::size_t basemission_text_NameRoom = 128;

// These characters end a command word but stay unread, so a space, comma or full stop is copied as
// plain text afterwards and ParseArgument finds its opening bracket.
bool basemission_text_EndsWord(char c) { return c == ' ' || c == '(' || c == ',' || c == '.'; }
bool basemission_text_Wrong(char c) { return c == '%' || c == ')' || c == '/'; }
}  // namespace

// Builds the line by hand instead of passing format to snprintf whole, because format can be a
// table text: one integer conversion gets number, and other conversions are copied as text. With
// number 5, "%d of %d" gives "5 of %d". The result is cut to size - 1 characters, and the length
// after the cut is returned.
std::int32_t mission::FormatNumber(char* buffer, std::int32_t size, const char* format, std::int32_t number) {
    if (!buffer || size <= 0) return 0;
    std::string out;
    bool used = false;
    for (const char* c = format ? format : ""; *c; ++c) {
        if (*c != '%') {
            out += *c;
            continue;
        }
        // Flags and widths of the first integer conversion are taken as they stand.
        const char* at = c + 1;
        if (*at == '%') {
            out += '%';
            c = at;
            continue;
        }
        while (*at && std::strchr("-+ 0#", *at)) ++at;
        while (*at && std::isdigit(static_cast<unsigned char>(*at))) ++at;
        // Precisions and length modifiers aren't recognised, so "%ld" falls through to the plain
        // copy below.
        if (!used && (*at == 'd' || *at == 'i' || *at == 'u')) {
            const std::string conversion(c, static_cast<std::size_t>(at - c));
            char piece[64] = {};
            const int written = *at == 'u'
                                    ? std::snprintf(piece, sizeof piece, (conversion + "u").c_str(), static_cast<unsigned>(number))
                                    : std::snprintf(piece, sizeof piece, (conversion + "d").c_str(), number);
            // A width the formatter refuses gives the number as it is.
            if (written < 0) std::snprintf(piece, sizeof piece, "%d", number);
            out += piece;
            used = true;
            c = at;
            continue;
        }
        out += '%';
    }
    const std::size_t length = std::min(out.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, out.data(), length);
    buffer[length] = 0;
    return static_cast<std::int32_t>(length);
}

// The read position shared by nested calls: each moves at forward for its caller too. ExpandInto
// can narrow end for a while; limit stays as ExpandText set it.
struct CS_BASEMISSION::EXPANSION {
    const char* text;
    std::size_t end;    // where the text in use ends
    std::size_t at;
    std::size_t limit;  // characters the destination takes
};

// Expands into a string first, because one inserted name can carry it past the limit that
// ExpandInto checks between steps. The copy then cuts it: with size 10 and 12 expanded characters,
// 9 are kept and 9 is returned.
std::int32_t CS_BASEMISSION::ExpandText(const char* source, char* destination, std::int32_t size) {
    if (!destination || size <= 0) return 0;
    destination[0] = 0;
    if (!source) return 0;
    EXPANSION run{source, std::strlen(source), 0, static_cast<std::size_t>(size - 1)};
    std::string out;
    ExpandInto(run, run.end, out, 0);
    const std::size_t length = std::min(out.size(), run.limit);
    std::memcpy(destination, out.data(), length);
    destination[length] = 0;
    return static_cast<std::int32_t>(length);
}

// Reads up to end, or to the end in force if that is nearer, and puts the old end back so that the
// caller goes on with its own range.
void CS_BASEMISSION::ExpandInto(EXPANSION& run, std::size_t end, std::string& out, std::int32_t depth) {
    const std::size_t outer = run.end;
    run.end = std::min(end, outer);
    while (run.at < run.end && out.size() < run.limit) {
        const char c = run.text[run.at++];
        if (c != '%') {
            out += c;
            continue;
        }
        ExpandCommand(run, out, depth + 1);
    }
    run.end = outer;
}

// Passes over a command without running it: the word, then, if a bracket follows, everything to
// its matching ")". In "A(%B(1),2)" the count goes 1, 2, 1, 0, so the inner bracket doesn't end
// the skip.
void CS_BASEMISSION::SkipCommand(EXPANSION& run) {
    std::size_t taken = 0;
    while (run.at < run.end && taken < basemission_text_WordLength && !basemission_text_EndsWord(run.text[run.at]) &&
           !basemission_text_Wrong(run.text[run.at])) {
        ++run.at;
        ++taken;
    }
    if (run.at >= run.end || run.text[run.at] != '(') return;
    std::int32_t open = 0;
    while (run.at < run.end) {
        const char c = run.text[run.at++];
        if (c == '(') ++open;
        if (c == ')' && --open == 0) return;
    }
}

// Reads one argument and consumes the character that ends it, so the next call continues behind
// it: on "(2,1)" the first call returns 2, the second 1. Other characters are passed over, a minus
// sign too, so a written number can't be negative, though a nested command can return one. The
// last number or command counts; an empty argument gives 0.
std::int32_t CS_BASEMISSION::ParseArgument(EXPANSION& run, std::int32_t depth) {
    std::int32_t value = 0;
    if (run.at < run.end && run.text[run.at] == '(') ++run.at;
    while (run.at < run.end) {
        const char c = run.text[run.at];
        if (c == ')' || c == ',') {
            ++run.at;
            return value;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::int64_t number = 0;
            std::size_t digits = 0;
            while (run.at < run.end && digits < basemission_text_Digits &&
                   std::isdigit(static_cast<unsigned char>(run.text[run.at]))) {
                // Held at the largest value: nineteen nines would not fit even 64 bits.
                number = std::min<std::int64_t>(number * 10 + (run.text[run.at++] - '0'), 0x80000000LL);
                ++digits;
            }
            value = static_cast<std::int32_t>(std::min<std::int64_t>(number, 0x7FFFFFFF));
            continue;
        }
        ++run.at;
        if (c == '%') {
            std::string unused;
            // A nested command counts by its return value and its text is dropped. So NPC_TYPE
            // works as an argument, while NPC_NAME yields 0 there.
            value = ExpandCommand(run, unused, depth + 1);
        }
    }
    Log("CS_BASEMISSION : Expected ) or , at %s", run.text + std::min(run.at, run.end));
    return value;
}

// Runs one command, with run.at just behind its percent sign. It has two separate results: text
// appended to out, and a return value that matters inside another command's argument. NPC_TYPE
// returns an id and writes nothing, NPC_NAME writes and returns 0, REWARD_MONEY does both. An
// unknown word vanishes but its bracket stays as text, so "%FOO(3)" leaves "(3)".
std::int32_t CS_BASEMISSION::ExpandCommand(EXPANSION& run, std::string& out, std::int32_t depth) {
    if (depth > mission::MaxNesting) {
        // Too deep: the command and its arguments are passed over.
        Log("CS_BASEMISSION : Wrong character %s in command ", "%");
        SkipCommand(run);
        return 0;
    }
    const std::size_t start = run.at;
    while (run.at < run.end && run.at - start < basemission_text_WordLength) {
        const char c = run.text[run.at];
        if (basemission_text_EndsWord(c)) break;
        if (basemission_text_Wrong(c)) {
            const char shown[2] = {c, 0};
            Log("CS_BASEMISSION : Wrong character %s in command ", shown);
            return 0;
        }
        ++run.at;
    }
    const std::string_view word(run.text + start, run.at - start);
    auto slotNpc = [this](std::int32_t slot) -> const CS_MISSIONNPC* { return GetNpc(slot); };

    if (word == "NPC_NAME") {
        const std::int32_t slot = ParseArgument(run, depth);
        if (slot == mission::SourceSlot) {
            out += NpcName(sourceNpcId, sourceNameSeed);
        } else if (const CS_MISSIONNPC* npc = slotNpc(slot)) {
            out += NpcName(npc->npcId, npc->nameSeed);
        }
        return 0;
    }
    if (word == "NPC_TYPE") {
        const std::int32_t slot = ParseArgument(run, depth);
        if (slot == mission::SourceSlot) return sourceNpcId;
        const CS_MISSIONNPC* npc = slotNpc(slot);
        return npc ? npc->npcId : 0;
    }
    if (word == "NPC_WORLD") {
        const std::int32_t slot = ParseArgument(run, depth);
        if (slot == mission::SourceSlot) {
            out += WorldName(sourceWorldId);
        } else if (const CS_MISSIONNPC* npc = slotNpc(slot)) {
            out += WorldName(npc->worldId);
        }
        return 0;
    }
    // A positive id is an NPC whose definition gives the faction; a negative one is the faction
    // itself, so -5 means faction 5. The negative form can come from a nested TARGET_VALUE. 0
    // inserts nothing.
    if (word == "FRACTION_NAME") {
        const std::int32_t id = ParseArgument(run, depth);
        std::int32_t faction = -1;
        if (id > 0) {
            if (const Def::Npc* row = FindNpcDef(id)) faction = row->FactionId;
        } else if (id < 0) {
            faction = -id;
        }
        if (const char* name = faction >= 0 ? GetFactionName(faction) : nullptr) out += name;
        return 0;
    }
    if (word == "REWARD_MONEY") {
        // The bracket is optional, and its argument is dropped. Without this test ParseArgument
        // would read on through the sentence in search of an end.
        if (run.at < run.end && run.text[run.at] == '(') ParseArgument(run, depth);
        out += std::to_string(moneyReward);
        return moneyReward;
    }
    if (word == "REWARD_EXP") return expReward;
    if (word == "REWARD_EXPSKILL") return skillExpReward;
    if (word == "MISSION_TIME") {
        if (hoursToComplete >= 0 && run.limit > out.size() + 14) out += TimeLeft();
        return 0;
    }
    if (word == "TARGET_VALUE") {
        const std::int32_t index = ParseArgument(run, depth);
        // Both arguments are read before the target is checked, so an empty target still leaves
        // run.at behind the bracket.
        const std::int32_t which = ParseArgument(run, depth);
        const CS_MISSIONTARGET* target = GetTarget(index);
        if (!target) return 0;  // past the eight slots or empty: nothing inserted
        // Types 2 and 4 show their counter for which 1, type 5 for which 2; otherwise the stored
        // value is shown. A type 4 target with counter 3 and value2 9 gives 3 for which 1.
        std::int32_t value = target->value3;
        if (which == 0)
            value = target->value1;
        else if (which == 1)
            value = target->type == 2 || target->type == 4 ? target->counter : target->value2;
        else if (which == 2)
            value = target->type == 5 ? target->counter : target->value3;
        out += std::to_string(value);
        return value;
    }
    if (word == "TARGET_STATUS") {
        const CS_MISSIONTARGET* target = GetTarget(ParseArgument(run, depth));
        if (!target) return 0;
        const std::int32_t id = target->done ? basemission_text_Done
                                : target->touched ? basemission_text_Touched
                                                  : basemission_text_Open;
        if (const char* text = Text(id, basemission_text_Group)) out += text;
        return 0;
    }
    if (word == "TARGET_NPCNAME") {
        const std::int32_t index = ParseArgument(run, depth);
        // With the source slot as index, this command gives a world name and not an NPC name.
        if (index == mission::SourceSlot) {
            out += WorldName(sourceWorldId);
            return 0;
        }
        const CS_MISSIONTARGET* target = GetTarget(index);
        if (!target) return 0;
        // The type decides what value1 means: for 1 an NPC slot, for 2 an NPC id or a negated
        // faction number, for 4 an NPC family. Other types insert nothing.
        if (target->type == 1) {
            if (target->value1 == mission::SourceSlot)
                out += NpcName(sourceNpcId, sourceNameSeed);
            else if (const CS_MISSIONNPC* npc = slotNpc(target->value1))
                out += NpcName(npc->npcId, npc->nameSeed);
        } else if (target->type == 2) {
            if (target->value1 >= 0) {
                out += NpcName(target->value1, 0);
            } else if (const char* name = GetFactionName(-target->value1)) {
                out += name;
            }
        } else if (target->type == 4) {
            if (const Def::NpcFamily* family = FindNpcFamilyDef(target->value1)) out += family->Name;
        }
        return 0;
    }
    if (word == "ITEMNAME") {
        if (const Def::Item* item = FindItemDef(ParseArgument(run, depth))) out += item->Name;
        return 0;
    }
    // Shows the rest of the text if the target is done and drops it if not. It takes the current
    // end as its own closing bracket, so it must come last in the text.
    // "Go.%SHOWONTARGETSUCCESS(0,Return.)" gives "Go.Return." once target 0 is done and "Go."
    // before.
    if (word == "SHOWONTARGETSUCCESS") {
        const CS_MISSIONTARGET* target = GetTarget(ParseArgument(run, depth));
        if (target && target->done && run.end > run.at) {
            // The rest of the source without its closing ")".
            ExpandInto(run, run.end - 1, out, depth);
        }
        run.at = run.end;
        return 0;
    }
    if (word == "NPC_NAMEFROMID") {
        // The seed is drawn anew on each expansion, so a generated name can differ between two
        // readings of the same text.
        out += NpcName(ParseArgument(run, depth), GetCsRandom().Rand());
        return 0;
    }
    if (word == "NPC_WORLDFROMID") {
        out += WorldName(ParseArgument(run, depth));
        return 0;
    }
    return 0;
}

// Flag 2 takes the name of the character the model points to, flag 1 a name generated from the
// seed; both together are joined by " - ". An unknown npcId, or neither flag, gives an empty
// string.
std::string CS_BASEMISSION::NpcName(std::int32_t npcId, std::int32_t seed) const {
    const Def::Npc* row = FindNpcDef(npcId);
    if (!row) return {};
    const auto nameFlags = static_cast<std::int32_t>(row->NameGenerationFlags);
    std::string name;
    if ((nameFlags & 2) && static_cast<std::int32_t>(row->ModelTargetType) == 1)
        if (const Def::Character* character = FindCharacterDef(row->ModelTargetValue)) name = character->Name;
    if ((nameFlags & 3) == 3) name += " - ";
    if (nameFlags & 1) name += MakeRandomNpcName(context, npcId, seed, nameFlags, basemission_text_NameRoom);
    return name;
}

// The id goes to the debugger output before the lookup, so an id without a definition shows up
// there too; its name is empty.
std::string CS_BASEMISSION::WorldName(std::int32_t worldId) const {
    char line[32];
    std::snprintf(line, sizeof line, "PutWorld %i\n", worldId);
    OutputDebugStringA(line);
    const Def::WorldInfo* world = FindWorldInfoDef(worldId);
    return world ? world->Name : std::string();
}

// Gives whole days, then the hours left over: 49 hours make 2 days and 1 hour, 24 make 1 day with
// no hour part. The parts are joined without a separator, so spacing has to come from the texts.
std::string CS_BASEMISSION::TimeLeft() {
    const std::int32_t left = hoursToComplete - HoursSinceStart();
    char piece[200];
    auto with = [&](std::int32_t id, std::int32_t number) -> std::string {
        const char* format = Text(id, basemission_text_Group);
        if (!format) return {};
        mission::FormatNumber(piece, sizeof piece, format, number);
        return piece;
    };
    // A limit reached or passed still reads as one hour.
    if (left <= 0) return with(basemission_text_Hour, 1);
    std::string out;
    if (left > 23) {
        const std::int32_t days = left / 24;
        out += days >= 2 ? with(basemission_text_Days, days) : with(basemission_text_Day, 1);
    }
    const std::int32_t hours = left > 23 ? left % 24 : left;
    if (hours >= 2)
        out += with(basemission_text_Hours, hours);
    else if (hours == 1)
        out += with(basemission_text_Hour, 1);
    return out;
}

// Kind 1 is the description, kind 2 the text numbered one higher, followed by the limit line if
// the mission has a limit. True doesn't promise that the limit line fitted.
bool CS_BASEMISSION::GetText(std::int32_t kind, char* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    if (kind != 1 && kind != 2) return false;
    const char* text = Text(kind == 1 ? descriptionId : descriptionId + 1, basemission_text_Group);
    if (!text) return false;
    std::int32_t length = ExpandText(text, buffer, size);
    // The newline and terminator need two places: with size 100, a length of 98 passes, while 99
    // leaves the limit line out.
    if (kind == 2 && hoursToComplete >= 0 && length + 1 < size) {
        if (const char* limit = Text(basemission_text_Limit, basemission_text_Group)) {
            buffer[length++] = '\n';
            buffer[length] = 0;
            ExpandText(limit, buffer + length, size - length);
        }
    }
    return true;
}
