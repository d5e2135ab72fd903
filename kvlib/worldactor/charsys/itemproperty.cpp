/*
 * Answers coded questions about an item or a bare item type: load, weight, price, name, name
 * colour, component pieces and requirements. GetItemProperty is the entry point; it picks the
 * record type by code, checks its size and passes it to a helper that reads its inputs from the
 * record and writes the answer back into it. The helpers combine the definition tables with the
 * sections and special entries of the item, when one is given. The name query also asks the host
 * for names by id. The pieces query runs the price query first, so a change to pricing also
 * changes what a type breaks down into.
 */
#include "worldactor/charsys/itemproperty.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/textrscmgr.h"
#include "definitions/weapondefs.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/charsys/itemlookups.h"

namespace {

constexpr WORD itemproperty_ItemTexts = itemlookups::ItemTexts;
constexpr std::uint32_t itemproperty_NameLookup = 5100;
// Bounds both the pieces written to a query and the candidates considered for it, so it must not
// exceed the record's arrays.
constexpr std::int32_t itemproperty_MaxPieces = 10;

// Special-data kinds the queries read, and the entry length (kind and length bytes
// included) each payload needs.
constexpr std::uint8_t itemproperty_KindOtherItem = 5;
constexpr std::uint8_t itemproperty_KindRegistered = 6;
constexpr std::uint8_t itemproperty_KindNamedItem = 9;
constexpr std::uint8_t itemproperty_KindMaker = 10;
constexpr std::uint8_t itemproperty_KindOwner = 11;
constexpr std::uint8_t itemproperty_KindOwnName = 12;
constexpr std::uint8_t itemproperty_KindCrafter = 13;

// The record of local message 5100 to the current screen.
struct itemproperty_NameQuery {
    WORD category;
    std::uint32_t id;
    const void* data;
    WORD length;
};
// The size goes along with the message, and 24 bytes is the layout with 8-byte pointers: the
// pointer sits at offset 8 and the length at 16, followed by padding.
static_assert(sizeof(itemproperty_NameQuery) == 24);

constexpr std::array<std::array<float, 3>, 16> itemproperty_NameColors{{
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 128, 0},
    {128, 255, 0}, {0, 255, 128}, {128, 0, 255}, {0, 128, 255}, {255, 0, 128}, {128, 255, 255},
    {255, 128, 255}, {128, 255, 255}, {255, 255, 255},
}};

// A missing row becomes -1, which matches none of the type cases, so callers can switch on the
// result without a null test.
std::int32_t itemproperty_Type(const Def::Item* def) { return def ? static_cast<std::int32_t>(def->Type) : -1; }

// The entry of the kind when it holds at least length bytes, else null.
const std::uint8_t* itemproperty_Special(const CS_ITEMDATA* item, std::uint8_t kind, std::uint8_t length) {
    if (!item) return nullptr;
    const std::uint8_t* entry = item->FindSpecial(kind);
    // The stored length counts the kind and length bytes, so one word of payload needs 6 and two
    // words need 10. Callers must ask for as many bytes as they go on to read, as nothing later
    // checks the entry's end.
    if (!entry || entry[1] < std::max<std::uint8_t>(length, 2)) return nullptr;
    return entry;
}

std::int32_t itemproperty_Word(const std::uint8_t* entry, std::int32_t n) {
    std::int32_t word = 0;
    // Word n starts at byte 2 + 4n, which need not be aligned, hence the copy instead of a cast.
    std::memcpy(&word, entry + 2 + 4 * n, sizeof word);
    return word;
}

const char* itemproperty_Text(HOSTCONTEXT* context, std::int32_t index, WORD group = itemproperty_ItemTexts) {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    // Missing texts come back as an empty string, never null, so callers can append the result
    // directly. The range test keeps the index from wrapping when it is narrowed to a WORD.
    if (!texts || index < 0 || index > 0xFFFF) return "";
    const char* text = texts->GetText(static_cast<WORD>(index), group);
    return text ? text : "";
}

