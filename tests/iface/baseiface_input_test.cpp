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
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/controller.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/chatparser.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/hudfunctions.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacerequestwindow.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetextline.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/sharedhudstate.h"
#include "mainmenu/mainmenudef.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/win32/cursor.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/hudconsole.h"
#include "tests/support/inifolder.h"
#include "tests/support/itemrecords.h"
#include "tests/support/testhudcontroller.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"

namespace baseifaceinputtest {

namespace pt = platform::testing;

constexpr float kDt = 0.05f;

// A host without start-up whose input chain is the test's input manager. Never deleted:
// a host's destructor ends the process.
class ChainHost : public BASEHOST {
public:
    // The tag constructor takes null for both other arguments. What the HUD asks of this host is
    // answered in Receive alone, from the members a test fills.
    ChainHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Each block that is read carries its answer or its pointer by value, so it is copied with
    // memcpy instead of being cast, which keeps alignment out of the matter. An id that is not
    // handled here, or a block that is missing or has the wrong size, returns false, which tells
    // the sender there was no answer.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        INPUTOBJECT* object = nullptr;
        // The block holds the address of the receiver, not the receiver itself. Without an input
        // manager the branch is skipped and the call falls through to false, so a message that
        // comes after TearDown has cleared the pointer touches nothing.
        if ((id == HostMessage::AddInputReceiver || id == HostMessage::RemoveInputReceiver) && data && input) {
            std::memcpy(&object, data, sizeof object);
            if (id == HostMessage::AddInputReceiver)
                input->AddReceiver(object);
            else
                input->RemoveReceiver(object);
            return true;
        }
        if (id == HostMessage::GetInputManager && data && size == sizeof(INPUTMGR*)) {
            // The pointer is written even when it is null, and the return value then says that
            // there is no manager.
            std::memcpy(data, &input, sizeof input);
            return input != nullptr;
        }
        if (id == HostMessage::ExecuteCommand && data) {
            commands.emplace_back(static_cast<const char*>(data));
            return true;
        }
        if (id == HostMessage::Screen1017 && data && size == sizeof(MACROREQUEST)) {
            MACROREQUEST request{};
            std::memcpy(&request, data, sizeof request);
            // The letter is noted before the lookup, so a test also sees letters that have no
            // text. The index counts from 0: the key B asks for 1.
            askedLetters.push_back(request.index);
            const auto found = shortMessages.find(request.index);
            if (found == shortMessages.end() || !request.text || request.size <= 0) return false;
            // The stored text as it is, up to the buffer's size: no terminator when it fills it.
            std::memcpy(request.text, found->second.data(),
                        std::min<std::size_t>(found->second.size(), static_cast<std::size_t>(request.size)));
            return true;
        }
        return false;
    }
    // Borrowed from the fixture. The host outlives each test, so TearDown sets this to null before
    // the manager is destroyed.
    INPUTMGR* input = nullptr;
    std::vector<std::string> commands;
    std::map<std::int32_t, std::string> shortMessages;  // by letter index 0 to 25
    std::vector<std::int32_t> askedLetters;
};

ChainHost& TheHost() {
    // Made at the first call and kept for the whole run, so its lists carry over from test to test
    // until SetUp clears them. The global pointer to the host under construction is set back to
    // null once the constructor is done.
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
    // Only adapts the call shape, from references to pointers, and does not own the device. The
    // fixture has to keep the device alive for as long as the input manager may read through this
    // object.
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
    // The origin at (0, 0) makes window and screen coordinates the same, and the centre (400, 300)
    // is the point MoveTo measures its offsets from.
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
    // Every message is copied into the log before it is answered. Answers are written into the
    // caller's own block, so the log keeps the request as it was sent, and a request that is
    // refused is logged as well.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        std::vector<std::uint8_t> block;
        if (data && size > 0) block.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        sent.push_back({id, block});
        // The choice of a quick slot. With takesSlot false the request is still in the log, which
        // lets a test tell "not asked" from "asked and refused".
        if (id == 170) return takesSlot;
        // The block is a pointer to the text, not the text. The text is copied into a string here,
        // so the log does not depend on the caller's buffer after the call.
        if (id == 130 && size == sizeof(const char*)) {
            const char* line = nullptr;
            std::memcpy(&line, data, sizeof line);
            if (line) chatLines.emplace_back(line);
            return true;
        }
        // Message 108 is a family of requests told apart by a 16-bit sub-command in the first two
        // bytes. The remaining layout depends on the sub-command, so each branch checks the size
        // before it reads or writes at an offset.
        if (id == 108 && size >= 2) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            auto* bytes = static_cast<std::uint8_t*>(data);
            // The active slot goes back at offset 4. The value 10 is outside the quick slots 0 to
            // 9 and makes the HUD go by the slot it remembers itself.
            if (sub == 25 && size >= 8) {
                if (activeSlot == 999) return false;
                std::memcpy(bytes + 4, &activeSlot, sizeof activeSlot);
                return true;
            }
            if (sub == 20 && size == 24) {
                std::int32_t slot = -1;
                std::memcpy(&slot, bytes + 4, sizeof slot);
                // Noted before the lookup, so the list shows the whole path of a weapon walk,
                // empty slots included, in the order they were tried.
                askedSlots.push_back(slot);
                const auto found = slotItems.find(slot);
                if (found == slotItems.end()) return false;
                std::memcpy(bytes + 8, &found->second, sizeof found->second);
                return true;
            }
            if (sub == 108 && size == 16) {
                CS_BASEITEMDATA* item = nullptr;
                std::memcpy(&item, bytes + 8, sizeof item);
                // Whether the character can use the item: a null item or one in the refused set
                // gives false.
                return item && !refusedItems.count(item);
            }
            if (sub == 175 && size == 24) {
                // The action block lives only for the call: read it now.
                const std::uint8_t* action = nullptr;
                std::memcpy(&action, bytes + 8, sizeof action);
                std::uint16_t count = 0;
                std::memcpy(&count, bytes + 16, sizeof count);
                // A null action is kept as -1, a value no real action byte can have, so a test
                // comparing with 14 fails on it instead of reading through null.
                guiActions.push_back({action ? action[0] : -1, count});
                return true;
            }
            if (sub == 158 && size >= 8) {
                // Returning false leaves the caller's block untouched, so what the HUD does next
                // comes from its own default, which the trade test expects to be "on".
                if (!answersTrade) return false;
                bytes[4] = trade;
                return true;
            }
            if (sub == 157 && size >= 3) {
                // The new value sits right behind the sub-command, at byte 2, while the answer to
                // sub-command 158 goes to byte 4. Storing it makes a later question return what
                // was set.
                trade = static_cast<std::uint8_t*>(data)[2];
                return true;
            }
            // A sub-command not handled above fails here and does not reach the base class. It
            // stays visible in the log.
            return false;
        }
        return testsupport::TestHudController::Receive(id, size, data);
    }
    // Takes the slots from the log, so refused choices are listed too. Blocks that are not exactly
    // one byte long are passed over.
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
    // The blocks of one message id (108: of one sub-command), in order.
    std::vector<std::vector<std::uint8_t>> Blocks(std::uint32_t id, int sub = -1) const {
        std::vector<std::vector<std::uint8_t>> blocks;
        for (const auto& [at, block] : sent) {
            if (at != id) continue;
            // The sub-command is put together low byte first: a block starting 123, 0 gives 123,
            // and one starting 1, 1 would give 257. Blocks too short to hold one are dropped when
            // a sub-command is asked for; with the default of -1 every block of the id is kept.
            if (sub >= 0 && (block.size() < 2 || (block[0] | block[1] << 8) != sub)) continue;
            blocks.push_back(block);
        }
        return blocks;
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sent;
    bool takesSlot = true;
    std::int32_t activeSlot = 10;  // 999: the question is not answered
    std::uint8_t trade = 1;
    bool answersTrade = true;
    // The pointers are borrowed from the fixture's item list, which deletes the items at the end
    // of the test. A slot without an entry answers as empty.
    std::map<std::int32_t, CS_BASEITEMDATA*> slotItems;  // what each quick slot holds
    std::set<CS_BASEITEMDATA*> refusedItems;             // items the character cannot use
    std::vector<std::int32_t> askedSlots;
    std::vector<std::pair<int, std::uint16_t>> guiActions;  // the action byte and the count
    std::vector<std::string> chatLines;
};

