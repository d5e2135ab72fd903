// The geometry record a puppet keeps for its body.
#pragma once

#include <cstdint>

struct kvBody;

struct kvPuppetGeometryArray {
    std::uint16_t count;
    void* elements;  // freed with the record
};

struct kvPuppetGeometryPair {
    std::int32_t count;
    void* elements;  // not owned
};

struct kvPuppetGeometry {
    kvBody* body;
    kvPuppetGeometryArray geometry[2];
    kvPuppetGeometryPair pairs[4];
    std::int32_t indexes[2];  // -1 at creation
    void* extra[2];
};

kvPuppetGeometry* kvPuppetGeometry_Create(kvBody* Body);  // null on allocation failure
// Frees the two geometry arrays and the record, clears the pairs and the handle.
void kvPuppetGeometry_Destroy(kvPuppetGeometry** Handle);
