// The main-menu screen on the host's real paths: its stack, its local-message routing and
// its input chain, the engine manager on the headless driver, and either a component
// that writes down what the screen gives it (the screen's own routing) or the real
// main-menu component with its shell. "-offline" and "-nethost" start their worlds.
#include "mainmenu/mainmenuproxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/direct3ddevice.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/devsettings.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "kelvara/worldclient.h"
#include "mainmenu/mainmenudef.h"
#include "mainmenu/uishell.h"
#include "net/addresses.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_sound.h"
#include "tests/support/menushell.h"
#include "tests/support/recordingconsole.h"
#include "tools/mksound/soundwriter.h"
#include "worldactor/player/worldctrlplayer.h"

namespace mainmenuproxy_test {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

constexpr int kF12 = 123;  // bound to "Screenshot" in the fixture's keys
constexpr int kEnter = 13;
// 127.0.0.1 as the socket layer keeps it: network order in memory.
constexpr std::uint32_t kLoopback = 0x0100007Fu;

// A host with its real local-message routing (screen stack, input chain) and no
// start-up. Never deleted: its destructor ends the process.
class ScreenHost : public BASEHOST {
public:
    // The host is built on the first call and shared by the whole test run, so what one test
    // changes in it stays until SetUp or TearDown puts it back.
    static ScreenHost& Get() {
        static ScreenHost* host = [] {
            auto* made = new ScreenHost();
            g_ConstructingHost = nullptr;  // the bare constructor announces itself
            return made;
        }();
        return *host;
    }

private:
    ScreenHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// A console that counts its per-frame draws.
class DrawnConsole : public testfiles::RecordingConsole {
public:
    int Draw() override { return ++draws; }
    int draws = 0;
};

// One message as it arrived. The size is kept as it was given, even with null data, and the bytes
// then stay empty; a test can so tell "one byte" from "nothing".
struct Given {
    std::uint16_t id;
    std::int32_t size;
    std::vector<BYTE> bytes;
};

// The component in the routing tests: what the screen gives it, written down.
class RecordingMenu : public MAINMENU {
public:
    // The flag belongs to the test and has to outlive the component. It is the way to learn of the
    // deletion, since the component's own fields can't be read afterwards.
    ~RecordingMenu() override {
        if (gone) *gone = true;
    }
    // The time is recorded before the hook runs, and the answer is read after it, so a hook can
    // still change how this very frame ends. A false answer makes the screen release the component
    // and leave.
    bool Frame(float seconds) override {
        frames.push_back(seconds);
        if (duringFrame) duringFrame();
        return keep;
    }
    bool Receive(std::uint16_t id, std::int32_t size, void* data) override {
        Given given{id, size, {}};
        // The bytes are copied because senders pass data from their own stack, which is valid for
        // the length of the call only.
        if (data && size > 0) given.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        // 1012 carries the address of a text, not the text itself: eight bytes, one pointer of a
        // 64-bit build. The saved bytes would only hold that address, so the text is read here,
        // while the sender still has it. A null text is recorded as an empty string.
        if (id == 1012 && data && size == 8) {
            const char* text = nullptr;
            std::memcpy(&text, data, sizeof text);
            failures.emplace_back(text ? text : "");
        }
        received.push_back(std::move(given));
        return answer;
    }
    void OnConsoleText(const char* text) override { lines.emplace_back(text ? text : "(null)"); }
    void OnChar(int character) override { chars.push_back(character); }
    void OnKey(int key) override { keys.push_back(key); }

    std::vector<std::uint16_t> Ids() const {
        std::vector<std::uint16_t> ids;
        for (const Given& g : received) ids.push_back(g.id);
        return ids;
    }
    // Counts the deliveries since the list was last cleared; several tests clear it between steps
    // so that an earlier message isn't counted again.
    int Count(std::uint16_t id) const {
        return int(std::count_if(received.begin(), received.end(), [&](const Given& g) { return g.id == id; }));
    }

    std::vector<float> frames;
    std::vector<Given> received;
    std::vector<std::string> failures, lines;
    std::vector<int> chars, keys;
    // Answered by Frame. Set to false, it plays a component that wants the menu to end.
    bool keep = true;
    // Answered by Receive for whatever id comes in, so a test can check that the screen hands the
    // component's answer on unchanged.
    bool answer = true;
    bool* gone = nullptr;
    std::function<void()> duringFrame;
};

// The newest recording component. The screen that asked for it deletes it, so the pointer must not
// be followed once that screen is gone.
RecordingMenu* g_made = nullptr;
// While set, the creator below answers null, as if there were no component of this type.
bool g_refuse = false;

COMPONENT* mainmenuproxy_test_Create(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                     std::int32_t, const std::byte*, float) {
    // The screen has to ask for exactly this category and type; any other request gets null, and
    // the start-up then fails as in the refused case.
    if (category != 9 || typeId != 40002 || g_refuse) return nullptr;
    return g_made = new RecordingMenu;
}

bool mainmenuproxy_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // The list ends at the TYPEIDLIST_END entry, so a type added here has to stand before it.
    static constexpr std::int32_t list[] = {40002, TYPEIDLIST_END};
    return CopyTypeIdList(list, count, ids);
}

CREATORRECORD* mainmenuproxy_test_Maker() {
    return new CREATORRECORD{mainmenuproxy_test_Create, mainmenuproxy_test_List};
}

// The makers decide which component a screen gets: the first list leads to RecordingMenu, the
// second to the real interface and world-actor creators. A test chooses one before it makes its
// screen.
constexpr CREATORMAKER kRecordingMakers[] = {mainmenuproxy_test_Maker};
constexpr CREATORMAKER kRealMakers[] = {MakeInterfaceCreator, MakeWorldActorCreator};

// What a world client was made from, copied as the world client copies it.
struct Made {
    std::uint64_t address = 0;
    std::string user, password;
    // The tests expect 0 for the port and often for the slot. Starting from 99, a field that was
    // not copied can't pass for a real 0.
    std::uint32_t localPort = 99, slot = 99;
    LOCALRECEIVER* owner = nullptr;
    // Taken while the client is being made, because the screen wipes its buffer right afterwards;
    // a later look would find zeros only.
    std::string heldPassword;  // the screen's own copy at that moment
};

// A world screen that stays for some frames; like the world client, its end sends 1016
// with one byte through the host.
class TestClient : public GAMECLASS {
public:
    TestClient(HOSTCONTEXT* context, int frames, bool announceEnd) : context(context), frames(frames), announceEnd(announceEnd) {}
    ~TestClient() override {
        *ended = true;
        // Online clients announce their end and offline ones don't. The screen therefore hears
        // 1016 from the first, but has to notice by itself that the second is gone.
        if (announceEnd && context->host) {
            BYTE one = 1;
            context->host->Receive(1016, sizeof one, &one);
        }
    }
    bool Update(void*) override {
        ++updates;
        // The count goes down before the comparison: with frames = 2 the first call leaves 1 and
        // answers true, the second leaves 0 and answers false, and the host deletes the screen in
        // that tick.
        return --frames > 0;
    }
    HOSTCONTEXT* context;
    int frames;
    bool announceEnd;
    int updates = 0;
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);  // outlives the screen that made it
};

