// The contact list and the small communication window on the sample installation under a
// real HUD root, drawn on the headless device and read back: the layout file's rows
// clamped, the grips, the stored state word, folding and unfolding, the contacts'
// colours and the choice that fills both name fields, both channel buttons, the drone
// layout, and the chat output that opens on its newest lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextfield.h"
#include "tests/support/chathud.h"
#include "tests/support/tempfolder.h"

namespace chatlistroad {

using testsupport::Rgb;

// Texels of the installed skin 900 (gfx/pictures.txt): the contact list's top, the
// communication window's left piece, and the plain panel the folded tab shows.
constexpr std::uint32_t kListTop = 0x203850, kComBody = 0x1a3046, kPanel = 0x142030;

// Drops the alpha and the fractions, so that a colour of the set can be compared with pixels read
// back from the frame.
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }

class ChatListRoad : public testsupport::ChatHudSuite<> {
protected:
    void DrawBoth() {
        // The time moves on by a tenth of a second with each run of the lambda, and both windows
        // get the same value. The list is drawn first; if it fails, the communication window is
        // not drawn and the whole step counts as failed.
        Twice([&] { return chatList->Draw(time += 0.1f) && smallCom->Draw(time); });
    }
    const IFACECOLORSET& Colors() const { return *GetIFACEColorSet(); }
    // The player's and the actor's id are the same number here, so a check of a row's data does
    // not tell which of the two the list stores.
    HUDCONTACT Contact(const char* name, std::int32_t actorId, std::uint16_t actorClass) {
        HUDCONTACT contact;
        contact.playerId = actorId;
        std::snprintf(contact.name, sizeof contact.name, "%s", name);
        contact.actorId = actorId;
        contact.actorClass = actorClass;
        return contact;
    }
};

// The communication window begins where the list ends, at x = 164. Its 4 extra rows and 4 extra
// columns are 8 pixels each, which gives the 32 added to its basic height of 157 and its basic
// width of 294.
TEST_F(ChatListRoad, BothWindowsStartAtTheBottomLeft) {
    EXPECT_EQ(chatList->GetX(), 0);
    EXPECT_EQ(chatList->GetY(), kHeight - 200);
    EXPECT_EQ(chatList->GetWidth(), 164);
    EXPECT_EQ(chatList->GetMaxRows(), 47);
    EXPECT_EQ(smallCom->GetExtraRows(), 4);
    EXPECT_EQ(smallCom->GetExtraColumns(), 4);
    EXPECT_EQ(smallCom->GetX(), 164);
    EXPECT_EQ(smallCom->GetY(), kHeight - 32 - 157);
    EXPECT_EQ(smallCom->GetWidth(), 32 + 294);
    EXPECT_EQ(chatList->GetState() & IFACEWINDOW::StateKeepClosed, IFACEWINDOW::StateKeepClosed);
    EXPECT_TRUE(chatList->IsOpen());
    EXPECT_TRUE(smallCom->IsOpen());
    // One row more for every 8 pixels of screen height: from 600 to 768 that is 168 / 8 = 21 rows,
    // 26 to 47. The same step would reach 101 at 1200, so the 100 below is an upper limit of its
    // own.
    EXPECT_EQ(IFACECHATLIST::MaxRowsFor(600), 26);
    EXPECT_EQ(IFACECHATLIST::MaxRowsFor(1200), 100);
    EXPECT_EQ(IFACESMALLCOMWINDOW::MaxColumnsFor(1600), 113);
    EXPECT_EQ(IFACESMALLCOMWINDOW::MaxRowsFor(1024), 102);
}

