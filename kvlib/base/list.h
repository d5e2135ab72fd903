// Intrusive doubly linked list node; a list is a head node followed by its entries.
#pragma once

#include "base/object.h"
#include "base/owneddata.h"

// DeleteAll releases the data each following node owns.
class LIST : public MEMOBJECT, public OWNEDDATA {
public:
    explicit LIST(void* data = nullptr);
    virtual ~LIST();  // unlinks the node from its neighbours

    void Append(LIST* node);       // behind the last node of this chain
    void InsertAfter(LIST* node);  // directly behind this node
    void Remove(LIST* node);       // null: this node; a node not in the chain: nothing
    void Unlink();
    // Deletes every following node, releasing its data through its release function,
    // then deletes this node (whose own data is left alone).
    void DeleteAll();
    bool HasNext() const { return next != nullptr; }
    unsigned Count() const;  // this node included
    LIST* prev;
    LIST* next;
};