// The screen with makers of its own.
class TestScreen : public MAINMENUPROXY {
public:
    TestScreen(HOSTCONTEXT* context, bool enterAtOnce) : MAINMENUPROXY(context, enterAtOnce), context(context) {}
    // Stands in for the making of the real client. The record is written down before the possible
    // failure, so a failed try is counted in made as well.
    GAMECLASS* MakeWorldClient(const WORLDENTRYINFO& record) override {
        Made copy;
        copy.address = record.netHostAddress;
        // The texts become strings here because the record points into the screen's buffers, which
        // are cleared after this call.
        copy.user = record.userName ? record.userName : "(null)";
        copy.password = record.password ? record.password : "(null)";
        copy.localPort = record.localPort;
        copy.slot = record.characterSlot;
        copy.owner = record.owner;
        copy.heldPassword = GetHeldPassword();
        made.push_back(copy);
        if (!failWith.empty()) {
            // A failing client can report in two ways: it tells its owner the bare reason and then
            // throws, or it only throws. The screen must show one reason in both cases, so both
            // can be played.
            if (tellOwner) {
                const char* text = failWith.c_str();
                // The data is the address of the pointer, not of the characters: the receiver
                // expects exactly one pointer's size and reads the text through it.
                record.owner->Receive(WORLDCLIENT::FailedMessage, sizeof text, &text);
            }
            throw EXCEPTION("WORLDCLIENT : Connection failed : %s", failWith.c_str());
        }
        // The shared flag is copied at once, since the client is deleted by the host and its own
        // member goes with it.
        client = new TestClient(context, clientFrames, true);
        clientEnded = client->ended;
        return client;
    }
    // An offline client has no owner to tell, so the exception's text is the only source of the
    // reason.
    GAMECLASS* MakeOfflineClient() override {
        ++offlineMade;
        if (!failWith.empty()) throw EXCEPTION("%s", failWith.c_str());
        client = new TestClient(context, clientFrames, false);
        clientEnded = client->ended;
        return client;
    }

    HOSTCONTEXT* context;
    std::vector<Made> made;
    int offlineMade = 0;
    // Not empty, it makes both makers throw. It is read when a client is made, so a test may set
    // it after the push and before the next tick.
    std::string failWith;
    bool tellOwner = true;
    int clientFrames = 2;
    TestClient* client = nullptr;
    // Starts as a real false flag, so it can be read before there has been a client.
    std::shared_ptr<bool> clientEnded = std::make_shared<bool>(false);
};

class MainMenuScreen : public testsupport::MenuShellTest {
protected:
    void SetUp() override {
        MenuShellTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function; without this test the rest
        // would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // The start switches are globals that the whole process shares. They are saved before they
        // are cleared, in the order of the fields of saved_, so a test that sets one can't start a
        // world in the next test.
        saved_ = {g_OfflineStart, g_NetHostStart, g_NetHostAddress, g_OfflineWorld};
        g_OfflineStart = g_NetHostStart = false;
        g_made = nullptr;
        g_refuse = false;
        WriteFile(Folder() / "ini" / "keys.def", "bind \"W\" \"Forward\"\nbind \"F12\" \"Screenshot\"\n");
        ScreenHost& host = ScreenHost::Get();
        ASSERT_NO_THROW(host.inputMgr = std::make_unique<INPUTMGR>(&inputOwner_));
        // There are two contexts: the host's own, which needs the engine manager for its ticks,
        // and the fixture's context_, which is given to the screens. Both are set here.
        host.context.engineManager = &*manager_;
        context_.host = &host;
        context_.console = &startConsole_;
        GetTimeMs();
    }
    void TearDown() override {
        if (ScreenHost::Get().stack) {
            ScreenHost& host = ScreenHost::Get();
            while (host.stack->Next()) delete host.stack->Next();
            // Its destructor writes "ini\keys.ini": while the folder is still there.
            host.inputMgr.reset();
            // The host outlives the fixture, so its pointer to the fixture's manager has to go
            // before the manager does.
            host.context.engineManager = nullptr;
            // These two are reset because they would otherwise carry the order of the screens and
            // the time of the last frame over into the next test.
            host.runSecondScreenFirst = 0;
            host.lastFrameTime = 0;
        }
        g_OfflineStart = saved_.offline;
        g_NetHostStart = saved_.netHost;
        g_NetHostAddress = saved_.address;
        g_OfflineWorld = saved_.world;
        MenuShellTest::TearDown();
    }