// A name of the server's name database; false while it holds none. The block is the
// server's: it is read only as far as its length and its first zero.
bool itemproperty_Name(HOSTCONTEXT* context, WORD category, std::int32_t id, std::string& name) {
    // Cleared first, so that a failed lookup leaves an empty name and not the one from an earlier
    // call; the display name reuses one string for several lookups.
    name.clear();
    if (!context || !context->host) return false;
    itemproperty_NameQuery query{category, static_cast<std::uint32_t>(id), nullptr, 0};
    if (!context->host->Receive(itemproperty_NameLookup, sizeof query, &query) || !query.data) return false;
    const auto* bytes = static_cast<const char*>(query.data);
    // The block may lack a terminating zero, so the scan stops at the reported length at the
    // latest.
    const std::size_t length = strnlen(bytes, query.length);
    name.assign(bytes, length);
    return true;
}

// The text used as a format for one number and one name: only the first integer and
// the first string conversion are filled, anything else is copied as it stands, so a
// text file can never make the formatter read arguments that are not there.
std::string itemproperty_Format(const char* format, std::int32_t number, const std::string& name) {
    // With number 5 and name Rex, "%s: %d%%" becomes "Rex: 5%". A second %d comes out as the two
    // characters it is made of.
    std::string out;
    bool numberUsed = false;
    bool nameUsed = false;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            out += *c;
            continue;
        }
        const char next = c[1];
        if (next == '%') {
            out += '%';
            ++c;
        } else if ((next == 'd' || next == 'i' || next == 'u') && !numberUsed) {
            out += next == 'u' ? std::to_string(static_cast<std::uint32_t>(number)) : std::to_string(number);
            numberUsed = true;
            ++c;
        } else if (next == 's' && !nameUsed) {
            out += name;
            nameUsed = true;
            ++c;
        } else {
            // Only the percent sign is consumed here; the next round copies the character after
            // it. A percent sign at the very end lands here too, so the loop never steps past the
            // zero.
            out += '%';
        }
    }
    return out;
}

bool itemproperty_MaxLoad(ITEMQUERY_MAXLOAD& query) {
    const Def::Item* def = FindItemDef(query.type);
    if (!def) return false;
    switch (itemproperty_Type(def)) {
    case 1: query.result = def->Stackable ? def->Value2 : 0; break;
    case 2:
    case 5: query.result = def->Value2; break;
    case 3: query.result = def->Value1; break;
    // Other types leave the result as the caller set it, and the query still succeeds.
    default: break;
    }
    return true;
}

bool itemproperty_Weight(ITEMQUERY_WEIGHT& query) {
    // Load is a property of the item itself, so a bare type cannot be weighed; on false the result
    // is untouched.
    if (!query.item) return false;
    const Def::Item* def = FindItemDef(query.item->GetType());
    if (!def) return false;
    query.result = def->Weight + static_cast<float>(def->SpecialItemPartId) * query.item->GetLoad() / 100.0f;
    return true;
}

