// Plain arrays of transforms, as poses hold them.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvXFArray {
    std::int32_t count;
    kvTransform* elements;  // a block of its own
};

// Count identity transforms; null on allocation failure or a negative count.
kvXFArray* kvXFArray_Create(std::int32_t Count);
void kvXFArray_Destroy(kvXFArray** Handle);  // null handles are ignored
kvTransform* kvXFArray_GetElements(kvXFArray* Array, std::int32_t* Count);
