/*
 * Creates and frees the geometry record. The record owns its two geometry arrays, while the body
 * and the pair elements are only borrowed.
 */
#include "engine/Actor/puppetgeometry.h"

#include "engine/Engine/ram.h"

kvPuppetGeometry* kvPuppetGeometry_Create(kvBody* Body) {
    auto* record = static_cast<kvPuppetGeometry*>(Ram_AllocClear(sizeof(kvPuppetGeometry)));
    if (!record) return nullptr;
    record->body = Body;
    for (kvPuppetGeometryArray& array : record->geometry) array = {0, nullptr};
    for (kvPuppetGeometryPair& pair : record->pairs) pair = {0, nullptr};
    record->indexes[0] = record->indexes[1] = -1;
    record->extra[0] = record->extra[1] = nullptr;
    return record;
}

// A null or already cleared handle is ignored, so destroying twice through one handle does
// nothing.
void kvPuppetGeometry_Destroy(kvPuppetGeometry** Handle) {
    if (!Handle || !*Handle) return;
    kvPuppetGeometry* record = *Handle;
    for (kvPuppetGeometryArray& array : record->geometry) {
        Ram_Free(array.elements);
        array = {0, nullptr};
    }
    // Pair elements belong elsewhere: they are forgotten, not freed.
    for (kvPuppetGeometryPair& pair : record->pairs) pair = {0, nullptr};
    Ram_FreeAndNull(Handle);
}
