/*
 * Copies a parsed actor source into the actor writer's structures and returns the file bytes that
 * writer makes of them. Bones, materials and levels are filled in by value, while bitmaps and
 * motions are made as engine objects that the writer sees only through pointers, so a local owner
 * keeps them until the bytes are done. Bitmaps must be made before the materials, which pick them
 * by index. The writer's check runs before any bytes are made, and a failed step, check or write
 * comes out as a BuildError that starts with the source's name.
 */
#include "tools/mkactor/actorbuild.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/quat.h"
#include "engine/Engine/ram.h"
#include "tools/mkactor/actorwriter.h"

namespace actorbuild {

namespace {

using actorsource::Source;

kvVector3 V(const actorsource::Vec& v) { return kvVector3{v.x, v.y, v.z}; }

// TurnQuaternion gives w first, and the four numbers are passed on in that order. The translation
// is set after the conversion, so whatever the conversion leaves there is replaced.
kvTransform Turned(const actorsource::Vec& turn, const actorsource::Vec& move) {
    const std::array<float, 4> q = actorsource::TurnQuaternion(turn);
    const kvQuat rotation{q[0], q[1], q[2], q[3]};
    kvTransform transform;
    kvQuat_ToTransform(&rotation, &transform);
    transform.Translation = V(move);
    return transform;
}

// What the writer is handed and does not own.
struct Parts {
    std::vector<kvBitmap*> bitmaps;
    std::vector<kvMotion*> motions;
    // Runs on a throw as well: when the third motion fails, the bitmaps and the first two motions
    // are still destroyed.
    ~Parts() {
        for (kvBitmap*& bitmap : bitmaps) kvBitmap_Destroy(&bitmap);
        for (kvMotion*& motion : motions) kvMotion_Destroy(&motion);
    }
};

// The caller owns the result. Each failure after the creation destroys the bitmap before it
// throws, since no owner knows of it yet.
kvBitmap* MakeBitmap(const actorsource::Bitmap& source, const std::string& name) {
    kvBitmap* bitmap = kvBitmap_Create(source.width, source.height, 1, kvPixelFormat_XRGB32);
    if (!bitmap) throw BuildError(name + ": cannot make bitmap '" + source.name + "'");
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) {
        kvBitmap_Destroy(&bitmap);
        throw BuildError(name + ": cannot lock bitmap '" + source.name + "'");
    }
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // The stride counts pixels.
    const std::size_t stride = static_cast<std::size_t>(lock->Info.Stride) *
                               static_cast<std::size_t>(kvPixelFormat_BytesPerPixel(lock->Info.Format));
    for (int y = 0; y < source.height; ++y) {
        // Each row starts from the stride and not from where the last row ended, as rows may be
        // padded: at a width of 5, a stride of 8 and 4 bytes a pixel, row 2 starts at byte 64.
        std::uint8_t* cursor = bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < source.width; ++x) {
            const actorsource::Rgb& p =
                source.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) +
                              static_cast<std::size_t>(x)];
            // Nothing else in the loop moves the cursor, so the row depends on this call stepping
            // it to the next pixel.
            kvPixelFormat_PutColor(kvPixelFormat_XRGB32, cursor, p.r, p.g, p.b, 255);
        }
    }
    if (!kvBitmap_UnLock(lock)) {
        kvBitmap_Destroy(&bitmap);
        throw BuildError(name + ": cannot unlock bitmap '" + source.name + "'");
    }
    return bitmap;
}

// One path per bone in bone order, named by the bone, so that a pose of the body
// samples path i for joint i. A partial motion has paths for its keyed bones only: the
// pose then samples it by name and leaves the other joints alone.
kvMotion* MakeMotion(const actorsource::Motion& source, const Source& body, const std::string& name) {
    // Makes the error but leaves the throw to the caller, so that the end of the path shows at
    // each place it is used.
    auto fail = [&](const std::string& why) { return BuildError(name + ": motion '" + source.name + "': " + why); };
    kvMotion* motion = kvMotion_Create(1);
    if (!motion) throw fail("cannot make it");
    const std::size_t length = source.name.size();
    // The extra byte is for the terminating zero, which the copy below takes along from c_str().
    motion->Name = static_cast<char*>(Ram_Alloc(static_cast<std::uint32_t>(length + 1)));
    if (!motion->Name) {
        kvMotion_Destroy(&motion);
        throw fail("cannot name it");
    }
    std::memcpy(motion->Name, source.name.c_str(), length + 1);
    for (std::size_t b = 0; b < body.bones.size(); ++b) {
        // The keys are indexed by bone, so there must be one list for each bone, empty or not; the
        // parser's Finish sees to that. A bone without keys in a motion that is not partial still
        // gets an empty path, which keeps path i with joint i.
        if (source.partial && source.keys[b].empty()) continue;
        kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, source.looped ? 1 : 0);
        // Once a step fails the later ones are skipped, but control still reaches the path's
        // release below.
        bool ok = path != nullptr;
        for (const actorsource::Key& key : source.keys[b]) {
            if (!ok) break;
            const kvTransform transform = Turned(key.turn, key.move);
            // A key without a move sets the rotation channel only, so the zero move in its
            // transform is not taken for a keyed position.
            const std::int32_t channels = key.hasMove ? kvPath_Rotation | kvPath_Translation : kvPath_Rotation;
            ok = kvPath_InsertKeyframe(path, channels, key.time, &transform);
        }
        std::int32_t index = 0;
        ok = ok && kvMotion_AddPath(motion, path, body.bones[b].name.c_str(), &index);
        kvPath_Destroy(&path);  // the motion holds its own reference
        if (!ok) {
            kvMotion_Destroy(&motion);
            throw fail("cannot add the path of bone '" + body.bones[b].name + "'");
        }
    }
    return motion;
}

