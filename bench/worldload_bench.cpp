// Loading a large world file through the engine's reader and the world stages that
// follow it, against reading the same file's bytes in one read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/World/entity.h"
#include "engine/World/kbsp.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "tools/mkworld/kbspwriter.h"

namespace fs = std::filesystem;

namespace worldload_bench {

// A grid of Width x Depth cells, one empty leaf each with four faces (floor, ceiling and
// the walls on its low x and low y sides): 250 x 100 x 4 = 100,000 faces.
constexpr std::int32_t kWidth = 250;
constexpr std::int32_t kDepth = 100;
constexpr std::int32_t kFacesPerCell = 4;
constexpr float kCell = 64.0f;
constexpr float kHeight = 128.0f;
constexpr std::int32_t kClusterCells = 10;  // a cluster is a block of 10 x 10 cells
constexpr std::int32_t kClustersX = kWidth / kClusterCells;
constexpr std::int32_t kClusters = kClustersX * (kDepth / kClusterCells);
constexpr std::int32_t kVisRow = (kClusters + 7) / 8;
constexpr std::int32_t kLights = kClusters;

constexpr std::int32_t kFloorPlane = 0;
constexpr std::int32_t kCeilingPlane = 1;
constexpr std::int32_t XPlane(std::int32_t i) { return 2 + i; }
constexpr std::int32_t YPlane(std::int32_t j) { return 2 + kWidth + 1 + j; }
constexpr std::int32_t Vertex(std::int32_t i, std::int32_t j, std::int32_t level) {
    return level * (kWidth + 1) * (kDepth + 1) + j * (kWidth + 1) + i;
}

kvVector3 V(float x, float y, float z) { return kvVector3{x, y, z}; }

struct Builder {
    std::vector<GFX_Node> nodes;
    std::vector<GFX_Leaf> leafs;
    std::vector<GFX_LeafSide> sides;
    std::vector<GFX_Face> faces;
    std::vector<std::int32_t> leafFaces;
    std::vector<std::int32_t> vertIndex;
    std::vector<kvVector3> colours;
    std::string light;

    void AddFace(std::int32_t plane, std::int32_t side, std::int32_t texInfo, std::int32_t lw, std::int32_t lh,
                 std::initializer_list<std::int32_t> corners) {
        GFX_Face f{};
        f.FirstVert = static_cast<std::int32_t>(vertIndex.size());
        f.NumVerts = static_cast<std::int32_t>(corners.size());
        f.PlaneNum = plane;
        f.PlaneSide = side;
        f.TexInfo = texInfo;
        f.LightOfs = static_cast<std::int32_t>(light.size());
        f.LWidth = lw;
        f.LHeight = lh;
        f.LTypes[0] = 0;
        f.LTypes[1] = f.LTypes[2] = f.LTypes[3] = 255;
        for (std::int32_t c : corners) {
            vertIndex.push_back(c);
            colours.push_back(V(200.0f, 190.0f, 180.0f));
        }
        for (std::int32_t t = 0; t < lw * lh * 3; ++t) light += static_cast<char>(96 + (t * 7 + faces.size()) % 128);
        leafFaces.push_back(static_cast<std::int32_t>(faces.size()));
        faces.push_back(f);
    }

    std::int32_t Leaf(std::int32_t i, std::int32_t j) {
        GFX_Leaf l{};
        l.Contents = 0;
        l.Mins = V(i * kCell, j * kCell, 0);
        l.Maxs = V((i + 1) * kCell, (j + 1) * kCell, kHeight);
        l.FirstFace = static_cast<std::int32_t>(leafFaces.size());
        l.NumFaces = kFacesPerCell;
        l.Cluster = (j / kClusterCells) * kClustersX + i / kClusterCells;
        l.Area = 0;
        l.FirstSide = static_cast<std::int32_t>(sides.size());
        l.NumSides = 6;
        for (GFX_LeafSide s : {GFX_LeafSide{XPlane(i), 0}, GFX_LeafSide{XPlane(i + 1), 1}, GFX_LeafSide{YPlane(j), 0},
                               GFX_LeafSide{YPlane(j + 1), 1}, GFX_LeafSide{kFloorPlane, 0},
                               GFX_LeafSide{kCeilingPlane, 1}})
            sides.push_back(s);
        // Lightmaps of one texel per 16 units and one more: 5 x 5 on the floors, 5 x 9 on the walls.
        AddFace(kFloorPlane, 0, 0, 5, 5,
                {Vertex(i, j, 0), Vertex(i + 1, j, 0), Vertex(i + 1, j + 1, 0), Vertex(i, j + 1, 0)});
        AddFace(kCeilingPlane, 1, 1, 5, 5,
                {Vertex(i, j + 1, 1), Vertex(i + 1, j + 1, 1), Vertex(i + 1, j, 1), Vertex(i, j, 1)});
        AddFace(XPlane(i), 0, 2, 5, 9, {Vertex(i, j, 0), Vertex(i, j + 1, 0), Vertex(i, j + 1, 1), Vertex(i, j, 1)});
        AddFace(YPlane(j), 0, 3, 5, 9, {Vertex(i + 1, j, 0), Vertex(i, j, 0), Vertex(i, j, 1), Vertex(i + 1, j, 1)});
        leafs.push_back(l);
        return -static_cast<std::int32_t>(leafs.size());  // the leaf as a child: -(n + 1)
    }