    ScreenHost& Host() { return ScreenHost::Get(); }
    void UseRecordingMenu() { UseComponents(kRecordingMakers); }
    void UseRealMenu() { UseComponents(kRealMakers); }
    // TestScreen is the usual choice; one test names MAINMENUPROXY itself so that the screen's own
    // world-client maker runs.
    template <class Screen = TestScreen>
    Screen* Push(bool enterAtOnce = false) {
        auto* screen = new Screen(&context_, enterAtOnce);
        // The stack takes the screen over: deleting its entry, by the host or by a test, deletes
        // the screen too.
        Host().PushScreen(screen, nullptr);
        return screen;
    }
    // One host tick: the input chain polled and dispatched, the top screen updated.
    void Tick(std::uint32_t ms = 20) {
        // The clock moves first, so the tick sees a new time; with the default, frames lie 20 ms
        // apart.
        clock_.AdvanceMs(ms);
        Host().Tick();
    }
    GAMECLASS* Top() { return Host().stack->Next() ? Host().stack->Next()->screen : nullptr; }
    // Count includes the stack's own base entry, which holds no screen. With the menu alone the
    // result is 1, with a world client above it 2.
    std::size_t Screens() { return Host().stack->Count() - 1; }
    // Whether the object is in the host's input chain (taken out and put back when it is).
    bool Chained(INPUTOBJECT* object) {
        // The answer of RemoveReceiver is the only question the chain is asked. A found object is
        // put back by AddReceiver, so the check leaves it registered, though not necessarily at
        // its old place.
        if (!Host().inputMgr->RemoveReceiver(object)) return false;
        Host().inputMgr->AddReceiver(object);
        return true;
    }
    // Only the pointers are stored, so the caller's texts have to live until the record has been
    // received.
    static WORLDENTRYINFO Entry(const char* user, const char* password, std::uint32_t slot, std::uint32_t port) {
        WORLDENTRYINFO record{};
        record.netHostAddress = MakeAddressValue(kLoopback, port);
        record.userName = user;
        record.password = password;
        record.localPort = 0;
        record.characterSlot = slot;
        // Left null on purpose: the screen has to put itself in as the owner, which the entry
        // tests check.
        record.owner = nullptr;
        return record;
    }
    void SetAccount(const std::string& user, const std::string& password) {
        NETHOSTACCOUNT current;
        ReadNetHostAccount(*GetConfigManager(), current);  // registers both
        GetConfigManager()->Find("dev.nethostuser")->SetText(user);
        GetConfigManager()->Find("dev.nethostpassword")->SetText(password);
    }
    // The loudest sample of the next frames of the sound output.
    static int Loudest(std::size_t frames) {
        int loudest = 0;
        // The samples are widened to int before the absolute value is taken, so the lowest one,
        // -32768, gives 32768.
        for (std::int16_t s : platform::testing::PullSoundFrames(frames)) loudest = std::max(loudest, std::abs(int(s)));
        return loudest;
    }
    // Joins each file below the log folder, so one search shows whether a password was written to
    // whichever log.
    std::string AllLogs() const {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(Folder() / "logs"))
            if (entry.is_regular_file()) text += ReadFile(entry.path());
        return text;
    }

    INPUTOWNER inputOwner_;
    // The console that stands in the context before a menu starts. A menu that ends has to put it
    // back.
    DrawnConsole startConsole_;
    struct {
        bool offline, netHost;
        std::uint64_t address;
        std::string world;
    } saved_{};
};

// ---- start-up and the end

TEST_F(MainMenuScreen, StartUpInstallsTheConsoleTheMenuWorldAndTheInputAndAsksForQuickEnterOnlyWhenTold) {
    UseRecordingMenu();
    for (bool enterAtOnce : {false, true}) {
        SCOPED_TRACE(enterAtOnce);
        auto* screen = Push(enterAtOnce);
        RecordingMenu* menu = g_made;
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(screen->GetComponent(), menu);
        EXPECT_EQ(context_.console, static_cast<CONSOLE*>(screen));
        ASSERT_NE(screen->GetMenuWorld(), nullptr);
        EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
        EXPECT_TRUE(Chained(screen));
        if (enterAtOnce) {
            // With quick entry the component hears 1026 and nothing else during the start-up.
            ASSERT_EQ(menu->Ids(), (std::vector<std::uint16_t>{1026}));
            const Given& start = menu->received[0];
            ASSERT_EQ(start.size, 16);
            std::int32_t key = 0, count = 0;
            BYTE* value = nullptr;
            // The 16 bytes are taken apart by offset: a 32-bit key at 0, a 32-bit count at 4 and a
            // pointer at 8. Here that gives key 2 and count 1. The pointer is only compared with
            // null, because what it points to need not outlast the message.
            std::memcpy(&key, start.bytes.data(), 4);
            std::memcpy(&count, start.bytes.data() + 4, 4);
            std::memcpy(&value, start.bytes.data() + 8, 8);
            EXPECT_EQ(key, 2);
            EXPECT_EQ(count, 1);
            EXPECT_NE(value, nullptr);
        } else {
            EXPECT_TRUE(menu->received.empty());
        }
        bool gone = false;
        menu->gone = &gone;
        delete Host().stack->Next();
        EXPECT_TRUE(gone);
        EXPECT_EQ(context_.console, &startConsole_);
        EXPECT_EQ(context_.worldManager, nullptr);
        EXPECT_FALSE(Host().inputMgr->RemoveReceiver(screen)) << "out of the chain";
    }
}

TEST_F(MainMenuScreen, AWorldOnTheCommandLineKeepsTheMenuFromItsOwnLogin) {
    UseRecordingMenu();
    // Each switch alone and both together. The screen is made with quick entry on, so without a
    // switch 1026 would arrive, as the test before shows.
    struct Case {
        bool offline, netHost;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        g_OfflineStart = c.offline;
        g_NetHostStart = c.netHost;
        // The screen is not pushed, since only the constructor's work is looked at; the test
        // therefore deletes it itself.
        auto* screen = new TestScreen(&context_, true);
        EXPECT_EQ(g_made->Count(1026), 0) << c.offline << c.netHost;
        delete screen;
    }
}

TEST_F(MainMenuScreen, AMissingComponentFailsTheStartUpAndLeavesNothingBehind) {
    UseRecordingMenu();
    g_refuse = true;
    try {
        // The constructor throws, so no destructor of the screen runs. The console and the menu
        // world have to be undone by the constructor itself, which the checks after the block rely
        // on.
        TestScreen screen(&context_, false);
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& error) {
        EXPECT_STREQ(error.GetText(), "MAINMENUPROXY : MAINMENU Init Failed (maybe terminal.dll not found or outdated)");
    }
    EXPECT_EQ(context_.console, &startConsole_);
    EXPECT_EQ(context_.worldManager, nullptr);
}

