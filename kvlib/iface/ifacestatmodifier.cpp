/*
 * Keeps a list of stat modifiers with one running total per stat, and turns totals and stat ids
 * into display text. AddStatModifier merges records as they come in, so the sort, the walk and the
 * formatting work on sums. The list passed in is a header node: entries start at its next, and its
 * own data is never read here. Names come from the definition tables or the text resources,
 * depending on the id's range.
 */
#include "iface/ifacestatmodifier.h"

#include <cmath>
#include <string>
#include <utility>

#include "base/list.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr float ifacestatmodifier_Zero = 0.001f;
constexpr std::uint16_t ifacestatmodifier_TextGroup = 3;

IFACESTATMODIFIER* ifacestatmodifier_Of(LIST* node) { return static_cast<IFACESTATMODIFIER*>(node->data); }

const char* ifacestatmodifier_Sign(float value) { return value >= 0.0f ? "+" : "-"; }

const char* ifacestatmodifier_Text(HOSTCONTEXT* context, std::uint16_t id) {
    if (!context || !context->texts) return nullptr;
    return context->texts->GetText(id, ifacestatmodifier_TextGroup);
}

const char* ifacestatmodifier_Named(const std::string* name) { return name && !name->empty() ? name->c_str() : nullptr; }

}  // namespace

// Totals are float sums that may not cancel exactly, so anything closer to 0 than 0.001 counts as
// zero.
bool IFACESTATMODIFIER::IsZero() const { return std::fabs(value) < ifacestatmodifier_Zero; }

void IFACESTATMODIFIER::FormatInt(char* buffer, std::int32_t size) const {
    if (!buffer || size <= 0) return;
    // A magnitude past the integer range shows as the largest one.
    const float magnitude = std::fabs(value);
    // Stays 0 for NaN, which fails both tests below; converting NaN to int would be undefined.
    int whole = 0;
    if (magnitude >= 2147483520.0f)
        whole = 2147483647;
    else if (magnitude == magnitude)
        whole = static_cast<int>(magnitude);
    FormatString(buffer, size, "%s %i", ifacestatmodifier_Sign(value), whole);
}

void IFACESTATMODIFIER::FormatFloat(char* buffer, std::int32_t size) const {
    if (!buffer || size <= 0) return;
    FormatString(buffer, size, "%s %0.2f", ifacestatmodifier_Sign(value), static_cast<double>(std::fabs(value)));
}

// Rewrites the caller's record: a subtract of 5 becomes an add of -5, so a total of 12 turns into
// 7. The list stores its own copy, and the caller keeps the record.
void AddStatModifier(LIST* list, IFACESTATMODIFIER* modifier) {
    if (!list || !modifier) return;
    if (modifier->kind != IFACESTATMODIFIER::KindAdd && modifier->kind != IFACESTATMODIFIER::KindSubtract) return;
    if (modifier->kind == IFACESTATMODIFIER::KindSubtract) {
        modifier->kind = IFACESTATMODIFIER::KindAdd;
        modifier->value = -modifier->value;
    }
    for (LIST* node = list->next; node; node = node->next) {
        IFACESTATMODIFIER* entry = ifacestatmodifier_Of(node);
        if (entry && entry->kind == modifier->kind && entry->statId == modifier->statId) {
            entry->value += modifier->value;
            return;
        }
    }
    auto* node = new LIST();
    node->SetOwnedData(new IFACESTATMODIFIER(*modifier));
    list->Append(node);
}

// Zeroes the totals but keeps the nodes, so entry pointers and the sorted order survive and later
// adds reuse them.
void ResetStatModifiers(LIST* list) {
    if (!list) return;
    for (LIST* node = list->next; node; node = node->next)
        if (IFACESTATMODIFIER* entry = ifacestatmodifier_Of(node)) entry->value = 0.0f;
}

// Null starts the walk. Matching is by address, so pass the pointer returned last; a copy yields
// null, as does the last entry.
IFACESTATMODIFIER* FindNextStatModifier(LIST* list, const IFACESTATMODIFIER* modifier) {
    if (!list) return nullptr;
    if (!modifier) return list->next ? ifacestatmodifier_Of(list->next) : nullptr;
    for (LIST* node = list->next; node; node = node->next)
        if (ifacestatmodifier_Of(node) == modifier) return node->next ? ifacestatmodifier_Of(node->next) : nullptr;
    return nullptr;
}

void SortStatModifiers(LIST* list) {
    if (!list) return;
    // Neighbour swaps of the records, pass after pass, until a pass swaps nothing.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (LIST* node = list->next; node && node->next; node = node->next) {
            IFACESTATMODIFIER* a = ifacestatmodifier_Of(node);
            IFACESTATMODIFIER* b = ifacestatmodifier_Of(node->next);
            // Equal ids must not swap, or the passes would never end.
            if (!a || !b || a->statId <= b->statId) continue;
            std::swap(node->data, node->next->data);
            // The release member moves with its data, so each record is still freed the right way.
            std::swap(node->release, node->next->release);
            swapped = true;
        }
    }
}

void FreeStatModifierList(LIST* list) {
    if (list) list->DeleteAll();
}

// Null means no name: an unknown id, an empty name or no loaded database.
const char* GetStatModifierName(HOSTCONTEXT* context, const IFACESTATMODIFIER* modifier) {
    if (!modifier) return nullptr;
    const std::int32_t id = modifier->statId;
    if (id < 1000) {
        if (!Def::HasDatabase()) return nullptr;
        const Def::SubSkill* row = Def::GetSubSkills().Find(id);
        return row ? ifacestatmodifier_Named(&row->Name) : nullptr;
    }
    if (id < 2000) {
        if (!Def::HasDatabase()) return nullptr;
        // Skill rows are offset by 1000: id 1042 looks up row 42.
        const Def::Skill* row = Def::GetSkills().Find(id - 1000);
        return row ? ifacestatmodifier_Named(&row->Name) : nullptr;
    }
    if (id < 2100) return ifacestatmodifier_Text(context, static_cast<std::uint16_t>(id - 2030));
    // Only the last digit picks the text here: 2213 gives 80 + 3 = 83.
    if (id < 2300) return ifacestatmodifier_Text(context, static_cast<std::uint16_t>(80 + (id - 2200) % 10));
    if (id == 3500) return ifacestatmodifier_Text(context, 2000);
    if (id == 3501) return ifacestatmodifier_Text(context, 2001);
    return nullptr;
}