// An object of the test window that keeps its events.
class RecordingObject : public IFACEOBJECT {
public:
    RecordingObject(IFACEOBJECT* parent, const RECT& rect, std::string name)
        : IFACEOBJECT(parent, &rect), name(std::move(name)) {}
    bool OnPress(std::int32_t, std::int32_t) override { return Keep("press"); }
    bool OnRelease(std::int32_t, std::int32_t) override { return Keep("release"); }
    bool OnClick(std::int32_t, std::int32_t) override { return Keep("click"); }
    // The event is kept whatever is returned. Returning false says the double click was not taken,
    // and the HUD then sends a plain click as well.
    bool OnDoubleClick(std::int32_t, std::int32_t) override {
        Keep("double");
        return doubleHandled;
    }
    bool OnRightClick(std::int32_t, std::int32_t) override { return Keep("right"); }
    bool OnEnter(std::int32_t, std::int32_t) override { return Keep("enter"); }
    // Decides what a right click becomes: with 0 there are no menu entries and the object gets the
    // click itself, with other bits the context menu opens instead.
    std::uint32_t GetContextMask(std::int32_t, std::int32_t) override { return contextMask; }
    // Answers with the object's own name, so a test can tell from the text which object the
    // tooltip belongs to. snprintf cuts the name to the buffer and terminates it.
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

// The fixture wires fake devices, the input manager, the host and the controller around a real
// HUD. SetUp builds everything except the HUD; a test first sets what the HUD should find, such as
// the client flag or item definitions, and then calls Make. Time passes only through the steps
// given to frames, so every wait in a test is exact and independent of the machine's speed.
class BaseIfaceInput : public ::testing::Test {
protected:
    // The order matters: the fake cursor and the window are in place before the device is made,
    // and the key file and the base folder before the input manager is built on them. The static
    // release time is reset because it would otherwise carry over from an earlier test, where the
    // clock stood at a later value.
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
        // The input state is global to the process. Clearing it keeps a key or button that an
        // earlier test left down from counting as held here.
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
        // There is no DirectInput object and no real window behind this: the interface pointer is
        // null and the handle is just a number. The device works on the platform's fake mouse
        // state.
        device = std::make_unique<DINPUTMOUSE>(nullptr, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)));
        mouse = std::make_unique<DeviceMouse>(device.get());
        owner.mouse = mouse.get();
        // The owner already carries the mouse at this point, and the manager gets the owner's
        // address, so the owner has to outlive the manager.
        input = std::make_unique<INPUTMGR>(&owner);
        TheHost().input = input.get();
        context.host = &TheHost();
        context.commandParser = &parser;
        TheHost().commands.clear();
        TheHost().shortMessages.clear();
        TheHost().askedLetters.clear();
        // The sample installation's texts, for what the keys print.
        std::filesystem::create_directories(folder / "Language" / "en");
        std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data/Language/en/Text.ini",
                                   folder / "Language" / "en" / "Text.ini");
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        // The relative path is resolved against the base folder set above, so the text file must
        // be copied there first. Tests look up expected lines in the same table.
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = texts.get();
    }
    // Users go before what they use. The HUD is destroyed while its context, the host's input
    // manager and the items still exist, then the items before the definition database, and the
    // manager before the device it reads. The shared host drops its pointer before the manager is
    // deleted.
    void TearDown() override {
        hud.reset();
        for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
        Def::DestroyDatabase();
        context.texts = nullptr;
        texts.reset();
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
    // The new HUD is constructed before the assignment destroys an old one, and a HUD's end clears
    // the global chat parser and shared state pointers. Tests that call this in a loop therefore
    // reset the HUD at the end of each round. Two frames are run because the entered mode follows
    // the requested one with a delay.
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
        // Typed keys and held keys are separate inputs: KeyEvent reports a key as typed, while the
        // held state comes from SetKeyDown and is picked up by CaptureKeyboardState. Both have to
        // be in place before Poll builds the frame's events, and Dispatch must come before Draw so
        // the frame shown already reflects them. The result is Draw's, which is false once the HUD
        // wants to leave the world.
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
        // The release frame stands on the left of the operator so that it runs even when the first
        // frame returned false; otherwise the key's release would go unseen. Both frames use the
        // step, so a press with 0.1 takes 0.2 s.
        return Frame({}, step) && stays;
    }
    void Hold(std::uint8_t key, bool down) { pt::SetKeyDown(key, down); }
    // Past the slot keys' 0.6 s, with a frame that sees the last key up.
    void AfterGate() {
        // A failed ASSERT in this helper ends the helper only, as usual with GoogleTest. The test
        // goes on, with the failure recorded.
        ASSERT_TRUE(Frame({}, 0.7f));
        ASSERT_TRUE(Frame());
    }
    // The mouse reports movement relative to the window's centre, so the fake cursor is set off
    // from the centre by the distance still to go. From (120, 120) to (210, 120) it is placed at
    // (490, 300), which is 90 to the right. The HUD's cursor follows with the next frame, not at
    // the call.
    void MoveTo(LONG x, LONG y) {
        std::int32_t cx = 0, cy = 0;
        hud->GetCursorPos(&cx, &cy);
        pt::MoveFakeCursor(400 + (x - cx), 300 + (y - cy));
    }
    void Left(bool down) { pt::SetMouseButton(0, down); }
    void Right(bool down) { pt::SetMouseButton(1, down); }
    // Tab asks for cursor mode, and the further frame lets the HUD enter it. Called from play; in
    // cursor mode the same key leads out again.
    void Cursor() {
        ASSERT_TRUE(Press(VK_TAB));
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
    }
    // The team window alone takes the mouse, at (100, 100) sized 300 x 200, with two
    // objects side by side (its own controls hidden).
    void TestWindow() {
        // The other windows let the mouse through, so their position and order cannot decide which
        // object is hit.
        for (IFACEWINDOW* window : hud->Windows()) window->SetMouseTransparent(window == hud->team ? 0 : 1);
        hud->team->Open();
        const RECT rect{100, 100, 400, 300};
        hud->team->SetRect(&rect);
        // The walk starts behind the list's head node. It has to come before the two test objects
        // are added, or they would be hidden with the window's own controls.
        for (LIST* node = hud->team->GetChildren()->next; node; node = node->next)
            if (node->data) static_cast<IFACEOBJECT*>(node->data)->SetVisible(0);
        // Rectangles are relative to the window. At (100, 100) this one covers 110 to 160 across
        // and 110 to 140 down on screen, so tests point at it with (120, 120); the second starts
        // at 200 across and is hit at (210, 120).
        first = new RecordingObject(hud->team, RECT{10, 10, 60, 40}, "first");
        second = new RecordingObject(hud->team, RECT{100, 10, 150, 40}, "second");
        hud->team->AddChild(first);
        hud->team->AddChild(second);
    }

    // Items 2001 (a weapon) and 2002 (not a weapon) in the definitions.
    void InstallItems() {
        // The definitions must be loaded before Item builds an item of these types, and the check
        // at the end shows that the row was really read.
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        using Row = testfiles::DefinitionRow;
        testfiles::WriteFile(folder / "definitions" / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {Row{{"EntryId", "2001"}, {"Type", "1"}},
                                                                     Row{{"EntryId", "2002"}, {"Type", "2"}}}));
        Def::CreateDatabase();
        ASSERT_NE(FindItemDef(2001), nullptr);
    }
    CS_BASEITEMDATA* Item(std::uint16_t type) {
        CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, type, {});
        EXPECT_NE(item, nullptr);
        // The fixture keeps ownership. The controller's maps only borrow the pointer, so one item
        // can be both in a slot and in the refused set.
        items.push_back(item);
        return item;
    }
    // Binds a key the sample leaves free to an action.
    void Bind(std::uint8_t key, std::int16_t action) { *input->GetBinding(key) = action; }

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
    std::unique_ptr<TEXTRSCMGR> texts;
    std::vector<CS_BASEITEMDATA*> items;
    std::unique_ptr<BASEIFACE> hud;
    RecordingObject* first = nullptr;
    RecordingObject* second = nullptr;
    // The HUD clock, which runs on when a test builds another HUD. In the double click test the
    // first release of a case comes 0.4 s after the last one of the case before, so the two cannot
    // pair up.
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
        // Drops the "enter" that the arrival of the cursor caused. Any later one is filtered out
        // below, since the case is about buttons only.
        first->events.clear();
        for (int click = 0; click < 2; ++click) {
            Left(true);
            // The press frame takes the gap less one default step, and the release frame adds that
            // step. For a gap of 0.2 the press comes 0.15 s after the first release and the second
            // release exactly 0.2 s after it.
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
    // The cursor leaves with the button still down. From here on the first object holds the press:
    // it gets the release but no click, and the second is not even told that the cursor entered,
    // although it ends up as the hovered object.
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
    // The outcome depends on two things: inside the first 0.5 s of the mode nothing happens
    // whatever the mask, and after it the mask decides between the menu and the object's own right
    // click. No row gives both.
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
        // Steps of 0.01 keep the frames around the wait short. With a wait of 0.3 the press falls
        // well before the 0.5 s limit, with 0.8 well after it.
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
    // The frame that brings the cursor to the pixel starts the wait, so its own 0.01 s does not
    // count. The next two frames give 0.06 and 0.12 s, on either side of the limit of 0.1.
    ASSERT_TRUE(Frame({}, 0.01f));
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), nullptr) << "0.06 s";
    EXPECT_STREQ(hud->GetTooltipText(), "");
    ASSERT_TRUE(Frame({}, 0.06f));
    EXPECT_EQ(hud->GetTooltipObject(), first) << "0.12 s";
    EXPECT_STREQ(hud->GetTooltipText(), "first");
    // One pixel further starts the wait again.
    MoveTo(121, 120);
    // This frame is the one that sees the new pixel, so its 0.06 s belong to the move. The rest is
    // then 0.06 s after the second frame and 0.12 s after the third.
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
    // This press comes 0.1 s after the one before and is dropped, not kept for later: the final
    // list has no slot 0, which is what the key 1 stands for.
    ASSERT_TRUE(Press('1'));
    ASSERT_TRUE(Frame({}, 0.7f));
    ASSERT_TRUE(Press('3'));
    EXPECT_EQ(controller.SlotsSelected(), (std::vector<std::uint8_t>{11, 2}));
    // Choosing by slot key leaves no slot remembered for the weapon walk, which -1 expresses.
    EXPECT_EQ(hud->GetWeaponSlot(), -1);
}

