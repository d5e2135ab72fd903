/*
 * Runs the communication window, where a player picks a chat channel, mutes channels and edits the
 * player lists behind them. SetChatMode is the hub: it switches buttons, description text, add and
 * remove controls and the remembered row, and publishes the choice to the shared HUD state. The
 * lists live in the local controller, so counts, entries and changes travel as small byte blocks
 * through its Receive call. Draw queries the list afresh and leaves the first row and the row
 * count behind, which OnRelease then uses to turn a click into a row. Masks and mute flags persist
 * through the layout file and the window state bits.
 */
#include "iface/ifacecomlinkwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "host/hostmessages_local.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/profile.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint16_t ifacecomlinkwindow_TextGroup = 3;
// The ids beginning with First are bases: the channel number is added to the description base and
// the row index to the custom name base, so row 3 of the custom list uses text 603.
constexpr std::uint16_t ifacecomlinkwindow_FirstName = 20, ifacecomlinkwindow_FirstDescription = 30,
                        ifacecomlinkwindow_MuteText = 40, ifacecomlinkwindow_UnmuteText = 41,
                        ifacecomlinkwindow_CloseTip = 500, ifacecomlinkwindow_HelpTip = 501,
                        ifacecomlinkwindow_ChannelTip = 502, ifacecomlinkwindow_MuteTip = 503,
                        ifacecomlinkwindow_FirstCustomName = 600;
constexpr std::int32_t ifacecomlinkwindow_ArenaSize = 1024;
constexpr std::int32_t ifacecomlinkwindow_NameSize = 64;
constexpr std::size_t ifacecomlinkwindow_NameCopy = 255;

// channel: shows a list, has the add/remove controls, player list
constexpr bool ifacecomlinkwindow_ShowsList[6] = {true, false, false, false, true, true};
constexpr bool ifacecomlinkwindow_HasControls[6] = {true, false, false, false, true, false};
// Maps a channel to the number the controller knows its list by, with -1 for none. The two
// numberings differ: channel 0 uses list 2 and channel 3 uses list 0, the team.
constexpr std::int32_t ifacecomlinkwindow_PlayerList[6] = {2, 3, -1, 0, 1, 4};

const RECT ifacecomlinkwindow_Rect{0, 250, 338, 492};
const float ifacecomlinkwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// Falls back to white while no colour set is installed, so callers get a usable pointer either
// way.
const float* ifacecomlinkwindow_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacecomlinkwindow_White;
}

const char* ifacecomlinkwindow_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    return context && context->texts ? context->texts->GetText(id, ifacecomlinkwindow_TextGroup) : nullptr;
}

// Without a controller this answers false, so callers treat being offline like a query that went
// unanswered.
bool ifacecomlinkwindow_ToController(std::uint32_t id, std::int32_t size, void* data) {
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(id, size, data);
}

// The count of a player list; false when the record does not answer.
bool ifacecomlinkwindow_Count(std::int32_t list, std::int32_t* count) {
    // The request has the subcommand in bytes 0 and 1 and the list in byte 2; the answer comes
    // back in byte 3. A count therefore cannot exceed 255.
    std::uint8_t block[4] = {};
    std::memcpy(block, &IFACECOMLINKWINDOW::SubCount, 2);
    block[2] = static_cast<std::uint8_t>(list);
    if (!ifacecomlinkwindow_ToController(IFACECOMLINKWINDOW::MsgQuery, sizeof block, block)) return false;
    *count = block[3];
    return true;
}

bool ifacecomlinkwindow_Entry(std::int32_t list, std::int32_t index, IFACECOMLINKWINDOW::ENTRY* entry) {
    // The index goes out in byte 3, and the answer is read from the same block: the id at offset 8
    // and the name pointer at offset 16. The pointer is copied, not the text, so the entry does
    // not own its name.
    std::uint8_t block[24] = {};
    std::memcpy(block, &IFACECOMLINKWINDOW::SubEntry, 2);
    block[2] = static_cast<std::uint8_t>(list);
    block[3] = static_cast<std::uint8_t>(index);
    if (!ifacecomlinkwindow_ToController(IFACECOMLINKWINDOW::MsgQuery, sizeof block, block)) return false;
    std::memcpy(&entry->id, block + 8, 4);
    std::memcpy(&entry->name, block + 16, sizeof entry->name);
    return true;
}

