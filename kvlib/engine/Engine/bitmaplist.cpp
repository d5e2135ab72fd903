/*
 * Counts in a hash how often each bitmap was added, with the bitmap's address as key, and holds
 * one bitmap reference per addition. References is the sum of those counts and Distinct the number
 * of entries; Add and Remove keep both in step. Adding does not touch the driver: AttachAll
 * attaches what is listed at that moment, while the last Remove, DetachAll and Destroy detach.
 */
#include "engine/Engine/bitmaplist.h"

#include <cstdlib>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/ram.h"

namespace {

constexpr const char* kModule = "engine/Engine/BitmapList";

// A macro, so that __LINE__ gives the line of the failing call.
#define BITMAPLIST_ERROR(message) kvBitmap_LogError(kModule, __LINE__, message)

kvBitmap* NodeBitmap(HashNode* Node, std::int32_t* Count) {
    const void* key = nullptr;
    HashNode_GetContents(Node, &key, Count);
    return const_cast<kvBitmap*>(static_cast<const kvBitmap*>(key));
}

// Drops one held reference; the list's pointer is a copy, so the bitmap's owners keep theirs.
void DropReference(kvBitmap* Bitmap) {
    kvBitmap* copy = Bitmap;
    kvBitmap_Destroy(&copy);
}

}  // namespace

BitmapList* BitmapList_Create() {
    auto* list = static_cast<BitmapList*>(Ram_AllocClear(sizeof(BitmapList)));
    if (!list) return nullptr;
    list->Counts = Hash_Create();
    if (!list->Counts) {
        std::free(list);
        return nullptr;
    }
    return list;
}

int BitmapList_Destroy(BitmapList* List) {
    if (!List) return 1;
    int result = 1;
    if (List->Counts) {
        for (HashNode* node = Hash_WalkNext(List->Counts, nullptr); node; node = Hash_WalkNext(List->Counts, node)) {
            std::int32_t count = 0;
            kvBitmap* bitmap = NodeBitmap(node, &count);
            // Detaching comes first because the last dropped reference may free the bitmap. One
            // reference is dropped per addition, matching what Add took.
            if (!kvBitmap_DetachDriver(bitmap, true)) result = 0;
            for (std::int32_t i = 0; i < count; ++i) DropReference(bitmap);
        }
        Hash_Destroy(List->Counts);
    }
    std::free(List);
    return result;
}

int BitmapList_Add(BitmapList* List, kvBitmap* Bitmap) {
    // 0 covers null arguments and a failed Hash_Add as well as a repeat, so it does not prove that
    // the bitmap is listed; BitmapList_Has does.
    if (!List || !List->Counts || !Bitmap) return 0;
    // Taken for repeated additions too, so each of them needs its own Remove.
    kvBitmap_CreateRef(Bitmap);
    ++List->References;
    std::int32_t count = 0;
    if (HashNode* node = Hash_Get(List->Counts, Bitmap, &count)) {
        HashNode_SetValue(node, count + 1);
        return 0;
    }
    if (!Hash_Add(List->Counts, Bitmap, 1)) {
        // Without an entry the list cannot hand the reference back later.
        --List->References;
        DropReference(Bitmap);
        BITMAPLIST_ERROR("BitmapList_Add : Hash_Add failed.");
        return 0;
    }
    ++List->Distinct;
    return 1;
}

int BitmapList_Remove(BitmapList* List, kvBitmap* Bitmap) {
    if (!List || !List->Counts || !Bitmap) return 1;
    std::int32_t count = 0;
    HashNode* node = Hash_Get(List->Counts, Bitmap, &count);
    if (!node || count <= 0) return 1;
    const std::int32_t remaining = count - 1;
    // Detached before anything is changed, so after a failure the count and the reference still
    // stand and Remove can be called again. With three additions, the first two calls return 0 and
    // only the third detaches and returns 1.
    if (remaining == 0 && !kvBitmap_DetachDriver(Bitmap, true)) {
        BITMAPLIST_ERROR("BitmapList_Remove:  kvBitmap_DetachDriver failed.");
        return 0;
    }
    --List->References;
    // The bitmap may be gone after this; the lines below use only the node.
    DropReference(Bitmap);
    if (remaining == 0) {
        Hash_Remove(List->Counts, node);
        --List->Distinct;
        return 1;
    }
    HashNode_SetValue(node, remaining);
    return 0;
}

bool BitmapList_Has(BitmapList* List, kvBitmap* Bitmap) {
    if (!List || !List->Counts || !Bitmap) return false;
    std::int32_t count = 0;
    return Hash_Get(List->Counts, Bitmap, &count) && count > 0;
}

int BitmapList_AttachAll(BitmapList* List, DRV_Driver* Driver, float Gamma) {
    if (!List || !List->Counts) return 0;
    for (HashNode* node = Hash_WalkNext(List->Counts, nullptr); node; node = Hash_WalkNext(List->Counts, node)) {
        std::int32_t count = 0;
        kvBitmap* bitmap = NodeBitmap(node, &count);
        // Bitmaps handled before a failing one stay attached; DetachAll can undo that.
        if (!kvBitmap_SetGammaValue(bitmap, Gamma)) {
            BITMAPLIST_ERROR("BitmapList_AttachAll : SetGamma failed");
            return 0;
        }
        if (!kvBitmap_AttachToDriver(bitmap, Driver, 0)) {
            BITMAPLIST_ERROR("BitmapList_AttachAll : AttachToDriver failed");
            return 0;
        }
    }
    return 1;
}

int BitmapList_DetachAll(BitmapList* List) {
    if (!List || !List->Counts) return 0;
    int result = 1;
    for (HashNode* node = Hash_WalkNext(List->Counts, nullptr); node; node = Hash_WalkNext(List->Counts, node)) {
        std::int32_t count = 0;
        if (!kvBitmap_DetachDriver(NodeBitmap(node, &count), true)) result = 0;
    }
    return result;
}

int BitmapList_SetGamma(BitmapList* List, float Gamma) {
    if (!List || !List->Counts) return 0;
    for (HashNode* node = Hash_WalkNext(List->Counts, nullptr); node; node = Hash_WalkNext(List->Counts, node)) {
        std::int32_t count = 0;
        // After a failure, bitmaps already visited keep the new gamma.
        if (!kvBitmap_SetGammaCorrection(NodeBitmap(node, &count), Gamma, true)) {
            BITMAPLIST_ERROR("BitmapList_SetGamma : SetGamma failed.");
            return 0;
        }
    }
    return 1;
}