TEST_F(MainMenuScreen, TheRealComponentsFailureLeavesThroughTheConstructorAfterTheUndo) {
    UseRealMenu();
    // One missing picture is enough to make the real component fail. The failure then comes from
    // inside its initialisation, not from a creator that answers null.
    fs::remove(Folder() / "GFX" / "MainMenu" / "mmbuttons1.bmp");
    EXPECT_THROW(TestScreen(&context_, false), EXCEPTION);
    EXPECT_EQ(context_.console, &startConsole_);
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(CUIShell::Current(), nullptr);
    EXPECT_NE(ErrorLog().find("MAINMENUDEF : Init Failed."), std::string::npos) << ErrorLog();
    EXPECT_NE(ErrorLog().find("mmbuttons1.bmp"), std::string::npos) << "the cause is logged\n" << ErrorLog();
}

TEST_F(MainMenuScreen, TheComponentsEndReleasesEverythingAndTheScreenLeavesTheStack) {
    UseRecordingMenu();
    // A screen below, so that the stack is not empty when the menu goes (the host would end).
    auto* below = new TestClient(&context_, 1000, false);
    Host().PushScreen(below, nullptr);
    auto* screen = Push();
    bool gone = false;
    g_made->gone = &gone;
    Tick();
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    // From here one tick does it all: Frame answers false, the component is released, the screen's
    // Update answers false and the host deletes the screen.
    g_made->keep = false;
    Tick();
    EXPECT_TRUE(gone);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(below)) << "the screen answered false and was deleted";
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(context_.console, &startConsole_);
    EXPECT_EQ(manager_->GetFrameState(), GENMGR_FrameIdle) << "the frame it began is closed";
}

TEST_F(MainMenuScreen, CloseEndsTheMenuAtItsNextFrame) {
    UseRecordingMenu();
    auto* below = new TestClient(&context_, 1000, false);
    Host().PushScreen(below, nullptr);
    auto* screen = Push();
    bool gone = false;
    g_made->gone = &gone;
    int frames = 0;
    g_made->duringFrame = [&] { ++frames; };
    Tick();
    // Close only asks for the end. The component is still there until the next tick, but gets no
    // further frame, so the count stays at the 1 from the tick before.
    screen->Close();
    Tick();
    EXPECT_TRUE(gone);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(below));
    EXPECT_EQ(frames, 1) << "no frame after Close";
    EXPECT_EQ(context_.console, &startConsole_);
}

// ---- the frame

TEST_F(MainMenuScreen, TheComponentGetsAbsoluteSecondsEachFrameAndTheConsoleDraws) {
    UseRecordingMenu();
    auto* screen = Push();
    RecordingMenu* menu = g_made;
    context_.console = &startConsole_;  // a console of the test's in the context, to count its draws
    // A jump of 100 seconds tells the two kinds of time apart: an absolute time is now above 100,
    // while a frame's length would be 0.02 or 0.25.
    clock_.AdvanceMs(100000);
    Tick(20);
    Tick(250);
    ASSERT_EQ(menu->frames.size(), 2u);
    EXPECT_FLOAT_EQ(menu->frames[1], static_cast<float>(GetTimeMs()) / 1000.0f);
    EXPECT_FLOAT_EQ(screen->GetCurrentTime(), menu->frames[1]);
    // 250 ms are 0.25 s. The tolerance is there because the two times are rounded to float before
    // they are subtracted.
    EXPECT_NEAR(menu->frames[1] - menu->frames[0], 0.25f, 0.002f);
    EXPECT_GT(menu->frames[0], 100.0f) << "seconds of the clock, not a frame's length";
    EXPECT_EQ(startConsole_.draws, 2);
    EXPECT_EQ(manager_->GetFrameState(), GENMGR_FrameIdle);
}

TEST_F(MainMenuScreen, ALostDeviceSkipsTheFrameUntilItIsBackThenTheComponentHearsOf1016Once) {
    UseRecordingMenu();
    Push();
    RecordingMenu* menu = g_made;
    context_.console = &startConsole_;
    Tick();
    ASSERT_EQ(menu->frames.size(), 1u);
    IDirect3DDevice9* device = Direct3DDevice_Current()->device;
    // A lost device can't be reset yet, so the ticks that follow find no way back and must leave
    // the component and the console alone.
    platform::d3d9::testing::MakeDeviceLost(device);
    Tick();
    Tick();
    EXPECT_TRUE(manager_->IsDeviceLost());
    EXPECT_EQ(menu->frames.size(), 1u) << "no component frame while lost";
    EXPECT_EQ(startConsole_.draws, 1) << "nor the rest of the frame";
    EXPECT_EQ(menu->Count(1016), 0);

    // Now a reset can succeed. The next tick brings the device back, runs a frame and sends 1016
    // in that same tick.
    platform::d3d9::testing::MakeDeviceResettable(device);
    Tick();
    EXPECT_EQ(menu->frames.size(), 2u);
    ASSERT_EQ(menu->Count(1016), 1);
    EXPECT_EQ(menu->received.back().id, 1016);
    // Size 0 marks the 1016 after a device reset; the one after a world session carries one byte.
    EXPECT_EQ(menu->received.back().size, 0);
    Tick();
    EXPECT_EQ(menu->Count(1016), 1) << "once";
    EXPECT_EQ(manager_->GetFrameState(), GENMGR_FrameIdle);
}

// ---- world entry

