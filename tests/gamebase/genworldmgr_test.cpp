#include "gamebase/genworldmgr.h"

#include <gtest/gtest.h>

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "host/exception.h"
#include "tests/support/logfolder.h"
#include "tests/support/testengine.h"
#include "tests/support/threadrun.h"
#include "tests/support/vfiles.h"

namespace {

void PutI32(std::string& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
}

// The header chunk of a world file and the end chunk.
std::string WorldFileBytes(std::int32_t version = 17) {
    std::string bytes;
    PutI32(bytes, 0);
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
        worlds.GetWorld(name, false);
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "";
}

class WorldList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        ASSERT_TRUE(folder.ok());
    }
    void TearDown() override { kvEngine_RemoveAllWorlds(engine.get()); }
    void WriteWorld(const char* name) { testfiles::WriteFile(logs / name, WorldFileBytes()); }
    void RemoveFile(const char* name) { ASSERT_TRUE(std::filesystem::remove(logs / name)); }

    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};  // where the world files are named
    testsupport::TestEngine engine;
};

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

TEST_F(WorldList, AddedToTheEngineOnceAndTakenOutWithTheLastUser) {
    WriteWorld("base.bsp");
    GENWORLDMGR worlds(engine.get(), 0);
    kvWorld* world = worlds.GetWorld("base.bsp", false);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(EngineRefs(engine.get(), world), 0) << "not asked for the engine yet";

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
        EXPECT_EQ(worlds.GetWorld("bad.bsp", true), nullptr) << c.what;
        EXPECT_EQ(UsedSlots(engine.get()), 0) << c.what;
    }
    // Once the file is a world the name loads: no empty entry stood in its way.
    WriteWorld("bad.bsp");
    kvWorld* world = worlds.GetWorld("bad.bsp", false);
    EXPECT_NE(world, nullptr);
    worlds.FreeWorld(world);
}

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
    kvWorld_Free(stranger);
    RemoveFile("kept.bsp");
    EXPECT_EQ(worlds.GetWorld("kept.bsp", false), kept) << "the listed world kept its users";
    worlds.FreeWorld(kept);
    worlds.FreeWorld(kept);
}

TEST_F(WorldList, AFailedEngineAddIsLoggedAndTriedAgainByTheNextEngineUser) {
    std::vector<kvWorld*> fillers;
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

    ASSERT_TRUE(kvEngine_RemoveWorld(engine.get(), fillers.back()));
    fillers.pop_back();
    EXPECT_EQ(worlds.GetWorld("late.bsp", true), world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 1);
    worlds.FreeWorld(world);
    worlds.FreeWorld(world);
    EXPECT_EQ(EngineRefs(engine.get(), world), 0);
    EXPECT_EQ(UsedSlots(engine.get()), kvEngine_MaxWorlds - 1);
}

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
        EXPECT_EQ(UsedSlots(engine.get()), 3);
    }
    EXPECT_EQ(UsedSlots(engine.get()), 1);
    EXPECT_EQ(EngineRefs(engine.get(), other), 1) << "a world the list never held stays";
}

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
        try {
            kvWorld* world = use->worlds->GetWorld(use->name, false);
            if (world != use->expected) ++use->wrong;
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
    kvWorld* one = worlds.GetWorld("one.bsp", false);
    kvWorld* two = worlds.GetWorld("two.bsp", false);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    RemoveFile("one.bsp");
    RemoveFile("two.bsp");

    std::atomic<bool> go{false};
    constexpr int rounds = 200000;
    SharedUse first{&go, &worlds, "one.bsp", one, rounds};
    SharedUse second{&go, &worlds, "TWO.BSP", two, rounds};
    SharedUse third{&go, &worlds, "ONE.bsp", one, rounds};
    HANDLE threads[] = {testsupport::StartThread(UseOneName, &first), testsupport::StartThread(UseOneName, &second),
                        testsupport::StartThread(UseOneName, &third)};
    go = true;
    int loads = 0;
    for (int i = 0; i < 300; ++i) {
        kvWorld* world = worlds.GetWorld("three.bsp", false);
        if (world) ++loads;
        worlds.FreeWorld(world);
    }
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
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(400, 300);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One frame with the mouse at pos, button 0 down or up; answers what the combo returned.
    bool Frame(const std::vector<std::string>& items, const std::string** selected, ImVec2 pos = ImVec2(-1, -1),
               bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 250));
        ImGui::Begin("settings");
        const bool changed = ComboFromStrings("##mode-combo", items, selected);
        comboMin = ImGui::GetItemRectMin();
        comboMax = ImGui::GetItemRectMax();
        ImGui::End();
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        return changed;
    }
    // Press and release at pos over three frames; true when any frame reported a change.
    bool Click(const std::vector<std::string>& items, const std::string** selected, ImVec2 pos) {
        bool changed = Frame(items, selected, pos, false);
        changed |= Frame(items, selected, pos, true);
        changed |= Frame(items, selected, pos, false);
        return changed;
    }
    ImVec2 ComboCentre() const { return ImVec2((comboMin.x + comboMax.x) / 2, (comboMin.y + comboMax.y) / 2); }
    // The centre of item index of the open list.
    ImVec2 ItemCentre(int index) const {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        EXPECT_NE(popup, nullptr);
        if (!popup) return ImVec2(-1, -1);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
        return ImVec2(popup->Pos.x + popup->Size.x / 2,
                      popup->Pos.y + popup->WindowPadding.y + index * line + ImGui::GetFontSize() / 2);
    }
    // Opens the list and picks item index; answers whether a frame reported a change.
    bool Pick(const std::vector<std::string>& items, const std::string** selected, int index) {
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

const std::vector<std::string> kModes = {"800x600", "1024x768", "1280x720"};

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
    Frame(empty, &selected);
    EXPECT_FALSE(Click(empty, &selected, ComboCentre()));
    EXPECT_EQ(selected, &kModes[0]);
}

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
    Pick(kModes, &selected, 1);
    EXPECT_EQ(selected, &kModes[1]);
}

}  // namespace
