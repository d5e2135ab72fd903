// The team window: up to eight members of the player's team (player list 0 of the local
// character) with their status letters and values from the contact records, who may loot
// the player's kills (ctrl_allowloot) and whether clan arrows show (ctrl_showclanarrows).
// A typed name invites that player; the leave button leaves the team at the next draw
// that knows the first member's name. Invitations and the leave go out through the HUD
// root's chat channel window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/list.h"
#include "iface/ifaceplainwindow.h"
#include "iface/ifacetextfield.h"
#include "iface/ifacewindow.h"

class CTRLACTOR;
class FONTBITMAP;
struct HOSTCONTEXT;

// Team requests go straight to the world server, on a client only: an invitation by name
// (control sub-type 64) and a member's removal or the own leave (70, with the id). A name
// of 128 or more characters goes as its first 127; none goes as an empty one. False when
// nothing was sent.
bool SendTeamInvitation(HOSTCONTEXT* context, CTRLACTOR* controller, const char* name);
bool SendTeamRemoval(HOSTCONTEXT* context, CTRLACTOR* controller, std::int32_t id, const char* name);
class IFACEGFXBUTTON2;
class IFACETEXTBUTTON;

class IFACETEAMWINDOW : public IFACEPOPUPWINDOW, public IFACETEXTFIELDLISTENER, public IFACETEXTFIELDNOTIFIER {
public:
    static constexpr std::uint16_t SkinTexture = 901;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::uint16_t HelpTopic = 56;
    static constexpr std::int32_t MaxRows = 8;
    static constexpr std::int32_t RowHeight = 13;
    static constexpr std::int32_t NameWidth = 90;   // wider names are shortened
    static constexpr std::int32_t NameLimit = 101;  // below this before the dots
    static constexpr std::int32_t NoLeave = -1;
    static constexpr const char* Scanning = "<scanning...>";
    static constexpr const char* LootVariable = "ctrl_allowloot";
    static constexpr const char* ClanArrowVariable = "ctrl_showclanarrows";

    struct LOOTRULE {
        std::int32_t value;
        std::string name;
    };
    // One member row as the last draw showed it.
    struct SHOWNROW {
        std::uint32_t playerId = 0;
        std::string name;
        bool inWorld = false;  // a contact record of an actor in the world gave its values
        std::string values, letters, status;
    };

    explicit IFACETEAMWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACETEAMWINDOW() override;

    void SetNameField(const char* name);

    bool Draw(float time) override;
    bool Open() override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;
    void OnTextEntered(IFACEOBJECT* field, const char* text, std::int32_t length) override;
    void OnFocusChanged(IFACETEXTFIELD*, BYTE) override {}

    // A name wider than NameWidth loses three characters at a time until it is narrower
    // than NameLimit, then gains "..."; without a font it stays.
    static std::string ShortenName(const std::string& name, FONTBITMAP* font);

    const std::vector<LOOTRULE>& GetLootRules() const { return lootRules; }
    std::int32_t GetLootRule() const { return lootRule; }
    const char* GetLootRuleName() const { return lootRules[static_cast<std::size_t>(lootRule)].name.c_str(); }
    std::int32_t GetLeaveRequest() const { return leaveRequest; }
    const std::vector<SHOWNROW>& GetShownRows() const { return shownRows; }
    IFACETEXTFIELD* GetNameField() const { return nameField; }
    IFACEGFXBUTTON2* GetAddButton() const { return addButton; }
    IFACEGFXBUTTON2* GetLeaveButton() const { return leaveButton; }
    IFACEGFXBUTTON2* GetClanArrowsButton() const { return clanArrowsButton; }
    IFACEGFXBUTTON2* GetLootButton() const { return lootButton; }

private:
    void ShowClanArrowSetting();
    void DrawRows(FONTBITMAP* font, std::int32_t wx, std::int32_t wy);

    IFACESKINREF skin;
    IFACEGFXBUTTON2* addButton = nullptr;        // children
    IFACEGFXBUTTON2* leaveButton = nullptr;
    IFACEGFXBUTTON2* clanArrowsButton = nullptr;
    IFACEGFXBUTTON2* lootButton = nullptr;
    IFACETEXTBUTTON* helpCaption = nullptr;
    IFACETEXTBUTTON* closeCaption = nullptr;
    std::vector<LOOTRULE> lootRules;
    LIST* nameFieldNode = nullptr;
    IFACETEXTFIELD* nameField = nullptr;  // a child
    std::int32_t lootRule = 0;
    std::int32_t leaveRequest = NoLeave;
    std::vector<SHOWNROW> shownRows;
};
