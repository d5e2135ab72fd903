// Loading world files through the engine's reader and the world stages that follow it,
// each against a reference that reads the same file through the same handle and copies
// every chunk into an array of its own: the sample world and two generated halls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/World/entity.h"
#include "engine/World/kbsp.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "tests/support/buildpaths.h"
#include "tools/mkworld/kbspwriter.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace fs = std::filesystem;

namespace worldload_bench {

// A hall of Width x Depth cells, one empty leaf each with four faces (floor, ceiling and
// the walls on its low x and low y sides), about 1 KB of file per cell. A cluster is a
// block of 10 x 10 cells (the last row and column may be narrower), one light each.
constexpr std::int32_t kFacesPerCell = 4;
constexpr float kCell = 64.0f;
constexpr float kHeight = 128.0f;
constexpr std::int32_t kClusterCells = 10;

struct Hall {
    std::int32_t width;
    std::int32_t depth;

    std::int32_t ClustersX() const { return (width + kClusterCells - 1) / kClusterCells; }
    std::int32_t Clusters() const { return ClustersX() * ((depth + kClusterCells - 1) / kClusterCells); }
    std::int32_t VisRow() const { return (Clusters() + 7) / 8; }
    std::int32_t Lights() const { return Clusters(); }
    std::int32_t Faces() const { return width * depth * kFacesPerCell; }

    static constexpr std::int32_t kFloorPlane = 0;
    static constexpr std::int32_t kCeilingPlane = 1;
    std::int32_t XPlane(std::int32_t i) const { return 2 + i; }
    std::int32_t YPlane(std::int32_t j) const { return 2 + width + 1 + j; }
    std::int32_t Vertex(std::int32_t i, std::int32_t j, std::int32_t level) const {
        return level * (width + 1) * (depth + 1) + j * (width + 1) + i;
    }
};

kvVector3 V(float x, float y, float z) { return kvVector3{x, y, z}; }

struct Builder {
    explicit Builder(const Hall& hall) : hall(hall) {}

