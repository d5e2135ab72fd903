/*
 * Keeps time-stamped entries in a linked list whose head is a bare node and whose other nodes are
 * the entries themselves. Add and AddGrouped both get their entry from Take, which pulls out a
 * matching one or creates it, and differ only in where they link it back. Nothing expires by
 * itself: entries age out when RemoveExpired is called.
 */
#include "iface/ifacerecentlist.h"

#include <cmath>

namespace {

// ASCII only: the names are player names, and the comparison must not follow a locale.
char ifacerecentlist_Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ifacerecentlist_SameName(const char* a, const char* b) {
    // No name equals only no name; it does not match an empty one.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (ifacerecentlist_Lower(*a) != ifacerecentlist_Lower(*b)) return false;
    // Equal only if both ended together: "Bob" and "bobby" differ here.
    return *a == *b;
}

}  // namespace

IFACERECENTLISTENTRY::IFACERECENTLISTENTRY(float timeStamp, std::int32_t key, const char* name, std::int32_t id)
    : timeStamp(timeStamp), key(key), nameSize(0), name(name ? name : ""), id(id) {
    SetData(this);
    // "Bob" gives 4, an empty name 1 and a null name 0, which is how Name() tells the last two
    // apart.
    if (name) nameSize = static_cast<std::int32_t>(this->name.size() + 1);
}

bool IFACERECENTLISTENTRY::IsSame(std::int32_t otherKey, const char* otherName, std::int32_t otherId) const {
    return key == otherKey && id == otherId && ifacerecentlist_SameName(Name(), otherName);
}

IFACERECENTLIST::IFACERECENTLIST(float lifetime) : lifetime(lifetime) {}

IFACERECENTLIST::~IFACERECENTLIST() { Clear(); }

// The entry returned is in no list; the caller must link it or it leaks.
IFACERECENTLISTENTRY* IFACERECENTLIST::Take(float time, std::int32_t key, const char* name, std::int32_t id) {
    for (LIST* node = entries.next; node; node = node->next) {
        IFACERECENTLISTENTRY* entry = Entry(node);
        if (entry->IsSame(key, name, id)) {
            entry->Unlink();
            entry->timeStamp = time;
            return entry;
        }
    }
    return new IFACERECENTLISTENTRY(time, key, name, id);
}

void IFACERECENTLIST::Add(float time, std::int32_t key, const char* name, std::int32_t id) {
    entries.InsertAfter(Take(time, key, name, id));
}

void IFACERECENTLIST::AddGrouped(float time, std::int32_t key, const char* name, std::int32_t id) {
    // Taken out before the search, so the entry cannot be its own insertion point. With keys 7, 5,
    // 5, 7, 5, a new 5 goes behind the second 5.
    IFACERECENTLISTENTRY* entry = Take(time, key, name, id);
    LIST* after = &entries;
    LIST* node = entries.next;
    while (node && Entry(node)->key != key) node = node->next;
    while (node && Entry(node)->key == key) {
        after = node;
        node = node->next;
    }
    after->InsertAfter(entry);
}

void IFACERECENTLIST::RemoveExpired(float now) {
    if (lifetime < 0.01f) return;
    for (LIST* node = entries.next; node;) {
        // Read before the delete, which destroys the node.
        LIST* next = node->next;
        // With a lifetime of 10 and now at 100, stamps 89 and 111 go and 90 stays. The absolute
        // difference also clears entries left in the future when the clock is set back.
        if (std::fabs(Entry(node)->timeStamp - now) > lifetime) delete Entry(node);  // unlinks itself
        node = next;
    }
}

// Ends only because each deleted entry unlinks itself, which moves entries.next on.
void IFACERECENTLIST::Clear() {
    while (entries.next) delete Entry(entries.next);
}

IFACERECENTLISTENTRY* IFACERECENTLIST::Next(const IFACERECENTLISTENTRY* entry) const {
    if (!entry) return entries.next ? Entry(entries.next) : nullptr;
    for (LIST* node = entries.next; node; node = node->next)
        if (Entry(node) == entry) return node->next ? Entry(node->next) : nullptr;
    return nullptr;
}
