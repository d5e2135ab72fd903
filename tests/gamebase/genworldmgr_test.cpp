/*
 * Tests the shared list of loaded worlds, the combo box built from strings, and the attached world
 * object that uses a listed world. The list tests write small world files, ask for them by name
 * and often delete the file afterwards, so that a later request can succeed only if the world is
 * still held. The combo tests feed mouse input to a real ImGui context one frame at a time. The
 * attached world tests build files with terrain hints and compare the object's description byte by
 * byte, and the last test reads the entities of the installed sample world. Engine slots are
 * counted throughout to show which worlds are attached for rendering.
 */
#include "gamebase/genworldmgr.h"

#include <gtest/gtest.h>

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "engine/Engine/vecmath.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/fake_clock.h"
#include "tests/support/installation.h"
#include "tests/support/logfolder.h"
#include "tests/support/testengine.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/threadrun.h"
#include "tests/support/vfiles.h"
#include "tools/mkworld/kbspwriter.h"

namespace {

// Writes the low byte first, so 17 becomes 11 00 00 00 in hex. The cast to unsigned keeps the
// shift free of sign bits for negative values.
void PutI32(std::string& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
}

// The header chunk of a world file and the end chunk.
std::string WorldFileBytes(std::int32_t version = 17) {
    std::string bytes;
    PutI32(bytes, 0);
    // The length of what follows the three leading integers: 4 bytes of tag, 4 zeros, 4 of version
    // and 16 zeros. It must change together with those appends.
    PutI32(bytes, 28);
    PutI32(bytes, 1);
    bytes.append("KBSP", 4);
    bytes.append(4, '\0');
    PutI32(bytes, version);
    bytes.append(16, '\0');
    PutI32(bytes, 0xFFFF);
    PutI32(bytes, 0);
    PutI32(bytes, 0);
    return bytes;
}

// The reference count of the engine slot holding the world; 0 when no slot holds it.
std::int32_t EngineRefs(kvEngine* engine, const kvWorld* world) {
    // The world is compared by address and not read, so a test may ask about a world that has
    // already been freed. Slots with a count of 0 are passed over whatever pointer they hold.
    for (const kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.World == world && slot.RefCount > 0) return slot.RefCount;
    return 0;
}

int UsedSlots(kvEngine* engine) {
    int used = 0;
    for (const kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.RefCount > 0) ++used;
    return used;
}

// The text GetWorld throws for the name, or "" when it does not throw.
std::string OpenFailure(GENWORLDMGR& worlds, const char* name) {
    try {
        // A world that does load is not freed here, so its user stays counted until the list is
        // destroyed. Call this where a failure is expected.
        worlds.GetWorld(name, false);
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "";
}

// Gives each test an empty log folder that doubles as the client folder, and an engine of its own.
// A test creates its list as a local variable, so the list is gone before TearDown runs and the
// engine outlives it.
class WorldList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        ASSERT_TRUE(folder.ok());
    }
    // Takes out the worlds that a test attached to the engine directly and left there, such as the
    // fillers of the full-engine test.
    void TearDown() override { kvEngine_RemoveAllWorlds(engine.get()); }
    void WriteWorld(const char* name) { testfiles::WriteFile(logs / name, WorldFileBytes()); }
    void RemoveFile(const char* name) { ASSERT_TRUE(std::filesystem::remove(logs / name)); }

    // Declared before folder, which is built from its path, and so also destroyed after it.
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};  // where the world files are named
    testsupport::TestEngine engine;
};

// The user count goes 1, 2 with the two requests, 1 after the first free, 2 with the third
// request, then 1 and 0. Only at 0 does the world leave the list, and the next request has to open
// the deleted file and throws.
TEST_F(WorldList, NamesDifferingInCaseShareOneWorldUntilItsLastUserFreesIt) {
    WriteWorld("Alpha.bsp");
    GENWORLDMGR worlds(engine.get(), 1);
    kvWorld* first = worlds.GetWorld("Alpha.bsp", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CreateFlags, 1) << "the world-creation flag reaches the world";
    // With the file gone, only a shared world can answer.
    RemoveFile("Alpha.bsp");
    EXPECT_EQ(worlds.GetWorld("ALPHA.BSP", false), first);

    worlds.FreeWorld(first);
    EXPECT_EQ(worlds.GetWorld("alpha.bsp", false), first) << "the first free kept it";
    worlds.FreeWorld(first);
    worlds.FreeWorld(first);
    EXPECT_EQ(OpenFailure(worlds, "Alpha.bsp"), "World File Open failed:Alpha.bsp") << "the last free let it go";
}

