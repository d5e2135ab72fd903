// The chat channel window under a real HUD root on the sample installation: the channel
// switches and their system line, staff channels, the player lists' requests to the
// record (in their order), the checkbox masks and their bounds, the mute flags through
// the stored state, the masks through the layout file, the custom mask's sends, and the
// list drawn on the headless device.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextfield.h"
#include "tests/support/chathud.h"
#include "tests/support/tempfolder.h"

namespace comlinkwindowtest {

using testsupport::ListController;
using Message = testsupport::RecordingPlayerController::Message;

// Drives the window through its public handlers and reads the outcome from three places: the
// window's getters, the messages the controller recorded, and the HUD console lines. Clicks are
// given in list rows and turned into the pixel positions the window expects.
class ComlinkWindow : public testsupport::ChatHudSuite<> {
protected:
    // A click at the row's middle (index from the list's top), on the checkbox column or
    // on the name.
    void ClickRow(std::int32_t index, bool checkbox) {
        // Turns a list index into a position on screen by taking off the first visible row. The
        // list starts 57 pixels below the window's top, and h / 2 aims at the row's middle. The
        // index is not limited to the list, so a test can click below the last entry on purpose.
        const std::int32_t h = comlink->GetRowHeight();
        const std::int32_t row = index - comlink->GetFirstRow();
        comlink->OnRelease(comlink->GetX() + (checkbox ? 155 : 200), comlink->GetY() + 57 + row * h + h / 2);
    }
    // The clock moves on by 0.1 with each draw call, so successive frames do not share a time.
    void Draw() { Twice([&] { return comlink->Draw(time += 0.1f); }); }
    // Returns copies, so the result stays valid when a test clears controller.messages afterwards.
    std::vector<Message> Sent(std::uint32_t id) const { return controller.Of(id); }
    // ASSERT_TRUE leaves only this helper when it fails, not the test that called it.
    void Open() {
        comlink->Open();
        ASSERT_TRUE(comlink->IsOpen());
    }
    // An empty console gives an empty string, so a missing line shows up as a failed comparison
    // instead of a read from an empty vector.
    std::string LastLine() const {
        const std::vector<std::string> lines = testsupport::HudConsoleLines();
        return lines.empty() ? "" : lines.back();
    }
};

TEST_F(ComlinkWindow, StartsOnTheLocalChannelWithTheDefaultCustomMask) {
    EXPECT_EQ(comlink->GetChatMode(), 1);
    EXPECT_EQ(comlink->GetViewedChannel(), 1);
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
    EXPECT_FALSE(comlink->IsEditMode());
    EXPECT_FALSE(comlink->ControlsLinked()) << "the local channel has no add/remove controls";
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(comlink->GetChannelMask(i), 0u) << i;
    EXPECT_EQ(comlink->GetChannelMask(5), 0x10007u) << "custom channels 0, 1, 2 and 16";
    // The pixel checks further down have this position written into them: they add their offsets
    // to 250 for the window's top and treat its left edge as 0.
    EXPECT_EQ(comlink->GetX(), 0);
    EXPECT_EQ(comlink->GetY(), 250);
    EXPECT_EQ(comlink->GetWidth(), 338);
    EXPECT_EQ(comlink->GetHeight(), 242);
    // The ignore button keeps its own tint, the others the button colour.
    const IFACECOLORSET& colors = *GetIFACEColorSet();
    EXPECT_TRUE(comlink->GetIgnoreButton()->GetImage().tinted);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(comlink->GetIgnoreButton()->GetImage().tint[i], colors.Default.c[i]);
    EXPECT_FALSE(comlink->GetChannelButton(0)->GetImage().tinted);
    // The description of the local channel is the text box's.
    std::string description;
    // The text buffer may break the description over several lines, so the pieces are joined
    // before being compared with text 31.
    for (const IFACETEXTLINEREC* line = comlink->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        description += line->GetText();
    EXPECT_EQ(description, Text(31));
}

TEST_F(ComlinkWindow, ChannelsSwitchTheirButtonsControlsAndEditMode) {
    // The last column is the player list shown for the channel, with -1 for none. Add and remove
    // controls exist only for channels 0 and 4, whose lists are 2 and 1. Channel 5 alone turns on
    // edit mode, the state in which checkboxes work.
    struct Case {
        std::int32_t channel;
        bool controls, edit;
        std::int32_t list;
    } const cases[] = {{0, true, false, 2}, {1, false, false, 3}, {2, false, false, -1},
                       {3, false, false, 0}, {4, true, false, 1},  {5, false, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        comlink->SetChatMode(c.channel);
        EXPECT_EQ(comlink->GetChatMode(), c.channel);
        EXPECT_EQ(comlink->ControlsLinked(), c.controls);
        EXPECT_EQ(comlink->IsEditMode(), c.edit);
        EXPECT_EQ(shared->chatChannel, c.channel);
        EXPECT_EQ(shared->chatListValue, c.list);
        // Checks all six buttons, so a button left pressed from the previous channel is caught as
        // well as one not pressed.
        for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(comlink->GetChannelButton(i)->IsChecked() != 0, i == c.channel) << i;
    }
}

// Channels run from 0 to 5, so the step after 5 is 0. A channel's name is text 20 plus its number,
// which is why the two lines use texts 20 and 21.
TEST_F(ComlinkWindow, NextChatModeWrapsAndTellsTheNewChannel) {
    comlink->SetChatMode(5);
    comlink->NextChatMode();
    EXPECT_EQ(comlink->GetChatMode(), 0);
    EXPECT_EQ(LastLine(), "New chatmode: " + Text(20));
    comlink->NextChatMode();
    EXPECT_EQ(comlink->GetChatMode(), 1);
    EXPECT_EQ(LastLine(), "New chatmode: " + Text(21));
}

TEST_F(ComlinkWindow, AStaffChannelOnlySetsTheViewedChannelAndItsCheckboxTogglesNothing) {
    controller.lists[4] = {{1, ""}, {2, ""}, {3, ""}};
    Open();
    comlink->SetChatMode(5);
    Draw();  // the custom list is shown: three rows
    // Viewed channel and chat mode part here: the view becomes 253 while the mode, its pressed
    // button and edit mode stay with channel 5. A click that looked only at edit mode would
    // therefore still reach the custom mask.
    comlink->SetChatMode(253);
    EXPECT_EQ(comlink->GetViewedChannel(), 253);
    EXPECT_EQ(comlink->GetChatMode(), 5);
    EXPECT_TRUE(comlink->IsEditMode());
    EXPECT_TRUE(comlink->GetChannelButton(5)->IsChecked());
    EXPECT_FALSE(comlink->ControlsLinked());
    controller.messages.clear();
    // Row 1 stands for bit 1, so a click that got through would turn 0x10007 into 0x10005 and send
    // it.
    ClickRow(1, true);
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(comlink->GetChannelMask(i), i == 5 ? 0x10007u : 0u) << i;
    EXPECT_TRUE(Sent(IFACECOMLINKWINDOW::MsgCustomMask).empty());

    // Drawn, the staff channel shows no list: the record is not asked, no row is marked.
    controller.messages.clear();
    Draw();
    for (const Message& m : controller.messages) EXPECT_NE(m.id, 108u) << "no list is asked for";
    const IFACECOLORSET& colors = *GetIFACEColorSet();
    // The expected colour of a marked row's bar, blended over the list's dark background. Finding
    // no pixel within 10 of it means no bar was drawn.
    const testsupport::Rgb bar = testsupport::Tint(0xFFFFFF, colors.HighlightBackground, {0x0c, 0x16, 0x20});
    EXPECT_EQ(testsupport::CountFrameNear(151, 250 + 57, 296, 250 + 197, bar, 10), 0);
    // Nor the description: the opening is bare.
    EXPECT_EQ(testsupport::CountFrameNear(151, 250 + 57, 296, 250 + 197, {0x0c, 0x16, 0x20}, 4), 145 * 140);
    // The next real channel takes over.
    comlink->SetChatMode(0);
    // Channel 0 becomes both the mode and the view again, and its add and remove controls return.
    EXPECT_EQ(comlink->GetViewedChannel(), 0);
    EXPECT_TRUE(comlink->ControlsLinked());
}

TEST_F(ComlinkWindow, OnlyTheFirstThirtyTwoRowsHaveACheckboxBit) {
    // 64 entries are enough to scroll past row 31, the last one a 32-bit mask can hold.
    for (std::int32_t i = 0; i < 64; ++i) controller.lists[3].push_back({100 + i, ""});
    Open();
    comlink->SetChatMode(5);
    // Shows the long ignore list, list 3, while the mode stays on channel 5, so checkboxes are
    // still active beside rows that have no bit.
    comlink->OnButtonClick(comlink->GetIgnoreButton());
    ASSERT_TRUE(comlink->IgnoreShown());
    ASSERT_TRUE(comlink->IsEditMode());
    struct Case {
        float scroll;
        // The rows without a bit come first because the mask carries over between cases. A shift
        // that wrapped at 32 would be noticed: row 40 would flip bit 8 and give 0x10107, and row
        // 63 would flip bit 31. Row 31 then really sets bit 31, giving 0x80010007.
        std::int32_t row;
        std::uint32_t mask;
    } const cases[] = {{0.6f, 40, 0x10007u}, {1.0f, 63, 0x10007u}, {0.5f, 31, 0x80010007u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        comlink->IFACESCROLLBARLISTENER::SetPosition(c.scroll);
        // The new scroll position has to be drawn before GetFirstRow is used, both by the checks
        // below and by ClickRow.
        Draw();
        ASSERT_LE(comlink->GetFirstRow(), c.row);
        // Eleven rows are taken to fit, so the wanted row must lie from the first visible row up
        // to ten below it; otherwise the click would miss the list.
        ASSERT_GT(comlink->GetFirstRow() + 11, c.row);
        controller.messages.clear();
        testsupport::ClearHudConsole();
        ClickRow(c.row, true);
        EXPECT_EQ(comlink->GetChannelMask(5), c.mask);
        const std::vector<Message> sent = Sent(IFACECOMLINKWINDOW::MsgCustomMask);
        // An unchanged mask must not be sent either, so these rows end here without a message.
        if (c.mask == 0x10007u) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(testsupport::Get<std::uint32_t>(sent[0].bytes, 0), c.mask);
        EXPECT_EQ(LastLine(), "Update custom channel mask: 0x80010007");
    }
}

// Selection works as a toggle on the name column. Clicks on the checkbox column or below the last
// entry leave no row marked.
TEST_F(ComlinkWindow, ARowClickedTwiceOutsideEditModeMarksThenUnmarksIt) {
    controller.lists[2] = {{5, ""}, {6, ""}, {7, ""}};
    Open();
    comlink->SetChatMode(0);
    Draw();
    ClickRow(1, false);
    EXPECT_EQ(comlink->GetSelectedRow(), 1);
    ClickRow(1, false);
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
    ClickRow(2, true);  // the checkbox column outside edit mode marks nothing
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
    EXPECT_EQ(comlink->GetChannelMask(0), 0u);
    ClickRow(5, false);  // past the list
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
    // The marked row is remembered per channel.
    ClickRow(2, false);
    // Goes away to another channel and back, which must restore row 2 rather than clear it or
    // carry it over to channel 1.
    comlink->SetChatMode(1);
    comlink->SetChatMode(0);
    EXPECT_EQ(comlink->GetSelectedRow(), 2);
    // A click outside the list unmarks.
    comlink->OnRelease(comlink->GetX() + 20, comlink->GetY() + 100);
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
}

TEST_F(ComlinkWindow, TheMarkedRowIsDrawnOnItsBarAndUnknownNamesAreBeingScanned) {
    controller.lists[2] = {{5, ""}, {6, ""}};
    Open();
    comlink->SetChatMode(0);
    Draw();
    ClickRow(1, false);
    // The click only changes the selection; another draw is needed before the frame shows the bar.
    Draw();
    const std::int32_t h = comlink->GetRowHeight();
    const IFACECOLORSET& colors = *GetIFACEColorSet();
    // The bar is drawn at its alpha over the list's dark opening.
    const testsupport::Rgb bar = testsupport::Tint(0xFFFFFF, colors.HighlightBackground, {0x0c, 0x16, 0x20});
    // Samples a point in row 1, one row height below the point tested in row 0. Together the two
    // checks show that the bar covers the marked row and not its neighbour.
    const testsupport::Rgb at = testsupport::FramePixel(150 + 146, 250 + 59 + h + 1);
    EXPECT_TRUE(testsupport::NearRgb(at, bar, 10)) << at << " not " << bar;
    EXPECT_FALSE(testsupport::NearRgb(testsupport::FramePixel(150 + 146, 250 + 59 + 1), bar, 10));
    // Row 0's name is being scanned: some text is drawn in the row.
    EXPECT_GT(testsupport::CountFrameNear(151, 250 + 57, 240, 250 + 57 + h,
                                          {int(colors.DefaultText.R()), int(colors.DefaultText.G()), int(colors.DefaultText.B())}, 40),
              5);
}

// List 1 holds a single partner, so adding Vera first has to take out the present entry. The exact
// order of ids is checked: removal, 198, comes before the addition, 189.
TEST_F(ComlinkWindow, ANewDirectPartnerRemovesTheOldOneFirst) {
    controller.lists[1] = {{77, "Old"}};
    static const std::string name = "Vera";
    comlink->AddPlayerToList(1, name.c_str());
    const std::vector<std::uint32_t> ids = controller.Ids();
    const std::vector<std::uint32_t> expected = {108167, 108149, 198, 189};
    EXPECT_EQ(ids, expected);
    // The message carries the list number in its first four bytes and the player's id in the next
    // four. at(0) throws if nothing was sent, which gtest reports as a failure.
    const Message removed = Sent(198).at(0);
    EXPECT_EQ(testsupport::Get<std::int32_t>(removed.bytes, 0), 1);
    EXPECT_EQ(testsupport::Get<std::int32_t>(removed.bytes, 4), 77);
    EXPECT_EQ(ListController::ListAndName(Sent(189).at(0)), (std::pair<std::int32_t, std::string>{1, "Vera"}));
    const std::vector<std::string> lines = testsupport::HudConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Removing player \"Old\" from list 1");
    EXPECT_EQ(lines.back(), "Adding player \"Vera\"");

    // A buddy is only added; no list removes a player without an id or a name.
    controller.messages.clear();
    comlink->AddPlayerToList(2, name.c_str());
    EXPECT_EQ(controller.Ids(), std::vector<std::uint32_t>{189});
    controller.messages.clear();
    // An id of -1 or 0 counts as no id, and a null or empty name as no name. With neither there is
    // nobody to remove, so no message goes out.
    comlink->RemovePlayerFromList(2, {-1, nullptr});
    comlink->RemovePlayerFromList(2, {0, ""});
    EXPECT_TRUE(controller.messages.empty());
    // Removal by name is a different message, 199. With a usable id it is 198, and the console
    // line then quotes the id because no name was given.
    comlink->RemovePlayerByName(3, name.c_str());
    ASSERT_EQ(Sent(199).size(), 1u);
    EXPECT_EQ(LastLine(), "Removing player \"Vera\"");
    comlink->RemovePlayerFromList(3, {42, nullptr});
    ASSERT_EQ(Sent(198).size(), 1u);
    EXPECT_EQ(testsupport::Get<std::int32_t>(Sent(198)[0].bytes, 4), 42);
    EXPECT_EQ(LastLine(), "Removing player (by ID) 42");
    // The team is a net request: offline there is no session, and nothing is sent or said.
    controller.messages.clear();
    testsupport::ClearHudConsole();
    comlink->AddPlayerToList(0, name.c_str());
    EXPECT_TRUE(controller.messages.empty());
    EXPECT_TRUE(testsupport::HudConsoleLines().empty());
}

TEST_F(ComlinkWindow, TheNameFieldAddsToTheViewedListAndTheRemoveButtonTakesTheMarkedEntry) {
    controller.lists[2] = {{5, ""}, {6, ""}};
    Open();
    comlink->SetChatMode(0);
    static const std::string name = "Tomas";
    // The last argument is the length of the text, and it decides: with 0 nothing is added
    // although the pointer still leads to a name. Channel 0 shows list 2, so that is where the
    // name goes.
    comlink->OnTextEntered(comlink->GetNameField(), name.c_str(), 5);
    EXPECT_EQ(ListController::ListAndName(Sent(189).at(0)).first, 2);
    controller.messages.clear();
    comlink->OnTextEntered(comlink->GetNameField(), name.c_str(), 0);
    EXPECT_TRUE(Sent(189).empty()) << "an empty field adds nothing";
    comlink->OnButtonClick(comlink->GetIgnoreButton());
    comlink->OnTextEntered(comlink->GetNameField(), name.c_str(), 5);
    EXPECT_EQ(ListController::ListAndName(Sent(189).at(0)).first, 3) << "the ignore list while it is shown";

    // Choosing the channel again leaves the ignore list, so the removal below is from list 2 and
    // not from list 3.
    comlink->SetChatMode(0);
    Draw();
    ClickRow(1, false);
    controller.messages.clear();
    comlink->OnButtonClick(comlink->GetRemoveButton());
    ASSERT_EQ(Sent(198).size(), 1u);
    EXPECT_EQ(testsupport::Get<std::int32_t>(Sent(198)[0].bytes, 0), 2);
    // Row 1 is the second entry, whose id is 6. Removing it also clears the selection, so a second
    // press of the button sends nothing.
    EXPECT_EQ(testsupport::Get<std::int32_t>(Sent(198)[0].bytes, 4), 6);
    EXPECT_EQ(comlink->GetSelectedRow(), -1);
    controller.messages.clear();
    comlink->OnButtonClick(comlink->GetRemoveButton());
    EXPECT_TRUE(Sent(198).empty()) << "nothing is marked";
}

// With n channels counted the mask has its lowest n bits set: 5 gives 0x1F and 31 gives
// 0x7FFFFFFF. A count of 32 must give all bits, which a plain 32-bit shift by 32 cannot deliver.
// No answer, or a count of 0, falls back to 0x7FFFFFFF.
TEST_F(ComlinkWindow, ResetCustomMaskListensToTheChannelsTheRecordCounts) {
    struct Case {
        bool answered;
        std::size_t count;
        std::uint32_t mask;
    } const cases[] = {{true, 5, 0x1Fu}, {true, 0, 0x7FFFFFFFu}, {false, 5, 0x7FFFFFFFu}, {true, 32, 0xFFFFFFFFu},
                       {true, 31, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        controller.lists[4].assign(c.count, {0, ""});
        controller.answerLists = c.answered;
        comlink->ResetCustomMask();
        EXPECT_EQ(comlink->GetChannelMask(5), c.mask);
    }
}

TEST_F(ComlinkWindow, TheCustomMaskGoesToTheGameEveryTenSeconds) {
    auto masksSent = [&] { return Sent(IFACECOMLINKWINDOW::MsgCustomMask).size(); };
    comlink->Update(0.5f);
    EXPECT_EQ(masksSent(), 0u);
    comlink->Update(10.6f);
    ASSERT_EQ(masksSent(), 1u);
    // 222 is used here as the value of MsgCustomMask, so the two have to stay equal for this index
    // to be valid.
    EXPECT_EQ(testsupport::Get<std::uint32_t>(Sent(222)[0].bytes, 0), 0x10007u);
    comlink->Update(20.0f);
    EXPECT_EQ(masksSent(), 1u);
    comlink->Update(20.7f);
    EXPECT_EQ(masksSent(), 2u);
}

TEST_F(ComlinkWindow, AStoredMuteComesBackOnceAndAnUnmutedChannelStaysUnmuted) {
    // Mute flags sit in the state from bit 16 upwards, one for each channel: 131072 is 1 << 17 and
    // mutes channel 1. Mask0=9 sets bits 0 and 3 of channel 0's mask.
    const std::string file = LayoutWith("[comlink]\nState=131072\nX=0\nY=250\nMask0=9\nMask5=0\n");
    ASSERT_TRUE(comlink->LoadLayoutIni(file.c_str()));
    EXPECT_TRUE(comlink->IsChannelMuted(1));
    EXPECT_FALSE(comlink->IsChannelMuted(0));
    std::string muted = Text(40);
    // Builds the expected line by putting the channel's name, text 21, in place of the format's
    // "%s". The count of 1 below shows the mute was announced a single time on loading.
    muted.replace(muted.find("%s"), 2, Text(21));
    EXPECT_EQ(testsupport::CountHudConsoleLines(muted), 1);
    EXPECT_EQ(comlink->GetChannelMask(0), 9u);
    EXPECT_EQ(comlink->GetChannelMask(5), 0x10007u) << "a mask of 0 counts as absent";
    EXPECT_FALSE(comlink->IsChannelMuted(253));

    // Unmuted and stored with the kept state: bit 17 goes, a newly muted channel's comes.
    comlink->OnButtonClick(comlink->GetMuteButton(1));
    comlink->OnButtonClick(comlink->GetMuteButton(4));
    EXPECT_FALSE(comlink->IsChannelMuted(1));
    std::string unmuted = Text(41);
    unmuted.replace(unmuted.find("%s"), 2, Text(21));
    EXPECT_EQ(testsupport::CountHudConsoleLines(unmuted), 1);
    comlink->SaveLayoutIni(file.c_str(), true);
    // 0x3F0000 covers bits 16 to 21, the six channels. Only bit 20, which is 16 + 4, may be left.
    EXPECT_EQ(comlink->GetState() & 0x3F0000u, 1u << 20);

    // A second window reads the saved file, so these values can only have come through the file
    // and not from the first window's memory.
    IFACECOMLINKWINDOW again;
    ASSERT_TRUE(again.LoadLayoutIni(file.c_str()));
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(again.IsChannelMuted(i), i == 4) << i;
    EXPECT_EQ(again.GetChannelMask(0), 9u);
    EXPECT_EQ(again.GetChannelMask(5), 0x10007u);
}

TEST_F(ComlinkWindow, TheChatTargetIsTheViewedChannelAndTheMarkedCustomRow) {
    controller.lists[4] = {{1, ""}, {2, ""}, {3, ""}, {4, ""}};
    Open();
    comlink->SetChatMode(5);
    Draw();
    ClickRow(3, false);
    std::int32_t target[2] = {};
    // Asked through the root, as other parts of the HUD would do it. The size is given in bytes,
    // room for two integers: the viewed channel, then the marked row as a bit, so row 3 gives 1 <<
    // 3 = 8.
    EXPECT_TRUE(root->HandleMessage(HUDREQ_CHATTARGET, sizeof target, target));
    EXPECT_EQ(target[0], 5);
    EXPECT_EQ(target[1], 8) << "1 << row";
    // The custom channels' names are the texts 600 + entry.
    EXPECT_FALSE(Text(603).empty());
}

}  // namespace comlinkwindowtest

namespace comlinkwindowtest {

// A language's mute texts are formats for the channel name only: the first "%s" takes it,
// any other conversion is shown as written.
TEST_F(ComlinkWindow, TheMuteTextsTakeTheChannelNameForTheirFirstPercentSOnly) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is parsed.
    std::ofstream(installation->path() / "install" / "ini" / "mutetexts.ini")
        << "GUI\nset 22 \"Clan\" ;\nset 40 \"%s and %s at %d%% %n\" ;\nset 41 \"no name here\" ;\n";
    TEXTRSCMGR own(&hud.context);
    own.SetLastInChain();
    // Checked before the context is switched to own, so leaving the test here does not leave the
    // context pointing at a destroyed local.
    ASSERT_TRUE(own.ParseTextFile(".\\ini\\mutetexts.ini", nullptr, RscKind::Texts));
    hud.context.texts = &own;
    // Muting prints text 40 and unmuting prints text 41, so the pair of calls covers both formats.
    comlink->SetChannelMuted(2, true);
    comlink->SetChannelMuted(2, false);
    // Has to happen before own goes out of scope, since the context holds only a pointer to it.
    hud.context.texts = texts.get();
    // Only the first "%s" becomes Clan, the name from text 22, and "%%" is reduced to one percent
    // sign. The second "%s", "%d" and "%n" stay as written, so none of them reads an argument that
    // was never passed.
    EXPECT_EQ(testsupport::CountHudConsoleLines("Clan and %s at %d% %n"), 1);
    // A format with no "%s" is shown unchanged, without the channel's name added.
    EXPECT_EQ(testsupport::CountHudConsoleLines("no name here"), 1);
}

}  // namespace comlinkwindowtest
