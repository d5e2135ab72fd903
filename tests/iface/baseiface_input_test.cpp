// The HUD's keyboard and mouse steps, driven as the game drives them: keys held through
// the platform's keyboard and the mouse moved and pressed through its mouse device, read
// by the input manager with the installed bindings and handed to the HUD through the
// host's input chain; the HUD clock is the time each drawn frame is given.
#include "iface/baseiface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/controller.h"
#include "host/hostcontext.h"
#include "iface/chatparser.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacerequestwindow.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetextline.h"
#include "iface/sharedhudstate.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/win32/cursor.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/inifolder.h"
#include "tests/support/testhudcontroller.h"
#include "tests/support/vfiles.h"

namespace baseifaceinputtest {

namespace pt = platform::testing;

constexpr float kDt = 0.05f;

// A host without start-up whose input chain is the test's input manager. Never deleted:
// a host's destructor ends the process.
class ChainHost : public BASEHOST {
public:
    ChainHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        INPUTOBJECT* object = nullptr;
        if ((id == HostMessage::AddInputReceiver || id == HostMessage::RemoveInputReceiver) && data && input) {
            std::memcpy(&object, data, sizeof object);
            if (id == HostMessage::AddInputReceiver)
                input->AddReceiver(object);
            else
                input->RemoveReceiver(object);
            return true;
        }
        if (id == HostMessage::GetInputManager && data && size == sizeof(INPUTMGR*)) {
            std::memcpy(data, &input, sizeof input);
            return input != nullptr;
        }
        if (id == HostMessage::ExecuteCommand && data) {
            commands.emplace_back(static_cast<const char*>(data));
            return true;
        }
        return false;
    }
    INPUTMGR* input = nullptr;
    std::vector<std::string> commands;
};

ChainHost& TheHost() {
    static ChainHost* host = [] {
        auto* made = new ChainHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The device mouse as the input manager reads it.
class DeviceMouse : public INPUTMOUSE {
public:
    explicit DeviceMouse(CONTROLLER* device) : device(device) {}
    bool Recenter() override { return device->Recenter(); }
    bool Update() override { return device->Update(); }
    bool GetAxis(int axis, float& value) override { return device->GetAxis(axis, &value); }
    bool GetButton(int button, float& value) override { return device->GetButton(button, &value); }

private:
    CONTROLLER* device;
};

// A display of 800 x 600 in a window at the origin: the device measures from (400, 300).
class DisplayWindow final : public MOUSEWINDOW {
public:
    BOOL GetWindowRect(HWND, RECT* rect) override {
        *rect = RECT{0, 0, 800, 600};
        return TRUE;
    }
    void GetDisplaySize(INT* width, INT* height) override {
        *width = 800;
        *height = 600;
    }
};

// The controller's answers the keys ask for, and what the HUD sent it.
class KeyController : public testsupport::TestHudController {
public:
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        std::vector<std::uint8_t> block;
        if (data && size > 0) block.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        sent.push_back({id, block});
        if (id == 170) return takesSlot;
        if (id == 108 && size >= 2) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            if (sub == 25 && size >= 8) {
                std::memcpy(static_cast<std::uint8_t*>(data) + 4, &activeSlot, sizeof activeSlot);
                return true;
            }
            if (sub == 158 && size >= 8) {
                static_cast<std::uint8_t*>(data)[4] = trade;
                return true;
            }
            if (sub == 157 && size >= 3) {
                trade = static_cast<std::uint8_t*>(data)[2];
                return true;
            }
            return false;
        }
        return testsupport::TestHudController::Receive(id, size, data);
    }
    std::vector<std::uint8_t> SlotsSelected() const {
        std::vector<std::uint8_t> slots;
        for (const auto& [id, block] : sent)
            if (id == 170 && block.size() == 1) slots.push_back(block[0]);
        return slots;
    }
    int Count(std::uint32_t id) const {
        int n = 0;
        for (const auto& entry : sent) n += entry.first == id;
        return n;
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sent;
    bool takesSlot = true;
    std::int32_t activeSlot = 10;
    std::uint8_t trade = 1;
};

// An object of the test window that keeps its events.
class RecordingObject : public IFACEOBJECT {
public:
    RecordingObject(IFACEOBJECT* parent, const RECT& rect, std::string name)
        : IFACEOBJECT(parent, &rect), name(std::move(name)) {}
    bool OnPress(std::int32_t, std::int32_t) override { return Keep("press"); }
    bool OnRelease(std::int32_t, std::int32_t) override { return Keep("release"); }
    bool OnClick(std::int32_t, std::int32_t) override { return Keep("click"); }
    bool OnDoubleClick(std::int32_t, std::int32_t) override {
        Keep("double");
        return doubleHandled;
    }
    bool OnRightClick(std::int32_t, std::int32_t) override { return Keep("right"); }
    bool OnEnter(std::int32_t, std::int32_t) override { return Keep("enter"); }
    std::uint32_t GetContextMask(std::int32_t, std::int32_t) override { return contextMask; }
    bool GetTooltip(std::int32_t, std::int32_t, std::int32_t size, char* buffer) override {
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name.c_str());
        return true;
    }
    bool Keep(const char* what) {
        events.push_back(std::string(what));
        return true;
    }
    std::string name;
    std::vector<std::string> events;
    bool doubleHandled = true;
    std::uint32_t contextMask = 0;
};