    // Splits the cells [x0, x1) x [y0, y1) at the middle of the longer side; front is the high side.
    std::int32_t Tree(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
        if (x1 - x0 == 1 && y1 - y0 == 1) return Leaf(x0, y0);
        const auto index = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(GFX_Node{});
        GFX_Node n{};
        n.Mins = V(x0 * kCell, y0 * kCell, 0);
        n.Maxs = V(x1 * kCell, y1 * kCell, kHeight);
        if (x1 - x0 >= y1 - y0) {
            const std::int32_t mid = (x0 + x1) / 2;
            n.PlaneNum = XPlane(mid);
            n.Children[0] = Tree(mid, x1, y0, y1);
            n.Children[1] = Tree(x0, mid, y0, y1);
        } else {
            const std::int32_t mid = (y0 + y1) / 2;
            n.PlaneNum = YPlane(mid);
            n.Children[0] = Tree(x0, x1, mid, y1);
            n.Children[1] = Tree(x0, x1, y0, mid);
        }
        nodes[static_cast<std::size_t>(index)] = n;
        return index;
    }
};

void PutText(std::string& out, const std::string& text) {
    kbspwriter::PutI32(out, static_cast<std::int32_t>(text.size() + 1));
    out += text;
    out += '\0';
}

std::string Entities() {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    std::vector<Pairs> entities;
    entities.push_back({{"classname", "%typedef%"}, {"%typename%", "Light"}, {"origin", "point"},
                        {"color", "color"}, {"radius", "float"}});
    entities.push_back({{"classname", "worldspawn"}, {"message", "generated grid"}});
    entities.push_back({{"classname", "PlayerStart"}, {"origin", "32 32 24"}});
    for (std::int32_t n = 0; n < kLights; ++n) {
        const std::int32_t cx = n % kClustersX, cy = n / kClustersX;
        const float x = (cx * kClusterCells + kClusterCells / 2) * kCell;
        const float y = (cy * kClusterCells + kClusterCells / 2) * kCell;
        entities.push_back({{"classname", "Light"},
                            {"origin", std::to_string(x) + " " + std::to_string(y) + " 96"},
                            {"color", "255 240 220"},
                            {"radius", "400"}});
    }
    std::string out;
    kbspwriter::PutI32(out, static_cast<std::int32_t>(entities.size()));
    for (const Pairs& entity : entities) {
        kbspwriter::PutI32(out, static_cast<std::int32_t>(entity.size()));
        for (const auto& [key, value] : entity) {
            PutText(out, key);
            PutText(out, value);
        }
    }
    return out;
}

GFX_TexInfo TexInfo(kvVector3 s, kvVector3 t, std::int32_t texture) {
    GFX_TexInfo info{};
    info.Vecs[0] = s;
    info.Vecs[1] = t;
    info.DrawScale[0] = info.DrawScale[1] = 1.0f;
    info.Alpha = 255.0f;
    info.Texture = texture;
    return info;
}

std::string WorldBytes() {
    Builder b;
    b.Tree(0, kWidth, 0, kDepth);
    b.light += '\0';  // the last lightmap ends before the block does

    std::vector<GFX_Plane> planes;
    planes.push_back(GFX_Plane{V(0, 0, 1), 0.0f, 2});
    planes.push_back(GFX_Plane{V(0, 0, 1), kHeight, 2});
    for (std::int32_t i = 0; i <= kWidth; ++i) planes.push_back(GFX_Plane{V(1, 0, 0), i * kCell, 0});
    for (std::int32_t j = 0; j <= kDepth; ++j) planes.push_back(GFX_Plane{V(0, 1, 0), j * kCell, 1});

    std::vector<kvVector3> verts;
    for (std::int32_t level = 0; level < 2; ++level)
        for (std::int32_t j = 0; j <= kDepth; ++j)
            for (std::int32_t i = 0; i <= kWidth; ++i) verts.push_back(V(i * kCell, j * kCell, level * kHeight));

    GFX_Model world{};
    world.RootNode = 0;
    world.Mins = V(0, 0, 0);
    world.Maxs = V(kWidth * kCell, kDepth * kCell, kHeight);
    world.FirstLeaf = 0;
    world.NumLeafs = static_cast<std::int32_t>(b.leafs.size());
    world.NumClusters = kClusters;

    std::vector<GFX_Cluster> clusters;
    for (std::int32_t c = 0; c < kClusters; ++c) clusters.push_back(GFX_Cluster{c * kVisRow});
    const std::string vis(static_cast<std::size_t>(kClusters * kVisRow), '\xFF');  // all see all

    GFX_SkyData sky{};
    sky.Axis = V(0, 0, 1);
    sky.DrawScale = 1.0f;

    kbspwriter::World out;
    out.Header()
        .Models({world})
        .Nodes(b.nodes)
        .BNodes({})
        .Leafs(b.leafs)
        .Clusters(clusters)
        .Areas({GFX_Area{0, 0}})
        .AreaPortals({})
        .LeafSides(b.sides)
        .Portals({})
        .Planes(planes)
        .Faces(b.faces)
        .LeafFaces(b.leafFaces)
        .VertIndex(b.vertIndex)
        .Verts(verts)
        .RGBVerts(b.colours)
        .EntData(Entities())
        .TexInfo({TexInfo(V(1, 0, 0), V(0, 1, 0), 0), TexInfo(V(1, 0, 0), V(0, -1, 0), 1),
                  TexInfo(V(0, 1, 0), V(0, 0, -1), 2), TexInfo(V(1, 0, 0), V(0, 0, -1), 2)})
        .Metadata({kbspwriter::Metadata("floor", "textures\\floor.bmp", 64, 64),
                   kbspwriter::Metadata("ceiling", "textures\\ceiling.bmp", 64, 64),
                   kbspwriter::Metadata("wall", "textures\\wall.bmp", 64, 128)})
        .LightData(b.light)
        .VisData(vis)
        .SkyData(sky)
        .End();
    return out.Bytes();
}

kvVFile* OpenDisk(const std::string& path) {
    return kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path.c_str(), nullptr, VFileOpen::ReadOnly);
}