TEST_F(MainMenuScreen, TwoEntriesBeforeAFramePushOneWorldClientAndTheSecondRecordWins) {
    UseRecordingMenu();
    auto* screen = Push();
    Tick();
    // Arrays rather than literals, because the texts are overwritten below to show that the screen
    // doesn't read the sender's memory later.
    char user1[] = "first", pass1[] = "one-secret", user2[] = "second", pass2[] = "two-secret";
    WORLDENTRYINFO a = Entry(user1, pass1, 1, 9001), b = Entry(user2, pass2, 3, 9002);
    // Receiving an entry only stores it. Nothing is pushed before the next tick, and so a second
    // entry can still replace the first: of ports 9001 and 9002, only 9002 is used.
    EXPECT_TRUE(Host().Receive(1014, sizeof a, &a));
    EXPECT_TRUE(Host().Receive(1014, sizeof b, &b));
    EXPECT_TRUE(screen->IsEntryPending());
    EXPECT_FALSE(Chained(screen)) << "the menu lets go of the keys";
    EXPECT_EQ(g_made->Count(1014), 0) << "the screen keeps 1014";
    // The sender's texts are its own: changed afterwards, the copy stays.
    std::strcpy(user2, "XXXXXX");
    std::strcpy(pass2, "XXXXXXXXXX");
    EXPECT_STREQ(screen->GetHeldUserId(), "second");
    EXPECT_EQ(screen->GetWorldEntry().owner, static_cast<LOCALRECEIVER*>(screen));
    // Two pointers are compared here, not two texts: the stored record must point into the
    // screen's own buffer.
    EXPECT_EQ(screen->GetWorldEntry().password, screen->GetHeldPassword());

    Tick();
    ASSERT_EQ(screen->made.size(), 1u);
    EXPECT_EQ(screen->made[0].user, "second");
    EXPECT_EQ(screen->made[0].password, "two-secret");
    EXPECT_EQ(screen->made[0].heldPassword, "two-secret");
    EXPECT_EQ(screen->made[0].slot, 3u);
    EXPECT_EQ(screen->made[0].address, MakeAddressValue(kLoopback, 9002));
    EXPECT_EQ(screen->made[0].owner, static_cast<LOCALRECEIVER*>(screen));
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
    EXPECT_EQ(Screens(), 2u);
    EXPECT_FALSE(screen->IsEntryPending());
    // The whole buffer is checked, not just its first byte. A zero at the front would make the
    // text look empty and still leave the other characters in memory.
    const char* held = screen->GetHeldPassword();
    EXPECT_TRUE(std::all_of(held, held + MAINMENUPROXY::HeldTextSize, [](char c) { return c == 0; }))
        << "the screen's copy of the password is wiped once the world client has its own";
    // Both passwords contain "secret", so one search covers the replaced entry as well as the used
    // one.
    EXPECT_EQ(AllLogs().find("secret"), std::string::npos);
}

TEST_F(MainMenuScreen, AnEntrySentDuringTheComponentsFrameIsPushedAtTheEndOfThatFrame) {
    UseRecordingMenu();
    auto* screen = Push();
    RecordingMenu* menu = g_made;
    WORLDENTRYINFO record = Entry("user", "pw", 0, 9000);
    bool sent = false;
    menu->duringFrame = [&] {
        // The hook runs with each component frame; the flag keeps it to a single entry.
        if (sent) return;
        sent = true;
        Host().Receive(1014, sizeof record, &record);
    };
    // One tick is enough, because the screen looks for a pending entry after the component's frame
    // and not before it.
    Tick();
    EXPECT_EQ(screen->made.size(), 1u);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
}

TEST_F(MainMenuScreen, AWorldEntryOfAnotherSizeOrWithoutDataIsRefused) {
    UseRecordingMenu();
    auto* screen = Push();
    WORLDENTRYINFO record = Entry("u", "p", 0, 9000);
    // A record has 40 bytes. The sizes tried are zero, a single pointer, one byte too few, one too
    // many and twice the record; each must be refused without touching the pending state.
    for (std::uint32_t size : {0u, 8u, 39u, 41u, 80u}) {
        EXPECT_FALSE(screen->HandleMessage(1014, size, &record)) << size;
    }
    EXPECT_FALSE(screen->HandleMessage(1014, sizeof record, nullptr));
    EXPECT_FALSE(screen->IsEntryPending());
    EXPECT_TRUE(Chained(screen)) << "the menu keeps the keys";
    Tick();
    EXPECT_TRUE(screen->made.empty());
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
}

TEST_F(MainMenuScreen, AfterTheWorldClientTheInputIsRegisteredEveryFrameUntil1024AndStaysOneEntry) {
    UseRecordingMenu();
    auto* screen = Push();
    WORLDENTRYINFO record = Entry("u", "p", 0, 9000);
    Host().Receive(1014, sizeof record, &record);
    Tick();  // pushes the world client
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
    EXPECT_TRUE(screen->IsReRegistering());
    Tick();  // the client's first frame
    Tick();  // its last: the menu is on top again
    EXPECT_TRUE(*screen->clientEnded);
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    EXPECT_EQ(g_made->Count(1016), 1) << "the client's end, through the host";
    EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());

    for (int frame = 0; frame < 3; ++frame) {
        // The entry is taken out so that the tick has to put it back. After the tick the first
        // removal succeeds and the second fails, which shows that repeated registering doesn't
        // pile up entries.
        Host().inputMgr->RemoveReceiver(screen);
        Tick();
        EXPECT_TRUE(Host().inputMgr->RemoveReceiver(screen)) << "registered again at frame " << frame;
        EXPECT_FALSE(Host().inputMgr->RemoveReceiver(screen)) << "once: one entry";
    }
    // Typed keys reach the component through the chain.
    Tick();
    // The event only waits in the input manager; the tick after it carries it through the chain to
    // the component.
    Host().inputMgr->KeyEvent(kEnter);
    Tick();
    EXPECT_NE(std::find(g_made->keys.begin(), g_made->keys.end(), kEnter), g_made->keys.end());

    EXPECT_TRUE(Host().Receive(1024, 0, nullptr));
    EXPECT_FALSE(screen->IsReRegistering());
    Host().runSecondScreenFirst = 0;  // only the menu is left to run
    // Taken out once more: had registering gone on, the following tick would put the screen back
    // and Chained would find it.
    Host().inputMgr->RemoveReceiver(screen);
    Tick();
    EXPECT_FALSE(Chained(screen)) << "no longer registered each frame";
}

