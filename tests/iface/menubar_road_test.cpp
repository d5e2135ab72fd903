// The menu bar and the quick-access belt under a real HUD root on the sample
// installation, drawn on the headless device and read back: the bar's layout by screen
// width, what cursor mode shows, the hover highlight, the help and leave buttons, the
// window buttons toggling their windows with the click sound; the belt's slots, its
// active frame, its fold by the toggle and by SetExpanded, and a slot click showing the
// item in the information window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/sharedhudstate.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/itemrecords.h"
#include "tests/support/recordinghost.h"
#include "tests/support/recordingplayercontroller.h"
#include "tests/support/recordingsound.h"
#include "worldactor/charsys/baseitemdata.h"

namespace menubarroad {

using testsupport::Rgb;

// Item type of the pistols that the tests put into gear slots; the slot and the information window
// must both report this type back.
constexpr std::uint16_t kPistol = 101;
// Colours of the installed skins (gfx/pictures.txt).
constexpr std::uint32_t kStrip = 0x243e5c, kLeftCap = 0x5a80a8, kEndCap = 0x2c4a6c, kHighlight = 0xc8e0ff;
constexpr std::uint32_t kBeltBody = 0x1a2838, kBeltTab = 0x2c4460, kActiveFrame = 0xf0c040, kMark = 0x60e080;
constexpr std::uint32_t kToggleOpen = 0x2a4a70, kToggleFolded = 0x5a4020;

// Splits a 0xRRGGBB value into its channels and drops the top byte, so the alpha of a read pixel
// never affects a comparison. 0x243e5c gives {36, 62, 92}.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
// Compares channel by channel, so one channel outside the tolerance is enough to fail. The default
// of 6 still tells the similar skin blues apart: kStrip {36, 62, 92} and kEndCap {44, 74, 108}
// differ by 8, 12 and 16.
bool Near(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// A read that does not return exactly one pixel gives -1 in each channel. The smallest channel
// among the skin colours above is 0x1a = 26, so with the tolerance of 6 such a result matches none
// of them.
Rgb PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? Channels(pixel[0]) : Rgb{-1, -1, -1};
}
bool Shows(int x, int y, std::uint32_t rgb) { return Near(PixelAt(x, y), Channels(rgb)); }
// Counts matching pixels in a rectangle whose right and bottom edges are exclusive. The default
// tolerance of 40 is wide; callers that must tell a colour from the skin behind it pass 4 or 12
// instead.
int CountNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 40) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += Near(Channels(p), colour, tolerance);
    return count;
}

// Answers the active quick slot (25) and the gear slots (20) as the test sets them.
class BeltController : public testsupport::RecordingPlayerController {
public:
    // Request 108 carries a block whose first two bytes are a sub-request number. For 25 the
    // answer goes to offset 4 of an 8-byte block; for 20 the slot index is read at offset 4 and an
    // item pointer is written at offset 8 of a 24-byte block. Whatever else comes in goes on to
    // the recording base class. The fields are copied with memcpy because the block is raw bytes.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 108 && data && size >= 8) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            std::uint16_t sub = 0;
            std::memcpy(&sub, bytes, 2);
            if (sub == 25 && size == 8) {
                std::memcpy(bytes + 4, &active, 4);
                return true;
            }
            if (sub == 20 && size == 24) {
                std::int32_t slot = 0;
                std::memcpy(&slot, bytes + 4, 4);
                // An index outside 0 to 9 is still answered, with a null item, just like an empty
                // slot.
                CS_BASEITEMDATA* item = slot >= 0 && slot < 10 ? gear[slot] : nullptr;
                std::memcpy(bytes + 8, &item, sizeof item);
                return true;
            }
        }
        return RecordingPlayerController::Receive(id, size, data);
    }
    // Slots are 0 to 9, so 10 stands for no active slot and no frame is expected until a test sets
    // another value.
    std::int32_t active = 10;
    // Not owned here: the pistols belong to the fixture's items list, and null means an empty
    // slot.
    CS_BASEITEMDATA* gear[10] = {};
};

