/*
 * Builds and takes apart chains of nodes by rewiring prev and next, with no separate list object.
 * Append and InsertAfter expect a node that hangs on no other chain, since they overwrite links in
 * it without mending its old neighbours.
 */
#include "base/list.h"

LIST::LIST(void* payload) : OWNEDDATA(payload), prev(nullptr), next(nullptr) {}

LIST::~LIST() {
    // Only the neighbours are mended; this node's own links are left as they were.
    if (prev) prev->next = next;
    if (next) next->prev = prev;
}

void LIST::Append(LIST* node) {
    LIST* last = this;
    while (last->next) last = last->next;
    // The node's own next is kept, so a whole chain can be hung on by its first node.
    last->next = node;
    node->prev = last;
}

void LIST::InsertAfter(LIST* node) {
    node->prev = this;
    node->next = next;
    if (next) next->prev = node;
    next = node;
}

void LIST::Remove(LIST* node) {
    if (!node) {
        Unlink();
        return;
    }
    // The search runs forward from this node, so earlier nodes are not found.
    for (LIST* walk = this; walk; walk = walk->next) {
        if (walk == node) {
            node->Unlink();
            return;
        }
    }
}

void LIST::Unlink() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

void LIST::DeleteAll() {
    while (next) {
        LIST* node = next;
        node->ReleaseData();
        delete node;  // its destructor unlinks it, so next moves on
    }
    delete this;
}

unsigned LIST::Count() const {
    unsigned count = 0;
    for (const LIST* walk = this; walk; walk = walk->next) ++count;
    return count;
}
