// The faction window: the player's own faction on the header line and one row for every
// faction the definitions mark as affected by sympathy, each with the player's sympathy
// towards it, his faction's relation to it and whether he completed it. Everything is
// asked afresh every frame while the window is open; the two backgrounds are held only
// while it is open.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACETEXTBUTTON;

class IFACEFACTIONINFOWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr std::uint16_t LeftTexture = 911, RightTexture = 912, SkinGroup = 3;
    static constexpr std::uint16_t HelpTopic = 22;
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint16_t SubSympathy = 100, SubSecondSympathy = 188, SubOperation = 183;
    static constexpr std::uint16_t OperationCompleted = 18;
    static constexpr std::uint16_t HostileText = 130, NeutralText = 131, FriendlyText = 132;
    static constexpr std::int32_t RowStep = 13;

    explicit IFACEFACTIONINFOWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACEFACTIONINFOWINDOW() override;

    bool Open() override;
    bool Close() override;
    bool Draw(float time) override;
    void OnButtonClick(IFACEOBJECT* button) override;

    // The text id of the relation standing: 130 hostile, 131 neutral, 132 friendly.
    static std::uint16_t RelationText(std::int16_t standing);
    // The highest faction id the rows run to (ids are the table's 1-based entry ids).
    static std::int32_t LastFactionId();

    IFACETEXTBUTTON* GetHelpButton() const { return help; }
    IFACETEXTBUTTON* GetCloseButton() const { return close; }
    bool HoldsBackgrounds() const { return left.Get() || right.Get(); }
    // The rows the last frame drew (the header line not counted).
    std::int32_t GetRowCount() const { return rows; }

private:
    IFACESKINREF left;
    IFACESKINREF right;
    IFACETEXTBUTTON* help = nullptr;
    IFACETEXTBUTTON* close = nullptr;
    std::int32_t rows = 0;
};
