// The world's models (static world and doors), their transforms and area connections,
// and leaf lookup and leaf-to-leaf visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"

namespace worldmodel_test {

// Runs the world's model and leaf functions on worlds created without a file, on one loaded from
// built file bytes, and on ones whose BSPData is swapped for hand-made arrays. LoadedWorld creates
// the world and runs World_ModelInit, so the tests using it start with filled model records. In
// the leaf tests with a HandTree, Install points the world at the test's vectors, and Remove must
// give the world its own data back before kvWorld_Free. Vectors are compared with a tolerance of
// 1e-4 per component.
void ExpectVector(const kvVector3& got, const kvVector3& want, const char* what) {
    EXPECT_NEAR(got.X, want.X, 1e-4f) << what;
    EXPECT_NEAR(got.Y, want.Y, 1e-4f) << what;
    EXPECT_NEAR(got.Z, want.Z, 1e-4f) << what;
}

// The small world with its door made a brush of its own: node 1 over leaf 1, pivot (3, 0, 0).
std::string DoorWorld() {
    kbsp_fixture::Parts p = kbsp_fixture::SmallWorld();
    GFX_Node door{};
    // A negative child names leaf -1 - child, so -2 is leaf 1. With both sides leading there, the
    // plane cannot change where a point ends up.
    door.Children[0] = door.Children[1] = -2;
    door.PlaneNum = 0;
    // This box becomes the model's box. With the pivot at x = 3 it reaches from -1 to 1 in x about
    // the pivot.
    door.Mins = {2, 0, 0};
    door.Maxs = {4, 10, 1};
    // RootNode below names this node by index 1, so it has to be the second node in the list.
    p.nodes.push_back(door);
    p.models[1].RootNode = 1;
    p.models[1].Origin = {3, 0, 0};
    p.entData.clear();  // the entity sets are not what these tests are about
    return kbsp_fixture::Build(p);
}

// Owns a world made from file bytes; copying is deleted because two owners would free the same
// world. Creation can fail and leave a null pointer, so a test has to check get() before it calls
// Model, which follows that pointer and does not check the index.
class LoadedWorld {
public:
    explicit LoadedWorld(const std::string& bytes) {
        // The reader is gone when the constructor ends, so the world must have taken all it needs
        // from it by then.
        animfiles::Reader file(bytes);
        world_ = kvWorld_WorldCreate(file.get(), 0);
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failure is only noted here and the test itself has to stop.
        EXPECT_NE(world_, nullptr);
        if (world_) {
            EXPECT_EQ(World_ModelInit(world_), 1);
        }
    }
    ~LoadedWorld() { kvWorld_Free(world_); }
    LoadedWorld(const LoadedWorld&) = delete;
    LoadedWorld& operator=(const LoadedWorld&) = delete;
    kvWorld* get() const { return world_; }
    kvWorld_Model* Model(int i) const { return &world_->BSP->Models[i]; }

private:
    kvWorld* world_ = nullptr;
};

TEST(WorldModels, TheEmptyWorldHasOnlyItsZeroedStaticModel) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(World_ModelInit(world), 1);
    kvWorld_Model* first = kvWorld_GetNextModel(world, nullptr);
    ASSERT_EQ(first, &world->BSP->Models[0]);
    EXPECT_TRUE(kvWorld_IsStaticModel(world, first));
    EXPECT_EQ(kvWorld_GetNextModel(world, first), nullptr);
    // Its root is a leaf: the record stays zeroed apart from the unseen frame.
    EXPECT_EQ(first->BSPModel, nullptr);
    EXPECT_EQ(first->Flags, 0);
    EXPECT_EQ(first->LastVisibleFrame, -1);
    EXPECT_EQ(kvWorld_ModelGetMotion(first), nullptr);
    // A null world ends the walk at once.
    EXPECT_EQ(kvWorld_GetNextModel(nullptr, nullptr), nullptr);
    kvWorld_Free(world);
}

