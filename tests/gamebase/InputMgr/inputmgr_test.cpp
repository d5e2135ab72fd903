/*
 * Drives an INPUTMGR with a simulated keyboard, a fake mouse and a private folder of key files,
 * and checks what the chained receivers get to see. Typed keys, wheel steps, held keys and mouse
 * buttons become events by key code, the bindings turn those into pending action bits, and
 * receivers use the bits up while Dispatch walks the chain. The usual order is input, then Poll,
 * then Dispatch; between a Dispatch and the next Poll the action queries answer false. The input
 * state is global, so the fixture resets it around each test. The second half covers the files:
 * bindings come from keys.ini or, failing that, keys.def, and are saved again when the manager is
 * destroyed.
 */
#include "gamebase/InputMgr/inputmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/exception.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::RecordingConsole;
using testfiles::WriteFile;

namespace {

// Reports whatever a test puts into its fields and counts the calls that tell a polled frame from
// a skipped one.
class FakeMouse : public INPUTMOUSE {
public:
    bool Recenter() override {
        ++recentred;
        return true;
    }
    bool Update() override {
        ++updates;
        return true;
    }
    bool GetAxis(int axis, float& value) override {
        // Axis 0 is x; every other number reads y.
        value = axis == 0 ? x : y;
        return true;
    }
    bool GetButton(int button, float& value) override {
        // A button past the array leaves the caller's value untouched but still reports success.
        if (button < 8) value = buttons[button];
        return true;
    }

    float x = 0.0f, y = 0.0f;
    float buttons[8] = {};
    int recentred = 0, updates = 0;
};

// An input object whose frame is a test's function.
class Receiver : public INPUTOBJECT {
public:
    // The default frame returns 0, which lets the dispatch go on to the next receiver and does not
    // ask for the input to be kept.
    explicit Receiver(std::function<BYTE()> onInput = [] { return BYTE{0}; }) : onInput(std::move(onInput)) {}
    BYTE OnInput() override {
        ++calls;
        return onInput();
    }
    std::function<BYTE()> onInput;
    int calls = 0;
};

// Each test has a base folder of its own holding "ini\keys.def" (and whatever
// "ini\keys.ini" it writes), a fresh input state and all keys released.
class InputMgrTest : public testfiles::SearchFolderTest {
protected:
    // The base class goes first because the key files are written below its folder. Only W is
    // bound by default; a test that needs other bindings rewrites keys.def before it calls Make,
    // since the manager reads the files while it is constructed.
    void SetUp() override {
        SearchFolderTest::SetUp();
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        owner.console = &console;
        owner.mouse = &mouse;
        WriteDefaults("bind \"W\" \"Forward\"\n");
    }
    // The manager goes first: its destructor still writes keys.ini and unlinks the receivers, so
    // it has to run before the shared state is reset and the fixture's members disappear.
    void TearDown() override {
        manager.reset();
        platform::testing::ResetKeyboard();
        GetInputState() = INPUTSTATE{};
    }

    void WriteDefaults(const std::string& text) { WriteFile(C() / "ini" / "keys.def", text); }
    void WriteBindings(const std::string& text) { WriteFile(C() / "ini" / "keys.ini", text); }
    std::string SavedBindings() const { return ReadFile(C() / "ini" / "keys.ini"); }
    // Receivers live as long as the fixture, so the manager may outlive the test body.
    Receiver& Add(std::function<BYTE()> onInput = [] { return BYTE{0}; }) {
        // The chain holds plain pointers to receivers. Owning them through unique_ptr keeps their
        // addresses fixed when the vector grows.
        receivers.push_back(std::make_unique<Receiver>(std::move(onInput)));
        return *receivers.back();
    }
    // A second call constructs the new manager before the old one is destroyed. The new one
    // therefore loads the files as they stand, and only then does the old one save over keys.ini
    // and leave earlier references dangling. Tests that need the save first call SaveBindings or
    // manager.reset() themselves.
    INPUTMGR& Make() {
        manager = std::make_unique<INPUTMGR>(&owner);
        return *manager;
    }
    // One frame as the host runs it: held keys captured by a screen, poll, dispatch.
    void Frame() {
        // The snapshot of held keys has to be taken before Poll, which works from it. Tests that
        // feed KeyEvent or the mouse alone leave this step out and call Poll and Dispatch
        // directly.
        CaptureKeyboardState();
        manager->Poll(true);
        manager->Dispatch();
    }
    // The text of the exception the manager's construction throws; no keys.ini is written for nullopt.
    std::string LoadError(const std::optional<std::string>& bindings) {
        // An empty string is not the same as nullopt: it creates an empty keys.ini.
        if (bindings) WriteBindings(*bindings);
        try {
            Make();
        } catch (const EXCEPTION& error) {
            return error.GetText();
        }
        // A text no real error has, so a construction that succeeds shows up as a readable
        // mismatch.
        return "<no exception>";
    }