class BaseIfaceInput : public ::testing::Test {
protected:
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
        GetInputState() = INPUTSTATE{};
        BASEIFACE::ResetLastReleaseTime();
        pt::ResetKeyboard();
        pt::ResetMouseDevice();
        pt::UseFakeCursor(true);
        SetMouseWindow(&window);
        std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data" / "ini" / "keys.def",
                                   folder / "ini" / "keys.def");
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        device = std::make_unique<DINPUTMOUSE>(nullptr, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)));
        mouse = std::make_unique<DeviceMouse>(device.get());
        owner.mouse = mouse.get();
        input = std::make_unique<INPUTMGR>(&owner);
        TheHost().input = input.get();
        context.host = &TheHost();
        context.commandParser = &parser;
        TheHost().commands.clear();
    }
    void TearDown() override {
        hud.reset();
        TheHost().input = nullptr;
        input.reset();
        device.reset();
        SetMouseWindow(nullptr);
        pt::UseFakeCursor(false);
        pt::ResetMouseDevice();
        pt::ResetKeyboard();
        GetInputState() = INPUTSTATE{};
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    BASEIFACE& Make() {
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        Frame();
        Frame();
        EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play);
        return *hud;
    }
    // One frame of the game: the keys held now, the keyboard's events, the poll and the
    // chain, then the drawn frame.
    bool Frame(std::vector<std::uint8_t> keys = {}, float step = kDt) {
        for (std::uint8_t key : keys) input->KeyEvent(key);
        CaptureKeyboardState();
        input->Poll(true);
        input->Dispatch();
        return hud->Draw(time += step, 1);
    }
    // A key pressed for one frame and released over the next.
    bool Press(std::uint8_t key, float step = kDt) {
        pt::SetKeyDown(key, true);
        const bool stays = Frame({key}, step);
        pt::SetKeyDown(key, false);
        return Frame({}, step) && stays;
    }
    void Hold(std::uint8_t key, bool down) { pt::SetKeyDown(key, down); }
    void MoveTo(LONG x, LONG y) {
        std::int32_t cx = 0, cy = 0;
        hud->GetCursorPos(&cx, &cy);
        pt::MoveFakeCursor(400 + (x - cx), 300 + (y - cy));
    }
    void Left(bool down) { pt::SetMouseButton(0, down); }
    void Right(bool down) { pt::SetMouseButton(1, down); }
    void Cursor() {
        ASSERT_TRUE(Press(VK_TAB));
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
    }
    // The team window alone takes the mouse, at (100, 100) sized 300 x 200, with two
    // objects side by side.
    void TestWindow() {
        for (IFACEWINDOW* window : hud->Windows()) window->SetMouseTransparent(window == hud->team ? 0 : 1);
        hud->team->Open();
        const RECT rect{100, 100, 400, 300};
        hud->team->SetRect(&rect);
        first = new RecordingObject(hud->team, RECT{10, 10, 60, 40}, "first");
        second = new RecordingObject(hud->team, RECT{100, 10, 150, 40}, "second");
        hud->team->AddChild(first);
        hud->team->AddChild(second);
    }

    testfiles::IniFolder folder;
    testfiles::SavedFolders saved;
    DisplayWindow window;
    std::unique_ptr<DINPUTMOUSE> device;
    std::unique_ptr<DeviceMouse> mouse;
    INPUTOWNER owner;
    std::unique_ptr<INPUTMGR> input;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT context{};
    KeyController controller;
    std::unique_ptr<BASEIFACE> hud;
    RecordingObject* first = nullptr;
    RecordingObject* second = nullptr;
    float time = 0.0f;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

