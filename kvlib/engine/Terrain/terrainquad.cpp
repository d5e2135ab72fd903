// The terrain quadtree over the patches and the four level-of-detail meshes of each patch,
// refined from a right-triangle binary tree. Patches are counted in patches per row
// (PatchSide) everywhere, so that every leaf has a patch of its own whatever the grid's
// width; samples outside the grid read as holes.
#include "engine/Terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"
#include "platform/crt/crt.h"

namespace {

// A full binary tree with levels 0 to 11 has 2^12 - 1 = 4095 nodes, so each root triangle can
// address its whole subtree by arithmetic.
constexpr std::int32_t TerrainQuadRootSlots = 4095;  // slots under each root
constexpr std::int32_t TerrainQuadSlots = 2 * TerrainQuadRootSlots;
constexpr std::int32_t TerrainQuadRootA = 0;
constexpr std::int32_t TerrainQuadRootB = TerrainQuadRootSlots;
constexpr std::int32_t TerrainQuadMaxLevel = 11;  // a triangle at this level has no child slots
// Legs halve every two levels, from 32 cells at level 0 to 2 cells at level 8, which is where the
// border splitting stops.
constexpr std::int32_t TerrainQuadPreSplitLevel = 8;
// Starting value for minimum and maximum searches. Where no ground is found, a low bound stays at
// this large value and so can't pull down a minimum taken over it.
constexpr float TerrainQuadNoGround = 9.0e9f;

// Packs a patch-local grid point with the column in the low byte and the row in the high byte:
// column 32, row 1 gives 288. Both must fit in 0..255; patches use 0..32.
std::uint16_t TerrainQuadId(std::int32_t Column, std::int32_t Row) {
    return static_cast<std::uint16_t>(Column | (Row << 8));
}
std::int32_t TerrainQuadIdColumn(std::uint16_t Id) { return Id & 0xFF; }
std::int32_t TerrainQuadIdRow(std::uint16_t Id) { return Id >> 8; }

// The sample of a column and row relative to the grid centre; 0 (a hole) outside.
std::uint16_t TerrainQuadSample(const kvTerrain* Terrain, std::int32_t Column, std::int32_t Row) {
    return kvTerrain_SampleAt(Terrain, Column + Terrain->Width / 2, Row + Terrain->Height / 2);
}

// A right triangle whose hypotenuse runs from First to Second. Base is the neighbour across the
// hypotenuse, LeftN the one across Second-Apex and RightN the one across Apex-First; -1 there
// means the patch border. Error is the triangle's own edge error while it is a leaf and the
// largest error below it once split, with MaxChild naming the child to follow towards it. Left is
// -1 exactly while the triangle is a leaf.
struct TerrainQuadTri {
    std::uint16_t First, Second, Apex;
    std::int16_t Level;
    float Error;
    std::int32_t MaxChild, Parent, Left, Right, Base, LeftN, RightN;
};

// One patch's binary triangle tree while one level is built.
class TerrainQuadBintree {
public:
    TerrainQuadBintree(const kvTerrain* Terrain, const kvTerrain_Patch& Patch)
        : terrain_(Terrain), patch_(Patch), tris_(TerrainQuadSlots) {}