// Builds a complete HUD root for each Start and takes it down in Stop. Tests act on the bar and
// the belt directly, draw them through the headless device and then read pixels or state back.
class MenuBarRoad : public testfiles::InstalledSampleSuite<> {
protected:
    void TearDown() override { Stop(); }
    // Stops a previous HUD first, so one test can call this repeatedly with different screen
    // sizes. Texts, definitions and sound are set up before the root is built, and the bar and
    // belt pointers are taken from the new root each time.
    void Start(int width, int height) {
        Stop();
        const std::string error = hud.Start(installation->path() / "install", width, height);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        ASSERT_NO_THROW(Def::CreateDatabase());
        sound.emplace(hud.context);
        root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
        SetIFACEController(&controller);
        bar = root->menuBar;
        belt = root->quickAccess;
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(belt, nullptr);
        // Stop does nothing while this is false, so it is set only after the whole setup has
        // succeeded.
        started = true;
        // As the client does: normal play first.
        Mode(HudMode::Play);
    }
    // Undoes Start from the top down: the controller is unhooked and the root destroyed while
    // fonts, definitions and texts still exist. The items are deleted after the root, whose belt
    // was given pointers to them. Clearing the flag first makes a second call do nothing, so both
    // Start and TearDown may call it.
    void Stop() {
        if (!started) return;
        started = false;
        SetIFACEController(nullptr);
        root.reset();
        sound.reset();
        for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
        items.clear();
        IFACEFontManager::Get()->ClearFontResources();
        Def::DestroyDatabase();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Setting a mode is only a request; the root enters it while being drawn. Up to six frames of
    // 0.1 seconds are drawn until both the entered and the requested mode equal the wanted one,
    // and the assertions fail if that is not reached.
    void Mode(std::int32_t mode) {
        root->SetHudMode(mode);
        for (int step = 0; step < 6 && (root->GetEnteredMode() != mode || root->GetHudMode() != mode); ++step)
            hud.Frame([&] { return root->Draw(time += 0.1f, 1); });
        ASSERT_EQ(root->GetEnteredMode(), mode);
        ASSERT_EQ(root->GetHudMode(), mode);
    }
    // Draws two frames 0.1 seconds apart and returns the result of the second, so the pixels read
    // afterwards come from a frame drawn after the object has already met its new state once.
    template <class Object>
    bool Draw(Object* object) {
        hud.Frame([&] { return object->Draw(time += 0.1f); });
        return hud.Frame([&] { return object->Draw(time += 0.1f); });
    }
    // Each call makes a new item and records it for deletion in Stop, so tests must not delete it
    // themselves.
    CS_BASEITEMDATA* Pistol() {
        CS_BASEITEMDATA* item = testsupport::ConditionItem(nullptr, kPistol, {200, 128});
        items.push_back(item);
        return item;
    }
    // A button without text gives an empty string, since a std::string must not be built from a
    // null pointer.
    std::string Caption(int index) const {
        const char* text = bar->GetWindowButton(index)->GetText();
        return text ? text : "";
    }

    // Declared first and so destroyed last: the text manager, the sound and the root are all built
    // on its context.
    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::optional<testsupport::RecordingSound> sound;
    std::unique_ptr<BASEIFACE> root;
    BeltController controller;
    IFACEMENUBAR* bar = nullptr;
    IFACEQUICKACCESS* belt = nullptr;
    std::vector<CS_BASEITEMDATA*> items;
    bool started = false;
    // One clock for all drawing in a test. It only moves forward, also across a restart by Start.
    float time = 0.0f;
};

// Two switches lie at different widths. The bar takes its wide layout already at 900, with a gap
// of 20 instead of 10, but the caption texts change from 420 onwards to 400 onwards only at 1024.
// The middle case holds both apart.
TEST_F(MenuBarRoad, TheBarIsLaidOutByTheScreenWidth) {
    struct Case {
        int width, height;
        int barWidth, gap, helpX, exitX;
        std::uint16_t firstCaption;
    } const cases[] = {
        {800, 600, 800, 10, 730, 740, 420},
        {900, 700, 1024, 20, 984, 1006, 420},
        {1024, 768, 1024, 20, 984, 1006, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Start(c.width, c.height);
        EXPECT_EQ(bar->GetWidth(), c.barWidth);
        EXPECT_EQ(bar->GetHeight(), 40);
        EXPECT_EQ(bar->GetGap(), c.gap);
        EXPECT_EQ(bar->GetHelpButton()->GetX(), c.helpX);
        EXPECT_EQ(bar->GetExitButton()->GetX(), c.exitX);
        EXPECT_NE(bar->GetState() & IFACEWINDOW::StateKeepClosed, 0u) << "never reopened from a stored state";
        // The window buttons start at 132 and stand edge to edge, so each left edge is the sum of
        // the widths before it. With a gap of 20 and a first caption 50 pixels wide, the second
        // button would start at 132 + 70 = 202.
        std::int32_t left = 132;
        for (int i = 0; i < IFACEMENUBAR::Listeners; ++i) {
            IFACETEXTBUTTON* button = bar->GetWindowButton(i);
            // Caption ids run on from the first one: at a width of 1024, button 7 shows text 407.
            EXPECT_EQ(Caption(i), texts->GetText(static_cast<WORD>(c.firstCaption + i), 3)) << i;
            EXPECT_EQ(button->GetX(), left) << i;
            EXPECT_EQ(button->GetY(), 5);
            EXPECT_EQ(button->GetHeight(), 15);
            // The width follows the caption as measured in the bar's font, so a changed text or
            // font moves all the buttons after it.
            EXPECT_EQ(button->GetWidth(), c.gap + GetHudFont(HudFont::IfaceBig)->GetBitmap()->GetTextWidth(Caption(i).c_str(), 1.0f));
            EXPECT_EQ(bar->GetListener(i), bar->GetWindowButton(i) ? bar->GetListener(i) : nullptr);
            left += button->GetWidth();
        }
        EXPECT_LE(left, c.helpX) << "the captions end before the help button";
    }
}

TEST_F(MenuBarRoad, CursorModeShowsTheSkinButtonsAndKeysAndPlayHidesThemButKeepsTheBarOpen) {
    Start(1024, 768);
    Mode(HudMode::Cursor);
    ASSERT_TRUE(Draw(bar));
    EXPECT_TRUE(Shows(300, 12, kStrip)) << PixelAt(300, 12);
    EXPECT_TRUE(Shows(130, 12, kLeftCap)) << PixelAt(130, 12);
    const int beyond = bar->GetWindowButton(10)->GetX() + 2;  // the button's padding, right of 647
    EXPECT_TRUE(Shows(beyond, 12, kStrip)) << "the strip goes on behind the captions: " << PixelAt(beyond, 12);
    EXPECT_TRUE(Shows(1000, 18, kEndCap)) << PixelAt(1000, 18);
    EXPECT_TRUE(bar->GetHelpButton()->IsVisible());
    EXPECT_TRUE(bar->GetExitButton()->IsVisible());
    for (int i = 0; i < IFACEMENUBAR::Listeners; ++i) EXPECT_TRUE(bar->GetWindowButton(i)->IsVisible()) << i;
    for (int i = 0; i < IFACEMENUBAR::Listeners; ++i) EXPECT_TRUE(bar->GetWindowButton(i)->IsActive()) << i;
    EXPECT_EQ(bar->GetButtonsActive(), 1);
    // An active caption is drawn at the normal intensity, 0: dark on the strip.
    IFACETEXTBUTTON* armor = bar->GetWindowButton(3);
    // The strip's channels are 36, 62 and 92, all further than 12 from black, so this tolerance
    // counts caption pixels and leaves the strip out.
    EXPECT_GT(CountNear(armor->GetX(), 5, armor->GetX() + armor->GetWidth(), 18, Rgb{0, 0, 0}, 12), 20);
    // Without a bound key every button shows the "no key" text under it.
    IFACETEXTBUTTON* missions = bar->GetWindowButton(7);
    const Rgb text{int(GetIFACEColorSet()->DefaultText.R()), int(GetIFACEColorSet()->DefaultText.G()),
                   int(GetIFACEColorSet()->DefaultText.B())};
    // Looks at rows 19 to 33, under the caption, where the key's name belongs.
    EXPECT_GT(CountNear(missions->GetX() + 10, 19, missions->GetX() + 60, 34, text), 0);

    // Hovered: the highlight in place of the key's name.
    missions->OnHover(0, 0, 0);
    // A single frame, so the pixels are those of the first frame after the hover; Draw would show
    // the second.
    ASSERT_TRUE(hud.Frame([&] { return bar->Draw(time += 0.1f); }));
    EXPECT_TRUE(Shows(missions->GetX() + 20, 24, kHighlight)) << PixelAt(missions->GetX() + 20, 24);
    EXPECT_FALSE(Shows(bar->GetWindowButton(6)->GetX() + 20, 24, kHighlight)) << "only the hovered one";

    Mode(HudMode::Play);
    ASSERT_TRUE(Draw(bar));
    EXPECT_FALSE(Shows(300, 12, kStrip)) << PixelAt(300, 12);
    // Searches the whole bar area and not just one point, so a strip left over anywhere would be
    // found.
    EXPECT_EQ(CountNear(0, 0, 1024, 40, Channels(kStrip), 4), 0);
    EXPECT_FALSE(bar->GetHelpButton()->IsVisible());
    EXPECT_FALSE(bar->GetExitButton()->IsVisible());
    for (int i = 0; i < IFACEMENUBAR::Listeners; ++i) EXPECT_FALSE(bar->GetWindowButton(i)->IsVisible()) << i;
    EXPECT_TRUE(bar->IsOpen()) << "leaving cursor mode closes every window but the bar";
    EXPECT_EQ(bar->GetButtonsActive(), 0);
}

TEST_F(MenuBarRoad, AWindowButtonTogglesItsWindowAndTheKeyClickPlaysTheSound) {
    Start(1024, 768);
    Mode(HudMode::Cursor);
    ASSERT_TRUE(Draw(bar));
    IFACEMISSIONINFOWINDOW* log = root->missionInfo;
    // The bar keeps listener pointers. The cast picks the window's listener base, whose address
    // can differ from that of the window itself.
    ASSERT_EQ(bar->GetListener(7), static_cast<IFACEBUTTONLISTENER*>(log));
    ASSERT_FALSE(log->IsOpen());
    // A click where the button is: the bar's child there, released.
    IFACETEXTBUTTON* missions = bar->GetWindowButton(7);
    // The middle of the button; row 12 lies inside its height, which runs from 5 to 20.
    const float cx = static_cast<float>(missions->GetX() + missions->GetWidth() / 2), cy = 12.0f;
    ASSERT_EQ(bar->ChildAt(cx, cy), missions);
    missions->OnPress(0, 0);
    missions->OnRelease(0, 0);
    EXPECT_TRUE(log->IsOpen());

    // The key's way: released as if clicked, and sound 44.
    sound->Clear();
    bar->ClickWindowButton(7);
    EXPECT_FALSE(log->IsOpen()) << "a second press closes it";
    EXPECT_EQ(sound->Ids(), std::vector<std::uint16_t>{44});
    bar->ClickWindowButton(7);
    EXPECT_TRUE(log->IsOpen());
    bar->ClickWindowButton(11);
    bar->ClickWindowButton(-1);
    // The two sounds come from the two clicks on button 7; 11 and -1 name no button and add none.
    EXPECT_EQ(sound->Ids().size(), 2u) << "no button, no sound";
}

TEST_F(MenuBarRoad, TheExitButtonLeavesCursorModeAndHelpAsksTheHostForItsPageInAFrame) {
    Start(800, 600);
    Mode(HudMode::Cursor);
    // Drops calls recorded while the HUD started, so that a SetFrame found later can only come
    // from the help button.
    root->terminal->ClearCalls();
    bar->OnButtonClick(bar->GetHelpButton());
    EXPECT_TRUE(root->terminal->CallsOf("SetFrame").empty()) << "no host to ask: no frame";

    testsupport::RecordingHost& host = testsupport::TheRecordingHost();
    host.calls.clear();
    hud.context.host = &host;
    bar->OnButtonClick(bar->GetHelpButton());
    hud.context.host = nullptr;
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].id, 10102u);
    // The block holds the number 32 in four bytes, lowest byte first.
    EXPECT_EQ(host.calls[0].block, (std::vector<std::uint8_t>{32, 0, 0, 0})) << "the help page";
    const std::vector<IFACESTUBCALL> frames = root->terminal->CallsOf("SetFrame");
    ASSERT_EQ(frames.size(), 1u);
    // The recorded value packs both arguments into 64 bits: 640 in the upper half and 480 in the
    // lower.
    EXPECT_EQ(frames[0].value, (std::int64_t{640} << 32) | 480);
    EXPECT_EQ(root->GetHudMode(), HudMode::Cursor);