TEST_F(MainMenuScreen, AWorldClientThatFailsToStartLeavesTheMenuOnTheLoginPageWithTheReason) {
    UseRecordingMenu();
    auto* screen = Push();
    RecordingMenu* menu = g_made;
    // With the owner told, the bare reason is shown and the exception that follows adds no second
    // one. Without that, the exception's whole text is shown, prefix included.
    struct Case {
        bool tellOwner;
        const char* shown;
    } cases[] = {{true, "the NetHost refused"},
                 {false, "WORLDCLIENT : Connection failed : the NetHost refused"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tellOwner);
        // Both rounds use the same screen and component, so the records of the first are cleared.
        // The list of made clients is not, hence 1 and then 2 below.
        menu->received.clear();
        menu->failures.clear();
        screen->failWith = "the NetHost refused";
        screen->tellOwner = c.tellOwner;
        WORLDENTRYINFO record = Entry("u", "my-secret", 0, 9000);
        Host().Receive(1014, sizeof record, &record);
        Tick();
        ASSERT_EQ(screen->made.size(), c.tellOwner ? 1u : 2u);
        EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
        EXPECT_EQ(Screens(), 1u);
        ASSERT_EQ(menu->failures.size(), 1u) << "one reason for the login page";
        EXPECT_EQ(menu->failures[0], c.shown);
        // The reason first, then the menu rebuilt as after a world session.
        const auto ids = menu->Ids();
        const auto at1012 = std::find(ids.begin(), ids.end(), 1012);
        const auto at1016 = std::find(ids.begin(), ids.end(), 1016);
        ASSERT_NE(at1016, ids.end());
        EXPECT_LT(at1012, at1016);
        // One byte, as when a real session ends; the component can't tell a failed start from a
        // finished world by this message.
        EXPECT_EQ(menu->received[std::size_t(at1016 - ids.begin())].size, 1);
        EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
        const char* held = screen->GetHeldPassword();
        EXPECT_TRUE(std::all_of(held, held + MAINMENUPROXY::HeldTextSize, [](char ch) { return ch == 0; }));
        // The keys were let go when the entry arrived. They come back with the menu's next frame,
        // not during the failed start, so another tick is needed.
        Tick();
        EXPECT_TRUE(Chained(screen)) << "the keys are the menu's again";
    }
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("MAINMENU : the world did not start: WORLDCLIENT : Connection failed : the NetHost refused"),
              std::string::npos)
        << errors;
    EXPECT_EQ(AllLogs().find("my-secret"), std::string::npos);
}

// ---- the menu over a running world

TEST_F(MainMenuScreen, ReEntryAndLeavingRestoreTheRightConsoleAndTheLeavingEndsTheMenu) {
    UseRecordingMenu();
    testfiles::RecordingConsole worldConsole;
    struct Case {
        const char* what;
        // The data of 1025 chooses the console: a first byte of 0 brings back the one found when
        // the menu was re-entered, here the world's. A byte of 1, or no data, brings back the one
        // from before the menu started.
        std::vector<BYTE> data;
        bool reEntryConsole;
    } cases[] = {
        {"data byte 0", {0}, true},
        {"data byte 1", {1}, false},
        {"no data", {}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* screen = Push();
        RecordingMenu* menu = g_made;
        WORLDENTRYINFO record = Entry("u", "p", 0, 9000);
        // The client must still be running when the menu returns above it, so it gets far more
        // frames than the test uses.
        screen->clientFrames = 1000;
        Host().Receive(1014, sizeof record, &record);
        Tick();
        ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
        context_.console = &worldConsole;  // the world's console while it runs
        context_.worldManager = nullptr;

        menu->received.clear();
        // The menu already lies below the client in the stack; 1024 through the host brings it to
        // the top without a tick.
        EXPECT_TRUE(Host().Receive(1024, 0, nullptr));
        EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen)) << "the menu goes on top";
        EXPECT_EQ(context_.console, static_cast<CONSOLE*>(screen));
        EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
        EXPECT_TRUE(Chained(screen));
        EXPECT_EQ(menu->Ids(), (std::vector<std::uint16_t>{1016, 1024})) << "1016 through the host, then 1024";
        EXPECT_EQ(menu->received[0].size, 0);

        menu->received.clear();
        EXPECT_TRUE(Host().Receive(1025, std::uint32_t(c.data.size()), c.data.empty() ? nullptr : c.data.data()));
        EXPECT_EQ(context_.console, c.reEntryConsole ? static_cast<CONSOLE*>(&worldConsole)
                                                     : static_cast<CONSOLE*>(&startConsole_));
        EXPECT_EQ(menu->Ids(), (std::vector<std::uint16_t>{1025}));
        EXPECT_TRUE(screen->IsQuitRequested());
        EXPECT_FALSE(Chained(screen));
        // Update is called directly to see its answer. Through a tick the host would delete the
        // screen, and the loop below does that in any case.
        EXPECT_FALSE(screen->Update(nullptr)) << "the menu ends at its next frame";
        while (Host().stack->Next()) delete Host().stack->Next();
        // The host is shared by the rounds, so the order of screens that the re-entry left behind
        // is cleared before the next one.
        Host().runSecondScreenFirst = 0;
        context_.console = &startConsole_;
    }
}

TEST_F(MainMenuScreen, MessagesReachTheComponentAsTheTableSays) {
    UseRecordingMenu();
    auto* screen = Push();
    RecordingMenu* menu = g_made;
    BYTE byte = 7;
    for (bool answer : {true, false}) {
        menu->answer = answer;
        for (std::uint32_t id : {1016u, 1017u, 1018u, 1019u, 1023u, 1026u, 4008u, 10001u}) {
            menu->received.clear();
            // Emptied before each message, so that a menu world found there afterwards was set by
            // this id; only 1016 does so.
            context_.worldManager = nullptr;
            EXPECT_EQ(screen->OnMessage(id, 1, &byte), answer) << id;
            ASSERT_EQ(menu->received.size(), 1u) << id;
            EXPECT_EQ(menu->received[0].id, id);
            EXPECT_EQ(menu->received[0].bytes, std::vector<BYTE>{7});
            EXPECT_EQ(context_.worldManager, id == 1016 ? screen->GetMenuWorld() : nullptr) << id;
        }
    }
    // The id is taken as 16 bits.
    menu->received.clear();
    // 0x10000 + 1016 is 66552, whose low 16 bits are 1016 again, so it is handled like 1016. The
    // answer is false because the loop ended with the component answering false.
    EXPECT_FALSE(screen->OnMessage(0x10000u + 1016u, 1, &byte));
    ASSERT_EQ(menu->received.size(), 1u);
    EXPECT_EQ(menu->received[0].id, 1016);
    EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
}

// ---- input and the console part

TEST_F(MainMenuScreen, TypedKeysGoToTheComponentAndTheScreenshotKeyTakesAShot) {
    UseRecordingMenu();
    Push();
    Tick();
    Host().inputMgr->KeyEvent('A');
    Host().inputMgr->KeyEvent(256 + 'X');  // typed with Alt
    Host().inputMgr->KeyEvent(kF12);
    Tick();
    // The expected order is not the order of typing: the key typed with Alt arrives after the two
    // plain ones. The screenshot key is handed to the component too, besides taking the shot.
    EXPECT_EQ(g_made->keys, (std::vector<int>{'A', kF12, 256 + 'X'}));
    EXPECT_TRUE(fs::exists(Folder() / "shots" / "shot0000.jpg"));
    Tick();
    EXPECT_EQ(g_made->keys.size(), 3u) << "taken once";
    EXPECT_FALSE(fs::exists(Folder() / "shots" / "shot0001.jpg"));
}