TEST_F(BaseIfaceInput, ASlotTheControllerRefusesKeepsTheWalksSlot) {
    InstallItems();
    Make();
    Bind('K', 35);
    controller.slotItems[4] = Item(2001);
    // With no answer about the active slot and none remembered, the walk starts at slot 0 and goes
    // up to the weapon in slot 4. This is how the test gets a remembered slot to begin with.
    controller.activeSlot = 999;
    ASSERT_TRUE(Press('K'));
    ASSERT_EQ(hud->GetWeaponSlot(), 4);
    controller.takesSlot = false;
    AfterGate();
    ASSERT_TRUE(Press('3'));
    // The log holds the request even though it was refused, so a slot that stays at 4 shows that
    // the HUD acts on the answer and not on having asked.
    EXPECT_EQ(controller.SlotsSelected().back(), 2) << "asked for";
    EXPECT_EQ(hud->GetWeaponSlot(), 4) << "not taken";
    controller.takesSlot = true;
    AfterGate();
    ASSERT_TRUE(Press('3'));
    EXPECT_EQ(hud->GetWeaponSlot(), -1) << "taken";
}

// "Next Weapon" and "Prev Weapon" walk the quick slots 0 to 9 for a weapon the character
// can use, from the slot the controller calls active; each step is a key press 0.7 s
// after the one before.
TEST_F(BaseIfaceInput, NextAndPrevWeaponWalkTheSlotsToAUsableWeapon) {
    InstallItems();
    Make();
    constexpr std::uint8_t NextKey = 'K', PrevKey = 'J';
    Bind(NextKey, 35);
    Bind(PrevKey, 36);
    // Slot 2 and slot 8 hold weapons; slot 4 something else; slot 6 a weapon the character
    // cannot use.
    controller.slotItems[2] = Item(2001);
    controller.slotItems[4] = Item(2002);
    CS_BASEITEMDATA* refused = Item(2001);
    controller.slotItems[6] = refused;
    controller.refusedItems.insert(refused);
    controller.slotItems[8] = Item(2001);
    struct Step {
        const char* name;
        std::uint8_t key;
        std::int32_t active;  // the controller's answer; 10 the remembered slot, 999 none
        std::vector<std::int32_t> asked;
        std::vector<std::uint8_t> selected;
        std::int32_t remembered;
    };
    // The rows build on each other, since each starts with the slot the row before left
    // remembered. Going up from 2, the walk passes 4 (no weapon) and 6 (refused) and stops at 8;
    // from 8 it goes on through 9 to 0, 1 and 2. In the last two rows the remembered slot is 2 but
    // the controller says 5 or nothing, and the press asks for no slot at all.
    const Step steps[] = {
        {"nothing remembered: from slot 0 up", NextKey, 10, {0, 1, 2}, {2}, 2},
        {"past something else and a weapon refused", NextKey, 2, {3, 4, 5, 6, 7, 8}, {8}, 8},
        {"round past slot 9", NextKey, 8, {9, 0, 1, 2}, {2}, 2},
        {"back round past slot 0", PrevKey, 2, {1, 0, 9, 8}, {8}, 8},
        {"10 stands for the remembered slot", PrevKey, 10, {7, 6, 5, 4, 3, 2}, {2}, 2},
        {"another active slot than the remembered one", NextKey, 5, {}, {}, 2},
        {"no answer with a slot remembered", NextKey, 999, {}, {}, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        controller.activeSlot = step.active;
        // The lists are emptied for every row, so the expected values hold that row's messages
        // only and do not grow with the table.
        controller.askedSlots.clear();
        controller.sent.clear();
        AfterGate();
        ASSERT_TRUE(Press(step.key));
        EXPECT_EQ(controller.askedSlots, step.asked);
        EXPECT_EQ(controller.SlotsSelected(), step.selected);
        EXPECT_EQ(hud->GetWeaponSlot(), step.remembered);
    }

    // A slot key forgets the walk: unanswered, the walk starts at slot 0 going up.
    AfterGate();
    ASSERT_TRUE(Press('1'));
    ASSERT_EQ(hud->GetWeaponSlot(), -1);
    // Nothing is remembered and nothing is answered, so even the key for the previous weapon goes
    // up from slot 0 instead of down.
    controller.activeSlot = 999;
    controller.askedSlots.clear();
    controller.sent.clear();
    AfterGate();
    ASSERT_TRUE(Press(PrevKey));
    EXPECT_EQ(controller.askedSlots, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(controller.SlotsSelected(), std::vector<std::uint8_t>{2});

    // Within 0.6 s of the last one a second press walks nowhere.
    controller.activeSlot = 2;
    controller.sent.clear();
    AfterGate();
    // A step of 0.1 puts the second press 0.2 s after the first. Going up from slot 2 the first
    // press finds slot 8, and the single entry in the list shows that the second one did nothing.
    ASSERT_TRUE(Press(NextKey, 0.1f));
    ASSERT_TRUE(Press(NextKey, 0.1f));
    EXPECT_EQ(controller.SlotsSelected(), std::vector<std::uint8_t>{8});

    // The walk tries nine slots, never the active one itself.
    controller.slotItems.erase(2);
    controller.activeSlot = 8;
    controller.askedSlots.clear();
    controller.sent.clear();
    AfterGate();
    ASSERT_TRUE(Press(NextKey));
    EXPECT_EQ(controller.askedSlots, (std::vector<std::int32_t>{9, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(controller.SlotsSelected(), std::vector<std::uint8_t>{});
    EXPECT_EQ(hud->GetWeaponSlot(), 8);
}

TEST_F(BaseIfaceInput, ReloadAsksTheControllerAndOfflineAlsoReloadsAtOnce) {
    struct Case {
        const char* name;
        BYTE client;
        std::int32_t mode;
        int asks;    // 108 with the action block
        int reloads; // 1009
    };
    // The request with the action block goes out in both play modes whether or not this is a
    // client. The direct message 1009 is added only when it is not a client, and cursor mode sends
    // neither.
    const Case cases[] = {
        {"offline play", 0, HudMode::Play, 1, 1},
        {"client play", 1, HudMode::Play, 1, 0},
        {"restricted play", 0, HudMode::Restricted, 1, 1},
        {"cursor mode", 0, HudMode::Cursor, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = c.client;
        Make();
        if (c.mode == HudMode::Cursor) Cursor();
        if (c.mode == HudMode::Restricted) {
            // The trigger block has a 32-bit sub-command at offset 0 and a pointer to its argument
            // at offset 8. The argument is static, so its address stays valid after this scope
            // ends.
            std::uint8_t trigger[16] = {};
            const std::int32_t sub = HUDTRIGGER_RESTRICTED;
            static const std::uint8_t on = 1;
            const std::uint8_t* argument = &on;
            std::memcpy(trigger, &sub, sizeof sub);
            std::memcpy(trigger + 8, &argument, sizeof argument);
            hud->HandleMessage(HUDREQ_TRIGGER, sizeof trigger, trigger);
            ASSERT_TRUE(Frame());
        }
        ASSERT_EQ(hud->GetEnteredMode(), c.mode);
        // Reaching the mode sends messages of its own, so the logs are cleared just before the key
        // that is tested.
        controller.sent.clear();
        controller.guiActions.clear();
        ASSERT_TRUE(Press('R'));
        EXPECT_EQ(controller.Blocks(108, 175).size(), static_cast<std::size_t>(c.asks));
        for (const auto& [action, count] : controller.guiActions) {
            EXPECT_EQ(action, 14);
            EXPECT_EQ(count, 1);
        }
        EXPECT_EQ(controller.Count(1009), c.reloads);
        hud.reset();
    }
    // Puts the flag back to offline after the last case, the state the context starts with.
    context.isClient = 0;
}

TEST_F(BaseIfaceInput, ModKeysAskForTheirWeaponModInNormalPlayOnly) {
    Make();
    for (int mod = 0; mod < 4; ++mod) {
        SCOPED_TRACE(mod);
        // The same key is bound anew in each round, to the actions 80 to 83. The block expected
        // for 82 is 123, 0, 2, 0: the sub-command and then the mod number, both low byte first.
        Bind('K', static_cast<std::int16_t>(80 + mod));
        controller.sent.clear();
        ASSERT_TRUE(Press('K'));
        const auto blocks = controller.Blocks(108, 123);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], (std::vector<std::uint8_t>{123, 0, static_cast<std::uint8_t>(mod), 0}));
    }
    Cursor();
    controller.sent.clear();
    // The key still has the last round's action, 83. An empty result therefore comes from the mode
    // and not from a missing binding.
    ASSERT_TRUE(Press('K'));
    EXPECT_TRUE(controller.Blocks(108, 123).empty()) << "cursor mode";
}

TEST_F(BaseIfaceInput, MenuKeysPressTheMenuBarsButtonsAndEnterCursorModeFromPlay) {
    Make();
    ASSERT_TRUE(Press(VK_F1));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor) << "from play";
    ASSERT_TRUE(Press(VK_F11));
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor) << "the mode stays";
    std::vector<std::int64_t> buttons;
    // The menu bar records its calls, and the recorded value is the button's index counted from 0,
    // so F1 is 0 and F11 is 10.
    for (const IFACESTUBCALL& call : hud->menuBar->CallsOf("ClickWindowButton")) buttons.push_back(call.value);
    EXPECT_EQ(buttons, (std::vector<std::int64_t>{0, 10}));
}

// The answers are the controller's: the text says what the new state is.
TEST_F(BaseIfaceInput, AllowTradeTogglesTheControllersValueAndSaysSo) {
    struct Case {
        const char* name;
        bool answers;
        std::uint8_t before;
        std::uint16_t text;
        std::uint8_t sent;  // with 157
    };
    // The value sent is the opposite of the one the controller reports, and the text number goes
    // with the new state: 1 before gives 0 sent and text 91, 0 before gives 1 and text 90.
    const Case cases[] = {
        {"on", true, 1, 91, 0},
        {"off", true, 0, 90, 1},
        {"unanswered counts as on", false, 1, 91, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        testsupport::ClearHudLines(hud.get());
        Bind('K', 133);
        controller.answersTrade = c.answers;
        controller.trade = c.before;
        controller.sent.clear();
        ASSERT_TRUE(Press('K'));
        // The line is looked up in the installed texts instead of being written out here, so
        // rewording the text file does not break the test.
        const char* expected = texts->GetText(c.text, 6);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(testsupport::CountHudConsoleLines(expected), 1) << expected;
        const auto set = controller.Blocks(108, 157);
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0][2], c.sent);
        hud.reset();
    }
    // Talk keeps the key for the chat line.
    Make();
    Bind('K', 133);
    ASSERT_TRUE(Press('T'));
    controller.sent.clear();
    ASSERT_TRUE(Press('K'));
    // With talk active the key does not even lead to the question about the present value, which
    // would come before any change.
    EXPECT_TRUE(controller.Blocks(108, 158).empty());
}

// "Shortmessage" waits for a letter; the host's text for it goes out as a chat line.
TEST_F(BaseIfaceInput, AShortMessageKeyThenALetterSendsThatLettersText) {
    Make();
    ASSERT_TRUE(Frame({}, 1.0f));  // past the chat line's pace
    // Index 1 is the letter B, pressed below. The letter key itself is not bound for this; the
    // pending state is what turns it into a choice.
    TheHost().shortMessages[1] = "on my way";
    testsupport::ClearHudLines(hud.get());
    ASSERT_TRUE(Press('G'));
    EXPECT_TRUE(hud->IsShortMessagePending());
    EXPECT_EQ(testsupport::HudConsoleLines(),
              std::vector<std::string>{"Press 'a'-'z' to send a short message"});
    ASSERT_TRUE(Press('B'));
    EXPECT_FALSE(hud->IsShortMessagePending());
    EXPECT_EQ(TheHost().askedLetters, std::vector<std::int32_t>{1});
    EXPECT_EQ(controller.chatLines, std::vector<std::string>{"on my way"});
    EXPECT_EQ(testsupport::CountHudConsoleLines("on my way"), 1) << "echoed into the chat output";

    // A letter without a text sends nothing and ends the wait all the same.
    ASSERT_TRUE(Press('G', 1.0f));
    // The host is asked for index 2, finds no text and returns false. The wait ends, and the count
    // of chat lines below stays at 1.
    ASSERT_TRUE(Press('C'));
    EXPECT_FALSE(hud->IsShortMessagePending());
    EXPECT_EQ(controller.chatLines.size(), 1u);

    // The host's text counts only up to 239 bytes when it has no terminator.
    std::string full;
    while (full.size() < 240) full += "ab";
    // The loop stops at exactly 240 characters, so the host fills the buffer without a terminator.
    // The chat line must then have 239 characters, one less than was stored.
    TheHost().shortMessages[3] = full.substr(0, 240);
    ASSERT_TRUE(Press('G', 1.0f));
    ASSERT_TRUE(Press('D'));
    ASSERT_EQ(controller.chatLines.size(), 2u);
    EXPECT_EQ(controller.chatLines[1], full.substr(0, 239));
}

TEST_F(BaseIfaceInput, IfaceOrExitEndTheShortMessageWait) {
    Make();
    ASSERT_TRUE(Press('G'));
    // Escape is used up by ending the wait and does not reach its usual meaning of leaving. Tab
    // further down does both: it ends the wait and still enters cursor mode.
    ASSERT_TRUE(Press(VK_ESCAPE));
    EXPECT_FALSE(hud->IsShortMessagePending());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Play) << "Exit only ends the wait";
    ASSERT_TRUE(Press('G'));
    ASSERT_TRUE(Press(VK_TAB));
    EXPECT_FALSE(hud->IsShortMessagePending());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
    EXPECT_TRUE(TheHost().askedLetters.empty());
}

