// Actors, sprites and attached worlds placed in the terrain's quadtree: which node holds
// them, removal, the attached world under a point, the camera and lights moved into an
// attached world, and the world's fog, light styles and model look-ups passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "engine/Actor/actor.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/engine/Terrain/terraingrid.h"
#include "tests/engine/World/collisionworld.h"
#include "tests/support/testactors.h"

namespace terraincontent_test {

using terraingrid::Grid;

// With 128 cells a side the grid spans -4096 to 4096 units, and a patch of 2048 units is 32 cells
// wide.
constexpr float kCell = 64.0f;

// A 128 x 128 grid: 16 patches of 2048 units, the root split at the origin, node 1 the
// (low x, low z) quarter whose leaves are nodes 2 ... 5.
class TerrainContent : public ::testing::Test {
protected:
    TerrainContent() : grid_(128, 128, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, true) {}
    // Runs while grid_ still exists, as members are destroyed after this body. The content goes
    // first because its items point at the actors freed next.
    ~TerrainContent() override {
        // Actor items leave the world with the tree; the actors are the test's.
        kvTerrain_ContentDestroy(grid_.terrain(), &grid_.tree());
        for (kvActor* actor : actors_) kvActor_Destroy(&actor);
    }
    // Makes an actor whose box reaches half to either side and 2 * half up from the given point:
    // half = 50 gives -50 to 50 across and 0 to 100 up. The fixture frees it. A failed create
    // returns null instead of asserting, because gtest's fatal assertions need a function that
    // returns void.
    kvActor* Actor(kvVector3 at, float half) {
        kvActor* actor = TestActor_Create(def_.Def());
        EXPECT_NE(actor, nullptr);
        if (!actor) return nullptr;
        // Recorded before the rest of the setup, so the destructor frees the actor whatever
        // follows.
        actors_.push_back(actor);
        actor->ExtBox = {{-half, 0, -half}, {half, 2 * half, half}};
        actor->ExtBoxBone = -1;
        kvTransform place;
        kvTransform_SetIdentity(&place);
        place.Translation = at;
        EXPECT_TRUE(kvActor_SetBoneAttachment(actor, nullptr, &place));
        return actor;
    }
    // The colour values differ from one another, so a swapped channel shows. The record is a local
    // that ends with this call, so a placed item cannot go on pointing at it.
    std::int32_t AddSprite(float x, float z, float size) {
        kvTerrain_SpriteContent sprite{};
        sprite.X = x;
        sprite.Y = 120;
        sprite.Z = z;
        sprite.Alpha = 200;
        sprite.Red = 10;
        sprite.Green = 20;
        sprite.Blue = 30;
        sprite.Flags = 5;
        sprite.Size = size;
        return kvTerrain_AddSpriteContent(grid_.terrain(), &sprite);
    }
    // The front of a node's list, or null for a node without content.
    const kvTerrain_ContentItem* Head(std::int32_t node) { return grid_.node(node).Content; }
    // Goes through all nodes rather than one, so an item left in an unexpected node is counted as
    // well.
    std::int32_t Count() {
        std::int32_t n = 0;
        for (const kvTerrain_Node& node : grid_.tree().Nodes)
            for (const kvTerrain_ContentItem* item = node.Content; item; item = item->Next) ++n;
        return n;
    }