// Everything world creation does with the file that runs without a display: the reader,
// the entity stage and the texture pool. When kvWorld_WorldCreate takes the stream with
// its full stages, this is the one place to call it (and kvWorld_Free) instead.
bool LoadWorldStages(kvVFile* file, bool graphics) {
    if (!graphics) {
        // The whole creation; without a display the pool loads no bitmap.
        kvWorld* world = kvWorld_WorldCreate(file, 0);
        const bool ok = world && kvEntitySet_GetCount(kvWorld_GetEntitySet(world, "Light")) == kLights;
        kvWorld_Free(world);
        return ok;
    }
    // With graphics the creation would load the textures, which the generated world has
    // no files for: the reader with graphics, then the entity and pool stages by hand.
    KBSP_Data bsp{};
    bool ok = KBSP_LoadKBSPFile(file, &bsp, graphics ? 1 : 0) != 0;
    if (ok) {
        kvWorld scratch{};
        const kvEntity_ModelTable models{bsp.GFXModels, sizeof(GFX_Model), bsp.NumGFXModels};
        ok = kvWorld_EntityInit(&scratch, bsp.GFXEntData, static_cast<std::size_t>(bsp.NumGFXEntData), &models) &&
             kvWorld_GetEntitySet(&scratch, "Light") != nullptr &&
             kvEntitySet_GetCount(kvWorld_GetEntitySet(&scratch, "Light")) == kLights;
        kvWorld_EntityFree(&scratch);
        // Without a display the pool loads no bitmap.
        WBitmapPool* pool = WBitmapPool::create(&bsp, false);
        ok = ok && pool != nullptr;
        WBitmapPool::destroy(pool);
    }
    KBSP_Free(&bsp);
    return ok;
}