TEST_F(BaseIfaceInput, LootRightKeysSetTheConsoleVariableInTheModesThatReadThem) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool read;
    };
    const Case cases[] = {
        {"normal play", HudMode::Play, true},
        {"cursor mode", HudMode::Cursor, true},
        {"the countdown", HudMode::Countdown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a client, Escape starts the countdown that the third case needs; offline it would
        // open the quit question instead.
        context.isClient = 1;
        Make();
        if (c.mode == HudMode::Cursor) Cursor();
        if (c.mode == HudMode::Countdown) {
            ASSERT_TRUE(Press(VK_ESCAPE));
        }
        ASSERT_EQ(hud->GetEnteredMode(), c.mode);
        for (int i : {0, 1, 2, 5, 6}) {
            // Set to -1 before each key, a value none of the keys gives, so the result cannot be
            // left over from the round before.
            parser.SetVariable("ctrl_allowloot", -1.0);
            Bind('K', static_cast<std::int16_t>(144 + i));
            ASSERT_TRUE(Press('K'));
            EXPECT_EQ(parser.GetVariable("ctrl_allowloot"), c.read ? i : -1.0) << i;
        }
        hud.reset();
    }
    context.isClient = 0;
}

// While the tutorial window is open a left press is the tutorial's, not a shot, and its
// release tells the tutorial to go on.
TEST_F(BaseIfaceInput, WithTheTutorialOpenALeftPressIsNoShotAndItsReleaseGoesOn) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "tutorial open" : "tutorial closed");
        Make();
        if (open) hud->tutorial->AddTip(5, 1);  // the installed tip of two pages
        ASSERT_EQ(hud->tutorial->IsOpen(), open);
        Left(true);
        // The frame is taken apart here instead of calling Frame, because the shot must be looked
        // at after the HUD's own step and before anything behind it in the chain has run.
        CaptureKeyboardState();
        input->Poll(true);
        hud->OnInput();
        EXPECT_EQ(INPUTOBJECT::IsKeyPressed(33) != 0, !open) << "Shoot for the controller";
        input->Dispatch();
        ASSERT_TRUE(hud->Draw(time += kDt, 1));
        Left(false);
        ASSERT_TRUE(Frame());
        // The tip has two pages, so one turned page leaves one. In the closed case there were no
        // pages to begin with.
        EXPECT_EQ(hud->tutorial->GetPageCount(), open ? 1 : 0) << "the release turned the page";
        hud.reset();
    }
}

