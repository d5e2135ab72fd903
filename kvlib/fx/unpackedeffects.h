// The world effects whose constructors take the fields of their creation records as
// separate arguments: sound, trail, wreck, blood and explosion effects. The 8-byte
// fields are pointers the effect reads while it is made. Each records its arguments
// until the real class lands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "fx/recordedworldgfx.h"

// Takes no creation time, so the base is given 0 and GetCreationTime answers 0. GetArguments holds
// eight values in parameter order.
class SOUNDFX : public RECORDEDWORLDGFX {
public:
    SOUNDFX(HOSTCONTEXT* context, std::uint16_t soundId, std::uint16_t soundGroup, std::uint8_t positional,
            const kvVector3* position, float range, std::uint8_t loop, float volume, float pitch)
        : RECORDEDWORLDGFX("SOUNDFX", context, 0.0f) {
        // Each value keeps its own type in the variant: soundId is read back as a 16-bit value,
        // loop as an 8-bit one. For position only the address is stored, so it must not be
        // followed once the caller's vector is gone.
        Keep(soundId, soundGroup, positional, position, range, loop, volume, pitch);
    }
};

// GetArguments holds three addresses and GetRecord stays empty; what they point at is not copied.
class TRAIL : public RECORDEDWORLDGFX {
public:
    TRAIL(HOSTCONTEXT* context, const void* first, const void* second, const void* third)
        : RECORDEDWORLDGFX("TRAIL", context, 0.0f) {
        Keep(first, second, third);
    }
};

class WRECKACTOR : public RECORDEDWORLDGFX {
public:
    WRECKACTOR(HOSTCONTEXT* context, std::uint16_t model, const kvVector3* position, const kvVector3* velocity,
               float pitch, float yaw, float scale)
        : RECORDEDWORLDGFX("WRECKACTOR", context, 0.0f) {
        // The two vectors are stored as untyped addresses at index 1 and 2, the floats at 3 to 5.
        Keep(model, position, velocity, pitch, yaw, scale);
    }
};

class BLOOD : public RECORDEDWORLDGFX {
public:
    BLOOD(HOSTCONTEXT* context, const void* first, const void* second, const std::byte* record, std::uint16_t value,
          float creationTime)
        : RECORDEDWORLDGFX("BLOOD", context, creationTime) {
        // The record pointer is kept as an address like the other two, not copied through the
        // record constructor, so GetRecord is empty here. The creation time goes to the base and
        // is not among the four arguments.
        Keep(first, second, record, value);
    }
};

class DUMMYCHAR : public RECORDEDWORLDGFX {
public:
    DUMMYCHAR(HOSTCONTEXT* context, const void* first, const void* second, float creationTime)
        : RECORDEDWORLDGFX("DUMMYCHAR", context, creationTime) {
        Keep(first, second);
    }
};

class ROCKETEXPLO : public RECORDEDWORLDGFX {
public:
    ROCKETEXPLO(HOSTCONTEXT* context, const void* first, const void* second, float creationTime)
        : RECORDEDWORLDGFX("ROCKETEXPLO", context, creationTime) {
        Keep(first, second);
    }
};

class FPSBLOOD : public RECORDEDWORLDGFX {
public:
    FPSBLOOD(HOSTCONTEXT* context, float first, float second, float third, float creationTime)
        : RECORDEDWORLDGFX("FPSBLOOD", context, creationTime) {
        Keep(first, second, third);
    }
};

class MUNACTOR : public RECORDEDWORLDGFX {
public:
    MUNACTOR(HOSTCONTEXT* context, const void* first, const void* second, float third, float fourth,
             std::int32_t fifth)
        : RECORDEDWORLDGFX("MUNACTOR", context, 0.0f) {
        // Index 2 and 3 hold floats and index 4 the integer; reading an entry with std::get as
        // another type throws.
        Keep(first, second, third, fourth, fifth);
    }
};

class RAYSTAR : public RECORDEDWORLDGFX {
public:
    RAYSTAR(HOSTCONTEXT* context, const void* first, const void* second, std::int32_t third, float fourth,
            float fifth)
        : RECORDEDWORLDGFX("RAYSTAR", context, 0.0f) {
        // The integer comes before the floats here, at index 2, unlike in MUNACTOR, where it is
        // last.
        Keep(first, second, third, fourth, fifth);
    }
};

class MOVINGTRAIL : public RECORDEDWORLDGFX {
public:
    MOVINGTRAIL(HOSTCONTEXT* context, const void* first, const void* second, const void* third, std::int32_t fourth,
                float fifth, float sixth, float seventh)
        : RECORDEDWORLDGFX("MOVINGTRAIL", context, 0.0f) {
        Keep(first, second, third, fourth, fifth, sixth, seventh);
    }
};

class BITMAPEXPLO : public RECORDEDWORLDGFX {
public:
    // With three arguments the float is the creation time, and one address is kept.
    BITMAPEXPLO(HOSTCONTEXT* context, const void* first, float creationTime)
        : RECORDEDWORLDGFX("BITMAPEXPLO", context, creationTime) {
        Keep(first);
    }
    // With four arguments the first float is a kept value and only the last one is the creation
    // time, so adding or dropping an argument changes what the third means.
    BITMAPEXPLO(HOSTCONTEXT* context, const void* first, float second, float creationTime)
        : RECORDEDWORLDGFX("BITMAPEXPLO", context, creationTime) {
        Keep(first, second);
    }
};
