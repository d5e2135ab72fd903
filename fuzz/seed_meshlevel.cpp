// Writes level files of the mesh cache, built by the cache itself from small bodies, as
// seeds for the level-file fuzz target: one file per body into the given folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Engine/engine.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"
#include "tests/support/acceptingdriver.h"

namespace {

// A strip of triangles over the bones, two materials, every fourth face translucent.
struct SeedBody {
    // Its level points into the vectors below, so a copy of a SeedBody would still point at the
    // storage of the original.
    kvBody body{};
    std::vector<kvBodyVertex> vertices;
    std::vector<kvBodyNormal> normals{{0, 0, 1, 0}, {0, 1, 0, 0}};
    std::vector<kvBodyFace> faces, alpha;

    SeedBody(std::int16_t bones, std::int16_t materials, int triangles, std::uint32_t digest) {
        for (int t = 0; t < triangles; ++t) {
            // Bones are dealt out in turn, one to a whole triangle, so their number must be above
            // 0. With 30 bones and 40 triangles each bone gets one triangle, and bones 0 to 9 a
            // second.
            const auto bone = static_cast<std::int16_t>(t % bones);
            // Read before the three vertices are added, which makes it the index of the first of
            // them; triangles share no vertices.
            const auto first = static_cast<std::int16_t>(vertices.size());
            for (int k = 0; k < 3; ++k)
                vertices.push_back({float(t), float(k == 1), float(k == 2), float(k) * 0.5f, float(t % 2), 0, bone});
            // The integer division cuts the triangles into runs, one per material: of 8 triangles
            // with 2 materials, 0 to 3 get material 0 and 4 to 7 material 1. Triangles 3 and 7 are
            // the translucent ones, so each material has one.
            const kvBodyFace face{{first, static_cast<std::int16_t>(first + 1), static_cast<std::int16_t>(first + 2)},
                                  {0, 0, static_cast<std::int16_t>(t % 2)},
                                  static_cast<std::int16_t>(t * materials / triangles),
                                  static_cast<std::int16_t>(t % 3 == 0 ? 1 : 0)};
            (t % 4 == 3 ? alpha : faces).push_back(face);
        }
        body.BoneCount = bones;
        body.MaterialCount = materials;
        body.LevelCount = 1;
        // Filled in only after the last push_back, since a growing vector may move its storage and
        // leave an earlier pointer dangling.
        kvBodyLevel& l = body.Levels[0];
        l.VertexCount = static_cast<std::int16_t>(vertices.size());
        l.Vertices = vertices.data();
        l.NormalCount = static_cast<std::int16_t>(normals.size());
        l.Normals = normals.data();
        l.FaceCount = static_cast<std::int16_t>(faces.size());
        l.Faces = faces.data();
        l.AlphaFaceCount = static_cast<std::int16_t>(alpha.size());
        // Null for the three-triangle seed, which never reaches t = 3.
        l.AlphaFaces = alpha.empty() ? nullptr : alpha.data();
        body.HasKey = 1;
        // The digest is the only part that differs, so no two seeds share a key.
        body.Key = {1, 2, 3, digest};
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_meshlevel <folder>\n");
        return 2;
    }
    // Resolved before fuzz::Folder() is called, so the output path does not depend on the working
    // folder in the later steps.
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    fuzz::Folder();
    testsupport::AcceptingDriver driver;
    static kvEngine engine{};
    engine.Driver = &driver;
    struct Seed {
        const char* name;
        std::int16_t bones, materials;
        int triangles;
    };
    // Small, with translucent faces, and with more bones than the limit (passes).
    const Seed seeds[] = {{"small", 2, 1, 3}, {"alpha", 3, 2, 8}, {"passes", 30, 1, 40}};
    std::uint32_t digest = 0;
    for (const Seed& s : seeds) {
        SeedBody body(s.bones, s.materials, s.triangles, ++digest);
        int mesh = 0;
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        // Only success matters here: the mesh, count and palette go unused, and the seed's bytes
        // are read back from the cache file.
        if (!kvMeshCache_GetMesh(&body.body, 0, &engine, &mesh, &count, &palette)) {
            std::fprintf(stderr, "seed_meshlevel: %s does not build\n", s.name);
            return 1;
        }
        kvMeshCache_Free();
        auto root = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Read), VFileAccess::Read);
        // A container that did not open gives a null file as well, so one test below covers both.
        // The body has to be alive still, as the name is made from it.
        auto file = root ? root->OpenFile(kvMeshCache_LevelName(&body.body, 0), VFileAccess::Read) : nullptr;
        std::string bytes;
        if (!file || !fuzz::ReadAll(*file, bytes, "level file")) {
            std::fprintf(stderr, "seed_meshlevel: %s was not written\n", s.name);
            return 1;
        }
        std::ofstream(out / s.name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