// One name is the beginning of the other, so a comparison over the shorter length would hand out
// the same world twice. The second request is in capitals to show that ignoring case does not
// loosen the match.
TEST_F(WorldList, NamesAreNotMatchedByPrefix) {
    WriteWorld("town.bsp");
    WriteWorld("town.bsp2");
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* town = worlds.GetWorld("town.bsp", false);
    kvWorld* other = worlds.GetWorld("TOWN.BSP2", false);
    ASSERT_NE(town, nullptr);
    EXPECT_NE(other, town);
    worlds.FreeWorld(town);
    worlds.FreeWorld(other);
}

// The list counts users and the engine counts references, and the two differ here. Three requests
// make three users but one engine reference, which stays through the first two frees and goes with
// the third.
TEST_F(WorldList, AddedToTheEngineOnceAndTakenOutWithTheLastUser) {
    WriteWorld("base.bsp");
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* world = worlds.GetWorld("base.bsp", false);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(EngineRefs(engine.get(), world), 0) << "not asked for the engine yet";

    // The world is already listed without being in the engine, so this request has to add it late
    // as well as count a second user.
    EXPECT_EQ(worlds.GetWorld("base.bsp", true), world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 1);
    EXPECT_EQ(worlds.GetWorld("BASE.bsp", true), world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 1) << "a second engine user adds no second engine reference";
    EXPECT_EQ(UsedSlots(engine.get()), 1);

    worlds.FreeWorld(world);
    worlds.FreeWorld(world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 1) << "one user is left";
    worlds.FreeWorld(world);
    EXPECT_EQ(UsedSlots(engine.get()), 0);
    EXPECT_EQ(engine->AttachedWorldCount, 0);
}

// With no name there is nothing to match on, so each request creates a separate world with its own
// engine slot. Freeing one must leave the other's slot alone.
TEST_F(WorldList, AWorldWithoutANameIsNewEveryTime) {
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* first = worlds.GetWorld(nullptr, true);
    kvWorld* second = worlds.GetWorld(nullptr, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->BoxSize, 2000.0f) << "the empty world";
    EXPECT_EQ(EngineRefs(engine.get(), first), 1);
    EXPECT_EQ(EngineRefs(engine.get(), second), 1);
    worlds.FreeWorld(first);
    EXPECT_EQ(EngineRefs(engine.get(), first), 0);
    EXPECT_EQ(EngineRefs(engine.get(), second), 1);
    worlds.FreeWorld(second);
    EXPECT_EQ(UsedSlots(engine.get()), 0);
}

// The message holds at most 99 characters. The prefix takes 23 of them, so 76 of the 150 letters
// survive, while missing.bsp fits whole and gives 34.
TEST_F(WorldList, AFileThatDoesNotOpenThrowsItsNameCutToTheMessageSize) {
    const std::string prefix = "World File Open failed:";
    const std::string longName(150, 'n');
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {"missing.bsp", prefix + "missing.bsp"},
        {longName, (prefix + longName).substr(0, 99)},
    };
    GENWORLDMGR worlds(engine.get(), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(OpenFailure(worlds, c.name.c_str()), c.text);
        // Nothing was listed for it: the next request opens the file again.
        EXPECT_EQ(OpenFailure(worlds, c.name.c_str()), c.text);
    }
    EXPECT_EQ(OpenFailure(worlds, "missing.bsp").size(), prefix.size() + 11);
    EXPECT_EQ(OpenFailure(worlds, longName.c_str()).size(), 99u);
}

// A file that opens but does not parse makes GetWorld return null, unlike a missing file, which
// makes it throw. Callers have to handle both.
TEST_F(WorldList, AFileThatIsNoWorldGivesNoWorldAndIsNotListed) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", WorldFileBytes().substr(0, 20)},
        {"wrong version", WorldFileBytes(16)},
        {"wrong tag", "KBSQ" + WorldFileBytes().substr(4)},
    };
    GENWORLDMGR worlds(engine.get(), 0);
    for (const Case& c : cases) {
        testfiles::WriteFile(logs / "bad.bsp", c.bytes);
        // Asks for the engine too, so the slot count below also shows that no slot was taken for a
        // world that failed to load.
        EXPECT_EQ(worlds.GetWorld("bad.bsp", true), nullptr) << c.what;
        EXPECT_EQ(UsedSlots(engine.get()), 0) << c.what;
    }
    // Once the file is a world the name loads: no empty entry stood in its way.
    WriteWorld("bad.bsp");
    kvWorld* world = worlds.GetWorld("bad.bsp", false);
    EXPECT_NE(world, nullptr);
    worlds.FreeWorld(world);
}

