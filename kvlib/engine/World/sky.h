// The sky drawn behind a world: the world's sky actor, or the sky box with its two layers
// and the cloud overlay dome. Their set-up is in sky.cpp with the drawing.
#pragma once

#include <cstdint>

struct kvBitmap;
struct kvEngine;
struct kvWorld;
struct kvCamera;

void World_RenderSkyBox(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void World_RenderSkyActor(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
// Called by the sky box at its end: the cloud dome in the fog colour, faded with the fog.
void World_RenderCloudOverlay(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void World_RenderCloudQuadrant(std::int32_t Quadrant, kvEngine* Engine, kvWorld* World, kvCamera* Camera,
                               kvBitmap* Bitmap, float UOffset, float VOffset, std::int32_t Fade);

// The cloud dome: four quadrants of a cap over the camera, built once per process.
struct kvSkyCloudVertex {
    float X, Y, Z;
    float U, V;
    std::uint8_t Red, Green, Blue;
    float AlphaFactor;  // 0..255, scaled by the overlay's own alpha
    std::uint8_t Zero;
};
struct kvSkyCloudQuadrant {
    std::int32_t FirstVertex, NumVertices;
    std::int32_t FirstIndex, NumIndices;  // indexes count from the quadrant's first vertex
};
struct kvSkyCloudDome {
    static constexpr std::int32_t MaxVertices = 4 * 19;
    static constexpr std::int32_t MaxIndices = 4 * 25 * 3;
    kvSkyCloudVertex Vertices[MaxVertices];
    std::uint16_t Indices[MaxIndices];
    std::int32_t NumVertices, NumIndices;
    kvSkyCloudQuadrant Quadrants[4];
    std::int32_t Built;
};
// Appends quadrant Quadrant (0..3) with the signs Sx, Sz to the dome; false, with nothing
// changed, for a bad quadrant or when the dome's arrays are full.
bool World_BuildCloudDome(std::int32_t Quadrant, float Sx, float Sz);
const kvSkyCloudDome* Sky_GetCloudDome();

// After a lost device: the driver's environment cube is filled again from the layer-0 faces
// at the next sky box draw.
void Sky_ReleaseVertexBuffer(kvEngine* Engine);
std::int32_t Sky_ReleaseCount();  // how often the sky let go of its driver state