    // Builds one mesh: two root triangles, a fixed cutting of the border, then repeated splitting
    // of the triangle with the largest error until the error falls to tau or the triangle budget
    // is passed. The same object serves several levels because the roots are remade here and
    // make() overwrites a child slot before anything reaches it.
    void build(std::int32_t Level, std::vector<std::uint16_t>* Vertices, std::vector<std::uint16_t>* Indices) {
        // Levels 0 to 3 tolerate height errors of 0.1, 15.1, 30.1 and 45.1, and their budgets are
        // 4096, 1365, 455 and 151 triangles. The budget counts triangles made, including those
        // since split, not triangles drawn.
        const float tau = 0.1f + 15.0f * static_cast<float>(Level);
        std::int32_t beta = 4096;
        for (std::int32_t i = 0; i < Level; ++i) beta /= 3;
        made_ = 0;
        // The two roots share the diagonal from (0, 0) to (32, 32) and are each other's Base.
        // Their legs have no neighbours, which is how the border is recognised from here on.
        make(TerrainQuadRootA, TerrainQuadId(32, 32), TerrainQuadId(0, 0), TerrainQuadId(32, 0), 0, -1,
             TerrainQuadRootB, -1, -1);
        make(TerrainQuadRootB, TerrainQuadId(0, 0), TerrainQuadId(32, 32), TerrainQuadId(0, 32), 0, -1,
             TerrainQuadRootA, -1, -1);
        // Border pre-split until every edge is cut every 2 cells; a forced split in the root
        // already walked can leave new border triangles, so walk until nothing changes.
        for (bool changed = true; changed;) {
            changed = false;
            preSplit(TerrainQuadRootA, &changed);
            preSplit(TerrainQuadRootB, &changed);
        }
        while (beta >= made_) {
            const float a = tris_[TerrainQuadRootA].Error, b = tris_[TerrainQuadRootB].Error;
            std::int32_t root = a > b ? TerrainQuadRootA : TerrainQuadRootB;
            if (a == b) root = (crt::rand() & 1) ? TerrainQuadRootA : TerrainQuadRootB;
            // Written as a negated comparison so that an error that is not a number also ends the
            // loop.
            if (!(tris_[root].Error > tau)) break;
            // Follows MaxChild down from the worse root to the leaf that caused its error.
            std::int32_t t = root;
            while (tris_[t].Left != -1 && tris_[t].MaxChild != -1) t = tris_[t].MaxChild;
            if (tris_[t].Left == -1 && splittable(t)) {
                split(t);
            } else {
                // A triangle that can't be split gives up its error and its ancestors are updated;
                // otherwise the same one would be picked again and the loop would not end.
                tris_[t].Error = 0.0f;
                recompute(t);
            }
        }
        collect(Vertices, Indices);
    }

private:
    // Number of slots in one child's subtree. At level 0 it is 2047, so the left child sits at
    // Slot + 1 and the right at Slot + 2048; at level 10 it is 1, and at level 11 it is 0, where
    // both children would share a slot.
    static std::int32_t childOffset(std::int32_t Level) {
        std::int32_t k = 2047;
        for (std::int32_t l = 0; l < Level; ++l) k = (k - 1) / 2;
        return k;
    }
    // True when the ends are at most one cell apart on each axis. Such an edge has no grid point
    // in its middle: the midpoint of (0, 0) and (1, 1) would round back to (0, 0).
    static bool unitHypotenuse(const TerrainQuadTri& T) {
        return std::abs(TerrainQuadIdColumn(T.First) - TerrainQuadIdColumn(T.Second)) <= 1 &&
               std::abs(TerrainQuadIdRow(T.First) - TerrainQuadIdRow(T.Second)) <= 1;
    }

    kvVector3 worldPoint(std::uint16_t Id) const {
        const float x = static_cast<float>(patch_.X0 + TerrainQuadIdColumn(Id)) * terrain_->CellSizeX;
        const float z = static_cast<float>(patch_.Z0 + TerrainQuadIdRow(Id)) * terrain_->CellSizeZ;
        return {x, kvTerrain_GetHeight(terrain_, x, z), z};
    }

    // Largest vertical gap between the straight edge and the ground, sampled every CellSizeX along
    // the edge. With cells of 100 a level edge from (0, 0) to (4, 4) is about 566 long and gets 5
    // samples. An edge no longer than one step, or a cell size of zero, yields 0.
    float edgeError(std::uint16_t A, std::uint16_t B) const {
        const kvVector3 p = worldPoint(A), q = worldPoint(B);
        const float dx = q.X - p.X, dy = q.Y - p.Y, dz = q.Z - p.Z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float step = terrain_->CellSizeX;
        if (!(length > 0.0f) || !(step > 0.0f)) return 0.0f;
        const float sx = dx / length * step, sy = dy / length * step, sz = dz / length * step;
        float error = 0.0f;
        kvVector3 at = p;
        for (float left = length; left > step; left -= step) {
            at.X += sx;
            at.Y += sy;
            at.Z += sz;
            error = std::max(error, std::fabs(kvTerrain_GetHeight(terrain_, at.X, at.Z) - at.Y));
        }
        return error;
    }