    const Hall& hall;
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
        l.Cluster = (j / kClusterCells) * hall.ClustersX() + i / kClusterCells;
        l.Area = 0;
        l.FirstSide = static_cast<std::int32_t>(sides.size());
        l.NumSides = 6;
        for (GFX_LeafSide s : {GFX_LeafSide{hall.XPlane(i), 0}, GFX_LeafSide{hall.XPlane(i + 1), 1},
                               GFX_LeafSide{hall.YPlane(j), 0}, GFX_LeafSide{hall.YPlane(j + 1), 1},
                               GFX_LeafSide{Hall::kFloorPlane, 0}, GFX_LeafSide{Hall::kCeilingPlane, 1}})
            sides.push_back(s);
        // Lightmaps of one texel per 16 units and one more: 5 x 5 on the floors, 5 x 9 on the walls.
        const Hall& h = hall;
        AddFace(Hall::kFloorPlane, 0, 0, 5, 5,
                {h.Vertex(i, j, 0), h.Vertex(i + 1, j, 0), h.Vertex(i + 1, j + 1, 0), h.Vertex(i, j + 1, 0)});
        AddFace(Hall::kCeilingPlane, 1, 1, 5, 5,
                {h.Vertex(i, j + 1, 1), h.Vertex(i + 1, j + 1, 1), h.Vertex(i + 1, j, 1), h.Vertex(i, j, 1)});
        AddFace(h.XPlane(i), 0, 2, 5, 9,
                {h.Vertex(i, j, 0), h.Vertex(i, j + 1, 0), h.Vertex(i, j + 1, 1), h.Vertex(i, j, 1)});
        AddFace(h.YPlane(j), 0, 3, 5, 9,
                {h.Vertex(i + 1, j, 0), h.Vertex(i, j, 0), h.Vertex(i, j, 1), h.Vertex(i + 1, j, 1)});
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
            n.PlaneNum = hall.XPlane(mid);
            n.Children[0] = Tree(mid, x1, y0, y1);
            n.Children[1] = Tree(x0, mid, y0, y1);
        } else {
            const std::int32_t mid = (y0 + y1) / 2;
            n.PlaneNum = hall.YPlane(mid);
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

std::string Entities(const Hall& hall) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    std::vector<Pairs> entities;
    entities.push_back({{"classname", "%typedef%"}, {"%typename%", "Light"}, {"origin", "point"},
                        {"color", "color"}, {"radius", "float"}});
    entities.push_back({{"classname", "worldspawn"}, {"message", "generated grid"}});
    entities.push_back({{"classname", "PlayerStart"}, {"origin", "32 32 24"}});
    for (std::int32_t n = 0; n < hall.Lights(); ++n) {
        const std::int32_t cx = n % hall.ClustersX(), cy = n / hall.ClustersX();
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

std::string HallBytes(const Hall& hall) {
    const std::int32_t width = hall.width, depth = hall.depth, clusterCount = hall.Clusters(),
                       visRow = hall.VisRow();
    Builder b(hall);
    b.Tree(0, width, 0, depth);
    b.light += '\0';  // the last lightmap ends before the block does

    std::vector<GFX_Plane> planes;
    planes.push_back(GFX_Plane{V(0, 0, 1), 0.0f, 2});
    planes.push_back(GFX_Plane{V(0, 0, 1), kHeight, 2});
    for (std::int32_t i = 0; i <= width; ++i) planes.push_back(GFX_Plane{V(1, 0, 0), i * kCell, 0});
    for (std::int32_t j = 0; j <= depth; ++j) planes.push_back(GFX_Plane{V(0, 1, 0), j * kCell, 1});

    std::vector<kvVector3> verts;
    for (std::int32_t level = 0; level < 2; ++level)
        for (std::int32_t j = 0; j <= depth; ++j)
            for (std::int32_t i = 0; i <= width; ++i) verts.push_back(V(i * kCell, j * kCell, level * kHeight));

    GFX_Model world{};
    world.RootNode = 0;
    world.Mins = V(0, 0, 0);
    world.Maxs = V(width * kCell, depth * kCell, kHeight);
    world.FirstLeaf = 0;
    world.NumLeafs = static_cast<std::int32_t>(b.leafs.size());
    world.NumClusters = clusterCount;

    std::vector<GFX_Cluster> clusters;
    for (std::int32_t c = 0; c < clusterCount; ++c) clusters.push_back(GFX_Cluster{c * visRow});
    const std::string vis(static_cast<std::size_t>(clusterCount * visRow), '\xFF');  // all see all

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
        .EntData(Entities(hall))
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
// the entity stage and the texture pool. The world must show Count entities of the class.
bool LoadWorldStages(kvVFile* file, bool graphics, const char* className, std::int32_t count) {
    if (!graphics) {
        // The whole creation; without a display the pool loads no bitmap.
        kvWorld* world = kvWorld_WorldCreate(file, 0);
        const bool ok = world && kvEntitySet_GetCount(kvWorld_GetEntitySet(world, className)) == count;
        kvWorld_Free(world);
        return ok;
    }
    // With graphics the creation would load the textures, which the worlds here have no
    // files for: the reader with graphics, then the entity and pool stages by hand.
    KBSP_Data bsp{};
    bool ok = KBSP_LoadKBSPFile(file, &bsp, 1) != 0;
    if (ok) {
        kvWorld scratch{};
        const kvEntity_ModelTable models{bsp.GFXModels, sizeof(GFX_Model), bsp.NumGFXModels};
        ok = kvWorld_EntityInit(&scratch, bsp.GFXEntData, static_cast<std::size_t>(bsp.NumGFXEntData), &models) &&
             kvWorld_GetEntitySet(&scratch, className) != nullptr &&
             kvEntitySet_GetCount(kvWorld_GetEntitySet(&scratch, className)) == count;
        kvWorld_EntityFree(&scratch);
        // Without a display the pool loads no bitmap.
        WBitmapPool* pool = WBitmapPool::create(&bsp, false);
        ok = ok && pool != nullptr;
        WBitmapPool::destroy(pool);
    }
    KBSP_Free(&bsp);
    return ok;
}

// The reference: the whole file in one read through the same kind of handle, then every
// chunk's payload copied into a new array of its own, as a loader that had nothing to
// check or convert would leave it. The motions text states no length: it runs to the end
// chunk, which must then close the file. The chunks' bytes in all (headers included), or
// 0 when the file is no chain of chunks up to the end chunk.
std::uint64_t ReadAndCopy(const std::string& path, std::uint64_t size, std::vector<char>& whole) {
    kvVFile* file = OpenDisk(path);
    const bool read = file && kvVFile_Read(file, whole.data(), size);
    kvVFile_Close(file);
    if (!read) return 0;
    std::vector<std::unique_ptr<char[]>> chunks;
    std::uint64_t at = 0;
    while (at + 12 <= size) {
        std::int32_t head[3];
        std::memcpy(head, whole.data() + at, sizeof head);
        at += sizeof head;
        if (head[0] == KBSP_CHUNK_END) return at;
        if (head[1] < 0 || head[2] < 0) return 0;
        std::uint64_t bytes = static_cast<std::uint64_t>(head[1]) * static_cast<std::uint64_t>(head[2]);
        if (head[0] == KBSP_CHUNK_MOTIONS) {
            std::int32_t end = 0;
            if (size - at < 12) return 0;
            std::memcpy(&end, whole.data() + size - 12, sizeof end);
            if (end != KBSP_CHUNK_END) return 0;
            bytes = size - 12 - at;
        }
        if (bytes > size - at) return 0;
        chunks.emplace_back(new char[bytes]);
        std::memcpy(chunks.back().get(), whole.data() + at, bytes);
        benchmark::DoNotOptimize(chunks.back().get());
        at += bytes;
    }
    return 0;
}

// One world file for the whole run, checked to load, to pass the stages and to make the
// reference copy every chunk before anything is timed.
struct Fixture {
    std::string label;
    std::string path;  // inside the shared folder
    std::uint64_t size = 0;
    std::int32_t faces = 0;         // with graphics
    const char* className = "";     // the entities the entity stage must find
    std::int32_t entities = 0;

    Fixture(const std::string& label, const std::string& bytes, std::int32_t faces, const char* className,
            std::int32_t entities)
        : label(label), path(label + ".bsp"), size(bytes.size()), faces(faces), className(className),
          entities(entities) {
        std::ofstream(Folder() / path, std::ios::binary) << bytes;
        for (int graphics = 0; graphics < 2; ++graphics) {
            kvVFile* file = OpenDisk(path);
            KBSP_Data bsp{};
            const bool loaded = file && KBSP_LoadKBSPFile(file, &bsp, graphics) != 0;
            const bool drawn = !graphics || bsp.NumGFXFaces == faces;
            KBSP_Free(&bsp);
            kvVFile_Close(file);
            file = OpenDisk(path);
            const bool staged = file && LoadWorldStages(file, graphics != 0, className, entities);
            kvVFile_Close(file);
            if (!loaded || !drawn || !staged) Fail(std::string(!loaded  ? "does not load"
                                                               : !drawn ? "loads another face count"
                                                                        : "fails the stages") +
                                                   " with graphics " + std::to_string(graphics));
        }
        std::vector<char> whole(size);
        if (ReadAndCopy(path, size, whole) != size) Fail("is not copied whole by the reference");
    }

    [[noreturn]] void Fail(const std::string& what) const {
        std::fprintf(stderr, "worldload_bench: the %s world %s\n", label.c_str(), what.c_str());
        std::abort();
    }

    // The engine opens names inside the base folder; the folder goes when the run ends.
    static const fs::path& Folder() {
        struct Owned {
            fs::path path;
            Owned() {
                std::string pattern = (fs::temp_directory_path() / "kelvara-world-bench-XXXXXX").string();
                if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
                path = pattern;
                SetSearchFolders({path.string()});
                SetBaseFolder(path.string());
            }
            ~Owned() {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        };
        static Owned folder;
        return folder.path;
    }
};

// The sample world's faces and player starts, counted from the file the reader loaded.
Fixture SampleFixture() {
    const std::string bytes = worldcompiler::CompileWorld(
        worldsource::LoadSourceFile(testfiles::SourceDir() + "/data/worlds/test.bsp.txt"));
    const VFileMemory memory{bytes.data(), bytes.size()};
    kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly);
    KBSP_Data bsp{};
    const bool loaded = file && KBSP_LoadKBSPFile(file, &bsp, 1) != 0;
    const std::int32_t faces = bsp.NumGFXFaces;
    constexpr const char* kStarts = "DeathMatchStart";
    std::int32_t starts = 0;
    if (loaded) {
        kvWorld scratch{};
        const kvEntity_ModelTable models{bsp.GFXModels, sizeof(GFX_Model), bsp.NumGFXModels};
        if (kvWorld_EntityInit(&scratch, bsp.GFXEntData, static_cast<std::size_t>(bsp.NumGFXEntData), &models))
            starts = kvEntitySet_GetCount(kvWorld_GetEntitySet(&scratch, kStarts));
        kvWorld_EntityFree(&scratch);
    }
    KBSP_Free(&bsp);
    kvVFile_Close(file);
    if (!loaded || faces <= 0 || starts <= 0) {
        std::fprintf(stderr, "worldload_bench: the sample world does not load from memory\n");
        std::abort();
    }
    return Fixture("sample", bytes, faces, kStarts, starts);
}

Fixture HallFixture(const char* label, Hall hall) {
    return Fixture(label, HallBytes(hall), hall.Faces(), "Light", hall.Lights());
}

// Arg world: 0 the sample (28 KB), 1 a hall of 60 x 25 cells (1.5 MB), 2 one of 128 x 50
// (6.4 MB).
const Fixture& World(std::int64_t index) {
    static const Fixture sample = SampleFixture();
    static const Fixture small = HallFixture("hall-1.5MB", Hall{60, 25});
    static const Fixture large = HallFixture("hall-6.4MB", Hall{128, 50});
    const Fixture* worlds[] = {&sample, &small, &large};
    return *worlds[index];
}

void Finish(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.size));
    state.SetLabel(f.label);
    state.counters["file_bytes"] = static_cast<double>(f.size);
}

void BM_KbspLoad(benchmark::State& state) {
    const Fixture& f = World(state.range(0));
    const std::int32_t graphics = static_cast<std::int32_t>(state.range(1));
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
BENCHMARK(BM_KbspLoad)
    ->ArgNames({"world", "graphics"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadAndCopy(benchmark::State& state) {
    const Fixture& f = World(state.range(0));
    std::vector<char> whole(f.size);
    for (auto _ : state) {
        const bool failed = ReadAndCopy(f.path, f.size, whole) != f.size;
        if (failed) {
            state.SkipWithError("read or copy failed");
            break;
        }
    }
    Finish(state, f);
}
BENCHMARK(BM_ReadAndCopy)->ArgName("world")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_WorldStages(benchmark::State& state) {
    const Fixture& f = World(state.range(0));
    const bool graphics = state.range(1) != 0;
    for (auto _ : state) {
        kvVFile* file = OpenDisk(f.path);
        const bool failed = !file || !LoadWorldStages(file, graphics, f.className, f.entities);
        if (failed) state.SkipWithError("world stages failed");
        kvVFile_Close(file);
        if (failed) break;
    }
    Finish(state, f);
}
BENCHMARK(BM_WorldStages)
    ->ArgNames({"world", "graphics"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The console table, then each load's time over the reference's for the same world in
// this run (the same statistic when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the output is mostly kept in files

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean" && run.aggregate_name != "median") continue;
            const std::string family = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            if (family == "BM_ReadAndCopy")
                references_[{run.report_label, run.aggregate_name}] = time;
            else if (family == "BM_KbspLoad" || family == "BM_WorldStages")
                loads_.push_back({run.benchmark_name(), run.report_label, run.aggregate_name, time});
        }
    }
    void Finalize() override {
        for (const Load& load : loads_) {
            const auto reference = references_.find({load.world, load.aggregate});
            if (reference == references_.end() || reference->second <= 0) continue;
            std::fprintf(stdout, "%-42s %-11s load/(read+copy) %6.2fx\n", load.name.c_str(), load.world.c_str(),
                         load.time / reference->second);
        }
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    struct Load {
        std::string name;
        std::string world;
        std::string aggregate;
        double time;
    };
    std::vector<Load> loads_;
    std::map<std::pair<std::string, std::string>, double> references_;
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
