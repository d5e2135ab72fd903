// The cache of the server's data blocks: small byte blocks by category (0 to 9) and
// 32-bit id, answered while fresh; a block missing or stale is asked of the owner
// (message 5101) at most once per PendingMs, and the owner is told who waited when
// it arrives (message 5102). The blocks are not interpreted here.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/hashlist.h"
#include "base/list.h"
#include "platform/win32/types.h"

class LOCALRECEIVER;

// Message 5101: ask the server for this block.
struct GLOBALDBREQUEST {
    WORD category;
    std::uint32_t id;
};
// Message 5102: the block arrived; these requesters were waiting.
struct GLOBALDBANSWER {
    WORD category;
    std::uint32_t id;
    const void* data;
    WORD length;
    std::int32_t count;
    const std::int32_t* requesters;
};
static_assert(sizeof(GLOBALDBREQUEST) == 8);
static_assert(sizeof(GLOBALDBANSWER) == 32);

class GLOBALRESOURCENODE : public HASHNODE {
public:
    ~GLOBALRESOURCENODE() override = default;
    std::unique_ptr<std::byte[]> block;  // null for a placeholder
    WORD length = 0;
    std::uint32_t stamp = 0;  // GetTimeMs when stored
};

class QUERYLIST : public LIST {
public:
    QUERYLIST(WORD category, std::uint32_t id, std::int32_t requester)
        : category(category), id(id), requester(requester) {}
    WORD category;
    std::uint32_t id;
    std::int32_t requester;
};

class GlobalDatabase {
public:
    static constexpr WORD Categories = 10;
    static constexpr int Buckets = 512;
    static constexpr std::uint32_t MsgRequest = 5101;
    static constexpr std::uint32_t MsgAnswer = 5102;
    static constexpr std::uint32_t FreshMs = 1800000;  // a block with data
    static constexpr std::uint32_t PendingMs = 2000;   // a placeholder

    explicit GlobalDatabase(LOCALRECEIVER* owner);
    ~GlobalDatabase();
    GlobalDatabase(const GlobalDatabase&) = delete;
    GlobalDatabase& operator=(const GlobalDatabase&) = delete;

    // True with the cached block when a fresh one is held; the block stays valid until the
    // next Add, Remove or Lookup of the id replaces it. Otherwise false with null and 0, and
    // the block is asked for unless a request is still pending; a requester of 0 or more is
    // remembered for the answer.
    bool Lookup(WORD category, std::uint32_t id, const void** data, WORD* length, std::int32_t requester);
    // Stores a copy of a block from the server and answers who waited; false for a category
    // above 9. A length of 0 stores a placeholder.
    bool Add(WORD category, std::uint32_t id, const void* data, WORD length);
    void Remove(WORD category, std::uint32_t id);
    void QueueQuery(WORD category, std::uint32_t id, std::int32_t requester);
    bool InsertNode(HASHLIST* table, std::uint32_t id, const void* data, WORD length);

    std::size_t PendingQueries() const;

private:
    GLOBALRESOURCENODE* Find(WORD category, std::uint32_t id) const;

    LOCALRECEIVER* owner;
    LIST queries;  // head; newest first
    // The owner may call back in while it handles a message sent under the lock.
    mutable std::recursive_mutex lock;
    std::unique_ptr<HASHLIST> tables[Categories];
};