TEST_F(MainMenuScreen, TheConsolePartHandsTypingToTheComponentAndAnswersTheRest) {
    UseRecordingMenu();
    auto* screen = Push();
    CONSOLE& console = *screen;
    console.InputKey('q');
    // Where char is signed, this is -28. The component must get 228 (0xE4), so the screen has to
    // go through an unsigned value.
    console.InputKey(static_cast<char>(0xE4));
    console.InputText("a line");
    EXPECT_EQ(g_made->chars, (std::vector<int>{'q', 0xE4}));
    EXPECT_EQ(g_made->lines, (std::vector<std::string>{"a line"}));
    // The rest of the console interface gives fixed answers, so code that prints to the context's
    // console works while the menu stands there, but nothing is shown or kept.
    EXPECT_EQ(console.Print("x"), 0);
    EXPECT_EQ(console.Printf("%d", 3), 0);
    EXPECT_EQ(console.Control(9), 0);
    EXPECT_EQ(console.Draw(), 0);
    EXPECT_EQ(console.GetInputFlag(), 0);
    EXPECT_FALSE(console.AcceptsInput());
    EXPECT_TRUE(console.SetInputFlag(1));
    EXPECT_EQ(console.GetState(), 0);
    EXPECT_EQ(console.GetSubState(), 0);
}

// ---- the real component

TEST_F(MainMenuScreen, AfterAFailedSessionTheRealMenuIsBackOnTheLoginPageWithTheReasonAndTheMusic) {
    UseRealMenu();
    WriteFile(Folder() / "ini" / "bgmusic.ini", "[MENU]\nTrack=.\\sound\\music\\menu.mp3\n");
    // One second of a 330 Hz tone at 22050 samples per second. Its amplitude of 0.4 is a peak near
    // 13107 in 16-bit samples, which leaves room above the 2000 asked for at the end.
    std::vector<float> tone(22050);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.4 * std::sin(6.283185307179586 * 330.0 * double(i) / 22050.0));
    WriteFile(Folder() / "sound" / "music" / "menu.mp3", soundwriter::EncodeMp3({22050, 1, 32}, tone));
    auto* screen = Push();
    auto* menu = static_cast<MAINMENUDEF*>(screen->GetComponent());
    Tick();
    ASSERT_NE(menu->GetShell(), nullptr);
    ASSERT_NE(menu->GetMusic(), nullptr);
    screen->clientFrames = 1000;
    WORLDENTRYINFO record = Entry("u", "p", 0, 9000);
    // What the shell's world entry sends: 1014 to the host and to its owner.
    Host().Receive(1014, sizeof record, &record);
    // The direct call plays the owner's half of the entry: the component drops its shell and its
    // music at once, before a client exists.
    menu->Receive(1014, 0, nullptr);
    EXPECT_EQ(menu->GetShell(), nullptr);
    EXPECT_EQ(menu->GetMusic(), nullptr);
    Tick();
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
    EXPECT_EQ(Loudest(4096), 0) << "no menu music in the world";

    // The world client's failure reaches its owner, then the client goes.
    const char* why = "WORLDCLIENT : connection to nethost lost";
    LOCALRECEIVER* owner = screen->made.at(0).owner;
    // The reason arrives while the component has no shell. It must be kept until the rebuild,
    // because the login page that shows it is made later.
    owner->Receive(WORLDCLIENT::FailedMessage, sizeof why, &why);
    // The client's destructor sends 1016 through the host, so shell, page and music are back when
    // this line is done, without a tick.
    delete Host().stack->Next();
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    CUIShell* shell = menu->GetShell();
    ASSERT_NE(shell, nullptr) << "rebuilt";
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
    EXPECT_STREQ(shell->loginMessage, why);
    EXPECT_NE(ErrorLog().find(std::string("MAINMENU : the online world failed: ") + why), std::string::npos);
    EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
    ASSERT_NE(menu->GetMusic(), nullptr);
    EXPECT_TRUE(manager_->IsMusicPlaying(menu->GetMusic()));
    EXPECT_GT(Loudest(4096), 2000) << "the music is back on the output";
    Tick();
    EXPECT_TRUE(Chained(screen));
}

// ---- "-nethost"

TEST_F(MainMenuScreen, NetHostPushesTheWorldClientOfTheAccountOnceAndIsBackWhenItEnds) {
    UseRecordingMenu();
    // Name and password come from the configuration here, not from a message, so they have to be
    // set before the first tick.
    SetAccount("tester", "s3cret-word");
    g_NetHostStart = true;
    g_NetHostAddress = MakeAddressValue(kLoopback, 9000);
    auto* screen = Push(true);
    Tick();
    ASSERT_EQ(screen->made.size(), 1u);
    const Made& made = screen->made[0];
    EXPECT_EQ(made.address, MakeAddressValue(kLoopback, 9000));
    EXPECT_EQ(made.user, "tester");
    EXPECT_EQ(made.password, "s3cret-word");
    EXPECT_EQ(made.localPort, 0u);
    EXPECT_EQ(made.slot, 0u);
    EXPECT_EQ(made.owner, static_cast<LOCALRECEIVER*>(screen)) << "failures come back to the menu";
    EXPECT_EQ(made.heldPassword, "s3cret-word");
    EXPECT_EQ(std::string(screen->GetHeldPassword()), "") << "wiped once the world client has its own";
    EXPECT_EQ(g_made->Count(1014), 1) << "the menu makes way as for an entry";
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));

    // The client was pushed at the end of the menu's frame and hasn't run yet. Its two frames are
    // these two ticks.
    Tick();
    EXPECT_FALSE(*screen->clientEnded);
    Tick();
    EXPECT_TRUE(*screen->clientEnded);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen)) << "the menu is back";
    // Further frames with the switch still set show that the start is used up and not repeated
    // each time the menu is on top.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(screen->made.size(), 1u) << "once per start";
    EXPECT_EQ(AllLogs().find("s3cret"), std::string::npos) << "the password is never logged";
}