// FreeWorld ignores null and worlds it did not hand out, and must neither destroy them nor touch
// the counts of those it lists.
TEST_F(WorldList, FreeingAWorldTheListDoesNotHoldChangesNothing) {
    WriteWorld("kept.bsp");
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* kept = worlds.GetWorld("kept.bsp", false);
    ASSERT_NE(kept, nullptr);
    kvWorld* stranger = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(stranger, nullptr);
    worlds.FreeWorld(stranger);
    worlds.FreeWorld(nullptr);
    EXPECT_EQ(stranger->BoxSize, 2000.0f) << "still alive";
    // The list never took this world over, so the test that created it has to free it.
    kvWorld_Free(stranger);
    RemoveFile("kept.bsp");
    // This request makes a second user of the kept world, which is why two frees follow.
    EXPECT_EQ(worlds.GetWorld("kept.bsp", false), kept) << "the listed world kept its users";
    worlds.FreeWorld(kept);
    worlds.FreeWorld(kept);
}

TEST_F(WorldList, AFailedEngineAddIsLoggedAndTriedAgainByTheNextEngineUser) {
    std::vector<kvWorld*> fillers;
    // Fills each engine slot, so that the list's own attempt to add a world has to fail.
    for (int i = 0; i < kvEngine_MaxWorlds; ++i) {
        fillers.push_back(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_TRUE(kvEngine_AddWorld(engine.get(), fillers.back()));
    }
    WriteWorld("late.bsp");
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* world = worlds.GetWorld("late.bsp", true);
    ASSERT_NE(world, nullptr) << "the world is handed out all the same";
    EXPECT_EQ(EngineRefs(engine.get(), world), 0);
    EXPECT_NE(logs.ErrorLog().find("Fatal error in GENWORLDMGR : getworld 3"), std::string::npos) << logs.ErrorLog();

    // Opens up one slot. The next request for the engine must notice that the listed world is not
    // attached yet and try again, not assume that the first request did it.
    ASSERT_TRUE(kvEngine_RemoveWorld(engine.get(), fillers.back()));
    fillers.pop_back();
    EXPECT_EQ(worlds.GetWorld("late.bsp", true), world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 1);
    // The request that failed to attach still counted as a user, so two frees are needed before
    // the world leaves the engine.
    worlds.FreeWorld(world);
    worlds.FreeWorld(world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 0);
    EXPECT_EQ(UsedSlots(engine.get()), kvEngine_MaxWorlds - 1);
}

// None of the three worlds is freed by the test. Ending the inner scope destroys the list, which
// must let them go whatever users are still counted.
TEST_F(WorldList, DestroyingTheListFreesItsWorldsAndTakesThemOutOfTheEngine) {
    WriteWorld("inside.bsp");
    WriteWorld("outside.bsp");
    kvWorld* other = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_TRUE(kvEngine_AddWorld(engine.get(), other));
    {
        GENWORLDMGR worlds(engine.get(), 0);
        kvWorld* inside = worlds.GetWorld("inside.bsp", true);
        ASSERT_NE(inside, nullptr);
        EXPECT_NE(worlds.GetWorld("outside.bsp", false), nullptr);
        EXPECT_NE(worlds.GetWorld(nullptr, true), nullptr);
        // The world added directly, inside.bsp and the nameless world. outside.bsp was not
        // requested for the engine and takes no slot.
        EXPECT_EQ(UsedSlots(engine.get()), 3);
    }
    EXPECT_EQ(UsedSlots(engine.get()), 1);
    EXPECT_EQ(EngineRefs(engine.get(), other), 1) << "a world the list never held stays";
}

// What one thread of the concurrency test works on. It lives on the test's stack, so the thread
// must have finished before the test returns. Apart from wrong, the thread only reads its fields.
struct SharedUse {
    const std::atomic<bool>* go;
    GENWORLDMGR* worlds;
    const char* name;
    kvWorld* expected;
    int rounds;
    std::atomic<int> wrong{0};
};

DWORD UseOneName(LPVOID parameter) {
    auto* use = static_cast<SharedUse*>(parameter);
    // All start together, so that they overlap.
    while (!use->go->load()) continue;
    for (int i = 0; i < use->rounds; ++i) {
        // The catch is inside the loop so that a failed round is counted and the remaining rounds
        // still run, and no exception leaves the thread function.
        try {
            kvWorld* world = use->worlds->GetWorld(use->name, false);
            if (world != use->expected) ++use->wrong;
            // Frees what this round was given even if it was not the expected world, which keeps
            // requests and frees paired.
            use->worlds->FreeWorld(world);
        } catch (const EXCEPTION&) {
            ++use->wrong;  // the world was let go and the (removed) file asked for
        }
    }
    return 0;
}

// Three threads take and drop users of two listed worlds (two of them name the same world in
// different letter case) while this thread loads and frees a third world, changing the list.
TEST_F(WorldList, ConcurrentUsersStayCounted) {
    WriteWorld("one.bsp");
    WriteWorld("two.bsp");
    WriteWorld("three.bsp");
    GENWORLDMGR worlds(engine.get(), 0);
    // The test keeps this user of each world for the whole run. The counts therefore cannot
    // properly reach 0 while the threads work, and a world that vanishes means an update was lost.
    kvWorld* one = worlds.GetWorld("one.bsp", false);
    kvWorld* two = worlds.GetWorld("two.bsp", false);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // With the files gone a world that was wrongly let go cannot be loaded again unnoticed: the
    // thread's next request throws and is counted in wrong.
    RemoveFile("one.bsp");
    RemoveFile("two.bsp");

    std::atomic<bool> go{false};
    constexpr int rounds = 200000;
    SharedUse first{&go, &worlds, "one.bsp", one, rounds};
    SharedUse second{&go, &worlds, "TWO.BSP", two, rounds};
    SharedUse third{&go, &worlds, "ONE.bsp", one, rounds};
    HANDLE threads[] = {testsupport::StartThread(UseOneName, &first), testsupport::StartThread(UseOneName, &second),
                        testsupport::StartThread(UseOneName, &third)};
    // Set after all three threads exist. Until then they spin on this flag, so none finishes its
    // rounds before the others begin.
    go = true;
    int loads = 0;
    // This thread is the only user of three.bsp, so each pass adds an entry to the list and
    // removes it again while the other threads search it. The file stays on disk because it is
    // opened 300 times.
    for (int i = 0; i < 300; ++i) {
        kvWorld* world = worlds.GetWorld("three.bsp", false);
        if (world) ++loads;
        worlds.FreeWorld(world);
    }
    // Waiting here comes before reading the counters and before the SharedUse objects go out of
    // scope.
    for (HANDLE thread : threads) EXPECT_EQ(testsupport::FinishThread(thread), 0u);
    EXPECT_EQ(loads, 300);
    EXPECT_EQ(first.wrong.load() + second.wrong.load() + third.wrong.load(), 0);

    // Exactly the one user of each world from before is left.
    worlds.FreeWorld(one);
    worlds.FreeWorld(two);
    EXPECT_EQ(OpenFailure(worlds, "one.bsp"), "World File Open failed:one.bsp");
    EXPECT_EQ(OpenFailure(worlds, "two.bsp"), "World File Open failed:two.bsp");
}

// A real ImGui context driven frame by frame through its input state.
class ComboFrames : public ::testing::Test {
protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // No settings file is read or written, so window state cannot carry over from one run to
        // the next.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(400, 300);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels builds the font atlas, which ImGui needs before its first frame.
        // There is no renderer here to do it, and the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One frame with the mouse at pos, button 0 down or up; answers what the combo returned.
    bool Frame(const std::vector<std::string>& items, const std::string** selected, ImVec2 pos = ImVec2(-1, -1),
               bool down = false) {
        // The input has to be in place before NewFrame, which takes it in and works out hovering
        // and clicks from the change since the frame before. The default position of -1, -1 lies
        // outside the window and hovers nothing.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 250));
        ImGui::Begin("settings");
        const bool changed = ComboFromStrings("##mode-combo", items, selected);
        // Refers to the last item submitted, so it must directly follow the combo, before anything
        // else is drawn in the window.
        comboMin = ImGui::GetItemRectMin();
        comboMax = ImGui::GetItemRectMax();
        ImGui::End();
        ImGui::Render();
        // Valid only after Render. The tests use the total as a cheap sign of whether the combo
        // drew a text.
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        return changed;
    }
    // Press and release at pos over three frames; true when any frame reported a change.
    bool Click(const std::vector<std::string>& items, const std::string** selected, ImVec2 pos) {
        // The first frame just moves the mouse there, so that the press in the second lands on
        // something already hovered. The release in the third completes the click. The results are
        // combined because the change may be reported in any of them.
        bool changed = Frame(items, selected, pos, false);
        changed |= Frame(items, selected, pos, true);
        changed |= Frame(items, selected, pos, false);
        return changed;
    }
    ImVec2 ComboCentre() const { return ImVec2((comboMin.x + comboMax.x) / 2, (comboMin.y + comboMax.y) / 2); }
    // The centre of item index of the open list.
    ImVec2 ItemCentre(int index) const {
        // The name ImGui gives the popup of a combo that is not nested in another popup. The
        // lookup comes from ImGui's internal header.
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        EXPECT_NE(popup, nullptr);
        // The expectation above does not end the function, so null has to be handled. The returned
        // point lies outside the window and clicks nothing.
        if (!popup) return ImVec2(-1, -1);
        const ImGuiStyle& style = ImGui::GetStyle();
        // Rows are one font height plus the vertical item spacing apart. With a font of 13 and a
        // spacing of 4, the centre of item 2 lies 2 * 17 + 6.5 = 40.5 below the popup's padding.
        const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
        return ImVec2(popup->Pos.x + popup->Size.x / 2,
                      popup->Pos.y + popup->WindowPadding.y + index * line + ImGui::GetFontSize() / 2);
    }
    // Opens the list and picks item index; answers whether a frame reported a change.
    bool Pick(const std::vector<std::string>& items, const std::string** selected, int index) {
        // Draws the combo once so that its rectangle is known before ComboCentre uses it.
        Frame(items, selected);
        bool changed = Click(items, selected, ComboCentre());
        // The list is measured in its first frames before it takes input.
        for (int i = 0; i < 3; ++i) changed |= Frame(items, selected);
        EXPECT_FALSE(changed) << "opening the list changes nothing";
        return Click(items, selected, ItemCentre(index));
    }

    ImGuiContext* context = nullptr;
    ImVec2 comboMin, comboMax;
    int vertices = 0;
};

// Selections are pointers to these strings and are compared by address, so the vector must not
// change while the tests run.
const std::vector<std::string> kModes = {"800x600", "1024x768", "1280x720"};

// An item counts as selected when its text is equal, even if the pointer refers to another string.
// Merely drawing the combo must not move the pointer, neither to the matching item nor to null.
TEST_F(ComboFrames, ASelectionNamingNoItemShowsNoChoice) {
    const std::string stale = "640x480";
    const std::string sameText = "1024x768";  // equal text, another object
    struct Case {
        const char* what;
        const std::string* selected;
        bool showsChoice;
    } cases[] = {
        {"null", nullptr, false},
        {"no item", &stale, false},
        {"an item's text", &sameText, true},
        {"an item", &kModes[2], true},
    };
    const std::string* none = nullptr;
    // Measures a frame without a selection. Any choice that is shown adds the vertices of its text
    // to this number, so equal totals mean an empty combo.
    Frame(kModes, &none);
    const int blank = vertices;
    for (const Case& c : cases) {
        const std::string* selected = c.selected;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame(kModes, &selected)) << c.what;
        EXPECT_EQ(selected, c.selected) << c.what;
        if (c.showsChoice)
            EXPECT_GT(vertices, blank) << c.what << ": the choice's text is drawn";
        else
            EXPECT_EQ(vertices, blank) << c.what;
    }
}