    // Fills a slot as a fresh leaf and passes its error upwards. Slot may still hold a triangle
    // from a previous level, so every field is rewritten.
    void make(std::int32_t Slot, std::uint16_t First, std::uint16_t Second, std::uint16_t Apex, std::int32_t Level,
              std::int32_t Parent, std::int32_t Base, std::int32_t LeftN, std::int32_t RightN) {
        TerrainQuadTri& t = tris_[static_cast<std::size_t>(Slot)];
        t = TerrainQuadTri{First, Second, Apex, static_cast<std::int16_t>(Level), 0.0f, -1, Parent, -1, -1,
                           Base, LeftN, RightN};
        ++made_;
        // Edges that can't be halved, and hypotenuses on the patch border, keep error 0 and so
        // don't attract refinement. The border then keeps the cuts made by preSplit at every
        // level, which lets neighbouring patches drawn at different levels share border points.
        if (unitHypotenuse(t) || Base == -1) return;
        t.Error = edgeError(First, Second);
        // Climbs only while the child's error exceeds the parent's; the first ancestor that is
        // already as large ends the walk, since those above it are at least as large too.
        for (std::int32_t child = Slot, p = Parent; p != -1; child = p, p = tris_[static_cast<std::size_t>(p)].Parent) {
            TerrainQuadTri& parent = tris_[static_cast<std::size_t>(p)];
            if (!(tris_[static_cast<std::size_t>(child)].Error > parent.Error)) break;
            parent.Error = tris_[static_cast<std::size_t>(child)].Error;
            parent.MaxChild = child;
        }
    }

    // The ancestors of a triangle whose error fell take the larger error of their children.
    void recompute(std::int32_t Slot) {
        // Starts at the parent, not at Slot itself. Every ancestor has both children linked, so
        // Left and Right are valid indices here.
        for (std::int32_t p = tris_[static_cast<std::size_t>(Slot)].Parent; p != -1;
             p = tris_[static_cast<std::size_t>(p)].Parent) {
            TerrainQuadTri& t = tris_[static_cast<std::size_t>(p)];
            const float l = tris_[static_cast<std::size_t>(t.Left)].Error;
            const float r = tris_[static_cast<std::size_t>(t.Right)].Error;
            t.Error = std::max(l, r);
            t.MaxChild = l >= r ? t.Left : t.Right;
        }
    }

    // Tells in advance whether split() can go through. A triangle can be cut only together with
    // the one across its hypotenuse; if that one's Base is another triangle, it must be split
    // first, so the test moves on to it. The chain has to end in a pair that name each other as
    // Base, both still divisible; reaching the patch border refuses the split. The counter bounds
    // the walk.
    bool splittable(std::int32_t Slot) const {
        std::int32_t t = Slot;
        for (std::int32_t guard = 0; guard < 64; ++guard) {
            const TerrainQuadTri& tri = tris_[static_cast<std::size_t>(t)];
            if (tri.Level >= TerrainQuadMaxLevel - 1 || unitHypotenuse(tri) || tri.Base == -1) return false;
            const TerrainQuadTri& base = tris_[static_cast<std::size_t>(tri.Base)];
            if (base.Base == t) return !unitHypotenuse(base) && base.Level < TerrainQuadMaxLevel - 1;
            t = tri.Base;
        }
        return false;
    }

    // Redirects whichever link of Neighbour pointed at the split triangle to the child that now
    // lies along that edge.
    void relink(std::int32_t Neighbour, std::int32_t From, std::int32_t To) {
        if (Neighbour == -1) return;
        TerrainQuadTri& n = tris_[static_cast<std::size_t>(Neighbour)];
        if (n.Base == From)
            n.Base = To;
        else if (n.LeftN == From)
            n.LeftN = To;
        else if (n.RightN == From)
            n.RightN = To;
    }

