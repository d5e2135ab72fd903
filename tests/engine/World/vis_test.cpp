// Visibility of the sample world: the camera leaf's visible set, the door's portal between
// its two areas, and what a camera outside the map or in area 0 sees.
#include "engine/World/vis.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/World/worldrender.h"
#include "tests/engine/World/renderworld.h"

namespace vis_test {

class Vis : public renderworld::SampleWorldFixture {
protected:
    // The search starts at model 0's root, so it sees the static world and not the door's own
    // tree. Callers check the result for a negative value before they index the leaf array with
    // it.
    std::int32_t LeafAt(kvVector3 p) { return Vis_FindLeaf(world, world->BSPData->GFXModels[0].RootNode, &p); }
    // Runs the visibility step without drawing anything, so a test can look at the marks it
    // leaves; tests that need the faces or the frame counters call Render instead.
    void Update() { Vis_UpdateWorld(engine.get(), world, camera, nullptr); }
    // Leaves of the area marked in the current visible set.
    int VisibleLeavesOfArea(std::int32_t area) const {
        int n = 0;
        const KBSP_Data& data = *world->BSPData;
        // A leaf belongs to the set when its VisFrame stamp equals the world's. Stamps of earlier
        // sets stop matching once the world's number moves on, so nothing has to be cleared.
        // GFXLeafs and BSP->Leafs run in parallel under the same index.
        for (std::int32_t l = 0; l < data.NumGFXLeafs; ++l)
            n += data.GFXLeafs[l].Area == area && world->BSP->Leafs[static_cast<std::size_t>(l)].VisFrame == world->VisFrame;
        return n;
    }
    int VisibleNodes() const {
        int n = 0;
        for (std::int32_t f : world->BSP->NodeVisFrames) n += f == world->VisFrame;
        return n;
    }
};

TEST_F(Vis, FindLeafGivesTheLeafOfEachRoomsArea) {
    const std::int32_t room1 = LeafAt({128, 64, 128});
    const std::int32_t room2 = LeafAt({128, 64, 400});
    ASSERT_GE(room1, 0);
    ASSERT_GE(room2, 0);
    EXPECT_EQ(world->BSPData->GFXLeafs[room1].Area, 1);
    EXPECT_EQ(world->BSPData->GFXLeafs[room2].Area, 2);
    EXPECT_GE(world->BSPData->GFXLeafs[room1].Cluster, 0);
}

TEST_F(Vis, AClosedPortalStopsTheFloodAndAnOpenOneLetsItThrough) {
    renderworld::Aim(camera, {128, 64, 128}, {0, 0, 1});
    Update();
    ASSERT_EQ(world->HasVisibility, 1);
    EXPECT_GT(VisibleLeavesOfArea(1), 0);
    EXPECT_EQ(VisibleLeavesOfArea(2), 0) << "the clusters of room 2 are in the row, its area is not reached";
    // The box lies at z 300 to 320, beyond the dividing wall. It is asked about again after the
    // door opens, so the portal is the one thing that differs between the two answers.
    kvVector3 min{100, 10, 300}, max{120, 20, 320};
    EXPECT_FALSE(Vis_BoxInVisibleLeaf(world, &min, &max));

    OpenDoor(true);
    // The camera has not moved, so this update has to react to the door and not to a new camera
    // leaf.
    Update();
    EXPECT_GT(VisibleLeavesOfArea(2), 0);
    EXPECT_TRUE(Vis_BoxInVisibleLeaf(world, &min, &max));
    kvVector3 solidMin{-14, -14, -14}, solidMax{-2, -2, -2};  // inside the floor's brush
    EXPECT_FALSE(Vis_BoxInVisibleLeaf(world, &solidMin, &solidMax));
}

TEST_F(Vis, ACameraThatStaysInOneLeafDecodesNothingAndADoorToggleRecomputesOnce) {
    renderworld::Aim(camera, {128, 64, 128}, {0, 0, 1});
    ASSERT_TRUE(Render());
    const std::int32_t frame = world->VisFrame;
    // Moving inside the same leaf, then rendering again: the visible set stays.
    renderworld::Aim(camera, {126, 60, 130}, {0, 0, 1});
    // Checks the premise of the test: were the new position in another leaf, a recomputation would
    // be right and the checks below would mean nothing.
    ASSERT_EQ(LeafAt({126, 60, 130}), world->CameraLeaf);
    // Decoding a row would stamp the clusters in it with a frame number. Filling them with -7
    // first makes even one such write show up.
    std::fill(world->BSP->ClusterVisFrames.begin(), world->BSP->ClusterVisFrames.end(), -7);
    ASSERT_TRUE(Render());
    ASSERT_TRUE(Render());
    EXPECT_EQ(world->VisFrame, frame);
    for (std::int32_t f : world->BSP->ClusterVisFrames) EXPECT_EQ(f, -7) << "no row was decoded";

    OpenDoor(true);
    ASSERT_TRUE(Render());
    ASSERT_TRUE(Render());
    // Two renders after the toggle raise the number by one: the first recomputes the set and
    // clears VisDirty, the second finds nothing changed and reuses it.
    EXPECT_EQ(world->VisFrame, frame + 1);
    EXPECT_EQ(world->VisDirty, 0);
}

// Inside the dividing wall the camera leaf is solid and has no cluster.
TEST_F(Vis, WithoutAClusterOnlyTheFrustumCullsAndNoModelIsDrawn) {
    renderworld::Aim(camera, {40, 64, 264}, {0, 0, 1});
    // Resets the stamp so that one left from an earlier frame cannot equal CurrentFrame by chance.
    Door().LastVisibleFrame = -1;
    // The second round renders with the camera leaf unchanged, so the fallback must hold when
    // nothing new triggers it.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(Render()) << frame;
        EXPECT_EQ(world->HasVisibility, 0);
        EXPECT_EQ(world->BSP->Models[0].LastVisibleFrame, world->CurrentFrame);
        EXPECT_NE(Door().LastVisibleFrame, world->CurrentFrame);
        EXPECT_EQ(engine->Statistics[3], 0) << "no moving model";
        // Room 2's far wall passes without a visible set, closed door or not.
        EXPECT_GT(FacesInside({-16, -16, 528}, {272, 144, 528}), 0) << frame;
    }
}