CONSOLE* ifacecomlinkwindow_Console() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->console : nullptr;
}

// The first "%s" of a language text takes the argument; any other conversion is shown
// as written.
std::string ifacecomlinkwindow_Substitute(const char* format, const char* argument) {
    // The format is walked by hand instead of being given to printf, so a stray "%d" in a
    // translation is copied rather than consuming an argument that was not passed. "%s at 100%%"
    // with "Team" gives "Team at 100%", and a second "%s" stays as it is.
    std::string out;
    bool used = false;
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (!used && *p == '%' && p[1] == 's') {
            out += argument ? argument : "";
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

IFACEGFXBUTTON2* ifacecomlinkwindow_Button(IFACECOMLINKWINDOW* window, const RECT& place, const RECT& normal,
                                           const RECT& hover, const RECT& pressed) {
    return MakeIFACEGfxButton(window, window, place, IFACECOMLINKWINDOW::RightSkin, IFACECOMLINKWINDOW::SkinGroup,
                              normal, hover, pressed);
}

void ifacecomlinkwindow_DrawText(FONTBITMAP* glyphs, const char* text, std::int32_t x, std::int32_t y,
                                 const float* colour, const RECT* clip) {
    // Does nothing without an attached font or a text, so callers can pass a null font or a
    // missing text straight in.
    if (!glyphs || !glyphs->Attached || !text) return;
    glyphs->Begin(IFACE_DrawFlags, clip);
    glyphs->DrawText(text, static_cast<float>(x), static_cast<float>(y), 1.0f, colour);
    glyphs->End();
}

}  // namespace

// The range check lets callers pass -1 or a staff channel number, both of which lie outside the
// table.
bool IFACECOMLINKWINDOW::ShowsList(std::int32_t channel) {
    return channel >= 0 && channel < Channels && ifacecomlinkwindow_ShowsList[channel];
}

bool IFACECOMLINKWINDOW::HasControls(std::int32_t channel) {
    return channel >= 0 && channel < Channels && ifacecomlinkwindow_HasControls[channel];
}

std::int32_t IFACECOMLINKWINDOW::PlayerList(std::int32_t channel) {
    return channel >= 0 && channel < Channels ? ifacecomlinkwindow_PlayerList[channel] : NoList;
}

IFACECOMLINKWINDOW::IFACECOMLINKWINDOW(IFACEOBJECT* parent)
    : IFACEPOPUPWINDOW(parent, &ifacecomlinkwindow_Rect, "comlink") {
    const RECT header{0, 0, 287, 31};
    AddChild(new IFACEHEADERBAR(this, &header, this));
    for (std::int32_t i = 0; i < Channels; ++i) {
        // Buttons and their source pictures both step down 16 pixels a channel. For i = 2 the
        // button covers y 83 to 94 and its pictures y 34 to 45.
        const std::int32_t d = 16 * i;
        channelButtons[i] = ifacecomlinkwindow_Button(this, {66, 51 + d, 124, 62 + d}, {198, 2 + d, 256, 13 + d},
                                                      {82, 2 + d, 140, 13 + d}, {140, 2 + d, 198, 13 + d});
        channelButtons[i]->SetTextId(ifacecomlinkwindow_ChannelTip, ifacecomlinkwindow_TextGroup);
        AddChild(channelButtons[i]);
        // Created with empty source rectangles; SetMuteSources fills them in below, according to
        // the mute flag.
        muteButtons[i] = ifacecomlinkwindow_Button(this, {56, 52 + d, 65, 61 + d}, {}, {}, {});
        muteButtons[i]->SetTextId(ifacecomlinkwindow_MuteTip, ifacecomlinkwindow_TextGroup);
        AddChild(muteButtons[i]);
        SetMuteSources(i);
    }
    ignoreButton = ifacecomlinkwindow_Button(this, {66, 166, 124, 177}, {198, 99, 256, 110}, {82, 99, 140, 110},
                                             {140, 99, 198, 110});
    ignoreButton->SetTint(ifacecomlinkwindow_Colour(&IFACECOLORSET::Default));
    AddChild(ignoreButton);

    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), nullptr, ifacecomlinkwindow_ArenaSize);
    const RECT box{151, 57, 296, 197};
    // The box is not added as a child. Draw calls it just for channels that show a description,
    // and the destructor has to delete it by hand.
    textBox = new IFACETEXTBOX(this, &box, textBuffer, nullptr, 1);
    if (const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface)) textBox->SetFont(font);
    scrollBar = new IFACESCROLLBAR(this, IFACESCROLLBAR::Vertical, 299, 59, 195, this);
    AddChild(scrollBar);

    const RECT field{109, 222, 255, 232};
    nameField = new IFACETEXTFIELD(this, &field, 0, this, this);
    // AddChild returns the list node, which is kept so LinkControls can take the control out of
    // the child list and put it back without destroying it.
    controlNodes[0] = AddChild(nameField);
    addButton = ifacecomlinkwindow_Button(this, {226, 223, 278, 238}, {155, 113, 207, 128}, {155, 128, 207, 143},
                                          {155, 143, 207, 158});
    // The add button reports to the name field, and the typed name then arrives in OnTextEntered.
    // That is why OnButtonClick ignores this button.
    addButton->SetNotifier(nameField);
    controlNodes[1] = AddChild(addButton);
    removeButton = ifacecomlinkwindow_Button(this, {278, 223, 305, 238}, {207, 113, 234, 128}, {207, 128, 234, 143},
                                             {207, 143, 234, 158});
    controlNodes[2] = AddChild(removeButton);

    help = MakeIFACECaptionButton(this, this, 294, 5, "?", ifacecomlinkwindow_HelpTip, false);
    AddChild(help);
    close = MakeIFACECaptionButton(this, this, 318, 5, "X", ifacecomlinkwindow_CloseTip, false);
    AddChild(close);
    SetHelpButton(help);
    SetCloseButton(close);
    SetHelpTopic(HelpTopic);

    // -1 means no row is selected. This has to come before SetChatMode, which reads the remembered
    // row of the channel it opens.
    selectedRows.fill(-1);
    masks.fill(0);
    masks[CustomChannel] = DefaultCustomMask;
    // Comes after the buttons, text box, buffer and controls are built, because it touches them.
    SetChatMode(1);
    hoveredRow = -1;
    copyName = 0;
    viewedChannel = -1;
    lastMaskSend = 0.0f;
}

