// Actor files: the container, the header, the nested body container with its geometry,
// name blocks and bitmaps, and the motions. A definition that loads, with and without
// materials, must hold only indices within its body's counts, and is walked and freed.
// With materials its levels are then drawn into a fresh mesh cache and the file read
// again: exactly the levels whose files agree with the body (quads aside) are skipped, and
// every skipped level reads back from its file.
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/motion.h"
#include "engine/Actor/strblock.h"
#include "engine/Engine/engine.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"
#include "tests/support/acceptingdriver.h"

namespace actor_fuzz {

// A null array passes at once: Walk also runs on levels the mesh cache holds, whose counts stay
// set while their arrays are null.
void CheckFaces(const kvBody* body, const kvBodyLevel& level, const kvBodyFace* faces, std::int32_t count) {
    if (!faces) return;
    for (std::int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            FUZZ_CHECK(faces[i].Vertices[k] >= 0 && faces[i].Vertices[k] < level.VertexCount);
            FUZZ_CHECK(faces[i].Normals[k] >= 0 && faces[i].Normals[k] < level.NormalCount);
        }
        FUZZ_CHECK(faces[i].Material >= 0 && faces[i].Material < body->MaterialCount);
    }
}

void Walk(const kvActor_Def* def, std::int32_t loadMaterials) {
    FUZZ_CHECK(def->MotionCount >= 0);
    for (std::int32_t i = 0; i < def->MotionCount; ++i) {
        FUZZ_CHECK(def->Motions[i] != nullptr);
        kvTransform transform;
        // Path 0 is sampled only when the motion has at least one path, since the index would
        // otherwise name nothing.
        if (kvMotion_GetPathCount(def->Motions[i]) > 0) kvMotion_GetTransform(def->Motions[i], 0, 0.5f, &transform);
    }
    const kvBody* body = def->Body;
    if (!body) return;
    FUZZ_CHECK(body->LoadMaterials == loadMaterials);
    FUZZ_CHECK(body->LevelCount >= 1 && body->LevelCount <= kvBody_MaxLevels);
    // With no materials, MaterialCount is 0, so any face reaching CheckFaces, and any quad, fails
    // its material range test.
    FUZZ_CHECK(!loadMaterials ? body->LevelCount == 1 && body->MaterialCount == 0 : true);
    for (std::int32_t b = 0; b < body->BoneCount; ++b) {
        const char* name = nullptr;
        kvTransform attachment;
        std::int32_t parent = 0;
        kvBody_GetBone(body, b, &name, &attachment, &parent);
        FUZZ_CHECK(name != nullptr);
        FUZZ_CHECK(parent >= -1 && parent < body->BoneCount);
        std::int32_t found = -1;
        FUZZ_CHECK(kvBody_GetBoneByName(body, name, &found, nullptr, nullptr));
        // Names may repeat, so the lookup may answer an earlier bone: if bones 2 and 5 share a
        // name, asking for bone 5's name may give 2. An index above b would mean the search passed
        // over a match.
        FUZZ_CHECK(found >= 0 && found <= b);
        kvVector3 min, max;
        kvBody_GetBoundingBox(body, b, &min, &max);
    }
    for (std::int32_t m = 0; m < body->MaterialCount; ++m) {
        const char* name = nullptr;
        kvBitmap* bitmap = nullptr;
        float r, g, b;
        FUZZ_CHECK(kvBody_GetMaterial(body, m, &name, &bitmap, &r, &g, &b));
        FUZZ_CHECK(name != nullptr);
    }
    for (std::int32_t l = 0; l < body->LevelCount; ++l) {
        const kvBodyLevel& level = body->Levels[l];
        // Bone -1 is accepted beside the real indices; the null test covers levels left to the
        // mesh cache.
        if (level.Vertices)
            for (std::int32_t v = 0; v < level.VertexCount; ++v)
                FUZZ_CHECK(level.Vertices[v].Bone >= -1 && level.Vertices[v].Bone < body->BoneCount);
        CheckFaces(body, level, level.Faces, level.FaceCount);
        CheckFaces(body, level, level.AlphaFaces, level.AlphaFaceCount);
    }
    if (body->Quad.HasQuad) FUZZ_CHECK(body->Quad.Material >= 0 && body->Quad.Material < body->MaterialCount);
}

// Returns null when the bytes do not load; otherwise the caller owns the definition and must
// destroy it. The file is closed before returning, so the definition is used without it.
kvActor_Def* Read(const std::uint8_t* data, std::size_t size, std::int32_t loadMaterials) {
    // An empty input passes the address of a literal, so the stream gets a non-null pointer even
    // if data is null.
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(size ? data : reinterpret_cast<const std::uint8_t*>(""), size).release());
    kvActor_Def* def = kvActor_DefCreateFromFile(file, loadMaterials);
    kvVFile_Close(file);
    return def;
}

// Takes a definition Walk has already accepted, so there is at least one level to draw. It stays
// the caller's to destroy; only the second reading is freed here.
void CacheRoundTrip(const std::uint8_t* data, std::size_t size, kvActor_Def* first) {
    static testsupport::AcceptingDriver driver;
    static kvEngine engine{};
    engine.Driver = &driver;
    kvBody* body = first->Body;
    if (!body) return;
    // The cache is freed before its file is removed, so levels left by an earlier input cannot
    // answer for this one.
    kvMeshCache_Free();
    std::filesystem::remove(fuzz::Folder() / "models.tmp");
    int mesh = 0;
    std::int32_t count = 0;
    const std::uint16_t* palette = nullptr;
    for (std::int32_t l = 0; l < body->LevelCount; ++l) kvMeshCache_GetMesh(body, l, &engine, &mesh, &count, &palette);
    FUZZ_CHECK(kvMeshCache_IsOpen());

    // The same bytes are read while the cache is open, which lets the loader leave out the arrays
    // of levels already stored.
    kvActor_Def* again = Read(data, size, 1);
    FUZZ_CHECK(again != nullptr && again->Body != nullptr);
    kvBody* cached = again->Body;
    for (std::int32_t l = 0; l < cached->LevelCount; ++l) {
        const kvBodyLevel& level = cached->Levels[l];
        // Four vertices with two faces keep their arrays even when held. A held level of 4
        // vertices and 3 faces must have both null, and a level not held must have both present.
        const bool quad = level.VertexCount == 4 && level.FaceCount == 2;
        const bool held = kvMeshCache_HasLevel(cached, l, true);
        FUZZ_CHECK((level.Vertices == nullptr) == (held && !quad));
        FUZZ_CHECK((level.Faces == nullptr) == (held && !quad));
        if (!level.Vertices) FUZZ_CHECK(kvMeshCache_ReadLevel(cached, l, &engine, &mesh, &count, &palette));
    }
    Walk(again, 1);
    FUZZ_CHECK(kvActor_DefDestroy(&again));
    // An open cache could make the next input's first reading skip levels, leaving Walk fewer
    // arrays to check.
    kvMeshCache_Free();
}

}  // namespace actor_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    for (std::int32_t loadMaterials : {1, 0}) {
        kvActor_Def* def = actor_fuzz::Read(data, size, loadMaterials);
        // Failing to load one way does not end the run; the other setting is still tried.
        if (!def) continue;
        actor_fuzz::Walk(def, loadMaterials);
        if (loadMaterials) actor_fuzz::CacheRoundTrip(data, size, def);
        FUZZ_CHECK(kvActor_DefDestroy(&def));
        FUZZ_CHECK(def == nullptr);
    }
    return 0;
}