TEST(WorldModels, FileModelsGetTheirRecordsAndWalkInOrder) {
    LoadedWorld loaded(DoorWorld());
    kvWorld* world = loaded.get();
    ASSERT_NE(world, nullptr);
    const KBSP_Data& data = *world->BSPData;

    // Null starts the walk, a record gives the one after it, and null comes back after the last.
    kvWorld_Model* walk[3] = {};
    walk[0] = kvWorld_GetNextModel(world, nullptr);
    walk[1] = kvWorld_GetNextModel(world, walk[0]);
    walk[2] = kvWorld_GetNextModel(world, walk[1]);
    EXPECT_EQ(walk[0], loaded.Model(0));
    EXPECT_EQ(walk[1], loaded.Model(1));
    EXPECT_EQ(walk[2], nullptr);
    EXPECT_TRUE(kvWorld_IsStaticModel(world, walk[0]));
    EXPECT_FALSE(kvWorld_IsStaticModel(world, walk[1]));
    // A record from outside the table is no model of this world.
    kvWorld_Model stranger{};
    EXPECT_EQ(kvWorld_GetNextModel(world, &stranger), nullptr);
    EXPECT_FALSE(kvWorld_IsStaticModel(world, &stranger));

    const kvWorld_Model& door = *loaded.Model(1);
    EXPECT_EQ(door.Index, 1);
    ExpectVector(door.Mins, {2, 0, 0}, "box from the root node");
    ExpectVector(door.Maxs, {4, 10, 1}, "box from the root node");
    ExpectVector(door.Pivot, {3, 0, 0}, "pivot");
    ExpectVector(door.WorldMins, door.Mins, "identity world box");
    ExpectVector(door.WorldMaxs, door.Maxs, "identity world box");
    EXPECT_EQ(door.BSPModel, &data.GFXModels[1]);
    // A model counts as moved from the start, before anyone sets a transform.
    EXPECT_EQ(door.Flags & kvWorld_ModelMoved, kvWorld_ModelMoved);
    EXPECT_EQ(door.LastVisibleFrame, -1);
    EXPECT_EQ(door.AreaConnection, 0);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    kvTransform transform{};
    EXPECT_EQ(kvWorld_GetModelTransform(world, &door, &transform), 1);
    // A byte comparison allows no tolerance: even -0.0 in place of 0.0 would fail.
    EXPECT_EQ(std::memcmp(&transform, &identity, sizeof transform), 0);
    ASSERT_NE(data.GFXModels[1].Motion, nullptr);
    EXPECT_EQ(kvWorld_ModelGetMotion(&door), data.GFXModels[1].Motion);

    kvVector3 pivot{}, low{}, high{};
    EXPECT_EQ(kvWorld_GetModelPivot(world, &door, &pivot), 1);
    ExpectVector(pivot, {3, 0, 0}, "pivot");
    EXPECT_EQ(kvWorld_GetModelBounds(world, &door, &low, &high), 1);
    // The pivot is taken off the model's box: 2..4 minus 3 gives -1..1 in x, while y and z keep
    // their values because the pivot is 0 there.
    ExpectVector(low, {-1, 0, 0}, "bounds about the pivot");
    ExpectVector(high, {1, 10, 1}, "bounds about the pivot");

    int owner = 0;
    kvWorld_ModelSetUserData(loaded.Model(1), &owner);
    EXPECT_EQ(door.UserData, &owner);
}

TEST(WorldModels, MoreModelsThanAWorldHoldsFailTheStage) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    testsupport::EngineErrors errors;
    // Only the count is raised and no records are added for it, so the stage has to refuse on the
    // number alone.
    world->BSP->Data.NumGFXModels = kvWorld_MaxModels + 1;
    EXPECT_EQ(World_ModelInit(world), 0);
    EXPECT_EQ(errors.Count(), 1);
    // The count is put back so that the world is freed with a number that matches its data.
    world->BSP->Data.NumGFXModels = 1;
    kvWorld_Free(world);
}