TEST_F(ChatListRoad, TheLayoutFilesRowsAreClampedToTheScreen) {
    struct Case {
        // The three expected values differ for "500" because rows and columns have their own
        // limits in each window. A negative number, one too large for 32 bits and a text without
        // digits all end at 0, not at the upper limit.
        const char* rows;
        std::int32_t listRows, comRows, comColumns;
    } const cases[] = {{"500", 47, 72, 42}, {"-3", 0, 0, 0}, {"5", 5, 5, 5}, {"4000000000", 0, 0, 0}, {"x", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const std::string file = LayoutWith(std::string("[chatlist]\nX=0\nY=0\nExtraRows=") + c.rows +
                                            "\n[comwindow]\nX=0\nY=0\nExtraRows=" + c.rows + "\nExtraColumns=" + c.rows +
                                            "\n");
        ASSERT_TRUE(chatList->LoadLayoutIni(file.c_str()));
        smallCom->LoadLayoutIni(file.c_str());
        EXPECT_EQ(chatList->GetExtraRows(), c.listRows);
        // The file says Y=0, and the window then stands on the bottom edge of the screen, so more
        // rows push its top up. With 5 rows the height is 240, the inner list is 130 high and the
        // collapse button sits at 76.
        EXPECT_EQ(chatList->GetY(), kHeight - 8 * c.listRows - 200);
        EXPECT_EQ(chatList->GetHeight(), 8 * c.listRows + 200);
        EXPECT_EQ(chatList->GetList()->GetHeight(), 8 * c.listRows + 90);
        EXPECT_EQ(chatList->GetCollapseButton()->GetY(), 8 * c.listRows + 36);
        EXPECT_EQ(smallCom->GetExtraRows(), c.comRows);
        EXPECT_EQ(smallCom->GetExtraColumns(), c.comColumns);
        EXPECT_EQ(smallCom->GetY(), kHeight - 8 * c.comRows - 157);
        EXPECT_EQ(smallCom->GetTextBox()->GetWidth(), 8 * c.comColumns + 250);
    }
    // Saved and read again.
    chatList->Resize(12 - chatList->GetExtraRows());
    const std::string file = LayoutWith("", "saved.ini");
    chatList->SaveLayoutIni(file.c_str(), true);
    // Moves the row count away from 12, so that the 12 checked below has to come from the saved
    // file. Resize takes a change in rows, not a new count.
    chatList->Resize(-100);
    ASSERT_TRUE(chatList->LoadLayoutIni(file.c_str()));
    EXPECT_EQ(chatList->GetExtraRows(), 12);
}

TEST_F(ChatListRoad, TheStateWordHoldsTheOpenFlagAndTheRows) {
    chatList->Resize(5);
    chatList->StoreOpenState(false);
    // The upper half of the word holds the rows: 5 * 65536 is 0x50000, which makes 0x80050001.
    EXPECT_EQ(chatList->GetState(), 0x80000000u | 1u | 5u * 65536u);
    // A kept state does not pile the rows of an earlier store onto the new ones.
    chatList->Resize(-3);
    chatList->StoreOpenState(true);
    // Five rows less three are 2. If the earlier 5 were left in the word, both adding and
    // combining the bits would give 7.
    EXPECT_EQ(chatList->GetState(), 0x80000000u | 1u | 2u * 65536u);
    smallCom->StoreOpenState(false);
    EXPECT_EQ(smallCom->GetState(), 0x80000000u | 1u | 4u * 65536u);
}

// A row is 8 pixels. Moving 7 down changes nothing and keeps the start at 600, so the next point
// counts as 20 up and gives 20 / 8 = 2 rows. The start then moves to 580, and 24 down asks for
// three rows less, which stops at 0.
TEST_F(ChatListRoad, GripDragsOfLessThanARowChangeNothing) {
    IFACERESIZEBUTTON* grip = chatList->GetGrip();
    grip->OnPress(100, 600);
    grip->OnDragMove(100, 607);
    EXPECT_EQ(chatList->GetExtraRows(), 0);
    grip->OnDragMove(100, 580);  // 20 up
    EXPECT_EQ(chatList->GetExtraRows(), 2);
    EXPECT_EQ(chatList->GetY(), kHeight - 216);
    grip->OnDragMove(100, 604);  // 24 down from the new start
    EXPECT_EQ(chatList->GetExtraRows(), 0);

    IFACERESIZEBUTTON* comGrip = smallCom->GetGrip();
    comGrip->OnPress(400, 600);
    // 7 right and 7 up are both short of a step, so the start stays at (400, 600). The next move
    // is measured from there: 16 right is two columns and 8 up is one row.
    comGrip->OnDragMove(407, 593);
    EXPECT_EQ(smallCom->GetExtraRows(), 4);
    EXPECT_EQ(smallCom->GetExtraColumns(), 4);
    comGrip->OnDragMove(416, 592);  // 16 right, 8 up
    EXPECT_EQ(smallCom->GetExtraRows(), 5);
    EXPECT_EQ(smallCom->GetExtraColumns(), 6);
    EXPECT_EQ(smallCom->GetWidth(), 48 + 294);
}

TEST_F(ChatListRoad, FoldingHidesTheCommunicationWindowAndUnfoldingShowsIt) {
    const IFACECOLOR& tint = Colors().Default;
    // The sample points are worked out before folding, so the same places on the screen are
    // compared in the folded and unfolded state.
    const int comX = smallCom->GetX() + 100, comY = smallCom->GetY() + 5;  // its left piece
    const int listX = 100, listY = chatList->GetY() + 10;                    // the list's top
    const int tabX = 30, tabY = chatList->GetY() + 100;                      // the tab
    DrawBoth();
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(comX, comY), testsupport::Tint(kComBody, tint)))
        << testsupport::FramePixel(comX, comY);
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(listX, listY), testsupport::Tint(kListTop, tint)))
        << testsupport::FramePixel(listX, listY);

    // The click is handed to the window directly, with the button's pointer to tell it which of
    // its buttons was meant.
    chatList->OnButtonClick(chatList->GetCollapseButton());
    EXPECT_TRUE(chatList->IsCollapsed());
    EXPECT_TRUE(smallCom->IsHiddenByList());
    // The fold button changes its picture by moving the rectangle in the skin: 483 while folded,
    // 473 while open.
    EXPECT_EQ(chatList->GetCollapseButton()->GetImage().stateRects[0].left, 483);
    DrawBoth();
    // With a tolerance of 0 the count of black pixels has to equal the whole area from the
    // window's top to the bottom of the screen, so a single pixel drawn there would fail it.
    EXPECT_EQ(testsupport::CountFrameNear(smallCom->GetX(), smallCom->GetY(), smallCom->GetX() + smallCom->GetWidth(),
                                          kHeight, {0, 0, 0}, 0),
              smallCom->GetWidth() * (kHeight - smallCom->GetY()))
        << "nothing of the communication window is drawn";
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(tabX, tabY), testsupport::Tint(kPanel, tint)));
    EXPECT_FALSE(testsupport::NearRgb(testsupport::FramePixel(listX, listY), testsupport::Tint(kListTop, tint)));

    chatList->OnButtonClick(chatList->GetCollapseButton());
    EXPECT_FALSE(smallCom->IsHiddenByList());
    EXPECT_EQ(chatList->GetCollapseButton()->GetImage().stateRects[0].left, 473);
    DrawBoth();
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(comX, comY), testsupport::Tint(kComBody, tint)));
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(listX, listY), testsupport::Tint(kListTop, tint)));
}

