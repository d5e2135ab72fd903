// Indices between chunks: the small world spoiled in one place at a time must be refused
// at its end chunk with a line naming the record and the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/World/kbsp.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/logfolder.h"

namespace kbsp_index_test {

using kbsp_fixture::Parts;

// Builds a small world in memory, changes it through a function that edits its Parts, loads the
// built bytes and checks both the result (1 loaded, 0 refused) and the log. Cases() holds the
// changes that must be refused, and the first test runs them in turn against one exact log line.
// The other tests look from the other side: what loads when graphics are off, how far node boxes
// may reach, which style bytes need light data, and which tree shapes are accepted. Each starts
// from a fresh SmallWorld(), so the numbers in the cases depend on that fixture's array sizes and
// must be worked out again if it changes.
struct Case {
    const char* what;
    // Edits the case's own Parts in place before the file is built. It runs once per case, so
    // nothing it changes reaches the next one.
    std::function<void(Parts&)> spoil;
    std::string line;  // after "Error in Kbspfile KBSP_LoadKBSPFile(): Bad Bsp index: ", or '!' and all of it
    // Passed on to the load. It comes last and has a default, so only the cases that load without
    // graphics spell it out.
    bool graphics = true;
};

// The indices sit just past the fixture's ends: it has one node, one plane, two leafs and two
// models, so node 1 or plane 1 is the first bad one. A negative child or root names a leaf as -1 -
// leaf: -1 is leaf 0, -2 is leaf 1, and -3 would be leaf 2. INT32_MIN is there because negating it
// overflows a 32-bit int.
std::vector<Case> Cases() {
    // Where a first index and a count form a range, the line prints the first index even if the
    // count is what was changed. Model 1 with NumLeafs 2 starts at leaf 1 and would need leafs 1
    // and 2, so the value shown is [1].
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
             // Nine clusters take nine bits, hence two bytes a row. The array has to grow along
             // with NumClusters, or the model's cluster count would be refused first. With the
             // fixture's own narrower rows, offset 1 would still fit in the two bytes of
             // visibility data.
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
             // Copied before node 0 is rewired, so node 1 keeps the original children and is
             // itself sound.
             p.nodes.push_back(p.nodes[0]);
             // Both children are in range now that there are two nodes, so the index checks pass
             // and only the walk from the root can find the second visit.
             p.nodes[0].Children[0] = p.nodes[0].Children[1] = 1;
         },
         "!Bad Bsp node graph: GFX_Node [1] reached twice from the root of GFX_Model [0]"},
        {"a node graph with a cycle",
         [](Parts& p) {
             p.nodes.push_back(p.nodes[0]);
             p.nodes[0].Children[0] = 1;
             // The walk goes 0, 1, 0, so the node named is the root itself, the first to be met
             // again.
             p.nodes[1].Children[1] = 0;
         },
         "!Bad Bsp node graph: GFX_Node [0] reached twice from the root of GFX_Model [0]"},
        {"a loop in a door's tree",
         [](Parts& p) {
             p.nodes.push_back(p.nodes[0]);
             // Node 1 becomes its own child. Model 0's tree does not lead to it, which is why the
             // line blames model 1, whose root is set to it next.
             p.nodes[1].Children[0] = 1;
             p.models[1].RootNode = 1;
         },
         "!Bad Bsp node graph: GFX_Node [1] reached twice from the root of GFX_Model [1]"},
        // Node boxes are held to the box of the vertices and the axis planes (x -500..500,
        // y and z -900..900) grown on every side by its largest side, 1800.
        {"node box flipped far out", [](Parts& p) { p.nodes[0].Mins.Z = -1.37e11f; },
         "!Bad Bsp box: GFX_Node [0] box out of range [-1.37e+11] in world []"},
        {"node box just past the margin", [](Parts& p) { p.nodes[0].Maxs.X = 2301; },
         "!Bad Bsp box: GFX_Node [0] box out of range [2301] in world []"},
        {"node box not a number", [](Parts& p) { p.nodes[0].Maxs.Y = std::numeric_limits<float>::quiet_NaN(); },
         "!Bad Bsp box: GFX_Node [0] box out of range [nan] in world []"},
        {"node box of a node no tree reaches",
         [](Parts& p) {
             // No child or root is pointed at the new node, so this case holds only if boxes are
             // checked over the whole node array and not just along the trees.
             p.nodes.push_back(p.nodes[0]);
             p.nodes[1].Maxs.Z = 1e9f;
         },
         "!Bad Bsp box: GFX_Node [1] box out of range [1e+09] in world []"},
        {"a tilted plane far out widens nothing",
         [](Parts& p) {
             // The normal has unit length (0.36 + 0.64 = 1) but lies along no axis, so its
             // distance says nothing about how far x reaches. The limit for x stays 2300, and
             // 90000 is refused.
             p.planes.push_back({{0.6f, 0.8f, 0}, 90000.0f, 3});
             p.nodes[0].Maxs.X = 90000;
         },
         "!Bad Bsp box: GFX_Node [0] box out of range [90000] in world []"},
        {"node box without graphics", [](Parts& p) { p.nodes[0].Mins.Z = -1.37e11f; },
         "!Bad Bsp box: GFX_Node [0] box out of range [-1.37e+11] in world []", false},
        // Style bytes past the third, and 254 and 255, name no lightmap.
        {"face styles 0 and 1 with one map", [](Parts& p) { p.faces[0].LTypes[1] = 1; },
         "GFX_Face [0] lightmap offset out of range [0]"},
        {"face style 253 in the third byte with one map", [](Parts& p) { p.faces[0].LTypes[2] = 253; },
         "GFX_Face [0] lightmap offset out of range [0]"},
        // Without graphics the checks of what was skipped stay off, the rest stay on.
        {"node plane without graphics", [](Parts& p) { p.nodes[0].PlaneNum = 3; }, "GFX_Node [0] plane out of range [3]",
         false},
        {"vertex index without graphics", [](Parts& p) { p.vertIndex[0] = -1; }, "Vert Index [0] vertex out of range [-1]",
         false},
    };
}