TEST(WorldModels, TheWorldBoxFollowsTheTransformAboutThePivot) {
    LoadedWorld loaded(DoorWorld());
    ASSERT_NE(loaded.get(), nullptr);
    kvWorld_Model* door = loaded.Model(1);
    // p -> (-y, x, z) + (100, 0, 0): about the pivot (3, 0, 0) the box's local x in -1..1,
    // y in 0..10 become x in -10..0 and y in -1..1.
    kvTransform turn{};
    turn.AX = 0, turn.AY = -1, turn.AZ = 0;
    turn.BX = 1, turn.BY = 0, turn.BZ = 0;
    turn.CX = 0, turn.CY = 0, turn.CZ = 1;
    turn.Translation = {100, 0, 0};
    kvWorld_SetModelTransform(door, &turn);
    // The turned x range -10..0 is moved by the translation 100 and the pivot 3 to 93..103; y
    // becomes -1..1 and z stays 0..1.
    ExpectVector(door->WorldMins, {93, -1, 0}, "turned box");
    ExpectVector(door->WorldMaxs, {103, 1, 1}, "turned box");
    kvTransform back{};
    EXPECT_EQ(kvWorld_GetModelTransform(loaded.get(), door, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &turn, sizeof back), 0);
    // The model's own box does not move.
    ExpectVector(door->Mins, {2, 0, 0}, "model box");

    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    // The world box is worked out from the model's own box each time, not from the last world box,
    // so nothing of the turn remains. The pivot is added back, which gives 2..4 in x and not
    // -1..1.
    kvWorld_SetModelTransform(door, &identity);
    ExpectVector(door->WorldMins, {2, 0, 0}, "back home");
    ExpectVector(door->WorldMaxs, {4, 10, 1}, "back home");
}

TEST(WorldModels, ATerrainWorldLeavesPivotAndTransformAsGiven) {
    LoadedWorld loaded(DoorWorld());
    ASSERT_NE(loaded.get(), nullptr);
    loaded.get()->UsesTerrain = 1;
    // Both getters return 1 yet write nothing for such a world, so the values given here must
    // survive. A caller has to fill its outputs beforehand.
    kvVector3 pivot{7, 8, 9};
    kvTransform transform{};
    transform.Translation = {1, 2, 3};
    EXPECT_EQ(kvWorld_GetModelPivot(loaded.get(), loaded.Model(1), &pivot), 1);
    EXPECT_EQ(kvWorld_GetModelTransform(loaded.get(), loaded.Model(1), &transform), 1);
    ExpectVector(pivot, {7, 8, 9}, "unchanged pivot");
    ExpectVector(transform.Translation, {1, 2, 3}, "unchanged transform");
    EXPECT_EQ(transform.AX, 0.0f);
    // The flag is cleared before the destructor runs, so the world is freed as the kind it was
    // loaded as.
    loaded.get()->UsesTerrain = 0;
}

std::uint8_t Connection(const kvWorld* world, int a, int b) {
    // The matrix is one flat array with a row of kvWorld_MaxAreas bytes for each first area. The
    // indices are not checked here.
    return world->BSP->AreaConnections[static_cast<std::size_t>(a) * kvWorld_MaxAreas + b];
}

TEST(WorldModels, AreaConnectionOpensBothWaysAndMarksVisibilityOnlyOnAChange) {
    LoadedWorld loaded(DoorWorld());
    kvWorld* world = loaded.get();
    ASSERT_NE(world, nullptr);
    kvWorld_Model* door = loaded.Model(1);  // between areas 0 and 1
    ASSERT_EQ(Connection(world, 0, 1), 0);
    // Cleared first, so the 1 found below can only come from the call.
    world->VisDirty = 0;

    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 1), 1);
    EXPECT_EQ(Connection(world, 0, 1), 1);
    EXPECT_EQ(Connection(world, 1, 0), 1);
    EXPECT_EQ(door->AreaConnection, 1);
    EXPECT_EQ(world->VisDirty, 1);

    world->VisDirty = 0;
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 1), 1);
    EXPECT_EQ(world->VisDirty, 0) << "the same state again is no change";

    // The matrix holds the state as a byte.
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 0x102), 1);
    EXPECT_EQ(Connection(world, 0, 1), 2);
    EXPECT_EQ(world->VisDirty, 1);
    // Closing clears both directions but leaves the diagonal entries alone.
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 0), 1);
    EXPECT_EQ(Connection(world, 0, 1), 0);
    EXPECT_EQ(Connection(world, 1, 0), 0);
    EXPECT_EQ(Connection(world, 0, 0), 1) << "an area stays connected to itself";
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, nullptr, 1), 0);
}