    RecordingConsole console;
    FakeMouse mouse;
    INPUTOWNER owner;
    std::vector<std::unique_ptr<Receiver>> receivers;
    // Declared last, hence destroyed first, while the receivers, the owner and the console it
    // points to still exist.
    std::unique_ptr<INPUTMGR> manager;
};

// IsKeyDown uses up the bit it reports. In each of the three held frames the first receiver gets 1
// and the second, asking for the same action, gets 0; the fourth frame comes after the release and
// gives 0 to both.
TEST_F(InputMgrTest, HeldKeyIsDownEachFrameForTheFirstCallerOnly) {
    INPUTMGR& input = Make();
    std::vector<int> first, second;
    Receiver& a = Add([&] { first.push_back(INPUTOBJECT::IsKeyDown(InputAction::Forward)); return BYTE{0}; });
    Receiver& b = Add([&] { second.push_back(INPUTOBJECT::IsKeyDown(InputAction::Forward)); return BYTE{0}; });
    input.AddReceiverLast(&a);
    input.AddReceiverLast(&b);
    platform::testing::SetKeyDown('W', true);
    for (int frame = 0; frame < 3; ++frame) Frame();
    platform::testing::SetKeyDown('W', false);
    Frame();
    EXPECT_EQ(first, (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(second, (std::vector<int>{0, 0, 0, 0}));
}

// IsKeyPressed reports the start of a hold, not the hold. Held for frames 1 to 3 it answers 1, 0,
// 0; the released frame 4 answers 0 and arms it again, so frame 5 gives 1 and frame 6 gives 0.
TEST_F(InputMgrTest, PressedOnceUntilAFrameWithoutThePress) {
    INPUTMGR& input = Make();
    std::vector<int> pressed;
    Receiver& r = Add([&] { pressed.push_back(INPUTOBJECT::IsKeyPressed(InputAction::Forward)); return BYTE{0}; });
    input.AddReceiver(&r);
    for (bool held : {true, true, true, false, true, true})  {
        platform::testing::SetKeyDown('W', held);
        Frame();
    }
    EXPECT_EQ(pressed, (std::vector<int>{1, 0, 0, 0, 1, 0}));
}

TEST_F(InputMgrTest, ActionQueriesAnswerFalseAfterDispatchUntilThePoll) {
    INPUTMGR& input = Make();
    // This receiver asks for nothing but has to be chained, because Poll does no work for an empty
    // chain.
    Receiver& r = Add();
    input.AddReceiver(&r);
    input.KeyEvent('W');
    input.Poll(true);
    input.Dispatch();
    // Setting a bit works while queries are suspended; only reading it is blocked.
    INPUTOBJECT::SetKeyDown(InputAction::Forward);
    EXPECT_FALSE(INPUTOBJECT::IsKeyDown(InputAction::Forward));
    float value = 5.0f;
    EXPECT_FALSE(INPUTOBJECT::GetMouseAxis(0, value));
    input.Poll(true);
    EXPECT_TRUE(INPUTOBJECT::IsKeyDown(InputAction::Forward));  // the pending bit survived the suspension
}

// A typed key works in two ways at once: it fires the bound action, and it leaves an event that
// can be consumed once. The key query takes that event, so the char query after it gets 0. Valid
// codes run from 0 to 511, which is why -1 and 512 are tried as the nearest ones outside.
TEST_F(InputMgrTest, KeyEventsAreTypedOnceAndFireTheirBinding) {
    INPUTMGR& input = Make();
    std::vector<int> typed;
    bool down = false;
    Receiver& r = Add([&] {
        down = INPUTOBJECT::IsKeyDown(InputAction::Forward);
        typed.push_back(INPUTOBJECT::ConsumeKeyTyped('W'));
        typed.push_back(INPUTOBJECT::ConsumeCharTyped('W'));
        return BYTE{0};
    });
    input.AddReceiver(&r);
    input.KeyEvent('W');
    input.KeyEvent(-1);  // ignored, as is anything past the table
    input.KeyEvent(512);
    input.Poll(true);
    input.Dispatch();
    EXPECT_TRUE(down);
    EXPECT_EQ(typed, (std::vector<int>{1, 0}));
}

// With ALT held, W counts as code 256 + 87 = 343, where the altbind puts Talk. Forward has to go
// on as well, or a player holding W would stop walking on touching ALT.
TEST_F(InputMgrTest, AltKeepsMovementGoingAndFiresTheAltBinding) {
    WriteDefaults("bind \"W\" \"Forward\"\naltbind \"W\" \"Talk\"\nbind \"T\" \"Talk\"\n");
    INPUTMGR& input = Make();
    bool forward = false, talk = false;
    Receiver& r = Add([&] {
        forward = INPUTOBJECT::IsKeyDown(InputAction::Forward);
        // 50 is the action number of "Talk".
        talk = INPUTOBJECT::IsKeyDown(50);
        return BYTE{0};
    });
    input.AddReceiver(&r);

    platform::testing::SetKeyDown('W', true);
    Frame();
    EXPECT_TRUE(forward);
    EXPECT_FALSE(talk);

    platform::testing::SetKeyDown(VK_LMENU, true);
    Frame();
    EXPECT_TRUE(forward);
    EXPECT_TRUE(talk);
}

// ALT shifts a typed key by 256, so E (69) is recorded at 325 and its plain slot stays 0. ALT
// itself is the exception: 256 + 18 = 274 folds back to 18.
TEST_F(InputMgrTest, AltTypedKeysLandInTheUpperHalf) {
    INPUTMGR& input = Make();
    *input.GetBinding(256 + 'E') = InputAction::Use;
    platform::testing::SetKeyDown(VK_MENU, true);
    CaptureKeyboardState();
    input.KeyEvent('E');
    input.KeyEvent(256 + KeyCode::Alt);  // "ALT+ALT" is ALT itself
    EXPECT_EQ(GetInputState().events[256 + 'E'], 1);
    EXPECT_EQ(GetInputState().events['E'], 0);
    EXPECT_EQ(GetInputState().events[KeyCode::Alt], 1);
    EXPECT_EQ(GetInputState().events[256 + KeyCode::Alt], 0);
    // No Poll has run here: KeyEvent sets the action bit itself.
    EXPECT_TRUE(INPUTOBJECT::IsKeyDown(InputAction::Use));
}

// Wheel steps are stored up and paid out one a frame. After MouseWheel(3) the up event appears in
// frames 1 to 3 and not in frame 4; after MouseWheel(-2) the down event appears in frames 5 and 6
// and not in 7.
TEST_F(InputMgrTest, OneWheelStepBecomesAnEventPerFrame) {
    INPUTMGR& input = Make();
    std::vector<int> up, down;
    Receiver& r = Add([&] {
        up.push_back(INPUTOBJECT::ConsumeKeyTyped(KeyCode::WheelUp));
        down.push_back(INPUTOBJECT::ConsumeKeyTyped(KeyCode::WheelDown));
        return BYTE{0};
    });
    input.AddReceiver(&r);
    input.MouseWheel(3);
    for (int frame = 0; frame < 4; ++frame) Frame();
    input.MouseWheel(-2);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(up, (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(down, (std::vector<int>{0, 0, 0, 0, 1, 1, 0}));
    // The console gets one line for each call, with the signed step count, not one for each step
    // paid out.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"UpdateMouseWheel: 3", "UpdateMouseWheel: -2"}));
}

TEST_F(InputMgrTest, WheelWithAltHeldIsTheAltWheelCode) {
    INPUTMGR& input = Make();
    // KeepInput stops Dispatch from clearing the events, so they can still be read once the frame
    // is over.
    Receiver& r = Add([] { return InputResult::KeepInput; });
    input.AddReceiver(&r);
    platform::testing::SetKeyDown(VK_MENU, true);
    input.MouseWheel(1);
    Frame();
    EXPECT_EQ(GetInputState().events[KeyCode::AltOffset + KeyCode::WheelUp], 1);
    EXPECT_EQ(GetInputState().events[KeyCode::WheelUp], 0);
}

// Keeping the input leaves the event of W in place although the action bit was used up, so the
// second Poll fires Forward again. That frame returns 0 and the event goes, which gives 1, 1, 0
// from a single KeyEvent.
TEST_F(InputMgrTest, KeptInputIsSeenAgainByTheNextPoll) {
    INPUTMGR& input = Make();
    std::vector<int> down;
    int frames = 0;
    Receiver& r = Add([&] {
        down.push_back(INPUTOBJECT::IsKeyDown(InputAction::Forward));
        return ++frames == 1 ? InputResult::KeepInput : BYTE{0};
    });
    input.AddReceiver(&r);
    input.KeyEvent('W');
    for (int frame = 0; frame < 3; ++frame) {
        input.Poll(true);
        input.Dispatch();
    }
    EXPECT_EQ(down, (std::vector<int>{1, 1, 0}));
}

// AddReceiver puts an object at the front and AddReceiverLast at the back. Adding b, then c last,
// then a gives the chain a, b, c, and Handled from b keeps c from being called.
TEST_F(InputMgrTest, ChainOrderHandledStopAndRemovalDuringInput) {
    INPUTMGR& input = Make();
    std::string order;
    Receiver& a = Add([&] { order += 'a'; return BYTE{0}; });
    Receiver& b = Add([&] { order += 'b'; return InputResult::Handled; });
    Receiver& c = Add([&] { order += 'c'; return BYTE{0}; });
    EXPECT_TRUE(input.AddReceiver(&b));
    EXPECT_TRUE(input.AddReceiverLast(&c));
    EXPECT_TRUE(input.AddReceiver(&a));
    input.Dispatch();
    EXPECT_EQ(order, "ab");

    order.clear();
    // Removing the running object clears its next pointer, which the walk needs to get from b to
    // c.
    b.onInput = [&] { order += 'b'; input.RemoveReceiver(&b); return BYTE{0}; };
    input.Dispatch();
    EXPECT_EQ(order, "ab");  // b lost its link, so the frame ended with it
    EXPECT_EQ(b.next, nullptr);
    order.clear();
    // A fresh dispatch starts from the front and finds the repaired chain a, c.
    input.Dispatch();
    EXPECT_EQ(order, "ac");
    EXPECT_FALSE(input.RemoveReceiver(&b));

    // c stands at the back here, so adding it at the front has to unlink it first; the order
    // becomes c, a.
    input.AddReceiver(&c);  // moves, never duplicates
    order.clear();
    input.Dispatch();
    EXPECT_EQ(order, "ca");
}

// Removing the running object once more, while it is no longer chained, puts the
// cursor back on the object before it, so the dispatch goes on after the gap.
TEST_F(InputMgrTest, SecondRemovalOfTheRunningObjectResumesAfterIt) {
    INPUTMGR& input = Make();
    std::string order;
    Receiver& a = Add([&] { order += 'a'; return BYTE{0}; });
    Receiver& b = Add();
    Receiver& c = Add([&] { order += 'c'; return BYTE{0}; });
    // The function is set after Add because it has to name b itself.
    b.onInput = [&] {
        order += 'b';
        EXPECT_TRUE(input.RemoveReceiver(&b));
        // The answer is false because b has already left the chain, but the call still moves the
        // cursor. With one removal, as in the test before, the order would end at "ab".
        EXPECT_FALSE(input.RemoveReceiver(&b));
        return BYTE{0};
    };
    for (Receiver* r : {&a, &b, &c}) input.AddReceiverLast(r);
    input.Dispatch();
    EXPECT_EQ(order, "abc");
}

// KeyEvent writes its event at once, so W is recorded even with nobody listening. Wheel steps
// become events in Poll, which stops early here: the mouse is not updated and no wheel event
// appears.
TEST_F(InputMgrTest, EmptyChainPollsAndDispatchesNothing) {
    INPUTMGR& input = Make();
    input.KeyEvent('W');
    input.MouseWheel(1);
    input.Poll(true);
    input.Dispatch();
    EXPECT_EQ(mouse.updates, 0);
    EXPECT_EQ(GetInputState().events['W'], 1);
    EXPECT_EQ(GetInputState().events[KeyCode::WheelUp], 0);
}

// Buttons and axes can be read once a frame. The first read of button 0 turns the raw 128 into
// 1.0; the second answers false and leaves the caller's -1.0 alone. Button 1 is up, yet its read
// succeeds with 0.0, so success means the value was delivered, not that the button is down.
// Reading a button this way does not use up the action bound to it: Shoot is still down
// afterwards.
TEST_F(InputMgrTest, MouseButtonsAndAxesOncePerFrame) {
    WriteDefaults("bind \"MBUTTON 1\" \"Shoot\"\nbind \"MBUTTON 2\" \"Use\"\n");
    INPUTMGR& input = Make();
    mouse.x = 4.0f;
    mouse.y = -3.0f;
    mouse.buttons[0] = 128.0f;
    std::vector<float> values;
    std::vector<int> answers;
    Receiver& r = Add([&] {
        for (int i = 0; i < 2; ++i) {
            float value = -1.0f;
            answers.push_back(INPUTOBJECT::GetMouseButton(0, value));
            values.push_back(value);
        }
        float value = -1.0f;
        answers.push_back(INPUTOBJECT::GetMouseButton(1, value));
        values.push_back(value);
        // Button 2 is refused, so its value is not recorded; the second read of axis 1 below is
        // treated the same way.
        answers.push_back(INPUTOBJECT::GetMouseButton(2, value));
        answers.push_back(INPUTOBJECT::GetMouseAxis(0, value));
        values.push_back(value);
        answers.push_back(INPUTOBJECT::GetMouseAxis(1, value));
        values.push_back(value);
        answers.push_back(INPUTOBJECT::GetMouseAxis(1, value));
        answers.push_back(INPUTOBJECT::IsKeyDown(InputAction::Shoot));
        answers.push_back(INPUTOBJECT::IsKeyDown(InputAction::Use));
        return BYTE{0};
    });
    input.AddReceiver(&r);
    // The argument decides about recentring alone: with false the mouse is still updated, as the
    // count of 2 after the second Poll shows.
    input.Poll(false);
    EXPECT_EQ(mouse.recentred, 0);
    input.Dispatch();
    EXPECT_EQ(answers, (std::vector<int>{1, 0, 1, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(values, (std::vector<float>{1.0f, -1.0f, 0.0f, 4.0f, -3.0f}));
    input.Poll(true);
    EXPECT_EQ(mouse.updates, 2);
    EXPECT_EQ(mouse.recentred, 1);
}

// With the buttons swapped, the first physical button is recorded under the code of the second,
// 240 + 1 = 241, and so fires Use. The bindings themselves stay as they were loaded.
TEST_F(InputMgrTest, SwappedButtonsFireEachOthersBinding) {
    WriteDefaults("bind \"MBUTTON 1\" \"Shoot\"\nbind \"MBUTTON 2\" \"Use\"\n");
    owner.areButtonsSwapped = [] { return true; };
    INPUTMGR& input = Make();
    Receiver& r = Add([] { return InputResult::KeepInput; });
    input.AddReceiver(&r);
    mouse.buttons[0] = 128.0f;
    input.Poll(true);
    EXPECT_TRUE(INPUTOBJECT::IsKeyDown(InputAction::Use));
    EXPECT_FALSE(INPUTOBJECT::IsKeyDown(InputAction::Shoot));
    EXPECT_EQ(GetInputState().events[KeyCode::MouseButton1 + 1], 1);
}

// Saves a set of bindings, loads it into a second manager and compares all the codes. The defaults
// mix spellings on purpose: lower-case names come back in the table's spelling, "ALT+E" is saved
// as altbind "E", and the bare number 7 means the key '7' (code 55), not code 7.
TEST_F(InputMgrTest, BindingsRoundTripThroughKeysIni) {
    WriteDefaults(
        "bind \"W\" \"Forward\"\nbind \"mbutton 1\" \"shoot\"\nbind \"MWHEEL UP\" \"Next Weapon\"\n"
        "altbind \"UP\" \"Forward\"\nbind \"ALT+E\" \"Use\"\nbind \";\" \"Talk\"\nbind 7 \"Slot 7\"\n");
    std::array<std::int16_t, KeyCode::Count> before{};
    {
        // The block ends this reference's life, because the second Make destroys the manager
        // behind it.
        INPUTMGR& input = Make();
        EXPECT_EQ(input.GetFileVersion(), 2);
        *input.GetBinding(7) = InputAction::Jump;  // code 7 has no name: not saved
        for (int code = 0; code < KeyCode::Count; ++code) before[code] = *input.GetBinding(code);
        // The explicit save matters: the next Make loads before the old manager's destructor would
        // write the file.
        EXPECT_EQ(input.SaveBindings(), 1);
    }
    const std::string saved = SavedBindings();
    EXPECT_TRUE(saved.starts_with("// generated by KELVARA, do not modify\n// VERSION: 2\nbind \"BACKSPACE\" \"none\"\n"));
    EXPECT_NE(saved.find("\nbind \"W\" \"Forward\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\naltbind \"UP\" \"Forward\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\naltbind \"E\" \"Use\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\nbind \"MBUTTON 1\" \"Shoot\"\n"), std::string::npos);
    EXPECT_EQ(saved.find("ALT+"), std::string::npos);

    WriteDefaults("");  // the saved file alone must carry the bindings
    INPUTMGR& again = Make();
    EXPECT_EQ(again.GetFileVersion(), 2);
    for (int code = 0; code < KeyCode::Count; ++code) {
        // A code below 256 without a name cannot be written to the file, so it is expected to come
        // back as 0. Code 7 is the case that shows it: it was set to Jump and is lost.
        const bool named = *INPUTMGR::GetKeyName(code) != '\0' || code >= 256;
        EXPECT_EQ(*again.GetBinding(code), code == 7 ? 0 : (named ? before[code] : 0)) << code;
    }
    // Slot 1 is action 65, so Slot 7 is 65 + 6 = 71.
    EXPECT_EQ(*again.GetBinding('7'), 71);
    EXPECT_EQ(*again.GetBinding(192), 50);
    EXPECT_EQ(ErrorLog().find("INPUTMGR"), std::string::npos) << ErrorLog();
}

// The installation's defaults are read leniently: there is nothing to fall back to.
TEST_F(InputMgrTest, InvalidKeysAndNamesInTheDefaultsAreLoggedAndSkipped) {
    // Seven statements with a bad key or action name. A good statement for S follows each, so the
    // check also shows that reading goes on after the bad one.
    const struct {
        const char* line;
        const char* warning;
    } cases[] = {
        {"bind \"NOPE\" \"Forward\"", "INPUTMGR : Invalid key \"NOPE\""},
        {"bind 10 \"Forward\"", "INPUTMGR : Key (0-9) expected, \"10\" detected"},
        {"bind \"W\" \"unknown action!\"", "INPUTMGR : Invalid Name \"unknown action!\""},
        {"bind \"W\" \"Fly\"", "INPUTMGR : Invalid Name \"Fly\""},
        {"bind \"\" \"Forward\"", "INPUTMGR : Invalid key \"\""},
        {"altbind \"ALT+W\" \"Talk\"", "INPUTMGR : altbind takes a plain key, \"ALT+W\" refused"},
        {"altbind \"ALT+MWHEEL DOWN\" \"Talk\"", "INPUTMGR : altbind takes a plain key, \"ALT+MWHEEL DOWN\" refused"},
    };
    for (const auto& c : cases) {
        WriteDefaults(std::string(c.line) + "\nbind \"S\" \"Back\"\n");
        // A keys.ini with statements in it would be read instead of the defaults, and the bad line
        // would not be reached.
        fs::remove(C() / "ini" / "keys.ini");  // the last round's save
        INPUTMGR& input = Make();
        for (int code = 0; code < KeyCode::Count; ++code)
            EXPECT_EQ(*input.GetBinding(code), code == 'S' ? InputAction::Back : 0) << c.line << " code " << code;
        EXPECT_NE(ErrorLog().find(c.warning), std::string::npos) << c.line;
        manager.reset();
    }
}

// "ALT+W" in a bind and "w" in an altbind name the same code, 256 + 87 = 343, and names are
// matched without regard to case. The file has no VERSION line, which gives version 0.
TEST_F(InputMgrTest, AltNamesAndDigitsBindWhereTheyBelong) {
    WriteBindings("bind \"ALT+W\" \"Talk\"\nbind 1 \"Slot 1\"\naltbind \"w\" \"JUMP\"\n");
    INPUTMGR& input = Make();
    EXPECT_EQ(input.GetFileVersion(), 0);
    EXPECT_EQ(*input.GetBinding(343), InputAction::Jump);  // the later altbind wins
    EXPECT_EQ(*input.GetBinding('1'), 65);
}

// Unlike an unknown name, a token of the wrong kind in the defaults ends the construction. Both
// ways to the defaults are tried: a keys.ini holding just a comment, and no keys.ini at all.
TEST_F(InputMgrTest, TokensOfTheWrongKindInTheDefaultsThrow) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"bind 1.5 \"Forward\"", "@WINPUTMGR : Invalid Token, String or Int expected"},
        {"bind bind \"W\" \"Forward\"", "@WINPUTMGR : Invalid Token, String or Int expected"},
        {"bind \"W\" 3", "INPUTMGR : Invalid Token, String expected"},
        {"altbind \"W\" altbind", "INPUTMGR : Invalid Token, String expected"},
    };
    for (const auto& c : cases) {
        WriteDefaults(c.line);
        EXPECT_EQ(LoadError("// VERSION: 2\n"), c.error) << c.line;  // a keys.ini without tokens
        // The constructor threw, so no destructor ran and nothing was saved; the file to remove is
        // the one LoadError wrote.
        fs::remove(C() / "ini" / "keys.ini");
        EXPECT_EQ(LoadError(std::nullopt), c.error) << c.line;
    }
}

// The version is taken from keys.ini even when that file has no statements and the bindings come
// from the defaults, hence 7 together with Strafe Right (6).
TEST_F(InputMgrTest, WhereTheBindingsComeFrom) {
    WriteDefaults("bind \"D\" \"Strafe Right\"\n");
    WriteBindings("// VERSION: 7\n");  // no tokens: the defaults stand in
    INPUTMGR& input = Make();
    EXPECT_EQ(input.GetFileVersion(), 7);
    EXPECT_EQ(*input.GetBinding('D'), 6);

    WriteBindings("// VERSION: 2\nbind \"D\" \"Back\"\n");
    // True takes the defaults although keys.ini has a statement for D; false takes the player's
    // file, where D is Back (2).
    input.LoadBindings(true);
    EXPECT_EQ(input.GetFileVersion(), 2);
    EXPECT_EQ(*input.GetBinding('D'), 6);
    input.LoadBindings(false);
    EXPECT_EQ(*input.GetBinding('D'), 2);
}

TEST_F(InputMgrTest, MissingDefaultsThrowTheParserError) {
    fs::remove(C() / "ini" / "keys.def");
    EXPECT_EQ(LoadError(""), "PARSER : File not found ini\\keys.def");  // an empty keys.ini still needs them
    fs::remove(C() / "ini" / "keys.ini");
    try {
        Make();
        FAIL() << "no exception";
    } catch (const EXCEPTION& error) {
        EXPECT_TRUE(std::string(error.GetText()).starts_with("PARSER : File not found")) << error.GetText();
    }
}

TEST_F(InputMgrTest, UnwritableKeysIniIsNotSaved) {
    INPUTMGR& input = Make();
    // A folder in the file's place cannot be opened for writing. It is created after Make, so the
    // load has not met it.
    fs::create_directories(C() / "ini" / "keys.ini");
    EXPECT_EQ(input.SaveBindings(), 0);
    manager.reset();  // the destructor's save fails quietly too
    EXPECT_TRUE(fs::is_directory(C() / "ini" / "keys.ini"));
}

// Receivers may live longer than the manager, so the destructor has to clear their links and not
// leave pointers into a chain that is gone.
TEST_F(InputMgrTest, DestructionSavesAndUnlinksTheChain) {
    Receiver& a = Add();
    Receiver& b = Add();
    INPUTMGR& input = Make();
    input.AddReceiverLast(&a);
    input.AddReceiverLast(&b);
    manager.reset();
    EXPECT_EQ(a.next, nullptr);
    EXPECT_NE(SavedBindings().find("bind \"W\" \"Forward\""), std::string::npos);
}

// The search runs in code order: W is 87 and ALT+UP is 256 + 38 = 294. The second match is -1 as
// soon as a single binding is left, and an unbound action gives -1 at once.
TEST_F(InputMgrTest, FindKeyBindingGivesTheLowestThenTheSecond) {
    WriteDefaults("bind \"W\" \"Forward\"\naltbind \"UP\" \"Forward\"\n");
    INPUTMGR& input = Make();
    EXPECT_EQ(input.FindKeyBinding(InputAction::Forward, false), 87);
    EXPECT_EQ(input.FindKeyBinding(InputAction::Forward, true), 294);
    EXPECT_EQ(input.FindKeyBinding(InputAction::Shoot, false), -1);
    *input.GetBinding(294) = 0;
    EXPECT_EQ(input.FindKeyBinding(InputAction::Forward, true), -1);
}

TEST_F(InputMgrTest, ActionNamesAndTexts) {
    // Action 1 is looked up as index 3001 in set 5. For other actions this returns null, and
    // GetActionText falls back to the built-in name.
    owner.getText = [](int index, int set) { return index == 3001 && set == 5 ? "Vorwaerts" : nullptr; };
    INPUTMGR& input = Make();
    EXPECT_STREQ(INPUTMGR::GetActionName(1), "Forward");
    EXPECT_STREQ(INPUTMGR::GetActionName(135), "Clan Arrows");
    EXPECT_STREQ(INPUTMGR::GetActionName(0), "none");
    // A gap in the action table answers with the same text as a number past its end.
    EXPECT_STREQ(INPUTMGR::GetActionName(3), "unknown action!");
    EXPECT_STREQ(INPUTMGR::GetActionName(255), "unknown action!");
    EXPECT_EQ(INPUTMGR::GetActionFlag(33), 0);
    EXPECT_STREQ(input.GetActionText(1), "Vorwaerts");
    EXPECT_STREQ(input.GetActionText(2), "Back");
    EXPECT_STREQ(input.GetActionText(-4), "unknown action!");
}

// A player's file the manager cannot take as a whole is moved aside byte for
// byte before anything could write over it, and the defaults are read instead.
TEST_F(InputMgrTest, AKeysIniItCannotTakeIsKeptAsBadAndTheDefaultsLoad) {
    // One statement is 16 bytes, so 65536 of them are exactly 1048576. The loop goes on at that
    // size and stops one line later, at 1048592, just over the limit.
    std::string manyLines;
    while (manyLines.size() <= (1u << 20)) manyLines += "bind \"S\" \"Back\"\n";
    // Most files hold a valid statement for S beside the fault, so that a partial load would show.
    // 1000000000 fits into 32 bits and is refused all the same. The NUL case passes its length,
    // 16, because the string would otherwise end at the NUL. The byte order mark is a literal of
    // its own because the b of "bind" is a hex digit and would be read into the escape.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"float version", "// VERSION: 1e99\nbind \"S\" \"Back\"\n", "the VERSION is no number"},
        {"huge version", "// VERSION: 99999999999999999999\nbind \"S\" \"Back\"\n", "the VERSION is no number"},
        {"ten digits", "// VERSION: 1000000000\nbind \"S\" \"Back\"\n", "the VERSION is no number"},
        {"negative version", "// VERSION: -1\nbind \"S\" \"Back\"\n", "the VERSION is no number"},
        {"word version", "// VERSION: two\r\nbind \"S\" \"Back\"\r\n", "the VERSION is no number"},
        {"empty version", "// VERSION: \nbind \"S\" \"Back\"\n", "the VERSION is no number"},
        {"action cut", "// VERSION: 2\nbind \"S\"\nbind \"D\" \"Strafe Right\"\n", "without its action"},
        {"key cut", "// VERSION: 2\nbind\nbind \"S\" \"Back\"\n", "without its key"},
        {"last line cut", "// VERSION: 2\nbind \"S\" \"Back\"\nbind \"D\"", "cut short"},
        {"lone keyword", "// VERSION: 2\nbind \"S\" \"Back\"\naltbind\n", "cut short"},
        {"float key", "bind 1.5 \"Back\"\n", "without its key"},
        {"number action", "bind \"S\" 3\n", "without its action"},
        {"stray word", "bnid \"S\" \"Back\"\n", "outside any bind statement"},
        {"long line", std::string(6000, ' ') + "bind \"S\" \"Back\"\n", "line 1 is longer than 5999"},
        {"long comment", "bind \"S\" \"Back\"\n// " + std::string(7000, 'x') + "\n", "line 2 is longer"},
        {"NUL byte", std::string("bind \"S\"\0\"Back\"\n", 16), "control character in line 1"},
        {"byte order mark", "\xEF\xBB\xBF" "bind \"S\" \"Back\"\n", "no text the parser reads"},
        {"unclosed quote", "\"S\n", "no text the parser reads"},
        {"include of nothing", "#include \"ini\\nothing.txt\"\n", "File not found"},
        {"over a megabyte", manyLines, "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy kept in the last round has to go, or the comparison below could be met by an
        // old file.
        fs::remove(C() / "ini" / "keys.ini.bad");
        WriteBindings(c.bytes);
        INPUTMGR& input = Make();
        // Just the default W may be bound. An S here would mean that statements ahead of the fault
        // had been applied.
        for (int code = 0; code < KeyCode::Count; ++code)
            ASSERT_EQ(*input.GetBinding(code), code == 'W' ? InputAction::Forward : 0) << "code " << code;
        EXPECT_EQ(input.GetFileVersion(), 2);
        EXPECT_EQ(ReadFile(C() / "ini" / "keys.ini.bad"), c.bytes);
        // The file was moved, not copied; keys.ini is missing until the next save.
        EXPECT_FALSE(fs::exists(C() / "ini" / "keys.ini"));
        const std::string log = ErrorLog();
        // The log grows from round to round, so the last refusal is found first and the reason is
        // searched for from there on.
        const std::size_t line = log.rfind("INPUTMGR : ini\\keys.ini refused (");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.find(c.reason, line), std::string::npos) << log.substr(line);
        EXPECT_NE(log.find("kept as ini\\keys.ini.bad, bindings from ini\\keys.def", line), std::string::npos);

        manager.reset();  // the save at exit writes the defaults beside the kept file
        EXPECT_EQ(ReadFile(C() / "ini" / "keys.ini.bad"), c.bytes);
        EXPECT_NE(SavedBindings().find("\nbind \"W\" \"Forward\"\n"), std::string::npos);
        // A named key without a binding is written out as "none".
        EXPECT_NE(SavedBindings().find("\nbind \"S\" \"none\"\n"), std::string::npos);
    }
}

// A key or action this client does not know (a file of another version, a hand edit)
// loses only its own statement: the rest of the player's file is taken and kept.
TEST_F(InputMgrTest, UnknownKeysAndActionsInThePlayersFileAreLoggedAndSkipped) {
    const struct {
        const char* line;
        const char* warning;
    } cases[] = {
        {"bind \"S\" \"Fly\"", "INPUTMGR : Invalid Name \"Fly\""},
        {"bind \"S\" \"unknown action!\"", "INPUTMGR : Invalid Name \"unknown action!\""},
        {"bind \"NOPE\" \"Back\"", "INPUTMGR : Invalid key \"NOPE\""},
        {"bind 10 \"Back\"", "INPUTMGR : Key (0-9) expected, \"10\" detected"},
        {"altbind \"ALT+W\" \"Talk\"", "INPUTMGR : altbind takes a plain key, \"ALT+W\" refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string bytes = std::string("// VERSION: 2\n") + c.line + "\nbind \"D\" \"Strafe Right\"\n";
        WriteBindings(bytes);
        INPUTMGR& input = Make();
        // W stays unbound too: once keys.ini has a statement of its own, the defaults are not
        // mixed in.
        for (int code = 0; code < KeyCode::Count; ++code)
            ASSERT_EQ(*input.GetBinding(code), code == 'D' ? 6 : 0) << "code " << code;
        EXPECT_EQ(input.GetFileVersion(), 2);
        EXPECT_NE(ErrorLog().find(c.warning), std::string::npos) << ErrorLog();
        EXPECT_EQ(ErrorLog().find("keys.ini refused"), std::string::npos) << ErrorLog();
        EXPECT_FALSE(fs::exists(C() / "ini" / "keys.ini.bad"));
        manager.reset();
        // The save at exit has to carry the good statement over, though an unknown one came before
        // it.
        EXPECT_NE(SavedBindings().find("\nbind \"D\" \"Strafe Right\"\n"), std::string::npos);
    }
}

// The first manager turns the defaults into a keys.ini; after that, loading and saving must give
// the same bytes. Two rounds show that the text does not drift when it is written from its own
// output.
TEST_F(InputMgrTest, AGoodKeysIniLoadsAndSavesBackUnchanged) {
    WriteDefaults("bind \"W\" \"Forward\"\nbind \"MBUTTON 1\" \"Shoot\"\naltbind \"UP\" \"Forward\"\nbind 7 \"Slot 7\"\n");
    Make();
    manager.reset();
    const std::string saved = SavedBindings();
    ASSERT_NE(saved.find("\nbind \"7\" \"Slot 7\"\n"), std::string::npos);

    WriteDefaults("bind \"D\" \"Strafe Right\"\n");  // must not be read: the saved file holds everything
    for (int run = 0; run < 2; ++run) {
        INPUTMGR& input = Make();
        EXPECT_EQ(*input.GetBinding('W'), InputAction::Forward);
        EXPECT_EQ(*input.GetBinding(KeyCode::AltOffset + 38), InputAction::Forward);
        // D is bound in the new defaults alone, so 0 shows that they were not read.
        EXPECT_EQ(*input.GetBinding('D'), 0);
        manager.reset();
        EXPECT_EQ(SavedBindings(), saved);
    }
    EXPECT_FALSE(fs::exists(C() / "ini" / "keys.ini.bad"));
    EXPECT_EQ(ErrorLog().find("INPUTMGR"), std::string::npos) << ErrorLog();
}

// The accepted side of the limits: another version number or none, blanks around the number,
// either line ending, a VERSION on a last line without a newline, and the longest line allowed.
TEST_F(InputMgrTest, HandWrittenFilesWithinTheRulesAreTaken) {
    const struct {
        const char* what;
        const char* bytes;
        int version;
    } cases[] = {
        {"older version", "// VERSION: 1\nbind \"S\" \"Back\"\n", 1},
        {"no version", "bind \"S\" \"Back\"\n", 0},
        {"blanks round the version, CR LF", "// VERSION:   2  \r\nbind \"S\" \"Back\"\r\n", 2},
        {"version at the end", "bind \"S\" \"Back\"\n// VERSION: 2", 2},
        {"comments and blank lines", "// mine\n\n  bind   \"s\"   \"back\"  // S walks back\n\n", 0},
        {"a line of 5999", "bind \"S\" \"Back\"\n// x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        if (bytes.ends_with("// x")) {
            // "// x" has 4 characters and 5995 more make 5999. The newline does not count towards
            // the limit.
            bytes.append(5999 - 4, 'x');
            bytes += '\n';
        }
        WriteBindings(bytes);
        INPUTMGR& input = Make();
        EXPECT_EQ(*input.GetBinding('S'), InputAction::Back);
        EXPECT_EQ(*input.GetBinding('W'), 0);
        EXPECT_EQ(input.GetFileVersion(), c.version);
        manager.reset();
        EXPECT_FALSE(fs::exists(C() / "ini" / "keys.ini.bad"));
    }
    EXPECT_EQ(ErrorLog().find("refused"), std::string::npos) << ErrorLog();
}

// When the refused file cannot be moved aside, nothing writes over it.
TEST_F(InputMgrTest, ARefusedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    const std::string bytes = "// VERSION: 1e99\nbind \"S\" \"Back\"\n";
    WriteBindings(bytes);
    // A folder with a file in it takes the name of the copy, so the refused file cannot be moved
    // there.
    WriteFile(C() / "ini" / "keys.ini.bad" / "occupied", "a folder where the copy would go");
    INPUTMGR& input = Make();
    EXPECT_EQ(*input.GetBinding('W'), InputAction::Forward);
    EXPECT_EQ(*input.GetBinding('S'), 0);
    // The manager still works with the defaults but refuses to save, both here and in its
    // destructor, since a save would destroy the player's one copy.
    EXPECT_EQ(input.SaveBindings(), 0);
    manager.reset();
    EXPECT_EQ(SavedBindings(), bytes);
    EXPECT_NE(ErrorLog().find("could not be kept as ini\\keys.ini.bad"), std::string::npos) << ErrorLog();

    // Once the way is free the next start keeps it and saves again.
    fs::remove_all(C() / "ini" / "keys.ini.bad");
    Make();
    manager.reset();
    EXPECT_EQ(ReadFile(C() / "ini" / "keys.ini.bad"), bytes);
    EXPECT_NE(SavedBindings().find("\nbind \"W\" \"Forward\"\n"), std::string::npos);
}

// The name functions are static, so this needs neither a manager nor the fixture. Codes in the
// upper half repeat the lower names behind "ALT+", as 256 + 248 = 504 for "ALT+MWHEEL UP". Inside
// 0 to 511 a code without a name gives an empty string; outside it gives null.
TEST(KeyNames, TableAndLookup) {
    const struct {
        int code;
        const char* name;
    } cases[] = {{8, "BACKSPACE"}, {48, "0"}, {57, "9"}, {65, "A"}, {96, "NUMPAD0"}, {123, "F12"},
                 {186, "["}, {192, ";"}, {220, "ACCENT"}, {240, "MBUTTON 1"}, {247, "MBUTTON 8"},
                 {249, "MWHEEL DOWN"}, {343, "ALT+W"}, {504, "ALT+MWHEEL UP"}, {274, "ALT+ALT"},
                 {0, ""}, {43, ""}, {250, ""}, {256, ""}, {511, ""}};
    for (const auto& c : cases) {
        ASSERT_NE(INPUTMGR::GetKeyName(c.code), nullptr) << c.code;
        EXPECT_STREQ(INPUTMGR::GetKeyName(c.code), c.name) << c.code;
        // An empty name is shared by many codes and its lookup gives -1, so there is no way back
        // to test.
        if (*c.name) {
            EXPECT_EQ(INPUTMGR::GetKeyIndex(c.name), c.code) << c.name;
        }
    }
    EXPECT_EQ(INPUTMGR::GetKeyName(-1), nullptr);
    EXPECT_EQ(INPUTMGR::GetKeyName(512), nullptr);
    EXPECT_EQ(INPUTMGR::GetKeyIndex("mButton 2"), 241);
    // 256 + 32 = 288; the ALT prefix ignores case as well.
    EXPECT_EQ(INPUTMGR::GetKeyIndex("alt+space"), 288);
    EXPECT_EQ(INPUTMGR::GetKeyIndex("NOPE"), -1);
    EXPECT_EQ(INPUTMGR::GetKeyIndex(""), -1);
}

TEST_F(InputMgrTest, ShippedDefaultsBindWhatAPlayerNeeds) {
    // SetUp has already written a keys.def, so the copy has to overwrite it.
    fs::copy_file(fs::path(testfiles::SourceDir()) / "data" / "ini" / "keys.def", C() / "ini" / "keys.def",
                  fs::copy_options::overwrite_existing);
    INPUTMGR& input = Make();
    // The action numbers are written out, so renumbering an action shows up here.
    const struct {
        const char* key;
        int action;
    } cases[] = {{"W", 1}, {"S", 2}, {"A", 5}, {"D", 6}, {"SPACE", 18}, {"E", 32}, {"MBUTTON 1", 33},
                 {"MBUTTON 2", 32}, {"T", 50}, {"RETURN", 130}, {"ESCAPE", 48}, {"1", 65}};
    for (const auto& c : cases) EXPECT_EQ(*input.GetBinding(INPUTMGR::GetKeyIndex(c.key)), c.action) << c.key;
    EXPECT_EQ(ErrorLog().find("INPUTMGR"), std::string::npos) << ErrorLog();
}

TEST_F(InputMgrTest, FlushKeysKeepsWhatItIsAsked) {
    Make();
    // Keeping movement saves the Forward bit and keeping shoot saves the Shoot bit; Use is dropped
    // in all four cases. The flags depend on both: with shoot kept none are set, without it both
    // mouse axes count as taken, and with neither kept the action queries are suspended too.
    const struct {
        bool keepShoot, keepMovement;
        bool forward, shoot, use;
        std::uint32_t flags;
    } cases[] = {
        {false, false, false, false, false, InputBits::MouseXTaken | InputBits::MouseYTaken | InputBits::ActionsSuspended},
        {false, true, true, false, false, InputBits::MouseXTaken | InputBits::MouseYTaken},
        {true, false, false, true, false, 0},
        {true, true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        GetInputState() = INPUTSTATE{};
        for (int action : {InputAction::Forward, InputAction::Shoot, InputAction::Use}) INPUTOBJECT::SetKeyDown(action);
        EXPECT_TRUE(INPUTOBJECT::FlushKeys(c.keepShoot, c.keepMovement));
        EXPECT_EQ(GetInputState().queryFlags, c.flags);
        // With ActionsSuspended set, IsKeyDown would answer false whatever the bits are. Clearing
        // the flags lets the lines below see the bits themselves.
        GetInputState().queryFlags = 0;
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(InputAction::Forward), c.forward);
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(InputAction::Shoot), c.shoot);
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(InputAction::Use), c.use);
    }
}

// ClearInput drops the events and makes the immediate queries answer false while Q is still
// physically held; IsAsyncKeyDown goes past that suspension and stays true. The next Poll lifts
// it, for which a receiver has to be chained.
TEST_F(InputMgrTest, ClearInputSuspendsImmediateKeysUntilThePoll) {
    INPUTMGR& input = Make();
    Receiver& r = Add();
    input.AddReceiver(&r);
    platform::testing::SetKeyDown('Q', true);
    GetInputState().events['Q'] = 1;
    EXPECT_TRUE(INPUTOBJECT::IsVirtualKeyDown('Q'));
    EXPECT_TRUE(INPUTOBJECT::IsCharKeyDown('q'));
    EXPECT_FALSE(INPUTOBJECT::IsCharKeyDown('Q'));  // needs shift as well
    EXPECT_TRUE(INPUTOBJECT::ClearInput());
    EXPECT_FALSE(INPUTOBJECT::IsVirtualKeyDown('Q'));
    EXPECT_FALSE(INPUTOBJECT::IsCharKeyDown('q'));
    EXPECT_TRUE(IsAsyncKeyDown('Q'));
    EXPECT_EQ(GetInputState().events['Q'], 0);
    input.Poll(true);
    EXPECT_TRUE(INPUTOBJECT::IsVirtualKeyDown('Q'));
}

// A typed code wraps by 511, not 512: 511 reads code 0 and 516 reads code 5. Consuming clears the
// event, as the check on code 0 shows.
TEST_F(InputMgrTest, TypedKeyCodesWrapAt511) {
    GetInputState().events[0] = 1;
    GetInputState().events[5] = 1;
    EXPECT_EQ(INPUTOBJECT::ConsumeKeyTyped(511), 1);
    EXPECT_EQ(GetInputState().events[0], 0);
    EXPECT_EQ(INPUTOBJECT::ConsumeKeyTyped(516), 1);
    EXPECT_EQ(INPUTOBJECT::ConsumeKeyTyped(-506), 0);
    // 0xC5 is negative where char is signed (197 - 256 = -59), so this tries an index below zero.
    EXPECT_EQ(INPUTOBJECT::ConsumeCharTyped(static_cast<char>(0xC5)), 0);
}

// Keys are scanned from low codes to high, and ALT shifts the ones scanned after it. TAB (9) comes
// before ALT (18) and stays plain, while W (87) lands at 256 + 87 = 343. ALT itself is noted in
// both halves.
TEST_F(InputMgrTest, CaptureFollowsAltInCodeOrder) {
    platform::testing::SetKeyDown(VK_MENU, true);
    platform::testing::SetKeyDown(VK_TAB, true);
    platform::testing::SetKeyDown('W', true);
    CaptureKeyboardState();
    EXPECT_EQ(GetKeySnapshot(VK_TAB), 1);  // below ALT, seen before it
    EXPECT_EQ(GetKeySnapshot(KeyCode::Alt), 1);
    EXPECT_EQ(GetKeySnapshot(256 + KeyCode::Alt), 1);
    EXPECT_EQ(GetKeySnapshot(256 + 'W'), 1);
    EXPECT_EQ(GetKeySnapshot('W'), 0);
    EXPECT_EQ(GetKeySnapshot(512), 0);
    EXPECT_EQ(GetKeySnapshot(-1), 0);

    // The snapshot is emptied between the parts, so that a key noted earlier cannot satisfy a
    // later check.
    ClearKeySnapshot();
    GetInputState().events[KeyCode::Alt] = 1;  // ALT typed this frame counts from the first key
    CaptureKeyboardState();
    EXPECT_EQ(GetKeySnapshot(256 + VK_TAB), 1);

    ClearKeySnapshot();
    // Keys are still down here, but a failed keyboard read has to leave the snapshot empty.
    platform::testing::FailKeyboardState(true);
    CaptureKeyboardState();
    for (int code = 0; code < KeyCode::Count; ++code) EXPECT_EQ(GetKeySnapshot(code), 0) << code;
}

// FileExists takes the caller's name over and frees it whether the file is found or not, so the
// pointer is null afterwards and must not be used again. The lookup accepts a leading ".\" and
// ignores case.
TEST_F(InputMgrTest, FileExistsFreesTheName) {
    WriteFile(C() / "models.tmp", "x");
    const struct {
        const char* name;
        bool exists;
    } cases[] = {{".\\models.tmp", true}, {"MODELS.TMP", true}, {"nothere.tmp", false}};
    for (const auto& c : cases) {
        std::unique_ptr<char[]> name(new char[std::strlen(c.name) + 1]);
        std::strcpy(name.get(), c.name);
        EXPECT_EQ(FileExists(name), c.exists) << c.name;
        EXPECT_EQ(name, nullptr);
    }
}

}  // namespace
