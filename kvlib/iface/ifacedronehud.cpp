/*
 * Draws the drone display while the HUD root is in drone mode and an actor is controlled. Draw
 * asks that actor for its state and heading and hands both, with the player's health and the
 * compass north, to Measure, which turns them into bounded fractions, gauge rows and mark offsets.
 * Draw then places texture cut-outs by those figures, so odd numbers are dealt with in Measure and
 * its helpers. Screens up to 800 pixels wide get their own set of offsets.
 */
#include "iface/ifacedronehud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"

namespace {

const float ifacedronehud_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacedronehud_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacedronehud_White;
}

const float* ifacedronehud_Fill(float f) {
    if (f > 0.5f) return ifacedronehud_Colour(&IFACECOLORSET::FullEnergy);
    if (f > 0.25f) return ifacedronehud_Colour(&IFACECOLORSET::MediumEnergy);
    return ifacedronehud_Colour(&IFACECOLORSET::LowEnergy);
}

float ifacedronehud_Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

// 30 of 120 gives 0.25, 150 of 120 is clamped to 1 and a negative value to 0. The quotient is
// tested again because a tiny maximum can overflow it to infinity, which gives 0, not 1.
float IFACEDRONEHUD::Fraction(float value, float maximum) {
    if (!std::isfinite(value) || !std::isfinite(maximum) || !(maximum > 0.0f)) return 0.0f;
    const float f = value / maximum;
    if (!std::isfinite(f)) return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

std::int32_t IFACEDRONEHUD::TapeHeading(float value, std::int32_t north) {
    // Headings far out of range would overflow the integer: only the turn's rest counts.
    const float turned = std::isfinite(value) ? std::fmod(value, 360.0f) : 0.0f;
    // The sum is made in 64 bits so that no north value can overflow it. The C++ remainder keeps
    // the sign, hence the added turn below: heading -100 with north 0 gives -10, which becomes
    // 350.
    std::int64_t c = static_cast<std::int64_t>(static_cast<std::int32_t>(turned)) - north + 90;
    c %= 360;
    if (c < 0) c += 360;
    return static_cast<std::int32_t>(c);
}

bool IFACEDRONEHUD::IsNarrow() { return ScreenWidth <= 800; }

DRONEHUDLAYOUT IFACEDRONEHUD::Measure(const DRONEHUDSTATE& state, float heading, std::uint16_t health,
                                      std::uint16_t maxHealth, std::int32_t north) {
    DRONEHUDLAYOUT layout;
    // Nothing is shown for an energy that is not above 0.
    layout.energy = state.energy > 0.0f ? Fraction(state.energy, state.maxEnergy) : 0.0f;
    layout.supply = Fraction(static_cast<float>(state.supply), static_cast<float>(state.maxSupply));
    layout.health = Fraction(static_cast<float>(health), static_cast<float>(maxHealth));
    // In double: a drone at the far end of the float range is far, not "no number".
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = static_cast<double>(ifacedronehud_Finite(state.position[axis])) -
                         static_cast<double>(ifacedronehud_Finite(state.controlPoint[axis]));
        squared += d * d;
    }
    if (std::isfinite(state.maxRange) && state.maxRange > 0.0f)
        layout.distance = static_cast<float>(std::clamp(std::sqrt(squared) / state.maxRange, 0.0, 1.0));
    // The casts cut off the fraction: half a gauge is 63 rows (0.5 * 127 = 63.5).
    layout.energyRows = static_cast<std::int32_t>(layout.energy * GaugeHeight);
    layout.supplyRows = static_cast<std::int32_t>(layout.supply * GaugeHeight);
    layout.healthRows = static_cast<std::int32_t>(layout.health * GaugeHeight);
    layout.distanceRows = static_cast<std::int32_t>(layout.distance * GaugeHeight);
    // The first mark runs back from the scale's end with the second slider.
    layout.firstMark = static_cast<std::int32_t>((1.0f - Fraction(state.secondSlider, state.secondSliderMax)) * 140.0f);
    // The second mark takes the first slider and runs forward: 25 of 100 puts it at 35.
    layout.secondMark = static_cast<std::int32_t>(Fraction(state.firstSlider, state.firstSliderMax) * 140.0f);
    layout.tapeHeading = TapeHeading(heading, north);
    // The tape source moves back 10 pixels per 45 degrees and starts again at each multiple of 45.
    // For heading 80, s is 1 and the shift is 2 * (225 - 400) / 45 = -7.
    const std::int32_t s = layout.tapeHeading / 45;
    layout.tapeShift = 2 * (225 * s - 5 * layout.tapeHeading) / 45;
    return layout;
}