    // Cuts a leaf at the middle of its hypotenuse and does the same to its Base neighbour, so that
    // no vertex is left in the middle of an uncut edge. It returns silently without splitting when
    // the triangle already has children, is too small or has a Base that can't be brought to the
    // same size, so preSplit() checks Left afterwards.
    void split(std::int32_t Slot) {
        TerrainQuadTri* s = &tris_[static_cast<std::size_t>(Slot)];
        if (s->Left != -1 || s->Level >= TerrainQuadMaxLevel || unitHypotenuse(*s)) return;
        if (s->Base != -1 && tris_[static_cast<std::size_t>(s->Base)].Base != Slot) {
            // The Base neighbour is still coarser; splitting it puts one of its children across
            // this hypotenuse, and relink() updates this triangle's Base.
            split(s->Base);
            s = &tris_[static_cast<std::size_t>(Slot)];
            // The base neighbour could not be split far enough: leave this one whole.
            if (s->Base != -1 && tris_[static_cast<std::size_t>(s->Base)].Base != Slot) return;
        }
        // Drops this triangle's own error from the ancestors first. make() then raises them again
        // from the children, which works only if the old, larger value is gone.
        s->Error = 0.0f;
        s->MaxChild = -1;
        recompute(Slot);
        const std::int32_t level = s->Level;
        const std::int32_t left = Slot + 1, right = Slot + childOffset(level) + 1;
        // For root A the midpoint of (32, 32) and (0, 0) is (16, 16). Its left child becomes (0,
        // 0), (32, 0) with apex (16, 16) in slot 1, and its right child (32, 0), (32, 32) with the
        // same apex in slot 2048.
        const std::uint16_t mid = TerrainQuadId(
            (TerrainQuadIdColumn(s->First) + TerrainQuadIdColumn(s->Second)) / 2,
            (TerrainQuadIdRow(s->First) + TerrainQuadIdRow(s->Second)) / 2);
        const TerrainQuadTri old = *s;
        s->Left = left;
        s->Right = right;
        // Each child's hypotenuse is one of the old legs, so the old leg neighbour becomes its
        // Base. The link towards old.Base is provisional until that triangle is split as well.
        make(left, old.Second, old.Apex, mid, level + 1, Slot, old.LeftN, right, old.Base);
        make(right, old.Apex, old.First, mid, level + 1, Slot, old.RightN, old.Base, left);
        relink(old.LeftN, Slot, left);
        relink(old.RightN, Slot, right);
        if (old.Base == -1) return;
        TerrainQuadTri& base = tris_[static_cast<std::size_t>(old.Base)];
        // The first of the pair to split finds its Base whole and splits it in the else branch.
        // That nested call finds this triangle already split and joins the four children across
        // the cut. The pair name each other as Base, so the recursion ends there.
        if (base.Left != -1) {
            tris_[static_cast<std::size_t>(base.Left)].RightN = right;
            tris_[static_cast<std::size_t>(base.Right)].LeftN = left;
            tris_[static_cast<std::size_t>(left)].RightN = base.Right;
            tris_[static_cast<std::size_t>(right)].LeftN = base.Left;
        } else {
            split(old.Base);
        }
    }

    // Splits leaves that touch the patch border until they reach the pre-split level, then
    // descends into both children. Changed is set only after a split that really happened, so
    // build() stops repeating once a whole pass changes nothing.
    void preSplit(std::int32_t Slot, bool* Changed) {
        TerrainQuadTri& t = tris_[static_cast<std::size_t>(Slot)];
        if (t.Left == -1) {
            if (t.Level >= TerrainQuadPreSplitLevel || (t.Base != -1 && t.LeftN != -1 && t.RightN != -1)) return;
            split(Slot);
            if (tris_[static_cast<std::size_t>(Slot)].Left == -1) return;
            *Changed = true;
        }
        const std::int32_t left = tris_[static_cast<std::size_t>(Slot)].Left;
        const std::int32_t right = tris_[static_cast<std::size_t>(Slot)].Right;
        preSplit(left, Changed);
        preSplit(right, Changed);
    }

    // The sample a vertex is drawn with: column 32 on the grid's +x edge, and row 32 on its
    // +z edge, move in by one.
    std::uint16_t clampId(std::uint16_t Id) const {
        std::int32_t c = TerrainQuadIdColumn(Id), r = TerrainQuadIdRow(Id);
        // On a grid 512 wide the last patch has X0 = 224 and X1 = 255, so column 32 would be
        // sample 256; it becomes column 31, sample 255.
        if (c == 32 && patch_.X1 == terrain_->Width / 2 - 1) c = 31;
        if (r == 32 && patch_.Z1 == terrain_->Height / 2 - 1) r = 31;
        return TerrainQuadId(c, r);
    }
    // Samples count quarter units of height, as TerrainQuadSetUpLeaf converts them, so the
    // threshold of 4 is a height of 1. The clamped point is tested because that is the one drawn.
    bool onGround(std::uint16_t Id) const {
        const std::uint16_t at = clampId(Id);
        return TerrainQuadSample(terrain_, patch_.X0 + TerrainQuadIdColumn(at), patch_.Z0 + TerrainQuadIdRow(at)) >= 4;
    }

    // Collects the leaves depth first and drops any with a corner over a hole, which leaves a gap
    // in the mesh there.
    void gather(std::int32_t Slot, std::vector<std::int32_t>* Kept) const {
        const TerrainQuadTri& t = tris_[static_cast<std::size_t>(Slot)];
        if (t.Left != -1) {
            gather(t.Left, Kept);
            gather(t.Right, Kept);
            return;
        }
        if (onGround(t.First) && onGround(t.Second) && onGround(t.Apex)) Kept->push_back(Slot);
    }