IFACECOMLINKWINDOW::~IFACECOMLINKWINDOW() {
    ClearDrawParts();
    leftSkin.Release();
    rightSkin.Release();
    // The base destructor deletes the children in its list, the hidden controls too.
    LinkControls(true);
    // Neither object is in the child list, so the base destructor does not reach them. The box
    // goes first because it was built on the buffer.
    delete textBox;
    textBox = nullptr;
    delete textBuffer;
    textBuffer = nullptr;
}

void IFACECOMLINKWINDOW::LinkControls(bool on) {
    // The early return keeps a node from being appended or unlinked twice, which would corrupt the
    // child list. Change the links through this method alone, so that the flag stays true to the
    // list.
    if (on == controlsLinked) return;
    for (LIST* node : controlNodes) {
        if (on)
            children->Append(node);
        else
            node->Unlink();
    }
    controlsLinked = on;
}

// Muted and unmuted swap the pictures of states 0 and 2: state 2 shows what state 0 would look
// like after the toggle. State 1 has a picture of its own in either case.
void IFACECOMLINKWINDOW::SetMuteSources(std::int32_t i) {
    IFACEGFXBUTTON2* button = muteButtons[i];
    if (muted[i]) {
        button->SetStateRect(0, 82, 121, 91, 130);
        button->SetStateRect(1, 91, 121, 100, 130);
        button->SetStateRect(2, 82, 112, 91, 121);
    } else {
        button->SetStateRect(0, 82, 112, 91, 121);
        button->SetStateRect(1, 91, 112, 100, 121);
        button->SetStateRect(2, 82, 121, 91, 130);
    }
}

bool IFACECOMLINKWINDOW::IgnoreShown() const { return ignoreButton->IsChecked() != 0; }

// While the ignore view is on, adding and removing act on the ignore list, whatever channel is
// selected behind it.
std::int32_t IFACECOMLINKWINDOW::TargetList() const {
    return IgnoreShown() ? IgnoreList : PlayerList(GetViewedChannel());
}

std::uint32_t IFACECOMLINKWINDOW::GetChannelMask(std::int32_t channel) const {
    return channel >= 0 && channel < Channels ? masks[channel] : 0;
}

