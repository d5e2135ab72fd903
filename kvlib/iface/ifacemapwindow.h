// The small map under the compass: 128 x 128 map pixels of the current world's map
// around the player with the player's marker in the middle, or "No map available". The
// window itself is always open and never takes the mouse; the "Minimap" key shows and
// hides the map in it.
#pragma once

#include <cstdint>

#include "iface/ifacemap.h"
#include "iface/ifacewindow.h"

class IFACECOMPASS;
struct kvBitmap;

class IFACEMAPWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr std::uint16_t SkinTexture = 900;
    static constexpr std::uint16_t MarkerTexture = 2000;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t ViewHalf = 64;  // map pixels from the player to the view's edge
    static constexpr const char* NoMapText = "No map available";

    // The compass is read, not owned.
    IFACEMAPWINDOW(IFACEOBJECT* parent, IFACECOMPASS* compass);
    ~IFACEMAPWINDOW() override;

    bool Update(float dt) override;
    bool Draw(float time) override;
    bool HandleEvent(std::uint32_t id, std::int32_t size, void* data) override;
    // Any button but the help button shows or hides the map.
    void OnButtonClick(IFACEOBJECT* button) override;

    virtual bool IsMapShown();
    virtual void ShowMap();
    virtual void HideMap();

    // The part of the map in view around map pixel (h, v), cut to the map, and where it
    // goes in a window of that size (relative to it); false when none of it is in view.
    static bool ViewOf(double h, double v, std::int32_t width, std::int32_t height, RECT* source,
                       RECT* destination);

    IFACECOMPASS* GetCompass() const { return compass; }
    const IFACEMAP& GetMap() const { return map; }
    kvBitmap* GetMarker() const { return marker; }
    // What the last drawn frame cut out of the map (map pixels, before the texel scale)
    // and where it went; an empty source when nothing of the map was in view.
    const RECT& GetSourceDrawn() const { return sourceDrawn; }
    const RECT& GetDestinationDrawn() const { return destinationDrawn; }

private:
    void ReleaseMarker();
    void DrawMap(std::int32_t x, std::int32_t y);
    void DrawNoMap(std::int32_t x, std::int32_t y);

    VariantTexturePtr background;
    IFACECOMPASS* compass;
    IFACEMAP map;
    kvBitmap* marker = nullptr;
    BYTE mapShown = 0;
    // The last finite position the player answered; a position that is no number keeps it.
    float lastX = 0.0f, lastZ = 0.0f;
    RECT sourceDrawn{};
    RECT destinationDrawn{};
};
