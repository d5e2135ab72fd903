/*
 * The tests here run the host's model precaching against a recording driver and check what was
 * drawn, what was released and how a pending quit message is treated. The fixture builds a bare
 * host, points its context at a test engine manager and an actor manager, and installs scene hooks
 * that cut the driver's polygon list into frames. A test registers model entries first, then calls
 * PrecacheModels, then reads the frames. The last test stands apart and exercises the engine's
 * world slots directly: reference counting, the slot limit and removal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/actorrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "host/basehost.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"

namespace {

// A host without start-up; its destructor would end the process, so it is never deleted.
class TestHost : public BASEHOST {
public:
    TestHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// Frames as the driver saw them: the screen polygons recorded between begin and end.
struct Frame {
    // Indices into the driver's polygon list, half open: firstPolygon is the first one drawn in
    // the frame, endPolygon is one past the last.
    std::size_t firstPolygon = 0, endPolygon = 0;
};
// The scene hooks are free functions whose signatures carry no user pointer, so they reach the
// running fixture through these two globals. They are set in the fixture's constructor and cleared
// in its destructor.
testsupport::RecordingDriver* g_driver = nullptr;
std::vector<Frame>* g_frames = nullptr;

bool BeginScene(std::int32_t, std::int32_t, std::int32_t) {
    // The end stays 0 until EndScene fills it in, so a frame that was begun but not ended fails
    // the polygon count check in the first test.
    g_frames->push_back({g_driver->ScreenPolygons().size(), 0});
    return true;
}
std::int32_t EndScene() {
    // Closes the frame opened last. It needs a BeginScene before it, since back() on an empty
    // vector is undefined.
    g_frames->back().endPolygon = g_driver->ScreenPolygons().size();
    return 1;
}

class PrecacheTest : public ::testing::Test {
protected:
    PrecacheTest() : work(folder.path()) {
        SetBaseFolder(folder.path().string());
        driver.BeginScene = BeginScene;
        driver.EndScene = EndScene;
        g_driver = &driver;
        g_frames = &frames;
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        // The expected pixel positions below belong to this screen size: the bar's left edge 312
        // is 1024 / 2 - 200, and its top 384 is 768 / 2.
        ScreenWidth = 1024;
        ScreenHeight = 768;
        // The clip rectangle is reset after the size has changed, here and again in the destructor
        // once the old size is back.
        GFXUTIL_ResetClipRect();
        host = new TestHost();
        host->context.engineManager = &manager;
        host->context.actorManager = &actors;
    }
    ~PrecacheTest() override {
        // The host outlives the test, while manager and actors are members that die right after
        // this body. Emptying the context keeps the host from holding pointers to them.
        host->context = HOSTCONTEXT{};
        g_frames = nullptr;
        g_driver = nullptr;
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        GFXUTIL_ResetClipRect();
    }

    // Declaration order matters from here on: work is built from folder's path and manager from
    // driver's address, and destruction runs the other way round.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder work;
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr manager{&driver};
    ACTORRSCMGR actors{nullptr};
    std::vector<Frame> frames;
    TestHost* host = nullptr;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

// Bounding box of one polygon: left, top, right, bottom.
std::vector<float> Box(const testsupport::ScreenPolygon& polygon) {
    // The start values lie far outside the screen, so the first vertex replaces all four. A
    // polygon without vertices would give back this inverted box.
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (const kvDraw_Vertex& v : polygon.Vertices) {
        l = std::min(l, v.x);
        t = std::min(t, v.y);
        r = std::max(r, v.x);
        b = std::max(b, v.y);
    }
    return {l, t, r, b};
}

TEST_F(PrecacheTest, OneFramePerExistingIndexWithFrameBarAndText) {
    for (WORD index : {3, 7, 8}) actors.AddFile("model.act", index, 0);
    // Keys are section base + index, so the walk of section 0 up to 65534 reaches the
    // models of every section: (20, 1) is key 10020, the walk's 10020.
    actors.AddFile("other bank", 20, 1);
    host->PrecacheModels();

    ASSERT_EQ(frames.size(), 4u);
    const auto& polygons = driver.ScreenPolygons();
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        // Eight is four sides of two triangles. The check is fatal because the loop below indexes
        // that many polygons.
        ASSERT_GE(frames[f].endPolygon - frames[f].firstPolygon, 8u);
        // The outline: four one-pixel sides (two triangles each) around (312 - 2, 384 - 2), 404 x 14.
        const std::vector<std::vector<float>> outline = {
            {310, 382, 714, 383}, {310, 382, 311, 396}, {310, 395, 714, 396}, {713, 382, 714, 396}};
        for (std::size_t side = 0; side < 4; ++side) {
            // Both triangles of a side span its full width and height, so each has the same box as
            // the side itself. The order top, left, bottom, right is part of the expectation.
            EXPECT_EQ(Box(polygons[frames[f].firstPolygon + 2 * side]), outline[side]) << side;
            EXPECT_EQ(Box(polygons[frames[f].firstPolygon + 2 * side + 1]), outline[side]) << side;
        }
        // The bar grows by done * 400 / count: nothing in the first frame.
        const float width = static_cast<float>(static_cast<int>(f) * 400 / 4);
        // With four models the widths are 0, 100, 200 and 300, so the last frame expects a box
        // from 312 to 612. The bar never reaches 400 because a frame shows the models done before
        // it. Width 0 counts as found without a search.
        bool barFound = width == 0.0f;
        for (std::size_t p = frames[f].firstPolygon + 8; p < frames[f].endPolygon; ++p)
            if (!polygons[p].Textured && Box(polygons[p]) == std::vector<float>{312, 384, 312 + width, 394})
                barFound = true;
        EXPECT_TRUE(barFound) << "bar of width " << width;
        // The text starts at (310, 368) as textured quads, one a character.
        std::size_t textured = 0;
        for (std::size_t p = frames[f].firstPolygon; p < frames[f].endPolygon; ++p)
            if (polygons[p].Textured) {
                // The position is checked for the first character alone; the later quads are just
                // counted.
                if (textured++ == 0) {
                    EXPECT_FLOAT_EQ(Box(polygons[p])[0], 310.0f);
                    EXPECT_FLOAT_EQ(Box(polygons[p])[1], 368.0f);
                }
            }
        EXPECT_GT(textured, 0u);
    }
}

TEST_F(PrecacheTest, ReleasesFontWorldAndCameraAndDeletesTheMeshCache) {
    testfiles::WriteFile(folder.path() / "models.tmp", "old");
    actors.AddFile("model.act", 1, 0);
    // Taken before the run, so a texture handle that the precaching leaves behind shows up as a
    // difference.
    const int handlesBefore = driver.LiveHandles();
    host->PrecacheModels();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "models.tmp"));
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(manager.GetEngine()->AttachedWorldCount, 0);
    // The attached count alone could hide a slot with a reference left over, so the slots are
    // checked one by one.
    for (const kvEngine_WorldSlot& slot : manager.GetEngine()->Worlds) EXPECT_EQ(slot.RefCount, 0);
    EXPECT_EQ(driver.LiveHandles(), handlesBefore);  // the font sheet is gone again
}

TEST_F(PrecacheTest, NoEntriesDrawsNothing) {
    host->PrecacheModels();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(manager.GetEngine()->AttachedWorldCount, 0);
}

TEST_F(PrecacheTest, AQuitMessageEndsTheLoopBeforeAnyModel) {
    actors.AddFile("model.act", 2, 0);
    // The quit is pending before the walk starts, so not even the first frame may be begun.
    PostQuitMessage(0);
    host->PrecacheModels();
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(manager.GetEngine()->AttachedWorldCount, 0);
    MSG message{};
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // taken here, so no later test sees it
}

// The quit stays for the main loop, with its code, once: otherwise the run goes on without a window.
TEST_F(PrecacheTest, TheQuitIsLeftForTheMainLoop) {
    for (WORD index : {2, 5}) actors.AddFile("model.act", index, 0);
    PostQuitMessage(3);
    host->PrecacheModels();
    EXPECT_TRUE(frames.empty());
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    // A second quit in the queue would be found here.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace

namespace {

TEST(EngineWorldsTest, SlotsCountReferencesAndRunOut) {
    testsupport::TestEngine engine;
    kvWorld* first = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_TRUE(kvEngine_AddWorld(engine.get(), first));
    // Adding the same world again takes no new slot but raises its reference count, so the
    // attached count stays 1.
    ASSERT_TRUE(kvEngine_AddWorld(engine.get(), first));
    EXPECT_EQ(engine->AttachedWorldCount, 1);
    EXPECT_TRUE(kvEngine_RemoveWorld(engine.get(), first));
    EXPECT_EQ(engine->AttachedWorldCount, 1);  // one reference left
    std::vector<kvWorld*> more;
    // Starts at 1 because first already holds a slot; afterwards every slot is taken.
    for (int i = 1; i < kvEngine_MaxWorlds; ++i) {
        more.push_back(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_TRUE(kvEngine_AddWorld(engine.get(), more.back()));
    }
    kvWorld* extra = kvWorld_WorldCreate(nullptr, 0);
    EXPECT_FALSE(kvEngine_AddWorld(engine.get(), extra));
    // The refused world was not taken over by the engine, so the test frees it. The added ones are
    // not freed here, as their last removal does that.
    kvWorld_Free(extra);
    EXPECT_TRUE(kvEngine_RemoveWorld(engine.get(), first));  // frees it
    // No slot holds this world any more, so a further removal reports false and leaves the count
    // alone.
    EXPECT_FALSE(kvEngine_RemoveWorld(engine.get(), first));
    EXPECT_EQ(engine->AttachedWorldCount, kvEngine_MaxWorlds - 1);
    for (kvWorld* world : more) EXPECT_TRUE(kvEngine_RemoveWorld(engine.get(), world));
    EXPECT_EQ(engine->AttachedWorldCount, 0);
}

}  // namespace
