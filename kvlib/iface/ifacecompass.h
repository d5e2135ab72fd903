// The compass at the HUD's top left: a heading tape with its direction labels, the game
// clock and the name of the current zone, folded away with one button. The small map
// window, the large map and the overlay read its north, its zone and whether it is
// folded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
struct kvBitmap;

class IFACECOMPASS : public IFACEWINDOW {
public:
    static constexpr std::uint16_t SkinTexture = 900;
    static constexpr std::uint16_t CompassTexture = 652;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t TextSize = 512;
    // World ids from here on are instanced worlds, named by text (60, 3) when they have
    // no world info.
    static constexpr std::int32_t InstancedWorlds = 100000;
    static constexpr std::int32_t NoWorld = -1;

    explicit IFACECOMPASS(IFACEOBJECT* parent = nullptr);
    ~IFACECOMPASS() override;

    bool Draw(float time) override;
    bool HandleEvent(std::uint32_t id, std::int32_t size, void* data) override;
    void OnButtonClick(IFACEOBJECT* button) override;
    // The collapse button's active flag.
    void SetButtonActive(BYTE on);

    // c of a heading: int(heading) - north + 90 brought into 0..359; -1 for a heading that
    // is no finite number or too large for an integer.
    static std::int32_t HeadingStep(float heading, std::int32_t north);
    // Where direction label k (0..7) starts right of the tape's left edge for step c;
    // false when it lies outside the tape's reach (-45..223).
    static bool LabelOffset(std::int32_t c, std::int32_t k, std::int32_t* p);
    // The tape's shift t of step c (0..9 pixels).
    static std::int32_t TapeShift(std::int32_t c) { return 2 * (c % 45) / 9; }

    BYTE IsCollapsed() const { return collapsed; }
    BYTE ShowsHeading() const { return showHeading; }
    std::int32_t GetNorthOffset() const { return northOffset; }
    std::int32_t GetLastWorldId() const { return lastWorldId; }
    // Empty before a world id was seen.
    const std::string& GetZoneName() const { return zoneName; }
    // The step of the last heading drawn; -1 before one.
    std::int32_t GetHeadingStepDrawn() const { return lastStep; }
    IFACEGFXBUTTON2* GetCollapseButton() const { return collapseButton; }
    IFACETEXTBOX* GetZoneTextBox() const { return zoneBox; }

private:
    void DrawHeading(std::int32_t x, std::int32_t y);
    void UpdateZoneName();
    void DrawClock(std::int32_t x, std::int32_t y, float time);
    void SetButtonPictures();

    VariantTexturePtr background;
    kvBitmap* compassBitmap = nullptr;
    std::unique_ptr<IFACETEXTBUFFER> text;
    IFACETEXTBOX* zoneBox = nullptr;           // a child
    IFACEGFXBUTTON2* collapseButton = nullptr;  // a child
    BYTE showHeading = 1;
    std::int32_t northOffset = 0;
    std::int32_t lastWorldId = NoWorld;
    bool lookUpAgain = false;
    std::string zoneName;
    BYTE collapsed = 0;
    std::int32_t lastStep = -1;
};
