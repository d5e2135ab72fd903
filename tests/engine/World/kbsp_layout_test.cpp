// The loader's bookkeeping of what the file has left and its arrays read straight into
// place: cut files, sizes that pass the end, and the records against the field-by-field
// decoding, on the sample world as a disk file and in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/World/kbsp.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/buildpaths.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkworld/kbspwriter.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace kbsp_layout_test {

const std::string kCouldNot = "Error in Kbspfile KBSP_LoadKBSPFile(): Could not read Bsp chunk";

const std::string& SampleBytes() {
    static const std::string bytes = worldcompiler::CompileWorld(
        worldsource::LoadSourceFile(testfiles::SourceDir() + "/data/worlds/test.bsp.txt"));
    return bytes;
}

std::int32_t I32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return static_cast<std::int32_t>(value);
}

void PutI32At(std::string& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Where each chunk of a world file starts, with its kind and payload size; the motions
// text runs to the end chunk that closes the file.
struct Chunk {
    std::size_t at;
    std::int32_t kind;
    std::size_t payload;
};

std::vector<Chunk> Chunks(const std::string& bytes) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at + 12 <= bytes.size();) {
        const std::int32_t kind = I32At(bytes, at);
        std::size_t payload = static_cast<std::size_t>(I32At(bytes, at + 4)) * static_cast<std::size_t>(I32At(bytes, at + 8));
        if (kind == KBSP_CHUNK_MOTIONS) payload = bytes.size() - 12 - (at + 12);
        chunks.push_back({at, kind, payload});
        if (kind == KBSP_CHUNK_END) break;
        at += 12 + payload;
    }
    return chunks;
}

// A record that frees itself, loaded from a disk file or from memory, and what the load
// left unread.
class Load {
public:
    Load(const std::string& bytes, bool graphics, bool disk) {
        if (disk) {
            std::ofstream(folder_ / "world.bsp", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_TRUE(client_.ok());
            kvVFile* file =
                kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "world.bsp", nullptr, VFileOpen::ReadOnly);
            EXPECT_NE(file, nullptr);
            result = KBSP_LoadKBSPFile(file, &bsp, graphics ? 1 : 0);
            if (file) rest = Rest(file);
            kvVFile_Close(file);
        } else {
            animfiles::Reader file(bytes);
            result = KBSP_LoadKBSPFile(file.get(), &bsp, graphics ? 1 : 0);
            rest = Rest(file.get());
        }
    }
    ~Load() { KBSP_Free(&bsp); }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    KBSP_Data bsp{};
    std::int32_t result = 0;
    std::string rest;

private:
    // Through the buffer, whatever state the failed load left the stream in.
    static std::string Rest(kvVFile* file) {
        return std::string(std::istreambuf_iterator<char>(file->file->rdbuf()), std::istreambuf_iterator<char>());
    }

    testfiles::TempFolder folder_;
    testfiles::ClientFolder client_{folder_.path()};
};

TEST(KbspLayout, TheSampleWorldLoadsFromDiskAndMemory) {
    ASSERT_EQ(Chunks(SampleBytes()).back().kind, KBSP_CHUNK_END);
    for (bool disk : {true, false})
        for (bool graphics : {true, false}) {
            testfiles::GameLogFolder logs;
            Load load(SampleBytes(), graphics, disk);
            EXPECT_EQ(load.result, 1) << disk << graphics;
            EXPECT_GT(load.bsp.NumGFXLeafs, 0);
            EXPECT_EQ(load.bsp.NumGFXFaces > 0, graphics);
            EXPECT_TRUE(logs.Messages().empty());
        }
}

