// The skinned popup bases of the information windows: the tall plain window (417 pixels
// wide, a title, a vertical scroll bar, a help and a close button), its short form
// (400 x 144) and the small dialog box (207 x 71) without buttons of its own. Each window
// is its scroll bar's model, and takes its skin from the texture manager only while it is
// open, so a closed window holds no texture.
#pragma once

#include <cstdint>

#include "iface/ifacewindow.h"

class IFACESCROLLBAR;
class IFACETEXTBUTTON;
struct kvBitmap;

// A skin of group 3 taken from the texture manager; gives back exactly what was counted
// (a missing id is served, and counted, as id 0 of its group).
class IFACESKINREF {
public:
    IFACESKINREF() = default;
    ~IFACESKINREF() { Release(); }
    IFACESKINREF(const IFACESKINREF&) = delete;
    IFACESKINREF& operator=(const IFACESKINREF&) = delete;

    // Releases what is held first; null when the manager has none to give.
    kvBitmap* Take(std::uint16_t id, std::uint16_t group);
    void Release();
    kvBitmap* Get() const { return bitmap; }

private:
    kvBitmap* bitmap = nullptr;
    std::uint16_t countedId = 0;
    std::uint16_t countedGroup = 0;
};

class IFACEPLAINWINDOW : public IFACEPOPUPWINDOW, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::uint16_t SkinId = 921;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t Width = 417;
    static constexpr std::int32_t BaseHeight = 365;
    static constexpr std::int32_t StripHeight = 32;
    static constexpr std::uint16_t NoTitle = 0xFFFF;
    static constexpr std::uint16_t HelpTooltip = 501;
    static constexpr std::uint16_t CloseTooltip = 500;

    // extraRows: 32-pixel strips that make the window taller than its base height.
    IFACEPLAINWINDOW(IFACEOBJECT* parent, std::int32_t extraRows, const char* name);
    ~IFACEPLAINWINDOW() override;

    using IFACEPOPUPWINDOW::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    // Only in the HUD's cursor mode; then the skin, the children and the title.
    bool Draw(float time) override;
    // Rebuilds the skin from a fresh reference, so a second open holds one reference.
    bool Open() override;
    bool Close() override;
    // Help asks for the window's help page; close opens or closes the window.
    void OnButtonClick(IFACEOBJECT* button) override;

    std::int32_t GetExtraRows() const { return extraRows; }
    IFACESCROLLBAR* GetScrollBar() const { return scrollBar; }
    IFACETEXTBUTTON* GetPlainHelpButton() const { return plainHelpButton; }
    IFACETEXTBUTTON* GetPlainCloseButton() const { return plainCloseButton; }
    kvBitmap* GetBackground() const { return background.Get(); }

    std::uint16_t titleId = NoTitle;
    std::uint16_t titleGroup = NoTitle;

protected:
    IFACESKINREF background;
    std::int32_t extraRows;
    IFACESCROLLBAR* scrollBar = nullptr;           // a child
    IFACETEXTBUTTON* plainHelpButton = nullptr;    // a child
    IFACETEXTBUTTON* plainCloseButton = nullptr;   // a child
};

class IFACESMALLPLAINWINDOW : public IFACEPOPUPWINDOW, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::uint16_t SkinId = 921;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t Width = 400;
    static constexpr std::int32_t Height = 144;
    static constexpr std::int32_t SkinTop = 368;
    static constexpr std::uint16_t NoTitle = 0xFFFF;

    IFACESMALLPLAINWINDOW(IFACEOBJECT* parent, const char* name);
    // Deletes the help button through its own node, which a derived window may have
    // taken out of the child list.
    ~IFACESMALLPLAINWINDOW() override;

    using IFACEPOPUPWINDOW::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    bool Draw(float time) override;
    bool Open() override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;

    IFACESCROLLBAR* GetScrollBar() const { return scrollBar; }
    IFACETEXTBUTTON* GetPlainHelpButton() const { return plainHelpButton; }
    IFACETEXTBUTTON* GetPlainCloseButton() const { return plainCloseButton; }
    LIST* GetHelpButtonNode() const { return helpButtonNode; }
    kvBitmap* GetBackground() const { return background.Get(); }

    std::uint16_t titleId = NoTitle;
    std::uint16_t titleGroup = NoTitle;

protected:
    IFACESKINREF background;
    IFACESCROLLBAR* scrollBar = nullptr;          // a child
    IFACETEXTBUTTON* plainHelpButton = nullptr;   // held by helpButtonNode
    IFACETEXTBUTTON* plainCloseButton = nullptr;  // a child
    LIST* helpButtonNode = nullptr;               // owns the help button
};

class IFACESMALLDIALOGWINDOW : public IFACEPOPUPWINDOW, public IFACESCROLLBARLISTENER {
public:
    static constexpr std::uint16_t SkinId = 922;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t Width = 207;
    static constexpr std::int32_t Height = 71;

    IFACESMALLDIALOGWINDOW(IFACEOBJECT* parent, const char* name);
    ~IFACESMALLDIALOGWINDOW() override;

    using IFACEPOPUPWINDOW::SetPosition;
    using IFACESCROLLBARLISTENER::SetPosition;

    bool Open() override;
    bool Close() override;

    kvBitmap* GetBackground() const { return background.Get(); }

protected:
    IFACESKINREF background;
};

// The title the plain windows show for a title pair: "INFO" when either half is 0xFFFF,
// else whatever the texts give (empty when none).
const char* GetPlainWindowTitle(std::uint16_t id, std::uint16_t group);
