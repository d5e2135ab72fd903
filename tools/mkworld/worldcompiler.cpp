/*
 * Turns a parsed world source into the bytes of a world file. For each model, axis-aligned boxes
 * are cut into a tree of nodes and leaves, the box sides that stay visible become faces, and those
 * faces are attached to nodes and leaves. Clusters, light maps and corner colours are then worked
 * out from that result, and the writing step flattens it into the file's tables. The steps share
 * growing vectors and refer to each other's entries by index, so entries are appended and not
 * moved once numbered. The steps have to run in order: clusters need the leaves and their areas,
 * light needs the finished face list, and writing needs both.
 */
#include "tools/mkworld/worldcompiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/kbsp.h"
#include "host/kvstream.h"
#include "host/vfile.h"
#include "tools/mkworld/kbspwriter.h"

namespace worldcompiler {

namespace {

using worldsource::Brush;
using worldsource::Contents;
using worldsource::Source;
using worldsource::Vec;

// Leaf contents bits the engine reads: solid and window both stop movement.
constexpr std::int32_t kContentsSolid = 0x1;
constexpr std::int32_t kContentsWindow = 0x2;
// Volumes one moves through: water, and in bits 26-27 what one climbs (1 up, 2 a
// ladder, 3 down).
constexpr std::int32_t kContentsWater = 0x20000;
constexpr std::int32_t kContentsClimbUp = 1 << 26;
constexpr std::int32_t kContentsLadder = 2 << 26;
constexpr std::int32_t kContentsClimbDown = 3 << 26;

// Gives the bits for the kinds one moves through. Solid, window and sky give 0 here because Build
// picks their bits itself before it falls back to this function.
std::int32_t VolumeContents(Contents contents) {
    switch (contents) {
    case Contents::Water: return kContentsWater;
    case Contents::Ladder: return kContentsLadder;
    case Contents::ClimbUp: return kContentsClimbUp;
    case Contents::ClimbDown: return kContentsClimbDown;
    default: return 0;
    }
}

// A leaf one can stand in: empty, or a volume one moves through.
bool Open(std::int32_t contents) { return (contents & (kContentsSolid | kContentsWindow)) == 0; }

// World units covered by one light map texel, along both texture axes.
constexpr float kLightmapTexel = 16.0f;
constexpr int kMaxLightmapSide = 128;
// Marks an unused style slot. The loops over a face's styles stop at the first slot that holds it.
constexpr std::uint8_t kNoStyle = 255;

// Here and in SetAxis, 0 is x, 1 is y and any other number is z, so callers have to keep the axis
// within 0..2.
float Axis(const Vec& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetAxis(Vec* v, int axis, float value) { (axis == 0 ? v->x : axis == 1 ? v->y : v->z) = value; }
Vec Add(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec Sub(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Scale(Vec a, float s) { return Vec{a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Sets one component only, so it relies on a new Vec starting out as zero.
Vec Unit(int axis, float sign) {
    Vec v;
    SetAxis(&v, axis, sign);
    return v;
}

struct Box {
    Vec min, max;
};

// The comparisons are strict, so boxes that merely touch do not overlap: 0..64 and 64..128 fail
// because 64 < 64 is false. Build depends on this to drop a box from the half of a region that it
// only borders.
bool Overlaps(const Box& a, const Box& b) {
    for (int k = 0; k < 3; ++k)
        if (!(Axis(a.min, k) < Axis(b.max, k) && Axis(b.min, k) < Axis(a.max, k))) return false;
    return true;
}

// Unlike Overlaps this includes the boundary, so a point on a side shared by two boxes is inside
// both.
bool Inside(const Vec& p, const Box& b) {
    for (int k = 0; k < 3; ++k)
        if (Axis(p, k) < Axis(b.min, k) || Axis(p, k) > Axis(b.max, k)) return false;
    return true;
}

// A plane across one axis. It has no facing of its own: its normal points along +axis, and users
// that need the other direction store a side flag beside the index.
struct Plane {
    int axis;
    float dist;
};

struct Face {
    int model;
    // Index into the source's brushes, kept so that an error about the face can name the box's
    // line.
    int brush;
    int side;  // 0..5: -x +x -y +y -z +z
    int axis;
    float sign;  // +1: looks along +axis
    // The plain coordinate on the axis, not negated for faces that look along -axis, so both sides
    // of a plane carry the same value.
    float dist;
    std::array<Vec, 4> corners;
    // Indices into the compiler's shared plane and texinfo tables.
    int plane = 0;
    int texinfo = 0;
    // Lightmap layout.
    int minS = 0, minT = 0, width = 0, height = 0;
    // Slot 0 is the constant light; slot 1 may take one further style. The last two slots stay
    // unused.
    std::uint8_t styles[4] = {0, kNoStyle, kNoStyle, kNoStyle};
    // Offset into the light data, -1 until BakeLights has run.
    std::int32_t lightOfs = -1;
};

struct Node {
    int plane;
    // Front child first (coordinates at or above dist), then back. Each is a node index or, when
    // negative, a leaf code as MakeLeaf returns it.
    int children[2];
    // A run of consecutive entries in the compiled face list, which is why BuildModel sorts faces
    // by node.
    int firstFace = 0, numFaces = 0;
    Box box;
    // Copies of the plane's values, so the walk that places faces can compare them without a table
    // lookup.
    int axis;
    float dist;
};

struct Leaf {
    int model;
    std::int32_t contents = 0;
    Box box;
    std::vector<int> faces;  // compiled face numbers
    // Stays -1 for leaves that take no part in visibility: blocked ones, those in no area and
    // those of moving models.
    int cluster = -1;
    int area = 0;
    int brush = -1;  // for a solid leaf: the box whose planes bound it
    int firstSide = 0, numSides = 0, firstFace = 0;
};

struct TexInfo {
    Vec u, v;
    std::int32_t flags;
    float alpha;
    int texture;
    // The order has no meaning of its own. It compares all the fields so that the map treats two
    // entries as the same only when nothing differs.
    bool operator<(const TexInfo& o) const {
        return std::tie(texture, flags, alpha, u.x, u.y, u.z, v.x, v.y, v.z) <
               std::tie(o.texture, o.flags, o.alpha, o.u.x, o.u.y, o.u.z, o.v.x, o.v.y, o.v.z);
    }
};

// Texture axes of a face whose normal lies on the axis. The world stands y up, so on
// every wall v runs down (-y) and the bitmap's top row is at the top.
void AxesFor(int axis, Vec* u, Vec* v) {
    // The comma keeps both assignments under the one condition. Floors and ceilings (axis 1) have
    // no down direction, so there u runs along z and v along -x. Faces and patches both take their
    // axes from here.
    if (axis == 0) *u = Vec{0, 0, 1}, *v = Vec{0, -1, 0};
    else if (axis == 1) *u = Vec{0, 0, 1}, *v = Vec{-1, 0, 0};
    else *u = Vec{1, 0, 0}, *v = Vec{0, -1, 0};
}

class Compiler {
public:
    // Keeps a reference, so the source has to outlive the compiler.
    explicit Compiler(const Source& source) : src_(source) {}

    std::string Run() {
        CheckSource();
        // Model 0 is the static world and has no entry in the source's model list, hence the
        // inclusive bound. Going upwards makes a model's position in models_ equal its number, and
        // finishing one model before the next keeps its leaves in one unbroken run.
        for (int model = 0; model <= static_cast<int>(src_.models.size()); ++model) BuildModel(model);
        AssignClusters();
        BakeLights();
        return Write();
    }

private:
    void CheckSource() {
        if (src_.textures.empty()) throw CompileError("the world has no textures");
        for (int model = 0; model <= static_cast<int>(src_.models.size()); ++model) {
            bool any = false;
            // BuildModel starts from inverted bounds of 1e30 and shrinks them onto the boxes. A
            // model without a box would keep those bounds, so it is refused before anything is
            // built.
            for (const Brush& b : src_.brushes) any = any || b.model == model;
            if (!any) throw CompileError("model " + std::to_string(model) + " has no brushes");
        }
    }

    // Returns the index of the plane, adding it on first use. Distances match exactly, without a
    // tolerance; this works because they are copied from box and area limits and not calculated.
    // The table can therefore grow whenever this is called, even while the file is being written.
    int PlaneIndex(int axis, float dist) {
        const auto key = std::make_pair(axis, dist);
        const auto found = planeIndex_.find(key);
        if (found != planeIndex_.end()) return found->second;
        planes_.push_back(Plane{axis, dist});
        planeIndex_[key] = static_cast<int>(planes_.size()) - 1;
        return static_cast<int>(planes_.size()) - 1;
    }

    static Box BrushBox(const Brush& b) { return Box{b.min, b.max}; }

    // Windows and volumes do not hide what touches them, so a wall behind glass or under water
    // keeps its face.
    bool Occludes(const Brush& b) const { return b.contents == Contents::Solid || b.contents == Contents::Sky; }

    // A face is dropped when another opaque box of its model covers it and reaches
    // beyond it into the space the face would look at.
    bool Buried(const Face& f, int self) const {
        // The two axes across the face, found by going round: for axis 2 they are 0 and 1.
        const int a = f.axis, b = (a + 1) % 3, c = (a + 2) % 3;
        Box face{f.corners[0], f.corners[0]};
        for (const Vec& p : f.corners)
            for (int k = 0; k < 3; ++k) {
                SetAxis(&face.min, k, std::min(Axis(face.min, k), Axis(p, k)));
                SetAxis(&face.max, k, std::max(Axis(face.max, k), Axis(p, k)));
            }
        for (std::size_t i = 0; i < src_.brushes.size(); ++i) {
            const Brush& o = src_.brushes[i];
            if (static_cast<int>(i) == self || o.model != f.model || !Occludes(o)) continue;
            // One box has to cover the whole face by itself; equal edges count as covered.
            const bool covers = Axis(o.min, b) <= Axis(face.min, b) && Axis(o.max, b) >= Axis(face.max, b) &&
                                Axis(o.min, c) <= Axis(face.min, c) && Axis(o.max, c) >= Axis(face.max, c);
            // Take a +x face at 64. A box spanning 64..128 starts at the face and goes on past it,
            // so it hides it. A box spanning 0..64 ends on the same plane and does not.
            const bool reaches = f.sign > 0 ? Axis(o.min, a) <= f.dist && Axis(o.max, a) > f.dist
                                            : Axis(o.max, a) >= f.dist && Axis(o.min, a) < f.dist;
            if (covers && reaches) return true;
        }
        return false;
    }

    // The first area with the number decides, and 0 stands for no zone.
    std::int32_t ZoneOf(int number) const {
        for (const worldsource::Area& area : src_.areas)
            if (area.number == number) return area.zone;
        return 0;
    }

    // Areas are tried in source order and the first that holds the point wins, which settles
    // points on a shared side. The result 0 means the point lies in no area.
    int AreaOf(const Vec& p) const {
        for (const worldsource::Area& area : src_.areas)
            if (Inside(p, Box{area.min, area.max})) return area.number;
        return 0;
    }

    // The face's rectangle moved half a unit forward overlaps the box.
    static bool LooksInto(const Face& f, const Box& box) {
        // Stepping off the plane picks the right side of it. A face at 64 looking along + is
        // tested at 64.5 and so falls into a leaf that starts at 64; looking along - it is tested
        // at 63.5 and falls into the one that ends there.
        const float front = f.dist + f.sign * 0.5f;
        if (!(Axis(box.min, f.axis) < front && front < Axis(box.max, f.axis))) return false;
        for (int k = 1; k < 3; ++k) {
            const int ax = (f.axis + k) % 3;
            float lo = 1e30f, hi = -1e30f;
            for (const Vec& p : f.corners) lo = std::min(lo, Axis(p, ax)), hi = std::max(hi, Axis(p, ax));
            // Strict again, so a face that only shares an edge with the box does not look into it.
            if (!(Axis(box.min, ax) < hi && lo < Axis(box.max, ax))) return false;
        }
        return true;
    }

    bool LooksIntoAnArea(const Face& f) const {
        for (const worldsource::Area& area : src_.areas)
            if (LooksInto(f, Box{area.min, area.max})) return true;
        return false;
    }

    static Vec Centre(const Box& b) { return Scale(Add(b.min, b.max), 0.5f); }

    Vec FaceCentre(const Face& f) const {
        Vec sum;
        for (const Vec& p : f.corners) sum = Add(sum, p);
        return Scale(sum, 0.25f);
    }

    // Makes the visible faces of one model in box and side order. Tree building does not use them,
    // and BuildModel attaches them afterwards.
    std::vector<Face> MakeFaces(int model) {
        std::vector<Face> faces;
        for (std::size_t i = 0; i < src_.brushes.size(); ++i) {
            const Brush& br = src_.brushes[i];
            if (br.model != model) continue;
            for (int side = 0; side < 6; ++side) {
                Face f;
                f.model = model;
                f.brush = static_cast<int>(i);
                f.side = side;
                f.axis = side / 2;
                // Sides come in pairs, low then high: side 3 gives axis 1 and sign +1, the box's
                // upper y side.
                f.sign = (side % 2) ? 1.0f : -1.0f;
                f.dist = Axis(f.sign > 0 ? br.max : br.min, f.axis);
                // Corners counter-clockwise seen from the side the face looks at.
                const int b = (f.axis + 1) % 3, c = (f.axis + 2) % 3;
                const float lo[2] = {Axis(br.min, b), Axis(br.min, c)};
                const float hi[2] = {Axis(br.max, b), Axis(br.max, c)};
                // This round is counter-clockwise when seen from +axis, because the two other axes
                // are taken in cyclic order. Faces that look the other way read it backwards,
                // which reverses the winding.
                const float order[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
                for (int k = 0; k < 4; ++k) {
                    const int at = f.sign > 0 ? k : 3 - k;
                    Vec p;
                    SetAxis(&p, f.axis, f.dist);
                    SetAxis(&p, b, order[at][0]);
                    SetAxis(&p, c, order[at][1]);
                    f.corners[k] = p;
                }
                if (Buried(f, static_cast<int>(i))) continue;
                // The static world's outside is never seen: faces looking into no area go.
                if (model == 0 && !src_.areas.empty() && !LooksIntoAnArea(f)) continue;
                const worldsource::FaceStyle& style = br.faces[side];
                TexInfo ti;
                AxesFor(f.axis, &ti.u, &ti.v);
                ti.flags = style.flags;
                ti.alpha = style.alpha;
                ti.texture = style.texture;
                // Table entries are requested only for faces that survived the tests above, so a
                // dropped face adds no texinfo.
                f.texinfo = TexInfoIndex(ti);
                f.plane = PlaneIndex(f.axis, f.dist);
                faces.push_back(f);
            }
        }
        return faces;
    }

    int TexInfoIndex(const TexInfo& ti) {
        const auto found = texinfoIndex_.find(ti);
        if (found != texinfoIndex_.end()) return found->second;
        texinfos_.push_back(ti);
        texinfoIndex_[ti] = static_cast<int>(texinfos_.size()) - 1;
        return static_cast<int>(texinfos_.size()) - 1;
    }

    // A node on the plane over region, its children built from the candidates.
    int Split(int model, const Box& region, const std::vector<int>& candidates, int axis, float v) {
        // The node takes its slot before its children are built, so a parent has a lower index
        // than the nodes under it. Its children hold 0 until both subtrees are done.
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{PlaneIndex(axis, v), {0, 0}, 0, 0, region, axis, v});
        Box front = region, back = region;
        SetAxis(&front.min, axis, v);
        SetAxis(&back.max, axis, v);
        const int f = Build(model, front, candidates);
        const int k = Build(model, back, candidates);
        // Building the children appends to nodes_ and may move its storage, so the node is reached
        // again by index and not through a reference held across the calls.
        nodes_[index].children[0] = f;
        nodes_[index].children[1] = k;
        return index;
    }

    // Child code of the subtree over region: a node index, or -(leaf + 1).
    int Build(int model, const Box& region, const std::vector<int>& candidates) {
        // Only boxes that share volume with this region go on to its children, so the lists get
        // shorter down the tree.
        std::vector<int> inside;
        for (int b : candidates)
            if (Overlaps(BrushBox(src_.brushes[b]), region)) inside.push_back(b);
        if (inside.empty()) {
            // An empty leaf takes the area of its centre, so one that reaches over an area's
            // side (through a doorway, say) is cut there: its far part would join the wrong area.
            if (model == 0)
                for (const worldsource::Area& area : src_.areas) {
                    // Areas that only touch the region are passed over. Each cut puts the area's
                    // side on the boundary of both halves, where the strict test below no longer
                    // accepts it, so the cutting comes to an end.
                    if (!Overlaps(Box{area.min, area.max}, region)) continue;
                    for (int side = 0; side < 6; ++side) {
                        const int axis = side / 2;
                        const float v = Axis(side % 2 ? area.max : area.min, axis);
                        if (Axis(region.min, axis) < v && v < Axis(region.max, axis))
                            return Split(model, region, inside, axis, v);
                    }
                }
            return MakeLeaf(model, region, 0, -1);
        }
        // The first box side strictly inside the region becomes the cut. With x from 0 to 128 and
        // a box at 32..64, the first cut is at 32; the part 0..32 no longer holds the box, and
        // 32..128 is cut again at 64 into a filled and an empty part. A used plane is then a
        // boundary and cannot be picked again below.
        for (int b : inside) {
            const Brush& br = src_.brushes[b];
            for (int side = 0; side < 6; ++side) {
                const int axis = side / 2;
                const float v = Axis(side % 2 ? br.max : br.min, axis);
                if (!(Axis(region.min, axis) < v && v < Axis(region.max, axis))) continue;
                return Split(model, region, inside, axis, v);
            }
        }
        // No plane cuts the region, so every box in it fills it. Solid boxes win over
        // windows so that a window set into a wall never opens it, and both over the
        // volumes one moves through, whose contents add up.
        int filler = -1;
        std::int32_t contents = 0;
        for (Contents wanted : {Contents::Solid, Contents::Window})
            for (int b : inside) {
                const Contents c = src_.brushes[b].contents;
                // The first match is kept, so the window pass has an effect only if the solid pass
                // found nothing. Sky counts as solid here, since it stops movement too.
                if (filler < 0 && (c == wanted || (wanted == Contents::Solid && c == Contents::Sky))) {
                    filler = b;
                    contents = wanted == Contents::Solid ? kContentsSolid : kContentsWindow;
                }
            }
        if (filler < 0) {
            filler = inside.front();
            // Reached only when no box here is solid, sky or window. Water together with a ladder
            // gives 0x20000 | 0x8000000 = 0x8020000.
            for (int b : inside) contents |= VolumeContents(src_.brushes[b].contents);
        }
        return MakeLeaf(model, region, contents, filler);
    }

    // The area comes from the region's centre alone, which is right only because Build has already
    // cut the static world's empty regions along the area sides.
    int MakeLeaf(int model, const Box& region, std::int32_t contents, int brush) {
        Leaf leaf;
        leaf.model = model;
        leaf.contents = contents;
        leaf.box = region;
        leaf.brush = brush;
        leaf.area = AreaOf(Centre(region));
        leafs_.push_back(leaf);
        // The size after the append is the leaf's index plus one, so the first leaf gives -1 and
        // the third -3. The code is never 0, which keeps leaf 0 apart from node 0.
        return -static_cast<int>(leafs_.size());
    }

    struct ModelOut {
        // A child code as Build returns it.
        int root = 0;
        int firstLeaf = 0, numLeafs = 0;
        Box bounds;
        Vec origin;
        // The two areas the model stands between if a portal names it, otherwise 0 and 0.
        int areas[2] = {0, 0};
    };

    // Builds the tree first, then places the model's faces in it. Nodes, leaves and faces are
    // appended to the shared vectors, so the start positions noted here mark where this model's
    // own entries begin.
    void BuildModel(int model) {
        std::vector<int> brushes;
        Box bounds{Vec{1e30f, 1e30f, 1e30f}, Vec{-1e30f, -1e30f, -1e30f}};
        for (std::size_t i = 0; i < src_.brushes.size(); ++i) {
            const Brush& br = src_.brushes[i];
            if (br.model != model) continue;
            brushes.push_back(static_cast<int>(i));
            for (int k = 0; k < 3; ++k) {
                SetAxis(&bounds.min, k, std::min(Axis(bounds.min, k), Axis(br.min, k)));
                SetAxis(&bounds.max, k, std::max(Axis(bounds.max, k), Axis(br.max, k)));
            }
        }
        // A margin of empty space around the boxes holds the leaves their outer faces look into.
        const float margin = model == 0 ? 16.0f : 8.0f;
        Box region{Sub(bounds.min, Vec{margin, margin, margin}), Add(bounds.max, Vec{margin, margin, margin})};

        ModelOut out;
        out.bounds = bounds;
        out.firstLeaf = static_cast<int>(leafs_.size());
        const int firstNode = static_cast<int>(nodes_.size());
        out.root = Build(model, region, brushes);
        out.numLeafs = static_cast<int>(leafs_.size()) - out.firstLeaf;
        if (model > 0) {
            out.origin = src_.models[model - 1].origin;
            // The first portal that names the model supplies its areas.
            for (const worldsource::Portal& p : src_.portals)
                if (p.model == model) {
                    out.areas[0] = p.areaA, out.areas[1] = p.areaB;
                    break;
                }
        }
        models_.push_back(out);

        // Faces: each goes to the node whose plane it lies on, found by walking its centre.
        std::vector<Face> faces = MakeFaces(model);
        std::vector<int> nodeOf(faces.size(), -1);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const Vec centre = FaceCentre(faces[i]);
            int at = out.root;
            while (at >= 0) {
                const Node& n = nodes_[at];
                // Exact comparison is sound here, as both values come through unchanged from box
                // sides. The walk stops at the first node on the face's plane, so a face belongs
                // to one node even where the tree divides it further.
                if (n.axis == faces[i].axis && n.dist == faces[i].dist) {
                    nodeOf[i] = at;
                    break;
                }
                // Must agree with Split, which puts the upper half in child 0.
                at = n.children[Axis(centre, n.axis) >= n.dist ? 0 : 1];
            }
        }
        // Faces in node order, those on no node plane last.
        std::vector<std::size_t> order(faces.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stable, so that faces of one node keep their box and side order and the output does not
        // depend on the sort. The cast turns -1 into the largest unsigned value, which sends faces
        // without a node to the end.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const unsigned na = static_cast<unsigned>(nodeOf[a]), nb = static_cast<unsigned>(nodeOf[b]);
            return na < nb;
        });
        const int firstFace = static_cast<int>(faces_.size());
        for (std::size_t i : order) {
            const int number = static_cast<int>(faces_.size());
            if (nodeOf[i] >= 0) {
                Node& n = nodes_[nodeOf[i]];
                // The sort has put the node's faces together, so the first number and a count
                // describe them all.
                if (n.numFaces == 0) n.firstFace = number;
                ++n.numFaces;
            }
            faces_.push_back(faces[i]);
        }
        for (int n = firstNode; n < static_cast<int>(nodes_.size()); ++n)
            if (nodes_[n].numFaces == 0) nodes_[n].firstFace = 0;

        // Leaf faces: an empty leaf holds every face that looks into it.
        for (int l = out.firstLeaf; l < out.firstLeaf + out.numLeafs; ++l) {
            Leaf& leaf = leafs_[l];
            // Water and climbable volumes pass this test as well as empty leaves; solid and window
            // leaves hold no faces.
            if (!Open(leaf.contents)) continue;
            // Only this model's faces are tried. A face can look into several leaves and is then
            // listed in each of them.
            for (int f = firstFace; f < static_cast<int>(faces_.size()); ++f)
                if (LooksInto(faces_[f], leaf.box)) leaf.faces.push_back(f);
        }
    }

    // One cluster per empty leaf of the static world that lies in an area.
    void AssignClusters() {
        const ModelOut& world = models_[0];
        for (int l = world.firstLeaf; l < world.firstLeaf + world.numLeafs; ++l) {
            Leaf& leaf = leafs_[l];
            // Numbers run without gaps in leaf order, as they later serve as bit positions in the
            // visibility rows.
            if (Open(leaf.contents) && leaf.area != 0) leaf.cluster = numClusters_++;
        }
    }

    // Adds up the lights of one style at a point. Each fades linearly to nothing at its radius and
    // is scaled by how squarely it meets the surface: straight ahead at half the radius it adds
    // 255 * 0.5 * 1 = 127.5. Walls in between are not considered. Ambient light belongs to style 0
    // only, so a level above 0 in another style means that a light reaches the point.
    float LightAt(const Vec& p, const Vec& normal, int style) const {
        float level = style == 0 ? src_.ambient : 0.0f;
        for (const worldsource::Light& light : src_.lights) {
            if (light.style != style) continue;
            const Vec to = Sub(light.position, p);
            const float distance = std::sqrt(Dot(to, to));
            // Keeps the falloff from going negative, and also skips a light with radius 0 before
            // the division by it.
            if (distance >= light.radius) continue;
            const float facing = distance > 0 ? Dot(to, normal) / distance : 1.0f;
            if (facing <= 0) continue;
            level += 255.0f * (1.0f - distance / light.radius) * facing;
        }
        // The cap keeps bright spots within the single byte that BakeLights stores.
        return std::min(level, 255.0f);
    }

    // The extra style of a face: the first styled light that reaches it.
    int ExtraStyle(const Face& f) const {
        const Vec normal = Unit(f.axis, f.sign);
        for (const worldsource::Light& light : src_.lights) {
            if (light.style == 0) continue;
            for (const Vec& p : f.corners)
                if (LightAt(p, normal, light.style) > 0) return light.style;
            if (LightAt(FaceCentre(f), normal, light.style) > 0) return light.style;
        }
        return 0;
    }

    // Appends each face's maps to the shared light data and records their size and place in the
    // face. It needs the complete face list with its texinfos.
    void BakeLights() {
        for (Face& f : faces_) {
            const TexInfo& ti = texinfos_[f.texinfo];
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (const Vec& p : f.corners) {
                const float st[2] = {Dot(p, ti.u), Dot(p, ti.v)};
                for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], st[k]), hi[k] = std::max(hi[k], st[k]);
            }
            f.minS = static_cast<int>(std::floor(lo[0] / kLightmapTexel));
            f.minT = static_cast<int>(std::floor(lo[1] / kLightmapTexel));
            // Texels sit on grid lines and both ends are included. A face from 10 to 50 goes from
            // floor(0.625) = 0 to ceil(3.125) = 4, which makes 5 texels. On walls t is -y, so a
            // wall from 0 to 128 starts at -8 and is 9 high.
            f.width = static_cast<int>(std::ceil(hi[0] / kLightmapTexel)) - f.minS + 1;
            f.height = static_cast<int>(std::ceil(hi[1] / kLightmapTexel)) - f.minT + 1;
            // On grid lines, a side of 2032 units needs 127 + 1 = 128 texels and still fits, while
            // 2048 units needs 129 and is refused.
            if (f.width > kMaxLightmapSide || f.height > kMaxLightmapSide)
                throw CompileError("a face of the box on line " + std::to_string(src_.brushes[f.brush].line) +
                                   " needs a lightmap over 128 texels; split the box");
            const int extra = ExtraStyle(f);
            f.styles[0] = 0;
            f.styles[1] = extra > 0 ? static_cast<std::uint8_t>(extra) : kNoStyle;

            // Taken before the filler byte is added, so the first texel lies at this offset plus
            // one.
            f.lightOfs = static_cast<std::int32_t>(light_.size());
            light_.push_back('\0');  // the byte before a face's maps is not read
            const Vec normal = Unit(f.axis, f.sign);
            // One full map per style follows the other. A 5 by 9 face with a second style takes 1
            // + 2 * 5 * 9 * 3 = 271 bytes.
            for (int s = 0; s < 2 && f.styles[s] != kNoStyle; ++s) {
                for (int j = 0; j < f.height; ++j)
                    for (int i = 0; i < f.width; ++i) {
                        // The sample point is lifted one unit off the surface along the normal.
                        // Colour does the same for the corners, so both kinds of light agree.
                        const Vec p = Add(TexelPoint(f, ti, (f.minS + i) * kLightmapTexel,
                                                     (f.minT + j) * kLightmapTexel),
                                          normal);
                        const auto level = static_cast<std::uint8_t>(LightAt(p, normal, f.styles[s]));
                        // The light is grey, so the same byte serves for red, green and blue.
                        light_.append(3, static_cast<char>(level));
                    }
            }
            // Offsets are stored as signed 32-bit numbers, so the data must not outgrow them.
            if (light_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw CompileError("the light data is over 2 GB");
        }
    }

    // The point of the face's plane at texture position (s, t); the axes are unit
    // vectors across the plane, so the plane's own coordinate is the face's.
    static Vec TexelPoint(const Face& f, const TexInfo& ti, float s, float t) {
        // On a wall at x = 64, s = 32 and t = -16 give (0, 16, 32), and setting x makes it (64,
        // 16, 32).
        Vec p = Add(Scale(ti.u, s), Scale(ti.v, t));
        SetAxis(&p, f.axis, f.dist);
        return p;
    }

    // Models without keys are left out, so each entry carries its model number instead of relying
    // on position.
    std::string Motions() const {
        std::vector<std::pair<std::int32_t, std::string>> motions;
        for (const worldsource::Model& m : src_.models)
            if (!m.keys.empty()) motions.emplace_back(m.number, MotionBytes(m));
        return kbspwriter::MotionsText(motions);
    }

    // A memory file that keeps what the motion writer puts into it.
    struct VectorFile : Kv::VFile {
        // The base stream is constructed before the buffer member, so the buffer can be attached
        // only here in the constructor body.
        VectorFile() { rdbuf(&buffer); }
        std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
        VFileProperties& GetProperties() override { return properties; }
        std::string GetPath() const override { return ""; }
        Kv::VectorStreamBuf buffer;
        VFileProperties properties;
    };

    // Runs as a chain: once a step fails, ok stays false and the later ones are skipped. The path
    // and motion are destroyed on both outcomes, and the error is thrown only after that.
    static std::string MotionBytes(const worldsource::Model& m) {
        kvMotion* motion = kvMotion_Create(0);
        kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
        bool ok = motion && path;
        for (const worldsource::MotionKey& key : m.keys) {
            if (!ok) break;
            kvTransform t{};
            // With the rest zeroed, ones on the diagonal make the rotation the identity. The keys
            // carry an offset and no turn.
            t.AX = t.BY = t.CZ = 1.0f;
            t.Translation.X = key.offset.x;
            t.Translation.Y = key.offset.y;
            t.Translation.Z = key.offset.z;
            ok = kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, key.time, &t);
        }
        std::int32_t index = 0;
        ok = ok && kvMotion_AddPath(motion, path, nullptr, &index);
        std::string bytes;
        if (ok) {
            auto* out = new VectorFile;
            kvVFile* file = kvVFile_FromStream(out);
            ok = file && kvMotion_WriteToBinaryFile(motion, file);
            // Copied out before the handle is closed, as the stream behind it is not touched after
            // that.
            if (ok) bytes.assign(out->buffer.begin(), out->buffer.end());
            kvVFile_Close(file);
        }
        if (path) kvPath_Destroy(&path);
        if (motion) kvMotion_Destroy(&motion);
        if (!ok) throw CompileError("the motion of model " + std::to_string(m.number) + " could not be written");
        return bytes;
    }

    // Packs a count of entities, then for each a count of pairs, then key and value in turn. A
    // text is stored as its length, its bytes and a zero, and the length includes the zero: "12"
    // is stored with length 3.
    std::string Entities() const {
        std::string b;
        kbspwriter::PutI32(b, Count(src_.entities.size()));
        for (const worldsource::Entity& e : src_.entities) {
            kbspwriter::PutI32(b, Count(e.pairs.size()));
            for (const auto& [key, value] : e.pairs)
                for (const std::string* text : {&key, &value}) {
                    kbspwriter::PutI32(b, Count(text->size() + 1));
                    b += *text;
                    b += '\0';
                }
        }
        // Called only for its check: it throws if the whole block is too long for a 32-bit size.
        Count(b.size());
        return b;
    }

    // Light at a corner with the face's styles summed into one level, as a vertex has no separate
    // slot per style.
    Vec Colour(const Face& f, const Vec& p) const {
        const Vec normal = Unit(f.axis, f.sign);
        float level = 0;
        for (int s = 0; s < 2 && f.styles[s] != kNoStyle; ++s) level += LightAt(Add(p, normal), normal, f.styles[s]);
        level = std::min(level, 255.0f);
        return Vec{level, level, level};
    }

    static kvVector3 V(const Vec& v) { return kvVector3{v.x, v.y, v.z}; }

    // Narrows a size to the file's signed 32-bit counts and throws rather than let it wrap.
    static std::int32_t Count(std::size_t n) {
        if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw CompileError("a chunk has more elements than a file can count");
        return static_cast<std::int32_t>(n);
    }

    // Flattens the compiled vectors into the file's tables. Some tables are filled while others
    // are being built, so a table may be written only after the last step that can add to it.
    std::string Write() {
        kbspwriter::World out;
        out.Header();

        std::vector<GFX_Model> models;
        for (const ModelOut& m : models_) {
            GFX_Model g{};
            g.RootNode = m.root;
            g.Mins = V(m.bounds.min), g.Maxs = V(m.bounds.max), g.Origin = V(m.origin);
            g.FirstLeaf = m.firstLeaf, g.NumLeafs = m.numLeafs;
            // Comparing addresses picks out model 0, which works because the loop goes by
            // reference. Only the static world has clusters.
            g.NumClusters = &m == &models_[0] ? numClusters_ : 0;
            g.Areas[0] = m.areas[0], g.Areas[1] = m.areas[1];
            models.push_back(g);
        }
        out.Models(models);

        std::vector<GFX_Node> nodes;
        for (const Node& n : nodes_) {
            GFX_Node g{};
            g.Children[0] = n.children[0], g.Children[1] = n.children[1];
            g.NumFaces = n.numFaces, g.FirstFace = n.firstFace, g.PlaneNum = n.plane;
            g.Mins = V(n.box.min), g.Maxs = V(n.box.max);
            nodes.push_back(g);
        }
        out.Nodes(nodes);
        out.BNodes({});

        // Leaf sides and leaf faces are laid out leaf by leaf.
        std::vector<GFX_LeafSide> sides;
        std::vector<std::int32_t> leafFaces;
        std::vector<GFX_Leaf> leafs;
        for (const Leaf& leaf : leafs_) {
            GFX_Leaf g{};
            g.Contents = leaf.contents;
            // Zones belong to the static world's space, not to a moving model's.
            if (leaf.model == 0 && Open(leaf.contents) && leaf.area != 0)
                g.Contents = leaf.contents | ZoneOf(leaf.area) << 18;
            g.Mins = V(leaf.box.min), g.Maxs = V(leaf.box.max);
            g.FirstFace = Count(leafFaces.size()), g.NumFaces = Count(leaf.faces.size());
            g.Cluster = leaf.cluster, g.Area = leaf.area;
            g.FirstSide = Count(sides.size());
            if (leaf.brush >= 0 && leaf.contents != 0) {
                const Brush& br = src_.brushes[leaf.brush];
                for (int side = 0; side < 6; ++side) {
                    const int axis = side / 2;
                    // This may add planes that no node or face used, which is why the planes are
                    // written after the leaves. The flag turns the +axis normal round for the low
                    // sides, so that all six point out of the box.
                    sides.push_back(GFX_LeafSide{PlaneIndex(axis, Axis(side % 2 ? br.max : br.min, axis)), side % 2 ? 0 : 1});
                }
            }
            g.NumSides = Count(sides.size()) - g.FirstSide;
            leafFaces.insert(leafFaces.end(), leaf.faces.begin(), leaf.faces.end());
            leafs.push_back(g);
        }
        out.Leafs(leafs);

        // Visibility: a cluster sees every cluster of its own area and of the areas
        // its portals lead to, open or closed; the doors decide at run time.
        const int rowBytes = (numClusters_ + 7) / 8;
        std::string vis;
        std::vector<int> clusterArea(static_cast<std::size_t>(numClusters_), 0);
        for (const Leaf& leaf : leafs_)
            if (leaf.model == 0 && leaf.cluster >= 0) clusterArea[static_cast<std::size_t>(leaf.cluster)] = leaf.area;
        int maxArea = 0;
        for (const worldsource::Area& a : src_.areas) maxArea = std::max(maxArea, a.number);
        // For each area, the areas that can be reached through any chain of portals. With portals
        // 1-2 and 2-3, area 1 also reaches 3. Each area reaches itself.
        std::vector<std::set<int>> reach(static_cast<std::size_t>(maxArea + 1));
        for (int a = 0; a <= maxArea; ++a) {
            std::vector<int> todo{a};
            reach[a].insert(a);
            while (!todo.empty()) {
                const int at = todo.back();
                todo.pop_back();
                for (const worldsource::Portal& p : src_.portals) {
                    const int other = p.areaA == at ? p.areaB : p.areaB == at ? p.areaA : -1;
                    // An area is queued only when newly inserted, so loops of portals come to an
                    // end.
                    if (other >= 0 && reach[a].insert(other).second) todo.push_back(other);
                }
            }
        }
        std::vector<GFX_Cluster> clusters;
        for (int c = 0; c < numClusters_; ++c) {
            // The cluster stores where its row starts, so this has to come before the row is
            // appended.
            clusters.push_back(GFX_Cluster{Count(vis.size())});
            std::string row(static_cast<std::size_t>(rowBytes), '\0');
            for (int i = 0; i < numClusters_; ++i)
                if (reach[clusterArea[c]].count(clusterArea[i]))
                    row[static_cast<std::size_t>(i / 8)] = static_cast<char>(
                        static_cast<unsigned char>(row[static_cast<std::size_t>(i / 8)]) | (1u << (i % 8)));
            vis += row;
        }
        out.Clusters(clusters);

        // Areas 0..highest, each with the portals that lead out of it.
        std::vector<GFX_AreaPortal> areaPortals;
        std::vector<GFX_Area> areas;
        for (int a = 0; a <= maxArea; ++a) {
            const std::int32_t first = Count(areaPortals.size());
            // A portal is listed twice, once under each area it joins and naming the other as its
            // target. Area 0 gets an entry too, so an area's position equals its number.
            for (const worldsource::Portal& p : src_.portals) {
                if (p.areaA == a) areaPortals.push_back(GFX_AreaPortal{p.model, p.areaB});
                if (p.areaB == a) areaPortals.push_back(GFX_AreaPortal{p.model, p.areaA});
            }
            areas.push_back(GFX_Area{Count(areaPortals.size()) - first, first});
        }
        out.Areas(areas);
        out.AreaPortals(areaPortals);
        out.LeafSides(sides);
        out.Portals({});

        std::vector<GFX_Plane> planes;
        for (const Plane& p : planes_) planes.push_back(GFX_Plane{V(Unit(p.axis, 1.0f)), p.dist, p.axis});
        out.Planes(planes);

        // Corners share vertices by position.
        std::map<std::tuple<float, float, float>, int> vertexOf;
        std::vector<kvVector3> verts, colours;
        std::vector<std::int32_t> vertIndex;
        std::vector<GFX_Face> faces;
        for (const Face& f : faces_) {
            GFX_Face g{};
            g.FirstVert = Count(vertIndex.size());
            g.NumVerts = 4;
            for (const Vec& p : f.corners) {
                const auto key = std::make_tuple(p.x, p.y, p.z);
                auto found = vertexOf.find(key);
                if (found == vertexOf.end()) {
                    found = vertexOf.emplace(key, static_cast<int>(verts.size())).first;
                    verts.push_back(V(p));
                }
                vertIndex.push_back(found->second);
                // Pushed for each corner and not for each shared vertex: two faces meeting at a
                // vertex are lit differently. The colours therefore run parallel to the vertex
                // indices, not to the vertices.
                colours.push_back(V(Colour(f, p)));
            }
            // Planes point along +axis, so side 1 marks a face that looks the other way.
            g.PlaneNum = f.plane, g.PlaneSide = f.sign < 0 ? 1 : 0, g.TexInfo = f.texinfo;
            g.LightOfs = f.lightOfs, g.LWidth = f.width, g.LHeight = f.height;
            std::memcpy(g.LTypes, f.styles, 4);
            faces.push_back(g);
        }
        out.Faces(faces);
        out.LeafFaces(leafFaces);
        out.VertIndex(vertIndex);
        out.Verts(verts);
        out.RGBVerts(colours);
        out.EntData(Entities());

        std::vector<GFX_TexInfo> texinfos;
        for (const TexInfo& ti : texinfos_) {
            GFX_TexInfo g{};
            g.Vecs[0] = V(ti.u), g.Vecs[1] = V(ti.v);
            g.DrawScale[0] = g.DrawScale[1] = 1.0f;
            g.Flags = ti.flags, g.Alpha = ti.alpha, g.Texture = ti.texture;
            texinfos.push_back(g);
        }
        out.TexInfo(texinfos);
        std::vector<GFX_Metadata> metadata;
        for (const worldsource::Texture& t : src_.textures)
            metadata.push_back(kbspwriter::Metadata(t.name, t.file, t.width, t.height, t.plain ? 1 : 0));
        out.Metadata(metadata);
        out.LightData(light_);
        out.VisData(vis);
        if (src_.hasSky) {
            GFX_SkyData sky{};
            sky.Axis = V(src_.sky.axis), sky.Dpm = src_.sky.speed, sky.DrawScale = src_.sky.scale;
            out.SkyData(sky);
        }
        out.Motions(Motions());

        if (!src_.patches.empty()) {
            std::vector<GFX_Patch> patches;
            for (const worldsource::Patch& p : src_.patches) {
                GFX_Patch g{};
                for (int k = 0; k < 4; ++k) g.Corners[k] = V(p.corners[k]), g.Colors[k] = V(p.colours[k]);
                for (int k = 0; k < 5; ++k) g.Controls[k] = V(p.controls[k]);
                // Texture axes from the plane the corners mostly lie in.
                const Vec e1 = Sub(p.corners[1], p.corners[0]), e2 = Sub(p.corners[3], p.corners[0]);
                // Cross product of two edges from corner 0; its largest component names the axis.
                // Edges (64,0,0) and (0,0,64) give (0,-4096,0), so axis 1 and the floor's texture
                // axes. On a tie the lower axis wins.
                const Vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
                const float an[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
                const int axis = an[0] >= an[1] && an[0] >= an[2] ? 0 : an[1] >= an[2] ? 1 : 2;
                Vec u, v;
                AxesFor(axis, &u, &v);
                g.Vecs[0] = V(u), g.Vecs[1] = V(v);
                g.Scale[0] = g.Scale[1] = 1.0f;
                g.Flags = p.flags, g.Texture = p.texture;
                patches.push_back(g);
            }
            // Checks that the table's size in bytes, not just its number of entries, fits the
            // file's counts.
            Count(patches.size() * KBSP_PATCH_SIZE);
            out.Patches(patches);
        }
        out.End();
        return out.Bytes();
    }

    const Source& src_;
    std::vector<Plane> planes_;
    // Maps an axis and distance to the position in planes_; the two change together in PlaneIndex
    // only.
    std::map<std::pair<int, float>, int> planeIndex_;
    std::vector<Node> nodes_;
    std::vector<Leaf> leafs_;
    std::vector<Face> faces_;
    std::vector<TexInfo> texinfos_;
    std::map<TexInfo, int> texinfoIndex_;
    std::vector<ModelOut> models_;
    int numClusters_ = 0;
    std::string light_;
};

}  // namespace

std::string CompileWorld(const worldsource::Source& source) { return Compiler(source).Run(); }

}  // namespace worldcompiler