// Every chunk's start, a cut inside its header, its payload's start, middle and last byte:
// each cut file is refused, with the one line and nothing else (the motions text adds its
// own), on disk and in memory, with and without graphics.
TEST(KbspLayout, AFileCutAtAnyChunkBoundaryOrInsideAChunkIsRefused) {
    const std::string& whole = SampleBytes();
    struct Cut {
        std::size_t size;
        std::int32_t kind;
        const char* where;
        std::size_t unread;  // a payload too short is refused before it is read
    };
    std::vector<Cut> cuts;
    for (const Chunk& c : Chunks(whole)) {
        cuts.push_back({c.at, c.kind, "at the chunk", 0});
        cuts.push_back({c.at + 5, c.kind, "in the chunk header", 0});
        if (c.kind == KBSP_CHUNK_END) continue;
        // The header chunk's size is its own; the motions text is read line by line.
        const bool sized = c.kind != KBSP_CHUNK_HEADER && c.kind != KBSP_CHUNK_MOTIONS;
        cuts.push_back({c.at + 12, c.kind, "before the payload", 0});
        if (c.payload > 1) cuts.push_back({c.at + 12 + c.payload / 2, c.kind, "in the payload", sized ? c.payload / 2 : 0});
        if (c.payload > 0) cuts.push_back({c.at + 12 + c.payload - 1, c.kind, "one byte short", sized ? c.payload - 1 : 0});
    }
    cuts.push_back({whole.size() - 1, KBSP_CHUNK_END, "one byte short of the end", 0});
    ASSERT_GT(cuts.size(), 90u);
    for (const Cut& cut : cuts)
        for (bool disk : {true, false})
            for (bool graphics : {true, false}) {
                testfiles::GameLogFolder logs;
                Load load(whole.substr(0, cut.size), graphics, disk);
                const std::string what = std::string(cut.where) + " of kind " + std::to_string(cut.kind) + " (" +
                                         std::to_string(cut.size) + " bytes, disk " + std::to_string(disk) +
                                         ", graphics " + std::to_string(graphics) + ")";
                EXPECT_EQ(load.result, 0) << what;
                if (cut.unread) {
                    EXPECT_EQ(load.rest.size(), cut.unread) << what;
                }
                const std::vector<std::string> lines = logs.Messages();
                ASSERT_FALSE(lines.empty()) << what;
                EXPECT_EQ(lines.back(), kCouldNot) << what;
                if (cut.kind != KBSP_CHUNK_MOTIONS) {
                    EXPECT_EQ(lines.size(), 1u) << what << ": " << lines.front();
                }
            }
}

// A payload that ends exactly at the end of the file is read (and kept for Free when the
// end chunk then is missing); one byte more is refused before anything is read. The
// chunk comes late, after chunks read, skipped and the motions text, so that every byte
// before it must have been counted.
TEST(KbspLayout, ASizeFieldPassingTheEndIsRefusedBeforeReading) {
    const std::string& sample = SampleBytes();
    const std::vector<Chunk> chunks = Chunks(sample);
    const auto find = [&](std::int32_t kind) {
        return *std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.kind == kind; });
    };
    // The sample up to its motions, a chunk of the kind holding Count bytes of Left, then
    // the motions and nothing after (no end chunk).
    const Chunk motions = find(KBSP_CHUNK_MOTIONS);
    const std::string before = sample.substr(0, motions.at);
    const std::string motionsText = sample.substr(motions.at, motions.payload + 12);
    struct Case {
        std::int32_t kind;
        std::int32_t size;
        bool afterMotions;
        bool graphics;
    };
    const Case cases[] = {
        {KBSP_CHUNK_VISDATA, 1, false, true},   {KBSP_CHUNK_VISDATA, 1, true, true},
        {KBSP_CHUNK_LIGHTDATA, 1, false, false}, {KBSP_CHUNK_LIGHTDATA, 1, true, false},
        {KBSP_CHUNK_LIGHTDATA, 1, false, true},  {KBSP_CHUNK_VERT_INDEX, 4, true, true},
        {KBSP_CHUNK_PLANES, 20, false, false},
    };
    constexpr std::int32_t kPayload = 40;  // a whole number of every size above
    for (const Case& c : cases)
        for (bool disk : {true, false})
            for (std::int32_t extra : {0, 1}) {
                std::string bytes = before + (c.afterMotions ? motionsText : "");
                kbspwriter::PutI32(bytes, c.kind);
                kbspwriter::PutI32(bytes, c.size);
                // One element more than the payload holds, which is one byte short of it.
                kbspwriter::PutI32(bytes, kPayload / c.size + extra);
                bytes += std::string(static_cast<std::size_t>(kPayload + (extra ? c.size - 1 : 0)), '\0');
                testfiles::GameLogFolder logs;
                Load load(bytes, c.graphics, disk);
                const std::string what = "kind " + std::to_string(c.kind) + " after motions " +
                                         std::to_string(c.afterMotions) + " disk " + std::to_string(disk) +
                                         " extra " + std::to_string(extra);
                EXPECT_EQ(load.result, 0) << what;
                EXPECT_EQ(logs.Messages(), std::vector<std::string>{kCouldNot}) << what;
                // Refused before reading, the payload is still there; read, nothing is.
                EXPECT_EQ(load.rest.size(), extra ? static_cast<std::size_t>(kPayload + c.size - 1) : 0u) << what;
                std::int32_t read = -1;
                switch (c.kind) {
                    case KBSP_CHUNK_VISDATA: read = load.bsp.NumGFXVisData; break;
                    case KBSP_CHUNK_LIGHTDATA: read = load.bsp.NumGFXLightData; break;
                    case KBSP_CHUNK_VERT_INDEX: read = load.bsp.NumGFXVertIndexList; break;
                    case KBSP_CHUNK_PLANES: read = load.bsp.NumGFXPlanes; break;
                    default: break;
                }
                // Refused, the sample's own chunk stays; a skipped one holds nothing either way.
                const bool skipped = !c.graphics && c.kind == KBSP_CHUNK_LIGHTDATA;
                const std::int32_t own = static_cast<std::int32_t>(find(c.kind).payload / static_cast<std::size_t>(c.size));
                EXPECT_EQ(read, skipped ? 0 : extra ? own : kPayload / c.size)
                    << what;
            }
}

