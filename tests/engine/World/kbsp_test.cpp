/*
 * Builds small worlds as bytes, loads them and checks the KBSP_Data record that results: its
 * counts and fields, the work done at the end chunk, loading without graphics, failed loads and
 * freeing. Most tests take the parts from SmallWorld(), spoil one if they need to, turn them into
 * bytes with Build() and pass those to Loaded, whose destructor frees the record. The tests of
 * ReadChunk and ReadChunkData drive a stream step by step instead, and one test goes through files
 * on disk. The progress callback outlives a single load, so the fixture removes it after each
 * test, while the list it fills has to be cleared by the test that uses it.
 */
#include "engine/World/kbsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkworld/kbspwriter.h"

namespace kbsp_load_test {

using kbsp_fixture::Build;
using kbsp_fixture::Loaded;
using kbsp_fixture::SmallWorld;

// The callback receives a number and no context pointer, so what it records has to live outside
// the test object.
std::vector<unsigned> progress;
void Record(unsigned value) { progress.push_back(value); }

class KbspLoadTest : public ::testing::Test {
protected:
    // This runs even when an ASSERT has ended a test early, so Record cannot stay installed for
    // the tests that follow.
    void TearDown() override { kvWorld_SetLoadProgressCallback(nullptr); }
    testfiles::GameLogFolder logs_;
};

TEST_F(KbspLoadTest, ASmallWorldLoadsEveryChunkWithGraphics) {
    // The parts are kept in a variable because the entity text is compared with them below.
    const kbsp_fixture::Parts parts = SmallWorld();
    Loaded w(Build(parts), true);
    ASSERT_EQ(w.result, 1);
    const KBSP_Data& b = w.bsp;
    EXPECT_STREQ(b.Header.Tag, "KBSP");
    EXPECT_EQ(b.Header.Version, 17);
    EXPECT_EQ(b.NumGFXModels, 2);
    EXPECT_EQ(b.NumGFXNodes, 1);
    EXPECT_EQ(b.NumGFXBNodes, 1);
    EXPECT_EQ(b.NumGFXLeafs, 2);
    EXPECT_EQ(b.NumGFXClusters, 3);
    EXPECT_EQ(b.NumGFXAreas, 2);
    EXPECT_EQ(b.NumGFXAreaPortals, 1);
    EXPECT_EQ(b.NumGFXLeafSides, 2);
    EXPECT_EQ(b.NumGFXPortals, 1);
    EXPECT_EQ(b.NumGFXPlanes, 1);
    EXPECT_EQ(b.NumGFXFaces, 2);
    EXPECT_EQ(b.NumGFXLeafFaces, 2);
    EXPECT_EQ(b.NumGFXVertIndexList, 6);
    EXPECT_EQ(b.NumGFXVerts, 6);
    EXPECT_EQ(b.NumGFXRGBVerts, 6);
    EXPECT_EQ(b.NumGFXTexInfo, 2);
    EXPECT_EQ(b.NumGFXMetadata, 2);
    EXPECT_EQ(b.NumGFXEntData, static_cast<std::int32_t>(parts.entData.size()));
    // The string is built from the stored count, so the check does not depend on a terminating
    // zero after the entity text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GFXEntData), b.NumGFXEntData), parts.entData);
    // One leading byte and 2 x 2 texels of 3 bytes each: 1 + 12 = 13.
    EXPECT_EQ(b.NumGFXLightData, 13);
    EXPECT_EQ(b.NumGFXVisData, 2);
    // This count is in bytes and not in patches, so two patches give twice the size of one.
    // KBSP_GetPatch, used below, takes a patch index.
    EXPECT_EQ(b.NumGFXPatchData, 2 * KBSP_PATCH_SIZE);

    // Field placement, one field per record kind at least.
    EXPECT_EQ(b.GFXModels[1].RootNode, -2);
    EXPECT_EQ(b.GFXModels[1].Origin.Z, 7.0f);
    EXPECT_EQ(b.GFXModels[1].Areas[1], 1);
    EXPECT_EQ(b.GFXModels[0].NumClusters, 2);
    // The model's own box is kept as stored. Its 33 differs from the 5 computed for the whole
    // world, so the two cannot be confused.
    EXPECT_EQ(b.GFXModels[0].Maxs.Z, 33.0f);
    EXPECT_EQ(b.GFXNodes[0].Children[1], -2);
    EXPECT_EQ(b.GFXNodes[0].Maxs.Y, 20.0f);
    EXPECT_EQ(b.GFXBNodes[0].Bytes[11], 12);
    EXPECT_EQ(b.GFXLeafs[1].NumSides, 1);
    EXPECT_EQ(b.GFXLeafs[1].Cluster, 1);
    EXPECT_EQ(b.GFXClusters[2].VisOfs, -1);
    EXPECT_EQ(b.GFXAreaPortals[0].Area, 1);
    EXPECT_EQ(b.GFXLeafSides[1].PlaneSide, 1);
    EXPECT_EQ(b.GFXPlanes[0].Normal.X, 1.0f);
    EXPECT_EQ(b.GFXFaces[0].LHeight, 2);
    EXPECT_EQ(b.GFXFaces[1].LightOfs, -1);
    EXPECT_EQ(b.GFXFaces[0].LTypes[1], 255);
    // Vertex 4 is (500, -900, 0), a corner of the face that is left out of the bounds. It is still
    // stored.
    EXPECT_EQ(b.GFXVerts[4].Y, -900.0f);
    EXPECT_EQ(b.GFXRGBVerts[5].Y, 128.0f);
    EXPECT_EQ(b.GFXTexInfo[0].Alpha, 255.0f);
    EXPECT_EQ(b.GFXTexInfo[1].Texture, 1);
    EXPECT_STREQ(b.GFXMetadata[0].Name, "rock");
    EXPECT_STREQ(b.GFXMetadata[0].FileName, "gfx/worlds/rock.dds");
    EXPECT_EQ(b.GFXMetadata[0].Flags, 1);
    // A negative height is stored as it is and does not fail the load.
    EXPECT_EQ(b.GFXMetadata[1].Height, -1);
    EXPECT_EQ(b.HasSkyData, 1);
    EXPECT_EQ(b.SkyData.Axis.Z, 1.0f);
    EXPECT_EQ(b.SkyData.Dpm, 2.5f);
    EXPECT_EQ(b.SkyData.DrawScale, 3.0f);

    GFX_Patch patch{};
    // Patches are numbered from 0, so 1 is the last of the two. The calls with 2 and -1 below test
    // both sides of the valid range.
    ASSERT_TRUE(KBSP_GetPatch(&b, 1, &patch));
    EXPECT_EQ(patch.Corners[3].Z, 3.0f);
    EXPECT_EQ(patch.Controls[4].X, 4.0f);
    EXPECT_EQ(patch.Shift[1], 0.5f);
    EXPECT_EQ(patch.Flags, 0x10);
    EXPECT_EQ(patch.Texture, 1);
    EXPECT_FALSE(KBSP_GetPatch(&b, 2, &patch));
    EXPECT_FALSE(KBSP_GetPatch(&b, -1, &patch));

    // Motions: a text one on the door and a binary one on the world.
    ASSERT_NE(b.GFXModels[1].Motion, nullptr);
    ASSERT_NE(b.GFXModels[0].Motion, nullptr);
    EXPECT_STREQ(kvMotion_GetName(b.GFXModels[1].Motion), "door");
    EXPECT_STREQ(kvMotion_GetName(b.GFXModels[0].Motion), "world");
    // An empty rest means that the load read up to the last byte of the end chunk, motions block
    // included.
    EXPECT_TRUE(w.rest.empty());
}

TEST_F(KbspLoadTest, TheEndChunkMakesBoundsWrapsShiftsAndMarksFacesOfFlaggedLeafs) {
    // Face 0 uses the vertices (0, 0, 0), (10, 0, 5) and (0, 20, 0). The smallest and largest
    // value on each axis give 0 to 10, 0 to 20 and 0 to 5.
    Loaded w(Build(SmallWorld()), true);
    ASSERT_EQ(w.result, 1);
    const KBSP_Data& b = w.bsp;
    // Face 1's texture info has flag 0x4, so its far corners stay out.
    EXPECT_EQ(b.Mins.X, 0.0f);
    EXPECT_EQ(b.Mins.Y, 0.0f);
    EXPECT_EQ(b.Mins.Z, 0.0f);
    EXPECT_EQ(b.Maxs.X, 10.0f);
    EXPECT_EQ(b.Maxs.Y, 20.0f);
    EXPECT_EQ(b.Maxs.Z, 5.0f);
    // 128 x 128 texture: -300 -> -44, 127.9 -> 127.
    EXPECT_EQ(b.GFXTexInfo[0].Shift[0], -44.0f);
    // The second shift wraps by the height, the first by the width. 127.9 is already below 128, so
    // it only loses its fraction.
    EXPECT_EQ(b.GFXTexInfo[0].Shift[1], 127.0f);
    // Width 0 and height -1: left as they are, not even truncated.
    EXPECT_EQ(b.GFXTexInfo[1].Shift[0], 500.5f);
    EXPECT_EQ(b.GFXTexInfo[1].Shift[1], -7.25f);
    // Leaf 0 (contents 0x400) holds face 0, whose texture info is 0; leaf 1 does not carry the bit.
    EXPECT_EQ(b.GFXTexInfo[0].Flags, 0x100);
    EXPECT_EQ(b.GFXTexInfo[1].Flags, 0x4);
}

TEST_F(KbspLoadTest, ShiftsWrapIntoTheOpenIntervalOfTheTextureSize) {
    // Whole multiples of the width are taken off, the sign is kept and the fraction is dropped:
    // -300 + 2 x 128 = -44, and 256.5 - 256 = 0.5 becomes 0. The shifts of 3.0e9 and -1.0e30 do
    // not fit a 32-bit integer, but as floats both are exact multiples of their widths, so 0 is
    // expected. A width of 0 or less leaves the shift alone, fraction included.
    const struct {
        float shift;
        std::int32_t width;
        float expected;
    } cases[] = {
        {-300.0f, 128, -44.0f}, {300.0f, 128, 44.0f},   {127.9f, 128, 127.0f},  {-127.9f, 128, -127.0f},
        {128.0f, 128, 0.0f},    {256.5f, 128, 0.0f},    {3.0e9f, 128, 0.0f},    {-1.0e30f, 64, 0.0f},
        {50.0f, 0, 50.0f},      {-50.5f, -128, -50.5f}, {5.5f, 1, 0.0f},
    };
    for (const auto& c : cases) {
        kbsp_fixture::Parts parts = SmallWorld();
        parts.texInfo[0].Shift[0] = c.shift;
        // Texture info 0 refers to metadata 0, so this is the width that its first shift wraps by.
        parts.metadata[0].Width = c.width;
        Loaded w(Build(parts), true);
        ASSERT_EQ(w.result, 1) << c.shift;
        EXPECT_EQ(w.bsp.GFXTexInfo[0].Shift[0], c.expected) << c.shift << " on " << c.width;
        // For a width of 0 or less there is no interval to keep to, so the limit becomes a value
        // near the largest float, which the untouched shifts pass easily.
        EXPECT_LT(std::abs(w.bsp.GFXTexInfo[0].Shift[0]), c.width > 0 ? static_cast<float>(c.width) : 3.0e38f);
    }
}

TEST_F(KbspLoadTest, WithoutGraphicsTheDrawingChunksAreSkippedAndTheGeometryDropped) {
    Loaded w(Build(SmallWorld()), false);
    ASSERT_EQ(w.result, 1);
    const KBSP_Data& b = w.bsp;
    // The counts down to the patch data belong to chunks that are passed over in this mode.
    // Pointers and counts have to agree, so an absent array is null with a count of 0.
    EXPECT_EQ(b.NumGFXLeafFaces, 0);
    EXPECT_EQ(b.GFXLeafFaces, nullptr);
    EXPECT_EQ(b.NumGFXRGBVerts, 0);
    EXPECT_EQ(b.NumGFXMetadata, 0);
    EXPECT_EQ(b.NumGFXLightData, 0);
    EXPECT_EQ(b.HasSkyData, 0);
    EXPECT_EQ(b.NumGFXPatchData, 0);
    // Faces, vertices and the vertex index differ from the chunks above: they have to be read,
    // because the bounds are made from them, and are released afterwards.
    EXPECT_EQ(b.NumGFXFaces, 0);
    EXPECT_EQ(b.GFXFaces, nullptr);
    EXPECT_EQ(b.NumGFXVerts, 0);
    EXPECT_EQ(b.GFXVerts, nullptr);
    EXPECT_EQ(b.NumGFXVertIndexList, 0);
    EXPECT_EQ(b.GFXVertIndexList, nullptr);
    // What collision and visibility need stays.
    EXPECT_EQ(b.NumGFXNodes, 1);
    EXPECT_EQ(b.NumGFXLeafs, 2);
    EXPECT_EQ(b.NumGFXLeafSides, 2);
    EXPECT_EQ(b.NumGFXPlanes, 1);
    EXPECT_EQ(b.NumGFXTexInfo, 2);
    EXPECT_EQ(b.NumGFXVisData, 2);
    EXPECT_GT(b.NumGFXEntData, 0);
    // Motions are attached in this mode too, so the block is read and not skipped.
    EXPECT_NE(b.GFXModels[1].Motion, nullptr);
    // The bounds were made before the faces went; shifts are not touched without metadata.
    EXPECT_EQ(b.Maxs.Y, 20.0f);
    EXPECT_EQ(b.GFXTexInfo[0].Shift[0], -300.0f);
    // The load with graphics sets 0x100 here; without graphics the flag word keeps its stored
    // value.
    EXPECT_EQ(b.GFXTexInfo[0].Flags, 0);
}

TEST_F(KbspLoadTest, WithoutGraphicsMalformedDrawingChunksStillLoad) {
    const kbsp_fixture::Parts parts = SmallWorld();
    // The world is put together by hand because Build() writes only well-formed chunks. The good
    // chunks come first, so the malformed ones are the only reason the load with graphics can
    // fail.
    kbspwriter::World w;
    w.Header().Models(parts.models).Nodes(parts.nodes).Leafs(parts.leafs).Clusters(parts.clusters);
    w.Areas(parts.areas).AreaPortals(parts.areaPortals).LeafSides(parts.leafSides).Planes(parts.planes);
    w.Faces(parts.faces).VertIndex(parts.vertIndex).Verts(parts.verts).TexInfo(parts.texInfo).VisData(parts.visData);
    // Each malformed chunk still carries exactly size x count bytes, here 5 x 2 = 10. Skipping
    // relies on that product to land on the next header, so a payload of another length would
    // break the load without graphics as well.
    w.AddChunk(KBSP_CHUNK_LEAF_FACES, 5, 2, std::string(10, '\x7f'));
    w.AddChunk(KBSP_CHUNK_RGB_VERTS, 3, 1, "abc");
    w.AddChunk(KBSP_CHUNK_METADATA, 1, 7, "1234567");
    w.AddChunk(KBSP_CHUNK_LIGHTDATA, 2, 3, "xxxxxx");
    w.AddChunk(KBSP_CHUNK_SKYDATA, 4, 2, "01234567");
    w.AddChunk(KBSP_CHUNK_PATCHES, 232, 1, std::string(232, '\xff'));
    // A second sky chunk with size 0 and count 0 has no payload, so the next header follows at
    // once.
    w.AddChunk(KBSP_CHUNK_SKYDATA, 0, 0, "");
    const std::string bytes = w.End().Bytes();
    Loaded without(bytes, false);
    EXPECT_EQ(without.result, 1);
    // Nothing is left over, so the skips added up to the exact end of the file.
    EXPECT_TRUE(without.rest.empty());
    EXPECT_EQ(without.bsp.NumGFXNodes, 1);
    // The same file with graphics fails at the first of them.
    Loaded with(bytes, true);
    EXPECT_EQ(with.result, 0);
}

TEST_F(KbspLoadTest, ProgressCountsEveryChunkIncludingTheEnd) {
    progress.clear();
    // The setter returns the callback it replaces: null here, and Record when it is taken out
    // again at the end of the test.
    EXPECT_EQ(kvWorld_SetLoadProgressCallback(Record), nullptr);
    {
        Loaded w(kbspwriter::World().Header().End().Bytes(), true);
        EXPECT_EQ(w.result, 1);
    }
    // The header is itself a chunk, so it reports 1 and the end chunk 2.
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2}));

    progress.clear();
    {
        Loaded w(Build(SmallWorld()), true);
        EXPECT_EQ(w.result, 1);
    }
    // The header is among the 24, which makes the end chunk number 25.
    std::vector<unsigned> expected(25);  // 24 chunks and the end
    for (unsigned i = 0; i < expected.size(); ++i) expected[i] = i + 1;
    EXPECT_EQ(progress, expected);

    // A failing chunk is the last one reported.
    progress.clear();
    {
        // The header reports 1 and the refused chunk 2. The load stops there, so the end chunk
        // never reports 3.
        Loaded w(kbspwriter::World().Header().AddChunk(19, 1, 0, "").End().Bytes(), true);
        EXPECT_EQ(w.result, 0);
    }
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2}));

    EXPECT_EQ(kvWorld_SetLoadProgressCallback(nullptr), &Record);
    progress.clear();
    // With no callback installed a report has to do nothing, and must not call through a null
    // pointer.
    ReportLoadProgress(7);
    EXPECT_TRUE(progress.empty());
}