// Kept at 1 or more because OnRelease divides by it.
std::int32_t IFACECOMLINKWINDOW::GetRowHeight() const {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    return font ? std::max(1, font->GetLineHeight()) : 1;
}

void IFACECOMLINKWINDOW::SetChatMode(std::int32_t channel) {
    if (channel > CustomChannel) {
        // A staff channel has no buttons, list or controls here; the tables are not asked.
        viewedChannel = channel;
        // chatMode is left alone on this path, so a staff channel is merely viewed and the last
        // ordinary channel remains the current one.
        LinkControls(false);
        return;
    }
    if (channel < 0) return;
    chatMode = channel;
    if (g_SharedHudState) {
        // Other HUD parts read the channel and its list from here. The list value may be -1:
        // channel 2 publishes -1, channel 3 publishes 0.
        g_SharedHudState->chatChannel = channel;
        g_SharedHudState->chatListValue = PlayerList(channel);
    }
    for (std::int32_t i = 0; i < Channels; ++i) {
        channelButtons[i]->SetChecked(i == channel ? 1 : 0);
        channelButtons[i]->SetHoverDisabled(i == channel ? 1 : 0);
    }
    ignoreButton->SetChecked(0);
    // Channels without a list show a description instead. The buffer is cleared first so the
    // previous channel's text does not remain, and wrapped after the text is added, to the width
    // of the box.
    if (!ShowsList(channel)) {
        textBuffer->Clear();
        if (const char* text = ifacecomlinkwindow_Text(static_cast<std::uint16_t>(ifacecomlinkwindow_FirstDescription + channel)))
            textBuffer->AddText(text, 0);
        const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
        textBuffer->WrapLines(font ? font->GetBitmap() : nullptr, textBox->GetWidth());
    }
    LinkControls(HasControls(channel));
    // Brings back the row last chosen on this channel. copyName is a one-shot request: the next
    // Draw that shows the row puts its name into the name field and clears the request.
    hoveredRow = selectedRows[channel];
    copyName = hoveredRow != -1 ? 1 : 0;
    editMode = channel == CustomChannel ? 1 : 0;
    viewedChannel = -1;
}

void IFACECOMLINKWINDOW::NextChatMode() {
    // The remainder wraps the last channel back to channel 0.
    SetChatMode((chatMode + 1) % Channels);
    char name[ifacecomlinkwindow_NameSize] = {};
    const char* channelName = GetChatChannelName(chatMode, 0, nullptr, 0);
    char line[ifacecomlinkwindow_NameSize];
    std::snprintf(line, sizeof line, "New chatmode: %s", channelName ? channelName : name);
    if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_SYSTEMTEXT, 0, line);
}

bool IFACECOMLINKWINDOW::IsChannelMuted(std::int32_t channel) const {
    return channel >= 0 && channel < Channels && muted[channel] != 0;
}

void IFACECOMLINKWINDOW::SetChannelMuted(std::int32_t channel, bool on) {
    // A call that changes nothing returns here, so no second message is printed.
    if (channel < 0 || channel >= Channels || (muted[channel] != 0) == on) return;
    muted[channel] = on ? 1 : 0;
    // Done before the text lookup, so the button shows the new state even when there is no text or
    // console for the message.
    SetMuteSources(channel);
    const char* format = ifacecomlinkwindow_Text(on ? ifacecomlinkwindow_MuteText : ifacecomlinkwindow_UnmuteText);
    HOSTCONTEXT* context = GetIFACEContext();
    if (!format || !context || !context->console) return;
    const std::string line =
        ifacecomlinkwindow_Substitute(format, GetChatChannelName(channel, 0, nullptr, 0));
    // Colour needs the interface's own console; another kind gets the plain line. The line is
    // passed as an argument to "%s" so that a percent sign in it is not read as a conversion.
    if (auto* console = dynamic_cast<IFACECONSOLE*>(context->console))
        console->PrintfColor(*reinterpret_cast<const IFACECOLOR*>(ifacecomlinkwindow_Colour(&IFACECOLORSET::GameMessages)),
                             "%s", line.c_str());
    else
        context->console->Printf("%s", line.c_str());
}

