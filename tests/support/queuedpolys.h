// The frame's queued user polygons of an engine, drawn through a driver that keeps them,
// the camera at the origin looking down -z. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "tests/support/recordingdriver.h"

namespace testsupport {

struct QueuedPoly {
    std::vector<float> xyz;  // camera space, x y z per corner
    std::uint32_t colour;    // the first corner's, packed
    std::uint32_t flags;
};

inline std::vector<QueuedPoly>& queuedpolys_Drawn() {
    static std::vector<QueuedPoly> drawn;
    return drawn;
}

inline std::int32_t queuedpolys_Record(const void* vertices, std::int32_t count, DRV_THandle*, const void*,
                                       std::uint32_t flags) {
    // The driver vertex: x, y, z, packed colour, then four floats.
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v, lu, lv;
    };
    static_assert(sizeof(Vertex) == 32);
    const auto* in = static_cast<const Vertex*>(vertices);
    QueuedPoly poly{{}, count > 0 ? in[0].colour : 0u, flags};
    for (std::int32_t i = 0; i < count; ++i) poly.xyz.insert(poly.xyz.end(), {in[i].x, in[i].y, in[i].z});
    queuedpolys_Drawn().push_back(poly);
    return 1;
}

class QueuedPolys {
public:
    explicit QueuedPolys(kvEngine* engine) : engine(engine) {
        EXPECT_EQ(User_EngineInit(engine), 1);
        const kvRect view{0, 639, 0, 479};
        camera = kvCamera_Create(1.6f, &view);
        EXPECT_NE(camera, nullptr);
        kvTransform identity{};
        kvTransform_SetIdentity(&identity);
        if (camera) kvCamera_SetTransform(camera, &identity);
        driver.RenderUserPoly = queuedpolys_Record;
        queuedpolys_Drawn().clear();
    }
    ~QueuedPolys() {
        User_EngineShutdown(engine);
        Ram_FreeAndNull(&camera);
        queuedpolys_Drawn().clear();
    }
    QueuedPolys(const QueuedPolys&) = delete;
    QueuedPolys& operator=(const QueuedPolys&) = delete;

    // Draws and empties the queue: what reached the driver, in order.
    std::vector<QueuedPoly> Draw() {
        queuedpolys_Drawn().clear();
        EXPECT_EQ(User_RenderSortedPolys(engine, &driver, camera), 1);
        return queuedpolys_Drawn();
    }

    kvEngine* engine;
    kvCamera* camera = nullptr;
    RecordingDriver driver;
};

}  // namespace testsupport