    // Turns the leaves into a vertex list without repeats and a triangle index list. Vertices are
    // numbered in a first pass, in order of first use; the second pass finds them all placed and
    // only emits indices.
    void collect(std::vector<std::uint16_t>* Vertices, std::vector<std::uint16_t>* Indices) const {
        std::vector<std::int32_t> kept;
        gather(TerrainQuadRootA, &kept);
        gather(TerrainQuadRootB, &kept);
        Vertices->clear();
        Indices->clear();
        // Vertex number by grid point, -1 while unused. A patch has at most 33 * 33 = 1089 points,
        // so the numbers fit in 16 bits.
        std::int32_t position[33 * 33];
        std::fill(std::begin(position), std::end(position), -1);
        auto place = [&](std::uint16_t id) {
            std::int32_t& at = position[TerrainQuadIdRow(id) * 33 + TerrainQuadIdColumn(id)];
            if (at < 0) {
                at = static_cast<std::int32_t>(Vertices->size());
                Vertices->push_back(id);
            }
            return static_cast<std::uint16_t>(at);
        };
        for (std::int32_t slot : kept) {
            const TerrainQuadTri& t = tris_[static_cast<std::size_t>(slot)];
            place(t.First);
            place(t.Second);
            place(t.Apex);
        }
        for (std::int32_t slot : kept) {
            const TerrainQuadTri& t = tris_[static_cast<std::size_t>(slot)];
            // Apex, Second, First fixes the winding, and both root halves follow it because
            // children keep their parent's orientation.
            Indices->push_back(place(t.Apex));
            Indices->push_back(place(t.Second));
            Indices->push_back(place(t.First));
        }
        // Done last, after the points were numbered by their unclamped ids. On the grid's far
        // edges two entries can therefore end up with the same id, and the triangles between them
        // have no area.
        for (std::uint16_t& id : *Vertices) id = clampId(id);
    }