// Prices an item or, with a null item, the type and quality in the record. With an item both
// fields are overwritten by what the item says, so the caller can read back the quality used. An
// unknown type has base 0, which leaves only the amount for modification bits.
void itemproperty_Price(ITEMQUERY_PRICE& query) {
    const CS_ITEMDATA* item = query.item;
    float extra = 0.0f;
    double slots = 1.0;
    if (item) {
        query.type = item->GetType();
        const std::int32_t n = item->GetConditionCount();
        if (n < 2) {
            query.quality = 128;
        } else if (n == 2) {
            // With a single quality value the result stays between 64 and 127: a value of 200
            // gives 114.
            query.quality = static_cast<BYTE>(item->GetCondition(1) / 4 + 64);
        } else {
            std::int32_t sum = 0;
            // The first value is the condition and the last the maximum condition, so the average
            // covers only the qualities between them. Here n is at least 3, which keeps the
            // divisor at 1 or more.
            for (std::int32_t i = 1; i < n - 1; ++i) sum += item->GetCondition(i);
            query.quality = static_cast<BYTE>(sum / (n - 2));
        }
        // Each modification bit adds the same.
        extra = 250.0f * static_cast<float>(std::popcount(static_cast<unsigned>(item->GetModBits())));
        // Each slot in use raises the base price by a quarter, compounding: two slots give a
        // factor of 1.5625.
        slots = std::pow(1.25, std::max(0, item->GetSlotsUsed()));
        // An item with this entry is worth nothing, whatever its quality or modifications; type
        // and quality have already been written back by now.
        if (itemproperty_Special(item, itemproperty_KindOtherItem, 2)) {
            query.result = 0.0f;
            return;
        }
    }
    double base = 0.0;
    if (const Def::Item* def = FindItemDef(query.type)) {
        // A price in the table wins; the formulas by type apply only to rows without one.
        if (def->BasePrice > 0) {
            base = def->BasePrice;
        } else {
            switch (itemproperty_Type(def)) {
            case 1: {
                base = def->TechLevel * 800.0 + 200.0;
                const Def::Weapon* weapon = FindWeaponDef(def->Value1);
                if (weapon && weapon->IsDiscardable) base *= 0.125;
                break;
            }
            case 2: base = def->TechLevel * 10.0 + 10.0; break;
            case 4:
            case 9:
                base = def->TechLevel * 600.0 + 100.0;
                // Replaces the quality the caller passed, but only for a bare type whose lowest
                // flag bit is clear.
                if (!item && !(static_cast<std::int32_t>(def->Flags) & 1)) query.quality = 192;
                break;
            default: break;
            }
        }
    }
    const double q = query.quality / 255.0;
    // Quality moves the factor from 0.3 at 0 to 0.9 at 255, so a base of 1000 costs between 300
    // and 900. The amount for modification bits is added last and is scaled by neither quality nor
    // slots.
    query.result = static_cast<float>((q * q + 0.5) * 0.6 * base * slots + extra);
}

// Capitalises the first letter of every word.
void itemproperty_Capitalise(char* text) {
    bool wordStart = true;
    for (char* c = text; *c; ++c) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127.
        const auto u = static_cast<unsigned char>(*c);
        if (std::isspace(u)) {
            wordStart = true;
        } else {
            if (wordStart) *c = static_cast<char>(std::toupper(u));
            wordStart = false;
        }
    }
}