// A count whose bytes pass the file's end by far, given to every chunk of the sample in
// turn: refused with the one line, whether the chunk is read or skipped.
TEST(KbspLayout, EveryChunkWithACountPastTheEndIsRefused) {
    const std::string& sample = SampleBytes();
    for (const Chunk& c : Chunks(sample)) {
        if (c.kind == KBSP_CHUNK_END || c.kind == KBSP_CHUNK_MOTIONS || c.kind == KBSP_CHUNK_HEADER ||
            c.kind == KBSP_CHUNK_SKYDATA || I32At(sample, c.at + 8) == 0)
            continue;
        std::string bytes = sample;
        const std::int32_t size = I32At(sample, c.at + 4);
        const std::int32_t count = static_cast<std::int32_t>((sample.size() - c.at) / static_cast<std::size_t>(size)) + 1;
        PutI32At(bytes, c.at + 8, count);
        for (bool graphics : {true, false}) {
            testfiles::GameLogFolder logs;
            Load load(bytes, graphics, true);
            EXPECT_EQ(load.result, 0) << c.kind << " " << graphics;
            EXPECT_EQ(logs.Messages(), std::vector<std::string>{kCouldNot}) << c.kind << " " << graphics;
        }
    }
}

template <class T>
void ExpectSameArray(const T* copied, std::int32_t copiedCount, const T* decoded, std::int32_t decodedCount,
                     const char* what) {
    ASSERT_EQ(copiedCount, decodedCount) << what;
    if (copiedCount == 0) return;
    ASSERT_NE(copied, nullptr) << what;
    EXPECT_EQ(std::memcmp(copied, decoded, sizeof(T) * static_cast<std::size_t>(copiedCount)), 0) << what;
}