    Grid grid_;
    TestActorDef def_;
    std::vector<kvActor*> actors_;
};

TEST_F(TerrainContent, AnActorAcrossTheRootSplitStaysInTheRootAndOneInsideAQuarterGoesDeeper) {
    // This one reaches from x = -40 to 60, over the root's split at 0, so no child could hold it
    // whole. The next covers -1550 to -1450 along x and z and the last -3092 to -3052, both clear
    // of the patch line at -2048.
    kvActor* across = Actor({10, 100, -1000}, 50);
    kvActor* inside = Actor({-1500, 100, -1500}, 50);
    kvActor* patchCentre = Actor({-3072, 100, -3072}, 20);
    for (kvActor* a : {across, inside, patchCentre}) {
        // The record lasts for one pass of the loop; what the item keeps in Thing is the actor
        // pointer itself.
        const kvTerrain_ActorContent record{a, {}};
        EXPECT_EQ(kvTerrain_AddActorContent(grid_.terrain(), &record), 1);
    }
    EXPECT_EQ(grid_.NodeOf(across), 0);
    // Both others lie in the (low x, low z) quarter, each within one of its patches; the
    // leaves never hold content.
    EXPECT_EQ(grid_.NodeOf(inside), 1);
    EXPECT_EQ(grid_.NodeOf(patchCentre), 1);
    EXPECT_EQ(Head(0)->Kind, kvTerrain_ContentActor);
    EXPECT_EQ(Head(0)->Thing, across);
    // New items go to the front.
    EXPECT_EQ(Head(1)->Thing, patchCentre);
    EXPECT_EQ(Head(1)->Next->Thing, inside);
    // The list is linked both ways, so the old front has to point back at the new item.
    EXPECT_EQ(Head(1)->Next->Prev, Head(1));
}

TEST_F(TerrainContent, AnActorFarFromTheOriginIsPlacedByItsOwnBoxNotTwiceItsPosition) {
    // The extent box already stands where the actor does: moved again by the root's
    // position it would lie at 5000, off the grid, and not be placed at all.
    kvActor* actor = Actor({2500, 100, 2500}, 40);
    kvExtBox box;
    ASSERT_TRUE(kvActor_GetExtBox(actor, &box));
    // Confirms first that the actor's box is already in world units, 2500 - 40 = 2460; the
    // placement check below rests on that.
    ASSERT_NEAR(box.Mins.X, 2460.0f, 1e-3f);
    const kvTerrain_ActorContent record{actor, {}};
    ASSERT_EQ(kvTerrain_AddActorContent(grid_.terrain(), &record), 1);
    const std::int32_t node = grid_.NodeOf(actor);
    // NodeOf gives -1 for something that is in no node, which must not be used as a node index.
    ASSERT_GE(node, 0);
    const kvTerrain_Node& n = grid_.node(node);
    EXPECT_LE(n.Mins.X, box.Mins.X);
    EXPECT_GE(n.Maxs.X, box.Maxs.X);
    // 2460 ... 2540 lies within one patch of the (high x, high z) quarter: that quarter.
    EXPECT_EQ(node, 11);
}

TEST_F(TerrainContent, ASpriteAtAPatchCentreGoesToTheLeafsParentAndCopiesItsRecord) {
    ASSERT_EQ(AddSprite(-3072, -3072, 10), 1);
    ASSERT_EQ(Count(), 1);
    // Patch 0 is leaf node 2 under node 1.
    ASSERT_NE(Head(1), nullptr);
    EXPECT_EQ(Head(2), nullptr);
    EXPECT_EQ(Head(1)->Kind, kvTerrain_ContentSprite);
    // Thing has no type of its own and Kind tells what it points to: here a polygon of one vertex
    // built from the record, with position and colour in the vertex and Size in Scale.
    const auto* poly = static_cast<const kvUserPoly*>(Head(1)->Thing);
    EXPECT_EQ(poly->Type, kvUserPoly_Point);
    EXPECT_EQ(poly->NumVertices, 1);
    EXPECT_EQ(poly->World, grid_.world());
    EXPECT_FLOAT_EQ(poly->Vertices[0].X, -3072.0f);
    EXPECT_FLOAT_EQ(poly->Vertices[0].Y, 120.0f);
    EXPECT_FLOAT_EQ(poly->Vertices[0].Alpha, 200.0f);
    EXPECT_FLOAT_EQ(poly->Vertices[0].Red, 10.0f);
    EXPECT_FLOAT_EQ(poly->Vertices[0].Blue, 30.0f);
    EXPECT_EQ(poly->Flags, 5);
    EXPECT_FLOAT_EQ(poly->Scale, 10.0f);
    // A sprite outside the grid is not placed.
    EXPECT_EQ(AddSprite(5000, 0, 10), 0);
    // x = 5000 lies past the grid's edge at 4096, and the refusal leaves no item behind.
    EXPECT_EQ(Count(), 1);
}

TEST_F(TerrainContent, RemovingUnlinksTheOneItemAndUnknownOrRepeatedRemovalsChangeNothing) {
    kvActor* a = Actor({-1500, 100, -1500}, 10);
    kvActor* b = Actor({-1400, 100, -1500}, 10);
    kvActor* c = Actor({-1300, 100, -1500}, 10);
    for (kvActor* actor : {a, b, c}) {
        const kvTerrain_ActorContent record{actor, {}};
        ASSERT_EQ(kvTerrain_AddActorContent(grid_.terrain(), &record), 1);
    }
    // The address of something that was not placed and is not even an actor: the removal can
    // compare it but has nothing valid to read through it.
    int stranger = 0;
    kvTerrain_RemoveContent(grid_.terrain(), &stranger);
    EXPECT_EQ(Count(), 3);
    // The middle one.
    kvTerrain_RemoveContent(grid_.terrain(), b);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(grid_.NodeOf(b), -1);
    // New items go to the front, so the list was c, b, a. Taking out b has to join c and a in both
    // directions.
    EXPECT_EQ(Head(1)->Thing, c);
    EXPECT_EQ(Head(1)->Next->Thing, a);
    EXPECT_EQ(Head(1)->Next->Prev, Head(1));
    kvTerrain_RemoveContent(grid_.terrain(), b);
    EXPECT_EQ(Count(), 2);
    kvTerrain_RemoveContent(grid_.terrain(), c);
    EXPECT_EQ(Head(1)->Thing, a);
    // The new front has to lose its back link, or it would still lead to the removed item.
    EXPECT_EQ(Head(1)->Prev, nullptr);
    kvTerrain_RemoveContent(grid_.terrain(), a);
    EXPECT_EQ(Count(), 0);
}

TEST_F(TerrainContent, DestroyingTheContentTakesActorItemsOutOfTheWorld) {
    kvActor* actor = Actor({-1500, 100, -1500}, 10);
    ASSERT_EQ(kvWorld_AddActor(grid_.world(), actor, 0, 0), 1);
    const kvTerrain_ActorContent record{actor, {}};
    ASSERT_EQ(kvTerrain_AddActorContent(grid_.terrain(), &record), 1);
    ASSERT_EQ(AddSprite(-1000, -1000, 4), 1);
    // The actor counts once: placing it in the tree as well has not added it to the world again.
    ASSERT_EQ(grid_.world()->NumActors, 1);
    kvTerrain_ContentDestroy(grid_.terrain(), &grid_.tree());
    // The actor leaves the world but is not freed; the fixture does that. Its destructor also
    // clears this same tree a second time, so clearing a tree without content has to work.
    EXPECT_EQ(grid_.world()->NumActors, 0);
    EXPECT_EQ(Count(), 0);
}

TEST_F(TerrainContent, WithoutATreeNothingIsPlaced) {
    // Set up by hand with a null QuadTree. It borrows the fixture's world without taking a
    // reference, so there is nothing to destroy.
    kvTerrain bare{};
    bare.World = grid_.world();
    kvActor* actor = Actor({0, 0, 0}, 10);
    const kvTerrain_ActorContent record{actor, {}};
    EXPECT_EQ(kvTerrain_AddActorContent(&bare, &record), 0);
    kvTerrain_SpriteContent sprite{};
    EXPECT_EQ(kvTerrain_AddSpriteContent(&bare, &sprite), 0);
    const kvVector3 origin{0, 0, 0};
    EXPECT_EQ(kvTerrain_FindWorldContentAt(&bare, &origin), nullptr);
    // There is no result to check: the call just has to return without a tree to search.
    kvTerrain_RemoveContent(&bare, actor);
}

// --- Attached worlds ------------------------------------------------------------------

class TerrainAttachedWorld : public TerrainContent {
protected:
    // Prepares a placement but does not add it, so a test can turn the transform first. The place
    // is given by Position while the transform's own translation stays zero: a point goes through
    // Transform and is then moved by Position.
    TerrainAttachedWorld() {
        content_.World = inner_.get();
        content_.Position = {1500, 50, 1500};
        kvTransform_SetIdentity(&content_.Transform);
    }
    collisionworld::World inner_;
    // Not attached in these tests: it shows what holds for a world the terrain does not know.
    collisionworld::World other_;
    // The terrain hands this record's address back as the result of a search, so the record has to
    // stay where it is while it is placed.
    kvTerrain_WorldContent content_{};
};

TEST_F(TerrainAttachedWorld, AddingSetsTheBoxesMarksTheWorldAndWidensOnlyItsNode) {
    // A quarter turn maps this cube-shaped box onto itself, so the outer box is the inner one
    // moved by the position: x starts at 1500 - 1032 = 468 and z ends at 1500 + 1032 = 2532.
    kvTransform_SetRotationY(&content_.Transform, 1.5707964f);
    // Kept to show that the root is not widened along with the node that holds the world: that
    // node's top rises to 1082 while the root's stays.
    const float rootTop = grid_.node(0).Maxs.Y;
    ASSERT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    // The collision world's bounds are +-1000: inner +-1032, turned and moved.
    EXPECT_FLOAT_EQ(content_.InnerBox.Mins.X, -1032.0f);
    EXPECT_FLOAT_EQ(content_.InnerBox.Maxs.Y, 1032.0f);
    EXPECT_NEAR(content_.OuterBox.Mins.X, 1500.0f - 1032.0f, 0.01f);
    EXPECT_NEAR(content_.OuterBox.Maxs.Z, 1500.0f + 1032.0f, 0.01f);
    EXPECT_NEAR(content_.OuterBox.Mins.Y, 50.0f - 1032.0f, 0.01f);
    // UsesTerrain stays 0 although the terrain pointer is set: an attached world knows the terrain
    // without being the terrain's own world.
    EXPECT_EQ(inner_.get()->UsesTerrain, 0);
    EXPECT_EQ(inner_.get()->Terrain, grid_.terrain());
    EXPECT_EQ(inner_.get()->TerrainNeeded, 0);
    const std::int32_t node = grid_.NodeOf(&content_);
    // 468 to 2532 crosses the patch line at 2048 but stays within the high quarter, which
    // therefore holds it.
    EXPECT_EQ(node, 11);
    EXPECT_NEAR(grid_.node(node).Maxs.Y, 50.0f + 1032.0f, 0.01f);
    EXPECT_NEAR(grid_.node(node).Mins.Y, 50.0f - 1032.0f, 0.01f);
    EXPECT_FLOAT_EQ(grid_.node(0).Maxs.Y, rootTop);
    EXPECT_EQ(Head(node)->Kind, kvTerrain_ContentWorld);
}

TEST_F(TerrainAttachedWorld, ThePointInsideTheOuterBoxFindsTheWorldAndAPointOutsideFindsNone) {
    ASSERT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    struct Case {
        kvVector3 p;
        bool found;
    };
    // The outer box reaches from 468 to 2532 along x and z and from -982 to 1082 in height. So
    // 468.5 and 2531 are just inside, x = 400 is outside, and y = 2000 is above it.
    const Case cases[] = {{{1500, 50, 1500}, true},     {{468.5f, 0, 2531}, true}, {{400, 50, 1500}, false},
                          {{1500, 2000, 1500}, false}, {{-1500, 50, -1500}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(kvTerrain_FindWorldContentAt(grid_.terrain(), &c.p), c.found ? &content_ : nullptr)
            << c.p.X << ", " << c.p.Y << ", " << c.p.Z;
    EXPECT_EQ(kvTerrain_GetWorld(grid_.terrain(), &content_), inner_.get());
    // A null content stands for the terrain's own world.
    EXPECT_EQ(kvTerrain_GetWorld(grid_.terrain(), nullptr), grid_.world());
}

TEST_F(TerrainAttachedWorld, ModelsAreFoundInTheirAttachedWorldAndTheWorldPlacesThem) {
    kvTransform_SetRotationY(&content_.Transform, 1.5707964f);
    ASSERT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    kvWorld_Model* door = inner_.Model(1);
    // The search goes by the model's address: both collision worlds have a model 1, but only the
    // one in the attached world leads to a result.
    EXPECT_EQ(kvTerrain_FindModelWorld(grid_.terrain(), door), inner_.get());
    EXPECT_EQ(kvTerrain_FindModelWorld(grid_.terrain(), other_.Model(1)), nullptr);
    kvTransform t{};
    kvVector3 at{-1, -1, -1};
    ASSERT_EQ(kvTerrain_GetModelContentTransform(grid_.terrain(), door, &t, &at), 1);
    // Transform and position come back separately. The transform equals the record's bit for bit,
    // without the 1500 mixed into its translation.
    EXPECT_EQ(std::memcmp(&t, &content_.Transform, sizeof t), 0);
    EXPECT_FLOAT_EQ(at.X, 1500.0f);
    EXPECT_EQ(kvTerrain_GetModelContentTransform(grid_.terrain(), other_.Model(0), &t, nullptr), 0);

    // The terrain world's model queries answer through the item.
    kvVector3 pivot{7, 7, 7};
    ASSERT_EQ(kvWorld_GetModelPivot(grid_.world(), door, &pivot), 1);
    kvVector3 expected;
    // The pivot is turned first and moved second; the other way round, the position would be
    // turned as well.
    kvTransform_TransformPoint(&content_.Transform, &door->Pivot, &expected);
    EXPECT_NEAR(pivot.X, expected.X + 1500.0f, 1e-3f);
    EXPECT_NEAR(pivot.Y, expected.Y + 50.0f, 1e-3f);
    EXPECT_NEAR(pivot.Z, expected.Z + 1500.0f, 1e-3f);
    kvVector3 untouched{7, 7, 7};
    // A model the terrain does not know still gives 1 but leaves the output as it was, so the
    // result does not tell whether a pivot was written.
    ASSERT_EQ(kvWorld_GetModelPivot(grid_.world(), other_.Model(1), &untouched), 1);
    EXPECT_FLOAT_EQ(untouched.X, 7.0f);
    kvTransform placed{};
    ASSERT_EQ(kvWorld_GetModelTransform(grid_.world(), door, &placed), 1);
    EXPECT_EQ(std::memcmp(&placed, &content_.Transform, sizeof placed), 0);
}

TEST_F(TerrainAttachedWorld, TheTerrainWorldsFogAndLightStylesReachTheAttachedWorld) {
    ASSERT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    const kvVector3 haze{150, 170, 200};
    ASSERT_EQ(kvWorld_SetFog(grid_.world(), 1, &haze, 800, 20000), 1);
    EXPECT_EQ(inner_.get()->FogEnabled, 1);
    // Red is in the high byte, then green, then blue: 150, 170, 200 packs to 0x96AAC8.
    EXPECT_EQ(inner_.get()->FogColour, (150u << 16) | (170u << 8) | 200u);
    EXPECT_FLOAT_EQ(inner_.get()->FogStart, 800.0f);
    EXPECT_FLOAT_EQ(inner_.get()->FogEnd, 20000.0f);
    EXPECT_EQ(other_.get()->FogEnabled, 0);
    // Switching it off does not tell the terrain.
    ASSERT_EQ(kvWorld_SetFog(grid_.world(), 0, nullptr, 0, 0), 1);
    EXPECT_EQ(inner_.get()->FogEnabled, 1);

    // The style check needs light data in both worlds and is skipped when either has none.
    if (grid_.world()->Lights && inner_.get()->Lights) {
        ASSERT_EQ(kvWorld_SetLightStyle(grid_.world(), 3, "azaz"), 1);
        EXPECT_STREQ(inner_.get()->Lights->StylePattern[3], "azaz");
    }
    // The attached world's own settings stay its own.
    ASSERT_EQ(kvWorld_SetFog(inner_.get(), 1, &haze, 200, 3000), 1);
    // The terrain world's fog was switched off above, so a 0 here shows that the attached world's
    // setting did not travel back.
    EXPECT_EQ(grid_.world()->FogEnabled, 0);
}

TEST_F(TerrainAttachedWorld, TheCameraAndTheLightsMoveIntoTheAttachedWorldsSpace) {
    kvTransform_SetRotationY(&content_.Transform, 1.5707964f);
    ASSERT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    const kvRect view{0, 320, 0, 240};
    kvCamera* camera = kvCamera_Create(1.2f, &view);
    ASSERT_NE(camera, nullptr);
    // Tilted as well as turned: rotations about two axes, which do not commute.
    kvTransform eye;
    kvTransform_SetRotationX(&eye, 0.4f);
    kvTransform_RotateY(&eye, 0.3f);
    eye.Translation = {1600, 120, 1400};
    ASSERT_TRUE(kvCamera_SetTransform(camera, &eye));

    kvWorld_Lights* outer = grid_.world()->Lights;
    kvWorld_Lights* inner = inner_.get()->Lights;
    if (outer && inner) {
        // Light 4 is lit in the terrain's world and light 5 in the attached one. The call replaces
        // the attached world's active lights, so afterwards 4 has to be lit and 5 dark, with a
        // count of 1.
        outer->NumActive = 1;
        outer->Lights[4].Active = 1;
        outer->Lights[4].Pos = {1700, 80, 1500};
        outer->Lights[4].Radius = 300;
        inner->Lights[5].Active = 1;
    }
    kvTerrain_SetAttachedWorldCamera(grid_.terrain(), camera, &content_);

    // The camera's own transform: moved by the position only.
    const kvTransform* moved = kvCamera_GetTransform(camera);
    // The camera stood at (1600, 120, 1400) and the world lies at (1500, 50, 1500), which leaves
    // (100, 70, -100).
    EXPECT_NEAR(moved->Translation.X, 100.0f, 1e-3f);
    EXPECT_NEAR(moved->Translation.Y, 70.0f, 1e-3f);
    EXPECT_NEAR(moved->Translation.Z, -100.0f, 1e-3f);
    // Its model transform: the camera in the attached world's own space, so that a point
    // seen through it lands where the placement puts it.
    const kvTransform* model = kvCamera_GetActiveTransform(camera);
    // One point off all axes is sent two ways: through the model transform and then the placement,
    // and straight through the eye. Equal results mean that the rotations were combined in the
    // right order.
    const kvVector3 local{30, 10, -40};
    kvVector3 attached, terrainWorld, viaEye;
    kvTransform_TransformPoint(model, &local, &attached);
    kvTransform_TransformPoint(&content_.Transform, &attached, &terrainWorld);
    // Position is added by hand because content_.Transform holds the rotation alone.
    terrainWorld = {terrainWorld.X + 1500, terrainWorld.Y + 50, terrainWorld.Z + 1500};
    kvTransform_TransformPoint(&eye, &local, &viaEye);
    EXPECT_NEAR(terrainWorld.X, viaEye.X, 1e-2f);
    EXPECT_NEAR(terrainWorld.Y, viaEye.Y, 1e-2f);
    EXPECT_NEAR(terrainWorld.Z, viaEye.Z, 1e-2f);
    // Model 0 carries the placement.
    EXPECT_EQ(std::memcmp(&inner_.Model(0)->Transform, &content_.Transform, sizeof(kvTransform)), 0);
    if (outer && inner) {
        EXPECT_EQ(inner->NumActive, 1);
        EXPECT_EQ(inner->Lights[4].Active, 1);
        EXPECT_FLOAT_EQ(inner->Lights[4].Radius, 300.0f);
        kvVector3 back;
        // Takes the light back out, turned and then moved, and it has to land on the original
        // (1700, 80, 1500). The radius is a length, which turning and moving leave alone.
        kvTransform_TransformPoint(&content_.Transform, &inner->Lights[4].Pos, &back);
        EXPECT_NEAR(back.X + 1500, 1700.0f, 1e-2f);
        EXPECT_NEAR(back.Y + 50, 80.0f, 1e-2f);
        EXPECT_NEAR(back.Z + 1500, 1500.0f, 1e-2f);
        EXPECT_EQ(inner->Lights[5].Active, 0);
    }
    Ram_FreeAndNull(&camera);
}

// --- Attached worlds and the terrain's end ----------------------------------------------

// A terrain made as the world manager makes one, over a flat 128 x 128 grid and its tree.
kvTerrain* BuiltTerrain() {
    // The caller gets the one reference and has to end it with kvTerrain_Destroy.
    kvTerrain* terrain = kvTerrain_Create(nullptr, nullptr, 0);
    EXPECT_NE(terrain, nullptr);
    if (!terrain) return nullptr;
    terrain->Width = terrain->Height = 128;
    terrain->CellSizeX = terrain->CellSizeZ = kCell;
    // 130 rows of 128 samples: the two rows past the grid stay zero. The fill value 400 is a
    // height of 100 in quarter units.
    terrain->Samples.assign(128 * 130, 0);
    std::fill(terrain->Samples.begin(), terrain->Samples.begin() + 128 * 128, 400);
    // Command 3 builds the tree from the grid, so the sizes and samples have to be set before it.
    kvTerrain_Command(terrain, 3, 0, nullptr);
    EXPECT_NE(terrain->QuadTree, nullptr);
    return terrain;
}

// Places a world through the command, whose size has to match the record. The terrain goes on
// using the record at this address, so the caller must keep it alive and unmoved while it is
// placed.
void Attach(kvTerrain* terrain, kvTerrain_WorldContent* content, kvWorld* world, kvVector3 at) {
    content->World = world;
    content->Position = at;
    kvTransform_SetIdentity(&content->Transform);
    kvTerrain_Command(terrain, 9, sizeof *content, content);
}

// The door of the collision world moved 10 along x against a unit box at x = 65: the world
// alone pushes the box to x = 71.2; a move asked of some terrain instead writes nothing.
float DoorPush(const collisionworld::World& world) {
    kvTransform moved;
    kvTransform_SetIdentity(&moved);
    moved.Translation = {10, 0, 0};
    const kvVector3 lo{-1, -1, -1}, hi{1, 1, 1}, p{65, 0, 0};
    // Preset to a value far from the expected push, so an output that was not written shows as -7
    // instead of 71.2.
    kvVector3 out{-7, -7, -7};
    EXPECT_TRUE(kvWorld_CheckModelMove(world.get(), world.Model(1), &moved, &lo, &hi, &p, &out));
    return out.X;
}

TEST(TerrainAttachedWorldEnd, EveryWorldItWasSetIntoForgetsTheDestroyedTerrain) {
    kvTerrain* terrain = BuiltTerrain();
    kvTerrain* later = BuiltTerrain();
    ASSERT_TRUE(terrain && later);
    // removed takes the world out again before the terrain ends; takenByLater attaches it to the
    // second terrain as well, which then owns the world's terrain pointer.
    struct Case {
        const char* what;
        kvVector3 at;
        bool removed, takenByLater;
    };
    const Case cases[] = {
        {"placed", {1500, 50, 1500}, false, false},
        {"removed again", {-1500, 50, 1500}, true, false},
        {"outside the root, never placed", {1.0e6f, 0, 1.0e6f}, false, false},
        {"set into a later terrain too", {-1500, 50, -1500}, false, true},
    };
    constexpr std::size_t kCases = std::size(cases);
    // Worlds and records sit in arrays of fixed size, because the terrains hold their addresses
    // until the end of the test.
    collisionworld::World worlds[kCases];
    kvTerrain_WorldContent contents[kCases]{};
    for (std::size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        kvWorld* world = worlds[i].get();
        const std::int32_t refs = world->RefCount;
        Attach(terrain, &contents[i], world, c.at);
        // Added twice, the world is held once.
        kvTerrain_Command(terrain, 9, sizeof contents[i], &contents[i]);
        // The terrain takes one reference per world however often the command runs. This holds for
        // the record outside the root as well, although no node takes it.
        EXPECT_EQ(world->RefCount, refs + 1);
        EXPECT_EQ(kvWorld_GetTerrain(world), terrain);
        if (c.removed) {
            // Shows that the world really was placed, so that the null after the removal means
            // something.
            ASSERT_EQ(kvTerrain_FindWorldContentAt(terrain, &c.at), &contents[i]);
            kvTerrain_Command(terrain, 10, 0, &contents[i]);
            // The second removal finds nothing and has to leave things as they are.
            kvTerrain_Command(terrain, 10, 0, &contents[i]);
            EXPECT_EQ(kvTerrain_FindWorldContentAt(terrain, &c.at), nullptr);
        }
        // The same record is now in both terrains, and the world's terrain pointer moves to the
        // later one.
        if (c.takenByLater) Attach(later, &contents[i], world, c.at);
    }

    // Two of these worlds are in no node any more, the removed one and the one outside the root,
    // so walking the tree would not be enough to reach every world that points here.
    kvTerrain_Destroy(terrain);
    for (std::size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].what);
        kvWorld* world = worlds[i].get();
        if (cases[i].takenByLater) {
            // The destroy clears a world's pointer only if it still leads to the terrain being
            // destroyed.
            EXPECT_EQ(kvWorld_GetTerrain(world), later) << "the later terrain's pointer stays";
            continue;
        }
        EXPECT_EQ(kvWorld_GetTerrain(world), nullptr);
        EXPECT_FALSE(kvWorld_UsesTerrain(world));
        EXPECT_EQ(kvWorld_NeedsTerrain(world), 0);
        EXPECT_NEAR(DoorPush(worlds[i]), 71.2f, 1e-3f) << "the world's own door answers";
    }
    kvTerrain_Destroy(later);
    for (std::size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].what);
        // Now the fourth world has lost its terrain too, and the other three are unchanged.
        EXPECT_EQ(kvWorld_GetTerrain(worlds[i].get()), nullptr);
        EXPECT_NEAR(DoorPush(worlds[i]), 71.2f, 1e-3f);
    }
}