TEST(WorldModels, AreasFromTheFileOutsideTheMatrixAreLoggedAndIgnored) {
    LoadedWorld loaded(DoorWorld());
    kvWorld* world = loaded.get();
    ASSERT_NE(world, nullptr);
    kvWorld_Model* door = loaded.Model(1);
    // The areas are changed in the loaded data itself, since the call reads them from there each
    // time and not from a copy in the model's record.
    GFX_Model& file = world->BSP->Data.GFXModels[1];
    const std::vector<std::uint8_t> before = world->BSP->AreaConnections;
    // Each index has to be checked by itself, not just the offset made from both: with rows of
    // 256, the pair 0, 256 would give offset 256, which is inside the array but belongs to areas 1
    // and 0. The smallest int is written as a subtraction because 2147483648 does not fit in an
    // int.
    const struct {
        std::int32_t a, b;
    } cases[] = {{-1, 0}, {0, 256}, {256, 1}, {3, -2147483647 - 1}, {1000000, 1000000}};
    std::int32_t state = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        file.Areas[0] = c.a;
        file.Areas[1] = c.b;
        testsupport::EngineErrors errors;
        world->VisDirty = 0;
        // The state rises by one each round, so every call is a change. The model keeps it and
        // visibility is marked, although the matrix stays as it was.
        EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, ++state), 1);
        EXPECT_EQ(errors.Count(), 1);
        EXPECT_EQ(door->AreaConnection, state);
        EXPECT_EQ(world->VisDirty, 1);
        EXPECT_EQ(world->BSP->AreaConnections, before);
    }
    // The last areas of the matrix are still areas.
    file.Areas[0] = 255;
    file.Areas[1] = 0;
    testsupport::EngineErrors errors;
    // The cases left the state at 5, so 0 is a change again, and this time the areas are accepted
    // without an error.
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 0), 1);
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_EQ(Connection(world, 255, 0), 0);
    EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, 1), 1);
    EXPECT_EQ(Connection(world, 255, 0), 1);
    EXPECT_EQ(Connection(world, 0, 255), 1);
}

// A tree made by hand, installed as the world's BSP data; the arrays stay the test's.
struct HandTree {
    std::vector<GFX_Node> nodes;
    std::vector<GFX_Plane> planes;
    std::vector<GFX_Leaf> leafs;
    std::vector<GFX_Cluster> clusters;
    std::vector<std::uint8_t> vis;
    GFX_Model model{};
    KBSP_Data data{};

    // The data holds raw pointers into the vectors, and the world holds one to this object's data.
    // Between Install and Remove the vectors must not grow and the tree must not be moved or
    // destroyed. A second Install before Remove would save the tree's own data and lose the
    // world's.
    void Install(kvWorld* world) {
        data.GFXModels = &model;
        data.NumGFXModels = 1;
        data.GFXNodes = nodes.data();
        data.NumGFXNodes = static_cast<std::int32_t>(nodes.size());
        data.GFXPlanes = planes.data();
        data.NumGFXPlanes = static_cast<std::int32_t>(planes.size());
        data.GFXLeafs = leafs.data();
        data.NumGFXLeafs = static_cast<std::int32_t>(leafs.size());
        data.GFXClusters = clusters.data();
        data.NumGFXClusters = static_cast<std::int32_t>(clusters.size());
        data.GFXVisData = vis.data();
        data.NumGFXVisData = static_cast<std::int32_t>(vis.size());
        // Only BSPData is exchanged; world->BSP stays the world's own, so the area matrix in it
        // still applies to the hand-made leaves.
        saved_ = world->BSPData;
        world->BSPData = &data;
    }
    void Remove(kvWorld* world) const { world->BSPData = saved_; }

private:
    KBSP_Data* saved_ = nullptr;
};

