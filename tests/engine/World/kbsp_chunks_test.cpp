// Broken chunks: each case is a whole file, the graphics flag and the error lines the
// load must write (in order, and nothing else).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/World/kbsp.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/logfolder.h"
#include "tools/mkworld/kbspwriter.h"

namespace kbsp_chunks_test {

using kbspwriter::World;

// The loader's own line. It ends the list of every failing case and stands alone where ReadChunk
// has nothing to add, as for an unknown kind or a file that ends too soon.
const std::string kCouldNot = "Error in Kbspfile KBSP_LoadKBSPFile(): Could not read Bsp chunk";
// A line that ReadChunk writes itself. It comes before kCouldNot, since the loader reports only
// after ReadChunk has failed.
std::string InChunk(const std::string& text) { return "Error in Kbspfile ReadChunk(): " + text; }

// Builds the 28 bytes of a header: 5 for the tag with its zero, 3 of padding, 4 for the version at
// offset 8, and 16 zeros.
std::string HeaderPayload(const char* tag, std::int32_t version) {
    std::string out;
    kbspwriter::PutText(out, tag, 5);
    kbspwriter::PutZeros(out, 3);
    kbspwriter::PutI32(out, version);
    kbspwriter::PutZeros(out, 16);
    return out;
}

// A file with a good header, the given chunk and an end chunk.
std::string With(std::int32_t kind, std::int32_t size, std::int32_t count, const std::string& payload) {
    // Size and count are written as given and not checked against the payload, so a case can make
    // them disagree with it or with each other.
    return World().Header().AddChunk(kind, size, count, payload).End().Bytes();
}

struct Case {
    const char* what;
    std::string bytes;
    // Without graphics some chunks are skipped instead of read. Two sky records then pass, but a
    // negative or overflowing size or count still fails, because the loader needs it to know how
    // far to skip.
    bool graphics;
    std::vector<std::string> lines;  // empty: the load succeeds
};

std::vector<Case> Cases() {
    // The model size case drops one byte of this and states 79, so the payload matches the stated
    // size and only the size itself is wrong.
    const std::string model(80, '\0');
    // Size is checked before count: metadata of size 171 fails even with count 0, while bnodes
    // with count 0 pass whatever their size. Size times count must fit an int32; 0x10000 * 0x10000
    // is 2^32, which would wrap to 0 in 32 bits and look like an empty chunk. Kind 65536 would
    // likewise become 0, the header's kind, if cut to 16 bits. Motions need a model chunk before
    // them, but an empty one is enough.
    std::vector<Case> cases = {
        {"end chunk first", World().End().Bytes(), true, {}},
        {"bnode count 0 reads nothing", With(KBSP_CHUNK_BNODES, 7, 0, ""), true, {}},
        {"other tag", World().Header("KBSQ").End().Bytes(), true, {InChunk("Invalid Bsp tag [KBSQ]"), kCouldNot}},
        {"tag without its zero byte", World().AddChunk(0, 28, 1, "KBSPX" + HeaderPayload("", 17).substr(5)).End().Bytes(),
         true, {InChunk("Invalid Bsp tag [KBSPX]"), kCouldNot}},
        {"version 16", World().Header("KBSP", 16).End().Bytes(), true,
         {InChunk("Incompatible Bsp version [16]"), kCouldNot}},
        {"version 18", World().Header("KBSP", 18).End().Bytes(), false,
         {InChunk("Incompatible Bsp version [18]"), kCouldNot}},
        {"header size", World().AddChunk(0, 27, 1, HeaderPayload("KBSP", 17).substr(0, 27)).End().Bytes(), true,
         {InChunk("Bad Bsp header chunk size [27]"), kCouldNot}},
        {"header count 2", World().AddChunk(0, 28, 2, HeaderPayload("KBSP", 17) + HeaderPayload("KBSP", 17)).End().Bytes(),
         true, {InChunk("Bad Bsp header chunk count [2]"), kCouldNot}},
        {"header count 0", World().AddChunk(0, 28, 0, "").End().Bytes(), false,
         {InChunk("Bad Bsp header chunk count [0]"), kCouldNot}},
        {"model size", With(KBSP_CHUNK_MODELS, 79, 1, model.substr(1)), true,
         {InChunk("Bad Bsp GFX_Model chunk size [79]"), kCouldNot}},
        {"vert index size", With(KBSP_CHUNK_VERT_INDEX, 8, 1, "12345678"), false,
         {InChunk("Bad Bsp Vert Index chunk size [8]"), kCouldNot}},
        {"leaf faces size with graphics", With(KBSP_CHUNK_LEAF_FACES, 2, 1, "12"), true,
         {InChunk("Bad Bsp Leaf Faces chunk size [2]"), kCouldNot}},
        {"metadata size", With(KBSP_CHUNK_METADATA, 171, 0, ""), true,
         {InChunk("Bad Bsp GFX_Metadata chunk size [171]"), kCouldNot}},
        {"entity block size", With(KBSP_CHUNK_ENTDATA, 2, 1, "ab"), false,
         {InChunk("Bad Bsp Entdata chunk size [2]"), kCouldNot}},
        {"bnode size with a count", With(KBSP_CHUNK_BNODES, 7, 1, "1234567"), true,
         {InChunk("Bad Bsp GFX_BNode chunk size [7]"), kCouldNot}},
        {"patch element size 232", With(KBSP_CHUNK_PATCHES, 232, 1, std::string(232, '\0')), true,
         {InChunk("Bad Bsp curved patches chunk size [232]"), kCouldNot}},
        {"sky count 2", With(KBSP_CHUNK_SKYDATA, 44, 2, std::string(88, '\0')), true,
         {InChunk("Bad Bsp GFX_SkyData chunk count [2]"), kCouldNot}},
        {"sky count 0", With(KBSP_CHUNK_SKYDATA, 44, 0, ""), true, {InChunk("Bad Bsp GFX_SkyData chunk count [0]"), kCouldNot}},
        {"sky count 2 skipped without graphics", With(KBSP_CHUNK_SKYDATA, 44, 2, std::string(88, '\0')), false, {}},
        {"kind 19", With(19, 4, 0, ""), true, {kCouldNot}},
        {"kind 23", With(23, 4, 0, ""), false, {kCouldNot}},
        {"kind 26", With(26, 4, 0, ""), true, {kCouldNot}},
        {"kind 65534", With(65534, 4, 0, ""), true, {kCouldNot}},
        {"kind 65536", With(65536, 4, 0, ""), true, {kCouldNot}},
        {"negative kind", With(-1, 4, 0, ""), true, {kCouldNot}},
        {"no end chunk", World().Header().Bytes(), true, {kCouldNot}},
        {"cut in a chunk header", World().Header().Bytes() + std::string(7, '\0'), true, {kCouldNot}},
        {"empty file", "", true, {kCouldNot}},
        {"short payload", With(KBSP_CHUNK_NODES, 44, 2, std::string(44, '\0')), true, {kCouldNot}},
        {"short byte block", World().Header().AddChunk(KBSP_CHUNK_VISDATA, 1, 10, "abc").Bytes(), true, {kCouldNot}},
        {"short skipped chunk", World().Header().AddChunk(KBSP_CHUNK_LIGHTDATA, 1, 100, "abc").Bytes(), false,
         {kCouldNot}},
        {"short header", World().AddChunk(0, 28, 1, HeaderPayload("KBSP", 17).substr(0, 20)).Bytes(), true, {kCouldNot}},
        {"count past the file", With(KBSP_CHUNK_PLANES, 20, 1000000, ""), true, {kCouldNot}},
        {"negative count", With(KBSP_CHUNK_PLANES, 20, -1, ""), true,
         {InChunk("Bad Bsp GFX_Plane chunk count [-1]"), kCouldNot}},
        {"negative block length", With(KBSP_CHUNK_LIGHTDATA, 1, -5, ""), true,
         {InChunk("Bad Bsp Lightdata chunk count [-5]"), kCouldNot}},
        {"size x count past int32", With(KBSP_CHUNK_VERTS, 12, 0x7FFFFFFF, ""), true,
         {InChunk("Bad Bsp Verts chunk count [2147483647]"), kCouldNot}},
        {"metadata count overflowing", With(KBSP_CHUNK_METADATA, 172, 0x10000000, ""), true,
         {InChunk("Bad Bsp GFX_Metadata chunk count [268435456]"), kCouldNot}},
        {"skipped chunk with a negative count", With(KBSP_CHUNK_RGB_VERTS, 12, -3, ""), false,
         {InChunk("Bad Bsp RGB Verts chunk count [-3]"), kCouldNot}},
        {"skipped chunk with a negative size", With(KBSP_CHUNK_PATCHES, -4, 3, ""), false,
         {InChunk("Bad Bsp curved patches chunk size [-4]"), kCouldNot}},
        {"skipped chunk overflowing", With(KBSP_CHUNK_METADATA, 0x10000, 0x10000, ""), false,
         {InChunk("Bad Bsp GFX_Metadata chunk count [65536]"), kCouldNot}},
        {"motions before models", World().Header().Motions("Kv_Motion_File 1\nNumMotions 0\n").End().Bytes(), true,
         {InChunk("Bsp model motions before GFX_Model"), kCouldNot}},
        {"motions after an empty model chunk", World().Header().Models({}).Motions("Kv_Motion_File 1\nNumMotions 0\n").End().Bytes(),
         true, {}},
    };
    return cases;
}

TEST(KbspChunks, EachBrokenChunkFailsWithItsLines) {
    for (const Case& c : Cases()) {
        // Made anew for each case and before the load, so Messages() holds the lines of this load
        // alone.
        testfiles::GameLogFolder logs;
        kbsp_fixture::Loaded w(c.bytes, c.graphics);
        // An empty list stands for success, so the expected result follows from the lines and the
        // two can't contradict each other in the table.
        EXPECT_EQ(w.result, c.lines.empty() ? 1 : 0) << c.what;
        // Compares the whole list, so a missing, extra or misplaced line fails the case, and so
        // does any line written by a load that succeeds.
        EXPECT_EQ(logs.Messages(), c.lines) << c.what;
    }
}

TEST(KbspChunks, AFileWhoseFirstChunkIsTheEndHasEveryCountZero) {
    // There is no header chunk here, and the load still succeeds: tag and version are checked only
    // when a header is read.
    kbsp_fixture::Loaded w(World().End().Bytes(), true);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.bsp.NumGFXModels, 0);
    EXPECT_EQ(w.bsp.NumGFXNodes, 0);
    EXPECT_EQ(w.bsp.NumGFXFaces, 0);
    EXPECT_EQ(w.bsp.NumGFXTexInfo, 0);
    EXPECT_EQ(w.bsp.NumGFXEntData, 0);
    // Version 0 shows that the header was cleared, not filled with the expected version 17.
    EXPECT_EQ(w.bsp.Header.Version, 0);
}

TEST(KbspChunks, TheEndChunkStopsReadingAndItsSizeAndCountAreNotRead) {
    // In another chunk a size of -7 would be refused. Here it must be ignored, along with a count
    // that would reach far past the end of the file.
    const std::string bytes = World().Header().AddChunk(KBSP_CHUNK_END, -7, 0x7FFFFFFF, "").Bytes() + "trailing";
    kbsp_fixture::Loaded w(bytes, true);
    EXPECT_EQ(w.result, 1);
    // Reading stops right after the end chunk's own numbers, so the bytes that follow are left for
    // whoever reads the file next.
    EXPECT_EQ(w.rest, "trailing");
}

}  // namespace kbsp_chunks_test