// The world manager frees its attached worlds before it destroys the terrain: the terrain's
// reference keeps each world until the terrain lets go of it.
TEST(TerrainAttachedWorldEnd, AWorldItsOwnerFreesFirstLastsUntilTheTerrainGoes) {
    kvTerrain* terrain = BuiltTerrain();
    ASSERT_NE(terrain, nullptr);
    // Held by a smart pointer so that the test can end the owner before the terrain.
    auto owned = std::make_unique<collisionworld::World>();
    kvWorld* world = owned->get();
    ASSERT_NE(world, nullptr);
    kvTerrain_WorldContent content{};
    Attach(terrain, &content, world, {1500, 50, 1500});
    // One reference belongs to the owner and one to the terrain.
    ASSERT_EQ(world->RefCount, 2);
    owned.reset();
    // The count can still be read because the terrain's reference keeps the world alive.
    EXPECT_EQ(world->RefCount, 1);
    EXPECT_EQ(kvWorld_GetTerrain(world), terrain);
    // The record goes with its owner; the destroy must not read it.
    content = {};
    // Gives up the last reference, so the world pointer must not be used after this. With the
    // record emptied above, the terrain has to know the world from a pointer of its own.
    kvTerrain_Destroy(terrain);
}

}  // namespace terraincontent_test