TEST_F(ChatListRoad, ContactsAreListedInTheirColoursAndAChoiceFillsBothNameFields) {
    shared->contacts = {Contact("Ilsa", 11, 0), Contact("Brannoc", 12, 0x100), Contact("Quill", 13, 0x101)};
    // The drawing fills the list from the shared contacts; the rows are read after it for that
    // reason.
    DrawBoth();
    IFACETEXTLIST* list = chatList->GetList();
    ASSERT_EQ(list->GetCount(), 3);
    struct Case {
        const char* name;
        std::int32_t id;
        const IFACECOLOR* colour;
    };
    const IFACECOLORSET& c = Colors();
    // Ids start at 11, so id - 11 is the row. Class 0 gets the player colour; 0x100 and 0x101 both
    // get the other one, so the low bit makes no difference here.
    for (const Case& k : {Case{"Ilsa", 11, &c.Player}, Case{"Brannoc", 12, &c.PlayerNoPK}, Case{"Quill", 13, &c.PlayerNoPK}}) {
        const std::int32_t row = k.id - 11;
        EXPECT_STREQ(list->GetRowText(row), k.name);
        EXPECT_EQ(list->GetRowData(row), k.id);
        EXPECT_EQ(list->GetRow(row)->colour, k.colour->Packed()) << k.name;
    }
    // The second row's text shows in its colour on the screen.
    std::int32_t lx = 0, ly = 0;
    list->AddScreenOffset(&lx, &ly);
    const std::int32_t h = list->GetLineHeight();
    // The strip from h to 2 * h below the list's top is the second row. Smoothed glyph edges miss
    // the exact colour, hence the tolerance and the low count.
    EXPECT_GT(testsupport::CountFrameNear(lx, ly + h, lx + 90, ly + 2 * h, Of(c.PlayerNoPK), 30), 5);
    // On a flagged world the flagged contacts take the bonus colour.
    hud.context.worldFlags = IFACECHATLIST::FlaggedWorld;
    // The colours follow the world's flags at the next drawing, without a change to the contacts.
    // The unflagged first row keeps its colour.
    DrawBoth();
    EXPECT_EQ(list->GetRow(1)->colour, c.CharSysBonus.Packed());
    EXPECT_EQ(list->GetRow(0)->colour, c.Player.Packed());
    hud.context.worldFlags = 0;

    // A click on the second row chooses it.
    list->OnRelease(lx + 10, ly + h + h / 2);
    EXPECT_STREQ(comlink->GetNameField()->GetText(), "Brannoc");
    EXPECT_STREQ(root->team->GetNameField()->GetText(), "Brannoc");
}

