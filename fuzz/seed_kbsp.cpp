// Writes small world files through the world writer as seeds for the world reader's fuzz
// target. Each seed's first byte is the graphics flag the target loads with.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/mkworld/kbspwriter.h"

namespace seed_kbsp {

// Two models over one node and two leafs, with every chunk kind once. The entity block is
// text, which world creation refuses; without it the world is made, patch and all.
std::string SmallWorld(bool withMotions, bool withEntities = true) {
    // Every record starts zeroed, so an index left unset is 0: the world's root is node 0 and its
    // leafs start at leaf 0.
    GFX_Model world{};
    world.NumLeafs = 2;
    world.NumClusters = 2;
    GFX_Model door{};
    // A negative number names a leaf as -(leaf + 1): -2 is leaf 1, the one FirstLeaf gives, so the
    // door has no node of its own. The node's children -1 and -2 are leafs 0 and 1 in the same
    // way.
    door.RootNode = -2;
    door.FirstLeaf = 1;
    door.NumLeafs = 1;
    door.Areas[1] = 1;
    GFX_Node node{};
    node.Children[0] = -1;
    node.Children[1] = -2;
    node.NumFaces = 2;
    GFX_Leaf a{};
    a.Contents = 0x400;
    a.NumFaces = 1;
    a.NumSides = 2;
    GFX_Leaf b{};
    b.FirstFace = 1;
    b.NumFaces = 1;
    b.Cluster = 1;
    b.Area = 1;
    // Leaf a covers sides 0 and 1, so side 1 belongs to both leafs.
    b.FirstSide = 1;
    b.NumSides = 1;
    GFX_Face lit{};
    lit.NumVerts = 3;
    lit.LWidth = lit.LHeight = 2;
    // 255 marks a slot without a light style: this face has only style 0, in slot 0, while the
    // plain face has none and a LightOfs of -1.
    lit.LTypes[1] = lit.LTypes[2] = lit.LTypes[3] = 255;
    GFX_Face plain{};
    plain.FirstVert = 3;
    plain.NumVerts = 3;
    plain.TexInfo = 1;
    plain.LightOfs = -1;
    plain.LTypes[0] = plain.LTypes[1] = plain.LTypes[2] = plain.LTypes[3] = 255;
    GFX_TexInfo wall{};
    wall.Vecs[0] = {1, 0, 0};
    wall.Vecs[1] = {0, 1, 0};
    wall.Shift[0] = -300;
    wall.Shift[1] = 127.9f;
    wall.DrawScale[0] = wall.DrawScale[1] = 1;
    GFX_TexInfo sky = wall;
    sky.Flags = 0x4;
    // The second Metadata entry; the wall keeps 0, the first.
    sky.Texture = 1;
    GFX_SkyData skyData{};
    skyData.Axis = {0, 0, 1};
    skyData.DrawScale = 1;
    GFX_Patch patch{};
    patch.Texture = 1;

    // The tables have to agree by index: the lit face takes entries 0 to 2 of VertIndex and the
    // plain one 3 to 5, which together reach all six vertices. LeafFaces gives face 0 to leaf a
    // and face 1 to leaf b.
    kbspwriter::World w;
    w.Header()
        .Models({world, door})
        .Nodes({node})
        .BNodes({GFX_BNode{}})
        .Leafs({a, b})
        .Clusters({{0}, {1}, {-1}})
        .Areas({{1, 0}, {0, 1}})
        .AreaPortals({{1, 1}})
        .LeafSides({{0, 0}, {0, 1}})
        .Portals({GFX_Portal{}})
        .Planes({{{1, 0, 0}, 0, 0}})
        .Faces({lit, plain})
        .LeafFaces({0, 1})
        .VertIndex({0, 1, 2, 3, 4, 5})
        .Verts({{0, 0, 0}, {10, 0, 5}, {0, 20, 0}, {-5, 9, 9}, {5, -9, 0}, {0, 0, -9}})
        .RGBVerts(std::vector<kvVector3>(6, kvVector3{255, 128, 0}))
        .EntData(withEntities ? "{\n\"classname\" \"worldspawn\"\n}\n" : "")
        .TexInfo({wall, sky})
        .Metadata({kbspwriter::Metadata("rock", "gfx/worlds/rock.dds", 128, 128, 1),
                   kbspwriter::Metadata("sky", "gfx/worlds/sky.dds", 0, 64)})
        .LightData(std::string(13, '\x40'))
        .VisData(std::string("\x03\x01", 2))
        .SkyData(skyData)
        .Patches({patch});
    // Has to come before End(), which finishes the world. The number 1 is the door's place in
    // Models.
    if (withMotions)
        w.Motions(kbspwriter::MotionsText(
            {{1, "MOTN 0.F0\nNameID door\nMaintainNames 0\nPathCount 0\nNameChecksum 0\nEvents 0\nNameArray 0\nPathArray 0\n"}}));
    return w.End().Bytes();
}

// The flag goes out as one raw byte, not as a digit, ahead of the world. If the file does not
// open, the writes do nothing and the result is false.
bool Put(const std::string& folder, const char* name, char graphics, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << graphics << bytes;
    return static_cast<bool>(out);
}

}  // namespace seed_kbsp

int main(int argc, char** argv) {
    using namespace seed_kbsp;
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_kbsp <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    GFX_Node looped{};
    // Child 0 is this node itself, so a walk down that side never reaches a leaf; child 1 is leaf
    // 0.
    looped.Children[0] = 0;
    looped.Children[1] = -1;
    // The chain stops at the first failure and leaves the later files unwritten. The first two
    // seeds hold the same world and differ only in the flag byte.
    const bool ok = Put(folder, "small", 1, SmallWorld(true)) && Put(folder, "small-nographics", 0, SmallWorld(true)) &&
                    Put(folder, "no-motions", 1, SmallWorld(false)) &&
                    Put(folder, "no-entities", 1, SmallWorld(true, false)) &&
                    Put(folder, "end-only", 1, kbspwriter::World().End().Bytes()) &&
                    Put(folder, "looped-node", 1,
                        kbspwriter::World()
                            .Header()
                            .Models({GFX_Model{}})
                            .Nodes({looped})
                            .Leafs({GFX_Leaf{}})
                            .Planes({{{0, 0, 1}, 0, 2}})
                            .Areas({{0, 0}})
                            .End()
                            .Bytes());
    if (!ok) {
        std::fprintf(stderr, "seed_kbsp: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
