// The world's distance fog as the camera moves between fog zones: bits 18-20 of the
// contents at the camera pick one of eight zone settings (or a fog sphere in open space
// does), and the fog blends to the zone's colour, start and end over its blend time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;
struct kvWorld;

// One zone's fog; also the 40-byte layout of a "DistanceFog" entity's data.
struct FOGSETTING {
    float colour[4];
    float start;
    float end;
    float blendTime;  // seconds
    kvVector3 centre;  // of the fog sphere
};

class FOGCONTROLLER {
public:
    static constexpr int SettingCount = 9;
    static constexpr std::int32_t SettingBytes = 40;
    // The blocks of the control messages.
    struct ZoneBlock {  // 3
        std::uint32_t contents;
        const void* setting;  // 40 bytes
    };
    struct ChangeBlock {  // 4
        float time;
        std::uint32_t contents;
    };
    struct PositionBlock {  // 5
        float time;
        kvVector3 position;
    };
    struct ColourBlock {  // 6
        std::uint32_t unused;
        float colour[4];
    };
    struct SphereBlock {  // 9
        std::uint32_t contents;
        const void* setting;  // 40 bytes
        float radius;
    };
    struct Fog {
        float time;
        float colour[4];
        float start;
        float end;
        std::uint32_t zone;
    };
    struct Sphere {
        kvVector3 centre;
        float radius;
        std::uint32_t zone;
    };

    FOGCONTROLLER(HOSTCONTEXT* context, kvWorld* world);

    static std::uint32_t ZoneIndex(std::uint32_t contents) { return (contents >> 18) & 7; }

    bool Control(std::int32_t message, std::int32_t size, void* data);
    void Update(float now);

    const FOGSETTING& GetSetting(int index) const { return settings[index]; }
    const Fog& GetCurrent() const { return current; }
    bool IsWeatherManaged() const { return weatherManaged != 0; }
    bool IsBlending() const { return duration > 0.001f; }
    const std::vector<Sphere>& GetSpheres() const { return spheres; }

private:
    bool ChangeZone(float time, std::uint32_t contents);
    void ApplyFog();

    HOSTCONTEXT* context;
    kvWorld* world;
    FOGSETTING settings[SettingCount];
    std::uint8_t weatherManaged = 0;
    Fog source{};
    Fog current{0.0f, {200.0f, 200.0f, 255.0f, 255.0f}, 1000.0f, 5000.0f, 7};
    Fog target{};  // its time is the blend's end time
    float duration = -10.0f;  // -10: no blend
    std::vector<Sphere> spheres;
};
