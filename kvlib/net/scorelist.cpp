/*
 * Keeps score entries in a linked list behind a head node that carries no entry. Insert picks a
 * node's place by score; Set and Update look ids up by walking the list, and CopyOut hands out its
 * front part.
 */
#include "net/scorelist.h"

#include <limits>

namespace {

SCOREENTRY& scorelist_Entry(LIST* node) { return *static_cast<SCOREENTRY*>(node->data); }

// Scores stop at the ends of their 16 bits rather than wrapping round to the other end.
std::int16_t scorelist_Add(std::int16_t value, int delta) {
    // The sum is an int, so 32767 + 1 is held as 32768 and then cut back to 32767.
    const int sum = value + delta;
    if (sum > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    if (sum < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(sum);
}

}  // namespace

SCORELIST::SCORELIST() = default;

SCORELIST::~SCORELIST() { Clear(); }

LIST* SCORELIST::Find(DWORD id) const {
    for (LIST* walk = head.next; walk; walk = walk->next) {
        if (scorelist_Entry(walk).id == id) return walk;
    }
    return nullptr;
}

// With scores 9, 5, 2 in the list, a new 5 goes between the old 5 and the 2.
void SCORELIST::Insert(LIST* node) {
    const std::int16_t score = scorelist_Entry(node).score;
    LIST* behind = &head;
    for (LIST* walk = head.next; walk && scorelist_Entry(walk).score >= score; walk = walk->next) behind = walk;
    behind->InsertAfter(node);
}

void SCORELIST::Set(DWORD id, std::int16_t count, std::int16_t score) {
    if (LIST* node = Find(id)) {
        scorelist_Entry(node).count = count;
        scorelist_Entry(node).score = score;
        return;
    }
    auto* node = new LIST;
    node->SetOwnedData(new SCOREENTRY{id, count, score});
    Insert(node);
}

void SCORELIST::Update(DWORD id, int kind) {
    LIST* node = Find(id);
    if (!node) {
        Set(id, 0, 0);
        node = Find(id);
    }
    SCOREENTRY& entry = scorelist_Entry(node);
    // The entry exists by now, so an unknown kind still leaves a new id behind with 0 and 0.
    if (kind == 1) {
        entry.count = scorelist_Add(entry.count, 1);
        entry.score = scorelist_Add(entry.score, 1);
    } else if (kind == 2) {
        entry.score = scorelist_Add(entry.score, -1);
    } else {
        return;
    }
    // The head has no data to compare with, so it is ruled out before the previous entry is read.
    const bool abovePrevious = node->prev != &head && entry.score > scorelist_Entry(node->prev).score;
    const bool belowNext = node->next && entry.score < scorelist_Entry(node->next).score;
    if (abovePrevious || belowNext) {
        // Unlinked first, or Insert's walk would meet the node itself.
        node->Unlink();
        Insert(node);
    }
}

void SCORELIST::Clear() {
    while (LIST* node = head.next) {
        node->ReleaseData();
        delete node;
    }
}

void SCORELIST::CopyOut(SCORETABLE* table) const {
    if (!table) return;
    table->count = 0;
    if (!table->entries) return;
    // The count doubles as write index, so it never exceeds capacity.
    for (LIST* walk = head.next; walk && table->count < table->capacity; walk = walk->next) {
        table->entries[table->count++] = scorelist_Entry(walk);
    }
}
