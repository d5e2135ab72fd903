// The HUD console as the console of the world's and the host's record while the HUD
// exists, what the destructor gives back, and the keys flushed as the HUD comes up.
#include "iface/baseiface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/triggerlist.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "platform/testing_keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/hudconsole.h"
#include "tests/support/inifolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/vfiles.h"

namespace baseifaceconsoletest {

// A host without start-up, for its own record. Never deleted: a host's destructor ends
// the process.
class BareHost : public BASEHOST {
public:
    BareHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

BareHost& TheHost() {
    static BareHost* host = [] {
        auto* made = new BareHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

std::vector<std::string> Lines(const IFACECONSOLE* console) {
    std::vector<std::string> lines;
    for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        if (line->GetText()[0]) lines.emplace_back(line->GetText());
    return lines;
}

// The world's record is a client's copy of the host's, each with a recording console of
// its own; the folder holds "ini" and "logs" and is the working folder.
class BaseIfaceConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetInputState() = INPUTSTATE{};
        savedHostConsole = TheHost().context.console;
        TheHost().context.console = &hostConsole;
        world.host = &TheHost();
        world.console = &worldConsole;
    }
    void TearDown() override {
        huds.clear();
        TheHost().context.console = savedHostConsole;
        GetInputState() = INPUTSTATE{};
    }
    BASEIFACE& Make(HOSTCONTEXT* context) {
        huds.push_back(std::make_unique<BASEIFACE>(context, nullptr));
        return *huds.back();
    }
    // Lines as the game prints them: a trigger of the world, a hot key the host answers
    // on the world's record, and a line on the host's own record.
    void PrintThroughTheRecords() {
        TRIGGERLIST triggers(&world);
        EXPECT_EQ(triggers.Fire(0.0f, nullptr, "DUMMY"), 1);
        GetInputState().events[KeyCode::AltOffset + 'F'] = 1;
        EXPECT_TRUE(TheHost().HandleHotkeys(&world));
        TheHost().GetContext()->console->Printf("WORLDCLIENT : Load World %s", "worlds\\test.bsp");
    }
    std::vector<std::string> ConsoleLog() const { return testsupport::ConsoleLogLines(folder / "logs" / "console.log"); }

    testfiles::IniFolder folder;
    testfiles::RecordingConsole worldConsole;
    testfiles::RecordingConsole hostConsole;
    CONSOLE* savedHostConsole = nullptr;
    HOSTCONTEXT world{};
    std::vector<std::unique_ptr<BASEIFACE>> huds;
};

TEST_F(BaseIfaceConsoleTest, WhileTheHudExistsTheWorldsAndTheHostsLinesGoThroughItsConsole) {
    const std::vector<std::string> printed = {"Trigger: Dummy #1 ", "ShowFPS : TRUE",
                                              "WORLDCLIENT : Load World worlds\\test.bsp"};
    struct Case {
        BYTE echo;
        std::vector<std::string> shown;  // in the chat output and the console log
    };
    const Case cases[] = {{1, printed}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.echo));
        std::filesystem::remove(folder / "logs" / "console.log");
        world.showFps = 0;
        BASEIFACE& hud = Make(&world);
        IFACECONSOLE* console = hud.GetConsole();
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(world.console, console);
        EXPECT_EQ(TheHost().context.console, console);
        console->SetEcho(c.echo);

        PrintThroughTheRecords();
        EXPECT_EQ(Lines(console), c.shown);
        EXPECT_EQ(ConsoleLog(), c.shown);
        EXPECT_TRUE(worldConsole.lines.empty());
        EXPECT_TRUE(hostConsole.lines.empty());
        huds.clear();
    }
}

TEST_F(BaseIfaceConsoleTest, TheDestructorGivesEachRecordItsConsoleBackAndLaterLinesReachIt) {
    Make(&world).GetConsole()->SetEcho(1);
    huds.clear();
    EXPECT_EQ(world.console, &worldConsole);
    EXPECT_EQ(TheHost().context.console, &hostConsole);
    // A console left behind would be deleted by now: these would print into freed memory.
    PrintThroughTheRecords();
    EXPECT_EQ(worldConsole.lines, (std::vector<std::string>{"Trigger: Dummy #1 ", "\rShowFPS : TRUE"}));
    EXPECT_EQ(hostConsole.lines, std::vector<std::string>{"WORLDCLIENT : Load World worlds\\test.bsp"});
}

