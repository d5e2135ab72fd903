// Pools of fixed-size records carved from zero-filled blocks, with a stack of freed
// elements that are handed out again first.
#pragma once

#include <cstdint>

struct kvBlockPool_Block {
    kvBlockPool_Block* next;
    std::uint8_t* memory;
    std::uint8_t* cursor;   // the next unused byte
    std::int32_t size;      // bytes
    std::int32_t bytesLeft;
};

struct kvBlockPool {
    std::int32_t elementSize;  // the requested size rounded up to a multiple of 4
    kvBlockPool_Block* currentBlock;
    kvBlockPool_Block* firstBlock;  // new blocks are added here
    std::uint32_t growth;           // elements per block added later
    std::int32_t freeTop;
    std::int32_t freeCapacity;
    void** freeStack;
    std::int32_t inUse;
};

// Null on failure, for an element size below 1 or a negative first block.
kvBlockPool* kvBlockPool_Create(std::int32_t elementSize, std::int32_t firstBlockElements, std::uint32_t growth);
// A zero-filled element, the most recently freed one first; null when no block can be had.
void* kvBlockPool_Alloc(kvBlockPool* pool);
// Zeroes the element and stacks it for reuse; 0 when the free stack could not grow.
int kvBlockPool_Free(kvBlockPool* pool, void* element);
// Makes current the first block with room for more than one element, else adds a block
// of elements at the head; 0 when that allocation fails (or elements is 0).
int kvBlockPool_Grow(kvBlockPool* pool, std::uint32_t elements);
// Forgets every element: all blocks rewound and zeroed, the head block current.
void kvBlockPool_Reset(kvBlockPool* pool);
// Frees everything and sets *pool to null; a null pool is ignored.
void kvBlockPool_Destroy(kvBlockPool** pool);