// One world file for the whole run, checked to load before anything is timed.
struct Fixture {
    fs::path folder;
    std::string path;  // inside the folder
    std::uint64_t size = 0;
    std::int32_t faces = 0;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "kelvara-world-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        // The engine opens names inside the base folder.
        SetSearchFolders({folder.string()});
        SetBaseFolder(folder.string());
        path = "grid.bsp";
        const std::string bytes = WorldBytes();
        size = bytes.size();
        std::ofstream(folder / path, std::ios::binary) << bytes;
        for (int graphics = 0; graphics < 2; ++graphics) {
            kvVFile* file = OpenDisk(path);
            KBSP_Data bsp{};
            const bool loaded = file && KBSP_LoadKBSPFile(file, &bsp, graphics) != 0;
            if (graphics) faces = bsp.NumGFXFaces;
            KBSP_Free(&bsp);
            kvVFile_Close(file);
            file = OpenDisk(path);
            const bool staged = file && LoadWorldStages(file, graphics != 0);
            kvVFile_Close(file);
            if (!loaded || !staged) {
                std::fprintf(stderr, "worldload_bench: the generated world does not load (graphics %d, %s)\n",
                             graphics, loaded ? "in the stages" : "in the reader");
                std::abort();
            }
        }
        if (faces != kWidth * kDepth * kFacesPerCell) {
            std::fprintf(stderr, "worldload_bench: the generated world has %d faces\n", faces);
            std::abort();
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Finish(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.size));
    state.counters["file_bytes"] = static_cast<double>(f.size);
}

// Arg: 0 without graphics, 1 with.
void BM_KbspLoad(benchmark::State& state) {
    const Fixture& f = Shared();
    const std::int32_t graphics = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        kvVFile* file = OpenDisk(f.path);
        KBSP_Data bsp{};
        const bool failed = !file || !KBSP_LoadKBSPFile(file, &bsp, graphics);
        if (failed) state.SkipWithError("world did not load");
        benchmark::DoNotOptimize(bsp.GFXNodes);
        KBSP_Free(&bsp);
        kvVFile_Close(file);
        if (failed) break;
    }
    Finish(state, f);
}
BENCHMARK(BM_KbspLoad)->ArgName("graphics")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WorldStages(benchmark::State& state) {
    const Fixture& f = Shared();
    const bool graphics = state.range(0) != 0;
    for (auto _ : state) {
        kvVFile* file = OpenDisk(f.path);
        const bool failed = !file || !LoadWorldStages(file, graphics);
        if (failed) state.SkipWithError("world stages failed");
        kvVFile_Close(file);
        if (failed) break;
    }
    Finish(state, f);
}
BENCHMARK(BM_WorldStages)->ArgName("graphics")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same handle, the whole file in one read.
void BM_VFileWholeRead(benchmark::State& state) {
    const Fixture& f = Shared();
    std::vector<char> buffer(f.size);
    for (auto _ : state) {
        kvVFile* file = OpenDisk(f.path);
        const bool failed = !file || !kvVFile_Read(file, buffer.data(), f.size);
        if (failed) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
        kvVFile_Close(file);
        if (failed) break;
    }
    Finish(state, f);
}
BENCHMARK(BM_VFileWholeRead)->Unit(benchmark::kMillisecond);

// For reference: the standard library's stream, one read.
void BM_IfstreamWholeRead(benchmark::State& state) {
    const Fixture& f = Shared();
    std::vector<char> buffer(f.size);
    for (auto _ : state) {
        std::ifstream in(f.folder / f.path, std::ios::binary);
        const bool failed = !in.read(buffer.data(), static_cast<std::streamsize>(f.size));
        if (failed) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    Finish(state, f);
}
BENCHMARK(BM_IfstreamWholeRead)->Unit(benchmark::kMillisecond);

// The console table, then each load's speed set against the whole read through the
// same handle in this run (the same statistic when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the output is mostly kept in files

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) continue;
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean" && run.aggregate_name != "median") continue;
            const std::string family = run.run_name.str();
            if (family == "BM_VFileWholeRead")
                reads_[run.aggregate_name] = rate->second.value;
            else if (family.rfind("BM_KbspLoad", 0) == 0 || family.rfind("BM_WorldStages", 0) == 0)
                loads_.push_back({run.benchmark_name(), run.aggregate_name, rate->second.value});
        }
    }
    void Finalize() override {
        constexpr double kMiB = 1024.0 * 1024.0;
        for (const Load& load : loads_) {
            const auto read = reads_.find(load.aggregate);
            if (read == reads_.end() || read->second <= 0) continue;
            std::fprintf(stdout, "%-34s %9.1f MiB/s, whole read %9.1f MiB/s, load/read %.3f\n", load.name.c_str(),
                         load.rate / kMiB, read->second / kMiB, load.rate / read->second);
        }
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    struct Load {
        std::string name;
        std::string aggregate;
        double rate;
    };
    std::vector<Load> loads_;
    std::map<std::string, double> reads_;
};

}  // namespace worldload_bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    worldload_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
