// Level files of the mesh cache: the input is the level file of a body whose counts are
// taken from the input's own header, in a cache file that is opened as it is. A level that
// reads must upload only indices that name its vertices and ranges inside its lists, must
// be one the cache says it has (also when the body's every count is compared, as the body
// reader does before it skips the level), and must survive the compaction byte for byte.
#include <cstring>
#include <filesystem>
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

namespace meshlevel_fuzz {

struct Uploaded {
    std::int32_t V = 0, I = 0, A = 0, P = 0, M = 0;
    bool Indices = false;
};
Uploaded g_up;

std::int32_t Alloc(void*, std::int32_t v, std::int32_t i, std::int32_t a, std::int32_t p, std::int32_t m) {
    g_up = {v, i, a, p, m, false};
    return 1;
}
std::int32_t SetVertices(void*, std::int32_t count, const void* vertices) {
    FUZZ_CHECK(count == g_up.V);
    FUZZ_CHECK(count == 0 || vertices != nullptr);
    return 1;
}
bool RangeInside(std::uint16_t first, std::uint16_t count, std::int32_t total) {
    return first == 0xFFFF ? count == 0 : first + count <= total;
}
std::int32_t SetIndices(void*, std::int32_t count, const void* indices, std::int32_t cpuCount, const void* cpuIndices,
                        std::int32_t sections, const void* parts, const void* alphaParts) {
    FUZZ_CHECK(count == g_up.I && cpuCount == g_up.A && sections == g_up.M);
    const auto* main = static_cast<const std::uint16_t*>(indices);
    for (std::int32_t i = 0; i < count; ++i) FUZZ_CHECK(main[i] < g_up.V);
    const auto* alpha = static_cast<const std::uint16_t*>(cpuIndices);
    FUZZ_CHECK((cpuCount == 0) == (alpha == nullptr));
    for (std::int32_t i = 0; i < cpuCount; ++i) FUZZ_CHECK(alpha[i] < g_up.V);
    const auto* p = static_cast<const kvMeshPart*>(parts);
    for (std::int32_t j = 0; j < sections; ++j) {
        FUZZ_CHECK(p[j].Material == j && p[j].BoneLimit == 20);
        FUZZ_CHECK(p[j].PassCount >= 1 && p[j].PassCount <= kvMeshCache_MaxPasses);
        FUZZ_CHECK(RangeInside(p[j].FirstIndex, p[j].IndexCount, count));
        for (int k = 0; k < p[j].PassCount; ++k)
            FUZZ_CHECK(RangeInside(p[j].Passes[k].FirstIndex, p[j].Passes[k].IndexCount, count));
        for (int k = p[j].PassCount; k < kvMeshCache_MaxPasses; ++k) FUZZ_CHECK(p[j].Passes[k].IndexCount == 0);
    }
    const auto* ap = static_cast<const kvMeshPart*>(alphaParts);
    FUZZ_CHECK((cpuCount == 0) == (ap == nullptr));
    if (ap)
        for (std::int32_t j = 0; j < sections; ++j) FUZZ_CHECK(RangeInside(ap[j].FirstIndex, ap[j].IndexCount, cpuCount));
    g_up.Indices = true;
    return 1;
}

struct Driver : DRV_Driver {
    Driver() {
        MaxBones = 20;
        SkinnedMesh_Alloc = Alloc;
        SkinnedMesh_SetVertices = SetVertices;
        SkinnedMesh_SetIndices = SetIndices;
    }
    void Touch() override {}
};

std::uint16_t U16(std::string_view bytes, std::size_t at) {
    return at + 2 <= bytes.size()
               ? static_cast<std::uint16_t>(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8)
               : 0;
}

void WriteCache(const std::string& name, std::string_view bytes) {
    auto root = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Write), VFileAccess::Write);
    FUZZ_CHECK(root != nullptr);
    auto file = root->OpenFile(name, VFileAccess::Write);
    FUZZ_CHECK(file != nullptr);
    file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file->flush();
}

// The entry of that name after the cache was closed, or false when it is gone.
bool ReadCache(const std::string& name, std::string& bytes) {
    auto root = OpenVfsSystem(OpenDiskFile(kvMeshCache_File, VFileAccess::Read), VFileAccess::Read);
    if (!root) return false;
    auto file = root->OpenFile(name, VFileAccess::Read);
    return file && fuzz::ReadAll(*file, bytes, "level file");
}

}  // namespace meshlevel_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meshlevel_fuzz;
    fuzz::Folder();
    static Driver driver;
    static kvEngine engine{};
    engine.Driver = &driver;
    const std::string_view input = fuzz::Bytes(data, size);

    kvBody body{};
    const std::uint16_t I = U16(input, 6), A = U16(input, 8), P = U16(input, 10), M = U16(input, 12);
    body.MaterialCount = static_cast<std::int16_t>(M);
    body.BoneCount = static_cast<std::int16_t>(M ? P / M : 1);
    body.LevelCount = 1;
    body.Levels[0].FaceCount = static_cast<std::int16_t>(I / 3);
    body.Levels[0].AlphaFaceCount = static_cast<std::int16_t>(A / 3);
    body.HasKey = 1;
    body.Key = {1, 2, 3, 4};
    const std::string name = kvMeshCache_LevelName(&body, 0);

    kvMeshCache_Free();
    WriteCache(name, input);
    // With a folder in the way the compaction cannot start, so the reader meets the input.
    std::filesystem::create_directory(fuzz::Folder() / "models.tmp2");
    kvBody opener{};
    opener.LevelCount = 1;
    int meshObject = 0;
    std::int32_t count = -1;
    const std::uint16_t* palette = nullptr;
    FUZZ_CHECK(kvMeshCache_GetMesh(&opener, 0, &engine, &meshObject, &count, &palette));
    FUZZ_CHECK(kvMeshCache_IsOpen());
    std::filesystem::remove(fuzz::Folder() / "models.tmp2");

    g_up = {};
    const bool read = kvMeshCache_ReadLevel(&body, 0, &engine, &meshObject, &count, &palette);
    const bool has = kvMeshCache_HasLevel(&body, 0);
    // With every count known, the answer the body reader skips a level on is the draw's.
    FUZZ_CHECK(kvMeshCache_HasLevel(&body, 0, true) == read);
    if (read) {
        FUZZ_CHECK(g_up.Indices);
        FUZZ_CHECK(has);
        FUZZ_CHECK(count == P && palette != nullptr);
        for (std::int32_t i = 0; i < count; ++i) FUZZ_CHECK(palette[i] < body.BoneCount);
    }
    // Drawn, the level reads again or is built from the body, which has no arrays: only an
    // empty level builds (and is written), any other fails.
    kvMeshCache_GetMesh(&body, 0, &engine, &meshObject, &count, &palette);
    kvMeshCache_Free();

    kvMeshCache_Compact();
    std::string kept;
    const bool survived = ReadCache(name, kept);
    if (read) FUZZ_CHECK(survived && kept == input);
    kvMeshCache_Free();
    return 0;
}
