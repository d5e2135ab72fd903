// The large map ("bigmap"): the whole map of the current world in a framed window, the
// player's arrow blinking at his place on it, the zone's name above it and the map's
// markers with their icons below it. The frame, arrow and icon textures are held only
// while the window is open; the map is loaded again by the update after every opening
// and every world change.
#pragma once

#include <cstdint>

#include "iface/ifacemap.h"
#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACECOMPASS;
class IFACETEXTBUTTON;

class IFACELARGEMAPWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr std::uint16_t FrameTexture = 925, ArrowTexture = 2000, IconTexture = 68, SkinGroup = 3;
    static constexpr std::uint16_t HelpTopic = 32;
    static constexpr std::uint16_t FooterText = 900, TextGroup = 3;
    static constexpr std::int32_t Width = 320, Height = 416;
    static constexpr std::int32_t FrameSide = 256;
    // The map's square inside the window, and the first marker line under it.
    static constexpr std::int32_t MapLeft = 32, MapTop = 64, MapSide = 256;
    static constexpr std::int32_t MarkerTop = 332, MarkerStep = 11;
    static constexpr std::int32_t IconCount = 8;
    static constexpr std::uint32_t DrawFlags = 0x20052;
    static constexpr const char* SectorText = "Current Sector:";
    static constexpr const char* NoMapText = "No map available";

    // The compass is read, not owned.
    explicit IFACELARGEMAPWINDOW(IFACECOMPASS* compass, IFACEOBJECT* parent = nullptr);
    ~IFACELARGEMAPWINDOW() override;

    bool Update(float dt) override;
    bool Draw(float time) override;
    bool HandleEvent(std::uint32_t id, std::int32_t size, void* data) override;
    bool Open() override;
    bool Close() override;
    // Help asks for the window's help page; close opens or closes the window.
    void OnButtonClick(IFACEOBJECT* button) override;

    // The frame's draw parts for a window of that size, appended to the window.
    void BuildFrame(kvBitmap* frame, std::int32_t width, std::int32_t height);
    // Marker icon i's place in the icon texture; false for ids outside 0..7.
    static bool IconSource(std::int32_t id, RECT* source);

    IFACECOMPASS* GetCompass() const { return compass; }
    const IFACEMAP& GetMap() const { return *map; }
    IFACETEXTBUTTON* GetHelpButtonOwn() const { return help; }
    IFACETEXTBUTTON* GetCloseButtonOwn() const { return close; }
    bool HoldsTextures() const { return frame.Get() || arrow.Get() || icons.Get(); }
    // What the last drawn frame did: the bitmap rectangle read for the map (empty without
    // a map), whether the arrow was drawn and where its top-left corner went.
    const RECT& GetMapSourceDrawn() const { return mapSourceDrawn; }
    bool ArrowDrawn() const { return arrowDrawn; }
    std::int32_t GetArrowX() const { return arrowX; }
    std::int32_t GetArrowY() const { return arrowY; }

private:
    void ReleaseTextures();
    void DrawMap(std::int32_t x, std::int32_t y, float time);

    IFACESKINREF frame;
    IFACECOMPASS* compass;
    IFACESKINREF arrow;
    IFACESKINREF icons;
    IFACEMAP* map;
    IFACETEXTBUTTON* help = nullptr;   // a child
    IFACETEXTBUTTON* close = nullptr;  // a child
    RECT mapSourceDrawn{};
    bool arrowDrawn = false;
    std::int32_t arrowX = 0, arrowY = 0;
};
