// The sky drawn behind a world: the world's sky actor, or the sky box with its layers and
// the cloud overlay. Their set-up lives in sky.cpp; the drawing is still a stand-in.
#pragma once

#include <cstdint>

struct kvEngine;
struct kvWorld;
struct kvCamera;

void World_RenderSkyBox(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void World_RenderSkyActor(kvEngine* Engine, kvWorld* World, kvCamera* Camera);
// Releases the overlay's vertex buffer through the driver; the next overlay draw makes it again.
void Sky_ReleaseVertexBuffer(kvEngine* Engine);
std::int32_t Sky_ReleaseCount();  // stand-in: how often the engine asked for the release