TEST(KbspIndices, EachBadIndexIsRefusedWithALineNamingIt) {
    for (const Case& c : Cases()) {
        // One log folder per case, so the comparison below sees the lines of a single load.
        testfiles::GameLogFolder logs;
        Parts parts = kbsp_fixture::SmallWorld();
        c.spoil(parts);
        kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), c.graphics);
        EXPECT_EQ(w.result, 0) << c.what;
        // A line starting with '!' is the whole message after the function name.
        const std::string line = c.line[0] == '!' ? c.line.substr(1) : "Bad Bsp index: " + c.line;
        // Comparing the whole list also proves that the load logged one line and nothing after it.
        EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Error in Kbspfile KBSP_LoadKBSPFile(): " + line}) << c.what;
    }
}

// The same spoiled parts are loaded twice. The load with graphics must fail, which shows that the
// change does damage and that the first load passed because the data was not looked at.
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

TEST(KbspIndices, NodeBoxesWithinWhatTheFilesCoordinatesReachLoad) {
    const struct {
        const char* what;
        std::function<void(Parts&)> change;
    } cases[] = {
        {"at the edge of the margin",
         [](Parts& p) {
             // The limits themselves are allowed: -500 - 1800 = -2300 for x, and -900 - 1800 =
             // -2700 for y and z. The case with 2301 in Cases() is the other side of this edge.
             p.nodes[0].Mins = {-2300, -2700, -2700};
             p.nodes[0].Maxs = {2300, 2700, 2700};
         }},
        {"reversed inside it", [](Parts& p) { std::swap(p.nodes[0].Mins, p.nodes[0].Maxs); }},
        // An axis plane far out places geometry there: x reaches 90000, the margin 90500.
        {"out to a far axis plane",
         [](Parts& p) {
             // Unlike the tilted plane in Cases(), this normal is the x axis, so the box x runs
             // from -500 to 90000, a side of 90500.
             p.planes.push_back({{1, 0, 0}, 90000.0f, 0});
             // Exactly the new limit: 90000 + 90500.
             p.nodes[0].Maxs.X = 180500;
             // The margin is the largest side on every axis, so the far x plane widens y as well:
             // -900 - 90500 = -91400, and -90000 lies inside.
             p.nodes[0].Mins.Y = -90000;
         }},
        // Nothing to hold the boxes to: the actors' cell map bounds its own size.
        {"a file without vertices",
         [](Parts& p) {
             // Whatever refers to faces or vertices has to be emptied together, down to the face
             // ranges of the node and leafs. A leftover range or colour count would be refused as
             // a bad index before the box mattered.
             p.faces.clear();
             p.leafFaces.clear();
             p.vertIndex.clear();
             p.verts.clear();
             p.rgbVerts.clear();
             p.nodes[0].NumFaces = 0;
             for (GFX_Leaf& leaf : p.leafs) leaf.FirstFace = leaf.NumFaces = 0;
             // The same value is refused in Cases(). It passes here although the planes are still
             // in the file, so planes alone give no box to measure against.
             p.nodes[0].Mins.Z = -1.37e11f;
         }},
    };
    for (const auto& c : cases) {
        // Box checks run with graphics off too, so both settings must accept the same boxes.
        for (const bool graphics : {true, false}) {
            testfiles::GameLogFolder logs;
            Parts parts = kbsp_fixture::SmallWorld();
            c.change(parts);
            kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), graphics);
            EXPECT_EQ(w.result, 1) << c.what << " " << graphics;
            EXPECT_EQ(logs.Messages(), std::vector<std::string>{}) << c.what << " " << graphics;
        }
    }
}