// The writer's fields are 16 bits wide. The parser has already held the flags to 0..32767 and the
// indices to entries that exist.
kvBodyFace BodyFace(const actorsource::Face& face) {
    return actorwriter::Face(
        static_cast<std::int16_t>(face.vertices[0]), static_cast<std::int16_t>(face.vertices[1]),
        static_cast<std::int16_t>(face.vertices[2]), static_cast<std::int16_t>(face.normals[0]),
        static_cast<std::int16_t>(face.normals[1]), static_cast<std::int16_t>(face.normals[2]),
        static_cast<std::int16_t>(face.material), static_cast<std::int16_t>(face.flags));
}

}  // namespace

std::string ActorFileBytes(const Source& source, const std::string& name) {
    // Declared before the actor, so it is destroyed after it and the pointers in the actor never
    // outlast their objects.
    Parts parts;
    actorwriter::Actor actor;
    actorwriter::Body& body = actor.Body;
    body.BoxMin = V(source.boxMin);
    body.BoxMax = V(source.boxMax);
    for (const actorsource::Bone& bone : source.bones) {
        actorwriter::Bone out;
        out.Name = bone.name;
        out.BoxMin = V(bone.boxMin);
        out.BoxMax = V(bone.boxMax);
        out.Attachment = Turned(bone.turn, bone.offset);
        out.Parent = static_cast<std::int16_t>(bone.parent);
        body.Bones.push_back(out);
    }
    for (const actorsource::Bitmap& bitmap : source.bitmaps) parts.bitmaps.push_back(MakeBitmap(bitmap, name));
    for (const actorsource::Material& material : source.materials) {
        actorwriter::Material out;
        out.Name = material.name;
        out.Red = material.red;
        out.Green = material.green;
        out.Blue = material.blue;
        // A negative index means no bitmap and leaves the writer's default. Others index the list
        // filled just above, which has the source's order.
        if (material.bitmap >= 0) out.Bitmap = parts.bitmaps[static_cast<std::size_t>(material.bitmap)];
        body.Materials.push_back(out);
    }
    for (const actorsource::Level& level : source.levels) {
        actorwriter::Level out;
        for (const actorsource::Vertex& v : level.vertices)
            out.Vertices.push_back(actorwriter::Vertex(v.position.x, v.position.y, v.position.z, v.u, v.v,
                                                       static_cast<std::int16_t>(v.bone)));
        for (const actorsource::Vec& n : level.normals) out.Normals.push_back(actorwriter::Normal(n.x, n.y, n.z));
        for (const actorsource::Face& face : level.faces) out.Faces.push_back(BodyFace(face));
        for (const actorsource::Face& face : level.alphaFaces) out.AlphaFaces.push_back(BodyFace(face));
        // A level's mesh gives each material one run of faces, so its faces must come
        // grouped by material; within a material they keep the source's order.
        auto byMaterial = [](const kvBodyFace& a, const kvBodyFace& b) { return a.Material < b.Material; };
        // Faces A, B, C of materials 1, 0, 1 come out as B, A, C.
        std::stable_sort(out.Faces.begin(), out.Faces.end(), byMaterial);
        std::stable_sort(out.AlphaFaces.begin(), out.AlphaFaces.end(), byMaterial);
        body.Levels.push_back(std::move(out));
    }
    for (const actorsource::Motion& motion : source.motions) {
        // Stored with the owner first, so the motion is freed even if a later step throws.
        parts.motions.push_back(MakeMotion(motion, source, name));
        actor.Motions.push_back(parts.motions.back());
    }

    // An empty text means the writer found nothing wrong.
    const std::string problems = actorwriter::Check(actor);
    if (!problems.empty()) throw BuildError(name + ": " + problems);
    try {
        return actorwriter::ActorFileBytes(actor);
    } catch (const actorwriter::WriteError& failure) {
        // Turned into a BuildError so that the message carries the source's name like the others.
        throw BuildError(name + ": " + failure.what());
    }
}

}  // namespace actorbuild
