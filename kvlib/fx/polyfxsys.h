// The world's poly effects (decals and flat effect polygons). The effects subsystem's
// own work draws and retires them; this one keeps every record it is given, in order,
// so that what the world hands it can be read back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/World/userpoly.h"
#include "fx/worldgfx.h"

struct kvBitmap;

// One poly effect, made by the caller and owned by the system once added.
struct POLYFXRECORD {
    static constexpr int MaxVertices = 10;
    std::uint32_t remaining = 0;
    std::uint32_t lifetime = 0;
    std::uint8_t retired = 0;
    POLYFXRECORD* next = nullptr;
    kvBitmap* texture = nullptr;
    std::int32_t vertexCount = 0;
    kvUserVertex vertices[MaxVertices]{};
    kvUserPoly* poly = nullptr;
};

class POLYFXSYS : public BASEWORLDGFX {
public:
    struct Added {
        std::uint16_t type;
        std::uint32_t lifetime;
        const POLYFXRECORD* record;
        std::uint8_t permanent;
    };

    explicit POLYFXSYS(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {}

    // Takes the record (null is refused); both lifetime fields become the value.
    bool AddPolyFx(std::uint16_t type, std::uint32_t lifetime, POLYFXRECORD* record, std::uint8_t permanent);

    const std::vector<Added>& GetAdded() const { return added; }

private:
    std::vector<std::unique_ptr<POLYFXRECORD>> records;
    std::vector<Added> added;
};