void ExpectSameRecord(const KBSP_Data& a, const KBSP_Data& b) {
    ExpectSameArray(a.GFXNodes, a.NumGFXNodes, b.GFXNodes, b.NumGFXNodes, "nodes");
    ExpectSameArray(a.GFXBNodes, a.NumGFXBNodes, b.GFXBNodes, b.NumGFXBNodes, "bnodes");
    ExpectSameArray(a.GFXLeafs, a.NumGFXLeafs, b.GFXLeafs, b.NumGFXLeafs, "leafs");
    ExpectSameArray(a.GFXClusters, a.NumGFXClusters, b.GFXClusters, b.NumGFXClusters, "clusters");
    ExpectSameArray(a.GFXAreas, a.NumGFXAreas, b.GFXAreas, b.NumGFXAreas, "areas");
    ExpectSameArray(a.GFXAreaPortals, a.NumGFXAreaPortals, b.GFXAreaPortals, b.NumGFXAreaPortals, "area portals");
    ExpectSameArray(a.GFXLeafSides, a.NumGFXLeafSides, b.GFXLeafSides, b.NumGFXLeafSides, "leaf sides");
    ExpectSameArray(a.GFXPortals, a.NumGFXPortals, b.GFXPortals, b.NumGFXPortals, "portals");
    ExpectSameArray(a.GFXPlanes, a.NumGFXPlanes, b.GFXPlanes, b.NumGFXPlanes, "planes");
    ExpectSameArray(a.GFXFaces, a.NumGFXFaces, b.GFXFaces, b.NumGFXFaces, "faces");
    ExpectSameArray(a.GFXLeafFaces, a.NumGFXLeafFaces, b.GFXLeafFaces, b.NumGFXLeafFaces, "leaf faces");
    ExpectSameArray(a.GFXVertIndexList, a.NumGFXVertIndexList, b.GFXVertIndexList, b.NumGFXVertIndexList,
                    "vertex index");
    ExpectSameArray(a.GFXVerts, a.NumGFXVerts, b.GFXVerts, b.NumGFXVerts, "verts");
    ExpectSameArray(a.GFXRGBVerts, a.NumGFXRGBVerts, b.GFXRGBVerts, b.NumGFXRGBVerts, "rgb verts");
    ExpectSameArray(a.GFXTexInfo, a.NumGFXTexInfo, b.GFXTexInfo, b.NumGFXTexInfo, "texture info");
    EXPECT_EQ(std::memcmp(&a.Mins, &b.Mins, sizeof a.Mins), 0);
    EXPECT_EQ(std::memcmp(&a.Maxs, &b.Maxs, sizeof a.Maxs), 0);
}

// Restores the field-by-field decoding's switch however the test ends.
struct DecodedEachElement {
    DecodedEachElement() { KBSP_DecodeEachElement = true; }
    ~DecodedEachElement() { KBSP_DecodeEachElement = false; }
};

TEST(KbspLayout, ArraysReadInPlaceHoldWhatFieldByFieldDecodingMakes) {
    // The small world fills the fields the sample leaves zero: unused bytes, flags, a
    // portal and a bnode.
    const std::string worlds[] = {SampleBytes(), kbsp_fixture::Build(kbsp_fixture::SmallWorld())};
    for (const std::string& bytes : worlds)
        for (bool graphics : {true, false}) {
            Load copied(bytes, graphics, true);
            ASSERT_EQ(copied.result, 1);
            DecodedEachElement decoding;
            Load decoded(bytes, graphics, true);
            ASSERT_EQ(decoded.result, 1);
            ExpectSameRecord(copied.bsp, decoded.bsp);
        }
}

// The bounds grow as std::min and std::max grow them in face order: a NaN met first
// stays, one met later is passed over, and of two equal zeros the first stays.
TEST(KbspLayout, BoundsKeepTheOrderOfNaNsAndSignedZeros) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<kvVector3> corners;  // of face 0, in order
    } cases[] = {
        {"plain", {{1, 2, 3}, {-4, 5, -6}, {7, -8, 9}}},
        {"NaN first", {{nan, 2, 3}, {-4, nan, -6}, {7, -8, 9}}},
        {"NaN later", {{1, 2, 3}, {nan, -5, nan}, {7, nan, -9}}},
        {"zeros", {{0.0f, -0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}}},
        {"negative zero first", {{-0.0f, -0.0f, 1}, {0.0f, 0.0f, 2}, {0.0f, -0.0f, 3}}},
    };
    for (const auto& c : cases) {
        kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
        for (std::size_t k = 0; k < c.corners.size(); ++k) parts.verts[k] = c.corners[k];
        kvVector3 mins = c.corners[0], maxs = c.corners[0];
        for (const kvVector3& v : c.corners) {
            mins = {std::min(mins.X, v.X), std::min(mins.Y, v.Y), std::min(mins.Z, v.Z)};
            maxs = {std::max(maxs.X, v.X), std::max(maxs.Y, v.Y), std::max(maxs.Z, v.Z)};
        }
        kbsp_fixture::Loaded loaded(kbsp_fixture::Build(parts), true);
        ASSERT_EQ(loaded.result, 1) << c.what;
        EXPECT_EQ(std::memcmp(&loaded.bsp.Mins, &mins, sizeof mins), 0) << c.what;
        EXPECT_EQ(std::memcmp(&loaded.bsp.Maxs, &maxs, sizeof maxs), 0) << c.what;
    }
}