// Builds the name from left to right, so the order of the blocks is the order of the words on
// screen. With a null item only the definition's name remains, because the special entries all
// read as absent. Capitals and the cut to the caller's buffer are left to itemproperty_WriteName.
std::string itemproperty_DisplayName(HOSTCONTEXT* context, std::int32_t type, const CS_ITEMDATA* item) {
    std::string name;
    const Def::Item* def = FindItemDef(item ? item->GetType() : type);
    if (item && def && def->Grade != 0) name += std::string(itemproperty_Text(context, 3249 + def->Grade)) + " ";
    if (item && item->GetConditionCount() > 0) {
        // Index 11 selects text 1031 and is kept for condition 0; a working item gets 0 to 10 from
        // its qualities.
        std::int32_t c = 11;
        if (item->GetCondition(0) != 0) {
            const std::int32_t n = item->GetConditionCount();
            // An item with one value has nothing at index 1 and reads 100 there, giving index 4
            // and text 1024.
            std::int32_t average = item->GetCondition(1);
            if (n >= 3) {
                std::int32_t sum = 0;
                for (std::int32_t i = 1; i < n - 1; ++i) sum += item->GetCondition(i);
                average = sum / (n - 2);
            }
            c = std::min(average / 25, 10);
        }
        name += std::string(itemproperty_Text(context, 1020 + c)) + " ";
    }
    std::vector<std::uint16_t> specialMods;
    if (item) {
        const std::int32_t used = std::min(item->GetSlotsUsed(), item->GetSlotCapacity());
        for (std::int32_t i = 0; i < used; ++i) {
            const std::uint16_t id = item->GetSlotItem(i);
            // Ids above 65000 have no modifier row to look up; they are kept aside and listed
            // after the item's name, while ordinary modifiers put their prefix before it.
            if (id > 65000) {
                specialMods.push_back(id);
            } else if (id != 0) {
                if (const Def::ItemModifier* mod = FindItemModifierDef(id)) name += mod->NamePrefix + " ";
            }
        }
    }
    if (def) name += def->Name;
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindOtherItem, 6))
        if (const Def::Item* other = FindItemDef(itemproperty_Word(e, 0))) name += " " + other->Name;
    std::string lookup;
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindRegistered, 10)) {
        // Word 1 is the id of the name and word 0 the number for the format text. A failed lookup
        // puts a blank in the name's place.
        if (!itemproperty_Name(context, 0, itemproperty_Word(e, 1), lookup)) lookup = " ";
        name += itemproperty_Format(itemproperty_Text(context, 1300), itemproperty_Word(e, 0), lookup);
    }
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindOwner, 9)) {
        itemproperty_Name(context, 0, itemproperty_Word(e, 0), lookup);
        // The payload is one word and three single bytes, which is why the entry must be at least
        // 9 long: the last byte read is at offset 8.
        const char* faction = GetFactionName(e[2 + 4]);
        name += " " + lookup + ", " + (faction ? faction : "") + ", " + std::to_string(e[2 + 5]) + " / " +
                std::to_string(e[2 + 6]);
    }
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindOwnName, 2)) {
        // Its own name stands alone: what follows lies behind its end. The text ends at
        // its zero or at the end of the entry, whichever comes first.
        const std::size_t from = 4;
        const std::size_t end = e[1];
        std::string own;
        // A length of 4 or less gives an empty name. Without the test the unsigned subtraction
        // would wrap to a huge count.
        if (end > from) own.assign(reinterpret_cast<const char*>(e + from), strnlen(reinterpret_cast<const char*>(e + from), end - from));
        return own;
    }
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindCrafter, 6)) {
        itemproperty_Name(context, 6, itemproperty_Word(e, 0), lookup);
        name += ": " + lookup.substr(0, 32);
    }
    const std::int32_t kind = itemproperty_Type(def);
    if (kind == 25) {
        if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindNamedItem, 6))
            if (const Def::Item* named = FindItemDef(itemproperty_Word(e, 0))) name += " " + named->Name;
    }
    if ((kind == 18 && itemproperty_Special(item, 2, 2)) || (kind == 19 && itemproperty_Special(item, 4, 2)) ||
        (kind == 22 && itemproperty_Special(item, 8, 2)))
        name += itemproperty_Text(context, 1035);
    if (!specialMods.empty()) {
        name += std::string(itemproperty_Text(context, 1049)) + " ";
        for (std::size_t i = 0; i < specialMods.size(); ++i) {
            if (i) name += ", ";
            // Counts down from the top id: 65535 gives text 1050 and 65530 gives 1055.
            name += itemproperty_Text(context, 1050 + (65535 - specialMods[i]));
        }
    }
    if (const std::uint8_t* e = itemproperty_Special(item, itemproperty_KindMaker, 6)) {
        if (itemproperty_Name(context, 0, itemproperty_Word(e, 0), lookup))
            name += std::string(itemproperty_Text(context, 502)) + lookup + " ";
    }
    if (item) {
        const std::int32_t free = item->GetSlotCapacity() - item->GetSlotsUsed();
        // The count is written as one digit, so it is capped: 12 free slots show as 9.
        if (free > 0) name += std::string(itemproperty_Text(context, 501)) + " " + static_cast<char>('0' + std::min(free, 9));
    }
    return name;
}

void itemproperty_WriteName(HOSTCONTEXT* context, ITEMQUERY_NAME& query) {
    if (!query.buffer || query.size == 0) return;
    const std::string name = itemproperty_DisplayName(context, query.type, query.item);
    // One byte is held back for the zero, so a buffer of 4 turns Pistol into Pis. The zero must be
    // in place before capitalising, which runs until it finds one.
    const std::size_t length = std::min<std::size_t>(name.size(), query.size - 1u);
    std::memcpy(query.buffer, name.data(), length);
    query.buffer[length] = '\0';
    itemproperty_Capitalise(query.buffer);
}

