// The two windows at the bottom left: the contact list (the players around, a choice
// fills the name fields of the chat channel and team windows; it folds to a tab and
// hides the communication window with it) and the small communication window (the chat
// output, the current channel's name and the button that cycles channels; a plain wide
// panel in the drone HUD). Both grow upward in 8-pixel rows by their grips.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacetextlist.h"
#include "iface/ifacewindow.h"

class IFACECOMLINKWINDOW;
class IFACEGFXBUTTON2;
class IFACERESIZEBUTTON;
class IFACESCROLLBAR;
class IFACETEAMWINDOW;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACETEXTBUTTON;

// The size is held as counts of extra rows and columns over BaseWidth and BaseHeight, with a limit
// beside each, rather than as pixels. The drone layout is a separate flag, so those counts can
// stay as they are while the wide panel is up.
class IFACESMALLCOMWINDOW : public IFACEWINDOW {
public:
    static constexpr std::uint16_t ChannelBar = 992, SkinGroup = 3;
    // Left equals IFACECHATLIST::Width, 164, so this window begins where the contact list ends.
    // Change the two together, or a gap or an overlap appears between them.
    static constexpr std::int32_t BaseWidth = 294, BaseHeight = 157, Left = 164;

    // This and MaxRowsFor are static and take the screen size, so a limit can be worked out before
    // a window exists.
    static std::int32_t MaxColumnsFor(std::int32_t screenWidth);
    static std::int32_t MaxRowsFor(std::int32_t screenHeight);

    IFACESMALLCOMWINDOW(IFACEOBJECT* parent, IFACETEXTBUFFER* textBuffer);
    explicit IFACESMALLCOMWINDOW(IFACETEXTBUFFER* textBuffer) : IFACESMALLCOMWINDOW(nullptr, textBuffer) {}
    ~IFACESMALLCOMWINDOW() override;

    // Both arguments are changes, not new sizes, and rows come first. OnButtonDrag gets its
    // horizontal distance first, so take care not to swap the two when passing a drag on.
    void Resize(std::int32_t rowDelta, std::int32_t columnDelta);
    // The drone HUD's wide panel, or back; the text area's lower edge in the drone layout.
    std::int32_t SetDroneLayout(bool on);

    bool Update(float now) override;
    bool Draw(float now) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    bool OnButtonDrag(IFACEOBJECT* button, std::int32_t dx, std::int32_t dy) override;
    void StoreOpenState(bool keep) override;
    void SaveLayoutIni(const char* file, bool keep) override;
    bool LoadLayoutIni(const char* file) override;

    // Stores the flag and nothing else; it does not touch the window's visibility itself.
    void SetHiddenByList(bool on) { hiddenByList = on ? 1 : 0; }
    bool IsHiddenByList() const { return hiddenByList != 0; }
    // The constructor takes no communication window, so this pointer stays null until it is set
    // here.
    void SetComlink(IFACECOMLINKWINDOW* to) { comlink = to; }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }
    IFACETEXTBUTTON* GetChannelButton() const { return channelButton; }
    IFACEGFXBUTTON2* GetCycleButton() const { return cycleButton; }
    IFACERESIZEBUTTON* GetGrip() const { return grip; }
    std::int32_t GetExtraRows() const { return extraRows; }
    std::int32_t GetExtraColumns() const { return extraColumns; }
    bool InDroneLayout() const { return droneLayout; }

private:
    void ApplyGeometry();

    IFACESKINREF channelBar;
    IFACERESIZEBUTTON* grip = nullptr;
    IFACESCROLLBAR* scrollBar = nullptr;
    IFACETEXTBOX* textBox = nullptr;
    IFACETEXTBUFFER* textBuffer = nullptr;  // the console's
    IFACETEXTBUTTON* channelButton = nullptr;
    IFACEGFXBUTTON2* cycleButton = nullptr;
    // Counts above the base size, zero for a window at its base. At 8 pixels a row, 5 extra rows
    // add 40 pixels of height.
    std::int32_t extraRows = 0, extraColumns = 0;
    std::int32_t maxColumns = 0, maxRows = 0;
    BYTE hiddenByList = 0;
    VariantTexturePtr skin;
    IFACECOMLINKWINDOW* comlink = nullptr;
    bool droneLayout = false;
};

// The window listens to its scroll bar and its text list itself. Two of its bases bring in a
// SetPosition, one for the window and one for the scroll bar, and the using declarations below put
// both in scope; without them an unqualified call would be ambiguous.
class IFACECHATLIST : public IFACEWINDOW, public IFACESCROLLBARLISTENER, public IFACETEXTLISTLISTENER {
public:
    static constexpr std::uint16_t SkinTexture = 900, SkinGroup = 3;
    // Width has no counterpart in extra columns: this window grows in height alone, which is why
    // Resize takes a single delta.
    static constexpr std::int32_t Width = 164, BaseHeight = 200, Capacity = 256;
    // This constant and the next have one bit set each, bit 11 and bit 8, so they can be tested
    // with a bitwise and.
    static constexpr std::uint32_t FlaggedWorld = 0x800;
    static constexpr std::uint16_t NoPkClass = 0x100;

    static std::int32_t MaxRowsFor(std::int32_t screenHeight);

    IFACECHATLIST(IFACEOBJECT* parent, IFACECOMLINKWINDOW* comlink, IFACETEAMWINDOW* team,
                  IFACESMALLCOMWINDOW* smallCom);
    // Forwards to the constructor above with no parent.
    IFACECHATLIST(IFACECOMLINKWINDOW* comlink, IFACETEAMWINDOW* team, IFACESMALLCOMWINDOW* smallCom)
        : IFACECHATLIST(nullptr, comlink, team, smallCom) {}
    ~IFACECHATLIST() override;

    using IFACEOBJECT::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    void Resize(std::int32_t delta);
    bool Draw(float now) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    bool OnButtonDrag(IFACEOBJECT* button, std::int32_t dx, std::int32_t dy) override;
    void OnListChanged(IFACETEXTLIST* list) override;
    void StoreOpenState(bool keep) override;
    void SaveLayoutIni(const char* file, bool keep) override;
    bool LoadLayoutIni(const char* file) override;

    IFACECOMLINKWINDOW* GetComlink() const { return comlink; }
    IFACETEAMWINDOW* GetTeam() const { return team; }
    IFACESMALLCOMWINDOW* GetSmallCom() const { return smallCom; }
    IFACETEXTLIST* GetList() const { return list; }
    IFACEGFXBUTTON2* GetCollapseButton() const { return collapseButton; }
    IFACERESIZEBUTTON* GetGrip() const { return grip; }
    std::int32_t GetExtraRows() const { return extraRows; }
    std::int32_t GetMaxRows() const { return maxRows; }
    bool IsCollapsed() const { return collapsed != 0; }

private:
    void ApplyGeometry();
    void RebuildList();

    VariantTexturePtr skin;
    IFACEGFXBUTTON2* collapseButton = nullptr;
    IFACERESIZEBUTTON* grip = nullptr;
    IFACECOMLINKWINDOW* comlink = nullptr;
    IFACETEAMWINDOW* team = nullptr;
    IFACETEXTLIST* list = nullptr;
    IFACESCROLLBAR* scrollBar = nullptr;
    IFACESMALLCOMWINDOW* smallCom = nullptr;
    std::int32_t extraRows = 0;
    std::int32_t maxRows = 0;
    // A byte used as a truth value; IsCollapsed treats anything but zero as folded.
    BYTE collapsed = 0;
};