std::int32_t LeafAt(const kvWorld* world, kvVector3 point) {
    // No leaf has the number -7, so a lookup that writes no result cannot pass for a hit.
    std::int32_t leaf = -7;
    EXPECT_EQ(kvWorld_FindLeaf(world, &point, &leaf), 1);
    return leaf;
}

TEST(WorldLeaves, FindLeafTakesAxialPlanesByTheirCoordinate) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // One node over leafs 1 (in front) and 2 (behind). Axial planes carry a normal that a
    // dot product would misread, so only the coordinate rule gives these answers.
    const struct {
        // A plane is given as normal, distance, type. Types 0, 1 and 2 compare x, y or z with the
        // distance, while 3 and 7 use the normal; a result of exactly zero goes to the first
        // child. For type 1 with distance 2, the point (0, 3, 0) is in front because 3 is above 2,
        // whereas its normal (0, 0, -1) would give 0 - 2 = -2 and the wrong side.
        GFX_Plane plane;
        kvVector3 point;
        std::int32_t leaf;
    } cases[] = {
        {{{0, 0, 0}, 5, 0}, {6, -100, -100}, 1},
        {{{0, 0, 0}, 5, 0}, {4, 100, 100}, 2},
        {{{0, 0, 0}, 5, 0}, {5, 0, 0}, 1},  // on the plane: the first child
        {{{0, 0, -1}, 2, 1}, {0, 3, 0}, 1},
        {{{0, 0, -1}, 2, 1}, {50, 1.5f, 50}, 2},
        {{{1, 0, 0}, -4, 2}, {9, 9, -3}, 1},
        {{{1, 0, 0}, -4, 2}, {-9, -9, -5}, 2},
        {{{1, 0, 0}, -4, 2}, {0, 0, -4}, 1},
        // General planes: normal . point - distance.
        {{{0.6f, 0.8f, 0}, 10, 3}, {10, 5, 0}, 1},    // 6 + 4 - 10 = 0
        {{{0.6f, 0.8f, 0}, 10, 3}, {10, 4.9f, 0}, 2},
        {{{0.6f, 0.8f, 0}, 10, 3}, {0, 20, -1000}, 1},
        {{{0, -1, 0}, 0, 7}, {0, 1, 0}, 2},
        {{{0, -1, 0}, 0, 7}, {0, -1, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.plane.Type << " point " << c.point.X << ", " << c.point.Y
                                        << ", " << c.point.Z);
        HandTree tree;
        tree.planes = {c.plane};
        GFX_Node node{};
        node.Children[0] = -2;  // leaf 1
        node.Children[1] = -3;  // leaf 2
        tree.nodes = {node};
        // Leaf 0 exists but no child leads to it, so the two sides can be told apart from a zero
        // result.
        tree.leafs.assign(3, GFX_Leaf{});
        tree.model.RootNode = 0;
        tree.Install(world);
        EXPECT_EQ(LeafAt(world, c.point), c.leaf);
        // The tree is destroyed at the end of this round, so the world must let go of it first.
        tree.Remove(world);
    }
    kvWorld_Free(world);
}