// The textures are taken once here and held until the destructor releases them. A 1024-pixel
// screen puts the left edge at (1024 - 848) / 2 + 6 = 94.
IFACEDRONEHUD::IFACEDRONEHUD() : IFACEWINDOW(nullptr, nullptr, nullptr) {
    frame.Take(FrameTexture, SkinGroup);
    side.Take(SideTexture, SkinGroup);
    gauge.Take(GaugeTexture, SkinGroup);
    tape.Take(TapeTexture, SkinGroup);
    const bool narrow = IsNarrow();
    const std::int32_t width = narrow ? 800 : 848;
    const std::int32_t left = (ScreenWidth - width) / 2 + 6, top = (ScreenHeight - 328) / 2;
    const RECT place{left, top, left + width, top + 328};
    SetRect(&place);
}

IFACEDRONEHUD::~IFACEDRONEHUD() {
    frame.Release();
    side.Release();
    gauge.Release();
    tape.Release();
}

bool IFACEDRONEHUD::Draw(float) {
    BASEIFACE* root = GetBASEIFACE();
    if (!root || root->GetHudMode() != HudMode::Drone) return true;
    HOSTCONTEXT* context = GetIFACEContext();
    BASEWORLDACTOR* drone = context ? context->controlledActor : nullptr;
    // Nothing to show without a drone: no gauge would mean anything.
    if (!drone) return true;
    // A refused request resets the state, so the gauges don't keep figures from an earlier frame.
    if (!drone->ProcessMessage(MsgDroneState, sizeof state, &state)) state = DRONEHUDSTATE{};

    std::int32_t X = 0, Y = 0;
    AddScreenOffset(&X, &Y);
    const bool narrow = IsNarrow();
    const std::int32_t g = narrow ? 0 : 24;
    const std::int32_t a = narrow ? 137 : 161, b = narrow ? 532 : 556;
    GFXUTIL gfx(context->engineManager);
    const float* base = ifacedronehud_Colour(&IFACECOLORSET::DroneBase);
    // A gauge with 0 rows relies on the empty-source test: its top and bottom are equal, so
    // nothing is drawn.
    const auto part = [&](const IFACESKINREF& skin, RECT source, RECT destination, const float* colour) {
        if (!skin.Get() || source.right <= source.left || source.bottom <= source.top) return;
        gfx.DrawBitmapRect(skin.Get(), &source, &destination, 1.0f, colour, IFACE_DrawFlags);
    };

    part(frame, {0, 0, 120, 128}, {X + a, Y, X + a + 120, Y + 128}, base);
    part(frame, {136, 0, 256, 128}, {X + b, Y, X + b + 120, Y + 128}, base);
    part(frame, {0, 128, 120, 256}, {X + a, Y + 200, X + a + 120, Y + 328}, base);
    part(frame, {136, 128, 256, 256}, {X + b, Y + 200, X + b + 120, Y + 328}, base);
    // The narrow layout drops 24 pixels from source and destination alike, so the piece isn't
    // squeezed. Its right edge is then X + 137, where the left frame parts begin; in the wide
    // layout both are at X + 161.
    const std::int32_t cut = narrow ? 24 : 0;
    part(side, {cut, 0, 161, 114}, {X, Y + 107, X - cut + 161, Y + 221}, base);
    const std::int32_t sideLeft = X + (narrow ? 652 : 676), sideWidth = narrow ? 149 : 172;
    part(side, {0, 114, sideWidth, 227}, {sideLeft, Y + 108, sideLeft + sideWidth, Y + 221}, base);
    part(gauge, {215, 0, 256, 72}, {X + a, Y + 128, X + a + 41, Y + 200}, base);
    const std::int32_t right = X + (narrow ? 611 : 635);
    part(gauge, {215, 72, 256, 144}, {right, Y + 128, right + 41, Y + 200}, base);

    const std::shared_ptr<IFACEFont>& big = GetHudFont(HudFont::IfaceBig);
    FONTBITMAP* font = big ? big->GetBitmap() : nullptr;
    const auto write = [&](const char* text, std::int32_t x, std::int32_t y, bool alignRight) {
        if (!font || !font->Attached) return;
        if (alignRight) x -= font->GetTextWidth(text, 1.0f);
        font->Begin(IFACE_DrawFlags, nullptr);
        font->DrawText(text, static_cast<float>(x), static_cast<float>(y), 1.0f, base);
        font->End();
    };
    char text[32];

    const SharedHudState* shared = root->GetSharedState();
    const std::uint16_t health = shared ? shared->health : 0;
    // Without an answer the earlier heading still goes through Measure, but the tape that would
    // show it is not drawn.
    const bool turned = drone->ProcessMessage(MsgHeading, sizeof heading, &heading) != 0;
    if (turned) {
        float north = 0.0f;
        // The last north stays in force when the world gives none or one that is not finite.
        if (context->worldManager && context->worldManager->GetCompassNorth(&north) && std::isfinite(north))
            compassNorth = static_cast<std::int32_t>(std::fmod(north, 360.0f));
    }
    const DRONEHUDLAYOUT layout = Measure(state, heading.heading, health, shared ? shared->maxHealth : 0, compassNorth);

    // Energy and supply fill upwards from a fixed bottom: with 63 rows the source is 64 to 127 and
    // the destination Y + 69 to Y + 132. Health and distance fill downwards from a fixed top.
    std::int32_t h = layout.energyRows;
    part(gauge, {0, GaugeHeight - h, 79, GaugeHeight}, {X + g + 148, Y + 132 - h, X + g + 227, Y + 132},
         ifacedronehud_Fill(layout.energy));
    std::snprintf(text, sizeof text, "%.0f%%", layout.energy * 100.0f);
    write(text, X + g + 252, Y - 7, false);

    h = layout.supplyRows;
    part(gauge, {80, GaugeHeight - h, 159, GaugeHeight}, {X + g + 562, Y + 132 - h, X + g + 641, Y + 132},
         ifacedronehud_Fill(layout.supply));
    std::snprintf(text, sizeof text, "%.0f%%", layout.supply * 100.0f);
    write(text, X + g + 539, Y - 7, true);

    std::int32_t k = layout.healthRows;
    part(gauge, {0, 129, 79, 129 + k}, {X + g + 147, Y + 197, X + g + 226, Y + 197 + k}, ifacedronehud_Fill(layout.health));
    std::snprintf(text, sizeof text, "%d", static_cast<int>(health));
    write(text, X + g + 252, Y + 313, false);

    k = layout.distanceRows;
    // The colours run the other way here, since a long distance is the bad case.
    const float* far = layout.distance > 0.75f  ? ifacedronehud_Colour(&IFACECOLORSET::LowEnergy)
                       : layout.distance > 0.5f ? ifacedronehud_Colour(&IFACECOLORSET::MediumEnergy)
                                                : ifacedronehud_Colour(&IFACECOLORSET::FullEnergy);
    part(gauge, {80, 129, 159, 129 + k}, {X + g + 562, Y + 197, X + g + 641, Y + 197 + k}, far);
    std::snprintf(text, sizeof text, "%.0f%%", layout.distance * 100.0f);
    write(text, X + g + 539, Y + 313, true);

    if (turned) {
        const std::int32_t c = layout.tapeHeading;
        const std::int32_t e = X + (narrow ? 295 : 319);
        const RECT band{e, Y + 316, e + 200, Y + 328};
        const std::int32_t s = c / 45;
        const std::int32_t shift = layout.tapeShift;
        part(tape, {shift + 109, 0, shift + 220, 7}, band, base);
        const std::int32_t m = X + (narrow ? 395 : 419);
        part(gauge, {245, 160, 256, 166}, {m, Y + 310, m + 11, Y + 316}, base);
        // Labels at the ends can lie partly outside the band. The clip must be reset after the
        // loop, or it would also cut the slider marks drawn below.
        GFXUTIL_SetClipRect(&band);
        // Finds the rightmost label and its place. Heading 80 gives s = 1, r = 130 and o = 3, so
        // label u = 7 starts at v = 130 - 135 + 225 = 220. The loop then steps left to 175, 130,
        // 85, 40 and -5 with labels 0 to 4.
        const std::int32_t r = c - 45 * s + 95;
        const std::int32_t o = (c - 45 * s + 89) / 45 + 1;
        std::int32_t u = r > 5 ? (s + o + 3) % 8 : (s + 3) % 8;
        std::int32_t v = (r > 5 ? r - 45 * o : r) + 225;
        // Six labels are enough for the 200-pixel band: the first starts at 186 to 230, the last
        // 225 further left.
        for (int i = 0; i < 6; ++i) {
            part(tape, {0, 8 * u + 170, 32, 8 * u + 177}, {band.left + v, band.top + 2, band.left + v + 32, band.top + 9}, base);
            u = (u + 1) % 8;
            v -= 45;
        }
        GFXUTIL_ResetClipRect();
    }

    const std::int32_t first = X - (narrow ? 24 : 0) + layout.firstMark + 48;
    const std::int32_t second = X + (narrow ? 615 : 639) + layout.secondMark;
    part(gauge, {234, 161, 245, 167}, {first, Y + 163, first + 11, Y + 169}, base);
    part(gauge, {234, 161, 245, 167}, {second, Y + 163, second + 11, Y + 169}, base);
    return true;
}