TEST_F(ComboFrames, NoItemsIsNoChange) {
    const std::vector<std::string> empty;
    const std::string* selected = &kModes[0];
    // One frame without input, so that the combo has a rectangle to click on.
    Frame(empty, &selected);
    EXPECT_FALSE(Click(empty, &selected, ComboCentre()));
    EXPECT_EQ(selected, &kModes[0]);
}

// After a pick the selection points into the items vector itself, so it holds only as long as that
// vector is alive and unchanged.
TEST_F(ComboFrames, APickPointsTheSelectionAtTheItem) {
    const std::string stale = "640x480";
    struct Case {
        const char* what;
        const std::string* start;
        int pick;
    } cases[] = {
        {"from nothing", nullptr, 1},
        {"from a text naming no item", &stale, 2},
        {"from another item", &kModes[0], 1},
    };
    for (const Case& c : cases) {
        const std::string* selected = c.start;
        EXPECT_TRUE(Pick(kModes, &selected, c.pick)) << c.what;
        EXPECT_EQ(selected, &kModes[c.pick]) << c.what;
        // The list closed with the pick; later frames report no change.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame(kModes, &selected)) << c.what;
        EXPECT_EQ(selected, &kModes[c.pick]) << c.what;
    }
}

TEST_F(ComboFrames, PickingTheCurrentItemAgainKeepsIt) {
    const std::string* selected = &kModes[1];
    // What Pick returns is left unchecked: the test fixes where the selection points, not whether
    // picking the same item is reported as a change.
    Pick(kModes, &selected, 1);
    EXPECT_EQ(selected, &kModes[1]);
}

}  // namespace

