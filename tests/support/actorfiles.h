// Actor file fixtures for tests: small bodies described for the actor writer, and handles
// that read written bytes as the client reads them (an actor file, or a "Body" entry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "tests/support/animfiles.h"
#include "tools/mkactor/actorwriter.h"

namespace actorfiles {

using animfiles::Reader;

// A solid bitmap of its own (XRGB32, pixel value 0x00RRGGBB); the caller destroys it.
inline kvBitmap* SolidBitmap(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b) {
    kvBitmap* bitmap = kvBitmap_Create(width, height, 1, kvPixelFormat_XRGB32);
    kvBitmap* lock = nullptr;
    if (!bitmap || !kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) {
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0;
        }
    kvBitmap_UnLock(lock);
    return bitmap;
}

// Two bones (the second hangs on the first), one red material without a bitmap and one
// level: a square of two triangles in the x-y plane, half on each bone.
inline actorwriter::Body TwoBoneBody() {
    using namespace actorwriter;
    Body body;
    body.BoxMin = {-1, -1, -1};
    body.BoxMax = {1, 2, 1};
    Bone root;
    root.Name = "root";
    root.BoxMin = {-1, -1, -1};
    root.BoxMax = {1, 1, 1};
    Bone arm;
    arm.Name = "arm";
    arm.Parent = 0;
    arm.Attachment.Translation = {0, 1, 0};
    body.Bones = {root, arm};
    Material red;
    red.Name = "red";
    red.Red = 255;
    red.Green = 0;
    red.Blue = 0;
    body.Materials = {red};
    Level level;
    level.Vertices = {Vertex(-1, -1, 0, 0, 0, 0), Vertex(1, -1, 0, 1, 0, 0), Vertex(1, 0, 0, 1, 1, 1),
                      Vertex(-1, 0, 0, 0, 1, 1)};
    level.Normals = {Normal(0, 0, 1)};
    level.Faces = {Face(0, 1, 2, 0, 0, 0, 0), Face(0, 2, 3, 0, 0, 0, 0), Face(0, 1, 3, 0, 0, 0, 0)};
    body.Levels = {level};
    return body;
}

// One level of exactly four vertices and two faces, in the given vertex order.
inline actorwriter::Body QuadBody(const std::vector<kvBodyVertex>& corners, std::int16_t flags = 0) {
    using namespace actorwriter;
    Body body;
    Bone root;
    root.Name = "root";
    body.Bones = {root};
    Material leaf;
    leaf.Name = "leaf";
    body.Materials = {leaf};
    Level level;
    level.Vertices = corners;
    level.Normals = {Normal(0, 0, 1)};
    level.Faces = {Face(0, 1, 2, 0, 0, 0, 0, flags), Face(0, 2, 3, 0, 0, 0, 0, flags)};
    body.Levels = {level};
    return body;
}

// An actor file with that body and those motions (not owned).
inline actorwriter::Actor ActorWith(const actorwriter::Body& body, std::vector<const kvMotion*> motions = {}) {
    actorwriter::Actor actor;
    actor.Body = body;
    actor.Motions = std::move(motions);
    return actor;
}

}  // namespace actorfiles