    const kvTerrain* terrain_;
    // A reference to the caller's patch, which must outlive this object; its corners must be set
    // before build() runs.
    const kvTerrain_Patch& patch_;
    // Sized once and not resized afterwards, so references to triangles stay valid through the
    // recursive splits.
    std::vector<TerrainQuadTri> tris_;
    std::int32_t made_ = 0;
};

// The terrain and the tree under construction, carried unchanged through the recursion. The tree
// is passed apart from the terrain because it isn't attached to it yet.
struct TerrainQuadBuild {
    kvTerrain* Terrain;
    kvTerrain_QuadTree* Tree;
};

// Sets a patch's cell rectangle, tile number and texture scale, then scans its samples for the
// height bounds of the leaf node.
void TerrainQuadSetUpLeaf(const TerrainQuadBuild& B, kvTerrain_Node& Node, std::int32_t Patch, std::int32_t Column,
                          std::int32_t Row) {
    const kvTerrain* terrain = B.Terrain;
    kvTerrain_QuadTree& tree = *B.Tree;
    kvTerrain_Patch& p = tree.Patches[static_cast<std::size_t>(Patch)];
    const std::int32_t halfW = terrain->Width / 2, halfH = terrain->Height / 2;
    std::int32_t x0 = Column * kvTerrain_PatchCells - halfW, z0 = Row * kvTerrain_PatchCells - halfH;
    std::int32_t x1 = x0 + kvTerrain_PatchCells, z1 = z0 + kvTerrain_PatchCells;
    // Pulls sides on the grid's outer edge in by one cell. On a grid 512 wide, column 0 covers
    // -255 to -224 and column 15 covers 224 to 255. clampId() recognises the far edge by this
    // reduced X1 and Z1.
    if (x0 == -halfW) ++x0;
    if (z0 == -halfH) ++z0;
    if (x1 == halfW) --x1;
    if (z1 == halfH) --z1;
    p.UOffset = p.VOffset = 0.0f;
    p.UScale = p.VScale = 0.03125f;
    p.X0 = static_cast<std::int16_t>(x0);
    p.Z0 = static_cast<std::int16_t>(z0);
    p.X1 = static_cast<std::int16_t>(x1);
    p.Z1 = static_cast<std::int16_t>(z1);
    // Each patch gets a tile number of its own, equal to its index in Patches.
    p.Tile = static_cast<std::uint16_t>(Row * tree.PatchSide + Column);
    p.Byte104 = 255;
    p.Byte105 = p.Byte106 = 0;
    p.Flags = 0;
    p.Word108 = 0;
    p.Word112 = 0;

    float low = TerrainQuadNoGround, high = -TerrainQuadNoGround;
    for (std::int32_t z = z0; z < z1; ++z)
        for (std::int32_t x = x0; x < x1; ++x) {
            const float h = TerrainQuadSample(terrain, x, z) * 0.25f;
            // Holes have height 0 and are left out of the bounds. If the whole patch is a hole,
            // low keeps its starting value and high becomes the water level, so the under-water
            // flag below stays clear.
            if (h < 0.1f) continue;
            low = std::min(low, h);
            high = std::max(high, h);
        }
    high = std::max(high, terrain->WaterLevel);
    Node.Mins = {static_cast<float>(x0) * terrain->CellSizeX, low, static_cast<float>(z0) * terrain->CellSizeZ};
    Node.Maxs = {static_cast<float>(x1 + 1) * terrain->CellSizeX, high,
                 static_cast<float>(z1 + 1) * terrain->CellSizeZ};
    if (low < terrain->WaterLevel) p.Flags |= kvTerrain_PatchUnderWater;
}

// Builds the node in slot A for the cells Bx..Dx by Cz..Ez and everything below it. Nodes lie in
// preorder, each followed by its four subtrees. The bounds of an inner node come from its
// children, so they are set after the recursion.
void TerrainQuadBuildNode(const TerrainQuadBuild& B, std::int32_t A, std::int32_t Depth, std::int32_t Bx,
                          std::int32_t Cz, std::int32_t Dx, std::int32_t Ez) {
    kvTerrain_QuadTree& tree = *B.Tree;
    kvTerrain_Node& node = tree.Nodes[static_cast<std::size_t>(A)];
    const std::int32_t g = Bx + (Dx - Bx) / 2, h = Cz + (Ez - Cz) / 2;
    node.Split = {static_cast<float>(g) * B.Terrain->CellSizeX, 0.0f, static_cast<float>(h) * B.Terrain->CellSizeZ};
    node.Drawn = 0;
    node.Content = nullptr;
    // The root spans a power of two times 32 cells, so halving arrives at exactly 32, which is one
    // patch.
    if (Dx - Bx < 33) {
        const std::int32_t column = (Bx + B.Terrain->Width / 2) / kvTerrain_PatchCells;
        const std::int32_t row = (Cz + B.Terrain->Height / 2) / kvTerrain_PatchCells;
        const std::int32_t patch = column + row * tree.PatchSide;
        // A leaf stores its patch as a negative number: patch 0 is -1 and patch 17 is -18. Inner
        // nodes have positive child slots, so the sign of the first entry tells them apart.
        node.Children[0] = -1 - patch;
        node.Children[1] = node.Children[2] = node.Children[3] = 0;
        TerrainQuadSetUpLeaf(B, node, patch, column, row);
        return;
    }
    // Slots in one child's subtree. With 341 nodes the root at depth 1 gets (341 - 1) / 4 = 85,
    // putting its children in slots 1, 86, 171 and 256; one level down it is 21.
    std::int32_t m = tree.NumNodes;
    for (std::int32_t d = 0; d < Depth; ++d) m = (m - 1) / 4;
    const std::int32_t lowLow = A + 1, highLow = A + m + 1, highHigh = A + 2 * m + 1, lowHigh = A + 3 * m + 1;
    // The order in Children differs from the order of the slots: low x with high z comes second
    // here but last in memory.
    node.Children[0] = lowLow;
    node.Children[1] = lowHigh;
    node.Children[2] = highLow;
    node.Children[3] = highHigh;
    TerrainQuadBuildNode(B, lowLow, Depth + 1, Bx, Cz, g, h);
    TerrainQuadBuildNode(B, highLow, Depth + 1, g, Cz, Dx, h);
    TerrainQuadBuildNode(B, highHigh, Depth + 1, g, h, Dx, Ez);
    TerrainQuadBuildNode(B, lowHigh, Depth + 1, Bx, h, g, Ez);
    kvTerrain_Node& self = tree.Nodes[static_cast<std::size_t>(A)];
    const kvTerrain_Node* kids[4] = {&tree.Nodes[static_cast<std::size_t>(lowLow)],
                                     &tree.Nodes[static_cast<std::size_t>(lowHigh)],
                                     &tree.Nodes[static_cast<std::size_t>(highLow)],
                                     &tree.Nodes[static_cast<std::size_t>(highHigh)]};
    // Child 0 has the lowest x and z and child 3 the highest, so they alone fix the horizontal
    // bounds; the height range has to be taken over all four.
    self.Mins = {kids[0]->Mins.X, kids[0]->Mins.Y, kids[0]->Mins.Z};
    self.Maxs = {kids[3]->Maxs.X, kids[3]->Maxs.Y, kids[3]->Maxs.Z};
    for (const kvTerrain_Node* k : kids) {
        self.Mins.Y = std::min(self.Mins.Y, k->Mins.Y);
        self.Maxs.Y = std::max(self.Maxs.Y, k->Maxs.Y);
    }
}

}  // namespace

