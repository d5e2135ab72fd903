#include "engine/World/light.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/Engine/kverrorlog.h"
#include "engine/World/trace.h"
#include "engine/World/world.h"

namespace {

// What the light code works on; set by the render pass before lighting.
KBSP_Data* CurrentBSP = nullptr;
kvWorld* CurrentWorld = nullptr;
kvEngine* CurrentEngine = nullptr;

constexpr const char* SourceName = "kvlib/engine/World/light";

// Truncation toward zero that stays defined for values no int32 holds (bad data must not
// become undefined behaviour): NaN gives 0, the rest saturates.
std::int32_t TruncToInt32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The fixed-point values are 32-bit and wrap like the machine's; doing that through
// unsigned arithmetic keeps it defined.
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Shift first (toward minus infinity), then the absolute value: -1 .. -1024 give 1.
std::int32_t AxisDistance(std::int32_t fixed) { return std::abs(fixed >> 10); }

float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

template <bool Traced>
int AddDynamicLight(std::int32_t* buffer, const DynamicLight* light, const GFX_Face* face, const FaceLightInfo* info) {
    if (!buffer || !light || !face || !info || !CurrentBSP) return 0;
    const KBSP_Data& bsp = *CurrentBSP;
    if (!bsp.GFXPlanes || face->PlaneNum < 0 || face->PlaneNum >= bsp.NumGFXPlanes) return 0;
    if (!bsp.GFXTexInfo || face->TexInfo < 0 || face->TexInfo >= bsp.NumGFXTexInfo) return 0;
    const GFX_Plane& plane = bsp.GFXPlanes[face->PlaneNum];
    const GFX_TexInfo& tex = bsp.GFXTexInfo[face->TexInfo];

    const float planeDist = Dot(light->Pos, plane.Normal) - plane.Dist;
    const float reach = light->Radius - std::fabs(planeDist);
    if (!(reach > 0.0f)) return 0;

    const std::int32_t sL = TruncToInt32(Dot(light->Pos, tex.Vecs[0]));
    const std::int32_t tL = TruncToInt32(Dot(light->Pos, tex.Vecs[1]));
    const std::int32_t rowStartV = WrapMul(WrapSub(sL, info->Lightmap.OriginU), info->SScale);
    std::int32_t u = WrapMul(WrapSub(tL, info->Lightmap.OriginV), info->TScale);
    const std::int32_t R = TruncToInt32(reach);

    const std::int32_t width = info->Lightmap.Width;
    const std::int32_t height = info->Lightmap.Height;
    if (height <= 0) return 0;

    kvVector3 rowStart = info->Origin;
    kvVector3 pos = rowStart;
    int lit = 0;
    std::int32_t* texel = buffer;
    for (std::int32_t i = 0; i < height; ++i) {
        std::int32_t v = rowStartV;
        const std::int32_t A = AxisDistance(u);
        for (std::int32_t j = 0; j < width; ++j) {
            const std::int32_t B = AxisDistance(v);
            const std::int32_t D = (A > B ? A : B) + ((A < B ? A : B) >> 1);
            bool lightIt = D < R;
            if constexpr (Traced) {
                if (lightIt) lightIt = Trace_WorldSegmentBlocked(&light->Pos, &pos, 0, CurrentWorld) == 0;
            }
            if (lightIt) {
                const std::int32_t w = R - D;
                for (int c = 0; c < 3; ++c) texel[c] = WrapAdd(texel[c], WrapMul(w, light->IntColour[c]));
                lit = 1;
            }
            texel += 3;
            v = WrapSub(v, info->SStep);
            if constexpr (Traced) {
                pos.X += info->ColumnStep.X;
                pos.Y += info->ColumnStep.Y;
                pos.Z += info->ColumnStep.Z;
            }
        }
        u = WrapSub(u, info->TStep);
        if constexpr (Traced) {
            rowStart.X += info->RowStep.X;
            rowStart.Y += info->RowStep.Y;
            rowStart.Z += info->RowStep.Z;
            pos = rowStart;
        }
    }
    return lit;
}

}  // namespace

std::int32_t Light_SetKBSP(KBSP_Data* BSPData) {
    CurrentBSP = BSPData;
    return 1;
}

std::int32_t Light_SetWorld(kvWorld* World) {
    CurrentWorld = World;
    return 1;
}

std::int32_t Light_SetEngine(kvEngine* Engine) {
    CurrentEngine = Engine;
    return 1;
}

KBSP_Data* Light_GetKBSP() { return CurrentBSP; }
kvWorld* Light_GetWorld() { return CurrentWorld; }
kvEngine* Light_GetEngine() { return CurrentEngine; }

std::int32_t kvWorld_SetLightAttributes(kvWorld* /*World*/, DynamicLight* Light, const kvVector3* Pos,
                                        const float* Colour, float Radius, std::int32_t CastShadow) {
    if (!Light || !Pos || !Colour) {
        kvErrorLog_Record(-1, SourceName, "RELEASE", __LINE__,
                          "kvWorld_SetLightAttributes:  null light, position or colour.", nullptr);
        return 0;
    }
    Light->Pos = *Pos;
    for (int c = 0; c < 4; ++c) Light->Colour[c] = Colour[c];
    Light->Radius = Radius;
    for (int c = 0; c < 3; ++c) Light->IntColour[c] = TruncToInt32(Colour[c] / 195.0f * 256.0f);
    Light->CastShadow = CastShadow;
    return 1;
}

int Light_AddDynamicLight(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                          const FaceLightInfo* Info) {
    return AddDynamicLight<false>(Buffer, Light, Face, Info);
}

int Light_AddDynamicLightTraced(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                                const FaceLightInfo* Info) {
    return AddDynamicLight<true>(Buffer, Light, Face, Info);
}

// Stand-ins: the light tables and light styles replace these.
std::int32_t Light_EngineInit(kvEngine*) { return 1; }
void Light_EngineShutdown(kvEngine*) {}
void Light_SetGamma(kvWorld*, float) {}
void Light_SaveShared(kvWorld*) {}
void Light_SetupLightmap(void*, std::int32_t*) {}