void IFACECOMLINKWINDOW::ResetCustomMask() {
    // The fallback for an unanswered or empty query sets the lower 31 bits. With a count of 5 the
    // mask becomes 0x1F. From 32 on it is set to full directly, because shifting a 32-bit value by
    // 32 is undefined.
    masks[CustomChannel] = 0x7FFFFFFFu;
    std::int32_t count = 0;
    if (ifacecomlinkwindow_Count(4, &count) && count > 0)
        masks[CustomChannel] = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
}

void IFACECOMLINKWINDOW::SetNameField(const char* name) { nameField->SetText(name); }

void IFACECOMLINKWINDOW::SendCustomMask(std::uint32_t mask) {
    ifacecomlinkwindow_ToController(MsgCustomMask, sizeof mask, &mask);
}

void IFACECOMLINKWINDOW::AddPlayerToList(std::int32_t list, const char* name) {
    // The team goes to the world server as the team window sends it; offline nothing.
    if (list == 0) {
        SendTeamInvitation(GetIFACEContext(), GetIFACEController(), name);
        return;
    }
    if (list < 0 || !name) return;
    if (list == 1) {
        // One direct partner: the old ones go first.
        std::int32_t count = 0;
        if (ifacecomlinkwindow_Count(1, &count)) {
            // Goes from the last entry down, so removing one does not shift the index of those
            // still to be visited.
            for (std::int32_t i = count - 1; i >= 0; --i) {
                ENTRY entry;
                if (!ifacecomlinkwindow_Entry(1, i, &entry)) continue;
                if (CONSOLE* console = ifacecomlinkwindow_Console())
                    console->Printf("Removing player \"%s\" from list %d", entry.name ? entry.name : "", 1);
                std::int32_t block[2] = {1, entry.id};
                ifacecomlinkwindow_ToController(MsgRemoveId, sizeof block, block);
            }
        }
    }
    if (CONSOLE* console = ifacecomlinkwindow_Console()) console->Printf("Adding player \"%s\"", name);
    std::uint8_t block[16] = {};
    std::memcpy(block, &list, 4);
    // Copies the pointer at offset 8, not the characters, so the name has to stay valid until
    // Receive returns. The list number takes the first four bytes.
    std::memcpy(block + 8, &name, sizeof name);
    ifacecomlinkwindow_ToController(MsgAddName, sizeof block, block);
}

void IFACECOMLINKWINDOW::RemovePlayerFromList(std::int32_t list, ENTRY entry) {
    if (list == 0) {
        SendTeamRemoval(GetIFACEContext(), GetIFACEController(), entry.id, entry.name);
        return;
    }
    if (list < 0) return;
    // The id is preferred; the name serves for entries whose id is zero or negative. An entry with
    // neither is left alone.
    if (entry.id > 0) {
        if (CONSOLE* console = ifacecomlinkwindow_Console()) console->Printf("Removing player (by ID) %d", entry.id);
        std::int32_t block[2] = {list, entry.id};
        ifacecomlinkwindow_ToController(MsgRemoveId, sizeof block, block);
    } else if (entry.name && entry.name[0]) {
        // Takes up to 255 characters into a string of its own, which then stays alive and
        // terminated while the message points at it.
        const std::string copy(entry.name, strnlen(entry.name, ifacecomlinkwindow_NameCopy));
        if (CONSOLE* console = ifacecomlinkwindow_Console()) console->Printf("Removing player \"%s\"", copy.c_str());
        std::uint8_t block[16] = {};
        std::memcpy(block, &list, 4);
        const char* text = copy.c_str();
        std::memcpy(block + 8, &text, sizeof text);
        ifacecomlinkwindow_ToController(MsgRemoveName, sizeof block, block);
    }
}