TEST_F(ChatListRoad, BothChannelButtonsCycleTheChannel) {
    smallCom->Update(1.0f);
    // The channel's name is the text with the number 20 + mode: 21 at the start and 23 once the
    // mode is 3.
    EXPECT_STREQ(smallCom->GetChannelButton()->GetText(), Text(21).c_str());
    smallCom->OnButtonClick(smallCom->GetChannelButton());
    EXPECT_EQ(comlink->GetChatMode(), 2);
    smallCom->OnButtonClick(smallCom->GetCycleButton());
    EXPECT_EQ(comlink->GetChatMode(), 3);
    EXPECT_EQ(testsupport::CountHudConsoleLines("New chatmode: " + Text(23)), 1);
    // The click changes the mode in the chat link at once, but the button's caption is brought up
    // to date by Update.
    smallCom->Update(2.0f);
    EXPECT_STREQ(smallCom->GetChannelButton()->GetText(), Text(23).c_str());
    // Drawn on the screen: the channel's name in the button.
    DrawBoth();
    std::int32_t bx = 0, by = 0;
    smallCom->GetChannelButton()->AddScreenOffset(&bx, &by);
    int lit = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(bx, by - 2, 60, 12)) lit += testsupport::ChannelsOf(p).r > 150;
    EXPECT_GT(lit, 5);
}

