// The world context's burst of debris: bitmap explosions scattered around a point when
// something blows up or a hit asks for it. It only draws, so a world without effects
// gets nothing.
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "fx/worldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"

namespace {

constexpr std::uint32_t debris_Category = 7;
constexpr std::uint32_t debris_BitmapExplo = 65577;

// The long form of the explosion's record: where, and how big; the last 8 bytes are not read.
struct debris_Record {
    const kvVector3* position;
    float size;
    std::uint32_t pad;
    std::uint64_t unread;
};
static_assert(sizeof(debris_Record) == 24);

}  // namespace

void HOSTCONTEXT::SpawnDebrisExplosions(const kvVector3& point, float size, std::int32_t count) {
    crt::srand(timeGetTime());
    if (!effectsOn || !worldManager) return;
    // A size past the int range (or NaN) is a spread of 1: the burst stays on the point.
    const float scaled = size / 1.8f;
    const int spread = scaled >= 1.0f && scaled < 2147483520.0f ? static_cast<int>(scaled) : 1;
    const int half = spread / 2;
    crt::srand(timeGetTime());
    for (std::int32_t i = 0; i < count; ++i) {
        kvVector3 at = point;
        at.X += static_cast<float>(crt::rand() % spread - half);
        at.Y += static_cast<float>(crt::rand() % spread - half);
        at.Z += static_cast<float>(crt::rand() % spread - half);
        debris_Record record{&at, size, 0, 0};
        COMPONENT* made = CreateComponent(GetComponentFactory(), this, debris_Category, debris_BitmapExplo, 0,
                                          sizeof record, reinterpret_cast<const std::byte*>(&record), time);
        // The world may refuse it (its own effects off): then nobody else would free it.
        auto* effect = dynamic_cast<WORLDGFX*>(made);
        if (!effect) {
            delete made;
            continue;
        }
        // The record points at this loop's temporary; the effect keeps its own copy.
        effect->SetPosition(&at);
        if (!worldManager->AddWorldGfx(effect, false)) delete made;
    }
}

void HOSTCONTEXT::SpawnDebrisExplosionsAt(const kvVector3& point, float size, std::int32_t count) {
    SpawnDebrisExplosions(point, size, count);
}