// The tip's "%ACTION(" markup names the keys the installed bindings give the action.
TEST_F(BaseIfaceInput, ATutorialTipNamesTheKeyBoundToItsAction) {
    Make();
    hud->tutorial->AddTip(5, 1);
    const std::vector<std::string> pages(hud->tutorial->GetPages().begin(), hud->tutorial->GetPages().end());
    EXPECT_EQ(pages, (std::vector<std::string>{"Press SPACE to jump over low walls.", "Hold C to duck behind cover."}));
    // Bound to a second key as well, the action shows both.
    Bind(VK_F9, static_cast<std::int16_t>(GetActionIdByName("Jump")));
    // Turning both pages empties the list, so after the tip is added again its first page is at
    // the front, now written with both keys. The check with rfind at position 0 asks whether the
    // page starts with the given words.
    hud->tutorial->NextPage();
    hud->tutorial->NextPage();
    hud->tutorial->AddTip(5, 1);
    ASSERT_FALSE(hud->tutorial->GetPages().empty());
    EXPECT_EQ(hud->tutorial->GetPages().front().rfind("Press SPACE/F9 to jump", 0), 0u) << hud->tutorial->GetPages().front();
}

// In the NPC dialogue the answer chosen is the one the cursor points at: the mouse moved
// over the second answer, a click there sends its id (the steps once passed the cursor
// marker's size, so no answer line could be pointed at).
TEST_F(BaseIfaceInput, ADialogueAnswerIsChosenWhereTheCursorPointsAtIt) {
    Make();
    ASSERT_TRUE(hud->HandleMessage(HUDEVT_DIALOGSTART, 0, nullptr));
    hud->dialog->SetNpcText("Hello.", "Vera", 0, 0, 0, true);
    hud->dialog->AddAnswer(3, "First", 0);
    hud->dialog->AddAnswer(5, "Second", 0);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    ASSERT_EQ(hud->GetEnteredMode(), HudMode::Dialogue);
    ASSERT_EQ(hud->dialog->GetLineCount(), 2);
    // Collects the answer ids sent with message 114, each two bytes with the low byte first, and
    // passes over blocks of another size.
    const auto chosen = [&] {
        std::vector<std::uint16_t> ids;
        for (const auto& block : controller.Blocks(114))
            if (block.size() == 2) ids.push_back(static_cast<std::uint16_t>(block[0] | block[1] << 8));
        return ids;
    };
    // One line step below the first answer's top, plus one pixel so that the point lies inside the
    // second line and not on the border between the two.
    const std::int32_t second = hud->dialog->GetAnswerTop() + hud->dialog->GetLineStep() + 1;
    MoveTo(300, second);
    ASSERT_TRUE(Frame());
    std::int32_t x = 0, y = 0;
    hud->GetCursorPos(&x, &y);
    // Makes sure the cursor really arrived before the click, so a wrong answer id later cannot be
    // blamed on the movement.
    ASSERT_EQ(y, second);
    Left(true);
    ASSERT_TRUE(Frame());
    Left(false);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(chosen(), std::vector<std::uint16_t>{5});
}