namespace genworldmgr_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The entity block as the world compiler writes it: the entity count, then per entity its
// pair count and each key and value as a length with the terminating zero.
std::string EntityBlock(const std::vector<Pairs>& entities) {
    std::string block;
    kbspwriter::PutI32(block, static_cast<std::int32_t>(entities.size()));
    for (const Pairs& entity : entities) {
        kbspwriter::PutI32(block, static_cast<std::int32_t>(entity.size()));
        for (const auto& [key, value] : entity)
            for (const std::string* text : {&key, &value}) {
                // The length includes the terminating zero written below, so the key origin is
                // stored with length 7.
                kbspwriter::PutI32(block, static_cast<std::int32_t>(text->size() + 1));
                block += *text;
                block += '\0';
            }
    }
    return block;
}

// Declares the class that the hint entities belong to: %typename% gives its name and the remaining
// key a field with its type. HintEntities puts it ahead of the hints.
const Pairs kHintType = {{"classname", "%typedef%"}, {"%typename%", "TerrainRenderHint"}, {"origin", "point"}};

// Each number gives a different position with a negative part, so a wrong order, a mixed-up axis
// or a lost sign shows. Hint 2 stands at 2 4 -6.
Pairs Hint(int n) {
    return {{"classname", "TerrainRenderHint"},
            {"origin", std::to_string(n) + " " + std::to_string(2 * n) + " " + std::to_string(-3 * n)}};
}