// Patches per side is Width / 32 rounded up to a power of two, then squared: 512 gives 16 and 256
// patches, 100 gives 3, rounded to 4, and 16 patches. Anything below 64, zero included, gives one
// patch.
std::int32_t kvTerrain_PatchCount(std::int32_t Width) {
    std::int32_t side = 1;
    while (side < Width / kvTerrain_PatchCells) side *= 2;
    return side * side;
}

// The divisions round down, so with a limit of 16 patches a side sizes up to 543 pass. Negative
// sizes are refused.
bool kvTerrain_GridFits(std::int32_t Width, std::int32_t Height) {
    // The patch count rounds width / 32 up to a power of two, so this keeps it at 16 a side.
    return Width >= 0 && Height >= 0 && Width / kvTerrain_PatchCells <= kvTerrain_MaxPatchSide &&
           Height / kvTerrain_PatchCells <= kvTerrain_MaxPatchSide;
}

// Sums a full quadtree from its leaves up: 256 + 64 + 16 + 4 + 1 = 341. Patches should be a power
// of four, as kvTerrain_PatchCount returns.
std::int32_t kvTerrain_NodeCount(std::int32_t Patches) {
    std::int32_t n = 0;
    for (std::int32_t term = Patches; term > 0; term /= 4) n += term;
    return n;
}

// Makes a tree with its sizes and lists prepared but without patches or nodes. The caller owns the
// result, which isn't stored in the terrain; null means no terrain or no memory.
kvTerrain_QuadTree* kvTerrain_QuadTreeAlloc(kvTerrain* Terrain) {
    if (!Terrain) return nullptr;
    auto* tree = new (std::nothrow) kvTerrain_QuadTree{};
    if (!tree) return nullptr;
    try {
        tree->NumPatches = kvTerrain_PatchCount(Terrain->Width);
        // Recovers the patches per side from their squared count, which is a power of four, so the
        // loop stops at the exact root.
        std::int32_t side = 1;
        while (side * side < tree->NumPatches) side *= 2;
        tree->PatchSide = side;
        tree->NumNodes = kvTerrain_NodeCount(tree->NumPatches);
        tree->VegetationLists.assign(static_cast<std::size_t>(tree->NumPatches), nullptr);
        if (Terrain->Graphics) tree->VisibleVegetation.reserve(kvTerrain_VisibleVegetationSize);
        tree->WaterList.reserve(kvTerrain_WaterListSize);
    } catch (const std::bad_alloc&) {
        delete tree;
        return nullptr;
    }
    // Inverted bounds stand for an empty box: the first point merged by minimum and maximum
    // replaces them.
    tree->VegetationBounds.Mins = {TerrainQuadNoGround, TerrainQuadNoGround, TerrainQuadNoGround};
    tree->VegetationBounds.Maxs = {-TerrainQuadNoGround, -TerrainQuadNoGround, -TerrainQuadNoGround};
    tree->CellSizeX = Terrain->CellSizeX;
    tree->CellSizeZ = Terrain->CellSizeZ;
    tree->Width = Terrain->Width;
    tree->Height = Terrain->Height;
    tree->Terrain = Terrain;
    return tree;
}

// Allocates, lays out the nodes and leaves, then builds the meshes, in that order because a mesh
// needs its patch's corners. On failure the partial tree is deleted and null returned; on success
// the caller owns it and has to attach it to the terrain.
kvTerrain_QuadTree* kvTerrain_QuadTreeBuild(kvTerrain* Terrain) {
    kvTerrain_QuadTree* tree = kvTerrain_QuadTreeAlloc(Terrain);
    if (!tree) return nullptr;
    try {
        tree->Patches.assign(static_cast<std::size_t>(tree->NumPatches), kvTerrain_Patch{});
        tree->PatchGPU.assign(static_cast<std::size_t>(tree->NumPatches), kvTerrain_PatchGPU{});
        tree->Nodes.assign(static_cast<std::size_t>(tree->NumNodes), kvTerrain_Node{});
    } catch (const std::bad_alloc&) {
        delete tree;
        return nullptr;
    }
    // The root spans whole patches, so a grid narrower than its patch rows keeps one leaf
    // per patch and its last patches fall (partly) outside the grid, as holes.
    const std::int32_t x = -Terrain->Width / 2, z = -Terrain->Height / 2;
    // A grid 100 wide has 4 patches a side and spans 128 cells, from -50 to 78, although the grid
    // itself ends at 50.
    const std::int32_t span = tree->PatchSide * kvTerrain_PatchCells;
    TerrainQuadBuildNode(TerrainQuadBuild{Terrain, tree}, 0, 1, x, z, x + span, z + span);
    tree->Ready = 1;
    tree->ReadFromFile = 0;
    try {
        for (std::int32_t p = 0; p < tree->NumPatches; ++p) kvTerrain_BuildPatchMeshes(Terrain, tree, p);
    } catch (const std::bad_alloc&) {
        delete tree;
        return nullptr;
    }
    return tree;
}