TEST_F(Vis, ACameraLeafInAreaZeroSeesNothing) {
    renderworld::Aim(camera, {128, 64, 128}, {0, 0, 1});
    const std::int32_t leaf = LeafAt({128, 64, 128});
    ASSERT_GE(leaf, 0);
    // Geometry and cluster stay as loaded; the area number of the camera's leaf alone is
    // overwritten, so the flood has no area to start from.
    world->BSPData->GFXLeafs[leaf].Area = 0;
    ASSERT_TRUE(Render());
    // The set exists but is empty. That differs from the camera inside the wall, where
    // HasVisibility is 0 and the frustum culls alone, so faces are still drawn there and none
    // here.
    EXPECT_EQ(world->HasVisibility, 1);
    EXPECT_EQ(VisibleLeavesOfArea(0) + VisibleLeavesOfArea(1) + VisibleLeavesOfArea(2), 0);
    EXPECT_EQ(VisibleNodes(), 0);
    EXPECT_TRUE(driver.Faces.empty());
}

TEST_F(Vis, ParentsMatchTheWorldsOwnAndFaceMarksFollowTheContents) {
    const KBSP_Data& data = *world->BSPData;
    // The filler is -5 because -1 is a real result, the parent of the root. An entry still at -5
    // afterwards was not reached from model 0's root.
    std::vector<WorldLeafRecord> leafs(world->BSP->Leafs.size(), WorldLeafRecord{0, -5, nullptr});
    std::vector<std::int32_t> parents(world->BSP->NodeParents.size(), -5);
    Vis_ComputeParents(&data, data.GFXModels[0].RootNode, -1, leafs.data(), static_cast<std::int32_t>(leafs.size()),
                       parents.data());
    int below = 0;
    for (std::size_t n = 0; n < parents.size(); ++n) {
        if (parents[n] == -5) continue;  // a node of another model
        ++below;
        EXPECT_EQ(parents[n], world->BSP->NodeParents[n]) << n;
    }
    // Guards the loop above: if every node had been skipped, its comparisons would pass without
    // testing anything. More than one means the walk went below the root.
    EXPECT_GT(below, 1);
    for (std::size_t l = 0; l < leafs.size(); ++l) {
        // Leaves of other models are not below model 0's root.
        if (leafs[l].Parent == -5) continue;
        EXPECT_EQ(leafs[l].Parent, world->BSP->Leafs[l].Parent) << l;
    }

    // The window's leaf holds contents the marks look for; clearing and marking again restores them.
    std::vector<std::uint32_t> before;
    // Each surface's mark is saved in array order and then cleared, so a mark found later must
    // come from Vis_MarkContentsFaces. The other flag bits stay as they were.
    for (WorldSurface& s : world->Surfaces) {
        before.push_back(s.Flags & WorldSurface_InMarkedLeaf);
        s.Flags &= ~WorldSurface_InMarkedLeaf;
    }
    Vis_MarkContentsFaces(world);
    int marked = 0;
    for (std::size_t i = 0; i < world->Surfaces.size(); ++i) {
        EXPECT_EQ(world->Surfaces[i].Flags & WorldSurface_InMarkedLeaf, before[i]) << i;
        marked += before[i] != 0;
    }
    std::int32_t contentsLeaves = 0;
    for (std::int32_t l = 0; l < data.NumGFXLeafs; ++l) contentsLeaves += (data.GFXLeafs[l].Contents & 0x10010) != 0;
    // The two sides must agree: some face is marked exactly when some leaf has one of the mask's
    // contents bits. This also catches a run in which nothing was marked before or after.
    EXPECT_EQ(marked > 0, contentsLeaves > 0);
}

}  // namespace vis_test