TEST_F(BaseIfaceInput, IfaceInCursorModeGoesToTheTerminalWhenItIsTheTopOpenWindow) {
    Make();
    Cursor();
    hud->terminal->Open();
    hud->BringToFront(hud->terminal);
    // A closed window ahead of it does not count.
    hud->team->Open();
    hud->BringToFront(hud->team);
    hud->team->Close();
    hud->BringToFront(hud->team);
    // Confirms the arrangement the case depends on: the closed team window is first in the list,
    // and the terminal behind it is the topmost one that is open.
    ASSERT_EQ(hud->Windows().front(), static_cast<IFACEWINDOW*>(hud->team));
    ASSERT_TRUE(Press(VK_TAB));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
    auto terminalKeys = [&] {
        std::vector<IFACESTUBCALL> keys;
        for (const IFACESTUBCALL& call : hud->terminal->CallsOf("Message"))
            if (call.value == 10210) keys.push_back(call);
        return keys;
    };
    const auto keys = terminalKeys();
    ASSERT_EQ(keys.size(), 1u);
    // The key is handed on to the terminal as a 16-bit code, low byte first; 9 is VK_TAB.
    EXPECT_EQ(keys[0].data, (std::vector<std::uint8_t>{9, 0}));
    // Any other window on top: the key leaves cursor mode.
    hud->team->Open();
    // The team window is now open and in front of the terminal, so the same key leaves cursor
    // mode. The terminal's count staying at 1 shows that it did not also get this key.
    hud->BringToFront(hud->team);
    ASSERT_TRUE(Press(VK_TAB));
    ASSERT_TRUE(Frame());
    EXPECT_NE(hud->GetEnteredMode(), HudMode::Cursor);
    EXPECT_EQ(terminalKeys().size(), 1u);
}