TEST_F(KbspLoadTest, FreeReleasesAndClearsEverything) {
    Loaded w(Build(SmallWorld()), true);
    ASSERT_EQ(w.result, 1);
    // The record is freed here by hand and once more by the destructor of Loaded, so freeing has
    // to leave it in a state that can be freed again.
    KBSP_Free(&w.bsp);
    const KBSP_Data& b = w.bsp;
    // An array added to KBSP_Data belongs in this list, and its count in the one below, or a
    // pointer left behind by the free would go unnoticed.
    const void* pointers[] = {b.GFXModels,    b.GFXNodes,      b.GFXBNodes,     b.GFXLeafs,        b.GFXClusters,
                              b.GFXAreas,     b.GFXAreaPortals, b.GFXLeafSides, b.GFXPortals,      b.GFXPlanes,
                              b.GFXFaces,     b.GFXLeafFaces,  b.GFXVertIndexList, b.GFXVerts,    b.GFXRGBVerts,
                              b.GFXEntData,   b.GFXLightData,  b.GFXVisData,    b.GFXPatchData,    b.GFXTexInfo,
                              b.GFXMetadata};
    for (const void* p : pointers) EXPECT_EQ(p, nullptr);
    // The two capacities count as well: one left above 0 beside a null pointer would promise room
    // that is gone.
    const std::int32_t counts[] = {b.NumGFXModels,   b.NumGFXNodes,      b.NumGFXBNodes,     b.NumGFXLeafs,
                                   b.NumGFXClusters, b.NumGFXAreas,      b.NumGFXAreaPortals, b.NumGFXLeafSides,
                                   b.NumGFXPortals,  b.NumGFXPlanes,     b.NumGFXFaces,      b.NumGFXLeafFaces,
                                   b.NumGFXVertIndexList, b.NumGFXVerts, b.NumGFXRGBVerts,   b.NumGFXEntData,
                                   b.NumGFXLightData, b.NumGFXVisData,   b.NumGFXPatchData,  b.NumGFXTexInfo,
                                   b.GFXTexInfoCapacity, b.NumGFXMetadata, b.GFXMetadataCapacity,
                                   b.HasSkyData,     b.HasModels,        b.Header.Version};
    for (std::int32_t c : counts) EXPECT_EQ(c, 0);
    EXPECT_EQ(b.Mins.X, 0.0f);
    EXPECT_EQ(b.Maxs.Y, 0.0f);
    EXPECT_EQ(b.SkyData.Dpm, 0.0f);
    // A second free, and a free of a record that never loaded, do nothing.
    KBSP_Free(&w.bsp);
    KBSP_Data empty{};
    KBSP_Free(&empty);
    KBSP_Free(nullptr);
}