// Rebuilds all levels of one patch from the current heights, replacing the previous lists; a bad
// index is ignored. Running out of memory throws, and kvTerrain_QuadTreeBuild catches it. The
// counts fit in 16 bits: 32 * 32 * 2 triangles make at most 6144 indices.
void kvTerrain_BuildPatchMeshes(kvTerrain* Terrain, kvTerrain_QuadTree* Tree, std::int32_t Patch) {
    if (!Terrain || !Tree || Patch < 0 || Patch >= static_cast<std::int32_t>(Tree->Patches.size())) return;
    kvTerrain_Patch& patch = Tree->Patches[static_cast<std::size_t>(Patch)];
    TerrainQuadBintree tree(Terrain, patch);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        tree.build(level, &patch.Vertices[level], &patch.Indices[level]);
        patch.VertexCount[level] = static_cast<std::uint16_t>(patch.Vertices[level].size());
        patch.IndexCount[level] = static_cast<std::uint16_t>(patch.Indices[level].size());
    }
}

// Releases the tree attached to the terrain, and does nothing if there is none. Content and
// vegetation go first, while the tree and its links are still intact.
void kvTerrain_QuadTreeDestroy(kvTerrain* Terrain) {
    if (!Terrain || !Terrain->QuadTree) return;
    kvTerrain_QuadTree* tree = Terrain->QuadTree;
    kvTerrain_ContentDestroy(Terrain, tree);
    kvTerrain_VegetationDestroy(Terrain, tree);
    DRV_Driver* driver = Terrain->Engine ? Terrain->Engine->Driver : nullptr;
    for (kvTerrain_PatchGPU& gpu : tree->PatchGPU) {
        // Meshes belong to the driver and are returned through it before the tree goes; without a
        // driver or its destroy entry the handles are merely cleared.
        if (gpu.Mesh && driver && driver->SkinnedMesh_Destroy) driver->SkinnedMesh_Destroy(gpu.Mesh);
        gpu.Mesh = nullptr;
    }
    Terrain->QuadTree = nullptr;
    delete tree;
}

// Removes the triangles that use a vertex from each level's index list. The vertex lists and their
// counts stay as they are, so the remaining indices still point at the right entries. VertexId is
// compared with the stored, already clamped ids.
void kvTerrain_RemovePatchVertex(kvTerrain_QuadTree* Tree, std::int32_t Patch, std::uint16_t VertexId) {
    if (!Tree || Patch < 0 || Patch >= static_cast<std::int32_t>(Tree->Patches.size())) return;
    kvTerrain_Patch& patch = Tree->Patches[static_cast<std::size_t>(Patch)];
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        const std::vector<std::uint16_t>& vertices = patch.Vertices[level];
        std::vector<std::uint16_t>& indices = patch.Indices[level];
        std::vector<bool> gone(vertices.size(), false);
        bool any = false;
        // The search doesn't stop at the first match, as clamping can leave several entries with
        // the same id.
        for (std::size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i] == VertexId) gone[i] = any = true;
        if (!any) continue;
        std::size_t out = 0;
        for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
            bool uses = false;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint16_t at = indices[t + k];
                if (at < gone.size() && gone[at]) uses = true;
            }
            if (uses) continue;
            // Compacts in place: out never passes t, so nothing unread is overwritten. If the
            // second of three triangles is dropped, indices 6 to 8 move to 3 to 5 and the count
            // falls from 9 to 6.
            for (std::size_t k = 0; k < 3; ++k) indices[out + k] = indices[t + k];
            out += 3;
        }
        indices.resize(out);
        patch.IndexCount[level] = static_cast<std::uint16_t>(out);
    }
}
