/*
 * Gives psi visuals their common services: texture references that are released with the effect,
 * and a single way to submit polygons. Polygons go to a sink if one is set, otherwise to the
 * engine world; the sink is shared by all effects, not kept per object.
 */
#include "worldactor/weapon/psi/psigfxeffect.h"

#include <algorithm>
#include <cmath>

#include "definitions/texturerscmgr.h"
#include "engine/World/userpoly.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"

namespace {

PSIGFXEFFECT::POLYSINK psigfx_Sink = nullptr;
void* psigfx_SinkUser = nullptr;

}  // namespace

PSIGFXEFFECT::PSIGFXEFFECT(HOSTCONTEXT* context, void* owner, bool scalable)
    : LIST(nullptr), context(context), owner(owner), scalable(scalable ? 1 : 0) {}

PSIGFXEFFECT::~PSIGFXEFFECT() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // Releases by the stored index and section, which is why HoldTexture records what was really
    // handed out.
    for (Held& h : held)
        if (h.bitmap && textures) textures->ReleaseRef(h.index, h.section);
}

void PSIGFXEFFECT::SetPolySink(POLYSINK sink, void* user) {
    psigfx_Sink = sink;
    psigfx_SinkUser = user;
}

kvBitmap* PSIGFXEFFECT::HoldTexture(WORD index, WORD bank) {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!textures) return nullptr;
    for (Held& h : held) {
        // Takes the first free slot. When all slots are in use, null is returned without a
        // reference being taken.
        if (h.bitmap) continue;
        auto* bitmap = static_cast<kvBitmap*>(textures->GetRef(index, bank));
        if (!bitmap) return nullptr;
        // A missing index is served as index 0 of its bank: the reference is on that one.
        h.bitmap = bitmap;
        if (!textures->FindByResource(bitmap, &h.index, &h.section)) {
            h.index = index;
            h.section = bank;
        }
        return bitmap;
    }
    return nullptr;
}

bool PSIGFXEFFECT::QueuePoly(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap,
                             std::int32_t polyKind, float polyScale) {
    // Switched-off effects count as success, so callers do not mistake them for a failed
    // submission.
    if (!context || !context->effectsOn) return true;
    if (psigfx_Sink) return psigfx_Sink(psigfx_SinkUser, vertices, count, bitmap, polyKind, PolyFlags, polyScale) != 0;
    kvWorld* world = context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    return kvWorld_QueueUserPoly(world, vertices, count, bitmap, polyKind, PolyFlags, polyScale) != 0;
}

kvUserVertex PSIGFXEFFECT::Vertex(const kvVector3& at, const float colour[4], float alpha, float u, float v) {
    return kvUserVertex{at.X, at.Y, at.Z, u, v, colour[0], colour[1], colour[2], alpha, 0};
}

std::size_t PSIGFXEFFECT::CountFor(float density, float perUnit, std::size_t base, std::size_t most) {
    const float extra = std::floor(perUnit * density);
    // Written as a negation so that NaN also ends up here. With base 4, perUnit 10 and density
    // 0.25, floor(2.5) adds 2 and gives 6, or 5 if most is 5.
    if (!(extra > 0.0f)) return std::min(base, most);
    if (extra >= static_cast<float>(most)) return most;
    return std::min(most, base + static_cast<std::size_t>(extra));
}

// Gives 0 to m - 1; m must be positive, since a zero divisor is undefined.
int PSIGFXEFFECT::Random(int m) { return crt::rand() % m; }