TEST_F(KbspLoadTest, AFailedLoadLeavesWhatItReadForFree) {
    kbsp_fixture::Parts parts = SmallWorld();
    kbspwriter::World w;
    // The leaf chunk announces three records, but the bytes stop right after its header, and there
    // is no end chunk either.
    w.Header().Models(parts.models).Nodes(parts.nodes).AddChunk(KBSP_CHUNK_LEAFS, 60, 3, "");
    Loaded loaded(w.Bytes(), true);
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.bsp.NumGFXModels, 2);
    EXPECT_EQ(loaded.bsp.NumGFXNodes, 1);
    // The count stays 0 and does not take the announced 3, so nothing can walk over leafs that
    // were never read.
    EXPECT_EQ(loaded.bsp.NumGFXLeafs, 0);
}

TEST_F(KbspLoadTest, AChunkGivenTwiceKeepsTheLaterOne) {
    kbsp_fixture::Parts parts = SmallWorld();
    kbspwriter::World w;
    // The second model chunk arrives when the first models already carry motions, so the
    // replacement is exercised on models that own something.
    w.Header().Models(parts.models).Motions(parts.motions).Models(parts.models).End();
    Loaded loaded(w.Bytes(), false);
    ASSERT_EQ(loaded.result, 0);  // no nodes, leafs or areas for the models
    kbspwriter::World planes;
    // One plane is followed by a chunk of two. A count of 2 shows replacement, since appending
    // would give 3.
    planes.Header().Planes({{{1, 0, 0}, 1, 0}}).Planes({{{0, 1, 0}, 2, 1}, {{0, 0, 1}, 3, 2}}).End();
    Loaded twice(planes.Bytes(), true);
    ASSERT_EQ(twice.result, 1);
    ASSERT_EQ(twice.bsp.NumGFXPlanes, 2);
    EXPECT_EQ(twice.bsp.GFXPlanes[1].Dist, 3.0f);
}

