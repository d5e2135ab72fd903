/*
 * Keeps byte blocks in one hash table per category and, in a separate list, who waits for the
 * missing ones. A Lookup without a usable block stores an empty placeholder, queues the requester
 * and asks the owner; a later Add replaces the placeholder, takes the matching requesters off the
 * list and names them to the owner in one message. The recursive lock is held around work on the
 * query list, including the answer sent to the owner.
 */
#include "kelvara/globaldatabase.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/frametick.h"

namespace {

// The tables use int keys, so ids above 2147483647 become negative, for example 4294967295 becomes
// -1; different ids still give different keys.
int GlobalDatabaseKey(std::uint32_t id) { return static_cast<int>(id); }

}  // namespace

GlobalDatabase::GlobalDatabase(LOCALRECEIVER* owner) : owner(owner) {
    for (auto& table : tables) table = std::make_unique<HASHLIST>(Buckets);
}

GlobalDatabase::~GlobalDatabase() {
    // Queries still waiting are not answered.
    while (LIST* node = queries.next) {
        node->Unlink();
        delete static_cast<QUERYLIST*>(node);
    }
    for (auto& table : tables) table.reset();
}

GLOBALRESOURCENODE* GlobalDatabase::Find(WORD category, std::uint32_t id) const {
    if (category >= Categories || !tables[category]) return nullptr;
    return static_cast<GLOBALRESOURCENODE*>(tables[category]->Find(GlobalDatabaseKey(id), nullptr, nullptr));
}

bool GlobalDatabase::InsertNode(HASHLIST* table, std::uint32_t id, const void* data, WORD length) {
    if (!table) return false;
    if (table->Find(GlobalDatabaseKey(id), nullptr, nullptr)) table->Remove(GlobalDatabaseKey(id), nullptr, nullptr);
    auto node = std::make_unique<GLOBALRESOURCENODE>();
    node->key = GlobalDatabaseKey(id);
    if (length > 0 && data) {
        // A failed allocation gives null instead of throwing; length then stays 0 and Lookup
        // treats the node as a placeholder.
        node->block.reset(new (std::nothrow) std::byte[length]);
        if (node->block) {
            std::memcpy(node->block.get(), data, length);
            node->length = length;
        }
    }
    node->stamp = GetTimeMs();
    table->InsertNode(node.get());  // a table that cannot grow throws and leaves the node ours
    node.release();
    return true;
}

void GlobalDatabase::QueueQuery(WORD category, std::uint32_t id, std::int32_t requester) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    try {
        for (LIST* node = queries.next; node; node = node->next) {
            // A requester already waiting for this block is not queued twice, so Add names it
            // once.
            const auto* query = static_cast<const QUERYLIST*>(node);
            if (query->category == category && query->id == id && query->requester == requester) return;
        }
        queries.InsertAfter(new QUERYLIST(category, id, requester));
    } catch (...) {
        LogMessage("Fatal error in globalrscdb add to querylist");
    }
}

bool GlobalDatabase::Lookup(WORD category, std::uint32_t id, const void** data, WORD* length,
                            std::int32_t requester) {
    if (data) *data = nullptr;
    if (length) *length = 0;
    if (category >= Categories) return false;
    if (const GLOBALRESOURCENODE* node = Find(category, id)) {
        // Unsigned subtraction stays right when the millisecond clock wraps: a stamp of 4294967290
        // and a time of 10 give an age of 16.
        const std::uint32_t age = GetTimeMs() - node->stamp;
        if (node->length > 0 && age <= FreshMs) {
            if (data) *data = node->block.get();
            if (length) *length = node->length;
            return true;
        }
        if (node->length == 0 && age <= PendingMs) {
            if (requester >= 0) QueueQuery(category, id, requester);
            return false;
        }
    }
    // Reached with no node, a block older than FreshMs or a placeholder older than PendingMs.
    // Placeholder and query go in before the owner is called, so an answer given inside that call
    // finds the requester and is not overwritten by the placeholder; the result is still false
    // then.
    InsertNode(tables[category].get(), id, nullptr, 0);
    if (requester >= 0) QueueQuery(category, id, requester);
    if (owner) {
        GLOBALDBREQUEST request{category, id};
        owner->Receive(MsgRequest, sizeof request, &request);
    }
    return false;
}

bool GlobalDatabase::Add(WORD category, std::uint32_t id, const void* data, WORD length) {
    if (category >= Categories || !tables[category]) return false;
    InsertNode(tables[category].get(), id, data, length);
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::vector<std::int32_t> waiting;
    try {
        for (LIST* node = queries.next; node;) {
            auto* query = static_cast<QUERYLIST*>(node);
            node = node->next;
            if (query->category != category || query->id != id) continue;
            waiting.push_back(query->requester);
            // Matching queries leave the list before the owner is called, so one queued during the
            // answer waits for the next Add.
            query->Unlink();
            delete query;
        }
        if (!waiting.empty() && owner) {
            const GLOBALRESOURCENODE* stored = Find(category, id);
            // The requester array is a local vector and is gone once Add returns. Waiters for a
            // block of length 0 are answered too, with null data.
            GLOBALDBANSWER answer{category,
                                  id,
                                  stored ? stored->block.get() : nullptr,
                                  stored ? stored->length : WORD{0},
                                  static_cast<std::int32_t>(waiting.size()),
                                  waiting.data()};
            owner->Receive(MsgAnswer, sizeof answer, &answer);
        }
    } catch (...) {
        LogMessage("Fatal error in globalrscdb send querylist");
    }
    return true;
}

void GlobalDatabase::Remove(WORD category, std::uint32_t id) {
    if (category >= Categories || !tables[category]) return;
    // Queries waiting for the id stay queued; a later Add of it still answers them.
    tables[category]->Remove(GlobalDatabaseKey(id), nullptr, nullptr);
}

std::size_t GlobalDatabase::PendingQueries() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::size_t count = 0;
    for (const LIST* node = queries.next; node; node = node->next) ++count;
    return count;
}
