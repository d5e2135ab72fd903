/*
 * Allocates a counted array of transforms as two blocks, a small header and a separate element
 * block, and frees both together. Creation returns either a fully initialised array or null. A
 * count of zero is valid and leaves the element pointer null.
 */
#include "engine/Actor/xfarray.h"

#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"

kvXFArray* kvXFArray_Create(std::int32_t Count) {
    // The product is formed in 64 bits, because the 32-bit cast at the allocation below would cut
    // a larger size short.
    if (Count < 0 || static_cast<std::uint64_t>(Count) * sizeof(kvTransform) > UINT32_MAX) {
        kvErrorLog_Record(-1, "kvlib/engine/Actor/xfarray", "RELEASE", __LINE__, "", nullptr);
        return nullptr;
    }
    auto* array = static_cast<kvXFArray*>(Ram_Alloc(sizeof(kvXFArray)));
    if (!array) return nullptr;
    array->count = Count;
    array->elements = nullptr;
    if (Count > 0) {
        array->elements = static_cast<kvTransform*>(Ram_Alloc(static_cast<std::uint32_t>(Count * sizeof(kvTransform))));
        if (!array->elements) {
            Ram_Free(array);
            return nullptr;
        }
        for (std::int32_t i = 0; i < Count; ++i) kvTransform_SetIdentity(&array->elements[i]);
    }
    return array;
}

void kvXFArray_Destroy(kvXFArray** Handle) {
    if (!Handle || !*Handle) return;
    Ram_Free((*Handle)->elements);
    Ram_FreeAndNull(Handle);
}

kvTransform* kvXFArray_GetElements(kvXFArray* Array, std::int32_t* Count) {
    if (Count) *Count = Array ? Array->count : 0;
    return Array ? Array->elements : nullptr;
}