// The box that node boxes are held to comes from the finite vertices alone, from the first
// of them on; a file with none holds its boxes to nothing.
TEST(KbspLayout, NodeBoxesAreHeldToTheFiniteVerticesWhereverTheyStart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, kvVector3>> verts;  // replaced vertices
        float maxX;                                            // of node 0
        const char* refused;                                   // the value the line names; null: loads
    } cases[] = {
        // The small world's finite vertices reach x 500 with a margin of 1800: up to 2300.
        {"as it is", {}, 2300.0f, nullptr},
        {"as it is, box past the margin", {}, 4000.0f, "4000"},
        {"the first vertex far", {{0, {2000, 0, 0}}}, 4000.0f, nullptr},
        {"first vertex NaN, the next far", {{0, {nan, 0, 0}}, {1, {2000, 0, 5}}}, 4000.0f, nullptr},
        {"first two not finite, the next far", {{0, {inf, 0, 0}}, {1, {0, -inf, 5}}, {2, {2000, 20, 0}}}, 4000.0f,
         nullptr},
        {"first vertex infinite, box far out", {{0, {inf, 0, 0}}}, 1e6f, "1e+06"},
        {"no finite vertex", {{0, {nan, 0, 0}}, {1, {inf, 0, 0}}, {2, {0, nan, 0}}, {3, {0, 0, -inf}},
                              {4, {nan, nan, nan}}, {5, {inf, inf, inf}}},
         1e6f, nullptr},
    };
    for (const auto& c : cases) {
        kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
        for (const auto& [at, v] : c.verts) parts.verts.at(at) = v;
        parts.nodes[0].Maxs.X = c.maxX;
        testfiles::GameLogFolder logs;
        kbsp_fixture::Loaded loaded(kbsp_fixture::Build(parts), true);
        EXPECT_EQ(loaded.result, c.refused ? 0 : 1) << c.what;
        if (c.refused) {
            EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Error in Kbspfile KBSP_LoadKBSPFile(): Bad Bsp box: "
                                                                "GFX_Node [0] box out of range [" +
                                                                std::string(c.refused) + "] in world []"})
                << c.what;
        }
    }
}

// Chunks passed over without graphics: a short one through the stream, a long one by a
// seek; what follows each is read from its place.
TEST(KbspLayout, SkippedChunksShortAndLongLeaveTheNextChunkInPlace) {
    for (std::size_t light : {std::size_t{3}, std::size_t{16 * 1024}, std::size_t{16 * 1024 + 1}, std::size_t{300000}})
        for (bool disk : {true, false}) {
            const std::string bytes = kbspwriter::World()
                                          .Header()
                                          .LightData(std::string(light, '\x7F'))
                                          .VisData("\x01\x02\x03")
                                          .RGBVerts(std::vector<kvVector3>(2000, kvVector3{1, 2, 3}))
                                          .Planes({{{0, 0, 1}, 9.5f, 2}})
                                          .End()
                                          .Bytes();
            Load load(bytes, false, disk);
            ASSERT_EQ(load.result, 1) << light << " " << disk;
            ASSERT_EQ(load.bsp.NumGFXVisData, 3);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(load.bsp.GFXVisData), 3), "\x01\x02\x03");
            ASSERT_EQ(load.bsp.NumGFXPlanes, 1);
            EXPECT_EQ(load.bsp.GFXPlanes[0].Dist, 9.5f);
            EXPECT_EQ(load.bsp.NumGFXLightData, 0);
        }
}

}  // namespace kbsp_layout_test
