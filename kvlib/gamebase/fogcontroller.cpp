/*
 * Keeps nine fog settings and one current fog, and hands the current fog to the world. Control
 * takes the messages: some store a zone's setting or a sphere, others name a zone or a camera
 * position, and those end in ChangeZone. ChangeZone only records a source, a target and a
 * duration; nothing visible moves until Update works out the blend for the given time and passes
 * the result on. Message times and Update times must come from the same clock, since the blend
 * fraction is formed from both.
 */
#include "gamebase/fogcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "host/hostcontext.h"

namespace {

float fogcontroller_ReadF32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t bits = 0;
    // Builds the value from its lowest byte up, so the data reads as little-endian on any host and
    // needs no alignment: 00 00 80 3F gives 0x3F800000, which is 1.0.
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The 40 bytes the block points at; the caller has checked there is a pointer.
FOGSETTING fogcontroller_ReadSetting(const void* pointer) {
    const std::span<const std::byte> bytes(static_cast<const std::byte*>(pointer), FOGCONTROLLER::SettingBytes);
    FOGSETTING s{};
    for (int i = 0; i < 4; ++i) s.colour[i] = fogcontroller_ReadF32(bytes, 4 * i);
    s.start = fogcontroller_ReadF32(bytes, 16);
    s.end = fogcontroller_ReadF32(bytes, 20);
    s.blendTime = fogcontroller_ReadF32(bytes, 24);
    s.centre = kvVector3{fogcontroller_ReadF32(bytes, 28), fogcontroller_ReadF32(bytes, 32),
                         fogcontroller_ReadF32(bytes, 36)};
    return s;
}

// Copies a message block only when its size matches exactly, padding included, and leaves out
// untouched otherwise. Copying also spares the sender any alignment rule.
template <class T>
bool fogcontroller_Block(std::int32_t size, const void* data, T* out) {
    if (!data || size != static_cast<std::int32_t>(sizeof(T))) return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

}  // namespace

FOGCONTROLLER::FOGCONTROLLER(HOSTCONTEXT* context, kvWorld* world) : context(context), world(world) {
    for (int i = 0; i < 7; ++i) settings[i] = FOGSETTING{{200, 200, 255, 255}, 1000, 5000, 0.3f, {0, 0, 0}};
    settings[7] = FOGSETTING{{40, 60, 85, 255}, 10, 800, 0.01f, {0, 0, 0}};
    settings[8] = FOGSETTING{{80, 90, 100, 128}, 100, 1200, 0.0f, {0, 0, 0}};
}

bool FOGCONTROLLER::ChangeZone(float time, std::uint32_t contents) {
    const std::uint32_t zone = ZoneIndex(contents);
    // Update gives current the target's zone from the first step of a blend, so asking for the
    // same zone every frame does not restart it.
    if (zone == current.zone) return true;
    source = current;
    const FOGSETTING& next = settings[zone];
    target.time = time;
    std::copy(std::begin(next.colour), std::end(next.colour), target.colour);
    target.start = next.start;
    target.end = next.end;
    target.zone = zone;
    // The shorter of the two blend times wins, so a quick zone is quick to leave as well as to
    // enter. With the defaults, going from zone 7 to zone 0 takes min(0.3, 0.01) = 0.01 seconds.
    duration = std::min(next.blendTime, settings[std::min<std::uint32_t>(current.zone, 8)].blendTime);
    target.time = time + duration;
    return true;
}

bool FOGCONTROLLER::Control(std::int32_t message, std::int32_t size, void* data) {
    switch (message) {
        case 1:
        case 2:
            return true;
        case 3: {
            ZoneBlock block{};
            if (!fogcontroller_Block(size, data, &block) || !block.setting) return false;
            // Only the stored setting changes here; the fog on show picks it up at the next change
            // into that zone.
            settings[ZoneIndex(block.contents)] = fogcontroller_ReadSetting(block.setting);
            return true;
        }
        case 4: {
            ChangeBlock block{};
            if (!fogcontroller_Block(size, data, &block)) return false;
            return ChangeZone(block.time, block.contents);
        }
        case 5: {
            PositionBlock block{};
            if (!fogcontroller_Block(size, data, &block)) return false;
            const kvVector3 mins{-0.1f, -0.1f, -0.1f};
            const kvVector3 maxs{0.1f, 0.1f, 0.1f};
            kvContentsInfo info{};
            std::uint32_t flags = 0;
            if (world && kvWorld_GetContents(world, &block.position, &mins, &maxs, 10, 0xFFFFFFFFu, nullptr, nullptr,
                                             &info))
                flags = info.Contents;
            // Spheres count only where the contents are entirely zero. Any other contents bit
            // rules them out, even when the zone bits themselves are 0.
            if (flags == 0) {
                for (const Sphere& sphere : spheres) {
                    const float dx = block.position.X - sphere.centre.X;
                    const float dy = block.position.Y - sphere.centre.Y;
                    const float dz = block.position.Z - sphere.centre.Z;
                    // The first sphere added wins where several overlap, and a point exactly on
                    // the surface is outside.
                    if (sphere.radius > std::sqrt(dx * dx + dy * dy + dz * dz)) {
                        // Puts the zone back where ZoneIndex looks for it: zone 5 becomes
                        // 0x140000, which reads as 5 again.
                        flags = sphere.zone << 18;
                        break;
                    }
                }
            }
            return ChangeZone(block.time, flags);
        }
        case 6: {
            ColourBlock block{};
            if (!fogcontroller_Block(size, data, &block)) return false;
            if (current.zone <= 7) {
                std::copy(std::begin(block.colour), std::end(block.colour), settings[current.zone].colour);
                target = current;
                std::copy(std::begin(block.colour), std::end(block.colour), target.colour);
                // The value only has to exceed 0.001 to let Update into its blend branch. The
                // target's time is that of the last update, so the next one finds the fraction at
                // 1 or more and shows the colour whole.
                duration = 0.1f;
            }
            return true;
        }
        case 8:
            if (!data || size != 1) return false;
            weatherManaged = *static_cast<const std::uint8_t*>(data);
            return true;
        case 9: {
            SphereBlock block{};
            if (!fogcontroller_Block(size, data, &block) || !block.setting) return false;
            const std::uint32_t zone = ZoneIndex(block.contents);
            settings[zone] = fogcontroller_ReadSetting(block.setting);
            // The sphere keeps its own centre and radius, but its colour and distances live in the
            // zone's setting, which a later message for the same zone replaces.
            spheres.push_back(Sphere{settings[zone].centre, block.radius, zone});
            return true;
        }
        default:
            return false;
    }
}

void FOGCONTROLLER::ApplyFog() {
    const kvVector3 colour{current.colour[0], current.colour[1], current.colour[2]};
    kvWorld_SetFog(world, 1, &colour, current.start, current.end);
}

void FOGCONTROLLER::Update(float now) {
    // With fog switched off, the blend and current.time stand still, but a pending blend is still
    // measured against now when fog returns.
    if (context && !context->showFog) {
        const kvVector3 colour{current.colour[0], current.colour[1], current.colour[2]};
        kvWorld_SetFog(world, 0, &colour, current.start, current.end);
        return;
    }
    if (duration > 0.001f) {
        // The span runs from the last update before the change to the end time. Updated at 10.0
        // and changed at 10.02 over 0.3 seconds, it is 0.32; at 10.16 the fraction is 0.5, and a
        // start going from 1000 to 3000 stands at 2000.
        const float span = target.time - source.time;
        // A blend that ends where it starts is already complete.
        const float f = span > 0.0f ? (now - source.time) / span : 1.0f;
        // A time before the blend's start shows the source fog, yet under the target's zone, so
        // ChangeZone still sees the change as made.
        if (f < 0.0f) {
            const std::uint32_t zone = target.zone;
            current = source;
            current.zone = zone;
        } else {
            const float time = current.time;
            current = target;
            current.time = time;
            if (f >= 1.0f) {
                duration = -10.0f;
            } else {
                // Only red, green and blue are blended; the fourth component comes from the target
                // at once.
                for (int i = 0; i < 3; ++i)
                    current.colour[i] = source.colour[i] + (target.colour[i] - source.colour[i]) * f;
                current.start = source.start + (target.start - source.start) * f;
                current.end = source.end + (target.end - source.end) * f;
            }
        }
    }
    current.time = now;
    // In zone 0 a managed weather keeps this class from setting the fog; every other zone still
    // overrides it.
    if (current.zone != 0 || !weatherManaged) ApplyFog();
}
