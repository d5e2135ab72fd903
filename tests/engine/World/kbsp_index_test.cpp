// Indices between chunks: the small world spoiled in one place at a time must be refused
// at its end chunk with a line naming the record and the field.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/World/kbsp.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/logfolder.h"

namespace kbsp_index_test {

using kbsp_fixture::Parts;

struct Case {
    const char* what;
    std::function<void(Parts&)> spoil;
    std::string line;  // after "Error in Kbspfile KBSP_LoadKBSPFile(): Bad Bsp index: ", or '!' and all of it
    bool graphics = true;
};

std::vector<Case> Cases() {
    return {
        {"node child past the nodes", [](Parts& p) { p.nodes[0].Children[0] = 1; }, "GFX_Node [0] child out of range [1]"},
        {"node child past the leafs", [](Parts& p) { p.nodes[0].Children[1] = -3; }, "GFX_Node [0] child out of range [-3]"},
        {"node child lowest int", [](Parts& p) { p.nodes[0].Children[1] = INT32_MIN; },
         "GFX_Node [0] child out of range [-2147483648]"},
        {"node plane", [](Parts& p) { p.nodes[0].PlaneNum = 1; }, "GFX_Node [0] plane out of range [1]"},
        {"node plane -1", [](Parts& p) { p.nodes[0].PlaneNum = -1; }, "GFX_Node [0] plane out of range [-1]"},
        {"node faces", [](Parts& p) { p.nodes[0].FirstFace = 1; }, "GFX_Node [0] first face out of range [1]"},
        {"node face count negative", [](Parts& p) { p.nodes[0].NumFaces = -1; },
         "GFX_Node [0] first face out of range [0]"},
        {"model root node", [](Parts& p) { p.models[0].RootNode = 1; }, "GFX_Model [0] root node out of range [1]"},
        {"model root leaf", [](Parts& p) { p.models[1].RootNode = -3; }, "GFX_Model [1] root node out of range [-3]"},
        {"model leafs", [](Parts& p) { p.models[1].NumLeafs = 2; }, "GFX_Model [1] first leaf out of range [1]"},
        {"model area", [](Parts& p) { p.models[1].Areas[1] = 2; }, "GFX_Model [1] area out of range [2]"},
        {"model 0 cluster count", [](Parts& p) { p.models[0].NumClusters = 4; },
         "GFX_Model [0] cluster count out of range [4]"},
        {"leaf faces range", [](Parts& p) { p.leafs[1].NumFaces = 2; }, "GFX_Leaf [1] first leaf face out of range [1]"},
        {"leaf cluster", [](Parts& p) { p.leafs[0].Cluster = 3; }, "GFX_Leaf [0] cluster out of range [3]"},
        {"leaf cluster -2", [](Parts& p) { p.leafs[0].Cluster = -2; }, "GFX_Leaf [0] cluster out of range [-2]"},
        {"leaf area", [](Parts& p) { p.leafs[1].Area = 2; }, "GFX_Leaf [1] area out of range [2]"},
        {"leaf sides", [](Parts& p) { p.leafs[1].FirstSide = 2; }, "GFX_Leaf [1] first leaf side out of range [2]"},
        {"cluster row past the visibility data", [](Parts& p) { p.clusters[1].VisOfs = 2; },
         "GFX_Cluster [1] visibility row out of range [2]"},
        {"cluster row of a wider world",
         [](Parts& p) {
             p.clusters.assign(9, GFX_Cluster{1});
             p.models[0].NumClusters = 9;  // rows of two bytes: 1 + 2 > 2
         },
         "GFX_Cluster [0] visibility row out of range [1]"},
        {"cluster row negative", [](Parts& p) { p.clusters[0].VisOfs = -2; },
         "GFX_Cluster [0] visibility row out of range [-2]"},
        {"area portals", [](Parts& p) { p.areas[0].NumAreaPortals = 2; },
         "GFX_Area [0] first area portal out of range [0]"},
        {"area portal model", [](Parts& p) { p.areaPortals[0].ModelNum = 2; },
         "GFX_AreaPortal [0] model out of range [2]"},
        {"area portal area", [](Parts& p) { p.areaPortals[0].Area = -1; }, "GFX_AreaPortal [0] area out of range [-1]"},
        {"leaf side plane", [](Parts& p) { p.leafSides[1].PlaneNum = 5; }, "GFX_LeafSide [1] plane out of range [5]"},
        {"face vertices", [](Parts& p) { p.faces[1].NumVerts = 4; }, "GFX_Face [1] first vertex out of range [3]"},
        {"face plane", [](Parts& p) { p.faces[0].PlaneNum = 1; }, "GFX_Face [0] plane out of range [1]"},
        {"face texture info", [](Parts& p) { p.faces[1].TexInfo = 2; }, "GFX_Face [1] texture info out of range [2]"},
        {"face lightmap past the light data", [](Parts& p) { p.faces[0].LTypes[1] = 1; },
         "GFX_Face [0] lightmap offset out of range [0]"},
        {"face lightmap offset -2", [](Parts& p) { p.faces[1].LightOfs = -2; },
         "GFX_Face [1] lightmap offset out of range [-2]"},
        {"face lightmap huge", [](Parts& p) { p.faces[0].LWidth = p.faces[0].LHeight = 0x7FFFFFFF; },
         "GFX_Face [0] lightmap offset out of range [0]"},
        {"vertex index", [](Parts& p) { p.vertIndex[4] = 6; }, "Vert Index [4] vertex out of range [6]"},
        {"leaf face", [](Parts& p) { p.leafFaces[0] = 2; }, "Leaf Faces [0] face out of range [2]"},
        {"too few vertex colours", [](Parts& p) { p.rgbVerts.resize(5); }, "RGB Verts [5] count out of range [6]"},
        {"texture past the metadata", [](Parts& p) { p.texInfo[1].Texture = 2; },
         "GFX_TexInfo [1] texture out of range [2]"},
        {"a node reached twice",
         [](Parts& p) {
             p.nodes.push_back(p.nodes[0]);
             p.nodes[0].Children[0] = p.nodes[0].Children[1] = 1;
         },
         "!Bad Bsp node graph: GFX_Node [1] reached twice from the root of GFX_Model [0]"},
        {"a node graph with a cycle",
         [](Parts& p) {
             p.nodes.push_back(p.nodes[0]);
             p.nodes[0].Children[0] = 1;
             p.nodes[1].Children[1] = 0;
         },
         "!Bad Bsp node graph: GFX_Node [0] reached twice from the root of GFX_Model [0]"},
        {"a loop in a door's tree",
         [](Parts& p) {
             p.nodes.push_back(p.nodes[0]);
             p.nodes[1].Children[0] = 1;
             p.models[1].RootNode = 1;
         },
         "!Bad Bsp node graph: GFX_Node [1] reached twice from the root of GFX_Model [1]"},
        // Without graphics the checks of what was skipped stay off, the rest stay on.
        {"node plane without graphics", [](Parts& p) { p.nodes[0].PlaneNum = 3; }, "GFX_Node [0] plane out of range [3]",
         false},
        {"vertex index without graphics", [](Parts& p) { p.vertIndex[0] = -1; }, "Vert Index [0] vertex out of range [-1]",
         false},
    };
}

TEST(KbspIndices, EachBadIndexIsRefusedWithALineNamingIt) {
    for (const Case& c : Cases()) {
        testfiles::GameLogFolder logs;
        Parts parts = kbsp_fixture::SmallWorld();
        c.spoil(parts);
        kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), c.graphics);
        EXPECT_EQ(w.result, 0) << c.what;
        // A line starting with '!' is the whole message after the function name.
        const std::string line = c.line[0] == '!' ? c.line.substr(1) : "Bad Bsp index: " + c.line;
        EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Error in Kbspfile KBSP_LoadKBSPFile(): " + line}) << c.what;
    }
}

