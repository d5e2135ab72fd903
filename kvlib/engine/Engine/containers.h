// The engine's bookkeeping containers: a hash from pointers to one integer each, and a
// stack of pointers. Their nodes come from process-wide pools started by reference count;
// a table or stack must be destroyed before the last List_Stop.
#pragma once

#include <cstdint>

struct HashNode {
    HashNode* Next;
    HashNode* Prev;
    const void* Key;
    std::int32_t Value;
    std::int32_t Bucket;
};

struct Hash {
    HashNode** Slots;  // 1011 entries: 0 unused, 1..1009 buckets, 1010 the head sentinel
};

struct PtrStack {
    PtrStack* Next;
    void* Data;
};

int List_Start();  // 1; 0 when a pool cannot be made
int List_Stop();   // 1

Hash* Hash_Create();
void Hash_Destroy(Hash* Table);
HashNode* Hash_Add(Hash* Table, const void* Key, std::int32_t Value);
HashNode* Hash_Get(Hash* Table, const void* Key, std::int32_t* Value);  // the newest node of that key
void Hash_Remove(Hash* Table, HashNode* Node);
HashNode* Hash_WalkNext(Hash* Table, HashNode* Node);  // null node starts; null at the end
void HashNode_GetContents(HashNode* Node, const void** Key, std::int32_t* Value);
void HashNode_SetValue(HashNode* Node, std::int32_t Value);

PtrStack* PtrStack_Create();
void PtrStack_Destroy(PtrStack* Stack);
void PtrStack_Push(PtrStack* Stack, void* Pointer);
void* PtrStack_Pop(PtrStack* Stack);   // null when empty or null
void* PtrStack_Peek(PtrStack* Stack);  // null when empty or null