TEST_F(BaseIfaceInput, ExitOnAClientCountsDownAndOfflineAsksTheQuitQuestion) {
    struct Case {
        BYTE client;
        std::int32_t mode;  // entered after the press
        bool stays;         // the frame of the press
    };
    const Case cases[] = {{1, HudMode::Countdown, true}, {0, HudMode::EnterCursor, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.client));
        context.isClient = c.client;
        // Each case starts from an empty input state, because the case before ended without a
        // frame that saw Escape go up.
        GetInputState() = INPUTSTATE{};
        Make();
        pt::SetKeyDown(VK_ESCAPE, true);
        // Only the frame with the key down is run, so the mode checked next is the one entered in
        // that very frame. Press would already have gone one frame further.
        const bool stays = Frame({VK_ESCAPE});
        pt::SetKeyDown(VK_ESCAPE, false);
        EXPECT_EQ(stays, c.stays);
        EXPECT_EQ(hud->GetEnteredMode(), c.mode);
        if (c.client) {
            // The countdown has started and has lost no more than the time of this first frame.
            EXPECT_GT(hud->GetCountdown(), 9.9f);
        } else {
            // Offline the question waits in its window, in cursor mode; its yes leaves the
            // world: with no server to wait for, the countdown ends in the next frame.
            auto* quit = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
            // The question must be the front window and of the request type; the cast gives null
            // for any other window, and the test stops before using it.
            ASSERT_NE(quit, nullptr);
            EXPECT_EQ(quit->GetKind(), IFACEREQUESTWINDOW::QuitKind);
            EXPECT_TRUE(quit->IsOpen());
            EXPECT_TRUE(Frame());
            EXPECT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
            quit->OnButtonClick(quit->GetYesButton());
            // False from the frame is how the HUD tells the game to leave the world. The mode is
            // the countdown, but without a server it is over at once.
            EXPECT_FALSE(Frame());
            EXPECT_EQ(hud->GetEnteredMode(), HudMode::Countdown);
        }
        hud.reset();
    }
    context.isClient = 0;
}

TEST_F(BaseIfaceInput, OfflineTheQuitQuestionsNoStaysInTheWorld) {
    context.isClient = 0;
    Make();
    pt::SetKeyDown(VK_ESCAPE, true);
    ASSERT_TRUE(Frame({VK_ESCAPE}));
    pt::SetKeyDown(VK_ESCAPE, false);
    auto* quit = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    ASSERT_NE(quit, nullptr);
    quit->OnButtonClick(quit->GetNoButton());
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_NE(hud->GetEnteredMode(), HudMode::Countdown);
    EXPECT_EQ(hud->PendingDeletions(), 1u) << "the answered window goes at the next update";
    // Answering takes the window out of the list right away while its deletion is still waiting.
    // The loop compares addresses only.
    for (IFACEWINDOW* window : hud->Windows()) EXPECT_NE(window, static_cast<IFACEWINDOW*>(quit));
}

// "Exit" in the modes that are neither play nor cursor mode: each press goes one way, and
// the dialogue is left only once the key is up, telling the controller.
TEST_F(BaseIfaceInput, ExitLeavesTheDialogueTheCountdownAndTheWorldMapTheirWay) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t after;  // entered once the key is up again
        int dialogueClosed;  // 113 and 117 each
    };
    // The message counts belong to the dialogue alone: leaving it tells the controller with 113
    // and 117, once each, while the countdown and the world map send neither.
    const Case cases[] = {
        {"the dialogue, back to cursor mode", HudMode::Dialogue, HudMode::Cursor, 1},
        {"the countdown, back to play", HudMode::Countdown, HudMode::Play, 0},
        {"the world map, to cursor mode", HudMode::WorldMap, HudMode::Cursor, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = 1;
        Make();
        if (c.mode == HudMode::Dialogue) {
            // The dialogue is started from cursor mode, which is the mode it should return to.
            Cursor();
            ASSERT_TRUE(hud->HandleMessage(HUDEVT_DIALOGSTART, 0, nullptr));
        } else if (c.mode == HudMode::Countdown) {
            ASSERT_TRUE(Press(VK_ESCAPE));
        } else {
            hud->SetHudMode(c.mode);
        }
        ASSERT_TRUE(Frame());
        ASSERT_EQ(hud->GetEnteredMode(), c.mode);
        controller.sent.clear();
        Hold(VK_ESCAPE, true);
        ASSERT_TRUE(Frame({VK_ESCAPE}));
        if (c.mode == HudMode::Dialogue) {
            EXPECT_EQ(hud->GetEnteredMode(), HudMode::LeaveDialogue);
            // A second frame with the key still down: the HUD stays in its leaving mode and the
            // controller is not told yet.
            ASSERT_TRUE(Frame());
            EXPECT_EQ(controller.Count(113), 0) << "not while Exit is held";
        }
        Hold(VK_ESCAPE, false);
        // The frames after the release let the HUD pass through the leaving mode and enter the
        // next one before the mode is checked.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
        EXPECT_EQ(hud->GetEnteredMode(), c.after);
        EXPECT_EQ(controller.Count(113), c.dialogueClosed);
        EXPECT_EQ(controller.Count(117), c.dialogueClosed);
        hud.reset();
    }
    context.isClient = 0;
}