    bar->OnButtonClick(bar->GetExitButton());
    // No frame is drawn after the click, so this sees the mode that was requested, before the root
    // has gone through it.
    EXPECT_EQ(root->GetHudMode(), HudMode::LeaveCursor);
}

TEST_F(MenuBarRoad, TheBeltShowsItsGearSlotsTheActiveFrameAndTheMark) {
    Start(1024, 768);
    // The belt is placed from the right and bottom screen edges: at 1024 by 768 it starts at 916,
    // 169 and ends at row 600.
    EXPECT_EQ(belt->GetX(), 1024 - 108);
    EXPECT_EQ(belt->GetY(), 768 - 599);
    EXPECT_EQ(belt->GetWidth(), 108);
    EXPECT_EQ(belt->GetHeight(), 431);
    EXPECT_FALSE(belt->CanActivate());
    EXPECT_FALSE(belt->KeepsColors());
    belt->Close();
    EXPECT_TRUE(belt->IsOpen()) << "the belt cannot be closed";
    const int x = belt->GetX(), y = belt->GetY();
    controller.gear[0] = Pistol();
    controller.active = 3;
    // The lowest value that still shows the mark; the second half of the test uses -33, just past
    // the limit.
    root->GetSharedState()->ownInfo.spiritlight = -32;
    ASSERT_TRUE(Draw(belt));
    EXPECT_EQ(belt->GetSlot(0)->GetType(), kPistol);
    EXPECT_TRUE(belt->GetSlot(1)->IsEmpty());
    EXPECT_EQ(belt->GetSlot(4)->GetContainer(), 2);
    EXPECT_EQ(belt->GetSlot(4)->GetPosition(), 4);
    // Slots are 38 pixels apart and begin 41 below the belt's top, so slot 4 lies at 41 + 152 =
    // 193.
    EXPECT_EQ(belt->GetSlot(4)->GetY(), 41 + 38 * 4);
    EXPECT_TRUE(Shows(x + 80, y + 20, kBeltBody)) << PixelAt(x + 80, y + 20);
    // For slot 3 this is 40 + 114 + 10 = 164 below the belt's top, on the left edge of the frame.
    EXPECT_TRUE(Shows(x + 11, y + 40 + 38 * 3 + 10, kActiveFrame)) << PixelAt(x + 11, y + 40 + 38 * 3 + 10);
    EXPECT_FALSE(Shows(x + 11, y + 40 + 38 * 2 + 10, kActiveFrame)) << "only the active slot is framed";
    EXPECT_TRUE(Shows(x + 67, y + 52, kMark)) << PixelAt(x + 67, y + 52);
    EXPECT_TRUE(Shows(x + 103, y + 380, kToggleOpen)) << PixelAt(x + 103, y + 380);

    // The frame follows the controller; no active slot, no frame; below -32 no mark.
    controller.active = 10;
    root->GetSharedState()->ownInfo.spiritlight = -33;
    ASSERT_TRUE(Draw(belt));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(Shows(x + 11, y + 40 + 38 * i + 10, kActiveFrame)) << i;
    EXPECT_FALSE(Shows(x + 67, y + 52, kMark)) << PixelAt(x + 67, y + 52);
}