// A world file holding only the given entities.
std::string HintWorld(const std::vector<Pairs>& entities) {
    return kbspwriter::World().Header().EntData(EntityBlock(entities)).End().Bytes();
}

std::vector<Pairs> HintEntities(int count) {
    std::vector<Pairs> entities = {kHintType};
    for (int i = 1; i <= count; ++i) entities.push_back(Hint(i));
    return entities;
}

// Expected floats are compared as raw bytes, so the values in the tests are ones a float holds
// exactly.
std::string F32Bytes(std::initializer_list<float> values) {
    std::string out;
    for (float value : values) kbspwriter::PutF32(out, value);
    return out;
}

// Does not check the range. The caller must make sure that at plus size lies within the span.
std::string Bytes(std::span<const std::byte> bytes, std::size_t at, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at, size);
}

// Puts the 16-bit count together from two bytes, low byte first. The shift binds tighter than the
// or, so it moves the second byte alone.
std::uint16_t HintCount(const AWORLD& world) {
    const auto d = world.GetDescription();
    return static_cast<std::uint16_t>(static_cast<unsigned>(d[AWORLD::HintCountAt]) |
                                      static_cast<unsigned>(d[AWORLD::HintCountAt + 1]) << 8);
}

// Sets up what an attached world needs: a manager with its engine, reached through the host
// context, and a folder to load from. Effects are on by default, which makes a loaded world join
// the engine; a test may switch them off before creating one.
class AttachedWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.engine().ok());
        ASSERT_TRUE(folder.ok());
        context.engineManager = &manager;
        context.effectsOn = 1;
    }
    void TearDown() override { kvEngine_RemoveAllWorlds(manager.engine().get()); }
    void Write(const char* name, const std::string& bytes) { testfiles::WriteFile(logs / name, bytes); }
    // The text loading the name throws, or "" when it loads (and is let go again).
    std::string LoadFailure(const char* name) {
        try {
            // Gives back at once the user it took, so this check leaves the counts of a listed
            // world as they were.
            manager.RemoveWorld(manager.LoadWorld(name, 0));
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        return "";
    }

    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    testsupport::TestGenMgr manager;
    HOSTCONTEXT context{};
    const float origin[3] = {0, 0, 0};
    testsupport::FakeClock clock;  // the worlds' missing description files are retried on it
};

TEST_F(AttachedWorld, KeepsTheFirstTenHintsInFileOrder) {
    struct Case {
        int hints;
        std::uint16_t kept;
    } cases[] = {{0, 0}, {1, 1}, {10, 10}, {11, 10}, {12, 10}};
    // Ten is the limit, so the cases on either side of it matter most: 10 hints are all kept,
    // while 11 and 12 lose those at the end of the file.
    for (const Case& c : cases) {
        const std::string name = "hints" + std::to_string(c.hints) + ".bsp";
        Write(name.c_str(), HintWorld(HintEntities(c.hints)));
        AWORLD world(&context, nullptr, name.c_str(), origin, nullptr);
        ASSERT_NE(world.GetEngineWorld(), nullptr) << c.hints;
        EXPECT_EQ(HintCount(world), c.kept) << c.hints;
        const auto d = world.GetDescription();
        for (int i = 0; i < AWORLD::MaxHints; ++i) {
            const std::size_t at = AWORLD::HintsAt + static_cast<std::size_t>(i) * AWORLD::HintSize;
            // Slot i holds hint i + 1, so slot 3 must read 4 8 -12. Slots beyond the kept count
            // must be zero, not leftovers.
            const std::string expected =
                i < c.kept ? F32Bytes({float(i + 1), float(2 * (i + 1)), float(-3 * (i + 1))}) : std::string(12, '\0');
            EXPECT_EQ(Bytes(d, at, AWORLD::HintSize), expected) << c.hints << " hints, slot " << i;
        }
    }
}

TEST_F(AttachedWorld, HintsWithoutAPositionAndOtherClassesAreNotCounted) {
    // The hint class is declared without an origin here, so its entity has no position to take.
    // The Lamp has one but belongs to another class; its 5 5 5 must not turn up in the first slot.
    std::vector<Pairs> entities = {
        {{"classname", "%typedef%"}, {"%typename%", "TerrainRenderHint"}, {"angle", "float"}},
        {{"classname", "%typedef%"}, {"%typename%", "Lamp"}, {"origin", "point"}},
        {{"classname", "TerrainRenderHint"}, {"angle", "90"}},
        {{"classname", "Lamp"}, {"origin", "5 5 5"}},
    };
    Write("short.bsp", HintWorld(entities));
    AWORLD world(&context, nullptr, "short.bsp", origin, nullptr);
    EXPECT_EQ(HintCount(world), 0);
    EXPECT_EQ(Bytes(world.GetDescription(), AWORLD::HintsAt, 12), std::string(12, '\0'));
    EXPECT_NE(logs.ErrorLog().find("AWORLD : TerrainRenderHint without a position passed over in short.bsp"),
              std::string::npos)
        << logs.ErrorLog();
}