TEST(KbspIndices, OnlyTheFirstThreeStyleBytesUpTo253NeedLightmaps) {
    // The small world's face 0 is 2 x 2 texels at offset 0: one byte, then 12 per map.
    const struct {
        std::uint8_t styles[4];
        // How many whole lightmaps the light data has room for, which need not match the number of
        // styles.
        int maps;
        bool loads;
    } cases[] = {
        {{0, 255, 255, 255}, 1, true},
        {{0, 255, 255, 7}, 1, true},      // the fourth byte is the rebuild marker's place
        {{0, 254, 255, 255}, 1, true},    // 254 is no style
        {{0, 254, 254, 254}, 1, true},
        {{253, 255, 255, 0}, 1, true},
        {{255, 255, 255, 255}, 0, true},  // an offset without styles needs its one byte
        {{0, 1, 255, 255}, 2, true},
        {{0, 1, 255, 255}, 1, false},
        {{0, 255, 1, 255}, 3, true},      // byte i reads map i
        {{0, 255, 1, 255}, 2, false},
        {{0, 1, 2, 255}, 2, false},
        {{0, 1, 2, 3}, 3, true},
    };
    for (const auto& c : cases) {
        Parts parts = kbsp_fixture::SmallWorld();
        std::copy(std::begin(c.styles), std::end(c.styles), parts.faces[0].LTypes);
        // One map gives 13 bytes, two give 25 and three give 37. Styles {0, 255, 1, 255} use bytes
        // 0 and 2, so the last map read is map 2, ending at 1 + 3 * 12 = 37: 25 bytes are too few
        // although just two styles are set.
        parts.lightData.assign(1 + static_cast<std::size_t>(c.maps) * 12, '\x40');
        testfiles::GameLogFolder logs;
        kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), true);
        // std::to_string prints the styles as numbers; a std::uint8_t sent straight to the stream
        // would come out as a character.
        const std::string styles = std::to_string(c.styles[0]) + "," + std::to_string(c.styles[1]) + "," +
                                   std::to_string(c.styles[2]) + "," + std::to_string(c.styles[3]);
        EXPECT_EQ(w.result, c.loads ? 1 : 0) << styles << " with " << c.maps << " maps";
        if (!c.loads) {
            EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Error in Kbspfile KBSP_LoadKBSPFile(): Bad Bsp index: "
                                                                "GFX_Face [0] lightmap offset out of range [0]"})
                << styles;
        }
    }
}

TEST(KbspIndices, TreesMayShareNothingButLeafsAndEveryFileIndexHolds) {
    // Two models whose trees share a leaf and each visit their own nodes once load.
    Parts parts = kbsp_fixture::SmallWorld();
    // The copy has the same leaf children as node 0, so the two trees share leafs but no node.
    parts.nodes.push_back(parts.nodes[0]);
    parts.models[1].RootNode = 1;
    kbsp_fixture::Loaded w(kbsp_fixture::Build(parts), true);
    ASSERT_EQ(w.result, 1);
    // A leaf as the static world's root loads too.
    parts.models[0].RootNode = -1;
    // Root -1 is leaf 0, so no tree leads to node 0 any more. A node left over like this does not
    // stop the load.
    kbsp_fixture::Loaded leafRoot(kbsp_fixture::Build(parts), true);
    EXPECT_EQ(leafRoot.result, 1);
}

}  // namespace kbsp_index_test