TEST(KbspIndices, WhatWithoutGraphicsIsNotReadIsNotChecked) {
    const std::function<void(Parts&)> spoils[] = {
        [](Parts& p) { p.leafs[1].NumFaces = 9; },        // leaf faces are skipped
        [](Parts& p) { p.texInfo[0].Texture = 7; },       // so is the metadata
        [](Parts& p) { p.faces[0].LightOfs = 1000; },     // and the light data
        [](Parts& p) { p.leafFaces[0] = 99; },
    };
    for (const auto& spoil : spoils) {
        Parts parts = kbsp_fixture::SmallWorld();
        spoil(parts);
        kbsp_fixture::Loaded without(kbsp_fixture::Build(parts), false);
        EXPECT_EQ(without.result, 1);
        kbsp_fixture::Loaded with(kbsp_fixture::Build(parts), true);
        EXPECT_EQ(with.result, 0);
    }
}

TEST(KbspIndices, TreesMayShareNothingButLeafsAndEveryFileIndexHolds) {
    // Two models whose trees share a leaf and each visit their own nodes once load.
    Parts parts = kbsp_fixture::SmallWorld();
    parts.nodes.push_back(parts.nodes[0]);
    parts.models[1].RootNode = 1;
    kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), true);
    ASSERT_EQ(w.result, 1);
    // A leaf as the static world's root loads too.
    parts.models[0].RootNode = -1;
    kbsp_fixture::Loaded leafRoot(kbsp_fixture::Build(parts), true);
    EXPECT_EQ(leafRoot.result, 1);
}

}  // namespace kbsp_index_test
