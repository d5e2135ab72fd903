/*
 * Works out how loud, how far to one side and with what frequency factor a voice plays a sound,
 * from the listener's transform and the sound's position. Leaf visibility first decides whether
 * there is any volume, then a collision query whether the distance is stretched before the falloff
 * is applied. Nothing is kept between calls.
 */
#include "engine/World/worldsound.h"

#include <cmath>
#include <cstdint>

#include "engine/World/collision.h"
#include "engine/World/world.h"

namespace {

constexpr float WorldSoundOfSpeed = 331.0f;

float WorldSoundVolume(float distance, float radius) {
    if (distance > 10.0f * radius) return 0.0f;
    if (distance < radius) return 1.0f;
    // Only a sound at the listener is left with no radius to divide by.
    if (!(radius > 0.0f)) return 1.0f;
    // With radius 10, distance 30 gives 1 - (3 - 1) * 0.1 = 0.8. At exactly ten radii 0.1 is left,
    // and the first test cuts anything farther to 0.
    return 1.0f - (distance / radius - 1.0f) * 0.1f;
}

}  // namespace

float kvWorld_GetSoundParams(kvWorld* World, const kvTransform* Listener, const kvVector3* Sound, float Radius,
                             float Speed, float* Volume, float* Pan, float* Frequency) {
    if (!World || !Listener || !Sound) return 0.0f;
    const kvVector3 listener = Listener->Translation;
    kvTransform inverse;
    kvTransform_InvertOrthonormal(Listener, &inverse);
    kvVector3 q;
    kvTransform_TransformPoint(&inverse, Sound, &q);

    std::int32_t listenerLeaf = -1, soundLeaf = -1;
    kvWorld_FindLeaf(World, &listener, &listenerLeaf);
    kvWorld_FindLeaf(World, Sound, &soundLeaf);
    if (listenerLeaf < 0 || soundLeaf < 0) return 0.0f;

    float volume = 0.0f;
    if (kvWorld_LeafCanSeeLeaf(World, listenerLeaf, soundLeaf)) {
        float d = kvVector3_DistanceBetween(&listener, Sound);
        // A wall between muffles the sound as if it were half as far again.
        kvCollisionInfo hit{};
        if (kvWorld_Collision(World, nullptr, nullptr, &listener, Sound, Collision_SolidMask, Collision_TestModels, 0,
                              nullptr, nullptr, &hit))
            d *= 1.5f;
        volume = WorldSoundVolume(d, Radius);
    }
    // Height does not enter the angle. A sound straight along +X gives pi/2 and so pan 0.1.
    const float angle = static_cast<float>(std::atan2(static_cast<double>(q.X), static_cast<double>(q.Z)));
    const float pan = static_cast<float>(std::sin(static_cast<double>(angle))) * 0.1f;
    const float frequency = Speed / WorldSoundOfSpeed + 1.0f;
    if (Volume) *Volume = volume;
    if (Pan) *Pan = pan;
    if (Frequency) *Frequency = frequency;
    return frequency;
}
