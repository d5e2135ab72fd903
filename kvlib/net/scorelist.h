// The world client's ranking: score entries kept in falling score order.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "platform/win32/types.h"

struct SCOREENTRY {
    DWORD id = 0;
    std::int16_t count = 0;
    std::int16_t score = 0;
};

// What CopyOut fills: room for capacity entries at entries.
struct SCORETABLE {
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    SCOREENTRY* entries = nullptr;
};

// An entry goes behind every entry of a score not below its own, so equal scores keep
// the order they arrived in. No lock: one thread uses it.
class SCORELIST : public MEMOBJECT {
public:
    SCORELIST();
    ~SCORELIST();
    SCORELIST(const SCORELIST&) = delete;
    SCORELIST& operator=(const SCORELIST&) = delete;

    // Replaces count and score of an existing entry where it stands; a new id is inserted.
    void Set(DWORD id, std::int16_t count, std::int16_t score);
    // Kind 1: count and score up by one; kind 2: score down by one; a missing id is
    // created first with 0 and 0. The entry moves when it has left its place.
    void Update(DWORD id, int kind);
    void Clear();
    void CopyOut(SCORETABLE* table) const;

private:
    LIST* Find(DWORD id) const;
    void Insert(LIST* node);

    LIST head;
};