// --- the mouse

TEST_F(BaseIfaceInput, ReleasesCloseTogetherGiveADoubleClickAndAnUnhandledOneAClickMore) {
    struct Case {
        const char* name;
        float gap;  // between the two releases
        bool handled;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"0.2 s apart", 0.2f, true, {"press", "release", "click", "press", "release", "double"}},
        {"0.2 s apart, the double click not taken", 0.2f, false,
         {"press", "release", "click", "press", "release", "double", "click"}},
        {"0.3 s apart", 0.3f, true, {"press", "release", "click", "press", "release", "click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        Cursor();
        TestWindow();
        first->doubleHandled = c.handled;
        MoveTo(120, 120);
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetHoveredObject(), first);
        first->events.clear();
        for (int click = 0; click < 2; ++click) {
            Left(true);
            ASSERT_TRUE(Frame({}, click == 0 ? kDt : c.gap - kDt));
            Left(false);
            ASSERT_TRUE(Frame());
        }
        std::vector<std::string> got;
        for (const std::string& e : first->events)
            if (e != "enter") got.push_back(e);
        EXPECT_EQ(got, c.events);
        hud.reset();
    }
}

TEST_F(BaseIfaceInput, AReleaseOverAnotherObjectReleasesThePressedOneWithoutAClick) {
    Make();
    Cursor();
    TestWindow();
    MoveTo(120, 120);
    ASSERT_TRUE(Frame());
    Left(true);
    ASSERT_TRUE(Frame());
    MoveTo(210, 120);
    ASSERT_TRUE(Frame());
    Left(false);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(first->events, (std::vector<std::string>{"enter", "press", "release"}));
    EXPECT_EQ(second->events, std::vector<std::string>{}) << second->events.size();
    EXPECT_EQ(hud->GetHoveredObject(), second);
}

TEST_F(BaseIfaceInput, ARightPressSoonAfterAModeChangeOpensNoMenuAndClicksNothing) {
    struct Case {
        const char* name;
        float wait;  // after cursor mode was entered
        std::uint32_t mask;
        bool right;
        bool menu;
    };
    const Case cases[] = {
        {"within 0.5 s", 0.3f, 0, false, false},
        {"within 0.5 s, with entries", 0.3f, 5, false, false},
        {"later, no entries", 0.8f, 0, true, false},
        {"later, entries", 0.8f, 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        TestWindow();
        first->contextMask = c.mask;
        ASSERT_TRUE(Press(VK_TAB, 0.01f));
        ASSERT_TRUE(Frame({}, 0.01f));
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
        // The mode changed at the frame before; the cursor comes to rest on the object.
        MoveTo(120, 120);
        ASSERT_TRUE(Frame({}, c.wait));
        Right(true);
        ASSERT_TRUE(Frame({}, 0.01f));
        Right(false);
        ASSERT_TRUE(Frame({}, 0.01f));
        EXPECT_EQ(std::count(first->events.begin(), first->events.end(), "right"), c.right ? 1 : 0);
        EXPECT_EQ(hud->contextMenu->IsOpen(), c.menu);
        EXPECT_EQ(hud->contextMenu->CallsOf("SetEntryMask").size(), c.menu ? 1u : 0u);
        hud.reset();
    }
}

TEST_F(BaseIfaceInput, ATooltipShowsOnceTheCursorRestedOnOnePixelForMoreThanATenth) {
    Make();
    Cursor();
    TestWindow();
    MoveTo(120, 120);
    ASSERT_TRUE(Frame({}, 0.01f));
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), nullptr) << "0.06 s";
    EXPECT_STREQ(hud->GetTooltipText(), "");
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), first) << "0.12 s";
    EXPECT_STREQ(hud->GetTooltipText(), "first");
    // One pixel further starts the wait again.
    MoveTo(121, 120);
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), nullptr);
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), nullptr) << "0.06 s on the new pixel";
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), first);
}

