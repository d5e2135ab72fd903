// The chat channel window: selects the channel typed lines go to, mutes channels, and
// shows and edits the player lists behind the channels (buddies, the direct partner, the
// ignored players, the custom channels listened to). The lists live in the local
// player's character record; the window asks for their entries and sends the changes.
#pragma once

#include <array>
#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacetextfield.h"
#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACESCROLLBAR;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACETEXTBUTTON;

class IFACECOMLINKWINDOW : public IFACEPOPUPWINDOW,
                           public IFACESCROLLBARLISTENER,
                           public IFACETEXTFIELDLISTENER,
                           public IFACETEXTFIELDNOTIFIER {
public:
    static constexpr std::int32_t Channels = 6;
    static constexpr std::int32_t CustomChannel = 5;
    static constexpr std::int32_t IgnoreList = 3;
    static constexpr std::int32_t NoList = -1;
    static constexpr std::uint16_t LeftSkin = 902, RightSkin = 903, SkinGroup = 3;
    static constexpr std::uint16_t HelpTopic = 26;
    static constexpr std::uint32_t DefaultCustomMask = 0x10007u;
    static constexpr float MaskSendGap = 10.0f;
    // Controller messages: the list query (108, sub-commands 167 count and 149 entry), a
    // name to a list (189), a removal by id (198) or by name (199), the custom mask (222).
    static constexpr std::uint32_t MsgQuery = 108, MsgAddName = 189, MsgRemoveId = 198, MsgRemoveName = 199,
                                   MsgCustomMask = 222;
    static constexpr std::uint16_t SubEntry = 149, SubCount = 167;
    // The team's net requests to the server: invitation and leave.
    static constexpr std::uint8_t NetTeam = 21, NetTeamInvite = 64, NetTeamLeave = 70;
    static constexpr std::size_t MaxInviteName = 127;

    // A list entry as the record answers it.
    struct ENTRY {
        std::int32_t id = -1;
        const char* name = nullptr;
    };

    // The per-channel tables; -1 (no list) for channels outside 0..5.
    static bool ShowsList(std::int32_t channel);
    static bool HasControls(std::int32_t channel);
    static std::int32_t PlayerList(std::int32_t channel);

    explicit IFACECOMLINKWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACECOMLINKWINDOW() override;

    using IFACEOBJECT::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;
    using IFACEWINDOW::OnClick;
    using IFACEWINDOW::OnDoubleClick;
    using IFACEWINDOW::OnHover;

    void SetChatMode(std::int32_t channel);
    void NextChatMode();
    void AddPlayerToList(std::int32_t list, const char* name);
    void RemovePlayerFromList(std::int32_t list, ENTRY entry);
    void RemovePlayerByName(std::int32_t list, const char* name) { RemovePlayerFromList(list, {-1, name}); }
    std::int32_t GetViewedChannel() const { return viewedChannel != -1 ? viewedChannel : chatMode; }
    std::int32_t GetSelectedRow() const { return hoveredRow; }
    std::int32_t GetChatMode() const { return chatMode; }
    bool IsChannelMuted(std::int32_t channel) const;
    void SetChannelMuted(std::int32_t channel, bool on);
    void ResetCustomMask();
    void SetNameField(const char* name);

    bool Update(float now) override;
    bool Draw(float now) override;
    bool OnRelease(std::int32_t x, std::int32_t y) override;
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;
    bool Open() override;
    bool Close() override;
    void StoreOpenState(bool keep) override;
    void ApplyOpenState() override;
    void SaveLayoutIni(const char* file, bool keep) override;
    bool LoadLayoutIni(const char* file) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnTextEntered(IFACEOBJECT* field, const char* text, std::int32_t length) override;
    void OnFocusChanged(IFACETEXTFIELD*, BYTE) override {}

    // For the window's users and tests.
    std::uint32_t GetChannelMask(std::int32_t channel) const;
    bool IsEditMode() const { return editMode != 0; }
    bool ControlsLinked() const { return controlsLinked; }
    bool IgnoreShown() const;
    std::int32_t GetFirstRow() const { return firstRow; }
    IFACEGFXBUTTON2* GetChannelButton(std::int32_t i) const { return i >= 0 && i < Channels ? channelButtons[i] : nullptr; }
    IFACEGFXBUTTON2* GetMuteButton(std::int32_t i) const { return i >= 0 && i < Channels ? muteButtons[i] : nullptr; }
    IFACEGFXBUTTON2* GetIgnoreButton() const { return ignoreButton; }
    IFACEGFXBUTTON2* GetAddButton() const { return addButton; }
    IFACEGFXBUTTON2* GetRemoveButton() const { return removeButton; }
    IFACETEXTFIELD* GetNameField() const { return nameField; }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    std::int32_t GetRowHeight() const;

private:
    void OnRowClicked(std::int32_t row, bool onCheckbox);
    void LinkControls(bool on);
    void SetMuteSources(std::int32_t channel);
    void SendCustomMask(std::uint32_t mask);
    // The list a click or a name refers to: the ignore list while it is shown, else the
    // viewed channel's.
    std::int32_t TargetList() const;

    IFACESKINREF leftSkin, rightSkin;
    std::int32_t chatMode = 1;
    std::int32_t viewedChannel = -1;
    std::array<IFACEGFXBUTTON2*, Channels> channelButtons{};
    std::array<BYTE, Channels> muted{};
    std::array<IFACEGFXBUTTON2*, Channels> muteButtons{};
    IFACEGFXBUTTON2* ignoreButton = nullptr;
    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;  // owned, no child: drawn only for a channel without a list
    IFACESCROLLBAR* scrollBar = nullptr;
    IFACETEXTBUTTON* help = nullptr;
    IFACETEXTBUTTON* close = nullptr;
    std::int32_t firstRow = 0;
    std::int32_t rowCount = 0;
    std::int32_t hoveredRow = -1;
    BYTE copyName = 0;
    std::array<std::int32_t, Channels> selectedRows{};
    IFACETEXTFIELD* nameField = nullptr;
    IFACEGFXBUTTON2* addButton = nullptr;
    IFACEGFXBUTTON2* removeButton = nullptr;
    // The controls' own nodes; out of the child list while hidden.
    std::array<LIST*, 3> controlNodes{};
    bool controlsLinked = true;
    BYTE editMode = 0;
    std::array<std::uint32_t, Channels> masks{};
    float lastMaskSend = 0.0f;
};