// The panel is centred, (1024 - 405) / 2 = 309, and starts at (768 + 328) / 2 + 5 = 553. Its
// height of 768 - 553 = 215 takes it down to the screen's bottom edge.
TEST_F(ChatListRoad, TheDroneLayoutIsAWidePanelAtTheBottomCentre) {
    const std::uint8_t on = 1;
    ASSERT_TRUE(root->HandleMessage(HUDREQ_DRONEMODE, sizeof on, const_cast<std::uint8_t*>(&on)));
    EXPECT_TRUE(smallCom->InDroneLayout());
    EXPECT_EQ(smallCom->GetX(), (1024 - 405) / 2);
    EXPECT_EQ(smallCom->GetY(), (768 + 328) / 2 + 5);
    EXPECT_EQ(smallCom->GetWidth(), 405);
    EXPECT_EQ(smallCom->GetHeight(), 768 - 553);
    EXPECT_EQ(smallCom->GetTextBox()->GetX(), 5);
    EXPECT_EQ(smallCom->GetTextBox()->GetHeight(), 215 - 25);
    // Asked for again while already on, the call still returns a value, 11 less than the panel's
    // height of 215.
    EXPECT_EQ(smallCom->SetDroneLayout(true), 215 - 11);

    const IFACECOLORSET& c = Colors();
    IFACETEXTBUFFER* buffer = root->GetConsole()->GetTextBuffer();
    // The display mode decides how the bar is drawn: at 0 the strip has one colour along the
    // bottom, at 1 the end pieces get the darker shade tested further down. It has to be set
    // before the frame that shows it.
    buffer->SetDisplayMode(0);  // the chat line closed
    Twice([&] { return smallCom->Draw(time += 0.1f); });
    const int x = smallCom->GetX(), y = smallCom->GetY(), h = smallCom->GetHeight();
    // The panel over black, the bar's strip along the bottom in the bar's colour.
    const Rgb panel = testsupport::Tint(0xFFFFFF, c.DroneHudChatBG);
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(x + 300, y + 100), panel)) << testsupport::FramePixel(x + 300, y + 100);
    const Rgb bar = testsupport::Tint(0xFFFFFF, c.DroneBase);
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(x + 200, y + h - 8), bar)) << testsupport::FramePixel(x + 200, y + h - 8);
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(x + 20, y + h - 8), bar)) << testsupport::FramePixel(x + 20, y + h - 8);
    // With the chat line open the caps close the bar.
    buffer->SetDisplayMode(1);
    Twice([&] { return smallCom->Draw(time += 0.1f); });
    const Rgb cap = testsupport::Tint(0xC0C0C0, c.DroneBase);
    EXPECT_TRUE(testsupport::NearRgb(testsupport::FramePixel(x + 2, y + h - 8), cap)) << testsupport::FramePixel(x + 2, y + h - 8);

    // Leaving the drone layout brings back the position the window had at the start, rather than
    // one worked out from the wide panel.
    const std::uint8_t off = 0;
    ASSERT_TRUE(root->HandleMessage(HUDREQ_DRONEMODE, sizeof off, const_cast<std::uint8_t*>(&off)));
    EXPECT_FALSE(smallCom->InDroneLayout());
    EXPECT_EQ(smallCom->GetX(), 164);
    EXPECT_EQ(smallCom->GetY(), kHeight - 32 - 157);
}

TEST_F(ChatListRoad, TheChatOutputOpensOnItsNewestLinesAndALongLineIsCutAndWrapped) {
    IFACETEXTBUFFER* buffer = root->GetConsole()->GetTextBuffer();
    // Enough older lines that the red one added behind them shows only if the box opens at its
    // end.
    for (int i = 0; i < 80; ++i) buffer->AddLine(0xFF808080u, ("older line " + std::to_string(i)).c_str(), 0);
    const std::string longLine(1100, 'W');
    buffer->AddLine(0xFFFF2020u, longLine.c_str(), 0);
    ASSERT_NE(buffer->GetLastLine(), nullptr);
    EXPECT_EQ(std::string(buffer->GetLastLine()->GetText()).size(), 1023u) << "cut by the buffer's rule";
    DrawBoth();
    std::int32_t bx = 0, by = 0;
    smallCom->GetTextBox()->AddScreenOffset(&bx, &by);
    const int w = smallCom->GetTextBox()->GetWidth(), h = smallCom->GetTextBox()->GetHeight();
    // The newest line, red, fills rows of the box; the grey older ones show above it only.
    std::set<int> redRows;
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(bx, by, w, h);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        const Rgb p = testsupport::ChannelsOf(pixels[static_cast<std::size_t>(i)]);
        // The newest line is strong in red and weak in green and blue; the older lines' grey of
        // 0x80 has too little red and too much green and blue to count. Dividing the pixel's index
        // by the width gives its row in the box.
        if (p.r > 150 && p.g < 90 && p.b < 90) redRows.insert(i / w);
    }
    ASSERT_FALSE(redRows.empty()) << "the newest line is shown";
    const int bandHeight = GetHudFont(HudFont::IfaceChat) ? GetHudFont(HudFont::IfaceChat)->GetLineHeight() : 10;
    // The set is ordered, so its ends are the topmost and the lowest red pixel row. A distance of
    // more than two line heights cannot come from one or two rows of text.
    EXPECT_GT(*redRows.rbegin() - *redRows.begin(), 2 * bandHeight) << "wrapped over several rows";
    EXPECT_GT(buffer->CountWrappedRows(buffer->GetLastLine()->GetText()), 3);
}

}  // namespace chatlistroad