TEST_F(MenuBarRoad, AFoldedBeltDrawsOnlyItsTabAndToggleAndItsSlotsTakeNoClicks) {
    Start(1024, 768);
    const int x = belt->GetX(), y = belt->GetY();
    SharedHudState* shared = root->GetSharedState();
    controller.gear[0] = Pistol();
    ASSERT_TRUE(Draw(belt));
    IFACEITEMSLOT* first = belt->GetSlot(0);
    // ChildAt takes screen coordinates. The same point is asked again once the belt is folded and
    // must then find nothing.
    ASSERT_EQ(belt->ChildAt(static_cast<float>(x + 30), static_cast<float>(y + 50)), first);

    belt->OnButtonClick(belt->GetToggle());
    EXPECT_FALSE(belt->IsExpanded());
    EXPECT_EQ(shared->beltFolded, 1);
    ASSERT_TRUE(Draw(belt));
    EXPECT_TRUE(Shows(x + 100, y + 300, kBeltTab)) << PixelAt(x + 100, y + 300);
    EXPECT_TRUE(Shows(x + 103, y + 380, kToggleFolded)) << PixelAt(x + 103, y + 380);
    // Stops at column 94, short of the tab and the toggle, which stay visible on a folded belt.
    EXPECT_EQ(CountNear(x, y, x + 94, y + 431, Channels(kBeltBody), 4), 0) << "no body";
    EXPECT_EQ(belt->ChildAt(static_cast<float>(x + 30), static_cast<float>(y + 50)), nullptr);
    EXPECT_FALSE(first->IsVisible());

    // SetExpanded unfolds it but leaves the shared flag.
    belt->SetExpanded(true);
    EXPECT_TRUE(belt->IsExpanded());
    EXPECT_EQ(shared->beltFolded, 1);
    ASSERT_TRUE(Draw(belt));
    EXPECT_TRUE(Shows(x + 80, y + 20, kBeltBody));
    EXPECT_TRUE(Shows(x + 103, y + 380, kToggleOpen));
    belt->SetExpanded(false);
    // Still 1 from the toggle click: neither SetExpanded call has written the flag, in either
    // direction.
    EXPECT_EQ(shared->beltFolded, 1);
    belt->OnButtonClick(belt->GetToggle());
    EXPECT_TRUE(belt->IsExpanded());
    EXPECT_EQ(shared->beltFolded, 0);
}

TEST_F(MenuBarRoad, ASlotClickShowsItsItemInTheInformationWindow) {
    Start(1024, 768);
    IFACEINFOTEXTWINDOW* info = belt->GetInfoText();
    ASSERT_EQ(info, root->infoText);
    controller.gear[2] = Pistol();
    // The slots get their items from the controller while the belt is drawn, so this must come
    // before the clicks.
    ASSERT_TRUE(Draw(belt));
    ASSERT_FALSE(info->IsOpen());
    belt->GetSlot(1)->OnClick(5, 5);
    EXPECT_FALSE(info->IsOpen()) << "an empty slot shows nothing";
    belt->GetSlot(2)->OnClick(5, 5);
    EXPECT_TRUE(info->IsOpen());
    EXPECT_EQ(info->GetItemType(), kPistol);
    EXPECT_NE(std::string(info->GetName()).find("Pistol"), std::string::npos) << info->GetName();
}

}  // namespace menubarroad
