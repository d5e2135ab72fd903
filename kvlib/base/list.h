// Intrusive doubly linked list node; a list is a head node followed by its entries.
#pragma once

#include "base/object.h"

class LIST : public MEMOBJECT {
public:
    // How DeleteAll releases a node's data; null means the node does not own it.
    using DataRelease = void (*)(void* data);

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
    // The node does not own data set here.
    void SetData(void* newData) {
        data = newData;
        release = nullptr;
    }

    // Hands the data to the node: DeleteAll destroys it as a T.
    template <class T>
    void SetOwnedData(T* object) {
        data = object;
        release = [](void* p) { delete static_cast<T*>(p); };
    }
    // Hands raw memory from malloc to the node: DeleteAll frees it.
    void SetOwnedRawData(void* block);

    void* data;
    LIST* prev;
    LIST* next;
    DataRelease release = nullptr;
};
