// The motions block: a text block inside the binary file, whose end is wherever its last
// motion ends; the next chunk header follows at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/World/kbsp.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/logfolder.h"
#include "tools/mkworld/kbspwriter.h"

namespace kbsp_motions_test {

using kbsp_fixture::kTextMotion;

// A broken block is expected to log this line first and then the chunk reader's line. A bad model
// number puts a third line ahead of both.
const std::string kInvalid = "Error in Kbspfile LoadMotions(): Invalid model motion file";
const std::string kCouldNot = "Error in Kbspfile KBSP_LoadKBSPFile(): Could not read Bsp chunk";

// Three models on leaf roots; the block, then a plane chunk that must still be read.
std::string WorldWith(const std::string& block) {
    GFX_Model model{};
    // A negative root names a leaf as -(leaf + 1), so -1 is leaf 0, the one leaf written below.
    // That spares this world a node chunk.
    model.RootNode = -1;
    GFX_Leaf leaf{};
    // No cluster chunk is written here, so the leaf must not name a cluster.
    leaf.Cluster = -1;
    return kbspwriter::World()
        .Header()
        .Models({model, model, model})
        .Leafs({leaf})
        .Areas({{0, 0}})
        .Motions(block)
        .Planes({{{0, 0, 1}, 4.0f, 2}})
        .End()
        .Bytes();
}

TEST(KbspMotions, TextAndBinaryMotionsAttachToTheirModelsAndTheNextChunkFollows) {
    testfiles::GameLogFolder logs;
    // The models are named out of order, 2 before 0, and model 1 not at all, so a motion attached
    // by its position in the block would show. The text motion comes first, so its reader has to
    // stop exactly where the next model line starts.
    const std::string block =
        kbspwriter::MotionsText({{2, kTextMotion}, {0, kbsp_fixture::BinaryMotion("lift")}});
    kbsp_fixture::Loaded w(WorldWith(block), true);
    ASSERT_EQ(w.result, 1);
    EXPECT_STREQ(kvMotion_GetName(w.bsp.GFXModels[2].Motion), "door");
    EXPECT_STREQ(kvMotion_GetName(w.bsp.GFXModels[0].Motion), "lift");
    EXPECT_EQ(w.bsp.GFXModels[1].Motion, nullptr);
    ASSERT_EQ(w.bsp.NumGFXPlanes, 1);
    // The plane's own distance proves that the reading went on at the right byte. A motion reader
    // that took a byte too many or too few would put the next chunk header out of step.
    EXPECT_EQ(w.bsp.GFXPlanes[0].Dist, 4.0f);
    EXPECT_TRUE(logs.Messages().empty());
}

// The second word of the first line is free text, and a line may end in CR LF or in LF alone. With
// no motions to read, the plane chunk header starts right after the second line.
TEST(KbspMotions, ACountOfZeroReadsTwoLines) {
    kbsp_fixture::Loaded w(WorldWith("Kv_Motion_File anything\r\nNumMotions 0\n"), false);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.bsp.NumGFXPlanes, 1);
}

TEST(KbspMotions, AModelNamedTwiceKeepsTheLaterMotion) {
    // Both entries name model 1, so the second has to replace a motion that is already attached.
    const std::string block = kbspwriter::MotionsText({{1, kTextMotion}, {1, kbsp_fixture::BinaryMotion("second")}});
    kbsp_fixture::Loaded w(WorldWith(block), true);
    ASSERT_EQ(w.result, 1);
    EXPECT_STREQ(kvMotion_GetName(w.bsp.GFXModels[1].Motion), "second");
}

TEST(KbspMotions, BrokenBlocksFailWithTheirLine) {
    // This prefix is valid up to the point where the motion should start, so the cases built on it
    // fail on the motion itself and not on the lines before it.
    const std::string model1 = "Kv_Motion_File 1\nNumMotions 1\nModelNum 1\n";
    const struct {
        const char* what;
        std::string block;
        std::vector<std::string> lines;
    } cases[] = {
        {"first keyword", "Kv_Motion_Fil 1\nNumMotions 0\n", {kInvalid, kCouldNot}},
        {"keyword case", "kv_motion_file 1\nNumMotions 0\n", {kInvalid, kCouldNot}},
        {"one word on the first line", "Kv_Motion_File\nNumMotions 0\n", {kInvalid, kCouldNot}},
        {"count keyword", "Kv_Motion_File 1\nNumMotion 0\n", {kInvalid, kCouldNot}},
        {"count not a number", "Kv_Motion_File 1\nNumMotions x\n", {kInvalid, kCouldNot}},
        {"count past int", "Kv_Motion_File 1\nNumMotions 99999999999\n", {kInvalid, kCouldNot}},
        {"negative count", "Kv_Motion_File 1\nNumMotions -1\n", {kInvalid, kCouldNot}},
        {"no count line", "Kv_Motion_File 1\n", {kInvalid, kCouldNot}},
        {"empty block", "", {kInvalid, kCouldNot}},
        {"fewer motions than counted", "Kv_Motion_File 1\nNumMotions 2\nModelNum 0\n" + kTextMotion,
         {kInvalid, kCouldNot}},
        {"model keyword", "Kv_Motion_File 1\nNumMotions 1\nModelNumber 1\n" + kTextMotion, {kInvalid, kCouldNot}},
        {"model number past the models", "Kv_Motion_File 1\nNumMotions 1\nModelNum 3\n" + kTextMotion,
         {"Error in Kbspfile LoadMotions(): Bad model number [3]", kInvalid, kCouldNot}},
        {"negative model number", "Kv_Motion_File 1\nNumMotions 1\nModelNum -1\n" + kTextMotion,
         {"Error in Kbspfile LoadMotions(): Bad model number [-1]", kInvalid, kCouldNot}},
        {"no motion after its line", model1, {kInvalid, kCouldNot}},
        {"not a motion", model1 + "PATH 0.F2\n", {kInvalid, kCouldNot}},
    };
    for (const auto& c : cases) {
        // The log folder is made anew for each case, so the lines compared below come from this
        // load alone.
        testfiles::GameLogFolder logs;
        kbsp_fixture::Loaded w(WorldWith(c.block), true);
        EXPECT_EQ(w.result, 0) << c.what;
        // The motion readers may write lines of their own in between.
        std::vector<std::string> ours;
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        for (const std::string& line : logs.Messages())
            if (line.rfind("Error in Kbspfile", 0) == 0) ours.push_back(line);
        EXPECT_EQ(ours, c.lines) << c.what;
    }
}

}  // namespace kbsp_motions_test
