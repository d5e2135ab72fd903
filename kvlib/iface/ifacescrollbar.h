// The scroll bars of the in-game interface: a vertical or horizontal bar that shows and
// changes the position of a scroll model (the listener, not owned), and its slider
// variant with a small knob. The listener is the truth; the bar only caches what it
// last read, and re-reads it on every draw.
#pragma once

#include <cstdint>

#include "iface/ifacecontrol.h"

class IFACESCROLLBAR : public IFACECONTROL {
public:
    static constexpr std::int32_t Vertical = 1;
    static constexpr std::uint16_t TextureId = 652;
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::int32_t MinThumbLength = 13;
    static constexpr float WheelStep = 0.01f;

    // Vertical: (fixed x, start y, end y); any other orientation is horizontal: (start x,
    // end x, fixed y). The track is relative to the window; the bar takes its texture.
    IFACESCROLLBAR(IFACEOBJECT* window, std::int32_t orientation, std::int32_t first, std::int32_t second,
                   std::int32_t third, IFACESCROLLBARLISTENER* listener);
    ~IFACESCROLLBAR() override;  // gives the texture back

    // Every frame the button is held after a press on the bar, so a press alone jumps.
    // A track without length keeps the position.
    bool OnDragMove(std::int32_t x, std::int32_t y) override;
    bool OnWheelUp(std::int32_t x, std::int32_t y) override;    // towards the start; true
    bool OnWheelDown(std::int32_t x, std::int32_t y) override;  // towards the end; true
    bool OnOwnerOpened() override;
    bool Draw(float time) override;

    void SetTrack(std::int32_t first, std::int32_t second, std::int32_t third);
    // The listener's values, taken into the cache when they moved by more than 0.001;
    // the cache alone without a listener.
    float GetPosition();
    float GetVisibleFraction();
    // Cached only, clamped to 0..1; the listener is not told.
    void SetVisibleFraction(float fraction);
    // Moves the bar and its listener to p (clamped; NaN keeps the position) and places
    // the thumb; windows call it to move a bar.
    void UpdateThumb(float p);
    void SetTrackBackground(BYTE on) { trackBackground = on; }
    void SetListener(IFACESCROLLBARLISTENER* to) { listener = to; }

    IFACESCROLLBARLISTENER* GetListener() const { return listener; }
    bool IsVertical() const { return orientation == Vertical; }
    std::int32_t GetTrackStart() const { return IsVertical() ? second : first; }
    std::int32_t GetTrackEnd() const { return IsVertical() ? third : second; }
    // Absolute screen coordinates along the track; equal when there is no thumb.
    std::int32_t GetThumbStart() const { return thumbStart; }
    std::int32_t GetThumbEnd() const { return thumbEnd; }

protected:
    // The window's place on screen (0, 0 without one).
    void WindowOffset(std::int32_t* px, std::int32_t* py) const;
    bool DrawVerticalThumb();

    std::int32_t orientation;
    std::int32_t first, second, third;
    IFACESCROLLBARLISTENER* listener;  // not owned
    kvBitmap* bitmap = nullptr;        // texture 652 of group 3
    std::uint16_t fetchedId = 0;       // what the texture manager counted it as
    float position = 0.0f;
    float visibleFraction = 1.0f;
    std::int32_t thumbStart = 0;
    std::int32_t thumbEnd = 0;
    BYTE trackBackground = 1;
};

// The slider: vertical bars draw as the scroll bar; horizontal ones a 7 x 7 knob on no
// background.
class IFACESCROLLBAR2 : public IFACESCROLLBAR {
public:
    using IFACESCROLLBAR::IFACESCROLLBAR;
    bool Draw(float time) override;
};