TEST(WorldLeaves, FindLeafWalksDownToTheLeaf) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(LeafAt(world, {1e6f, -1e6f, 3}), 0) << "the empty world is one leaf";
    // x >= 0: node 1 (z >= 10: leaf 3, else leaf 0); x < 0: node 2 (y >= 0: leaf 1, else leaf 2).
    HandTree tree;
    tree.planes = {{{1, 0, 0}, 0, 0}, {{0, 0, 1}, 10, 2}, {{0, 1, 0}, 0, 1}};
    GFX_Node root{}, right{}, left{};
    root.Children[0] = 1;
    root.Children[1] = 2;
    root.PlaneNum = 0;
    // Children from 0 up are nodes, so leaf 0 has to be written as -1. Here -4 gives -1 - (-4) = 3
    // and -1 gives leaf 0.
    right.Children[0] = -4;
    right.Children[1] = -1;
    right.PlaneNum = 1;
    left.Children[0] = -2;
    left.Children[1] = -3;
    left.PlaneNum = 2;
    tree.nodes = {root, right, left};
    tree.leafs.assign(4, GFX_Leaf{});
    tree.model.RootNode = 0;
    tree.Install(world);
    EXPECT_EQ(LeafAt(world, {1, 0, 11}), 3);
    EXPECT_EQ(LeafAt(world, {1, 0, 9}), 0);
    EXPECT_EQ(LeafAt(world, {-1, 5, 0}), 1);
    EXPECT_EQ(LeafAt(world, {-1, -5, 0}), 2);
    // The point lies on both planes of its path: x = 0 takes the root's first child and z = 10
    // takes that node's first child, leaf 3. Its y is never looked at.
    EXPECT_EQ(LeafAt(world, {0, -5, 10}), 3);
    tree.Remove(world);
    kvWorld_Free(world);
}

// Ten clusters, rows of two bytes, eleven leaves. Cluster 0 sees 0, 1 and 9; cluster 1 sees only itself;
// cluster 2 has no row; cluster 3's row lies past the data; cluster 9 sees 0.
HandTree VisibilityTree() {
    HandTree tree;
    tree.model.RootNode = -1;
    // A row has one bit for each cluster looked at, so ten clusters need two bytes. Cluster 9 is
    // found in byte 9 / 8 = 1 at bit 9 % 8 = 1.
    tree.vis = {0x03, 0x02, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00};
    // Each number is the byte offset of the cluster's row in the data above; -1 means there is no
    // row, and 100 lies past the eight bytes. Several clusters may share a row, as those at offset
    // 6 do.
    tree.clusters = {{0}, {2}, {-1}, {100}, {6}, {6}, {6}, {6}, {6}, {4}};
    // The position in this list is the leaf number the test uses. Leaf 5 is in cluster 9, leaf 4
    // shares cluster 1 with leaf 1 but lies in area 1, and leaf 10 is in cluster 9 and area 1.
    // Leaves 6 to 9 each carry one value that leads outside the data, the matrix or the clusters.
    const struct {
        std::int32_t cluster, area;
    } leafs[] = {{0, 0}, {1, 0}, {-1, 0}, {2, 0}, {1, 1}, {9, 0}, {3, 0}, {0, 300}, {12, 0}, {-5, 0}, {9, 1}};
    for (const auto& l : leafs) {
        GFX_Leaf leaf{};
        leaf.Cluster = l.cluster;
        leaf.Area = l.area;
        tree.leafs.push_back(leaf);
    }
    // No pointer into the vectors exists until Install, so the tree can still be returned by
    // value.
    return tree;
}

