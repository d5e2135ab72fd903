// The drone HUD, drawn in HUD mode 8 while the player steers a drone: a frame around the
// screen centre, four gauges (energy, supply, the player's health and the distance from
// the control point), two slider marks and a compass tape. What it shows it asks the
// controlled actor (the drone) every frame; with no controlled actor it draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

// The drone's answer to actor message 294.
struct DRONEHUDSTATE {
    float controlPoint[3] = {};
    float position[3] = {};
    float energy = 0.0f;
    float maxEnergy = 0.0f;
    std::uint16_t supply = 0;
    std::uint16_t maxSupply = 0;
    float firstSlider = 0.0f;
    float secondSlider = 0.0f;
    float maxRange = 0.0f;
    float firstSliderMax = 0.0f;
    float secondSliderMax = 0.0f;
};
static_assert(sizeof(DRONEHUDSTATE) == 56 && offsetof(DRONEHUDSTATE, energy) == 24 &&
              offsetof(DRONEHUDSTATE, supply) == 32 && offsetof(DRONEHUDSTATE, firstSlider) == 36 &&
              offsetof(DRONEHUDSTATE, maxRange) == 44 && offsetof(DRONEHUDSTATE, secondSliderMax) == 52);

// The drone's answer to actor message 295; the second float is the heading in degrees.
struct DRONEHUDHEADING {
    float first = 0.0f;
    float heading = 0.0f;
    std::int32_t third = 0;
};
static_assert(sizeof(DRONEHUDHEADING) == 12);

// What one frame of the drone HUD shows of the drone's records, whatever they hold.
struct DRONEHUDLAYOUT {
    // The gauges' fractions (0..1) and their heights in rows (0..127).
    float energy = 0.0f, supply = 0.0f, health = 0.0f, distance = 0.0f;
    std::int32_t energyRows = 0, supplyRows = 0, healthRows = 0, distanceRows = 0;
    // The slider marks on their 140-pixel scales: 0 at the scale's start.
    std::int32_t firstMark = 0, secondMark = 0;
    // The compass tape's heading c (0..359) and the shift of its source (-9..0).
    std::int32_t tapeHeading = 0, tapeShift = 0;
};

class IFACEDRONEHUD : public IFACEWINDOW {
public:
    static constexpr std::uint32_t MsgDroneState = 294;
    static constexpr std::uint32_t MsgHeading = 295;
    static constexpr std::uint16_t FrameTexture = 990, SideTexture = 991, GaugeTexture = 992, TapeTexture = 652;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::int32_t GaugeHeight = 127;

    IFACEDRONEHUD();
    ~IFACEDRONEHUD() override;

    bool Draw(float time) override;

    // value / maximum within 0..1: 0 for a maximum of 0 or below and for what is no number.
    static float Fraction(float value, float maximum);
    // The compass tape's heading c (0..359) for a heading and the world's north.
    static std::int32_t TapeHeading(float heading, std::int32_t north);
    static bool IsNarrow();
    // The frame's figures from the drone's state and heading, the player's health and the
    // world's north.
    static DRONEHUDLAYOUT Measure(const DRONEHUDSTATE& state, float heading, std::uint16_t health,
                                  std::uint16_t maxHealth, std::int32_t north);

    const DRONEHUDSTATE& GetState() const { return state; }
    std::int32_t GetCompassNorth() const { return compassNorth; }

private:
    IFACESKINREF frame, side, gauge, tape;
    DRONEHUDSTATE state;
    DRONEHUDHEADING heading;
    std::int32_t compassNorth = 0;
};
