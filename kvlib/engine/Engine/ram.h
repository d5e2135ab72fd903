// The engine's heap wrappers. Blocks are released with the standard free.
#pragma once

#include <cstdint>

void* Ram_Alloc(std::uint32_t size);       // null on failure
void* Ram_AllocClear(std::uint32_t size);  // zero-filled, size rounded up to a multiple of 4; null on failure
// A null block allocates; size 0 frees the block and answers null; on failure the
// old block stays valid and null is answered.
void* Ram_Realloc(void* block, std::uint32_t size);
void Ram_Free(void* block);  // null is ignored

// Frees the block a record pointer holds and clears the pointer; a null pointer is ignored.
template <class T>
void Ram_FreeAndNull(T** pointer) {
    if (!pointer) return;
    Ram_Free(*pointer);
    *pointer = nullptr;
}
