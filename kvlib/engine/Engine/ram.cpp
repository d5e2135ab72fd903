#include "engine/Engine/ram.h"

#include <cstddef>
#include <cstdlib>

void* Ram_Alloc(std::uint32_t size) { return std::malloc(size); }

void* Ram_AllocClear(std::uint32_t size) {
    // Rounded in 64 bits so sizes near 4 GiB do not wrap to a tiny block.
    const std::size_t rounded = (static_cast<std::size_t>(size) + 3) & ~static_cast<std::size_t>(3);
    return std::calloc(1, rounded);
}

void* Ram_Realloc(void* block, std::uint32_t size) {
    if (!block) return std::malloc(size);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}
void Ram_Free(void* block) { std::free(block); }