// --- the keyboard

TEST_F(BaseIfaceInput, SlotKeysSelectTheirSlotsOnlyOnceWithinSixTenths) {
    Make();
    // "Slot 0" is the empty hands' slot 11; "Slot 1" a tenth later is not taken, "Slot 3"
    // (slot 2) later is.
    ASSERT_TRUE(Press('0'));
    ASSERT_TRUE(Press('1'));
    ASSERT_TRUE(Frame({}, 0.7f));
    ASSERT_TRUE(Press('3'));
    EXPECT_EQ(controller.SlotsSelected(), (std::vector<std::uint8_t>{11, 2}));
    EXPECT_EQ(hud->GetWeaponSlot(), -1);
}

TEST_F(BaseIfaceInput, ExitOnAClientCountsDownAndOfflineAsksTheQuitQuestion) {
    struct Case {
        BYTE client;
        std::int32_t mode;  // entered after the press
        bool stays;         // the frame of the press
    };
    const Case cases[] = {{1, HudMode::Countdown, true}, {0, HudMode::Countdown, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.client));
        context.isClient = c.client;
        GetInputState() = INPUTSTATE{};
        Make();
        pt::SetKeyDown(VK_ESCAPE, true);
        const bool stays = Frame({VK_ESCAPE});
        pt::SetKeyDown(VK_ESCAPE, false);
        EXPECT_EQ(stays, c.stays);
        if (c.client) {
            EXPECT_EQ(hud->GetEnteredMode(), c.mode);
            EXPECT_GT(hud->GetCountdown(), 9.9f);
        } else {
            // The stub question is answered yes at once: offline the world is left.
            const std::vector<HUDMESSAGE> asked = hud->MessagesOf(HUDREQ_REQUEST);
            ASSERT_EQ(asked.size(), 1u);
            std::int32_t kind = 0;
            ASSERT_GE(asked[0].block.size(), sizeof kind);
            std::memcpy(&kind, asked[0].block.data(), sizeof kind);
            EXPECT_EQ(kind, 15) << "the quit question";
        }
        hud.reset();
    }
    context.isClient = 0;
}

TEST_F(BaseIfaceInput, WithMovingAllowedForwardLeavesCursorModeOverTheTradeUnlessAltIsHeld) {
    struct Case {
        bool alt;
        std::int32_t mode;
    };
    const Case cases[] = {{false, HudMode::LeaveCursor}, {true, HudMode::Cursor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alt ? "Alt held" : "no Alt");
        Make();
        hud->SetHudMoveAllowed(true);
        std::uint8_t on = 1;
        hud->HandleMessage(HUDEVT_TRADECOM, sizeof on, &on);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(hud->IsPlayerTradeOpen());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
        if (c.alt) Hold(VK_MENU, true);
        Hold('W', true);
        ASSERT_TRUE(Frame({'W'}));
        EXPECT_EQ(hud->GetEnteredMode(), c.mode);
        Hold('W', false);
        Hold(VK_MENU, false);
        hud.reset();
    }
}

TEST_F(BaseIfaceInput, WalkAndRunLatchesHoldTheirKeyForTheControllerUntilItsOwnKey) {
    Make();
    ASSERT_TRUE(Press('X'));
    EXPECT_TRUE(hud->IsWalkLatched());
    // The latch holds Forward for the controller, which reads after the HUD.
    CaptureKeyboardState();
    input->Poll(true);
    hud->OnInput();
    EXPECT_TRUE(INPUTOBJECT::IsKeyDown(1)) << "Forward held by the latch";
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Press('W'));
    EXPECT_FALSE(hud->IsWalkLatched()) << "Forward itself clears it";

    ASSERT_TRUE(Press(VK_CAPITAL));
    EXPECT_TRUE(hud->IsRunLatched());
    Hold(VK_SHIFT, true);
    ASSERT_TRUE(Frame({VK_SHIFT}));
    Hold(VK_SHIFT, false);
    EXPECT_FALSE(hud->IsRunLatched()) << "Run held clears it";
}

TEST_F(BaseIfaceInput, TalkTakesTheTypedLineAndEnterEndsIt) {
    Make();
    ASSERT_TRUE(Press('T'));
    ASSERT_TRUE(hud->IsTalkActive());
    hud->GetConsole()->InputText("hello");
    EXPECT_STREQ(hud->GetConsole()->GetInputLine()->GetText(), "hello");
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_FALSE(hud->IsTalkActive());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play);
}