// The drone HUD takes talk and the loot rights, but not the quick access bar.
TEST_F(BaseIfaceInput, TheDroneHudTalksButLeavesTheQuickAccessBarAlone) {
    Make();
    // The message carries one byte for on or off; the same variable is set to 0 later to leave the
    // drone HUD.
    std::uint8_t on = 1;
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_DRONEMODE, sizeof on, &on));
    ASSERT_TRUE(Frame());
    ASSERT_EQ(hud->GetEnteredMode(), HudMode::Drone);
    ASSERT_TRUE(Press('Q'));
    EXPECT_FALSE(hud->quickAccess->IsOpen());
    ASSERT_TRUE(Press('T'));
    EXPECT_TRUE(hud->IsTalkActive());
    // Talk has to be ended before the last part, because an active chat line would keep the Q key
    // for itself. Here Escape does this without changing the mode.
    ASSERT_TRUE(Press(VK_ESCAPE));
    EXPECT_FALSE(hud->IsTalkActive()) << "Exit ends talk";
    EXPECT_EQ(hud->GetEnteredMode(), HudMode::Drone);
    // Out of the drone HUD the same key opens the bar.
    on = 0;
    ASSERT_TRUE(hud->HandleMessage(HUDREQ_DRONEMODE, sizeof on, &on));
    ASSERT_TRUE(Frame());
    ASSERT_EQ(hud->GetEnteredMode(), HudMode::Play);
    ASSERT_TRUE(Press('Q'));
    EXPECT_TRUE(hud->quickAccess->IsOpen());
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
        // Opening the trade takes the HUD to cursor mode by itself, so Tab is not needed. The two
        // frames let it settle there.
        hud->HandleMessage(HUDEVT_TRADECOM, sizeof on, &on);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(hud->IsPlayerTradeOpen());
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Cursor);
        // Alt must be down before Forward, so that both are seen in the same frame and the key
        // does not leave cursor mode first.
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
    // Shift is the Run key here: the latch set by Caps Lock ends as soon as the real key is held,
    // just as W ends the walk latch.
    Hold(VK_SHIFT, true);
    ASSERT_TRUE(Frame({VK_SHIFT}));
    Hold(VK_SHIFT, false);
    EXPECT_FALSE(hud->IsRunLatched()) << "Run held clears it";
}

TEST_F(BaseIfaceInput, TalkTakesTheTypedLineAndEnterEndsIt) {
    Make();
    ASSERT_TRUE(Press('T'));
    ASSERT_TRUE(hud->IsTalkActive());
    // The text goes straight to the console's input line, without key events, so the test covers
    // the talk state and Enter but not the typing of letters.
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
        bool talk = false;
        bool movable = false;  // HUD windows may be moved
    };
    // The two columns vary on their own. Normal play keeps Forward but clears typed keys, cursor
    // mode does the reverse, and allowing windows to be moved gives Forward back in cursor mode.
    // Talk clears both, because the chat line has taken them.
    const Case cases[] = {
        {"normal play", HudMode::Play, true, false},
        {"cursor mode", HudMode::Cursor, false, true},
        {"cursor mode, windows movable", HudMode::Cursor, true, true, false, true},
        {"the countdown", HudMode::Countdown, false, false},
        {"restricted play", HudMode::Restricted, true, true},
        // A "w" typed into the chat line walks nowhere.
        {"talk", HudMode::Play, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = 1;
        Make();
        if (c.mode == HudMode::Cursor) Cursor();
        hud->SetHudMoveAllowed(c.movable);
        if (c.talk) {
            ASSERT_TRUE(Press('T'));
            ASSERT_TRUE(hud->IsTalkActive());
        }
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
        // The letter K is only reported as typed and not held, while W is only held. The two
        // checks below therefore cannot influence each other.
        input->KeyEvent('K');
        CaptureKeyboardState();
        input->Poll(true);
        hud->OnInput();
        EXPECT_EQ(INPUTOBJECT::IsKeyDown(1), c.forward);
        EXPECT_EQ(INPUTOBJECT::ConsumeKeyTyped('K') != 0, c.typed);
        Hold('W', false);
        // Completes the frame with W up again before the HUD goes, so that the next case does not
        // start with a frame cut in half.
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
    // The HUD reads the variable and types the line for the opposite state. Going outside sets
    // distance and angle before the camera is switched, so the order of the lines counts; going
    // back needs the switch alone.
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
        // Written directly into the parser. The host only records the commands it is given and
        // does not run them, so the variable keeps this value and the lines are what is checked.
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
    // The shared pointer lets the test count owners: a use count of 1 at the end means that only
    // this local variable still holds the font, so neither the HUD nor the global kept a
    // reference.
    auto listFont = std::make_shared<IFACEFont>("LIST", 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetIFACEDefaultFont(listFont);
    hud.reset();
    EXPECT_EQ(GetIFACEDefaultFont(), nullptr);
    EXPECT_EQ(listFont.use_count(), 1);
}

// The chat parser reaches the HUD through the root itself while it exists.
TEST_F(BaseIfaceInput, TheRootIsTheChatParsersHudWhileItExists) {
    Make();
    // The cast gives the address of the chat interface within the HUD object, which may differ
    // from the address of the object itself.
    EXPECT_EQ(GetIFACEChatHud(), static_cast<IFACECHATHUD*>(hud.get()));
    EXPECT_EQ(g_SharedHudState, hud->GetSharedState());
    hud.reset();
    EXPECT_EQ(GetIFACEChatHud(), nullptr);
    EXPECT_EQ(g_SharedHudState, nullptr);
}

}  // namespace baseifaceinputtest