// White is the answer unless the item has the entry naming another item; then the colour follows
// that other item's type. A type outside the table stays white, and an id without a row counts as
// type 0.
void itemproperty_NameColor(ITEMQUERY_COLOR& query) {
    query.red = query.green = query.blue = 255.0f;
    const std::uint8_t* e = itemproperty_Special(query.item, itemproperty_KindOtherItem, 6);
    if (!e) return;
    const Def::Item* other = FindItemDef(itemproperty_Word(e, 0));
    const std::int32_t kind = other ? itemproperty_Type(other) : 0;
    if (kind < 0 || kind >= 16) return;
    const auto& rgb = itemproperty_NameColors[static_cast<std::size_t>(kind)];
    query.red = rgb[0];
    query.green = rgb[1];
    query.blue = rgb[2];
}

// Lists what a type is made of. An item plan is copied as it stands; otherwise the type's price
// becomes a budget, spent on the candidates listed for its kind. False means that neither source
// exists, with the count at 0.
bool itemproperty_Pieces(ITEMQUERY_PIECES& query) {
    const std::int32_t type = query.item ? query.item->GetType() : query.type;
    query.count = 0;
    // Does not check the limit itself, so each use must make sure that count is below it.
    auto add = [&](std::int32_t id, std::int32_t qualifier) {
        query.ids[query.count] = static_cast<std::uint32_t>(id);
        query.qualifiers[query.count] = static_cast<BYTE>(qualifier);
        ++query.count;
    };
    if (const Def::ItemPlan* plan = FindItemPlanDef(type)) {
        for (const auto* piece : plan->Items) {
            if (query.count >= itemproperty_MaxPieces) break;
            add(piece->ItemId, piece->QualifierId);
        }
        return true;
    }
    const Def::Item* def = FindItemDef(type);
    if (!def || !Def::HasDatabase()) return false;
    const Def::BlueprintPiece* pieces = Def::GetBlueprintPieces().Find(itemproperty_Type(def));
    if (!pieces) return false;

    // Priced as a bare type at middle quality, so an item's own condition and modifications do not
    // change its pieces.
    ITEMQUERY_PRICE price{nullptr, type, 128, 0.0f};
    itemproperty_Price(price);
    std::int64_t value = static_cast<std::int64_t>(price.result);
    switch (itemproperty_Type(def)) {
    case 2: value *= 10; break;
    case 22: value *= 2; break;
    // Multiplying first keeps the precision: 5 becomes 7, not 3.
    case 27: value = value * 3 / 2; break;
    default: break;
    }
    struct Candidate {
        std::int32_t id;
        std::int32_t price;
    };
    std::vector<Candidate> candidates;
    for (std::int32_t id : pieces->ItemIds) {
        // Only the first ten listed ids are considered, even if later ones would fit the budget
        // better.
        if (static_cast<std::int32_t>(candidates.size()) >= itemproperty_MaxPieces) break;
        const Def::Item* piece = FindItemDef(id);
        candidates.push_back({id, piece ? piece->BasePrice : 0});
    }
    GetCsRandom().Seed(static_cast<std::uint32_t>(type));
    if (def->SpecialItemPartId) add(def->SpecialItemPartId, 0);
    if (value > 0) {
        const double v = static_cast<double>(value);
        // The share of the value that may be spent grows with its size, from half at 1 to all of
        // it at ten million: 1000 gives 714. The logarithm needs the test for a positive value
        // above.
        std::int64_t left = static_cast<std::int64_t>((std::log10(v) / 7.0 * 0.5 + 0.5) * v);
        // Spends greedily from the last candidate to the first, taking each as often as it fits.
        // With 714 to spend and prices 100 and 300 in list order, it takes 300 twice and 100 once,
        // leaving 14.
        for (auto c = candidates.rbegin(); c != candidates.rend() && query.count < itemproperty_MaxPieces; ++c) {
            // A free candidate would fit for ever, so it takes all remaining places and ends the
            // search.
            if (c->price <= 0) {
                while (query.count < itemproperty_MaxPieces) add(c->id, 0);
                break;
            }
            while (query.count < itemproperty_MaxPieces && c->price <= left) {
                add(c->id, 0);
                left -= c->price;
            }
        }
    }
    // When nothing was affordable and there is no special part, the first candidate stands in, so
    // that a type with candidates yields at least one piece.
    if (query.count == 0 && !candidates.empty()) add(candidates.front().id, 0);
    return true;
}