TEST_F(KbspLoadTest, ReadChunkDataReadsExactlyTheProductAndNeedsAGoodStream) {
    // Eight bytes are shared by all the calls: 3 x 2 takes six of them, a count of 0 takes none
    // and may have a null target, and 1 x 3 then fails because only two are left.
    animfiles::Reader file("abcdefgh");
    char out[8] = {};
    const KBSP_ChunkHeader three{KBSP_CHUNK_VERT_INDEX, 3, 2};
    EXPECT_EQ(ReadChunkData(&three, out, file.get()), 1);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    const KBSP_ChunkHeader none{KBSP_CHUNK_VERT_INDEX, 4, 0};
    EXPECT_EQ(ReadChunkData(&none, nullptr, file.get()), 1);
    const KBSP_ChunkHeader tooMany{KBSP_CHUNK_VERT_INDEX, 1, 3};
    EXPECT_EQ(ReadChunkData(&tooMany, out, file.get()), 0);
    const KBSP_ChunkHeader negative{KBSP_CHUNK_VERT_INDEX, 1, -1};
    EXPECT_EQ(ReadChunkData(&negative, out, file.get()), 0);
}

TEST_F(KbspLoadTest, ReadChunkReportsTheKind) {
    // A size of 99 does not match the twelve bytes of a BNode, yet the chunk is accepted because
    // its count is 0.
    const std::string bytes = kbspwriter::World().Header().AddChunk(KBSP_CHUNK_BNODES, 99, 0, "").End().Bytes();
    animfiles::Reader file(bytes);
    KBSP_Data bsp{};
    // The start value is none of the expected kinds, so a kind that was never written would show.
    std::int32_t kind = -5;
    EXPECT_EQ(ReadChunk(&bsp, file.get(), 1, &kind), 1);
    EXPECT_EQ(kind, KBSP_CHUNK_HEADER);
    EXPECT_EQ(ReadChunk(&bsp, file.get(), 1, &kind), 1);
    EXPECT_EQ(kind, KBSP_CHUNK_BNODES);
    EXPECT_EQ(ReadChunk(&bsp, file.get(), 1, &kind), 1);
    EXPECT_EQ(kind, KBSP_CHUNK_END);
    // The end chunk does not close the stream for ReadChunk. One more call tries to read another
    // header, finds no bytes and fails.
    EXPECT_EQ(ReadChunk(&bsp, file.get(), 1, &kind), 0);  // nothing after the end
    // This record is not held by a Loaded, so the test has to free it itself.
    KBSP_Free(&bsp);
}

