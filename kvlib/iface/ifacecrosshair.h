// The aiming mark at the screen centre: a small fixed mark, and while a weapon aims two
// brackets, an arc and three turning arrows whose size, opening and transparency follow
// the aim spread the local player's actor reports.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACECROSSHAIR : public IFACEWINDOW {
public:
    static constexpr std::uint16_t Texture = 686;
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::int32_t Half = 16;
    static constexpr float NoAim = -1.0f;

    // Where the aiming parts go for a spread in 0..100 around the centre (cx, cy).
    struct LAYOUT {
        float alpha = 0.0f;
        RECT leftBracket{}, rightBracket{};  // the right one mirrored: left > right
        RECT arc{};
        float arrowAngle = 0.0f;  // of the first arrow; the others a third of a turn on
        bool arrowsAtRest = false;
    };
    static LAYOUT Lay(float spread, std::int32_t cx, std::int32_t cy);

    // Throws when the crosshair texture cannot be had, holding nothing then.
    explicit IFACECROSSHAIR(IFACEOBJECT* parent = nullptr);
    ~IFACECROSSHAIR() override;

    bool Draw(float time) override;

    // The spread the last draw asked for; NoAim before one.
    float GetLastSpread() const { return lastSpread; }

private:
    float AskSpread() const;
    void DrawArrows(const LAYOUT& layout, std::int32_t cx, std::int32_t cy);

    IFACESKINREF texture;
    float lastSpread = NoAim;
};
