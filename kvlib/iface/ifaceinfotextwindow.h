// The item information window: one item's name in its quality colour, picture, kind, tech
// level, weight, condition and module values, what the player needs to use it, its flags,
// its unique id for gamemasters and its description. It copies what it shows out of the
// item record when it is given one, so it keeps showing an item whose record has gone;
// everything else is laid out afresh every frame from the tables and the controller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "iface/ifaceplainwindow.h"
#include "iface/iteminfosections.h"

class CS_ITEMDATA;
class FONTBITMAP;
class IFACEITEMSLOT;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
namespace Def {
struct Item;
}

// The unique id as 8-4-4-4-12 upper-case hex digits from its three words (the second
// and third word give two 16-bit halves and the eight bytes).
std::string FormatItemGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, const std::array<std::uint8_t, 8>& d);

// Splits text into at most maxLines lines narrower than width; a text that needs more
// ends its last line with "..." when that fits. An empty text is one line of its own.
std::vector<std::string> WrapNameLines(const std::string& text, std::int32_t maxLines, std::int32_t width,
                                       FONTBITMAP* font);

class IFACEINFOTEXTWINDOW : public IFACEPLAINWINDOW {
public:
    static constexpr std::uint16_t HelpTopic = 54;
    static constexpr std::int32_t MaxValues = 32;
    static constexpr std::int32_t ScrollSpan = 600;
    static constexpr std::uint32_t MsgCharSystem = 108;
    static constexpr std::uint16_t SubWeaponQuality = 141;
    static constexpr std::uint16_t SubSkill = 12;
    static constexpr std::uint16_t SubSubSkill = 13;
    static constexpr std::uint16_t SubGearItem = 20;
    static constexpr std::uint16_t SubWocValue = 213;
    static constexpr std::int32_t NoSectionHeight = 180;

    explicit IFACEINFOTEXTWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACEINFOTEXTWINDOW() override;

    // Loads the item (null: empties the window); show opens and raises the window. A
    // closed window that is not to be shown is emptied.
    void BuildItemInfoText(CS_ITEMDATA* item, bool show);

    bool Open() override;
    bool Draw(float time) override;
    bool Update(float dt) override;
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;

    // What the next frame draws, at the window's current place; empty with no item or no
    // definition. Draw renders exactly these.
    std::vector<ITEMINFODRAWOP> Layout();
    // The section rule: a text centred in a 330-pixel band between two lines.
    void DrawSectionRule(std::vector<ITEMINFODRAWOP>& ops, std::uint16_t textId, std::int32_t x, std::int32_t y);

    std::uint16_t GetItemType() const { return itemType; }
    const char* GetName() const { return name; }
    std::int32_t GetValueCount() const { return valueCount; }
    std::uint8_t GetActiveAmmo() const { return activeAmmo; }
    std::uint8_t GetAmmoMask() const { return ammoMask; }
    std::int16_t GetDamageOverride() const { return damageOverride; }
    std::int32_t GetPlanTarget() const { return planTarget; }
    const std::array<std::uint16_t, 8>& GetAmmoItems() const { return ammoItems; }
    std::int32_t GetExtraCount() const { return extraCount; }
    const std::array<float, 8>& GetQualityFactors() const { return qualityFactors; }
    const std::array<std::int32_t, 8>& GetQualityBars() const { return qualityBars; }
    IFACEITEMSLOT* GetItemSlot() const { return itemSlot; }
    IFACETEXTBUFFER* GetDescription() const { return description; }
    // The copied fields the kind sections read.
    ITEMINFOFIELDS SectionFields() const;
    // The content's scroll offset in pixels (0 up to 600).
    std::int32_t ScrollOffset();

private:
    void LayoutValues(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0, std::int32_t y0);
    void LayoutRequirements(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                            std::int32_t y0);
    std::int32_t LayoutFooter(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                              std::int32_t y0, std::int32_t b);
    void Render(const std::vector<ITEMINFODRAWOP>& ops);

    std::uint16_t itemType = 0;
    std::uint32_t guidA = 0;
    std::uint16_t guidB = 0, guidC = 0;
    std::array<std::uint8_t, 8> guidD{};
    char name[256] = {};
    float nameColour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    std::int32_t load = 0;
    std::int32_t valueCount = 0;
    std::int32_t reserved = 0;
    std::array<std::int32_t, MaxValues> values{};
    std::uint8_t modBits = 0;
    std::array<float, 8> qualityFactors{};
    std::array<std::int32_t, 8> qualityBars{};
    std::uint8_t activeAmmo = 255;
    std::uint8_t ammoMask = 0;
    std::int16_t damageOverride = 0;
    std::int32_t planTarget = 0;
    std::array<std::uint16_t, 8> ammoItems{};
    std::int32_t extraCount = 0;
    IFACEITEMSLOT* itemSlot = nullptr;       // owned, not a child
    IFACETEXTBUFFER* description = nullptr;  // owned
    IFACETEXTBOX* descriptionBox = nullptr;  // owned, not a child
    std::int32_t descriptionTop = 0;         // window-relative, set by the last layout
};
