// A small world that loads, as parts a test can spoil before writing it, and loading of
// world bytes through a memory file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/World/kbsp.h"
#include "tests/support/animfiles.h"
#include "tools/mkworld/kbspwriter.h"

namespace kbsp_fixture {

// The motion has a name and no paths, events or arrays. The closing line break is part of it,
// because the next model line or chunk header follows directly.
inline const std::string kTextMotion =
    "MOTN 0.F0\nNameID door\nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 0\n";

// The same kind of motion in the binary form, as the client writes it.
inline std::string BinaryMotion(const char* name) {
    const std::string text = "MOTN 0.F0\nNameID " + std::string(name) +
                             "\nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 0\n";
    // The text is read into a motion and written out again in binary, so the bytes come from the
    // engine's own writer and follow its format.
    animfiles::Reader in(text);
    kvMotion* motion = kvMotion_CreateFromFile(in.get());
    // An ASSERT can only be used in a function that returns void, so failures here are recorded
    // with EXPECT.
    EXPECT_NE(motion, nullptr);
    bool ok = false;
    const std::string bytes = animfiles::Written([&](kvVFile* f) { return kvMotion_WriteToBinaryFile(motion, f); }, &ok);
    EXPECT_TRUE(ok);
    // The motion belongs to this function, and the bytes are already a copy of their own.
    kvMotion_Destroy(&motion);
    return bytes;
}

// Two models: the static world (node 0 over leafs 0 and 1) and a door (leaf 1). Face 0 is
// in leaf 0, whose contents carry 0x400; face 1's texture info has flag 0x4, so only face
// 0's corners make the bounds (0, 0, 0) to (10, 20, 5).
struct Parts {
    std::vector<GFX_Model> models;
    std::vector<GFX_Node> nodes;
    std::vector<GFX_BNode> bnodes;
    std::vector<GFX_Leaf> leafs;
    std::vector<GFX_Cluster> clusters;
    std::vector<GFX_Area> areas;
    std::vector<GFX_AreaPortal> areaPortals;
    std::vector<GFX_LeafSide> leafSides;
    std::vector<GFX_Portal> portals;
    std::vector<GFX_Plane> planes;
    std::vector<GFX_Face> faces;
    // These are indices into faces. A leaf selects its run of them with FirstFace and NumFaces.
    std::vector<std::int32_t> leafFaces;
    std::vector<std::int32_t> vertIndex;
    std::vector<kvVector3> verts;
    std::vector<kvVector3> rgbVerts;
    std::string entData;
    std::vector<GFX_TexInfo> texInfo;
    std::vector<GFX_Metadata> metadata;
    std::string lightData;
    std::string visData;
    GFX_SkyData sky{};
    std::vector<GFX_Patch> patches;
    // The finished block is kept as one string. Left empty, it makes Build() write no motions
    // chunk at all.
    std::string motions;
};

inline Parts SmallWorld() {
    Parts p;
    GFX_Model world{};
    world.RootNode = 0;
    // The box is larger than the bounds computed from the faces, so a test can tell the stored
    // values from the computed ones.
    world.Mins = {-1, -2, -3};
    world.Maxs = {11, 22, 33};
    world.NumLeafs = 2;
    world.NumClusters = 2;
    GFX_Model door{};
    door.RootNode = -2;  // leaf 1
    door.Origin = {5, 6, 7};
    door.FirstLeaf = 1;
    door.NumLeafs = 1;
    door.Areas[0] = 0;
    door.Areas[1] = 1;
    p.models = {world, door};

    GFX_Node node{};
    // Children use the same coding as a negative root: -1 is leaf 0 and -2 is leaf 1.
    node.Children[0] = -1;
    node.Children[1] = -2;
    node.NumFaces = 2;
    node.PlaneNum = 0;
    node.Maxs = {10, 20, 5};
    p.nodes = {node};
    p.bnodes = {GFX_BNode{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};

    GFX_Leaf inside{};
    inside.Contents = 0x400;
    inside.FirstFace = 0;
    inside.NumFaces = 1;
    inside.Cluster = 0;
    inside.Area = 0;
    inside.FirstSide = 0;
    // Leaf 0 takes sides 0 and 1, and leaf 1 below takes side 1 again, so the two ranges overlap
    // and the total stays 2.
    inside.NumSides = 2;
    GFX_Leaf outside{};
    outside.Contents = 1;
    outside.FirstFace = 1;
    outside.NumFaces = 1;
    outside.Cluster = 1;
    outside.Area = 1;
    outside.FirstSide = 1;
    outside.NumSides = 1;
    p.leafs = {inside, outside};

    // The values are offsets into the visibility bytes, 0 and 1 for the two clusters that leafs
    // use. The third cluster has -1, for no data, and no leaf names it.
    p.clusters = {{0}, {1}, {-1}};
    p.visData = std::string("\x03\x01", 2);
    p.areas = {{1, 0}, {0, 1}};
    p.areaPortals = {{1, 1}};
    p.leafSides = {{0, 0}, {0, 1}};
    p.portals = {GFX_Portal{}};
    p.planes = {{{1, 0, 0}, 0.0f, 0}};

    GFX_Face lit{};
    lit.FirstVert = 0;
    lit.NumVerts = 3;
    lit.TexInfo = 0;
    lit.LightOfs = 0;
    // The light map is 2 x 2 with one style in use; the value 255 marks the other three slots as
    // empty. That fixes the length of the light data below.
    lit.LWidth = 2;
    lit.LHeight = 2;
    lit.LTypes[0] = 0;
    lit.LTypes[1] = lit.LTypes[2] = lit.LTypes[3] = 255;
    GFX_Face sky{};
    sky.FirstVert = 3;
    sky.NumVerts = 3;
    sky.TexInfo = 1;
    // This face has no light map: its offset is -1 and all four style slots are empty.
    sky.LightOfs = -1;
    sky.LTypes[0] = sky.LTypes[1] = sky.LTypes[2] = sky.LTypes[3] = 255;
    p.faces = {lit, sky};
    p.leafFaces = {0, 1};
    // The index maps each entry to itself, so face 0 uses vertices 0 to 2 and face 1 uses 3 to 5.
    p.vertIndex = {0, 1, 2, 3, 4, 5};
    // The last three corners reach out to 900. If face 1 were counted, the bounds would be plainly
    // wrong.
    p.verts = {{0, 0, 0}, {10, 0, 5}, {0, 20, 0}, {-500, 900, 900}, {500, -900, 0}, {0, 0, -900}};
    p.rgbVerts.assign(6, kvVector3{255, 128, 0});
    p.lightData = std::string(13, '\x40');  // the unread byte, then 2 x 2 texels of style 0
    p.entData = "{\n\"classname\" \"worldspawn\"\n}\n";

    GFX_TexInfo wall{};
    wall.Vecs[0] = {1, 0, 0};
    wall.Vecs[1] = {0, 1, 0};
    wall.Shift[0] = -300.0f;
    wall.Shift[1] = 127.9f;
    wall.DrawScale[0] = wall.DrawScale[1] = 1.0f;
    wall.Alpha = 255.0f;
    wall.Texture = 0;
    // The copy keeps the vectors, scale and alpha of the wall, so only the fields set below
    // differ.
    GFX_TexInfo sky2 = wall;
    sky2.Shift[0] = 500.5f;
    sky2.Shift[1] = -7.25f;
    sky2.Flags = 0x4;
    sky2.Texture = 1;
    p.texInfo = {wall, sky2};
    // The order matters: Texture 0 and 1 in the texture infos are positions in this list. The
    // second entry has width 0 and height -1, sizes by which no shift can be wrapped.
    p.metadata = {kbspwriter::Metadata("rock", "gfx/worlds/rock.dds", 128, 128, 1),
                  kbspwriter::Metadata("sky", "gfx/worlds/sky.dds", 0, -1)};

    p.sky.Axis = {0, 0, 1};
    p.sky.Dpm = 2.5f;
    p.sky.DrawScale = 3.0f;
    GFX_Patch patch{};
    // Only a few fields are set, each with its own value and away from the start of its array, so
    // a field decoded from the wrong place shows.
    patch.Corners[3] = {1, 2, 3};
    patch.Controls[4] = {4, 5, 6};
    patch.Shift[1] = 0.5f;
    patch.Flags = 0x10;
    patch.Texture = 1;
    p.patches = {patch, patch};
    // Model 1 gets the text form and model 0 the binary one, so one load goes through both
    // readers, and in an order that differs from the models'.
    p.motions = kbspwriter::MotionsText({{1, kTextMotion}, {0, BinaryMotion("world")}});
    return p;
}

inline std::string Build(const Parts& p) {
    kbspwriter::World w;
    w.Header()
        .Models(p.models)
        .Nodes(p.nodes)
        .BNodes(p.bnodes)
        .Leafs(p.leafs)
        .Clusters(p.clusters)
        .Areas(p.areas)
        .AreaPortals(p.areaPortals)
        .LeafSides(p.leafSides)
        .Portals(p.portals)
        .Planes(p.planes)
        .Faces(p.faces)
        .LeafFaces(p.leafFaces)
        .VertIndex(p.vertIndex)
        .Verts(p.verts)
        .RGBVerts(p.rgbVerts)
        .EntData(p.entData)
        .TexInfo(p.texInfo)
        .Metadata(p.metadata)
        .LightData(p.lightData)
        .VisData(p.visData)
        .SkyData(p.sky);
    if (!p.patches.empty()) w.Patches(p.patches);
    // An empty block is not the same as no chunk: a motions chunk without its two opening lines
    // fails the load.
    if (!p.motions.empty()) w.Motions(p.motions);
    // The end chunk is more than a marker, since the bounds, the wrapped shifts and the leaf marks
    // are made when it is read.
    return w.End().Bytes();
}

// A record that frees itself.
struct Loaded {
    KBSP_Data bsp{};
    std::int32_t result = 0;
    std::string rest;  // what the load left unread

    // The reader exists only during construction, so the unread bytes are copied into rest before
    // it goes. A failed load does not throw; the caller has to look at result.
    Loaded(std::string_view bytes, bool graphics) {
        animfiles::Reader file(bytes);
        result = KBSP_LoadKBSPFile(file.get(), &bsp, graphics ? 1 : 0);
        rest = file.Rest();
    }
    // This runs after a failed load too, when the record may hold the chunks read before the
    // failure.
    ~Loaded() { KBSP_Free(&bsp); }
    // A copy would hold the same array pointers, and both destructors would free them.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

}  // namespace kbsp_fixture