namespace vis_test {

// Fogs of the camera's area are marked each render frame; the table keeps twelve of them.
TEST_F(Vis, FogsOfTheCameraAreaAreMarkedAndAtMostTwelveListed) {
    renderworld::Aim(camera, {128, 64, 128}, {0, 0, 1});
    const std::int32_t here = LeafAt({128, 64, 128});
    const std::int32_t there = LeafAt({128, 64, 400});
    ASSERT_GE(here, 0);
    ASSERT_GE(there, 0);
    std::vector<kvFog*> added;
    // Fogs 0 to 13 go into the camera's leaf and fog 14 into room 2. Fourteen is two more than the
    // table of twelve holds, so the limit is really reached.
    for (int i = 0; i < 15; ++i) {
        kvFog* fog = kvFog_Create(nullptr);
        ASSERT_NE(fog, nullptr);
        auto* user = new kvFog_UserData{};
        user->Leaf = i == 14 ? there : here;
        user->LastVisibleFrame = -1;
        user->World = world;
        kvFog_SetUserData(fog, user);
        // Puts the fog in front of the list. The old head's Prev must be set before the head is
        // replaced, or the list could not be unlinked correctly from the middle later.
        fog->Next = world->Fogs;
        if (world->Fogs) world->Fogs->Prev = fog;
        world->Fogs = fog;
        added.push_back(fog);
    }
    const std::int32_t area = world->BSPData->GFXLeafs[here].Area;
    int inArea = 0;
    for (kvFog* fog = world->Fogs; fog; fog = fog->Next)
        inArea += fog->UserData && fog->UserData->Leaf >= 0 && world->BSPData->GFXLeafs[fog->UserData->Leaf].Area == area;
    // At least 14 and not exactly 14, because the count walks the world's whole list, which may
    // hold fogs that were there before.
    ASSERT_GE(inArea, 14);
    ASSERT_TRUE(Render());
    EXPECT_EQ(world->NumVisibleFogs, kvWorld::MaxVisibleFogs);
    EXPECT_EQ(engine->Statistics[7], kvWorld::MaxVisibleFogs);
    // All fourteen carry the frame's stamp although the table stopped at twelve: a full table ends
    // the listing, not the marking.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(added[i]->UserData->LastVisibleFrame, world->CurrentFrame) << i;
    EXPECT_EQ(added[14]->UserData->LastVisibleFrame, -1) << "a fog of the other area";
    for (int i = 0; i < world->NumVisibleFogs; ++i)
        EXPECT_EQ(world->BSPData->GFXLeafs[world->VisibleFogs[i]->UserData->Leaf].Area, area);
    // Takes the test's fogs out again, so the world is left with the fogs it had before.
    for (kvFog* fog : added) kvWorld_RemoveFog(world, fog);
}

}  // namespace vis_test