TEST_F(MainMenuScreen, NetHostsFailedStartIsLoggedWithItsReasonAndTheMenuStays) {
    UseRecordingMenu();
    SetAccount("tester", "s3cret-word");
    g_NetHostStart = true;
    g_NetHostAddress = MakeAddressValue(kLoopback, 9000);
    auto* screen = Push(true);
    screen->failWith = "NetHost refused the account";
    Tick();
    ASSERT_EQ(screen->made.size(), 1u);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("MAINMENU : the online world failed: NetHost refused the account"), std::string::npos)
        << errors;
    EXPECT_NE(ReadFile(Folder() / "logs" / "Init.Log").find("MainMenu: the online world did not start"),
              std::string::npos);
    // A single entry, although the owner was told and an exception followed. The text is the one
    // the owner got, without the exception's prefix.
    EXPECT_EQ(g_made->failures, (std::vector<std::string>{"NetHost refused the account"}));
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(screen->made.size(), 1u) << "no second try";
    EXPECT_EQ(AllLogs().find("s3cret"), std::string::npos);
}

TEST_F(MainMenuScreen, WithoutASwitchNoWorldIsMade) {
    UseRecordingMenu();
    auto* screen = Push();
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_TRUE(screen->made.empty());
    EXPECT_EQ(screen->offlineMade, 0);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
}

TEST_F(MainMenuScreen, AsOwnerItTakesOnlyTheFailureTextAtItsSize) {
    UseRecordingMenu();
    auto* screen = Push();
    LOCALRECEIVER& receiver = *screen;
    const char* text = "gone";
    // Four bytes are not a pointer's size in a 64-bit build, so the text must not be read. The
    // message still counts as handled and is logged without a reason, as with null data or a null
    // text.
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, 4, &text));
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof text, nullptr));
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof text, &text));
    const char* none = nullptr;
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof none, &none));
    EXPECT_EQ(g_made->failures, (std::vector<std::string>{"gone"})) << "only a text reaches the component";
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("the online world failed: gone"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the online world failed: (no reason given)"), std::string::npos) << errors;
    // In its role as owner the screen answers false to other ids, even to 1014, which it does
    // handle when it comes through the host.
    EXPECT_FALSE(receiver.Receive(1014, 0, nullptr));
    EXPECT_FALSE(receiver.Receive(1013, 0, nullptr));
}

// The screen's own maker: the real world client, made from the record with the menu as owner.
TEST_F(MainMenuScreen, NetHostMakesTheRealWorldClientWithTheControlledPlayerAndItReportsToTheMenu) {
    UseRealMenu();
    SetAccount("tester", "s3cret-word");
    g_NetHostStart = true;
    g_NetHostAddress = MakeAddressValue(kLoopback, 9000);
    auto* screen = Push<MAINMENUPROXY>(true);
    Tick();
    // The cast gives null if the menu is still on top, which would mean that the start failed; the
    // error log then holds the cause.
    auto* client = dynamic_cast<WORLDCLIENT*>(Top());
    ASSERT_NE(client, nullptr) << ErrorLog();
    EXPECT_NE(dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor), nullptr)
        << "the world client's controlled player";
    // The client first tells its owner and then throws, so the reason is already logged and held
    // by the menu when the exception arrives.
    EXPECT_THROW(client->ConnectionFailed("the NetHost went away"), EXCEPTION);
    EXPECT_NE(ErrorLog().find("MAINMENU : the online world failed: the NetHost went away"), std::string::npos)
        << ErrorLog();
    delete Host().stack->Next();  // as the host drops a failed screen
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    auto* menu = static_cast<MAINMENUDEF*>(screen->GetComponent());
    ASSERT_NE(menu->GetShell(), nullptr) << "the world client's end rebuilt the menu";
    EXPECT_STREQ(menu->GetShell()->loginMessage, "the NetHost went away");
    EXPECT_EQ(AllLogs().find("s3cret"), std::string::npos);
}

// ---- "-offline"

TEST_F(MainMenuScreen, OfflinePushesTheOfflineClientAndTheMenuIsRebuiltWhenItEnds) {
    UseRecordingMenu();
    g_OfflineStart = true;
    auto* screen = Push(true);
    RecordingMenu* menu = g_made;
    Tick();
    EXPECT_EQ(screen->offlineMade, 1);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen->client));
    EXPECT_EQ(menu->Ids(), (std::vector<std::uint16_t>{1014})) << "the menu makes way as for an entry";
    EXPECT_FALSE(Chained(screen));
    // The offline client is pushed before the component's first frame, unlike a world entry, which
    // waits until the frame is over.
    EXPECT_TRUE(menu->frames.empty());

    Tick();
    Tick();  // the offline client's last frame
    ASSERT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    context_.worldManager = nullptr;  // as the client leaves it
    menu->received.clear();
    // No 1016 came from the offline client. On its first frame back the menu therefore restores
    // its world and sends the message itself, with one byte, and runs the component in the same
    // tick.
    Tick();
    ASSERT_EQ(menu->Ids(), (std::vector<std::uint16_t>{1016})) << "rebuilt as after a world session";
    EXPECT_EQ(menu->received[0].size, 1);
    EXPECT_EQ(context_.worldManager, screen->GetMenuWorld());
    EXPECT_EQ(menu->frames.size(), 1u);
    EXPECT_TRUE(Chained(screen));
    Tick();
    EXPECT_EQ(menu->Count(1016), 1);
    EXPECT_EQ(screen->offlineMade, 1);
}

TEST_F(MainMenuScreen, AnOfflineClientThatDoesNotStartLeavesTheMenuWithTheReason) {
    UseRecordingMenu();
    g_OfflineStart = true;
    // Quick entry is off here: the offline switch alone starts the world.
    auto* screen = Push();
    screen->failWith = "World Load failed";
    Tick();
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(screen));
    EXPECT_EQ(g_made->failures, (std::vector<std::string>{"World Load failed"}));
    EXPECT_EQ(g_made->Count(1016), 1);
    EXPECT_NE(ReadFile(Folder() / "logs" / "Init.Log").find("MainMenu: the offline world did not start"),
              std::string::npos);
    // A second frame must not try again, and it puts the menu back into the input chain.
    Tick();
    EXPECT_EQ(screen->offlineMade, 1);
    EXPECT_TRUE(Chained(screen));
}

}  // namespace mainmenuproxy_test