// Fixes the layout of the 240 bytes: the world pointer at 0, the position at 8, the placement at
// 20 as nine rotation values and three of translation, the terrain's part at 68, the hint count at
// 116 and ten hints of 12 bytes from 120 on. Moving a field breaks this test.
TEST_F(AttachedWorld, TheDescriptionsBytes) {
    Write("inside.bsp", HintWorld(HintEntities(2)));
    const float position[3] = {1.5f, -2.0f, 300.25f};
    const kvTransform placement = {0, 0, 1, 0, 1, 0, -1, 0, 0, {10.0f, 20.0f, -30.5f}};
    AWORLD world(&context, nullptr, "inside.bsp", position, &placement);
    const auto d = world.GetDescription();
    // Asserted first, because the reads below do not check their range.
    ASSERT_EQ(d.size(), 240u);

    kvWorld* engineWorld = world.GetEngineWorld();
    ASSERT_NE(engineWorld, nullptr);
    EXPECT_EQ(Bytes(d, 0, 8), std::string(reinterpret_cast<const char*>(&engineWorld), 8));
    EXPECT_EQ(Bytes(d, 8, 12), F32Bytes({1.5f, -2.0f, 300.25f}));
    EXPECT_EQ(Bytes(d, 20, 48), F32Bytes({0, 0, 1, 0, 1, 0, -1, 0, 0, 10.0f, 20.0f, -30.5f}));
    EXPECT_EQ(Bytes(d, 68, 48), std::string(48, '\0')) << "the terrain's share is left as it is";
    // The count takes two bytes and the two after it are expected to be zero.
    EXPECT_EQ(Bytes(d, 116, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(Bytes(d, 120, 24), F32Bytes({1, 2, -3, 2, 4, -6}));
    // The eight unused hint slots, 8 * 12 bytes, up to the end of the description.
    EXPECT_EQ(Bytes(d, 144, 96), std::string(96, '\0'));
    EXPECT_STREQ(world.GetName(), "inside.bsp");
}

TEST_F(AttachedWorld, NoPlacementIsTheIdentity) {
    Write("plain.bsp", HintWorld({}));
    // Passing null for the position means the zero point, and null for the placement gives a unit
    // rotation without translation.
    AWORLD world(&context, nullptr, "plain.bsp", nullptr, nullptr);
    const auto d = world.GetDescription();
    EXPECT_EQ(Bytes(d, 8, 12), std::string(12, '\0'));
    EXPECT_EQ(Bytes(d, 20, 48), F32Bytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

// Two objects share one listed world under names that differ in case. Destroying the second must
// drop just its own user, and destroying the first must free the world and empty its engine slot.
TEST_F(AttachedWorld, DestroyingItReleasesItsShareOfTheWorld) {
    Write("Tower.bsp", HintWorld(HintEntities(3)));
    kvEngine* engine = manager.engine().get();
    kvWorld* shared = nullptr;
    {
        AWORLD first(&context, nullptr, "Tower.bsp", origin, nullptr);
        shared = first.GetEngineWorld();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(EngineRefs(engine, shared), 1) << "effects on: in the engine's render list";
        {
            AWORLD second(&context, nullptr, "TOWER.BSP", origin, nullptr);
            EXPECT_EQ(second.GetEngineWorld(), shared);
            EXPECT_EQ(HintCount(second), 3);
            // Deleted while both objects are alive, so each later load can succeed only through
            // the list.
            std::filesystem::remove(logs / "Tower.bsp");
        }
        EXPECT_EQ(EngineRefs(engine, shared), 1) << "the first still uses it";
        // Loads and lets go once more. This must not use up the share that the first object still
        // holds.
        EXPECT_EQ(LoadFailure("tower.bsp"), "") << "still listed";
    }
    EXPECT_EQ(UsedSlots(engine), 0);
    EXPECT_EQ(LoadFailure("Tower.bsp"), "World File Open failed:Tower.bsp") << "freed with its last user";
}

// Effects decide only about the engine's render list. The world is still loaded and listed, and
// still has to be freed with its object, which the failed load at the end shows.
TEST_F(AttachedWorld, WithEffectsOffTheWorldStaysOutOfTheEngine) {
    context.effectsOn = 0;
    Write("quiet.bsp", HintWorld({}));
    {
        AWORLD world(&context, nullptr, "quiet.bsp", origin, nullptr);
        ASSERT_NE(world.GetEngineWorld(), nullptr);
        EXPECT_EQ(UsedSlots(manager.engine().get()), 0);
    }
    std::filesystem::remove(logs / "quiet.bsp");
    EXPECT_EQ(LoadFailure("quiet.bsp"), "World File Open failed:quiet.bsp");
}

TEST_F(AttachedWorld, AWorldThatDoesNotLoadThrowsAndLeavesNothingListed) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"absent.bsp", "World File Open failed:absent.bsp"}, {"broken.bsp", "World Load failed"}};
    // Four bytes open as a file but make no world. The list gives null for that, and the attached
    // world turns it into an exception with its own text.
    Write("broken.bsp", "KBSP");
    for (const Case& c : cases) {
        std::string thrown;
        try {
            // The constructor throws, so no destructor runs for this object. Whatever the
            // constructor had taken must already be given back by then.
            AWORLD world(&context, nullptr, c.name, origin, nullptr);
        } catch (const EXCEPTION& e) {
            thrown = e.GetText();
        }
        EXPECT_EQ(thrown, c.text);
        EXPECT_EQ(UsedSlots(manager.engine().get()), 0) << c.name;
    }
}

// The world manager keeps attached worlds in a list and deletes them with it.
TEST_F(AttachedWorld, AListOfThemDeletesThemAll) {
    Write("a.bsp", HintWorld({}));
    Write("b.bsp", HintWorld({}));
    {
        LIST list;
        list.Append(new AWORLD(&context, nullptr, "a.bsp", origin, nullptr));
        list.Append(new AWORLD(&context, nullptr, "b.bsp", origin, nullptr));
        // The loop below deletes the first entry until there is none, so it ends only because a
        // deleted world takes itself out of the list.
        EXPECT_EQ(UsedSlots(manager.engine().get()), 2);
        while (list.next) delete list.next;
    }
    EXPECT_EQ(UsedSlots(manager.engine().get()), 0);
}

// The installed sample world: the weather section the weather scheduler reads, the
// starts whose data begins with their position, and no terrain hints.
TEST(SampleWorldEntities, WeatherSectionAndStartsAsTheWorldReadsThem) {
    // The order of these objects matters, as they are destroyed in reverse: the sample world gives
    // up its share while the manager still exists, and the folder goes last.
    testfiles::TempFolder dir;
    const auto run = testfiles::RunInstaller(dir / "install", dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testfiles::ClientFolder folder{dir / "install"};
    ASSERT_TRUE(folder.ok());
    testsupport::TestGenMgr manager;
    HOSTCONTEXT context{};
    context.engineManager = &manager;
    const float origin[3] = {0, 0, 0};
    // The path is relative and is resolved in the client folder made from the installation above.
    // The context leaves effects at 0, so the world is not added to the engine.
    AWORLD sample(&context, nullptr, ".\\worlds\\test.bsp", origin, nullptr);
    kvWorld* world = sample.GetEngineWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(HintCount(sample), 0);

    // Returns an entity's data with the length its type declares. If the type or the data is
    // missing the span is empty, so the size checks below fail before any byte is read.
    auto data = [](kvEntity* entity) {
        const kvEntity_Type* type = kvEntity_GetType(entity);
        const auto* bytes = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
        return type && bytes ? std::span<const std::byte>(bytes, static_cast<std::size_t>(type->DataLength))
                             : std::span<const std::byte>();
    };
    kvEntitySet* weather = kvWorld_GetEntitySet(world, "WeatherTypeID");
    ASSERT_NE(weather, nullptr);
    ASSERT_EQ(kvEntitySet_GetCount(weather), 1);
    const auto section = data(kvEntitySet_GetNextEntity(weather, nullptr));
    // Three floats of position and a four-byte section number.
    ASSERT_EQ(section.size(), 16u);
    EXPECT_EQ(Bytes(section, 0, 12), F32Bytes({64, 24, 64}));
    EXPECT_EQ(Bytes(section, 12, 4), std::string(4, '\xFF')) << "section -1: no weather";

    kvEntitySet* starts = kvWorld_GetEntitySet(world, "DeathMatchStart");
    ASSERT_NE(starts, nullptr);
    ASSERT_EQ(kvEntitySet_GetCount(starts), 2);
    // Passing null starts at the first entity, and passing an entity gives the one after it. The
    // positions below therefore also check the order of the two starts.
    kvEntity* first = kvEntitySet_GetNextEntity(starts, nullptr);
    kvEntity* second = kvEntitySet_GetNextEntity(starts, first);
    // At least 12 rather than exactly, since just the leading position is compared and a start may
    // carry further fields.
    ASSERT_GE(data(first).size(), 12u);
    ASSERT_GE(data(second).size(), 12u);
    EXPECT_EQ(Bytes(data(first), 0, 12), F32Bytes({128, 24, 128}));
    EXPECT_EQ(Bytes(data(second), 0, 12), F32Bytes({128, 24, 400}));
}

}  // namespace genworldmgr_test