void IFACECOMLINKWINDOW::OnButtonClick(IFACEOBJECT* button) {
    for (std::int32_t i = 0; i < Channels; ++i) {
        if (button == channelButtons[i]) {
            SetChatMode(i);
            return;
        }
        if (button == muteButtons[i]) {
            SetChannelMuted(i, muted[i] == 0);
            return;
        }
    }
    if (button == ignoreButton) {
        for (IFACEGFXBUTTON2* channel : channelButtons) {
            channel->SetChecked(0);
            channel->SetHoverDisabled(0);
        }
        ignoreButton->SetChecked(1);
        ignoreButton->SetHoverDisabled(1);
        hoveredRow = selectedRows[CustomChannel];
        copyName = hoveredRow != -1 ? 1 : 0;
        selectedRows[chatMode] = hoveredRow;
        // The ignore list can be edited, so the controls are shown even when the channel behind it
        // has none.
        LinkControls(true);
        return;
    }
    if (button == addButton) return;
    if (button == removeButton) {
        const std::int32_t list = TargetList();
        std::int32_t count = 0;
        // The count is asked again because the list may have shrunk since the row was chosen. The
        // selection is cleared afterwards whether or not an entry was removed.
        if (list >= 0 && ifacecomlinkwindow_Count(list, &count) && hoveredRow >= 0 && hoveredRow < count) {
            ENTRY entry;
            if (ifacecomlinkwindow_Entry(list, hoveredRow, &entry)) RemovePlayerFromList(list, entry);
        }
        hoveredRow = -1;
        copyName = 0;
        selectedRows[chatMode] = -1;
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

void IFACECOMLINKWINDOW::OnTextEntered(IFACEOBJECT* field, const char* text, std::int32_t length) {
    // An empty entry is dropped here, and so is a target without a list, just below.
    if (field != nameField || length <= 0 || !text) return;
    const std::int32_t list = TargetList();
    if (list < 0) return;
    AddPlayerToList(list, text);
}

bool IFACECOMLINKWINDOW::OnRelease(std::int32_t px, std::int32_t py) {
    std::int32_t wx = 0, wy = 0;
    AddScreenOffset(&wx, &wy);
    // The clickable area ends higher while the controls are linked, since they take up the lower
    // part of the window.
    const std::int32_t bottom = wy + (controlsLinked ? 186 : 214);
    if (wx + 150 < px && px < wx + 330 && wy + 57 < py && py < bottom) {
        // With rows 10 pixels high, the window at y 100 and firstRow 3, a click at y 183 gives 26
        // / 10 = 2, plus 3, so row 5. A click below the last entry becomes -1.
        std::int32_t row = (py - wy - 57) / GetRowHeight() + firstRow;
        if (row >= rowCount) row = -1;
        // A second click on the selected row deselects it. Edit mode is exempt, because there the
        // same row is clicked repeatedly to toggle its box.
        if (row == hoveredRow && !editMode) row = -1;
        OnRowClicked(row, px < wx + 160);
    } else {
        hoveredRow = -1;
        copyName = 0;
        selectedRows[chatMode] = -1;
    }
    return true;
}

void IFACECOMLINKWINDOW::OnRowClicked(std::int32_t row, bool onCheckbox) {
    if (editMode || !onCheckbox) {
        if (!onCheckbox) {
            hoveredRow = row;
            copyName = row != -1 ? 1 : 0;
        } else if (row >= 0 && row < 32) {
            // A staff channel owns no mask, and a mask has 32 bits: rows past them have no box.
            const std::int32_t viewed = GetViewedChannel();
            if (viewed >= 0 && viewed < Channels) {
                // Flips one bit, so row 3 toggles 0x8. On the custom channel the new mask is sent
                // at once instead of waiting for the periodic send in Update.
                masks[viewed] ^= 1u << row;
                if (chatMode == CustomChannel) {
                    HOSTCONTEXT* context = GetIFACEContext();
                    if (context && context->console)
                        context->console->Printf("Update custom channel mask: 0x%x", masks[viewed]);
                    SendCustomMask(masks[viewed]);
                }
            }
        }
    }
    selectedRows[chatMode] = row;
}

bool IFACECOMLINKWINDOW::OnWheelUp(std::int32_t, std::int32_t) {
    // Moves by one visible fraction: with 44 entries that is 11 / 44, a quarter of the range. The
    // call names its base because the window has a SetPosition too.
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() - GetVisibleFraction());
    return true;
}

bool IFACECOMLINKWINDOW::OnWheelDown(std::int32_t, std::int32_t) {
    IFACESCROLLBARLISTENER::SetPosition(GetPosition() + GetVisibleFraction());
    return true;
}

bool IFACECOMLINKWINDOW::Update(float now) {
    const bool updated = IFACEPOPUPWINDOW::Update(now);
    // The custom mask is repeated at intervals even when unchanged. The absolute difference lets a
    // clock that jumps back trigger a send as well, instead of stalling until it catches up.
    if (std::fabs(now - lastMaskSend) > MaskSendGap) {
        SendCustomMask(masks[CustomChannel]);
        lastMaskSend = now;
    }
    return updated;
}

bool IFACECOMLINKWINDOW::Draw(float now) {
    if (!visible || !open) return true;
    if (!IFACEPOPUPWINDOW::Draw(now)) return false;
    std::int32_t wx = 0, wy = 0;
    AddScreenOffset(&wx, &wy);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const std::int32_t viewed = GetViewedChannel();
    const bool ignore = IgnoreShown();
    // Matches the channels flagged in the controls table, plus the ignore view.
    const bool controls = viewed == 0 || viewed == 4 || ignore;
    if (!controls) {
        // The patch is 79 by 15 pixels, exactly the area of the add and remove buttons from x 226
        // to 305, and paints over their place in the background.
        const RECT patch{155, 158, 234, 173};
        gfx.DrawBitmapPart(rightSkin.Get(), &patch, wx + 226, wy + 223, 1.0f,
                           ifacecomlinkwindow_Colour(&IFACECOLORSET::Default), IFACE_DrawFlags);
    }
    if (!ignore && !ShowsList(viewed)) {
        // A channel without a list (a staff channel among them) shows its description.
        if (viewed >= 0 && viewed < Channels) return textBox->Draw(now);
        // With no rows, OnRelease turns a click in the list area into -1 instead of using the
        // count of the list drawn before.
        rowCount = 0;
        return true;
    }

    const std::int32_t rowsShown = controls ? 11 : 15;
    const RECT clip{wx + 151, wy + 57, wx + 296, wy + 197};
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    const std::int32_t h = GetRowHeight();
    const std::int32_t list = ignore ? IgnoreList : PlayerList(viewed);
    std::int32_t count = 0;
    if (!ifacecomlinkwindow_Count(list, &count)) count = 0;
    SetVisibleFraction(count > 0 ? 11.0f / static_cast<float>(count) : 1.0f);
    // With 30 entries, position 0.5 gives row 10 and position 1 gives row 20. The lower bound of 0
    // covers lists shorter than ten entries, where the product would be negative.
    firstRow = std::max(0, static_cast<std::int32_t>(GetPosition() * static_cast<float>(count - 10)));
    rowCount = count;

    for (std::int32_t i = 0; i < rowsShown; ++i) {
        const std::int32_t index = firstRow + i;
        if (index >= count) break;
        ENTRY entry;
        // An entry that does not answer leaves its line blank, since the height is worked out from
        // i and the rows below keep their place.
        if (!ifacecomlinkwindow_Entry(list, index, &entry)) continue;
        const char* name = nullptr;
        // Custom list names come from the language texts. Other lists look the id up through the
        // host, and a failed lookup shows the scanning placeholder until a later draw succeeds.
        if (list == 4) {
            name = ifacecomlinkwindow_Text(static_cast<std::uint16_t>(ifacecomlinkwindow_FirstCustomName + index));
        } else if (entry.id > 0 && context && context->host) {
            HOSTLOOKUPTEXT lookup{0, entry.id, nullptr, 0};
            if (context->host->Receive(HostMessage::LookupText, sizeof lookup, &lookup)) name = lookup.text;
        }
        char text[ifacecomlinkwindow_NameSize];
        std::snprintf(text, sizeof text, "%s%s", name ? name : "<scanning...>", entry.id == -1 ? " *" : "");
        const float* colour = ifacecomlinkwindow_Colour(&IFACECOLORSET::DefaultText);
        if (index == hoveredRow) {
            gfx.DrawBitmap(nullptr, wx + 150, wy + 59 + i * h, 1.0f, 149, h,
                           ifacecomlinkwindow_Colour(&IFACECOLORSET::HighlightBackground), IFACE_DrawFlags);
            colour = ifacecomlinkwindow_Colour(&IFACECOLORSET::HighlightText);
            if (copyName) {
                // The request is dropped even when the name is not yet known, so the field is left
                // as it was in that case. Custom channel rows are not player names and are not
                // copied.
                if (name && chatMode != CustomChannel) nameField->SetText(name);
                copyName = 0;
            }
        }
        if (editMode) {
            const std::int32_t y = wy + 57 + i * h;
            ifacecomlinkwindow_DrawText(glyphs, "[  ]", wx + 152, y, colour, &clip);
            // The row limit comes before the shift, since a shift by 32 or more is undefined, and
            // the channel range keeps staff channels away from the mask array.
            if (index < 32 && viewed >= 0 && viewed < Channels && (masks[viewed] & (1u << index)) != 0)
                ifacecomlinkwindow_DrawText(glyphs, " x ", wx + 152, y, colour, &clip);
            ifacecomlinkwindow_DrawText(glyphs, text, wx + 166, y, colour, &clip);
        } else {
            ifacecomlinkwindow_DrawText(glyphs, text, wx + 150, wy + 57 + i * h, colour, &clip);
        }
    }
    if (controls) {
        const IFACECOLORSET* colors = GetIFACEColorSet();
        const float* black = colors ? static_cast<const float*>(colors->DarkText) : ifacecomlinkwindow_White;
        ifacecomlinkwindow_DrawText(glyphs, "Add / Remove Player", wx + 108, wy + 208, black, nullptr);
        // Blinks the arrow: hidden for the first third of each second and shown for the rest. At
        // 2.1 seconds the value is 6 and it is hidden; at 2.5 it is 7 and shown.
        if (static_cast<std::int32_t>(now * 3.0f) % 3 != 0)
            ifacecomlinkwindow_DrawText(glyphs, "->", wx + 95, wy + 222, black, nullptr);
    }
    return true;
}

bool IFACECOMLINKWINDOW::Open() {
    // Closing first drops the skins and draw parts of an earlier Open, which would otherwise be
    // appended a second time.
    Close();
    const bool opened = IFACEPOPUPWINDOW::Open();
    // The background is joined from two pictures, 256 and 82 pixels wide, which together fill the
    // window's 338.
    AppendBitmapPart(leftSkin.Take(LeftSkin, SkinGroup), RECT{0, 0, 256, 242}, 0, 0);
    AppendBitmapPart(rightSkin.Take(RightSkin, SkinGroup), RECT{0, 0, 82, 242}, 256, 0);
    return opened;
}

bool IFACECOMLINKWINDOW::Close() {
    // The draw parts were built from the skins, so they go before the skins are released.
    ClearDrawParts();
    leftSkin.Release();
    rightSkin.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACECOMLINKWINDOW::StoreOpenState(bool keep) {
    IFACEPOPUPWINDOW::StoreOpenState(keep);
    // A kept state still holds the bits it was loaded with; an unmuted channel drops its bit.
    for (std::int32_t i = 0; i < Channels; ++i) {
        // Mute flags sit in the state bits from 16 up, so channel 2 uses 0x40000. The base call
        // comes first, and this loop then changes just those bits.
        if (muted[i])
            state |= 1u << (16 + i);
        else
            state &= ~(1u << (16 + i));
    }
}

void IFACECOMLINKWINDOW::ApplyOpenState() {
    IFACEPOPUPWINDOW::ApplyOpenState();
    // Saved bits can mute a channel but do not unmute one. Going through SetChannelMuted also
    // updates the button and prints the message.
    for (std::int32_t i = 0; i < Channels; ++i)
        if ((state & (1u << (16 + i))) != 0 && !muted[i]) SetChannelMuted(i, true);
}

void IFACECOMLINKWINDOW::SaveLayoutIni(const char* file, bool keep) {
    IFACEPOPUPWINDOW::SaveLayoutIni(file, keep);
    // The window's name is the section in the file, so a window without one has nowhere to write
    // its masks.
    if (!hasName) return;
    for (std::int32_t i = 0; i < Channels; ++i) {
        char key[16], value[16];
        std::snprintf(key, sizeof key, "Mask%d", i);
        std::snprintf(value, sizeof value, "%u", masks[i]);
        WritePrivateProfileStringA(name.c_str(), key, value, file);
    }
}

bool IFACECOMLINKWINDOW::LoadLayoutIni(const char* file) {
    if (!IFACEPOPUPWINDOW::LoadLayoutIni(file)) return false;
    for (std::int32_t i = 0; i < Channels; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Mask%d", i);
        // 0 stands for a missing key, so a file without masks leaves the ones already set, such as
        // the custom channel's default from the constructor.
        const std::uint32_t value = GetPrivateProfileIntA(name.c_str(), key, 0, file);
        if (value != 0) masks[i] = value;
    }
    return true;
}