TEST_F(BaseIfaceInput, KeysAreFlushedAndTypedKeysClearedAsTheModeSays) {
    // What the controller still finds of a held Forward after the HUD's step, and whether
    // a typed letter is left for it.
    struct Case {
        const char* name;
        std::int32_t mode;
        bool forward;
        bool typed;
    };
    const Case cases[] = {
        {"normal play", HudMode::Play, true, false},
        {"cursor mode", HudMode::Cursor, false, true},
        {"the countdown", HudMode::Countdown, false, false},
        {"restricted play", HudMode::Restricted, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = 1;
        Make();
        if (c.mode == HudMode::Cursor) Cursor();
        if (c.mode == HudMode::Restricted) {
            std::uint8_t trigger[16] = {};
            const std::int32_t sub = HUDTRIGGER_RESTRICTED;
            static const std::uint8_t on = 1;
            const std::uint8_t* argument = &on;
            std::memcpy(trigger, &sub, sizeof sub);
            std::memcpy(trigger + 8, &argument, sizeof argument);
            hud->HandleMessage(HUDREQ_TRIGGER, sizeof trigger, trigger);
            ASSERT_TRUE(Frame());
        }
        if (c.mode == HudMode::Countdown) {
            ASSERT_TRUE(Press(VK_ESCAPE));
        }
        ASSERT_EQ(hud->GetEnteredMode(), c.mode);
        Hold('W', true);
        input->KeyEvent('K');
        CaptureKeyboardState();
        input->Poll(true);
        hud->OnInput();
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(1), c.forward);
        EXPECT_EQ(INPUTOBJECT::ConsumeKeyTyped('K') != 0, c.typed);
        Hold('W', false);
        input->Dispatch();
        hud->Draw(time += kDt, 1);
        hud.reset();
    }
    context.isClient = 0;
}

TEST_F(BaseIfaceInput, ClanArrowsAndViewmodeTypeTheirSetLines) {
    struct Case {
        const char* name;
        std::uint8_t key;
        const char* variable;
        double value;
        std::vector<std::string> lines;  // the commands the console's lines ran
    };
    const Case cases[] = {
        {"clan arrows on", 0, "ctrl_showclanarrows", 0.0, {"set ctrl_showclanarrows 1"}},
        {"clan arrows off", 0, "ctrl_showclanarrows", 1.0, {"set ctrl_showclanarrows 0"}},
        {"view from outside", 1, "ctrl_externalcam", 0.0,
         {"set ctrl_externaldist 100", "set ctrl_externalangle 0", "set ctrl_externalcam 1"}},
        {"view from inside", 1, "ctrl_externalcam", 1.0, {"set ctrl_externalcam 0"}},
    };
    // Neither action has a key in the sample: the test binds them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        parser.SetVariable(c.variable, c.value);
        *input->GetBinding('K') = c.key == 0 ? 135 : 134;
        TheHost().commands.clear();
        ASSERT_TRUE(Press('K'));
        EXPECT_EQ(TheHost().commands, c.lines);
        hud.reset();
    }
}

// --- the root's own state

// A text list may make its font the current one; the HUD must not leave it current.
TEST_F(BaseIfaceInput, WhateverFontIsCurrentDoesNotOutliveTheHud) {
    Make();
    auto listFont = std::make_shared<IFACEFont>("LIST", 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetIFACEDefaultFont(listFont);
    hud.reset();
    EXPECT_EQ(GetIFACEDefaultFont(), nullptr);
    EXPECT_EQ(listFont.use_count(), 1);
}

// The chat parser reaches the HUD through the root itself while it exists.
TEST_F(BaseIfaceInput, TheRootIsTheChatParsersHudWhileItExists) {
    Make();
    EXPECT_EQ(GetIFACEChatHud(), static_cast<IFACECHATHUD*>(hud.get()));
    EXPECT_EQ(g_SharedHudState, hud->GetSharedState());
    hud.reset();
    EXPECT_EQ(GetIFACEChatHud(), nullptr);
    EXPECT_EQ(g_SharedHudState, nullptr);
}

}  // namespace baseifaceinputtest