TEST_F(BaseIfaceConsoleTest, HudsOneAfterTheOtherOrOverlappingLeaveTheLivingOnesConsoleInPlace) {
    // Steps: +n makes HUD n, -n deletes it. The records hold the console of the last made
    // HUD still alive, else the recording consoles.
    struct Case {
        const char* name;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"in turn", {+1, -1, +2, -2}},
        {"overlapping, the later goes first", {+1, +2, -2, -1}},
        {"overlapping, the earlier goes first", {+1, +2, -1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, std::unique_ptr<BASEIFACE>>> living;
        int line = 0;
        for (int step : c.steps) {
            SCOPED_TRACE(step);
            if (step > 0) {
                living.emplace_back(step, std::make_unique<BASEIFACE>(&world, nullptr));
                living.back().second->GetConsole()->SetEcho(1);
            } else {
                std::erase_if(living, [step](const auto& entry) { return entry.first == -step; });
            }
            CONSOLE* expected = living.empty() ? static_cast<CONSOLE*>(&worldConsole) : living.back().second->GetConsole();
            CONSOLE* expectedHost = living.empty() ? static_cast<CONSOLE*>(&hostConsole) : expected;
            EXPECT_EQ(world.console, expected);
            EXPECT_EQ(TheHost().context.console, expectedHost);
            const std::string text = "line " + std::to_string(++line);
            world.console->Print(text.c_str());
            TheHost().context.console->Print(text.c_str());
            if (living.empty()) {
                ASSERT_FALSE(worldConsole.lines.empty());
                EXPECT_EQ(worldConsole.lines.back(), text);
                ASSERT_FALSE(hostConsole.lines.empty());
                EXPECT_EQ(hostConsole.lines.back(), text);
            } else {
                const std::vector<std::string> shown = Lines(living.back().second->GetConsole());
                ASSERT_GE(shown.size(), 2u);
                EXPECT_EQ(shown.back(), text);
                EXPECT_EQ(shown[shown.size() - 2], text);
            }
        }
        worldConsole.lines.clear();
        hostConsole.lines.clear();
    }
}

TEST_F(BaseIfaceConsoleTest, TheHostsOwnRecordAsTheWorldsIsTakenAndGivenBackOnce) {
    BASEIFACE& hud = Make(TheHost().GetContext());
    EXPECT_EQ(TheHost().context.console, hud.GetConsole());
    huds.clear();
    EXPECT_EQ(TheHost().context.console, &hostConsole);
    EXPECT_EQ(world.console, &worldConsole) << "another record is not touched";
}

// The sample bindings: W walks forward, E is "Use", TAB is "I.F.A.C.E.".
TEST_F(BaseIfaceConsoleTest, KeysHeldAsTheHudComesUpAreDroppedForThatFrameAndMovementGoesOn) {
    std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data" / "ini" / "keys.def",
                               folder / "ini" / "keys.def");
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetSearchFolders({}));
    ASSERT_TRUE(SetBaseFolder(folder.path().string()));
    INPUTOWNER owner;
    INPUTMGR input(&owner);
    // The manager polls only with a receiver in its chain.
    struct : INPUTOBJECT {
        BYTE OnInput() override { return 0; }
    } receiver;
    input.AddReceiver(&receiver);
    struct Case {
        bool makeHud;
        bool use, iface, forward;
    };
    const Case cases[] = {{false, true, true, true}, {true, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.makeHud);
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        for (std::uint8_t key : {std::uint8_t{'W'}, std::uint8_t{'E'}, std::uint8_t{0x09}})
            platform::testing::SetKeyDown(key, true);
        CaptureKeyboardState();
        input.Poll(true);
        if (c.makeHud) Make(&world);
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(InputAction::Use), c.use);
        EXPECT_EQ(INPUTOBJECT::IsKeyPressed(BASEIFACE::IfaceAction), c.iface);
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(InputAction::Forward), c.forward);
        if (c.makeHud) {
            // The HUD's first frames take no I.F.A.C.E. press: it stays out of cursor mode.
            BASEIFACE& hud = *huds.back();
            hud.TakeTypedKeys();
            ASSERT_TRUE(hud.Draw(0.1f, 1));
            ASSERT_TRUE(hud.Draw(0.2f, 1));
            EXPECT_EQ(hud.GetEnteredMode(), HudMode::Play);
            // The next poll finds the keys still held.
            CaptureKeyboardState();
            input.Poll(true);
            EXPECT_TRUE(INPUTOBJECT::IsKeyDown(InputAction::Use));
            huds.clear();
        }
    }
    platform::testing::ResetKeyboard();
}

}  // namespace baseifaceconsoletest
