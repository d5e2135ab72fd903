// Recent, time-stamped entries that expire after a fixed lifetime, newest first: the
// HUD's direct-chat partners (20 s) and the overlay's recent chat texts per actor (10 s).
#pragma once

#include <cstdint>
#include <string>

#include "base/list.h"

// An entry is its own list node. Two entries are the same when their keys and ids are
// equal and their names are equal ignoring case.
class IFACERECENTLISTENTRY : public LIST {
public:
    // A null name is kept as none (name size 0).
    IFACERECENTLISTENTRY(float timeStamp, std::int32_t key, const char* name, std::int32_t id);
    ~IFACERECENTLISTENTRY() override = default;  // unlinks itself; the name is a member

    bool IsSame(std::int32_t otherKey, const char* otherName, std::int32_t otherId) const;
    const char* Name() const { return nameSize > 0 ? name.c_str() : nullptr; }

    float timeStamp;
    std::int32_t key;
    std::int32_t nameSize;  // the name's length + 1; 0 without a name
    std::string name;
    std::int32_t id;
};

class IFACERECENTLIST {
public:
    explicit IFACERECENTLIST(float lifetime);
    virtual ~IFACERECENTLIST();  // deletes every entry
    IFACERECENTLIST(const IFACERECENTLIST&) = delete;
    IFACERECENTLIST& operator=(const IFACERECENTLIST&) = delete;

    // The same entry moves first with the new time stamp; otherwise a new one goes first.
    void Add(float time, std::int32_t key, const char* name, std::int32_t id);
    // As Add, but the entry goes behind the last entry of the first run of entries with
    // its key, so entries of one key stay together; first when the key has none.
    void AddGrouped(float time, std::int32_t key, const char* name, std::int32_t id);
    // Deletes every entry stamped more than the lifetime away from now, either way; a
    // lifetime below 0.01 keeps everything.
    void RemoveExpired(float now);
    void Clear();
    // Null gives the first entry; an entry of the list the one after it; an entry that
    // is not (or no longer) in the list gives null. The entry given is never read, so a
    // deleted one may be passed.
    IFACERECENTLISTENTRY* Next(const IFACERECENTLISTENTRY* entry) const;

    static std::int32_t GetKey(const IFACERECENTLISTENTRY* entry) { return entry ? entry->key : 0; }
    static const char* GetName(const IFACERECENTLISTENTRY* entry) { return entry ? entry->Name() : nullptr; }
    static std::int32_t GetId(const IFACERECENTLISTENTRY* entry) { return entry ? entry->id : 0; }

    float GetLifetime() const { return lifetime; }
    unsigned Count() const { return entries.Count() - 1; }

private:
    // The same entry taken out of the list with its new stamp, or a new one.
    IFACERECENTLISTENTRY* Take(float time, std::int32_t key, const char* name, std::int32_t id);
    static IFACERECENTLISTENTRY* Entry(LIST* node) { return static_cast<IFACERECENTLISTENTRY*>(node); }

    float lifetime;
    LIST entries;  // the head; every following node is an IFACERECENTLISTENTRY
};