bool itemproperty_Requirements(HOSTCONTEXT* context, ITEMQUERY_REQUIREMENTS& query) {
    const std::int32_t type = query.item ? query.item->GetType() : query.type;
    query.count = 0;
    const Def::Item* def = FindItemDef(type);
    if (!def) return false;
    // Rows in the table replace the derived requirements altogether; the two are never mixed.
    if (!def->Restrictions.empty()) {
        for (const auto* row : def->Restrictions) {
            if (query.count >= itemlookups::MaxRequirements) break;
            query.targets[query.count] = static_cast<std::uint32_t>(row->Target);
            query.values[query.count] = static_cast<std::uint16_t>(row->Value);
            ++query.count;
        }
        return true;
    }
    switch (itemproperty_Type(def)) {
    // A weapon item carries its weapon row's id in Value1, the same link the price query follows.
    case 1: return GetWeaponRequirements(context, def->Value1, &query.count, query.targets, query.values);
    case 9:
        query.targets[0] = 1001;
        query.values[0] = static_cast<std::uint16_t>(def->TechLevel);
        query.count = 1;
        return true;
    default: return false;
    }
}

template <class Record>
Record* itemproperty_Record(std::int32_t size, void* record) {
    // The size is the only check that the caller's record matches the code, so it must be exact; a
    // wrong size or a null record gives null, which each case turns into false.
    return size == static_cast<std::int32_t>(sizeof(Record)) && record ? static_cast<Record*>(record) : nullptr;
}

}  // namespace

bool GetItemProperty(HOSTCONTEXT* context, std::int32_t code, std::int32_t size, void* record) {
    switch (code) {
    case ITEMPROPERTY_MAXLOAD: {
        auto* query = itemproperty_Record<ITEMQUERY_MAXLOAD>(size, record);
        return query && itemproperty_MaxLoad(*query);
    }
    case ITEMPROPERTY_TEXT1000:
    case ITEMPROPERTY_TEXT1050: {
        auto* query = itemproperty_Record<ITEMQUERY_TEXT>(size, record);
        if (!query) return false;
        // The code picks the base and value the offset: value 5 reads text 1005 or 1055. True
        // tells only that the record was accepted, since a missing text gives an empty string.
        query->result = itemproperty_Text(context, (code == ITEMPROPERTY_TEXT1000 ? 1000 : 1050) + query->value);
        return true;
    }
    case ITEMPROPERTY_WEIGHT: {
        auto* query = itemproperty_Record<ITEMQUERY_WEIGHT>(size, record);
        return query && itemproperty_Weight(*query);
    }
    case ITEMPROPERTY_LOADLABEL: {
        auto* query = itemproperty_Record<ITEMQUERY_TEXT>(size, record);
        if (!query) return false;
        query->result = "Load";
        return true;
    }
    case ITEMPROPERTY_PRICE: {
        auto* query = itemproperty_Record<ITEMQUERY_PRICE>(size, record);
        if (!query) return false;
        itemproperty_Price(*query);
        return true;
    }
    case ITEMPROPERTY_NAME: {
        auto* query = itemproperty_Record<ITEMQUERY_NAME>(size, record);
        if (!query) return false;
        itemproperty_WriteName(context, *query);
        return true;
    }
    case ITEMPROPERTY_NAMECOLOR: {
        auto* query = itemproperty_Record<ITEMQUERY_COLOR>(size, record);
        if (!query) return false;
        itemproperty_NameColor(*query);
        return true;
    }
    case ITEMPROPERTY_PIECES: {
        auto* query = itemproperty_Record<ITEMQUERY_PIECES>(size, record);
        return query && itemproperty_Pieces(*query);
    }
    case ITEMPROPERTY_REQUIREMENTS: {
        auto* query = itemproperty_Record<ITEMQUERY_REQUIREMENTS>(size, record);
        return query && itemproperty_Requirements(context, *query);
    }
    case ITEMPROPERTY_WEAPONREQ: {
        auto* query = itemproperty_Record<ITEMQUERY_WEAPONREQ>(size, record);
        // Here type is a weapon id and goes straight to the weapon table, whereas the requirements
        // query takes an item type.
        return query && GetWeaponRequirements(context, query->type, &query->count, query->targets, query->values);
    }
    default: return false;
    }
}