TEST_F(KbspLoadTest, ADiskFileLoadsWithAndWithoutGraphicsAndACutOneFails) {
    // The temporary folder is declared before the client folder, so it is destroyed after it and
    // exists for as long as that one uses it.
    testfiles::TempFolder folder;
    testfiles::ClientFolder client(folder.path());
    ASSERT_TRUE(client.ok());
    const std::string bytes = Build(SmallWorld());
    const auto write = [&](const char* name, const std::string& content) {
        // The stream is a temporary that is closed at the end of this statement, so the whole file
        // is on disk before it is opened for loading.
        std::ofstream(folder / name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return std::string(name);
    };
    const std::string whole = write("test.bsp", bytes);
    // Cut inside the patch block, which the load without graphics passes over by seeking.
    std::string patchHeader;
    // These three numbers are the 12-byte chunk header: kind, size and count. Patches are written
    // with size 1 and their byte total as the count, so the header can be searched for in the
    // finished file.
    kbspwriter::PutI32(patchHeader, KBSP_CHUNK_PATCHES);
    kbspwriter::PutI32(patchHeader, 1);
    kbspwriter::PutI32(patchHeader, 2 * KBSP_PATCH_SIZE);
    const std::size_t patches = bytes.find(patchHeader);
    ASSERT_NE(patches, std::string::npos);
    // What stays is everything before the patches, their 12-byte header and 100 bytes of their
    // data.
    const std::string cut = write("cut.bsp", bytes.substr(0, patches + 12 + 100));
    const struct {
        const std::string& path;
        std::int32_t graphics;
        std::int32_t result;
    } cases[] = {{whole, 1, 1}, {whole, 0, 1}, {cut, 1, 0}, {cut, 0, 0}};
    for (const auto& c : cases) {
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, c.path.c_str(), nullptr, VFileOpen::ReadOnly);
        ASSERT_NE(file, nullptr) << c.path;
        KBSP_Data bsp{};
        EXPECT_EQ(KBSP_LoadKBSPFile(file, &bsp, c.graphics), c.result) << c.path << " " << c.graphics;
        if (c.result) {
            EXPECT_EQ(bsp.NumGFXLeafs, 2);
            EXPECT_NE(bsp.GFXModels[0].Motion, nullptr);  // the motions follow the skipped patches
            EXPECT_EQ(bsp.Maxs.Y, 20.0f);
        }
        // Both calls are needed in every case: a failed load may have left arrays behind, and the
        // load does not close the file it was given.
        KBSP_Free(&bsp);
        kvVFile_Close(file);
    }
}

}  // namespace kbsp_load_test
