// What items do to the character's skills and values, as the implant, armour and item
// information windows sum it up: one record per stat, collected into a list (a LIST head
// whose nodes own their record), sorted by stat and printed as a name and a signed value.
#pragma once

#include <cstdint>

class LIST;
struct HOSTCONTEXT;

struct IFACESTATMODIFIER {
    static constexpr std::uint8_t KindAdd = 1;
    static constexpr std::uint8_t KindSubtract = 2;

    std::uint16_t statId = 0;  // below 1000 a sub-skill, 1000-1999 a skill + 1000, above: a value
    std::uint8_t kind = KindAdd;
    float value = 0.0f;

    // |value| < 0.001.
    bool IsZero() const;
    // "+ 3" or "- 2": the sign, a blank and the magnitude truncated toward zero.
    void FormatInt(char* buffer, std::int32_t size) const;
    // "+ 1.50": the same with two decimals.
    void FormatFloat(char* buffer, std::int32_t size) const;
};

// Adds the modifier to the list's entry of the same stat, else appends a copy. A kind
// other than add or subtract is ignored; a subtraction is first turned into the addition
// of the negated value, in the caller's record too.
void AddStatModifier(LIST* list, IFACESTATMODIFIER* modifier);
// Every value 0; the entries stay.
void ResetStatModifiers(LIST* list);
// The first entry for null, else the one after the given; null after the last or for a
// record not in the list.
IFACESTATMODIFIER* FindNextStatModifier(LIST* list, const IFACESTATMODIFIER* modifier);
// Ascending stat id; entries of one id keep their order.
void SortStatModifiers(LIST* list);
// Deletes every node with its record, then the head.
void FreeStatModifierList(LIST* list);
// The stat's display name, or null: sub-skill and skill names from the definitions,
// character values from the GUI texts.
const char* GetStatModifierName(HOSTCONTEXT* context, const IFACESTATMODIFIER* modifier);