TEST(WorldLeaves, LeafCanSeeLeafReadsTheRowAndTheAreas) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    HandTree tree = VisibilityTree();
    tree.Install(world);
    // The cases also fix which rule wins. A looked-at cluster of -1 beats a missing row, so 3 to 2
    // is 0 although 3 to 0 is 1. A missing row beats closed areas, so 3 to 4 is 1. A bad area
    // beats a set bit: leaves 0 and 7 share cluster 0 and still do not see each other.
    const struct {
        std::int32_t a, b, seen;
        const char* why;
    } cases[] = {
        {0, 0, 1, "own cluster"},
        {0, 1, 1, "bit 1 of the row"},
        {1, 0, 0, "bit 0 clear in cluster 1's row"},
        {0, 5, 1, "cluster 9: bit 1 of the row's second byte"},
        {5, 0, 1, "cluster 9's row"},
        {5, 1, 0, "cluster 9 does not see 1"},
        {2, 2, 0, "cluster -1 sees nothing, not even itself"},
        {2, 0, 0, "cluster -1 looking"},
        {0, 2, 0, "cluster -1 looked at"},
        {3, 0, 1, "no row sees all"},
        {3, 4, 1, "no row sees all, closed areas too"},
        {3, 2, 0, "no row, but cluster -1"},
        {0, 4, 0, "bit set but the areas are closed"},
        {6, 0, 0, "row outside the data"},
        {0, 7, 0, "area outside the matrix"},
        {7, 0, 0, "area outside the matrix"},
        {0, 8, 0, "cluster outside the clusters"},
        {8, 0, 0, "cluster outside the clusters"},
        {9, 0, 0, "negative cluster other than -1"},
        {-1, 0, 0, "leaf before the first"},
        {0, 11, 0, "leaf after the last"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, c.a, c.b), c.seen) << c.a << " -> " << c.b << ": " << c.why;

    // Opening the areas one way lets that way through: the entry read is (a's area, b's area).
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, 10, 0), 0) << "cluster 9 sees 0, but area 1 is closed to 0";
    // One entry is written straight into the matrix without its mirror, which
    // kvWorld_SetModelAreaConnection would have set too. Leaf 0 in area 0 now sees leaf 4 in area
    // 1, while leaf 10 in area 1 still cannot see leaf 0.
    world->BSP->AreaConnections[0 * kvWorld_MaxAreas + 1] = 1;
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, 0, 4), 1);
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, 10, 0), 0);
    world->BSP->AreaConnections[1 * kvWorld_MaxAreas + 0] = 1;
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, 10, 0), 1);

    // Leaf 2 did not even see itself above, so this answer can only come from the terrain flag.
    world->UsesTerrain = 1;
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, 2, 2), 1) << "terrain worlds see everywhere";
    world->UsesTerrain = 0;
    tree.Remove(world);
    kvWorld_Free(world);
}

TEST(WorldLeaves, ALeafIsVisibleInTheFrameItWasMarked) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    world->VisFrame = 5;
    EXPECT_FALSE(kvWorld_IsLeafVisible(world, 0));
    world->BSP->Leafs[0].VisFrame = 5;
    EXPECT_TRUE(kvWorld_IsLeafVisible(world, 0));
    // A leaf counts as visible only while its mark equals the world's frame number, so raising
    // that number hides the leaf without touching its record.
    world->VisFrame = 6;
    EXPECT_FALSE(kvWorld_IsLeafVisible(world, 0));
    // The empty world has only leaf 0; an index past either end gives false.
    EXPECT_FALSE(kvWorld_IsLeafVisible(world, 1));
    EXPECT_FALSE(kvWorld_IsLeafVisible(world, -1));
    kvWorld_Free(world);
}

TEST(WorldBoxes, AParallelepipedExtendsTheBoxByItsEightCorners) {
    // The box passed in is widened, not replaced: its low x of -10 stays, since the corners start
    // at x = 1. The corners reach 1 + 2 + 1 = 4 in x, from 1 - 3 = -2 to 1 + 1 = 2 in y, and 1 + 4
    // = 5 in z.
    kvVector3 low{-10, 0, 3}, high{0, 0, 3};
    const kvVector3 origin{1, 1, 1}, a{2, 0, 0}, b{0, -3, 0}, c{1, 1, 4};
    kvExtBox_AddParallelepiped(&low, &high, &origin, &a, &b, &c);
    ExpectVector(low, {-10, -2, 1}, "minimum");
    ExpectVector(high, {4, 2, 5}, "maximum");
    // Edges pulling against each other: the far corner is not the extreme one.
    kvVector3 low2{1e9f, 1e9f, 1e9f}, high2{-1e9f, -1e9f, -1e9f};
    const kvVector3 zero{0, 0, 0}, p{5, 0, 0}, q{-5, 1, 0}, r{0, 0, -2};
    // The box starts with low above high, so the corners alone decide it. In x the edges 5 and -5
    // cancel at the far corner (0, 1, -2), yet one edge alone reaches 5 and the other -5, so all
    // corners have to count.
    kvExtBox_AddParallelepiped(&low2, &high2, &zero, &p, &q, &r);
    ExpectVector(low2, {-5, 0, -2}, "minimum");
    ExpectVector(high2, {5, 1, 0}, "maximum");
}

}  // namespace worldmodel_test
