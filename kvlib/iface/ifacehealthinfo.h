// The status block at the bottom right: the health, stamina and psi pools as bars with
// their values and a pale extension for an increase still to come, the money and the
// spiritlight, three marks that brighten with the status values, and the tooltips of
// the bars and of the player's summary with the in-game date.
#pragma once

#include <cstdint>

#include "iface/ifacewindow.h"

class IFACEHEALTHINFO : public IFACEWINDOW {
public:
    static constexpr std::uint16_t SkinTexture = 901;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t Width = 227, Height = 197;
    static constexpr std::int32_t BarLength = 120;
    static constexpr std::int32_t Rows = 3;

    // The bar of one pool, in pixels of the 120-pixel bar.
    struct BAR {
        std::int32_t filled = 0;   // e
        std::int32_t pending = 0;  // f; equal to filled without an increase to come
    };
    // The pending increase cut to what is missing (0 when the current value already
    // exceeds the maximum), and the bar lengths it gives.
    static BAR Measure(std::uint16_t current, std::uint16_t maximum, std::int32_t pending);
    // The alpha of a mark: v / (maximum health x k) x 255 within 0..255; 0 for a
    // maximum of 0 or a result that is no number.
    static float MarkAlpha(std::int32_t value, std::uint16_t maximumHealth, float k);

    IFACEHEALTHINFO();

    bool Draw(float time) override;
    bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) override;

    float GetLastDrawTime() const { return lastDraw; }
    std::int32_t GetPoolId(std::int32_t row) const { return row >= 0 && row < Rows ? pools[row] : -1; }

private:
    // Current and maximum of a pool: pool 0 from the shared HUD state, the others from
    // the controller (0 / 0 unanswered).
    void ReadPool(std::int32_t pool, std::uint16_t* current, std::uint16_t* maximum) const;
    std::int32_t ReadPending(std::int32_t pool) const;

    VariantTexturePtr background;
    float lastDraw = 0.0f;
    std::int32_t pools[Rows] = {0, 2, 1};
};
